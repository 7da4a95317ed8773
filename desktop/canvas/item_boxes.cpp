/*
 * Gives each scene item an axis-aligned world box and builds the viewport indexes that look items
 * up by those boxes. prepare_scene_indexes runs the whole path: it walks the source's segments,
 * curves, fills and texts in order, so that box i belongs to item i, then indexes each array and
 * works out the segments' pattern phases. An item with unusable values still gets a box, NaN or
 * inverted, because leaving it out would shift the boxes behind it.
 */
#include "desktop/canvas/item_boxes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "desktop/canvas/line_patterns.h"

namespace cad::desktop {

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr ItemBox NAN_BOX{NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER};

}  // namespace

ItemBox segment_item_box(const SceneSegment& s) {
    if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) || !std::isfinite(s.y2))
        return NAN_BOX;
    // A width that is not finite counts as zero. A segment from (0, 0) to (10, 0) with width 2
    // gets the box (-1, -1, 11, 1).
    const double h = std::isfinite(s.width) ? std::fabs(s.width) * 0.5 : 0.0;
    return ItemBox{std::min(s.x1, s.x2) - h, std::min(s.y1, s.y2) - h, std::max(s.x1, s.x2) + h,
                   std::max(s.y1, s.y2) + h};
}

ItemBox curve_item_box(const SceneCurve& curve) {
    ItemBox box{};
    preview_get_curve_extent(&curve, &box.min_x, &box.min_y, &box.max_x, &box.max_y);
    return box;
}

ItemBox fill_item_box(const SceneFill& fill, const SceneFillVertex* vertices) {
    // A filled curve's box is its outline's, not that of the corners around it.
    SceneFillCurve curve{};
    if (vertices != nullptr && preview_get_fill_curve(&fill, &vertices->x, &curve)) {
        // The outline runs from 0 to 2π, a full turn, so that its extent is that of the closed
        // curve and not of an arc.
        const SceneCurve outline{curve.cx, curve.cy, curve.ux, curve.uy,
                                 curve.vx, curve.vy, 0.0,      2.0 * std::numbers::pi,
                                 0,        0,        0,        0};
        return curve_item_box(outline);
    }
    return fill_item_box(vertices, vertices != nullptr ? fill.vertex_count : 0);
}

ItemBox fill_item_box(const SceneFillVertex* vertices, std::uint32_t count) {
    // The inverted start lets the first finite vertex set all four sides, and it stays as it is
    // when there is none.
    ItemBox box{INFINITE, INFINITE, -INFINITE, -INFINITE};
    if (vertices == nullptr) return box;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SceneFillVertex& v = vertices[i];
        // A vertex with one bad coordinate is left out whole: (1, 5), (NaN, 0) and (3, 2) give (1,
        // 2, 3, 5).
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
        box.min_x = std::min(box.min_x, v.x);
        box.min_y = std::min(box.min_y, v.y);
        box.max_x = std::max(box.max_x, v.x);
        box.max_y = std::max(box.max_y, v.y);
    }
    return box;
}

ItemBox text_item_box(const SceneText& t, const SceneTextStyle& style) {
    const double values[] = {t.x,
                             t.y,
                             t.height,
                             t.rotation,
                             style.horizontal_fraction,
                             style.vertical_fraction,
                             style.width_factor,
                             style.oblique};
    for (const double v : values) {
        if (!std::isfinite(v)) return NAN_BOX;
    }
    const double units = static_cast<double>(t.unit_count);
    // The half side grows with the unit count and the alignment fractions. Height 2, 5 units,
    // width factor 1 and the rest zero give 2 · (1 · 4 + 1 · 19 · 1) = 46, so the box reaches 46
    // to each side of the anchor.
    const double r =
        std::fabs(t.height) *
        ((std::fabs(std::tan(style.oblique)) + 1.0) * (std::fabs(style.vertical_fraction) + 4.0) +
         (std::fabs(style.horizontal_fraction) + 1.0) * (3.0 * units + 4.0) * std::fabs(style.width_factor));
    return ItemBox{t.x - r, t.y - r, t.x + r, t.y + r};
}

void prepare_scene_indexes(SceneBoxes& boxes, const SceneSource* source) {
    // Old boxes and indexes go first, so a null source leaves everything empty.
    boxes = SceneBoxes{};
    if (source == nullptr) return;

    boxes.segment_boxes.reserve(source->segments.size());
    for (const SceneSegment& s : source->segments)
        boxes.segment_boxes.push_back(segment_item_box(s));

    boxes.curve_boxes.reserve(source->curves.size());
    for (const SceneCurve& c : source->curves)
        boxes.curve_boxes.push_back(curve_item_box(c));

    boxes.fill_boxes.reserve(source->fills.size());
    for (const SceneFill& f : source->fills)
        boxes.fill_boxes.push_back(fill_item_box(f, fill_vertices_of(*source, f)));

    boxes.text_boxes.reserve(source->texts.size());
    for (std::size_t i = 0; i < source->texts.size(); ++i) {
        SceneTextStyle style;
        read_text_style(*source, static_cast<std::uint32_t>(i), style);
        boxes.text_boxes.push_back(text_item_box(source->texts[i], style));
    }

    const auto build = [](ViewportIndex& index, const std::vector<ItemBox>& items) {
        build_viewport_index(index, static_cast<std::uint32_t>(items.size()), items);
    };
    build(boxes.segment_index, boxes.segment_boxes);
    build(boxes.curve_index, boxes.curve_boxes);
    build(boxes.fill_index, boxes.fill_boxes);
    build(boxes.text_index, boxes.text_boxes);
    boxes.segment_pattern_phases = pattern_phases(
        source->segments, LinePatternTable{source->line_patterns, source->line_pattern_elements});
}

}  // namespace cad::desktop
