/*
 * Draws toolbar icons and blended rectangles into a small bitmap in memory and checks the pixels
 * that result. Each test first gives the canvas a known content, black or a pattern, then draws,
 * and either measures the ink or compares copies of all pixels from before and after. The drawing
 * code depends on the global app state, so the fixture restores the DPI and releases the scratch
 * buffer after each test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/icons.h"

namespace cad::desktop {
namespace {

// A 64 × 64 top-down 32-bit DIB section selected into a memory DC.
class Canvas {
public:
    Canvas() {
        screen_ = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen_);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = SIDE;
        // A negative height puts the top row first in memory, so pixel (x, y) is at y * 64 + x. At
        // 32 bits a pixel the rows need no padding.
        info.bmiHeader.biHeight = -SIDE;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ =
            CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels_), nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
    }
    // A bitmap cannot be deleted while selected into a DC, so the previous one goes back first.
    // The pixel memory belongs to the bitmap and goes with it.
    ~Canvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        ReleaseDC(nullptr, screen_);
    }
    HDC dc() const { return dc_; }
    // The mask drops the unused high byte. The result is 0xRRGGBB, so RGB(255, 0, 0) reads as
    // 0xff0000.
    std::uint32_t at(int x, int y) const { return pixels_[y * SIDE + x] & 0xffffff; }
    void fill_pattern() {
        // Queued GDI drawing has to finish first, or it could land on top of the pattern. The
        // values run from 0x102030 to 0x102036, and as 64 % 7 is 1, each row starts one step
        // further than the row above.
        GdiFlush();
        for (int i = 0; i < SIDE * SIDE; ++i)
            pixels_[i] = 0x00102030u + static_cast<std::uint32_t>(i % 7);
    }
    std::vector<std::uint32_t> snapshot() const {
        GdiFlush();
        return std::vector<std::uint32_t>(pixels_, pixels_ + SIDE * SIDE);
    }
    static constexpr int SIDE = 64;

private:
    HDC screen_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
};

struct InkExtent {
    int rows_at_column = 0;
    // These start values give way to the first ink pixel. Without ink, max_x stays below min_x.
    int min_x = 1 << 20;
    int max_x = -1;
};

// Every pixel that is not black counts as ink, so the canvas must be cleared to black before
// drawing. For a horizontal bar, the ink rows in one column give the pen's thickness.
InkExtent ink_of(const Canvas& canvas, int column) {
    GdiFlush();
    InkExtent e;
    for (int y = 0; y < Canvas::SIDE; ++y) {
        for (int x = 0; x < Canvas::SIDE; ++x) {
            if (canvas.at(x, y) == 0) continue;
            e.min_x = std::min(e.min_x, x);
            e.max_x = std::max(e.max_x, x);
            if (x == column) ++e.rows_at_column;
        }
    }
    return e;
}

class Painting : public ::testing::Test {
protected:
    void TearDown() override {
        app.current_dpi = 96;
        release_frame_buffer(app.scratch_buffer);
    }
};

TEST_F(Painting, IconPenAndSizeFollowTheDpi) {
    struct Case {
        std::uint32_t dpi;
        int pen;
        int column;
    };
    // The column doubles with the DPI, so both cases probe the same place on the bar. The 96 DPI
    // case must come first, as the other is measured against its width.
    const Case cases[] = {{96, 2, 8}, {192, 4, 16}};
    int width_at_96 = 0;
    for (const auto& c : cases) {
        Canvas canvas;
        PatBlt(canvas.dc(), 0, 0, Canvas::SIDE, Canvas::SIDE, BLACKNESS);
        app.current_dpi = c.dpi;
        draw_toolbar_icon(canvas.dc(), 216, 0, 0, RGB(255, 0, 0));  // the minimise bar
        const InkExtent e = ink_of(canvas, c.column);
        EXPECT_EQ(e.rows_at_column, c.pen) << c.dpi;
        const int width = e.max_x - e.min_x + 1;
        if (c.dpi == 96) {
            width_at_96 = width;
        } else {
            EXPECT_NEAR(width, 2 * width_at_96, 2) << "the icon doubles at 192 dpi";
        }
    }
}

TEST_F(Painting, UnknownIconLeavesEverything) {
    Canvas canvas;
    canvas.fill_pattern();
    // A pen and brush of the test's own make it visible when a call leaves another object selected
    // in the DC.
    HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    SelectObject(canvas.dc(), pen);
    SelectObject(canvas.dc(), brush);
    const auto before = canvas.snapshot();
    for (const std::uint32_t id : {0u, 107u, 231u, 999u}) {
        draw_toolbar_icon(canvas.dc(), id, 3, 3, RGB(255, 255, 255));
        EXPECT_EQ(canvas.snapshot(), before) << id;
        EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen);
        EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), brush);
    }
    // A known icon restores them too.
    draw_toolbar_icon(canvas.dc(), 240, 3, 3, RGB(255, 255, 255));
    EXPECT_NE(canvas.snapshot(), before);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), brush);
    // Stock objects take their place, because a pen or brush still selected into a DC must not be
    // deleted.
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST_F(Painting, BlendedRectangles) {
    Canvas canvas;
    ASSERT_TRUE(ensure_frame_buffer(app.scratch_buffer, canvas.dc(), 1, 1));
    struct Case {
        const char* name;
        RECT rect;
        std::uint8_t alpha;
        bool changes;
    };
    // The empty rectangle has left and right both at 10, and the inverted one ends before it
    // starts. Neither may touch a pixel, even at full alpha.
    const Case cases[] = {
        {"alpha 0", {0, 0, 32, 32}, 0, false},      {"empty", {10, 10, 10, 40}, 255, false},
        {"inverted", {40, 40, 10, 10}, 255, false}, {"opaque", {0, 0, 32, 32}, 255, true},
        {"half", {0, 0, 32, 32}, 128, true},
    };
    for (const auto& c : cases) {
        canvas.fill_pattern();
        const auto before = canvas.snapshot();
        fill_rect_blended(canvas.dc(), c.rect, RGB(255, 0, 0), c.alpha);
        EXPECT_EQ(canvas.snapshot() != before, c.changes) << c.name;
    }
    canvas.fill_pattern();
    fill_rect_blended(canvas.dc(), {0, 0, 32, 32}, RGB(255, 0, 0), 255);
    EXPECT_EQ(canvas.at(5, 5), 0xff0000u);
    // This point lies outside the rectangle and keeps its pattern value: index 40 * 64 + 40 =
    // 2600, and 2600 % 7 = 3, so 0x102033.
    EXPECT_NE(canvas.at(40, 40), 0xff0000u);
}

}  // namespace
}  // namespace cad::desktop
