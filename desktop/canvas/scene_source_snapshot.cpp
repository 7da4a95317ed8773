// The scene of a snapshot, read through the preview interface (kept apart so that programs without the
// core library can use the rest of the scene code).
#include "desktop/canvas/scene_source.h"

#include <algorithm>

namespace cad::desktop {

namespace {

// Casts context back to the snapshot that scene_source_of stored there and passes the core's
// status on; read_text_style takes 0 as success.
std::int32_t snapshot_text_style(const void* context, std::uint32_t index, SceneTextStyle* out) {
    return preview_get_text_style(static_cast<const PreviewSnapshot*>(context), index, out);
}

const std::uint8_t* snapshot_image_pixels(const void* context, std::uint32_t placement) {
    return preview_get_image_pixels(static_cast<const PreviewSnapshot*>(context), placement);
}

// A null array gives an empty span whatever its count says, so loops over the span need no null
// test.
template <typename T>
std::span<const T> span_of(const T* data, std::uint32_t count) {
    return data != nullptr ? std::span<const T>(data, count) : std::span<const T>();
}

}  // namespace

// Copies no elements: the spans, pools and context point at the snapshot and its data, so the
// snapshot must stay alive while the result is used.
SceneSource scene_source_of(const PreviewSnapshot* snapshot) {
    SceneSource s;
    if (snapshot == nullptr) return s;
    s.segments = span_of(preview_get_segments(snapshot), preview_count_segments(snapshot));
    s.curves = span_of(preview_get_curves(snapshot), preview_count_curves(snapshot));
    s.fills = span_of(preview_get_fills(snapshot), preview_count_fills(snapshot));
    s.fill_vertices = reinterpret_cast<const SceneFillVertex*>(preview_get_fill_vertices(snapshot));
    // With this value fill_vertices_of skips its range check and takes the offsets of the fills as
    // they stand.
    s.fill_vertex_count = UNKNOWN_POOL_SIZE;
    s.texts = span_of(preview_get_texts(snapshot), preview_count_texts(snapshot));
    s.text_chars = preview_get_text_chars(snapshot);
    s.text_char_count = UNKNOWN_POOL_SIZE;
    s.images = span_of(preview_get_image_placements(snapshot), preview_count_image_placements(snapshot));
    s.masks = span_of(preview_get_masks(snapshot), preview_count_masks(snapshot));
    s.infinite_lines = span_of(preview_get_infinite_lines(snapshot), preview_count_infinite_lines(snapshot));
    s.line_patterns = span_of(preview_get_line_patterns(snapshot), preview_count_line_patterns(snapshot));
    // The element array ends with the last element a pattern names.
    std::uint64_t element_count = 0;
    // Patterns of elements 0 to 3 and 4 to 9 give max(4, 10) = 10. Taking the largest end keeps
    // the count right when patterns share elements or come out of order.
    for (const SceneLinePattern& p : s.line_patterns)
        element_count = std::max(element_count, std::uint64_t{p.first_element} + p.element_count);
    const double* elements = preview_get_line_pattern_elements(snapshot);
    // If the array is null or its end exceeds 32 bits, the span stays empty although line_patterns
    // may not be.
    if (elements != nullptr && element_count <= UINT32_MAX)
        s.line_pattern_elements = std::span<const double>(elements, static_cast<std::size_t>(element_count));
    s.display_flags = preview_get_display_flags(snapshot);
    s.context = snapshot;
    s.text_style = snapshot_text_style;
    s.image_pixels = snapshot_image_pixels;
    preview_get_extents(snapshot, &s.min_x, &s.min_y, &s.max_x, &s.max_y);
    return s;
}

}  // namespace cad::desktop
