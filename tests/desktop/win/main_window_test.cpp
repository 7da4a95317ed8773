/*
 * Starts the viewer inside the test process and drives its main window with window messages, then
 * reads the outcome from window geometry, control states and the global app object. The fixture
 * opens a fresh window for a test and closes it afterwards, and because app outlives the window,
 * state changed by hand has to be put back before another test runs. Hidden rendering is tested
 * without the fixture, since its flags must be set in app before start_viewer is called.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/main_window.h"
#include "desktop/toolbar.h"
#include "tests/desktop/win/message_pump.h"

namespace cad::desktop {
namespace {

using test::pump;
// GDI stores a font asked for by character height as a negative lfHeight, so a 14 pixel font gives
// -14.
int font_height(HFONT font) {
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    return lf.lfHeight;
}

// The viewer's main window, created in this process as the program creates it.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window_, nullptr);
        update_command_states();
        pump();
    }
    // The DPI test leaves current_dpi at 144, and app is shared by the whole process, so the
    // defaults are restored here even when a test stopped early.
    void TearDown() override {
        test::close_viewer(window_);
        app.full_screen = false;
        app.current_dpi = 96;
    }
    HWND window_ = nullptr;
};

TEST_F(MainWindow, DpiChangeRecreatesFontsAndMoves) {
    ASSERT_EQ(app.current_dpi, 96u);
    EXPECT_EQ(font_height(app.ui_font), -14);
    EXPECT_EQ(font_height(app.status_font), -12);
    EXPECT_EQ(font_height(app.heading_font), -20);
    RECT suggested{30, 40, 30 + 1500, 40 + 1000};
    // The message carries the new DPI in both words and a pointer to the proposed rectangle.
    // SendMessageW returns only after it is handled, so a local RECT is enough.
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    pump();
    EXPECT_EQ(app.current_dpi, 144u);
    // Heights scale by 144 / 96 = 1.5: 14 becomes 21, 12 becomes 18 and 20 becomes 30.
    EXPECT_EQ(font_height(app.ui_font), -21);
    EXPECT_EQ(font_height(app.status_font), -18);
    EXPECT_EQ(font_height(app.heading_font), -30);
    RECT now;
    GetWindowRect(window_, &now);
    EXPECT_EQ(now.left, suggested.left);
    EXPECT_EQ(now.top, suggested.top);
    EXPECT_EQ(now.right, suggested.right);
    EXPECT_EQ(now.bottom, suggested.bottom);
    // The children follow: the close button sits at W − 44 × 1.5.
    RECT close;
    GetWindowRect(GetDlgItem(window_, 218), &close);
    // A RECT is converted as two points, from screen to client coordinates, so left can be
    // compared with the 1500 pixel width. The button is 36 × 1.5 = 54 wide.
    MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&close), 2);
    EXPECT_EQ(close.left, 1500 - 66);
    EXPECT_EQ(close.right - close.left, 54);
    // The font reached the children.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(window_, 218), WM_GETFONT, 0, 0)), app.ui_font);
}

TEST_F(MainWindow, HitTest) {
    SetWindowPos(window_, nullptr, 100, 100, 1000, 700, SWP_NOZORDER);
    pump();
    struct Case {
        const char* name;
        POINT p;
        LRESULT expected;
    };
    // Points are client coordinates in a 1000 × 700 window at 96 DPI and sit on the boundaries.
    // The sizing border is 6 pixels: x = 5 still resizes while x = 6 does not, and 994 and 694 are
    // the first right and bottom border pixels. The header band ends at y = 55. Corners win over
    // edges, the border over the band, and a button over the caption.
    const Case cases[] = {
        {"top left", {2, 2}, HTTOPLEFT},
        {"top", {300, 5}, HTTOP},
        {"top right", {997, 0}, HTTOPRIGHT},
        {"left", {0, 300}, HTLEFT},
        {"right", {994, 300}, HTRIGHT},
        {"bottom left", {5, 699}, HTBOTTOMLEFT},
        {"bottom", {300, 694}, HTBOTTOM},
        {"bottom right", {999, 699}, HTBOTTOMRIGHT},
        {"header band", {300, 30}, HTCAPTION},
        {"header band edge", {6, 55}, HTCAPTION},
        {"close button", {1000 - 30, 30}, HTCLIENT},
        {"below the band", {300, 56}, HTCLIENT},
        {"canvas", {500, 400}, HTCLIENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(main_window_hit_test(window_, c.p), c.expected) << c.name;
        // The same through the message, with a screen point.
        POINT screen = c.p;
        ClientToScreen(window_, &screen);
        EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), c.expected)
            << c.name;
    }
    // The canvas hands the header band to the main window.
    POINT band{300, 30};
    ClientToScreen(window_, &band);
    // HTTRANSPARENT makes Windows offer the point to the window beneath in the same thread. The
    // canvas fills the client area, so without it the header could not be used to drag the window.
    EXPECT_EQ(SendMessageW(app.canvas, WM_NCHITTEST, 0, MAKELPARAM(band.x, band.y)), HTTRANSPARENT);

    // No sizing border when maximised or full screen; no dragging in full screen.
    ShowWindow(window_, SW_MAXIMIZE);
    pump();
    // This point was HTTOPLEFT before; with the border gone it falls through to the header band.
    EXPECT_EQ(main_window_hit_test(window_, {2, 2}), HTCAPTION);
    EXPECT_EQ(main_window_hit_test(window_, {0, 300}), HTCLIENT);
    ShowWindow(window_, SW_RESTORE);
    pump();
    app.full_screen = true;
    EXPECT_EQ(main_window_hit_test(window_, {2, 2}), HTCLIENT);
    EXPECT_EQ(main_window_hit_test(window_, {300, 30}), HTCLIENT);
    app.full_screen = false;
}

TEST_F(MainWindow, EmptyLayout) {
    RECT client;
    GetClientRect(window_, &client);
    struct Child {
        int id;
        bool visible;
    };
    for (const Child c : {Child{300, true}, Child{230, true}, Child{218, true}, Child{100, false},
                          Child{209, false}, Child{216, false}, Child{217, false}}) {
        EXPECT_EQ(IsWindowVisible(GetDlgItem(window_, c.id)) != FALSE, c.visible) << c.id;
    }
    RECT canvas;
    GetClientRect(app.canvas, &canvas);
    // With no drawing the canvas takes the whole client area, with no room kept for a status line.
    EXPECT_EQ(canvas.right, client.right);
    EXPECT_EQ(canvas.bottom, client.bottom);
    wchar_t text[32] = {};
    GetWindowTextW(GetDlgItem(window_, 230), text, 32);
    EXPECT_STREQ(text, L"打开图纸");
    // The search window exists, hidden, with its three controls.
    ASSERT_NE(app.search_window, nullptr);
    EXPECT_FALSE(IsWindowVisible(app.search_window));
    for (const int id : {201, 202, 204})
        EXPECT_NE(GetDlgItem(app.search_window, id), nullptr) << id;
}

TEST_F(MainWindow, CanvasKeysAndLoadingState) {
    // P and Z on the canvas reach the dispatcher; Esc leaves the box-zoom tool.
    SendMessageW(app.canvas, WM_KEYDOWN, 'P', 0);
    EXPECT_TRUE(app.modes.pan_mode);
    EXPECT_EQ(app.status_text, L"平移模式 · 左键拖动平移 · 中键始终支持平移");
    SendMessageW(app.canvas, WM_KEYDOWN, 'Z', 0);
    EXPECT_FALSE(app.modes.pan_mode);
    EXPECT_TRUE(app.modes.zoom_box_mode);
    SendMessageW(app.canvas, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(app.modes.zoom_box_mode);
    // Keypad plus without a drawing leaves the camera alone.
    const double scale = app.camera.scale;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(102, 0), 0);
    EXPECT_EQ(app.camera.scale, scale);
    // While a drawing loads the open button is hidden and disabled.
    app.loading = true;
    update_command_states();
    HWND open = GetDlgItem(window_, 230);
    EXPECT_FALSE(IsWindowVisible(open));
    EXPECT_FALSE(IsWindowEnabled(open));
    app.loading = false;
    update_command_states();
    EXPECT_TRUE(IsWindowVisible(open));
    EXPECT_TRUE(IsWindowEnabled(open));
    app.status_text.clear();
}

TEST_F(MainWindow, CloseEndsTheLoopWithZero) {
    // Posted rather than sent, so that the close is handled inside the loop below as in a running
    // program.
    PostMessageW(window_, WM_CLOSE, 0, 0);
    MSG msg;
    int quit_code = -1;
    // The bound keeps a missing WM_QUIT from hanging the run: quit_code then stays -1 and the
    // check fails.
    for (int i = 0; i < 1000 && quit_code < 0; ++i) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(1);
            continue;
        }
        if (msg.message == WM_QUIT) {
            quit_code = static_cast<int>(msg.wParam);
            break;
        }
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(quit_code, 0);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(app.scene_buffer.dc, nullptr);
}

}  // namespace
}  // namespace cad::desktop

namespace cad::desktop {
namespace {

// The hidden render's window: created at the render DPI, never shown, and deaf to DPI changes.
TEST(HeadlessWindow, SizeFollowsTheRenderDpi) {
    struct Case {
        std::uint32_t dpi;
        LONG width;
        LONG height;
    };
    // Sizes are 1280 × 860 scaled by dpi / 96, so 144 gives 1920 × 1290.
    const Case cases[] = {{96, 1280, 860}, {144, 1920, 1290}, {192, 2560, 1720}};
    for (const auto& c : cases) {
        app.headless_mode = true;
        app.render_dpi = c.dpi;
        HWND window = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window, nullptr);
        pump();
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_EQ(r.right - r.left, c.width) << c.dpi;
        EXPECT_EQ(r.bottom - r.top, c.height) << c.dpi;
        EXPECT_EQ(r.left, 80);
        EXPECT_EQ(r.top, 80);
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_EQ(app.current_dpi, c.dpi);
        RECT suggested{0, 0, 100, 100};
        // Neither the DPI nor the small rectangle may take effect, as the output size depends on
        // the render DPI alone.
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(app.current_dpi, c.dpi);
        SendMessageW(window, WM_CLOSE, 0, 0);
        pump();
        MSG quit;
        // Removes a leftover WM_QUIT, which would otherwise reach the message loop of the next
        // round or test.
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    app.headless_mode = false;
    app.render_dpi = 96;
    app.current_dpi = 96;
}

}  // namespace
}  // namespace cad::desktop
