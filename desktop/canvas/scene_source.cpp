/*
 * Turns a scene's pool offsets and style callback into pointers and styles, answering null or
 * false where the source has nothing to give.
 */
#include "desktop/canvas/scene_source.h"

namespace cad::desktop {

bool read_text_style(const SceneSource& source, std::uint32_t index, SceneTextStyle& out) {
    out = default_text_style();
    if (source.text_style == nullptr) return false;
    // The callback fills a local copy, so a failing call leaves out at the default.
    SceneTextStyle style = default_text_style();
    if (source.text_style(source.context, index, &style) != 0) return false;
    out = style;
    return true;
}

const std::uint16_t* text_units(const SceneSource& source, const SceneText& text) {
    if (source.text_chars == nullptr) return nullptr;
    // Added in 32 bits, 4294967295 + 2 would wrap to 1 and pass the check below.
    const std::uint64_t end = std::uint64_t{text.first_unit} + text.unit_count;
    if (source.text_char_count != UNKNOWN_POOL_SIZE && end > source.text_char_count) return nullptr;
    return source.text_chars + text.first_unit;
}

const SceneFillVertex* fill_vertices_of(const SceneSource& source, const SceneFill& fill) {
    if (source.fill_vertices == nullptr) return nullptr;
    const std::uint64_t end = std::uint64_t{fill.first_vertex} + fill.vertex_count;
    if (source.fill_vertex_count != UNKNOWN_POOL_SIZE && end > source.fill_vertex_count) return nullptr;
    return source.fill_vertices + fill.first_vertex;
}

}  // namespace cad::desktop
