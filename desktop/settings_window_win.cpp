/*
 * Runs a frameless popup that edits display settings, snap kinds, two folder fields and the search
 * index. settings_ui holds the window, its GDI objects and the two numeric values; folders and
 * snap kinds come from app.display_settings. The owner, instance and callbacks must be in
 * settings_ui before show_settings_window, which creates the window on first use and later only
 * shows it again. A changed number is clamped, handed to the callback and written back to the
 * controls, with the syncing flag keeping that write from being taken as input. Painting and child
 * layout compute their positions separately from the same panel functions, so the two must change
 * together.
 */
#include "desktop/settings_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "desktop/app_state.h"
#include "desktop/display_ini.h"
#include "desktop/icons.h"
#include "desktop/measure_tool.h"
#include "desktop/project_search_window.h"

namespace cad::desktop {

// The single instance behind every function here, so only one settings window can exist at a time.
// Its values outlive the window and are used again when the window is created anew.
SettingsWindow settings_ui;

namespace {

constexpr wchar_t SETTINGS_CLASS[] = L"QuarnelViewer.Settings";
constexpr COLORREF WINDOW_COLOUR = RGB(15, 30, 49);
// Also returned as the background of the edit fields, so they blend into the panels they sit on.
constexpr COLORREF PANEL_COLOUR = RGB(21, 40, 62);
constexpr COLORREF BORDER_COLOUR = RGB(44, 65, 86);
constexpr COLORREF TEXT_COLOUR = RGB(229, 240, 249);
constexpr COLORREF SECONDARY_COLOUR = RGB(156, 178, 200);
constexpr COLORREF ACCENT_COLOUR = RGB(61, 212, 224);

// Scales a length given at 96 dpi to the window's dpi, rounding to nearest: at 144 dpi, sc(24) is
// 36. Results depend on settings_ui.dpi, which must be set before anything is measured.
int sc(int v) {
    return MulDiv(v, settings_ui.dpi, 96);
}

// Gives null when the window or the child does not exist, which is why callers that may run
// without either test the result.
HWND control(int id) {
    return settings_ui.window != nullptr ? GetDlgItem(settings_ui.window, id) : nullptr;
}

// Tells the host that something about the window changed. Call it last, once settings_ui holds its
// final values, because the callback may look at them.
void state_changed() {
    if (settings_ui.settings_state_callback != nullptr) settings_ui.settings_state_callback();
}

// Hiding keeps the window, its children and its fonts alive, so the next show only has to refresh
// the values.
void hide_and_report() {
    if (settings_ui.window != nullptr) ShowWindow(settings_ui.window, SW_HIDE);
    state_changed();
}

HFONT make_font(const wchar_t* face, int size, int weight) {
    // The negative height asks GDI for a character height rather than a cell height, which would
    // include internal leading and give smaller letters.
    return CreateFontW(-sc(size), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

void delete_fonts() {
    // Each handle is cleared after deletion, so this can run again, or run before any font exists,
    // without deleting twice.
    for (HFONT* f : {&settings_ui.label_font, &settings_ui.title_font, &settings_ui.small_font,
                     &settings_ui.number_font}) {
        if (*f != nullptr) DeleteObject(*f);
        *f = nullptr;
    }
}

// The result is in screen coordinates and leaves out the taskbar. The nearest-monitor flag gives a
// monitor even when the window lies outside all of them.
RECT work_area_near(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// Below the two rows, the panels of the snap kinds, of the reference folders, of the plot-style folder
// and of the project search index (124, 66, 66 and 58 high with their gaps).
std::int32_t row_height(int client_height) {
    // At 96 dpi a client height of 726 leaves 726 - 504 = 222, so each row is 111 high. The second
    // row then ends at 96 + 111 + 20 + 111 = 338, 12 above the snap panel's top at 726 - 376 =
    // 350. Below a height of 708 the minimum of 102 applies.
    return std::max(sc(102), (client_height - sc(190) - sc(58) - 2 * sc(66) - sc(124)) / 2);
}

// This panel and the three below it are measured up from the bottom edge, each 12 units from the
// next, while the two rows are measured down from the top. Changing one panel's height means
// moving those above it and adjusting row_height.
RECT snap_panel(int w, int h) {
    return RECT{sc(24), h - sc(376), w - sc(24), h - sc(264)};
}

std::uint32_t snap_kind_of_control(int id) {
    // Control 510 gives bit 0 (value 1) and control 518 gives bit 8 (value 256). The id must lie
    // in the snap range, otherwise the shift count is meaningless.
    return 1u << (id - CONTROL_SETTINGS_SNAP_FIRST);
}

RECT index_panel(int w, int h) {
    return RECT{sc(24), h - sc(120), w - sc(24), h - sc(66)};
}

RECT folder_panel(int w, int h) {
    return RECT{sc(24), h - sc(186), w - sc(24), h - sc(132)};
}

RECT reference_panel(int w, int h) {
    return RECT{sc(24), h - sc(252), w - sc(24), h - sc(198)};
}

// Only updates the text. The caller has to invalidate the window for it to appear, as clear_index
// does itself and show_settings_window does through sync_settings_controls.
void read_index_size() {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
    settings_ui.index_text = preview_project_index_get_size(&bytes, &entries) == PREVIEW_OK
                                 ? index_size_text(bytes, entries)
                                 : std::wstring(L"查找索引大小无法读取");
}

void clear_index() {
    const bool cleared = preview_project_index_clear() == PREVIEW_OK;
    // The size is read again even after a failed clear, so the text shows what is really left, and
    // the failure note is then appended to it.
    read_index_size();
    if (!cleared) settings_ui.index_text += L" · 清空失败";
    if (settings_ui.window != nullptr) InvalidateRect(settings_ui.window, nullptr, FALSE);
}

// Passing extra replaces the default ellipsis flag instead of adding to it, so the right-aligned
// labels are drawn without an ellipsis. DT_NOPREFIX keeps an ampersand in the text literal.
void draw_text(HDC dc, const wchar_t* text, RECT r, HFONT font, COLORREF colour,
               UINT extra = DT_END_ELLIPSIS) {
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | extra);
    SelectObject(dc, old);
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right;
    const int h = client.bottom;
    // The whole client area has to be filled here, since WM_ERASEBKGND reports the background as
    // done without drawing it.
    fill_rect_solid(dc, client, WINDOW_COLOUR);
    SetBkMode(dc, TRANSPARENT);
    draw_text(dc, L"显示设置", {sc(24), sc(20), w - sc(75), sc(52)}, settings_ui.title_font, TEXT_COLOUR);
    draw_text(dc, L"调整亮显线宽和小旗大小", {sc(24), sc(54), w - sc(24), sc(78)}, settings_ui.small_font,
              SECONDARY_COLOUR);
    const int rh = row_height(h);
    for (int i = 0; i < 2; ++i) {
        // The same formula places the sliders and number fields in layout_settings_window; if only
        // one of them changes, the controls drift off their panels.
        const int t = sc(96) + i * (rh + sc(20));
        fill_rounded_panel(dc, RECT{sc(24), t, w - sc(24), t + rh}, PANEL_COLOUR, BORDER_COLOUR, sc(12));
        draw_text(dc, i == 0 ? L"亮显线宽" : L"小旗大小", {sc(40), t + sc(11), w - sc(132), t + sc(37)},
                  settings_ui.label_font, TEXT_COLOUR);
        draw_text(dc, i == 0 ? L"px" : L"%", {w - sc(57), t + sc(12), w - sc(35), t + sc(37)},
                  settings_ui.small_font, SECONDARY_COLOUR);
        draw_text(dc, i == 0 ? L"1 px" : L"50%", {sc(44), t + sc(79), sc(100), t + sc(98)},
                  settings_ui.small_font, SECONDARY_COLOUR);
        draw_text(dc, i == 0 ? L"30 px" : L"180%", {w - sc(100), t + sc(79), w - sc(40), t + sc(98)},
                  settings_ui.small_font, SECONDARY_COLOUR, DT_RIGHT);
    }
    const RECT snaps = snap_panel(w, h);
    fill_rounded_panel(dc, snaps, PANEL_COLOUR, BORDER_COLOUR, sc(12));
    draw_text(dc, L"测量时的对象捕捉（F9 开关）",
              {snaps.left + sc(16), snaps.top + sc(6), snaps.right - sc(16), snaps.top + sc(30)},
              settings_ui.label_font, TEXT_COLOUR);
    const RECT folder = folder_panel(w, h);
    fill_rounded_panel(dc, folder, PANEL_COLOUR, BORDER_COLOUR, sc(12));
    draw_text(dc, L"打印样式表文件夹",
              {folder.left + sc(16), folder.top, folder.left + sc(150), folder.bottom},
              settings_ui.label_font, TEXT_COLOUR);
    const RECT references = reference_panel(w, h);
    fill_rounded_panel(dc, references, PANEL_COLOUR, BORDER_COLOUR, sc(12));
    draw_text(dc, L"参照搜索路径",
              {references.left + sc(16), references.top, references.left + sc(150), references.bottom},
              settings_ui.label_font, TEXT_COLOUR);
    const RECT index = index_panel(w, h);
    fill_rounded_panel(dc, index, PANEL_COLOUR, BORDER_COLOUR, sc(12));
    draw_text(dc, settings_ui.index_text.c_str(),
              {index.left + sc(16), index.top, index.right - sc(104), index.bottom}, settings_ui.small_font,
              TEXT_COLOUR);
    // The status line reflects the result of the last save, so persist_succeeded must be set
    // before the repaint that follows a change.
    draw_text(dc, settings_window_status_line(settings_ui.persist_succeeded),
              {sc(24), h - sc(48), w - sc(76), h - sc(20)}, settings_ui.small_font, SECONDARY_COLOUR);
    EndPaint(window, &ps);
}

// Draws both owner-drawn buttons: a cross for the close button and a curved arrow for any other
// id. Owner-drawn buttons get no system drawing, so the background, pressed state and focus mark
// are all handled here.
void draw_button(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    fill_rect_solid(dc, r, WINDOW_COLOUR);
    if ((item.itemState & ODS_SELECTED) != 0) fill_rounded_panel(dc, r, PANEL_COLOUR, BORDER_COLOUR, sc(8));
    HPEN pen = CreatePen(PS_SOLID, sc(2), TEXT_COLOUR);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    if (item.CtlID == CONTROL_SETTINGS_CLOSE) {
        MoveToEx(dc, cx - sc(5), cy - sc(5), nullptr);
        LineTo(dc, cx + sc(5), cy + sc(5));
        MoveToEx(dc, cx + sc(5), cy - sc(5), nullptr);
        LineTo(dc, cx - sc(5), cy + sc(5));
    } else {
        // GDI arcs run counterclockwise by default, so this one goes from its right end over the
        // top to its left end. The two lines after it form the arrowhead's corner at the left.
        Arc(dc, cx - sc(7), cy - sc(7), cx + sc(7), cy + sc(7), cx + sc(6), cy - sc(4), cx - sc(6),
            cy - sc(4));
        MoveToEx(dc, cx - sc(6), cy - sc(8), nullptr);
        LineTo(dc, cx - sc(6), cy - sc(3));
        LineTo(dc, cx - sc(1), cy - sc(3));
    }
    // The old objects go back before the pen is deleted, because GDI does not delete a pen that is
    // still selected into a device context.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    if ((item.itemState & ODS_FOCUS) != 0) {
        InflateRect(&r, -4, -4);
        DrawFocusRect(dc, &r);
    }
}

LRESULT draw_slider(NMCUSTOMDRAW& draw) {
    // Custom drawing comes in stages: the slider must be told here that per-item notifications are
    // wanted, or the channel and thumb stages below would never arrive.
    if (draw.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    const int saved = SaveDC(draw.hdc);
    const RECT r = draw.rc;
    const int cy = (r.top + r.bottom) / 2;
    if (draw.dwItemSpec == TBCD_CHANNEL) {
        fill_rounded_panel(draw.hdc, RECT{r.left, cy - 3, r.right, cy + 3}, BORDER_COLOUR, BORDER_COLOUR, 6);
        const bool route = draw.hdr.idFrom == CONTROL_ROUTE_WIDTH_SLIDER;
        // These limits must equal the ranges set in on_create, since the filled length is worked
        // out from them. With a 290 pixel channel and a width of 10, the fill is 290 * (10 - 1) /
        // (30 - 1) = 90 pixels. At the minimum it is 0 and nothing is drawn.
        const int lo = route ? 1 : 50;
        const int hi = route ? 30 : 180;
        const int pos = static_cast<int>(SendMessageW(draw.hdr.hwndFrom, TBM_GETPOS, 0, 0));
        const int filled = MulDiv(r.right - r.left, pos - lo, hi - lo);
        if (filled > 0)
            fill_rounded_panel(draw.hdc, RECT{r.left, cy - 3, r.left + filled, cy + 3}, ACCENT_COLOUR,
                               ACCENT_COLOUR, 6);
    } else if (draw.dwItemSpec == TBCD_THUMB) {
        const int cx = (r.left + r.right) / 2;
        HBRUSH brush = CreateSolidBrush(ACCENT_COLOUR);
        HPEN pen = CreatePen(PS_SOLID, sc(2), TEXT_COLOUR);
        SelectObject(draw.hdc, brush);
        SelectObject(draw.hdc, pen);
        Ellipse(draw.hdc, cx - 7, cy - 7, cx + 7, cy + 7);
        // Restoring the saved state deselects the brush and pen, which has to happen before they
        // can be deleted. CDRF_SKIPDEFAULT then keeps the slider from drawing its own thumb on
        // top.
        RestoreDC(draw.hdc, saved);
        DeleteObject(brush);
        DeleteObject(pen);
        return CDRF_SKIPDEFAULT;
    }
    RestoreDC(draw.hdc, saved);
    return CDRF_SKIPDEFAULT;
}

// Shared by the two number fields and the two folder fields. It adds Enter to commit and Esc to
// hide, and passes the rest to the standard edit control.
LRESULT CALLBACK settings_edit_subclass_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                             UINT_PTR subclass_id, DWORD_PTR) {
    if (message == WM_KEYDOWN && wparam == VK_RETURN) {
        if (GetDlgCtrlID(edit) == CONTROL_SETTINGS_PLOT_STYLE_FOLDER)
            commit_plot_style_folder();
        else if (GetDlgCtrlID(edit) == CONTROL_SETTINGS_REFERENCE_FOLDERS)
            commit_reference_folders();
        else
            parse_settings_edits();
        // Moving the focus away makes the field send EN_KILLFOCUS, so the window procedure runs
        // the same commit a second time. The commit functions therefore have to tolerate being
        // repeated with unchanged text.
        if (settings_ui.window != nullptr) SetFocus(settings_ui.window);
        return 0;
    }
    if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
        hide_and_report();
        return 0;
    }
    // The key press is followed by a separate character message; a single-line edit would beep on
    // it if it were let through.
    if (message == WM_CHAR && (wparam == VK_RETURN || wparam == VK_ESCAPE)) return 0;
    // This is the last message the field receives, and a subclass has to be removed before its
    // window is gone.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, settings_edit_subclass_proc, subclass_id);
    return DefSubclassProc(edit, message, wparam, lparam);
}

void on_create(HWND window) {
    // Set before anything else because control(), and with it the fonts, sync and layout calls
    // below, finds the children through this handle, while CreateWindowExW has not yet returned
    // it.
    settings_ui.window = window;
    app.settings_window = window;
    const UINT dpi = GetDpiForWindow(window);
    settings_ui.dpi = dpi == 0 ? 96 : static_cast<std::int32_t>(dpi);
    settings_ui.window_brush = CreateSolidBrush(WINDOW_COLOUR);
    settings_ui.panel_brush = CreateSolidBrush(PANEL_COLOUR);
    // Children start with zero size and position; layout_settings_window at the end of on_create
    // gives them their real place.
    const auto child = [window](const wchar_t* cls, DWORD style, int id) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), settings_ui.instance,
                               nullptr);
    };
    for (const int id : {CONTROL_ROUTE_WIDTH_SLIDER, CONTROL_MARKER_SIZE_SLIDER}) {
        HWND bar = child(TRACKBAR_CLASSW, TBS_NOTICKS | TBS_FIXEDLENGTH, id);
        const bool route = id == CONTROL_ROUTE_WIDTH_SLIDER;
        // The minimum is set without a redraw and the maximum with one, so the slider repaints
        // once with its full range. The same limits appear in draw_slider and in the labels drawn
        // by paint.
        SendMessageW(bar, TBM_SETRANGEMIN, FALSE, route ? 1 : 50);
        SendMessageW(bar, TBM_SETRANGEMAX, TRUE, route ? 30 : 180);
        SendMessageW(bar, TBM_SETPAGESIZE, 0, route ? 3 : 10);
        SendMessageW(bar, TBM_SETTHUMBLENGTH, sc(22), 0);
    }
    for (const int id : {CONTROL_ROUTE_WIDTH_EDIT, CONTROL_MARKER_SIZE_EDIT}) {
        // ES_NUMBER blocks typed non-digits but not pasted ones, so parse_settings_edits still has
        // to cope with text that is not a number.
        HWND edit = child(L"EDIT", ES_NUMBER | ES_CENTER | ES_AUTOHSCROLL, id);
        SendMessageW(edit, EM_LIMITTEXT, 3, 0);
        SetWindowSubclass(edit, settings_edit_subclass_proc, 1, 0);
    }
    if (HWND folder = child(L"EDIT", ES_AUTOHSCROLL, CONTROL_SETTINGS_PLOT_STYLE_FOLDER)) {
        SendMessageW(folder, EM_LIMITTEXT, 32767, 0);
        // TRUE keeps the hint visible while the empty field has the focus, until something is
        // typed.
        SendMessageW(folder, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"未设置：只在图纸旁查找"));
        SetWindowSubclass(folder, settings_edit_subclass_proc, 1, 0);
    }
    for (int i = 0; i < SETTINGS_SNAP_KIND_COUNT; ++i) {
        const int id = CONTROL_SETTINGS_SNAP_FIRST + i;
        if (HWND box = child(L"BUTTON", BS_AUTOCHECKBOX, id))
            SetWindowTextW(box, snap_kind_name(snap_kind_of_control(id)));
    }
    if (HWND folders = child(L"EDIT", ES_AUTOHSCROLL, CONTROL_SETTINGS_REFERENCE_FOLDERS)) {
        SendMessageW(folders, EM_LIMITTEXT, 32767, 0);
        SendMessageW(folders, EM_SETCUEBANNER, TRUE,
                     reinterpret_cast<LPARAM>(L"未设置：只在图纸旁查找 · 多个文件夹用 ; 分隔"));
        SetWindowSubclass(folders, settings_edit_subclass_proc, 1, 0);
    }
    child(L"BUTTON", BS_OWNERDRAW, CONTROL_SETTINGS_CLOSE);
    child(L"BUTTON", BS_OWNERDRAW, CONTROL_SETTINGS_DEFAULTS);
    if (HWND clear = child(L"BUTTON", BS_PUSHBUTTON, CONTROL_SETTINGS_CLEAR_INDEX))
        SetWindowTextW(clear, L"清空索引");
    // Owned by the settings window, so the system destroys it along with that window and
    // WM_DESTROY only has to clear the handle.
    settings_ui.tooltip = CreateWindowExW(
        WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, settings_ui.instance, nullptr);
    if (settings_ui.tooltip != nullptr) {
        const std::pair<int, const wchar_t*> tips[] = {{CONTROL_SETTINGS_CLOSE, L"关闭设置"},
                                                       {CONTROL_SETTINGS_DEFAULTS, L"恢复默认显示参数"}};
        for (const auto& [id, text] : tips) {
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            // With these flags uId is a window handle instead of a number, and the tooltip watches
            // that button's mouse messages itself, so none need to be relayed.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window;
            tool.uId = reinterpret_cast<UINT_PTR>(control(id));
            tool.lpszText = const_cast<wchar_t*>(text);
            SendMessageW(settings_ui.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    // Runs after the children exist, because the fonts are sent to them by message.
    create_settings_fonts();
    sync_settings_controls();
    layout_settings_window();
}

// Stands in for the frame that WM_NCCALCSIZE removes: it reports a 6 unit band along each edge as
// the resize border. Corners are decided first, so a point in both the top and left bands resizes
// diagonally.
LRESULT hit_test(HWND window, LPARAM lparam) {
    // The casts to short keep the sign: on a monitor left of or above the primary one, screen
    // coordinates are negative.
    POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    RECT r;
    GetWindowRect(window, &r);
    const int b = sc(6);
    const bool left = p.x < r.left + b;
    const bool right = p.x >= r.right - b;
    if (p.y < r.top + b) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (p.y >= r.bottom - b) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    // The top 80 units act as the title bar for dragging. A visible, enabled child there, such as
    // the close button, is left out so that it still receives its clicks.
    if (p.y < r.top + sc(80)) {
        POINT c = p;
        ScreenToClient(window, &c);
        HWND over = ChildWindowFromPointEx(window, c, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        if (over == nullptr || over == window) return HTCAPTION;
    }
    return HTCLIENT;
}

}  // namespace

// Font sizes go through sc(), so settings_ui.dpi must already hold the new value when this is
// called after a dpi change. The controls only borrow the fonts; settings_ui owns them and
// delete_fonts releases them.
void create_settings_fonts() {
    delete_fonts();
    settings_ui.label_font = make_font(L"Microsoft YaHei UI", 14, 400);
    if (HWND clear = control(CONTROL_SETTINGS_CLEAR_INDEX))
        SendMessageW(clear, WM_SETFONT, reinterpret_cast<WPARAM>(settings_ui.label_font), TRUE);
    settings_ui.title_font = make_font(L"Microsoft YaHei UI", 23, 600);
    settings_ui.small_font = make_font(L"Microsoft YaHei UI", 12, 400);
    for (const int id : {CONTROL_SETTINGS_PLOT_STYLE_FOLDER, CONTROL_SETTINGS_REFERENCE_FOLDERS}) {
        if (HWND folder = control(id))
            SendMessageW(folder, WM_SETFONT, reinterpret_cast<WPARAM>(settings_ui.small_font), TRUE);
    }
    settings_ui.number_font = make_font(L"Segoe UI", 18, 600);
    for (const int id : {CONTROL_ROUTE_WIDTH_EDIT, CONTROL_MARKER_SIZE_EDIT}) {
        if (HWND edit = control(id))
            SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(settings_ui.number_font), TRUE);
    }
}

// Runs on creation, on every resize and after a dpi change, and does nothing while there is no
// window.
void layout_settings_window() {
    if (settings_ui.window == nullptr) return;
    RECT client;
    GetClientRect(settings_ui.window, &client);
    const int w = client.right;
    const int rh = row_height(client.bottom);
    for (int i = 0; i < 2; ++i) {
        const int t = sc(96) + i * (rh + sc(20));
        // Relies on the route and marker ids being consecutive in both pairs: i = 0 gives 503 and
        // 501 for the first row, i = 1 gives 504 and 502 for the second.
        if (HWND e = control(CONTROL_ROUTE_WIDTH_EDIT + i))
            MoveWindow(e, w - sc(113), t + sc(12), sc(52), sc(25), TRUE);
        if (HWND s = control(CONTROL_ROUTE_WIDTH_SLIDER + i))
            MoveWindow(s, sc(40), t + sc(45), std::max(sc(220), w - sc(80)), sc(32), TRUE);
    }
    if (HWND c = control(CONTROL_SETTINGS_CLOSE)) MoveWindow(c, w - sc(54), sc(12), sc(36), sc(36), TRUE);
    if (HWND d = control(CONTROL_SETTINGS_DEFAULTS))
        MoveWindow(d, w - sc(60), client.bottom - sc(56), sc(36), sc(36), TRUE);
    const std::pair<int, RECT> folder_fields[] = {
        {CONTROL_SETTINGS_PLOT_STYLE_FOLDER, folder_panel(w, client.bottom)},
        {CONTROL_SETTINGS_REFERENCE_FOLDERS, reference_panel(w, client.bottom)}};
    for (const auto& [id, folder] : folder_fields) {
        // The field starts 156 units into the panel because the painted label takes the space up
        // to 150. In a 420 wide window at 96 dpi the panel is 372 wide, so the field gets 372 -
        // 172 = 200 and ends 16 short of the panel's right edge.
        if (HWND f = control(id))
            MoveWindow(f, folder.left + sc(156), folder.top + sc(15),
                       std::max<int>(sc(60), folder.right - folder.left - sc(172)), sc(24), TRUE);
    }
    const RECT snaps = snap_panel(w, client.bottom);
    const int column = (snaps.right - snaps.left - sc(32)) / 3;
    // Fills three columns row by row. At 96 dpi and a width of 420, a column is (372 - 32) / 3 =
    // 113 wide, so box 4 lands in the middle column and row, at x = 24 + 16 + 113 = 153. The last
    // row ends at 34 + 50 + 22 = 106, inside the 112 high panel.
    for (int i = 0; i < SETTINGS_SNAP_KIND_COUNT; ++i) {
        if (HWND box = control(CONTROL_SETTINGS_SNAP_FIRST + i))
            MoveWindow(box, snaps.left + sc(16) + (i % 3) * column, snaps.top + sc(34) + (i / 3) * sc(25),
                       column - sc(4), sc(22), TRUE);
    }
    if (HWND c = control(CONTROL_SETTINGS_CLEAR_INDEX)) {
        const RECT index = index_panel(w, client.bottom);
        // The button begins 96 units from the panel's right edge, and paint ends the index text at
        // 104, which leaves a gap between them.
        MoveWindow(c, index.right - sc(96), index.top + sc(11), sc(84), sc(32), TRUE);
    }
    InvalidateRect(settings_ui.window, nullptr, FALSE);
}

// Writes the stored values into the controls, replacing any text in the fields that has not been
// committed yet.
void sync_settings_controls() {
    if (settings_ui.window == nullptr) return;
    // While this is set, the slider, snap box and field handlers ignore what they receive, so
    // filling the controls cannot come back as a change by the user.
    settings_ui.syncing = true;
    SendMessageW(control(CONTROL_ROUTE_WIDTH_SLIDER), TBM_SETPOS, TRUE, settings_ui.route_line_width);
    SendMessageW(control(CONTROL_MARKER_SIZE_SLIDER), TBM_SETPOS, TRUE, settings_ui.marker_size_percent);
    SetWindowTextW(control(CONTROL_ROUTE_WIDTH_EDIT), std::to_wstring(settings_ui.route_line_width).c_str());
    SetWindowTextW(control(CONTROL_MARKER_SIZE_EDIT),
                   std::to_wstring(settings_ui.marker_size_percent).c_str());
    SetWindowTextW(control(CONTROL_SETTINGS_PLOT_STYLE_FOLDER),
                   app.display_settings.plot_style_folder.c_str());
    for (int i = 0; i < SETTINGS_SNAP_KIND_COUNT; ++i) {
        const int id = CONTROL_SETTINGS_SNAP_FIRST + i;
        const bool on = (app.display_settings.snap_kinds & snap_kind_of_control(id)) != 0;
        SendMessageW(control(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    SetWindowTextW(control(CONTROL_SETTINGS_REFERENCE_FOLDERS),
                   reference_folders_text(app.display_settings.reference_folders).c_str());
    settings_ui.syncing = false;
    InvalidateRect(settings_ui.window, nullptr, FALSE);
}

// The common path for slider moves and parsed fields. The callback gets the clamped values, and
// the controls are refreshed afterwards, so a value that clamping altered is corrected on screen.
// Without a callback the save counts as failed.
void set_settings_values(std::int32_t route_line_width, std::int32_t marker_size_percent) {
    settings_ui.route_line_width = clamp_route_line_width(route_line_width);
    settings_ui.marker_size_percent = clamp_marker_size_percent(marker_size_percent);
    settings_ui.persist_succeeded =
        settings_ui.settings_changed_callback != nullptr &&
        settings_ui.settings_changed_callback(settings_ui.route_line_width, settings_ui.marker_size_percent);
    sync_settings_controls();
    state_changed();
}

// Takes both numbers or neither: if one field does not parse, both go back to the stored values,
// even when the other one was valid.
void parse_settings_edits() {
    if (settings_ui.syncing || settings_ui.window == nullptr) return;
    wchar_t width_text[12] = {};
    wchar_t percent_text[12] = {};
    GetWindowTextW(control(CONTROL_ROUTE_WIDTH_EDIT), width_text, 12);
    GetWindowTextW(control(CONTROL_MARKER_SIZE_EDIT), percent_text, 12);
    const auto width = parse_settings_number(width_text);
    const auto percent = parse_settings_number(percent_text);
    if (width && percent)
        set_settings_values(*width, *percent);
    else
        sync_settings_controls();
}

namespace {

// The text of a folder field as typed, shown again as `cleaned` when cleaning changed it.
std::wstring typed_folder_text(HWND field) {
    // One character is added for the terminator and the string is then cut to the count really
    // copied. For a four letter text the buffer holds 5, GetWindowTextW returns 4, and the result
    // has length 4.
    std::wstring typed(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
    typed.resize(
        static_cast<std::size_t>(GetWindowTextW(field, typed.data(), static_cast<int>(typed.size()))));
    return typed;
}

void show_cleaned_folder_text(HWND field, const std::wstring& typed, const std::wstring& cleaned) {
    // Unchanged text is not written again, so the caret stays where it was.
    if (cleaned == typed) return;
    settings_ui.syncing = true;
    SetWindowTextW(field, cleaned.c_str());
    settings_ui.syncing = false;
}

}  // namespace

void commit_plot_style_folder() {
    HWND field = control(CONTROL_SETTINGS_PLOT_STYLE_FOLDER);
    if (settings_ui.syncing || field == nullptr) return;
    const std::wstring typed = typed_folder_text(field);
    const std::wstring folder = plot_style_folder_of(typed);
    show_cleaned_folder_text(field, typed, folder);
    // Text equal to the stored folder ends here, which makes the second commit after Enter
    // harmless and avoids reporting a change when the user only leaves the field.
    if (folder == app.display_settings.plot_style_folder) return;
    apply_plot_style_folder(folder);
    state_changed();
}

void commit_reference_folders() {
    HWND field = control(CONTROL_SETTINGS_REFERENCE_FOLDERS);
    if (settings_ui.syncing || field == nullptr) return;
    const std::wstring typed = typed_folder_text(field);
    const std::vector<std::wstring> folders = reference_folders_of(typed);
    // The list is turned back into text for the field, so the user sees the folders as they were
    // understood. The comparison below uses the list itself, so differences only in how it was
    // typed do not count as a change.
    show_cleaned_folder_text(field, typed, reference_folders_text(folders));
    if (folders == app.display_settings.reference_folders) return;
    apply_reference_folders(folders);
    state_changed();
}

void show_settings_window(std::int32_t route_line_width, std::int32_t marker_size_percent,
                          bool persist_succeeded) {
    // Stored before the window exists, because on_create fills the controls from these values
    // while the window is being created.
    settings_ui.route_line_width = route_line_width;
    settings_ui.marker_size_percent = marker_size_percent;
    settings_ui.persist_succeeded = persist_succeeded;
    if (settings_ui.window == nullptr) {
        // Without an instance or an owner no window can be made; the values above are kept, but
        // nothing is shown and nothing is reported.
        if (settings_ui.instance == nullptr || settings_ui.owner == nullptr) return;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = settings_window_proc;
        wc.hInstance = settings_ui.instance;
        wc.hIcon = LoadIconW(settings_ui.instance, MAKEINTRESOURCEW(101));
        wc.hIconSm = wc.hIcon;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = SETTINGS_CLASS;
        // The result is not needed: after an earlier destroy the class is still registered and
        // this call fails without effect, and if the class were truly absent, the window creation
        // below would fail and be caught.
        RegisterClassExW(&wc);
        const UINT owner_dpi = GetDpiForWindow(settings_ui.owner);
        // Needed before the first sc() call, which sizes the window. The owner's dpi is used
        // because the settings window does not exist yet; on_create then reads the window's own.
        settings_ui.dpi = owner_dpi == 0 ? 96 : static_cast<std::int32_t>(owner_dpi);
        const RECT work = work_area_near(settings_ui.owner);
        RECT owner;
        GetWindowRect(settings_ui.owner, &owner);
        const int width = std::min<int>(work.right - work.left, sc(420));
        const int height = std::min<int>(work.bottom - work.top, sc(726));
        // Centres the window on its owner, then moves it inside the work area. With an owner from
        // 1600 to 2400, a width of 420 and a work area ending at 1920, x is 1790 at first and
        // becomes 1500. The size never exceeds the work area, so one correction per axis is
        // enough.
        int x = (owner.left + owner.right - width) / 2;
        int y = (owner.top + owner.bottom - height) / 2;
        if (x > work.right - width)
            x = work.right - width;
        else if (x < work.left)
            x = work.left;
        if (y > work.bottom - height)
            y = work.bottom - height;
        else if (y < work.top)
            y = work.top;
        CreateWindowExW(WS_EX_TOOLWINDOW, SETTINGS_CLASS, L"Quarnel 显示设置",
                        WS_POPUP | WS_THICKFRAME | WS_SYSMENU, x, y, width, height, settings_ui.owner,
                        nullptr, settings_ui.instance, nullptr);
        // The handle is not taken from CreateWindowExW: WM_CREATE runs inside that call and
        // on_create stores it, so a null here means creation failed.
        if (settings_ui.window == nullptr) return;
        // The controls may have been disabled before the window existed, when only the flag could
        // be recorded; this applies it to the new children.
        enable_settings_controls(settings_ui.enabled);
    }
    // Read on each show, as the index may have grown since the last one, and before the sync,
    // whose repaint displays the text.
    read_index_size();
    sync_settings_controls();
    ShowWindow(settings_ui.window, SW_SHOW);
    SetWindowPos(settings_ui.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(control(CONTROL_ROUTE_WIDTH_SLIDER));
    state_changed();
}

// Reports the state even when no window exists, so the host hears back from every call.
void hide_settings_window() {
    if (settings_ui.window != nullptr) ShowWindow(settings_ui.window, SW_HIDE);
    state_changed();
}

void enable_settings_controls(bool enabled) {
    settings_ui.enabled = enabled;
    // Covers ids 501 to 505, which must stay consecutive: the sliders, the number fields and the
    // defaults button. The close button, the snap boxes, the folder fields and the index button
    // stay usable while the rest is disabled.
    for (int id = CONTROL_ROUTE_WIDTH_SLIDER; id <= CONTROL_SETTINGS_DEFAULTS; ++id) {
        if (HWND c = control(id)) EnableWindow(c, enabled ? TRUE : FALSE);
    }
}

void destroy_settings_window() {
    // DestroyWindow sends WM_DESTROY before it returns, and that handler frees the fonts and
    // brushes. The values in settings_ui remain for a later show.
    if (settings_ui.window != nullptr) DestroyWindow(settings_ui.window);
    settings_ui.window = nullptr;
    app.settings_window = nullptr;
}

LRESULT CALLBACK settings_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            on_create(window);
            return 0;
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_SIZE:
            layout_settings_window();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            const RECT work = work_area_near(window);
            const UINT dpi = GetDpiForWindow(window);
            // This message arrives before WM_CREATE, when settings_ui.dpi may not yet be the
            // window's own, so the dpi is asked for directly and sc() is not used. At 144 dpi the
            // minimum is 570 by 774, limited to the work area.
            const int d = dpi == 0 ? settings_ui.dpi : static_cast<int>(dpi);
            info->ptMinTrackSize.x = std::min<int>(work.right - work.left, MulDiv(380, d, 96));
            info->ptMinTrackSize.y = std::min<int>(work.bottom - work.top, MulDiv(516, d, 96));
            return 0;
        }
        case WM_NCCALCSIZE:
            // Returning 0 makes the client area cover the whole window, which hides the frame
            // while WS_THICKFRAME still allows resizing. Client sizes therefore equal window sizes
            // in the layout.
            if (wparam != FALSE) return 0;
            break;
        case WM_NCPAINT:
            return 0;
        case WM_ERASEBKGND:
        case WM_NCACTIVATE:
            // For erasing, this says the background is done, which avoids a flicker before paint
            // fills it. For WM_NCACTIVATE it lets the activation go ahead without the default
            // title bar drawing.
            return TRUE;
        case WM_NCHITTEST:
            return hit_test(window, lparam);
        case WM_HSCROLL: {
            const HWND from = reinterpret_cast<HWND>(lparam);
            // The handle is null when the message comes from a window's own scroll bar instead of
            // a slider.
            const int id = from != nullptr ? GetDlgCtrlID(from) : 0;
            if ((id == CONTROL_ROUTE_WIDTH_SLIDER || id == CONTROL_MARKER_SIZE_SLIDER) &&
                settings_ui.enabled && !settings_ui.syncing) {
                // Both positions are read whichever slider moved, since the callback takes the two
                // values together. It runs for each step of a drag, not only at its end.
                set_settings_values(static_cast<std::int32_t>(
                                        SendMessageW(control(CONTROL_ROUTE_WIDTH_SLIDER), TBM_GETPOS, 0, 0)),
                                    static_cast<std::int32_t>(
                                        SendMessageW(control(CONTROL_MARKER_SIZE_SLIDER), TBM_GETPOS, 0, 0)));
                return 0;
            }
            break;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            const int code = HIWORD(wparam);
            if ((id == CONTROL_ROUTE_WIDTH_EDIT || id == CONTROL_MARKER_SIZE_EDIT) && code == EN_KILLFOCUS) {
                if (settings_ui.enabled) parse_settings_edits();
                return 0;
            }
            if (id == CONTROL_SETTINGS_PLOT_STYLE_FOLDER && code == EN_KILLFOCUS) {
                commit_plot_style_folder();
                return 0;
            }
            if (id == CONTROL_SETTINGS_REFERENCE_FOLDERS && code == EN_KILLFOCUS) {
                commit_reference_folders();
                return 0;
            }
            if (id == CONTROL_SETTINGS_DEFAULTS && code == BN_CLICKED && settings_ui.enabled) {
                // Writes the default constants directly instead of going through
                // set_settings_values, so they are not clamped.
                settings_ui.route_line_width = ROUTE_LINE_WIDTH_DEFAULT;
                settings_ui.marker_size_percent = MARKER_SIZE_PERCENT_DEFAULT;
                settings_ui.persist_succeeded = settings_ui.settings_changed_callback != nullptr &&
                                                settings_ui.settings_changed_callback(
                                                    ROUTE_LINE_WIDTH_DEFAULT, MARKER_SIZE_PERCENT_DEFAULT);
                sync_settings_controls();
                state_changed();
                return 0;
            }
            if (id >= CONTROL_SETTINGS_SNAP_FIRST &&
                id < CONTROL_SETTINGS_SNAP_FIRST + SETTINGS_SNAP_KIND_COUNT && code == BN_CLICKED &&
                !settings_ui.syncing) {
                // The box has already toggled itself when the click arrives, so the mask is built
                // from the current state of all nine. With boxes 510 and 512 checked it is 1 | 4 =
                // 5.
                std::uint32_t kinds = 0;
                for (int i = 0; i < SETTINGS_SNAP_KIND_COUNT; ++i) {
                    const int box = CONTROL_SETTINGS_SNAP_FIRST + i;
                    if (SendMessageW(control(box), BM_GETCHECK, 0, 0) == BST_CHECKED)
                        kinds |= snap_kind_of_control(box);
                }
                // One kind at least stays: snaps are turned off with F9, not by leaving none.
                if (kinds == 0) {
                    // The box just clicked was the last one checked, so it is checked again and
                    // the stored kinds stay as they were. BM_SETCHECK sends no click, so this does
                    // not loop.
                    SendMessageW(control(id), BM_SETCHECK, BST_CHECKED, 0);
                    return 0;
                }
                apply_snap_kinds(kinds);
                state_changed();
                return 0;
            }
            if (id == CONTROL_SETTINGS_CLEAR_INDEX && code == BN_CLICKED) {
                clear_index();
                state_changed();
                return 0;
            }
            if (id == CONTROL_SETTINGS_CLOSE && code == BN_CLICKED) {
                hide_and_report();
                return 0;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (item->CtlType == ODT_BUTTON) {
                draw_button(*item);
                return TRUE;
            }
            break;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lparam);
            if (header->code == NM_CUSTOMDRAW && (header->idFrom == CONTROL_ROUTE_WIDTH_SLIDER ||
                                                  header->idFrom == CONTROL_MARKER_SIZE_SLIDER))
                return draw_slider(*reinterpret_cast<NMCUSTOMDRAW*>(lparam));
            break;
        }
        case WM_CLOSE:
            hide_and_report();
            // Ends here on purpose of keeping the window: the default handling of WM_CLOSE would
            // destroy it instead of hiding it.
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                hide_and_report();
                return 0;
            }
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, TEXT_COLOUR);
            SetBkColor(dc, PANEL_COLOUR);
            // The system paints the control's background with this brush but does not take it
            // over, so it has to live as long as the window and is deleted in WM_DESTROY.
            return reinterpret_cast<LRESULT>(settings_ui.panel_brush);
        }
        case WM_DPICHANGED: {
            // The dpi comes first because the fonts, the thumb length and the layout are all
            // scaled by it.
            settings_ui.dpi = HIWORD(wparam);
            create_settings_fonts();
            for (const int id : {CONTROL_ROUTE_WIDTH_SLIDER, CONTROL_MARKER_SIZE_SLIDER})
                SendMessageW(control(id), TBM_SETTHUMBLENGTH, sc(22), 0);
            const auto* r = reinterpret_cast<const RECT*>(lparam);
            // Uses the rectangle the system suggests for the new dpi. A size change already
            // triggers a layout through WM_SIZE; the call after this one covers the case where the
            // size stays the same.
            SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            layout_settings_window();
            state_changed();
            return 0;
        }
        case WM_DESTROY:
            // Frees what on_create and create_settings_fonts made and clears the handles, so the
            // next show_settings_window builds a fresh window however this one was destroyed.
            delete_fonts();
            for (HBRUSH* b : {&settings_ui.window_brush, &settings_ui.panel_brush}) {
                if (*b != nullptr) DeleteObject(*b);
                *b = nullptr;
            }
            settings_ui.tooltip = nullptr;
            settings_ui.window = nullptr;
            app.settings_window = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace cad::desktop
