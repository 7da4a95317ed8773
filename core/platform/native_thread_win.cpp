#include <process.h>
#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>

#include "core/platform/native_thread.h"

namespace cad::platform {

namespace {

struct ThreadStart {
    void (*entry)(void*);
    void* argument;
};

unsigned __stdcall thread_main(void* raw) {
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    start->entry(start->argument);
    return 0;
}

}  // namespace

int start_worker_thread(void (*entry)(void*), void* argument, std::uint64_t stack_bytes,
                        WorkerThreadHandle& out) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{entry, argument});
    SetLastError(0);
    const std::uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &thread_main,
                                                 start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        const DWORD code = GetLastError();
        return code != 0 ? static_cast<int>(code) : ERROR_NOT_ENOUGH_MEMORY;
    }
    start.release();
    out.native = reinterpret_cast<void*>(handle);
    return 0;
}

void join_worker_thread(WorkerThreadHandle& thread) {
    HANDLE handle = static_cast<HANDLE>(thread.native);
    thread.native = nullptr;
    if (handle == nullptr) return;
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

ThreadEndSlot::ThreadEndSlot(void (*at_end)(void*)) noexcept {
    const DWORD index = FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(at_end));
    valid_ = index != FLS_OUT_OF_INDEXES;
    key_ = index;
}

ThreadEndSlot::~ThreadEndSlot() {
    if (valid_) FlsFree(static_cast<DWORD>(key_));
}

// The fiber-local calls set the thread's last error (FlsGetValue clears it when it succeeds); the
// slot is read inside allocations and text conversions that run between a failed system call and
// its caller's GetLastError, so it leaves the value as it found it.
void* ThreadEndSlot::get() const noexcept {
    if (!valid_) return nullptr;
    const DWORD last_error = GetLastError();
    void* value = FlsGetValue(static_cast<DWORD>(key_));
    SetLastError(last_error);
    return value;
}

bool ThreadEndSlot::set(void* value) noexcept {
    if (!valid_) return false;
    const DWORD last_error = GetLastError();
    const bool set = FlsSetValue(static_cast<DWORD>(key_), value) != 0;
    SetLastError(last_error);
    return set;
}

void set_current_thread_name(const char* name) noexcept {
    // SetThreadDescription exists from Windows 10 1607 on; look it up so older systems still run.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set_description == nullptr) return;
    wchar_t wide[64] = {};
    for (int i = 0; i < 63 && name[i] != '\0'; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    set_description(GetCurrentThread(), wide);
}

}  // namespace cad::platform
