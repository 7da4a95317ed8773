// The arrays of one scene as the renderer and the item boxes read them: taken from a snapshot through
// the core's getters, or filled directly by tests. Window-free.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "core/preview/preview.h"

namespace cad::desktop {

struct SceneSource {
    std::span<const SceneSegment> segments;
    // Circles, arcs and ellipses kept as curves, drawn in the pieces of the zoom shown.
    std::span<const SceneCurve> curves;
    std::span<const SceneFill> fills;
    // Pools whose length the core does not report carry UNKNOWN_POOL_SIZE; offsets into them are summed
    // in 64 bits and checked against the size when it is known.
    const SceneFillVertex* fill_vertices = nullptr;
    std::uint64_t fill_vertex_count = 0;
    std::span<const SceneText> texts;
    const std::uint16_t* text_chars = nullptr;
    std::uint64_t text_char_count = 0;
    std::span<const SceneImagePlacement> images;
    // The wipeouts' masks in draw order (rings among the fill vertices) and the XLINE and RAY lines.
    std::span<const SceneMask> masks;
    std::span<const SceneInfiniteLine> infinite_lines;
    // The line patterns segments name, and the drawing's display flags (PREVIEW_DISPLAY_*).
    std::span<const SceneLinePattern> line_patterns;
    std::span<const double> line_pattern_elements;
    std::uint32_t display_flags = 0;

    // Per-item lookups: the text style and the pixels of an image placement.
    const void* context = nullptr;
    std::int32_t (*text_style)(const void* context, std::uint32_t index, SceneTextStyle* out) = nullptr;
    const std::uint8_t* (*image_pixels)(const void* context, std::uint32_t placement) = nullptr;

    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
};

constexpr std::uint64_t UNKNOWN_POOL_SIZE = std::numeric_limits<std::uint64_t>::max();

// The default style: left, baseline, width factor 1, upright, no Song flag.
constexpr SceneTextStyle default_text_style() {
    return SceneTextStyle{0.0, 0.0, 1.0, 0.0, 0u, 0u};
}

// Reads a text's style into out (preset to the default); false when the source has none or the call fails.
bool read_text_style(const SceneSource& source, std::uint32_t index, SceneTextStyle& out);

// The units of a text, or null when the range lies outside a pool of known size.
const std::uint16_t* text_units(const SceneSource& source, const SceneText& text);
// The vertices of a fill, or null when the range lies outside a pool of known size.
const SceneFillVertex* fill_vertices_of(const SceneSource& source, const SceneFill& fill);

// The scene of a snapshot (empty for null). Reads through the preview interface.
SceneSource scene_source_of(const PreviewSnapshot* snapshot);

}  // namespace cad::desktop
