/*
 * Takes a drawing from a path to its first painted frame while the UI thread stays responsive.
 * open_drawing starts a worker, which opens and indexes the drawing and posts a LoadResult back;
 * handle_load_message receives it, and the UI thread joins the worker and then reports the failure
 * or moves the new snapshot into app. app.loading stays true through the first paint and drops
 * when WM_FIRST_FRAME arrives, or on failure. A LoadResult has one owner at a time, handed over
 * with the message pointer.
 */
#include "desktop/load_flow.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/canvas/renderer.h"
#include "desktop/capture.h"
#include "desktop/commands.h"
#include "desktop/diagnostics.h"
#include "desktop/layers_window.h"
#include "desktop/layout_tabs.h"
#include "desktop/load_progress.h"
#include "desktop/main_window.h"
#include "desktop/measure_view.h"
#include "desktop/project_search_window.h"
#include "desktop/properties_panel.h"
#include "desktop/references_window.h"
#include "desktop/search_run.h"
#include "desktop/search_window.h"
#include "desktop/settings_window.h"

namespace cad::desktop {

namespace {

constexpr wchar_t UNREADABLE_TEXT[] = L"无法读取该 DWG / DXF 图纸";

void set_open_button_enabled(bool enabled) {
    if (app.empty_state_open_button != nullptr)
        EnableWindow(app.empty_state_open_button, enabled ? TRUE : FALSE);
}

void publish_stage(std::int32_t stage) {
    load_progress.stage_value.store(pack_stage_value(stage, -1));
    load_progress.events.fetch_add(1);
}

// Gives the result to the main window's message queue. Ownership moves only if the post succeeds;
// otherwise nobody would receive the pointer, so it is freed here. Either way the caller must not
// touch it afterwards.
void post_result(LoadResult* result) {
    if (app.main_window == nullptr ||
        !PostMessageW(app.main_window, WM_LOAD_RESULT, 0, reinterpret_cast<LPARAM>(result)))
        free_load_result(result);
}

void on_load_failed(HWND window, LoadResult* result) {
    app.loading = false;
    KillTimer(window, LOAD_PROGRESS_TIMER);
    app.status_text = L"打开失败：" + result->error_text + L" · 原图仍保留";
    // A hidden run has nobody to dismiss a message box. The close runs to its end first, and
    // on_destroy posts exit code 0 during it; the call after it then sets 3.
    if (app.headless_mode) {
        free_load_result(result);
        SendMessageW(window, WM_CLOSE, 0, 0);
        PostQuitMessage(3);
        return;
    }
    set_open_button_enabled(true);
    layout_main_window();
    project_search_drawing_failed();
    MessageBoxW(window, result->error_text.c_str(), L"图纸读取失败", MB_OK | MB_ICONWARNING);
    request_redraw();
    free_load_result(result);
}

void install_drawing(HWND window, LoadResult* result) {
    // 1. The layers window, the snap index and the selection let go of the old snapshot, and the old
    // drawing's layouts are released.
    drop_snap_index();
    reset_measures_for_drawing();
    detach_layers_window();
    forget_entity_selection();
    end_layout_session();
    // 2. The snapshot changes owner.
    if (app.current_snapshot != nullptr) preview_release_snapshot(app.current_snapshot);
    app.current_snapshot = result->snapshot;
    // Without this, free_load_result at the end would release the snapshot that app now owns and
    // shows.
    result->snapshot = nullptr;
    app.current_scene = scene_source_of(app.current_snapshot);
    // 3-5.
    clear_marker_target_cache();
    app.current_drawing_path = result->drawing_path;
    app.segment_boxes = std::move(result->boxes.segment_boxes);
    app.curve_boxes = std::move(result->boxes.curve_boxes);
    app.fill_boxes = std::move(result->boxes.fill_boxes);
    app.text_boxes = std::move(result->boxes.text_boxes);
    app.segment_index = std::move(result->boxes.segment_index);
    app.curve_index = std::move(result->boxes.curve_index);
    app.fill_index = std::move(result->boxes.fill_index);
    app.text_index = std::move(result->boxes.text_index);
    app.segment_pattern_phases = std::move(result->boxes.segment_pattern_phases);
    app.indexes_ready = result->indexes_ready;
    app.index_build_ms = result->index_build_ms;
    app.first_frame_pending = true;
    texts_visible = true;
    fills_visible = true;
    // 6-7.
    SetWindowTextW(window, drawing_window_title(app.current_drawing_path).c_str());
    app.scene_dirty = true;
    // 8-9.
    hide_search_window();
    set_search_enabled(true);
    enable_search_controls();
    hide_settings_window();
    enable_settings_controls(true);
    reset_search_state();
    reset_layers_for_drawing();
    refresh_references_window();
    begin_layout_session();
    // 10.
    layout_main_window();
    // This writes its own status text, so the damage and image notices below must come after it or
    // they would be lost.
    fit_whole_drawing();
    if (app.canvas != nullptr) SetFocus(app.canvas);
    // 11-12.
    if (const std::wstring damage = read_damage_notice(app.current_snapshot); !damage.empty())
        app.status_text = L"已打开 · " + damage;
    // Appended, not assigned, so a damage notice stays readable: with 3 failed images the text
    // ends in " · 有 3 个内嵌图片未能显示".
    const std::uint32_t image_errors = preview_count_image_errors(app.current_snapshot);
    if (image_errors > 0)
        app.status_text += L" · 有 " + std::to_wstring(image_errors) + L" 个内嵌图片未能显示";
    // 13. A hidden render of another layout paints once that layout is built.
    if (!open_requested_layout()) show_new_frame();
    // 14.
    free_load_result(result);
    // A hit chosen in the project search is shown on the drawing it opened.
    project_search_drawing_installed();
}

// The worker posts its result as its last step, so the join waits only for the thread to wind
// down, and the refreshed progress copy holds its final stage. Each path below frees result or
// hands it to a function that does.
void on_load_result(HWND window, LoadResult* result) {
    join_load_thread();
    refresh_progress_copy();
    if (app.window_closing) {
        app.loading = false;
        KillTimer(window, LOAD_PROGRESS_TIMER);
        free_load_result(result);
        return;
    }
    if (!result->error_text.empty()) {
        on_load_failed(window, result);
        return;
    }
    install_drawing(window, result);
}

void on_first_frame(HWND window) {
    // A first-frame message that arrives after the load has ended must not start the snap index
    // again or, in a hidden run, save and close a second time.
    if (!app.loading) return;
    app.loading = false;
    load_progress_copy.shown_value = 1000;
    load_progress_copy.shown_stage = LOAD_STAGE_SHOWN;
    KillTimer(window, LOAD_PROGRESS_TIMER);
    app.frame_dirty = true;
    if (app.canvas != nullptr) InvalidateRect(app.canvas, nullptr, FALSE);
    InvalidateRect(window, nullptr, FALSE);
    // Snaps come after the drawing is on screen, so that they cost the open nothing.
    start_snap_index();
    write_ui_diagnostics();
    // The picture is saved before the close, which releases the frame buffers. Exit code 0 means
    // the PNG was written and 4 that it was not; it is set last because on_destroy posts 0.
    if (app.headless_mode) {
        const bool written = save_canvas_png();
        SendMessageW(window, WM_CLOSE, 0, 0);
        PostQuitMessage(written ? 0 : 4);
    }
}

// Index 0 takes the first dropped file and ignores the others. The first query returns the length
// without the terminating null, so a path of 12 characters gets a buffer of 13. A length of 0
// leaves the path empty, which open_drawing ignores.
void on_drop_files(HDROP drop) {
    std::wstring path;
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length > 0) {
        std::vector<wchar_t> name(static_cast<std::size_t>(length) + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, 0, name.data(), length + 1);
        path.assign(name.data(), copied);
    }
    DragFinish(drop);
    open_drawing(std::move(path));
}

}  // namespace

// Copies the core's UTF-16 text, at most 65536 units of it. A null or empty message yields the
// general text, so the result is never empty: on_load_result takes an empty error_text for
// success.
std::wstring last_core_error() {
    const std::uint16_t* text = preview_get_last_error();
    if (text == nullptr || text[0] == 0) return UNREADABLE_TEXT;
    std::size_t n = 0;
    while (text[n] != 0 && n < 65536)
        ++n;
    return std::wstring(reinterpret_cast<const wchar_t*>(text), n);
}

// An exception from the build empties boxes, so the caller gets complete indexes or none; build_ms
// is then left as it was.
bool index_new_snapshot(const PreviewSnapshot* snapshot, SceneBoxes& boxes, double& build_ms) {
    try {
        publish_stage(LOAD_STAGE_INDEXES);
        const std::int64_t start = counter_now();
        const SceneSource source = scene_source_of(snapshot);
        prepare_scene_indexes(boxes, &source);
        build_ms = elapsed_ms_since(start);
        publish_stage(LOAD_STAGE_INDEXED);
        return true;
    } catch (const std::exception&) {
        boxes = SceneBoxes{};
        return false;
    }
}

// Paints at once instead of waiting for the message loop. A hidden window gets no WM_PAINT, so the
// hidden run draws straight into the canvas's device context; otherwise UpdateWindow sends a
// pending WM_PAINT directly.
void show_new_frame() {
    request_redraw();
    if (app.canvas == nullptr) return;
    if (app.headless_mode) {
        RECT client;
        GetClientRect(app.canvas, &client);
        HDC dc = GetDC(app.canvas);
        if (dc != nullptr) {
            paint_canvas(dc, client);
            ReleaseDC(app.canvas, dc);
        }
    } else {
        UpdateWindow(app.canvas);
    }
}

void free_load_result(LoadResult* result) {
    if (result == nullptr) return;
    if (result->snapshot != nullptr) preview_release_snapshot(result->snapshot);
    delete result;
}

void load_drawing_worker(const std::wstring& path) {
    LoadResult* result = nullptr;
    try {
        result = new LoadResult;
        result->drawing_path = path;
    } catch (const std::exception&) {
        delete result;
        return;
    }
    const std::int32_t status = preview_open_drawing(reinterpret_cast<const std::uint16_t*>(path.c_str()),
                                                     &result->snapshot, on_load_progress);
    index_opened_snapshot(status, *result);
    post_result(result);
}

void open_drawing(std::wstring path) {
    if (path.empty()) return;
    if (app.loading) {
        app.status_text = L"图纸正在读取，请稍后再打开";
        request_redraw();
        return;
    }
    // A finished worker stays joinable until it is joined, and assigning to a joinable std::thread
    // terminates the process.
    if (app.load_thread.joinable()) app.load_thread.join();
    app.loading = true;
    app.loading_drawing_path = path;
    // Must come before the thread starts, or it could wipe out the new worker's first events.
    reset_load_progress();
    app.status_text = L"正在读取图纸… 图纸在本机处理";
    set_open_button_enabled(false);
    if (app.main_window != nullptr) SetTimer(app.main_window, LOAD_PROGRESS_TIMER, 100, nullptr);
    layout_main_window();
    request_redraw();
    try {
        // The path moves into the lambda, so the catch block takes it from
        // app.loading_drawing_path.
        app.load_thread = std::thread([copy = std::move(path)] { load_drawing_worker(copy); });
    } catch (const std::exception&) {
        // The thread could not start: the load fails as an unreadable drawing would.
        auto* result = new (std::nothrow) LoadResult;
        if (result != nullptr) {
            result->drawing_path = app.loading_drawing_path;
            result->error_text = UNREADABLE_TEXT;
            post_result(result);
        }
    }
}

void show_open_dialog() {
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = app.main_window;
    // Labels and patterns alternate, each ended by a null. The last written null and the literal's
    // own together form the double null that ends the list.
    dialog.lpstrFilter =
        L"CAD 图纸 (*.dwg;*.dxf)\0*.dwg;*.dxf\0DWG 图纸 (*.dwg)\0*.dwg\0DXF 图纸 "
        L"(*.dxf)\0*.dxf\0所有文件\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = L"打开 DWG / DXF 图纸";
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) return;
    open_drawing(std::wstring(file.data()));
}

void join_load_thread() {
    if (app.load_thread.joinable()) app.load_thread.join();
}

bool handle_load_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_TIMER:
            // Other timers, and a tick still queued after the load has ended, are left to the next
            // handlers.
            if (wparam != LOAD_PROGRESS_TIMER || !app.loading) return false;
            ++load_progress_copy.timer_ticks;
            refresh_progress_copy();
            app.frame_dirty = true;
            if (app.canvas != nullptr) InvalidateRect(app.canvas, nullptr, FALSE);
            if (!app.diagnostics_report_path.empty()) write_ui_diagnostics();
            return true;
        case WM_DROPFILES:
            on_drop_files(reinterpret_cast<HDROP>(wparam));
            return true;
        case WM_LOAD_RESULT:
            on_load_result(window, reinterpret_cast<LoadResult*>(lparam));
            return true;
        case WM_FIRST_FRAME:
            on_first_frame(window);
            return true;
        default:
            return false;
    }
}

// Takes queued messages whose lParam owns memory and frees it, since they will not be dispatched.
// PeekMessageW returns WM_QUIT whatever the filter, so that message is posted again with its exit
// code and the search stops.
void purge_posted_results(HWND window, UINT message, void (*free_result)(LPARAM)) {
    MSG pending;
    while (PeekMessageW(&pending, nullptr, message, message, PM_REMOVE)) {
        if (pending.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(pending.wParam));
            break;
        }
        if (pending.hwnd == window || pending.hwnd == nullptr) free_result(pending.lParam);
    }
}

void purge_load_results(HWND window) {
    // Only the main window receives these; the thread's whole queue is searched.
    purge_posted_results(window, WM_LOAD_RESULT,
                         [](LPARAM result) { free_load_result(reinterpret_cast<LoadResult*>(result)); });
}

void release_current_drawing() {
    forget_entity_selection();
    if (app.current_snapshot != nullptr) preview_release_snapshot(app.current_snapshot);
    app.current_snapshot = nullptr;
    app.current_scene = SceneSource{};
}

void fit_whole_drawing() {
    if (app.current_snapshot == nullptr) return;
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    preview_get_extents(app.current_snapshot, &min_x, &min_y, &max_x, &max_y);
    const bool markers = preview_count_markers(app.current_snapshot) > 0;
    if (markers) extend_bounds_by_results(min_x, min_y, max_x, max_y, -1);
    zoom_to_world_rect(min_x, min_y, max_x, max_y, 0.9, markers);
    // Read after the zoom, because this scale becomes the 100% mark of the status line: with a fit
    // scale of 0.5, a camera scale of 1.0 shows as 200%.
    app.fit_scale = app.camera.scale;
    app.status_text = L"已适应整张图纸 · 滚轮缩放，中键拖动平移";
    request_redraw();
}

}  // namespace cad::desktop
