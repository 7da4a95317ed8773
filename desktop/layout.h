// Layout arithmetic of the main window: where each child goes for a client size, DPI and state.
#pragma once

#include <cstdint>
#include <vector>

namespace cad::desktop {

// a × b / c rounded to the nearest integer, halves away from zero; −1 when c is 0 or the result
// does not fit (the rule of the system's MulDiv).
std::int32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c);

struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct ChildPlacement {
    std::uint16_t id = 0;
    bool visible = false;
    PixelRect rect;  // meaningful when visible
};

struct MainLayout {
    std::vector<ChildPlacement> buttons;  // the toolbar buttons and the empty-state open button
    PixelRect canvas;
    std::vector<std::uint16_t> z_order;  // brought to the top in this order
    bool hide_floating_windows = false;  // the search and settings windows are hidden
    bool tab_strip_visible = false;      // the layout tabs, between the canvas and the status line
    PixelRect tab_strip;
};

// The status line height at a DPI.
std::int32_t status_line_height(std::uint32_t dpi);
// The height of the layout tabs' strip at a DPI.
std::int32_t tab_strip_height(std::uint32_t dpi);

// With `layout_tabs` (a drawing with layouts) the canvas gives the strip room above the status line.
MainLayout compute_main_layout(std::int32_t client_width, std::int32_t client_height, std::uint32_t dpi,
                               bool drawing_shown, bool loading, bool layout_tabs = false);

// The toolbar buttons in creation order.
inline constexpr std::uint16_t TOOLBAR_BUTTON_IDS[] = {100, 209, 242, 105, 260, 261, 243, 210,
                                                       213, 241, 106, 240, 109, 216, 217, 218};
// The row of tool buttons left to right (the window buttons are at the right end).
inline constexpr std::uint16_t TOOLBAR_ROW[] = {100, 209, 242, 210, 105, 260, 261,
                                                243, 213, 241, 240, 106, 109};
// The buttons a narrow window leaves out, the first first; open, search, layers, zoom box and
// measure always stay.
inline constexpr std::uint16_t TOOLBAR_DROP_ORDER[] = {109, 242, 243, 106, 213, 241, 261, 240};

}  // namespace cad::desktop
