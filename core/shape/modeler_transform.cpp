/*
 * Maps the modeler kinds and a few plan-based kinds through a matrix. World points go through
 * directly, while plan points are lifted to z 0, mapped and flattened again. Section lines and
 * drawing views derive their results from old coordinates, so these are read before they are
 * overwritten.
 */
#include "core/shape/modeler_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/shape/acis_body_transform.h"
#include "core/shape/transform_rules.h"

namespace cad {

namespace {

// A plan point as (x, y, 0) through the matrix, keeping x and y.
void plan_point_transform(const Matrix4& m, Point2& p) {
    // The mapped z is dropped, so (3, 4) under a shift of (1, 0, 10) is stored as (4, 4).
    Point3 q{p.x, p.y, 0.0};
    transform_point_in_place(m, q);
    p = {q.x, q.y};
}

// The stored point, the body, the wires and the silhouettes, in this order.
void transform_modeler_part(Point3& reference_point, AcisBody& acis, std::vector<ModelerWire>& wires,
                            std::vector<ModelerSilhouette>& silhouettes, const Matrix4& m) {
    transform_point_in_place(m, reference_point);
    acis_body_transform(acis, m);
    for (ModelerWire& wire : wires)
        transform_points_in_place(m, wire.points);
    for (ModelerSilhouette& silhouette : silhouettes) {
        transform_point_in_place(m, silhouette.target);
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
    transform_modeler_part(surface.reference_point, surface.acis, surface.wires, surface.silhouettes, m);
}

void kind_transform(Light& light, const Matrix4& m) {
    transform_point_in_place(m, light.position);
    transform_point_in_place(m, light.target);
}

void kind_transform(SectionLine& section, const Matrix4& m) {
    for (SectionLabel& label : section.labels) {
        // The far end of the offset is built before the position changes. With position (1, 0, 0),
        // offset (2, 0, 0) and a scale of 3, the ends land at x 3 and 9, so the new offset is 6
        // along x.
        Point3 second = label.position + label.offset;
        transform_point_in_place(m, label.position);
        transform_point_in_place(m, second);
        label.offset = second - label.position;
    }
    plan_point_transform(m, section.first_point);
    plan_point_transform(m, section.last_point);
}

void kind_transform(DrawingView& view, const Matrix4& m) {
    const double x1 = view.corner_1.x;
    const double y1 = view.corner_1.y;
    const double x2 = view.corner_2.x;
    const double y2 = view.corner_2.y;
    // All four corners are needed, because a turn moves the extremes to other corners: the unit
    // square turned by 45 degrees sends (0, 0) and (1, 1) to the same x, so that pair alone would
    // give no width.
    Point3 corners[4] = {{x1, y1, 0.0}, {x2, y1, 0.0}, {x2, y2, 0.0}, {x1, y2, 0.0}};
    transform_points_in_place(m, corners);
    constexpr double INF = std::numeric_limits<double>::infinity();
    Point2 low{INF, INF};
    Point2 high{-INF, -INF};
    for (const Point3& c : corners) {
        // Each coordinate is tested alone, so a corner with NaN x still counts for y. If no x is
        // usable, low.x stays at +infinity and high.x at -infinity.
        if (!std::isnan(c.x)) {
            low.x = std::min(low.x, c.x);
            high.x = std::max(high.x, c.x);
        }
        if (!std::isnan(c.y)) {
            low.y = std::min(low.y, c.y);
            high.y = std::max(high.y, c.y);
        }
    }
    view.corner_1 = low;
    view.corner_2 = high;
    plan_point_transform(m, view.corner_3);
}

}  // namespace cad
