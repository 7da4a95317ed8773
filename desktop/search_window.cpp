/*
 * Computes the search window's geometry from plain numbers: where it opens, where its controls go
 * and what a point on its frame means. Design sizes are given for 96 DPI and pass through scaled,
 * so 24 becomes 36 at 144 DPI.
 */
#include "desktop/search_window.h"

#include <algorithm>
#include <cstdint>

#include "desktop/layout.h"

namespace cad::desktop {

namespace {

std::int32_t scaled(std::int32_t v, std::uint32_t dpi) {
    return mul_div(v, static_cast<std::int32_t>(dpi), 96);
}

}  // namespace

SearchRect search_window_placement(const SearchEdges& owner, const SearchEdges& work, std::uint32_t dpi) {
    const std::int32_t work_w = work.right - work.left;
    const std::int32_t work_h = work.bottom - work.top;
    SearchRect r;
    r.width = std::max(std::min(work_w - scaled(24, dpi), scaled(610, dpi)), 1);
    r.height = std::max(std::min(work_h - scaled(24, dpi), scaled(650, dpi)), 1);
    // With owner and work area both 0, 0, 1920, 1040 at 96 DPI, the 610 by 650 window opens at x
    // 1282, y 70. The outer max comes last, so the left and top edges win when space is short.
    r.x = std::max(std::min(work.right - r.width, owner.right - r.width - scaled(28, dpi)), work.left);
    r.y = std::max(std::min(work.bottom - r.height, owner.top + scaled(70, dpi)), work.top);
    return r;
}

SearchLayout compute_search_layout(std::int32_t width, std::int32_t height, std::uint32_t dpi,
                                   bool fuzzy_applicable) {
    const auto s = [dpi](std::int32_t v) { return scaled(v, dpi); };
    const std::int32_t m = s(24);
    const std::int32_t cw = std::max(width - 2 * m, s(280));
    SearchLayout l;
    l.close = {width - s(54), s(12), s(42), s(36)};
    l.category = {m, s(98), cw, s(240)};
    // Inset within the frame paint_window draws, so change both together. At width 610 and 96 DPI
    // it spans 38 to 461 with the fuzzy button and 38 to 511 without.
    l.query = {m + s(14), s(155), std::max(cw - s(fuzzy_applicable ? 139 : 89), s(120)), s(25)};
    l.fuzzy = {width - s(92) - m, s(147), s(42), s(40)};
    l.search = {width - s(42) - m, s(147), s(42), s(40)};
    for (int i = 0; i < 4; ++i)
        l.actions[i] = {m + i * s(50), s(225), s(42), s(36)};
    l.list = {m, s(275), cw, std::max(height - s(58) - s(275), s(68))};
    return l;
}

SearchRect search_window_minimum(std::uint32_t dpi) {
    return {0, 0, scaled(480, dpi), scaled(460, dpi)};
}

SearchHit search_hit_test(const SearchEdges& w, std::int32_t x, std::int32_t y, std::uint32_t dpi,
                          bool over_control) {
    const std::int32_t e = scaled(6, dpi);
    const bool left = x < w.left + e;
    const bool right = x >= w.right - e;
    const bool top = y < w.top + e;
    const bool bottom = y >= w.bottom - e;
    // Corners are tested before sides, since a corner point satisfies both. Edges also win over
    // controls; over_control matters for the caption strip only.
    if (top && left) return SearchHit::TopLeft;
    if (top && right) return SearchHit::TopRight;
    if (bottom && left) return SearchHit::BottomLeft;
    if (bottom && right) return SearchHit::BottomRight;
    if (left) return SearchHit::Left;
    if (right) return SearchHit::Right;
    if (top) return SearchHit::Top;
    if (bottom) return SearchHit::Bottom;
    if (y - w.top < scaled(88, dpi) && !over_control) return SearchHit::Caption;
    return SearchHit::Client;
}

}  // namespace cad::desktop
