#include "desktop/window_frame.h"

namespace cad::desktop {

void use_own_window_frame(HWND window) {
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (dwm == nullptr) return;
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    const auto set =
        reinterpret_cast<SetAttribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (set != nullptr) {
        constexpr DWORD NONCLIENT_RENDERING_POLICY = 2;
        constexpr DWORD BORDER_COLOR = 34;
        const DWORD disabled = 1;
        set(window, NONCLIENT_RENDERING_POLICY, &disabled, sizeof(disabled));
        const DWORD no_colour = 0xFFFFFFFE;
        set(window, BORDER_COLOR, &no_colour, sizeof(no_colour));
    }
    FreeLibrary(dwm);
}

}  // namespace cad::desktop
