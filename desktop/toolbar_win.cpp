/*
 * Turns command ids from buttons and the context menu into actions, and paints both. A command's
 * data changes are made by apply_command on pointers into the shared app state, and the effect it
 * returns picks the window work done here. Buttons keep their hover mark as a window property that
 * the subclass procedure sets and the painter reads. The context menu takes its enabled entries
 * from the buttons' own states, runs modally, and dispatches the chosen id only after it is gone.
 * The main window, fonts and tooltip must exist before buttons are created for them to be fully
 * set up.
 */
#include "desktop/toolbar.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/associations.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/capture.h"
#include "desktop/commands.h"
#include "desktop/diagnostics.h"
#include "desktop/display_ini.h"
#include "desktop/icons.h"
#include "desktop/layers_window.h"
#include "desktop/layout_tabs.h"
#include "desktop/load_flow.h"
#include "desktop/main_window.h"
#include "desktop/measure_view.h"
#include "desktop/notices.h"
#include "desktop/print_page.h"
#include "desktop/project_search_window.h"
#include "desktop/properties_panel.h"
#include "desktop/references_window.h"
#include "desktop/search_run.h"
#include "desktop/search_window.h"
#include "desktop/settings_window.h"
#include "desktop/version.h"

namespace cad::desktop {

namespace {

// Window property that marks a button as under the mouse. Only its presence counts, so the stored
// value merely has to be non-null.
constexpr wchar_t HOVER_PROPERTY[] = L"hover";
constexpr wchar_t PRODUCT_PAGE[] = L"https://www.velkora.com/quarnel";

// Converts a length designed for 96 dpi to the current dpi, rounding to nearest: 18 stays 18 at 96
// dpi, and becomes 23 at 120 dpi (22.5 rounded up) and 27 at 144.
int scaled(int v) {
    return MulDiv(v, static_cast<int>(app.current_dpi), 96);
}

// Writes a display choice kept as 1 or 0 in display.ini; true when it was written.
bool save_display_choice(const wchar_t* key, bool on) {
    const std::wstring& path = app.display_settings.ini_path;
    // Without an ini path there is nowhere to store the choice, so the caller learns that it was
    // not kept.
    if (path.empty()) return false;
    return WritePrivateProfileStringW(L"Display", key, on ? L"1" : L"0", path.c_str()) != 0;
}

void show_search() {
    if (app.search_window == nullptr || app.search_query == nullptr || !IsWindowEnabled(app.search_query))
        return;
    ShowWindow(app.search_window, SW_SHOW);
    SetForegroundWindow(app.search_window);
    SetFocus(app.search_query);
    // Selects the whole previous query, so typing replaces it at once.
    SendMessageW(app.search_query, EM_SETSEL, 0, -1);
    InvalidateRect(app.search_window, nullptr, FALSE);
    if (app.search_results != nullptr) InvalidateRect(app.search_results, nullptr, FALSE);
    write_ui_diagnostics();
}

void save_screenshot() {
    // The zero fill matters: wstring::copy adds no terminator, so the preset name ends at the
    // first untouched element. The size leaves room for long paths.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring preset = L"Quarnel-图纸截图.png";
    preset.copy(file.data(), preset.size());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = app.main_window;
    dialog.lpstrFilter = L"PNG 图像\0*.png\0";
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = L"保存当前画布与查找标记";
    dialog.lpstrDefExt = L"png";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    // Cancelling, or a dialog error, ends here with the status text unchanged.
    if (!GetSaveFileNameW(&dialog)) return;
    // save_canvas_png takes no path, so the chosen one is lent to it through
    // app.render_output_path. The earlier value goes back straight after the call, whether or not
    // the save succeeded, so later output does not land in the screenshot file.
    const std::wstring kept = app.render_output_path;
    app.render_output_path = file.data();
    const bool written = save_canvas_png();
    app.render_output_path = kept;
    app.status_text = written ? L"画布截图已保存" : L"截图保存失败，请检查目标路径";
    request_redraw();
}

// Paints the large open button of the empty state. The caption is chosen from app.loading at paint
// time, not read from the window text, so a change of that flag shows only after a repaint.
void draw_open_button(const DRAWITEMSTRUCT& item, bool hovered) {
    HDC dc = item.hDC;
    const RECT& rc = item.rcItem;
    fill_rect_solid(dc, rc, RGB(9, 19, 33));
    fill_rounded_button(dc, rc, hovered ? RGB(30, 94, 112) : RGB(20, 64, 85), RGB(38, 117, 135), 14, 100);
    draw_toolbar_icon(dc, COMMAND_OPEN, rc.left + scaled(30), (rc.top + rc.bottom - scaled(18)) / 2,
                      RGB(61, 212, 224));
    // The device context belongs to the caller, so its previous font is selected back before
    // returning.
    HGDIOBJ old_font = SelectObject(dc, app.ui_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(229, 240, 249));
    RECT text{rc.left + scaled(65), rc.top, rc.right - scaled(18), rc.bottom};
    DrawTextW(dc, app.loading ? L"正在打开" : L"打开图纸", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old_font);
}

// Paints one toolbar button in layers: background, state tint, icon, focus frame. The empty-state
// button has its own look and branches off first.
void draw_button(const DRAWITEMSTRUCT& item) {
    const std::uint32_t id = item.CtlID;
    const bool hovered = GetPropW(item.hwndItem, HOVER_PROPERTY) != nullptr;
    if (id == COMMAND_EMPTY_STATE_OPEN) {
        draw_open_button(item, hovered);
        return;
    }
    HDC dc = item.hDC;
    // Toggle state is read from the live modes and settings on every paint. The buttons store none
    // of it, so a changed mode needs a repaint to show.
    const bool checked = (id == COMMAND_PAN_MODE && app.modes.pan_mode) ||
                         (id == COMMAND_ZOOM_BOX && app.modes.zoom_box_mode) ||
                         (id == COMMAND_LIGHT_CANVAS && app.display_settings.light_canvas) ||
                         (id == COMMAND_LINE_WEIGHTS && app.display_settings.line_weights) ||
                         (id == COMMAND_MEASURE && measure_tool_on()) ||
                         (id == COMMAND_SNAPS && app.display_settings.snaps);
    const bool primary = id == COMMAND_OPEN || id == COMMAND_RUN_SEARCH;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    RECT r = item.rcItem;
    InflateRect(&r, -1, -1);

    const FrameBuffer& frame = app.composed_buffer;
    // Copies the piece of the composed frame that lies behind the button, which makes the button
    // look transparent over the drawing. A dirty or absent frame would show stale or no pixels, so
    // a solid fill is used then.
    if (drawing_shown() && frame.dc != nullptr && !app.frame_dirty && app.canvas != nullptr) {
        RECT on_screen;
        GetWindowRect(item.hwndItem, &on_screen);
        // Passing 2 converts the rectangle as two points, from screen to canvas coordinates. With
        // the canvas origin at screen (480, 100), a button at (500, 120) copies from (20, 20) of
        // the frame.
        MapWindowPoints(HWND_DESKTOP, app.canvas, reinterpret_cast<POINT*>(&on_screen), 2);
        BitBlt(dc, item.rcItem.left, item.rcItem.top, item.rcItem.right - item.rcItem.left,
               item.rcItem.bottom - item.rcItem.top, frame.dc, on_screen.left, on_screen.top, SRCCOPY);
        if (checked || hovered || pressed) {
            // The order of tests sets the priority: a hovered close button turns red before
            // anything else, then the checked colour wins over the plain hover or pressed one.
            const COLORREF colour = (id == COMMAND_CLOSE && hovered) ? RGB(178, 54, 69)
                                    : checked                        ? RGB(23, 69, 87)
                                                                     : RGB(21, 40, 62);
            fill_rect_blended(dc, r, colour, pressed ? 48 : 30);
        }
    } else {
        fill_rect_solid(dc, item.rcItem, drawing_shown() ? RGB(15, 30, 49) : RGB(9, 19, 33));
    }
    // Disabled outranks primary, and primary outranks checked, so a disabled button looks disabled
    // even while its mode is on.
    const COLORREF icon = disabled  ? RGB(110, 131, 150)
                          : primary ? RGB(246, 253, 255)
                          : checked ? RGB(61, 212, 224)
                                    : RGB(229, 240, 249);
    // Centres the icon by halving the space left over. At 96 dpi, edges at 1 and 47 give (48 - 18)
    // / 2 = 15, so the icon covers 15 to 33 around the middle at 24.
    draw_toolbar_icon(dc, id, (r.left + r.right - scaled(18)) / 2, (r.top + r.bottom - scaled(18)) / 2, icon);
    if (focused) {
        InflateRect(&r, -3, -3);
        DrawFocusRect(dc, &r);
    }
}

// Paints one menu row, looking the label up again by command id instead of using the text stored
// in the menu. An id without a label paints nothing.
void draw_menu_item(const DRAWITEMSTRUCT& item) {
    const CommandLabel* label = command_label(item.itemID);
    if (label == nullptr) return;
    HDC dc = item.hDC;
    const RECT& rc = item.rcItem;
    const bool inactive = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    // Windows can report a disabled row as selected, for example during keyboard navigation; such
    // a row gets no highlight.
    const bool selected = (item.itemState & ODS_SELECTED) != 0 && !inactive;
    fill_rect_solid(dc, rc, selected ? RGB(24, 57, 78) : RGB(15, 30, 49));
    if (selected) fill_rect_solid(dc, RECT{rc.left, rc.top, rc.left + 3, rc.bottom}, RGB(61, 212, 224));
    const COLORREF text_colour = inactive ? RGB(100, 122, 142) : RGB(229, 240, 249);
    draw_toolbar_icon(dc, item.itemID, rc.left + scaled(15), (rc.top + rc.bottom - scaled(18)) / 2,
                      text_colour);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text_colour);
    HGDIOBJ old_font = SelectObject(dc, app.ui_font);
    // The label stops where the shortcut column starts. In a row 278 wide at 96 dpi the label has
    // 47 to 195 and the shortcut 195 to 262; longer labels end in an ellipsis.
    RECT text{rc.left + scaled(47), rc.top, rc.right - scaled(83), rc.bottom};
    DrawTextW(dc, label->label, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (label->shortcut != nullptr) {
        SelectObject(dc, app.status_font);
        SetTextColor(dc, inactive ? RGB(100, 122, 142) : RGB(156, 178, 200));
        RECT keys{rc.right - scaled(83), rc.top, rc.right - scaled(16), rc.bottom};
        DrawTextW(dc, label->shortcut, -1, &keys, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, old_font);
}

// Appends one entry to the menu; id 0 stands for a separator. Separators are not recorded, so
// menu_ids and menu_enabled stay parallel and hold commands only.
void add_menu_item(HMENU menu, const MenuEntry& entry) {
    if (entry.id == 0) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        return;
    }
    const CommandLabel* label = command_label(entry.id);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA | MIIM_STRING | MIIM_STATE;
    // Owner drawing makes Windows ask the main window for the size and look of the row, which
    // measure_owner_item and draw_owner_item answer.
    info.fType = MFT_OWNERDRAW;
    info.fState = entry.enabled ? MFS_ENABLED : MFS_DISABLED;
    info.wID = entry.id;
    info.dwItemData = entry.id;
    info.dwTypeData = const_cast<wchar_t*>(label != nullptr ? label->label : L"");
    // With TRUE the second argument is a position, and the current item count as position means
    // the end of the menu.
    InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
    app.menu_ids.push_back(entry.id);
    app.menu_enabled.push_back(entry.enabled);
}

}  // namespace

// Both texts are function statics, built on the first call, so the returned pointer stays valid
// after the call and the caller must not free it.
const wchar_t* about_text(bool with_source_components) {
    static const std::wstring base =
        std::wstring(L"CAD查看器桌面端\n版本 ") + release_version() +
        L"\n\n只读查看 DWG / DXF 图纸，不修改原文件。\n"
        L"图纸在本机处理；无需注册 COM。\n\nCtrl + O 打开 · 滚轮缩放 · 中键平移\n"
        L"Ctrl + F 查找浮窗 · Enter 标记全部 · F3 下一项 · Shift + F3 上一项\n"
        L"Ctrl + Shift + A 在文件夹中查找（整套图纸）\n"
        L"F / F5 适应 · P 平移 · Z 框选 · F11 全屏\nCtrl + L 图层浮窗 · Ctrl + , 显示设置\n"
        L"M 测量（1–7 切换方式）· F9 对象捕捉 · Ctrl + C 复制测量结果\n"
        L"右键打开带图标的快捷操作；Esc 关闭当前浮窗。\n查找小旗不会写入原图；关闭查找窗口保留整批标记。\n\n"
        L"当前二维预览默认显示线条、文字和填充。\n复杂图纸请结合原 CAD 软件核对完整性。\n\n"
        L"Brenlow.exe --export-licenses <目录>";
    static const std::wstring with_sources =
        base + L"\n\n本离线构建另附对应源码组件：\nBrenlow.exe --export-source-components <目录>";
    return with_source_components ? with_sources.c_str() : base.c_str();
}

// Runs one command. apply_command receives pointers into app, so it can change modes and settings
// in place, and it reaches display.ini only through the three save callbacks. The effect it
// returns is then carried out here.
void dispatch_command(std::uint32_t id) {
    CommandContext context;
    context.drawing_shown = drawing_shown();
    context.camera = &app.camera;
    context.modes = &app.modes;
    context.light_canvas = &app.display_settings.light_canvas;
    context.status_text = &app.status_text;
    context.save_light_canvas = [](bool light) { return save_display_choice(L"LightCanvas", light); };
    context.line_weights = &app.display_settings.line_weights;
    context.save_line_weights = [](bool on) { return save_display_choice(L"LineWeights", on); };
    context.snaps = &app.display_settings.snaps;
    context.save_snaps = [](bool on) { return save_display_choice(L"Snaps", on); };
    switch (apply_command(id, context)) {
        case CommandEffect::None:
            break;
        case CommandEffect::Redraw:
            request_redraw();
            break;
        case CommandEffect::ShowOpenDialog:
            show_open_dialog();
            break;
        case CommandEffect::FitWholeDrawing:
            fit_whole_drawing();
            break;
        case CommandEffect::ToggleFullScreen:
            toggle_full_screen();
            break;
        case CommandEffect::CloseNow:
            // Sending WM_CLOSE lets the window procedure decide how to close. The call is
            // synchronous, so the window may already be destroyed when it returns.
            if (app.main_window != nullptr) SendMessageW(app.main_window, WM_CLOSE, 0, 0);
            break;
        case CommandEffect::About: {
            // A null module means the running executable: the extra paragraph is shown only when
            // resource 2401 is embedded in it.
            const bool sources =
                FindResourceW(nullptr, MAKEINTRESOURCEW(2401), MAKEINTRESOURCEW(10)) != nullptr;
            MessageBoxW(app.main_window, about_text(sources), L"关于与操作帮助", MB_OK | MB_ICONINFORMATION);
            break;
        }
        case CommandEffect::WebPage:
            ShellExecuteW(app.main_window, L"open", PRODUCT_PAGE, nullptr, nullptr, SW_SHOWNORMAL);
            break;
        case CommandEffect::RunSearch:
            run_search();
            break;
        case CommandEffect::HighlightAll:
            highlight_all_results();
            break;
        case CommandEffect::ClearMarkers:
            clear_search_markers();
            break;
        case CommandEffect::ToggleFuzzy:
            toggle_fuzzy_search();
            break;
        case CommandEffect::StepResult:
            // Both directions share one effect and the id supplies the sign: the previous-result
            // command steps by -1, any other id by 1.
            step_result(id == COMMAND_PREVIOUS_RESULT ? -1 : 1);
            break;
        case CommandEffect::ShowSearch:
            show_search();
            break;
        case CommandEffect::ShowLayers:
            show_layers_window();
            break;
        case CommandEffect::ShowReferences:
            show_references_window();
            break;
        case CommandEffect::ToggleProperties:
            toggle_properties_window();
            break;
        case CommandEffect::Screenshot:
            save_screenshot();
            break;
        case CommandEffect::ShowProjectSearch:
            show_project_search_window();
            break;
        case CommandEffect::ExportPdf:
            export_pdf_command();
            break;
        case CommandEffect::Print:
            print_command();
            break;
        case CommandEffect::PrintPreview:
            show_print_preview();
            break;
        case CommandEffect::HidePanels:
            hide_project_search_window();
            hide_search_window();
            hide_settings_window();
            hide_layers_window();
            hide_references_window();
            hide_properties_window();
            // Hiding a panel may take the keyboard focus with it, so the focus goes back to the
            // canvas to keep keys working there.
            if (app.canvas != nullptr) SetFocus(app.canvas);
            request_redraw();
            break;
        case CommandEffect::Minimise:
            if (app.main_window != nullptr) ShowWindow(app.main_window, SW_MINIMIZE);
            break;
        case CommandEffect::Maximise:
            if (app.main_window != nullptr)
                ShowWindow(app.main_window, IsZoomed(app.main_window) ? SW_RESTORE : SW_MAXIMIZE);
            break;
        case CommandEffect::AskAndClose:
            // The second button, Cancel, is the default, so pressing Enter by reflex keeps the
            // window open.
            if (app.main_window != nullptr &&
                MessageBoxW(app.main_window, L"确定关闭 Quarnel 吗？", L"关闭确认",
                            MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK) {
                SendMessageW(app.main_window, WM_CLOSE, 0, 0);
            }
            break;
        case CommandEffect::DefaultApps:
            open_default_apps_settings(app.main_window);
            break;
        case CommandEffect::ShowSettings:
            if (drawing_shown())
                show_settings_window(app.display_settings.route_line_width,
                                     app.display_settings.marker_size_percent,
                                     app.display_settings.persist_succeeded);
            break;
        case CommandEffect::MeasureMenu:
            show_measure_menu();
            break;
        case CommandEffect::ToggleMeasure:
            toggle_measure_tool();
            break;
        case CommandEffect::ChooseMeasureMode:
            // The mode is the id's offset from the first mode command, so first + 2 gives the mode
            // with value 2. The command ids must stay consecutive and in the same order as
            // MeasureMode.
            start_measure(static_cast<MeasureMode>(id - COMMAND_MEASURE_MODE_FIRST));
            break;
        case CommandEffect::ClearMeasures:
            clear_measures();
            break;
        case CommandEffect::StepLayout:
            // As with search results, the id chooses the direction.
            step_layout(id == COMMAND_PREVIOUS_LAYOUT ? -1 : 1);
            break;
    }
}

// Creates the button as a 1 by 1 pixel child that needs laying out afterwards. The id doubles as
// the control id, by which GetDlgItem finds the button for enabling and for the context menu.
// Returns null if creation fails.
HWND create_toolbar_button(std::uint16_t id, const wchar_t* text) {
    HWND button = CreateWindowExW(
        0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 1, 1,
        app.main_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), app.instance, nullptr);
    if (button == nullptr) return nullptr;
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(app.ui_font), TRUE);
    SetWindowSubclass(button, toolbar_button_subclass_proc, 1, 0);
    // The tooltip control must already exist, otherwise the button silently goes without one.
    if (id != COMMAND_EMPTY_STATE_OPEN && app.tooltip != nullptr) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        // TTF_IDISHWND makes uId the button's handle rather than a number, and TTF_SUBCLASS lets
        // the tooltip watch the button's mouse messages itself, with no relaying needed.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = app.main_window;
        tool.uId = reinterpret_cast<UINT_PTR>(button);
        tool.lpszText = const_cast<wchar_t*>(text);
        SendMessageW(app.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return button;
}

// Tracks hovering for draw_button. It only observes: each message still goes on to
// DefSubclassProc, so normal button behaviour is kept.
LRESULT CALLBACK toolbar_button_subclass_proc(HWND button, UINT message, WPARAM wparam, LPARAM lparam,
                                              UINT_PTR subclass_id, DWORD_PTR) {
    switch (message) {
        case WM_MOUSEMOVE:
            // Mouse moves arrive in a stream, but only the first one after entering sets the mark,
            // asks for a leave message and repaints. That request is used up by one WM_MOUSELEAVE,
            // so clearing the mark there is what makes the next entry ask again.
            if (GetPropW(button, HOVER_PROPERTY) == nullptr) {
                SetPropW(button, HOVER_PROPERTY, reinterpret_cast<HANDLE>(1));
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, button, 0};
                TrackMouseEvent(&track);
                InvalidateRect(button, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            RemovePropW(button, HOVER_PROPERTY);
            InvalidateRect(button, nullptr, FALSE);
            break;
        // Last message the window gets: the property and the subclass must both be removed before
        // the window is gone.
        case WM_NCDESTROY:
            RemovePropW(button, HOVER_PROPERTY);
            RemoveWindowSubclass(button, toolbar_button_subclass_proc, subclass_id);
            break;
        default:
            break;
    }
    return DefSubclassProc(button, message, wparam, lparam);
}

// Brings controls in line with whether a drawing is shown, then lays out and redraws. The context
// menu reads the buttons' enabled state, so changes here reach the menu as well.
void update_command_states() {
    if (app.main_window != nullptr) {
        // These buttons are enabled with or without a drawing; one that does not exist is skipped.
        for (const int id : {COMMAND_OPEN, COMMAND_ZOOM_BOX, COMMAND_FULL_SCREEN, COMMAND_SHOW_SEARCH,
                             COMMAND_PROJECT_SEARCH, COMMAND_LAYERS, COMMAND_LIGHT_CANVAS,
                             COMMAND_LINE_WEIGHTS, COMMAND_SETTINGS}) {
            if (HWND button = GetDlgItem(app.main_window, id)) EnableWindow(button, TRUE);
        }
    }
    enable_layer_controls();
    if (!drawing_shown()) {
        set_search_enabled(false);
        enable_search_controls();
        hide_search_window();
        enable_settings_controls(false);
    } else {
        set_search_enabled(true);
        enable_search_controls();
        enable_settings_controls(true);
    }
    if (app.empty_state_open_button != nullptr) {
        SetWindowTextW(app.empty_state_open_button, L"打开图纸");
        // Disabled while loading, so a second open cannot be started from this button.
        EnableWindow(app.empty_state_open_button, app.loading ? FALSE : TRUE);
    }
    layout_main_window();
    request_redraw();
}

// Builds the menu afresh, shows it modally and runs the chosen command. A call while a menu is
// already open is ignored, since message handling goes on during the menu and could lead back
// here.
void show_context_menu(HWND window, LPARAM screen_point) {
    if (app.main_window == nullptr || app.menu_open) return;
    // The record of the last menu is reset before anything can fail, so it never mixes entries of
    // two menus.
    app.menu_ids.clear();
    app.menu_enabled.clear();
    app.menu_built = true;
    app.menu_chosen = 0;

    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_BACKGROUND | MIM_STYLE;
    info.hbrBack = app.control_brush_dark;
    info.dwStyle = MNS_CHECKORBMP;
    SetMenuInfo(menu, &info);
    // An entry's state comes from the matching main window control: whether it exists and whether
    // it is enabled.
    const auto entries = context_menu_entries(drawing_shown(), [](std::uint16_t id) {
        HWND control = GetDlgItem(app.main_window, id);
        return ControlState{control != nullptr, control != nullptr && IsWindowEnabled(control) != FALSE};
    });
    for (const auto& entry : entries)
        add_menu_item(menu, entry);

    // The point packs two signed 16-bit values. The casts to short keep monitors left of or above
    // the primary one working: 0xFF38 becomes -200, not 65336.
    POINT at{static_cast<short>(LOWORD(screen_point)), static_cast<short>(HIWORD(screen_point))};
    // WM_CONTEXTMENU carries (-1, -1) when it comes from the keyboard. The menu then opens at the
    // centre of the focused child, else of the given child window, else of the canvas, or of the
    // main window if there is no canvas.
    if (at.x == -1 && at.y == -1) {
        HWND focus = GetFocus();
        HWND source = nullptr;
        if (focus != nullptr && IsChild(app.main_window, focus)) {
            source = focus;
        } else if (window != nullptr && IsChild(app.main_window, window)) {
            source = window;
        } else {
            source = app.canvas;
        }
        RECT rc;
        GetWindowRect(source != nullptr ? source : app.main_window, &rc);
        at = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    // Without the foreground, a popup menu may stay open when the user clicks elsewhere.
    SetForegroundWindow(app.main_window);
    // Set before the modal call, so that code run by messages during the menu, and the diagnostics
    // written next, see it as open.
    app.menu_open = true;
    write_ui_diagnostics();
    // TPM_RETURNCMD hands back the chosen id instead of sending WM_COMMAND; 0 means the menu was
    // dismissed.
    const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                       app.main_window, nullptr);
    app.menu_chosen = static_cast<std::uint32_t>(chosen);
    app.menu_open = false;
    DestroyMenu(menu);
    write_ui_diagnostics();
    // Dispatched only after the menu is destroyed and the flag cleared, because a command may open
    // a dialog or close the main window.
    if (chosen != 0) dispatch_command(static_cast<std::uint32_t>(chosen));
    PostMessageW(app.main_window, WM_NULL, 0, 0);
}

// Supplies sizes for owner-drawn items. Menu rows are 278 by 38 at 96 dpi, so 417 by 57 at 144.
// The type is tested first because CtlID is not used for menus.
bool measure_owner_item(MEASUREITEMSTRUCT& item) {
    if (item.CtlType == ODT_MENU) {
        item.itemWidth = static_cast<UINT>(scaled(278));
        item.itemHeight = static_cast<UINT>(scaled(38));
        return true;
    }
    if (item.CtlID == CONTROL_SEARCH_RESULTS) {
        // Only the height is set for search results, 68 at 96 dpi.
        item.itemHeight = static_cast<UINT>(scaled(68));
        return true;
    }
    return false;
}

// Paints menu rows and buttons; for other item types it returns false and draws nothing, which
// leaves them to the caller.
bool draw_owner_item(const DRAWITEMSTRUCT& item) {
    if (item.CtlType == ODT_MENU) {
        draw_menu_item(item);
        return true;
    }
    if (item.CtlType == ODT_BUTTON) {
        draw_button(item);
        return true;
    }
    return false;
}

}  // namespace cad::desktop
