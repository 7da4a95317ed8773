// Compound files: reading and writing throughput on a generated 64 MB file (the benchmark's
// argument in MB) of nested storages holding large streams, mini streams, a VBA project and
// property sets.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/embedded/compound_file.h"

namespace {

std::vector<std::uint8_t> bench_cf_vba_dir() {
    std::vector<std::uint8_t> records;
    // One record: the id in two bytes, the data's size in four, both low byte first, then the
    // data. add(3, {0xE4, 0x04}) gives 03 00 02 00 00 00 E4 04.
    const auto add = [&](std::uint16_t id, const std::vector<std::uint8_t>& data) {
        records.push_back(static_cast<std::uint8_t>(id));
        records.push_back(static_cast<std::uint8_t>(id >> 8));
        for (int i = 0; i < 4; ++i)
            records.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
        records.insert(records.end(), data.begin(), data.end());
    };
    add(3, {0xE4, 0x04});
    // A module is four records in this order, closed by the empty record 43; record 16 after the
    // loop closes the whole list.
    for (int m = 0; m < 20; ++m) {
        const std::string name = "Module" + std::to_string(m);
        add(25, {name.begin(), name.end()});
        add(26, {name.begin(), name.end()});
        add(49, {0, 0, 0, 0});
        add(43, {});
    }
    add(16, {});
    return cad::vba_compress_raw(records);
}

// A tree whose streams total about `megabytes` MB, written by the writer.
std::vector<std::uint8_t> bench_cf_file(std::size_t megabytes) {
    cad::CompoundStorage root;
    root.name = "Root Entry";
    // Makes a stream of the given size whose bytes are seed + i * 13 modulo 256: seed 1 gives 1,
    // 14, 27 and so on, repeating after 256 bytes.
    const auto raw = [](std::string name, std::size_t size, std::uint8_t seed) {
        cad::CompoundStream stream;
        stream.name = std::move(name);
        std::vector<std::uint8_t> data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(seed + i * 13);
        stream.content = cad::split_into_chunks(data);
        return stream;
    };
    cad::CompoundStorage vba;
    vba.name = "VBA";
    cad::CompoundStream dir;
    dir.name = "dir";
    // The dir stream holds the compressed records, not the plain ones.
    dir.content = cad::split_into_chunks(bench_cf_vba_dir());
    vba.children.push_back({dir});
    root.children.push_back({std::move(vba)});
    std::size_t total = 0;
    // The total counts the Object storages and leaves out the small VBA stream. One storage adds
    // 1,064,976 bytes, so 64 MB (67,108,864 bytes) takes 64 of them: 63 come to 67,093,488, just
    // short.
    for (int s = 0; total < (megabytes << 20); ++s) {
        cad::CompoundStorage storage;
        storage.name = "Object" + std::to_string(s);
        for (int i = 0; i < 8; ++i)
            storage.children.push_back({raw("Small" + std::to_string(i), 1000 + 300 * i, 1)});
        storage.children.push_back({raw("Contents", 1 << 20, 2)});
        // The eight small streams run from 1000 to 3100 bytes, 2050 on average; change this sum
        // together with the sizes above.
        total += (1 << 20) + 8 * 2050;
        root.children.push_back({std::move(storage)});
    }
    return cad::compound_file_write(root, 0x3E, 0);
}

void BM_CompoundFileParse(benchmark::State& state) {
    // Building and writing the tree happens before timing starts.
    const std::vector<std::uint8_t> file = bench_cf_file(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        cad::CompoundFile parsed = cad::compound_file_parse(file);
        benchmark::DoNotOptimize(parsed);
    }
    // The rate is taken from the written file's size, which includes the container's own
    // structures.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_CompoundFileParse)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_CompoundFileAssemble(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = bench_cf_file(static_cast<std::size_t>(state.range(0)));
    // Parsed once outside the loop, so the timing covers assembling the bytes again and not
    // reading them.
    const cad::CompoundFile file = cad::compound_file_parse(bytes);
    for (auto _ : state) {
        std::vector<std::uint8_t> written = cad::compound_file_assemble(file);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CompoundFileAssemble)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
