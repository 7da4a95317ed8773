#pragma once
// Rational B-spline curves: construction, point and tangent evaluation, and adaptive sampling into a
// bounded polyline for display.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/matrix.h"

namespace cad {

// A rational B-spline. Built only by `nurbs_curve_new`, which guarantees 1 <= degree <= 64,
// degree < control_points.size(), knots.size() == control_points.size() + degree + 1 and
// weights.size() == control_points.size(). Knot order and finiteness are not checked. The parameter
// domain is [knots[degree], knots[count]].
struct NurbsCurve {
    std::uint64_t degree = 1;
    std::vector<Point3> control_points;
    std::vector<double> knots;
    std::vector<double> weights;

    bool operator==(const NurbsCurve&) const = default;
};

// The highest degree `nurbs_curve_new` accepts: evaluation costs (degree + 1)^2 per point.
inline constexpr std::uint64_t NURBS_MAX_DEGREE = 64;

// Display tolerances of the preview: SPLINE entities and hatch spline edges. A drawn spline turns from
// piece to piece by no more than a circle does (96 pieces a turn), so that a curve of few fit points
// that bends hard, such as a spline leader through three or four vertices, shows no corners at the
// zooms a user reads it at.
inline constexpr double NURBS_SPLINE_TOLERANCE = 0.06544984694978735;      // pi / 48
inline constexpr double NURBS_HATCH_EDGE_TOLERANCE = 0.09817477042468103;  // pi / 32

// The curve, or none when the degree is 0, at least the number of control points, or above
// NURBS_MAX_DEGREE. A knot list of any length but count + degree + 1 is replaced by the clamped uniform
// knots; absent weights, or a weight list of another length than the control points, become all 1.0.
std::optional<NurbsCurve> nurbs_curve_new(std::uint64_t degree, std::vector<Point3> control_points,
                                          std::vector<double> knots,
                                          std::optional<std::vector<double>> weights = std::nullopt);

// p + 1 zeros, the n - p - 1 interior values j / (n - p), then p + 1 ones (count + degree + 1 values).
std::vector<double> nurbs_clamped_knots(std::uint64_t degree, std::size_t count);

// The curve point at u, clamped into the domain. A weight below 1e-15 in magnitude is not divided by.
Point3 nurbs_point_at(const NurbsCurve& curve, double u);

// The first derivative at u by a central difference with the step 1e-4 of the domain length; u is
// clamped into [start + h, end - h]. A domain of zero or negative length gives (0, 0, 0).
Vector3 nurbs_tangent_at(const NurbsCurve& curve, double u);

// Appends the points of [a, b] (a excluded, b included), splitting the interval until the tangent
// probes turn by at most `tolerance` radians; depth 0 and 1 always split, depth 16 never does. When
// `extra_budget` is given, each split from depth 2 on spends one of it, and at 0 no interval below
// depth 2 splits any more.
void nurbs_sample_span(const NurbsCurve& curve, double a, double b, double tolerance, std::uint32_t depth,
                       std::vector<Point3>& out, std::size_t* extra_budget = nullptr);

// The polyline of the whole curve, in parameter order from the domain start to its end. A tolerance that
// is not a finite number above 0 means 7.5 degrees; one above pi/2 means pi/2. Every knot span gives at
// least 4 points; beyond those the curve has a budget of 16 points per span plus 1,024. A domain whose
// ends are not finite, or whose start lies above its end, gives no points.
std::vector<Point3> nurbs_sample_adaptive(const NurbsCurve& curve, double tolerance);

}  // namespace cad
