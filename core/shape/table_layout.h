#pragma once
// A table laid out from its own rows and columns, for a table without a usable block: its frame,
// the grid lines between its cells (a merged cell keeps its inside free) and the text of each cell
// as an MTEXT at the cell's alignment, in world coordinates.

#include <cstdint>
#include <functional>

#include "core/geometry/matrix.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/texts.h"

namespace cad {

// The plane of a table: its insertion point (the top left corner), the unit direction its rows run
// in, the unit direction up the table (its rows run down it) and its normal.
struct TableFrame {
    Point3 origin;
    Vector3 x_axis{1.0, 0.0, 0.0};
    Vector3 y_axis{0.0, 1.0, 0.0};
    Vector3 normal{0.0, 0.0, 1.0};
};

// The frame of a table: its horizontal direction laid into the plane of its normal (the plane's
// own X axis where that leaves nothing), a zero normal taken as (0, 0, 1).
TableFrame table_frame(const Table& table);

// What a layout walk took of a table.
struct TableLayoutWalk {
    std::uint64_t rows = 0;   // rows laid out, from the top
    std::uint64_t cells = 0;  // rows times columns of those rows
    bool cut = false;         // rows were left out to stay within the cell limit
};

// Lays out the first rows of the table whose cells (each row counted with every column) stay within
// `cell_limit`: calls `line` with the two ends of each straight run of grid line, then `text` with
// each cell's text (the cell's contents joined as paragraphs, at most 16 of them) as an MTEXT in the
// table's colour where the content is by block, at the alignment of the cell's style (its own
// override, its row's, its column's or the table's), else of its content, else middle centre.
// Widths and heights that are negative or not finite count as 0; merged ranges are followed as far
// as four units of work per cell laid out allow.
// `text_scale` multiplies the texts' heights and the cells' margins: the factor by which a copy of
// a table in a placed block was scaled, whose widths and heights the copy has scaled already.
TableLayoutWalk walk_table_layout(const Table& table, std::uint64_t cell_limit,
                                  const std::function<void(const Point3&, const Point3&)>& line,
                                  const std::function<void(const MText&)>& text, double text_scale = 1.0);

}  // namespace cad
