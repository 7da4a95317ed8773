#pragma once
// B-spline primitives: the knot-span search and the de Boor recursion on weighted points.

#include <cstddef>
#include <cstdint>
#include <span>

namespace cad {

// A control point multiplied by its weight, with the weight: (x w, y w, z w, w).
struct WeightedPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    bool operator==(const WeightedPoint&) const = default;
};

// The knot span of u for a curve of `count` control points and degree p (knots holding count + p + 1
// values, 1 <= p < count): count - 1 when u >= knots[count]; otherwise the largest s in [p, count - 1]
// with knots[s] <= u, found by bisection (p when no such knot exists, for example for a NaN u).
std::size_t spline_find_span(std::uint64_t degree, std::span<const double> knots, std::size_t count,
                             double u);

// The de Boor recursion, in place on the p + 1 weighted points `local` of span `span`: for r = 1..p and
// j = p down to r, local[j] = alpha local[j] + (1 - alpha) local[j - 1] with alpha = (u - k0) / (k1 - k0),
// k0 = knots[span + j - p], k1 = knots[span + j - r + 1], and alpha = 0 when |k1 - k0| < 1e-15. Returns
// local[p], the weighted curve point. `local` holds degree + 1 values and span >= degree, span + degree <
// knots.size().
WeightedPoint nurbs_de_boor(std::uint64_t degree, std::span<const double> knots, std::size_t span, double u,
                            std::span<WeightedPoint> local);

}  // namespace cad
