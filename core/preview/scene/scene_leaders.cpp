// LEADER and MULTILEADER in the scene (declared in scene_annotations.h).

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "core/geometry/ocs_frame.h"
#include "core/platform/unicode.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/scene_annotations.h"
#include "core/preview/scene/scene_walk.h"
#include "core/shape/annotation_placement.h"

namespace cad {

namespace {

// A closed filled arrowhead is as wide as a third of its length.
constexpr double ARROWHEAD_HALF_WIDTH = 1.0 / 6.0;
// Points closer than this to the arrowhead's tip do not give it a direction.
constexpr double LEADER_POINT_TOLERANCE = 1e-12;

// The dimension variables a leader's arrowhead is drawn with.
struct LeaderArrowStyle {
    double size = 0.18;  // DIMASZ
    double scale = 1.0;  // DIMSCALE
    Handle block = 0;    // DIMLDRBLK, the arrow block's record; 0 for the closed filled arrowhead
};

// The overrides a leader keeps in its extended data: application "ACAD", the text "DSTYLE", then
// between "{" and "}" pairs of a dimension variable's group code and its value.
void apply_dimension_style_overrides(const EntityCommon& common, LeaderArrowStyle& style) {
    if (!common.extras.stored() || common.extras->extended_data.empty()) return;
    const ExtendedData data = common.extras->extended_data.unpack();
    for (const XDataApplication& application : data.applications) {
        if (!platform::eq_ignore_ascii_case(application.name, "ACAD")) continue;
        const std::vector<XDataItem>& items = application.items;
        std::size_t i = 0;
        while (i < items.size() && !(items[i].kind == XDataItemKind::Text && items[i].as_text() != nullptr &&
                                     platform::eq_ignore_ascii_case(*items[i].as_text(), "DSTYLE"))) {
            ++i;
        }
        for (++i; i < items.size(); ++i) {
            const XDataItem& item = items[i];
            if (item.kind == XDataItemKind::ControlString) {
                if (item.as_text() != nullptr && *item.as_text() == "}") break;
                continue;
            }
            const std::int16_t* code = item.as_int16();
            if (code == nullptr || i + 1 >= items.size()) continue;
            const XDataItem& value = items[++i];
            if (*code == 40 && value.as_double() != nullptr) style.scale = *value.as_double();
            if (*code == 41 && value.as_double() != nullptr) style.size = *value.as_double();
            if (*code == 341 && value.as_handle() != nullptr) style.block = *value.as_handle();
        }
    }
}

LeaderArrowStyle leader_arrow_style(const DisplayScene& scene, const Leader& leader) {
    LeaderArrowStyle style;
    if (scene.document != nullptr) {
        if (const DimStyleRecord* record = scene.document->dim_styles.find(leader.dimension_style)) {
            style.size = record->dimasz;
            style.scale = record->dimscale;
            style.block = record->dimldrblk_handle;
        }
    }
    apply_dimension_style_overrides(leader.common, style);
    return style;
}

// The first point after the first that lies apart from it; none when all coincide.
std::optional<Point3> first_point_apart(std::span<const Point3> points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (vector3_length(points[i] - points[0]) > LEADER_POINT_TOLERANCE) return points[i];
    }
    return std::nullopt;
}

// How much a leader drawn at `depth` was scaled along its first segment: 1 for a leader of the
// drawing itself; for a copy inside a placed block, its first segment against the block's own
// leader's.
double leader_copy_scale(const DisplayScene& scene, const Leader& leader, std::uint64_t depth) {
    if (depth == 0 || scene.document == nullptr) return 1.0;
    const Entity* source = entity_by_handle(*scene.document, leader.common.handle);
    const Leader* original = source != nullptr ? std::get_if<Leader>(&source->as_variant()) : nullptr;
    if (original == nullptr || original->vertices.size() != leader.vertices.size()) return 1.0;
    for (std::size_t i = 1; i < leader.vertices.size(); ++i) {
        const double own = vector3_length(original->vertices[i] - original->vertices[0]);
        if (!(own > LEADER_POINT_TOLERANCE)) continue;
        const double ratio = vector3_length(leader.vertices[i] - leader.vertices[0]) / own;
        return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
    }
    return 1.0;
}

// The angle of a world direction in the plane of `normal`, from the plane's X axis.
double leader_angle_in_plane(const Vector3& direction, const Vector3& normal) {
    const OcsFrame frame = ocs_frame_from_normal(normal);
    const double x = vector3_dot(direction, frame.x_axis());
    const double y = vector3_dot(direction, frame.y_axis());
    return std::isfinite(x) && std::isfinite(y) && (x != 0.0 || y != 0.0) ? std::atan2(y, x) : 0.0;
}

Vector3 leader_plane_normal(const Vector3& normal) {
    const double length = vector3_length(normal);
    return std::isfinite(length) && length > 0.0 ? normal / length : Vector3{0.0, 0.0, 1.0};
}

// The line through `points`: straight pieces, or the cubic through them when `curved` (a curve of
// more than LEADER_SPLINE_MAX_POINTS points is drawn straight).
void emit_leader_path(DisplayScene& scene, const SceneTransform& transform, std::span<const Point3> points,
                      bool curved) {
    if (points.size() < 2) return;
    if (curved && points.size() >= 3 && points.size() <= LEADER_SPLINE_MAX_POINTS) {
        Spline curve;
        curve.degree = 3;
        curve.fit_points.assign(points.begin(), points.end());
        emit_spline(scene, transform, curve);
        return;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        emit_scene_segment(scene, transform, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, 0.0);
    }
}

// The arrowhead of a leader line whose tip is `tip` and whose line goes on to `toward`, `size`
// long: the arrow block turned to point at the tip and scaled by the size, or without one a closed
// filled triangle. The block is placed as a reference carrying `common` in the colour `colour`.
void emit_leader_arrowhead(DisplayScene& scene, const SceneTransform& transform, const EntityCommon& common,
                           const EntityColor& colour, const Vector3& normal, const Point3& tip,
                           const Point3& toward, double size, const BlockRecord* block, std::uint64_t depth) {
    if (!std::isfinite(size) || !(size > 0.0)) return;
    const Vector3 plane = leader_plane_normal(normal);
    if (block != nullptr) {
        Insert placement;
        placement.common = common;
        placement.common.color = colour;
        placement.block_name = block->name;
        placement.normal = plane;
        placement.insertion = wcs_to_ocs(ocs_frame_from_normal(plane), tip);
        placement.rotation = leader_angle_in_plane(tip - toward, plane);
        placement.scale_x = size;
        placement.scale_y = size;
        placement.scale_z = size;
        expand_block_placement(scene, placement, transform, depth);
        return;
    }
    const Vector3 along = toward - tip;
    const double length = vector3_length(along);
    if (!(length > LEADER_POINT_TOLERANCE)) return;
    const Vector3 u = along / length;
    const Vector3 across = vector3_cross(plane, u);
    const Point3 base = tip + size * u;
    const Point3 corners[3] = {tip, base + (ARROWHEAD_HALF_WIDTH * size) * across,
                               base - (ARROWHEAD_HALF_WIDTH * size) * across};
    emit_scene_polygon_fill(scene, transform, corners, 3);
}

// The colour value a part of an entity on `layer_name` draws with.
std::uint32_t part_colour(const DisplayScene& scene, const EntityColor& colour,
                          const std::string& layer_name) {
    const LayerRecord* layer = scene.document != nullptr ? scene.document->layers.find(layer_name) : nullptr;
    return entity_colour(colour, layer != nullptr ? layer_colour(layer->color) : 0xFFFFFF);
}

// The start of the hook line a leader record of a DWG file leaves implicit (its DXF form lists it
// among the vertices): a straight leader with an annotation (types 0 to 2) whose last segment does
// not run along its horizontal direction ends in a hook `length` long along that direction, or
// against it as its hook-line flag says. None for any other leader.
std::optional<Point3> implicit_hook_start(const Leader& leader, double length) {
    const std::vector<Point3>& points = leader.vertices;
    if (!leader.details.stored() || leader.is_spline || leader.value_73 > 2 || points.size() < 2)
        return std::nullopt;
    if (!std::isfinite(length) || !(length > 0.0)) return std::nullopt;
    const Vector3 plane = leader_plane_normal(leader.normal);
    const Vector3 horizontal =
        leader.horizontal_direction - vector3_dot(leader.horizontal_direction, plane) * plane;
    const double horizontal_length = vector3_length(horizontal);
    const Vector3 last = points.back() - points[points.size() - 2];
    const double last_length = vector3_length(last);
    if (!(horizontal_length > LEADER_POINT_TOLERANCE) || !(last_length > LEADER_POINT_TOLERANCE))
        return std::nullopt;
    const Vector3 h = horizontal / horizontal_length;
    if (vector3_length(vector3_cross(last / last_length, h)) < 1e-9) return std::nullopt;
    return points.back() + (leader.hookline_direction ? length : -length) * h;
}

}  // namespace

void emit_leader(DisplayScene& scene, const SceneTransform& transform, const Leader& leader,
                 std::uint64_t depth) {
    // 1. The arrowhead's size, DIMASZ times DIMSCALE, which the hook line's length is too.
    const LeaderArrowStyle style = leader_arrow_style(scene, leader);
    const double scale = std::isfinite(style.scale) && style.scale > 0.0 ? style.scale : 1.0;
    const double size = std::fabs(style.size) * scale * leader_copy_scale(scene, leader, depth);
    // 2. The line through the vertices, with the hook line a DWG record leaves implicit.
    std::span<const Point3> points = leader.vertices;
    std::vector<Point3> hooked;
    if (const std::optional<Point3> hook = implicit_hook_start(leader, size)) {
        hooked.assign(points.begin(), points.end() - 1);
        hooked.push_back(*hook);
        hooked.push_back(points.back());
        points = hooked;
    }
    emit_leader_path(scene, transform, points, leader.is_spline);
    // 3. The arrowhead at the first vertex, along the first segment drawn.
    if (!leader.has_arrowhead || points.size() < 2) return;
    const std::optional<Point3> toward = first_point_apart(points);
    if (!toward) return;
    emit_leader_arrowhead(scene, transform, leader.common, leader.common.color, leader.normal, points[0],
                          *toward, size, scene_block_by_handle(scene, style.block), depth);
}

void emit_multileader(DisplayScene& scene, const SceneTransform& transform, const MultiLeader& multileader,
                      std::uint64_t depth) {
    const MLeaderContext& context = *multileader.context;
    const std::uint32_t saved_colour = scene.colour;
    const EntityColor line_colour =
        multileader_part_colour(multileader.leader_line_color, multileader.common.color);
    const Vector3 plane = leader_plane_normal(context.text_normal);
    const bool lines_shown = multileader.leader_type != 0;
    const std::optional<Handle> own_arrow = multileader.references->arrowhead_handle;
    std::vector<Point3> points;
    // 1. Each leader: its lines with their arrowheads, then its dogleg.
    for (const MLeaderRoot& root : context.roots) {
        if (scene.expansion_budget == 0) break;
        --scene.expansion_budget;
        for (const MLeaderLine& line : root.lines) {
            if (!lines_shown || scene.expansion_budget == 0) break;
            --scene.expansion_budget;
            if (line.path_type == 0) continue;
            const EntityColor part = multileader_part_colour(line.color, line_colour);
            scene.colour = part_colour(scene, part, multileader.common.layer);
            points.assign(line.vertices.begin(), line.vertices.end());
            if (root.has_connection_point) points.push_back(root.connection_point);
            emit_leader_path(scene, transform, points, multileader.leader_type == 2 || line.path_type == 2);
            const std::optional<Point3> toward = first_point_apart(points);
            if (!toward) continue;
            const std::optional<Handle> arrow = line.arrowhead_handle ? line.arrowhead_handle : own_arrow;
            emit_leader_arrowhead(scene, transform, multileader.common, part, plane, points[0], *toward,
                                  context.arrowhead_size, scene_block_by_handle(scene, arrow.value_or(0)),
                                  depth);
        }
        if (lines_shown && multileader.enable_landing && multileader.enable_dogleg && root.has_direction &&
            root.landing_distance != 0.0) {
            scene.colour = part_colour(scene, line_colour, multileader.common.layer);
            const Point3& start = root.connection_point;
            const Point3 end = start + root.landing_distance * root.direction;
            emit_scene_segment(scene, transform, start.x, start.y, end.x, end.y, 0.0);
        }
    }
    scene.colour = saved_colour;
    // 2. The content: the text, one level down as a block's would be, or the block.
    if (std::optional<MText> text = multileader_text(multileader)) {
        const std::optional<Handle> style_handle =
            context.text_style_handle ? context.text_style_handle : multileader.references->text_style_handle;
        if (const TextStyleRecord* style = scene_text_style_by_handle(scene, style_handle.value_or(0)))
            text->style = style->name;
        const Entity entity{std::move(*text)};
        emit_scene_entity(scene, entity, transform, depth + 1);
    }
    if (const std::optional<Handle> handle = multileader_block_handle(multileader)) {
        if (const BlockRecord* block = scene_block_by_handle(scene, *handle))
            expand_block_placement(scene, multileader_block_reference(multileader, block->name), transform,
                                   depth);
    }
}

}  // namespace cad
