#pragma once
// The lock and the wake-up signal of the work pool. On POSIX systems they are std::mutex and
// std::condition_variable, which sleep and wake through futexes. On Windows they are the system's
// slim reader/writer lock and condition variable, which sleep and wake through address waits: the
// mutex and condition variable of mingw-w64's POSIX thread model take a semaphore or an event, one
// kernel call at every wait and wake (under Wine a round trip to its server each time; two threads
// handing a turn back and forth took 0.67 ms a turn, against 36 us with these).

#include <condition_variable>
#include <mutex>

namespace cad::platform {

#if defined(_WIN32)

class PoolLock {
public:
    PoolLock() noexcept;
    ~PoolLock();
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

    void lock() noexcept;
    void unlock() noexcept;

private:
    friend class PoolSignal;
    void* state_;  // an SRWLOCK
};

class PoolSignal {
public:
    PoolSignal() noexcept;
    ~PoolSignal();
    PoolSignal(const PoolSignal&) = delete;
    PoolSignal& operator=(const PoolSignal&) = delete;

    // Releases the held lock, sleeps until woken (or spuriously), and takes the lock again.
    void wait(std::unique_lock<PoolLock>& lock) noexcept;
    // Waits until `ready()` holds, checked under the lock.
    template <class Ready>
    void wait(std::unique_lock<PoolLock>& lock, Ready ready) {
        while (!ready())
            wait(lock);
    }
    void notify_one() noexcept;
    void notify_all() noexcept;

private:
    void* state_;  // a CONDITION_VARIABLE
};

#else

using PoolLock = std::mutex;
using PoolSignal = std::condition_variable;

#endif

}  // namespace cad::platform
