// The world boxes of the scene items, one per segment, curve, filled area and text, and the viewport
// indexes built over them. Window-free.
#pragma once

#include <vector>

#include "desktop/canvas/scene_source.h"
#include "desktop/canvas/viewport_index.h"

namespace cad::desktop {

// A segment's box widened by half its width; four NaN values when an end point is not finite.
ItemBox segment_item_box(const SceneSegment& segment);
// A curve's own box (its true extent); four NaN values when a value is not finite.
ItemBox curve_item_box(const SceneCurve& curve);
// The box of the finite vertices; (+∞, +∞, −∞, −∞) when there is none.
ItemBox fill_item_box(const SceneFillVertex* vertices, std::uint32_t count);
// The box of a fill record: a filled curve's true extent, else its rings' points.
ItemBox fill_item_box(const SceneFill& fill, const SceneFillVertex* vertices);
// A square around the anchor that holds the text at any rotation and alignment; NaN when a value is not
// finite.
ItemBox text_item_box(const SceneText& text, const SceneTextStyle& style);

struct SceneBoxes {
    std::vector<ItemBox> segment_boxes;
    std::vector<ItemBox> curve_boxes;
    std::vector<ItemBox> fill_boxes;
    std::vector<ItemBox> text_boxes;
    ViewportIndex segment_index;
    ViewportIndex curve_index;
    ViewportIndex fill_index;
    ViewportIndex text_index;
    // Where each segment starts in its line pattern (pattern_phases); empty when none is patterned.
    std::vector<float> segment_pattern_phases;
};

// Fills the box arrays, builds the indexes and finds the segments' pattern phases; throws
// std::bad_alloc or std::length_error when memory runs out.
void prepare_scene_indexes(SceneBoxes& boxes, const SceneSource* source);

}  // namespace cad::desktop
