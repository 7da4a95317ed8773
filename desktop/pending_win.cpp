#include "core/preview/preview.h"
#include "desktop/pending.h"

#include "desktop/app_state.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/commands.h"

namespace cad::desktop {

namespace {

constexpr wchar_t SEARCH_WINDOW_CLASS[] = L"QuarnelViewer.Search";

LRESULT CALLBACK search_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && app.main_window != nullptr) {
        return SendMessageW(app.main_window, WM_COMMAND, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND create_search_window(HINSTANCE instance, HWND owner, std::uint32_t) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = search_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = SEARCH_WINDOW_CLASS;
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, SEARCH_WINDOW_CLASS, L"查找", WS_POPUP | WS_CLIPCHILDREN,
                                  0, 0, 360, 480, owner, nullptr, instance, nullptr);
    if (window == nullptr) return nullptr;
    const auto child = [&](const wchar_t* cls, DWORD style, std::uint16_t id) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    app.search_category = child(L"COMBOBOX", CBS_DROPDOWNLIST | WS_TABSTOP, CONTROL_SEARCH_CATEGORY);
    app.search_query = child(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, CONTROL_SEARCH_QUERY);
    app.search_results = child(L"LISTBOX", LBS_NOTIFY | WS_TABSTOP, CONTROL_SEARCH_RESULTS);
    if (app.search_category == nullptr || app.search_query == nullptr || app.search_results == nullptr) {
        DestroyWindow(window);
        app.search_category = app.search_query = app.search_results = nullptr;
        return nullptr;
    }
    return window;
}

void layout_search_window() {}

void hide_search_window() {
    if (app.search_window != nullptr) ShowWindow(app.search_window, SW_HIDE);
}

void set_search_controls_enabled(bool enabled) {
    for (HWND control : {app.search_category, app.search_query, app.search_results}) {
        if (control != nullptr) EnableWindow(control, enabled ? TRUE : FALSE);
    }
}

void run_search() {}

void reset_search_state() {}

void step_result(int) {}

void focus_result_candidate() {}

void destroy_search_window() {
    if (app.search_window != nullptr) DestroyWindow(app.search_window);
    app.search_window = app.search_category = app.search_query = app.search_results = nullptr;
}

bool zoom_to_results(std::span<const std::uint32_t>) {
    return false;
}

void extend_bounds_by_results(double&, double&, double&, double&, std::int64_t) {}

}  // namespace cad::desktop
