/*
 * Implements the search window as a single instance whose state lives in sw. Creation runs through
 * search_window_proc into on_create, which builds the child controls, fonts and brushes; closing
 * merely hides the window, and on_destroy releases what was built. Commands other than close are
 * forwarded to the owner, and the painters fetch counts and row texts through the callbacks, so
 * the window stores no results itself. The frame, buttons, combo box and list rows are drawn here,
 * all scaled by sw.dpi, which therefore has to be set before fonts, layout or painting.
 */
#include "desktop/search_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "desktop/commands.h"
#include "desktop/icons.h"
#include "desktop/search_run.h"
#include "desktop/window_frame.h"

namespace cad::desktop {

namespace {

constexpr wchar_t SEARCH_CLASS[] = L"QuarnelViewer.Search";
// Name of a window property used as a flag: the subclass procedure sets it while the pointer is
// over a control, and paint_search_button reads it.
constexpr wchar_t SEARCH_HOVER[] = L"hover";
constexpr UINT_PTR SEARCH_SUBCLASS_ID = 3;

constexpr COLORREF SEARCH_BACKGROUND = RGB(15, 30, 49);
constexpr COLORREF SEARCH_PANEL = RGB(21, 40, 62);
constexpr COLORREF SEARCH_BORDER = RGB(44, 65, 86);
constexpr COLORREF SEARCH_TEXT_PRIMARY = RGB(229, 240, 249);
constexpr COLORREF SEARCH_TEXT_SECONDARY = RGB(156, 178, 200);
constexpr COLORREF SEARCH_ACCENT = RGB(61, 212, 224);

// The fonts and brushes are owned here and freed in on_destroy. The child handles are only
// borrowed, as the system destroys children with their parent. owner is the window that receives
// forwarded commands.
struct SearchWindow {
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
    HWND window = nullptr;
    HWND category_combo = nullptr;
    HWND query_edit = nullptr;
    HWND result_list = nullptr;
    HWND tooltip = nullptr;
    HFONT body_font = nullptr;
    HFONT title_font = nullptr;
    HFONT small_font = nullptr;
    HBRUSH window_brush = nullptr;
    HBRUSH panel_brush = nullptr;
    std::uint32_t dpi = 96;
    bool search_enabled = false;
    SearchWindowCallbacks callbacks;
    void (*search_state_callback)() = nullptr;
};
SearchWindow sw;

struct SearchButtonInfo {
    int id;
    const wchar_t* text;
};
// Each text serves twice, as the button's window text and as its tooltip. layout_search_window
// later changes the fuzzy button's window text, while its tooltip keeps the wording given here.
// 231 is the close button, which search_window_proc handles itself.
constexpr SearchButtonInfo SEARCH_BUTTONS[] = {
    {COMMAND_RUN_SEARCH, L"查找并标记 · Enter"},
    {COMMAND_FUZZY, L"模糊查询开关 · 默认精确匹配 · 精确结果优先"},
    {COMMAND_HIGHLIGHT_ALL, L"亮显并定位全部结果 · 批量操作"},
    {COMMAND_PREVIOUS_RESULT, L"上一项 · Shift + F3"},
    {COMMAND_NEXT_RESULT, L"下一项 · F3"},
    {COMMAND_CLEAR_MARKERS, L"清除图上标记"},
    {231, L"关闭查找窗口 · Esc"},
};

// MulDiv rounds to the nearest integer, so sc(2) at 120 DPI is 2.5 rounded to 3.
int sc(int v) {
    return MulDiv(v, static_cast<int>(sw.dpi), 96);
}

// This and the wrappers below turn a callback that was not supplied into 0, an empty string or
// false, so the painters can call them without testing.
std::uint32_t cb_result_count() {
    return sw.callbacks.result_count != nullptr ? sw.callbacks.result_count() : 0;
}
std::uint32_t cb_flag_count() {
    return sw.callbacks.flag_count != nullptr ? sw.callbacks.flag_count() : 0;
}
std::uint32_t cb_unresolved() {
    return sw.callbacks.unresolved_count != nullptr ? sw.callbacks.unresolved_count() : 0;
}
std::wstring cb_row_text(std::uint32_t row) {
    return sw.callbacks.row_text != nullptr ? sw.callbacks.row_text(row) : std::wstring();
}
std::wstring cb_row_detail(std::uint32_t row) {
    return sw.callbacks.row_detail != nullptr ? sw.callbacks.row_detail(row) : std::wstring();
}
std::wstring cb_row_layout(std::uint32_t row) {
    return sw.callbacks.row_layout != nullptr ? sw.callbacks.row_layout(row) : std::wstring();
}
bool cb_fuzzy_active() {
    return sw.callbacks.fuzzy_active != nullptr && sw.callbacks.fuzzy_active();
}
bool cb_fuzzy_applicable() {
    return sw.callbacks.fuzzy_applicable != nullptr && sw.callbacks.fuzzy_applicable();
}

void notify_state() {
    if (sw.search_state_callback != nullptr) sw.search_state_callback();
}

// The window is hidden and not destroyed, so the query text and list are still there when it is
// shown again. The callback runs even when there is no window.
void hide_and_notify() {
    if (sw.window != nullptr) ShowWindow(sw.window, SW_HIDE);
    notify_state();
}

void invalidate_window_and_list() {
    if (sw.window != nullptr) InvalidateRect(sw.window, nullptr, FALSE);
    if (sw.result_list != nullptr) InvalidateRect(sw.result_list, nullptr, FALSE);
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// One line, vertically centred, no prefix, end ellipsis, transparent background.
void text_line(HDC dc, const std::wstring& text, HFONT font, COLORREF colour, RECT r, UINT extra = DT_LEFT) {
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              extra | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
}

HWND search_control(int id) {
    return sw.window != nullptr ? GetDlgItem(sw.window, id) : nullptr;
}

void place(HWND control, const SearchRect& r) {
    if (control != nullptr)
        SetWindowPos(control, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void paint_window(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right;
    const int h = client.bottom;
    fill(dc, client, SEARCH_BACKGROUND);
    const bool fuzzy = cb_fuzzy_applicable();
    text_line(dc, L"查找", sw.title_font, SEARCH_TEXT_PRIMARY, RECT{sc(24), sc(19), w - sc(70), sc(53)});
    text_line(dc, fuzzy ? L"精确匹配优先 · 定位真实端点与线路" : L"切换类型自动查找 · 卡点留空查找全部",
              sw.small_font, SEARCH_TEXT_SECONDARY, RECT{sc(24), sc(54), w - sc(24), sc(78)});
    const bool edit_focus = sw.query_edit != nullptr && GetFocus() == sw.query_edit;
    // Draws the visible frame of the query field, with the edit control lying inside it. The right
    // edge follows the fuzzy button: at 96 DPI it is 124 from the window's right with the button
    // and 74 without, in step with the query width in compute_search_layout.
    fill_rounded_chip(dc, RECT{sc(24), sc(147), w - sc(fuzzy ? 124 : 74), sc(188)}, SEARCH_PANEL,
                      edit_focus ? SEARCH_ACCENT : SEARCH_BORDER, 9);
    const std::uint32_t n = cb_result_count();
    const std::wstring status = search_window_status_line(n, cb_flag_count(), cb_unresolved());
    text_line(dc, status, sw.small_font, n > 0 ? SEARCH_ACCENT : SEARCH_TEXT_SECONDARY,
              RECT{sc(24), sc(194), w - sc(24), sc(219)});
    text_line(dc, L"点击对象自动缩放 · 定位全部批量亮显", sw.small_font, SEARCH_TEXT_SECONDARY,
              RECT{sc(24), h - sc(50), w - sc(24), h - sc(20)});
    EndPaint(window, &ps);
}

// Replaces the combo box's own painting of its closed state. BeginPaint and EndPaint are needed
// although the default procedure is skipped, since they validate the area; otherwise WM_PAINT
// would keep coming.
void paint_combo(HWND combo) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(combo, &ps);
    RECT client;
    GetClientRect(combo, &client);
    fill(dc, client, SEARCH_BACKGROUND);
    fill_rounded_chip(dc, client, SEARCH_PANEL, GetFocus() == combo ? SEARCH_ACCENT : SEARCH_BORDER, 9);
    wchar_t text[128] = {};
    GetWindowTextW(combo, text, 128);
    text_line(dc, text, sw.body_font, SEARCH_TEXT_PRIMARY,
              RECT{sc(12), 0, client.right - sc(38), client.bottom});
    HPEN pen = CreatePen(PS_SOLID, std::max(1, sc(2)), SEARCH_TEXT_SECONDARY);
    HGDIOBJ old = SelectObject(dc, pen);
    const int cx = client.right - sc(22);
    const int cy = client.bottom / 2;
    POINT chevron[3] = {{cx - sc(4), cy - sc(2)}, {cx, cy + sc(2)}, {cx + sc(4), cy - sc(2)}};
    Polyline(dc, chevron, 3);
    SelectObject(dc, old);
    DeleteObject(pen);
    EndPaint(combo, &ps);
}

void paint_empty_list(HWND list) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(list, &ps);
    RECT client;
    GetClientRect(list, &client);
    fill(dc, client, SEARCH_BACKGROUND);
    RECT r{client.left + sc(12), client.top + sc(8), client.right - sc(12), client.bottom - sc(8)};
    const wchar_t hint[] =
        L"让关键位置一目了然\n切换类型自动查找，卡点留空查找全部\n点击结果自动缩放到对象或关联范围";
    HGDIOBJ old = SelectObject(dc, sw.small_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, SEARCH_TEXT_SECONDARY);
    DrawTextW(dc, hint, -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(list, &ps);
}

LRESULT CALLBACK search_control_subclass_proc(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                              UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_MOUSEMOVE:
            // The property makes this run once per visit, not on every move. TrackMouseEvent
            // delivers a single WM_MOUSELEAVE and is then spent; that message removes the
            // property, so the next move arms the tracking again. The value 1 only has to be
            // non-null.
            if (GetPropW(control, SEARCH_HOVER) == nullptr) {
                SetPropW(control, SEARCH_HOVER, reinterpret_cast<HANDLE>(1));
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, control, 0};
                TrackMouseEvent(&track);
                InvalidateRect(control, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            RemovePropW(control, SEARCH_HOVER);
            InvalidateRect(control, nullptr, FALSE);
            break;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                hide_and_notify();
                return 0;
            }
            // Moves the focus here without relying on a dialog message loop. The high bit of
            // GetKeyState tells that Shift is down, which reverses the direction.
            if (wparam == VK_TAB && sw.window != nullptr) {
                const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                if (HWND next = GetNextDlgTabItem(sw.window, control, back ? TRUE : FALSE)) SetFocus(next);
                return 0;
            }
            break;
        case WM_CHAR:
            // The keys handled above come back as characters; without this the edit would beep.
            if (wparam == VK_ESCAPE || wparam == VK_TAB) return 0;
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The query field's accent border is drawn by the parent, so a focus change must
            // repaint the window as well as the control.
            invalidate_window_and_list();
            break;
        case WM_PAINT:
            if (control == sw.category_combo) {
                paint_combo(control);
                return 0;
            }
            // A list with results falls through to the default painting, which sends WM_DRAWITEM
            // for the rows. With no results there are no rows to draw, so the hint is painted
            // instead.
            if (control == sw.result_list && cb_result_count() == 0) {
                paint_empty_list(control);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            // Window properties have to be removed before the window is gone, and a subclass must
            // be taken off by then too. The message still goes on to DefSubclassProc.
            RemovePropW(control, SEARCH_HOVER);
            RemoveWindowSubclass(control, search_control_subclass_proc, SEARCH_SUBCLASS_ID);
            break;
        default:
            break;
    }
    return DefSubclassProc(control, message, wparam, lparam);
}

// Children start at size 0 and get their place from layout_search_window. The id travels in the
// menu parameter, as CreateWindowExW expects for child windows, and GetDlgItem finds the control
// by it later.
HWND create_child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                             parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), sw.instance, nullptr);
    if (c != nullptr) SetWindowSubclass(c, search_control_subclass_proc, SEARCH_SUBCLASS_ID, 0);
    return c;
}

// sw.window is set first because create_search_window judges success by it. The DPI comes next,
// since creating the list already asks for a scaled row height. Fonts, layout and enabling run
// last, as they act on the finished children. GetDpiForWindow returns 0 on failure, which the
// lower bound turns into 96.
void on_create(HWND window) {
    sw.window = window;
    sw.dpi = std::max<UINT>(GetDpiForWindow(window), 96);
    sw.window_brush = CreateSolidBrush(SEARCH_BACKGROUND);
    sw.panel_brush = CreateSolidBrush(SEARCH_PANEL);
    sw.category_combo =
        create_child(window, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST, CONTROL_SEARCH_CATEGORY);
    if (sw.category_combo != nullptr) {
        for (const wchar_t* item : SEARCH_CATEGORY_LABELS)
            SendMessageW(sw.category_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageW(sw.category_combo, CB_SETCURSEL, 2, 0);
    }
    sw.query_edit = create_child(window, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, CONTROL_SEARCH_QUERY);
    if (sw.query_edit != nullptr) {
        SendMessageW(sw.query_edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"输入线号或关键字"));
        SendMessageW(sw.query_edit, EM_LIMITTEXT, 2048, 0);
    }
    for (const SearchButtonInfo& b : SEARCH_BUTTONS)
        create_child(window, L"BUTTON", b.text, WS_TABSTOP | BS_OWNERDRAW, b.id);
    // LBS_NODATA is what lets fill_result_list use LB_SETCOUNT, and it requires
    // LBS_OWNERDRAWFIXED: the control knows only how many rows there are, and paint_result_row
    // fetches their texts.
    sw.result_list = create_child(
        window, L"LISTBOX", L"",
        WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOINTEGRALHEIGHT,
        CONTROL_SEARCH_RESULTS);
    sw.tooltip =
        CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, sw.instance, nullptr);
    if (sw.tooltip != nullptr) {
        SendMessageW(sw.tooltip, TTM_SETMAXTIPWIDTH, 0, sc(260));
        for (const SearchButtonInfo& b : SEARCH_BUTTONS) {
            TOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            // TTF_IDISHWND says that uId holds the button's handle, not a number. TTF_SUBCLASS
            // lets the tooltip watch the button's mouse messages itself, so nothing has to be
            // relayed.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window;
            tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(window, b.id));
            tool.lpszText = const_cast<wchar_t*>(b.text);
            SendMessageW(sw.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    use_own_window_frame(window);
    rebuild_search_fonts();
    layout_search_window();
    enable_search_controls();
}

void on_destroy() {
    // Treats fonts and brushes alike as GDI handles so that one loop can free them. Clearing the
    // slots prevents a second deletion, and the null sw.window lets create_search_window build a
    // new window later.
    for (HGDIOBJ* o :
         {reinterpret_cast<HGDIOBJ*>(&sw.body_font), reinterpret_cast<HGDIOBJ*>(&sw.title_font),
          reinterpret_cast<HGDIOBJ*>(&sw.small_font), reinterpret_cast<HGDIOBJ*>(&sw.window_brush),
          reinterpret_cast<HGDIOBJ*>(&sw.panel_brush)}) {
        if (*o != nullptr) DeleteObject(*o);
        *o = nullptr;
    }
    sw.window = sw.category_combo = sw.query_edit = sw.result_list = sw.tooltip = nullptr;
}

LRESULT CALLBACK search_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            on_create(window);
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        // Returning 0 from WM_NCCALCSIZE makes the client area fill the whole window, so no system
        // caption or border remains. The title is then drawn in paint_window, and moving and
        // resizing depend on the WM_NCHITTEST answer.
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
            return 0;
        // 1 tells the system the background is done; paint_window fills the whole client area, so
        // erasing first would only flicker. For WM_NCACTIVATE it accepts the change without any
        // default frame drawing.
        case WM_ERASEBKGND:
        case WM_NCACTIVATE:
            return 1;
        case WM_SIZE:
            layout_search_window();
            return 0;
        case WM_PAINT:
            paint_window(window);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            // The system can ask this before WM_CREATE arrives, which is why create_search_window
            // stores a DPI before creating the window.
            const SearchRect min = search_window_minimum(sw.dpi);
            info->ptMinTrackSize.x = min.width;
            info->ptMinTrackSize.y = min.height;
            return 0;
        }
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            if (item->CtlType == ODT_LISTBOX) {
                // Sent when the fixed-height list is created and not again on a DPI change;
                // rebuild_search_fonts sets the height from then on.
                item->itemHeight = static_cast<UINT>(sc(68));
                return 1;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (item->CtlType == ODT_LISTBOX)
                paint_result_row(*item);
            else if (item->CtlType == ODT_BUTTON)
                paint_search_button(*item);
            return 1;
        }
        case WM_NCHITTEST:
            return search_frame_hit_test(window, lparam, sw.dpi);
        case WM_CLOSE:
            hide_and_notify();
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                hide_and_notify();
                return 0;
            }
            break;
        case WM_COMMAND:
            if (LOWORD(wparam) == 231) {
                hide_and_notify();
                return 0;
            }
            // Forwarded unchanged, with notification code and control handle. SendMessageW returns
            // after the owner has handled the command, so the repaint requested next shows the new
            // counts and texts.
            if (sw.owner != nullptr) SendMessageW(sw.owner, WM_COMMAND, wparam, lparam);
            invalidate_window_and_list();
            return 0;
        case WM_CTLCOLOREDIT:
            SetTextColor(reinterpret_cast<HDC>(wparam), SEARCH_TEXT_PRIMARY);
            // Matches the panel colour of the frame painted around the edit, so that both look
            // like one field. The returned brush stays owned by sw and must outlive the call.
            SetBkColor(reinterpret_cast<HDC>(wparam), SEARCH_PANEL);
            return reinterpret_cast<LRESULT>(sw.panel_brush);
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            SetTextColor(reinterpret_cast<HDC>(wparam), SEARCH_TEXT_PRIMARY);
            SetBkColor(reinterpret_cast<HDC>(wparam), SEARCH_BACKGROUND);
            return reinterpret_cast<LRESULT>(sw.window_brush);
        case WM_DPICHANGED: {
            // The new DPI goes in first, because fonts and layout scale by it. lparam holds the
            // rectangle the system suggests for the new monitor. Layout is called explicitly, as
            // SetWindowPos sends no WM_SIZE when the size happens to stay the same.
            sw.dpi = HIWORD(wparam);
            rebuild_search_fonts();
            const RECT* r = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            layout_search_window();
            notify_state();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

std::uint32_t search_window_dpi() {
    return sw.dpi;
}

// The fields are stored before creation because messages handled during it already use them. When
// the window exists, a further call still replaces owner, DPI and callbacks but creates nothing
// and applies no new layout.
bool create_search_window(HINSTANCE instance, HWND owner, std::int32_t dpi,
                          const SearchWindowCallbacks& callbacks, void (*search_state_callback)()) {
    sw.instance = instance;
    sw.owner = owner;
    sw.dpi = static_cast<std::uint32_t>(std::max(dpi, 96));
    sw.callbacks = callbacks;
    sw.search_state_callback = search_state_callback;
    if (sw.window != nullptr) return true;
    create_search_frame_window(instance, owner, sw.dpi, SEARCH_CLASS, search_window_proc, L"查找 · Quarnel");
    return sw.window != nullptr;
}

HWND search_window_handle() {
    return sw.window;
}

// Returns early until the list exists, so a WM_SIZE during creation does no harm. It also owns the
// fuzzy button's visibility, enabling and caption, so it has to run again after the category or
// the fuzzy switch changes.
void layout_search_window() {
    if (sw.window == nullptr || sw.result_list == nullptr) return;
    RECT client;
    GetClientRect(sw.window, &client);
    const bool fuzzy = cb_fuzzy_applicable();
    const SearchLayout l = compute_search_layout(client.right, client.bottom, sw.dpi, fuzzy);
    place(search_control(231), l.close);
    place(sw.category_combo, l.category);
    place(sw.query_edit, l.query);
    HWND fuzzy_button = search_control(COMMAND_FUZZY);
    place(fuzzy_button, l.fuzzy);
    if (fuzzy_button != nullptr) {
        ShowWindow(fuzzy_button, fuzzy ? SW_SHOWNA : SW_HIDE);
        EnableWindow(fuzzy_button, sw.search_enabled && fuzzy ? TRUE : FALSE);
        SetWindowTextW(fuzzy_button, fuzzy && cb_fuzzy_active() ? L"模糊查询：开启（精确结果优先）"
                                                                : L"模糊查询：关闭（仅精确匹配）");
    }
    place(search_control(COMMAND_RUN_SEARCH), l.search);
    const int actions[4] = {COMMAND_HIGHLIGHT_ALL, COMMAND_PREVIOUS_RESULT, COMMAND_NEXT_RESULT,
                            COMMAND_CLEAR_MARKERS};
    for (int i = 0; i < 4; ++i)
        place(search_control(actions[i]), l.actions[i]);
    place(sw.result_list, l.list);
    invalidate_window_and_list();
}

// The old fonts are deleted first, so the WM_SETFONT pass below must follow in the same call;
// otherwise the controls would go on holding deleted handles. A negative height asks for character
// height: size 14 at 144 DPI becomes -21. Controls get the body font, while the other two serve
// the painters.
void rebuild_search_fonts() {
    for (HFONT* f : {&sw.body_font, &sw.title_font, &sw.small_font}) {
        if (*f != nullptr) DeleteObject(*f);
        *f = nullptr;
    }
    const auto font = [](int size, int weight) {
        return CreateFontW(-sc(size), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei");
    };
    sw.body_font = font(14, 400);
    sw.title_font = font(23, 600);
    sw.small_font = font(12, 400);
    if (sw.window != nullptr) {
        for (const int id : {201, 202, 203, 204, 205, 206, 207, 208, 231, 232}) {
            if (HWND c = GetDlgItem(sw.window, id))
                SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(sw.body_font), TRUE);
        }
    }
    if (sw.result_list != nullptr) SendMessageW(sw.result_list, LB_SETITEMHEIGHT, 0, sc(68));
}

void set_search_enabled(bool enabled) {
    sw.search_enabled = enabled;
}

bool search_enabled() {
    return sw.search_enabled;
}

void enable_search_controls() {
    if (sw.window != nullptr) {
        // The close button 231 is left out, so the window can be closed with no drawing loaded.
        // The fuzzy button is handled apart because it also depends on the category.
        for (const int id : {201, 202, 203, 204, 205, 206, 207, 208}) {
            if (HWND c = GetDlgItem(sw.window, id)) EnableWindow(c, sw.search_enabled ? TRUE : FALSE);
        }
        if (HWND c = GetDlgItem(sw.window, COMMAND_FUZZY))
            EnableWindow(c, sw.search_enabled && cb_fuzzy_applicable() ? TRUE : FALSE);
        InvalidateRect(sw.window, nullptr, FALSE);
    }
    if (sw.result_list != nullptr) InvalidateRect(sw.result_list, nullptr, FALSE);
}

void hide_search_window() {
    if (sw.window != nullptr) ShowWindow(sw.window, SW_HIDE);
    notify_state();
}

void destroy_search_window() {
    // DestroyWindow runs on_destroy before it returns, which frees the fonts and brushes and
    // clears the handles. sw.search_enabled and the callbacks are kept.
    if (sw.window != nullptr) DestroyWindow(sw.window);
    sw.window = sw.category_combo = sw.query_edit = sw.result_list = sw.tooltip = nullptr;
}

void paint_search_button(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    fill(dc, r, SEARCH_BACKGROUND);
    InflateRect(&r, -1, -1);
    const int id = static_cast<int>(item.CtlID);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool hovered = item.hwndItem != nullptr && GetPropW(item.hwndItem, SEARCH_HOVER) != nullptr;
    const bool active = id == COMMAND_FUZZY && cb_fuzzy_applicable() && cb_fuzzy_active();
    COLORREF face = SEARCH_PANEL;
    // The first match wins, so pressed and disabled override the rest. The search button is
    // matched before the hover test and therefore keeps its colour under the pointer; the close
    // button has its own hover colour.
    if (pressed)
        face = RGB(21, 91, 108);
    else if (disabled)
        face = RGB(20, 35, 51);
    else if (id == 231)
        face = hovered ? RGB(178, 54, 69) : RGB(15, 30, 49);
    else if (id == COMMAND_RUN_SEARCH)
        face = RGB(31, 167, 187);
    else if (active)
        face = RGB(23, 69, 87);
    else if (hovered)
        face = RGB(31, 56, 78);
    fill_rounded_chip(dc, r, face, face, 8);
    const COLORREF icon = disabled ? SEARCH_TEXT_SECONDARY : (active ? SEARCH_ACCENT : SEARCH_TEXT_PRIMARY);
    // Centres an 18-unit icon box on the face. For a 42 by 36 button at 96 DPI, shrunk by 1 on
    // each side, the icon starts at 12, 9.
    draw_search_icon(dc, id, (r.left + r.right - sc(18)) / 2, (r.top + r.bottom - sc(18)) / 2, icon);
    if ((item.itemState & ODS_FOCUS) != 0) {
        InflateRect(&r, -3, -3);
        DrawFocusRect(dc, &r);
    }
}

void paint_result_row(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    fill(dc, item.rcItem, SEARCH_BACKGROUND);
    // An owner-drawn list reports item -1 when it has the focus but no rows. The second test
    // covers a list whose rows outnumber the current results.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= cb_result_count()) return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const int l = item.rcItem.left + 1;
    const int t = item.rcItem.top + 3;
    const int r = item.rcItem.right - 1;
    const int b = item.rcItem.bottom - 3;
    fill_rounded_chip(dc, RECT{l, t, r, b}, selected ? RGB(22, 58, 77) : SEARCH_PANEL,
                      selected ? SEARCH_ACCENT : RGB(33, 53, 74), 10);
    fill_rounded_chip(dc, RECT{l + sc(9), t + sc(12), l + sc(39), t + sc(42)},
                      selected ? RGB(35, 97, 111) : RGB(29, 49, 70),
                      selected ? SEARCH_ACCENT : RGB(41, 65, 86), 7);
    text_line(dc, std::to_wstring(static_cast<std::uint64_t>(item.itemID) + 1), sw.small_font,
              selected ? SEARCH_ACCENT : SEARCH_TEXT_SECONDARY,
              RECT{l + sc(9), t + sc(12), l + sc(39), t + sc(42)}, DT_CENTER);
    // The layout column, at the right of the text's line, when the drawing has layouts.
    const std::wstring layout = cb_row_layout(item.itemID);
    // With a layout label the row text stops 104 units before the right edge, leaving 88 units for
    // the label, from 100 to 12 before it. Without one the text runs on to 12 before the edge.
    const int text_right = layout.empty() ? r - sc(12) : r - sc(104);
    if (!layout.empty()) {
        text_line(dc, layout, sw.small_font, selected ? SEARCH_ACCENT : SEARCH_TEXT_SECONDARY,
                  RECT{text_right + sc(4), t + sc(8), r - sc(12), t + sc(30)}, DT_RIGHT);
    }
    text_line(dc, cb_row_text(item.itemID), sw.body_font, SEARCH_TEXT_PRIMARY,
              RECT{l + sc(49), t + sc(8), text_right, t + sc(30)});
    std::wstring detail = cb_row_detail(item.itemID);
    if (detail.empty()) detail = L"点击定位 · 按对象自动缩放";
    text_line(dc, detail, sw.small_font, SEARCH_TEXT_SECONDARY,
              RECT{l + sc(49), t + sc(33), r - sc(12), b - sc(5)});
}

// Strokes are given in unscaled units from the icon's top left corner and go through sc, so they
// grow with the DPI. The null brush keeps the circles hollow. An unknown button id draws nothing.
void draw_search_icon(HDC dc, int button, int x, int y, COLORREF colour) {
    struct Stroke {
        int a, b, c, d;
    };
    HPEN pen = CreatePen(PS_SOLID, std::max(1, sc(2)), colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const auto line = [&](const Stroke& s) {
        MoveToEx(dc, x + sc(s.a), y + sc(s.b), nullptr);
        LineTo(dc, x + sc(s.c), y + sc(s.d));
    };
    const auto circle = [&](int a, int b, int c, int d) {
        Ellipse(dc, x + sc(a), y + sc(b), x + sc(c), y + sc(d));
    };
    switch (button) {
        case COMMAND_RUN_SEARCH:
            circle(0, 0, 11, 11);
            line({10, 10, 16, 16});
            break;
        case COMMAND_HIGHLIGHT_ALL:
            // Eight strokes form four corner brackets, two strokes each, around the small circle
            // in the middle.
            for (const Stroke& s :
                 {Stroke{0, 5, 0, 0}, Stroke{0, 0, 5, 0}, Stroke{11, 0, 16, 0}, Stroke{16, 0, 16, 5},
                  Stroke{16, 11, 16, 16}, Stroke{16, 16, 11, 16}, Stroke{5, 16, 0, 16}, Stroke{0, 16, 0, 11}})
                line(s);
            circle(5, 5, 11, 11);
            break;
        case COMMAND_PREVIOUS_RESULT:
            line({11, 2, 5, 8});
            line({5, 8, 11, 14});
            break;
        case COMMAND_NEXT_RESULT:
            line({5, 2, 11, 8});
            line({11, 8, 5, 14});
            break;
        case COMMAND_CLEAR_MARKERS:
            for (const Stroke& s :
                 {Stroke{3, 4, 14, 4}, Stroke{6, 1, 11, 1}, Stroke{4, 5, 5, 16}, Stroke{5, 16, 12, 16},
                  Stroke{12, 16, 13, 5}, Stroke{7, 7, 7, 13}, Stroke{10, 7, 10, 13}})
                line(s);
            break;
        case 231:
            line({3, 3, 13, 13});
            line({13, 3, 3, 13});
            break;
        case COMMAND_FUZZY:
            // Two zigzag lines, one above the other, with a plus sign at the right.
            for (const Stroke& s :
                 {Stroke{1, 4, 4, 2}, Stroke{4, 2, 7, 4}, Stroke{7, 4, 10, 2}, Stroke{10, 2, 13, 4},
                  Stroke{1, 12, 4, 10}, Stroke{4, 10, 7, 12}, Stroke{7, 12, 10, 10}, Stroke{10, 10, 13, 12},
                  Stroke{14, 7, 18, 7}, Stroke{16, 5, 16, 9}})
                line(s);
            break;
        default:
            break;
    }
    // The old objects go back first, because a pen must not be deleted while it is selected into a
    // device context. The stock brush needs no deletion.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

}  // namespace cad::desktop
