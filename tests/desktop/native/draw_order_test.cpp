/*
 * Checks the arithmetic behind drawing in order and drawing unbounded lines. One part splits the
 * visible item indexes into phases separated by masks, with a cursor carried from one phase to the
 * next. The other sends infinite lines and rays through the camera to a finite piece on screen,
 * then clips that piece to the canvas. The piece also carries its distance from the base point,
 * from which the phase of a dash pattern follows.
 */
#include "desktop/canvas/draw_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "desktop/canvas/line_patterns.h"
#include "tests/desktop/native/non_finite.h"

namespace cad::desktop {
namespace {

// Each bound is an exclusive item count and the visible indexes are ascending. With bounds 3 and
// then all, the first phase takes 0 and 2 and leaves the cursor at position 2, so the second takes
// 3, 7 and 9. With 8 and then 1, the cursor already stands at 9, so the second phase is empty and
// nothing is drawn twice.
TEST(DrawOrder, PhasesBetweenMasksTakeTheVisibleIndexesBelowEachCount) {
    const std::vector<std::uint32_t> visible{0, 2, 3, 7, 9};
    struct Case {
        const char* name;
        std::vector<std::uint64_t> bounds;  // the masks' counts, then the last phase's (all)
        std::vector<std::vector<std::uint32_t>> phases;
    };
    // Larger than any 32-bit index, so the last phase takes whatever remains.
    const std::uint64_t all = UINT64_MAX;
    const Case cases[] = {
        {"no mask: one phase of everything", {all}, {{0, 2, 3, 7, 9}}},
        {"one mask after index 3", {3, all}, {{0, 2}, {3, 7, 9}}},
        {"a mask before everything", {0, all}, {{}, {0, 2, 3, 7, 9}}},
        {"two masks with nothing between", {4, 4, all}, {{0, 2, 3}, {}, {7, 9}}},
        {"a count below the one before draws nothing again", {8, 1, all}, {{0, 2, 3, 7}, {}, {9}}},
        {"a count past the end", {100, all}, {{0, 2, 3, 7, 9}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor belongs to the whole case. Resetting it for each phase would draw the earlier
        // items again.
        std::size_t next = 0;
        ASSERT_EQ(c.bounds.size(), c.phases.size());
        for (std::size_t i = 0; i < c.bounds.size(); ++i) {
            const std::span<const std::uint32_t> phase = phase_indexes(visible, next, c.bounds[i]);
            EXPECT_EQ(std::vector<std::uint32_t>(phase.begin(), phase.end()), c.phases[i]) << i;
        }
        // Since each case ends with the unlimited bound, no visible index may be left over.
        EXPECT_EQ(next, visible.size());
    }
}

// A 200 × 100 canvas at 2 pixels a unit, centred on (cx, cy).
Camera draw_order_camera(double cx, double cy, double scale = 2.0) {
    // A world x lands at (x - cx) × scale + 100 on screen, and a world y at 50 - (y - cy) × scale,
    // so world y points up and screen y down.
    Camera camera;
    camera.centre_x = cx;
    camera.centre_y = cy;
    camera.scale = scale;
    camera.width = 200;
    camera.height = 100;
    return camera;
}

// Matches the width and height set in draw_order_camera; change both together.
constexpr ClipBox CANVAS{0, 0, 200, 100, true};

// The direction is passed on unscaled and need not have unit length. The ray flag limits the line
// to the side its direction points to.
SceneInfiniteLine draw_order_line(double x, double y, double dx, double dy, bool ray) {
    return SceneInfiniteLine{x, y, dx, dy, 0xffffff, 0, 25, 0, ray ? 1u : 0u, 0};
}

// The visible part of a line on the canvas, as the renderer clips it.
bool draw_order_visible(const Camera& camera, const SceneInfiniteLine& line, DashPiece& out, double& start) {
    InfiniteLineOnScreen piece;
    // Either step may reject the line: this one when there is no usable base or direction, the
    // clip below when the piece misses the canvas. Callers see both as not drawn.
    if (!infinite_line_on_screen(camera, line, CANVAS, 1, piece)) return false;
    std::vector<DashPiece> pieces;
    if (!visible_pieces(CANVAS, 1, piece.x1, piece.y1, piece.x2, piece.y2, nullptr, pieces)) return false;
    // No dash pattern is passed, so one unbroken piece is expected. The check does not stop the
    // function, and at(0) throws on an empty list where plain indexing would be undefined.
    EXPECT_EQ(pieces.size(), 1u);
    out = pieces.at(0);
    start = piece.start;
    return true;
}

// The visible range runs from -0.5 to 199.5 across and from -0.5 to 99.5 down. The diagonal passes
// (100, 50) and falls one pixel in y for each pixel in x, so it enters at (50.5, 99.5) and leaves
// at (150.5, -0.5). The vertical line at world x 60 stands at screen x 220 and is not drawn.
TEST(DrawOrder, InfiniteLinesReachTheCanvasEdgesAtAnyZoomAndPan) {
    struct Case {
        const char* name;
        Camera camera;
        SceneInfiniteLine line;
        bool drawn;
        double x1, y1, x2, y2;  // the visible part, clipped to the canvas widened by half the pen
    };
    const Case cases[] = {
        {"horizontal line through the centre", draw_order_camera(0, 0), draw_order_line(-500, 0, 1, 0, false),
         true, -0.5, 50, 199.5, 50},
        {"the same, panned far along it", draw_order_camera(1e6, 0), draw_order_line(-500, 0, 1, 0, false),
         true, -0.5, 50, 199.5, 50},
        {"zoomed far in", draw_order_camera(3, 0, 1e6), draw_order_line(0, 0, 1, 0, false), true, -0.5, 50,
         199.5, 50},
        {"vertical line off the canvas", draw_order_camera(0, 0), draw_order_line(60, 0, 0, 1, false), false,
         0, 0, 0, 0},
        {"ray from the centre to the right", draw_order_camera(0, 0), draw_order_line(0, 0, 1, 0, true), true,
         100, 50, 199.5, 50},
        {"ray pointing away from the view", draw_order_camera(0, 0), draw_order_line(100, 0, 1, 0, true),
         false, 0, 0, 0, 0},
        {"ray from behind the view across it", draw_order_camera(0, 0), draw_order_line(-1e9, 0, 1, 0, true),
         true, -0.5, 50, 199.5, 50},
        {"diagonal, direction not unit", draw_order_camera(0, 0), draw_order_line(0, 0, 3, 3, false), true,
         50.5, 99.5, 150.5, -0.5},
        {"base not finite", draw_order_camera(0, 0), draw_order_line(test::NaN, 0, 1, 0, false), false, 0, 0,
         0, 0},
        {"direction not finite", draw_order_camera(0, 0), draw_order_line(0, 0, test::INF, 0, false), false,
         0, 0, 0, 0},
        {"no direction", draw_order_camera(0, 0), draw_order_line(0, 0, 0, 0, false), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashPiece piece;
        double start = 0.0;
        ASSERT_EQ(draw_order_visible(c.camera, c.line, piece, start), c.drawn);
        // Rows that are not drawn hold zeros as fillers, and the piece was never set.
        if (!c.drawn) continue;
        EXPECT_NEAR(piece.x1, c.x1, 1e-6);
        EXPECT_NEAR(piece.y1, c.y1, 1e-6);
        EXPECT_NEAR(piece.x2, c.x2, 1e-6);
        EXPECT_NEAR(piece.y2, c.y2, 1e-6);
    }
}

TEST(DrawOrder, AnInfiniteLinesPatternStandsWhereItsBasePointPutsIt) {
    // A line from (0, 0) along x seen from (0, 0): its piece starts behind the base point by as much
    // as the piece's start on screen lies left of it.
    InfiniteLineOnScreen piece;
    const Camera camera = draw_order_camera(0, 0);
    ASSERT_TRUE(infinite_line_on_screen(camera, draw_order_line(0, 0, 1, 0, false), CANVAS, 1, piece));
    // The start is a distance in world units, negative behind the base point: a piece beginning at
    // screen x -1 would have (-1 - 100) / 2 = -50.5.
    EXPECT_NEAR(piece.start, (piece.x1 - 100.0) / camera.scale, 1e-9);
    // A ray's piece starts at its base point.
    ASSERT_TRUE(infinite_line_on_screen(camera, draw_order_line(-10, 0, 1, 0, true), CANVAS, 1, piece));
    EXPECT_EQ(piece.start, 0.0);
    // The base at world x -10 lands at -10 × 2 + 100 = 80.
    EXPECT_NEAR(piece.x1, 80.0, 1e-9);
    struct Case {
        double start, period, phase;
    };
    // The phase is the remainder of the start within one period, never negative: -25 is three
    // periods back plus 5, so 5, and -10 gives 0, not 10. A start that is not finite, or a period
    // that is zero or infinite, gives 0.
    const Case cases[] = {{0.0, 10.0, 0.0},       {25.0, 10.0, 5.0}, {-25.0, 10.0, 5.0},   {-10.0, 10.0, 0.0},
                          {test::NaN, 10.0, 0.0}, {5.0, 0.0, 0.0},   {5.0, test::INF, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(pattern_phase_at(c.start, c.period), c.phase, 1e-12) << c.start << " " << c.period;
}

}  // namespace
}  // namespace cad::desktop
