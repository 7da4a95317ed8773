// The measure tool in the running viewer, driven by the mouse and key messages a user's hand sends:
// a small drawing is opened, its snap index awaited, and points are picked on the canvas.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/measure/measure.h"
#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/canvas/camera.h"
#include "desktop/canvas/markers.h"
#include "desktop/commands.h"
#include "desktop/layout_tabs.h"
#include "desktop/measure_view.h"
#include "desktop/toolbar.h"
#include "tests/desktop/win/corpus_file.h"
#include "tests/desktop/win/message_pump.h"

namespace cad::desktop {
namespace {

// In millimetres: a line (0, 0)–(30, 40), a line (100, 0)–(100, 50), a circle of radius 10 at (60, 20)
// and the text K1 at (60, 45).
std::string measure_viewer_dxf() {
    return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n"
           "0\nLINE\n5\n40\n8\n0\n10\n0\n20\n0\n30\n0\n11\n30\n21\n40\n31\n0\n"
           "0\nLINE\n5\n41\n8\n0\n10\n100\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
           "0\nCIRCLE\n5\n42\n8\n0\n10\n60\n20\n20\n30\n0\n40\n10\n"
           "0\nTEXT\n5\n43\n8\n0\n10\n60\n20\n45\n30\n0\n40\n3\n1\nK1\n"
           "0\nENDSEC\n0\nEOF\n";
}

class MeasureViewer : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = test::write_temporary_file(
            (L"brenlow_measure_" + std::to_wstring(GetCurrentProcessId()) + L".dxf").c_str(),
            measure_viewer_dxf());
        ASSERT_FALSE(path_.empty());
        app.window_closing = false;
        window_ = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window_, nullptr);
        // The snap choice goes to a file of the test's own.
        ini_ = path_ + L".ini";
        DeleteFileW(ini_.c_str());
        app.display_settings.ini_path = ini_;
        app.display_settings.snaps = true;
        app.display_settings.snap_kinds = SNAP_KINDS_DEFAULT;
        measure_view.session.mode = MeasureMode::Distance;
        test::pump();
        ASSERT_TRUE(test::open_and_wait(path_, 60));
        ASSERT_TRUE(test::pump_while([] { return measure_view.index == nullptr; }, 60)) << "no snap index";
        // 4 pixels a millimetre around (50, 25).
        app.camera.centre_x = 50;
        app.camera.centre_y = 25;
        app.camera.scale = 4;
        request_redraw();
        test::pump();
    }
    void TearDown() override {
        test::close_viewer(window_);
        app.window_closing = false;
        app.loading = false;
        app.status_text.clear();
        measure_view.active = false;
        DeleteFileW(path_.c_str());
        DeleteFileW(ini_.c_str());
    }
    // The client pixel of a drawing point, moved by (dx, dy) pixels.
    static LPARAM at(double x, double y, int dx = 0, int dy = 0) {
        const int px = static_cast<int>(std::lround(screen_x_of(app.camera, x))) + dx;
        const int py = static_cast<int>(std::lround(screen_y_of(app.camera, y))) + dy;
        return MAKELPARAM(px, py);
    }
    static void key(WPARAM k) {
        SendMessageW(app.canvas, WM_KEYDOWN, k, 0);
        SendMessageW(app.canvas, WM_KEYUP, k, 0);
        test::pump();
    }
    static void click(LPARAM point) {
        SendMessageW(app.canvas, WM_MOUSEMOVE, 0, point);
        SendMessageW(app.canvas, WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageW(app.canvas, WM_LBUTTONUP, 0, point);
        test::pump();
    }
    // A key as the message loop takes it: through the viewer's accelerators first.
    static void accelerated_key(WPARAM k) {
        HACCEL table = create_viewer_accelerators();
        MSG msg{app.canvas, WM_KEYDOWN, k, 0, 0, {}};
        if (!TranslateAcceleratorW(app.main_window, table, &msg)) DispatchMessageW(&msg);
        DestroyAcceleratorTable(table);
        test::pump();
    }

    HWND window_ = nullptr;
    std::wstring path_;
    std::wstring ini_;
};

TEST_F(MeasureViewer, DistanceBetweenTwoSnappedEndpoints) {
    key('M');
    ASSERT_TRUE(measure_tool_on());
    // The cursor a few pixels off the line's end shows the endpoint's square.
    SendMessageW(app.canvas, WM_MOUSEMOVE, 0, at(0, 0, 3, -2));
    test::pump();
    ASSERT_TRUE(measure_view.hover);
    EXPECT_EQ(measure_view.hover_candidate.kind, static_cast<std::uint32_t>(PREVIEW_SNAP_ENDPOINT));
    click(at(0, 0, 3, -2));
    EXPECT_TRUE(measure_view.session.in_progress());
    click(at(30, 40, -2, 3));
    ASSERT_EQ(measure_view.results.size(), 1u);
    EXPECT_FALSE(measure_view.session.in_progress());
    EXPECT_DOUBLE_EQ(measure_view.results[0].result.length, 50.0);
    const std::wstring panel = measure_panel_text();
    EXPECT_EQ(panel.rfind(L"1. 距离\n距离\t50.0000 mm\n", 0), 0u);
    // The status line gives the value too.
    EXPECT_NE(app.status_text.find(L"50.0000 mm"), std::wstring::npos);
    // Ctrl+C on the canvas copies the panel's text, its lines ended by CR LF.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    key('C');
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    std::wstring copied;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
                copied = text;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    EXPECT_EQ(copied.rfind(L"1. 距离\r\n距离\t50.0000 mm\r\n", 0), 0u);
}

TEST_F(MeasureViewer, SnapToggleByButtonAndF9) {
    HWND button = GetDlgItem(app.main_window, COMMAND_SNAPS);
    ASSERT_NE(button, nullptr);
    const struct {
        const char* name;
        bool by_button;
        bool snaps_after;
    } steps[] = {
        {"button", true, false},
        {"F9", false, true},
        {"F9 again", false, false},
        {"button again", true, true},
    };
    key('M');
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.by_button) {
            SendMessageW(button, BM_CLICK, 0, 0);
            test::pump();
        } else {
            accelerated_key(VK_F9);
        }
        EXPECT_EQ(app.display_settings.snaps, s.snaps_after);
        EXPECT_EQ(GetPrivateProfileIntW(L"Display", L"Snaps", -1, ini_.c_str()), s.snaps_after ? 1 : 0);
        // A point 3 pixels off the end is the end only while snaps are on.
        click(at(100, 0, 3, 0));
        ASSERT_TRUE(measure_view.session.in_progress());
        const double x = measure_view.session.xy[0];
        if (s.snaps_after) {
            EXPECT_DOUBLE_EQ(x, 100.0);
        } else {
            EXPECT_NEAR(x, 100.75, 0.01);
        }
        key(VK_ESCAPE);
        EXPECT_FALSE(measure_view.session.in_progress());
    }
}

TEST_F(MeasureViewer, EscapeClearsTheMeasureThenResultsStayUntilCleared) {
    key('M');
    click(at(0, 0));
    click(at(100, 50));
    ASSERT_EQ(measure_view.results.size(), 1u);
    click(at(30, 40));
    ASSERT_TRUE(measure_view.session.in_progress());
    // Esc drops the point picked, then leaves the tool; the result stays.
    key(VK_ESCAPE);
    EXPECT_FALSE(measure_view.session.in_progress());
    EXPECT_TRUE(measure_tool_on());
    key(VK_ESCAPE);
    EXPECT_FALSE(measure_tool_on());
    EXPECT_EQ(measure_view.results.size(), 1u);
    // A double click outside the tool fits the view again; inside it, it does not.
    key('M');
    key('2');
    const double scale = app.camera.scale;
    click(at(0, 0));
    click(at(30, 40));
    SendMessageW(app.canvas, WM_LBUTTONDBLCLK, MK_LBUTTON, at(30, 40));
    test::pump();
    EXPECT_EQ(app.camera.scale, scale);
    ASSERT_EQ(measure_view.results.size(), 2u);
    EXPECT_EQ(measure_view.results[1].mode, MeasureMode::Path);
    EXPECT_DOUBLE_EQ(measure_view.results[1].result.length, 50.0);
    // Clearing the search markers leaves the measures; 清除测量 clears them.
    dispatch_command(COMMAND_CLEAR_MARKERS);
    test::pump();
    EXPECT_EQ(measure_view.results.size(), 2u);
    dispatch_command(COMMAND_CLEAR_MEASURES);
    test::pump();
    EXPECT_TRUE(measure_view.results.empty());
    EXPECT_TRUE(measure_panel_text().empty());
}

TEST_F(MeasureViewer, PickedCircleGivesItsRadius) {
    key('M');
    key('5');
    ASSERT_EQ(measure_view.session.mode, MeasureMode::Entity);
    click(at(70, 20, 1, 0));
    ASSERT_EQ(measure_view.results.size(), 1u);
    const PreviewMeasureResult& r = measure_view.results[0].result;
    EXPECT_DOUBLE_EQ(r.radius, 10.0);
    EXPECT_DOUBLE_EQ(r.x, 60.0);
    EXPECT_DOUBLE_EQ(r.y, 20.0);
}

TEST_F(MeasureViewer, AClickOnASearchMarkerPicksItsPoint) {
    // The texts category, then the word, as the search window takes them.
    SendMessageW(app.search_category, CB_SETCURSEL, 1, 0);
    SendMessageW(app.search_window, WM_COMMAND, MAKEWPARAM(CONTROL_SEARCH_CATEGORY, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(app.search_category));
    SetWindowTextW(app.search_query, L"K1");
    dispatch_command(COMMAND_RUN_SEARCH);
    test::pump();
    const SelectionSource selection = current_selection();
    ASSERT_EQ(selection.markers.size(), 1u);
    const SearchMarker& marker = selection.markers[0];
    const MarkerPlacement placed = place_marker(*marker_item(selection, marker), marker);
    ASSERT_TRUE(placed.visible);
    key('M');
    key('7');
    ASSERT_EQ(measure_view.session.mode, MeasureMode::Point);
    // The flag is away from the point it marks: the click on it picks that point.
    const int x = static_cast<int>((placed.flag_min_x + placed.flag_max_x) / 2);
    const int y = static_cast<int>((placed.flag_min_y + placed.flag_max_y) / 2);
    click(MAKELPARAM(x, y));
    ASSERT_EQ(measure_view.results.size(), 1u);
    const PreviewMeasureResult& r = measure_view.results[0].result;
    EXPECT_NEAR(r.x, world_x_of(app.camera, placed.anchor_x), 1e-9);
    EXPECT_NEAR(r.y, world_y_of(app.camera, placed.anchor_y), 1e-9);
    EXPECT_GT(std::hypot(x - placed.anchor_x, y - placed.anchor_y), 5.0);
    // The search's result row was not chosen by that click.
    EXPECT_TRUE(measure_tool_on());
}

// layout.dxf's Layout1: its viewport of 200 × 200 at (210, 150) shows model space 5/3 as large. A
// distance inside the viewport is in model units through it, one across its edge in paper units;
// the measures of model space are not listed on the layout.
TEST_F(MeasureViewer, OnALayoutThePanelNamesItsUnits) {
    const std::wstring path = test::corpus_file(L"..\\kinds\\layout.dxf");
    if (path.empty()) GTEST_SKIP() << "fixtures absent";
    key('M');
    click(at(0, 0));
    click(at(30, 40));
    ASSERT_EQ(measure_view.results.size(), 1u);
    // Another drawing starts without measures; its layout gets a snap index of its own.
    ASSERT_TRUE(test::open_and_wait(path, 120)) << app.status_text;
    EXPECT_TRUE(measure_view.results.empty());
    dispatch_command(COMMAND_NEXT_LAYOUT);
    ASSERT_TRUE(test::pump_while(
        [] {
            return layout_session.building.has_value() || layout_session.shown() != 1 ||
                   measure_view.index == nullptr;
        },
        120));
    app.camera.centre_x = 300;
    app.camera.centre_y = 150;
    app.camera.scale = 2;
    request_redraw();
    test::pump();
    app.display_settings.snaps = false;
    // The tool stays on through the new drawing and its layouts.
    ASSERT_TRUE(measure_tool_on());
    const struct {
        double x1, y1, x2, y2;
        double length;
        const wchar_t* space;
    } cases[] = {
        {210, 150, 260, 150, 30.0, L"空间\t视口 1.66667:1（模型单位）\n"},
        {210, 150, 400, 150, 190.0, L"空间\t图纸\n"},
    };
    for (const auto& c : cases) {
        click(at(c.x1, c.y1));
        click(at(c.x2, c.y2));
        ASSERT_FALSE(measure_view.results.empty());
        const MeasureRecord& r = measure_view.results.back();
        EXPECT_NEAR(r.result.length, c.length, 1.0);
        EXPECT_NE(r.text.find(c.space), std::wstring::npos);
    }
    const std::wstring panel = measure_panel_text();
    EXPECT_EQ(panel.rfind(L"1. 距离\n", 0), 0u);
    EXPECT_NE(panel.find(L"2. 距离\n"), std::wstring::npos);
    EXPECT_EQ(panel.find(L"3. "), std::wstring::npos);
}

}  // namespace
}  // namespace cad::desktop
