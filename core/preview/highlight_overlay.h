#pragma once
// The glowing overlay of a result selection: the overlay item (a named point path held as
// single-precision high and low parts, with colour, width, bounds and tag), its glow and core
// copies, and the overlays of linked wire entities and of route paths.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/search/free_search.h"

namespace cad {

struct OverlayPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct OverlayCorner {
    float x = 0.0f;
    float y = 0.0f;
};

struct OverlayColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

// One drawable overlay item. A point's double-precision position is its high part plus its low
// part, coordinate by coordinate; consecutive points are joined by straight lines.
struct HighlightOverlay {
    std::string name;
    std::vector<OverlayPoint> points_high;
    std::vector<OverlayPoint> points_low;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    // Unbounded until a caller sets them.
    OverlayCorner bounds_min{-std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    OverlayCorner bounds_max{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    float width = 1.0f;
    std::uint8_t tag = 0;
};

// The colour and width of every selection overlay.
inline constexpr OverlayColour SELECTION_OVERLAY_COLOUR{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr float SELECTION_OVERLAY_WIDTH = 10.0f;

// The item of a point path: each coordinate rounded to single precision, and what the rounding
// lost, also in single precision. Width 1, unbounded.
HighlightOverlay new_highlight_overlay(std::string name, std::vector<Point3> points, OverlayColour colour,
                                       std::uint8_t tag);

// Appends the three glow copies of `item` ("-glow-0".."-glow-2": width x 2.8, 2.1, 1.5 with alpha
// 0.10, 0.18, 0.32) and then the item itself ("-core", the colour and width given). A width that
// is not finite and positive counts as 1.
void build_primitive_buffers(std::vector<HighlightOverlay>& out, HighlightOverlay item, OverlayColour colour,
                             float width);

// The overlays of the target entities that are wires of the state's plan, in target order, each
// named "halvet-highlight-" and its handle and bounded by its finite points. When two wires share a
// handle the later one counts.
std::vector<HighlightOverlay> build_highlight_overlays(const SearchState& state,
                                                       const std::vector<Handle>& targets, float width,
                                                       OverlayColour colour);

// Appends the overlays of the route paths of at least two points, each named
// "halvet-fitted-circuit-" and its position among all the paths.
void build_highlight_overlay(std::vector<HighlightOverlay>& out,
                             const std::vector<std::vector<Point3>>& paths, float width,
                             OverlayColour colour);

}  // namespace cad
