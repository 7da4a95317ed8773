/*
 * Moves and boxes the ACIS-bearing kinds, lights, section lines, drawing views and the nested
 * extended kinds. Solids, regions, bodies and surfaces share one move and one wire fold, so their
 * boxes come from the display wires and not from the ACIS body. The extended kinds are told apart
 * at compile time inside a variant visit, once for the move and once for the box.
 */
#include "core/shape/modeler_operations.h"

#include <type_traits>
#include <variant>

#include "core/shape/acis_body_transform.h"
#include "core/shape/shape_rules.h"

namespace cad {

namespace {

// The four translation steps on the modeler fields, shared by the modeler kinds and SURFACE.
void translate_modeler_part(Point3& reference_point, AcisBody& acis, std::vector<ModelerWire>& wires,
                            std::vector<ModelerSilhouette>& silhouettes, const Vector3& offset) {
    move_point(reference_point, offset);
    // The body takes a matrix and not an offset, so the shift is wrapped in a translation; it must
    // equal the shift of the wires, or the display would part from the body.
    acis_body_transform(acis, matrix4_translation(offset));
    for (ModelerWire& wire : wires) {
        for (Point3& p : wire.points)
            move_point(p, offset);
    }
    for (ModelerSilhouette& silhouette : silhouettes) {
        // The target is a point and moves; the silhouette's direction vectors are left, because a
        // shift does not turn them.
        move_point(silhouette.target, offset);
        for (ModelerWire& wire : silhouette.wires) {
            for (Point3& p : wire.points)
                move_point(p, offset);
        }
    }
}

// Every point of every wire folded from the extremes.
BoundingBox wire_box_from_extremes(const std::vector<ModelerWire>& wires) {
    // Without a point the starting extremes come back unchanged, which is why modeler_box looks
    // for a point first.
    BoundingBox box = bounding_box_extremes();
    for (const ModelerWire& wire : wires) {
        for (const Point3& p : wire.points)
            bounding_box_fold(box, p);
    }
    return box;
}

BoundingBox modeler_box(const ModelerGeometry& geometry) {
    // A wire may exist and hold no points, so counting wires is not enough: two empty wires give
    // ZERO_BOX, while one point in either starts the fold.
    bool any_point = false;
    for (const ModelerWire& wire : geometry.wires)
        any_point = any_point || !wire.points.empty();
    if (!any_point) return ZERO_BOX;
    return wire_box_from_extremes(geometry.wires);
}

}  // namespace

void modeler_geometry_translate(ModelerGeometry& geometry, const Vector3& offset) {
    translate_modeler_part(geometry.reference_point, geometry.acis, geometry.wires, geometry.silhouettes,
                           offset);
}

void surface_translate(Surface& surface, const Vector3& offset) {
    translate_modeler_part(surface.reference_point, surface.acis, surface.wires, surface.silhouettes, offset);
}

void extended_entity_translate(ExtendedEntity& entity, const Vector3& offset) {
    // The lambda is compiled for each variant alternative, and one that matches no branch is left
    // untouched without an error. A new nested kind with points therefore needs a branch here and
    // in the box below.
    std::visit(
        [&offset](auto& data) {
            using D = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<D, SectionObjectEntity>) {
                for (Point3& p : data.vertices)
                    move_point(p, offset);
                for (Point3& p : data.back_line_vertices)
                    move_point(p, offset);
            } else if constexpr (std::is_same_v<D, ArcAlignedTextEntity>) {
                move_point(data.center, offset);
            } else if constexpr (std::is_same_v<D, RTextEntity>) {
                move_point(data.insertion, offset);
            } else if constexpr (std::is_same_v<D, GeoPositionMarkerEntity>) {
                move_point(data.position, offset);
            } else if constexpr (std::is_same_v<D, PointCloudEntity>) {
                move_point(data.origin, offset);
                move_point(data.extents_min, offset);
                move_point(data.extents_max, offset);
            }
        },
        entity.data);
}

BoundingBox kind_bounding_box(const Solid3D& solid) {
    return modeler_box(solid);
}

void kind_translate(Solid3D& solid, const Vector3& offset) {
    modeler_geometry_translate(solid, offset);
}

BoundingBox kind_bounding_box(const Region& region) {
    return modeler_box(region);
}

void kind_translate(Region& region, const Vector3& offset) {
    modeler_geometry_translate(region, offset);
}

BoundingBox kind_bounding_box(const Body& body) {
    return modeler_box(body);
}

void kind_translate(Body& body, const Vector3& offset) {
    modeler_geometry_translate(body, offset);
}

BoundingBox kind_bounding_box(const Surface& surface) {
    if (surface.wires.empty()) return ZERO_BOX;
    return wire_box_from_extremes(surface.wires);
}

void kind_translate(Surface& surface, const Vector3& offset) {
    surface_translate(surface, offset);
}

BoundingBox kind_bounding_box(const Light& light) {
    // The box is the light's position as a single point; the target moves with the light but does
    // not widen the box.
    return {light.position, light.position};
}

void kind_translate(Light& light, const Vector3& offset) {
    move_point(light.position, offset);
    move_point(light.target, offset);
}

BoundingBox kind_bounding_box(const SectionLine& section) {
    // Labels decide the box when there are any; the two plan ends, set at z 0, are used only
    // without labels.
    if (section.labels.empty()) {
        return box_of({{section.first_point.x, section.first_point.y, 0.0},
                       {section.last_point.x, section.last_point.y, 0.0}});
    }
    BoundingBoxFold fold;
    for (const SectionLabel& label : section.labels)
        fold.add(label.position);
    return fold.box();
}

void kind_translate(SectionLine& section, const Vector3& offset) {
    // Only label positions move; a label's offset is relative to its position, so moving it as
    // well would shift the label's second point twice.
    for (SectionLabel& label : section.labels)
        move_point(label.position, offset);
    move_plan_point(section.first_point, offset);
    move_plan_point(section.last_point, offset);
}

BoundingBox kind_bounding_box(const DrawingView& view) {
    return {{view.corner_1.x, view.corner_1.y, 0.0}, {view.corner_2.x, view.corner_2.y, 0.0}};
}

void kind_translate(DrawingView& view, const Vector3& offset) {
    move_plan_point(view.corner_1, offset);
    move_plan_point(view.corner_2, offset);
    // The third corner takes no part in the box, yet it has to follow the other two.
    move_plan_point(view.corner_3, offset);
}

BoundingBox kind_bounding_box(const ExtendedEntity& entity) {
    return std::visit(
        [](const auto& data) -> BoundingBox {
            using D = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<D, SectionObjectEntity>) {
                BoundingBoxFold fold;
                for (const Point3& p : data.vertices)
                    fold.add(p);
                for (const Point3& p : data.back_line_vertices)
                    fold.add(p);
                return fold.box();
            } else if constexpr (std::is_same_v<D, ArcAlignedTextEntity>) {
                return {data.center, data.center};
            } else if constexpr (std::is_same_v<D, RTextEntity>) {
                return {data.insertion, data.insertion};
            } else if constexpr (std::is_same_v<D, GeoPositionMarkerEntity>) {
                return {data.position, data.position};
            } else if constexpr (std::is_same_v<D, PointCloudEntity>) {
                // The stored extents give the box; the origin moves with the cloud but is not
                // folded.
                return box_of({data.extents_min, data.extents_max});
            } else {
                // Reached by the same alternatives that the move leaves alone, so box and move
                // agree on which nested kinds carry geometry.
                return ZERO_BOX;
            }
        },
        entity.data);
}

void kind_translate(ExtendedEntity& entity, const Vector3& offset) {
    extended_entity_translate(entity, offset);
}

BoundingBox kind_bounding_box(const UnknownEntity&) {
    return ZERO_BOX;
}

void kind_translate(UnknownEntity&, const Vector3&) {}
}  // namespace cad
