/*
 * Moves solids, regions, bodies, surfaces and lights by a matrix, changing the record in place, so
 * a second call applies the matrix again. All but lights share one routine that passes the same
 * matrix to the stored point, the body, the wires and the silhouettes, which keeps display data in
 * step with the body.
 */
#include "core/geometry/shape/modeler_transform.h"

#include "core/geometry/shape/acis_body_transform.h"
#include "core/geometry/shape/transform_rules.h"

namespace cad {

namespace {

// The stored point, the body, the wires and the silhouettes, in this order.
void transform_modeler_part(Point3& reference_point, AcisBody& acis, std::vector<ModelerWire>& wires,
                            std::vector<ModelerSilhouette>& silhouettes, const Matrix4& m) {
    transform_point_in_place(m, reference_point);
    acis_body_transform(acis, m);
    for (ModelerWire& wire : wires)
        transform_points_in_place(m, wire.points);
    for (ModelerSilhouette& silhouette : silhouettes) {
        transform_point_in_place(m, silhouette.target);
        // Unlike the target, these two are directions, so they take the direction rule and not the
        // point rule.
        silhouette.direction_from_target = transform_direction(m, silhouette.direction_from_target);
        silhouette.up_direction = transform_direction(m, silhouette.up_direction);
        for (ModelerWire& wire : silhouette.wires)
            transform_points_in_place(m, wire.points);
    }
}

void transform_modeler_geometry(ModelerGeometry& geometry, const Matrix4& m) {
    transform_modeler_part(geometry.reference_point, geometry.acis, geometry.wires, geometry.silhouettes, m);
}

}  // namespace

void kind_transform(Solid3D& solid, const Matrix4& m) {
    transform_modeler_geometry(solid, m);
}

void kind_transform(Region& region, const Matrix4& m) {
    transform_modeler_geometry(region, m);
}

void kind_transform(Body& body, const Matrix4& m) {
    transform_modeler_geometry(body, m);
}

void kind_transform(Surface& surface, const Matrix4& m) {
    // A surface hands over its four members one by one, not as a ModelerGeometry, and gets the
    // same steps.
    transform_modeler_part(surface.reference_point, surface.acis, surface.wires, surface.silhouettes, m);
}

// Mapping both points also turns the line from position to target.
void kind_transform(Light& light, const Matrix4& m) {
    transform_point_in_place(m, light.position);
    transform_point_in_place(m, light.target);
}

}  // namespace cad
