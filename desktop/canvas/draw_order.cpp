/*
 * Splits the visible indexes into the phases between masks and works out which piece of an
 * infinite line to draw and where its pattern stands. phase_indexes is called once per phase with
 * rising bounds, and `next` carries the position from call to call.
 */
#include "desktop/canvas/draw_order.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cad::desktop {

std::span<const std::uint32_t> phase_indexes(std::span<const std::uint32_t> visible, std::size_t& next,
                                             std::uint64_t bound) {
    // With visible 2, 5, 9, 12, `next` 0 and bound 9 the result is 2, 5 and `next` becomes 2.
    const std::size_t first = std::min(next, visible.size());
    std::size_t end = first;
    while (end < visible.size() && visible[end] < bound)
        ++end;
    next = end;
    return visible.subspan(first, end - first);
}

bool infinite_line_on_screen(const Camera& camera, const SceneInfiniteLine& line, const ClipBox& clip,
                             std::int32_t pen_width, InfiniteLineOnScreen& out) {
    if (!clip.valid || !std::isfinite(line.x) || !std::isfinite(line.y) || !std::isfinite(line.dx) ||
        !std::isfinite(line.dy) || !std::isfinite(camera.scale) || !(camera.scale > 0.0))
        return false;
    // With a direction of length 1, distances along the line are world units.
    const double length = std::hypot(line.dx, line.dy);
    if (!std::isfinite(length) || !(length > 0.0)) return false;
    const double dx = line.dx / length;
    const double dy = line.dy / length;
    // 1. The point of the line nearest the view's centre (a ray's base point when the centre lies
    // behind it), and a reach from it that covers the canvas and the pen whatever the direction.
    double along = (camera.centre_x - line.x) * dx + (camera.centre_y - line.y) * dy;
    if (!std::isfinite(along)) return false;
    if (line.ray != 0 && along < 0.0) along = 0.0;
    const double px = line.x + along * dx;
    const double py = line.y + along * dy;
    // If the line crosses the canvas, its nearest point and any visible point each lie within half
    // a diagonal of the centre, so a full diagonal reaches far enough.
    const double pixels = std::hypot(static_cast<double>(std::max({camera.width, clip.right, 1})),
                                     static_cast<double>(std::max({camera.height, clip.bottom, 1}))) +
                          std::abs(pen_width) + 2.0;
    const double reach = pixels / camera.scale;
    // A ray whose nearest point is 3 units from its base goes back 3 at most, and `start` is then
    // 0.
    const double back = line.ray != 0 ? std::min(along, reach) : reach;
    // 2. That piece on screen, kept when some of it lies within the clip box.
    out.x1 = screen_x_of(camera, px - back * dx);
    out.y1 = screen_y_of(camera, py - back * dy);
    out.x2 = screen_x_of(camera, px + reach * dx);
    out.y2 = screen_y_of(camera, py + reach * dy);
    out.start = along - back;
    if (!std::isfinite(out.x1) || !std::isfinite(out.y1) || !std::isfinite(out.x2) ||
        !std::isfinite(out.y2) || !std::isfinite(out.start))
        return false;
    // The test runs on copies, so `out` keeps the unclipped piece that `start` belongs to.
    double x1 = out.x1;
    double y1 = out.y1;
    double x2 = out.x2;
    double y2 = out.y2;
    return clip_segment(clip, x1, y1, x2, y2, pen_width);
}

double pattern_phase_at(double start, double period) {
    if (!std::isfinite(start) || !std::isfinite(period) || !(period > 0.0)) return 0.0;
    // fmod keeps the sign of `start`: -3 with period 10 gives -3, then 7.
    double phase = std::fmod(start, period);
    if (phase < 0.0) phase += period;
    // A tiny negative remainder plus the period can round to the period itself, which counts as 0.
    return phase >= 0.0 && phase < period ? phase : 0.0;
}

}  // namespace cad::desktop
