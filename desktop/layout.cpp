#include "desktop/layout.h"

#include <algorithm>
#include <cstdlib>

#include "desktop/commands.h"

namespace cad::desktop {

std::int32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    const std::int64_t product = std::int64_t{a} * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t magnitude = product < 0 ? std::uint64_t(-product) : std::uint64_t(product);
    const std::uint64_t divisor = c < 0 ? std::uint64_t(-std::int64_t{c}) : std::uint64_t(c);
    const std::uint64_t q = (magnitude + divisor / 2) / divisor;
    if (q > 0x7fffffffu) return -1;
    return negative ? -static_cast<std::int32_t>(q) : static_cast<std::int32_t>(q);
}

std::int32_t status_line_height(std::uint32_t dpi) {
    return mul_div(32, static_cast<std::int32_t>(dpi), 96);
}

std::int32_t tab_strip_height(std::uint32_t dpi) {
    return mul_div(28, static_cast<std::int32_t>(dpi), 96);
}

MainLayout compute_main_layout(std::int32_t w, std::int32_t h, std::uint32_t dpi, bool drawing_shown,
                               bool loading, bool layout_tabs) {
    const auto d = static_cast<std::int32_t>(dpi);
    const auto m = [d](std::int32_t v) { return mul_div(v, d, 96); };
    MainLayout layout;
    auto place = [&layout](std::uint16_t id, bool visible, PixelRect rect) {
        layout.buttons.push_back({id, visible, rect});
    };

    const std::int32_t status = status_line_height(dpi);
    const PixelRect close_rect{w - m(44), m(9), m(36), m(38)};

    if (drawing_shown) {
        const bool narrow = w < m(680);
        const bool very_narrow = w < m(560);
        const std::int32_t bw = narrow ? m(32) : m(38);
        const std::int32_t gap = narrow ? m(4) : m(5);
        std::int32_t x = narrow ? m(151) : m(166);
        const std::uint16_t row[] = {COMMAND_OPEN,         COMMAND_SHOW_SEARCH, COMMAND_PROJECT_SEARCH,
                                     COMMAND_LAYERS,       COMMAND_ZOOM_BOX,    COMMAND_LIGHT_CANVAS,
                                     COMMAND_LINE_WEIGHTS, COMMAND_SETTINGS,    COMMAND_FULL_SCREEN,
                                     COMMAND_ABOUT};
        for (const std::uint16_t id : row) {
            // The row ends before the window buttons: the help button goes first, then the project
            // search, then the display toggles.
            const bool hidden =
                (id == COMMAND_ABOUT && w < m(720)) || (id == COMMAND_PROJECT_SEARCH && narrow) ||
                ((id == COMMAND_FULL_SCREEN || id == COMMAND_LIGHT_CANVAS || id == COMMAND_LINE_WEIGHTS) &&
                 very_narrow);
            if (hidden) {
                place(id, false, {});
                continue;
            }
            place(id, true, {x, m(9), bw, m(38)});
            x += bw + gap;
        }
        place(COMMAND_MINIMISE, true, {w - m(124), m(9), m(36), m(38)});
        place(COMMAND_MAXIMISE, true, {w - m(84), m(9), m(36), m(38)});
        place(COMMAND_CLOSE, true, close_rect);
        place(COMMAND_EMPTY_STATE_OPEN, false, {});
        const std::int32_t canvas_h = h - status < 2 ? 1 : h - status;
        layout.canvas = {0, 0, std::max(w, 1), canvas_h};
        layout.z_order = {COMMAND_OPEN,        COMMAND_SHOW_SEARCH,  COMMAND_PROJECT_SEARCH, COMMAND_LAYERS,
                          COMMAND_ZOOM_BOX,    COMMAND_LIGHT_CANVAS, COMMAND_LINE_WEIGHTS,   COMMAND_SETTINGS,
                          COMMAND_FULL_SCREEN, COMMAND_ABOUT,        COMMAND_MINIMISE,       COMMAND_MAXIMISE,
                          COMMAND_CLOSE};
    } else {
        for (const std::uint16_t id :
             {COMMAND_OPEN, COMMAND_SHOW_SEARCH, COMMAND_PROJECT_SEARCH, COMMAND_LAYERS, COMMAND_ZOOM_BOX,
              COMMAND_LIGHT_CANVAS, COMMAND_LINE_WEIGHTS, COMMAND_SETTINGS, COMMAND_FULL_SCREEN,
              COMMAND_ABOUT, COMMAND_MINIMISE, COMMAND_MAXIMISE}) {
            place(id, false, {});
        }
        place(COMMAND_CLOSE, true, close_rect);
        const std::int32_t ow = m(186);
        const std::int32_t oh = m(72);
        place(COMMAND_EMPTY_STATE_OPEN, !loading, {(w - ow) / 2, (h - oh) / 2, ow, oh});
        layout.canvas = {0, 0, std::max(w, 1), std::max(h, 1)};
        layout.z_order = {COMMAND_EMPTY_STATE_OPEN, COMMAND_CLOSE};
        layout.hide_floating_windows = true;
    }
    if (drawing_shown && layout_tabs) {
        // The layout tabs take a strip at the foot of the canvas, above the status line.
        const std::int32_t room = h - status - tab_strip_height(dpi);
        layout.canvas.height = room < 2 ? 1 : room;
        layout.tab_strip_visible = true;
        layout.tab_strip = {0, layout.canvas.height, std::max(w, 1),
                            std::max(h - status - layout.canvas.height, 1)};
    }
    return layout;
}

}  // namespace cad::desktop
