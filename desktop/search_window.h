// The floating search window: category, query, seven icon buttons and the owner-drawn result list. Its
// geometry needs no window and builds everywhere; the window itself is in search_window_win.cpp.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cad::desktop {

// The search categories 0 to 6 in the order of the category lists (the drawing search's and the
// project search's).
inline constexpr const wchar_t* SEARCH_CATEGORY_LABELS[] = {L"全部类型", L"文字 / 属性", L"线号", L"基线号",
                                                            L"回路号",   L"护套号",      L"卡点"};

// What the search window asks of the main window; a missing function reads as 0, false or "".
struct SearchWindowCallbacks {
    std::uint32_t (*result_count)() = nullptr;
    std::uint32_t (*flag_count)() = nullptr;
    std::wstring (*row_text)(std::uint32_t row) = nullptr;
    std::wstring (*row_detail)(std::uint32_t row) = nullptr;
    // The layout of the row's result ("模型" or the layout's tab label); empty without tabs.
    std::wstring (*row_layout)(std::uint32_t row) = nullptr;
    std::uint32_t (*unresolved_count)() = nullptr;
    bool (*fuzzy_active)() = nullptr;
    bool (*fuzzy_applicable)() = nullptr;
};

// A rectangle as (x, y, width, height).
struct SearchRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const SearchRect&, const SearchRect&) = default;
};

// Where the window opens: near the owner's top right corner, inside the work area. Rectangles given as
// left, top, right, bottom.
struct SearchEdges {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
SearchRect search_window_placement(const SearchEdges& owner, const SearchEdges& work, std::uint32_t dpi);

// The controls' rectangles for a client size.
struct SearchLayout {
    SearchRect close;       // 231
    SearchRect category;    // 201, with its drop-down
    SearchRect query;       // 202
    SearchRect fuzzy;       // 232, shown only when fuzzy matching applies
    SearchRect search;      // 203
    SearchRect actions[4];  // 205, 206, 207, 208
    SearchRect list;        // 204
};
SearchLayout compute_search_layout(std::int32_t width, std::int32_t height, std::uint32_t dpi,
                                   bool fuzzy_applicable);

// Minimum tracking size.
SearchRect search_window_minimum(std::uint32_t dpi);

// Where a point falls: the answers of WM_NCHITTEST, decided without a window. over_control: a visible,
// enabled child lies under the point.
enum class SearchHit {
    Client,
    Caption,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};
SearchHit search_hit_test(const SearchEdges& window, std::int32_t x, std::int32_t y, std::uint32_t dpi,
                          bool over_control);

#ifdef _WIN32
// Creates the window hidden, once; true when it exists.
bool create_search_window(HINSTANCE instance, HWND owner, std::int32_t dpi,
                          const SearchWindowCallbacks& callbacks, void (*search_state_callback)());
HWND search_window_handle();
void layout_search_window();
void rebuild_search_fonts();
// Sets whether a drawing is loaded; enable_search_controls applies it.
void set_search_enabled(bool enabled);
bool search_enabled();
void enable_search_controls();
void hide_search_window();
void destroy_search_window();
// The search window's DPI, by which its painters scale (`fill_rounded_chip` among them).
std::uint32_t search_window_dpi();
void paint_search_button(const DRAWITEMSTRUCT& item);
void paint_result_row(const DRAWITEMSTRUCT& item);
void draw_search_icon(HDC dc, int button, int x, int y, COLORREF colour);
#endif

}  // namespace cad::desktop
