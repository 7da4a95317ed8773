// The process-wide state of the front end, used on the UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/preview/preview.h"

#include "desktop/canvas/camera.h"
#include "desktop/canvas/canvas_input.h"
#include "desktop/canvas/curve_pieces.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/scene_source.h"
#include "desktop/canvas/viewport_index.h"
#include "desktop/command_state.h"
#include "desktop/display_settings.h"

namespace cad::desktop {

// The snapshot handle of the drawing core; null while no drawing is shown.
using SnapshotHandle = PreviewSnapshot*;

struct AppState {
    HINSTANCE instance = nullptr;

    // Windows and GDI objects.
    HWND main_window = nullptr;
    HWND canvas = nullptr;
    HWND tooltip = nullptr;
    HWND empty_state_open_button = nullptr;
    HWND search_window = nullptr;
    HWND search_category = nullptr;
    HWND search_query = nullptr;
    HWND search_results = nullptr;
    HWND layers_window = nullptr;
    HWND settings_window = nullptr;
    HFONT ui_font = nullptr;
    HFONT status_font = nullptr;
    HFONT heading_font = nullptr;
    HFONT marker_label_font = nullptr;
    HBRUSH control_brush_dark = nullptr;
    HBRUSH control_brush_edit = nullptr;

    // The current drawing.
    SnapshotHandle current_snapshot = nullptr;
    std::wstring current_drawing_path;
    SceneSource current_scene;  // the arrays of current_snapshot
    std::vector<ItemBox> segment_boxes;
    std::vector<ItemBox> curve_boxes;
    std::vector<ItemBox> fill_boxes;
    std::vector<ItemBox> text_boxes;
    ViewportIndex segment_index;
    ViewportIndex curve_index;
    CurvePieceCache curve_pieces;  // the current scene's curves cut for the zoom shown
    ViewportIndex fill_index;
    ViewportIndex text_index;
    std::vector<float> segment_pattern_phases;  // pattern_phases of the current scene's segments
    bool indexes_ready = false;
    double index_build_ms = 0.0;

    // The view.
    Camera camera;
    double fit_scale = 1.0;
    CanvasInput input;
    FrameBuffer scene_buffer;
    FrameBuffer composed_buffer;
    FrameBuffer scratch_buffer;
    FrameBuffer marker_buffer;
    bool scene_dirty = true;
    bool frame_dirty = true;
    bool first_frame_pending = false;
    std::uint32_t current_dpi = 96;

    // Loading.
    bool loading = false;
    std::wstring loading_drawing_path;
    std::thread load_thread;

    // Layer rows shown (1) or hidden (0); a row beyond the list is shown.
    std::vector<std::uint8_t> layer_visibility;

    // Settings and modes.
    DisplaySettings display_settings;
    CommandModes modes;
    bool full_screen = false;
    LONG_PTR saved_style = 0;
    WINDOWPLACEMENT saved_placement{};
    bool window_closing = false;

    // Texts.
    std::wstring status_text;
    std::wstring layers_status_text = L"显隐调整立即生效，不修改原图";

    // The high-resolution counter frequency, read once at start-up.
    std::int64_t counter_frequency = 0;

    // Filled by the command line.
    std::wstring startup_drawing_path;
    bool headless_mode = false;
    std::uint32_t render_dpi = 96;
    bool render_line_weights = false;
    std::wstring render_output_path;
    std::wstring render_layout;
    std::wstring diagnostics_report_path;

    // The last context menu, for the diagnostics report.
    std::vector<std::uint16_t> menu_ids;
    std::vector<bool> menu_enabled;
    bool menu_built = false;
    bool menu_open = false;
    std::uint32_t menu_chosen = 0;
};

extern AppState app;

inline bool drawing_shown() {
    return app.current_snapshot != nullptr;
}

}  // namespace cad::desktop
