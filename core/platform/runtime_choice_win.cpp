#include <windows.h>

#include <atomic>

#include "core/platform/runtime_choice.h"

namespace cad::platform {

bool c_runtime_only() noexcept {
    // Read without the heap (operator new asks this before its first block): -1 until read.
    static std::atomic<int> chosen{-1};
    int value = chosen.load(std::memory_order_relaxed);
    if (value < 0) {
        wchar_t text[4] = {};
        const DWORD length = GetEnvironmentVariableW(L"BRENLOW_C_RUNTIME_ONLY", text, 4);
        value = length == 1 && text[0] == L'1' ? 1 : 0;
        chosen.store(value, std::memory_order_relaxed);
    }
    return value == 1;
}

}  // namespace cad::platform
