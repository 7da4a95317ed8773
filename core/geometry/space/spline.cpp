/*
 * Finds the knot span of a curve parameter by bisection and, for that span, blends the degree + 1
 * weighted control points that the caller has loaded into `local` down to one weighted point.
 */
#include "core/geometry/space/spline.h"

#include <cmath>

namespace cad {

std::size_t spline_find_span(std::uint64_t degree, std::span<const double> knots, std::size_t count,
                             double u) {
    const auto p = static_cast<std::size_t>(degree);
    if (u >= knots[count]) return count - 1;
    std::size_t low = p;
    std::size_t high = count;
    // Each pass keeps low below high and high at most count, so the result never leaves [p, count
    // - 1].
    while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        if (knots[mid] <= u) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

WeightedPoint nurbs_de_boor(std::uint64_t degree, std::span<const double> knots, std::size_t span, double u,
                            std::span<WeightedPoint> local) {
    const auto p = static_cast<std::size_t>(degree);
    for (std::size_t r = 1; r <= p; ++r) {
        // j runs downwards because local[j] needs local[j - 1] as round r - 1 left it; running
        // upwards would read a value this round has already overwritten.
        for (std::size_t j = p; j >= r; --j) {
            const double k0 = knots[span + j - p];
            const double k1 = knots[span + j - r + 1];
            const double d = k1 - k0;
            const double alpha = std::fabs(d) < 1e-15 ? 0.0 : (u - k0) / d;
            const double beta = 1.0 - alpha;
            WeightedPoint& a = local[j];
            const WeightedPoint& b = local[j - 1];
            a = {alpha * a.x + beta * b.x, alpha * a.y + beta * b.y, alpha * a.z + beta * b.z,
                 alpha * a.w + beta * b.w};
        }
    }
    return local[p];
}

}  // namespace cad
