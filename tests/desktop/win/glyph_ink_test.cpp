// A run's ink taken from its characters' ink must be exactly the ink of the run drawn whole: both ways
// measured side by side on the same layouts.
#include "desktop/canvas/glyph_ink.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "desktop/canvas/marker_targets.h"
#include "desktop/canvas/text_layout.h"
#include "tests/desktop/win/scene_canvas.h"

namespace cad::desktop {
namespace {

using testing::DibCanvas;
using testing::TestScene;

struct GlyphInkRunCase {
    const char* name;
    std::u16string text;
    // Text height handed to the layout; the table runs from 2 to 100.
    double pixels;
    double anchor_x, anchor_y;
    SceneTextStyle style;
    bool by_glyphs;  // the characters decide the run (else it is drawn whole)
};

// Alignment comes as fractions, 0.5 in both directions for the centred case. The last field of the
// style stays 0.
SceneTextStyle glyph_ink_style(double horizontal, double vertical, double width, double oblique,
                               std::uint32_t song) {
    return SceneTextStyle{horizontal, vertical, width, oblique, song, 0u};
}

// Lays the case's text out on a canvas and measures it both ways.
class GlyphInkRuns : public ::testing::Test {
protected:
    // Fonts are dropped on both sides of a test, so characters measured in one test are not reused
    // in another.
    void SetUp() override { clear_canvas_fonts(); }
    void TearDown() override { clear_canvas_fonts(); }
    DibCanvas canvas_{64, 64};
};

TEST_F(GlyphInkRuns, CharactersGiveTheWholeRunsInk) {
    const SceneTextStyle plain = default_text_style();
    const SceneTextStyle song = glyph_ink_style(0.0, 0.0, 1.0, 0.0, 1);
    const SceneTextStyle centred = glyph_ink_style(0.5, 0.5, 1.0, 0.0, 0);
    // The anchors 100.49, 100.5 and 100.51 surround the point where rounding to a whole pixel
    // changes its answer. The negative anchor separates rounding down from cutting off the
    // fraction: -40.7 goes to -41 one way and to -40 the other.
    const GlyphInkRunCase cases[] = {
        {"digits at a whole pixel", u"W11999", 12.0, 100.0, 80.0, plain, true},
        {"fraction a quarter", u"W11999", 12.0, 100.25, 80.25, plain, true},
        {"fraction just below a half", u"W0", 9.0, 100.49, 80.49, plain, true},
        {"fraction a half", u"W0", 9.0, 100.5, 80.5, plain, true},
        {"fraction just above a half", u"W0", 9.0, 100.51, 80.51, plain, true},
        {"fraction near one", u"K12", 20.0, 100.999, 80.999, plain, true},
        {"negative anchor", u"K12", 20.0, -40.7, -33.3, plain, true},
        {"far anchor", u"W5012", 7.0, 3071.6, 2047.4, plain, true},
        {"small text laid out at 3", u"W7", 2.0, 10.3, 10.6, plain, true},
        {"large text", u"H", 100.0, 500.2, 400.7, plain, true},
        {"centred both ways", u"K1 K2", 15.0, 200.4, 100.6, centred, true},
        {"song face", u"线号101", 16.0, 120.3, 90.8, song, true},
        {"CJK and punctuation", u"文字/属性: A-1", 14.0, 50.5, 60.5, plain, true},
        {"spaces around ink", u"  W1  ", 12.0, 30.2, 30.2, plain, true},
        {"only spaces", u"   ", 12.0, 30.2, 30.2, plain, true},
        {"width factor: drawn whole", u"W11", 12.0, 40.3, 40.3, glyph_ink_style(0, 0, 0.7, 0, 0), false},
        {"oblique: drawn whole", u"W11", 12.0, 40.3, 40.3, glyph_ink_style(0, 0, 1.0, 0.26, 0), false},
        {"combining mark: drawn whole", u"e\u0301", 12.0, 40.3, 40.3, plain, false},
    };
    for (const GlyphInkRunCase& c : cases) {
        // Starts the case without characters measured for earlier ones, so pass 0 has to measure
        // them and pass 1 can take them from the map.
        clear_canvas_fonts();
        TestScene scene;
        scene.add_text(0, 0, 1, c.text, c.style);
        const SceneSource source = scene.source();
        // The saved level goes to RestoreDC at the end of the case, so fonts and modes set on the
        // shared DC do not carry over into the next layout.
        const int saved = SaveDC(canvas_.dc());
        TextRunLayout layout;
        ASSERT_TRUE(layout_canvas_text(canvas_.dc(), source, 0, scene.texts[0], c.anchor_x, c.anchor_y,
                                       c.pixels, 0.0, layout, ANTIALIASED_QUALITY))
            << c.name;
        // Twice: the second time every character comes from the font's map.
        for (int pass = 0; pass < 2; ++pass) {
            // The reference box, measured afresh in both passes from the run drawn whole.
            InkBox whole;
            const bool whole_found = measure_run_ink_raster(canvas_.dc(), layout, whole);
            InkBox glyphs;
            // Three answers are possible: Ink with a box, NoInk, or NotDecided when the characters
            // cannot stand for the run.
            const GlyphRunInk by_glyphs = measure_run_ink_by_glyphs(canvas_.dc(), layout, glyphs);
            // NoInk counts as decided too, so the run of only spaces expects true although it has
            // no box. The width factor, oblique and combining mark cases must give NotDecided.
            EXPECT_EQ(by_glyphs != GlyphRunInk::NotDecided, c.by_glyphs) << c.name << " pass " << pass;
            if (by_glyphs == GlyphRunInk::Ink) {
                ASSERT_TRUE(whole_found) << c.name;
                EXPECT_EQ(glyphs.min_x, whole.min_x) << c.name << " pass " << pass;
                EXPECT_EQ(glyphs.min_y, whole.min_y) << c.name << " pass " << pass;
                EXPECT_EQ(glyphs.max_x, whole.max_x) << c.name << " pass " << pass;
                EXPECT_EQ(glyphs.max_y, whole.max_y) << c.name << " pass " << pass;
            } else if (by_glyphs == GlyphRunInk::NoInk) {
                EXPECT_FALSE(whole_found) << c.name;
            }
            // The cached entry point agrees with the whole run too.
            InkBox measured;
            // The return value must match as well, so a run without ink reports false here. For
            // the runs drawn whole this is the only comparison with the reference, since neither
            // branch above applies to them.
            ASSERT_EQ(measure_glyph_ink(canvas_.dc(), layout, measured), whole_found) << c.name;
            if (whole_found) {
                EXPECT_EQ(measured.min_x, whole.min_x) << c.name;
                EXPECT_EQ(measured.max_x, whole.max_x) << c.name;
                EXPECT_EQ(measured.min_y, whole.min_y) << c.name;
                EXPECT_EQ(measured.max_y, whole.max_y) << c.name;
            }
        }
        RestoreDC(canvas_.dc(), saved);
    }
}

// Every anchor fraction on a sixteenth grid, for the drawing the benchmark searches.
TEST_F(GlyphInkRuns, EveryFractionOfAnAnchor) {
    // One text serves all 256 anchors and the fonts are not cleared between them, so characters
    // measured at one fraction may be used again at another. A result that depended on the first
    // fraction would show up as a differing box.
    TestScene scene;
    scene.add_text(0, 0, 1, u"W10987");
    const SceneSource source = scene.source();
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            // Sixteenths are exact in binary, so the fraction tested is the one written: i = 5
            // gives 60.3125.
            const double ax = 60.0 + i / 16.0;
            const double ay = 40.0 + j / 16.0;
            const int saved = SaveDC(canvas_.dc());
            TextRunLayout layout;
            ASSERT_TRUE(layout_canvas_text(canvas_.dc(), source, 0, scene.texts[0], ax, ay, 8.0, 0.0, layout,
                                           ANTIALIASED_QUALITY));
            InkBox whole;
            InkBox glyphs;
            ASSERT_TRUE(measure_run_ink_raster(canvas_.dc(), layout, whole));
            // Plain digits and a letter have ink and need no whole drawing, so NoInk and
            // NotDecided are both failures here.
            ASSERT_EQ(measure_run_ink_by_glyphs(canvas_.dc(), layout, glyphs), GlyphRunInk::Ink);
            EXPECT_EQ(glyphs.min_x, whole.min_x) << ax << "," << ay;
            EXPECT_EQ(glyphs.min_y, whole.min_y) << ax << "," << ay;
            EXPECT_EQ(glyphs.max_x, whole.max_x) << ax << "," << ay;
            EXPECT_EQ(glyphs.max_y, whole.max_y) << ax << "," << ay;
            RestoreDC(canvas_.dc(), saved);
        }
    }
}

}  // namespace
}  // namespace cad::desktop
