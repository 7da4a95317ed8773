/*
 * Turns a click on the canvas into a selected entity, its highlight and its property text. A click
 * picks through a snap index, stores the hit path and the drawn record ranges in entity_selection,
 * then fills the panel and asks for a redraw; the highlight is drawn later from those ranges.
 * Path, ranges and index belong to the snapshot on display, so forget_entity_selection has to run
 * before that snapshot changes or is released. The panel's text is kept apart from its window,
 * which is created when first needed.
 */
#include "desktop/properties_panel.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "desktop/app_state.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/renderer.h"
#include "desktop/measure_view.h"

namespace cad::desktop {

EntitySelection entity_selection;

namespace {

constexpr wchar_t PROPERTIES_CLASS[] = L"QuarnelViewer.Properties";
constexpr UINT_PTR PROPERTIES_EDIT_SUBCLASS = 7;
constexpr COLORREF WINDOW_COLOUR = RGB(15, 30, 49);
constexpr COLORREF TEXT_COLOUR = RGB(229, 240, 249);
// Blue reads as "selected" on both canvases and differs from the search markers' colours.
constexpr COLORREF HIGHLIGHT_COLOUR = RGB(64, 160, 255);
constexpr double HIGHLIGHT_WIDTH_MM = 0.6;
// The path of the pick: the top-level entity and at most 16 block levels below it.
constexpr std::uint32_t PICK_PATH_CAPACITY = 17;

constexpr wchar_t SELECTED_STATUS_TEXT[] = L"已选择对象 · 特性见特性面板 · Esc 取消选择";
constexpr wchar_t CLEARED_STATUS_TEXT[] = L"已取消选择";
constexpr wchar_t PICK_FAILED_STATUS_TEXT[] = L"无法建立拾取索引，请检查可用内存后重试";

// The snap index the pick reads, built for the snapshot on display at its first pick (it reads
// the whole scene, which a drawing that is only looked at never needs) and let go before that
// snapshot changes.
struct PickIndex {
    // The snapshot the index was built from, compared by address: a new snapshot at a reused
    // address would pass for the old one unless the index was released first.
    const PreviewSnapshot* snapshot = nullptr;
    PreviewSnapIndex* index = nullptr;
};
PickIndex pick;

struct PropertiesWindow {
    HWND window = nullptr;
    HWND edit = nullptr;
    HBRUSH brush = nullptr;
    // Set by the close button and the menu toggle, not by hide_properties_window; while set, a
    // selection updates the text without showing the window.
    bool hidden_by_user = false;
    std::wstring text = PROPERTIES_EMPTY_TEXT;
};
PropertiesWindow panel;

int scaled(int v) {
    return MulDiv(v, static_cast<int>(std::max<std::uint32_t>(app.current_dpi, 96)), 96);
}

// Releases the index built here; the measure tool's index is never stored in `pick`, so this
// leaves it alone.
void release_pick_index() {
    if (pick.index != nullptr) preview_release_snap_index(pick.index);
    pick = PickIndex{};
}

const PreviewSnapIndex* pick_index() {
    if (app.current_snapshot == nullptr) return nullptr;
    // The measure tool's index of the shown snapshot once its build is done; until then one of our own.
    if (measure_view.index != nullptr) return measure_view.index;
    if (pick.snapshot != app.current_snapshot) {
        // Released before the build, so a failed build leaves `pick` empty and the next click
        // tries again.
        release_pick_index();
        PreviewSnapIndex* built = nullptr;
        if (preview_build_snap_index(app.current_snapshot, &built) != 0) return nullptr;
        pick.snapshot = app.current_snapshot;
        pick.index = built;
    }
    return pick.index;
}

// The selection changed: only the composed frame is drawn again, over the scene as it is.
void redraw_highlight() {
    app.frame_dirty = true;
    if (app.canvas != nullptr) InvalidateRect(app.canvas, nullptr, FALSE);
    if (app.main_window != nullptr) InvalidateRect(app.main_window, nullptr, FALSE);
}

// Asks the core twice: the call without a buffer gives the length, the second fills the buffer. A
// length of 20 gets 21 units, one for the terminator, and the resize cuts that one off again.
std::wstring core_properties_text(const std::vector<std::uint64_t>& path) {
    const auto depth = static_cast<std::uint32_t>(path.size());
    const std::uint32_t length =
        preview_get_properties_text(app.current_snapshot, path.data(), depth, nullptr, 0);
    if (length == 0) return PROPERTIES_FAILED_TEXT;
    std::u16string units(length + 1, u'\0');
    preview_get_properties_text(app.current_snapshot, path.data(), depth,
                                reinterpret_cast<std::uint16_t*>(units.data()), length + 1);
    units.resize(length);
    return properties_panel_text(units);
}

void copy_panel_text() {
    if (panel.edit != nullptr) {
        DWORD from = 0;
        DWORD to = 0;
        SendMessageW(panel.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        // A part the user marked is copied as the edit control copies it.
        if (to > from) {
            SendMessageW(panel.edit, WM_COPY, 0, 0);
            return;
        }
    }
    copy_text_to_clipboard(panel.window, panel.text);
}

LRESULT CALLBACK properties_edit_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                      DWORD_PTR) {
    switch (message) {
        case WM_KEYDOWN:
            if (wparam == 'C' && GetKeyState(VK_CONTROL) < 0) {
                copy_panel_text();
                return 0;
            }
            if (wparam == VK_ESCAPE && app.canvas != nullptr) {
                // The canvas's Esc chain: the panel has no step of its own.
                SendMessageW(app.canvas, WM_KEYDOWN, VK_ESCAPE, 0);
                return 0;
            }
            break;
        // Key presses with Ctrl+C and Esc also arrive as the characters 0x03 and 0x1B; both end
        // here.
        case WM_CHAR:
            // Ctrl+C was copied on its key press; the edit would copy again.
            if (wparam == 0x03 || wparam == 0x1B) return 0;
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, properties_edit_proc, PROPERTIES_EDIT_SUBCLASS);
            break;
        default:
            break;
    }
    return DefSubclassProc(edit, message, wparam, lparam);
}

// Keeps a margin of 8 scaled pixels on each side: a client 340 wide at 96 dpi gives an edit 324
// wide. The bound of 1 keeps the size positive when the window is smaller than its margins.
void place_edit() {
    if (panel.window == nullptr || panel.edit == nullptr) return;
    RECT client;
    GetClientRect(panel.window, &client);
    const int m = scaled(8);
    MoveWindow(panel.edit, m, m, std::max<int>(1, client.right - 2 * m),
               std::max<int>(1, client.bottom - 2 * m), TRUE);
}

LRESULT CALLBACK properties_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            // Stored here because messages arrive before CreateWindowExW returns;
            // create_properties_window judges success by it.
            panel.window = window;
            panel.edit = CreateWindowExW(
                0, L"EDIT", panel.text.c_str(),
                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                0, 0, 1, 1, window, nullptr, app.instance, nullptr);
            // -1 makes CreateWindowExW destroy the window; WM_DESTROY then clears the handle, so
            // create_properties_window returns false.
            if (panel.edit == nullptr) return -1;
            SendMessageW(panel.edit, WM_SETFONT, reinterpret_cast<WPARAM>(app.ui_font), FALSE);
            // Labels are at most about six characters: one tab stop lines the values up.
            const int tab_stop = 72;
            SendMessageW(panel.edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab_stop));
            SetWindowSubclass(panel.edit, properties_edit_proc, PROPERTIES_EDIT_SUBCLASS, 0);
            place_edit();
            return 0;
        }
        case WM_SIZE:
            place_edit();
            return 0;
        // A read-only edit asks for its colours with WM_CTLCOLORSTATIC. The system does not free
        // the returned brush; `panel` owns it.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, TEXT_COLOUR);
            SetBkColor(dc, WINDOW_COLOUR);
            return reinterpret_cast<LRESULT>(panel.brush);
        }
        // The class has no background brush, so the margins round the edit are filled here.
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client, panel.brush);
            return TRUE;
        }
        // Hides instead of destroying, so the edit is kept and the choice holds against later
        // selections.
        case WM_CLOSE:
            panel.hidden_by_user = true;
            ShowWindow(window, SW_HIDE);
            return 0;
        case WM_DESTROY:
            panel.window = nullptr;
            panel.edit = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool create_properties_window() {
    if (panel.window != nullptr) return true;
    if (app.main_window == nullptr) return false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = properties_window_proc;
    wc.hInstance = app.instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = PROPERTIES_CLASS;
    RegisterClassExW(&wc);
    if (panel.brush == nullptr) panel.brush = CreateSolidBrush(WINDOW_COLOUR);
    RECT owner;
    GetWindowRect(app.main_window, &owner);
    const int width = scaled(340);
    // At 96 dpi a main window 500 high gives 380, one 1000 high the cap of 460, one 250 high the
    // floor of 200.
    const int height =
        std::min<int>(scaled(460), std::max<int>(scaled(200), owner.bottom - owner.top - scaled(120)));
    CreateWindowExW(WS_EX_TOOLWINDOW, PROPERTIES_CLASS, PROPERTIES_PANEL_TITLE,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, owner.right - width - scaled(28),
                    owner.top + scaled(90), width, height, app.main_window, nullptr, app.instance, nullptr);
    return panel.window != nullptr;
}

void set_panel_text(std::wstring text) {
    panel.text = std::move(text);
    if (panel.edit != nullptr) SetWindowTextW(panel.edit, panel.text.c_str());
}

}  // namespace

bool copy_text_to_clipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    bool copied = false;
    if (EmptyClipboard()) {
        // Counts the terminator, which CF_UNICODETEXT needs: three characters take 8 bytes on
        // Windows.
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* target = GlobalLock(memory)) {
                std::memcpy(target, text.c_str(), bytes);
                GlobalUnlock(memory);
                copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
            }
            // After a successful SetClipboardData the system owns the memory and it must not be
            // freed; on failure it is still ours.
            if (!copied) GlobalFree(memory);
        }
    }
    CloseClipboard();
    return copied;
}

bool select_entity_at(std::int32_t x, std::int32_t y) {
    if (!drawing_shown()) return false;
    const Camera& c = app.camera;
    const PreviewSnapIndex* index = pick_index();
    if (index == nullptr) {
        // Cleared first, because clearing a selection writes its own status text, which the
        // failure text must replace.
        clear_entity_selection();
        app.status_text = PICK_FAILED_STATUS_TEXT;
        if (app.main_window != nullptr) InvalidateRect(app.main_window, nullptr, FALSE);
        return false;
    }
    const std::vector<std::uint8_t> hidden = hidden_layer_rows(app.layer_visibility);
    std::uint64_t path[PICK_PATH_CAPACITY] = {};
    const std::int32_t depth =
        preview_pick_entity(app.current_snapshot, index, world_x_of(c, x), world_y_of(c, y),
                            pick_aperture(c.scale, app.current_dpi), hidden.data(),
                            static_cast<std::uint32_t>(hidden.size()), path, PICK_PATH_CAPACITY);
    if (depth <= 0) {
        clear_entity_selection();
        return false;
    }
    // Bounded by the array: a depth of 3 copies three handles, one above 17 just the 17 there are.
    entity_selection.path.assign(path, path + std::min<std::uint32_t>(depth, PICK_PATH_CAPACITY));
    PreviewEntityRecords records{};
    // The selection stands without its records: the panel still shows the text, and the reset
    // keeps anything half filled from the highlight.
    if (preview_get_entity_records(app.current_snapshot, path[0], &records) != 1)
        records = PreviewEntityRecords{};
    entity_selection.records = records;
    set_panel_text(core_properties_text(entity_selection.path));
    // Shown without activation, so the keyboard focus stays where it was.
    if (!panel.hidden_by_user && create_properties_window()) ShowWindow(panel.window, SW_SHOWNOACTIVATE);
    app.status_text = SELECTED_STATUS_TEXT;
    redraw_highlight();
    return true;
}

bool entity_selected() {
    return !entity_selection.empty();
}

void clear_entity_selection() {
    // With nothing selected, a status text set by something else must not be overwritten, and no
    // redraw is needed.
    if (entity_selection.empty()) return;
    entity_selection = EntitySelection{};
    set_panel_text(PROPERTIES_EMPTY_TEXT);
    app.status_text = CLEARED_STATUS_TEXT;
    redraw_highlight();
}

// Unlike clear_entity_selection it asks for no redraw, and it does its work without a selection
// too, since a click that hit nothing can still have built an index.
void forget_entity_selection() {
    // The drawing or layout that comes says what it is in the status line.
    entity_selection = EntitySelection{};
    set_panel_text(PROPERTIES_EMPTY_TEXT);
    release_pick_index();
}

// Draws the selected records a second time with the scene's own drawing functions, limited to the
// index lists, so the highlight uses the same camera and layer visibility as the scene.
void draw_selection_highlight(HDC dc) {
    if (entity_selection.empty() || !drawing_shown()) return;
    const SceneSource& scene = app.current_scene;
    const Camera& c = app.camera;
    const PreviewEntityRecords& r = entity_selection.records;
    RenderOptions options;
    options.layer_visibility = app.layer_visibility;
    options.dpi = app.current_dpi;
    options.ink = [](const InkRecord&, std::uint32_t, std::int32_t) {
        return InkPen{HIGHLIGHT_COLOUR, HIGHLIGHT_WIDTH_MM};
    };
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    if (app.ui_font != nullptr) SelectObject(dc, app.ui_font);
    draw_scene_fills(dc, c, scene, selection_record_indexes(r.first_fill, r.fill_count, scene.fills.size()),
                     options);
    draw_scene_segments(dc, c, scene,
                        selection_record_indexes(r.first_segment, r.segment_count, scene.segments.size()),
                        options);
    draw_scene_curves(dc, c, scene, app.curve_pieces,
                      selection_record_indexes(r.first_curve, r.curve_count, scene.curves.size()), options);
    draw_scene_texts(dc, c, scene, app.text_boxes,
                     selection_record_indexes(r.first_text, r.text_count, scene.texts.size()), options);
    RestoreDC(dc, saved);
}

void toggle_properties_window() {
    if (properties_window_visible()) {
        panel.hidden_by_user = true;
        ShowWindow(panel.window, SW_HIDE);
        return;
    }
    // Showing the panel from the menu lifts an earlier choice to hide it, so later selections show
    // it again.
    panel.hidden_by_user = false;
    if (create_properties_window()) ShowWindow(panel.window, SW_SHOW);
}

bool properties_window_visible() {
    return panel.window != nullptr && IsWindowVisible(panel.window);
}

void hide_properties_window() {
    if (panel.window != nullptr) ShowWindow(panel.window, SW_HIDE);
}

void destroy_properties_window() {
    // The window goes before the brush it paints with. The forget at the end then finds no edit
    // control and just resets the stored text, the selection and the index.
    if (panel.window != nullptr) DestroyWindow(panel.window);
    panel.window = nullptr;
    panel.edit = nullptr;
    if (panel.brush != nullptr) DeleteObject(panel.brush);
    panel.brush = nullptr;
    panel.hidden_by_user = false;
    forget_entity_selection();
}

HWND properties_window_handle() {
    return panel.window;
}

const std::wstring& properties_window_text() {
    return panel.text;
}

}  // namespace cad::desktop
