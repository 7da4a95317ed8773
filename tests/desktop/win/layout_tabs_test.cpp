#include "desktop/layout_tabs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/commands.h"
#include "desktop/diagnostics.h"
#include "desktop/layers_window.h"
#include "desktop/layout.h"
#include "desktop/search_run.h"
#include "desktop/search_window.h"
#include "desktop/toolbar.h"
#include "tests/desktop/win/corpus_file.h"
#include "tests/desktop/win/message_pump.h"
#include "tests/desktop/win/viewer_window_test.h"

namespace cad::desktop {
namespace {

using test::pump;

// Pumps until no layout is being built (or 60 s pass).
bool pump_until_built() {
    return test::pump_while([] { return layout_session.building.has_value(); });
}

// A key with Ctrl held, through the viewer's accelerator table as the message loop offers it.
bool press_with_ctrl(HWND target, UINT key) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE held[256];
    std::copy(std::begin(keys), std::end(keys), held);
    held[VK_CONTROL] = 0x80;
    SetKeyboardState(held);
    HACCEL table = create_viewer_accelerators();
    MSG msg{target, WM_KEYDOWN, key, 1, 0, {}};
    const bool translated = table != nullptr && TranslateAcceleratorW(app.main_window, table, &msg) != 0;
    if (table != nullptr) DestroyAcceleratorTable(table);
    SetKeyboardState(keys);
    pump();
    return translated;
}

RECT child_rect(HWND main, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class LayoutTabsWin : public test::ViewerWindowTest {
protected:
    void TearDown() override {
        pump_until_built();
        ViewerWindowTest::TearDown();
    }
};

// layout.dxf: model space and Layout1 with a viewport. The tabs show both; Ctrl+PageDown builds and
// shows Layout1, Ctrl+PageUp goes back at once to model space with the camera it had; a click on the
// strip shows Layout1 again with its own camera; a search runs on the layout shown and finds the texts
// of both, each row naming its layout; choosing a result of the other layout shows that layout's tab.
TEST_F(LayoutTabsWin, TabsSwitchAndKeepTheirCameras) {
    const std::wstring path = test::corpus_file(L"..\\kinds\\layout.dxf");
    if (path.empty()) GTEST_SKIP() << "fixtures absent";
    ASSERT_TRUE(test::open_and_wait(path, 120)) << app.status_text;
    ASSERT_EQ(layout_session.labels(), (std::vector<std::wstring>{L"模型", L"Layout1"}));
    EXPECT_EQ(layout_session.shown(), 0u);
    EXPECT_TRUE(layout_tabs_wanted());

    // The strip lies between the canvas and the status line.
    HWND strip = GetDlgItem(window_, CONTROL_LAYOUT_TABS);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(IsWindowVisible(strip));
    RECT client;
    GetClientRect(window_, &client);
    const RECT canvas = child_rect(window_, app.canvas);
    const RECT tabs = child_rect(window_, strip);
    EXPECT_EQ(canvas.bottom, tabs.top);
    EXPECT_EQ(tabs.bottom, client.bottom - status_line_height(app.current_dpi));
    EXPECT_EQ(tabs.bottom - tabs.top, tab_strip_height(app.current_dpi));

    PreviewSnapshot* model = app.current_snapshot;
    camera_zoom_at(app.camera, 2.5, 100.0, 100.0);
    const Camera model_camera = app.camera;

    ASSERT_TRUE(press_with_ctrl(app.canvas, VK_NEXT));
    ASSERT_TRUE(pump_until_built());
    ASSERT_EQ(layout_session.shown(), 1u) << app.status_text;
    ASSERT_NE(app.current_snapshot, model);
    EXPECT_EQ(preview_get_layout_index(app.current_snapshot), 1u);
    EXPECT_EQ(layers_ui.layer_source, app.current_snapshot);
    EXPECT_TRUE(app.indexes_ready);
    const Camera layout_camera = app.camera;
    EXPECT_NE(layout_camera.scale, model_camera.scale);

    // The last tab: no wrap.
    ASSERT_TRUE(press_with_ctrl(app.canvas, VK_NEXT));
    EXPECT_FALSE(layout_session.building.has_value());
    EXPECT_EQ(layout_session.shown(), 1u);

    // Back to model space without a build, with its camera.
    ASSERT_TRUE(press_with_ctrl(app.canvas, VK_PRIOR));
    EXPECT_FALSE(layout_session.building.has_value());
    EXPECT_EQ(layout_session.shown(), 0u);
    EXPECT_EQ(app.current_snapshot, model);
    EXPECT_EQ(app.camera.scale, model_camera.scale);
    EXPECT_EQ(app.camera.centre_x, model_camera.centre_x);
    EXPECT_EQ(app.camera.centre_y, model_camera.centre_y);

    // A click on the second tab: Layout1 again, as it was left.
    const int y = (tabs.bottom - tabs.top) / 2;
    bool clicked = false;
    for (int x = 0; x < 600 && !clicked; x += 4) {
        SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        pump();
        clicked = layout_session.shown() == 1;
    }
    ASSERT_TRUE(clicked);
    EXPECT_EQ(app.camera.scale, layout_camera.scale);
    EXPECT_EQ(app.camera.centre_x, layout_camera.centre_x);

    // A search runs on the layout shown: the paper-space title block and model space's text.
    PreviewSnapshot* layout = app.current_snapshot;
    ASSERT_NE(app.search_query, nullptr);
    SendMessageW(app.search_category, CB_SETCURSEL, 1, 0);  // texts and attributes
    SetWindowTextW(app.search_query, L"MODEL, TITLE");
    run_search();
    EXPECT_EQ(layout_session.shown(), 1u);
    ASSERT_EQ(search_run.search_total, 2u) << app.status_text;
    const SearchWindowCallbacks callbacks = search_window_callbacks();
    std::vector<std::uint32_t> layouts;
    for (std::uint32_t row = 0; row < 2; ++row) {
        const SearchResult& result = preview_get_search_results(layout)[search_run.result_rows[row]];
        layouts.push_back(result.layout_index);
        EXPECT_EQ(callbacks.row_layout(row), result.layout_index == 0 ? L"模型" : L"Layout1");
    }
    ASSERT_NE(layouts[0], layouts[1]);
    // Choosing the model-space result shows Model (held, so at once); choosing the title block
    // shows Layout1 again, with the result marked there.
    for (const std::uint32_t wanted : {0u, 1u}) {
        const std::uint32_t row = layouts[0] == wanted ? 0 : 1;
        SendMessageW(app.search_results, LB_SETCURSEL, row, 0);
        focus_result_candidate();
        pump_until_built();
        EXPECT_EQ(layout_session.shown(), wanted) << app.status_text;
        EXPECT_EQ(app.current_snapshot, wanted == 0 ? model : layout);
        EXPECT_EQ(preview_count_markers(app.current_snapshot), 1u) << wanted;
    }
}

// One change of a drawing's text: from `from` up to `to` (or `from` alone when `to` is empty) becomes
// `with`.
struct TextEdit {
    std::string from;
    std::string to;
    std::string with;
};

// A copy of a drawing in the temporary folder with the edits made in order; empty when the source is
// missing or lacks a text to edit.
std::wstring write_changed_drawing(const std::wstring& source, const wchar_t* name,
                                   std::initializer_list<TextEdit> edits) {
    HANDLE in =
        CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return {};
    std::string text(GetFileSize(in, nullptr), '\0');
    DWORD got = 0;
    const BOOL read = ReadFile(in, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(in);
    if (!read || got != text.size()) return {};
    for (const TextEdit& edit : edits) {
        const std::size_t at = text.find(edit.from);
        if (at == std::string::npos) return {};
        const std::size_t end = edit.to.empty() ? at + edit.from.size() : text.find(edit.to, at);
        if (end == std::string::npos) return {};
        text.replace(at, end - at, edit.with);
    }
    return test::write_temporary_file(name, text);
}

// A layout the core cannot build: the message box and the status say so, model space stays on display
// with its camera, and the tab can be asked for again.
TEST_F(LayoutTabsWin, ALayoutThatCannotBeBuiltLeavesTheTabShown) {
    const std::wstring source = test::corpus_file(L"..\\kinds\\layout.dxf");
    if (source.empty()) GTEST_SKIP() << "fixtures absent";
    // Layout1 names a block record that does not exist.
    const std::wstring path = write_changed_drawing(
        source, L"brenlow_lost_layout.dxf", {{"330\n1B\n  0\nMATERIAL", "", "330\nABCDEF\n  0\nMATERIAL"}});
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(test::open_and_wait(path, 120)) << app.status_text;
    ASSERT_EQ(layout_session.count(), 2u);
    PreviewSnapshot* model = app.current_snapshot;
    const Camera camera = app.camera;
    for (int attempt = 0; attempt < 2; ++attempt) {
        test::MessageBoxWatcher watcher(L"布局打开失败");
        SendMessageW(window_, WM_COMMAND, COMMAND_NEXT_LAYOUT, 0);
        EXPECT_EQ(layout_session.building, std::optional<std::uint32_t>(1u));
        ASSERT_TRUE(pump_until_built());
        EXPECT_EQ(layout_session.shown(), 0u);
        EXPECT_EQ(app.current_snapshot, model);
        EXPECT_EQ(app.camera.scale, camera.scale);
        EXPECT_EQ(app.status_text.rfind(L"布局打开失败：", 0), 0u) << attempt;
        EXPECT_NE(app.status_text.find(L"Layout1"), std::wstring::npos);
        EXPECT_GE(watcher.seen(), 1);
    }
    DeleteFileW(path.c_str());
}

// Model space without its circle and text, and the drawing without its arrowhead blocks, draws
// nothing: the drawing opens on Layout1, whose tab is the one shown; model space cannot be shown, and
// the search finds the layout's texts on the snapshot the drawing opened with.
TEST_F(LayoutTabsWin, ADrawingOpenedOnALayoutShowsItsTab) {
    const std::wstring source = test::corpus_file(L"..\\kinds\\layout.dxf");
    if (source.empty()) GTEST_SKIP() << "fixtures absent";
    const std::wstring path =
        write_changed_drawing(source, L"brenlow_paper_only.dxf",
                              {{"  0\nCIRCLE\n  5\n8A\n", "  0\nLWPOLYLINE\n  5\n8C\n", ""},
                               {"  0\nBLOCK\n  5\n75\n", "  0\nENDSEC\n", ""}});
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(test::open_and_wait(path, 120)) << app.status_text;
    ASSERT_EQ(layout_session.labels(), (std::vector<std::wstring>{L"模型", L"Layout1"}));
    ASSERT_EQ(preview_get_layout_index(app.current_snapshot), 1u);
    EXPECT_EQ(layout_session.shown(), 1u);
    EXPECT_EQ(layout_session.primary(), 1u);
    PreviewSnapshot* layout = app.current_snapshot;
    {
        test::MessageBoxWatcher watcher(L"布局打开失败");
        ASSERT_TRUE(press_with_ctrl(app.canvas, VK_PRIOR));
        ASSERT_TRUE(pump_until_built());
        EXPECT_GE(watcher.seen(), 1);
    }
    EXPECT_EQ(layout_session.shown(), 1u);
    EXPECT_EQ(app.current_snapshot, layout);
    SendMessageW(app.search_category, CB_SETCURSEL, 1, 0);  // texts and attributes
    SetWindowTextW(app.search_query, L"TITLE");
    run_search();
    EXPECT_EQ(app.current_snapshot, layout);
    EXPECT_EQ(search_run.search_total, 1u) << app.status_text;
    EXPECT_EQ(preview_count_markers(layout), 1u);
    DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace cad::desktop
