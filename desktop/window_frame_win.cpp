/*
 * Gives the floating search windows their creation, frame and mouse behaviour. Geometry is decided
 * elsewhere: this code collects screen rectangles, the point and the dpi from Windows, passes them
 * to search_window_placement or search_hit_test, and turns the answer into a window or an HT code.
 * No state is kept between calls.
 */
#include "desktop/window_frame.h"

#include "desktop/search_window.h"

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
    // The function pointer is used before this release, since the DLL may be unloaded by it.
    FreeLibrary(dwm);
}

LRESULT search_frame_hit_test(HWND window, LPARAM lparam, std::uint32_t dpi) {
    RECT wr;
    GetWindowRect(window, &wr);
    // The casts to short keep the sign: on a monitor left of the primary one, x = -8 arrives as
    // 65528 and becomes -8 again.
    const POINT screen{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    POINT client = screen;
    ScreenToClient(window, &client);
    // Over bare client area this returns the window itself, and outside the client area null;
    // neither counts as a control. Hidden and disabled children are skipped.
    HWND child = ChildWindowFromPointEx(window, client, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    const bool over_control = child != nullptr && child != window;
    switch (search_hit_test(SearchEdges{wr.left, wr.top, wr.right, wr.bottom}, screen.x, screen.y, dpi,
                            over_control)) {
        case SearchHit::TopLeft:
            return HTTOPLEFT;
        case SearchHit::TopRight:
            return HTTOPRIGHT;
        case SearchHit::BottomLeft:
            return HTBOTTOMLEFT;
        case SearchHit::BottomRight:
            return HTBOTTOMRIGHT;
        case SearchHit::Left:
            return HTLEFT;
        case SearchHit::Right:
            return HTRIGHT;
        case SearchHit::Top:
            return HTTOP;
        case SearchHit::Bottom:
            return HTBOTTOM;
        case SearchHit::Caption:
            return HTCAPTION;
        case SearchHit::Client:
        default:
            return HTCLIENT;
    }
}

void create_search_frame_window(HINSTANCE instance, HWND owner, std::uint32_t dpi, const wchar_t* class_name,
                                WNDPROC procedure, const wchar_t* title) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = class_name;
    // A repeated call fails here because the class already exists, and the window is then created
    // from that class.
    RegisterClassExW(&wc);
    RECT owner_rect{0, 0, 0, 0};
    if (owner != nullptr) GetWindowRect(owner, &owner_rect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // If the monitor query fails, the primary screen's full size stays as the work area.
    if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) work = monitor.rcWork;
    const SearchRect at = search_window_placement(
        SearchEdges{owner_rect.left, owner_rect.top, owner_rect.right, owner_rect.bottom},
        SearchEdges{work.left, work.top, work.right, work.bottom}, dpi);
    // Without WS_VISIBLE the window starts hidden.
    CreateWindowExW(WS_EX_TOOLWINDOW, class_name, title, WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME, at.x,
                    at.y, at.width, at.height, owner, nullptr, instance, nullptr);
}

}  // namespace cad::desktop
