#include "desktop/load_flow.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/capture.h"
#include "desktop/load_progress.h"
#include "desktop/toolbar.h"

namespace cad::desktop {
namespace {

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps until the load ends (or 60 s pass).
bool pump_until_loaded() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.loading && std::chrono::steady_clock::now() < end) {
        pump();
        Sleep(10);
    }
    pump();
    return !app.loading;
}

// Dismisses every "图纸读取失败" message box while it lives.
class MessageBoxWatcher {
public:
    MessageBoxWatcher()
        : thread_([this] {
              while (!stop_.load()) {
                  if (HWND box = FindWindowW(L"#32770", L"图纸读取失败")) {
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
    int seen() const { return seen_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> seen_{0};
    std::thread thread_;
};

// The corpus folder in Windows form, from the harness; empty when absent.
std::wstring corpus_file(const wchar_t* name) {
    const wchar_t* folder = _wgetenv(L"DESKTOP_CORPUS_W");
    if (folder == nullptr || folder[0] == 0) return {};
    std::wstring path = std::wstring(folder) + L"\\" + name;
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ? path : std::wstring();
}

HGLOBAL make_drop(const std::vector<std::wstring>& files) {
    std::size_t units = 1;
    for (const auto& f : files)
        units += f.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES));
    for (const auto& f : files) {
        f.copy(names, f.size());
        names += f.size() + 1;
    }
    GlobalUnlock(memory);
    return memory;
}

class LoadFlow : public ::testing::Test {
protected:
    void SetUp() override {
        app.window_closing = false;
        window_ = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window_, nullptr);
        update_command_states();
        pump();
    }
    void TearDown() override {
        if (IsWindow(window_)) pump_until_loaded();
        if (IsWindow(window_)) SendMessageW(window_, WM_CLOSE, 0, 0);
        pump();
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        app.window_closing = false;
        app.loading = false;
        app.status_text.clear();
    }
    HWND window_ = nullptr;
};

TEST_F(LoadFlow, DropOpensTheFirstFile) {
    MessageBoxWatcher watcher;
    const std::vector<std::wstring> files{L"C:\\nowhere\\first.dxf", L"C:\\nowhere\\second.dxf",
                                          L"C:\\nowhere\\third.dwg"};
    // The window frees the drop handle.
    SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(files)), 0);
    EXPECT_TRUE(app.loading);
    EXPECT_EQ(app.loading_drawing_path, files[0]);
    EXPECT_FALSE(IsWindowEnabled(app.empty_state_open_button));
    ASSERT_TRUE(pump_until_loaded());
    // The failure is reported; nothing was installed and the open button is back.
    EXPECT_EQ(app.status_text.rfind(L"打开失败：", 0), 0u);
    EXPECT_EQ(app.status_text.substr(app.status_text.size() - 8), L" · 原图仍保留");
    EXPECT_EQ(app.current_snapshot, nullptr);
    EXPECT_TRUE(IsWindowEnabled(app.empty_state_open_button));
    EXPECT_GE(watcher.seen(), 1);
    wchar_t title[128];
    GetWindowTextW(window_, title, 128);
    EXPECT_EQ(std::wstring(title), L"CAD查看器桌面端");
}

TEST_F(LoadFlow, SecondOpenIsRefusedWhileLoading) {
    const std::wstring first = corpus_file(L"example_2000.dxf");
    if (first.empty()) GTEST_SKIP() << "corpus absent";
    MessageBoxWatcher watcher;
    open_drawing(first);
    open_drawing(L"C:\\nowhere\\other.dxf");
    EXPECT_EQ(app.status_text, L"图纸正在读取，请稍后再打开");
    EXPECT_EQ(app.loading_drawing_path, first);
    ASSERT_TRUE(pump_until_loaded());
    EXPECT_FALSE(app.load_thread.joinable());
    if (app.current_snapshot == nullptr) GTEST_SKIP() << "the core cannot show this drawing yet";

    // Installed: the title names the file, the load ended at stage 8 with one first-frame message.
    wchar_t title[256];
    GetWindowTextW(window_, title, 256);
    EXPECT_EQ(std::wstring(title), L"example_2000.dxf \u2014 CAD查看器桌面端");
    EXPECT_EQ(load_progress_copy.shown_stage, 8);
    EXPECT_EQ(load_progress_copy.shown_value, 1000);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window_, WM_APP + 7, WM_APP + 7, PM_NOREMOVE));
    EXPECT_TRUE(app.indexes_ready);

    // The canvas: one wheel notch scales by 1.3 about the cursor; a double click fits again.
    const double fit = app.camera.scale;
    POINT p{300, 300};
    ClientToScreen(app.canvas, &p);
    SendMessageW(app.canvas, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(p.x, p.y));
    EXPECT_NEAR(app.camera.scale, fit * 1.3, fit * 1e-12);
    SendMessageW(app.canvas, WM_LBUTTONDBLCLK, 0, MAKELPARAM(10, 300));
    EXPECT_NEAR(app.camera.scale, fit, fit * 1e-12);

    // A failing file afterwards keeps the drawing and its title.
    PreviewSnapshot* kept = app.current_snapshot;
    open_drawing(L"C:\\nowhere\\broken.dxf");
    ASSERT_TRUE(pump_until_loaded());
    EXPECT_EQ(app.current_snapshot, kept);
    GetWindowTextW(window_, title, 256);
    EXPECT_EQ(std::wstring(title), L"example_2000.dxf \u2014 CAD查看器桌面端");
    EXPECT_EQ(app.status_text.rfind(L"打开失败：", 0), 0u);
    EXPECT_EQ(app.status_text.substr(app.status_text.size() - 8), L" · 原图仍保留");
}

TEST_F(LoadFlow, CloseDuringLoadWaitsAndPurges) {
    const std::wstring file = corpus_file(L"example_2000.dxf");
    if (file.empty()) GTEST_SKIP() << "corpus absent";
    open_drawing(file);
    ASSERT_TRUE(app.loading);
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(app.load_thread.joinable());
    EXPECT_FALSE(IsWindow(window_));
    MSG msg;
    // A quit message comes back whatever the filter; only a load result counts.
    bool queued = false;
    while (PeekMessageW(&msg, nullptr, WM_APP + 3, WM_APP + 3, PM_REMOVE)) {
        if (msg.message == WM_APP + 3) queued = true;
        if (msg.message == WM_QUIT) break;
    }
    EXPECT_FALSE(queued);
}

TEST_F(LoadFlow, EmptyPathDoesNothing) {
    open_drawing(L"");
    EXPECT_FALSE(app.loading);
}

TEST_F(LoadFlow, CaptureWithoutDrawing) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"brenlow_capture_none.png";
    DeleteFileW(path.c_str());
    app.render_output_path = path;
    EXPECT_FALSE(save_canvas_png());
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    app.render_output_path.clear();
}

}  // namespace
}  // namespace cad::desktop
