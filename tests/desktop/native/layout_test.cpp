/*
 * Checks the placement of buttons and canvas that compute_main_layout derives from client size,
 * dpi and drawing state, and the rounding of mul_div. The expected rectangles are worked out by
 * hand in pixels, and by_id lets the tests look a button up by its id, whatever its place in the
 * list. With a drawing, the toolbar sheds buttons as the width falls; without one, only the open
 * and close buttons remain.
 */
#include "desktop/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace cad::desktop {
namespace {

// A repeated id would keep only its last placement, and at() in the tests throws for an id the
// layout left out.
std::map<std::uint16_t, ChildPlacement> by_id(const MainLayout& layout) {
    std::map<std::uint16_t, ChildPlacement> out;
    for (const auto& p : layout.buttons)
        out[p.id] = p;
    return out;
}

// Halves round away from zero: 1*3/2 gives 2, -1*3/2 gives -2 and 7*-3/2 gives -11. A zero divisor
// or a result beyond 32 bits gives -1.
TEST(Layout, MulDivRounding) {
    const struct {
        std::int32_t a, b, c, r;
    } cases[] = {
        {56, 96, 96, 56}, {56, 144, 96, 84},      {14, 144, 96, 21},        {1, 3, 2, 2},    {-1, 3, 2, -2},
        {5, 1, 0, -1},    {0x7fffffff, 2, 1, -1}, {12, 100 * 96, 9600, 12}, {7, -3, 2, -11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mul_div(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Layout, ToolbarWithADrawing) {
    struct Case {
        std::int32_t width;
        std::vector<std::pair<std::uint16_t, std::int32_t>> shown;  // id and x, in row order
        std::vector<std::uint16_t> hidden;
        std::int32_t button_width;
    };
    // The row starts at 166 with a step of 43 for wide buttons, and at 151 with a step of 36 for
    // narrow ones. At 800 the limit is 800 - 124 = 676: a twelfth button would end at 639 + 38 =
    // 677, so 242 goes as well as 109. At 679 the narrow buttons make room again for 243 and 106,
    // which are hidden at 680.
    const Case cases[] = {
        {1280,
         {{100, 166},
          {209, 209},
          {242, 252},
          {210, 295},
          {105, 338},
          {260, 381},
          {261, 424},
          {243, 467},
          {213, 510},
          {241, 553},
          {240, 596},
          {106, 639},
          {109, 682}},
         {},
         38},
        // The help button goes first, so that the row ends before the minimise button (w − 124).
        {844,
         {{100, 166},
          {209, 209},
          {242, 252},
          {210, 295},
          {105, 338},
          {260, 381},
          {261, 424},
          {243, 467},
          {213, 510},
          {241, 553},
          {240, 596},
          {106, 639},
          {109, 682}},
         {},
         38},
        {843,
         {{100, 166},
          {209, 209},
          {242, 252},
          {210, 295},
          {105, 338},
          {260, 381},
          {261, 424},
          {243, 467},
          {213, 510},
          {241, 553},
          {240, 596},
          {106, 639}},
         {109},
         38},
        {800,
         {{100, 166},
          {209, 209},
          {210, 252},
          {105, 295},
          {260, 338},
          {261, 381},
          {243, 424},
          {213, 467},
          {241, 510},
          {240, 553},
          {106, 596}},
         {109, 242},
         38},
        {680,
         {{100, 166},
          {209, 209},
          {210, 252},
          {105, 295},
          {260, 338},
          {261, 381},
          {213, 424},
          {241, 467},
          {240, 510}},
         {109, 242, 243, 106},
         38},
        // Narrower buttons from here.
        {679,
         {{100, 151},
          {209, 187},
          {210, 223},
          {105, 259},
          {260, 295},
          {261, 331},
          {243, 367},
          {213, 403},
          {241, 439},
          {240, 475},
          {106, 511}},
         {109, 242},
         32},
        {560,
         {{100, 151}, {209, 187}, {210, 223}, {105, 259}, {260, 295}, {261, 331}, {241, 367}, {240, 403}},
         {109, 242, 243, 106, 213},
         32},
        {520,
         {{100, 151}, {209, 187}, {210, 223}, {105, 259}, {260, 295}, {240, 331}},
         {109, 242, 243, 106, 213, 241, 261},
         32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const MainLayout layout = compute_main_layout(c.width, 696, 96, true, false);
        const auto placed = by_id(layout);
        for (const auto& [id, x] : c.shown) {
            const ChildPlacement& p = placed.at(id);
            EXPECT_TRUE(p.visible) << id;
            EXPECT_EQ(p.rect, (PixelRect{x, 9, c.button_width, 38})) << id;
            // Touching is allowed: at width 844 the last button ends at 682 + 38 = 720, exactly
            // 844 - 124.
            EXPECT_LE(x + c.button_width, c.width - 124) << id << " runs into the minimise button";
        }
        // Hidden buttons must still have a placement, or at() would throw here.
        for (const std::uint16_t id : c.hidden)
            EXPECT_FALSE(placed.at(id).visible) << id;
        // The three window buttons are measured from the right edge, 40 pixels apart, so the last
        // ends 8 pixels before it and none moves when the toolbar drops buttons.
        EXPECT_EQ(placed.at(216).rect, (PixelRect{c.width - 124, 9, 36, 38}));
        EXPECT_EQ(placed.at(217).rect, (PixelRect{c.width - 84, 9, 36, 38}));
        EXPECT_EQ(placed.at(218).rect, (PixelRect{c.width - 44, 9, 36, 38}));
        EXPECT_TRUE(placed.at(218).visible);
        EXPECT_FALSE(placed.at(230).visible);
        // The canvas starts at the top, so the toolbar lies over it; only the 32 pixels at the
        // bottom are taken away.
        EXPECT_EQ(layout.canvas, (PixelRect{0, 0, c.width, 696 - 32}));
        EXPECT_FALSE(layout.hide_floating_windows);
        // The order is the same at each width and includes the buttons that are hidden.
        EXPECT_EQ(layout.z_order, (std::vector<std::uint16_t>{100, 209, 242, 210, 105, 260, 261, 243, 213,
                                                              241, 240, 106, 109, 216, 217, 218}));
    }
}

TEST(Layout, EmptyState) {
    struct Case {
        std::int32_t w, h;
        std::uint32_t dpi;
        bool loading;
        PixelRect open;
        PixelRect close;
    };
    // The open button is centred and an odd remainder is cut: (1281 - 186) / 2 gives 547. At 144
    // dpi the sizes grow by half before centring, so 186 becomes 279 and (1920 - 279) / 2 gives
    // 820, while the top margin of 9 rounds up from 13.5 to 14.
    const Case cases[] = {
        {1280, 696, 96, false, {547, 312, 186, 72}, {1236, 9, 36, 38}},
        {1281, 697, 96, false, {547, 312, 186, 72}, {1237, 9, 36, 38}},
        {1920, 1290, 144, false, {820, 591, 279, 108}, {1854, 14, 54, 57}},
        {1280, 696, 96, true, {}, {1236, 9, 36, 38}},
    };
    for (const auto& c : cases) {
        const MainLayout layout = compute_main_layout(c.w, c.h, c.dpi, false, c.loading);
        const auto placed = by_id(layout);
        // While a drawing loads, the open button is hidden but the close button stays usable.
        EXPECT_EQ(placed.at(230).visible, !c.loading);
        if (!c.loading) {
            EXPECT_EQ(placed.at(230).rect, c.open);
        }
        EXPECT_EQ(placed.at(218).rect, c.close);
        for (const std::uint16_t id :
             {100, 209, 242, 105, 260, 261, 243, 210, 213, 241, 106, 240, 109, 216, 217}) {
            EXPECT_FALSE(placed.at(id).visible) << id;
        }
        EXPECT_EQ(layout.canvas, (PixelRect{0, 0, c.w, c.h}));
        EXPECT_TRUE(layout.hide_floating_windows);
        // Unlike the order with a drawing, this one lists only the two buttons of the empty state,
        // even while loading hides the first.
        EXPECT_EQ(layout.z_order, (std::vector<std::uint16_t>{230, 218}));
    }
}

// A height of 20 less the 32 at the bottom would be negative, and a width of 0 is empty; both are
// raised to one pixel so that the canvas never has an empty size.
TEST(Layout, TinyClientAreas) {
    const MainLayout with_drawing = compute_main_layout(0, 20, 96, true, false);
    EXPECT_EQ(with_drawing.canvas, (PixelRect{0, 0, 1, 1}));
    const MainLayout empty = compute_main_layout(0, 0, 96, false, false);
    EXPECT_EQ(empty.canvas, (PixelRect{0, 0, 1, 1}));
}

}  // namespace
}  // namespace cad::desktop
