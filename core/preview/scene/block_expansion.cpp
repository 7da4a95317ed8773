#include "core/preview/scene/block_expansion.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/ocs_frame.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/hatch_fill.h"
#include "core/preview/scene/line_patterns.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/proxy_scene.h"
#include "core/preview/scene/scene_annotations.h"
#include "core/preview/scene/scene_curves.h"
#include "core/preview/scene/scene_kinds.h"
#include "core/preview/scene/scene_texts.h"
#include "core/shape/entity_shape.h"
#include "core/shape/insert_transform.h"

namespace cad {

namespace {

constexpr double HALF_TURN = 3.14159265358979323846;

// The determinant of the upper-left 3x3 part.
double linear_determinant(const Matrix4& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
           m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// The inverse transpose of the upper-left 3x3 part applied to `n`: the cofactor matrix times n,
// divided by the determinant (which the caller has checked).
Vector3 inverse_transpose_times(const Matrix4& m, const Vector3& n, double det) {
    const double c00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const double c01 = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    const double c02 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    const double c10 = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
    const double c11 = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    const double c12 = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
    const double c20 = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    const double c21 = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
    const double c22 = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    return Vector3{c00 * n.x + c01 * n.y + c02 * n.z, c10 * n.x + c11 * n.y + c12 * n.z,
                   c20 * n.x + c21 * n.y + c22 * n.z} /
           det;
}

// The normal `n` carried through the matrix. With a (near) singular linear part the normal keeps
// its direction. Arcs reverse it under a mirroring matrix so that they keep running counter-clockwise;
// conics keep the old normal when the mapped one vanishes.
Vector3 mapped_normal(const Matrix4& m, const Vector3& n, bool reverse_when_mirrored,
                      bool keep_when_vanishing) {
    const double det = linear_determinant(m);
    if (!(std::fabs(det) >= 1e-10)) return vector3_normalized(n);
    Vector3 v = inverse_transpose_times(m, n, det);
    const double length = vector3_length(v);
    if (length >= 1e-10) {
        v = v / length;
    } else if (keep_when_vanishing) {
        return n;
    }
    if (reverse_when_mirrored && det < 0.0) v = -v;
    return vector3_normalized(v);
}

// An ELLIPSE record of a circle or an arc (parameters `start` to `end`), in world coordinates.
Ellipse ellipse_of_circle(const EntityCommon& common, const Point3& centre, double radius,
                          const Vector3& normal, double start, double end) {
    const OcsFrame frame = ocs_frame_from_normal(normal);
    Ellipse ellipse;
    ellipse.common = common;
    ellipse.center = ocs_to_wcs(frame, centre);
    ellipse.major_axis = radius * frame.x_axis();
    ellipse.ratio = 1.0;
    ellipse.start_parameter = start;
    ellipse.end_parameter = end;
    ellipse.normal = normal;
    return ellipse;
}

// An ARC under a matrix that scales x and y evenly: still an arc, in the object coordinates of its
// new normal.
Arc transform_even_arc(const Arc& arc, const Matrix4& m) {
    const OcsFrame frame = ocs_frame_from_normal(arc.normal);
    const Point3 centre = ocs_to_wcs(frame, arc.center);
    const auto on_arc = [&](double angle) {
        return ocs_to_wcs(frame, Point3{arc.center.x + arc.radius * std::cos(angle),
                                        arc.center.y + arc.radius * std::sin(angle), arc.center.z});
    };
    const Point3 mapped_centre = matrix4_transform_point(m, centre);
    const Vector3 to_start = matrix4_transform_point(m, on_arc(arc.start_angle)) - mapped_centre;
    const Vector3 to_end = matrix4_transform_point(m, on_arc(arc.end_angle)) - mapped_centre;
    Arc result = arc;
    result.normal = mapped_normal(m, arc.normal, true, false);
    const OcsFrame new_frame = ocs_frame_from_normal(result.normal);
    result.radius = vector3_length(to_start);
    result.start_angle =
        std::atan2(vector3_dot(to_start, new_frame.y_axis()), vector3_dot(to_start, new_frame.x_axis()));
    result.end_angle =
        std::atan2(vector3_dot(to_end, new_frame.y_axis()), vector3_dot(to_end, new_frame.x_axis()));
    result.center = wcs_to_ocs(new_frame, mapped_centre);
    return result;
}

// The factor a width across a piece of a planar polyline takes under `m`: the piece runs along (dx, dy)
// in the object coordinates of `frame`, and the band of its width maps to a band whose width across
// the mapped piece is this factor times the old one (the distance of the mapped crosswise unit
// vector from the mapped piece's line). An even scale s gives s; an uneven one takes the scale
// across the piece. A piece of no length runs along the object x axis.
double polyline_width_factor(const Matrix4& m, const OcsFrame& frame, double dx, double dy) {
    Vector3 along = dx * frame.x_axis() + dy * frame.y_axis();
    const double length = vector3_length(along);
    along = std::isfinite(length) && length > 0.0 ? along / length : frame.x_axis();
    const Vector3 across = vector3_cross(frame.normal(), along);
    const Vector3 mapped_along = matrix4_transform_vector(m, along);
    const Vector3 mapped_across = matrix4_transform_vector(m, across);
    const double mapped_length = vector3_length(mapped_along);
    double factor = mapped_length > 0.0
                        ? vector3_length(vector3_cross(mapped_along, mapped_across)) / mapped_length
                        : vector3_length(mapped_across);
    return std::isfinite(factor) ? factor : 1.0;
}

Point2 planar_point(const LwVertex& v) {
    return {v.x, v.y};
}

Point2 planar_point(const Polyline2DVertex& v) {
    return {v.location.x, v.location.y};
}

// The widths of a polyline copy scaled as its pieces are: each vertex's start and end widths (the
// polyline's default in place of a vertex's 0) by the factor of the piece the vertex starts, taken
// from the block's own vertices `source` (x and y of each in object coordinates). The shape
// transform leaves widths as they were; a copy draws them in the drawing's units.
template <class Vertex>
void scale_copy_widths(std::vector<Vertex>& vertices, const std::vector<Vertex>& source, bool closed,
                       const Vector3& normal, const Matrix4& m, double default_start, double default_end) {
    const std::size_t count = std::min(vertices.size(), source.size());
    if (count == 0) return;
    const double length = vector3_length(normal);
    const OcsFrame frame = ocs_frame_from_normal(
        std::isfinite(length) && length > 1e-12 ? normal / length : Vector3{0.0, 0.0, 1.0});
    for (std::size_t j = 0; j < count; ++j) {
        Vertex& v = vertices[j];
        const double start = v.start_width == 0.0 ? default_start : v.start_width;
        const double end = v.end_width == 0.0 ? default_end : v.end_width;
        if (start == 0.0 && end == 0.0) continue;
        // The piece from this vertex; the last vertex of an open polyline starts none and takes the
        // factor of the piece that ends there.
        std::size_t from = j;
        std::size_t to = j + 1;
        if (to == count) {
            to = closed ? 0 : j;
            if (!closed && j > 0) from = j - 1;
        }
        const Point2 a = planar_point(source[from]);
        const Point2 b = planar_point(source[to]);
        const double factor = polyline_width_factor(m, frame, b.x - a.x, b.y - a.y);
        v.start_width = start * factor;
        v.end_width = end * factor;
    }
}

void scale_polyline_copy_widths(const Entity& entity, Entity& placed, const Matrix4& m) {
    if (const auto* own = std::get_if<LwPolyline>(&entity.as_variant())) {
        auto& copy = std::get<LwPolyline>(placed.as_variant());
        if (copy.constant_width == 0.0 &&
            std::all_of(copy.vertices.begin(), copy.vertices.end(),
                        [](const LwVertex& v) { return v.start_width == 0.0 && v.end_width == 0.0; })) {
            return;
        }
        scale_copy_widths(copy.vertices, own->vertices, own->closed, own->normal, m, own->constant_width,
                          own->constant_width);
        // Every width the copy draws is now a vertex's own.
        copy.constant_width = 0.0;
    } else if (const auto* own2d = std::get_if<Polyline2D>(&entity.as_variant())) {
        auto& copy = std::get<Polyline2D>(placed.as_variant());
        const double fallback = (std::fabs(own2d->start_width) + std::fabs(own2d->end_width)) / 2.0;
        scale_copy_widths(copy.vertices, own2d->vertices, (own2d->flags & 1) != 0, own2d->normal, m, fallback,
                          fallback);
        copy.start_width = 0.0;
        copy.end_width = 0.0;
    }
}

// Kinds that the entity emission turns into records (ATTDEF never comes through a reference).
bool kind_draws(EntityKind kind) {
    switch (kind) {
        case EntityKind::Line:
        case EntityKind::Circle:
        case EntityKind::Arc:
        case EntityKind::Ellipse:
        case EntityKind::Polyline:
        case EntityKind::Polyline2D:
        case EntityKind::Polyline3D:
        case EntityKind::LwPolyline:
        case EntityKind::Text:
        case EntityKind::MText:
        case EntityKind::Spline:
        case EntityKind::Hatch:
        case EntityKind::Solid:
        case EntityKind::Face3D:
        case EntityKind::Insert:
        case EntityKind::Attribute:
        case EntityKind::Ole2FrameEntity:
        case EntityKind::Dimension:
        case EntityKind::Table:
        case EntityKind::Leader:
        case EntityKind::MultiLeader:
        case EntityKind::Point:
        case EntityKind::Ray:
        case EntityKind::XLine:
        case EntityKind::MLine:
        case EntityKind::Mesh:
        case EntityKind::PolyfaceMesh:
        case EntityKind::PolygonMesh:
        case EntityKind::Helix:
        case EntityKind::Wipeout:
        case EntityKind::Tolerance:
        case EntityKind::RasterImage:
        case EntityKind::Solid3D:
        case EntityKind::Region:
        case EntityKind::Body:
        case EntityKind::Surface:
        case EntityKind::ExtendedEntity:
        case EntityKind::UnknownEntity:
            return true;
        default:
            return false;
    }
}

// Layer "0", by-block colour, line weight and linetype take the reference's values.
void inherit_from_reference(EntityCommon& common, const EntityCommon& reference) {
    if (common.layer == "0") common.layer = reference.layer;
    if (common.color.kind == EntityColorKind::ByBlock) common.color = reference.color;
    if (common.line_weight.kind == LineWeightKind::ByBlock) common.line_weight = reference.line_weight;
    if (linetype_is_by_block(common.linetype.value())) common.linetype = reference.linetype.value();
}

Matrix4 cell_matrix(const Insert& insert, std::uint32_t row, std::uint32_t column) {
    return insert_transform_matrix(insert_grid_cell(insert, row, column));
}

}  // namespace

Matrix4 block_copy_matrix(const Insert& insert, bool grid, std::uint32_t row, std::uint32_t column) {
    return grid ? cell_matrix(insert, row, column) : insert_transform_matrix(insert);
}

std::span<const Entity* const> block_entity_list(BlockGeometryCache* cache, const BlockRecord& block,
                                                 const Document& document,
                                                 std::vector<const Entity*>& scratch,
                                                 const BlockSortTables* sort_tables) {
    std::vector<const Entity*>* list = &scratch;
    if (cache != nullptr) {
        const auto [found, inserted] = cache->block_entities.try_emplace(&block);
        if (!inserted) return found->second;
        list = &found->second;
    }
    list->clear();
    list->reserve(block.entity_handles.size());
    std::vector<Handle> ordered;
    for (const Handle handle : draw_order_by_sort_table(block_sort_table(sort_tables, block.handle),
                                                        block.entity_handles, ordered)) {
        if (const Entity* entity = entity_by_handle(document, handle)) list->push_back(entity);
    }
    return *list;
}

bool insert_is_grid(const Insert& insert) {
    return insert.column_count >= 2 || insert.row_count >= 2 || insert.is_minsert;
}

Insert insert_grid_cell(const Insert& insert, std::uint32_t row, std::uint32_t column) {
    Insert cell;
    cell.insertion =
        Point3{insert.insertion.x + static_cast<double>(column) * insert.column_spacing,
               insert.insertion.y + static_cast<double>(row) * insert.row_spacing, insert.insertion.z};
    cell.scale_x = insert.scale_x;
    cell.scale_y = insert.scale_y;
    cell.scale_z = insert.scale_z;
    cell.rotation = insert.rotation;
    cell.normal = insert.normal;
    return cell;
}

void transform_conic_entity(Ellipse& ellipse, const Matrix4& m) {
    // 1. The minor axis.
    const Vector3 across = vector3_cross(ellipse.normal, ellipse.major_axis);
    const double across_length = vector3_length(across);
    const Vector3 direction = across_length > 0.0 ? across / across_length : across;
    const Vector3 minor = (ellipse.ratio * vector3_length(ellipse.major_axis)) * direction;
    // 2. Centre and both axes through the matrix.
    const Point3 centre = matrix4_transform_point(m, ellipse.center);
    Vector3 major = matrix4_transform_vector(m, ellipse.major_axis);
    Vector3 mapped_minor = matrix4_transform_vector(m, minor);
    // 4. (before the swap) The normal keeps the orientation of mapped major x mapped minor, so that
    // the quarter-turn shift below describes the same points.
    const Vector3 product = vector3_cross(major, mapped_minor);
    const double product_length = vector3_length(product);
    const Vector3 normal =
        product_length > 1e-12 ? product / product_length : mapped_normal(m, ellipse.normal, false, true);
    // 3. The longer mapped axis becomes the major one.
    double start = ellipse.start_parameter;
    double end = ellipse.end_parameter;
    if (vector3_length(mapped_minor) > vector3_length(major) + 1e-12) {
        std::swap(major, mapped_minor);
        start -= HALF_TURN / 2.0;
        end -= HALF_TURN / 2.0;
    }
    // 5. The ratio and the record.
    const double major_length = vector3_length(major);
    ellipse.ratio = major_length <= 1e-12 ? 1.0 : vector3_length(mapped_minor) / major_length;
    ellipse.center = centre;
    ellipse.major_axis = major;
    ellipse.start_parameter = start;
    ellipse.end_parameter = end;
    ellipse.normal = normal;
}

std::optional<Entity> transform_block_entity(const Entity& entity, const Insert& insert, const Matrix4& m) {
    const EntityKind kind = entity.kind();
    if (kind == EntityKind::Block || kind == EntityKind::BlockEnd ||
        kind == EntityKind::AttributeDefinition) {
        return std::nullopt;
    }
    std::optional<Entity> placed;
    if (!kind_draws(kind)) {
        // Only what visibility, colour, line weight and the layer row read.
        const EntityCommon& source = entity_common_of(entity);
        Seqend stand_in;
        stand_in.common.handle = source.handle;
        stand_in.common.layer = source.layer;
        stand_in.common.color = source.color;
        stand_in.common.line_weight = source.line_weight;
        stand_in.common.invisible = source.invisible;
        placed.emplace(std::move(stand_in));
    } else if (kind == EntityKind::Circle) {
        const Circle& circle = std::get<Circle>(entity);
        Ellipse ellipse = ellipse_of_circle(circle.common, circle.center, circle.radius, circle.normal, 0.0,
                                            2.0 * HALF_TURN);
        transform_conic_entity(ellipse, m);
        placed.emplace(std::move(ellipse));
    } else if (kind == EntityKind::Arc) {
        const Arc& arc = std::get<Arc>(entity);
        if (std::fabs(std::fabs(insert.scale_x) - std::fabs(insert.scale_y)) < 1e-10) {
            placed.emplace(transform_even_arc(arc, m));
        } else {
            Ellipse ellipse = ellipse_of_circle(arc.common, arc.center, arc.radius, arc.normal,
                                                arc.start_angle, arc.end_angle);
            transform_conic_entity(ellipse, m);
            placed.emplace(std::move(ellipse));
        }
    } else if (std::optional<Entity> annotation = place_annotation_copy(entity, m)) {
        placed = std::move(annotation);
    } else {
        placed.emplace(entity);
        entity_as_shape(*placed).transform(m);
        place_scene_kind(entity, *placed, m);
        place_proxy_graphics(*placed, m);
        scale_polyline_copy_widths(entity, *placed, m);
    }
    inherit_from_reference(entity_common(*placed), insert.common);
    return placed;
}

void gather_block_entities(const Insert& insert, const Document& document, std::uint64_t& budget,
                           const std::function<void(const Entity&)>& visit) {
    const bool never = false;
    const BlockRecord* block = block_record_by_name(document.block_records, insert.block_name);
    std::vector<const Entity*> entities;
    if (block != nullptr) block_entity_list(nullptr, *block, document, entities, nullptr);
    gather_block_entities(insert, block, entities, budget, never, visit, nullptr, nullptr);
}

std::optional<SceneTransform> block_copy_plane_map(const Insert& insert, const Matrix4& m) {
    // Affine, with x and y apart from z (a copy off the drawing plane is drawn anew).
    if (m(3, 0) != 0.0 || m(3, 1) != 0.0 || m(3, 2) != 0.0 || m(3, 3) != 1.0) return std::nullopt;
    if (m(0, 2) != 0.0 || m(1, 2) != 0.0) return std::nullopt;
    // No mirror, and the even scale under which an arc stays an arc.
    if (!(insert.scale_x > 0.0) || !(insert.scale_y > 0.0) ||
        !(std::fabs(insert.scale_x - insert.scale_y) < 1e-10)) {
        return std::nullopt;
    }
    const SceneTransform map{m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 3), m(1, 3)};
    if (!std::isfinite(map.a) || !std::isfinite(map.b) || !std::isfinite(map.c) || !std::isfinite(map.d) ||
        !std::isfinite(map.e) || !std::isfinite(map.f)) {
        return std::nullopt;
    }
    // A normal pointing away mirrors the plane too.
    if (!(map.a * map.d - map.b * map.c > 0.0)) return std::nullopt;
    return map;
}

namespace {

// Kinds whose copies can be drawn from the block's geometry: line work drawn in steps that turns
// and even scales leave as they are, and solid hatches. Not splines: they are sampled to a tolerance
// in drawing units, so a scaled copy samples anew.
bool kind_has_block_geometry(EntityKind kind) {
    switch (kind) {
        case EntityKind::Line:
        case EntityKind::Circle:
        case EntityKind::Arc:
        case EntityKind::Ellipse:
        case EntityKind::Polyline:
        case EntityKind::Polyline2D:
        case EntityKind::Polyline3D:
        case EntityKind::LwPolyline:
        case EntityKind::Face3D:
        case EntityKind::Hatch:
            return true;
        default:
            return false;
    }
}

// The geometry of one block entity: its copy under the identity matrix, drawn into a scene of its
// own. Not usable when that drawing lost anything or drew widths, or for a hatch that is not solid,
// ran out of hatch work or has a ring long enough to be simplified (simplification depends on where
// the ring lies).
BlockEntityGeometry make_block_entity_geometry(DisplayScene& scene, const Entity& entity) {
    BlockEntityGeometry geometry;
    if (!kind_has_block_geometry(entity.kind())) return geometry;
    const std::optional<Entity> copy = transform_block_entity(entity, Insert{}, matrix4_identity());
    if (!copy) return geometry;
    const SceneTransform identity;
    if (const auto* hatch = std::get_if<Hatch>(&copy->as_variant())) {
        if (!hatch->solid_fill || scene.hatch_work_left == 0) return geometry;
        if (scene.keep_curves) {
            if (const std::optional<SceneFillCurve> curve = hatch_fill_curve(*hatch)) {
                const SceneTransform plane = hatch_plane_transform(identity, *hatch);
                const SceneCurve placed = scene_curve_mapped(scene_fill_curve_outline(*curve), plane);
                geometry.fill_curve = SceneFillCurve{placed.cx, placed.cy, placed.ux,   placed.uy,
                                                     placed.vx, placed.vy, curve->inner};
                geometry.usable = true;
                return geometry;
            }
        }
        // Spline edges are sampled to a tolerance in drawing units, as splines are.
        for (const HatchBoundaryPath& path : hatch->boundary_paths) {
            for (const HatchEdge& edge : path.edges)
                if (std::holds_alternative<HatchSplineEdge>(edge)) return geometry;
        }
        HatchWork work;
        work.left = scene.hatch_work_left;
        std::vector<BoundaryRing> rings = tessellate_hatch_boundaries(hatch->boundary_paths, work);
        scene.hatch_work_left = work.left;
        if (work.stopped) return geometry;
        const SceneTransform plane = hatch_plane_transform(identity, *hatch);
        for (BoundaryRing& ring : rings) {
            if (ring.size() > HATCH_FILL_RING_POINTS) return geometry;
            for (Point2& p : ring) {
                p = Point2{plane.map_x(p.x, p.y), plane.map_y(p.x, p.y)};
                if (!scene_point_in_range(p.x, p.y)) return geometry;
                geometry.rings_box.grow_in_range(p.x, p.y);
            }
        }
        geometry.fill = true;
        geometry.rings = std::move(rings);
        geometry.fill_rule = hatch_fill_rule(*hatch);
        geometry.usable = true;
        return geometry;
    }
    DisplayScene drawing;
    drawing.chord_tolerance = scene.chord_tolerance;
    drawing.keep_curves = scene.keep_curves;
    // Drawn with a stand-in pattern, so that the records keep where a pattern goes on from the
    // segment before; each copy names its own pattern (`emit_mapped_segments`).
    drawing.patterns.current = SCENE_PATTERN_INDEX_MASK;
    drawing.budget_bytes = BLOCK_GEOMETRY_MOST_SEGMENTS * sizeof(SceneSegment);
    emit_line_work(drawing, identity, *copy);
    const SceneLosses& losses = drawing.losses;
    if (losses.segments_out_of_range != 0 || losses.bulges_as_chords != 0 || losses.budget_spent ||
        !drawing.fills.empty())
        return geometry;
    for (const SceneSegment& segment : drawing.segments)
        if (segment.width != 0.0) return geometry;
    // Bulge arcs cut to a chord tolerance take as many pieces as their radius needs, which scales.
    if (drawing.drew_bulge_arcs && scene.chord_tolerance > 0.0) return geometry;
    geometry.bulge_arcs = drawing.drew_bulge_arcs;
    geometry.segments = std::move(drawing.segments);
    geometry.segments.shrink_to_fit();
    geometry.curves = std::move(drawing.curves);
    geometry.curves.shrink_to_fit();
    geometry.usable = true;
    return geometry;
}

}  // namespace

const BlockEntityGeometry* block_entity_geometry(DisplayScene& scene, const Entity& entity) {
    if (scene.block_geometry == nullptr) return nullptr;
    BlockGeometryCache& cache = *scene.block_geometry;
    const auto found = cache.entries.find(&entity);
    if (found != cache.entries.end()) return &found->second;
    BlockEntityGeometry geometry = make_block_entity_geometry(scene, entity);
    std::uint64_t bytes =
        geometry.segments.size() * sizeof(SceneSegment) + geometry.curves.size() * sizeof(SceneCurve);
    for (const BoundaryRing& ring : geometry.rings)
        bytes += ring.size() * sizeof(Point2);
    if (bytes > scene.budget_bytes / 4 - std::min(cache.bytes, scene.budget_bytes / 4)) {
        geometry = BlockEntityGeometry{};
        bytes = 0;
    }
    cache.bytes += bytes;
    return &cache.entries.emplace(&entity, std::move(geometry)).first->second;
}

void walk_block_images(SortWalkContext& context, std::span<const Handle> handles, const Matrix4& m,
                       std::optional<std::string_view> layer_override, std::uint64_t depth,
                       DisplayScene& scene) {
    // 1. Depth and a walk already stopped.
    if (depth > SCENE_MAX_DEPTH || context.stopped || context.document == nullptr) return;
    const Document& document = *context.document;
    for (const Handle handle : handles) {
        // 2.1 The visit limit.
        if (context.visit_count >= IMAGE_WALK_MAX_VISITS) {
            context.stopped = true;
            return;
        }
        ++context.visit_count;
        // 2.2-2.4 The entity, its effective layer and the layer's visibility.
        const Entity* entity = entity_by_handle(document, handle);
        if (entity == nullptr) continue;
        const EntityCommon& common = entity_common_of(*entity);
        if (common.invisible) continue;
        std::string_view layer_name = common.layer;
        if (layer_name == "0" && layer_override) layer_name = *layer_override;
        const LayerRecord* layer = document.layers.find(layer_name);
        if (layer != nullptr && (layer->is_off || layer->is_frozen)) continue;

        if (const auto* insert = std::get_if<Insert>(&entity->as_variant())) {
            // 2.5 A reference: its block's references and frames, each cell of a grid on its own.
            const BlockRecord* block = block_record_by_name(document.block_records, insert->block_name);
            if (block == nullptr) continue;
            if (std::find(context.block_stack.begin(), context.block_stack.end(), block->handle) !=
                context.block_stack.end()) {
                continue;
            }
            // A block's order is the same at every visit, so it is worked out once per walk.
            auto cached = context.block_orders.find(block->handle);
            if (cached == context.block_orders.end()) {
                cached = context.block_orders
                             .emplace(block->handle, order_by_sort_table(context, block->entity_handles))
                             .first;
            }
            const std::vector<Handle>& ordered = cached->second;
            if (ordered.empty()) continue;
            context.block_stack.push_back(block->handle);
            if (insert_is_grid(*insert)) {
                for (std::uint32_t row = 0; row < insert->row_count && !context.stopped; ++row) {
                    for (std::uint32_t column = 0; column < insert->column_count; ++column) {
                        if (context.visit_count >= IMAGE_WALK_MAX_VISITS) {
                            context.stopped = true;
                            break;
                        }
                        ++context.visit_count;
                        walk_block_images(context, ordered,
                                          matrix4_multiply(m, cell_matrix(*insert, row, column)), layer_name,
                                          depth + 1, scene);
                        if (context.stopped) break;
                    }
                }
            } else {
                walk_block_images(context, ordered, matrix4_multiply(m, insert_transform_matrix(*insert)),
                                  layer_name, depth + 1, scene);
            }
            if (!context.block_stack.empty()) context.block_stack.pop_back();
        } else if (const auto* frame = std::get_if<Ole2FrameEntity>(&entity->as_variant())) {
            // 2.6 An OLE frame: the frame limit, the corners and the layer row.
            if (context.ole_frame_count >= IMAGE_WALK_MAX_OLE_FRAMES) {
                context.stopped = true;
                return;
            }
            ++context.ole_frame_count;
            const Point3& first = frame->upper_left;
            const Point3& second = frame->lower_right;
            const Point3 origin = matrix4_transform_point(m, first);
            const Point3 u = matrix4_transform_point(m, Point3{second.x, first.y, first.z});
            const Point3 v = matrix4_transform_point(m, Point3{first.x, second.y, second.z});
            const ImageCorners corners{origin.x, origin.y, u.x, u.y, v.x, v.y};
            const std::uint32_t colour = layer != nullptr ? layer_colour(layer->color) : 0xFFFFFF;
            const std::uint32_t row = intern_scene_layer(scene, layer_name, colour, 0);
            build_embedded_images(scene, *frame, corners, row);
        }
        // 2.8 A limit reached further down ends this level too.
        if (context.stopped) return;
    }
}

}  // namespace cad
