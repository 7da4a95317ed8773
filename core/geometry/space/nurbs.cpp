#include "core/geometry/space/nurbs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "core/geometry/space/spline.h"

namespace cad {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double HALF_PI_TOLERANCE = 1.5707963267948966;
constexpr double DEFAULT_TOLERANCE = 0.1308996938995747;  // 7.5 degrees
constexpr double SMALLEST_NORMAL = 2.2250738585072014e-308;
constexpr std::size_t LOCAL_BUFFER_SIZE = 16;
constexpr std::uint32_t FORCED_DEPTH = 2;
constexpr std::uint32_t LAST_SPLIT_DEPTH = 15;
constexpr std::size_t PROBE_COUNT = 9;

double domain_start(const NurbsCurve& curve) {
    return curve.knots[static_cast<std::size_t>(curve.degree)];
}

double domain_end(const NurbsCurve& curve) {
    return curve.knots[curve.control_points.size()];
}

// The last span found while sampling a curve whose knots are non-decreasing and free of NaN. For such
// knots the span of u in [knots[p], knots[count]) is the one s with knots[s] <= u < knots[s + 1], so a
// look at the previous span and its neighbours finds the same span as the bisection.
struct SpanHint {
    bool usable = false;
    std::size_t span = 0;
};

bool knots_non_decreasing(const std::vector<double>& knots) {
    for (std::size_t i = 1; i < knots.size(); ++i) {
        if (!(knots[i - 1] <= knots[i])) return false;  // also false for NaN
    }
    return true;
}

std::size_t find_span(const NurbsCurve& curve, double u, SpanHint* hint) {
    const std::size_t count = curve.control_points.size();
    const auto p = static_cast<std::size_t>(curve.degree);
    const std::vector<double>& k = curve.knots;
    if (hint == nullptr || !hint->usable || !(u >= k[p]) || u >= k[count])
        return spline_find_span(curve.degree, k, count, u);
    const std::size_t last = hint->span;
    for (const std::size_t s : {last, last + 1, last - 1}) {
        if (s >= p && s < count && k[s] <= u && u < k[s + 1]) {
            hint->span = s;
            return s;
        }
    }
    hint->span = spline_find_span(curve.degree, k, count, u);
    return hint->span;
}

Point3 evaluate(const NurbsCurve& curve, double u, std::span<WeightedPoint> local, SpanHint* hint) {
    const auto p = static_cast<std::size_t>(curve.degree);
    const std::size_t span = find_span(curve, u, hint);
    for (std::size_t j = 0; j <= p; ++j) {
        const std::size_t i = span - p + j;
        const Point3& c = curve.control_points[i];
        const double w = curve.weights[i];
        local[j] = {c.x * w, c.y * w, c.z * w, w};
    }
    const WeightedPoint r = nurbs_de_boor(curve.degree, curve.knots, span, u, local);
    if (std::fabs(r.w) >= 1e-15) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return {r.x, r.y, r.z};
}

Point3 point_at(const NurbsCurve& curve, double u, SpanHint* hint) {
    const double lo = domain_start(curve);
    const double hi = domain_end(curve);
    // min(hi, max(lo, u)), written so that it stays defined for any order of the bounds.
    if (u < lo) u = lo;
    if (hi < u) u = hi;
    const std::size_t size = static_cast<std::size_t>(curve.degree) + 1;
    if (size <= LOCAL_BUFFER_SIZE) {
        std::array<WeightedPoint, LOCAL_BUFFER_SIZE> buffer;
        return evaluate(curve, u, std::span<WeightedPoint>(buffer.data(), size), hint);
    }
    std::vector<WeightedPoint> buffer(size);
    return evaluate(curve, u, buffer, hint);
}

Vector3 tangent_at(const NurbsCurve& curve, double u, SpanHint* hint) {
    const double lo = domain_start(curve);
    const double hi = domain_end(curve);
    if (hi - lo <= 0.0) return {};
    const double h = (hi - lo) * 1e-4;
    if (u < lo + h) u = lo + h;
    if (hi - h < u) u = hi - h;
    const Point3 ahead = point_at(curve, u + h, hint);
    const Point3 behind = point_at(curve, u - h, hint);
    return (ahead - behind) / (2.0 * h);
}

// The angle between two tangent probes: pi when the product of their lengths is not a finite normal
// number, else the arc cosine of their normalised dot product clamped to [-1, 1] (NaN stays NaN).
double probe_angle(const Vector3& a, const Vector3& b) {
    const double length = std::sqrt(vector3_length_squared(a) * vector3_length_squared(b));
    if (!(length > SMALLEST_NORMAL) || !std::isfinite(length)) return PI;
    double c = vector3_dot(a, b) / length;
    if (c < -1.0) c = -1.0;
    if (c > 1.0) c = 1.0;
    return std::acos(c);
}

// True when the largest angle over the 36 pairs of the 9 tangent probes of [a, b] (NaN angles
// ignored, the maximum starting at 0) is greater than `tolerance`. The probes are evaluated as the
// pairs need them and the search stops at the first angle above the tolerance, which decides the
// same as the maximum would.
bool probes_turn_more_than(const NurbsCurve& curve, double a, double b, double tolerance, SpanHint* hint) {
    std::array<Vector3, PROBE_COUNT> probes;
    probes[0] = tangent_at(curve, a + (b - a) * 0.0, hint);
    for (std::size_t j = 1; j < PROBE_COUNT; ++j) {
        probes[j] = tangent_at(curve, a + (b - a) * (static_cast<double>(j) / 8.0), hint);
        for (std::size_t i = 0; i < j; ++i) {
            if (probe_angle(probes[i], probes[j]) > tolerance) return true;  // false for NaN
        }
    }
    return false;
}

void sample_span(const NurbsCurve& curve, double a, double b, double tolerance, std::uint32_t depth,
                 std::vector<Point3>& out, std::size_t* extra_budget, SpanHint* hint) {
    // The second half of every split is done by this loop; the first half recurses (depth <= 16).
    for (;;) {
        bool split = depth < FORCED_DEPTH;
        if (!split && depth <= LAST_SPLIT_DEPTH && !(extra_budget && *extra_budget == 0)) {
            split = probes_turn_more_than(curve, a, b, tolerance, hint);
            if (split && extra_budget) --*extra_budget;
        }
        if (!split) {
            out.push_back(point_at(curve, b, hint));
            return;
        }
        const double m = (a + b) * 0.5;
        ++depth;
        sample_span(curve, a, m, tolerance, depth, out, extra_budget, hint);
        a = m;
    }
}

}  // namespace

std::vector<double> nurbs_clamped_knots(std::uint64_t degree, std::size_t count) {
    const auto p = static_cast<std::size_t>(degree);
    std::vector<double> knots;
    knots.reserve(count + p + 1);
    knots.assign(p + 1, 0.0);
    const std::size_t m = count > p ? count - p : 0;
    for (std::size_t j = 1; j + 1 <= m; ++j)
        knots.push_back(static_cast<double>(j) / static_cast<double>(m));
    knots.insert(knots.end(), p + 1, 1.0);
    return knots;
}

std::optional<NurbsCurve> nurbs_curve_new(std::uint64_t degree, std::vector<Point3> control_points,
                                          std::vector<double> knots,
                                          std::optional<std::vector<double>> weights) {
    const std::size_t count = control_points.size();
    if (degree == 0 || degree >= count || degree > NURBS_MAX_DEGREE) return std::nullopt;
    const auto p = static_cast<std::size_t>(degree);
    NurbsCurve curve;
    curve.degree = degree;
    curve.knots = knots.size() == count + p + 1 ? std::move(knots) : nurbs_clamped_knots(degree, count);
    if (weights && weights->size() == count) {
        curve.weights = std::move(*weights);
    } else {
        curve.weights.assign(count, 1.0);
    }
    curve.control_points = std::move(control_points);
    return curve;
}

Point3 nurbs_point_at(const NurbsCurve& curve, double u) {
    return point_at(curve, u, nullptr);
}

Vector3 nurbs_tangent_at(const NurbsCurve& curve, double u) {
    return tangent_at(curve, u, nullptr);
}

void nurbs_sample_span(const NurbsCurve& curve, double a, double b, double tolerance, std::uint32_t depth,
                       std::vector<Point3>& out, std::size_t* extra_budget) {
    SpanHint hint{knots_non_decreasing(curve.knots), static_cast<std::size_t>(curve.degree)};
    sample_span(curve, a, b, tolerance, depth, out, extra_budget, &hint);
}

std::vector<Point3> nurbs_sample_adaptive(const NurbsCurve& curve, double tolerance) {
    const double tol = std::isfinite(tolerance) && tolerance > 0.0 ? std::min(tolerance, HALF_PI_TOLERANCE)
                                                                   : DEFAULT_TOLERANCE;
    const double lo = domain_start(curve);
    const double hi = domain_end(curve);
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return {};

    std::vector<double> breakpoints{lo};
    for (const double k : curve.knots) {
        if (lo < k && k < hi && k != breakpoints.back()) breakpoints.push_back(k);
    }
    breakpoints.push_back(hi);

    const std::size_t spans = breakpoints.size() - 1;
    std::size_t extra_budget = 16 * spans + 1024;
    std::vector<Point3> out;
    out.reserve(1 + 4 * spans);
    SpanHint hint{knots_non_decreasing(curve.knots), static_cast<std::size_t>(curve.degree)};
    out.push_back(point_at(curve, lo, &hint));
    for (std::size_t i = 0; i < spans; ++i)
        sample_span(curve, breakpoints[i], breakpoints[i + 1], tol, 0, out, &extra_budget, &hint);
    return out;
}

}  // namespace cad
