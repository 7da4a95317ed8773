/*
 * Turns colours, line widths and segment ends into values a renderer can draw with, and throttles
 * progress reports. The width functions settle non-finite or oversized values before converting to
 * integers, so no cast overflows. Line weights go through the millimetre conversion, which holds
 * the shared limits. Only the progress counter keeps state between calls.
 */
#include "desktop/canvas/render_rules.h"

#include <algorithm>
#include <cmath>

namespace cad::desktop {

std::uint32_t canvas_colour(std::uint32_t colour, bool light_canvas) {
    colour &= 0xffffffu;
    if (!light_canvas) return colour;
    const std::uint32_t sum = (colour & 0xffu) + ((colour >> 8) & 0xffu) + ((colour >> 16) & 0xffu);
    return sum >= 661 ? LIGHT_CANVAS_INK : colour;
}

std::int32_t segment_pen_width(double width, double scale) {
    // Written as a negation so that a NaN width also gives the thinnest pen.
    if (!(width > 0.0)) return 1;
    const double p = std::fabs(width * scale);
    if (!std::isfinite(p) || p >= 128.0) return 128;
    return std::max(static_cast<std::int32_t>(p + 0.5), 1);
}

std::int32_t line_weight_pixels(std::int32_t weight, std::uint32_t dpi) {
    const std::int32_t w = weight < 0 ? DEFAULT_LINE_WEIGHT : std::min(weight, MAX_LINE_WEIGHT);
    // At 96 DPI, weight 211 gives 2.11 / 25.4 * 96 = 7.97, so 8 pixels; the default 25 gives 0.94,
    // so 1.
    return millimetre_pixels(w / 100.0, dpi);
}

std::int32_t millimetre_pixels(double mm, std::uint32_t dpi) {
    const double pixels = mm / 25.4 * std::min<std::uint32_t>(dpi, 9600);
    if (!(pixels >= 1.0)) return 1;
    if (!(pixels < MAX_PEN_PIXELS)) return MAX_PEN_PIXELS;
    return std::max(static_cast<std::int32_t>(pixels + 0.5), 1);
}

bool DrawProgress::advance(std::uint64_t count) {
    if (stopped_) return false;
    done_ += count;
    if (done_ < next_ask_) return true;
    // Moves to the next multiple of the step past the count: with step 100, the first ask at 1
    // sets 100, and a jump to 250 asks once and sets 300.
    next_ask_ = (done_ / step_ + 1) * step_;
    const auto per_mille = static_cast<std::uint32_t>(std::min<std::uint64_t>(1000, done_ * 1000 / total_));
    stopped_ = report_ != nullptr && report_(context_, per_mille);
    return !stopped_;
}

bool clip_segment(const ClipBox& clip, double& x1, double& y1, double& x2, double& y2,
                  std::int32_t pen_width) {
    const double h = std::max(pen_width, 1) / 2.0;
    const double range_low[2] = {clip.left - h, clip.top - h};
    // Right and bottom are exclusive: 0 to 100 with a 1-pixel pen accepts -0.5 to 99.5.
    const double range_high[2] = {clip.right - 1 + h, clip.bottom - 1 + h};
    const auto inside = [&](double x, double y) {
        return x >= range_low[0] && x <= range_high[0] && y >= range_low[1] && y <= range_high[1];
    };
    if (inside(x1, y1) && inside(x2, y2)) return true;

    double dx = x2 - x1;
    double dy = y2 - y1;
    // The difference of two huge finite ends can overflow; dividing by the largest magnitude first
    // keeps the ratio, which is all the slope needs.
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        const double m = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
        if (!std::isfinite(m) || m == 0.0) return false;
        dx = x2 / m - x1 / m;
        dy = y2 / m - y1 / m;
    }
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    if (dx == 0.0 && dy == 0.0) return false;

    // Axis 0 is x, 1 is y; the major axis carries the larger change.
    const int major = std::fabs(dx) >= std::fabs(dy) ? 0 : 1;
    const int minor = 1 - major;
    const double p1[2] = {x1, y1};
    const double p2[2] = {x2, y2};
    // Dividing by the larger change keeps the slope within -1 to 1 and the divisor non-zero.
    const double slope = (major == 0 ? dy : dx) / (major == 0 ? dx : dy);
    const double intercept = std::fma(-slope, p1[major], p1[minor]);

    double a = std::max(std::min(p1[major], p2[major]), range_low[major]);
    double b = std::min(std::max(p1[major], p2[major]), range_high[major]);
    if (!(a <= b)) return false;

    double minor_a = std::fma(slope, a, intercept);
    double minor_b = std::fma(slope, b, intercept);
    const double low = range_low[minor];
    const double high = range_high[minor];
    // A zero slope outside the range ends here, so onto_range never divides by zero.
    if ((minor_a < low && minor_b < low) || (minor_a > high && minor_b > high)) return false;
    const auto onto_range = [&](double& major_value, double& minor_value) {
        if (minor_value < low) {
            minor_value = low;
            major_value = (low - intercept) / slope;
        } else if (minor_value > high) {
            minor_value = high;
            major_value = (high - intercept) / slope;
        }
    };
    onto_range(a, minor_a);
    onto_range(b, minor_b);
    // The caller's ends are still untouched here, so a false result leaves them as they were.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(minor_a) || !std::isfinite(minor_b) || a > b)
        return false;

    // a and b run along the major axis upwards; the first end is the one nearer p1.
    double first[2];
    double second[2];
    const bool forward = p1[major] <= p2[major];
    first[major] = forward ? a : b;
    first[minor] = forward ? minor_a : minor_b;
    second[major] = forward ? b : a;
    second[minor] = forward ? minor_b : minor_a;
    x1 = first[0];
    y1 = first[1];
    x2 = second[0];
    y2 = second[1];
    return true;
}

}  // namespace cad::desktop
