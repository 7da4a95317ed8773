// The Windows entry point of Brenlow.exe.
#include <windows.h>

#include "desktop/app_entry.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
    return cad::desktop::viewer_main(instance, show_command);
}
