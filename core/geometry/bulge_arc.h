#pragma once
// Bulge arcs: the circular segment between two polyline vertices described by a bulge, the tangent of
// a quarter of the included angle (positive counter-clockwise about the normal, in the polyline's OCS).

#include <cstdint>
#include <optional>

#include "core/geometry/matrix.h"

namespace cad {

// A valid bulge arc: both points finite and different, the bulge finite and not zero. The only way to
// make one is `bulge_arc_from_points`.
class BulgeArc {
public:
    const Point2& start() const { return start_; }
    const Point2& end() const { return end_; }
    double bulge() const { return bulge_; }

    bool operator==(const BulgeArc&) const = default;

private:
    friend std::optional<BulgeArc> bulge_arc_from_points(const Point2& start, const Point2& end,
                                                         double bulge);
    BulgeArc(const Point2& start, const Point2& end, double bulge)
        : start_(start), end_(end), bulge_(bulge) {}

    Point2 start_;
    Point2 end_;
    double bulge_;
};

struct BulgeArcCenterRadius {
    Point2 center;
    double radius = 0.0;

    bool operator==(const BulgeArcCenterRadius&) const = default;
};

// Present exactly when the four coordinates and the bulge are finite, the points differ in x or in y
// (exact comparison) and the bulge is not 0.
std::optional<BulgeArc> bulge_arc_from_points(const Point2& start, const Point2& end, double bulge);

// The signed included angle 4 atan(bulge), in radians.
double bulge_arc_sweep_angle(const BulgeArc& arc);

// The centre and radius; absent when a centre coordinate or the radius is not finite, or the radius
// is not greater than 0.
std::optional<BulgeArcCenterRadius> bulge_arc_center_radius(const BulgeArc& arc);

// The point at the fraction t of the sweep angle: the start as stored for t = 0, the end as stored for
// t = 1; values outside [0, 1] continue on the same circle.
Point2 bulge_arc_point_at(const BulgeArc& arc, double t);

// The largest distance between the arc and its chord, |bulge| × chord length / 2; infinite when it
// overflows.
double bulge_arc_sagitta(const BulgeArc& arc);

// Whether every point of the arc has |x| <= limit and |y| <= limit, judged on a box that holds the
// arc: up to a half turn (|bulge| <= 1) the chord's box grown by the sagitta, beyond it the circle's
// box. False when that box is not finite.
bool bulge_arc_within(const BulgeArc& arc, double limit);

// The number of equal pieces whose chords stay within `tolerance` of the arc (at least 1); the
// largest u64 when the tolerance is not positive and finite or the radius is not finite, and then
// the caller's own step rule decides.
std::uint64_t bulge_arc_pieces_within(const BulgeArc& arc, double tolerance);

}  // namespace cad
