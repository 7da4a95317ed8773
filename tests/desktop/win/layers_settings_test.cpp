// The layers and settings windows in process, over a drawing of five layers in every state.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/capture.h"
#include "desktop/commands.h"
#include "desktop/display_ini.h"
#include "desktop/layers_window.h"
#include "desktop/load_flow.h"
#include "desktop/settings_window.h"
#include "desktop/toolbar.h"
#include "tests/desktop/win/corpus_file.h"
#include "tests/desktop/win/message_pump.h"
#include "tests/desktop/win/png_pixels.h"
#include "tests/desktop/win/viewer_window_test.h"
#include "tests/support/xref_drawing.h"

namespace cad::desktop {
namespace {

using test::pump;
// Does not look whether the file exists, unlike corpus_file: a missing test drawing makes the
// opening fail instead of skipping the test. An unset or empty variable gives an empty path.
std::wstring data_file(const wchar_t* name) {
    const wchar_t* folder = _wgetenv(L"DESKTOP_DATA_W");
    return folder != nullptr && folder[0] != 0 ? std::wstring(folder) + L"\\" + name : std::wstring();
}

using test::corpus_file;

// One list row as the control holds it: the text of its two columns and its check box.
struct Row {
    std::wstring name;
    std::wstring state;
    bool checked;
};

// Reads the control itself and not the app state, so the tests compare what the window displays.
// With a filter set, only the listed rows come back.
std::vector<Row> rows() {
    std::vector<Row> out;
    HWND list = layers_ui.layer_list;
    const int n = ListView_GetItemCount(list);
    for (int i = 0; i < n; ++i) {
        wchar_t name[256] = {};
        wchar_t state[256] = {};
        ListView_GetItemText(list, i, 0, name, 256);
        ListView_GetItemText(list, i, 1, state, 256);
        // The state image index sits in bits 12 to 15. With list view check boxes 1 is unchecked
        // and 2 is checked, so a state of 0x2000 shifted by 12 gives 2.
        out.push_back({name, state, (ListView_GetItemState(list, i, LVIS_STATEIMAGEMASK) >> 12) == 2});
    }
    return out;
}

// The position within the rows listed at the moment, or -1 when the name is not among them. A
// filter or a new drawing can make an earlier result stale.
int row_of(const std::wstring& name) {
    const auto r = rows();
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i].name == name) return static_cast<int>(i);
    return -1;
}

// Sends the window what a clicked button would send. SendMessageW returns after the handler has
// run, so the caller can check the effect at once.
void command(int id) {
    SendMessageW(layers_ui.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(layers_ui.window, id)));
}

// Clicks at the middle height of the row; x is in list client pixels and decides between the check
// box area and the rest of the row.
void click_row(int row, int x) {
    RECT r{};
    ListView_GetItemRect(layers_ui.layer_list, row, &r, LVIR_BOUNDS);
    const LPARAM at = MAKELPARAM(x, (r.top + r.bottom) / 2);
    SendMessageW(layers_ui.layer_list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(layers_ui.layer_list, WM_LBUTTONUP, 0, at);
}

// The tooltip may keep a copy of the font it is given: the same description counts.
bool same_font(HFONT a, HFONT b) {
    // GetObjectW returns 0 when it cannot describe the handle, so a null or dead font does not
    // match, not even another null one.
    LOGFONTW fa{};
    LOGFONTW fb{};
    if (a == nullptr || b == nullptr || GetObjectW(a, sizeof fa, &fa) == 0 ||
        GetObjectW(b, sizeof fb, &fb) == 0)
        return false;
    return fa.lfHeight == fb.lfHeight && fa.lfWeight == fb.lfWeight &&
           std::wstring(fa.lfFaceName) == fb.lfFaceName;
}

// Counts the visibility bits, not the rows, which is why filtering the list must leave this number
// alone.
std::uint32_t shown() {
    return count_visible_layers(app.layer_visibility);
}

class Windows : public test::ViewerWindowTest {};

// The steps share one window and build on each other, so their order matters. The visible count
// goes from 2 to 1 by isolating "0", to 2 and back to 1 by two clicks on Wall-Locked, and to 2
// again when the drawing is reopened.
TEST_F(Windows, LayersOfEveryState) {
    const std::wstring path = data_file(L"layers.dxf");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(test::open_and_wait(path, 60));
    SendMessageW(window_, WM_COMMAND, COMMAND_LAYERS, 0);
    pump();
    ASSERT_NE(layers_ui.window, nullptr);
    ASSERT_TRUE(IsWindowVisible(layers_ui.window));

    // Rows are compared in this order. A lock does not hide a layer, so "0" and Wall-Locked give
    // the two visible layers checked below.
    const std::vector<Row> expected = {
        {L"0", L"正常", true},
        {L"Wall-Off", L"原图关闭", false},
        {L"Door-Frozen", L"原图冻结", false},
        {L"Door-Both", L"原图关闭 · 冻结", false},
        {L"Wall-Locked", L"锁定", true},
    };
    const auto got = rows();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].state, expected[i].state);
        EXPECT_EQ(got[i].checked, expected[i].checked);
    }
    EXPECT_EQ(shown(), 2u);
    EXPECT_EQ(app.layers_status_text, L"显隐调整立即生效，不修改原图");

    // Checking a barred row reverts it.
    ListView_SetItemState(layers_ui.layer_list, row_of(L"Wall-Off"), INDEXTOSTATEIMAGEMASK(2),
                          LVIS_STATEIMAGEMASK);
    EXPECT_FALSE(rows()[1].checked);
    EXPECT_EQ(app.layers_status_text, L"原图关闭或冻结的图层无法开启；原图状态保持不变");
    EXPECT_EQ(shown(), 2u);

    // Isolating without a selection, then on a frozen layer, then on "0".
    ListView_SetItemState(layers_ui.layer_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // Item -1 in the call above addresses all rows, so nothing is selected when the command
    // arrives.
    command(COMMAND_LAYERS_ISOLATE);
    EXPECT_EQ(app.layers_status_text, L"先选择一个图层，再点击隔离");
    ListView_SetItemState(layers_ui.layer_list, row_of(L"Door-Frozen"), LVIS_SELECTED, LVIS_SELECTED);
    command(COMMAND_LAYERS_ISOLATE);
    EXPECT_EQ(app.layers_status_text, L"该图层在原图中关闭或冻结，无法隔离显示");
    EXPECT_EQ(shown(), 2u);
    ListView_SetItemState(layers_ui.layer_list, row_of(L"0"), LVIS_SELECTED, LVIS_SELECTED);
    command(COMMAND_LAYERS_ISOLATE);
    EXPECT_EQ(shown(), 1u);
    EXPECT_EQ(app.layers_status_text, L"已隔离：0");
    EXPECT_EQ(app.status_text, L"图层显示已更新 · 只影响当前查看");
    EXPECT_EQ(layer_count_line(shown(), 5, 5), L"显示 1 / 5 个图层");

    // A filter in capitals lists two rows and leaves the bits.
    SetWindowTextW(layers_ui.filter_edit, L"DOOR");
    pump();
    // Door-Frozen and Door-Both match although the filter is typed in capitals.
    EXPECT_EQ(ListView_GetItemCount(layers_ui.layer_list), 2);
    EXPECT_EQ(shown(), 1u);
    SetWindowTextW(layers_ui.filter_edit, L"");
    pump();
    EXPECT_EQ(ListView_GetItemCount(layers_ui.layer_list), 5);

    // A click in the first 36 pixels toggles; further right it only selects.
    const int locked = row_of(L"Wall-Locked");
    click_row(locked, 100);
    EXPECT_EQ(shown(), 1u);
    // Wall-Locked is the fifth layer, index 4. The click at x = 100 moved the selection there and
    // left the count at 1.
    EXPECT_EQ(layer_of_item(ListView_GetNextItem(layers_ui.layer_list, -1, LVNI_SELECTED)), 4);
    click_row(locked, 20);
    EXPECT_EQ(shown(), 2u);
    EXPECT_EQ(app.layers_status_text, L"已显示：Wall-Locked");
    click_row(locked, 20);
    EXPECT_EQ(shown(), 1u);

    // Rows are 38 pixels, 57 at 144 dpi; the tooltip takes the body font.
    RECT r{};
    ListView_GetItemRect(layers_ui.layer_list, 0, &r, LVIR_BOUNDS);
    EXPECT_EQ(r.bottom - r.top, 38);
    EXPECT_TRUE(same_font(reinterpret_cast<HFONT>(SendMessageW(layers_ui.tooltip, WM_GETFONT, 0, 0)),
                          layers_ui.body_font));
    RECT w{};
    GetWindowRect(layers_ui.window, &w);
    RECT suggested{w.left, w.top, w.left + 915, w.top + 855};
    // The message carries the new dpi in both halves of wParam and the suggested window rectangle
    // in lParam. Rows must grow with it: 38 * 144 / 96 = 57.
    SendMessageW(layers_ui.window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ListView_GetItemRect(layers_ui.layer_list, 0, &r, LVIR_BOUNDS);
    EXPECT_EQ(r.bottom - r.top, 57);
    // The body font is read again here, so if the dpi change replaced it, the tooltip must have
    // received the new one.
    EXPECT_TRUE(same_font(reinterpret_cast<HFONT>(SendMessageW(layers_ui.tooltip, WM_GETFONT, 0, 0)),
                          layers_ui.body_font));

    // A second drawing resets the bits and the filter.
    SetWindowTextW(layers_ui.filter_edit, L"wall");
    pump();
    // The same file is opened again while the filter says "wall" and one layer is visible, so the
    // checks below can tell a reset from state left over.
    ASSERT_TRUE(test::open_and_wait(path, 60));
    wchar_t filter[16] = {};
    GetWindowTextW(layers_ui.filter_edit, filter, 16);
    EXPECT_EQ(std::wstring(filter), L"");
    EXPECT_EQ(shown(), 2u);
    EXPECT_EQ(ListView_GetItemCount(layers_ui.layer_list), 5);
}

TEST_F(Windows, FrozenAndLockedLightsLayer) {
    const std::wstring path = corpus_file(L"example_2000.dxf");
    if (path.empty()) GTEST_SKIP() << "corpus absent";
    ASSERT_TRUE(test::open_and_wait(path, 60));
    SendMessageW(window_, WM_COMMAND, COMMAND_LAYERS, 0);
    pump();
    const int row = row_of(L"ADSK_SYSTEM_LIGHTS");
    ASSERT_GE(row, 0);
    EXPECT_FALSE(rows()[static_cast<std::size_t>(row)].checked);
    EXPECT_EQ(rows()[static_cast<std::size_t>(row)].state, L"原图冻结 · 锁定");
    // Four of five layers are visible: being frozen hides the lights layer, and its lock adds only
    // to the state text.
    EXPECT_EQ(shown(), 4u);
    EXPECT_EQ(app.layer_visibility.size(), 5u);
}

// Red and white pixels of a capture below the header band (56 px at 96 dpi).
struct LayersInkCount {
    std::size_t red = 0;
    std::size_t white = 0;
};

// Starts at row 56 so that light pixels of the header are not counted as drawing.
LayersInkCount layers_ink_of(const test::DecodedPng& png) {
    LayersInkCount n;
    for (UINT y = 56; y < png.height; ++y) {
        for (UINT x = 0; x < png.width; ++x) {
            const std::uint32_t c = png.rgb(x, y);
            const unsigned r = c >> 16, g = (c >> 8) & 255, b = c & 255;
            // Each comparison adds 0 or 1. The thresholds count clear colours only: 0xff0000 is
            // red, while a dim blend such as 0x802020 is neither red nor white.
            n.red += r > 200 && g < 80 && b < 80;
            n.white += r > 200 && g > 200 && b > 200;
        }
    }
    return n;
}

// A capture of r13/v.dxf with its red door outline layer hidden keeps the white "V" and shows no red.
TEST_F(Windows, HiddenLayerLeavesNoRedInTheCapture) {
    const std::wstring path = corpus_file(L"r13\\v.dxf");
    if (path.empty()) GTEST_SKIP() << "corpus absent";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The process id keeps test processes running at the same time from writing the same picture.
    const std::wstring png_path =
        std::wstring(folder) + L"brenlow_layers_capture_" + std::to_wstring(GetCurrentProcessId()) + L".png";
    // Saves and decodes in one step; decoding is not tried after a failed save. On failure ink
    // keeps its old value, so the result has to be checked before the counts are used.
    const auto capture = [&png_path](LayersInkCount& ink) {
        app.render_output_path = png_path;
        app.scene_dirty = true;
        test::DecodedPng png;
        const bool ok = save_canvas_png() && test::decode_png_file(png_path, png);
        if (ok) ink = layers_ink_of(png);
        return ok;
    };
    ASSERT_TRUE(test::open_and_wait(path, 60));
    SendMessageW(window_, WM_COMMAND, COMMAND_LAYERS, 0);
    pump();
    LayersInkCount before;
    ASSERT_TRUE(capture(before));
    // Both colours must be present first, or finding no red afterwards would prove nothing.
    EXPECT_GT(before.red, 100u);
    EXPECT_GT(before.white, 20u);

    const int row = row_of(L"R-DOOR-OTLN");
    ASSERT_GE(row, 0);
    // x = 20 lies in the check box area, so the click hides the layer; further right it would only
    // select the row.
    click_row(row, 20);
    pump();
    EXPECT_EQ(shown(), 4u);
    LayersInkCount after;
    ASSERT_TRUE(capture(after));
    EXPECT_EQ(after.red, 0u);
    // Ninety percent in whole numbers: with 200 white pixels before, at least 180 must remain.
    EXPECT_GE(after.white * 10, before.white * 9);

    app.render_output_path.clear();
    DeleteFileW(png_path.c_str());
    CoUninitialize();
}

int changes = 0;
// Stands in for the settings callback and only counts its calls, ignoring both arguments. The
// count is global, so the test sets it to 0 before use.
bool counting_callback(std::int32_t, std::int32_t) {
    ++changes;
    return false;
}

TEST_F(Windows, SettingsEdits) {
    const std::wstring path = data_file(L"layers.dxf");
    ASSERT_TRUE(test::open_and_wait(path, 60));
    SendMessageW(window_, WM_COMMAND, COMMAND_SETTINGS, 0);
    pump();
    ASSERT_NE(settings_ui.window, nullptr);
    // Kept so that the window gets its own callback back at the end of the test.
    auto* const saved = settings_ui.settings_changed_callback;
    settings_ui.settings_changed_callback = counting_callback;
    changes = 0;
    settings_ui.route_line_width = 12;
    settings_ui.marker_size_percent = 120;
    // Pushes the two values set directly above into the controls. Those changes must not come back
    // as if the user had made them.
    sync_settings_controls();
    pump();
    EXPECT_EQ(changes, 0);  // positions set by the window itself call nothing
    HWND width = GetDlgItem(settings_ui.window, CONTROL_ROUTE_WIDTH_EDIT);
    HWND percent = GetDlgItem(settings_ui.window, CONTROL_MARKER_SIZE_EDIT);
    const auto text = [](HWND edit) {
        wchar_t buffer[16] = {};
        GetWindowTextW(edit, buffer, 16);
        return std::wstring(buffer);
    };
    // Text that is not entirely one number is refused: the field returns to 12 and the callback is
    // not called.
    for (const wchar_t* bad : {L"12abc", L"", L"-", L"1 2"}) {
        SetWindowTextW(width, bad);
        parse_settings_edits();
        EXPECT_EQ(text(width), L"12") << ::testing::PrintToString(std::wstring(bad));
    }
    EXPECT_EQ(changes, 0);
    // Too large for 32 bits, yet still a number, so it is limited to 30 and not refused. This is
    // the first edit that changes a value, hence one call.
    SetWindowTextW(width, L"99999999999");
    parse_settings_edits();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings_ui.route_line_width, 30);
    EXPECT_EQ(text(width), L"30");
    // Unlike the lone "-" above, -7 is a number and is raised to the lower limit of 50. The slider
    // must follow the edit field.
    SetWindowTextW(percent, L"-7");
    parse_settings_edits();
    EXPECT_EQ(settings_ui.marker_size_percent, 50);
    EXPECT_EQ(SendMessageW(GetDlgItem(settings_ui.window, CONTROL_MARKER_SIZE_SLIDER), TBM_GETPOS, 0, 0), 50);
    settings_ui.settings_changed_callback = saved;
}

// The folder of plot-style tables: typed into its field, cleaned, made effective and kept in
// display.ini; emptied, the key goes.
TEST_F(Windows, PlotStyleFolderField) {
    ASSERT_TRUE(test::open_and_wait(data_file(L"layers.dxf"), 60));
    SendMessageW(window_, WM_COMMAND, COMMAND_SETTINGS, 0);
    pump();
    ASSERT_NE(settings_ui.window, nullptr);
    HWND field = GetDlgItem(settings_ui.window, CONTROL_SETTINGS_PLOT_STYLE_FOLDER);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(IsWindowVisible(field));
    // The commits below write to the ini file in use, so the present value is kept and committed
    // again at the end.
    const std::wstring before = app.display_settings.plot_style_folder;
    const auto stored = [] {
        wchar_t buffer[512] = {};
        GetPrivateProfileStringW(L"Display", L"PlotStyleFolder", L"<none>", buffer, 512,
                                 app.display_settings.ini_path.c_str());
        return std::wstring(buffer);
    };
    // Outer spaces and quotes must go, while the space inside "CAD Styles" must stay.
    SetWindowTextW(field, L"  \"C:\\CAD Styles\\ctb\" ");
    commit_plot_style_folder();
    EXPECT_EQ(app.display_settings.plot_style_folder, L"C:\\CAD Styles\\ctb");
    wchar_t shown[512] = {};
    GetWindowTextW(field, shown, 512);
    EXPECT_EQ(std::wstring(shown), L"C:\\CAD Styles\\ctb");
    // Without an ini path there is nothing to read back, and only the value in memory is checked.
    if (!app.display_settings.ini_path.empty()) {
        EXPECT_EQ(stored(), L"C:\\CAD Styles\\ctb");
        EXPECT_EQ(app.status_text, L"打印样式表文件夹已保存");
    }
    // Enter in the field commits it too.
    SetWindowTextW(field, L"D:\\styles");
    // Sent to the field without calling the commit function, so the key handling itself has to
    // store the value.
    SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_EQ(app.display_settings.plot_style_folder, L"D:\\styles");
    SetWindowTextW(field, L"");
    commit_plot_style_folder();
    EXPECT_EQ(app.display_settings.plot_style_folder, L"");
    if (!app.display_settings.ini_path.empty()) {
        // Committing an empty field removes the key, so the default is returned.
        EXPECT_EQ(stored(), L"<none>");
    }
    // What the user had before, back.
    SetWindowTextW(field, before.c_str());
    commit_plot_style_folder();
    EXPECT_EQ(app.display_settings.plot_style_folder, before);
}

// 参照搜索路径: typed into its field as a list, cleaned, kept in display.ini as ReferenceFolders and
// read back from it; a reference found only in one of those folders loads once the folders are set.
TEST_F(Windows, ReferenceFoldersField) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("brenlow-reference-folders-" + std::to_string(GetCurrentProcessId()));
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "sheets");
    std::filesystem::create_directories(root / "library");
    // Binary mode keeps the line ends as given. The stream is a temporary, closed at the end of
    // its statement, so the file is complete when its path is returned.
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(root / name, std::ios::binary) << text;
        return root / name;
    };
    write("library/plan.dxf", cad::test::xref_drawing_dxf({}, "PLAN"));
    // The host asks for old\plan.dxf, but no folder "old" is created. The reference can therefore
    // load only through a search folder that holds plan.dxf.
    const std::filesystem::path host =
        write("sheets/host.dxf", cad::test::xref_drawing_dxf({{"PLAN", "old\\plan.dxf"}}));
    ASSERT_TRUE(test::open_and_wait(data_file(L"layers.dxf"), 60));
    SendMessageW(window_, WM_COMMAND, COMMAND_SETTINGS, 0);
    pump();
    ASSERT_NE(settings_ui.window, nullptr);
    HWND field = GetDlgItem(settings_ui.window, CONTROL_SETTINGS_REFERENCE_FOLDERS);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(IsWindowVisible(field));
    const std::vector<std::wstring> before = app.display_settings.reference_folders;
    const auto stored = [] {
        wchar_t buffer[1024] = {};
        GetPrivateProfileStringW(L"Display", L"ReferenceFolders", L"<none>", buffer, 1024,
                                 app.display_settings.ini_path.c_str());
        return std::wstring(buffer);
    };
    // Opens the host anew on each call, because the status belongs to the snapshot made by that
    // opening. Index 0 is the host's only reference.
    const auto host_reference_status = [&] {
        EXPECT_TRUE(test::open_and_wait(host.wstring(), 60));
        PreviewReference reference{};
        EXPECT_EQ(preview_get_reference(app.current_snapshot, 0, &reference), 0);
        return reference.status;
    };
    const std::wstring library = (root / "library").wstring();
    struct Case {
        std::wstring typed;
        std::vector<std::wstring> folders;
        std::uint32_t status;  // of the host's reference, opened after
    };
    // The first entry has stray spaces, quotes and a trailing separator to clean away, and keeps a
    // folder listed ahead of the library. The later cases drop the library again, so a reference
    // that still loaded would reveal a search list left over.
    const std::vector<Case> cases = {
        {L" C:\\nowhere ; \"" + library + L"\" ;", {L"C:\\nowhere", library}, PREVIEW_REFERENCE_LOADED},
        {L"C:\\nowhere", {L"C:\\nowhere"}, PREVIEW_REFERENCE_NOT_FOUND},
        {L"", {}, PREVIEW_REFERENCE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        SetWindowTextW(field, c.typed.c_str());
        commit_reference_folders();
        EXPECT_EQ(app.display_settings.reference_folders, c.folders);
        if (!app.display_settings.ini_path.empty()) {
            // An empty list removes the key; otherwise the file must hold the text form of the
            // cleaned list, not what was typed.
            EXPECT_EQ(stored(), c.folders.empty() ? L"<none>" : reference_folders_text(c.folders));
            // Read back as the next start reads it.
            load_display_settings();
            EXPECT_EQ(app.display_settings.reference_folders, c.folders);
        }
        EXPECT_EQ(host_reference_status(), c.status);
    }
    // What the user had before, back.
    apply_reference_folders(before);
    EXPECT_EQ(app.display_settings.reference_folders, before);
    std::error_code ignored;
    // The overload with an error code does not throw, so a file that cannot be deleted yet does
    // not fail the test.
    std::filesystem::remove_all(root, ignored);
}

}  // namespace
}  // namespace cad::desktop
