#include "desktop/canvas/curve_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "desktop/canvas/camera.h"
#include "tests/desktop/native/non_finite.h"

namespace cad::desktop {
namespace curve_pieces_test {

constexpr double PI_VALUE = 3.14159265358979323846;

SceneCurve circle_curve(double cx, double cy, double r, std::uint32_t pattern = 0) {
    return SceneCurve{cx, cy, r, 0.0, 0.0, r, 0.0, 2 * PI_VALUE, 0x00ff00, 3, 25, pattern};
}

// The point of the curve at t on the screen of the camera.
void screen_point(const Camera& camera, const SceneCurve& c, double t, double& x, double& y) {
    x = screen_x_of(camera, c.cx + c.ux * std::cos(t) + c.vx * std::sin(t));
    y = screen_y_of(camera, c.cy + c.uy * std::cos(t) + c.vy * std::sin(t));
}

// The farthest any point of the curve lies on the screen from the piece drawn for its part of the
// curve, and the farthest a piece's end lies from the curve's point of the same parameter.
struct ScreenError {
    double chord = 0.0;
    double ends = 0.0;
};

ScreenError screen_error(const Camera& camera, const SceneCurve& c, const std::vector<SceneSegment>& pieces) {
    ScreenError error;
    const double step = c.sweep / static_cast<double>(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const SceneSegment& s = pieces[i];
        const double ax = screen_x_of(camera, s.x1);
        const double ay = screen_y_of(camera, s.y1);
        const double bx = screen_x_of(camera, s.x2);
        const double by = screen_y_of(camera, s.y2);
        double ex = 0.0;
        double ey = 0.0;
        screen_point(camera, c, c.start + step * static_cast<double>(i), ex, ey);
        error.ends = std::max(error.ends, std::hypot(ax - ex, ay - ey));
        for (int k = 1; k < 32; ++k) {
            double px = 0.0;
            double py = 0.0;
            screen_point(camera, c, c.start + step * (static_cast<double>(i) + k / 32.0), px, py);
            const double dx = bx - ax;
            const double dy = by - ay;
            const double length = dx * dx + dy * dy;
            const double f =
                length > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
            error.chord = std::max(error.chord, std::hypot(px - (ax + f * dx), py - (ay + f * dy)));
        }
    }
    return error;
}

Camera camera_on(double x, double y, double scale) {
    Camera camera;
    camera.centre_x = x;
    camera.centre_y = y;
    camera.scale = scale;
    camera.width = 1200;
    camera.height = 800;
    return camera;
}

// A zoom into one circle of the circles mix (radius 3, ten units apart) draws it smooth: at every
// zoom from fit-all to one filling many screens no chord strays more than half a pixel, and the
// pieces stay within the cap.
TEST(CurvePieces, AZoomIntoOneCircleDrawsItSmooth) {
    const SceneCurve circle = circle_curve(1230.0, 470.0, 3.0);
    for (const double scale : {0.5, 4.0, 60.0, 400.0, 5000.0, 1e5}) {
        const Camera camera = camera_on(circle.cx, circle.cy, scale);
        std::vector<SceneSegment> pieces;
        append_curve_pieces(circle, scale, pieces);
        ASSERT_FALSE(pieces.empty()) << scale;
        EXPECT_LE(pieces.size(), MOST_CURVE_PIECES);
        const ScreenError error = screen_error(camera, circle, pieces);
        if (pieces.size() < MOST_CURVE_PIECES) {
            EXPECT_LE(error.chord, CURVE_CHORD_ERROR_PIXELS) << scale;
        }
        EXPECT_LE(error.ends, 1e-6) << scale;
        // Closed: the last piece ends where the first starts.
        EXPECT_NEAR(pieces.back().x2, pieces.front().x1, 1e-12);
        EXPECT_NEAR(pieces.back().y2, pieces.front().y1, 1e-12);
    }
    // Today's fixed 96 steps broke the rule once the circle was larger than about 130 pixels across.
    const double scale = 400.0;
    const double step = 2 * PI_VALUE / 96;
    EXPECT_GT(3.0 * scale * (1 - std::cos(step / 2)), CURVE_CHORD_ERROR_PIXELS);
}

// A zoom into one dot (a filled curve, and a donut's hole) draws it smooth: each ring's chords stray
// no more than half a pixel from its ellipse at every zoom, the rings close, and the pieces stay
// within the cap.
TEST(CurvePieces, AZoomIntoOneDotFillsItSmooth) {
    struct Case {
        const char* name;
        SceneFillCurve dot;
    };
    const Case cases[] = {
        {"disc", {1230.0, 470.0, 0.8, 0.0, 0.0, 0.8, 0.0}},
        {"turned oval with a hole", {-40.0, 12.0, 2.0, 1.0, -0.3, 0.6, 0.4}},
    };
    for (const Case& c : cases) {
        for (const double scale : {0.5, 4.0, 60.0, 400.0, 5000.0, 1e5, 1e9}) {
            const Camera camera = camera_on(c.dot.cx, c.dot.cy, scale);
            std::vector<SceneFillVertex> rings;
            append_fill_curve_rings_at(c.dot, scale, rings);
            ASSERT_FALSE(rings.empty()) << c.name << " at " << scale;
            // Each ring as the pieces of the curve it follows (the hole's: the curve at its share).
            std::size_t first = 0;
            for (const double share : {1.0, c.dot.inner}) {
                if (!(share > 0.0)) continue;
                const SceneCurve ring{c.dot.cx,
                                      c.dot.cy,
                                      share * c.dot.ux,
                                      share * c.dot.uy,
                                      share * c.dot.vx,
                                      share * c.dot.vy,
                                      0.0,
                                      2 * PI_VALUE,
                                      0,
                                      0,
                                      0,
                                      0};
                std::size_t end = first;
                while (end < rings.size() && !std::isnan(rings[end].x))
                    ++end;
                ASSERT_LT(end, rings.size()) << c.name;
                ASSERT_GE(end - first, 4u) << c.name;
                std::vector<SceneSegment> pieces;
                for (std::size_t i = first; i + 1 < end; ++i)
                    pieces.push_back(SceneSegment{rings[i].x, rings[i].y, rings[i + 1].x, rings[i + 1].y, 0,
                                                  0, 0, 0, 0.0});
                EXPECT_LE(pieces.size(), MOST_CURVE_PIECES) << c.name;
                EXPECT_EQ(rings[first].x, rings[end - 1].x) << c.name;
                EXPECT_EQ(rings[first].y, rings[end - 1].y) << c.name;
                const ScreenError error = screen_error(camera, ring, pieces);
                if (pieces.size() < MOST_CURVE_PIECES) {
                    EXPECT_LE(error.chord, CURVE_CHORD_ERROR_PIXELS) << c.name << " at " << scale;
                }
                EXPECT_LE(error.ends, 1e-3) << c.name << " at " << scale;
                first = end + 1;
            }
            EXPECT_EQ(first, rings.size()) << c.name;
        }
    }
    // At fit-all a dot a few pixels across takes a few pieces, not the 64 of a hatch's circle.
    std::vector<SceneFillVertex> small;
    append_fill_curve_rings_at(cases[0].dot, 4.0, small);
    EXPECT_LE(small.size(), 10u);
    std::vector<SceneFillVertex> none;
    append_fill_curve_rings_at(cases[0].dot, 0.0, none);
    append_fill_curve_rings_at(SceneFillCurve{test::NaN, 0, 1, 0, 0, 1, 0}, 4.0, none);
    EXPECT_TRUE(none.empty());
}

// 10^7 units from the origin the pieces stay where the curve is to a tenth of a pixel, at a zoom
// that shows a few units.
TEST(CurvePieces, CurvesFarFromTheOriginStayInPlace) {
    const SceneCurve distant = circle_curve(1e7 + 0.375, -1e7 + 0.625, 0.25);
    const double scale = 2000.0;
    const Camera camera = camera_on(1e7, -1e7, scale);
    std::vector<SceneSegment> pieces;
    append_curve_pieces(distant, scale, pieces);
    ASSERT_FALSE(pieces.empty());
    const ScreenError error = screen_error(camera, distant, pieces);
    EXPECT_LE(error.ends, 0.1);
    EXPECT_LE(error.chord, CURVE_CHORD_ERROR_PIXELS + 0.1);
    // The corners of the pieces are centred on the circle's centre: 0.375 units right of the view's
    // centre and 0.625 above it, 750 and 1250 pixels.
    double sum_x = 0.0;
    double sum_y = 0.0;
    for (const SceneSegment& s : pieces) {
        sum_x += screen_x_of(camera, s.x1);
        sum_y += screen_y_of(camera, s.y1);
    }
    EXPECT_NEAR(sum_x / static_cast<double>(pieces.size()), 600.0 + 0.375 * scale, 0.1);
    EXPECT_NEAR(sum_y / static_cast<double>(pieces.size()), 400.0 - 0.625 * scale, 0.1);
}

TEST(CurvePieces, PiecesCarryTheCurvesLookAndGoOnWithItsPattern) {
    SceneCurve arc = circle_curve(0, 0, 10.0, 2);
    arc.start = 0.5;
    arc.sweep = 2.0;
    std::vector<SceneSegment> pieces;
    append_curve_pieces(arc, 10.0, pieces);
    ASSERT_GT(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].pattern, 2u);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].pattern, 2u | SCENE_PATTERN_CONTINUES) << i;
        EXPECT_EQ(pieces[i].x1, pieces[i - 1].x2) << i;
        EXPECT_EQ(pieces[i].colour, 0x00ff00u);
        EXPECT_EQ(pieces[i].layer, 3u);
        EXPECT_EQ(pieces[i].line_weight, 25);
    }
    EXPECT_DOUBLE_EQ(pieces.front().x1, 10.0 * std::cos(0.5));
    EXPECT_DOUBLE_EQ(pieces.back().x2, 10.0 * std::cos(2.5));
    // The pattern phases run on along the pieces: each starts where the piece before ended.
    const SceneLinePattern pattern_table[] = {{0, 2, 1.5}, {0, 2, 1.5}};
    const double elements[] = {1.0, -0.5};
    const LinePatternTable table{pattern_table, elements};
    CurvePieceCache cache;
    const SceneCurve curves[] = {arc};
    cache.set_zoom(curves, 10.0);
    std::vector<SceneSegment> drawn;
    std::vector<float> phases;
    const std::uint32_t visible[] = {0};
    cache.gather(visible, table, drawn, phases);
    ASSERT_EQ(drawn.size(), pieces.size());
    ASSERT_EQ(phases.size(), drawn.size());
    double along = 0.0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(phases[i], std::fmod(along, 1.5), 1e-4) << i;
        along += std::hypot(drawn[i].x2 - drawn[i].x1, drawn[i].y2 - drawn[i].y1);
    }
    // Nothing for what cannot be drawn.
    std::vector<SceneSegment> none;
    append_curve_pieces(arc, 0.0, none);
    append_curve_pieces(arc, test::NaN, none);
    SceneCurve broken = arc;
    broken.ux = test::INF;
    append_curve_pieces(broken, 10.0, none);
    EXPECT_TRUE(none.empty());
}

TEST(CurvePieces, TheCacheCutsOnlyCurvesShownAndOncePerZoom) {
    std::vector<SceneCurve> curves;
    for (int i = 0; i < 100; ++i)
        curves.push_back(circle_curve(10.0 * i, 0.0, 3.0));
    const LinePatternTable none{};
    CurvePieceCache cache;
    cache.set_zoom(curves, 50.0);
    std::vector<SceneSegment> drawn;
    std::vector<float> phases;
    const std::uint32_t shown[] = {3, 4, 5};
    cache.gather(shown, none, drawn, phases);
    EXPECT_EQ(cache.curves_cut(), 3u);
    const std::size_t first_frame = drawn.size();
    EXPECT_EQ(phases.size(), drawn.size());
    // The next frame at the same zoom cuts nothing anew and draws the same pieces.
    cache.set_zoom(curves, 50.0);
    std::vector<SceneSegment> again;
    cache.gather(shown, none, again, phases);
    EXPECT_EQ(cache.curves_cut(), 3u);
    ASSERT_EQ(again.size(), first_frame);
    EXPECT_EQ(again[7].x1, drawn[7].x1);
    // Another zoom cuts them again, into more pieces when closer.
    cache.set_zoom(curves, 500.0);
    std::vector<SceneSegment> closer;
    std::vector<float> closer_phases;
    cache.gather(shown, none, closer, closer_phases);
    EXPECT_EQ(cache.curves_cut(), 3u);
    EXPECT_GT(closer.size(), first_frame);
    // An index past the curves is left out.
    const std::uint32_t past[] = {100, 1000};
    std::vector<SceneSegment> nothing;
    cache.gather(past, none, nothing, closer_phases);
    EXPECT_TRUE(nothing.empty());
}

// The pieces of curve after curve go into one array that grows by doubling: an exact reserve per
// curve copied the whole array for each curve, and the first frame at fit-all of a drawing of
// 160,000 curves took over a minute.
TEST(CurvePieces, ManyCurvesCutIntoOneArrayReallocateRarely) {
    std::vector<SceneSegment> pieces;
    std::size_t reallocations = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::size_t capacity = pieces.capacity();
        append_curve_pieces(circle_curve(i, 0.0, 1.0), 1.0, pieces);
        if (pieces.capacity() != capacity) ++reallocations;
    }
    ASSERT_GT(pieces.size(), 20000u);
    EXPECT_LT(reallocations, 64u);
}

}  // namespace curve_pieces_test
}  // namespace cad::desktop
