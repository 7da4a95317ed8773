#pragma once
// The in-process window tests' message loop: they drive the program's windows on the test thread.

#include <windows.h>

#include <chrono>
#include <string>

#include "desktop/app_state.h"
#include "desktop/load_flow.h"

namespace cad::desktop::test {

// Dispatches every message waiting on this thread.
inline void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Opens the drawing and pumps messages until its load ends or `seconds` pass; true when it is shown.
inline bool open_and_wait(const std::wstring& path, int seconds) {
    open_drawing(path);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (app.loading && std::chrono::steady_clock::now() < end) {
        pump();
        Sleep(10);
    }
    pump();
    return !app.loading && app.current_snapshot != nullptr;
}

}  // namespace cad::desktop::test
