/*
 * Runs the window that searches a whole folder of drawings for a keyword and lists the hits
 * grouped by drawing and layout. One state object, pw, is shared by the window procedure, the
 * painting code and the exported functions. A search is started through the preview_project calls;
 * its threads only post a message, and drain() then copies newly published drawings into the model
 * on the window's side. The list box paints its rows straight from that model. Choosing a row
 * builds a jump, which is carried out at once if that drawing is on display, or kept pending until
 * the drawing has been installed.
 */
#include "desktop/project_search_window.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/commands.h"
#include "desktop/diagnostics.h"
#include "desktop/icons.h"
#include "desktop/layout_tabs.h"
#include "desktop/load_flow.h"
#include "desktop/search_run.h"
#include "desktop/search_window.h"
#include "desktop/window_frame.h"

namespace cad::desktop {

namespace {

constexpr wchar_t PROJECT_CLASS[] = L"QuarnelViewer.ProjectSearch";
// Together with control_subclass_proc this number identifies the subclass, so SetWindowSubclass
// and RemoveWindowSubclass must be given the same pair.
constexpr UINT_PTR PROJECT_SUBCLASS_ID = 4;
// Posted by the search's threads when a drawing is published or the search ends.
constexpr UINT WM_PROJECT_PUBLISHED = WM_APP + 31;
// While a search runs: the file being read shown in the progress line.
constexpr UINT_PTR PROJECT_PROGRESS_TIMER = 31;

constexpr COLORREF BACKGROUND = RGB(15, 30, 49);
constexpr COLORREF PANEL = RGB(21, 40, 62);
constexpr COLORREF BORDER = RGB(44, 65, 86);
constexpr COLORREF TEXT_PRIMARY = RGB(229, 240, 249);
constexpr COLORREF TEXT_SECONDARY = RGB(156, 178, 200);
constexpr COLORREF ACCENT = RGB(61, 212, 224);

// State of the one project search window. The handles are filled in by on_create and cleared by
// on_destroy, while the search, its model and the chosen folder are not tied to that pair and
// survive hiding the window.
struct ProjectWindow {
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
    HWND window = nullptr;
    HWND scope_combo = nullptr;
    HWND category_combo = nullptr;
    HWND query_edit = nullptr;
    HWND result_list = nullptr;
    HFONT body_font = nullptr;
    HFONT title_font = nullptr;
    HFONT small_font = nullptr;
    HBRUSH window_brush = nullptr;
    HBRUSH panel_brush = nullptr;
    std::uint32_t dpi = 96;

    // Decides whether a search counts as running, and with it what the run button, Esc and the
    // enabled controls do.
    ProjectSearchFlow flow;
    ProjectResultModel model;
    // Handle of the current or last search, owned here and given back by release_search. Null
    // means there is nothing to drain.
    PreviewProject* project = nullptr;
    PreviewProjectProgress progress{};
    std::uint32_t drained = 0;  // drawings taken into the model
    std::wstring current_file;
    std::wstring failure;
    std::wstring searched_place;  // the folder (or file) the last search went through
    // Kept between searches, so returning to the other-folder scope does not ask for a folder
    // again.
    std::wstring chosen_folder;
    // What the last search asked, carried to the drawing search of a chosen hit.
    std::wstring keyword;
    std::uint32_t category = 2;
    bool fuzzy = false;
    // The jump waiting for open_drawing to end. project_search_drawing_installed takes it out,
    // project_search_drawing_failed drops it, and a later choice of a row replaces it.
    std::optional<ProjectJump> pending;
    // Outcome of the last chosen row, read by project_search_report: none, opening, opened, found,
    // missing or open-failed.
    std::wstring last_jump_outcome = L"none";
};
ProjectWindow pw;

// Set while a published message waits in the queue, so that a burst of drawings posts one message.
std::atomic<bool> notify_posted{false};

// Scales a length given for 96 dpi to the window's dpi, rounding to the nearest pixel: sc(24) is
// 24 at 96 dpi and 36 at 144 dpi.
int sc(int v) {
    return MulDiv(v, static_cast<int>(pw.dpi), 96);
}

// Looks a child up by its id and gives null before the window exists or when the child is absent,
// so callers can test the handle instead of the window.
HWND control(int id) {
    return pw.window != nullptr ? GetDlgItem(pw.window, id) : nullptr;
}

void report_state() {
    write_ui_diagnostics();
}

// Called by the search with the window handle as context. It touches only the atomic flag and the
// message queue, leaving pw to the thread that owns the window. The exchange lets the first caller
// post, and later ones find the flag set until drain clears it.
void notify_from_search(void* context) {
    if (!notify_posted.exchange(true)) PostMessageW(static_cast<HWND>(context), WM_PROJECT_PUBLISHED, 0, 0);
}

// Reads at most limit characters. The buffer has one extra place because GetWindowTextW writes a
// terminator, and the string is then cut to the count really copied, which may be less than the
// length asked for. A null window gives an empty string.
std::wstring window_text_of(HWND w, std::size_t limit) {
    if (w == nullptr) return {};
    const int length = std::clamp(GetWindowTextLengthW(w), 0, static_cast<int>(limit));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(w, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(read, 0)));
    return text;
}

std::uint32_t selected_category() {
    if (pw.category_combo == nullptr) return 0;
    return category_of_selection(SendMessageW(pw.category_combo, CB_GETCURSEL, 0, 0));
}

ProjectScope selected_scope() {
    if (pw.scope_combo == nullptr) return ProjectScope::DrawingFolder;
    return scope_of_selection(SendMessageW(pw.scope_combo, CB_GETCURSEL, 0, 0));
}

bool checked(int id) {
    HWND c = control(id);
    return c != nullptr && SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void invalidate_all() {
    if (pw.window != nullptr) InvalidateRect(pw.window, nullptr, FALSE);
    if (pw.result_list != nullptr) InvalidateRect(pw.result_list, nullptr, FALSE);
}

// The list holds no data of its own: one count, each row painted from the model. The selected row is
// kept by what it shows, since rows move as drawings finish out of order.
void refresh_list() {
    HWND list = pw.result_list;
    if (list == nullptr) return;
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    // Redrawing is held back while count, selection and scroll position change, so the
    // intermediate states never flash on screen. The InvalidateRect at the end paints the result
    // once.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_SETCOUNT, pw.model.rows().size(), 0);
    // An index past the new end is not restored, as after start_search has emptied the model.
    // LB_SETCURSEL sends no LBN_SELCHANGE, so putting the selection back does not open a drawing
    // through choose_row.
    if (selected != LB_ERR && static_cast<std::size_t>(selected) < pw.model.rows().size())
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    if (top != LB_ERR) SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Brings the button text and the enabled state in line with the flow and the chosen scope and
// category. CB_SETCURSEL sends no CBN_SELCHANGE, so code that changes a combo box itself has to
// call this afterwards.
void update_controls() {
    if (pw.window == nullptr) return;
    SetWindowTextW(control(CONTROL_PROJECT_RUN), pw.flow.run_label());
    // Scope, category and folder are locked during a search. The query box stays editable, which
    // is harmless to jumps because they use the keyword copied into pw at the start.
    const bool idle = !pw.flow.running();
    for (const int id : {CONTROL_PROJECT_SCOPE, CONTROL_PROJECT_CATEGORY, CONTROL_PROJECT_FOLDER})
        EnableWindow(control(id), idle ? TRUE : FALSE);
    const ProjectScope scope = selected_scope();
    // Subfolders have a meaning only where a folder is searched, so the box is disabled for the
    // open-drawings scope.
    EnableWindow(control(CONTROL_PROJECT_SUBFOLDERS),
                 idle && scope != ProjectScope::OpenDrawings ? TRUE : FALSE);
    EnableWindow(control(CONTROL_PROJECT_FUZZY), idle && wire_category(selected_category()) ? TRUE : FALSE);
    invalidate_all();
}

// Takes what the search has published since the last call into the model.
void drain() {
    // Cleared before the progress is read. A drawing published after the read then posts a new
    // message; clearing the flag at the end could swallow that notice.
    notify_posted.store(false);
    // A message posted by an earlier search can still arrive after release_search, when there is
    // no handle to ask.
    if (pw.project == nullptr) return;
    PreviewProjectProgress p{};
    if (preview_project_get_progress(pw.project, &p) != PREVIEW_OK) return;
    const bool grew = p.published > pw.drained;
    // Published drawings are numbered from 0 and each is added once: with 3 drained and 5
    // published, entries 3 and 4 are added and drained ends at 5.
    for (; pw.drained < p.published; ++pw.drained)
        pw.model.add(project_drawing_entry(pw.project, pw.drained));
    pw.progress = p;
    // The name comes as 16-bit units. The copy stops at the first zero, at the reported length, or
    // after 1023 units, so a reported length larger than the buffer cannot lead to a read past its
    // end.
    std::vector<std::uint16_t> file(1024, 0);
    const std::uint32_t needed =
        preview_project_get_current_file(pw.project, file.data(), static_cast<std::uint32_t>(file.size()));
    pw.current_file.clear();
    for (std::uint32_t i = 0; i < needed && i + 1 < file.size() && file[i] != 0; ++i)
        pw.current_file.push_back(static_cast<wchar_t>(file[i]));
    // The running check makes the end of a search count once. Later drains of the same finished
    // search leave the phase alone. The timer is stopped here because no further progress is to be
    // shown.
    if (p.finished != 0 && pw.flow.running()) {
        pw.flow.finished(p.cancelled != 0);
        if (pw.window != nullptr) KillTimer(pw.window, PROJECT_PROGRESS_TIMER);
        update_controls();
    }
    // The list is rebuilt only when rows were added; a timer tick that changes just the current
    // file repaints without touching count or scroll position.
    if (grew) refresh_list();
    invalidate_all();
    report_state();
}

// Gives the search handle back and clears it, so a second call does nothing and drain stops asking
// for progress.
void release_search() {
    if (pw.project == nullptr) return;
    preview_project_release(pw.project);
    pw.project = nullptr;
}

// Gives the message for the start failures that have wording here. Null for other codes tells
// start_search to fall back on last_core_error().
const wchar_t* start_failure_text(std::int32_t status) {
    switch (status) {
        case PREVIEW_PROJECT_NO_DRAWINGS:
            return L"该范围内没有 DWG / DXF 图纸";
        case PREVIEW_PROJECT_FOLDER_FAILED:
            return L"文件夹无法读取，请检查路径和权限";
        case PREVIEW_INVALID_ARGUMENT:
            return L"请输入要查找的线号或关键字";
        default:
            return nullptr;
    }
}

// Does nothing while a search runs. Otherwise it drops the old search and its results, copies the
// query settings into pw, and starts a folder or a file search depending on what project_target
// returns.
void start_search() {
    if (pw.flow.running() || pw.window == nullptr) return;
    release_search();
    pw.model.clear();
    // Has to go back to 0 along with the model. A count left over from the last search would make
    // drain skip the first drawings of the new one.
    pw.drained = 0;
    pw.progress = {};
    pw.current_file.clear();
    pw.failure.clear();
    refresh_list();
    // Keyword, category and mode are fixed here for the life of the results. choose_row hands
    // these copies to the jump, so edits made to the controls afterwards do not change what a
    // listed hit refers to.
    pw.keyword = window_text_of(pw.query_edit, QUERY_TEXT_LIMIT);
    pw.category = selected_category();
    pw.fuzzy = checked(CONTROL_PROJECT_FUZZY);
    const ProjectTarget target = project_target(selected_scope(), checked(CONTROL_PROJECT_SUBFOLDERS),
                                                app.current_drawing_path, pw.chosen_folder);
    // A scope that cannot be searched ends here with its text in the status line; no handle has
    // been created, so nothing needs releasing.
    if (target.failure != nullptr) {
        pw.failure = target.failure;
        pw.flow.failed();
        update_controls();
        report_state();
        return;
    }
    // The search calls take zero-terminated 16-bit text, so the keyword is copied unit by unit and
    // the terminator added by hand.
    std::vector<std::uint16_t> keyword(pw.keyword.begin(), pw.keyword.end());
    keyword.push_back(0);
    PreviewProjectOptions options{};
    options.category = pw.category;
    options.mode = search_mode_of(pw.category, pw.fuzzy);
    options.notify = notify_from_search;
    // The window handle is the context that notify_from_search casts back to an HWND to post its
    // message.
    options.notify_context = pw.window;
    std::int32_t status = PREVIEW_OK;
    // An empty file list means the target is a folder; otherwise the listed files are searched and
    // target.flags is not used.
    if (target.files.empty()) {
        pw.searched_place = target.folder;
        std::vector<std::uint16_t> folder(target.folder.begin(), target.folder.end());
        folder.push_back(0);
        options.flags = target.flags;
        status = preview_project_search_folder(folder.data(), keyword.data(), &options, &pw.project);
    } else {
        pw.searched_place = target.files.front();
        // units owns the path texts and paths only points into them, so both must live until the
        // search call has returned.
        std::vector<std::vector<std::uint16_t>> units;
        std::vector<const std::uint16_t*> paths;
        for (const std::wstring& f : target.files) {
            units.emplace_back(f.begin(), f.end());
            units.back().push_back(0);
        }
        for (const auto& u : units)
            paths.push_back(u.data());
        status = preview_project_search_files(paths.data(), static_cast<std::uint32_t>(paths.size()),
                                              keyword.data(), &options, &pw.project);
    }
    // On failure the handle is set back to null, so that release_search and drain do not use
    // whatever the call left in it.
    if (status != PREVIEW_OK) {
        pw.project = nullptr;
        const wchar_t* text = start_failure_text(status);
        pw.failure = text != nullptr ? std::wstring(text) : last_core_error();
        pw.flow.failed();
        update_controls();
        report_state();
        return;
    }
    // The flow must be running before drain is called, because drain records an end only for a
    // running flow. The timer is also set first, so that if the search is already over, this same
    // drain stops it again.
    pw.flow.start();
    SetTimer(pw.window, PROJECT_PROGRESS_TIMER, 200, nullptr);
    update_controls();
    drain();
}

// Stops the running search at once; what was published stays listed.
void cancel_search() {
    // The flow refuses when there is nothing to cancel, and the rest is then skipped.
    if (!pw.flow.cancel()) return;
    if (pw.project != nullptr) preview_project_cancel(pw.project);
    if (pw.window != nullptr) KillTimer(pw.window, PROJECT_PROGRESS_TIMER);
    // Takes in what was published up to the cancellation, so those rows are listed without waiting
    // for the next message.
    drain();
    update_controls();
    report_state();
}

void hide_window() {
    if (pw.window != nullptr) ShowWindow(pw.window, SW_HIDE);
    report_state();
}

// The flow decides what Esc means: stop the search, or else hide the window. It is reached from
// the window procedure and from the child controls, so the key acts the same wherever the focus
// is.
void on_escape() {
    if (pw.flow.escape() == ProjectEscape::Cancel)
        cancel_search();
    else
        hide_window();
}

void choose_folder() {
    // The new-style folder dialog needs COM in a single-threaded apartment on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOW info{};
    info.hwndOwner = pw.window;
    info.lpszTitle = L"选择要查找的图纸文件夹";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) {
        // SHGetPathFromIDListEx takes the buffer size, so paths longer than MAX_PATH fit. If the
        // chosen item gives no path, the earlier folder stays.
        std::vector<wchar_t> path(32768, L'\0');
        if (SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
            pw.chosen_folder = path.data();
        // The item list returned by the dialog belongs to the caller and must be freed with
        // CoTaskMemFree.
        CoTaskMemFree(list);
    }
    // Only a successful CoInitializeEx may be balanced, and that includes the S_FALSE result for a
    // thread that was initialised before.
    if (SUCCEEDED(com)) CoUninitialize();
    // Tests the stored folder and not the dialog result, so cancelling with an earlier folder on
    // record still selects the other-folder scope.
    if (!pw.chosen_folder.empty() && pw.scope_combo != nullptr)
        SendMessageW(pw.scope_combo, CB_SETCURSEL, static_cast<WPARAM>(ProjectScope::OtherFolder), 0);
    update_controls();
}

// Shows the layout tab of a chosen drawing or layout row (a hit's tab follows its focused result).
void show_result_layout(std::uint32_t layout_index) {
    // Index 0 and indexes past the end are left alone: with three layouts only 1 and 2 can be
    // switched to, and only when not already shown.
    if (layout_index == 0 || layout_index >= layout_session.count()) return;
    if (layout_session.shown() != layout_index) show_layout(layout_index);
}

// The chosen hit on the drawing now on display: the drawing search runs for the same keyword,
// category and mode, and its result with the hit's handles is selected, zoomed to and highlighted.
void carry_out(const ProjectJump& jump) {
    // Stands for a drawing or layout row; for a hit it is replaced below by found or missing.
    pw.last_jump_outcome = L"opened";
    if (!jump.hit) {
        show_result_layout(jump.layout_index);
        report_state();
        return;
    }
    // The combo index is capped at 6, so a category of 9 would select entry 6.
    if (app.search_category != nullptr)
        SendMessageW(app.search_category, CB_SETCURSEL, std::min<std::uint32_t>(jump.category, 6), 0);
    if (app.search_query != nullptr) SetWindowTextW(app.search_query, jump.keyword.c_str());
    search_run.fuzzy_enabled = jump.fuzzy;
    layout_search_window();
    // Must follow the category, keyword and fuzzy settings above, and come before the rows are
    // read, since they are taken from the results of this run.
    run_search();
    std::vector<ResultKey> rows;
    if (const PreviewSnapshot* snapshot = app.current_snapshot; snapshot != nullptr) {
        const SelectionSource source = search_core.selection(snapshot);
        // Rows are collected in list order from index 0, so the position matching_result_row
        // returns can be used directly as the list box index. The limit keeps it within the rows
        // the list shows.
        const std::size_t listed = std::min<std::size_t>(search_run.result_rows.size(), LISTED_RESULT_LIMIT);
        if (source.results != nullptr) {
            rows.reserve(listed);
            for (std::size_t i = 0; i < listed; ++i) {
                const SearchResult& r = source.results[search_run.result_rows[i]];
                rows.push_back({r.kind_code,
                                r.layout_index,
                                r.first_handle,
                                r.second_handle,
                                {r.min_x, r.min_y, r.max_x, r.max_y},
                                format_result_label(source.result_chars, r.text_start, r.text_length)});
            }
        }
    }
    const std::optional<std::uint32_t> row = matching_result_row(rows, jump);
    if (row && app.search_results != nullptr) {
        // LB_SETCURSEL does not notify the parent, so the focus on the result has to be asked for
        // explicitly.
        SendMessageW(app.search_results, LB_SETCURSEL, *row, 0);
        focus_result_candidate();
        pw.last_jump_outcome = L"found";
    } else {
        pw.last_jump_outcome = L"missing";
        app.status_text = L"图纸中未找到该结果，图纸可能已被修改 · 请重新查找";
        request_redraw();
    }
    report_state();
}

// Turns the clicked row into a jump. LB_ERR, an index outside the model and a drawing that could
// not be read are ignored.
void choose_row(LRESULT index) {
    if (index == LB_ERR || index < 0 || static_cast<std::size_t>(index) >= pw.model.rows().size()) return;
    const ProjectRow row = pw.model.rows()[static_cast<std::size_t>(index)];
    const ProjectDrawingEntry& d = pw.model.drawings()[row.drawing];
    if (d.failed) return;
    ProjectJump jump;
    jump.path = d.path;
    jump.keyword = pw.keyword;
    jump.category = pw.category;
    jump.fuzzy = pw.fuzzy;
    // A drawing row keeps the jump's default layout, while layout and hit rows name theirs.
    if (row.kind != ProjectRowKind::Drawing) jump.layout_index = row.layout;
    if (row.kind == ProjectRowKind::Hit) {
        const ProjectHit& h = d.hits[row.hit];
        jump.hit = true;
        // Kind, handles, box and text together describe the hit, because its position in the
        // project list says nothing about its row in the drawing search.
        jump.kind_code = h.result.kind_code;
        jump.first_handle = h.result.first_handle;
        jump.second_handle = h.result.second_handle;
        jump.box[0] = h.result.min_x;
        jump.box[1] = h.result.min_y;
        jump.box[2] = h.result.max_x;
        jump.box[3] = h.result.max_y;
        jump.text = h.text;
    }
    // While another drawing is loading the choice is refused and not queued; the user is asked to
    // choose again.
    if (app.loading) {
        app.status_text = L"图纸正在读取，请稍后再选择";
        request_redraw();
        return;
    }
    // The drawing is already on display, so the jump is carried out without loading it again.
    if (drawing_shown() && same_drawing_path(d.path, app.current_drawing_path)) {
        carry_out(jump);
        return;
    }
    // Stored before open_drawing, so the installed or failed call finds it whenever it comes. The
    // same holds for the outcome text, which a failure overwrites. The path is then read from d,
    // since jump has been moved from.
    pw.pending = std::move(jump);
    pw.last_jump_outcome = L"opening";
    open_drawing(d.path);
    report_state();
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Draws one vertically centred line, shortened with an ellipsis when too long. DT_NOPREFIX keeps
// an ampersand in a file name visible, and the rectangle is passed by value because DrawTextW
// takes a writable one.
void text_line(HDC dc, const std::wstring& text, HFONT font, COLORREF colour, RECT r, UINT extra = DT_LEFT) {
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              extra | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
}

std::wstring status_line() {
    return project_status_line(pw.flow.phase(), pw.progress, pw.current_file, pw.model, pw.failure);
}

// Describes the scope selected now, not the one last searched, so it changes as soon as the combo
// box or the chosen folder does.
std::wstring place_line() {
    const ProjectScope scope = selected_scope();
    std::wstring place;
    if (scope == ProjectScope::OtherFolder)
        place = pw.chosen_folder.empty() ? L"未选择文件夹" : pw.chosen_folder;
    else if (scope == ProjectScope::OpenDrawings)
        place = app.current_drawing_path.empty() ? L"没有打开的图纸" : app.current_drawing_path;
    else
        place =
            app.current_drawing_path.empty() ? L"没有打开的图纸" : folder_of_path(app.current_drawing_path);
    return L"范围：" + place;
}

// Paints the background and the fixed texts. The vertical positions are tied to layout_window: the
// status and place lines fill 196 to 240, just above the list at 246, and the hint takes the strip
// left free below the list.
void paint_window(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right;
    const int h = client.bottom;
    fill(dc, client, BACKGROUND);
    text_line(dc, L"在文件夹中查找", pw.title_font, TEXT_PRIMARY, RECT{sc(24), sc(16), w - sc(70), sc(50)});
    text_line(dc, L"一次查找整套图纸 · 结果按图纸和布局分组 · 精确结果优先", pw.small_font, TEXT_SECONDARY,
              RECT{sc(24), sc(50), w - sc(24), sc(72)});
    const bool results = pw.model.hit_count() > 0;
    text_line(dc, status_line(), pw.small_font, results ? ACCENT : TEXT_SECONDARY,
              RECT{sc(24), sc(196), w - sc(24), sc(218)});
    text_line(dc, place_line(), pw.small_font, TEXT_SECONDARY, RECT{sc(24), sc(218), w - sc(24), sc(240)},
              DT_LEFT | DT_PATH_ELLIPSIS);
    text_line(dc, L"点击结果打开图纸并定位 · 查找中按 Esc 停止", pw.small_font, TEXT_SECONDARY,
              RECT{sc(24), h - sc(34), w - sc(24), h - sc(10)});
    EndPaint(window, &ps);
}

void paint_row(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    fill(dc, item.rcItem, BACKGROUND);
    // A list box asks for item -1 when it has no rows but needs its focus drawn. The range check
    // also covers a paint request that arrives while the count and the model differ.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= pw.model.rows().size()) return;
    const ProjectRow& row = pw.model.rows()[item.itemID];
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const int l = item.rcItem.left + 1;
    const int t = item.rcItem.top + 2;
    const int r = item.rcItem.right - 1;
    const int b = item.rcItem.bottom - 2;
    const std::wstring text = pw.model.row_text(item.itemID);
    const std::wstring detail = pw.model.row_detail(item.itemID);
    // The left indent shows the level: 12 for a drawing, 24 for a layout, 36 for a hit. Drawings
    // and hits have two text lines, layouts one centred line.
    switch (row.kind) {
        case ProjectRowKind::Drawing: {
            const bool failed = pw.model.drawings()[row.drawing].failed;
            fill_rounded_chip(dc, RECT{l, t, r, b}, selected ? RGB(22, 58, 77) : PANEL,
                              selected ? ACCENT : BORDER, 8);
            text_line(dc, text, pw.body_font, failed ? RGB(240, 128, 128) : TEXT_PRIMARY,
                      RECT{l + sc(12), t + sc(2), r - sc(12), t + sc(22)});
            text_line(dc, detail, pw.small_font, TEXT_SECONDARY,
                      RECT{l + sc(12), t + sc(22), r - sc(12), b - sc(2)});
            break;
        }
        case ProjectRowKind::Layout:
            if (selected) fill_rounded_chip(dc, RECT{l, t, r, b}, RGB(22, 58, 77), ACCENT, 8);
            text_line(dc, text, pw.small_font, ACCENT, RECT{l + sc(24), t, r - sc(12), b});
            break;
        case ProjectRowKind::Hit:
            if (selected) fill_rounded_chip(dc, RECT{l, t, r, b}, RGB(22, 58, 77), ACCENT, 8);
            text_line(dc, text, pw.body_font, TEXT_PRIMARY,
                      RECT{l + sc(36), t + sc(2), r - sc(12), t + sc(22)});
            text_line(dc, detail, pw.small_font, TEXT_SECONDARY,
                      RECT{l + sc(36), t + sc(22), r - sc(12), b - sc(2)});
            break;
    }
}

// Gives each child control the window's own keys: Esc stops or hides, Enter in the query box
// starts a search, and Tab moves the focus.
LRESULT CALLBACK control_subclass_proc(HWND c, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                       DWORD_PTR) {
    switch (message) {
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                on_escape();
                return 0;
            }
            if (wparam == VK_RETURN && c == pw.query_edit) {
                start_search();
                return 0;
            }
            if (wparam == VK_TAB && pw.window != nullptr) {
                // The high bit of GetKeyState tells whether Shift is held, which reverses the
                // direction. The walk depends on the WS_TABSTOP style set in create_child.
                const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                if (HWND next = GetNextDlgTabItem(pw.window, c, back ? TRUE : FALSE)) SetFocus(next);
                return 0;
            }
            break;
        case WM_CHAR:
            // The key press handled above also produces a character message. Letting it through
            // would make the single-line edit box beep.
            if (wparam == VK_ESCAPE || wparam == VK_TAB || (wparam == VK_RETURN && c == pw.query_edit))
                return 0;
            break;
        case WM_NCDESTROY:
            // The subclass must be taken off before the control is gone; the message still goes on
            // to DefSubclassProc below.
            RemoveWindowSubclass(c, control_subclass_proc, PROJECT_SUBCLASS_ID);
            break;
        default:
            break;
    }
    return DefSubclassProc(c, message, wparam, lparam);
}

// Creates a child at size zero, to be placed by layout_window. It needs pw.window to be set
// already, since that is the parent, and for a child window the menu argument carries the control
// id.
HWND create_child(const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | style, 0, 0,
                             0, 0, pw.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), pw.instance,
                             nullptr);
    if (c != nullptr) SetWindowSubclass(c, control_subclass_proc, PROJECT_SUBCLASS_ID, 0);
    return c;
}

void place(int id, int x, int y, int width, int height) {
    if (HWND c = control(id)) SetWindowPos(c, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Places the children from the client size. At 96 dpi and 800 wide the margin is 24 and cw is 752,
// so the query box runs from 164 to 686 and the run button starts at 696. The lower bounds keep
// widths and heights from going negative in a very small window.
void layout_window() {
    if (pw.window == nullptr) return;
    RECT client;
    GetClientRect(pw.window, &client);
    const int w = client.right;
    const int h = client.bottom;
    const int m = sc(24);
    const int cw = std::max(w - 2 * m, sc(300));
    place(CONTROL_PROJECT_CLOSE, w - sc(54), sc(12), sc(42), sc(34));
    // The height of a drop-down combo box includes its opened list, hence 240 for a control that
    // looks one line high. The same goes for the category box.
    place(CONTROL_PROJECT_SCOPE, m, sc(82), cw - sc(120), sc(240));
    place(CONTROL_PROJECT_FOLDER, m + cw - sc(110), sc(80), sc(110), sc(30));
    place(CONTROL_PROJECT_SUBFOLDERS, m, sc(118), sc(180), sc(24));
    place(CONTROL_PROJECT_FUZZY, m + sc(190), sc(118), sc(200), sc(24));
    place(CONTROL_PROJECT_CATEGORY, m, sc(154), sc(130), sc(240));
    place(CONTROL_PROJECT_QUERY, m + sc(140), sc(155), std::max(cw - sc(140) - sc(90), sc(80)), sc(26));
    place(CONTROL_PROJECT_RUN, m + cw - sc(80), sc(152), sc(80), sc(32));
    // The list ends 40 above the bottom edge: in a client area 500 high at 96 dpi it is 214 high
    // and ends at 460, and the hint line starts at 466.
    place(CONTROL_PROJECT_RESULTS, m, sc(246), cw, std::max(h - sc(246) - sc(40), sc(60)));
    invalidate_all();
}

// Makes the three fonts for the current dpi and hands the body font to the children. Called at
// creation and again after a dpi change, so pw.dpi must be up to date first.
void rebuild_fonts() {
    for (HFONT* f : {&pw.body_font, &pw.title_font, &pw.small_font}) {
        if (*f != nullptr) DeleteObject(*f);
        *f = nullptr;
    }
    const auto font = [](int size, int weight) {
        // A negative height asks for the character height without internal leading, so size 14 at
        // 144 dpi becomes -21.
        return CreateFontW(-sc(size), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei");
    };
    pw.body_font = font(14, 400);
    pw.title_font = font(23, 600);
    pw.small_font = font(12, 400);
    if (pw.window != nullptr) {
        // Relies on the control ids from scope to close being consecutive numbers; an id without a
        // control is skipped.
        for (int id = CONTROL_PROJECT_SCOPE; id <= CONTROL_PROJECT_CLOSE; ++id) {
            if (HWND c = control(id))
                SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(pw.body_font), TRUE);
        }
    }
    // WM_MEASUREITEM is sent only when a fixed-height list is created, so a later dpi change has
    // to set the row height here.
    if (pw.result_list != nullptr) SendMessageW(pw.result_list, LB_SETITEMHEIGHT, 0, sc(44));
}

void on_create(HWND window) {
    // Set first, because create_child and control() use it and CreateWindowExW has not yet
    // returned to its caller at this point.
    pw.window = window;
    pw.dpi = std::max<UINT>(GetDpiForWindow(window), 96);
    pw.window_brush = CreateSolidBrush(BACKGROUND);
    pw.panel_brush = CreateSolidBrush(PANEL);
    pw.scope_combo = create_child(L"COMBOBOX", L"", CBS_DROPDOWNLIST, CONTROL_PROJECT_SCOPE);
    for (const wchar_t* item : PROJECT_SCOPE_LABELS)
        SendMessageW(pw.scope_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(pw.scope_combo, CB_SETCURSEL, 0, 0);
    create_child(L"BUTTON", L"选择文件夹…", BS_PUSHBUTTON, CONTROL_PROJECT_FOLDER);
    create_child(L"BUTTON", L"包括子文件夹", BS_AUTOCHECKBOX, CONTROL_PROJECT_SUBFOLDERS);
    create_child(L"BUTTON", L"模糊查询（精确结果优先）", BS_AUTOCHECKBOX, CONTROL_PROJECT_FUZZY);
    pw.category_combo = create_child(L"COMBOBOX", L"", CBS_DROPDOWNLIST, CONTROL_PROJECT_CATEGORY);
    for (const wchar_t* item : SEARCH_CATEGORY_LABELS)
        SendMessageW(pw.category_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(pw.category_combo, CB_SETCURSEL, 2, 0);
    pw.query_edit = create_child(L"EDIT", L"", ES_AUTOHSCROLL, CONTROL_PROJECT_QUERY);
    SendMessageW(pw.query_edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"输入线号或关键字"));
    // The same limit is used when start_search reads the text, so the keyword is not cut there.
    SendMessageW(pw.query_edit, EM_LIMITTEXT, QUERY_TEXT_LIMIT, 0);
    create_child(L"BUTTON", L"查找", BS_PUSHBUTTON, CONTROL_PROJECT_RUN);
    // LBS_NODATA is what allows LB_SETCOUNT in refresh_list, and it requires a fixed-height
    // owner-drawn list without stored strings.
    pw.result_list = create_child(
        L"LISTBOX", L"", WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOINTEGRALHEIGHT,
        CONTROL_PROJECT_RESULTS);
    create_child(L"BUTTON", L"×", BS_PUSHBUTTON, CONTROL_PROJECT_CLOSE);
    use_own_window_frame(window);
    // Fonts come first, then positions, then the enabled states; all three steps need the children
    // created above.
    rebuild_fonts();
    layout_window();
    update_controls();
}

void on_destroy() {
    KillTimer(pw.window, PROJECT_PROGRESS_TIMER);
    // Goes through the members' addresses so that each one is also set to null, which lets
    // rebuild_fonts or a second pass skip what has been deleted.
    for (HGDIOBJ* o :
         {reinterpret_cast<HGDIOBJ*>(&pw.body_font), reinterpret_cast<HGDIOBJ*>(&pw.title_font),
          reinterpret_cast<HGDIOBJ*>(&pw.small_font), reinterpret_cast<HGDIOBJ*>(&pw.window_brush),
          reinterpret_cast<HGDIOBJ*>(&pw.panel_brush)}) {
        if (*o != nullptr) DeleteObject(*o);
        *o = nullptr;
    }
    // The children are destroyed along with their parent, so their handles are cleared too and the
    // null checks elsewhere turn later calls into no-ops.
    pw.window = pw.scope_combo = pw.category_combo = pw.query_edit = pw.result_list = nullptr;
}

void on_command(int id, int code) {
    switch (id) {
        case CONTROL_PROJECT_RUN:
            if (code == BN_CLICKED) {
                // One button serves both ways, and the flow decides whether a click starts or
                // stops.
                if (pw.flow.running())
                    cancel_search();
                else
                    start_search();
            }
            break;
        case CONTROL_PROJECT_CLOSE:
            if (code == BN_CLICKED) hide_window();
            break;
        case CONTROL_PROJECT_FOLDER:
            if (code == BN_CLICKED) choose_folder();
            break;
        case CONTROL_PROJECT_SCOPE:
            if (code == CBN_SELCHANGE) {
                // Picking the other-folder scope asks for a folder the first time only. If the
                // dialog is cancelled the scope stays selected, and place_line shows that no
                // folder is chosen.
                if (selected_scope() == ProjectScope::OtherFolder && pw.chosen_folder.empty())
                    choose_folder();
                update_controls();
            }
            break;
        case CONTROL_PROJECT_CATEGORY:
            if (code == CBN_SELCHANGE) update_controls();
            break;
        case CONTROL_PROJECT_RESULTS:
            // The arrow keys cause LBN_SELCHANGE as well, so moving through the list by keyboard
            // acts on rows just as a click does.
            if (code == LBN_SELCHANGE || code == LBN_DBLCLK)
                choose_row(SendMessageW(pw.result_list, LB_GETCURSEL, 0, 0));
            break;
        default:
            break;
    }
}

LRESULT CALLBACK project_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            on_create(window);
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        // Returning 0 here makes the client area cover the whole window, and no standard frame is
        // drawn. The caption is painted by paint_window, and WM_NCHITTEST supplies moving and
        // sizing.
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
            return 0;
        // Erasing is reported as done because paint_window fills the whole client area. For
        // WM_NCACTIVATE, 1 lets the activation change go ahead without the default title bar
        // drawing.
        case WM_ERASEBKGND:
        case WM_NCACTIVATE:
            return 1;
        case WM_SIZE:
            layout_window();
            return 0;
        case WM_PAINT:
            paint_window(window);
            return 0;
        // Can arrive before WM_CREATE, which is why create_project_search_window sets pw.dpi
        // before creating the window.
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize.x = sc(440);
            info->ptMinTrackSize.y = sc(420);
            return 0;
        }
        // Sent while the list box is being created, before rebuild_fonts can set the row height.
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            if (item->CtlType == ODT_LISTBOX) {
                item->itemHeight = static_cast<UINT>(sc(44));
                return 1;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (item->CtlType == ODT_LISTBOX) {
                paint_row(*item);
                return 1;
            }
            break;
        }
        case WM_NCHITTEST:
            return search_frame_hit_test(window, lparam, pw.dpi);
        // Closing only hides the window, so the results and a running search remain for the next
        // time it is shown.
        case WM_CLOSE:
            hide_window();
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                on_escape();
                return 0;
            }
            break;
        case WM_COMMAND:
            on_command(LOWORD(wparam), HIWORD(wparam));
            return 0;
        case WM_TIMER:
            if (wparam == PROJECT_PROGRESS_TIMER) {
                drain();
                return 0;
            }
            break;
        case WM_PROJECT_PUBLISHED:
            drain();
            return 0;
        // The returned brushes stay owned by pw and are reused on each call; Windows does not
        // delete them.
        case WM_CTLCOLOREDIT:
            SetTextColor(reinterpret_cast<HDC>(wparam), TEXT_PRIMARY);
            SetBkColor(reinterpret_cast<HDC>(wparam), PANEL);
            return reinterpret_cast<LRESULT>(pw.panel_brush);
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            SetTextColor(reinterpret_cast<HDC>(wparam), TEXT_PRIMARY);
            SetBkColor(reinterpret_cast<HDC>(wparam), BACKGROUND);
            return reinterpret_cast<LRESULT>(pw.window_brush);
        // The new dpi is stored first since the fonts and positions are scaled from it. The
        // rectangle in lparam is the one Windows suggests for the new scale. layout_window is
        // called outright because WM_SIZE does not come when the size stays the same.
        case WM_DPICHANGED: {
            pw.dpi = HIWORD(wparam);
            rebuild_fonts();
            const RECT* r = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            layout_window();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

const char* phase_name(ProjectPhase phase) {
    switch (phase) {
        case ProjectPhase::Idle:
            return "idle";
        case ProjectPhase::Running:
            return "running";
        case ProjectPhase::Done:
            return "done";
        case ProjectPhase::Cancelled:
            return "cancelled";
        case ProjectPhase::Failed:
            return "failed";
    }
    return "idle";
}

}  // namespace

// Calling it again with the window in place only refreshes the stored values and returns true.
// Success is judged by pw.window, which on_create sets during creation, and not by a return value.
bool create_project_search_window(HINSTANCE instance, HWND owner, std::int32_t dpi) {
    pw.instance = instance;
    pw.owner = owner;
    pw.dpi = static_cast<std::uint32_t>(std::max(dpi, 96));
    if (pw.window != nullptr) return true;
    // Where the drawing search opens, so that the two never stand side by side off screen.
    create_search_frame_window(instance, owner, pw.dpi, PROJECT_CLASS, project_window_proc,
                               L"在文件夹中查找 · Quarnel");
    return pw.window != nullptr;
}

HWND project_search_window_handle() {
    return pw.window;
}

// Shows the window with the keyword selected, so typing replaces it at once. Results of an earlier
// search are left as they were.
void show_project_search_window() {
    if (pw.window == nullptr) return;
    // Without a drawing the folder has to be chosen.
    if (!drawing_shown() && selected_scope() != ProjectScope::OtherFolder && pw.scope_combo != nullptr)
        SendMessageW(pw.scope_combo, CB_SETCURSEL, static_cast<WPARAM>(ProjectScope::OtherFolder), 0);
    update_controls();
    ShowWindow(pw.window, SW_SHOW);
    SetForegroundWindow(pw.window);
    if (pw.query_edit != nullptr) {
        SetFocus(pw.query_edit);
        SendMessageW(pw.query_edit, EM_SETSEL, 0, -1);
    }
    report_state();
}

void hide_project_search_window() {
    if (pw.window != nullptr && IsWindowVisible(pw.window)) ShowWindow(pw.window, SW_HIDE);
}

// The search is released while the window it notifies still exists, and the pending jump is
// dropped so that a drawing installed later triggers nothing.
void destroy_project_search_window() {
    release_search();
    pw.pending.reset();
    if (pw.window != nullptr) DestroyWindow(pw.window);
    pw.window = nullptr;
}

void project_search_drawing_installed() {
    if (!pw.pending) return;
    // Taken out and reset before it is carried out, so one choice leads to one jump. If a
    // different drawing was installed meanwhile, the paths do not match and the jump is dropped.
    const ProjectJump jump = std::move(*pw.pending);
    pw.pending.reset();
    if (same_drawing_path(jump.path, app.current_drawing_path)) carry_out(jump);
}

void project_search_drawing_failed() {
    // The outcome changes only if a jump was waiting; a failed load that did not come from this
    // window leaves it as it was.
    if (pw.pending) pw.last_jump_outcome = L"open-failed";
    pw.pending.reset();
}

// Writes the window's state as a JSON object. Texts that can hold paths or drawing content go
// through json_escaped, while the fixed phase and kind names are written as they are.
std::string project_search_report() {
    ReportText r;
    r.open();
    r.key("visible");
    r.boolean(pw.window != nullptr && IsWindowVisible(pw.window) != FALSE);
    r.key("phase");
    r.string(phase_name(pw.flow.phase()));
    r.key("total");
    r.u32(pw.progress.total);
    r.key("done");
    r.u32(pw.progress.done);
    r.key("drawings");
    r.u32(static_cast<std::uint32_t>(pw.model.drawings().size()));
    r.key("drawings_with_hits");
    r.u32(pw.model.drawings_with_hits());
    r.key("failed");
    r.u32(pw.model.failed_count());
    r.key("hits");
    r.u64(pw.model.hit_count());
    r.key("status");
    r.string(json_escaped(status_line()));
    r.key("jump");
    r.string(json_escaped(pw.last_jump_outcome));
    r.key("selected_row");
    // LB_ERR is -1 as well, so a missing list and a list without a selection read the same.
    r.i32(pw.result_list != nullptr
              ? static_cast<std::int32_t>(SendMessageW(pw.result_list, LB_GETCURSEL, 0, 0))
              : -1);
    // The first 64 rows as they read: kind, text and detail.
    r.key("rows");
    r.raw("[");
    // The cap keeps the report short for large results; the totals above still count everything in
    // the model.
    for (std::size_t i = 0; i < pw.model.rows().size() && i < 64; ++i) {
        if (i != 0) r.raw(",");
        const ProjectRowKind kind = pw.model.rows()[i].kind;
        r.open();
        r.key("kind");
        r.string(kind == ProjectRowKind::Drawing  ? "drawing"
                 : kind == ProjectRowKind::Layout ? "layout"
                                                  : "hit");
        r.key("text");
        r.string(json_escaped(pw.model.row_text(i)));
        r.key("detail");
        r.string(json_escaped(pw.model.row_detail(i)));
        r.close();
    }
    r.raw("]");
    r.close();
    return r.text();
}

}  // namespace cad::desktop
