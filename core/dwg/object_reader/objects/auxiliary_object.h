#pragma once
// The auxiliary objects: object indexes, id buffers, layer indexes, dimension break data, cell-style
// maps, table geometry and five kinds without data of their own, all held by the model's
// `IndexObject`.

#include <optional>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/index_object.h"

namespace cad {

// The kind's fields read behind the common object data; the common part is left to the caller.
// None when `name`, upper-cased, is not one of the eleven names (nothing is read then).
std::optional<IndexObject> decode_auxiliary_object(DwgStreamSet& streams, std::string_view name);

// The most items of each list.
inline constexpr std::uint32_t DWG_ID_BUFFER_MAX_HANDLES = 10000;
inline constexpr std::uint32_t DWG_LAYER_INDEX_MAX_ENTRIES = 20000;
inline constexpr std::uint32_t DWG_BREAK_DATA_MAX_ITEMS = 100000;
inline constexpr std::uint32_t DWG_CELL_STYLE_MAP_MAX_STYLES = 10000;
inline constexpr std::uint32_t DWG_TABLE_GEOMETRY_MAX_CELLS = 10000;
inline constexpr std::uint32_t DWG_TABLE_GEOMETRY_MAX_CONTENTS = 10000;

}  // namespace cad
