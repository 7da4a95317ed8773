/*
 * Carries each lock and signal operation to one of two backends, asked for at every call: the
 * system's slim lock and condition variable, or the thread library's mutex and condition. Both
 * keep their state in place in the one pointer state_, read through the casts below. An object
 * must therefore meet the same answer from c_runtime_only() from construction to destruction,
 * since neither backend understands the other's state.
 */
#include <pthread.h>
#include <windows.h>

#include "core/platform/pool_sync.h"
#include "core/platform/runtime_choice.h"

namespace cad::platform {

// state_ is a plain void pointer, so a larger type would write past the member.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the system's lock and condition variable are one pointer each");
static_assert(sizeof(pthread_mutex_t) == sizeof(void*) && sizeof(pthread_cond_t) == sizeof(void*),
              "the thread library's mutex and condition are one pointer each");

namespace {

SRWLOCK* srw(void*& state) {
    return reinterpret_cast<SRWLOCK*>(&state);
}

CONDITION_VARIABLE* condition(void*& state) {
    return reinterpret_cast<CONDITION_VARIABLE*>(&state);
}

// The thread library's mutex and condition, when the C runtime's own are chosen.
pthread_mutex_t* plain_mutex(void*& state) {
    return reinterpret_cast<pthread_mutex_t*>(&state);
}

pthread_cond_t* plain_condition(void*& state) {
    return reinterpret_cast<pthread_cond_t*>(&state);
}

}  // namespace

// state_ has no initialiser in the class; this call gives it its first valid value.
PoolLock::PoolLock() noexcept {
    if (c_runtime_only()) {
        pthread_mutex_init(plain_mutex(state_), nullptr);
    } else {
        InitializeSRWLock(srw(state_));
    }
}

// A slim lock owns no resources and has no destroy call, so only the mutex needs one.
PoolLock::~PoolLock() {
    if (c_runtime_only()) pthread_mutex_destroy(plain_mutex(state_));
}

void PoolLock::lock() noexcept {
    if (c_runtime_only()) {
        pthread_mutex_lock(plain_mutex(state_));
    } else {
        AcquireSRWLockExclusive(srw(state_));
    }
}

void PoolLock::unlock() noexcept {
    if (c_runtime_only()) {
        pthread_mutex_unlock(plain_mutex(state_));
    } else {
        ReleaseSRWLockExclusive(srw(state_));
    }
}

PoolSignal::PoolSignal() noexcept {
    if (c_runtime_only()) {
        pthread_cond_init(plain_condition(state_), nullptr);
    } else {
        InitializeConditionVariable(condition(state_));
    }
}

PoolSignal::~PoolSignal() {
    if (c_runtime_only()) pthread_cond_destroy(plain_condition(state_));
}

// The caller holds the lock, and the signal reaches its state as a friend of PoolLock.
void PoolSignal::wait(std::unique_lock<PoolLock>& lock) noexcept {
    if (c_runtime_only()) {
        pthread_cond_wait(plain_condition(state_), plain_mutex(lock.mutex()->state_));
    } else {
        // With no time-out the wait ends only when woken (or spuriously), the lock held again.
        SleepConditionVariableSRW(condition(state_), srw(lock.mutex()->state_), INFINITE, 0);
    }
}

void PoolSignal::notify_one() noexcept {
    if (c_runtime_only()) {
        pthread_cond_signal(plain_condition(state_));
    } else {
        WakeConditionVariable(condition(state_));
    }
}

void PoolSignal::notify_all() noexcept {
    if (c_runtime_only()) {
        pthread_cond_broadcast(plain_condition(state_));
    } else {
        WakeAllConditionVariable(condition(state_));
    }
}

}  // namespace cad::platform
