// The canvas child window: camera input and the camera operations that need the window around it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace cad::desktop {

inline constexpr wchar_t CANVAS_WINDOW_CLASS[] = L"QuarnelViewer.Canvas";

LRESULT CALLBACK canvas_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Fits a world rectangle below the header band and beside the floating search window.
bool zoom_to_world_rect(double x0, double y0, double x1, double y1, double fill, bool with_markers);
// The whole drawing in view (load flow); the results' bounds (search run).
void fit_whole_drawing();
bool zoom_to_results(std::span<const std::uint32_t> ids);
void extend_bounds_by_results(double& min_x, double& min_y, double& max_x, double& max_y, std::int64_t id);
bool search_window_visible();

}  // namespace cad::desktop
