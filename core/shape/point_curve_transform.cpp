/*
 * Applies a matrix in place to point and curve kinds. World points take the whole matrix,
 * translation included, while normals and directions go through the direction helper. Circle and
 * arc centres depend on the normal, so they pass from the frame of the old normal to that of the
 * new one, and the old normal must survive until that is done.
 */
#include "core/shape/point_curve_transform.h"

#include <cmath>

#include "core/geometry/ocs_frame.h"
#include "core/shape/transform_rules.h"

namespace cad {

void kind_transform(Point& point, const Matrix4& m) {
    transform_point_in_place(m, point.location);
    point.normal = transform_direction(m, point.normal);
}

void kind_transform(Line& line, const Matrix4& m) {
    transform_point_in_place(m, line.start);
    transform_point_in_place(m, line.end);
    line.normal = transform_direction(m, line.normal);
}

void kind_transform(Circle& circle, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, circle.normal);
    // Needs the old normal, so `circle.normal` is overwritten only after the centre has moved.
    const OcsFramePair frames = transform_ocs_frames(circle.normal, normal);
    transform_ocs_point_in_place(frames, m, circle.center);
    circle.normal = normal;
    // A single factor scales the radius, so the result stays a circle even under uneven scales.
    circle.radius = circle.radius * transform_length_factor(m);
}

void kind_transform(Arc& arc, const Matrix4& m) {
    const OcsFrame from = ocs_frame_from_normal(arc.normal);
    const Vector3 x = from.x_axis();
    const Vector3 y = from.y_axis();
    const Point3 center_wcs = ocs_to_wcs(from, arc.center);
    // Angles are measured in a frame that changes with the normal, so both end points are carried
    // through world coordinates and their angles read back in the new frame.
    const Point3 p0 = center_wcs + (arc.radius * std::cos(arc.start_angle)) * x +
                      (arc.radius * std::sin(arc.start_angle)) * y;
    const Point3 p1 =
        center_wcs + (arc.radius * std::cos(arc.end_angle)) * x + (arc.radius * std::sin(arc.end_angle)) * y;
    const Point3 c_new = matrix4_transform_point(m, center_wcs);
    const Point3 p0_new = matrix4_transform_point(m, p0);
    const Point3 p1_new = matrix4_transform_point(m, p1);
    const Vector3 normal = vector3_normalized(matrix4_transform_vector(m, arc.normal));
    const OcsFrame to = ocs_frame_from_normal(normal);
    const Vector3 x_new = to.x_axis();
    const Vector3 y_new = to.y_axis();
    const Vector3 d0 = p0_new - c_new;
    const Vector3 d1 = p1_new - c_new;
    // atan2 returns -pi to pi, so angles can come back a turn lower: under the identity, an end
    // angle of 3pi/2 becomes -pi/2.
    const double b0 = std::atan2(vector3_dot(d0, y_new), vector3_dot(d0, x_new));
    const double b1 = std::atan2(vector3_dot(d1, y_new), vector3_dot(d1, x_new));
    // A reflection reverses the sweep. Negating X with normal (0, 0, 1) sends the ends of a 0 to
    // 90 degree arc to 180 and 90, and the swap stores 90 to 180.
    if (matrix3_determinant(m) < 0.0) {
        arc.start_angle = b1;
        arc.end_angle = b0;
    } else {
        arc.start_angle = b0;
        arc.end_angle = b1;
    }
    const Vector3 cv = vector3_from_point(c_new);
    // The dot products with the three new axes give the centre's object coordinates.
    arc.center = {vector3_dot(x_new, cv), vector3_dot(y_new, cv), vector3_dot(normal, cv)};
    arc.radius = arc.radius * transform_length_factor(m);
    arc.normal = normal;
}

void kind_transform(Ellipse& ellipse, const Matrix4& m) {
    transform_point_in_place(m, ellipse.center);
    // The length of this axis is the ellipse's size, so it must not be treated as a pure
    // direction.
    ellipse.major_axis = transform_free_vector(m, ellipse.major_axis);
    ellipse.normal = transform_direction(m, ellipse.normal);
}

void kind_transform_mirrored(Ellipse& ellipse, const Matrix4& m) {
    kind_transform(ellipse, m);
    const bool full = std::fabs(ellipse.end_parameter - ellipse.start_parameter - TWO_PI) < 1e-10;
    if (full) return;
    const double start = ellipse.start_parameter;
    // After a reflection, normal cross major axis points opposite to the image of the old second
    // axis, so parameters change sign. Negating also reverses their order: 0 to pi/2 becomes -pi/2
    // to 0.
    ellipse.start_parameter = -ellipse.end_parameter;
    ellipse.end_parameter = -start;
}

void ray_line_transform(RayLine& line, const Matrix4& m) {
    transform_point_in_place(m, line.base_point);
    line.direction = transform_direction(m, line.direction);
}

void kind_transform(Ray& ray, const Matrix4& m) {
    ray_line_transform(ray, m);
}

void kind_transform(XLine& xline, const Matrix4& m) {
    ray_line_transform(xline, m);
}

void kind_transform(Spline& spline, const Matrix4& m) {
    transform_points_in_place(m, spline.control_points);
    transform_points_in_place(m, spline.fit_points);
    spline.normal = transform_direction(m, spline.normal);
}

void kind_transform(Helix& helix, const Matrix4& m) {
    kind_transform(*helix.spline, m);
    transform_point_in_place(m, helix.axis_base_point);
    transform_point_in_place(m, helix.start_point);
    helix.axis_vector = transform_direction(m, helix.axis_vector);
}

}  // namespace cad
