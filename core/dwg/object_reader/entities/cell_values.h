#pragma once
// The small records of table data: the typed value of a cell content, custom data item or field
// (`CellValue`), the content format and the cell style of table content. The table decoders use
// them for every value, format and style they meet; other decoders (fields) use the value reader.

#include <cstdint>
#include <optional>
#include <string>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/table_cells.h"
#include "core/model/versions.h"

namespace cad {

// The format of a cell content or a cell style, as stored.
struct ContentFormat {
    std::optional<Handle> text_style_handle;
    std::string format_text;
    double rotation = 0.0;
    double block_scale = 0.0;
    double text_height = 0.0;
    EntityColor color = EntityColor::by_block();
    std::uint32_t override_flags = 0;
    std::uint32_t property_flags = 0;
    std::uint32_t value_type = 0;
    std::uint32_t unit_type = 0;
    std::uint32_t alignment = 0;
};

// Most bytes a value's text payload reads.
inline constexpr std::uint32_t DWG_VALUE_DATA_MAX_BYTES = 100000;

// A typed value. `family` picks the layout: R2007 and R2010Plus carry flags, a unit type and the
// format and value texts; the older families the type and payload alone. Without
// `general_allowed` bit 0x200 of the stored type is cleared before the payload is chosen (the
// stored type is kept as read). A date payload reads no more bytes than the main stream holds.
CellValue decode_cell_value(DwgStreamSet& set, DwgFormatFamily family, bool general_allowed);

// The text payload of a string or general value: a byte count (at most
// `DWG_VALUE_DATA_MAX_BYTES`, and never more than the main stream holds) and the bytes, in the
// file's code page before R2007, UTF-16LE with a two-byte terminator from R2007 on.
std::string decode_value_data(DwgStreamSet& set, DwgFormatFamily family);

// A content format; the colour is always read in its full form.
ContentFormat decode_content_format(DwgStreamSet& set);

// The cell style of table content: none when its data flags are 0.
std::optional<CellStyle> decode_table_content_cell_style(DwgStreamSet& set);

// Fewest main-stream bits a value, a content format and a cell style take, whatever the family.
inline constexpr std::uint64_t DWG_CELL_VALUE_MIN_BITS = 2;
inline constexpr std::uint64_t DWG_CELL_STYLE_MIN_BITS = 4;

}  // namespace cad
