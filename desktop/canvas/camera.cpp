/*
 * Does the arithmetic of the view: limits scales and device coordinates, zooms about a point and
 * fits rectangles. Scale is pixels per world unit, the camera's centre is the world point in the
 * middle of the canvas, and world y grows upwards while screen y grows downwards. Both rectangle
 * zooms end in camera_fit_rect, one from a dragged screen rectangle, the other after setting aside
 * room for header, panel and markers. New values are checked before they are stored, so a refused
 * call leaves the camera unchanged.
 */
#include "desktop/canvas/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/layout.h"

namespace cad::desktop {

double clamp_camera_scale(double s) {
    // NaN needs its own test: every comparison with it is false, so it would pass through min and
    // max.
    if (std::isnan(s) || s <= 0.0) return CAMERA_MIN_SCALE;
    return std::max(std::min(s, CAMERA_MAX_SCALE), CAMERA_MIN_SCALE);
}

std::int32_t to_device_coord(double v) {
    if (std::isnan(v)) return 0;
    // Limited before the cast, because converting a double outside the integer's range is
    // undefined. Infinities end at the limit, and halves round away from zero: -2.5 gives -3.
    const double limited = std::clamp(v, -double(DEVICE_COORD_LIMIT), double(DEVICE_COORD_LIMIT));
    return static_cast<std::int32_t>(std::round(limited));
}

std::int32_t truncate_to_device_coord(double v) {
    // Unlike to_device_coord, infinities give 0 here; fractions are dropped towards zero, -2.9 to
    // -2.
    if (!std::isfinite(v)) return 0;
    const double limited = std::clamp(v, -double(DEVICE_COORD_LIMIT), double(DEVICE_COORD_LIMIT));
    return static_cast<std::int32_t>(std::trunc(limited));
}

bool camera_fit_rect(Camera& camera, double x0, double y0, double x1, double y1, double left, double top,
                     double right, double bottom, double fill) {
    for (const double v : {x0, y0, x1, y1, left, top, right, bottom, fill}) {
        if (!std::isfinite(v)) return false;
    }
    if (!(x0 <= x1 && y0 <= y1)) return false;
    if (!(left >= 0.0 && top >= 0.0 && right <= camera.width && bottom <= camera.height)) return false;
    if (!(left < right && top < bottom)) return false;
    if (!(fill > 0.0 && fill <= 1.0)) return false;

    const double world_w = x1 - x0;
    const double world_h = y1 - y0;
    const double screen_w = right - left;
    const double screen_h = bottom - top;

    // A single point has no size to fit and is centred at scale 1.
    double scale = 1.0;
    if (std::max(world_w, world_h) != 0.0) {
        const double inf = std::numeric_limits<double>::infinity();
        // The tighter direction decides: 200 × 50 units in 800 × 600 pixels at fill 0.9 give 3.6
        // and 10.8, so 3.6. A line without width or height gets infinity there and leaves the
        // choice to the other direction.
        const double sx = world_w == 0.0 ? inf : screen_w * fill / world_w;
        const double sy = world_h == 0.0 ? inf : screen_h * fill / world_h;
        scale = clamp_camera_scale(std::min(sx, sy));
        if (!std::isfinite(scale) || !(scale > 0.0)) return false;
    }
    // Shifts the centre when the target area is not the canvas's middle. With width 1000 and an
    // area from 200 to 1000, it moves 100 pixels' worth left, so the content appears around 600.
    const double cx = (x0 + x1) / 2.0 + (camera.width / 2.0 - (left + right) / 2.0) / scale;
    const double cy = (y0 + y1) / 2.0 + ((top + bottom) / 2.0 - camera.height / 2.0) / scale;
    if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
    camera.scale = scale;
    camera.centre_x = cx;
    camera.centre_y = cy;
    return true;
}

// Keeps the world point under (sx, sy) in place. With dx = 200 and scale 1 to 2, the centre moves
// by 200 - 100 = 100 units. The limited scale is used in the shift, so zooming on at a limit does
// not move the view.
void camera_zoom_at(Camera& camera, double factor, double sx, double sy) {
    if (!std::isfinite(factor) || factor <= 0.0) return;
    const double new_scale = clamp_camera_scale(camera.scale * factor);
    const double dx = sx - camera.width / 2.0;
    const double dy = sy - camera.height / 2.0;
    const double cx = camera.centre_x + dx / camera.scale - dx / new_scale;
    const double cy = camera.centre_y - dy / camera.scale + dy / new_scale;
    if (!std::isfinite(cx) || !std::isfinite(cy)) return;
    camera.scale = new_scale;
    camera.centre_x = cx;
    camera.centre_y = cy;
}

bool camera_zoom_to_screen_rect(Camera& camera, double x0, double y0, double x1, double y1) {
    // Drags under 5 pixels in either direction are refused; the negated form refuses NaN too.
    if (!(std::fabs(x1 - x0) >= 5.0) || !(std::fabs(y1 - y0) >= 5.0)) return false;
    const double wx0 = world_x_of(camera, x0);
    const double wx1 = world_x_of(camera, x1);
    const double wy0 = world_y_of(camera, y0);
    const double wy1 = world_y_of(camera, y1);
    // The corners are sorted because a drag can run any way and y changes direction between screen
    // and world.
    return camera_fit_rect(camera, std::min(wx0, wx1), std::min(wy0, wy1), std::max(wx0, wx1),
                           std::max(wy0, wy1), 0.0, 0.0, camera.width, camera.height, 0.9);
}

std::int32_t header_band_height(std::uint32_t dpi) {
    return mul_div(56, static_cast<std::int32_t>(dpi), 96);
}

namespace {

std::int32_t decimal_digits(std::uint32_t v) {
    std::int32_t digits = 1;
    while (v >= 10) {
        v /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

bool zoom_to_world_rect(Camera& camera, const WorldFitContext& context, double x0, double y0, double x1,
                        double y1, double fill, bool with_markers) {
    for (const double v : {x0, y0, x1, y1}) {
        if (!std::isfinite(v)) return false;
    }
    if (!(x0 <= x1 && y0 <= y1)) return false;
    const auto dpi = static_cast<std::int32_t>(context.dpi);

    ScreenRect area{0.0, double(header_band_height(context.dpi)), double(camera.width),
                    double(camera.height)};

    // Beside the floating panel: the largest free strip that is big enough.
    if (context.panel_visible) {
        // The part of the panel inside the area; if it is empty, the whole area stays in use.
        const ScreenRect cut{std::max(area.left, context.panel.left), std::max(area.top, context.panel.top),
                             std::min(area.right, context.panel.right),
                             std::min(area.bottom, context.panel.bottom)};
        if (cut.left < cut.right && cut.top < cut.bottom) {
            // Full strips left, right, above and below the panel; they overlap at the corners, as
            // only one is chosen. If none is big enough, the fit uses the area under the panel as
            // well.
            const ScreenRect candidates[4] = {
                {area.left, area.top, cut.left, area.bottom},
                {cut.right, area.top, area.right, area.bottom},
                {area.left, area.top, area.right, cut.top},
                {area.left, cut.bottom, area.right, area.bottom},
            };
            const double min_w = mul_div(200, dpi, 96);
            const double min_h = mul_div(160, dpi, 96);
            double best_area = -1.0;
            const ScreenRect* best = nullptr;
            for (const auto& c : candidates) {
                const double w = c.right - c.left;
                const double h = c.bottom - c.top;
                if (w >= min_w && h >= min_h && w * h > best_area) {
                    best_area = w * h;
                    best = &c;
                }
            }
            if (best != nullptr) area = *best;
        }
    }

    std::int32_t margin = mul_div(16, dpi, 96);
    for (const double factor : context.highlight_widths) {
        const double u = context.route_line_width * factor * context.dpi / 1920.0;
        // The upper bound keeps the cast to a 32-bit integer in range.
        if (std::isfinite(u) && u > 0.0 && u < 1e9) {
            // The widest highlight decides: at 96 dpi, u = 20.3 gives 2 + 21 = 23 in place of 16.
            margin = std::max(margin, mul_div(2, dpi, 96) + static_cast<std::int32_t>(std::ceil(u)));
        }
    }
    double ml = margin;
    double mt = margin;
    double mr = margin;
    double mb = margin;
    if (with_markers) {
        // Percent times dpi, hence the division by 9600 = 100 × 96: at 100 percent and 96 dpi the
        // numbers below are pixels. A total of 120 has three digits and adds 8 × 3 + 57 = 81 on
        // the right.
        const std::int32_t pd = context.marker_size_percent * dpi;
        const std::int32_t digits = decimal_digits(std::max<std::uint32_t>(1, context.search_total));
        ml += mul_div(10, pd, 9600);
        mt += mul_div(44, pd, 9600);
        mr += mul_div(8 * digits + 57, pd, 9600);
        mb += mul_div(10, pd, 9600);
    }
    // If the margins use up the area, camera_fit_rect refuses it and returns false.
    return camera_fit_rect(camera, x0, y0, x1, y1, area.left + ml, area.top + mt, area.right - mr,
                           area.bottom - mb, fill);
}

}  // namespace cad::desktop
