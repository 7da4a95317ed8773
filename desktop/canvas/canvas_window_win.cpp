/*
 * Turns the messages of the canvas child window into changes of the shared `app` state: its
 * camera, input and modes. A button press picks one action, mouse moves carry it on and the
 * release ends it. Both kinds of drag hold the mouse capture, and losing the capture drops them.
 * Camera changes are not drawn on the spot: they call request_redraw, and WM_PAINT later paints
 * through paint_canvas. Fits to a world rectangle first gather the DPI, the display settings and
 * the search window's place.
 */
#include "desktop/canvas/canvas_window.h"

#include <windowsx.h>

#include <cmath>

#include "desktop/app_state.h"
#include "desktop/canvas/markers.h"
#include "desktop/commands.h"
#include "desktop/load_flow.h"
#include "desktop/main_window.h"
#include "desktop/measure_view.h"
#include "desktop/properties_panel.h"
#include "desktop/toolbar.h"

namespace cad::desktop {

namespace {

// The macros keep the sign, which LOWORD would lose: while the mouse is captured, a point left of
// or above the canvas is negative.
CanvasPoint point_of(LPARAM lparam) {
    return {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
}

// Whether the last press of the left button selected an entity: its double click keeps the
// selection instead of fitting the view.
bool press_selected = false;

// Clears only the flags, so it may run twice for one drag; the zoom box is not applied here and
// the capture stays with the caller.
void end_drags() {
    app.input.panning = false;
    app.input.zoom_box_dragging = false;
}

// The order of the tests is the order of priority: zoom box, pan, measure, marker, entity. The
// middle button (`left` false) pans in whatever mode is on.
void on_button_down(HWND window, LPARAM lparam, bool left) {
    if (!drawing_shown()) {
        show_open_dialog();
        return;
    }
    // A child window does not take the focus from a click by itself, and without the focus the
    // keys of WM_KEYDOWN would not arrive here.
    SetFocus(window);
    const CanvasPoint p = point_of(lparam);
    app.input.press_point = p;
    // Cleared at every press on a drawing, so that a double click never reads the result of an
    // older press.
    press_selected = false;
    if (left && app.modes.zoom_box_mode) {
        app.input.zoom_box_start = p;
        app.input.zoom_box_end = p;
        app.input.zoom_box_dragging = true;
        SetCapture(window);
    } else if (!left || app.modes.pan_mode) {
        app.input.panning = true;
        SetCapture(window);
    } else if (measure_click(p.x, p.y)) {
        // The measure tool took the point.
    } else if (!click_marker_at(p.x, p.y)) {
        press_selected = select_entity_at(p.x, p.y);
    }
}

// The box is applied while its flag is still set. The flags are cleared before ReleaseCapture,
// because that call sends WM_CAPTURECHANGED to this window at once. A release with no drag in
// progress only redraws.
void on_button_up(LPARAM lparam) {
    if (app.input.zoom_box_dragging) {
        app.input.zoom_box_end = point_of(lparam);
        const CanvasPoint& a = app.input.zoom_box_start;
        const CanvasPoint& b = app.input.zoom_box_end;
        camera_zoom_to_screen_rect(app.camera, a.x, a.y, b.x, b.y);
    }
    end_drags();
    ReleaseCapture();
    request_redraw();
}

// Esc steps back one thing at a time: a zoom box or drag, then the selection, then full screen.
void on_mouse_move(LPARAM lparam) {
    const CanvasPoint p = point_of(lparam);
    app.input.cursor_point = p;
    if (app.input.panning) {
        Camera& c = app.camera;
        // The drawing follows the cursor: 40 pixels to the right at scale 2 move the centre 20
        // units to the left. The y sign is opposite because screen y grows downward.
        c.centre_x -= (p.x - app.input.press_point.x) / c.scale;
        c.centre_y += (p.y - app.input.press_point.y) / c.scale;
        // The press point moves along, so the next move adds only its own step and not the whole
        // distance again.
        app.input.press_point = p;
        request_redraw();
    } else if (app.input.zoom_box_dragging) {
        app.input.zoom_box_end = p;
        request_redraw();
    } else if (measure_tool_on()) {
        measure_mouse_move(p.x, p.y);
    } else if (app.main_window != nullptr) {
        // A plain move does not mark the scene dirty, as request_redraw would.
        InvalidateRect(app.main_window, nullptr, FALSE);
    }
}

// Esc undoes one thing at a time, the latest first.
void step_back() {
    // The zoom box mode counts even before a drag has begun, so Esc also leaves the mode.
    const bool zoom_or_drag = app.input.panning || app.input.zoom_box_dragging || app.modes.zoom_box_mode;
    switch (escape_step(zoom_or_drag, measure_tool_on(), entity_selected(), app.full_screen)) {
        case EscapeStep::ZoomOrDrag:
            app.modes.zoom_box_mode = false;
            end_drags();
            ReleaseCapture();
            break;
        case EscapeStep::Measure:
            measure_escape();
            break;
        case EscapeStep::Selection:
            clear_entity_selection();
            break;
        case EscapeStep::FullScreen:
            toggle_full_screen();
            break;
        case EscapeStep::Nothing:
            break;
    }
    request_redraw();
}

}  // namespace

bool search_window_visible() {
    return app.search_window != nullptr && IsWindowVisible(app.search_window);
}

bool zoom_to_world_rect(double x0, double y0, double x1, double y1, double fill, bool with_markers) {
    WorldFitContext context;
    context.dpi = app.current_dpi;
    context.route_line_width = app.display_settings.route_line_width;
    context.marker_size_percent = app.display_settings.marker_size_percent;
    if (search_window_visible() && app.canvas != nullptr) {
        RECT r;
        GetWindowRect(app.search_window, &r);
        // A RECT is passed as its two corner points, from screen to canvas client coordinates,
        // which the camera's screen values use too.
        MapWindowPoints(HWND_DESKTOP, app.canvas, reinterpret_cast<POINT*>(&r), 2);
        context.panel_visible = true;
        context.panel = {double(r.left), double(r.top), double(r.right), double(r.bottom)};
    }
    // The camera and context arguments select the overload of camera.h, so this is not a call to
    // itself.
    return cad::desktop::zoom_to_world_rect(app.camera, context, x0, y0, x1, y1, fill, with_markers);
}

LRESULT CALLBACK canvas_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            // Each side is kept at 1 or more, even when the window is collapsed to nothing.
            app.camera.width = LOWORD(lparam) > 1 ? LOWORD(lparam) : 1;
            app.camera.height = HIWORD(lparam) > 1 ? HIWORD(lparam) : 1;
            request_redraw();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            paint_canvas(dc, client);
            EndPaint(window, &ps);
            return 0;
        }
        // The device context comes in wparam here, so there is no BeginPaint.
        case WM_PRINTCLIENT: {
            RECT client;
            GetClientRect(window, &client);
            paint_canvas(reinterpret_cast<HDC>(wparam), client);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as erased, so that Windows does not fill it before each
            // paint, which would flicker.
            return 1;
        case WM_SETCURSOR: {
            const wchar_t* cursor = app.modes.zoom_box_mode || measure_tool_on() ? IDC_CROSS
                                    : (app.modes.pan_mode || app.input.panning)  ? IDC_SIZEALL
                                                                                 : IDC_ARROW;
            SetCursor(LoadCursorW(nullptr, cursor));
            // TRUE ends the handling, otherwise the default cursor would replace this one.
            return TRUE;
        }
        case WM_CONTEXTMENU:
            show_context_menu(window, lparam);
            return 0;
        case WM_NCHITTEST:
            // Where the main window sees something other than its client area, such as a sizing
            // border, the canvas lets the mouse through to the window beneath it.
            if (app.main_window != nullptr &&
                SendMessageW(app.main_window, WM_NCHITTEST, wparam, lparam) != HTCLIENT) {
                return HTTRANSPARENT;
            }
            return HTCLIENT;
        case WM_KEYDOWN:
            switch (wparam) {
                case VK_ESCAPE:
                    step_back();
                    break;
                case 'M':
                    dispatch_command(COMMAND_MEASURE_TOGGLE);
                    break;
                case 'C':
                    if (GetKeyState(VK_CONTROL) < 0) copy_measures();
                    break;
                case 'F':
                    dispatch_command(COMMAND_FIT);
                    break;
                case 'P':
                    dispatch_command(COMMAND_PAN_MODE);
                    break;
                case 'Z':
                    dispatch_command(COMMAND_ZOOM_BOX);
                    break;
                case VK_APPS:
                    // The point (-1, -1) is what WM_CONTEXTMENU itself carries when the keyboard
                    // opens the menu.
                    show_context_menu(window, MAKELPARAM(-1, -1));
                    break;
                case VK_F10:
                    if (GetKeyState(VK_SHIFT) < 0) show_context_menu(window, MAKELPARAM(-1, -1));
                    break;
                default:
                    measure_key(wparam);
                    break;
            }
            return 0;
        case WM_MOUSEMOVE:
            on_mouse_move(lparam);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
            on_button_down(window, lparam, message == WM_LBUTTONDOWN);
            return 0;
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
            on_button_up(lparam);
            return 0;
        // The second press arrives as this message instead of a button down, so `press_selected`
        // still tells what the first press did.
        case WM_LBUTTONDBLCLK:
            // While measuring, a double click picks or ends; it does not fit the view.
            if (measure_double_click(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam))) return 0;
            // A double click on an entity keeps it selected; on empty canvas it fits the view.
            if (!press_selected) fit_whole_drawing();
            return 0;
        case WM_MBUTTONDBLCLK:
            fit_whole_drawing();
            return 0;
        case WM_MOUSEWHEEL:
            if (drawing_shown()) {
                POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                // Wheel messages carry screen coordinates, unlike the button and move messages.
                // One notch forward zooms by 1.3, one notch back by 1/1.3, about 0.77.
                ScreenToClient(window, &p);
                camera_zoom_at(app.camera, wheel_zoom_factor(GET_WHEEL_DELTA_WPARAM(wparam)), p.x, p.y);
                request_redraw();
            }
            return 0;
        // Also comes when another window takes the capture: the drag then ends without zooming to
        // its box.
        case WM_CAPTURECHANGED:
            end_drags();
            request_redraw();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace cad::desktop
