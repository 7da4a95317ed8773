// Route highlights, marker flags and marker targets, drawn into memory pictures from hand-made
// selections.
#include "desktop/canvas/markers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/marker_targets.h"
#include "desktop/canvas/renderer.h"
#include "desktop/canvas/text_layout.h"
#include "tests/desktop/win/scene_canvas.h"

namespace cad::desktop {
namespace {

using testing::DibCanvas;
using testing::TestScene;

constexpr std::uint32_t MARKERS_DARK = RGB(9, 19, 33);
constexpr std::uint32_t MARKERS_AMBER = RGB(255, 215, 90);
constexpr std::uint32_t MARKERS_CYAN = RGB(61, 212, 224);
// This equals MARKERS_DARK, so on the dark canvas a glyph pixel and a bare pixel look the same.
// Glyph checks therefore read points inside the pennant, where the amber face covers the
// background.
constexpr std::uint32_t MARKERS_GLYPH = RGB(9, 19, 33);

// RGB keeps red in the low byte, so shift 0 gives red, 8 green and 16 blue. The result is a signed
// int so that callers can subtract two channels without wrapping.
int markers_channel(std::uint32_t colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xff);
}

// A selection over hand-made arrays: item i has its texts in texts_of[i]; text j has handle j + 1 and
// root handle j + 1001.
struct MarkersSelection {
    std::vector<SearchMarker> markers;
    // A marker points into this array by a start and a count. Here each marker owns one entry,
    // which holds the index of its item.
    std::vector<std::uint32_t> links;
    std::vector<SearchItem> items;
    std::vector<HighlightLine> highlights;
    std::vector<std::vector<std::uint32_t>> texts_of;

    // The links and items go out as raw pointers into the vectors and the context is this object.
    // Take the source after the last add(), since a vector that grows may move its storage, and
    // keep the selection alive while the source is in use.
    SelectionSource source() const {
        SelectionSource s;
        s.identity = this;
        s.markers = markers;
        s.highlight_lines = highlights;
        s.marker_links = links.data();
        s.marker_link_count = links.size();
        s.items = items.data();
        s.item_count = items.size();
        s.context = this;
        // The lambda captures nothing and gets the selection back from the context pointer. Texts
        // are thus looked up at the time of the call, and a test can change texts_of after the
        // source was taken.
        s.result_texts = [](const void* context, std::uint32_t item) -> std::span<const std::uint32_t> {
            const auto& all = static_cast<const MarkersSelection*>(context)->texts_of;
            // An item without an entry has no texts; the empty span avoids reading past the end of
            // the outer vector.
            if (item >= all.size()) return {};
            return all[item];
        };
        // The two offsets keep index, handle and root handle apart: text 0 has handle 1 and root
        // handle 1001, so a result that mixes them up fails the comparison.
        s.text_handle = [](const void*, std::uint32_t text) -> std::uint64_t { return text + 1; };
        s.text_owner_handle = [](const void*, std::uint32_t text) -> std::uint64_t { return text + 1001; };
        return s;
    }
    // A marker of one result on a new item anchored at (x, y).
    void add(std::uint32_t kind, double x, double y, std::vector<std::uint32_t> texts = {}) {
        // The index is read before the item is pushed, so it is the new item's own position. Item
        // handles start at 500, away from the small text handles.
        const auto index = static_cast<std::uint32_t>(items.size());
        SearchItem item{};
        item.handle = 500 + index;
        item.anchor_x = x;
        item.anchor_y = y;
        item.min_x = x - 1;
        item.min_y = y - 1;
        item.max_x = x + 1;
        item.max_y = y + 1;
        items.push_back(item);
        texts_of.push_back(std::move(texts));
        // links.size() is the start of this marker's entry and has to be read before the push_back
        // below. The third add of kind 7 gives {2, 2, 7, 2, 1}.
        markers.push_back(SearchMarker{index, index, kind, static_cast<std::uint32_t>(links.size()), 1});
        links.push_back(index);
    }
};

// Installs a selection, a scene and a camera in the process state, and puts the old state back.
class MarkersCanvas : public ::testing::Test {
protected:
    // The canvas code works on process-wide state, so a test may change it freely and TearDown
    // puts these copies back. The target cache is emptied so that measurements of an earlier test
    // cannot answer for this one.
    void SetUp() override {
        saved_camera_ = app.camera;
        saved_scene_ = app.current_scene;
        saved_dpi_ = app.current_dpi;
        saved_settings_ = app.display_settings;
        saved_run_ = search_run;
        saved_layers_ = app.layer_visibility;
        clear_marker_target_cache();
        marker_alpha_samples.clear();
    }
    void TearDown() override {
        // The selection goes first: the test body has ended, so its local MarkersSelection is gone
        // and the source's pointers no longer lead anywhere.
        set_test_selection(nullptr);
        clear_marker_target_cache();
        marker_alpha_samples.clear();
        release_frame_buffer(app.scene_buffer);
        app.camera = saved_camera_;
        app.current_scene = saved_scene_;
        app.current_dpi = saved_dpi_;
        app.display_settings = saved_settings_;
        search_run = saved_run_;
        app.layer_visibility = saved_layers_;
        // SetUp keeps no copy of this flag; it is set to a fixed value.
        texts_visible = true;
    }
    // Call this after the selection and scene are complete. Rows are not set here: tests that need
    // labels or clicks fill search_run.row_of_result themselves.
    void use(const MarkersSelection& selection, const TestScene& scene, Camera camera) {
        source_ = selection.source();
        set_test_selection(&source_);
        app.current_scene = scene.source();
        app.camera = camera;
        HDC screen = GetDC(nullptr);
        // The frame buffer gets the camera's size, so a test that writes or draws into it works on
        // the same view that the camera describes.
        ASSERT_TRUE(ensure_frame_buffer(app.scene_buffer, screen, camera.width, camera.height));
        ReleaseDC(nullptr, screen);
    }
    // The scale is in pixels per world unit and world y points up. With centre (200, 150), scale 1
    // and a 400 by 300 view, world point (x, y) lands on pixel (x, 300 - y).
    static Camera camera_of(double cx, double cy, double scale, int w, int h) {
        Camera c;
        c.centre_x = cx;
        c.centre_y = cy;
        c.scale = scale;
        c.width = w;
        c.height = h;
        return c;
    }

private:
    // A member rather than a local of use(), because set_test_selection receives its address and
    // the selection is read long after use() has returned.
    SelectionSource source_;
    Camera saved_camera_;
    SceneSource saved_scene_;
    std::uint32_t saved_dpi_ = 96;
    DisplaySettings saved_settings_;
    SearchRunState saved_run_;
    std::vector<std::uint8_t> saved_layers_;
};

// Rows of a column whose pixel is exactly a colour.
int markers_rows_of(const DibCanvas& canvas, int x, std::uint32_t colour) {
    // The match is exact, so blended edge rows and the faint halo do not count. This is why the
    // band checks allow a tolerance.
    int n = 0;
    for (int y = 0; y < canvas.height(); ++y)
        n += canvas.at(x, y) == colour;
    return n;
}

TEST_F(MarkersCanvas, RouteBandWidths) {
    const struct {
        const char* name;
        float route_width;
        std::uint32_t dpi;
        // The band is the route width times dpi / 96: 10 at 192 dpi gives 20 pixels.
        int band, tolerance;
    } cases[] = {
        {"RouteLineWidth 10", 10, 96, 10, 2},
        {"RouteLineWidth 4", 4, 96, 4, 1},
        {"192 dpi", 10, 192, 20, 2},
    };
    for (const auto& c : cases) {
        // The 200 by 120 canvas with the camera at the origin puts the line on row 60, and column
        // 100 crosses it in the middle, far from both line ends.
        DibCanvas canvas(200, 120, MARKERS_DARK);
        // The core's halo under its core line: the last line sets the scale.
        const HighlightLine lines[] = {
            {-80, 0, 80, 0, 0.0f, 0.5f, 0.0f, 0.3f, 20.0f, 0},
            {-80, 0, 80, 0, 0.0f, 1.0f, 0.0f, 1.0f, 10.0f, 0},
        };
        draw_route_highlights(canvas.dc(), lines, camera_of(0, 0, 1, 200, 120), c.dpi, c.route_width);
        EXPECT_NEAR(markers_rows_of(canvas, 100, RGB(0, 255, 0)), c.band, c.tolerance) << c.name;
        // The halo line is twice as wide and faint: it tints rows beyond the core.
        EXPECT_NE(canvas.at(100, 60 - c.band * 3 / 4), MARKERS_DARK) << c.name;
        // For a band of 10 the core reaches 5 rows from row 60 and the halo, 20 wide, reaches 10.
        // Row 53 must therefore be tinted, and row 45 must still be background.
        EXPECT_EQ(canvas.at(100, 60 - c.band * 3 / 2), MARKERS_DARK) << c.name;
    }
}

TEST_F(MarkersCanvas, RouteColourLimitsAndSkips) {
    const struct {
        const char* name;
        HighlightLine line;
        float route_width;
        // A case that is not drawn has no centre colour to compare; its 0 is a filler that the
        // loop does not read.
        bool drawn;
        std::uint32_t centre;
    } cases[] = {
        {"alpha 1.7 is opaque", {-80, 0, 80, 0, 0.0f, 1.0f, 0.0f, 1.7f, 10.0f, 0}, 10, true, RGB(0, 255, 0)},
        {"negative red is zero",
         {-80, 0, 80, 0, -0.2f, 0.0f, 1.0f, 1.0f, 10.0f, 0},
         10,
         true,
         RGB(0, 0, 255)},
        {"zero width", {-80, 0, 80, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0}, 10, false, 0},
        {"zero route width", {-80, 0, 80, 0, 1.0f, 1.0f, 1.0f, 1.0f, 10.0f, 0}, 0, false, 0},
        {"NaN end", {-80, 0, NAN, 0, 1.0f, 1.0f, 1.0f, 1.0f, 10.0f, 0}, 10, false, 0},
        {"far beyond the canvas", {-80, 500, 80, 500, 1.0f, 1.0f, 1.0f, 1.0f, 10.0f, 0}, 10, false, 0},
        {"huge line is clipped",
         {-1e12, 0, 1e12, 0, 1.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0},
         10,
         true,
         RGB(255, 0, 0)},
    };
    for (const auto& c : cases) {
        DibCanvas canvas(200, 120, MARKERS_DARK);
        // A span of one line makes that line its own scale, so a width of 10 is drawn at
        // route_width pixels.
        draw_route_highlights(canvas.dc(), std::span<const HighlightLine>(&c.line, 1),
                              camera_of(0, 0, 1, 200, 120), 96, c.route_width);
        if (c.drawn) {
            // Row 60 is the line's middle, away from softened edges, so the colour must match
            // exactly. This proves the limits: alpha 1.7 leaves no background showing, and red
            // -0.2 neither wraps round nor tints the blue.
            EXPECT_EQ(canvas.at(100, 60), c.centre) << c.name;
        } else {
            // A skipped line must leave the whole canvas as it was, not just the centre pixel.
            EXPECT_EQ(canvas.count_not(MARKERS_DARK), 0) << c.name;
        }
    }
}

TEST_F(MarkersCanvas, FlagGlyphsByKind) {
    // Glyph lines at T + 5, T + 9, T + 13 (kind 2) or T + 9, from x + 5 (x + 10 for kind 3) to x + 15;
    // kind 3 adds a circle in (x + 4, T + 6)–(x + 9, T + 11).
    const struct {
        std::uint32_t kind;
        bool line5, line9, line13, circle;
    } cases[] = {
        {1, false, true, false, false},
        {2, true, true, true, false},
        {3, false, true, false, true},
        {4, false, true, false, false},
    };
    for (const auto& c : cases) {
        DibCanvas canvas(120, 80, MARKERS_DARK);
        // T, the pennant's top, lies 36 pixels above the anchor, so t is 24 here. The later tests
        // that compute t use the same distance.
        const int ax = 20, ay = 60, t = ay - 36;
        draw_marker_flag(canvas.dc(), ax, ay, SearchMarker{0, 0, c.kind, 0, 1}, false);
        // Column ax + 12 lies on the long lines that start at x + 5 and on the short one of kind 3
        // that starts at x + 10, so one probe column serves the four kinds.
        EXPECT_EQ(canvas.at(ax + 12, t + 5) == MARKERS_GLYPH, c.line5) << c.kind;
        EXPECT_EQ(canvas.at(ax + 12, t + 9) == MARKERS_GLYPH, c.line9) << c.kind;
        EXPECT_EQ(canvas.at(ax + 12, t + 13) == MARKERS_GLYPH, c.line13) << c.kind;
        // Inside the circle the face shows; other kinds' line starts there.
        EXPECT_EQ(canvas.at(ax + 6, t + 9) == MARKERS_GLYPH, !c.circle) << c.kind;
        // The block is 5 by 5 pixels, so 25 less the pixels of other colours leaves the glyph
        // pixels. A line at T + 9 passes through one row of it and gives at most 5, which the
        // limit of 6 tells from a circle's outline.
        const int circle_ink = 25 - canvas.count_not(MARKERS_GLYPH, ax + 4, t + 6, ax + 9, t + 11);
        EXPECT_EQ(circle_ink > 6, c.circle) << c.kind << " " << circle_ink;
        EXPECT_EQ(canvas.at(ax + 3, t + 3), MARKERS_AMBER) << c.kind;  // the pennant's face
        EXPECT_EQ(canvas.at(ax, ay - 12), MARKERS_AMBER) << c.kind;    // the pole
    }
}

TEST_F(MarkersCanvas, ChipAndLabelOnDarkAndLightCanvases) {
    // The marker below carries 4 as its second value, and this entry gives it row 3. The label is
    // thus one digit and the chip is 8 + 18 = 26 pixels wide.
    search_run.row_of_result = {{4, 3}};
    // The other state's label colour on the same canvas tells the two apart.
    const struct {
        const char* name;
        bool light, active;
        std::uint32_t background, fill, text, other_text;
    } cases[] = {
        {"dark inactive", false, false, MARKERS_DARK, RGB(21, 40, 62), MARKERS_AMBER, MARKERS_CYAN},
        {"dark active", false, true, MARKERS_DARK, RGB(21, 40, 62), MARKERS_CYAN, MARKERS_AMBER},
        {"light inactive", true, false, RGB(244, 247, 251), RGB(249, 250, 252), RGB(109, 79, 14),
         RGB(0, 101, 122)},
        {"light active", true, true, RGB(244, 247, 251), RGB(249, 250, 252), RGB(0, 101, 122),
         RGB(109, 79, 14)},
    };
    // The sum of squared channel differences. No root is taken, since the results are only
    // compared with each other.
    const auto distance = [](std::uint32_t a, std::uint32_t b) {
        int d = 0;
        for (const int shift : {0, 8, 16}) {
            const int e = markers_channel(a, shift) - markers_channel(b, shift);
            d += e * e;
        }
        return d;
    };
    for (const auto& c : cases) {
        app.display_settings.light_canvas = c.light;
        DibCanvas canvas(120, 80, c.background);
        const int ax = 20, ay = 60, t = ay - 36;
        draw_marker_flag(canvas.dc(), ax, ay, SearchMarker{0, 4, 1, 0, 1}, c.active);
        // Chip (x + 29, T − 2)–(x + 29 + 8·1 + 18, T + 21): fill near its left edge, the label inside.
        EXPECT_EQ(canvas.at(ax + 32, t + 10), c.fill) << c.name;
        // Label pixels: nearer the label colour than the fill (anti-aliased edges included); the one
        // nearest the label colour is nearer to it than to the other state's.
        int text_pixels = 0;
        // Starting from the fill means that a chip without a label keeps the fill as its nearest
        // colour, rather than an undefined one.
        std::uint32_t nearest = c.fill;
        for (int y = t + 1; y < t + 18; ++y) {
            for (int x = ax + 33; x < ax + 52; ++x) {
                const std::uint32_t p = canvas.at(x, y);
                // The comparison adds 1 or 0. Label pixels are blended with the fill at their
                // edges, so an exact colour match would miss many of them.
                text_pixels += distance(p, c.text) < distance(p, c.fill);
                if (distance(p, c.text) < distance(nearest, c.text)) nearest = p;
            }
        }
        EXPECT_GT(text_pixels, 3) << c.name;
        EXPECT_LT(distance(nearest, c.text), distance(nearest, c.other_text)) << c.name;
        EXPECT_EQ(canvas.at(ax + 60, t + 10), c.background) << c.name;  // beyond the chip
    }
}

TEST_F(MarkersCanvas, AlphaSamplesBlendAndStopAtSixteen) {
    MarkersSelection selection;
    // Eight columns and five rows, 70 pixels apart. A flag's box is 10 + 57 = 67 wide and 44 + 10
    // = 54 high, so neighbours do not overlap and the sampled background stays the plain canvas
    // colour.
    for (int i = 0; i < 40; ++i)
        selection.add(7, 40.0 + 70.0 * (i % 8), 80.0 + 70.0 * (i / 8));
    TestScene scene;
    // With this centre and size, world x equals pixel x and world y counts up from the bottom
    // edge, so the forty flags lie wholly inside the picture.
    use(selection, scene, camera_of(300, 225, 1, 600, 450));
    search_run.search_total = 40;
    for (std::uint32_t i = 0; i < 40; ++i)
        search_run.row_of_result[i] = i + 1;
    DibCanvas canvas(600, 450, RGB(30, 60, 90));
    draw_result_markers(canvas.dc());
    // Forty flags offer far more than sixteen samples, so reaching exactly the limit shows that
    // recording stops there while drawing goes on.
    ASSERT_EQ(marker_alpha_samples.size(), MARKER_ALPHA_SAMPLE_LIMIT);
    const char* parts[] = {"face", "pole", "point", "chip", "glyph"};
    for (std::size_t i = 0; i < marker_alpha_samples.size(); ++i) {
        const MarkerAlphaSample& s = marker_alpha_samples[i];
        // A flag gives five samples in the fixed order of parts. Samples 0 to 4 belong to marker
        // 0, and the sixteenth, index 15, is the face of marker 3.
        EXPECT_EQ(s.marker_index, i / 5);
        EXPECT_STREQ(s.part, parts[i % 5]);
        EXPECT_EQ(s.scene_colour, RGB(30, 60, 90));
        for (const int shift : {0, 8, 16}) {
            // The weights 179 and 76 add up to 255, about 70 % flag over 30 % scene. Amber's red
            // over this canvas gives (179 * 255 + 76 * 30) / 255 = 187 after whole-number
            // division; the tolerance of 2 covers other ways of rounding.
            const int expected = (179 * markers_channel(s.source_colour, shift) +
                                  76 * markers_channel(s.scene_colour, shift)) /
                                 255;
            EXPECT_NEAR(markers_channel(s.blended_colour, shift), expected, 2) << s.part << " " << i;
        }
        // The recorded result must also be what the picture finally shows, so a sample may not be
        // taken at a pixel that a later part of the flag paints over.
        EXPECT_EQ(canvas.at(s.x, s.y), s.blended_colour);
        // Made a std::string so that == compares the text and not the pointers.
        const std::string part = s.part;
        if (part == "face" || part == "pole" || part == "point") {
            EXPECT_EQ(s.source_colour, MARKERS_AMBER) << part;
        }
        if (part == "glyph") {
            EXPECT_EQ(s.source_colour, MARKERS_GLYPH);
        }
    }
}

TEST_F(MarkersCanvas, PennantNotchTakesTheGlow) {
    DibCanvas canvas(120, 80, MARKERS_DARK);
    const int ax = 20, ay = 60, t = ay - 36;
    draw_marker_flag(canvas.dc(), ax, ay, SearchMarker{0, 0, 1, 0, 1}, false);
    // Inside the notch, right of its inner point (x + 17, T + 9): no face, but the glow's tint.
    const std::uint32_t notch = canvas.at(ax + 21, t + 9);
    EXPECT_NE(notch, MARKERS_DARK);
    EXPECT_NE(notch, MARKERS_AMBER);
    // Amber is much brighter than the canvas in red and green, so a glow of the flag's colour
    // raises both. The comparison leaves the strength of the glow open.
    EXPECT_GT(markers_channel(notch, 0), markers_channel(MARKERS_DARK, 0));
    EXPECT_GT(markers_channel(notch, 8), markers_channel(MARKERS_DARK, 8));
}

// A frame's flags draw their glow through one GDI+ context over the picture's pixels, as one picture of
// the glow stroked once per colour, dpi and size: it must give the pixels that stroking the glow through
// a GDI+ context on the device context gives, whatever the picture's fourth byte holds, at every size, after
// a change of size and with the glow cut by the picture's edges.
TEST_F(MarkersCanvas, GlowThroughThePixelsEqualsTheDeviceContext) {
    const struct {
        const char* name;
        std::uint32_t background;
        std::uint32_t fourth_byte;
        bool stripes, active, light;
        // The order of the cases matters: the size goes from 100 to 180, back to 100 and then to
        // 60, so a glow picture kept from the size before would show up as a difference.
        std::int32_t percent;
        std::uint32_t dpi;
        // Cases that give no anchor stand at (40, 150); the last two move the flag so that the
        // picture's edges cut it.
        int ax = 40, ay = 150;
    } cases[] = {
        {"dark", MARKERS_DARK, 0, false, false, false, 100, 96},
        {"dark, fourth byte set", MARKERS_DARK, 0xff000000u, false, false, false, 100, 96},
        {"light, active", RGB(244, 247, 251), 0, false, true, true, 100, 96},
        {"stripes", 0, 0, true, false, false, 100, 96},
        {"stripes at 180 % and 144 dpi", 0, 0x80000000u, true, true, false, 180, 144},
        {"stripes, active, back at 100 % and 96 dpi", 0, 0, true, true, false, 100, 96},
        {"stripes at 60 %", 0, 0, true, false, false, 60, 96},
        {"cut by the top left corner", 0, 0, true, false, false, 100, 96, 2, 20},
        {"cut by the bottom right corner", 0, 0, true, true, false, 180, 144, 255, 199},
    };
    for (const auto& c : cases) {
        app.display_settings.marker_size_percent = c.percent;
        app.display_settings.light_canvas = c.light;
        app.current_dpi = c.dpi;
        DibCanvas by_dc(260, 200, c.background);
        DibCanvas by_pixels(260, 200, c.background);
        // GDI may still hold batched drawing for these bitmaps. It has to be finished before the
        // pixels are written directly, or it could land on top of them.
        GdiFlush();
        const std::size_t count = 260 * 200;
        for (DibCanvas* canvas : {&by_dc, &by_pixels}) {
            std::uint32_t* bits = canvas->pixels();
            for (std::size_t k = 0; k < count; ++k) {
                // Runs of five pixels, every third run in one colour and the rest stepping with a
                // period of 199. On such an uneven background, a glow blended with the wrong pixel
                // or with none gives a visibly different colour.
                if (c.stripes)
                    bits[k] = (k / 5) % 3 == 0 ? 0x203040u : 0x102030u + static_cast<std::uint32_t>(k % 199);
                // The colour stays in the low three bytes and the case's value replaces the
                // fourth, which must have no effect on the result.
                bits[k] = (bits[k] & 0x00ffffffu) | c.fourth_byte;
            }
        }
        const int ax = c.ax, ay = c.ay;
        const SearchMarker marker{0, 0, 1, 0, 1};
        draw_marker_flag(by_dc.dc(), ax, ay, marker, c.active);
        {
            // The braces end the pixel context before the two pictures are compared, so nothing it
            // draws is still outstanding.
            PixelGraphics glow(by_pixels.pixels(), by_pixels.width(), by_pixels.height());
            ASSERT_NE(glow.graphics(), nullptr) << c.name;
            draw_marker_flag(by_pixels.dc(), ax, ay, marker, c.active, glow.graphics());
        }
        int differing = 0, largest = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 260; ++x) {
                const std::uint32_t a = by_dc.at(x, y);
                const std::uint32_t b = by_pixels.at(x, y);
                int d = 0;
                // The largest difference of one channel is kept, not the sum: three channels each
                // off by 2 still count as 2.
                for (const int shift : {0, 8, 16})
                    d = std::max(d, std::abs(markers_channel(a, shift) - markers_channel(b, shift)));
                differing += d != 0;
                largest = std::max(largest, d);
            }
        }
        // Wine's context on a device context blends each pass through a premultiplied picture and rounds
        // apart from a blend into the pixels by up to two levels; a lost background is far more.
        EXPECT_LE(largest, 2) << c.name << ": " << differing << " pixels differ";
    }
}

// Flags whose box cannot touch the view are not measured; those that reach into it from beyond any edge
// are measured and drawn.
TEST_F(MarkersCanvas, OnlyFlagsThatMayShowAreMeasured) {
    // The view is (0, 0)–(400, 300) in world units at scale 1; a flag reaches 10 left, 44 up, 57 right
    // and 10 down of its anchor.
    const struct {
        const char* name;
        double x, y;
        // Two separate questions. A box may touch the view while the flag's ink stays outside: at
        // x 401 the box begins at 391, but the pole stands beyond the last column, 399.
        bool measured, painted;
    } cases[] = {
        {"inside", 200, 150, true, true},
        {"left, its chip reaching in", -30, 150, true, true},
        {"right, its box reaching in", 401, 150, true, false},
        {"below, its pennant reaching in", 200, -30, true, true},
        {"above, its box reaching in", 200, 303, true, false},
        {"left, beyond its text's box and flag", -140, 150, false, false},
        {"far right", 2400, 150, false, false},
        {"far below", 200, -2000, false, false},
        {"far above", 200, 2300, false, false},
    };
    for (const auto& c : cases) {
        // Both caches go, as a new scene and selection are built for each case. Without this, a
        // kept target or frame could hide a measurement that the counter should see.
        clear_marker_target_cache();
        clear_marker_frame_cache();
        TestScene scene;
        MarkersSelection selection;
        selection.add(1, c.x, c.y, {scene.add_text(c.x, c.y, 5, u"K1")});
        use(selection, scene, camera_of(200, 150, 1, 400, 300));
        search_run.row_of_result = {{0, 1}};
        search_run.search_total = 1;
        DibCanvas canvas(400, 300, MARKERS_DARK);
        // The counter runs on for the whole process, so only its growth since this point says
        // something about the case.
        const std::uint64_t start = marker_target_measurements;
        draw_result_markers(canvas.dc());
        EXPECT_EQ(marker_target_measurements - start, c.measured ? 1u : 0u) << c.name;
        // A flag that is measured but not expected to paint may still leave a trace of glow, so
        // its pixels are not checked. The other cases must either show something or leave the
        // canvas untouched.
        if (c.painted || !c.measured) {
            EXPECT_EQ(canvas.count_not(MARKERS_DARK) > 0, c.painted) << c.name;
        }
        // The count of unplaced markers still resolves every marker.
        EXPECT_EQ(place_markers_on_screen(), 0u) << c.name;
        // The total is one either way. A flag measured while drawing now comes from the cache, and
        // a skipped one is measured here for the first time.
        EXPECT_EQ(marker_target_measurements - start, 1u) << c.name;
    }
}

TEST_F(MarkersCanvas, EdgesOfTheCanvas) {
    MarkersSelection selection;
    selection.add(7, 5, 100);    // within 10 pixels of the left edge
    selection.add(7, 395, 100);  // partly beyond the right edge
    TestScene scene;
    // World y 100 lands on row 200. With 44 pixels up and 10 down, the flags cover rows 156 to
    // 210, which is the stretch checked in the first column.
    use(selection, scene, camera_of(200, 150, 1, 400, 300));
    search_run.row_of_result = {{0, 1}, {1, 2}};
    DibCanvas canvas(400, 300, MARKERS_DARK);
    draw_result_markers(canvas.dc());
    // The left flag is drawn from x 0: the glow reaches the first column.
    EXPECT_GT(canvas.count_not(MARKERS_DARK, 0, 150, 1, 210), 0);
    // The right flag's pole stands at 395 and is cut at the canvas width.
    EXPECT_NE(canvas.at(395, 300 - 100 - 12), MARKERS_DARK);
}

TEST_F(MarkersCanvas, FlagBoxAtMarkerSize180) {
    MarkersSelection selection;
    // Kind 7 takes the item's own point as its anchor, so this selection needs no text.
    selection.add(7, 100, 100);
    TestScene scene;
    use(selection, scene, camera_of(100, 100, 1, 400, 300));
    app.display_settings.marker_size_percent = 180;
    search_run.row_of_result = {{0, 1}};
    const MarkerPlacement p = place_marker(selection.items[0], selection.markers[0]);
    ASSERT_TRUE(p.visible);
    // The plain box reaches 10 left, 44 up, 57 right and 10 down. Times 1.8 that is 18, 79.2,
    // 102.6 and 18, rounded to 18, 79, 103 and 18.
    EXPECT_EQ(p.flag_min_x - p.anchor_x, -18);
    EXPECT_EQ(p.flag_min_y - p.anchor_y, -79);
    EXPECT_EQ(p.flag_max_x - p.anchor_x, 103);
    EXPECT_EQ(p.flag_max_y - p.anchor_y, 18);
}

TEST_F(MarkersCanvas, TargetsByKind) {
    TestScene scene;
    const std::uint32_t k1 = scene.add_text(0, 0, 5, u"K1");
    MarkersSelection selection;
    const struct {
        std::uint32_t kind;
        // The nine markers share one item position and one text, so the kind alone decides: 1 to 4
        // resolve to the text, 7 and 8 to the item's point, and 5, 6 and 9 stay unresolved
        // although a text is there.
        bool resolved, insertion;
    } kinds[] = {{1, true, false},  {2, true, false}, {3, true, false}, {4, true, false}, {5, false, false},
                 {6, false, false}, {7, true, true},  {8, true, true},  {9, false, false}};
    for (const auto& k : kinds)
        selection.add(k.kind, 30, 40, {k1});
    use(selection, scene, camera_of(0, 0, 10, 400, 300));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const MarkerTarget& t = resolve_marker_target(selection.items[i], selection.markers[i]);
        EXPECT_EQ(t.resolved, kinds[i].resolved) << kinds[i].kind;
        EXPECT_EQ(t.insertion_anchor, kinds[i].insertion) << kinds[i].kind;
        if (kinds[i].insertion) {
            EXPECT_EQ(t.world_x, 30.0);
            EXPECT_EQ(t.world_y, 40.0);
            // 400 / 2 + 30 * 10 = 500, beyond the right edge of a view 400 wide. A target outside
            // the view must still resolve.
            EXPECT_EQ(t.screen_x, 500.0);
            EXPECT_EQ(t.target_handle, selection.items[i].handle);
            EXPECT_FALSE(t.rendered);
        } else if (kinds[i].resolved) {
            EXPECT_TRUE(t.glyph_ink) << kinds[i].kind;
            EXPECT_TRUE(t.rendered) << kinds[i].kind;
            EXPECT_EQ(t.text_indices, std::vector<std::uint32_t>{k1});
            EXPECT_EQ(t.text_handles, std::vector<std::uint64_t>{k1 + 1});
            EXPECT_EQ(t.text_root_handles, std::vector<std::uint64_t>{k1 + 1001});
            // For these kinds the target is the text, so the handle is the text's and not the
            // item's, which would be 500 or more.
            EXPECT_EQ(t.target_handle, k1 + 1);
        }
    }
    // A hidden layer keeps the target, not drawn.
    clear_marker_target_cache();
    // One layer, switched off. The cache was emptied just before, so the target is worked out
    // under the new visibility and not taken from the loop above.
    app.layer_visibility = {0};
    const MarkerTarget& hidden = resolve_marker_target(selection.items[0], selection.markers[0]);
    EXPECT_TRUE(hidden.resolved);
    EXPECT_FALSE(hidden.rendered);
}

TEST_F(MarkersCanvas, InkAnchorOfH) {
    const struct {
        const char* name;
        double scale;
        bool glyph_ink;
    } cases[] = {
        {"about 100 px: ink", 10, true},
        {"about 800 px: too large for the ink picture", 80, false},
    };
    for (const auto& c : cases) {
        clear_marker_target_cache();
        TestScene scene;
        const std::uint32_t h = scene.add_text(50, -40, 10, u"H");
        MarkersSelection selection;
        selection.add(1, 50, -40, {h});
        // The camera centres on the middle of the letter, and even at scale 80 its 800 pixels fit
        // the height of 1000. The missing ink in the second case thus comes from the size and not
        // from the view's edge.
        use(selection, scene, camera_of(50, -35, c.scale, 1200, 1000));
        const MarkerTarget& t = resolve_marker_target(selection.items[0], selection.markers[0]);
        ASSERT_TRUE(t.resolved) << c.name;
        EXPECT_EQ(t.glyph_ink, c.glyph_ink) << c.name;
        if (c.glyph_ink) {
            // The H is 10 units high and stands on y -40, so the middle of its ink is at -35. The
            // two pixels allowed here are 0.2 units at scale 10, the same error that the world
            // check allows.
            EXPECT_NEAR(t.screen_y, screen_y_of(app.camera, -35.0), 2.0) << c.name;
            EXPECT_NEAR(t.world_y, -35.0, 0.2) << c.name;
        }
    }
}

TEST_F(MarkersCanvas, SmallAndBlankTexts) {
    TestScene scene;
    const std::uint32_t small = scene.add_text(0, 0, 10, u"K12");
    const std::uint32_t space = scene.add_text(0, 0, 10, u" ");
    MarkersSelection selection;
    selection.add(1, 0, 0, {small});
    selection.add(1, 0, 0, {space});
    // 10 units at 0.2 px per unit: 2 pixels, laid out at 3 and scaled by 2/3 about the anchor.
    use(selection, scene, camera_of(0, 0, 0.2, 400, 300));
    const MarkerTarget& two = resolve_marker_target(selection.items[0], selection.markers[0]);
    EXPECT_TRUE(two.resolved);
    // Two pixels are too small for the text to be drawn, yet the marker keeps a target and can be
    // placed.
    EXPECT_FALSE(two.rendered);
    EXPECT_LE(two.text_max_y - two.text_min_y, 4.0);
    EXPECT_LE(two.text_max_y, 150.0 + 1.0);  // above the baseline at y 150

    // Ten units at scale 10 are 100 pixels, a size at which other texts do give ink. The blank's
    // missing ink therefore comes from its content and not from its size.
    app.camera = camera_of(0, 0, 10, 400, 300);
    const MarkerTarget& blank = resolve_marker_target(selection.items[1], selection.markers[1]);
    EXPECT_TRUE(blank.resolved);
    EXPECT_FALSE(blank.glyph_ink);  // no ink: the layout rectangle
    EXPECT_GT(blank.text_max_x - blank.text_min_x, 0.0);
}

TEST_F(MarkersCanvas, MeasuresOncePerView) {
    TestScene scene;
    MarkersSelection selection;
    for (int i = 0; i < 5; ++i)
        selection.add(1, 10.0 * i, 0, {scene.add_text(10.0 * i, 0, 5, u"K" + std::u16string(1, u'0' + i))});
    selection.add(9, 0, 0);  // never resolved, still cached
    use(selection, scene, camera_of(20, 0, 4, 400, 300));
    const auto all = [&] {
        for (std::size_t i = 0; i < selection.markers.size(); ++i)
            resolve_marker_target(selection.items[i], selection.markers[i]);
    };
    const std::uint64_t start = marker_target_measurements;
    all();
    // Five markers with a text and the one of kind 9 make six. The failed one counts too, and the
    // repeat below shows that its failure is remembered.
    EXPECT_EQ(marker_target_measurements - start, 6u);
    all();
    EXPECT_EQ(marker_target_measurements - start, 6u);  // an unchanged view measures nothing
    app.camera.centre_x += 1.0 / app.camera.scale;      // one pixel of pan
    all();
    // Six more: positions on screen depend on the camera, so even a pan of one pixel makes the
    // kept targets stale.
    EXPECT_EQ(marker_target_measurements - start, 12u);

    // The unresolved count is kept for its view and equals a fresh count.
    EXPECT_EQ(place_markers_on_screen(), 1u);
    const std::uint64_t before = marker_target_measurements;
    EXPECT_EQ(place_markers_on_screen(), 1u);
    EXPECT_EQ(marker_target_measurements, before);
    // The installed source reads texts_of through its context, so the change takes effect without
    // another use().
    selection.texts_of[0] = {};  // a new selection empties the cache
    clear_marker_target_cache();
    // The first marker has lost its text and joins the one of kind 9. The count of 1 kept for this
    // same view must have been dropped with the cache, or it would be returned again.
    EXPECT_EQ(place_markers_on_screen(), 2u);
}

TEST_F(MarkersCanvas, InkCacheKeepsSixtyFourRuns) {
    TestScene scene;
    // W00 to W64: one run more than the cache holds, with two digits so that no two strings are
    // equal.
    for (int i = 0; i < 65; ++i)
        scene.add_text(0, 0, 20,
                       std::u16string(u"W") + static_cast<char16_t>(u'0' + i / 10) +
                           static_cast<char16_t>(u'0' + i % 10));
    const SceneSource source = scene.source();
    DibCanvas canvas(300, 200);
    CanvasFont* font = nullptr;
    for (std::uint32_t i = 0; i < 65; ++i) {
        TextExtent extent;
        ASSERT_TRUE(
            measure_text_extent(canvas.dc(), source, i, scene.texts[i], 50.5, 100.25, 20.0, 0.0, extent));
        EXPECT_TRUE(extent.ink_measured) << i;
        // The layout works on the device context's state, so that state is put back after each run
        // and the next measurement starts from the same one.
        const int saved = SaveDC(canvas.dc());
        TextRunLayout layout;
        ASSERT_TRUE(
            layout_canvas_text(canvas.dc(), source, i, scene.texts[i], 50.5, 100.25, 20.0, 0.0, layout, 4));
        RestoreDC(canvas.dc(), saved);
        // The ink is kept per font, and the size check at the end looks at one font. It says
        // something only if the 65 runs shared it.
        ASSERT_TRUE(font == nullptr || font == layout.font);
        font = layout.font;
    }
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->ink.size(), 64u);
}

TEST_F(MarkersCanvas, ClickSelectsTheFlagsRow) {
    MarkersSelection selection;
    selection.add(7, 100, 100);
    selection.add(7, 300, 100);
    selection.add(7, 200, 250);  // its flag reaches into the header band
    TestScene scene;
    use(selection, scene, camera_of(200, 150, 1, 400, 300));
    // The rows stored here count from 1 and the hit test answers from 0: row 1 comes back as 0 and
    // row 3 as 2.
    search_run.row_of_result = {{0, 1}, {1, 10001}, {2, 3}};
    const struct {
        const char* name;
        // The expected row is -2 where no flag can be hit and -1 on a flag whose row the list
        // cannot show. The third flag stands at (200, 50), so its box runs from row 6 to row 60:
        // row 20 is inside the box but belongs to the header band, row 58 is below the band.
        int x, y, row;
    } cases[] = {
        {"inside the first flag", 110, 190, 0},
        {"flag box edge included", 90, 160, 0},
        {"beside every flag", 200, 200, -2},
        {"a row beyond the list's 10000", 310, 190, -1},
        {"over a flag in the header band", 205, 20, -2},
        {"the same flag below the band", 205, 58, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marker_row_at(c.x, c.y), c.row) << c.name;

    std::vector<std::uint32_t> picked;
    // Static, so the hook's lambda can reach the vector without capturing anything.
    static std::vector<std::uint32_t>* markers_picked;
    markers_picked = &picked;
    select_result_row_hook = [](std::uint32_t row) { markers_picked->push_back(row); };
    click_marker_at(110, 190);
    // This hits the flag of row 10001, which is not in the list, so the hook must not run. The
    // picked rows are therefore 0 and 2, with nothing between them.
    click_marker_at(310, 190);
    click_marker_at(205, 58);
    // The hook writes to a local vector through the static pointer, so it is removed before that
    // vector goes out of scope.
    select_result_row_hook = nullptr;
    EXPECT_EQ(picked, (std::vector<std::uint32_t>{0, 2}));
}

// Flags drawn again over equal pixels with equal inputs take the kept pixels: they must equal a fresh
// drawing, and any change of the pixels or the inputs must draw afresh.
TEST_F(MarkersCanvas, RepeatedFrameEqualsAFreshDrawing) {
    MarkersSelection selection;
    // The anchors are 9 pixels apart and the flags much wider, so later flags blend over earlier
    // ones. The result then depends on the drawing order as well as on the scene.
    for (int i = 0; i < 6; ++i)
        selection.add(i % 2 == 0 ? 7 : 8, 100.0 + 9.0 * i, 120.0 + 5.0 * (i % 3));  // overlapping flags
    TestScene scene;
    use(selection, scene, camera_of(150, 120, 1, 320, 240));
    search_run.row_of_result = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
    search_run.search_total = 6;
    FrameBuffer& buffer = app.scene_buffer;
    // Read after use(), which makes the buffer at the camera's size. The pointer holds as long as
    // the buffer is not made again.
    auto* bits = static_cast<std::uint32_t*>(buffer.pixels);
    const std::size_t count = static_cast<std::size_t>(buffer.width) * buffer.height;
    // A scene of stripes, optionally with one pixel changed under the flags.
    const auto paint_scene = [&](bool changed) {
        GdiFlush();
        for (std::size_t k = 0; k < count; ++k)
            bits[k] = static_cast<std::uint32_t>((k / 7) % 3 == 0 ? 0x203040 : 0x102030 + (k % 251));
        // Column 115, row 100. The first flag's anchor is at pixel (110, 120), so the changed
        // pixel lies 5 right and 20 up from it, inside the flag's box.
        if (changed) bits[static_cast<std::size_t>(100 * buffer.width + 115)] = 0xff00ff;
    };
    struct Frame {
        std::vector<std::uint32_t> pixels;
        std::vector<MarkerAlphaSample> samples;
    };
    // The scene is painted anew for each frame, because the flags of the frame before are blended
    // into the same pixels. Clearing the samples makes a reused frame supply its own.
    const auto draw = [&](bool changed, bool fresh) {
        if (fresh) clear_marker_frame_cache();
        paint_scene(changed);
        marker_alpha_samples.clear();
        draw_result_markers(buffer.dc);
        // The drawing must have reached the bitmap before its pixels are copied.
        GdiFlush();
        return Frame{std::vector<std::uint32_t>(bits, bits + count), marker_alpha_samples};
    };
    const auto same = [](const Frame& a, const Frame& b, const char* what) {
        EXPECT_TRUE(a.pixels == b.pixels) << what;
        // A failed ASSERT leaves this lambda, so the loop below does not read past the shorter
        // list.
        ASSERT_EQ(a.samples.size(), b.samples.size()) << what;
        for (std::size_t k = 0; k < a.samples.size(); ++k) {
            const MarkerAlphaSample& x = a.samples[k];
            const MarkerAlphaSample& y = b.samples[k];
            EXPECT_EQ(x.marker_index, y.marker_index) << what << " " << k;
            EXPECT_EQ(std::string(x.part), std::string(y.part)) << what << " " << k;
            EXPECT_EQ(x.x, y.x) << what << " " << k;
            EXPECT_EQ(x.y, y.y) << what << " " << k;
            EXPECT_EQ(x.scene_colour, y.scene_colour) << what << " " << k;
            EXPECT_EQ(x.source_colour, y.source_colour) << what << " " << k;
            EXPECT_EQ(x.blended_colour, y.blended_colour) << what << " " << k;
        }
    };

    const Frame fresh = draw(false, true);
    // With no samples the comparisons in same() would pass without comparing anything.
    ASSERT_FALSE(fresh.samples.empty());
    std::uint64_t reuses = marker_frame_reuses;
    const Frame again = draw(false, false);
    // Equal pixels alone would not prove a reuse, since a second drawing gives the same picture;
    // the counter shows which path was taken.
    EXPECT_EQ(marker_frame_reuses, reuses + 1);
    same(again, fresh, "kept pixels");

    const struct {
        const char* name;
        bool changed_pixel;
        std::int32_t percent;
    } cases[] = {
        {"a pixel under a flag changed", true, 100},
        {"another marker size", false, 140},
    };
    for (const auto& c : cases) {
        draw(false, true);  // keeps the frame of the unchanged inputs
        app.display_settings.marker_size_percent = c.percent;
        // Read after the frame above was drawn and kept, so a growth could come only from the
        // changed frame. It must not grow, since one pixel or one setting differs.
        reuses = marker_frame_reuses;
        const Frame after_change = draw(c.changed_pixel, false);
        EXPECT_EQ(marker_frame_reuses, reuses) << c.name;
        // The same changed inputs are drawn again from an empty cache. A frame that mixed in kept
        // pixels of the unchanged scene would differ from it.
        same(after_change, draw(c.changed_pixel, true), c.name);
        // Back to the plain size, so that the next case first keeps a frame at 100 % and then
        // changes just its own input.
        app.display_settings.marker_size_percent = 100;
    }
    // TearDown does not empty the frame cache, so the kept frame is dropped here.
    clear_marker_frame_cache();
}

}  // namespace
}  // namespace cad::desktop
