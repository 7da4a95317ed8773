// Adaptive sampling of long cubic curves at the preview's two tolerances.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/geometry/space/nurbs.h"

namespace cad {
namespace {

// Measures nurbs_sample_adaptive on two large cubic curves: a winding one at both tolerances, and
// one whose control points all coincide. The registered functions build a curve and hand it to a
// shared loop, which also reports how many points came out.
constexpr std::size_t SPANS = 10000;

// A 10,000-span cubic winding along x.
NurbsCurve wavy_cubic() {
    std::vector<Point3> points;
    // A cubic with n control points has n - 3 spans, so 10,003 points give 10,000.
    for (std::size_t i = 0; i < SPANS + 3; ++i) {
        const double t = static_cast<double>(i);
        points.push_back({t, std::sin(t * 0.7) * 5.0, std::cos(t * 0.3)});
    }
    return *nurbs_curve_new(3, points, {});
}

// With every control point equal, the curve collapses to a single point, the degenerate case for
// adaptive subdivision.
NurbsCurve coincident_cubic() {
    return *nurbs_curve_new(3, std::vector<Point3>(SPANS + 3, Point3{1, 2, 3}), {});
}

// The curve is built before the call, so its construction is not timed; allocating and freeing
// each output vector is.
void run(benchmark::State& state, const NurbsCurve& curve, double tolerance) {
    std::size_t points = 0;
    for (auto _ : state) {
        const std::vector<Point3> out = nurbs_sample_adaptive(curve, tolerance);
        points = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points"] = static_cast<double>(points);
}

void BM_nurbs_sample_adaptive_pi_16(benchmark::State& state) {
    run(state, wavy_cubic(), NURBS_SPLINE_TOLERANCE);
}
void BM_nurbs_sample_adaptive_pi_32(benchmark::State& state) {
    run(state, wavy_cubic(), NURBS_HATCH_EDGE_TOLERANCE);
}
void BM_nurbs_sample_adaptive_coincident(benchmark::State& state) {
    run(state, coincident_cubic(), NURBS_SPLINE_TOLERANCE);
}

BENCHMARK(BM_nurbs_sample_adaptive_pi_16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nurbs_sample_adaptive_pi_32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nurbs_sample_adaptive_coincident)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cad
