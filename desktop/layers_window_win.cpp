/*
 * Runs the layers window, a popup with a filter field, owner-drawn buttons and a checkable list
 * over the visibility bits and the snapshot on display. reset_layers_for_drawing binds both,
 * populate_layer_list turns them into rows that carry their layer index, and a check change
 * returns through WM_NOTIFY to on_item_changed, which writes the bit and calls the change
 * callback. Commands change the bits first and then rebuild the rows. Filling the list runs under
 * suppress_notifications, so its own check changes are not taken for the user's. layer_source is a
 * plain pointer, so detach_layers_window must run before its snapshot goes away.
 */
#include "desktop/layers_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <string>

#include "desktop/app_state.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/diagnostics.h"
#include "desktop/icons.h"
#include "desktop/window_frame.h"

namespace cad::desktop {

// The one set of handles and state that the procedures and helpers here share, so a single layers
// window can exist at a time. instance and owner have to be set before show_layers_window does
// anything.
LayersWindow layers_ui;

namespace {

constexpr wchar_t LAYERS_CLASS[] = L"QuarnelViewer.Layers";
constexpr COLORREF WINDOW_COLOUR = RGB(15, 30, 49);
constexpr COLORREF PANEL_COLOUR = RGB(21, 40, 62);
constexpr COLORREF BORDER_COLOUR = RGB(44, 65, 86);
constexpr COLORREF TEXT_COLOUR = RGB(229, 240, 249);
constexpr COLORREF SECONDARY_COLOUR = RGB(156, 178, 200);
constexpr COLORREF ACCENT_COLOUR = RGB(61, 212, 224);
constexpr COLORREF BARRED_STATE_COLOUR = RGB(226, 168, 110);

struct ButtonInfo {
    int id;
    const wchar_t* text;
    const wchar_t* tip;
};
// Feeds both the buttons and their tooltips, and its order is the buttons' tab order. paint_button
// draws just an icon, so the tip is where the user reads what a button does.
constexpr ButtonInfo BUTTONS[] = {
    {COMMAND_LAYERS_SHOW_ALL, L"全部显示", L"全部显示"},
    {COMMAND_LAYERS_HIDE_ALL, L"全部隐藏", L"全部隐藏"},
    {COMMAND_LAYERS_ISOLATE, L"隔离选中", L"隔离选中"},
    {COMMAND_LAYERS_RESTORE, L"恢复原图", L"恢复原图"},
    {COMMAND_LAYERS_CLOSE, L"关闭图层窗口", L"关闭图层窗口 · Esc"},
};

// Scales a 96-DPI measure to this window's DPI, rounded: 38 becomes 57 at 144 DPI. It reads
// layers_ui.dpi, so a DPI change must be stored there before anything is measured again.
int sc(int v) {
    return MulDiv(v, static_cast<int>(layers_ui.dpi), 96);
}

// Null until on_create has stored the window, and again after WM_DESTROY.
HWND item(int id) {
    return layers_ui.window != nullptr ? GetDlgItem(layers_ui.window, id) : nullptr;
}

// Built anew for each use and not kept, because its spans point into the snapshot's arrays.
// Without a source it is an empty table.
LayerTable current_table() {
    return layer_table_of(layers_ui.layer_source);
}

// The list's real column width is the one source for both the captions painted on the window and
// the cells of the rows, which keeps them in line after a resize. 330 is the width the column is
// created with.
int column0_width() {
    return layers_ui.layer_list != nullptr
               ? static_cast<int>(SendMessageW(layers_ui.layer_list, LVM_GETCOLUMNWIDTH, 0, 0))
               : sc(330);
}

void invalidate_all() {
    if (layers_ui.window != nullptr) InvalidateRect(layers_ui.window, nullptr, FALSE);
    if (layers_ui.layer_list != nullptr) InvalidateRect(layers_ui.layer_list, nullptr, FALSE);
}

void draw_line(HDC dc, int cx, int cy, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, cx + sc(x0), cy + sc(y0), nullptr);
    LineTo(dc, cx + sc(x1), cy + sc(y1));
}

void draw_circle(HDC dc, int cx, int cy, int radius) {
    Ellipse(dc, cx - sc(radius), cy - sc(radius), cx + sc(radius), cy + sc(radius));
}

// Points are offsets from the centre. PolyBezier wants one start point and three more for each
// curve, so a list must hold 3n + 1 points: the eye passes 7 for two curves, the restore arrow 10
// for three.
void draw_bezier(HDC dc, int cx, int cy, std::initializer_list<POINT> points) {
    std::vector<POINT> p;
    for (const POINT q : points)
        p.push_back(POINT{cx + sc(q.x), cy + sc(q.y)});
    PolyBezier(dc, p.data(), static_cast<DWORD>(p.size()));
}

// Coordinates run about −10 to 10 around the centre of the button, unlike the icon grid of
// icons.h, which starts at a corner. An id without a case gets the cross, which is how the close
// button gets its icon.
void draw_layers_icon(HDC dc, int id, int cx, int cy, COLORREF colour) {
    LOGBRUSH lb{BS_SOLID, colour, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, std::max(1, sc(2)), &lb, 0, nullptr);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const auto eye = [&] {
        draw_bezier(dc, cx, cy, {{-9, 0}, {-4, -7}, {4, -7}, {9, 0}, {4, 7}, {-4, 7}, {-9, 0}});
        draw_circle(dc, cx, cy, 2);
    };
    switch (id) {
        case COMMAND_LAYERS_SHOW_ALL:
            eye();
            break;
        case COMMAND_LAYERS_HIDE_ALL:
            eye();
            draw_line(dc, cx, cy, -8, -8, 8, 8);
            break;
        case COMMAND_LAYERS_ISOLATE:
            draw_line(dc, cx, cy, -8, -3, -8, -8);
            draw_line(dc, cx, cy, -8, -8, -3, -8);
            draw_line(dc, cx, cy, 3, -8, 8, -8);
            draw_line(dc, cx, cy, 8, -8, 8, -3);
            draw_line(dc, cx, cy, 8, 3, 8, 8);
            draw_line(dc, cx, cy, 8, 8, 3, 8);
            draw_line(dc, cx, cy, -3, 8, -8, 8);
            draw_line(dc, cx, cy, -8, 8, -8, 3);
            draw_circle(dc, cx, cy, 3);
            break;
        case COMMAND_LAYERS_RESTORE:
            draw_bezier(
                dc, cx, cy,
                {{-6, -4}, {-1, -9}, {7, -7}, {8, 0}, {9, 7}, {0, 10}, {-6, 5}, {-8, 3}, {-9, 1}, {-8, -1}});
            draw_line(dc, cx, cy, -6, -9, -6, -4);
            draw_line(dc, cx, cy, -6, -4, -1, -4);
            break;
        default:
            draw_line(dc, cx, cy, -6, -6, 6, 6);
            draw_line(dc, cx, cy, -6, 6, 6, -6);
            break;
    }
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

// The rectangle is taken by value because DrawTextW wants one it may write to. DT_NOPREFIX keeps
// an ampersand in a layer name from turning into an underline, and DT_VCENTER works just together
// with DT_SINGLELINE.
void draw_text(HDC dc, const std::wstring& text, RECT r, HFONT font, COLORREF colour, UINT extra) {
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | extra);
    SelectObject(dc, old);
}

// Paints what is not a child control: the headings, the panel behind the filter field, the column
// captions and the two footer lines. Its offsets are paired by hand with those in
// layout_layers_window, so a change to one needs the same change in the other.
void paint_layers_panel(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right;
    const int h = client.bottom;
    fill_rect_solid(dc, client, WINDOW_COLOUR);
    SetBkMode(dc, TRANSPARENT);
    draw_text(dc, L"QUARNEL  /  LAYERS", {sc(24), sc(15), w - sc(72), sc(33)}, layers_ui.small_font,
              ACCENT_COLOUR, 0);
    draw_text(dc, L"图层管理", {sc(24), sc(38), w - sc(72), sc(74)}, layers_ui.title_font, TEXT_COLOUR, 0);
    draw_text(dc, L"控制图纸显隐，让需要的信息更清晰", {sc(24), sc(75), w - sc(24), sc(96)},
              layers_ui.small_font, SECONDARY_COLOUR, DT_END_ELLIPSIS);
    // The filter field is an edit control without a border of its own; this panel, from 101 to
    // 141, is the frame seen around it at 108 to 133.
    fill_rounded_panel(dc, RECT{sc(24), sc(101), w - sc(24), sc(141)}, PANEL_COLOUR, BORDER_COLOUR, sc(12));
    draw_text(dc, L"显隐调整立即生效", {sc(24 + 208), sc(153), w - sc(24), sc(189)}, layers_ui.small_font,
              SECONDARY_COLOUR, DT_RIGHT | DT_END_ELLIPSIS);
    // The list starts at sc(24) and its state cells at c0 + sc(7), so the second caption adds both
    // to stand over the cells.
    const int c0 = column0_width();
    draw_text(dc, L"显隐 / 图层名称", {sc(24 + 12), sc(199), w - sc(24), sc(222)}, layers_ui.small_font,
              SECONDARY_COLOUR, 0);
    draw_text(dc, L"原图状态", {sc(24) + c0 + sc(7), sc(199), w - sc(24), sc(222)}, layers_ui.small_font,
              SECONDARY_COLOUR, 0);
    // The three counts have separate sources: the table, the rows left by the filter and the bits.
    // With 12 layers, 10 of them visible and 3 listed, the line reads "显示 10 / 12 个图层    ·    筛选 3
    // 个".
    const auto total = static_cast<std::uint32_t>(current_table().layers.size());
    const auto listed =
        layers_ui.layer_list != nullptr
            ? static_cast<std::uint32_t>(SendMessageW(layers_ui.layer_list, LVM_GETITEMCOUNT, 0, 0))
            : 0u;
    const std::uint32_t visible =
        layers_ui.visibility != nullptr ? count_visible_layers(*layers_ui.visibility) : 0u;
    draw_text(dc, layer_count_line(visible, total, listed), {sc(24), h - sc(59), w - sc(24), h - sc(37)},
              layers_ui.small_font, TEXT_COLOUR, DT_END_ELLIPSIS);
    draw_text(dc, app.layers_status_text, {sc(24), h - sc(33), w - sc(24), h - sc(12)}, layers_ui.small_font,
              SECONDARY_COLOUR, DT_END_ELLIPSIS);
    EndPaint(window, &ps);
}

// Picks the face in the order disabled, pressed, hovered, plain, so a disabled button shows no
// hover. Hover comes from hovered_button, which layers_control_message keeps.
void paint_button(const DRAWITEMSTRUCT& d) {
    HDC dc = d.hDC;
    RECT r = d.rcItem;
    // The whole rectangle is filled first, because the rounded face leaves its corners unpainted.
    fill_rect_solid(dc, r, WINDOW_COLOUR);
    InflateRect(&r, -1, -1);
    const bool disabled = (d.itemState & ODS_DISABLED) != 0;
    const bool pressed = (d.itemState & ODS_SELECTED) != 0;
    const bool hovered = d.hwndItem == layers_ui.hovered_button;
    const COLORREF face = disabled  ? WINDOW_COLOUR
                          : pressed ? RGB(35, 74, 93)
                          : hovered ? RGB(29, 56, 75)
                                    : PANEL_COLOUR;
    fill_rounded_panel(dc, r, face, face, sc(10));
    const COLORREF icon = disabled ? RGB(100, 119, 138) : (hovered || pressed) ? ACCENT_COLOUR : TEXT_COLOUR;
    draw_layers_icon(dc, static_cast<int>(d.CtlID), (r.left + r.right) / 2, (r.top + r.bottom) / 2, icon);
    if ((d.itemState & ODS_FOCUS) != 0 && !disabled) {
        // DrawFocusRect inverts pixels, so it relies on the face having just been repainted; drawn
        // twice, it would vanish.
        InflateRect(&r, -4, -4);
        DrawFocusRect(dc, &r);
    }
}

// itemData is the layer index stored as the row's lParam, not the row number; the two differ as
// soon as a filter leaves layers out. An index without a record paints nothing.
void paint_layer_row(const DRAWITEMSTRUCT& d) {
    const std::int32_t layer = static_cast<std::int32_t>(d.itemData);
    const LayerTable table = current_table();
    if (layer < 0 || static_cast<std::size_t>(layer) >= table.layers.size()) return;
    HDC dc = d.hDC;
    const RECT r = d.rcItem;
    const bool barred = layer_barred(table, layer);
    const bool selected = (d.itemState & ODS_SELECTED) != 0;
    const int cy = (r.top + r.bottom) / 2;
    fill_rect_solid(dc, r,
                    selected              ? RGB(26, 57, 78)
                    : (d.itemID % 2 == 1) ? RGB(17, 34, 54)
                                          : WINDOW_COLOUR);
    // The list keeps the check state as a state image index in bits 12 to 15: 0x1000 is unchecked,
    // 0x2000 checked. The list's own box is not used; the one drawn below follows this index.
    const UINT state = ListView_GetItemState(layers_ui.layer_list, d.itemID, LVIS_STATEIMAGEMASK);
    const bool unchecked = (state >> 12) == 1;
    // Barred goes before checked, so the box of an off or frozen layer looks empty and dim
    // whatever its state image says.
    const COLORREF box_fill = unchecked || barred ? PANEL_COLOUR : ACCENT_COLOUR;
    const COLORREF box_border = barred ? BORDER_COLOUR : unchecked ? SECONDARY_COLOUR : ACCENT_COLOUR;
    fill_rounded_panel(dc, RECT{r.left + sc(12), cy - sc(8), r.left + sc(28), cy + sc(8)}, box_fill,
                       box_border, sc(4));
    // The tick lies inside the box from 12 to 28. At 96 DPI it runs from x = 15 at mid-height to
    // 19, four pixels lower, and up to 25, four above the middle. It takes the window colour so
    // that it stands out from the accent fill.
    if (!unchecked && !barred) {
        HPEN pen = CreatePen(PS_SOLID, sc(2), WINDOW_COLOUR);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, r.left + sc(12) + sc(3), cy, nullptr);
        LineTo(dc, r.left + sc(12) + sc(7), cy + sc(4));
        LineTo(dc, r.left + sc(28) - sc(3), cy - sc(4));
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    const COLORREF colour = table.layers[static_cast<std::size_t>(layer)].colour;
    fill_rounded_panel(dc, RECT{r.left + sc(43), cy - sc(5), r.left + sc(53), cy + sc(5)}, colour, colour,
                       sc(3));
    SetBkMode(dc, TRANSPARENT);
    const int c0 = column0_width();
    draw_text(dc, layer_display_name(table, layer), {r.left + sc(66), r.top, r.left + c0 - sc(10), r.bottom},
              layers_ui.body_font, barred ? SECONDARY_COLOUR : TEXT_COLOUR, DT_END_ELLIPSIS);
    draw_text(dc, layer_state_text(table.layers[static_cast<std::size_t>(layer)].flags),
              {r.left + c0 + sc(7), r.top, r.right - sc(8), r.bottom}, layers_ui.small_font,
              barred ? BARRED_STATE_COLOUR : SECONDARY_COLOUR, DT_END_ELLIPSIS);
    if (selected) fill_rect_solid(dc, RECT{r.left, r.top, r.left + sc(3), r.bottom}, ACCENT_COLOUR);
}

// Turns a check change in the list into a visibility bit. The list sends the same notification for
// selection and focus, so a change that leaves the state image alone is dropped: from 0x1000 to
// 0x2000 the XOR is 0x3000, within the mask, while a mere selection gives 0 there.
LRESULT on_item_changed(const NMLISTVIEW& change) {
    if (layers_ui.suppress_notifications || layers_ui.layer_source == nullptr ||
        layers_ui.visibility == nullptr)
        return 0;
    if ((change.uChanged & LVIF_STATE) == 0 ||
        ((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK) == 0)
        return 0;
    // The row is mapped to its layer through lParam, since row numbers shift with the filter.
    const std::int32_t layer = layer_of_item(change.iItem);
    std::vector<std::uint8_t>& bits = *layers_ui.visibility;
    if (layer < 0 || static_cast<std::size_t>(layer) >= bits.size()) return 0;
    bool checked = ((change.uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2;
    const LayerTable table = current_table();
    // Worded while checked still holds what the user asked for, so that a barred layer gets the
    // refusal text.
    app.layers_status_text = layer_check_status(table, layer, checked);
    if (checked && layer_barred(table, layer)) {
        // Without the flag this reset would re-enter the handler as an ordinary uncheck and
        // replace the refusal with "已隐藏".
        layers_ui.suppress_notifications = true;
        ListView_SetItemState(layers_ui.layer_list, change.iItem, INDEXTOSTATEIMAGEMASK(1),
                              LVIS_STATEIMAGEMASK);
        layers_ui.suppress_notifications = false;
        checked = false;
    }
    const std::uint8_t bit = checked ? 1 : 0;
    // The callback runs just for a real change. A refused check on a barred layer leaves its 0 in
    // place and causes no call.
    if (bits[static_cast<std::size_t>(layer)] != bit) {
        bits[static_cast<std::size_t>(layer)] = bit;
        if (layers_ui.layers_changed_callback != nullptr) layers_ui.layers_changed_callback();
    }
    invalidate_all();
    return 0;
}

// What the window's controls share: hover tracking of the buttons, the check box column of the list,
// Esc, Ctrl+F and Tab. True when the message is consumed (its result is 0).
bool layers_control_message(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
    const int id = GetDlgCtrlID(control);
    // Relies on the five button ids being consecutive, 221 to 225.
    const bool button = id >= COMMAND_LAYERS_SHOW_ALL && id <= COMMAND_LAYERS_CLOSE;
    switch (message) {
        case WM_MOUSEMOVE:
            if (button && layers_ui.hovered_button != control) {
                if (layers_ui.hovered_button != nullptr)
                    InvalidateRect(layers_ui.hovered_button, nullptr, FALSE);
                layers_ui.hovered_button = control;
                InvalidateRect(control, nullptr, FALSE);
                // A leave request serves once, so it is made again each time another button
                // becomes the hovered one. The move itself is not consumed and still reaches the
                // button.
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, control, 0};
                TrackMouseEvent(&track);
            }
            break;
        case WM_MOUSELEAVE:
            // By the time a button hears of the leave, the pointer may already have made another
            // button the hovered one; the comparison keeps that newer hover.
            if (control == layers_ui.hovered_button) {
                layers_ui.hovered_button = nullptr;
                InvalidateRect(control, nullptr, FALSE);
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            if (id == CONTROL_LAYER_LIST) {
                const int x = GET_X_LPARAM(lparam);
                // A strip 36 wide holds the painted box (12 to 28) with some margin, so a near
                // miss still toggles. Clicks further right go to the list and just select.
                if (x >= 0 && x <= sc(36)) {
                    LVHITTESTINFO hit{};
                    hit.pt = POINT{x, GET_Y_LPARAM(lparam)};
                    const int row = ListView_HitTest(control, &hit);
                    if (row >= 0) {
                        // The press does the work. The release is swallowed too, because the list
                        // has not seen the press it belongs to.
                        if (message == WM_LBUTTONDOWN) {
                            SetFocus(control);
                            ListView_SetItemState(control, row, LVIS_SELECTED | LVIS_FOCUSED,
                                                  LVIS_SELECTED | LVIS_FOCUSED);
                            const UINT state = ListView_GetItemState(control, row, LVIS_STATEIMAGEMASK) >> 12;
                            // Sent without suppress_notifications on purpose: the change comes
                            // back as LVN_ITEMCHANGED, and on_item_changed writes the bit or
                            // undoes the check of a barred layer.
                            ListView_SetItemState(control, row, INDEXTOSTATEIMAGEMASK(state == 1 ? 2 : 1),
                                                  LVIS_STATEIMAGEMASK);
                        }
                        return true;
                    }
                }
            }
            break;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                hide_layers_window();
                return true;
            }
            // GetKeyState is negative while the key is held down.
            if (wparam == 'F' && GetKeyState(VK_CONTROL) < 0) {
                if (layers_ui.filter_edit != nullptr) SetFocus(layers_ui.filter_edit);
                return true;
            }
            if (wparam == VK_TAB) {
                // Tab is handled here because the window is not a dialog. GetNextDlgTabItem
                // follows the WS_TABSTOP children, skips disabled ones and wraps around at the
                // ends; Shift reverses the direction.
                HWND next =
                    GetNextDlgTabItem(layers_ui.window, control, GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE);
                if (next != nullptr) SetFocus(next);
                return true;
            }
            break;
        case WM_CHAR:
            // The key messages above are followed by their characters; 6 is the control character
            // of Ctrl+F. Swallowing them keeps the focused control from acting on them as typed
            // input.
            if (wparam == VK_ESCAPE || wparam == VK_TAB || wparam == 6) return true;  // consumed as keys
            break;
        default:
            break;
    }
    return false;
}

LRESULT CALLBACK layers_control_subclass_proc(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                              UINT_PTR subclass_id, DWORD_PTR) {
    // WM_NCDESTROY is the last message a window gets, so the subclass takes itself off here and
    // still passes the message on.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, layers_control_subclass_proc, subclass_id);
    if (layers_control_message(control, message, wparam, lparam)) return 0;
    return DefSubclassProc(control, message, wparam, lparam);
}

// The list view's own procedure, replaced rather than subclassed through comctl32: under Wine every
// message through a comctl32 subclass looks up a window property in the server, which made filling a
// list of 10 000 layers (three messages a row) take seconds.
WNDPROC layer_list_base_proc = nullptr;

// Offers each message to the shared handler first and hands the rest to the list view's own
// procedure. That procedure is kept in one global, which fits the single list of this window.
LRESULT CALLBACK layer_list_proc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
    const WNDPROC base = layer_list_base_proc;
    if (layers_control_message(control, message, wparam, lparam)) return 0;
    return base != nullptr ? CallWindowProcW(base, control, message, wparam, lparam)
                           : DefWindowProcW(control, message, wparam, lparam);
}

// Makes the fonts and the row height for the current layers_ui.dpi, so it runs on creation and
// after a DPI change. The old fonts are deleted first; the WM_SETFONT loop at the end must
// therefore stay in the same call, or the controls would keep handles to deleted fonts.
void rebuild_layers_fonts_now() {
    for (HFONT* f : {&layers_ui.body_font, &layers_ui.title_font, &layers_ui.small_font}) {
        if (*f != nullptr) DeleteObject(*f);
        *f = nullptr;
    }
    LOGFONTW base{};
    // Face and quality follow ui_font when it can be read; otherwise a fixed description stands
    // in. Size and weight are replaced in either case.
    if (layers_ui.ui_font == nullptr || GetObjectW(layers_ui.ui_font, sizeof(base), &base) == 0) {
        base = LOGFONTW{};
        wcscpy_s(base.lfFaceName, L"Microsoft YaHei UI");
        base.lfCharSet = DEFAULT_CHARSET;
        base.lfQuality = CLEARTYPE_QUALITY;
    }
    const auto make = [&base](int size, int weight) {
        LOGFONTW f = base;
        // A negative height asks for the character height without the internal leading: size 14 at
        // 144 DPI gives −21. Width 0 lets GDI choose the matching width.
        f.lfHeight = -sc(size);
        f.lfWidth = 0;
        f.lfWeight = weight;
        return CreateFontIndirectW(&f);
    };
    layers_ui.body_font = make(14, 400);
    layers_ui.title_font = make(23, 600);
    layers_ui.small_font = make(12, 400);
    // The row images set the row height; an owner-drawn list also asks its parent (WM_MEASUREITEM,
    // sent on WM_SETFONT), which answers the same height, so every list view uses exactly it.
    if (layers_ui.layer_list != nullptr) {
        HIMAGELIST images = ImageList_Create(1, sc(38), ILC_COLOR32, 1, 1);
        // The list gets the new images before the old ones are destroyed, so it does not hold a
        // dead handle in between.
        ListView_SetImageList(layers_ui.layer_list, images, LVSIL_SMALL);
        if (layers_ui.row_images != nullptr) ImageList_Destroy(layers_ui.row_images);
        layers_ui.row_images = images;
    }
    if (layers_ui.window != nullptr) {
        const WPARAM font = reinterpret_cast<WPARAM>(layers_ui.body_font);
        for (const int id : {210, 220, 221, 222, 223, 224, 225}) {
            if (HWND c = item(id)) SendMessageW(c, WM_SETFONT, font, TRUE);
        }
        if (layers_ui.tooltip != nullptr) SendMessageW(layers_ui.tooltip, WM_SETFONT, font, TRUE);
    }
}

// Builds the children inside WM_CREATE, while CreateWindowExW has not returned yet. The handle is
// stored first because item(), the fonts and the layout look it up. Children start with no size
// and are placed by the layout at the end; their creation order, filter, buttons, list, is the tab
// order.
void on_create(HWND window) {
    layers_ui.window = window;
    app.layers_window = window;
    const auto child = [window](const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), layers_ui.instance,
                               nullptr);
    };
    layers_ui.filter_edit = child(L"EDIT", L"", ES_AUTOHSCROLL, CONTROL_LAYER_FILTER);
    if (layers_ui.filter_edit != nullptr) {
        // Matches the 514-unit buffer in populate_layer_list: 512 characters and the terminator
        // fit, so a filter is not cut off.
        SendMessageW(layers_ui.filter_edit, EM_LIMITTEXT, 512, 0);
        SendMessageW(layers_ui.filter_edit, EM_SETCUEBANNER, FALSE,
                     reinterpret_cast<LPARAM>(L"按图层名称筛选…  Ctrl+F"));
    }
    for (const ButtonInfo& b : BUTTONS)
        child(L"BUTTON", b.text, BS_OWNERDRAW, b.id);
    layers_ui.tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window,
                                        nullptr, layers_ui.instance, nullptr);
    if (layers_ui.tooltip != nullptr) {
        SendMessageW(layers_ui.tooltip, TTM_SETMAXTIPWIDTH, 0, sc(260));
        SendMessageW(layers_ui.tooltip, TTM_SETTIPBKCOLOR, PANEL_COLOUR, 0);
        SendMessageW(layers_ui.tooltip, TTM_SETTIPTEXTCOLOR, TEXT_COLOUR, 0);
        for (const ButtonInfo& b : BUTTONS) {
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            // The tool is named by the button's handle, and TTF_SUBCLASS lets the tooltip watch
            // that button's mouse messages itself, so nothing has to be relayed. The buttons must
            // therefore exist before this loop.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window;
            tool.uId = reinterpret_cast<UINT_PTR>(item(b.id));
            tool.lpszText = const_cast<wchar_t*>(b.tip);
            SendMessageW(layers_ui.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    layers_ui.layer_list =
        child(WC_LISTVIEWW, L"",
              LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER,
              CONTROL_LAYER_LIST);
    if (layers_ui.layer_list != nullptr) {
        // The check box style is kept although rows are owner-drawn: it gives each row the state
        // image that holds its check state, which paint_layer_row reads and draws.
        ListView_SetExtendedListViewStyle(layers_ui.layer_list,
                                          LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
        ListView_SetBkColor(layers_ui.layer_list, WINDOW_COLOUR);
        ListView_SetTextBkColor(layers_ui.layer_list, WINDOW_COLOUR);
        ListView_SetTextColor(layers_ui.layer_list, TEXT_COLOUR);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = sc(330);
        column.pszText = const_cast<wchar_t*>(L"图层名称");
        ListView_InsertColumn(layers_ui.layer_list, 0, &column);
        column.cx = sc(144);
        column.pszText = const_cast<wchar_t*>(L"原图状态");
        ListView_InsertColumn(layers_ui.layer_list, 1, &column);
    }
    // The list, 210, is left out because it gets layer_list_proc just below; with both, its keys
    // and clicks would pass the shared handler twice.
    for (const int id : {220, 221, 222, 223, 224, 225}) {
        if (HWND c = item(id)) SetWindowSubclass(c, layers_control_subclass_proc, 1, 0);
    }
    if (layers_ui.layer_list != nullptr) {
        const auto base = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            layers_ui.layer_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(layer_list_proc)));
        // Keeps the replacement from being stored as its own base, which would make it call itself
        // without end.
        if (base != layer_list_proc) layer_list_base_proc = base;
    }
    use_own_window_frame(window);
    // Fonts come first because they also set the row height, then the rows. The layout goes last,
    // when the children it moves exist.
    rebuild_layers_fonts_now();
    populate_layer_list();
    layout_layers_window();
}

// The window has no system frame, so resizing edges and dragging are answered here. The point is
// in screen coordinates, like the window rectangle it is compared with.
LRESULT hit_test(HWND window, LPARAM lparam) {
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    RECT r;
    GetWindowRect(window, &r);
    // A maximised window has no edges to pull. Corners are tested before sides: at 96 DPI a point
    // 3 pixels from the left and 2 from the top is HTTOPLEFT, not HTLEFT.
    if (!IsZoomed(window)) {
        const int b = sc(6);
        const bool left = p.x < r.left + b;
        const bool right = p.x >= r.right - b;
        if (p.y < r.top + b) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (p.y >= r.bottom - b) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
    }
    // The top band drags the window wherever no visible, enabled child lies under the pointer;
    // over the close button the answer stays HTCLIENT, so it can be clicked.
    if (p.y < r.top + sc(98)) {
        POINT c = p;
        ScreenToClient(window, &c);
        HWND over = ChildWindowFromPointEx(window, c, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        if (over == nullptr || over == window) return HTCAPTION;
    }
    return HTCLIENT;
}

// Explains an empty list: with a source the filter has left nothing, without one no drawing is
// open. Any row at all suppresses the text.
void draw_empty_hint(NMLVCUSTOMDRAW& draw) {
    if (ListView_GetItemCount(layers_ui.layer_list) != 0) return;
    RECT r;
    GetClientRect(layers_ui.layer_list, &r);
    InflateRect(&r, -sc(20), -sc(20));
    const wchar_t* text = layers_ui.layer_source != nullptr ? L"没有匹配的图层\n试试其他名称"
                                                            : L"打开一张图纸\n在这里管理图层显隐";
    HGDIOBJ old = SelectObject(draw.nmcd.hdc, layers_ui.body_font);
    SetBkMode(draw.nmcd.hdc, TRANSPARENT);
    SetTextColor(draw.nmcd.hdc, SECONDARY_COLOUR);
    DrawTextW(draw.nmcd.hdc, text, -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(draw.nmcd.hdc, old);
}

}  // namespace

// The returned spans stay valid as long as the snapshot does. The name pool may be null while
// layers exist, in which case each gets the unnamed text; without layer records the table is empty
// whatever the count says.
LayerTable layer_table_of(const PreviewSnapshot* snapshot) {
    if (snapshot == nullptr) return {};
    const std::uint32_t n = preview_count_layers(snapshot);
    const SceneLayer* layers = preview_get_layers(snapshot);
    if (layers == nullptr) return {};
    return LayerTable{std::span<const SceneLayer>(layers, n), preview_get_layer_names(snapshot)};
}

std::wstring get_layer_display_name(std::int64_t layer) {
    return layer_display_name(current_table(), layer);
}

// Gives −1 for a row that cannot be read, so the result of ListView_GetNextItem, itself −1 without
// a selection, can be passed straight in.
std::int32_t layer_of_item(int row) {
    if (row < 0 || layers_ui.layer_list == nullptr) return -1;
    LVITEMW lv{};
    lv.mask = LVIF_PARAM;
    lv.iItem = row;
    if (!ListView_GetItem(layers_ui.layer_list, &lv)) return -1;
    return static_cast<std::int32_t>(lv.lParam);
}

// Leaves the close button, 225, out, so the window can be closed without a drawing. The repaint at
// the end also serves the functions that end with this call.
void enable_layer_controls() {
    const bool on = layers_ui.layer_source != nullptr && layers_ui.visibility != nullptr;
    for (const int id : {210, 220, 221, 222, 223, 224}) {
        if (HWND c = item(id)) EnableWindow(c, on ? TRUE : FALSE);
    }
    invalidate_all();
}

// Rebuilds the rows from the table, the filter text and the bits. The selection is kept by layer
// and not by row, and is lost when the filter drops that layer. Does nothing before the list
// exists.
void populate_layer_list() {
    HWND list = layers_ui.layer_list;
    if (list == nullptr) return;
    // Has to be read before the rows are deleted. Without a selection it is −1, which matches no
    // layer below.
    const std::int32_t remembered = layer_of_item(ListView_GetNextItem(list, -1, LVNI_SELECTED));
    wchar_t filter_buffer[514] = {};
    if (layers_ui.filter_edit != nullptr) GetWindowTextW(layers_ui.filter_edit, filter_buffer, 514);
    std::wstring filter = filter_buffer;
    // The filter and each name go through the same function, so the comparison ignores case; it
    // converts in place and keeps the length.
    if (!filter.empty()) CharLowerBuffW(filter.data(), static_cast<DWORD>(filter.size()));
    // Setting check states below sends the same notifications as a click; unsuppressed, they would
    // rewrite the bits and call the change callback while the rows are being built.
    layers_ui.suppress_notifications = true;
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    const LayerTable table = current_table();
    // A different size means the bits belong to another table, so they start over; with equal
    // sizes the user's choices stay. With no source the total is 0 and the bits are emptied.
    const auto total = table.layers.size();
    if (layers_ui.visibility != nullptr && layers_ui.visibility->size() != total)
        reset_layer_bits(table, *layers_ui.visibility);
    int row = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const auto layer = static_cast<std::int64_t>(i);
        std::wstring name = layer_display_name(table, layer);
        if (!filter.empty()) {
            std::wstring lower = name;
            if (!lower.empty()) CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
            if (lower.size() < filter.size() || lower.find(filter) == std::wstring::npos) continue;
        }
        // The layer index goes into lParam because rows are numbered without gaps: if the filter
        // leaves just layer 2, it becomes row 0 with lParam 2.
        LVITEMW lv{};
        lv.mask = LVIF_TEXT | LVIF_PARAM;
        lv.iItem = row;
        lv.pszText = name.data();
        lv.lParam = static_cast<LPARAM>(i);
        const int at = ListView_InsertItem(list, &lv);
        if (at < 0) continue;
        std::wstring state = layer_state_text(table.layers[i].flags);
        ListView_SetItemText(list, at, 1, state.data());
        const bool barred = layer_barred(table, layer);
        bool checked = false;
        if (layers_ui.visibility != nullptr && i < layers_ui.visibility->size()) {
            // A barred layer shows unchecked, and its bit is cleared too, so a stray 1 does not
            // survive a rebuild.
            checked = (*layers_ui.visibility)[i] != 0 && !barred;
            if (barred) (*layers_ui.visibility)[i] = 0;
        }
        ListView_SetItemState(list, at, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
        if (layer == remembered)
            ListView_SetItemState(list, at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ++row;
    }
    // Drawing was off during the fill. The invalidation at the end of enable_layer_controls then
    // brings the new rows onto the screen.
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    layers_ui.suppress_notifications = false;
    enable_layer_controls();
}

// Takes over app.current_snapshot with fresh bits. It works before the window exists as well: the
// bits and pointers are set, and the rows follow when the window is created.
void reset_layers_for_drawing() {
    const LayerTable table = layer_table_of(app.current_snapshot);
    reset_layer_bits(table, app.layer_visibility);
    layers_ui.visibility = &app.layer_visibility;
    layers_ui.layer_source = app.current_snapshot;
    app.layers_status_text =
        app.current_snapshot != nullptr ? L"显隐调整立即生效，不修改原图" : L"打开图纸后即可管理图层";
    if (layers_ui.filter_edit != nullptr) {
        // Clearing the field sends EN_CHANGE, which would rebuild the list once more; the flag
        // leaves it to the single call below.
        layers_ui.suppress_notifications = true;
        SetWindowTextW(layers_ui.filter_edit, L"");
        layers_ui.suppress_notifications = false;
    }
    populate_layer_list();
}

void detach_layers_window() {
    // Cleared first, because emptying the field can trigger a rebuild through EN_CHANGE, and that
    // rebuild must no longer read the old snapshot.
    layers_ui.layer_source = nullptr;
    layers_ui.visibility = &app.layer_visibility;
    app.layers_status_text = L"打开图纸后即可管理图层";
    if (layers_ui.filter_edit != nullptr) SetWindowTextW(layers_ui.filter_edit, L"");
    populate_layer_list();
}

// Runs a button's command on the bits, with the selected row's layer as the one to isolate, or −1
// without a selection. A refusal just shows its text; otherwise the rows are rebuilt before the
// callback runs, so the list and the bits agree by then.
void apply_layer_command(int command) {
    if (layers_ui.layer_source == nullptr || layers_ui.visibility == nullptr) return;
    const std::int32_t selected =
        layers_ui.layer_list != nullptr
            ? layer_of_item(ListView_GetNextItem(layers_ui.layer_list, -1, LVNI_SELECTED))
            : -1;
    const LayerCommandResult result =
        apply_layer_bits(current_table(), *layers_ui.visibility, command, selected);
    app.layers_status_text = result.status;
    if (!result.applied) {
        invalidate_all();
        return;
    }
    populate_layer_list();
    if (layers_ui.layers_changed_callback != nullptr) layers_ui.layers_changed_callback();
}

// Places the children from the client size. Runs on creation, on each WM_SIZE and after a DPI
// change, and does nothing until the list exists.
void layout_layers_window() {
    if (layers_ui.window == nullptr || layers_ui.layer_list == nullptr) return;
    RECT client;
    GetClientRect(layers_ui.window, &client);
    const int w = client.right;
    const int h = client.bottom;
    const int m = sc(24);
    const int cw = std::max(w - 2 * m, sc(300));
    MoveWindow(layers_ui.filter_edit, m + sc(14), sc(108), cw - sc(28), sc(25), TRUE);
    // Relies on the ids 221 to 224 being consecutive. At 96 DPI the buttons start at x = 24, 74,
    // 124 and 174, so the last ends at 216, clear of the caption painted from 232.
    for (int k = 0; k < 4; ++k)
        MoveWindow(item(COMMAND_LAYERS_SHOW_ALL + k), m + sc(k * (42 + 8)), sc(153), sc(42), sc(36), TRUE);
    MoveWindow(item(COMMAND_LAYERS_CLOSE), w - sc(54), sc(12), sc(42), sc(36), TRUE);
    // The list starts just under the captions and leaves 73 units below for the footer: a height
    // of 570 gives it 274. The floor of 90 keeps it usable in a very low window.
    MoveWindow(layers_ui.layer_list, m, sc(223), cw, std::max(h - sc(223) - sc(73), sc(90)), TRUE);
    const int scroll = GetSystemMetricsForDpi(SM_CXVSCROLL, layers_ui.dpi);
    // The name column takes what the fixed state column and a scroll bar leave, so a vertical
    // scroll bar does not force a horizontal one: width 610 gives 562 for the list and, with a
    // 17-pixel bar, 401 for names.
    ListView_SetColumnWidth(layers_ui.layer_list, 0, std::max(cw - sc(144) - scroll, sc(150)));
    ListView_SetColumnWidth(layers_ui.layer_list, 1, sc(144));
    invalidate_all();
}

// Creates the window on first use and just shows it again later. It returns silently while
// instance or owner is unset.
void show_layers_window() {
    if (layers_ui.instance == nullptr || layers_ui.owner == nullptr) return;
    if (layers_ui.visibility == nullptr) layers_ui.visibility = &app.layer_visibility;
    if (layers_ui.window == nullptr) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = layers_window_proc;
        wc.hInstance = layers_ui.instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = LAYERS_CLASS;
        // When the window is created again after a destroy, the class is still registered; the
        // call then fails and the earlier registration serves.
        RegisterClassExW(&wc);
        layers_ui.window_brush = CreateSolidBrush(WINDOW_COLOUR);
        layers_ui.panel_brush = CreateSolidBrush(PANEL_COLOUR);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(layers_ui.owner, MONITOR_DEFAULTTONEAREST), &info);
        const RECT work = info.rcWork;
        RECT owner;
        GetWindowRect(layers_ui.owner, &owner);
        const int width = std::max<int>(1, std::min<int>(work.right - work.left - sc(24), sc(610)));
        const int height = std::max<int>(1, std::min<int>(work.bottom - work.top - sc(24), sc(570)));
        // Aims for 28 units inside the owner's right edge and keeps to the work area: an owner
        // ending at 1200 with a width of 610 gives 562. The left bound is applied last, so it wins
        // when both cannot hold.
        const int x =
            std::max<int>(work.left, std::min<int>(work.right - width, owner.right - width - sc(28)));
        const int y = std::max<int>(work.top, std::min<int>(work.bottom - height, owner.top + sc(90)));
        CreateWindowExW(WS_EX_TOOLWINDOW, LAYERS_CLASS, L"图层管理 · Quarnel", WS_POPUP | WS_THICKFRAME, x, y,
                        width, height, layers_ui.owner, nullptr, layers_ui.instance, nullptr);
        // on_create stored the handle, so this field tells whether creation worked. On failure the
        // brushes are freed here, and the next attempt makes new ones.
        if (layers_ui.window == nullptr) {
            for (HBRUSH* b : {&layers_ui.window_brush, &layers_ui.panel_brush}) {
                if (*b != nullptr) DeleteObject(*b);
                *b = nullptr;
            }
            return;
        }
    }
    populate_layer_list();
    ShowWindow(layers_ui.window, SW_SHOW);
    SetForegroundWindow(layers_ui.window);
    if (layers_ui.filter_edit != nullptr) SetFocus(layers_ui.filter_edit);
}

// Hidden and not destroyed, so the filter text, the size and the selection are still there at the
// next show.
void hide_layers_window() {
    if (layers_ui.window != nullptr) ShowWindow(layers_ui.window, SW_HIDE);
}

// DestroyWindow runs the WM_DESTROY case before it returns, which frees the fonts, brushes and
// images. The brush of each child's colours must outlive its painting, so they are not freed
// earlier.
void destroy_layers_window() {
    if (layers_ui.window != nullptr) DestroyWindow(layers_ui.window);
    layers_ui.window = nullptr;
    app.layers_window = nullptr;
}

// Has the signature of layers_changed_callback. The marker target cache is cleared before the
// redraw is requested, so the redraw does not meet entries from before the change.
void on_layers_changed() {
    clear_marker_target_cache();
    app.status_text = L"图层显示已更新 · 只影响当前查看";
    request_redraw();
}

// Gives other files a way to rebuild the fonts, since the function that does the work is local to
// this one.
void rebuild_layers_fonts() {
    rebuild_layers_fonts_now();
}

LRESULT CALLBACK layers_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            on_create(window);
            return 0;
        case WM_DESTROY:
            // A list view destroys its image list along with itself unless told to share it.
            // Taking the list off first leaves one owner, so it is destroyed once, here.
            if (layers_ui.layer_list != nullptr)
                ListView_SetImageList(layers_ui.layer_list, nullptr, LVSIL_SMALL);
            if (layers_ui.row_images != nullptr) ImageList_Destroy(layers_ui.row_images);
            layers_ui.row_images = nullptr;
            for (HFONT* f : {&layers_ui.body_font, &layers_ui.title_font, &layers_ui.small_font}) {
                if (*f != nullptr) DeleteObject(*f);
                *f = nullptr;
            }
            for (HBRUSH* b : {&layers_ui.window_brush, &layers_ui.panel_brush}) {
                if (*b != nullptr) DeleteObject(*b);
                *b = nullptr;
            }
            layers_ui.window = layers_ui.layer_list = layers_ui.filter_edit = layers_ui.tooltip = nullptr;
            layers_ui.hovered_button = nullptr;
            app.layers_window = nullptr;
            return 0;
        // Returning 0 without changing the rectangle makes the client area cover the whole window:
        // WS_THICKFRAME still allows resizing but shows no border.
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
            return 0;
        // The background counts as erased because WM_PAINT fills it completely, which avoids a
        // flash. For WM_NCACTIVATE, 1 accepts the change while the default procedure gets no
        // chance to draw a title bar.
        case WM_ERASEBKGND:
        case WM_NCACTIVATE:
            return 1;
        case WM_SIZE:
            layout_layers_window();
            return 0;
        case WM_PAINT:
            paint_layers_panel(window);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize.x = sc(510);
            info->ptMinTrackSize.y = sc(430);
            return 0;
        }
        case WM_DRAWITEM: {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (d->CtlID == CONTROL_LAYER_LIST)
                paint_layer_row(*d);
            else
                paint_button(*d);
            return 1;
        }
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            if (measure->CtlType == ODT_LISTVIEW) {
                measure->itemHeight = static_cast<UINT>(sc(38));
                return TRUE;
            }
            break;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lparam);
            // Notifications the list sends while it is being created arrive before layer_list is
            // set and are dropped here too.
            if (header->hwndFrom != layers_ui.layer_list || layers_ui.layer_list == nullptr) break;
            if (header->code == LVN_ITEMCHANGED)
                return on_item_changed(*reinterpret_cast<NMLISTVIEW*>(lparam));
            // No LVN_DELETEITEM for each row when the list is emptied.
            if (header->code == LVN_DELETEALLITEMS) return TRUE;
            if (header->code == NM_CUSTOMDRAW) {
                auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lparam);
                // Asks for a second call after the list has painted, so that the hint lands on top
                // of the finished background.
                if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
                if (draw->nmcd.dwDrawStage == CDDS_POSTPAINT) draw_empty_hint(*draw);
                return 0;
            }
            break;
        }
        case WM_NCHITTEST:
            return hit_test(window, lparam);
        case WM_CLOSE:
            hide_layers_window();
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                hide_layers_window();
                return 0;
            }
            break;
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            const int code = HIWORD(wparam);
            if (id == COMMAND_LAYERS_CLOSE && code == BN_CLICKED) {
                hide_layers_window();
                return 0;
            }
            if (id == CONTROL_LAYER_FILTER && code == EN_CHANGE) {
                if (!layers_ui.suppress_notifications) populate_layer_list();
                return 0;
            }
            // Close has been answered above, since it changes no bits; the rest of the range goes
            // to the command.
            if (id >= COMMAND_LAYERS_SHOW_ALL && id <= COMMAND_LAYERS_RESTORE && code == BN_CLICKED) {
                apply_layer_command(id);
                return 0;
            }
            break;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, TEXT_COLOUR);
            SetBkColor(dc, PANEL_COLOUR);
            // The system paints with this brush after the call returns, so it belongs to layers_ui
            // and lives until WM_DESTROY.
            return reinterpret_cast<LRESULT>(layers_ui.panel_brush);
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, SECONDARY_COLOUR);
            SetBkColor(dc, WINDOW_COLOUR);
            return reinterpret_cast<LRESULT>(layers_ui.window_brush);
        }
        case WM_DPICHANGED: {
            // Stored first, because the fonts, the row height and the layout measure with sc().
            // The suggested rectangle comes next, and the explicit layout covers the case where
            // the size stays the same and no WM_SIZE arrives.
            layers_ui.dpi = HIWORD(wparam);
            rebuild_layers_fonts_now();
            const auto* r = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            layout_layers_window();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace cad::desktop
