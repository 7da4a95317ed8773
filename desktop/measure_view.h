// The measure tool on the canvas: the snap index of the shown snapshot (built off the UI thread), the
// points picked with their snaps, the results drawn over the drawing and listed in a panel, and the
// tool's keys and menu. The rules that need no window are in measure_tool.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/measure/measure.h"
#include "desktop/measure_tool.h"

namespace cad::desktop {

// Posted by the snap index's build thread: lParam owns a SnapIndexResult.
constexpr UINT WM_SNAP_INDEX = WM_APP + 41;

struct MeasureView {
    bool active = false;
    MeasureSession session;
    std::vector<MeasureRecord> results;

    // The snap index of the shown snapshot; null while it is built or when it could not be.
    PreviewSnapIndex* index = nullptr;
    std::uint64_t index_generation = 0;
    std::thread index_thread;
    double index_build_ms = 0.0;  // of the index in use
    std::uint64_t index_bytes = 0;

    // The snap under the cursor while the tool is on.
    bool hover = false;
    PreviewSnapCandidate hover_candidate{};
    bool cursor_inside = false;
    double cursor_x = 0.0;  // in drawing units of the view
    double cursor_y = 0.0;

    MeasureView() = default;
    MeasureView(const MeasureView&) = delete;
    MeasureView& operator=(const MeasureView&) = delete;
    // A build still running when the process ends is waited for: a thread left joinable would end
    // the process with std::terminate.
    ~MeasureView();
};

extern MeasureView measure_view;

// The index of the shown snapshot: built after it is on screen, dropped (its build joined) before the
// shown snapshot is parked or released.
void start_snap_index();
void drop_snap_index();
// Drops the index and frees the results still queued (the main window closes).
void end_snap_indexes(HWND window);
// WM_SNAP_INDEX; true when handled.
bool handle_measure_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

bool measure_tool_on();
// The tool on in a mode (the points of another mode are dropped), or the tool off.
void start_measure(MeasureMode mode);
void stop_measure();
void toggle_measure_tool();
// The menu of modes under the toolbar button.
void show_measure_menu();
// A new drawing or layout: the points in progress go; a new drawing also loses its results.
void reset_measures_for_drawing();
void clear_measures();

// Canvas input while the tool is on; each returns true when it took the input.
bool measure_click(std::int32_t x, std::int32_t y);
bool measure_double_click(std::int32_t x, std::int32_t y);
void measure_mouse_move(std::int32_t x, std::int32_t y);
bool measure_key(WPARAM key);
// One step of Esc: the points in progress, else the tool itself.
void measure_escape();

// The panel's text of the shown layout (what Ctrl+C copies); true when something was copied.
std::wstring measure_panel_text();
bool copy_measures();

// The results, the measure in progress and the snap marker over the composed frame.
void draw_measure_overlay(HDC dc);

}  // namespace cad::desktop
