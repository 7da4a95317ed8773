#include "core/shape/hatch_transform.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "core/geometry/ocs_frame.h"
#include "core/model/entities/points_curves.h"
#include "core/shape/transform_rules.h"

namespace cad {

namespace {

constexpr double CONFORMAL_TOLERANCE = 1e-10;
constexpr double AXIS_TOLERANCE = 1e-12;

// fmod into [0, 2 pi): a negative remainder gets 2 pi added.
double wrap_angle(double a) {
    const double r = std::fmod(a, TWO_PI);
    return r < 0.0 ? r + TWO_PI : r;
}

double length_2d(const Point2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Everything the hatch transform derives once from the hatch as it was and the matrix.
class HatchMapping {
public:
    HatchMapping(const Hatch& hatch, const Matrix4& m)
        : m_(m),
          new_normal_(transform_direction(m, hatch.normal)),
          frames_(transform_ocs_frames(hatch.normal, new_normal_)),
          elevation_(hatch.elevation) {
        const Vector3 u = transform_free_vector(m, frames_.from_ocs.x_axis());
        const Vector3 v = transform_free_vector(m, frames_.from_ocs.y_axis());
        kx_ = vector3_length(u);
        ky_ = vector3_length(v);
        conformal_ =
            std::fabs(kx_ - ky_) < CONFORMAL_TOLERANCE && std::fabs(vector3_dot(u, v)) < CONFORMAL_TOLERANCE;
        const double xu = vector3_dot(frames_.to_x_axis, u);
        const double yv = vector3_dot(frames_.to_y_axis, v);
        const double xv = vector3_dot(frames_.to_x_axis, v);
        const double yu = vector3_dot(frames_.to_y_axis, u);
        flip_ = xu * yv - xv * yu < 0.0;
        u_in_new_ocs_ = {xu, yu};
    }

    // An OCS point at the old elevation through the matrix into the new OCS; its new Z is dropped.
    Point2 point(const Point2& p) const {
        Point3 q{p.x, p.y, elevation_};
        transform_ocs_point_in_place(frames_, m_, q);
        return {q.x, q.y};
    }
    void point_in_place(double& x, double& y) const {
        const Point2 q = point({x, y});
        x = q.x;
        y = q.y;
    }

    // An OCS vector through the 3x3 part into the new OCS: no translation, divide or normalisation.
    Point2 vector(const Point2& v) const {
        const Vector3 w = transform_free_vector(m_, ocs_to_wcs(frames_.from_ocs, Vector3{v.x, v.y, 0.0}));
        return {vector3_dot(w, frames_.to_x_axis), vector3_dot(w, frames_.to_y_axis)};
    }

    // The direction at angle a through both frames; a value in (-pi, pi].
    double angle(double a) const {
        const Point2 d = vector({std::cos(a), std::sin(a)});
        return std::atan2(d.y, d.x);
    }

    // The new OCS Z of the old elevation point.
    double elevation() const {
        Point3 q = point3_from_vector(elevation_ * frames_.from_ocs.normal());
        transform_point_in_place(m_, q);
        return vector3_dot(frames_.to_normal, vector3_from_point(q));
    }

    const Vector3& new_normal() const { return new_normal_; }
    double kx() const { return kx_; }
    double ky() const { return ky_; }
    bool conformal() const { return conformal_; }
    bool flip() const { return flip_; }
    // The image of the old OCS X axis, expressed in the new OCS.
    const Point2& u_in_new_ocs() const { return u_in_new_ocs_; }

private:
    const Matrix4& m_;
    Vector3 new_normal_;
    OcsFramePair frames_;
    double elevation_;
    double kx_ = 0.0;
    double ky_ = 0.0;
    bool conformal_ = false;
    bool flip_ = false;
    Point2 u_in_new_ocs_;
};

void transform_line_edge(const HatchMapping& map, HatchLineEdge& edge) {
    edge.start = map.point(edge.start);
    edge.end = map.point(edge.end);
}

void transform_polyline_edge(const HatchMapping& map, HatchPolylineEdge& edge) {
    for (HatchPolylineVertex& v : edge.vertices) {
        map.point_in_place(v.x, v.y);
        if (map.flip()) v.bulge = -v.bulge;
    }
}

void transform_spline_edge(const HatchMapping& map, HatchSplineEdge& edge) {
    for (HatchSplineControlPoint& p : edge.control_points)
        map.point_in_place(p.x, p.y);
    for (Point2& p : edge.fit_points)
        p = map.point(p);
    edge.start_tangent = map.vector(edge.start_tangent);
    edge.end_tangent = map.vector(edge.end_tangent);
}

// A circular-arc edge; replaced in its slot by an elliptic-arc edge when the map is not conformal.
void transform_arc_edge(const HatchMapping& map, HatchEdge& slot) {
    const HatchArcEdge arc = std::get<HatchArcEdge>(slot);
    const double a0 = arc.counter_clockwise ? arc.start_angle : -arc.start_angle;
    const double sweep = arc.end_angle - arc.start_angle;
    const bool ccw = map.flip() ? !arc.counter_clockwise : arc.counter_clockwise;
    const Point2 center = map.point(arc.center);
    if (map.conformal()) {
        double theta = map.angle(a0);
        if (theta < 0.0) theta += TWO_PI;
        if (!ccw) theta = -theta;
        theta = wrap_angle(theta);
        HatchArcEdge& out = std::get<HatchArcEdge>(slot);
        out.center = center;
        out.radius = arc.radius * map.kx();
        out.start_angle = theta;
        out.end_angle = theta + sweep;
        out.counter_clockwise = ccw;
        return;
    }
    // The start parameter is the start angle as stored (the start direction read with the sense the
    // edge had): under a reversing map the toggled sense already reads it mirrored.
    const double p = wrap_angle(arc.start_angle);
    const Point2 a{arc.radius * map.u_in_new_ocs().x, arc.radius * map.u_in_new_ocs().y};
    const double q = map.ky() / map.kx();
    HatchEllipseEdge ellipse;
    ellipse.center = center;
    ellipse.counter_clockwise = ccw;
    if (q > 1.0) {
        const double length = length_2d(a);
        const double k = arc.radius * map.ky();
        Point2 turned{k * -a.y, k * a.x};
        if (length > 0.0) turned = {turned.x / length, turned.y / length};
        ellipse.major_axis = turned;
        ellipse.ratio = map.kx() / map.ky();
        ellipse.start_angle = wrap_angle(p + (ccw ? -HALF_PI : HALF_PI));
    } else {
        ellipse.major_axis = a;
        ellipse.ratio = q;
        ellipse.start_angle = p;
    }
    ellipse.end_angle = ellipse.start_angle + sweep;
    slot.emplace<HatchEllipseEdge>(ellipse);
}

void transform_ellipse_edge(const HatchMapping& map, HatchEllipseEdge& edge) {
    const double sweep = edge.end_angle - edge.start_angle;
    edge.center = map.point(edge.center);
    const Point2 a = edge.major_axis;
    const double a_length_squared = a.x * a.x + a.y * a.y;
    const double k = edge.ratio * std::sqrt(a_length_squared);
    Point2 b{k * -a.y, k * a.x};
    if (a_length_squared > 0.0) {
        const double a_length = std::sqrt(a_length_squared);
        b = {b.x / a_length, b.y / a_length};
    }
    // Under a reversing map the toggled sense alone reads the parameters mirrored, so they keep
    // their values; the quarter turn of an axis exchange follows the sense the edge had.
    const bool was_counter_clockwise = edge.counter_clockwise;
    const double start = edge.start_angle;
    if (map.flip()) edge.counter_clockwise = !edge.counter_clockwise;
    const Point2 a_new = map.vector(a);
    const Point2 b_new = map.vector(b);
    const double a_new_length = length_2d(a_new);
    const double b_new_length = length_2d(b_new);
    double new_start = start;
    if (b_new_length > a_new_length + AXIS_TOLERANCE) {
        edge.major_axis = b_new;
        edge.ratio = a_new_length / b_new_length;
        new_start = wrap_angle(start + (was_counter_clockwise ? -HALF_PI : HALF_PI));
    } else {
        edge.major_axis = a_new;
        edge.ratio = a_new_length > AXIS_TOLERANCE ? b_new_length / a_new_length : 1.0;
    }
    edge.start_angle = new_start;
    edge.end_angle = new_start + sweep;
}

void transform_edge(const HatchMapping& map, HatchEdge& edge) {
    switch (edge.index()) {
        case 0:
            transform_line_edge(map, std::get<HatchLineEdge>(edge));
            return;
        case 1:
            transform_arc_edge(map, edge);
            return;
        case 2:
            transform_ellipse_edge(map, std::get<HatchEllipseEdge>(edge));
            return;
        case 3:
            transform_polyline_edge(map, std::get<HatchPolylineEdge>(edge));
            return;
        default:
            transform_spline_edge(map, std::get<HatchSplineEdge>(edge));
            return;
    }
}

static_assert(std::is_same_v<std::variant_alternative_t<0, HatchEdge>, HatchLineEdge> &&
                  std::is_same_v<std::variant_alternative_t<1, HatchEdge>, HatchArcEdge> &&
                  std::is_same_v<std::variant_alternative_t<2, HatchEdge>, HatchEllipseEdge> &&
                  std::is_same_v<std::variant_alternative_t<3, HatchEdge>, HatchPolylineEdge> &&
                  std::is_same_v<std::variant_alternative_t<4, HatchEdge>, HatchSplineEdge>,
              "the edge switch follows the order of the edge variant");

}  // namespace

void kind_transform(Hatch& hatch, const Matrix4& m) {
    const HatchMapping map(hatch, m);
    for (HatchBoundaryPath& path : hatch.boundary_paths) {
        for (HatchEdge& edge : path.edges)
            transform_edge(map, edge);
    }
    for (Point2& seed : hatch.seed_points)
        seed = map.point(seed);
    hatch.pattern_angle = map.angle(hatch.pattern_angle);
    hatch.pattern_scale = hatch.pattern_scale * map.kx();
    for (HatchPatternLine& line : hatch.pattern_lines) {
        line.angle = map.angle(line.angle);
        line.base_point = map.point(line.base_point);
        line.offset = map.vector(line.offset);
        for (double& dash : line.dash_lengths)
            dash = dash * map.kx();
    }
    if (hatch.gradient) hatch.gradient_angle = map.angle(hatch.gradient_angle);
    hatch.elevation = map.elevation();
    hatch.normal = map.new_normal();
}

}  // namespace cad
