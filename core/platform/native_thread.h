#pragma once
// A native thread with a chosen stack size (the preview worker needs 64 MiB, more than std::thread
// gives): started, named and joined. POSIX threads on Linux, _beginthreadex on Windows.

#include <cstdint>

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

// Names the calling thread (cut to what the system allows); failures are ignored.
void set_current_thread_name(const char* name) noexcept;

}  // namespace cad::platform
