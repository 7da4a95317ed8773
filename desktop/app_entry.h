// Program entry: the command line, the one-shot modes, and the viewer's start-up, loop and shutdown.
#pragma once

#include <windows.h>

#include "desktop/command_line.h"

namespace cad::desktop {

// The process's entry point; returns the exit code.
int viewer_main(HINSTANCE instance, int show_command);

// Start-up steps 1 to 5: controls, settings, brushes, classes, the main window at its size. Returns
// the main window, or null when it could not be created.
HWND start_viewer(HINSTANCE instance, int show_command);

// The viewer's accelerator table (the caller destroys it).
HACCEL create_viewer_accelerators();

// Builds the accelerator table, runs the message loop, shuts down; returns WM_QUIT's code.
int run_viewer_loop();

// The system's full path of a path (GetFullPathNameW), empty on failure.
std::wstring full_path_of(const std::wstring& path);
// The executable's full path.
std::wstring executable_path();

}  // namespace cad::desktop
