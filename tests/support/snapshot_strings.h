// The strings of a snapshot's records, read through the flat interface: a text's characters and a
// layer row's name.
#ifndef CAD_TESTS_SUPPORT_SNAPSHOT_STRINGS_H
#define CAD_TESTS_SUPPORT_SNAPSHOT_STRINGS_H

#include <cstdint>
#include <string>

#include "core/preview/preview.h"

namespace cad::test {

inline std::u16string text_at(const PreviewSnapshot* s, std::uint32_t index) {
    const SceneText& t = preview_get_texts(s)[index];
    const std::uint16_t* pool = preview_get_text_chars(s);
    return std::u16string(pool + t.first_unit, pool + t.first_unit + t.unit_count);
}

inline std::u16string layer_name(const PreviewSnapshot* s, std::uint32_t row) {
    const SceneLayer& layer = preview_get_layers(s)[row];
    const std::uint16_t* pool = preview_get_layer_names(s);
    return std::u16string(pool + layer.name_start, pool + layer.name_start + layer.name_length);
}

}  // namespace cad::test

#endif  // CAD_TESTS_SUPPORT_SNAPSHOT_STRINGS_H
