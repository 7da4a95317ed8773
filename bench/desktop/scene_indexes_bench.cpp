// The load thread's preparation of item boxes and viewport indexes over a generated scene of segments
// and texts (the share of index_build_ms that needs no window).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "desktop/canvas/item_boxes.h"

namespace cad::desktop {
namespace {

struct GeneratedScene {
    std::vector<SceneSegment> segments;
    std::vector<SceneText> texts;
    std::vector<std::uint16_t> chars;
    SceneSource source;
};

// Short wires on a 10 000 × 7 000 sheet, one text per ten segments.
GeneratedScene make_scene(std::size_t segments) {
    GeneratedScene g;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> ux(0, 10000);
    std::uniform_real_distribution<double> uy(0, 7000);
    std::uniform_real_distribution<double> step(-20, 20);
    g.segments.reserve(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const double x = ux(rng);
        const double y = uy(rng);
        g.segments.push_back(SceneSegment{x, y, x + step(rng), y + step(rng), 0xffffff, 0, 25, 0, 0.0});
    }
    g.chars = {u'W', u'1', u'0', u'1'};
    for (std::size_t i = 0; i < segments / 10; ++i)
        g.texts.push_back(SceneText{ux(rng), uy(rng), 2.5, 0.0, 0, 4, 0xffffff, 0});
    g.source.segments = g.segments;
    g.source.texts = g.texts;
    g.source.text_chars = g.chars.data();
    g.source.text_char_count = g.chars.size();
    return g;
}

void BM_PrepareSceneIndexes(benchmark::State& state) {
    const GeneratedScene scene = make_scene(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        SceneBoxes boxes;
        prepare_scene_indexes(boxes, &scene.source);
        benchmark::DoNotOptimize(boxes.segment_index.item_count);
        state.counters["bytes"] = static_cast<double>(
            viewport_index_bytes(boxes.segment_index) + viewport_index_bytes(boxes.text_index) +
            boxes.segment_boxes.capacity() * sizeof(ItemBox) + boxes.text_boxes.capacity() * sizeof(ItemBox));
    }
}
BENCHMARK(BM_PrepareSceneIndexes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cad::desktop
