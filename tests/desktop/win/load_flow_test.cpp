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
#include "tests/desktop/win/corpus_file.h"
#include "tests/desktop/win/message_pump.h"
#include "tests/desktop/win/viewer_window_test.h"

namespace cad::desktop {
namespace {

using test::pump;
// Pumps until the load ends (or 60 s pass).
bool pump_until_loaded() {
    return test::pump_while([] { return app.loading; });
}

using test::corpus_file;
using test::MessageBoxWatcher;

// Counts the WM_APP+7 messages taken from the thread's queue while it lives.
class FirstFrameCounter {
public:
    FirstFrameCounter() {
        count_ = 0;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, on_message, nullptr, GetCurrentThreadId());
    }
    ~FirstFrameCounter() {
        if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    }
    bool hooked() const { return hook_ != nullptr; }
    int count() const { return count_; }

private:
    static LRESULT CALLBACK on_message(int code, WPARAM wparam, LPARAM lparam) {
        const auto* msg = reinterpret_cast<const MSG*>(lparam);
        if (code == HC_ACTION && wparam == PM_REMOVE && msg->message == WM_APP + 7) ++count_;
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
    static inline int count_ = 0;
    HHOOK hook_ = nullptr;
};

// A small drawing written to the temporary folder: a square of four LINEs and a diagonal.
std::wstring write_small_drawing() {
    std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    const double lines[][4] = {
        {0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 0}, {0, 0, 100, 100}};
    for (const auto& l : lines) {
        text += "0\nLINE\n8\n0\n10\n" + std::to_string(l[0]) + "\n20\n" + std::to_string(l[1]) +
                "\n30\n0\n11\n" + std::to_string(l[2]) + "\n21\n" + std::to_string(l[3]) + "\n31\n0\n";
    }
    text += "0\nENDSEC\n0\nEOF\n";
    return test::write_temporary_file(L"brenlow_keys.dxf", text);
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

class LoadFlow : public test::ViewerWindowTest {
protected:
    void TearDown() override {
        if (IsWindow(window_)) pump_until_loaded();
        ViewerWindowTest::TearDown();
    }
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
    FirstFrameCounter first_frames;
    ASSERT_TRUE(first_frames.hooked());
    open_drawing(first);
    open_drawing(L"C:\\nowhere\\other.dxf");
    EXPECT_EQ(app.status_text, L"图纸正在读取，请稍后再打开");
    EXPECT_EQ(app.loading_drawing_path, first);
    ASSERT_TRUE(pump_until_loaded());
    EXPECT_FALSE(app.load_thread.joinable());
    ASSERT_NE(app.current_snapshot, nullptr) << "example_2000.dxf was not installed: " << app.status_text;

    // Installed: the title names the file, the load ended at stage 8 with one first-frame message.
    wchar_t title[256];
    GetWindowTextW(window_, title, 256);
    EXPECT_EQ(std::wstring(title), L"example_2000.dxf \u2014 CAD查看器桌面端");
    EXPECT_EQ(load_progress_copy.shown_stage, 8);
    EXPECT_EQ(load_progress_copy.shown_value, 1000);
    EXPECT_EQ(first_frames.count(), 1);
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
    const std::vector<std::uint8_t> layers = app.layer_visibility;
    open_drawing(L"C:\\nowhere\\broken.dxf");
    ASSERT_TRUE(pump_until_loaded());
    EXPECT_EQ(app.current_snapshot, kept);
    EXPECT_EQ(app.layer_visibility, layers);
    GetWindowTextW(window_, title, 256);
    EXPECT_EQ(std::wstring(title), L"example_2000.dxf \u2014 CAD查看器桌面端");
    EXPECT_EQ(app.status_text.rfind(L"打开失败：", 0), 0u);
    EXPECT_EQ(app.status_text.substr(app.status_text.size() - 8), L" · 原图仍保留");
}

// With a drawing on display: P and Z switch the tools, Esc ends the zoom-box tool and any drag, F fits.
TEST_F(LoadFlow, CanvasKeysWithADrawing) {
    const std::wstring file = write_small_drawing();
    ASSERT_FALSE(file.empty());
    open_drawing(file);
    ASSERT_TRUE(pump_until_loaded());
    ASSERT_NE(app.current_snapshot, nullptr);
    app.modes = CommandModes{};
    HWND canvas = app.canvas;
    const auto key = [&](WPARAM k) { SendMessageW(canvas, WM_KEYDOWN, k, 0); };
    const auto mouse = [&](UINT message, int x, int y) {
        SendMessageW(canvas, message, 0, MAKELPARAM(x, y));
    };
    const double fit = app.camera.scale;
    const double fit_x = app.camera.centre_x;

    key('P');
    EXPECT_TRUE(app.modes.pan_mode);
    EXPECT_FALSE(app.modes.zoom_box_mode);
    key('Z');  // the tools exclude each other
    EXPECT_TRUE(app.modes.zoom_box_mode);
    EXPECT_FALSE(app.modes.pan_mode);

    // Esc in the middle of a zoom box: the box, the tool and the capture end; the camera stays.
    mouse(WM_LBUTTONDOWN, 100, 120);
    mouse(WM_MOUSEMOVE, 400, 420);
    EXPECT_TRUE(app.input.zoom_box_dragging);
    EXPECT_EQ(GetCapture(), canvas);
    key(VK_ESCAPE);
    EXPECT_FALSE(app.input.zoom_box_dragging);
    EXPECT_FALSE(app.modes.zoom_box_mode);
    EXPECT_NE(GetCapture(), canvas);
    mouse(WM_LBUTTONUP, 400, 420);
    EXPECT_EQ(app.camera.scale, fit);

    // A whole zoom box zooms in.
    key('Z');
    mouse(WM_LBUTTONDOWN, 100, 120);
    mouse(WM_MOUSEMOVE, 400, 420);
    mouse(WM_LBUTTONUP, 400, 420);
    EXPECT_GT(app.camera.scale, fit);
    EXPECT_TRUE(app.modes.zoom_box_mode);  // the tool stays on after a box
    key('F');
    EXPECT_DOUBLE_EQ(app.camera.scale, fit);
    key(VK_ESCAPE);

    // The pan tool drags the view; Esc ends the drag but not the tool.
    key('P');
    mouse(WM_LBUTTONDOWN, 300, 300);
    mouse(WM_MOUSEMOVE, 350, 300);
    EXPECT_TRUE(app.input.panning);
    EXPECT_NEAR(app.camera.centre_x, fit_x - 50.0 / fit, 1e-9);
    key(VK_ESCAPE);
    EXPECT_FALSE(app.input.panning);
    EXPECT_NE(GetCapture(), canvas);
    mouse(WM_MOUSEMOVE, 400, 300);
    EXPECT_NEAR(app.camera.centre_x, fit_x - 50.0 / fit, 1e-9);
    EXPECT_TRUE(app.modes.pan_mode);
    key('P');
    EXPECT_FALSE(app.modes.pan_mode);
    DeleteFileW(file.c_str());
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
