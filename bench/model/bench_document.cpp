// The entity store and the default content: add_entity, lookups by handle, extension
// dictionaries of block records, new_document.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/model/document.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace cad {
namespace {

// Times the document store: adding entities, resolving handles, finding extension dictionaries and
// creating a document. Each benchmark starts from new_document and fills it outside the timed
// part, except where filling or creating is itself the subject. BM_AddEntityLines also samples the
// heap before and after filling to report memory per entity. The two dictionary benchmarks are a
// pair: one changes the object map before each pass so that the owner index is rebuilt, the other
// leaves the map alone once it is filled.
std::int64_t heap_in_use() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    // Large allocations may be served by mmap and are counted in hblkhd rather than uordblks, so
    // both are needed to see big vector buffers.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#else
    // Both samples are then 0, so bytes_per_entity reads 0 and means "not measured".
    return 0;
#endif
}

// Each index gives a different vertical unit segment at x = i.
Entity make_line(int i) {
    Line line = default_line();
    line.start = Point3{static_cast<double>(i), 0.0, 0.0};
    line.end = Point3{static_cast<double>(i), 1.0, 0.0};
    return Entity(std::move(line));
}

void BM_AddEntityLines(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double bytes_each = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Document d = new_document();
        const std::int64_t before = heap_in_use();
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            add_entity(d, make_line(i));
        state.PauseTiming();
        // Overwritten on each pass, so the last one is reported. The figure is the growth of the
        // whole heap divided by count, so it includes spare capacity and any index the store
        // keeps.
        bytes_each = static_cast<double>(heap_in_use() - before) / count;
        benchmark::DoNotOptimize(d.entities.data());
        { Document released = std::move(d); }
        // Resumed only after the scope above has destroyed the moved-out document, so freeing its
        // entities is not timed.
        state.ResumeTiming();
    }
    // Inverting the rate gives time per entity, in seconds: a pass of 500 ms over 1,000,000
    // entities yields 5e-7, which is 500 ns.
    state.counters["ns_per_entity"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_entity"] = bytes_each;
    state.counters["sizeof_Entity"] = static_cast<double>(sizeof(Entity));
}
BENCHMARK(BM_AddEntityLines)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EntityByHandle(benchmark::State& state) {
    Document d = new_document();
    std::vector<Handle> handles;
    for (int i = 0; i < 1000000; ++i)
        handles.push_back(add_entity(d, make_line(i)));
    std::mt19937_64 random(42);
    // Shuffled so that lookups jump around the store instead of following insertion order, which
    // would flatter the caches. The fixed seed repeats the same order from run to run.
    std::shuffle(handles.begin(), handles.end(), random);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entity_by_handle(d, handles[next]));
        if (++next == handles.size()) next = 0;
    }
}
BENCHMARK(BM_EntityByHandle);

// 5,000 block records over 200,000 objects (every record owning one dictionary, the rest
// dictionaries owned by other dictionaries). Each iteration answers all 5,000 records on a map that
// has just changed, so it includes building the owner index once.
void BM_ExtensionDictionaryOfBlockRecords(benchmark::State& state) {
    Document d = new_document();
    std::vector<Handle> records;
    for (int i = 0; i < 5000; ++i) {
        BlockRecord record;
        record.name = "B" + std::to_string(i);
        record.handle = take_handles(d, 3);
        records.push_back(record.handle);
        (void)insert_block_record(d.block_records, std::move(record));
    }
    for (int i = 0; i < 200000; ++i) {
        Dictionary dictionary;
        dictionary.common.handle = take_handles(d, 1);
        // Dictionaries 0 to 4,999 each go to one record. From 5,000 on, the owner is the handle
        // one below, that of the dictionary made just before, so these form a chain that no record
        // owns.
        dictionary.common.owner =
            i < 5000 ? records[static_cast<std::size_t>(i)] : dictionary.common.handle - 1;
        d.objects.insert(dictionary.common.handle, std::move(dictionary));
    }
    for (auto _ : state) {
        state.PauseTiming();
        (void)d.objects.find_mut(12);  // a change: the next query rebuilds the index
        state.ResumeTiming();
        for (const Handle h : records)
            benchmark::DoNotOptimize(extension_dictionary_of(d, h));
    }
    // Time per pass divided by 5,000, so each record carries 1/5,000 of the index rebuild.
    state.counters["ns_per_record"] = benchmark::Counter(
        5000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExtensionDictionaryOfBlockRecords)->Unit(benchmark::kMillisecond);

// Nothing changes the map between queries, so an index built by the first one can serve the rest.
// The 200,000 dictionaries are spread over 5,000 owner handles, 0x100 to 0x1487, which gives 40
// dictionaries per owner.
void BM_ExtensionDictionaryOfWarm(benchmark::State& state) {
    Document d = new_document();
    for (int i = 0; i < 200000; ++i) {
        Dictionary dictionary;
        dictionary.common.handle = take_handles(d, 1);
        dictionary.common.owner = 0x100 + static_cast<Handle>(i % 5000);
        d.objects.insert(dictionary.common.handle, std::move(dictionary));
    }
    Handle h = 0x100;
    for (auto _ : state) {
        benchmark::DoNotOptimize(extension_dictionary_of(d, h));
        if (++h == 0x100 + 5000) h = 0x100;
    }
}
BENCHMARK(BM_ExtensionDictionaryOfWarm);

// The document is destroyed at the end of each pass, so the time covers creation and release
// together.
void BM_NewDocument(benchmark::State& state) {
    for (auto _ : state) {
        Document d = new_document();
        benchmark::DoNotOptimize(d.classes.records.data());
    }
}
BENCHMARK(BM_NewDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cad
