#pragma once
// Table content: the columns, rows, cells and cell contents of a table with their styles, custom
// data, geometry, merged ranges and field references. It is the body of the TABLECONTENT object
// and the content part of an ACAD_TABLE record from R2010 on.

#include <optional>
#include <string>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/table_content.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

struct DecodedTableContent {
    std::optional<CellStyle> table_cell_style;
    std::string name;
    std::string description;
    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;
    std::vector<Handle> field_handles;
    std::vector<MergedCellRange> merged_ranges;
    Handle table_style = 0;
};

// Reads the content. Every list reads no more items than the record's remaining bits can hold,
// and the lists of one record share those bits, so a short record claiming huge counts decodes
// quickly into few items.
Result<DecodedTableContent> decode_table_content(DwgStreamSet& set, DwgFormatFamily family);

// The TABLECONTENT object of a decoded content: a table of no placement holding the grid, the
// texts, the field handles, the cell style, the merged ranges and the style handle.
TableContent dwg_table_content_object(DecodedTableContent&& content, const ObjectCommon& common);

}  // namespace cad
