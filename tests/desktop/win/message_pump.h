#pragma once
// The in-process window tests' message loop: they drive the program's windows on the test thread.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

// Closes the viewer's main window as its close button would, dispatches what follows and drops the
// quit message the close leaves.
inline void close_viewer(HWND window) {
    if (IsWindow(window)) SendMessageW(window, WM_CLOSE, 0, 0);
    pump();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// Pumps messages while `busy()` holds, for at most `seconds`, and once more after; true when it ended.
template <class Busy>
bool pump_while(Busy busy, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (busy() && std::chrono::steady_clock::now() < end) {
        pump();
        Sleep(10);
    }
    pump();
    return !busy();
}

// Opens the drawing and pumps messages until its load ends or `seconds` pass; true when it is shown.
inline bool open_and_wait(const std::wstring& path, int seconds) {
    open_drawing(path);
    return pump_while([] { return app.loading; }, seconds) && app.current_snapshot != nullptr;
}

// Writes a file of that name in the temporary folder; its path, or empty when it was not written.
inline std::wstring write_temporary_file(const wchar_t* name, const std::string& text) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + name;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size() ? path : std::wstring();
}

// Dismisses every message box of a caption ("图纸读取失败" by default) while it lives.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(const wchar_t* caption = L"图纸读取失败")
        : thread_([this, caption] {
              while (!stop_.load()) {
                  if (HWND box = FindWindowW(L"#32770", caption)) {
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                      seen_.fetch_add(1);
                      Sleep(200);
                  }
                  Sleep(20);
              }
          }) {}
    ~MessageBoxWatcher() {
        stop_.store(true);
        thread_.join();
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    int seen() const { return seen_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> seen_{0};
    std::thread thread_;
};

}  // namespace cad::desktop::test
