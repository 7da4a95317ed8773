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
    if (d == 0.0) return p >= low && p <= high;
    double a = (low - p) / d;
    double b = (high - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
}

// The box of the base points, grown on every side by the larger of INFINITE_LINE_LONE_REACH, the
// spread of the points and a millionth of their magnitude.
SceneExtents lone_lines_box(const std::vector<PendingInfiniteLine>& lines) {
    SceneExtents box;
    for (const PendingInfiniteLine& line : lines)
        box.grow(line.x, line.y);
    const double spread = std::max(box.max_x - box.min_x, box.max_y - box.min_y);
    const double magnitude =
        std::max({std::fabs(box.min_x), std::fabs(box.max_x), std::fabs(box.min_y), std::fabs(box.max_y)});
    const double reach = std::max({INFINITE_LINE_LONE_REACH, spread, 1e-6 * magnitude});
    return SceneExtents{box.min_x - reach, box.min_y - reach, box.max_x + reach, box.max_y + reach};
}

bool segment_meets_clip(const SceneClipBox& clip, const ClippedLine& s) {
    return clip.max_x >= std::min(s.x1, s.x2) && clip.max_y >= std::min(s.y1, s.y2) &&
           std::max(s.x1, s.x2) >= clip.min_x && std::max(s.y1, s.y2) >= clip.min_y;
}

// Moves the `places.size()` segments at the end of the array to their places: each goes before the
// segment that was at its place (places ascending, none past the old end).
void move_to_places(SceneSegmentArray& segments, const std::vector<std::size_t>& places) {
    const std::size_t added = places.size();
    if (added == 0) return;
    const std::size_t old_end = segments.size() - added;
    const std::vector<SceneSegment> kept(segments.end() - static_cast<std::ptrdiff_t>(added), segments.end());
    std::size_t write = segments.size();
    std::size_t read = old_end;
    std::size_t next = added;
    while (next > 0) {
        if (read > places[next - 1]) {
            segments[--write] = segments[--read];
        } else {
            segments[--write] = kept[--next];
        }
    }
}

}  // namespace

void keep_infinite_line(DisplayScene& scene, const SceneTransform& t, const RayLine& line, bool ray) {
    const double x = t.map_x(line.base_point.x, line.base_point.y);
    const double y = t.map_y(line.base_point.x, line.base_point.y);
    const double dx = t.a * line.direction.x + t.c * line.direction.y;
    const double dy = t.b * line.direction.x + t.d * line.direction.y;
    const double length = std::hypot(dx, dy);
    if (!scene_point_in_range(x, y) || !std::isfinite(length)) {
        ++scene.losses.segments_out_of_range;
        return;
    }
    if (!(length > 1e-12)) return;
    // Each kept line becomes one segment at most: its room is asked for now.
    if (!scene_has_room(scene, sizeof(SceneSegment) + sizeof(PendingInfiniteLine))) return;
    PendingInfiniteLine kept;
    kept.x = x;
    kept.y = y;
    kept.dx = dx / length;
    kept.dy = dy / length;
    kept.ray = ray;
    kept.colour = scene.colour;
    kept.layer = scene.layer;
    kept.line_weight = scene.line_weight;
    kept.position = scene.segments.size();
    scene.kinds.infinite_lines.push_back(kept);
}

std::optional<ClippedLine> clip_infinite_line(double x, double y, double dx, double dy, bool ray,
                                              const SceneExtents& box) {
    if (!box.all_finite() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) ||
        !std::isfinite(dy)) {
        return std::nullopt;
    }
    double t0 = ray ? 0.0 : -std::numeric_limits<double>::infinity();
    double t1 = std::numeric_limits<double>::infinity();
    if (!narrow_to_slab(x, dx, box.min_x, box.max_x, t0, t1) ||
        !narrow_to_slab(y, dy, box.min_y, box.max_y, t0, t1) || !(t0 < t1) || !std::isfinite(t0) ||
        !std::isfinite(t1)) {
        return std::nullopt;
    }
    ClippedLine s;
    s.x1 = std::clamp(x + t0 * dx, box.min_x, box.max_x);
    s.y1 = std::clamp(y + t0 * dy, box.min_y, box.max_y);
    s.x2 = std::clamp(x + t1 * dx, box.min_x, box.max_x);
    s.y2 = std::clamp(y + t1 * dy, box.min_y, box.max_y);
    if (s.x1 == s.x2 && s.y1 == s.y2) return std::nullopt;
    return s;
}

void emit_kept_infinite_lines(DisplayScene& scene) {
    std::vector<PendingInfiniteLine> lines = std::move(scene.kinds.infinite_lines);
    scene.kinds.infinite_lines = {};
    if (lines.empty()) return;
    // 1. The box: what the walk drew, or the base points' surroundings when it drew nothing.
    const SceneExtents box = scene.drawn.all_finite() ? scene.drawn : lone_lines_box(lines);
    // 2. Places in draw order: records taken back by culling after a line was met leave its place
    // past the end of the array or after a later line's, so each is brought down to those that
    // follow it.
    std::size_t bound = scene.segments.size();
    for (std::size_t i = lines.size(); i-- > 0;) {
        bound = std::min(bound, lines[i].position);
        lines[i].position = bound;
    }
    // 3. Each line's segment at the end of the array, with its own colour, layer row and weight.
    const std::uint32_t saved_colour = scene.colour;
    const std::uint32_t saved_layer = scene.layer;
    const std::int32_t saved_line_weight = scene.line_weight;
    std::vector<std::size_t> places;
    for (const PendingInfiniteLine& line : lines) {
        const std::optional<ClippedLine> s =
            clip_infinite_line(line.x, line.y, line.dx, line.dy, line.ray, box);
        if (!s || (scene.clip_box.present && !segment_meets_clip(scene.clip_box, *s))) continue;
        scene.colour = line.colour;
        scene.layer = line.layer;
        scene.line_weight = line.line_weight;
        const std::size_t before = scene.segments.size();
        emit_scene_segment(scene, SceneTransform{}, s->x1, s->y1, s->x2, s->y2, 0.0);
        if (scene.segments.size() > before) places.push_back(line.position);
    }
    scene.colour = saved_colour;
    scene.layer = saved_layer;
    scene.line_weight = saved_line_weight;
    // 4. Each segment to its place.
    move_to_places(scene.segments, places);
}

}  // namespace cad
