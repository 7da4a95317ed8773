#pragma once
// A native thread with a chosen stack size (the preview worker needs 64 MiB, more than std::thread
// gives): started, named and joined. POSIX threads on Linux, _beginthreadex on Windows.

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace cad::platform {

struct WorkerThreadHandle {
    void* native = nullptr;
};

// Starts `entry(argument)` on a new thread with a stack of `stack_bytes`. Returns 0, or the
// system's error code when the thread could not be started (then `entry` never runs).
int start_worker_thread(void (*entry)(void*), void* argument, std::uint64_t stack_bytes,
                        WorkerThreadHandle& out);

// Waits until the thread has ended and releases it.
void join_worker_thread(WorkerThreadHandle& thread);

// A job run on a thread of its own while the caller does other work. The thread is always joined
// before the object ends, also when the caller's work throws; declare the object after what the
// job writes to.
class ThreadBeside {
public:
    ThreadBeside() = default;
    ~ThreadBeside() { join(); }
    ThreadBeside(const ThreadBeside&) = delete;
    ThreadBeside& operator=(const ThreadBeside&) = delete;

    // Starts `job` on a thread with a stack of `stack_bytes`; false, with nothing started, when no
    // thread can be had (the caller then does the job itself).
    bool start(std::function<void()> job, std::uint64_t stack_bytes) {
        job_ = std::move(job);
        started_ = start_worker_thread(&ThreadBeside::main, this, stack_bytes, thread_) == 0;
        return started_;
    }
    bool started() const { return started_; }

    // Waits for the job and rethrows what it threw.
    void finish() {
        join();
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    static void main(void* self) {
        auto& beside = *static_cast<ThreadBeside*>(self);
        try {
            beside.job_();
        } catch (...) {
            beside.failure_ = std::current_exception();
        }
    }
    void join() {
        if (!started_ || joined_) return;
        join_worker_thread(thread_);
        joined_ = true;
    }

    std::function<void()> job_;
    WorkerThreadHandle thread_;
    bool started_ = false;
    bool joined_ = false;
    std::exception_ptr failure_;
};

// Names the calling thread (cut to what the system allows); failures are ignored.
void set_current_thread_name(const char* name) noexcept;

}  // namespace cad::platform
