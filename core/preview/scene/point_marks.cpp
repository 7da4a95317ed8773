#include "core/preview/scene/point_marks.h"

#include <algorithm>
#include <cmath>

#include "core/preview/scene/line_work.h"

namespace cad {

namespace {

constexpr double POINT_FULL_TURN = 6.283185307179586;
// A dot's length relative to the larger magnitude of its coordinates (at least 1): far above the
// spacing of doubles, far below anything the eye tells from a dot.
constexpr double DOT_LENGTH_SHARE = 1e-12;

// The mode with its unused bits cleared: a negative mode is 0.
std::int32_t point_mode_of(std::int32_t pdmode) {
    return pdmode < 0 ? 0 : (pdmode & 0x7F);
}

}  // namespace

double point_reference_height(const Document& document) {
    if (const std::optional<HeaderClip> header = header_clip_of(document)) return header->y1 - header->y0;
    const double limits = document.header.limmax.y - document.header.limmin.y;
    if (std::isfinite(limits) && limits > 0.0 && limits < 1e15) return limits;
    return POINT_DEFAULT_DRAWING_HEIGHT;
}

double point_mark_size(const Document& document) {
    const double size = document.header.pdsize;
    if (size > 0.0) return size;
    const double share = size < 0.0 ? -size / 100.0 : POINT_DEFAULT_SHARE;
    return share * point_reference_height(document);
}

std::uint64_t point_mark_segments(std::int32_t mode) {
    const std::int32_t m = point_mode_of(mode);
    const std::int32_t shape = m & 31;
    std::uint64_t count = shape == 1 ? 0 : (shape == 2 || shape == 3) ? 2 : 1;
    if ((m & 32) != 0) count += POINT_CIRCLE_PIECES;
    if ((m & 64) != 0) count += 4;
    return count;
}

void emit_point_mark(DisplayScene& scene, const SceneTransform& t, const Point& point) {
    const std::int32_t mode = scene.document != nullptr ? point_mode_of(scene.document->header.pdmode) : 0;
    const double x = point.location.x;
    const double y = point.location.y;
    const std::int32_t shape = (mode & 31) > 4 ? 0 : (mode & 31);
    if (shape == 0) {
        // 1. The dot, in world coordinates, so that its length stays the least that shows.
        const double cx = t.map_x(x, y);
        const double cy = t.map_y(x, y);
        const double reach = DOT_LENGTH_SHARE * std::max({1.0, std::fabs(cx), std::fabs(cy)});
        // The dot's length is no size of the drawing: the extents take its point alone, so that a
        // drawing of one point has extents of no size (see `widen_zero_size_extents`).
        const SceneExtents drawn = scene.drawn;
        const SceneExtents content = scene.content;
        const std::size_t before = scene.segments.size();
        emit_scene_segment(scene, SceneTransform{}, cx, cy, cx + reach, cy, 0.0);
        if (scene.segments.size() > before) {
            scene.drawn = drawn;
            scene.content = content;
            scene.drawn.grow(cx, cy);
            scene.content.grow(cx, cy);
        }
    }
    if (shape == 1 && (mode & 96) == 0) return;
    // 2. The marks, in the point's own frame: centred on it, turned by its x-axis angle.
    const double size = scene.document != nullptr ? point_mark_size(*scene.document) : 1.0;
    const double h = size / 2.0;
    const double angle = std::isfinite(point.x_axis_angle) ? point.x_axis_angle : 0.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const SceneTransform frame = scene_transform_after(t, SceneTransform{c, s, -s, c, x, y});
    switch (shape) {
        case 2:
            emit_scene_segment(scene, frame, -h, 0.0, h, 0.0, 0.0);
            emit_scene_segment(scene, frame, 0.0, -h, 0.0, h, 0.0);
            break;
        case 3:
            emit_scene_segment(scene, frame, -h, -h, h, h, 0.0);
            emit_scene_segment(scene, frame, -h, h, h, -h, 0.0);
            break;
        case 4:
            emit_scene_segment(scene, frame, 0.0, 0.0, 0.0, h, 0.0);
            break;
        default:
            break;
    }
    if ((mode & 32) != 0) emit_arc(scene, frame, 0.0, POINT_FULL_TURN, POINT_CIRCLE_PIECES, 0.0, 0.0, h);
    if ((mode & 64) != 0) {
        emit_scene_segment(scene, frame, -h, -h, h, -h, 0.0);
        emit_scene_segment(scene, frame, h, -h, h, h, 0.0);
        emit_scene_segment(scene, frame, h, h, -h, h, 0.0);
        emit_scene_segment(scene, frame, -h, h, -h, -h, 0.0);
    }
}

}  // namespace cad
