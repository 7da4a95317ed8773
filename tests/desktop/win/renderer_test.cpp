#include "desktop/canvas/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/canvas/item_boxes.h"
#include "desktop/canvas/text_layout.h"
#include "desktop/icons.h"
#include "scene_canvas.h"

namespace cad::desktop {
namespace {

using testing::DibCanvas;
using testing::TestScene;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint32_t BLACK = 0;

// World and screen agree on x; y runs upwards in the world: screen y = side − world y.
Camera camera_of(int side, double scale = 1.0) {
    Camera c;
    c.width = side;
    c.height = side;
    c.scale = scale;
    c.centre_x = side / 2.0 / scale;
    c.centre_y = side / 2.0 / scale;
    return c;
}

std::vector<std::uint32_t> all_of(std::size_t n) {
    std::vector<std::uint32_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint32_t>(i);
    return v;
}

SceneSegment seg(double x1, double y1, double x2, double y2, std::uint32_t colour, double width = 0.0) {
    return SceneSegment{x1, y1, x2, y2, colour, 0, 25, 0, width};
}

TEST(Renderer, LightCanvasRule) {
    struct Case {
        std::uint32_t colour;
        bool light;
        std::uint32_t drawn;
    };
    const Case cases[] = {
        {0xdcdcdc, true, 0xdcdcdc},         // sum 660 keeps its colour
        {0xdddcdc, true, RGB(35, 48, 66)},  // 661 is replaced
        {0xffffff, true, RGB(35, 48, 66)},
        {0xffffff, false, 0xffffff},
    };
    for (const Case& c : cases) {
        DibCanvas canvas(64, 64);
        TestScene scene;
        scene.segments.push_back(seg(10, 32, 50, 32, c.colour));
        RenderOptions options;
        options.light_canvas = c.light;
        EXPECT_EQ(draw_scene_segments(canvas.dc(), camera_of(64), scene.source(), all_of(1), options), 1u);
        EXPECT_EQ(canvas.at(30, 32), c.drawn) << std::hex << c.colour;
    }
}

TEST(Renderer, PenWidths) {
    struct Case {
        double width;
        double scale;
        int rows;
    };
    const Case cases[] = {{0, 1, 1}, {1.4, 1, 1}, {1.5, 1, 2}, {100, 2, 128}, {3, 1, 3}};
    for (const Case& c : cases) {
        DibCanvas canvas(300, 300);
        TestScene scene;
        scene.segments.push_back(
            seg(20 / c.scale, 150 / c.scale, 280 / c.scale, 150 / c.scale, 0xffffff, c.width));
        draw_scene_segments(canvas.dc(), camera_of(300, c.scale), scene.source(), all_of(1), RenderOptions{});
        EXPECT_EQ(canvas.count_not(BLACK, 150, 0, 151, 300), c.rows) << c.width << " × " << c.scale;
    }
}

// The printed page's ink: each line in the colour and width its plot style gives (0.50 mm at 254 dpi
// is 5 pixels), never thinner than its own polyline width, 0 mm a hairline; infinite lines alike.
TEST(Renderer, PrintedInkGivesColourAndWidth) {
    struct Case {
        const char* name;
        double ink_mm;
        double width;  // the segment's own, drawing units
        int rows;
    };
    const Case cases[] = {
        {"the style's 0.50 mm", 0.50, 0.0, 5},
        {"a hairline", 0.0, 0.0, 1},
        {"a wider polyline keeps its width", 0.20, 7.0, 7},
    };
    for (const Case& c : cases) {
        DibCanvas canvas(300, 300);
        TestScene scene;
        scene.segments.push_back(seg(20, 150, 280, 150, 0x0000ff, c.width));
        RenderOptions options;
        options.dpi = 254;
        std::int32_t asked_weight = -1;
        InkRecord asked_record{InkArray::Other, 99, 99};
        options.ink = [&](const InkRecord& record, std::uint32_t, std::int32_t line_weight) {
            asked_weight = line_weight;
            asked_record = record;
            return InkPen{0x00ff00, c.ink_mm};
        };
        EXPECT_EQ(draw_scene_segments(canvas.dc(), camera_of(300), scene.source(), all_of(1), options), 1u)
            << c.name;
        EXPECT_EQ(asked_weight, 25) << c.name;  // the segment's line weight goes to the ink
        // And the record, so that its own plot style can be found.
        EXPECT_EQ(asked_record.array, InkArray::Segment) << c.name;
        EXPECT_EQ(asked_record.index, 0u) << c.name;
        EXPECT_EQ(canvas.count_not(BLACK, 150, 0, 151, 300), c.rows) << c.name;
        EXPECT_EQ(canvas.at(150, 150), 0x00ff00u) << c.name;
    }
    DibCanvas canvas(300, 300);
    TestScene scene;
    scene.infinite_lines.push_back(SceneInfiniteLine{150, 150, 1, 0, 0x0000ff, 0, 50, 0, 0, 0});
    RenderOptions options;
    options.dpi = 254;
    InkArray asked = InkArray::Segment;
    options.ink = [&](const InkRecord& record, std::uint32_t, std::int32_t line_weight) {
        asked = record.array;
        return InkPen{0x00ff00, line_weight / 100.0};
    };
    EXPECT_EQ(draw_scene_infinite_lines(canvas.dc(), camera_of(300), scene.source(), 0, 1, options), 1u);
    EXPECT_EQ(canvas.count_not(BLACK, 150, 0, 151, 300), 5);
    EXPECT_EQ(asked, InkArray::Other);
}

// A drawing whose progress says stop leaves the rest out, and stays stopped.
TEST(Renderer, StoppedProgressLeavesTheRestOut) {
    DibCanvas canvas(64, 64);
    TestScene scene;
    for (int i = 0; i < 4; ++i)
        scene.segments.push_back(seg(10, 10 + 10 * i, 50, 10 + 10 * i, 0xffffff));
    int asked = 0;
    struct Ask {
        int* asked;
        int stop_at;
    } ask{&asked, 2};
    DrawProgress progress(
        4, 2,
        [](void* context, std::uint32_t) {
            auto* a = static_cast<Ask*>(context);
            return ++*a->asked >= a->stop_at;
        },
        &ask);
    RenderOptions options;
    options.progress = &progress;
    // Asked at the first and the second record; the second is told to stop.
    EXPECT_EQ(draw_scene_segments(canvas.dc(), camera_of(64), scene.source(), all_of(4), options), 1u);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(draw_scene_segments(canvas.dc(), camera_of(64), scene.source(), all_of(4), options), 0u);
    EXPECT_EQ(asked, 2);
}

TEST(Renderer, DegenerateSegments) {
    DibCanvas canvas(64, 64);
    TestScene scene;
    scene.segments.push_back(seg(20, 20, 20, 20, 0xffffff));      // equal end points: not drawn
    scene.segments.push_back(seg(40.1, 30, 40.3, 30, 0x00ff00));  // one device pixel: a dot
    scene.segments.push_back(seg(NaN, 30, 40, 30, 0xffffff));     // not finite: skipped
    EXPECT_EQ(draw_scene_segments(canvas.dc(), camera_of(64), scene.source(), all_of(3), RenderOptions{}),
              1u);
    EXPECT_EQ(canvas.at(40, 34), 0x00ff00u);
    EXPECT_EQ(canvas.count_not(BLACK), 1);
}

TEST(Renderer, HiddenLayersAreSkipped) {
    DibCanvas canvas(64, 64);
    TestScene scene;
    scene.segments.push_back(seg(10, 10, 50, 10, 0xffffff));
    scene.segments.back().layer = 1;
    scene.segments.push_back(seg(10, 20, 50, 20, 0xffffff));
    scene.segments.back().layer = 5;  // beyond the list: shown
    const std::vector<std::uint8_t> visibility{1, 0};
    RenderOptions options;
    options.layer_visibility = visibility;
    EXPECT_EQ(draw_scene_segments(canvas.dc(), camera_of(64), scene.source(), all_of(2), options), 1u);
    EXPECT_EQ(canvas.at(30, 54), BLACK);
    EXPECT_EQ(canvas.at(30, 44), 0xffffffu);
}

// Lit pixels of a row between two columns.
int lit_in_row(const DibCanvas& canvas, int y, int x0, int x1) {
    return canvas.count_not(BLACK, x0, y, x1, y + 1);
}

TEST(Renderer, PatternedSegments) {
    // A dash of 10, a gap of 5 and a dot, then a gap of 5: a period of 20 world units.
    const double elements[] = {10.0, -5.0, 0.0, -5.0};
    const SceneLinePattern patterns[] = {{0, 4, 20.0}};
    struct Case {
        double scale;  // pixels per world unit
        int lit;       // lit pixels of the row from x = 20 to 220
    };
    const Case cases[] = {
        {1.0, 10 * 11},     // 10 periods of a dash and a dot
        {2.0, 5 * 20 + 5},  // twice the lengths: 5 periods
        {0.09, 200},        // a period of 1.8 pixels: continuous
    };
    for (const Case& c : cases) {
        DibCanvas canvas(300, 100);
        TestScene scene;
        scene.segments.push_back(seg(20 / c.scale, 50 / c.scale, 221 / c.scale, 50 / c.scale, 0xffffff));
        scene.segments.back().pattern = 1;
        SceneSource source = scene.source();
        source.line_patterns = patterns;
        source.line_pattern_elements = elements;
        Camera camera = camera_of(300, c.scale);
        camera.height = 100;
        camera.centre_y = 50 / c.scale;
        EXPECT_EQ(draw_scene_segments(canvas.dc(), camera, source, all_of(1), RenderOptions{}), 1u);
        EXPECT_NEAR(lit_in_row(canvas, 50, 20, 220), c.lit, 2) << c.scale;
        EXPECT_EQ(canvas.count_not(BLACK), lit_in_row(canvas, 50, 0, 300)) << c.scale;
        if (c.scale == 1.0) {
            EXPECT_NE(canvas.at(25, 50), BLACK);  // in the first dash
            EXPECT_EQ(canvas.at(32, 50), BLACK);  // in its gap
            EXPECT_NE(canvas.at(35, 50), BLACK);  // the dot
            EXPECT_EQ(canvas.at(37, 50), BLACK);
        }
    }
}

TEST(Renderer, PatternPhaseOfAContinuedPiece) {
    // The second piece goes on 7 units into the pattern: its first 3 pixels are dash, then a gap.
    const double elements[] = {10.0, -10.0};
    const SceneLinePattern patterns[] = {{0, 2, 20.0}};
    DibCanvas canvas(100, 100);
    TestScene scene;
    scene.segments.push_back(seg(10, 50, 17, 50, 0xffffff));
    scene.segments.push_back(seg(17, 50, 60, 50, 0xffffff));
    scene.segments[0].pattern = 1;
    scene.segments[1].pattern = 1 | SCENE_PATTERN_CONTINUES;
    SceneSource source = scene.source();
    source.line_patterns = patterns;
    source.line_pattern_elements = elements;
    const std::vector<float> phases = {0.0f, 7.0f};
    RenderOptions options;
    options.pattern_phases = phases;
    EXPECT_EQ(
        draw_scene_segments(canvas.dc(), camera_of(100), source, std::vector<std::uint32_t>{1}, options), 1u);
    EXPECT_EQ(lit_in_row(canvas, 50, 17, 20), 3);
    EXPECT_EQ(lit_in_row(canvas, 50, 20, 30), 0);
    EXPECT_EQ(lit_in_row(canvas, 50, 30, 40), 10);
}

// A zoom into a circle of radius 3 at 2000 pixels a unit (6000 pixels across the screen): the pieces
// of that zoom keep every lit pixel within a pixel of the circle (96 fixed steps strayed 3 pixels),
// and every row of the view meets the arc. The same circle 10^7 units from the origin is drawn in the
// same place around its centre: a coordinate held in single precision there is off by up to half a
// unit, a thousand pixels at this zoom.
TEST(Renderer, ACircleZoomedIntoIsDrawnSmooth) {
    struct Case {
        const char* name;
        double cx;
        double cy;
    };
    const Case cases[] = {{"at the origin", 0.0, 0.0}, {"far from the origin", 1e7 + 0.375, -1e7 + 0.625}};
    for (const Case& c : cases) {
        DibCanvas canvas(400, 400, BLACK);
        const std::vector<SceneCurve> curves{
            SceneCurve{c.cx, c.cy, 3, 0, 0, 3, 0, 2 * std::numbers::pi, 0xffffff, 0, 25, 0}};
        SceneSource source;
        source.curves = curves;
        Camera camera;
        camera.width = 400;
        camera.height = 400;
        camera.scale = 2000.0;
        camera.centre_x = c.cx + 3.0;
        camera.centre_y = c.cy;
        CurvePieceCache cache;
        cache.set_zoom(source.curves, camera.scale);
        const std::uint32_t pieces =
            draw_scene_curves(canvas.dc(), camera, source, cache, all_of(1), RenderOptions{});
        EXPECT_GT(pieces, 0u) << c.name;
        // The circle's centre 6000 pixels left of the view's.
        const double cx = 200.0 - 6000.0;
        const double cy = 200.0;
        int lit = 0;
        for (int y = 0; y < 400; ++y) {
            bool row = false;
            for (int x = 0; x < 400; ++x) {
                if (canvas.at(x, y) == BLACK) continue;
                ++lit;
                row = true;
                EXPECT_LE(std::fabs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - 6000.0), 1.5)
                    << c.name << ": " << x << ", " << y;
            }
            EXPECT_TRUE(row) << c.name << ": " << y;
        }
        EXPECT_GE(lit, 400) << c.name;
    }
}

// A dashed circle of radius 150 pixels, dashes and gaps of 30: its pieces (about 25 pixels each) go
// on with the pattern where the piece before ended, so half the circle is lit, in about as many
// dashes as the pattern's period goes into its length. Begun anew on each piece, the pattern would
// light every piece from its start, nearly the whole circle.
TEST(Renderer, PatternsRunOnAlongACurve) {
    const double elements[] = {30.0, -30.0};
    const SceneLinePattern patterns[] = {{0, 2, 60.0}};
    const std::vector<SceneCurve> curves{
        SceneCurve{200, 200, 150, 0, 0, 150, 0, 2 * std::numbers::pi, 0xffffff, 0, 25, 1}};
    SceneSource source;
    source.curves = curves;
    source.line_patterns = patterns;
    source.line_pattern_elements = elements;
    DibCanvas canvas(400, 400, BLACK);
    const Camera camera = camera_of(400);
    CurvePieceCache cache;
    cache.set_zoom(source.curves, camera.scale);
    EXPECT_GT(draw_scene_curves(canvas.dc(), camera, source, cache, all_of(1), RenderOptions{}), 16u);
    // Around the circle, whether a pixel near it is lit (the chords lie up to half a pixel inside it);
    // runs of lit points are the dashes, and a gap shorter than about 4 pixels is taken for the
    // sampling's own.
    constexpr int STEPS = 3600;
    constexpr int SHORTEST_GAP = 16;
    int lit = 0;
    int dashes = 0;
    int gap = 0;
    for (int k = 0; k < STEPS; ++k) {
        const double angle = 2 * std::numbers::pi * k / STEPS;
        const int x = static_cast<int>(std::floor(200.0 + 150.0 * std::cos(angle)));
        const int y = static_cast<int>(std::floor(200.0 - 150.0 * std::sin(angle)));
        bool on = false;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx)
                on = on || canvas.at(x + dx, y + dy) != BLACK;
        }
        lit += on;
        if (!on) {
            ++gap;
            continue;
        }
        if (gap >= SHORTEST_GAP) ++dashes;
        gap = 0;
    }
    // Half the circle, and the two pixels each side of a dash that the sampling reaches.
    EXPECT_GT(static_cast<double>(lit) / STEPS, 0.45);
    EXPECT_LT(static_cast<double>(lit) / STEPS, 0.65);
    // 2π·150 / 60 periods: 15.7.
    EXPECT_NEAR(dashes, 2 * std::numbers::pi * 150.0 / 60.0, 1.5);
}

// A dot kept as a filled curve, a donut of radius 3 with a hole of 1.5, zoomed into at 2000 pixels a
// unit: the pieces of that zoom fill every pixel of the ring and none outside it, to within a pixel
// and a half (the fixed 64 steps of a hatch's circle strayed about 14 pixels at that zoom).
TEST(Renderer, ADotZoomedIntoIsFilledSmooth) {
    const SceneFillCurve donut{0, 0, 3, 0, 0, 3, 0.5};
    const auto corners = std::vector<SceneFillVertex>{
        {3, 3}, {-3, 3}, {-3, -3}, {3, -3}, {std::numeric_limits<double>::quiet_NaN(), donut.inner}};
    TestScene scene;
    scene.add_fill(corners, 0xffffff, PREVIEW_FILL_CURVE);
    // Views across the outer edge and across the hole's.
    for (const double centre : {3.0, 1.5}) {
        DibCanvas canvas(400, 400, BLACK);
        Camera camera;
        camera.width = 400;
        camera.height = 400;
        camera.scale = 2000.0;
        camera.centre_x = centre;
        camera.centre_y = 0.0;
        EXPECT_EQ(draw_scene_fills(canvas.dc(), camera, scene.source(), all_of(1), RenderOptions{}), 1u);
        const double cx = screen_x_of(camera, 0.0);
        const double cy = screen_y_of(camera, 0.0);
        int lit = 0;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 400; ++x) {
                const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const bool on = canvas.at(x, y) != BLACK;
                lit += on;
                const bool in_ring = r < 6000.0 - 1.5 && r > 3000.0 + 1.5;
                const bool out_of_ring = r > 6000.0 + 1.5 || r < 3000.0 - 1.5;
                if (in_ring || out_of_ring) {
                    EXPECT_EQ(on, in_ring) << centre << ": " << x << ", " << y;
                }
            }
        }
        EXPECT_GT(lit, 400 * 100) << centre;
        EXPECT_LT(lit, 400 * 300) << centre;
    }
}

TEST(Renderer, LineWeights) {
    struct Case {
        std::int32_t weight;
        bool shown;
        std::uint32_t dpi;
        double width;  // constant width in world units
        int rows;
    };
    const Case cases[] = {
        {200, false, 96, 0.0, 1}, {200, true, 96, 0.0, 8}, {200, true, 192, 0.0, 15}, {13, true, 96, 0.0, 1},
        {50, true, 96, 0.0, 2},   {-1, true, 192, 0.0, 2}, {200, true, 96, 3.0, 3},  // the world width holds
    };
    for (const Case& c : cases) {
        DibCanvas canvas(100, 100);
        TestScene scene;
        scene.segments.push_back(seg(10, 50, 90, 50, 0xffffff, c.width));
        scene.segments.back().line_weight = c.weight;
        RenderOptions options;
        options.line_weights = c.shown;
        options.dpi = c.dpi;
        draw_scene_segments(canvas.dc(), camera_of(100), scene.source(), all_of(1), options);
        EXPECT_EQ(canvas.count_not(BLACK, 50, 0, 51, 100), c.rows) << c.weight << " at " << c.dpi;
    }

    // Wide dashes end flat: their gaps stay open.
    const double elements[] = {10.0, -10.0};
    const SceneLinePattern patterns[] = {{0, 2, 20.0}};
    DibCanvas canvas(100, 100);
    TestScene scene;
    scene.segments.push_back(seg(10, 50, 90, 50, 0xffffff));
    scene.segments.back().line_weight = 200;
    scene.segments.back().pattern = 1;
    SceneSource source = scene.source();
    source.line_patterns = patterns;
    source.line_pattern_elements = elements;
    RenderOptions options;
    options.line_weights = true;
    draw_scene_segments(canvas.dc(), camera_of(100), source, all_of(1), options);
    EXPECT_EQ(canvas.count_not(BLACK, 21, 0, 29, 100), 0);
    EXPECT_GE(canvas.count_not(BLACK, 12, 0, 18, 100), 6 * 7);
}

TEST(Renderer, LineWeightsShownByTheUserOrTheDrawing) {
    SceneSource scene;
    EXPECT_FALSE(line_weights_shown(false, scene));
    EXPECT_TRUE(line_weights_shown(true, scene));
    scene.display_flags = PREVIEW_DISPLAY_LINEWEIGHTS;
    EXPECT_TRUE(line_weights_shown(false, scene));
}

TEST(Renderer, TextThreshold) {
    struct Case {
        double pixels;
        std::uint32_t drawn;
    };
    for (const Case& c : {Case{2.9, 0}, Case{3.0, 1}, Case{40.0, 1}}) {
        DibCanvas canvas(200, 200);
        TestScene scene;
        scene.add_text(10, 50, c.pixels, u"HH");
        const SceneSource source = scene.source();
        SceneBoxes boxes;
        prepare_scene_indexes(boxes, &source);
        EXPECT_EQ(draw_scene_texts(canvas.dc(), camera_of(200), source, boxes.text_boxes, all_of(1),
                                   RenderOptions{}),
                  c.drawn)
            << c.pixels;
        if (c.pixels >= 40) {
            EXPECT_GT(canvas.count_not(BLACK), 100);
        }
    }
}

std::vector<SceneFillVertex> square(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

TEST(Renderer, FillRings) {
    DibCanvas canvas(100, 100);
    TestScene scene;
    // Two squares separated by a NaN pair, then a 2-point ring that is dropped.
    std::vector<SceneFillVertex> rings = square(10, 10, 20);
    rings.push_back({NaN, NaN});
    const std::vector<SceneFillVertex> second = square(60, 60, 20);
    rings.insert(rings.end(), second.begin(), second.end());
    rings.push_back({NaN, NaN});
    rings.push_back({0, 0});
    rings.push_back({99, 99});
    scene.add_fill(rings, 0x0000ff, 0);
    scene.add_fill({{40, 40}, {50, 50}}, 0x00ff00, 0);  // two vertices: not drawn
    EXPECT_EQ(draw_scene_fills(canvas.dc(), camera_of(100), scene.source(), all_of(2), RenderOptions{}), 1u);
    EXPECT_EQ(canvas.at(20, 80), 0x0000ffu);  // world (20, 20)
    EXPECT_EQ(canvas.at(70, 30), 0x0000ffu);  // world (70, 70)
    EXPECT_EQ(canvas.at(50, 50), BLACK);      // between the rings: not joined
    EXPECT_EQ(canvas.count_not(0x0000ff), 100 * 100 - 2 * 20 * 20);
}

TEST(Renderer, FillRules) {
    // A five-pointed star drawn in one ring overlaps itself around its centre.
    std::vector<SceneFillVertex> star;
    for (int i = 0; i < 5; ++i) {
        const double a = std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        star.push_back({50 + 45 * std::cos(a), 50 + 45 * std::sin(a)});
    }
    for (const auto& [rule, centre] : {std::pair{1u, 0xff0000u}, std::pair{0u, BLACK}}) {
        DibCanvas canvas(100, 100);
        TestScene scene;
        scene.add_fill(star, 0xff0000, rule);
        EXPECT_EQ(draw_scene_fills(canvas.dc(), camera_of(100), scene.source(), all_of(1), RenderOptions{}),
                  1u);
        EXPECT_EQ(canvas.at(50, 50), centre) << "rule " << rule;
        EXPECT_EQ(canvas.at(50, 12), 0xff0000u) << "rule " << rule;  // a point of the star
    }
}

TEST(Renderer, ImagePlacements) {
    // 2 × 2 pixels, opaque red (blue, green, red, alpha bytes).
    const std::uint8_t red[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    const RECT clip{0, 0, 100, 100};
    {
        DibCanvas canvas(100, 100);
        EXPECT_TRUE(draw_image_placement(gdiplus_token(), canvas.dc(), red, 2, 2, 8, {20, 30}, {60, 30},
                                         {20, 70}, clip));
        EXPECT_EQ(canvas.at(40, 50), 0x0000ffu);
        EXPECT_EQ(canvas.at(10, 50), BLACK);
        EXPECT_EQ(canvas.at(70, 50), BLACK);
        EXPECT_EQ(canvas.count_not(BLACK, 0, 0, 100, 100), canvas.count_not(BLACK, 19, 29, 61, 71));
    }
    struct Case {
        const char* name;
        std::uint32_t stride;
        ScreenPoint p0, p1, p2;
        bool result;
    };
    const Case cases[] = {
        {"collinear", 8, {0, 0}, {10, 10}, {20, 20}, false},
        {"off the canvas", 8, {200, 200}, {240, 200}, {200, 240}, true},
        {"short stride", 4, {20, 30}, {60, 30}, {20, 70}, false},
        {"odd stride", 10, {20, 30}, {60, 30}, {20, 70}, false},
        {"NaN corner", 8, {NaN, 30}, {60, 30}, {20, 70}, false},
        {"beyond single precision", 8, {1e39, 30}, {60, 30}, {20, 70}, false},
    };
    for (const Case& c : cases) {
        DibCanvas canvas(100, 100);
        EXPECT_EQ(
            draw_image_placement(gdiplus_token(), canvas.dc(), red, 2, 2, c.stride, c.p0, c.p1, c.p2, clip),
            c.result)
            << c.name;
        EXPECT_EQ(canvas.count_not(BLACK), 0) << c.name;
    }
    DibCanvas canvas(100, 100);
    EXPECT_FALSE(draw_image_placement(gdiplus_token(), canvas.dc(), nullptr, 2, 2, 8, {20, 30}, {60, 30},
                                      {20, 70}, clip));
}

// A canvas wider than a frame buffer can be is drawn straight into the window DC, and the first frame
// of a load still ends it.
TEST(Renderer, UnbufferedFrameAnnouncesFirstFrame) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RendererTest.Target";
    RegisterClassW(&wc);
    HWND target =
        CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(target, nullptr);
    int stand_in = 0;  // never read: the scene below holds nothing
    app.main_window = target;
    app.current_snapshot = reinterpret_cast<PreviewSnapshot*>(&stand_in);
    app.current_scene = SceneSource{};
    app.camera = camera_of(100);
    app.camera.width = 40000;
    app.first_frame_pending = true;
    app.indexes_ready = true;
    const std::uint64_t allocations = app.scene_buffer.allocations;
    DibCanvas canvas(100, 100, 0xffffff);
    paint_canvas(canvas.dc(), RECT{0, 0, 40000, 100});
    EXPECT_EQ(app.scene_buffer.allocations, allocations);
    EXPECT_EQ(canvas.at(50, 50), RGB(9, 19, 33));
    EXPECT_FALSE(app.first_frame_pending);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, target, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, target, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    app.current_snapshot = nullptr;
    app.main_window = nullptr;
    app.indexes_ready = false;
    app.camera = Camera{};
    DestroyWindow(target);
}

}  // namespace
}  // namespace cad::desktop
