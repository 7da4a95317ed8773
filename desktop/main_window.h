// The caption-less main window: children, layout, fonts, hit testing, painting and closing.
#pragma once

#include <windows.h>

namespace cad::desktop {

inline constexpr wchar_t MAIN_WINDOW_CLASS[] = L"QuarnelViewer.Main";
inline constexpr wchar_t MAIN_WINDOW_TITLE[] = L"CAD查看器桌面端";

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void layout_main_window();
void rebuild_ui_fonts();
void create_marker_label_font();
BOOL CALLBACK set_child_font_proc(HWND child, LPARAM font);
void rebuild_layers_fonts();
void toggle_full_screen();

// The hit-test answer for a point in client coordinates.
LRESULT main_window_hit_test(HWND window, POINT client_point);

}  // namespace cad::desktop
