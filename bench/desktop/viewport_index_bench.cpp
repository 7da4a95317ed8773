// Viewport index: build time, query time (the full view and a 1 % view) and bytes held, over
// uniformly spread small boxes and over clusters crossed by long lines.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "desktop/canvas/viewport_index.h"

namespace {

using cad::desktop::ItemBox;
using cad::desktop::ViewportIndex;

// Sheet extent that the start points are drawn from and that BM_Query derives its middle view
// from. It isn't a clamp: boxes may reach past it.
constexpr double WIDTH = 100000.0;
constexpr double HEIGHT = 70000.0;

std::vector<ItemBox> uniform_boxes(std::size_t n) {
    // The fixed seed gives the same boxes on every run, so timings of two builds compare the same
    // data.
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> x(0, WIDTH);
    std::uniform_real_distribution<double> y(0, HEIGHT);
    std::uniform_real_distribution<double> size(0, 40);
    std::vector<ItemBox> boxes(n);
    for (auto& b : boxes) {
        const double x0 = x(rng);
        const double y0 = y(rng);
        // Sizes are added to the start corner, so the minimum never exceeds the maximum.
        b = {x0, y0, x0 + size(rng), y0 + size(rng)};
    }
    return boxes;
}

// Fifty dense clusters; one box in twenty is a long horizontal or vertical line.
std::vector<ItemBox> clustered_boxes(std::size_t n) {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> spread(0, 800);
    std::vector<std::pair<double, double>> centres;
    for (int i = 0; i < 50; ++i)
        centres.emplace_back(unit(rng) * WIDTH, unit(rng) * HEIGHT);
    std::vector<ItemBox> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Boxes go round the centres in turn: 100000 boxes put 2000 on each. Since lines fall on
        // multiples of 20, they start only from centres 0, 10, 20, 30 and 40.
        const auto& c = centres[i % centres.size()];
        const double x0 = c.first + spread(rng);
        const double y0 = c.second + spread(rng);
        if (i % 20 == 0) {
            const double length = unit(rng) * WIDTH * 0.3;
            // A line is a box of zero height or width, up to 30000 long: i = 0 is horizontal, i =
            // 20 vertical, i = 40 horizontal again.
            boxes[i] = i % 40 == 0 ? ItemBox{x0, y0, x0 + length, y0} : ItemBox{x0, y0, x0, y0 + length};
        } else {
            boxes[i] = {x0, y0, x0 + unit(rng) * 20, y0 + unit(rng) * 20};
        }
    }
    return boxes;
}

// Keeps one generated set per layout (0 uniform, 1 clustered; no other value is valid), so
// repeated calls with the same n skip generation. Asking for another n overwrites the slot that
// earlier returned references point to.
const std::vector<ItemBox>& boxes_for(int layout, std::size_t n) {
    static std::vector<ItemBox> cache[2];
    static std::size_t cached_n[2] = {0, 0};
    if (cached_n[layout] != n) {
        cache[layout] = layout == 0 ? uniform_boxes(n) : clustered_boxes(n);
        cached_n[layout] = n;
    }
    return cache[layout];
}

void BM_Build(benchmark::State& state) {
    const auto& boxes = boxes_for(static_cast<int>(state.range(1)), static_cast<std::size_t>(state.range(0)));
    // Lives outside the loop, so later iterations rebuild an already filled index and the last
    // result remains for the counters.
    ViewportIndex index;
    for (auto _ : state) {
        cad::desktop::build_viewport_index(index, static_cast<std::uint32_t>(boxes.size()), boxes);
        benchmark::DoNotOptimize(index.cell_items.data());
    }
    state.counters["bytes"] = static_cast<double>(cad::desktop::viewport_index_bytes(index));
    // Packs both grid dimensions into one number, readable while rows stay under 1000: 120 columns
    // by 84 rows shows as 120084.
    state.counters["grid"] = index.columns * 1000.0 + index.rows;
    state.counters["oversize"] = static_cast<double>(index.oversize_items.size());
}

void BM_Query(benchmark::State& state) {
    const auto& boxes = boxes_for(static_cast<int>(state.range(1)), static_cast<std::size_t>(state.range(0)));
    ViewportIndex index;
    cad::desktop::build_viewport_index(index, static_cast<std::uint32_t>(boxes.size()), boxes);
    // When false, the view spans x 45000 to 55000 and y 31500 to 38500.
    const bool full = state.range(2) == 1;
    // A view of 10 % × 10 % of the extent (1 % of its area) in the middle, or one that holds it all.
    const ItemBox view = full ? ItemBox{-1e9, -1e9, 1e9, 1e9}
                              : ItemBox{WIDTH * 0.45, HEIGHT * 0.45, WIDTH * 0.55, HEIGHT * 0.55};
    std::size_t found = 0;
    cad::desktop::ViewportQueryStats stats;
    for (auto _ : state) {
        const auto items = cad::desktop::query_viewport_index(index, view, boxes, &stats);
        found = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["tested"] = static_cast<double>(stats.tested);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const long n : {100000L, 1000000L, 4200000L}) {
        for (const long layout : {0L, 1L})
            b->Args({n, layout});
    }
}

// Gives 3 × 2 × 2 = 12 runs. The argument order must match the state.range indexes in BM_Query and
// the ArgNames at its registration.
void query_sizes(benchmark::internal::Benchmark* b) {
    for (const long n : {100000L, 1000000L, 4200000L}) {
        for (const long layout : {0L, 1L}) {
            for (const long full : {1L, 0L})
                b->Args({n, layout, full});
        }
    }
}

}  // namespace

BENCHMARK(BM_Build)->Apply(sizes)->Unit(benchmark::kMillisecond)->ArgNames({"boxes", "clustered"});
BENCHMARK(BM_Query)
    ->Apply(query_sizes)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"boxes", "clustered", "full"});
