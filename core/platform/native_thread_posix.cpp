/*
 * Starts and joins POSIX threads with a chosen stack size, and keeps one pointer per thread under
 * a pthread key. The start data passes from the creating thread to the new one, and the thread id
 * stays on the heap until the join.
 */
#include <pthread.h>

#include <cstring>
#include <memory>

#include "core/platform/native_thread.h"

namespace cad::platform {

namespace {

struct ThreadStart {
    void (*entry)(void*);
    void* argument;
};

void* thread_main(void* raw) {
    // Takes ownership of the start data, so it is freed when the entry function returns.
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    start->entry(start->argument);
    return nullptr;
}

}  // namespace

int start_worker_thread(void (*entry)(void*), void* argument, std::uint64_t stack_bytes,
                        WorkerThreadHandle& out) {
    pthread_attr_t attributes;
    int code = pthread_attr_init(&attributes);
    if (code != 0) return code;
    code = pthread_attr_setstacksize(&attributes, static_cast<std::size_t>(stack_bytes));
    if (code != 0) {
        pthread_attr_destroy(&attributes);
        return code;
    }
    auto start = std::make_unique<ThreadStart>(ThreadStart{entry, argument});
    auto thread = std::make_unique<pthread_t>();
    code = pthread_create(thread.get(), &attributes, &thread_main, start.get());
    pthread_attr_destroy(&attributes);
    if (code != 0) return code;
    // From here the new thread owns the start data and may already have freed it; release only
    // drops the pointer. When creation fails, the unique_ptr frees it instead.
    start.release();
    out.native = thread.release();
    return 0;
}

void join_worker_thread(WorkerThreadHandle& thread) {
    const std::unique_ptr<pthread_t> native(static_cast<pthread_t*>(thread.native));
    // Cleared before waiting, so a second call finds null and does nothing.
    thread.native = nullptr;
    if (native) pthread_join(*native, nullptr);
}

ThreadEndSlot::ThreadEndSlot(void (*at_end)(void*)) noexcept {
    static_assert(sizeof(pthread_key_t) <= sizeof(key_));
    pthread_key_t key{};
    valid_ = pthread_key_create(&key, at_end) == 0;
    key_ = static_cast<unsigned long>(key);
}

ThreadEndSlot::~ThreadEndSlot() {
    // Deleting a key does not run the end function for pointers that threads still hold.
    if (valid_) pthread_key_delete(static_cast<pthread_key_t>(key_));
}

void* ThreadEndSlot::get() const noexcept {
    return valid_ ? pthread_getspecific(static_cast<pthread_key_t>(key_)) : nullptr;
}

bool ThreadEndSlot::set(void* value) noexcept {
    return valid_ && pthread_setspecific(static_cast<pthread_key_t>(key_), value) == 0;
}

void set_current_thread_name(const char* name) noexcept {
#if defined(__linux__)
    // Linux keeps 15 bytes and the terminator.
    char cut[16] = {};
    std::strncpy(cut, name, sizeof(cut) - 1);
    pthread_setname_np(pthread_self(), cut);
#else
    (void)name;
#endif
}

}  // namespace cad::platform
