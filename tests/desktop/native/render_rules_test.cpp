/*
 * Checks the rules that turn drawing values into what is painted or printed: colours, pen widths,
 * clipped segments, millimetres as pixels and the progress of a print. The rules take and return
 * plain numbers, so tables of cases cover them, chosen around the limits and with infinite or NaN
 * input. Progress is the exception, as it keeps a count and calls back; the test gives it a
 * callback that records what was reported and decides when to stop.
 */
#include "desktop/canvas/render_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/desktop/native/non_finite.h"

namespace cad::desktop {
namespace {

using test::INF;
using test::NaN;

// On a light canvas a colour is replaced by the ink when its three channels add up to more than
// 660: white has 765, pure green only 255. Otherwise the colour stays, but its top byte is
// dropped, as 0xff0000ff shows.
TEST(RenderRules, LightCanvasColours) {
    struct Case {
        std::uint32_t colour;
        bool light;
        std::uint32_t drawn;
    };
    const Case cases[] = {
        {0xffffff, true, LIGHT_CANVAS_INK}, {0xffffff, false, 0xffffff},
        {0xdcdcdc, true, 0xdcdcdc},          // 220 × 3 = 660 keeps its colour
        {0xdddcdc, true, LIGHT_CANVAS_INK},  // 661 is replaced
        {0x00ff00, true, 0x00ff00},         {0xff0000ff, false, 0x0000ff},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas_colour(c.colour, c.light), c.drawn) << std::hex << c.colour;
}

// The pen is width × scale, rounded to the nearest pixel and kept within 1 to 128: 1.4 gives 1,
// 1.5 gives 2. The product 1e300 × 1e300 overflows to infinity and must still give 128, so the
// limit has to apply before the conversion to an integer.
TEST(RenderRules, PenWidths) {
    struct Case {
        double width;
        double scale;
        std::int32_t pen;
    };
    const Case cases[] = {
        {0, 5, 1},     {-2, 5, 1},      {1.4, 1, 1},   {1.5, 1, 2},         {0.01, 1, 1},
        {200, 1, 128}, {127.4, 1, 127}, {1, INF, 128}, {1e300, 1e300, 128}, {2, 3, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segment_pen_width(c.width, c.scale), c.pen) << c.width << " × " << c.scale;
}

// The clip box 0..100 × 0..50 (pixels 0 to 99 and 0 to 49).
TEST(RenderRules, ClipSegment) {
    // The expected ends show the limits: half a pen outside the first and last pixel. Pen 1 gives
    // x from -0.5 to 99.5, and pen 9 moves the left limit to -4.5.
    const ClipBox box{0, 0, 100, 50, true};
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        std::int32_t pen;
        bool kept;
        double cx1, cy1, cx2, cy2;
    };
    // The steep case gains 1 in x over 2000 in y, so at y = -0.5 it has x = 40 + 999.5 / 2000 =
    // 40.49975. The one past the corner overlaps the box in both x and y, yet at y = -0.5 it is
    // already at x = 109.5, so comparing extents alone would wrongly keep it.
    const Case cases[] = {
        {"inside", 10, 10, 20, 30, 1, true, 10, 10, 20, 30},
        {"crosses left", -50, 10, 50, 10, 1, true, -0.5, 10, 50, 10},
        {"crosses right, reversed", 150, 20, 50, 20, 1, true, 99.5, 20, 50, 20},
        {"crosses top", 30, -30, 30, 20, 1, true, 30, -0.5, 30, 20},
        {"crosses bottom", 30, 10, 30, 100, 1, true, 30, 10, 30, 49.5},
        {"diagonal through", -10, -10, 110, 110, 1, true, -0.5, -0.5, 49.5, 49.5},
        {"outside left", -30, 0, -10, 40, 1, false, 0, 0, 0, 0},
        {"outside below", 0, 60, 90, 70, 1, false, 0, 0, 0, 0},
        {"passes the corner", 90, -20, 120, 10, 1, false, 0, 0, 0, 0},
        {"steep", 40, -1000, 41, 1000, 1, true, 40.49975, -0.5, 40.52475, 49.5},
        {"vertical outside", 120, -5, 120, 80, 1, false, 0, 0, 0, 0},
        {"horizontal", -1e6, 25, 1e6, 25, 1, true, -0.5, 25, 99.5, 25},
        {"widened by the pen", -50, 10, 50, 10, 9, true, -4.5, 10, 50, 10},
        {"1e300 coordinates", -1e300, 10, 1e300, 10, 1, true, -0.5, 10, 99.5, 10},
        {"infinite end", -INF, 10, 50, 10, 1, false, 0, 0, 0, 0},
        {"NaN end", NaN, 10, 50, 10, 1, false, 0, 0, 0, 0},
        {"outside, one point", 200, 200, 200, 200, 1, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // clip_segment moves the ends in place, so it works on copies of the constant case.
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(clip_segment(box, x1, y1, x2, y2, c.pen), c.kept) << c.name;
        // The ends are compared for kept segments only; the zeros in the other rows are fillers.
        if (!c.kept) continue;
        EXPECT_NEAR(x1, c.cx1, 1e-6) << c.name;
        EXPECT_NEAR(y1, c.cy1, 1e-6) << c.name;
        EXPECT_NEAR(x2, c.cx2, 1e-6) << c.name;
        EXPECT_NEAR(y2, c.cy2, 1e-6) << c.name;
    }
}

// The result is mm × dpi / 25.4, rounded and kept within 1 to 32767: 0.5 mm at 600 dpi is 11.8, so
// 12. The dpi has a limit too: 1 mm at 1000000 dpi gives 378, the same as at 9600.
TEST(RenderRules, MillimetrePixels) {
    const struct {
        double mm;
        std::uint32_t dpi;
        std::int32_t pixels;
    } cases[] = {
        {0.0, 600, 1},       {0.5, 254, 5}, {0.5, 600, 12},    {2.11, 96, 8},  {100.0, 9600, 32767},
        {1.0, 1000000, 378}, {NaN, 600, 1}, {INF, 600, 32767}, {-1.0, 600, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(millimetre_pixels(c.mm, c.dpi), c.pixels) << c.mm << " mm @" << c.dpi;
    // The line weights go through it: 0.50 mm at 254 dpi, the default for none, 2.11 mm at most.
    EXPECT_EQ(line_weight_pixels(50, 254), 5);
    EXPECT_EQ(line_weight_pixels(-1, 254), millimetre_pixels(0.25, 254));
    EXPECT_EQ(line_weight_pixels(500, 254), millimetre_pixels(2.11, 254));
}

// What the printed page's progress asks and when it stops.
struct Asked {
    std::vector<std::uint32_t> per_mille;
    std::size_t stop_at = 1000;  // the answer that stops

    // Returning true here means stop, the opposite of advance, where true means go on. The value
    // is stored before the comparison, so stop_at = 2 stops at the second question.
    static bool report(void* self, std::uint32_t per_mille) {
        auto& asked = *static_cast<Asked*>(self);
        asked.per_mille.push_back(per_mille);
        return asked.per_mille.size() >= asked.stop_at;
    }
};

// The reports come at record 1 and then at multiples of 4, not 4 after the first: records 1, 4 and
// 8 of 10 give 100, 400 and 800 per mille.
TEST(RenderRules, DrawProgressAsksAndStops) {
    Asked asked;
    DrawProgress progress(10, 4, Asked::report, &asked);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(progress.advance());
    // At the first record, then at every fourth.
    EXPECT_EQ(asked.per_mille, (std::vector<std::uint32_t>{100, 400, 800}));
    // Several at once ask once; past the total stays at 1000.
    EXPECT_TRUE(progress.advance(30));
    EXPECT_EQ(asked.per_mille.back(), 1000u);

    Asked stopping;
    // With a step of 10 the first question comes at record 1 and the second at record 10, so that
    // is where this answer stops the drawing.
    stopping.stop_at = 2;
    DrawProgress stopped(100, 10, Asked::report, &stopping);
    int drawn = 0;
    while (stopped.advance())
        ++drawn;
    EXPECT_EQ(drawn, 9);  // records 1 to 9; the tenth asked and was told to stop
    EXPECT_TRUE(stopped.stopped());
    EXPECT_FALSE(stopped.advance());
    EXPECT_EQ(stopping.per_mille.size(), 2u);  // not asked again once stopped

    // Without a report nothing stops; an empty total counts as one.
    DrawProgress silent(0, 0, nullptr, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(silent.advance());
    // The step is 0 here as well, and still each call counts: done() goes on past the total.
    EXPECT_EQ(silent.done(), 5u);
}

}  // namespace
}  // namespace cad::desktop
