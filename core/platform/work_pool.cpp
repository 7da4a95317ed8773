#include "core/platform/work_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>

namespace cad::platform {

namespace {

// Depth of pool jobs running on this thread; a parallel call made at depth > 0 runs inline.
thread_local int t_job_depth = 0;

struct JobScope {
    JobScope() noexcept { ++t_job_depth; }
    ~JobScope() { --t_job_depth; }
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;
};

}  // namespace

// One parallel call: its jobs are claimed by the caller and the workers in runs of `grain`
// consecutive indices.
struct WorkPool::Batch {
    JobFn fn = nullptr;
    const void* context = nullptr;
    std::size_t count = 0;
    std::size_t grain = 1;
    std::atomic<std::size_t> next{0};
    std::size_t users = 0;  // workers inside run_claims; guarded by the pool's mutex
    std::mutex error_mutex;
    std::size_t error_index = std::numeric_limits<std::size_t>::max();
    std::exception_ptr error;
};

std::size_t default_thread_count() noexcept {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<std::size_t>(n);
}

WorkPool::WorkPool() : WorkPool(default_thread_count()) {}

WorkPool::WorkPool(std::size_t thread_count) {
    const std::size_t wanted = std::max<std::size_t>(thread_count, 1);
    workers_.reserve(wanted - 1);
    try {
        for (std::size_t i = 1; i < wanted; ++i)
            workers_.emplace_back([this] { worker_main(); });
    } catch (const std::system_error&) {
        // The system refused another thread: run with the workers that exist. Results do not
        // depend on the thread count.
    }
    thread_count_ = workers_.size() + 1;
}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_cv_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

std::size_t WorkPool::range_begin(std::size_t count, std::size_t k, std::size_t ranges) noexcept {
    // count * k / ranges without overflow: ranges <= count, k <= ranges.
    const std::size_t whole = count / ranges;
    const std::size_t rest = count % ranges;
    return whole * k + rest * k / ranges;
}

bool WorkPool::in_job() noexcept {
    return t_job_depth > 0;
}

void WorkPool::run_claims(Batch& batch) {
    JobScope scope;
    for (;;) {
        const std::size_t first = batch.next.fetch_add(batch.grain, std::memory_order_relaxed);
        if (first >= batch.count) return;
        const std::size_t end = first + std::min(batch.grain, batch.count - first);
        for (std::size_t index = first; index < end; ++index) {
            try {
                batch.fn(batch.context, index);
            } catch (...) {
                std::lock_guard lock(batch.error_mutex);
                if (index < batch.error_index) {
                    batch.error_index = index;
                    batch.error = std::current_exception();
                }
            }
        }
    }
}

void WorkPool::run(std::size_t count, JobFn fn, const void* context) {
    if (count == 0) return;
    Batch batch;
    batch.fn = fn;
    batch.context = context;
    batch.count = count;
    // Many small jobs are claimed in runs, so that threads do not contend for every index; a few
    // large jobs (fewer than 16 per thread) are claimed one by one to keep the threads balanced.
    batch.grain = std::max<std::size_t>(1, count / (thread_count_ * 16));
    if (workers_.empty() || count == 1 || in_job()) {
        run_claims(batch);
    } else {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(&batch);
        }
        work_cv_.notify_all();
        run_claims(batch);
        // Every index is claimed: no new worker may join; wait for those still inside.
        std::unique_lock lock(mutex_);
        const auto it = std::find(queue_.begin(), queue_.end(), &batch);
        if (it != queue_.end()) queue_.erase(it);
        done_cv_.wait(lock, [&] { return batch.users == 0; });
    }
    if (batch.error) std::rethrow_exception(batch.error);
}

WorkPool::Batch* WorkPool::next_batch_locked() {
    while (!queue_.empty()) {
        Batch* batch = queue_.front();
        if (batch->next.load(std::memory_order_relaxed) < batch->count) return batch;
        queue_.pop_front();
    }
    return nullptr;
}

void WorkPool::worker_main() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Batch* batch = nullptr;
        work_cv_.wait(lock, [&] {
            batch = next_batch_locked();
            return batch != nullptr || stop_;
        });
        if (batch == nullptr) return;
        ++batch->users;
        lock.unlock();
        run_claims(*batch);
        lock.lock();
        if (--batch->users == 0) done_cv_.notify_all();
    }
}

WorkPool& shared_work_pool() {
    static WorkPool* const pool = new WorkPool();
    return *pool;
}

}  // namespace cad::platform
