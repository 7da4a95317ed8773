/*
 * Runs the main window, which has no system frame. main_window_proc offers each message to the
 * load, layout and measure handlers first and deals with the rest itself. on_create builds the
 * child windows, and layout_main_window places them from the client size, the DPI and the load
 * state. Most shared state lives in app. Teardown has two steps: on_close stops the background
 * work and destroys the tool windows, then DestroyWindow leads to on_destroy, which releases the
 * drawing and ends the message loop.
 */
#include "desktop/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "desktop/app_state.h"
#include "desktop/commands.h"
#include "desktop/diagnostics.h"
#include "desktop/display_ini.h"
#include "desktop/icons.h"
#include "desktop/layers_window.h"
#include "desktop/layout.h"
#include "desktop/layout_tabs.h"
#include "desktop/load_flow.h"
#include "desktop/load_progress.h"
#include "desktop/measure_view.h"
#include "desktop/project_search_window.h"
#include "desktop/properties_panel.h"
#include "desktop/references_window.h"
#include "desktop/search_run.h"
#include "desktop/search_window.h"
#include "desktop/settings_window.h"
#include "desktop/toolbar.h"

namespace cad::desktop {

namespace {

// Sizes are written for 96 DPI: 14 becomes 21 at 144 DPI.
int scaled(int v) {
    return MulDiv(v, static_cast<int>(app.current_dpi), 96);
}

HFONT create_font(const wchar_t* face, int pixels, int weight, std::uint32_t dpi) {
    // The negative height asks for the height of the characters without the internal leading: 14
    // at 144 DPI is passed as −21.
    return CreateFontW(-MulDiv(pixels, static_cast<int>(dpi), 96), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

void replace_font(HFONT& slot, HFONT font) {
    // The slot owns its font. A handle copied elsewhere, such as layers_ui.ui_font, is dead after
    // this and has to be set again.
    if (slot != nullptr) DeleteObject(slot);
    slot = font;
}

void paint_main_window(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const bool drawing = drawing_shown();
    fill_rect_solid(dc, client, drawing ? RGB(15, 30, 49) : RGB(9, 19, 33));
    if (drawing) {
        const int w = client.right;
        const int h = client.bottom;
        const int s = status_line_height(app.current_dpi);
        fill_rect_solid(dc, RECT{0, h - s, w, h}, RGB(10, 23, 38));
        HGDIOBJ old_font = SelectObject(dc, app.status_font);
        SetBkMode(dc, TRANSPARENT);
        // The status line holds the file name up to n, the status text, and the zoom in the last r
        // pixels. At 96 DPI a width of 1200 gives n = min(400, 270) = 270 and r = 260; a width of
        // 300 gives n = max(130, 100) = 130 and r = 90, and the status text is dropped.
        const bool narrow = w < scaled(800);
        const int r = narrow ? scaled(90) : scaled(260);
        const int n = std::max(scaled(130), std::min(w / 3, scaled(270)));
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
        SetTextColor(dc, RGB(229, 240, 249));
        const std::wstring name = file_name_of(app.current_drawing_path);
        RECT name_rect{scaled(14), h - s, n, h};
        DrawTextW(dc, name.c_str(), -1, &name_rect, format);
        SetTextColor(dc, RGB(156, 178, 200));
        if (!narrow) {
            RECT status_rect{n + scaled(16), h - s, w - scaled(16) - r, h};
            DrawTextW(dc, app.status_text.c_str(), -1, &status_rect, format);
        }
        const Camera& c = app.camera;
        // Zoom is relative to the scale stored by fit_whole_drawing. The lower bound avoids a
        // division by zero while that scale is 0.
        const double zoom = c.scale / std::max(app.fit_scale, 1e-12) * 100.0;
        wchar_t text[160];
        if (narrow) {
            std::swprintf(text, 160, L"%.0f%%", zoom);
        } else {
            // Turns the cursor's canvas position into drawing coordinates, measured from the
            // canvas centre. y is subtracted because it grows downwards on the canvas and upwards
            // in the drawing. With the centre at 100, 50, a size of 800×600, scale 2 and the
            // cursor at 600, 400, this gives X 200 and Y 0.
            const double x = c.centre_x + (app.input.cursor_point.x - c.width * 0.5) / c.scale;
            const double y = c.centre_y - (app.input.cursor_point.y - c.height * 0.5) / c.scale;
            std::swprintf(text, 160, L"%.0f%%  ·  X %.2f  Y %.2f", zoom, x, y);
        }
        RECT zoom_rect{w - r, h - s, w - scaled(14), h};
        DrawTextW(dc, text, -1, &zoom_rect, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, old_font);
    }
    EndPaint(window, &ps);
}

// The window handle and DPI are stored first because the calls below use them, and the fonts are
// built before app.ui_font is handed out. Returning −1 makes CreateWindowExW destroy the window
// and fail.
LRESULT on_create(HWND window) {
    app.main_window = window;
    app.current_dpi = app.headless_mode ? app.render_dpi : GetDpiForWindow(window);
    if (app.current_dpi == 0) app.current_dpi = 96;
    rebuild_ui_fonts();
    layers_ui.instance = settings_ui.instance = app.instance;
    layers_ui.owner = settings_ui.owner = window;
    layers_ui.dpi = std::max<std::uint32_t>(app.current_dpi, 96);
    layers_ui.ui_font = app.ui_font;
    layers_ui.visibility = &app.layer_visibility;
    layers_ui.layers_changed_callback = on_layers_changed;
    settings_ui.settings_changed_callback = apply_display_settings;
    settings_ui.settings_state_callback = write_ui_diagnostics;

    app.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, app.instance, nullptr);
    if (app.tooltip != nullptr) {
        SendMessageW(app.tooltip, TTM_SETMAXTIPWIDTH, 0, 360);
        SendMessageW(app.tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 400);
    }
    for (const std::uint16_t id : TOOLBAR_BUTTON_IDS)
        create_toolbar_button(id, toolbar_tooltip(id));

    if (!create_search_window(app.instance, window, static_cast<std::int32_t>(app.current_dpi),
                              search_window_callbacks(), write_ui_diagnostics))
        return -1;
    app.search_window = search_window_handle();
    app.search_category = GetDlgItem(app.search_window, CONTROL_SEARCH_CATEGORY);
    app.search_query = GetDlgItem(app.search_window, CONTROL_SEARCH_QUERY);
    app.search_results = GetDlgItem(app.search_window, CONTROL_SEARCH_RESULTS);
    layout_search_window();
    if (!create_project_search_window(app.instance, window, static_cast<std::int32_t>(app.current_dpi)))
        return -1;

    // The 1×1 size is a placeholder until layout_main_window runs. While this handle is still
    // null, WM_SIZE skips the layout, so sizes sent during creation do not lay out a half-built
    // window.
    app.canvas = CreateWindowExW(
        0, L"QuarnelViewer.Canvas", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 1, 1,
        window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(CONTROL_CANVAS)), app.instance, nullptr);
    if (app.canvas != nullptr)
        SendMessageW(app.canvas, WM_SETFONT, reinterpret_cast<WPARAM>(app.ui_font), TRUE);
    app.empty_state_open_button = create_toolbar_button(COMMAND_EMPTY_STATE_OPEN, L"打开图纸");
    create_layout_tab_strip(window);
    DragAcceptFiles(window, TRUE);
    update_command_states();
    return 0;
}

// The worker is joined before the purge: it posts its result as its last step, so only then is the
// result sure to be in the queue, where the purge can free it. DestroyWindow comes last because it
// sends WM_DESTROY, and on_destroy releases the snapshot that background work must no longer be
// reading.
void on_close(HWND window) {
    app.window_closing = true;
    KillTimer(window, LOAD_PROGRESS_TIMER);
    join_load_thread();
    purge_load_results(window);
    end_snap_indexes(window);
    stop_layout_builds(window);
    destroy_project_search_window();
    destroy_search_window();
    app.search_window = app.search_category = app.search_query = app.search_results = nullptr;
    destroy_layers_window();
    destroy_references_window();
    destroy_settings_window();
    destroy_properties_window();
    DestroyWindow(window);
}

void on_destroy() {
    // The snap index reads the snapshot: it goes first.
    drop_snap_index();
    clear_marker_target_cache();
    for (FrameBuffer* buffer :
         {&app.scene_buffer, &app.composed_buffer, &app.scratch_buffer, &app.marker_buffer}) {
        release_frame_buffer(*buffer);
    }
    app.segment_boxes.clear();
    app.curve_boxes.clear();
    app.fill_boxes.clear();
    app.text_boxes.clear();
    app.segment_index = ViewportIndex{};
    app.curve_index = ViewportIndex{};
    app.fill_index = ViewportIndex{};
    app.text_index = ViewportIndex{};
    app.segment_pattern_phases.clear();
    app.indexes_ready = false;
    // Layouts are released before the snapshot, in the same order as in install_drawing.
    end_layout_session();
    release_current_drawing();
    PostQuitMessage(0);
}

void on_min_max_info(HWND window, MINMAXINFO& info) {
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &mi)) return;
    const RECT& work = mi.rcWork;
    const LONG work_w = work.right - work.left;
    const LONG work_h = work.bottom - work.top;
    // The minimum is 520×360 but never more than the work area, so the window still fits a small
    // screen.
    info.ptMinTrackSize = {std::min<LONG>(work_w, 520), std::min<LONG>(work_h, 360)};
    // Keeps a maximised window off the taskbar. The position counts from the monitor's own corner:
    // a monitor at x 1920 whose work area starts at 1980 gives 60.
    info.ptMaxPosition = {work.left - mi.rcMonitor.left, work.top - mi.rcMonitor.top};
    info.ptMaxSize = {work_w, work_h};
    if (app.headless_mode) {
        // The hidden render keeps the size it was created with, whatever the screen.
        const LONG w = MulDiv(1280, static_cast<int>(app.render_dpi), 96);
        const LONG h = MulDiv(860, static_cast<int>(app.render_dpi), 96);
        // Windows limits the tracking size to roughly the screen by default. At 192 DPI the render
        // needs 2560×1720, so the limit is raised where it is smaller and never lowered.
        info.ptMaxTrackSize.x = std::max(info.ptMaxTrackSize.x, w);
        info.ptMaxTrackSize.y = std::max(info.ptMaxTrackSize.y, h);
    }
}

}  // namespace

LRESULT main_window_hit_test(HWND window, POINT p) {
    RECT client;
    GetClientRect(window, &client);
    const int border = 6;
    // With no system frame, the outer 6 pixels of the client area serve as the sizing border,
    // except when maximised or in full screen. Corners are decided inside the top and bottom bands
    // before the plain sides are tested, or they would size in one direction only. In a client
    // 1000 wide, x 0 to 5 is left and 994 to 999 is right.
    if (!app.full_screen && !IsZoomed(window)) {
        const bool left = p.x < client.left + border;
        const bool right = p.x >= client.right - border;
        if (p.y < client.top + border) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (p.y >= client.bottom - border) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
    }
    // The top 56 pixels act as the title bar, so dragging there moves the window. A visible,
    // enabled child other than the canvas keeps its clicks; a disabled button is skipped, so the
    // point counts as title bar.
    if (p.y >= client.top && p.y < client.top + 56 && !app.full_screen) {
        HWND child = ChildWindowFromPointEx(window, p, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        if (child == window || child == app.canvas || child == nullptr) return HTCAPTION;
        return HTCLIENT;
    }
    return HTCLIENT;
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (LRESULT answer = 0; handle_load_message(window, message, wparam, lparam, answer)) return answer;
    if (LRESULT answer = 0; handle_layout_message(window, message, wparam, lparam, answer)) return answer;
    if (LRESULT answer = 0; handle_measure_message(window, message, wparam, lparam, answer)) return answer;
    switch (message) {
        case WM_CREATE:
            return on_create(window);
        case WM_SIZE:
            if (app.canvas != nullptr) layout_main_window();
            return 0;
        case WM_GETMINMAXINFO:
            on_min_max_info(window, *reinterpret_cast<MINMAXINFO*>(lparam));
            return 0;
        case WM_NCCALCSIZE:
            // The whole window is client area. Also for the first calculation at creation (wParam
            // FALSE), or the client would keep a frame until the frame next changes.
            return 0;
        case WM_NCHITTEST: {
            // Screen coordinates are signed: on a monitor left of the primary one the low word can
            // be 0xFFF6, which must read as −10 and not as 65526.
            POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
            ScreenToClient(window, &p);
            return main_window_hit_test(window, p);
        }
        case WM_NCPAINT:
            return 0;
        // Default handling of WM_NCACTIVATE could draw a system caption over the client area.
        // Erasing is not needed either, since paint_main_window fills the whole background itself.
        case WM_NCACTIVATE:
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT:
            paint_main_window(window);
            return 0;
        case WM_CTLCOLOREDIT:
            SetTextColor(reinterpret_cast<HDC>(wparam), RGB(229, 240, 249));
            SetBkColor(reinterpret_cast<HDC>(wparam), RGB(21, 40, 62));
            return reinterpret_cast<LRESULT>(app.control_brush_edit);
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            SetTextColor(reinterpret_cast<HDC>(wparam), RGB(229, 240, 249));
            SetBkColor(reinterpret_cast<HDC>(wparam), RGB(15, 30, 49));
            return reinterpret_cast<LRESULT>(app.control_brush_dark);
        case WM_MEASUREITEM:
            if (measure_owner_item(*reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) return TRUE;
            break;
        case WM_DRAWITEM:
            if (draw_owner_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return TRUE;
            break;
        case WM_CONTEXTMENU:
            show_context_menu(reinterpret_cast<HWND>(wparam), lparam);
            return 0;
        case WM_COMMAND: {
            const auto control = LOWORD(wparam);
            const auto code = HIWORD(wparam);
            if (control == CONTROL_SEARCH_RESULTS && code == 1) {
                focus_result_candidate();
                return 0;
            }
            if (control == CONTROL_SEARCH_CATEGORY && code == 1) {
                reset_search_state();
                layout_search_window();
                run_search();
                return 0;
            }
            // A control's notification with a non-zero code is not a button click and goes to the
            // default handler. Menu choices come with lParam 0 and button clicks with code 0, so
            // both reach dispatch_command.
            if (lparam != 0 && code != 0) break;
            dispatch_command(control);
            return 0;
        }
        case WM_APP + 20:
            write_ui_diagnostics();
            return 0;
        case WM_DPICHANGED: {
            if (app.headless_mode) return 0;
            // The DPI and fonts change before the move, because SetWindowPos can send WM_SIZE and
            // that layout must already use them. lParam points to the rectangle Windows suggests
            // for the new DPI.
            app.current_dpi = HIWORD(wparam);
            rebuild_ui_fonts();
            const RECT* r = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            layout_main_window();
            return 0;
        }
        case WM_CLOSE:
            on_close(window);
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void layout_main_window() {
    HWND main = app.main_window;
    if (main == nullptr) return;
    RECT client;
    GetClientRect(main, &client);
    const MainLayout layout = compute_main_layout(client.right, client.bottom, app.current_dpi,
                                                  drawing_shown(), app.loading, layout_tabs_wanted());
    if (layout.hide_floating_windows) {
        hide_search_window();
        write_ui_diagnostics();
        hide_settings_window();
    }
    for (const auto& placement : layout.buttons) {
        HWND button = GetDlgItem(main, placement.id);
        if (button == nullptr) continue;
        if (placement.visible) {
            const PixelRect& r = placement.rect;
            SetWindowPos(button, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(button, SW_SHOWNA);
        } else {
            ShowWindow(button, SW_HIDE);
        }
    }
    if (app.canvas != nullptr) {
        const PixelRect& c = layout.canvas;
        SetWindowPos(app.canvas, nullptr, c.x, c.y, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    place_layout_tab_strip(layout.tab_strip_visible, layout.tab_strip);
    // Each button is raised to the top in turn, so the last id in z_order ends up above the
    // others.
    for (const std::uint16_t id : layout.z_order) {
        if (HWND button = GetDlgItem(main, id)) {
            SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    request_redraw();
}

void rebuild_ui_fonts() {
    const std::uint32_t dpi = app.current_dpi;
    replace_font(app.ui_font, create_font(L"Microsoft YaHei", 14, FW_NORMAL, dpi));
    replace_font(app.status_font, create_font(L"Microsoft YaHei", 12, FW_NORMAL, dpi));
    replace_font(app.heading_font, create_font(L"Segoe UI", 20, FW_SEMIBOLD, dpi));
    if (app.main_window != nullptr) {
        // Controls keep using the handle they were given, and replace_font has just deleted that
        // font, so the children must be sent the new one.
        EnumChildWindows(app.main_window, set_child_font_proc, reinterpret_cast<LPARAM>(app.ui_font));
    }
    layers_ui.ui_font = app.ui_font;
    if (app.layers_window != nullptr) rebuild_layers_fonts();
    create_marker_label_font();
}

BOOL CALLBACK set_child_font_proc(HWND child, LPARAM) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(app.ui_font), TRUE);
    return TRUE;
}

void create_marker_label_font() {
    HFONT font =
        CreateFontW(marker_label_font_height(app.display_settings.marker_size_percent, app.current_dpi), 0, 0,
                    0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei");
    // If creation fails, the old font stays in use; calling replace_font without the test would
    // delete it and store null.
    if (font != nullptr) replace_font(app.marker_label_font, font);
}

void toggle_full_screen() {
    HWND window = app.main_window;
    if (window == nullptr) return;
    if (!app.full_screen) {
        // Style and placement are saved before anything changes. The placement also records
        // whether the window was maximised, so leaving full screen brings that state back.
        app.saved_style = GetWindowLongPtrW(window, GWL_STYLE);
        app.saved_placement.length = sizeof(WINDOWPLACEMENT);
        GetWindowPlacement(window, &app.saved_placement);
        const LONG_PTR style =
            app.saved_style &
            ~static_cast<LONG_PTR>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        SetWindowLongPtrW(window, GWL_STYLE, style);
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &mi);
        const RECT& m = mi.rcMonitor;
        // Uses the whole monitor, taskbar included, unlike the work area in on_min_max_info.
        // SWP_FRAMECHANGED makes Windows apply the style set above.
        SetWindowPos(window, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        // The style comes back first, so that the placement is restored on a window that has its
        // sizing and maximise bits again. The SetWindowPos after it moves nothing and only makes
        // the changed style take effect.
        SetWindowLongPtrW(window, GWL_STYLE, app.saved_style);
        SetWindowPlacement(window, &app.saved_placement);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    }
    // main_window_hit_test reads this flag: in full screen it reports neither a sizing border nor
    // a caption.
    app.full_screen = !app.full_screen;
    request_redraw();
}

}  // namespace cad::desktop
