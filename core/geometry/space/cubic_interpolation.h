#pragma once
// The cubic spline through a list of points: the curve that a spline stored as fit points stands for.
//
// Parameters are the cumulative chord lengths between consecutive points (the first point at 0), and
// the knots lie at those parameters, so the curve is twice continuously differentiable through every
// point. Each end takes its given tangent as the curve's first derivative (a unit vector: the speed of
// a curve parametrised by chord length), or, without one, a free end (second derivative 0). A closed
// curve joins its last point to its first with the same smoothness as everywhere else. The derivatives
// at the points come from one banded solve (tridiagonal, cyclic for a closed curve); the result is a
// `NurbsCurve` made of one cubic Bezier piece per chord.

#include <optional>
#include <span>

#include "core/geometry/matrix.h"
#include "core/geometry/space/nurbs.h"

namespace cad {

// The interpolating cubic through `points`, or none when there are fewer than two points, a coordinate
// or a chord length is not finite, or two consecutive points coincide (a chord of length 0). A tangent
// counts only when it is finite and longer than 1e-12; it is made a unit vector. `closed` with three or
// more distinct points gives the closed curve (a last point equal to the first is the same point and
// is dropped; tangents are not used); with fewer it gives the open curve through the points as
// given. The curve has degree 3, knots of multiplicity 3 at the inner parameters and 4 at both ends,
// and 3 control points per chord plus one.
std::optional<NurbsCurve> nurbs_interpolate_cubic(std::span<const Point3> points,
                                                  const Vector3& start_tangent, const Vector3& end_tangent,
                                                  bool closed);

}  // namespace cad
