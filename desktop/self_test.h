// The self-test of the canvas camera: seven fixed checks, one JSON line on success.
#pragma once

#include <string_view>

#include "desktop/canvas/camera.h"

namespace cad::desktop {

// The camera operations the self-test exercises; tests inject faulty ones.
struct CameraOperations {
    bool (*fit_rect)(Camera&, double, double, double, double, double, double, double, double,
                     double) = camera_fit_rect;
    void (*zoom_at)(Camera&, double, double, double) = camera_zoom_at;
    bool (*zoom_to_screen_rect)(Camera&, double, double, double, double) = camera_zoom_to_screen_rect;
};

inline constexpr std::string_view SELF_TEST_LINE =
    "{\"passed\":true,\"viewport_tests\":7,\"drawing_loaded\":false}\n";

// 0 when every check passes, else the number (1 to 7) of the first failing check. Prints nothing.
int run_camera_checks(const CameraOperations& operations);

// Runs the checks with the real camera and, when they pass, writes SELF_TEST_LINE to standard output.
int run_self_test();

// Writes bytes to the process's standard output; false when they were not all written.
bool write_standard_output(std::string_view bytes);

}  // namespace cad::desktop
