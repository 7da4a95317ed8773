#pragma once
// The TABLESTYLE decoder: three row styles with six borders each before AC1024, a cell style of
// the table and a list of named cell styles from AC1024 on. The cell style reader is shared with
// the CELLSTYLEMAP objects.

#include <cstdint>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/index_object.h"
#include "core/model/objects/styles.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

inline constexpr std::uint32_t DWG_MAX_TABLE_STYLE_CELL_STYLES = 64;
inline constexpr std::uint32_t DWG_MAX_CELL_STYLE_BORDERS = 6;

// A table style, starting from the defaults of a table style without a name.
Result<TableStyle> decode_tablestyle(DwgStreamSet& set, DwgFormatFamily family);

// One row style of the older form: text style, height, alignment (outside 1..9 becomes 5),
// colours, the six borders (top, horizontal inside, bottom, left, vertical inside, right in the
// stream; stored left, right, top, bottom, horizontal inside, vertical inside), and in the AC1021
// family the value type, unit type and format string.
TableCellStyle decode_table_row_style(DwgStreamSet& set, DwgFormatFamily family);

// One cell style of the newer form. A border of a single edge bit 1, 2, 4 or 8 becomes the top,
// right, bottom or left border; every other border (no bit, several bits, inside edges) is kept
// among the extra borders under its edge flags.
NamedCellStyle decode_cell_style(DwgStreamSet& set);

}  // namespace cad
