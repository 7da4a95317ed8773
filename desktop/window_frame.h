// Frame rendering shared by the floating tool windows (search, layers).
#pragma once

#include <windows.h>

namespace cad::desktop {

// Turns off the system's non-client rendering and its border colour, so the window's own painted frame
// shows alone. When "dwmapi.dll" or its DwmSetWindowAttribute is missing the default frame stays;
// nothing is reported.
void use_own_window_frame(HWND window);

}  // namespace cad::desktop
