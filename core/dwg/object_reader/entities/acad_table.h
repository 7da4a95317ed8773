#pragma once
// The ACAD_TABLE entity: a table placed like a block reference. Up to R2007 the record stores the
// grid itself (column widths, row heights, every cell with its overrides, the table and border
// overrides); from R2010 on a few header values, the table content and the break data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dwg/object_reader/entities/block_refs.h"
#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/block_refs.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

struct DecodedTable {
    DecodedInsert insert;
    std::optional<CellStyle> table_cell_style;  // R2010 on
    std::optional<TableOverrides> overrides;    // up to R2007
    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;
    std::string name;
    std::string description;
    std::vector<Handle> field_handles;
    std::vector<MergedCellRange> merged_ranges;
    std::vector<TableBreakHeight> break_heights;
    std::vector<TableBreakRowRange> break_row_ranges;
    std::optional<BorderOverrides> border_color_overrides;
    std::optional<BorderOverrides> border_line_weight_overrides;
    std::optional<BorderOverrides> border_visibility_overrides;
    Vector3 horizontal_direction{1.0, 0.0, 0.0};
    Handle table_style = 0;
    double break_spacing = 0.0;
    Handle prefix_handle = 0;
    std::int32_t table_value_flags = 0;
    std::uint32_t break_flags = 0;
    std::uint32_t break_flow_direction = 0;
    std::uint32_t prefix_long = 0;
    std::uint32_t prefix_flag = 0;
    std::int16_t trailer_short = 0;
    std::uint8_t prefix_byte = 0;
};

// Reads the record behind the common entity data. The cell grid of the older layout reads no more
// cells than the main stream's remaining bits can hold, whatever its row and column counts.
Result<DecodedTable> decode_acad_table(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version);

// The break flow direction a table keeps: 2 or 4 when the low byte of the stored value says so,
// else 1.
std::uint8_t dwg_table_break_flow_direction(std::uint32_t stored);

Result<Entity> dwg_acad_table_arm(DwgStreamSet& streams, EntityCommon&& common,
                                  const DwgEntityArmContext& context);

}  // namespace cad
