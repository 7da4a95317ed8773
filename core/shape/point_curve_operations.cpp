/*
 * Computes world bounding boxes for point and curve kinds and shifts them in place by a world
 * offset. World points take the offset as it is; circle and arc centres lie in object coordinates,
 * so the offset is first turned into the frame of their normal. Boxes come from a few stored
 * values, not from tracing the curve.
 */
#include "core/shape/point_curve_operations.h"

#include "core/geometry/ocs_frame.h"
#include "core/shape/shape_rules.h"

namespace cad {

namespace {

// Infinite lines are cut at this distance from their base point.
constexpr double INFINITE_LINE_REACH = 1e10;

// The whole circle of centre c and radius r in the object coordinates, mapped to world coordinates.
BoundingBox circle_box(const Point3& c, double r, const Vector3& normal) {
    const BoundingBox ocs{{c.x - r, c.y - r, c.z}, {c.x + r, c.y + r, c.z}};
    return bounding_box_ocs_to_wcs(ocs, normal);
}

}  // namespace

BoundingBox kind_bounding_box(const Point& point) {
    return {point.location, point.location};
}

void kind_translate(Point& point, const Vector3& offset) {
    move_point(point.location, offset);
}

BoundingBox kind_bounding_box(const Line& line) {
    return box_of({line.start, line.end});
}

void kind_translate(Line& line, const Vector3& offset) {
    move_point(line.start, offset);
    move_point(line.end, offset);
}

void circle_translate(Circle& circle, const Vector3& offset) {
    // With normal (0, 0, -1) the object X axis is world -X, so offset (1, 2, 3) is added as (-1,
    // 2, -3).
    move_point(circle.center, ocs_offset(circle.normal, offset));
}

BoundingBox kind_bounding_box(const Circle& circle) {
    return circle_box(circle.center, circle.radius, circle.normal);
}

void kind_translate(Circle& circle, const Vector3& offset) {
    circle_translate(circle, offset);
}

void arc_translate(Arc& arc, const Vector3& offset) {
    move_point(arc.center, ocs_offset(arc.normal, offset));
}

BoundingBox kind_bounding_box(const Arc& arc) {
    // The angles are not read, so a quarter arc gets the box of its full circle.
    return circle_box(arc.center, arc.radius, arc.normal);
}

void kind_translate(Arc& arc, const Vector3& offset) {
    arc_translate(arc, offset);
}

BoundingBox kind_bounding_box(const Ellipse& ellipse) {
    const double major = vector3_length(ellipse.major_axis);
    // A ratio above 1 makes the second axis the longer one, so the larger length counts: major
    // axis (3, 4, 0) with ratio 0.5 gives 5 and 2.5, hence 5.
    const double r = nan_ignoring_max(major, major * ellipse.ratio);
    const Point3& c = ellipse.center;
    return {{c.x - r, c.y - r, c.z}, {c.x + r, c.y + r, c.z}};
}

void kind_translate(Ellipse& ellipse, const Vector3& offset) {
    move_point(ellipse.center, offset);
}

void ray_line_translate(RayLine& line, const Vector3& offset) {
    move_point(line.base_point, offset);
}

BoundingBox kind_bounding_box(const Ray& ray) {
    return box_of({ray.base_point, ray.base_point + INFINITE_LINE_REACH * ray.direction});
}

void kind_translate(Ray& ray, const Vector3& offset) {
    ray_line_translate(ray, offset);
}

BoundingBox kind_bounding_box(const XLine& xline) {
    // The line runs both ways from its base point; `direction` is not normalised here, so its
    // length scales the reach.
    const Vector3 reach = INFINITE_LINE_REACH * xline.direction;
    return box_of({xline.base_point - reach, xline.base_point + reach});
}

void kind_translate(XLine& xline, const Vector3& offset) {
    ray_line_translate(xline, offset);
}

BoundingBox kind_bounding_box(const Spline& spline) {
    // Fit points count only when there are no control points.
    if (!spline.control_points.empty()) return bounding_box_of_points(spline.control_points);
    return bounding_box_of_points(spline.fit_points);
}

void kind_translate(Spline& spline, const Vector3& offset) {
    for (Point3& p : spline.control_points)
        move_point(p, offset);
    for (Point3& p : spline.fit_points)
        move_point(p, offset);
}

BoundingBox kind_bounding_box(const Helix& helix) {
    return kind_bounding_box(*helix.spline);
}

void kind_translate(Helix& helix, const Vector3& offset) {
    // `spline` must be set. The two points stored beside it have to move by the same offset to
    // stay on the curve's axis and start.
    kind_translate(*helix.spline, offset);
    move_point(helix.axis_base_point, offset);
    move_point(helix.start_point, offset);
}
}  // namespace cad
