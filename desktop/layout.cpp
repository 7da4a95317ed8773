/*
 * Turns a client size, a DPI and the window state into pixel rectangles, using integer arithmetic
 * alone and touching no window. Sizes are written for 96 DPI and scaled through mul_div, each
 * rounded separately. compute_main_layout fills one MainLayout along either the drawing or the
 * empty-state path, then carves the tab strip out of the canvas that the drawing path has already
 * set.
 */
#include "desktop/layout.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>

#include "desktop/commands.h"

namespace cad::desktop {

std::int32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    const std::int64_t product = std::int64_t{a} * b;
    // A zero product with a negative divisor also counts as negative here, which is harmless
    // because negating a zero quotient gives zero.
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t magnitude = product < 0 ? std::uint64_t(-product) : std::uint64_t(product);
    // Widening before negating keeps the lowest 32-bit value valid, as its negation does not fit
    // in 32 bits.
    const std::uint64_t divisor = c < 0 ? std::uint64_t(-std::int64_t{c}) : std::uint64_t(c);
    // Adding half the divisor to the magnitude rounds halves away from zero: 38 at 120 DPI is
    // (4560 + 48) / 96 = 48.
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
        const std::int32_t bw = narrow ? m(32) : m(38);
        const std::int32_t gap = narrow ? m(4) : m(5);
        std::int32_t x = narrow ? m(151) : m(166);
        const std::int32_t pitch = bw + gap;
        // The row ends before the window buttons: when it does not fit, buttons leave it in this
        // order, the help first and the drawing tools last.
        std::int32_t shown = static_cast<std::int32_t>(std::size(TOOLBAR_ROW));
        std::size_t dropped = 0;
        // The last button needs no gap after it, so one gap is added back. At 96 DPI and width 800
        // the room is 800 - 124 - 166 + 5 = 515, which holds 11 pitches of 43, so two buttons drop
        // out.
        const std::int32_t room = w - m(124) - x + gap;
        while (shown * pitch > room && dropped < std::size(TOOLBAR_DROP_ORDER)) {
            ++dropped;
            --shown;
        }
        const auto dropped_ids = std::span(TOOLBAR_DROP_ORDER).first(dropped);
        for (const std::uint16_t id : TOOLBAR_ROW) {
            if (std::find(dropped_ids.begin(), dropped_ids.end(), id) != dropped_ids.end()) {
                place(id, false, {});
                continue;
            }
            // Only a shown button advances x, so the others close up over dropped ones.
            place(id, true, {x, m(9), bw, m(38)});
            x += pitch;
        }
        place(COMMAND_MINIMISE, true, {w - m(124), m(9), m(36), m(38)});
        place(COMMAND_MAXIMISE, true, {w - m(84), m(9), m(36), m(38)});
        place(COMMAND_CLOSE, true, close_rect);
        place(COMMAND_EMPTY_STATE_OPEN, false, {});
        const std::int32_t canvas_h = h - status < 2 ? 1 : h - status;
        layout.canvas = {0, 0, std::max(w, 1), canvas_h};
        layout.z_order.assign(std::begin(TOOLBAR_ROW), std::end(TOOLBAR_ROW));
        for (const std::uint16_t id : {COMMAND_MINIMISE, COMMAND_MAXIMISE, COMMAND_CLOSE})
            layout.z_order.push_back(id);
    } else {
        // Both paths place the same set of ids, so a change of state hides whatever the other path
        // showed.
        for (const std::uint16_t id : TOOLBAR_ROW)
            place(id, false, {});
        for (const std::uint16_t id : {COMMAND_MINIMISE, COMMAND_MAXIMISE})
            place(id, false, {});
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
        // Replaces the canvas height set above. With h 40 at 96 DPI, room is 40 - 32 - 28 = -20,
        // so the canvas gets 1 and the strip the remaining 7.
        layout.canvas.height = room < 2 ? 1 : room;
        layout.tab_strip_visible = true;
        layout.tab_strip = {0, layout.canvas.height, std::max(w, 1),
                            std::max(h - status - layout.canvas.height, 1)};
    }
    return layout;
}

}  // namespace cad::desktop
