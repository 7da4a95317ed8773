// Operations whose full behaviour arrives with later work. Each stands in here, in one place, with
// the smallest behaviour that keeps the program whole; callers use the final names and signatures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "desktop/capture.h"
#include "desktop/diagnostics.h"
#include "desktop/load_flow.h"

namespace cad::desktop {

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

// Camera fits to search results (declared in canvas/canvas_window.h): without results nothing is fitted.
//   zoom_to_results, extend_bounds_by_results

}  // namespace cad::desktop
