#include "desktop/canvas/text_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "desktop/canvas/item_boxes.h"
#include "desktop/canvas/renderer.h"
#include "scene_canvas.h"

namespace cad::desktop {
namespace {

using testing::DibCanvas;
using testing::TestScene;

LOGFONTW logfont_of(HFONT font) {
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    return lf;
}

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override { clear_canvas_fonts(); }
    void TearDown() override { clear_canvas_fonts(); }

    // Lays text 0 of the scene out at an anchor with a pixel height.
    bool layout(const TestScene& scene, double pixels, TextRunLayout& out) {
        const SceneSource source = scene.source();
        const int saved = SaveDC(canvas_.dc());
        const bool ok = layout_canvas_text(canvas_.dc(), source, 0, scene.texts[0], 100, 100, pixels, 0.0,
                                           out, ANTIALIASED_QUALITY);
        RestoreDC(canvas_.dc(), saved);
        return ok;
    }
    DibCanvas canvas_{16, 16};
};

// The em size is the nearest integer of F² / cap height, where the cap height is that of the first font.
TEST_F(TextLayout, EmSizeFromCapHeight) {
    for (const double pixels : {10.0, 20.0, 47.0, 130.0}) {
        TestScene scene;
        scene.add_text(0, 0, 1, u"H");
        TextRunLayout out;
        ASSERT_TRUE(layout(scene, pixels, out)) << pixels;
        CanvasFont* first = get_canvas_font(
            static_cast<std::uint32_t>(pixels), false,
            static_cast<std::uint32_t>(GetDeviceCaps(canvas_.dc(), LOGPIXELSY)), ANTIALIASED_QUALITY);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->cap_measured);
        ASSERT_GT(first->cap_height, 0);
        const long expected = std::lround(pixels * pixels / first->cap_height);
        EXPECT_EQ(logfont_of(out.font->font).lfHeight, -expected) << pixels;
    }
}

TEST_F(TextLayout, FaceBySongFlag) {
    for (const auto& [song, face] : {std::pair{1u, L"SimSun"}, std::pair{0u, L"Microsoft YaHei"}}) {
        TestScene scene;
        SceneTextStyle style = default_text_style();
        style.song_flag = song;
        scene.add_text(0, 0, 1, u"线号", style);
        TextRunLayout out;
        ASSERT_TRUE(layout(scene, 20, out));
        EXPECT_EQ(std::wstring(logfont_of(out.font->font).lfFaceName), face);
    }
}

// The font height stops at 512 pixels; the transform scales a larger text up to its height.
TEST_F(TextLayout, LargeTextKeepsItsHeight) {
    TestScene scene;
    scene.add_text(0, 0, 1, u"H", SceneTextStyle{0, 1.0, 1.0, 0, 0, 0});
    TextRunLayout out;
    ASSERT_TRUE(layout(scene, 1000, out));
    EXPECT_EQ(out.start_y, 512);  // F × vertical fraction 1
    EXPECT_NEAR(out.transform.eM11, 1000.0 / 512, 1e-5);

    // Drawn by the renderer: the "H" ink is about 1000 pixels tall.
    DibCanvas big(1400, 1400);
    TestScene drawn;
    drawn.add_text(200, 200, 1000, u"H");
    const SceneSource source = drawn.source();
    SceneBoxes boxes;
    prepare_scene_indexes(boxes, &source);
    Camera camera;
    camera.width = camera.height = 1400;
    camera.centre_x = camera.centre_y = 700;
    const std::uint32_t visible[] = {0};
    ASSERT_EQ(draw_scene_texts(big.dc(), camera, source, boxes.text_boxes, visible, RenderOptions{}), 1u);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < big.height(); ++y) {
        if (big.count_not(0, 0, y, big.width(), y + 1) > 0) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    EXPECT_NEAR(bottom - top + 1, 1000, 50);
}

TEST_F(TextLayout, SmallText) {
    TestScene scene;
    scene.add_text(0, 0, 1, u"H", SceneTextStyle{0, 1.0, 1.0, 0, 0, 0});
    TextRunLayout out;
    ASSERT_TRUE(layout(scene, 2, out));
    EXPECT_EQ(out.start_y, 3);  // F = 3
    EXPECT_DOUBLE_EQ(out.small_text_factor, 2.0 / 3.0);
}

TEST_F(TextLayout, Transform) {
    struct Case {
        double width;
        double rotation;
        double oblique;
        float m11, m12, m21, m22;
    };
    const double quarter = std::numbers::pi / 2;
    const Case cases[] = {
        {0.5, quarter, 0, 0.0f, -0.5f, 1.0f, 0.0f},
        {1.0, 0, 0, 1.0f, 0.0f, 0.0f, 1.0f},
        {2.0, 0, std::atan(0.25), 2.0f, 0.0f, -0.25f, 1.0f},
    };
    for (const Case& c : cases) {
        TestScene scene;
        scene.add_text(0, 0, 1, u"AB", SceneTextStyle{0.5, 0, c.width, c.oblique, 0, 0}, c.rotation);
        TextRunLayout out;
        ASSERT_TRUE(layout(scene, 20, out));
        EXPECT_NEAR(out.transform.eM11, c.m11, 1e-6);
        EXPECT_NEAR(out.transform.eM12, c.m12, 1e-6);
        EXPECT_NEAR(out.transform.eM21, c.m21, 1e-6);
        EXPECT_NEAR(out.transform.eM22, c.m22, 1e-6);
        EXPECT_EQ(out.transform.eDx, 100.0f);
        EXPECT_EQ(out.transform.eDy, 100.0f);
        EXPECT_EQ(out.start_x, -static_cast<int>(std::lround(0.5 * out.extent.cx)));
    }
}

// A line the core broke to a width is narrowed to the width the core measured for it, so that it
// stays within its reference width whatever the face's own advances are; it is never widened.
TEST_F(TextLayout, BrokenLineKeepsWithinItsWidth) {
    const double quarter = std::numbers::pi / 2;
    struct Case {
        const char* name;
        float fit;  // text heights
        double width;
        double rotation;
        bool narrowed;
    };
    const Case cases[] = {
        {"no width: as measured", 0.0f, 1.0, 0.0, false},
        {"a wider width: as measured", 100.0f, 1.0, 0.0, false},
        {"a narrower width", 1.0f, 1.0, 0.0, true},
        {"narrower, stretched and turned", 1.0f, 0.5, quarter, true},
    };
    for (const Case& c : cases) {
        TestScene scene;
        scene.add_text(0, 0, 1, u"ABCD", SceneTextStyle{0.5, 0, c.width, 0, 0, c.fit}, c.rotation);
        TextRunLayout out;
        ASSERT_TRUE(layout(scene, 20, out)) << c.name;
        // The run's length on screen along its direction.
        const double run = std::hypot(out.transform.eM11, out.transform.eM12) * out.extent.cx;
        const double expected = c.narrowed ? c.fit * 20.0 * c.width : c.width * out.extent.cx;
        EXPECT_NEAR(run, expected, 1e-3 * expected) << c.name;
        EXPECT_EQ(out.start_x, -static_cast<int>(std::lround(0.5 * out.extent.cx))) << c.name;
    }
}

TEST_F(TextLayout, Refusals) {
    TestScene scene;
    scene.add_text(0, 0, 1, u"");
    TextRunLayout out;
    EXPECT_FALSE(layout(scene, 20, out));  // no units
    TestScene styled;
    styled.add_text(0, 0, 1, u"A");
    styled.styles.clear();  // the style cannot be read
    EXPECT_FALSE(layout(styled, 20, out));
    TestScene fine;
    fine.add_text(0, 0, 1, u"A");
    EXPECT_FALSE(layout(fine, std::nan(""), out));
    EXPECT_FALSE(layout(fine, 0, out));
}

// The 193rd key evicts the least recently used font and deletes it.
TEST_F(TextLayout, FontCacheEvictsLeastRecentlyUsed) {
    HFONT first = nullptr;
    HFONT second = nullptr;
    for (std::uint32_t em = 10; em < 10 + CANVAS_FONT_CACHE_LIMIT; ++em) {
        CanvasFont* font = get_canvas_font(em, false, 96, ANTIALIASED_QUALITY);
        ASSERT_NE(font, nullptr);
        if (em == 10) first = font->font;
        if (em == 11) second = font->font;
    }
    EXPECT_EQ(canvas_font_count(), CANVAS_FONT_CACHE_LIMIT);
    EXPECT_EQ(get_canvas_font(10, false, 96, ANTIALIASED_QUALITY)->font, first);  // used again
    ASSERT_NE(get_canvas_font(600, false, 96, ANTIALIASED_QUALITY), nullptr);
    EXPECT_EQ(canvas_font_count(), CANVAS_FONT_CACHE_LIMIT);
    EXPECT_EQ(GetObjectType(second), 0u);
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_FONT));
}

// "线" and "号" at equal height give different ink: the face has both glyphs, small and large (a large
// text is drawn with an em size above its pixel height).
TEST_F(TextLayout, ChineseGlyphsDiffer) {
    for (const int pixels : {50, 380}) {
        const int side = pixels * 8 / 5;
        std::vector<std::uint32_t> inks[2];
        int index = 0;
        for (const std::u16string text : {u"线", u"号"}) {
            DibCanvas target(side, side);
            TestScene scene;
            scene.add_text(side / 8.0, side * 0.3, pixels, text);
            const SceneSource source = scene.source();
            SceneBoxes boxes;
            prepare_scene_indexes(boxes, &source);
            Camera camera;
            camera.width = camera.height = side;
            camera.centre_x = camera.centre_y = side / 2.0;
            const std::uint32_t visible[] = {0};
            draw_scene_texts(target.dc(), camera, source, boxes.text_boxes, visible, RenderOptions{});
            EXPECT_GT(target.count_not(0), pixels) << pixels << " px";
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    inks[index].push_back(target.at(x, y));
            ++index;
        }
        EXPECT_NE(inks[0], inks[1]) << pixels << " px";
    }
}

}  // namespace
}  // namespace cad::desktop
