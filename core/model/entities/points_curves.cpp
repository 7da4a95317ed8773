/*
 * Builds point and curve records from their declared field defaults; only the ray and xline record
 * takes caller values.
 */
#include "core/model/entities/points_curves.h"

namespace cad {

Point default_point() {
    return Point{};
}
Line default_line() {
    return Line{};
}
Circle default_circle() {
    return Circle{};
}
Arc default_arc() {
    return Arc{};
}
Ellipse default_ellipse() {
    return Ellipse{};
}

RayLine new_ray_or_xline(const Point3& base_point, const Vector3& direction) {
    RayLine record;
    record.base_point = base_point;
    // Only the direction survives, not its length: (0, 3, 4) is stored as (0, 0.6, 0.8).
    record.direction = vector3_normalized(direction);
    return record;
}

Spline default_spline() {
    return Spline{};
}

Helix default_helix() {
    Helix helix;
    helix.spline = default_spline();
    return helix;
}

}  // namespace cad
