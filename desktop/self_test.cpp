#include "desktop/self_test.h"

#include <cmath>

namespace cad::desktop {

int run_camera_checks(const CameraOperations& ops) {
    Camera camera;
    camera.width = 1200;
    camera.height = 800;

    // 1. Fit a world rectangle into the whole viewport.
    if (!ops.fit_rect(camera, -100, -50, 100, 50, 0, 0, 1200, 800, 0.9)) return 1;

    // 2. A zoom about a point keeps the world point under it.
    const double before_x = world_x_of(camera, 170);
    const double before_y = world_y_of(camera, 220);
    ops.zoom_at(camera, 2.7, 170, 220);
    const double after_x = world_x_of(camera, 170);
    const double after_y = world_y_of(camera, 220);
    if (!(std::fabs(after_x - before_x) <= 1e-9) || !(std::fabs(after_y - before_y) <= 1e-9)) return 2;

    // 3. Resize and pan.
    camera.width = 1800;
    camera.height = 1100;
    camera.centre_x -= 77 / camera.scale;
    camera.centre_y -= 51 / camera.scale;
    if (std::isnan(camera.centre_x) || std::isnan(camera.centre_y)) return 3;

    // 4. Zoom boxes: a tiny one is refused, a large one accepted.
    if (ops.zoom_to_screen_rect(camera, 12, 12, 14, 14)) return 4;
    if (!ops.zoom_to_screen_rect(camera, 120, 130, 900, 700)) return 4;

    // 5 to 7. Fits into an inner screen rectangle stay inside it and fill one of its dimensions.
    camera.width = 1200;
    camera.height = 800;
    const double rects[3][2] = {{1000, 20}, {20, 1000}, {0.02, 0.02}};
    for (const auto& r : rects) {
        if (!ops.fit_rect(camera, 0, 0, r[0], r[1], 26, 116, 1103, 774, 1.0)) return 5;
        const double left = screen_x_of(camera, 0);
        const double right = screen_x_of(camera, r[0]);
        const double top = screen_y_of(camera, r[1]);
        const double bottom = screen_y_of(camera, 0);
        if (!(left >= 25.9999999 && top >= 115.9999999 && right <= 1103.0000001 && bottom <= 774.0000001))
            return 6;
        if (!(std::fabs(right - left - 1077) <= 1e-7) && !(std::fabs(bottom - top - 658) <= 1e-7)) return 7;
    }
    return 0;
}

int run_self_test() {
    const int result = run_camera_checks(CameraOperations{});
    if (result != 0) return result;
    write_standard_output(SELF_TEST_LINE);
    return 0;
}

}  // namespace cad::desktop
