// Work-pool cost per job and speed-up by thread count; mapped file against read() on 256 MiB.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "core/platform/environment.h"
#include "core/platform/mapped_file.h"
#include "core/platform/work_pool.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using cad::platform::MappedFile;
using cad::platform::WorkPool;

// Thread counts: 1, 2 and all of the machine's.
void thread_counts(benchmark::internal::Benchmark* b) {
    const auto all = static_cast<int64_t>(cad::platform::default_thread_count());
    b->Arg(1)->Arg(2);
    if (all > 2) b->Arg(all);
}

// Empty jobs: the pool's own cost per job (claiming, waking, joining).
void BM_WorkPoolEmptyJobs(benchmark::State& state) {
    WorkPool pool(static_cast<std::size_t>(state.range(0)));
    constexpr std::size_t JOBS = 4096;
    std::vector<std::uint32_t> out(JOBS);
    for (auto _ : state) {
        pool.parallel_for(JOBS, [&](std::size_t i) { out[i] = static_cast<std::uint32_t>(i); });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * JOBS));
    state.counters["threads"] = static_cast<double>(pool.thread_count());
}
BENCHMARK(BM_WorkPoolEmptyJobs)->Apply(thread_counts)->UseRealTime();

// One small parallel call (the wake-up and join of a whole map).
void BM_WorkPoolSmallMap(benchmark::State& state) {
    WorkPool pool(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto r = pool.parallel_map(8, [](std::size_t i) { return i * 3; });
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_WorkPoolSmallMap)->Apply(thread_counts)->UseRealTime();

// Jobs of about 50 µs of arithmetic: the speed-up by thread count (a chunk of records is of
// this order).
std::uint64_t busy(std::size_t seed) {
    std::uint64_t x = seed + 1;
    for (int k = 0; k < 40000; ++k)
        x = (x * 6364136223846793005ULL + 1442695040888963407ULL) ^ (x >> 29);
    return x;
}

void BM_WorkPoolBusyJobs(benchmark::State& state) {
    WorkPool pool(static_cast<std::size_t>(state.range(0)));
    constexpr std::size_t JOBS = 256;
    for (auto _ : state) {
        auto r = pool.parallel_map(JOBS, busy);
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * JOBS));
}
BENCHMARK(BM_WorkPoolBusyJobs)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);

// The 256 MiB file, made once under the temporary folder and removed at exit.
class BigFile {
public:
    static constexpr std::size_t SIZE = std::size_t{256} << 20;

    static const std::filesystem::path& path() {
        static BigFile file;
        return file.path_;
    }

    ~BigFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

private:
    BigFile() {
        path_ = std::filesystem::temp_directory_path() /
                ("cad_bench_" + std::to_string(cad::platform::process_id()) + ".bin");
        std::ofstream out(path_, std::ios::binary);
        std::vector<char> block(std::size_t{1} << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7 + i / 4096);
        for (std::size_t i = 0; i < SIZE / block.size(); ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }

    std::filesystem::path path_;
};

std::uint64_t checksum(const std::uint8_t* data, std::size_t size) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        sum += word;
    }
    for (; i < size; ++i)
        sum += data[i];
    return sum;
}

// Open, map and read every byte.
void BM_MappedFileOpenAndScan(benchmark::State& state) {
    const auto& path = BigFile::path();
    for (auto _ : state) {
        auto result = MappedFile::open(path);
        const auto& file = std::get<MappedFile>(result);
        benchmark::DoNotOptimize(checksum(file.data(), file.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigFile::SIZE));
}
BENCHMARK(BM_MappedFileOpenAndScan)->UseRealTime()->Unit(benchmark::kMillisecond);

// read() the whole file into `buffer`; returns the bytes read.
std::size_t read_whole(const std::filesystem::path& path, std::vector<std::uint8_t>& buffer) {
#if defined(_WIN32)
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
#endif
    return got;
}

// Open, read() the whole file into a new buffer and read every byte.
void BM_ReadWholeFileAndScan(benchmark::State& state) {
    const auto& path = BigFile::path();
    for (auto _ : state) {
        std::vector<std::uint8_t> buffer(BigFile::SIZE);
        const std::size_t got = read_whole(path, buffer);
        benchmark::DoNotOptimize(checksum(buffer.data(), got));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigFile::SIZE));
}
BENCHMARK(BM_ReadWholeFileAndScan)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same into a buffer allocated and touched once: the copy alone, without page faults.
void BM_ReadIntoReusedBufferAndScan(benchmark::State& state) {
    const auto& path = BigFile::path();
    std::vector<std::uint8_t> buffer(BigFile::SIZE);
    for (auto _ : state) {
        const std::size_t got = read_whole(path, buffer);
        benchmark::DoNotOptimize(checksum(buffer.data(), got));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigFile::SIZE));
}
BENCHMARK(BM_ReadIntoReusedBufferAndScan)->UseRealTime()->Unit(benchmark::kMillisecond);

// Open and map only (touching one byte): what a reader pays before it needs the bytes.
void BM_MappedFileOpenOnly(benchmark::State& state) {
    const auto& path = BigFile::path();
    for (auto _ : state) {
        auto result = MappedFile::open(path);
        const auto& file = std::get<MappedFile>(result);
        benchmark::DoNotOptimize(file.data()[file.size() / 2]);
    }
}
BENCHMARK(BM_MappedFileOpenOnly)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
