#pragma once
// Measurements of points in a plane, computed exactly: the distance between two points, the length
// of a path, the angle at a vertex or between two lines, the area and perimeter of a ring of points,
// and the length and area of rings whose pieces are bulge arcs, circular arcs and elliptical arcs.

#include <optional>
#include <span>

#include "core/geometry/matrix.h"

namespace cad {

struct DistanceMeasure {
    double length = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    double direction = 0.0;  // radians counter-clockwise from the X axis, in [0, 2 pi)
};

DistanceMeasure measure_distance(const Point2& from, const Point2& to);

// The sum of the distances between consecutive points.
double path_length(std::span<const Point2> points);

// The angle at `vertex` between the rays to `first` and `second`, in [0, pi]; none when either ray
// has no length.
std::optional<double> angle_at_vertex(const Point2& vertex, const Point2& first, const Point2& second);

// The angle between the line a1-a2 and the line b1-b2, in [0, pi]: the turn from the first line's
// direction to the second's, taken the short way; none when a line has no length.
std::optional<double> angle_between_lines(const Point2& a1, const Point2& a2, const Point2& b1,
                                          const Point2& b2);

struct AreaMeasure {
    double area = 0.0;       // not negative
    double perimeter = 0.0;  // the length around (for an open ring, the length along)
};

// The ring of points closed from the last back to the first.
AreaMeasure polygon_measure(std::span<const Point2> points);

// Whether the point lies inside the ring of points (closed from the last back to the first), by the
// even-odd rule; a ring of fewer than three points holds nothing.
bool ring_holds(std::span<const Point2> ring, const Point2& p);

// One vertex of a ring whose pieces may be arcs: `bulge` is that of the piece to the next vertex, the
// tangent of a quarter of its included angle (positive counter-clockwise).
struct BulgeVertex {
    Point2 point;
    double bulge = 0.0;
};

// The length of one bulge piece (the chord for bulge 0).
double bulge_piece_length(const Point2& from, const Point2& to, double bulge);

// Half the integral of x dy - y dx along one piece from `from` to `to`: the signed area the piece
// adds to its ring (positive for a counter-clockwise ring), the circular segment of an arc included.
double bulge_piece_signed_area(const Point2& from, const Point2& to, double bulge);

// The length of the ring's pieces and, when it is closed, the area it encloses; an open ring's area
// is 0.
AreaMeasure bulge_ring_measure(std::span<const BulgeVertex> vertices, bool closed);

// Half the integral of x dy - y dx along a circular arc from angle a0 to angle a1 (a1 < a0 runs
// clockwise).
double circular_arc_signed_area(const Point2& center, double radius, double a0, double a1);

// The same along the elliptical arc center + cos(t) major + sin(t) minor, t from t0 to t1.
double elliptical_arc_signed_area(const Point2& center, const Point2& major, const Point2& minor, double t0,
                                  double t1);

// The length of the elliptical arc with semi-axes a and b from parameter t0 to t1 (t0 <= t1), by
// Gauss-Legendre quadrature to about 1e-12 relative.
double elliptical_arc_length(double a, double b, double t0, double t1);

// The area of a ring of points in space (the Newell vector's length over two), for planar rings.
double spatial_ring_area(std::span<const Point3> points);

}  // namespace cad
