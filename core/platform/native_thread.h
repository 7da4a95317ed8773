#pragma once
// A native thread with a chosen stack size (the preview worker needs 64 MiB, more than std::thread
// gives): started, named and joined. POSIX threads on Linux, _beginthreadex on Windows.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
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

// A pointer of each thread's own, with a function run on a thread's pointer (when not null) as
// that thread ends. Fiber-local storage on Windows, whose end-of-thread function runs for threads
// that the program did not start as well; a thread key on POSIX systems.
class ThreadEndSlot {
public:
    explicit ThreadEndSlot(void (*at_end)(void*)) noexcept;
    ~ThreadEndSlot();
    ThreadEndSlot(const ThreadEndSlot&) = delete;
    ThreadEndSlot& operator=(const ThreadEndSlot&) = delete;

    // Whether the system gave the slot; when not, `get` gives null and `set` fails.
    bool valid() const noexcept { return valid_; }
    // The calling thread's pointer; null until it sets one.
    void* get() const noexcept;
    // Sets the calling thread's pointer; false when the system refuses.
    bool set(void* value) noexcept;

private:
    unsigned long key_ = 0;
    bool valid_ = false;
};

// One object of type T for each thread that asks for it: made at the thread's first `get` and
// ended when the thread ends. Use it in place of a thread_local object whose destructor frees
// something. The Windows build's thread-local storage (GCC's emulated TLS under mingw-w64) frees a
// thread's thread_local objects before their destructors run as the thread ends, so such a
// destructor frees through pointers read from released memory (under Wine one ending thread in a
// dozen found its object's fields overwritten by the heap's free list).
//
// The slot lives as long as the process (an object of this class ends without giving it back), so
// that threads ending while the process exits still find it; declare these objects static.
template <class T>
class PerThread {
public:
    PerThread() : slot_(new ThreadEndSlot(&PerThread::end)) {}
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    // The calling thread's object when it has made one; null otherwise.
    T* find() const noexcept { return static_cast<T*>(slot_->get()); }

    // The calling thread's object; throws std::bad_alloc when the system gives no slot for it.
    T& get() {
        if (void* held = slot_->get()) return *static_cast<T*>(held);
        auto made = std::make_unique<T>();
        if (!slot_->set(made.get())) throw std::bad_alloc();
        return *made.release();
    }

private:
    static void end(void* object) noexcept { delete static_cast<T*>(object); }

    ThreadEndSlot* slot_;
};

// Names the calling thread (cut to what the system allows); failures are ignored.
void set_current_thread_name(const char* name) noexcept;

}  // namespace cad::platform
