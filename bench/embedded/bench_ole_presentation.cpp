// OLE frame pictures: `read_ole2frame_presentation` on a frame whose compound file holds a small
// native BMP and a filler stream of the benchmark's argument in MB (20 by default of the run): the
// payload written back to bytes, then searched.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/embedded/ole2frame.h"

namespace {

cad::CompoundChild ole_bench_stream(const char* name, const std::vector<std::uint8_t>& bytes) {
    cad::CompoundStream stream;
    stream.name = name;
    stream.content = cad::split_into_chunks(bytes);
    return cad::CompoundChild{std::move(stream)};
}

cad::Ole2Frame ole_bench_frame(std::size_t megabytes) {
    // A 2 x 1 BMP behind the native stream's length.
    std::vector<std::uint8_t> bmp = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40,  0,   0, 0, 2, 0, 0,
                                     0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 8, 0,   0,   0, 0, 0, 0, 0,
                                     0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 0, 0, 255, 255, 0, 0, 0, 0};
    std::vector<std::uint8_t> native(4 + bmp.size(), 0);
    native[0] = static_cast<std::uint8_t>(bmp.size());
    std::copy(bmp.begin(), bmp.end(), native.begin() + 4);
    cad::CompoundRoot root;
    root.storage.name = "Root Entry";
    root.major_version = 3;
    root.storage.children.push_back(ole_bench_stream("\x01Ole10Native", native));
    root.storage.children.push_back(
        ole_bench_stream("Filler", std::vector<std::uint8_t>(megabytes << 20, 7)));
    cad::Ole2Frame frame;
    frame.compound_file.root = std::move(root);
    return frame;
}

void BM_ReadOle2FramePresentation(benchmark::State& state) {
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const cad::Ole2Frame frame = ole_bench_frame(megabytes);
    for (auto _ : state) {
        auto found = cad::read_ole2frame_presentation(frame);
        if (!found) state.SkipWithError("no picture found");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(megabytes << 20));
}
BENCHMARK(BM_ReadOle2FramePresentation)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
