#include "desktop/canvas/render_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/desktop/native/non_finite.h"

namespace cad::desktop {
namespace {

using test::INF;
using test::NaN;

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
    const ClipBox box{0, 0, 100, 50, true};
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        std::int32_t pen;
        bool kept;
        double cx1, cy1, cx2, cy2;
    };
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
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(clip_segment(box, x1, y1, x2, y2, c.pen), c.kept) << c.name;
        if (!c.kept) continue;
        EXPECT_NEAR(x1, c.cx1, 1e-6) << c.name;
        EXPECT_NEAR(y1, c.cy1, 1e-6) << c.name;
        EXPECT_NEAR(x2, c.cx2, 1e-6) << c.name;
        EXPECT_NEAR(y2, c.cy2, 1e-6) << c.name;
    }
}

}  // namespace
}  // namespace cad::desktop
