#pragma once
// Entity kinds for points and curves: POINT, LINE, CIRCLE, ARC, ELLIPSE, RAY, XLINE, SPLINE and
// HELIX. Angles are radians unless a field says otherwise.

#include <cstdint>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/value_box.h"

namespace cad {

inline constexpr double HALF_PI = 1.5707963267948966;
inline constexpr double TWO_PI = 6.283185307179586;

struct Point {
    EntityCommon common;
    Point3 location;  // WCS
    double thickness = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    // Angle of the X axis of the UCS the point was drawn in, in radians whichever file it came from
    // (a DXF file gives degrees).
    double x_axis_angle = 0.0;

    bool operator==(const Point&) const = default;
};

struct Line {
    EntityCommon common;
    Point3 start;  // WCS
    Point3 end;    // WCS
    double thickness = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};

    bool operator==(const Line&) const = default;
};

struct Circle {
    EntityCommon common;
    Point3 center;  // OCS
    double radius = 1.0;
    double thickness = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};

    bool operator==(const Circle&) const = default;
};

struct Arc {
    EntityCommon common;
    Point3 center;  // OCS
    double radius = 1.0;
    double start_angle = 0.0;  // counter-clockwise about the normal from the OCS X axis
    double end_angle = HALF_PI;
    double thickness = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};

    bool operator==(const Arc&) const = default;
};

struct Ellipse {
    EntityCommon common;
    Point3 center;                      // WCS
    Vector3 major_axis{1.0, 0.0, 0.0};  // end of the major axis relative to the centre
    double ratio = 0.5;                 // minor axis / major axis
    double start_parameter = 0.0;
    double end_parameter = TWO_PI;
    Vector3 normal{0.0, 0.0, 1.0};

    bool operator==(const Ellipse&) const = default;
};

// The record shared by RAY and XLINE: a point and a unit direction.
struct RayLine {
    EntityCommon common;
    Point3 base_point;                 // WCS
    Vector3 direction{1.0, 0.0, 0.0};  // unit length, or zero

    bool operator==(const RayLine&) const = default;
};

// A half-line from the base point along the direction.
struct Ray : RayLine {
    bool operator==(const Ray&) const = default;
};

// An infinite line through the base point.
struct XLine : RayLine {
    bool operator==(const XLine&) const = default;
};

struct Spline {
    EntityCommon common;
    std::vector<double> knots;
    std::vector<Point3> control_points;  // WCS
    std::vector<double> weights;         // one per control point when rational; empty means all 1
    std::vector<Point3> fit_points;      // WCS
    Vector3 normal{0.0, 0.0, 1.0};
    double knot_tolerance = 0.0;
    double control_point_tolerance = 0.0;
    double fit_tolerance = 0.0;
    Vector3 start_tangent;  // zero: not given
    Vector3 end_tangent;    // zero: not given
    std::uint32_t degree = 3;
    // Two values the DWG decoder delivers after the degree; nothing interprets them.
    std::uint32_t dwg_value_1 = 0;
    std::uint32_t dwg_value_2 = 0;
    bool closed = false;
    bool periodic = false;
    bool rational = false;
    bool planar = false;
    bool linear = false;

    bool operator==(const Spline&) const = default;
};

struct Helix {
    EntityCommon common;
    // The curve as a spline, with its own common data at the defaults; kept on the heap.
    ValueBox<Spline> spline;
    Point3 axis_base_point;
    Point3 start_point;
    Vector3 axis_vector{0.0, 0.0, 1.0};
    double radius = 1.0;
    double turns = 3.0;
    double turn_height = 1.0;
    std::uint32_t major_release = 29;
    std::uint32_t maintenance_release = 0;
    std::uint8_t handedness = 1;  // 1 right-handed, 0 left-handed
    std::uint8_t constraint = 0;  // 0 turn height, 1 turns, 2 height

    bool operator==(const Helix&) const = default;
};

Point default_point();
Line default_line();
Circle default_circle();
Arc default_arc();
Ellipse default_ellipse();
// The direction is divided by its length when its squared length is greater than 0; a zero (or NaN)
// direction is stored unchanged. The caller wraps the record into a `Ray` or an `XLine`.
RayLine new_ray_or_xline(const Point3& base_point, const Vector3& direction);
Spline default_spline();
Helix default_helix();

}  // namespace cad
