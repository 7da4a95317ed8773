/*
 * Makes block-related entities from their member defaults plus the given values, and answers two
 * questions about stored flags and counts.
 */
#include "core/model/entities/block_refs.h"

#include <utility>

namespace cad {

bool insert_is_minsert(const Insert& insert) {
    // A 1 by 1 insert still counts when its flag is set.
    return insert.column_count >= 2 || insert.row_count >= 2 || insert.is_minsert;
}

ViewportStatus viewport_flag_bits(std::uint16_t flags) {
    ViewportStatus status{};
    // Bit 15 goes to slot 0 and bits 0 to 14 move up one slot, so 0x8001 sets slots 0 and 1.
    status[0] = (flags & 0x8000U) != 0;
    for (unsigned bit = 0; bit < 15; ++bit)
        status[bit + 1] = ((static_cast<unsigned>(flags) >> bit) & 1U) != 0;
    return status;
}

Insert new_insert(std::string block_name, const Point3& insertion) {
    Insert insert;
    insert.block_name = std::move(block_name);
    insert.insertion = insertion;
    return insert;
}

Block new_block_entity(std::string name, const Point3& base_point) {
    Block block;
    block.name = std::move(name);
    block.base_point = base_point;
    return block;
}

BlockEnd default_block_end() {
    return BlockEnd{};
}
Seqend default_seqend() {
    return Seqend{};
}
Viewport default_viewport() {
    return Viewport{};
}

Table new_table_grid(const Point3& insertion, std::uint32_t row_count, std::uint32_t column_count) {
    Table table;
    table.insertion = insertion;
    // Multiplied in 64 bits, as 65536 by 65536 would wrap to 0 in 32.
    const std::uint64_t cells = std::uint64_t{row_count} * std::uint64_t{column_count};
    // Each count is tested too, since 0 rows make the product 0 however many columns are asked
    // for. An oversized grid yields a table with only its insertion point set.
    if (cells > MAX_TABLE_GRID_CELLS || row_count > MAX_TABLE_GRID_CELLS ||
        column_count > MAX_TABLE_GRID_CELLS)
        return table;
    TableRow row;
    row.cells.assign(column_count, TableCell{});
    table.rows.assign(row_count, row);
    table.columns.assign(column_count, TableColumn{});
    return table;
}

}  // namespace cad
