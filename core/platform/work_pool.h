#pragma once
// The data-parallel work pool: a fixed set of std::thread workers that run the jobs of an index
// range. Results are joined in index order, so nothing a caller sees depends on the thread count.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/platform/pool_sync.h"

namespace cad::platform {

// The hardware concurrency of the machine, at least 1.
std::size_t default_thread_count() noexcept;

class WorkPool {
public:
    // A pool of `default_thread_count()` threads.
    WorkPool();
    // A pool of `thread_count` threads (0 counts as 1). The calling thread of a parallel call
    // takes part in its jobs, so a pool of T threads starts T - 1 workers; a pool of 1 runs every
    // job on the caller.
    explicit WorkPool(std::size_t thread_count);
    ~WorkPool();

    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The number of threads that run jobs at the same time, at least 1.
    std::size_t thread_count() const noexcept { return thread_count_; }

    // Runs `job(i)` for every i in [0, count) and returns when all jobs have ended. Every job
    // runs even when another throws; afterwards the exception of the lowest throwing index is
    // rethrown on the caller. A call made from inside a job (of any pool) runs its jobs inline,
    // on the calling thread, in index order. Several threads may call the same pool at once.
    template <class F>
    void parallel_for(std::size_t count, F&& job) {
        using Job = std::remove_reference_t<F>;
        run(
            count,
            [](const void* context, std::size_t index) {
                (*static_cast<Job*>(const_cast<void*>(context)))(index);
            },
            static_cast<const void*>(std::addressof(job)));
    }

    // The results of `job(i)` for i in [0, count), in index order. Exceptions as parallel_for.
    template <class F>
    auto parallel_map(std::size_t count, F&& job) {
        using Result = std::invoke_result_t<F&, std::size_t>;
        static_assert(!std::is_void_v<Result>, "parallel_map needs a job that returns a value");
        std::vector<std::optional<Result>> slots(count);
        parallel_for(count, [&](std::size_t i) { slots[i].emplace(job(i)); });
        std::vector<Result> results;
        results.reserve(count);
        for (auto& slot : slots)
            results.push_back(std::move(*slot));
        return results;
    }

    // The results of `job(items[i])`, in list order. Exceptions as parallel_for.
    template <class T, class F>
    auto parallel_map(const std::vector<T>& items, F&& job) {
        return parallel_map(items.size(), [&](std::size_t i) { return job(items[i]); });
    }

    // The number of ranges `parallel_map_ranges` and `parallel_for_ranges` cut `count` indices
    // into: RANGES_PER_THREAD per thread, at most one per index.
    static constexpr std::size_t RANGES_PER_THREAD = 4;
    std::size_t range_count(std::size_t count) const noexcept {
        return std::min(count, thread_count_ * RANGES_PER_THREAD);
    }

    // The results of `job(begin, end)` for consecutive index ranges that cover [0, count) in
    // order, range k of n = range_count(count) being [count * k / n, count * (k + 1) / n); none
    // for count 0. For jobs too small to run one per index. Exceptions as parallel_for.
    template <class F>
    auto parallel_map_ranges(std::size_t count, F&& job) {
        const std::size_t ranges = range_count(count);
        return parallel_map(ranges, [&](std::size_t k) {
            return job(range_begin(count, k, ranges), range_begin(count, k + 1, ranges));
        });
    }

    // Runs `job(begin, end)` for the ranges of parallel_map_ranges. Exceptions as parallel_for.
    template <class F>
    void parallel_for_ranges(std::size_t count, F&& job) {
        const std::size_t ranges = range_count(count);
        parallel_for(ranges, [&](std::size_t k) {
            job(range_begin(count, k, ranges), range_begin(count, k + 1, ranges));
        });
    }

    // Whether the calling thread is running a job of some pool.
    static bool in_job() noexcept;

private:
    struct Batch;
    using JobFn = void (*)(const void* context, std::size_t index);

    // The first index of range k of `ranges` over `count` indices (k = ranges gives count).
    static std::size_t range_begin(std::size_t count, std::size_t k, std::size_t ranges) noexcept;
    void run(std::size_t count, JobFn fn, const void* context);
    void worker_main();
    Batch* next_batch_locked();
    static void run_claims(Batch& batch);

    std::size_t thread_count_ = 1;
    PoolLock mutex_;
    PoolSignal work_cv_;
    PoolSignal done_cv_;
    std::deque<Batch*> queue_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// The process-wide pool of `default_thread_count()` threads, made on first use and never torn
// down (its idle workers end with the process).
WorkPool& shared_work_pool();

}  // namespace cad::platform
