// Operations whose full behaviour arrives with later work. Each stands in here, in one place, with
// the smallest behaviour that keeps the program whole; callers use the final names and signatures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "desktop/capture.h"
#include "desktop/load_flow.h"

namespace cad::desktop {

// Notices export: the resources it copies are not in the program yet (exit code 7).
int export_notices(const std::wstring& directory, bool source_components);
// Shell integration: not available yet (the modes end with 5).
bool register_file_associations(const std::wstring& exe_path);
bool open_default_apps_settings(HWND owner);

// Display settings: the defaults, no file.
void load_display_settings();

// Search window: a hidden window with its category box (201), query edit (202) and result list (204).
HWND create_search_window(HINSTANCE instance, HWND owner, std::uint32_t dpi);
void layout_search_window();
void hide_search_window();
void set_search_controls_enabled(bool enabled);
void run_search();
void reset_search_state();
void step_result(int direction);
void focus_result_candidate();
void destroy_search_window();

// Layers and settings windows: not created yet.
void show_layers_window();
void refresh_layers_controls();
void hide_layers_window();
void destroy_layers_window();
void show_settings_window();
void hide_settings_window();
void set_settings_controls_enabled(bool enabled);
void destroy_settings_window();

// Layers of a newly installed drawing: every row shown (the layers window comes later).
void reset_layers_for_drawing();

// Camera fits to search results (declared in canvas/canvas_window.h): without results nothing is fitted.
//   zoom_to_results, extend_bounds_by_results

// Route highlights and result markers of the selection: none are drawn yet.
void draw_route_highlights(HDC dc);
void draw_result_markers(HDC dc);

// Markers: none are placed or hit.
void clear_marker_target_cache();

// UI diagnostics report: nothing is written yet.
void write_ui_diagnostics();

}  // namespace cad::desktop
