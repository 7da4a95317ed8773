// Frame rendering shared by the floating tool windows (search, layers).
#pragma once

#include <windows.h>

#include <cstdint>

namespace cad::desktop {

// Turns off the system's non-client rendering and its border colour, so the window's own painted frame
// shows alone. When "dwmapi.dll" or its DwmSetWindowAttribute is missing the default frame stays;
// nothing is reported.
void use_own_window_frame(HWND window);

// The non-client part under a point (lparam of WM_NCHITTEST) of a floating search window, the drawing
// search's or the project search's: its edges and corners resize it, its caption band moves it, and a
// control under the point keeps it.
LRESULT search_frame_hit_test(HWND window, LPARAM lparam, std::uint32_t dpi);

// Registers the class of a floating search window and creates the window, owned by `owner` and
// placed beside it on its monitor's work area (search_window_placement); its procedure keeps the
// handle on WM_CREATE.
void create_search_frame_window(HINSTANCE instance, HWND owner, std::uint32_t dpi, const wchar_t* class_name,
                                WNDPROC procedure, const wchar_t* title);

}  // namespace cad::desktop
