#pragma once
// Block base-point normalisation: moves the entities of every block whose base point is not the origin
// by minus that base point, then sets the base point to the origin in the BLOCK entity and the block
// record, so that block geometry sits where the block-reference matrix expects it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/document.h"

namespace cad {

// One block selected for the move.
struct BlockToRebase {
    std::string name;
    std::vector<Handle> entity_handles;  // a copy of the record's list
    Handle block_entity_handle = 0;
    Point3 base_point;

    bool operator==(const BlockToRebase&) const = default;
};

// True for the layout blocks, which no reference places and which stay where they are: "*Model_Space",
// names beginning with "*Paper_Space", "$MODEL_SPACE" and "$PAPER_SPACE", ignoring ASCII case.
bool is_layout_block_name(std::string_view name);

// The next block from table position `position` on whose base point is longer than 1e-12: the BLOCK
// entity's base point when that is longer than 1e-12, else the record's. Layout blocks are passed
// over. `position` ends just after the returned record (at the table's end when none is left).
std::optional<BlockToRebase> next_block_to_rebase(std::size_t& position, const Document& document);

// Selects every block first, then moves each selected block's entities (a BLOCK entity gets the origin
// as base point, an ENDBLK stays, every other entity moves by `translate_entity`) and sets the base
// points of its BLOCK entity and its record to the origin. Unknown handles are skipped silently.
void normalize_block_base_points(Document& document);

}  // namespace cad
