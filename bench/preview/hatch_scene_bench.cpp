// Scene walks over generated hatches: 1,000 pattern hatches and 1,000 solid hatches, each bounded by
// a ring of 2,000 points, and the two halves alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/model/document.h"
#include "core/preview/scene/scene_walk.h"

namespace {

// A closed polyline path of `count` points on a circle.
cad::HatchBoundaryPath circle_path(double cx, double cy, double radius, std::size_t count) {
    cad::HatchPolylineEdge polyline;
    polyline.closed = true;
    polyline.vertices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Dividing by count, not count - 1, stops the last point one step short of the first; with
        // 2,000 points it lies at 1999/2000 of a turn. The closed flag supplies the final side, so
        // no point is repeated.
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
        polyline.vertices.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle), 0.0});
    }
    cad::HatchBoundaryPath path;
    path.flags = 2;
    path.edges.push_back(std::move(polyline));
    return path;
}

cad::Document hatch_drawing(std::size_t patterns, std::size_t solids) {
    cad::Document document = cad::new_document();
    std::size_t cell = 0;
    // Hands out grid cells, 50 to a row and 100 units apart. A radius of 45 leaves 10 units
    // between neighbouring rings, so none overlap. The counter is shared by both loops: after
    // 1,000 pattern hatches the first solid one gets cell 1,000, centred at (0, 2000).
    const auto next_path = [&cell] {
        const double cx = static_cast<double>(cell % 50) * 100.0;
        const double cy = static_cast<double>(cell / 50) * 100.0;
        ++cell;
        return circle_path(cx, cy, 45.0, 2000);
    };
    for (std::size_t i = 0; i < patterns; ++i) {
        cad::Hatch hatch = cad::default_hatch();
        hatch.solid_fill = false;
        hatch.pattern_name = "ANSI31";
        cad::HatchPatternLine line;
        line.angle = std::numbers::pi / 4.0;
        // Perpendicular to the 45 degree line and 3.175 long, so about 28 pattern lines cross each
        // ring of diameter 90.
        line.offset = {-2.245064030770, 2.245064030770};
        line.dash_lengths = {10.16, -3.81};
        hatch.pattern_lines.push_back(line);
        hatch.boundary_paths.push_back(next_path());
        cad::add_entity(document, cad::Entity{std::move(hatch)});
    }
    for (std::size_t i = 0; i < solids; ++i) {
        cad::Hatch hatch = cad::default_hatch();
        hatch.solid_fill = true;
        hatch.boundary_paths.push_back(next_path());
        cad::add_entity(document, cad::Entity{std::move(hatch)});
    }
    return document;
}

void run_scene(benchmark::State& state, std::size_t patterns, std::size_t solids) {
    // Built once before the loop, so only the scene walk and the release of its result are timed.
    const cad::Document document = hatch_drawing(patterns, solids);
    std::size_t segments = 0;
    std::size_t fills = 0;
    for (auto _ : state) {
        const cad::SceneBuildResult result = cad::build_display_scene(document, cad::SceneClipBox{});
        // The counters keep the last pass; the document does not change, so they describe the
        // scene and not the speed. They reveal a run that got faster by producing less.
        segments = result.snapshot.segments.size();
        fills = result.snapshot.fills.size();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["fills"] = static_cast<double>(fills);
}

void BM_HatchScenePatternAndSolid(benchmark::State& state) {
    run_scene(state, 1000, 1000);
}
void BM_HatchScenePatternOnly(benchmark::State& state) {
    run_scene(state, 1000, 0);
}
// The rings here fill the cells from 0, whereas in the mixed drawing the solid hatches start at
// cell 1,000. Shapes and counts match; only the positions differ.
void BM_HatchSceneSolidOnly(benchmark::State& state) {
    run_scene(state, 0, 1000);
}

// Hostile: dense gap-only patterns over rings of 200,000 points run into the walk's hatch work budget; the
// hatches after it are skipped.
void BM_HatchSceneWorkBudget(benchmark::State& state) {
    cad::Document document = cad::new_document();
    for (int i = 0; i < 4; ++i) {
        cad::Hatch hatch = cad::default_hatch();
        hatch.solid_fill = false;
        cad::HatchPatternLine line;
        // For a horizontal pattern line, rows a millionth of a unit apart across a diameter of
        // 2,000 come to about two billion rows in each hatch.
        line.offset = {0.0, 1e-6};
        // The only dash length is negative, a gap, so the rows cost work without giving anything
        // to draw.
        line.dash_lengths = {-1.0};
        hatch.pattern_lines.push_back(line);
        hatch.boundary_paths.push_back(circle_path(0.0, 0.0, 1000.0, 200000));
        cad::add_entity(document, cad::Entity{std::move(hatch)});
    }
    std::size_t segments = 0;
    for (auto _ : state) {
        const cad::SceneBuildResult result = cad::build_display_scene(document, cad::SceneClipBox{});
        segments = result.snapshot.segments.size();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments"] = static_cast<double>(segments);
}

BENCHMARK(BM_HatchScenePatternAndSolid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchScenePatternOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchSceneSolidOnly)->Unit(benchmark::kMillisecond);
// Fixed at one pass, since a single walk already runs until the budget is spent.
BENCHMARK(BM_HatchSceneWorkBudget)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
