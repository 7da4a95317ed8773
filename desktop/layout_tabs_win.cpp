/*
 * Runs the layout tabs in the window: paints the strip, turns clicks and steps into switches, and
 * builds layouts on a worker thread. show_layout swaps a held layout in at once; otherwise
 * start_layout_build starts build_layout_worker, whose result is posted as WM_LAYOUT_RESULT and
 * reaches on_layout_result, which swaps it in, keeps it or drops it. The session and the strip are
 * touched on the UI thread only, while the worker gets its index and generation by value. The
 * worker reads the snapshot on display, so the thread must be joined before that snapshot is
 * released.
 */
#include "desktop/layout_tabs.h"

#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "desktop/app_state.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/capture.h"
#include "desktop/command_line.h"
#include "desktop/diagnostics.h"
#include "desktop/icons.h"
#include "desktop/layers_window.h"
#include "desktop/load_flow.h"
#include "desktop/load_progress.h"
#include "desktop/measure_view.h"
#include "desktop/properties_panel.h"
#include "desktop/search_run.h"
#include "desktop/toolbar.h"

namespace cad::desktop {

LayoutSession layout_session;

namespace {

// A layout built off the UI thread, handed over with WM_LAYOUT_RESULT.
struct LayoutResult {
    // Generation and index are those of the moment the build began; on_layout_result compares them
    // with the session to see whether the result still applies.
    std::uint64_t generation = 0;
    std::uint32_t index = 0;
    PreviewSnapshot* snapshot = nullptr;
    SceneBoxes boxes;
    double index_build_ms = 0.0;
    bool indexes_ready = false;
    std::wstring error_text;
};

// Frees the result with whatever it still owns. After take_built_layout its snapshot is null, so
// only the emptied struct goes.
void free_layout_result(LayoutResult* result) {
    if (result == nullptr) return;
    if (result->snapshot != nullptr) preview_release_snapshot(result->snapshot);
    delete result;
}

// Moves a built layout's snapshot, item boxes and index state into its view; the result keeps no
// snapshot to release.
void take_built_layout(LayoutView& view, LayoutResult& result) {
    view.snapshot = std::exchange(result.snapshot, nullptr);
    view.boxes = std::move(result.boxes);
    view.indexes_ready = result.indexes_ready;
    view.index_build_ms = result.index_build_ms;
}

// The state of the one strip window: tab widths with the DPI and generation they were measured
// for, the scroll position, and the builder thread. There is a single thread slot, so one build
// runs at a time.
struct TabStrip {
    HWND window = nullptr;
    std::vector<std::int32_t> widths;  // measured for `widths_dpi`
    std::uint32_t widths_dpi = 0;
    std::uint64_t widths_generation = 0;
    std::uint32_t first = 0;  // the first tab of the last placement
    std::thread build_thread;
};
TabStrip strip;

// Converts a length given for 96 DPI to the present one, rounded: 8 becomes 12 at 144 DPI.
int scaled(int v) {
    return MulDiv(v, static_cast<int>(app.current_dpi), 96);
}

// Blocks the calling thread until the builder has returned; does nothing when no thread was
// started or it is already joined.
void join_build_thread() {
    if (strip.build_thread.joinable()) strip.build_thread.join();
}

// The builder thread: the layout's snapshot from the core, then its item boxes and indexes.
void build_layout_worker(const PreviewSnapshot* source, std::uint32_t index, std::uint64_t generation) {
    auto* result = new (std::nothrow) LayoutResult;
    if (result == nullptr) return;
    result->generation = generation;
    result->index = index;
    const std::int32_t status = preview_open_layout(source, index, &result->snapshot, on_load_progress);
    // Leaves either boxes with indexes_ready set, or an error text. A snapshot whose indexing
    // failed stays in the result and is released with it.
    index_opened_snapshot(status, *result);
    // A successful post hands ownership to the UI thread, so the result must not be touched after
    // it. When there is no window or the post fails, nobody else will free it and the worker does.
    if (app.main_window == nullptr ||
        !PostMessageW(app.main_window, WM_LAYOUT_RESULT, 0, reinterpret_cast<LPARAM>(result)))
        free_layout_result(result);
}

void invalidate_strip() {
    if (strip.window != nullptr) InvalidateRect(strip.window, nullptr, FALSE);
}

// The drawing on display goes into its view; the view given comes on display.
void swap_shown_layout(std::uint32_t index, LayoutView& incoming) {
    // The snap index and the points in progress belong to the layout shown until now.
    drop_snap_index();
    measure_view.session.clear();
    forget_entity_selection();
    // Parking comes before taking, because the app's fields hold the shown layout's only boxes and
    // indexes. From show_layout, incoming refers to a view inside the session, so index must
    // differ from the layout shown; otherwise parked and incoming would be the same view and
    // overwrite each other.
    LayoutView& parked = layout_session.view(layout_session.shown());
    parked.snapshot = app.current_snapshot;
    parked.boxes.segment_boxes = std::move(app.segment_boxes);
    parked.boxes.curve_boxes = std::move(app.curve_boxes);
    parked.boxes.fill_boxes = std::move(app.fill_boxes);
    parked.boxes.text_boxes = std::move(app.text_boxes);
    parked.boxes.segment_index = std::move(app.segment_index);
    parked.boxes.curve_index = std::move(app.curve_index);
    parked.boxes.fill_index = std::move(app.fill_index);
    parked.boxes.text_index = std::move(app.text_index);
    parked.boxes.segment_pattern_phases = std::move(app.segment_pattern_phases);
    parked.indexes_ready = app.indexes_ready;
    parked.index_build_ms = app.index_build_ms;
    parked.layer_visibility = std::move(app.layer_visibility);
    remember_layout_camera(parked, app.camera, app.fit_scale);

    app.current_snapshot = incoming.snapshot;
    // From here the app alone holds this snapshot; a pointer left in the view would be released a
    // second time when the session ends.
    incoming.snapshot = nullptr;
    app.current_scene = scene_source_of(app.current_snapshot);
    app.segment_boxes = std::move(incoming.boxes.segment_boxes);
    app.curve_boxes = std::move(incoming.boxes.curve_boxes);
    app.fill_boxes = std::move(incoming.boxes.fill_boxes);
    app.text_boxes = std::move(incoming.boxes.text_boxes);
    app.segment_index = std::move(incoming.boxes.segment_index);
    app.curve_index = std::move(incoming.boxes.curve_index);
    app.fill_index = std::move(incoming.boxes.fill_index);
    app.text_index = std::move(incoming.boxes.text_index);
    // Where each segment starts in its pattern: the pieces of a curve go on with it from piece to
    // piece, and those of another layout's segments would start each piece afresh (a dashed arc of
    // short pieces then draws continuous).
    app.segment_pattern_phases = std::move(incoming.boxes.segment_pattern_phases);
    app.indexes_ready = incoming.indexes_ready;
    app.index_build_ms = incoming.index_build_ms;
    app.layer_visibility = std::move(incoming.layer_visibility);
    // Must follow the parking above, which finds its view through shown().
    layout_session.set_shown(index);

    // The layers window lists the layers of the layout shown; a layout seen first gets the bits of a
    // new drawing (the list's length differs from the layer count).
    layers_ui.layer_source = app.current_snapshot;
    // Points at the app's own vector, which stays in place across switches while its contents are
    // moved in and out.
    layers_ui.visibility = &app.layer_visibility;
    if (app.layer_visibility.size() != layer_table_of(app.current_snapshot).layers.size())
        reset_layer_bits(layer_table_of(app.current_snapshot), app.layer_visibility);
    populate_layer_list();

    clear_marker_target_cache();
    app.scene_dirty = true;
    // A layout seen before returns to its last centre and scale; one shown for the first time is
    // fitted to the canvas.
    if (incoming.viewed) {
        restore_layout_camera(app.camera, app.fit_scale, incoming);
    } else {
        fit_whole_drawing();
    }
    // Emptied last, since the camera was still read from it above. The view of the layout on
    // display is left blank until the next switch parks into it.
    incoming = LayoutView{};
    const std::wstring& label = layout_session.labels()[index];
    app.status_text = index == 0 ? std::wstring(L"已切换到模型空间") : L"已切换到布局 " + label;
    // Every layout of a damaged drawing says so, as model space does.
    if (const std::wstring damage = read_damage_notice(app.current_snapshot); !damage.empty())
        app.status_text += L" · " + damage;
    invalidate_strip();
    request_redraw();
    start_snap_index();
    // The search's highlight and a result chosen in this layout follow it onto its snapshot.
    search_layout_shown();
}

void start_layout_build(std::uint32_t index) {
    // Any snapshot of the drawing opens its other layouts.
    PreviewSnapshot* source = app.current_snapshot;
    if (source == nullptr) return;
    // Assigning to a std::thread that is still joinable terminates the process, so a finished
    // earlier builder must be joined too.
    join_build_thread();
    layout_session.building = index;
    app.status_text = L"正在生成布局 " + layout_session.labels()[index] + L"…";
    invalidate_strip();
    request_redraw();
    // Read here on the UI thread and passed by value, so the worker never looks at the session.
    const std::uint64_t generation = layout_session.generation();
    try {
        strip.build_thread = std::thread(build_layout_worker, source, index, generation);
    } catch (const std::exception&) {
        layout_session.building.reset();
        app.status_text = L"布局未能生成：无法启动后台线程";
        invalidate_strip();
        request_redraw();
    }
}

// Owns the result: every path below frees it, after moving out what is kept.
void on_layout_result(HWND window, LayoutResult* result) {
    // Posting is the worker's last step before it returns, so the thread behind this result has no
    // building left to do.
    join_build_thread();
    // Drops results of an earlier drawing, and those arriving while the window closes. The index
    // is checked here because view() and labels() are used below without a bounds check.
    if (app.window_closing || result->generation != layout_session.generation() ||
        result->index >= layout_session.count()) {
        free_layout_result(result);
        return;
    }
    // An empty building compares unequal to any index, so a build that was given up counts as
    // unwanted.
    const bool wanted = layout_session.building == result->index;
    if (wanted) layout_session.building.reset();
    if (!wanted) {
        // Asked for and then left (search went back to model space): kept for when it is chosen.
        LayoutView& view = layout_session.view(result->index);
        // Kept only if it was built without error, is not on display and the view holds no
        // snapshot yet. Otherwise the free below releases it, so a held snapshot is never
        // overwritten.
        if (result->error_text.empty() && result->index != layout_session.shown() &&
            view.snapshot == nullptr) {
            take_built_layout(view, *result);
        }
        free_layout_result(result);
        invalidate_strip();
        return;
    }
    if (!result->error_text.empty()) {
        // Nothing has been swapped at this point, so the layout on display and its camera are
        // untouched.
        app.status_text = L"布局打开失败：" + result->error_text + L" · 仍显示当前布局";
        invalidate_strip();
        // A hidden render has nobody to answer a message box, so it closes the window and ends
        // with exit code 3.
        if (app.headless_mode) {
            free_layout_result(result);
            SendMessageW(window, WM_CLOSE, 0, 0);
            PostQuitMessage(3);
            return;
        }
        request_redraw();
        // The box runs its own message loop, so other messages are handled while it is open; the
        // building mark was cleared before it. The text belongs to the result, which is therefore
        // freed only afterwards.
        MessageBoxW(window, result->error_text.c_str(), L"布局打开失败", MB_OK | MB_ICONWARNING);
        free_layout_result(result);
        return;
    }
    // Copied out because the result is freed before the swap.
    const std::uint32_t index = result->index;
    LayoutView incoming;
    take_built_layout(incoming, *result);
    free_layout_result(result);
    swap_shown_layout(index, incoming);
    // A hidden render paints the layout it waited for; the load ends with that frame.
    if (app.headless_mode && app.loading) app.first_frame_pending = true;
    show_new_frame();
}

// Tab widths for the labels at the present DPI: the text and a margin, within bounds.
void measure_tabs() {
    // Measuring needs a device context and a pass over all labels, so it is repeated only when the
    // DPI, the drawing or the number of layouts changes. Each begin raises the generation, so
    // another drawing with as many layouts is still measured anew.
    if (strip.widths_dpi == app.current_dpi && strip.widths_generation == layout_session.generation() &&
        strip.widths.size() == layout_session.count())
        return;
    // This width stands for every tab if no device context can be had.
    strip.widths.assign(layout_session.count(), scaled(72));
    HDC dc = GetDC(strip.window);
    if (dc != nullptr) {
        HGDIOBJ old = SelectObject(dc, app.status_font);
        for (std::size_t i = 0; i < layout_session.count(); ++i) {
            const std::wstring& label = layout_session.labels()[i];
            SIZE size{};
            GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
            // At 96 DPI a text 20 wide gets 56, one of 100 gets 128, and one of 300 is held to 200
            // and drawn with an ellipsis.
            strip.widths[i] = std::clamp<int>(size.cx + scaled(28), scaled(56), scaled(200));
        }
        // The font belongs to the app, so the old one is selected back before the context is
        // released.
        SelectObject(dc, old);
        ReleaseDC(strip.window, dc);
    }
    strip.widths_dpi = app.current_dpi;
    strip.widths_generation = layout_session.generation();
}

// Painting and clicks both place the tabs through here, so a click is tested against the same
// geometry as the picture. A layout being built takes the shown one's place as the tab to keep in
// view, and the first tab is stored as the hint for the next call.
TabStripLayout place_tabs(const RECT& client) {
    measure_tabs();
    TabStripLayout layout =
        layout_tab_strip(strip.widths, scaled(8), client.right, client.bottom,
                         layout_session.building.value_or(layout_session.shown()), strip.first);
    strip.first = layout.first;
    return layout;
}

void paint_strip(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    // Covers the whole client area first, which is why WM_ERASEBKGND can do nothing and
    // invalidate_strip asks for no erase.
    fill_rect_solid(dc, client, RGB(10, 23, 38));
    fill_rect_solid(dc, RECT{0, 0, client.right, 1}, RGB(24, 57, 78));
    if (layout_session.count() > 0) {
        const TabStripLayout layout = place_tabs(client);
        HGDIOBJ old_font = SelectObject(dc, app.status_font);
        SetBkMode(dc, TRANSPARENT);
        for (std::size_t k = 0; k < layout.tabs.size(); ++k) {
            // layout.tabs counts from the first placed tab, not from layout 0: with first 2, k = 1
            // is layout 3.
            const std::uint32_t i = layout.first + static_cast<std::uint32_t>(k);
            const PixelRect& p = layout.tabs[k];
            RECT r{p.x, p.y, p.x + p.width, p.y + p.height};
            const bool shown = i == layout_session.shown();
            const bool building = layout_session.building == i;
            if (shown) {
                // Stops one pixel short of the right edge, where the divider below is drawn.
                fill_rect_solid(dc, RECT{r.left, r.top, r.right - 1, r.bottom}, RGB(21, 40, 62));
                fill_rect_solid(dc, RECT{r.left, r.top, r.right - 1, r.top + scaled(2)}, RGB(61, 212, 224));
            } else if (building) {
                fill_rect_solid(dc, RECT{r.left, r.top, r.right - 1, r.bottom}, RGB(17, 36, 54));
            }
            fill_rect_solid(dc, RECT{r.right - 1, r.top + scaled(6), r.right, r.bottom - scaled(6)},
                            RGB(24, 57, 78));
            // The shown colour is tested before the building one, as with the backgrounds.
            SetTextColor(dc, shown ? RGB(229, 240, 249) : building ? RGB(61, 212, 224) : RGB(156, 178, 200));
            RECT text{r.left + scaled(12), r.top, r.right - scaled(12), r.bottom};
            DrawTextW(dc, layout_session.labels()[i].c_str(), -1, &text,
                      DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        SetTextColor(dc, RGB(156, 178, 200));
        if (layout.more_before) {
            // The left mark fits into the margin of 8 that place_tabs leaves before the first tab,
            // so it covers no label.
            RECT r{0, 0, scaled(8), client.bottom};
            DrawTextW(dc, L"‹", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        }
        if (layout.more_after) {
            RECT r{client.right - scaled(12), 0, client.right, client.bottom};
            // The last tab may reach under the right mark, so its end is painted over first.
            fill_rect_solid(dc, r, RGB(10, 23, 38));
            DrawTextW(dc, L"›", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        }
        SelectObject(dc, old_font);
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK layout_tabs_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            paint_strip(window);
            return 0;
        case WM_ERASEBKGND:
            // Nonzero tells the system that the background is dealt with, which avoids a flash
            // before WM_PAINT fills it.
            return 1;
        case WM_NCHITTEST:
            // The main window's sizing borders reach over the strip, as over the canvas.
            if (app.main_window != nullptr &&
                SendMessageW(app.main_window, WM_NCHITTEST, wparam, lparam) != HTCLIENT)
                return HTTRANSPARENT;
            return HTCLIENT;
        case WM_LBUTTONDOWN: {
            RECT client;
            GetClientRect(window, &client);
            const TabStripLayout layout = place_tabs(client);
            if (const auto tab = tab_at(layout, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)))
                show_layout(*tab);
            return 0;
        }
        case WM_CONTEXTMENU:
            show_context_menu(window, lparam);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

void begin_layout_session() {
    const PreviewSnapshot* snapshot = app.current_snapshot;
    // app.current_snapshot must already be the new drawing's. The names are copied into the
    // session, and the index the snapshot reports becomes both shown and primary.
    layout_session.begin(
        layout_names_of(preview_count_layouts(snapshot),
                        [snapshot](std::uint32_t i) { return preview_get_layout_name(snapshot, i); }),
        preview_get_layout_index(snapshot));
    // The scroll position belonged to the previous drawing's tabs.
    strip.first = 0;
    invalidate_strip();
}

void end_layout_session() {
    // The builder reads a snapshot of this drawing, so it must have returned before any is
    // released. A result it has already posted stays queued; ending the session raises the
    // generation, and on_layout_result then drops it.
    join_build_thread();
    // Releases the parked snapshots only. The one on display is not in any view and stays with the
    // app.
    layout_session.end([](PreviewSnapshot* s) { preview_release_snapshot(s); });
    invalidate_strip();
}

void show_layout(std::uint32_t index) {
    if (!drawing_shown() || index >= layout_session.count() || index == layout_session.shown()) return;
    // While a build runs every other choice is refused, even of a layout that is already held.
    if (layout_session.building) {
        app.status_text = L"布局正在生成，请稍候";
        request_redraw();
        return;
    }
    // The shown layout was ruled out above, so cached here means that the view holds a snapshot.
    if (layout_session.cached(index)) {
        swap_shown_layout(index, layout_session.view(index));
        return;
    }
    start_layout_build(index);
}

void step_layout(int step) {
    // Counts from the tab being built, if there is one, rather than from the layout still on
    // display.
    const std::uint32_t from = layout_session.building.value_or(layout_session.shown());
    if (const auto target = stepped_layout(from, layout_session.count(), step)) show_layout(*target);
}

bool layout_tabs_wanted() {
    return !app.headless_mode && drawing_shown() && layout_tabs_shown(layout_session.count());
}

bool open_requested_layout() {
    // False tells the caller to carry on with the layout that was opened: outside a hidden render,
    // or when no layout was asked for.
    if (!app.headless_mode || app.render_layout.empty()) return false;
    const auto index = find_layout(layout_session.names(), app.render_layout);
    if (!index) {
        // The render has nothing to show: say which layouts there are and end.
        std::string line = "preview layout not found: ";
        line += utf8_of(app.render_layout);
        line += " (layouts: ";
        for (std::size_t i = 0; i < layout_session.count(); ++i) {
            if (i != 0) line += ", ";
            line += utf8_of(layout_session.names()[i]);
        }
        line += layout_session.count() == 0 ? "none)\n" : ")\n";
        write_standard_error(line.c_str());
        app.first_frame_pending = false;
        if (app.main_window != nullptr) SendMessageW(app.main_window, WM_CLOSE, 0, 0);
        PostQuitMessage(EXIT_UNKNOWN_LAYOUT);
        return true;
    }
    if (*index == layout_session.shown()) return false;
    // The frame of the layout opened is not the one asked for. on_layout_result sets the flag
    // again once the requested layout is in place and the load is still running.
    app.first_frame_pending = false;
    start_layout_build(*index);
    return true;
}

HWND create_layout_tab_strip(HWND main) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // With this style the second press of a double click arrives as WM_LBUTTONDBLCLK, which the
    // procedure leaves to the default, so it chooses no tab.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = layout_tabs_proc;
    wc.hInstance = app.instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = LAYOUT_TABS_CLASS;
    RegisterClassExW(&wc);
    // Created hidden and one pixel large; place_layout_tab_strip gives it its size and shows it.
    // For a child window the menu argument carries the control's id.
    strip.window = CreateWindowExW(0, LAYOUT_TABS_CLASS, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, main,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(CONTROL_LAYOUT_TABS)),
                                   app.instance, nullptr);
    return strip.window;
}

void place_layout_tab_strip(bool visible, const PixelRect& r) {
    if (strip.window == nullptr) return;
    if (!visible) {
        ShowWindow(strip.window, SW_HIDE);
        return;
    }
    // Neither this call nor SW_SHOWNA activates the strip, so keyboard input stays where it was.
    SetWindowPos(strip.window, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(strip.window, SW_SHOWNA);
    invalidate_strip();
}

bool handle_layout_message(HWND window, UINT message, WPARAM, LPARAM lparam, LRESULT& result) {
    if (message != WM_LAYOUT_RESULT) return false;
    result = 0;
    // The posted pointer changes hands here, so a WM_LAYOUT_RESULT message must be handled exactly
    // once.
    on_layout_result(window, reinterpret_cast<LayoutResult*>(lparam));
    return true;
}

void stop_layout_builds(HWND window) {
    // Joined before the queue is emptied: a builder still running could otherwise post after the
    // purge, and its result would never be freed.
    join_build_thread();
    purge_posted_results(window, WM_LAYOUT_RESULT,
                         [](LPARAM result) { free_layout_result(reinterpret_cast<LayoutResult*>(result)); });
    // With the handle cleared, later calls to invalidate_strip and place_layout_tab_strip do
    // nothing.
    strip.window = nullptr;
}

}  // namespace cad::desktop
