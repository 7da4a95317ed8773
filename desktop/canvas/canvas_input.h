// Input state of the canvas: the tools in progress and the points they track.
#pragma once

#include <cmath>
#include <cstdint>

namespace cad::desktop {

struct CanvasPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct CanvasInput {
    bool panning = false;
    bool zoom_box_dragging = false;
    CanvasPoint press_point;
    CanvasPoint zoom_box_start;
    CanvasPoint zoom_box_end;
    CanvasPoint cursor_point;
};

// The zoom factor of a wheel turn: 1.3 per notch of 120.
inline double wheel_zoom_factor(int delta) {
    return std::pow(1.3, delta / 120.0);
}

}  // namespace cad::desktop
