/*
 * Rays and two-way lines have no finite extent, so the scene keeps each as a mapped base point and
 * a unit direction, and a separate step cuts one to a segment inside a given box. When nothing
 * else has given the scene finite extents, a box is built around the base points instead. That
 * fitting reads the kept lines, so it has to follow the keeping; the clipping uses no scene state.
 */
#include "core/preview/scene/infinite_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/preview/scene/line_work.h"

namespace cad {

namespace {

// Narrows [t0, t1] to the parameters where `p + t·d` lies within [low, high] on one axis; false
// when no parameter does.
bool narrow_to_slab(double p, double d, double low, double high, double& t0, double& t1) {
    // A line parallel to this axis is inside for every t or for none; dividing would give NaN for
    // a point on a bound.
    if (d == 0.0) return p >= low && p <= high;
    double a = (low - p) / d;
    double b = (high - p) / d;
    // A negative d meets the high bound first: p = 10, d = -1 and bounds 0 to 4 give 10 and 6,
    // swapped to 6 and 10.
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
}

// The box of the base points, grown on every side by the larger of INFINITE_LINE_LONE_REACH, the
// spread of the points and a millionth of their magnitude.
SceneExtents lone_lines_box(const std::vector<SceneInfiniteLine>& lines) {
    SceneExtents box;
    for (const SceneInfiniteLine& line : lines)
        box.grow(line.x, line.y);
    const double spread = std::max(box.max_x - box.min_x, box.max_y - box.min_y);
    const double magnitude =
        std::max({std::fabs(box.min_x), std::fabs(box.max_x), std::fabs(box.min_y), std::fabs(box.max_y)});
    // A single base point has zero spread, and at 1e12 a small fixed reach could vanish in
    // rounding; the last term gives at least 1e6 there.
    const double reach = std::max({INFINITE_LINE_LONE_REACH, spread, 1e-6 * magnitude});
    return SceneExtents{box.min_x - reach, box.min_y - reach, box.max_x + reach, box.max_y + reach};
}

}  // namespace

void keep_infinite_line(DisplayScene& scene, const SceneTransform& t, const RayLine& line, bool ray) {
    const double x = t.map_x(line.base_point.x, line.base_point.y);
    const double y = t.map_y(line.base_point.x, line.base_point.y);
    // Directions take only the linear part of the transform, without its translation.
    const double dx = t.a * line.direction.x + t.c * line.direction.y;
    const double dy = t.b * line.direction.x + t.d * line.direction.y;
    const double length = std::hypot(dx, dy);
    if (!scene_point_in_range(x, y) || !std::isfinite(length)) {
        ++scene.losses.segments_out_of_range;
        return;
    }
    // A direction that is zero or collapsed by the transform is dropped without counting as a
    // loss.
    if (!(length > 1e-12)) return;
    if (!scene_has_room(scene, sizeof(SceneInfiniteLine))) return;
    SceneInfiniteLine kept{};
    kept.x = x;
    kept.y = y;
    kept.dx = dx / length;
    kept.dy = dy / length;
    kept.colour = scene.colour;
    kept.layer = scene.layer;
    kept.line_weight = scene.line_weight;
    kept.pattern = scene.patterns.current & SCENE_PATTERN_INDEX_MASK;
    kept.ray = ray ? 1u : 0u;
    grow_scene_array(scene.infinite_lines, scene.budget_bytes);
    scene.infinite_lines.push_back(kept);
}

std::optional<ClippedLine> clip_infinite_line(double x, double y, double dx, double dy, bool ray,
                                              const SceneExtents& box) {
    if (!box.all_finite() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) ||
        !std::isfinite(dy)) {
        return std::nullopt;
    }
    double t0 = ray ? 0.0 : -std::numeric_limits<double>::infinity();
    double t1 = std::numeric_limits<double>::infinity();
    // A ray from (-5, 5) along (1, 0) in a box from 0 to 10 gets t 5 to 15. A zero direction
    // leaves t1 infinite and is rejected, as is a mere corner touch.
    if (!narrow_to_slab(x, dx, box.min_x, box.max_x, t0, t1) ||
        !narrow_to_slab(y, dy, box.min_y, box.max_y, t0, t1) || !(t0 < t1) || !std::isfinite(t0) ||
        !std::isfinite(t1)) {
        return std::nullopt;
    }
    ClippedLine s;
    // Rounding in t * d can land just outside the box, so the ends are clamped.
    s.x1 = std::clamp(x + t0 * dx, box.min_x, box.max_x);
    s.y1 = std::clamp(y + t0 * dy, box.min_y, box.max_y);
    s.x2 = std::clamp(x + t1 * dx, box.min_x, box.max_x);
    s.y2 = std::clamp(y + t1 * dy, box.min_y, box.max_y);
    if (s.x1 == s.x2 && s.y1 == s.y2) return std::nullopt;
    return s;
}

void fit_lone_infinite_lines(DisplayScene& scene) {
    if (scene.infinite_lines.empty() || scene.drawn.all_finite()) return;
    const SceneExtents box = lone_lines_box(scene.infinite_lines);
    scene.drawn.take(box);
    scene.content.take(box);
}

}  // namespace cad
