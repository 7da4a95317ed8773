/*
 * Checks the camera that maps drawing coordinates to canvas pixels: its scale limits, fitting a
 * rectangle, zooming about a point or to a box, and the conversion to device integers. A test sets
 * up a camera of a given canvas size, applies one operation and reads the result back through the
 * scale, the centre or the world and screen conversions. World y grows upwards and screen y
 * downwards, so the top of a world rectangle has the smaller screen y. Refused input has to leave
 * the camera as it was.
 */
#include "desktop/canvas/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "desktop/canvas/canvas_input.h"
#include "tests/desktop/native/non_finite.h"

namespace cad::desktop {
namespace {

using test::INF;
using test::NaN;

// Sets the canvas size and leaves the rest at the defaults. Later tests rely on those being scale
// 1 and centre 0, for instance when they check that a bad zoom factor changed nothing.
Camera camera_of(int w, int h) {
    Camera c;
    c.width = w;
    c.height = h;
    return c;
}

// NaN, zero and negative values all go to the lower limit, so the result is a positive finite
// scale that can be divided by. Both limits are powers of two and exact in a double, which allows
// comparison without a tolerance.
TEST(Camera, ClampScale) {
    const struct {
        double in;
        double out;
    } cases[] = {
        {NaN, 0x1p-1006},
        {0.0, 0x1p-1006},
        {-1.0, 0x1p-1006},
        {-INF, 0x1p-1006},
        {INF, 0x1p1008},
        {std::numeric_limits<double>::max(), 0x1p1008},  // as near to 2^2000 as a double gets
        {0x1p-1074, 0x1p-1006},                          // as near to 2^-2000 as a double gets
        {2.5, 2.5},
        {0x1p1008, 0x1p1008},
        {0x1p-1006, 0x1p-1006},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clamp_camera_scale(c.in), c.out) << c.in;
}

// The screen rectangle must lie inside the 100 by 100 canvas and have a width, and the fill must
// be above 0 and at most 1. Each case breaks one of the conditions and keeps the other arguments
// valid.
TEST(Camera, FitRectRefusals) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1, l, t, r, b, fill;
    };
    const Case cases[] = {
        {"NaN world", NaN, 0, 1, 1, 0, 0, 100, 100, 0.9},
        {"infinite world", 0, 0, INF, 1, 0, 0, 100, 100, 0.9},
        {"inverted world", 2, 0, 1, 1, 0, 0, 100, 100, 0.9},
        {"negative left", 0, 0, 1, 1, -1, 0, 100, 100, 0.9},
        {"right past the canvas", 0, 0, 1, 1, 0, 0, 101, 100, 0.9},
        {"bottom past the canvas", 0, 0, 1, 1, 0, 0, 100, 101, 0.9},
        {"empty screen rect", 0, 0, 1, 1, 50, 0, 50, 100, 0.9},
        {"fill 0", 0, 0, 1, 1, 0, 0, 100, 100, 0.0},
        {"fill above 1", 0, 0, 1, 1, 0, 0, 100, 100, 1.01},
        {"NaN fill", 0, 0, 1, 1, 0, 0, 100, 100, NaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = camera_of(100, 100);
        // A centre other than the default shows whether a refused call resets or partly updates
        // the camera.
        cam.centre_x = 3;
        EXPECT_FALSE(camera_fit_rect(cam, c.x0, c.y0, c.x1, c.y1, c.l, c.t, c.r, c.b, c.fill));
        EXPECT_EQ(cam.centre_x, 3);
        EXPECT_EQ(cam.scale, 1.0);
    }
}

// The scale is the smaller of the two screen to world ratios times the fill. In the first case
// 1200/200 is 6 and 800/100 is 8, so 6 * 0.9 gives 5.4; in the second 1077/1000 wins over 658/20
// and gives 1.077.
TEST(Camera, FitRectPlacesTheRectangle) {
    struct Case {
        double x0, y0, x1, y1, l, t, r, b, fill;
        double scale;
    };
    const Case cases[] = {
        {-100, -50, 100, 50, 0, 0, 1200, 800, 0.9, 5.4},
        {0, 0, 1000, 20, 26, 116, 1103, 774, 1.0, 1.077},
        {0, 0, 20, 1000, 26, 116, 1103, 774, 1.0, 0.658},
        {0, 0, 1000, 0, 0, 0, 1200, 800, 0.5, 0.6},  // zero height counts as unlimited
    };
    for (const auto& c : cases) {
        Camera cam = camera_of(1200, 800);
        ASSERT_TRUE(camera_fit_rect(cam, c.x0, c.y0, c.x1, c.y1, c.l, c.t, c.r, c.b, c.fill));
        EXPECT_NEAR(cam.scale, c.scale, 1e-12);
        // The middle of the world rectangle lands on the middle of the screen rectangle.
        EXPECT_NEAR(screen_x_of(cam, (c.x0 + c.x1) / 2), (c.l + c.r) / 2, 1e-9);
        EXPECT_NEAR(screen_y_of(cam, (c.y0 + c.y1) / 2), (c.t + c.b) / 2, 1e-9);
    }
    // A single point gives the scale 1 centred on it.
    Camera cam = camera_of(1200, 800);
    // With neither width nor height there is no ratio to take, so the scale is 1 and the fill of
    // 0.9 has no effect.
    ASSERT_TRUE(camera_fit_rect(cam, 7, 9, 7, 9, 0, 0, 1200, 800, 0.9));
    EXPECT_EQ(cam.scale, 1.0);
    EXPECT_EQ(cam.centre_x, 7);
    EXPECT_EQ(cam.centre_y, 9);
}

TEST(Camera, ZoomAtKeepsThePoint) {
    struct Case {
        double factor, sx, sy;
    };
    const Case cases[] = {{2.7, 170, 220}, {0.1, 0, 0}, {1.3, 1200, 800}, {1e6, 3, 799}};
    for (const auto& c : cases) {
        Camera cam = camera_of(1200, 800);
        ASSERT_TRUE(camera_fit_rect(cam, -100, -50, 100, 50, 0, 0, 1200, 800, 0.9));
        // The world point under the cursor is read before the zoom, since the same screen position
        // must lead back to it afterwards. At scale 5.4 and centre 0, x 170 is (170 - 600) / 5.4,
        // about -79.6.
        const double wx = world_x_of(cam, c.sx);
        const double wy = world_y_of(cam, c.sy);
        camera_zoom_at(cam, c.factor, c.sx, c.sy);
        EXPECT_NEAR(world_x_of(cam, c.sx), wx, 1e-9);
        EXPECT_NEAR(world_y_of(cam, c.sy), wy, 1e-9);
    }
}

TEST(Camera, ZoomAtIgnoresBadFactorsAndStopsAtTheLimits) {
    // An infinite factor is ignored like the others and does not jump to the upper limit.
    for (const double f : {0.0, -2.0, NaN, INF}) {
        Camera cam = camera_of(100, 100);
        camera_zoom_at(cam, f, 10, 10);
        EXPECT_EQ(cam.scale, 1.0);
        EXPECT_EQ(cam.centre_x, 0.0);
    }
    Camera cam = camera_of(100, 100);
    // 1.3 to the power 5000 is about 2^1892, more than enough to reach 2^1008. The way back spans
    // 2014 doublings, about 5321 steps, so 10000 are enough to reach the lower limit.
    for (int i = 0; i < 5000; ++i)
        camera_zoom_at(cam, 1.3, 50, 50);
    EXPECT_EQ(cam.scale, 0x1p1008);
    for (int i = 0; i < 10000; ++i)
        camera_zoom_at(cam, 1 / 1.3, 50, 50);
    EXPECT_EQ(cam.scale, 0x1p-1006);
    // The centre is recomputed while zooming, and a product that overflowed at either limit would
    // show up here as infinity or NaN.
    EXPECT_TRUE(std::isfinite(cam.centre_x));
}

// Both sides of the box must be at least 5 pixels, so 5 by 5 passes and 4.9 by 100 does not. The
// corners may come in either order, as a drag to the upper left gives them.
TEST(Camera, ZoomToScreenRect) {
    struct Case {
        double x0, y0, x1, y1;
        bool accepted;
    };
    const Case cases[] = {
        {12, 12, 14, 14, false}, {120, 130, 900, 700, true}, {0, 0, 5, 5, true},
        {0, 0, 4.9, 100, false}, {900, 700, 120, 130, true}, {0, 0, 100, NaN, false},
    };
    for (const auto& c : cases) {
        Camera cam = camera_of(1200, 800);
        EXPECT_EQ(camera_zoom_to_screen_rect(cam, c.x0, c.y0, c.x1, c.y1), c.accepted) << c.x0 << "," << c.y1;
        if (c.accepted) {
            // The box fills 90 % of the canvas along its limiting axis.
            const double w = std::fabs(c.x1 - c.x0);
            const double h = std::fabs(c.y1 - c.y0);
            // The camera starts at scale 1, so the box measures the same in pixels and world
            // units. For 780 by 570 the ratios are 1080/780 and 720/570, and the smaller, about
            // 1.263, is the new scale.
            EXPECT_NEAR(cam.scale, std::min(1200 * 0.9 / w, 800 * 0.9 / h), 1e-12);
        }
    }
}

// Rounding takes halves away from zero and truncation goes towards zero; both hold finite values
// within 32700 either way. They differ on infinity, which rounding clamps and truncation turns
// into 0.
TEST(Camera, DeviceCoordinates) {
    const struct {
        double v;
        std::int32_t rounded;
        std::int32_t truncated;
    } cases[] = {
        {2.5, 3, 2},
        {-2.5, -3, -2},
        {2.49, 2, 2},
        {-2.7, -3, -2},
        {40000, 32700, 32700},
        {-1e300, -32700, -32700},
        {32700.6, 32700, 32700},
        {INF, 32700, 0},
        {-INF, -32700, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_device_coord(c.v), c.rounded) << c.v;
        EXPECT_EQ(truncate_to_device_coord(c.v), c.truncated) << c.v;
    }
    EXPECT_EQ(truncate_to_device_coord(NaN), 0);
}

// The factor is 1.3 to the power delta / 120, so half a notch gives the square root and a notch
// forward and one back cancel out.
TEST(Camera, WheelFactors) {
    const struct {
        int delta;
        double factor;
    } cases[] = {{120, 1.3}, {-120, 1 / 1.3}, {240, 1.69}, {0, 1.0}, {60, std::sqrt(1.3)}};
    for (const auto& c : cases)
        EXPECT_NEAR(wheel_zoom_factor(c.delta), c.factor, 1e-15) << c.delta;
}

// The 56 is kept free at the top for the header and the 16 is the margin on each side. A panel
// moves the right bound to its own left edge less the margin, but one starting at x 100 leaves too
// little room and is left out of account.
TEST(Camera, ZoomToWorldRectAvoidsHeaderAndPanel) {
    struct Case {
        const char* name;
        bool panel;
        ScreenRect panel_rect;
        double left, top, right, bottom;  // where the content must stay
    };
    const Case cases[] = {
        {"no panel", false, {}, 16, 56 + 16, 1200 - 16, 800 - 16},
        {"panel over the right half", true, {600, 0, 1200, 800}, 16, 56 + 16, 600 - 16, 800 - 16},
        {"panel too wide to leave room", true, {100, 0, 1150, 800}, 16, 56 + 16, 1200 - 16, 800 - 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = camera_of(1200, 800);
        WorldFitContext context;
        context.panel_visible = c.panel;
        context.panel = c.panel_rect;
        ASSERT_TRUE(zoom_to_world_rect(cam, context, 0, 0, 100, 100, 1.0, false));
        EXPECT_GE(screen_x_of(cam, 0), c.left - 1e-9);
        EXPECT_LE(screen_x_of(cam, 100), c.right + 1e-9);
        EXPECT_GE(screen_y_of(cam, 100), c.top - 1e-9);
        EXPECT_LE(screen_y_of(cam, 0), c.bottom + 1e-9);
        // Staying inside the bounds would also hold for a tiny drawing, so one direction must fill
        // the space exactly. Without a panel the room is 1168 by 712 and the height decides;
        // beside the panel it is 568 by 712 and the width does.
        const bool fills_width =
            std::fabs(screen_x_of(cam, 100) - screen_x_of(cam, 0) - (c.right - c.left)) < 1e-6;
        const bool fills_height =
            std::fabs(screen_y_of(cam, 0) - screen_y_of(cam, 100) - (c.bottom - c.top)) < 1e-6;
        EXPECT_TRUE(fills_width || fills_height);
    }
    Camera cam = camera_of(1200, 800);
    EXPECT_FALSE(zoom_to_world_rect(cam, WorldFitContext{}, 0, 0, NaN, 1, 1.0, false));
    // Marker room widens the margins.
    WorldFitContext context;
    ASSERT_TRUE(zoom_to_world_rect(cam, context, 0, 0, 100, 100, 1.0, true));
    // The last argument adds 44 to the top margin, so the content starts no higher than 116.
    EXPECT_GE(screen_y_of(cam, 100), 56 + 16 + 44 - 1e-9);
}

}  // namespace
}  // namespace cad::desktop
