// The search window and the search run in process: the window's controls and geometry, its painters,
// keys and hit testing, and searches over small drawings and through a replaced core.
#include "desktop/search_window.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/canvas/markers.h"
#include "desktop/commands.h"
#include "desktop/diagnostics.h"
#include "desktop/icons.h"
#include "desktop/search_run.h"
#include "desktop/toolbar.h"
#include "tests/desktop/win/message_pump.h"
#include "tests/desktop/win/scene_canvas.h"
#include "tests/support/electrical_drawing.h"

namespace cad::desktop {
namespace {

using test::pump;

// Drives the search window of a viewer started in the test process and checks it from outside,
// through window messages, the status text and the shared search state. The fixture resets the
// process-wide state, starts the viewer and closes it again after the test. The small helpers
// stand in for a user: they set a control, then send the notification that Windows would send, and
// the tests read back rows, markers and texts. Drawings come from a data folder or are written to
// the temporary folder, and one test swaps functions of the search core to reach limits and
// refusals. A drawing has to be open before a search helper is of use.
std::wstring search_data_file(const wchar_t* name) {
    const wchar_t* folder = _wgetenv(L"DESKTOP_DATA_W");
    return folder != nullptr && folder[0] != 0 ? std::wstring(folder) + L"\\" + name : std::wstring();
}

// The result is in client coordinates of the search window, so it can be compared with layout
// numbers wherever the window stands. GetWindowRect answers in screen coordinates, and passing the
// RECT as two points maps both of its corners.
RECT search_child_rect(int id) {
    RECT r{};
    HWND c = GetDlgItem(app.search_window, id);
    GetWindowRect(c, &r);
    MapWindowPoints(HWND_DESKTOP, app.search_window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int search_list_count() {
    return static_cast<int>(SendMessageW(app.search_results, LB_GETCOUNT, 0, 0));
}

// LB_GETCURSEL answers LB_ERR, which is -1, when no row is selected, so tests compare with -1 for
// an empty selection.
int search_list_selection() {
    return static_cast<int>(SendMessageW(app.search_results, LB_GETCURSEL, 0, 0));
}

// A command as the search window's buttons send it: through the search window to its owner.
void search_command(int id) {
    // The control's handle goes along in lParam as in a real click. SendMessageW returns after the
    // handler has run, and the pump then deals with messages the handler left in the queue.
    SendMessageW(app.search_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(app.search_window, id)));
    pump();
}

// CB_SETCURSEL changes the selection without raising CBN_SELCHANGE, so the notification is sent by
// hand. Without it the window would not learn of the new category.
void search_pick_category(int index) {
    SendMessageW(app.search_category, CB_SETCURSEL, index, 0);
    SendMessageW(app.search_window, WM_COMMAND, MAKEWPARAM(CONTROL_SEARCH_CATEGORY, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(app.search_category));
    pump();
}

// LB_SETCURSEL is silent as well, so LBN_SELCHANGE follows by hand. Rows count from 0.
void search_pick_row(int row) {
    SendMessageW(app.search_results, LB_SETCURSEL, row, 0);
    SendMessageW(app.search_window, WM_COMMAND, MAKEWPARAM(CONTROL_SEARCH_RESULTS, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(app.search_results));
    pump();
}

// Goes through the edit and the command, so the query is read from the control as it is for a
// user. The category has to be picked before.
void search_for(const wchar_t* text) {
    SetWindowTextW(app.search_query, text);
    search_command(COMMAND_RUN_SEARCH);
}

// A text shorter than the prefix compares unequal, since compare() cuts the range at the end of
// the text.
bool search_starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size test has to come first: for a shorter text the unsigned subtraction would wrap and
// compare() would throw out_of_range.
bool search_ends_with(const std::wstring& text, const std::wstring& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Each test gets a freshly started viewer. The state in app, search_run and search_core outlives a
// test, so both ends of the fixture reset it.
class SearchWindowWin : public ::testing::Test {
protected:
    // The globals are reset before start_viewer, so the new windows begin with the preview's own
    // search functions and no earlier results. If the assertion fails, GoogleTest skips the test
    // body but still runs TearDown.
    void SetUp() override {
        app.window_closing = false;
        search_run = SearchRunState{};
        search_core = preview_search_functions();
        window_ = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window_, nullptr);
        update_command_states();
        pump();
    }
    void TearDown() override {
        // The core goes back before the viewer closes, so a search function called during closing
        // is no longer one of the replaced ones.
        search_core = preview_search_functions();
        test::close_viewer(window_);
        app.window_closing = false;
        app.loading = false;
        // Cleared so that a status left by one test can't satisfy an expectation in the next.
        app.status_text.clear();
        search_run = SearchRunState{};
    }
    // False when the data folder is not set or the drawing does not open. Callers assert on it,
    // because the searches that follow depend on the contents of markers.dxf.
    bool open_markers() {
        const std::wstring path = search_data_file(L"markers.dxf");
        return !path.empty() && test::open_and_wait(path, 60);
    }
    HWND window_ = nullptr;
};

TEST_F(SearchWindowWin, ControlsAndGeometry) {
    ASSERT_NE(app.search_window, nullptr);
    // The window exists from the start of the viewer but stays hidden until it is asked for. Being
    // owned by the main window, it also stays above it.
    EXPECT_FALSE(IsWindowVisible(app.search_window));
    EXPECT_EQ(GetWindow(app.search_window, GW_OWNER), window_);
    wchar_t text[64] = {};
    GetWindowTextW(app.search_window, text, 64);
    EXPECT_STREQ(text, L"查找 · Quarnel");
    EXPECT_NE(GetWindowLongPtrW(app.search_window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    // The combo's seven categories, the wire numbers chosen; the edit's limit.
    EXPECT_EQ(SendMessageW(app.search_category, CB_GETCOUNT, 0, 0), 7);
    // Index 2 is the wire numbers category, and 1, used further down, is the texts category.
    EXPECT_EQ(SendMessageW(app.search_category, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(app.search_query, EM_GETLIMITTEXT, 0, 0), 2048);
    EXPECT_NE(GetWindowLongPtrW(app.search_results, GWL_STYLE) & LBS_OWNERDRAWFIXED, 0);
    // The button type is a number held in the low style bits, not a single flag. It therefore has
    // to be masked with BS_TYPEMASK and compared as a whole.
    for (const int id : {203, 205, 206, 207, 208, 231, 232}) {
        HWND b = GetDlgItem(app.search_window, id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(GetWindowLongPtrW(b, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << id;
    }
    // Without a drawing every control is disabled.
    for (const int id : {201, 202, 203, 204, 205, 206, 207, 208, 232})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(app.search_window, id))) << id;

    RECT client{};
    GetClientRect(app.search_window, &client);
    // The rectangles below hold at a client size of 610 x 650 only. A smaller screen can make the
    // window smaller, which says nothing about the layout, so the rest is skipped.
    if (client.right != 610 || client.bottom != 650) GTEST_SKIP() << "the screen does not hold 610 x 650";
    // Client coordinates as left, top, right, bottom. The right-hand controls keep their distance
    // from the edge: 231 ends at 598, which is 610 - 12, and the list 204 at 586, which is 610 -
    // 24.
    const struct {
        int id;
        RECT r;
    } cases[] = {
        {231, {556, 12, 598, 48}},  {203, {544, 147, 586, 187}}, {205, {24, 225, 66, 261}},
        {206, {74, 225, 116, 261}}, {207, {124, 225, 166, 261}}, {208, {174, 225, 216, 261}},
        {204, {24, 275, 586, 592}}, {202, {38, 155, 461, 180}},  {232, {494, 147, 536, 187}},
    };
    for (const auto& c : cases) {
        const RECT r = search_child_rect(c.id);
        EXPECT_TRUE(EqualRect(&r, &c.r))
            << c.id << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // Wire numbers show the fuzzy button; texts hide it and widen the edit.
    EXPECT_NE(GetWindowLongPtrW(GetDlgItem(app.search_window, 232), GWL_STYLE) & WS_VISIBLE, 0);
    // The category is set without its notification, so no search starts, and the layout is asked
    // for directly.
    SendMessageW(app.search_category, CB_SETCURSEL, 1, 0);
    layout_search_window();
    const RECT wide = search_child_rect(202);
    // The edit was 461 - 38 = 423 wide. Hiding 232 frees its 42 pixels and the gap of 8 before
    // 203, and 423 + 50 = 473.
    EXPECT_EQ(wide.right - wide.left, 473);
    // The style bit is read instead of IsWindowVisible, which would answer false for a child of
    // the hidden search window in both cases.
    EXPECT_FALSE(GetWindowLongPtrW(GetDlgItem(app.search_window, 232), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(SearchWindowWin, KeysAndHitTest) {
    ASSERT_TRUE(open_markers());
    // The command goes to the main window, which shows the search window. The focus checks below
    // need it visible.
    SendMessageW(window_, WM_COMMAND, COMMAND_SHOW_SEARCH, 0);
    pump();
    ASSERT_TRUE(IsWindowVisible(app.search_window));
    EXPECT_TRUE(IsWindowEnabled(app.search_query));
    // Tab from the edit reaches the search button; Shift+Tab in the combo wraps round to the list.
    SetFocus(app.search_query);
    // Sent straight to the edit, so no message loop translates the key first. The control's own
    // window procedure has to move the focus.
    SendMessageW(app.search_query, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), GetDlgItem(app.search_window, 203));
    // Shift can't be sent as part of WM_KEYDOWN, so the thread's key table is changed instead. The
    // high bit, 0x80, marks a key as held down.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE shifted[256];
    std::copy(std::begin(keys), std::end(keys), shifted);
    shifted[VK_SHIFT] = 0x80;
    SetKeyboardState(shifted);
    SetFocus(app.search_category);
    SendMessageW(app.search_category, WM_KEYDOWN, VK_TAB, 0);
    // Put back at once, or the key messages further down would still count as shifted.
    SetKeyboardState(keys);
    EXPECT_EQ(GetFocus(), app.search_results);

    // Header band above 88 off the controls drags; the 6-pixel border resizes; controls stay client.
    RECT w{};
    GetWindowRect(app.search_window, &w);
    // Offsets from 0 up count from the left or top edge, negative ones from the right or bottom,
    // so -2 in x means w.right - 2. WM_NCHITTEST takes screen coordinates, hence the window
    // rectangle.
    const auto hit = [&](int dx, int dy) {
        const int x = dx >= 0 ? w.left + dx : w.right + dx;
        const int y = dy >= 0 ? w.top + dy : w.bottom + dy;
        return SendMessageW(app.search_window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    };
    // Where two borders meet, the corner answer wins over either side. The header ends between 87
    // and 88, and the point (570, 30) lies in the header band but within 231, so it has to stay
    // client or the button could not be clicked.
    const struct {
        int dx, dy;
        LRESULT answer;
    } cases[] = {
        {2, 2, HTTOPLEFT},    {-2, 2, HTTOPRIGHT},  {2, -2, HTBOTTOMLEFT}, {-2, -2, HTBOTTOMRIGHT},
        {2, 300, HTLEFT},     {-2, 300, HTRIGHT},   {300, 2, HTTOP},       {300, -2, HTBOTTOM},
        {300, 40, HTCAPTION}, {300, 87, HTCAPTION}, {300, 88, HTCLIENT},   {570, 30, HTCLIENT},  // on 231
        {300, 400, HTCLIENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hit(c.dx, c.dy), c.answer) << c.dx << "," << c.dy;

    // Esc in the edit hides the window.
    SetFocus(app.search_query);
    SendMessageW(app.search_query, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindowVisible(app.search_window));
    // WM_CLOSE and 231 hide it too, never destroy it.
    for (const int way : {0, 1}) {
        ShowWindow(app.search_window, SW_SHOWNA);
        if (way == 0)
            SendMessageW(app.search_window, WM_CLOSE, 0, 0);
        else
            search_command(231);
        // The handle must survive: the same window is shown again later, with its controls and
        // their contents.
        EXPECT_TRUE(IsWindow(app.search_window)) << way;
        EXPECT_FALSE(IsWindowVisible(app.search_window)) << way;
    }
}

TEST_F(SearchWindowWin, TextSearchOverMarkers) {
    ASSERT_TRUE(open_markers());
    search_pick_category(1);
    // A category change searches at once, with an empty query.
    EXPECT_TRUE(search_starts_with(app.status_text, L"查找到 "));
    search_for(L"K1");
    // Three hits, two of them exact: "K12" contains the query but differs from it.
    EXPECT_EQ(search_run.search_total, 3u);
    EXPECT_EQ(search_list_count(), 3);
    EXPECT_EQ(search_run.exact_count, 2u);
    // For a text query all hits become active, so three markers appear although no row is
    // selected.
    EXPECT_STREQ(search_run.active_selection_reason, "query-all");
    EXPECT_EQ(search_run.active_results.size(), 3u);
    EXPECT_EQ(search_list_selection(), -1);
    EXPECT_EQ(preview_count_markers(app.current_snapshot), 3u);
    // Exact hits first.
    EXPECT_EQ(search_window_callbacks().row_text(0), L"K1");
    EXPECT_EQ(search_window_callbacks().row_text(2), L"K12");
    // The rows hold no strings of their own.
    EXPECT_EQ(GetWindowLongW(app.search_results, GWL_STYLE) & (LBS_NODATA | LBS_HASSTRINGS), LBS_NODATA);
    EXPECT_EQ(place_markers_on_screen(), 0u);
    // The status reads "3 found, 3 flags located".
    EXPECT_EQ(app.status_text, L"查找到 3 项 · 已定位 3 个旗标");

    // Row 1 appears as "2 / 3" in the status, because the text counts from 1. Focusing a text
    // moves the selection and leaves the set of active results alone.
    search_pick_row(1);
    EXPECT_EQ(search_list_selection(), 1);
    EXPECT_STREQ(search_run.active_selection_reason, "query-all");  // a text keeps every marker
    EXPECT_EQ(app.status_text, L"已聚焦 2 / 3 · 全部文字标记保留");
    // F3 on the last row wraps to the first, Shift+F3 on the first to the last.
    search_pick_row(2);
    search_command(COMMAND_NEXT_RESULT);
    EXPECT_EQ(search_list_selection(), 0);
    search_command(COMMAND_PREVIOUS_RESULT);
    EXPECT_EQ(search_list_selection(), 2);
    // 208 clears the markers and keeps the rows; 205 brings back all results.
    search_command(COMMAND_CLEAR_MARKERS);
    EXPECT_EQ(preview_count_markers(app.current_snapshot), 0u);
    EXPECT_STREQ(search_run.active_selection_reason, "none");
    EXPECT_FALSE(search_run.selection_active);
    EXPECT_EQ(search_list_count(), 3);
    EXPECT_EQ(app.status_text, L"查找标记已清除 · 原始图纸保留");
    search_command(COMMAND_HIGHLIGHT_ALL);
    EXPECT_STREQ(search_run.active_selection_reason, "all-results");
    EXPECT_EQ(preview_count_markers(app.current_snapshot), 3u);
    EXPECT_TRUE(search_starts_with(app.status_text, L"已批量亮显并定位全部结果 · 点击单项切换"));
    // A marker of a listed result selects its row.
    focus_marker_result(search_run.result_rows[1]);
    EXPECT_EQ(search_list_selection(), 1);
    // 232 does nothing under texts.
    const std::wstring before = app.status_text;
    search_command(COMMAND_FUZZY);
    EXPECT_FALSE(search_run.fuzzy_enabled);
    EXPECT_EQ(app.status_text, before);
    // The window's status line and the rows come from the callbacks.
    const SearchWindowCallbacks cb = search_window_callbacks();
    EXPECT_EQ(cb.result_count(), 3u);
    EXPECT_EQ(cb.row_text(2), L"K12");
    // Index 3 is one past the last of the 3 rows. It yields an empty text instead of reading
    // beyond the results.
    EXPECT_EQ(cb.row_text(3), L"");
    // Flags and unresolved results together make up the 3 hits, so a hit that could not be placed
    // is still accounted for.
    EXPECT_EQ(cb.flag_count() + cb.unresolved_count(), 3u);
}

TEST_F(SearchWindowWin, FuzzyToggleUnderWireNumbers) {
    ASSERT_TRUE(open_markers());
    search_pick_category(2);
    ASSERT_TRUE(fuzzy_search_applicable());
    // Picking the category has already run a search, and with the toggle off that search used mode
    // 1, exact.
    EXPECT_EQ(search_run.query_mode, 1u);
    search_command(COMMAND_FUZZY);
    EXPECT_TRUE(search_run.fuzzy_enabled);
    EXPECT_TRUE(fuzzy_search_active());
    // The status asks for Enter: the toggle changes the setting, and the mode of a search is seen
    // to change with the next query.
    EXPECT_EQ(app.status_text, L"模糊查询已开启 · 精确结果优先 · 按 Enter 查找");
    wchar_t text[64] = {};
    GetWindowTextW(GetDlgItem(app.search_window, 232), text, 64);
    EXPECT_STREQ(text, L"模糊查询：开启（精确结果优先）");
    search_for(L"1");
    // Mode 2 is the fuzzy one. The query mode is read after search_for because it belongs to the
    // search that ran, while fuzzy_enabled belongs to the button.
    EXPECT_EQ(search_run.query_mode, 2u);
    search_command(COMMAND_FUZZY);
    EXPECT_FALSE(search_run.fuzzy_enabled);
    EXPECT_EQ(app.status_text, L"已切换精确查询 · 按 Enter 查找");
    GetWindowTextW(GetDlgItem(app.search_window, 232), text, 64);
    EXPECT_STREQ(text, L"模糊查询：关闭（仅精确匹配）");
}

// A drawing of many texts "W0" … written beside the test.
std::wstring write_many_texts(int count) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"search_many_texts.dxf";
    // Binary mode keeps the line ends as single line feeds. An empty path is the sign of failure,
    // which the caller asserts on.
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return {};
    // A DXF file is made of line pairs, a group code and then its value. The header names the
    // format version before the entities follow.
    std::fputs("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n", f);
    std::fputs("  0\nSECTION\n  2\nENTITIES\n", f);
    // Texts stand on a grid of 100 per line, and handles count up from 0x100 so that no two are
    // alike. W250 gets handle 1FA, x = 50 * 20 = 1000 and y = 2 * 10 = 20.
    for (int i = 0; i < count; ++i)
        std::fprintf(
            f,
            "  0\nTEXT\n  5\n%X\n100\nAcDbEntity\n  8\n0\n100\nAcDbText\n 10\n%d.0\n 20\n%d.0\n 30\n0.0\n"
            " 40\n2.5\n  1\nW%d\n100\nAcDbText\n",
            0x100 + i, (i % 100) * 20, (i / 100) * 10, i);
    std::fputs("  0\nENDSEC\n  0\nEOF\n", f);
    std::fclose(f);
    return path;
}

TEST_F(SearchWindowWin, ListHoldsTenThousandRows) {
    const std::wstring path = write_many_texts(12000);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(test::open_and_wait(path, 120));
    search_pick_category(1);
    // The letter W occurs in all 12000 texts, so the search runs past the number of rows the list
    // shows.
    search_for(L"W");
    EXPECT_EQ(search_run.search_total, 12000u);
    EXPECT_EQ(search_list_count(), 10000);
    // The cap concerns the list alone. The map from result to row covers all 12000 hits, including
    // the 2000 that have no row.
    EXPECT_EQ(search_run.row_of_result.size(), 12000u);
    EXPECT_TRUE(search_ends_with(app.status_text, L" · 列表显示前 10000 项"));
    // The marker of hit 10 001 selects no row.
    SendMessageW(app.search_results, LB_SETCURSEL, 5, 0);
    // Index 10000 is the first result beyond the list. Row 5 was selected beforehand so that a
    // wrong jump, or a cleared selection, would show.
    focus_marker_result(search_run.result_rows[10000]);
    EXPECT_EQ(search_list_selection(), 5);
    DeleteFileW(path.c_str());
}

// The replaced core: a search answering a number of hits, a selection that may refuse.
struct SearchSeam {
    // total answers the counting call and id_total the call that fetches the ids. Setting them
    // apart imitates a core whose second answer does not agree with its first.
    std::uint32_t total = 0, id_total = 0, exact = 0;
    bool refuse = false;
    // Backs the pointer handed out by search_seam_selection, so it has to hold an element for each
    // id the replaced search returns.
    std::vector<SearchResult> results;
};
// Global because the replaced functions have fixed signatures with no argument through which a
// test could pass its own data.
SearchSeam search_seam;

std::int32_t search_seam_texts(PreviewSnapshot*, const std::uint16_t*, std::uint32_t, std::uint32_t,
                               std::uint32_t* ids, std::uint32_t capacity, std::uint32_t* total,
                               std::uint32_t* exact) {
    *exact = search_seam.exact;
    // A null id buffer asks for the number of hits. The caller can then provide room and call
    // again for the ids.
    if (ids == nullptr) {
        *total = search_seam.total;
        return 0;
    }
    // Ids run from 0 to capacity - 1 and serve as indexes into the results. With 200000 hits the
    // last one is 199999, the last element the test provides.
    for (std::uint32_t i = 0; i < capacity; ++i)
        ids[i] = i;
    *total = search_seam.id_total;
    return 0;
}
// Any nonzero answer would do as a refusal by the core; the seam uses -1, and 0 for success.
std::int32_t search_seam_select(PreviewSnapshot*, const std::uint32_t*, std::uint32_t) {
    return search_seam.refuse ? -1 : 0;
}
void search_seam_clear(PreviewSnapshot*) {}
SelectionSource search_seam_selection(const PreviewSnapshot*) {
    SelectionSource s;
    // Only a view: the pointer stays valid as long as search_seam.results is not resized, and the
    // test fills that vector once before its searches.
    s.results = search_seam.results.data();
    return s;
}

TEST_F(SearchWindowWin, SearchesThroughAReplacedCore) {
    ASSERT_TRUE(open_markers());
    search_pick_category(1);
    search_for(L"K1");
    // Three rows from the real core are the baseline. The refused searches below must leave
    // exactly these in place, so the functions are replaced after this point.
    ASSERT_EQ(search_list_count(), 3);
    search_core.search_texts = search_seam_texts;
    search_core.select_results = search_seam_select;
    search_core.clear_selection = search_seam_clear;
    search_core.selection = search_seam_selection;
    search_seam.results.assign(200000, SearchResult{});
    // The limit is tried from both sides, 200001 refused and 200000 accepted. The pair 5 and 4 is
    // an incomplete answer, and 5 with refuse set fails at the selection. The accepted case has to
    // be last, because it replaces the three rows that the others expect to find.
    const struct {
        std::uint32_t total, id_total;
        bool refuse;
        const wchar_t* status;  // null: carried out
    } cases[] = {
        {200001, 200001, false, L"匹配超过 200000 项，请缩小查找范围 · 原有标记保留"},
        {5, 4, false, L"查询结果未完成 · 原标记保留"},
        {5, 5, true, L"标记未完成，请缩小查找范围 · 原有标记保留"},
        {200000, 200000, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        search_seam.total = c.total;
        search_seam.id_total = c.id_total;
        search_seam.refuse = c.refuse;
        search_for(L"K");
        if (c.status != nullptr) {
            EXPECT_EQ(app.status_text, c.status);
            // A refused search changes nothing but the status: the count and the rows are still
            // those of "K1".
            EXPECT_EQ(search_run.search_total, 3u);
            EXPECT_EQ(search_list_count(), 3);
        } else {
            EXPECT_EQ(search_run.search_total, 200000u);
            // The list stops at 10000 rows again, while the active results take in all 200000
            // hits.
            EXPECT_EQ(search_list_count(), 10000);
            EXPECT_EQ(search_run.active_results.size(), 200000u);
        }
    }
}

TEST_F(SearchWindowWin, ButtonFacesAndRows) {
    ASSERT_TRUE(open_markers());
    search_pick_category(2);
    // Paints one button off screen and returns two pixels, one on the face and one in the
    // outermost corner. The canvas starts in a colour that no expected value uses, so an unpainted
    // pixel can't pass. Hover reaches the painter as a window property, and it is removed
    // afterwards so the next case starts without it.
    const auto face = [](int id, UINT state, bool hover) {
        testing::DibCanvas canvas(42, 40, 0x00ff00ff);
        HWND button = GetDlgItem(app.search_window, id);
        if (hover)
            SetPropW(button, L"hover", reinterpret_cast<HANDLE>(1));
        else
            RemovePropW(button, L"hover");
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(id);
        item.itemState = state;
        item.hwndItem = button;
        item.hDC = canvas.dc();
        item.rcItem = {0, 0, 42, 40};
        paint_search_button(item);
        RemovePropW(button, L"hover");
        return std::pair<std::uint32_t, std::uint32_t>(canvas.at(5, 20), canvas.at(0, 0));
    };
    // Switched on for the table because the face of 232 depends on it. The check after the loop
    // paints the same button with it off.
    search_run.fuzzy_enabled = true;
    // Covers pressed, disabled, hovered and idle faces. The idle 231 has the background colour, so
    // it stands out only under the pointer.
    const struct {
        int id;
        UINT state;
        bool hover;
        COLORREF face;
    } cases[] = {
        {203, ODS_SELECTED, false, RGB(21, 91, 108)},
        {205, ODS_DISABLED, false, RGB(20, 35, 51)},
        {231, 0, true, RGB(178, 54, 69)},
        {231, 0, false, RGB(15, 30, 49)},
        {203, 0, true, RGB(31, 167, 187)},
        {232, 0, true, RGB(23, 69, 87)},
        {206, 0, true, RGB(31, 56, 78)},
        {207, 0, false, RGB(21, 40, 62)},
    };
    for (const auto& c : cases) {
        const auto [inside, corner] = face(c.id, c.state, c.hover);
        EXPECT_EQ(inside, c.face) << c.id << " " << c.state << " " << c.hover;
        // The corner lies outside the rounded face and still has the background colour, so the
        // painter fills the whole rectangle before it draws the face.
        EXPECT_EQ(corner, RGB(15, 30, 49)) << c.id;
    }
    search_run.fuzzy_enabled = false;
    EXPECT_EQ(face(232, 0, false).first, RGB(21, 40, 62));

    // Rows: card and badge colours follow the selection; rows beyond the results stay background.
    search_run.search_total = 3;
    // Paints one row off screen and returns a pixel near the right edge, on the card, and one at
    // (14, 20), on the badge.
    const auto row = [](UINT id, UINT state) {
        testing::DibCanvas canvas(560, 68, 0x00ff00ff);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = CONTROL_SEARCH_RESULTS;
        item.itemID = id;
        item.itemState = state;
        item.hwndItem = app.search_results;
        item.hDC = canvas.dc();
        item.rcItem = {0, 0, 560, 68};
        paint_result_row(item);
        return std::pair<std::uint32_t, std::uint32_t>(canvas.at(555, 34), canvas.at(14, 20));
    };
    EXPECT_EQ(row(0, ODS_SELECTED).first, RGB(22, 58, 77));
    EXPECT_EQ(row(0, ODS_SELECTED).second, RGB(35, 97, 111));
    EXPECT_EQ(row(1, 0).first, RGB(21, 40, 62));
    EXPECT_EQ(row(1, 0).second, RGB(29, 49, 70));
    EXPECT_EQ(row(3, 0).first, RGB(15, 30, 49));
    // Windows passes an item id of -1 when a list box is empty. The painter must not take it for a
    // row index.
    EXPECT_EQ(row(static_cast<UINT>(-1), 0).second, RGB(15, 30, 49));
}

// A wiring drawing in one form, written beside the test.
std::wstring search_write_wiring(cad::test::ElectricalForm form) {
    std::string error;
    // The drawing is built in memory and comes back empty if it could not be written in this form,
    // which becomes an empty path here.
    const std::vector<std::uint8_t> bytes =
        cad::test::write_wiring_drawing(cad::test::wiring_mode0_drawing(), form, &error);
    if (bytes.empty()) return {};
    wchar_t folder[MAX_PATH] = {};
    // The form's number is part of the name, so the files of two forms don't overwrite each other.
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path =
        std::wstring(folder) + L"search_wiring_" + std::to_wstring(static_cast<int>(form)) + L".dxf";
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return {};
    // A short write counts as failure, so a cut-off drawing is never opened.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return written ? path : std::wstring();
}

TEST_F(SearchWindowWin, WireNumbersWithRoutes) {
    // The same wiring in two text encodings must give the same results, so the expectations don't
    // depend on the form.
    for (const cad::test::ElectricalForm form :
         {cad::test::ElectricalForm::AsciiUtf8, cad::test::ElectricalForm::AsciiGbk}) {
        SCOPED_TRACE(cad::test::electrical_form_name(form));
        const std::wstring path = search_write_wiring(form);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(test::open_and_wait(path, 60));
        search_pick_category(2);
        search_for(L"101");
        EXPECT_EQ(search_run.search_total, 1u);
        EXPECT_EQ(search_run.exact_count, 1u);
        // A wire number with an exact hit makes the exact group active, unlike a text query, where
        // all hits are. Its one wire gives two markers, one for each end, and two route segments.
        EXPECT_STREQ(search_run.active_selection_reason, "query-exact");
        EXPECT_EQ(search_list_selection(), 0);  // preselected, not focused
        EXPECT_EQ(preview_count_markers(app.current_snapshot), 2u);
        EXPECT_EQ(preview_count_route_segments(app.current_snapshot), 2u);
        EXPECT_TRUE(search_ends_with(app.status_text, L" · 优先亮显 1 组完全匹配 · 真实两端 · 2 段对应线路"));
        // Focusing the wire highlights it alone.
        search_pick_row(0);
        EXPECT_STREQ(search_run.active_selection_reason, "candidate");
        EXPECT_TRUE(search_starts_with(app.status_text, L"已亮显并聚焦 1 / 1 · 真实两端 · 2 段对应线路"));
        // 232 switches the mode between exact and contains.
        search_command(COMMAND_FUZZY);
        search_for(L"101");
        EXPECT_EQ(search_run.query_mode, 2u);
        search_command(COMMAND_FUZZY);
        search_for(L"101");
        EXPECT_EQ(search_run.query_mode, 1u);
        // Base wire "10": its terminals, as wire-terminal markers.
        search_pick_category(3);
        search_for(L"10");
        EXPECT_EQ(search_run.search_total, 1u);
        const std::uint32_t markers = preview_count_markers(app.current_snapshot);
        EXPECT_EQ(markers, 4u);
        // The count check above does not end the test when it fails, so the loop also guards
        // against a null marker array.
        const SearchMarker* m = preview_get_markers(app.current_snapshot);
        for (std::uint32_t i = 0; m != nullptr && i < markers; ++i)
            EXPECT_EQ(m[i].kind_code, 4u) << i;
        DeleteFileW(path.c_str());
    }
}

// A drawing whose read skipped records says so once it is shown.
TEST_F(SearchWindowWin, SkippedRecordsInTheStatus) {
    const wchar_t* corpus = _wgetenv(L"DESKTOP_CORPUS_W");
    if (corpus == nullptr || corpus[0] == 0) GTEST_SKIP() << "fixtures absent";
    // The folder is a sibling of the corpus folder, reached through its parent.
    const std::wstring path = std::wstring(corpus) + L"\\..\\hostile\\one_bad_group_code.dxf";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "hostile fixtures absent";
    ASSERT_TRUE(test::open_and_wait(path, 60));
    EXPECT_EQ(app.status_text, L"已打开 · 图纸包含恢复或跳过记录，请核对原图完整性");
    // Opening another drawing must replace the notice, which belongs to the one with skipped
    // records.
    ASSERT_TRUE(open_markers());
    EXPECT_NE(app.status_text, L"已打开 · 图纸包含恢复或跳过记录，请核对原图完整性");
}

// The search window's rounded rectangles scale their corners with that window's DPI, whatever the
// main window's is: a corner of 16 logical units leaves the pixel at (3, 3) outside the curve at
// 192 dpi and inside it at 96 dpi.
TEST_F(SearchWindowWin, ChipCornersFollowTheSearchWindowDpi) {
    RECT placed{};
    GetWindowRect(app.search_window, &placed);
    // WM_DPICHANGED carries the DPI in both halves of wParam and a suggested rectangle in lParam.
    // The original placement is suggested each time, so the DPI changes while the window keeps its
    // place.
    const auto set_search_dpi = [&](std::uint32_t dpi) {
        RECT suggested = placed;
        SendMessageW(app.search_window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        pump();
    };
    // In the first two cases the DPIs differ, so a painter that asked for the main window's DPI
    // would fail both. Taken as a diameter, 16 gives a radius of 8 at 96 dpi, and the pixel centre
    // at 3.5 is about 6.4 from the arc's centre, inside. At 192 dpi the radius is 16 and the
    // distance about 17.7, outside.
    const struct {
        std::uint32_t search_dpi;
        std::uint32_t main_dpi;
        bool corner_filled;
    } cases[] = {{96, 192, true}, {192, 96, false}, {192, 192, false}};
    const std::uint32_t main_dpi = app.current_dpi;
    constexpr COLORREF FACE = RGB(35, 97, 111);
    for (const auto& c : cases) {
        set_search_dpi(c.search_dpi);
        app.current_dpi = c.main_dpi;
        testing::DibCanvas canvas(64, 64, 0x00ff00ff);
        fill_rounded_chip(canvas.dc(), RECT{0, 0, 64, 64}, FACE, FACE, 16);
        EXPECT_EQ(canvas.at(32, 32), FACE) << c.search_dpi;
        EXPECT_EQ(canvas.at(3, 3) == FACE, c.corner_filled) << c.search_dpi << " " << c.main_dpi;
        // The outermost pixel keeps the canvas colour at either DPI: the chip paints its shape and
        // leaves the surroundings to the caller.
        EXPECT_EQ(canvas.at(0, 0), 0x00ff00ffu) << c.search_dpi;
    }
    // The main window's DPI was changed behind its back, so the saved value returns before the
    // viewer closes.
    app.current_dpi = main_dpi;
    set_search_dpi(96);
}

TEST_F(SearchWindowWin, DpiChangeScalesTheWindow) {
    RECT r{};
    GetWindowRect(app.search_window, &r);
    // 144 dpi is 1.5 times 96, and 610 x 650 becomes 915 x 975. The client area is expected to
    // have the same size, so the window has no frame outside it.
    RECT suggested{r.left, r.top, r.left + 915, r.top + 975};
    SendMessageW(app.search_window, WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    pump();
    RECT client{};
    GetClientRect(app.search_window, &client);
    EXPECT_EQ(client.right, 915);
    EXPECT_EQ(client.bottom, 975);
    const RECT close = search_child_rect(231);
    // Distances scale along with sizes. The button's left edge was 610 - 556 = 54 from the right,
    // now 81, and its width of 42 becomes 63.
    EXPECT_EQ(close.left, 915 - 81);
    EXPECT_EQ(close.right - close.left, 63);
    // A row of 68 pixels becomes 102.
    EXPECT_EQ(SendMessageW(app.search_results, LB_GETITEMHEIGHT, 0, 0), 102);
    MINMAXINFO info{};
    SendMessageW(app.search_window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The smallest size scales too: 720 x 690 here is 480 x 460 at 96 dpi.
    EXPECT_EQ(info.ptMinTrackSize.x, 720);
    EXPECT_EQ(info.ptMinTrackSize.y, 690);
}

}  // namespace
}  // namespace cad::desktop
