// The canvas camera: centre, scale and canvas size, the transforms and the operations that set it.
#pragma once

#include <cstdint>
#include <span>

namespace cad::desktop {

struct Camera {
    double centre_x = 0.0;
    double centre_y = 0.0;
    double scale = 1.0;  // pixels per drawing unit
    std::int32_t width = 1;
    std::int32_t height = 1;
};

constexpr double CAMERA_MIN_SCALE = 0x1p-1006;
constexpr double CAMERA_MAX_SCALE = 0x1p1008;
constexpr std::int32_t DEVICE_COORD_LIMIT = 32700;

double clamp_camera_scale(double s);

inline double screen_x_of(const Camera& c, double x) {
    return c.width * 0.5 + (x - c.centre_x) * c.scale;
}
inline double screen_y_of(const Camera& c, double y) {
    return c.height * 0.5 - (y - c.centre_y) * c.scale;
}
inline double world_x_of(const Camera& c, double sx) {
    return (sx - c.width * 0.5) / c.scale + c.centre_x;
}
inline double world_y_of(const Camera& c, double sy) {
    return c.centre_y - (sy - c.height * 0.5) / c.scale;
}

// Limits a screen value to the GDI range and rounds halves away from zero (NaN gives 0).
std::int32_t to_device_coord(double v);
// 0 for a non-finite value; else limited to the GDI range and truncated toward zero.
std::int32_t truncate_to_device_coord(double v);

bool camera_fit_rect(Camera& camera, double x0, double y0, double x1, double y1, double left, double top,
                     double right, double bottom, double fill);
void camera_zoom_at(Camera& camera, double factor, double sx, double sy);
bool camera_zoom_to_screen_rect(Camera& camera, double x0, double y0, double x1, double y1);

struct ScreenRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// What zoom_to_world_rect needs of the window around the camera.
struct WorldFitContext {
    std::uint32_t dpi = 96;
    bool panel_visible = false;                // the floating search window is shown
    ScreenRect panel;                          // its rectangle in canvas client coordinates
    std::span<const double> highlight_widths;  // width factors of the highlight lines of the selection
    std::int32_t route_line_width = 10;
    std::int32_t marker_size_percent = 100;
    std::uint32_t search_total = 0;
};

// Fits a world rectangle into the canvas below the header band, beside the floating panel, with margins
// (and room for marker flags when asked).
bool zoom_to_world_rect(Camera& camera, const WorldFitContext& context, double x0, double y0, double x1,
                        double y1, double fill, bool with_markers);

// Height of the header band at a DPI.
std::int32_t header_band_height(std::uint32_t dpi);

}  // namespace cad::desktop
