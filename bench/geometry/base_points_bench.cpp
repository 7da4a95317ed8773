// The block base-point pass on a synthetic document: 5,000 blocks with 40 entities each (200,000
// entities of several kinds), every block with a base point off the origin.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "core/model/document.h"
#include "core/shape/normalize_block_base_points.h"

#if defined(__unix__)
#include <sys/resource.h>
#endif

namespace cad {
namespace {

// Times normalize_block_base_points on a large generated document. Each benchmark iteration builds
// a fresh document with the clock stopped, times the one call, then stops the clock again to free
// the document. The builder links blocks, their records and their entities through handles. Peak
// memory is read once after the loop and reported as a counter.
constexpr std::size_t BLOCKS = 5000;
constexpr std::size_t ENTITIES_PER_BLOCK = 40;

Document synthetic_document() {
    Document document = new_document();
    for (std::size_t b = 0; b < BLOCKS; ++b) {
        BlockRecord record;
        record.name = "BLOCK_" + std::to_string(b);
        record.handle = take_handles(document, 1);
        // x cycles from 1 to 17 (block 16 gets 17, block 17 gets 1 again), so no block has a zero
        // offset.
        record.base_point = {static_cast<double>(b % 17) + 1.0, 2.0, 0.0};
        const Handle owner = record.handle;
        document.block_records.insert_new(record);
        Block block = new_block_entity(record.name, {});
        block.common.owner = owner;
        // Set through a lookup by name, so the record held in the table gets the handle, which
        // exists only once the block entity has been added.
        document.block_records.find_mut(record.name)->block_entity_handle =
            add_entity(document, Entity(block));
        for (std::size_t i = 0; i < ENTITIES_PER_BLOCK; ++i) {
            Entity entity;
            const auto x = static_cast<double>(i);
            // With 40 entities per block, each of the four kinds occurs ten times.
            switch (i % 4) {
                case 0: {
                    Line line = default_line();
                    line.start = {x, 0, 0};
                    line.end = {x, 1, 0};
                    entity = line;
                    break;
                }
                case 1: {
                    Circle circle = default_circle();
                    circle.center = {x, x, 0};
                    circle.normal = {0, 0, -1};
                    entity = circle;
                    break;
                }
                case 2: {
                    LwPolyline lw = default_lwpolyline();
                    lw.vertices = {{x, 0, 0, 0, 0, 0}, {x, 1, 0, 0, 0, 0}, {x + 1, 1, 0, 0, 0, 0}};
                    entity = lw;
                    break;
                }
                default: {
                    Text text = default_text();
                    text.value = "label";
                    text.insertion = {x, -1, 0};
                    entity = text;
                    break;
                }
            }
            // Ownership is set after the switch because assigning a concrete kind to entity
            // replaces its common data too.
            entity_common(entity).owner = owner;
            add_entity(document, std::move(entity));
        }
    }
    return document;
}

// The process's peak resident memory in KiB (0 where unknown).
long peak_rss_kib() {
#if defined(__unix__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0;
#endif
}

void BM_normalize_block_base_points(benchmark::State& state) {
    for (auto _ : state) {
        // The pass modifies its argument, so reusing one document would make later iterations
        // measure already processed input.
        state.PauseTiming();
        Document document = synthetic_document();
        state.ResumeTiming();
        normalize_block_base_points(document);
        benchmark::DoNotOptimize(document.entities.data());
        state.PauseTiming();
        // Frees the entities while the clock is stopped; otherwise the destructor at the end of
        // the loop body would be timed.
        document = Document{};
        state.ResumeTiming();
    }
    // This is a high-water mark for the whole process, so it includes building the documents as
    // well as the pass.
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
}

BENCHMARK(BM_normalize_block_base_points)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace cad
