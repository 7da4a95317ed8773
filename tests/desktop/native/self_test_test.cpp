/*
 * Runs the camera self test against one correct set of operations and six deliberately wrong ones.
 * run_camera_checks takes its camera functions from a CameraOperations table and returns the
 * number of the first failing check, or 0, so a defect put into one entry shows which check
 * notices it.
 */
#include "desktop/self_test.h"

#include <gtest/gtest.h>

namespace cad::desktop {
namespace {

bool refusing_fit(Camera&, double, double, double, double, double, double, double, double, double) {
    return false;
}

// Zooms correctly, then shifts the centre by 1e-6, an error small enough to need a tight tolerance
// to be noticed.
void drifting_zoom(Camera& c, double f, double sx, double sy) {
    camera_zoom_at(c, f, sx, sy);
    c.centre_x += 1e-6;
}

// Still runs the real zoom, so accepted boxes behave normally and a refused one differs in the
// return value alone.
bool accepting_zoom_box(Camera& c, double x0, double y0, double x1, double y1) {
    if (camera_zoom_to_screen_rect(c, x0, y0, x1, y1)) return true;
    return true;
}

// Fills only 90 % of the target: inside it, but touching neither pair of its edges.
bool shrinking_fit(Camera& c, double x0, double y0, double x1, double y1, double l, double t, double r,
                   double b, double fill) {
    return camera_fit_rect(c, x0, y0, x1, y1, l, t, r, b, fill * 0.9);
}

// Fits into a rectangle shifted 10 pixels to the left: outside the target.
bool shifted_fit(Camera& c, double x0, double y0, double x1, double y1, double l, double t, double r,
                 double b, double fill) {
    // Targets that start less than 10 pixels from the left stay unshifted, so a left edge at zero
    // is not made negative.
    if (l >= 10) {
        l -= 10;
        r -= 10;
    }
    return camera_fit_rect(c, x0, y0, x1, y1, l, t, r, b, fill);
}

// Ignores the zero-extent rule: a thin rectangle is fitted at scale 1.
bool unit_scale_fit(Camera& c, double x0, double y0, double x1, double y1, double l, double t, double r,
                    double b, double fill) {
    if (!camera_fit_rect(c, x0, y0, x1, y1, l, t, r, b, fill)) return false;
    if (x1 - x0 < 1) c.scale = 1.0;
    return true;
}

TEST(SelfTest, FirstFailingCheck) {
    struct Case {
        const char* name;
        CameraOperations ops;
        int expected;
    };
    // Default-built operations are the correct camera; each variant below replaces one entry.
    CameraOperations good;
    CameraOperations refusing = good;
    refusing.fit_rect = refusing_fit;
    CameraOperations drifting = good;
    drifting.zoom_at = drifting_zoom;
    CameraOperations accepting = good;
    accepting.zoom_to_screen_rect = accepting_zoom_box;
    CameraOperations shrinking = good;
    shrinking.fit_rect = shrinking_fit;
    CameraOperations shifted = good;
    shifted.fit_rect = shifted_fit;
    CameraOperations unit = good;
    unit.fit_rect = unit_scale_fit;
    // A variant may fail later checks as well; the number expected is that of the first.
    const Case cases[] = {
        {"correct camera", good, 0},
        {"fit refused", refusing, 1},
        {"drifting zoom", drifting, 2},
        {"2 x 2 box accepted", accepting, 4},
        {"fit that fills neither side", shrinking, 7},
        {"fit that leaves the target", shifted, 6},
        {"tiny rectangle misses the target", unit, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_camera_checks(c.ops), c.expected) << c.name;
}

TEST(SelfTest, ResultLine) {
    EXPECT_EQ(SELF_TEST_LINE, "{\"passed\":true,\"viewport_tests\":7,\"drawing_loaded\":false}\n");
}

}  // namespace
}  // namespace cad::desktop
