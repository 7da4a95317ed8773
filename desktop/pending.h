// Operations whose full behaviour arrives with later work. Each stands in here, in one place, with
// the smallest behaviour that keeps the program whole; callers use the final names and signatures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace cad::desktop {

// Notices export: the resources it copies are not in the program yet (exit code 7).
int export_notices(const std::wstring& directory, bool source_components);
// Shell integration: not available yet (the modes end with 5).
bool register_file_associations(const std::wstring& exe_path);
bool open_default_apps_settings(HWND owner);

// Display settings: the defaults, no file.
void load_display_settings();

// Drawing load: no drawing can be opened yet; a hidden render ends with 3.
void open_drawing(std::wstring path);
void show_open_dialog();
void join_load_thread();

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

// PNG capture: nothing can be captured yet.
bool save_canvas_png();

// Camera fits to the drawing and to search results (declared in canvas/canvas_window.h): without the
// preview interface there are no extents or results, so nothing is fitted.
//   fit_whole_drawing, zoom_to_results, extend_bounds_by_results

// Markers: none are placed or hit.
void clear_marker_target_cache();

// UI diagnostics report: nothing is written yet.
void write_ui_diagnostics();

}  // namespace cad::desktop
