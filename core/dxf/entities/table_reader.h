#pragma once
// The ACAD_TABLE (also TABLE) reader: the table-level codes with their overrides, the cells with
// their style overrides, contents, value blocks and block attributes, and the assembly of the grid
// at the end of the entity.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/block_refs.h"

namespace cad {

Result<Table> dxf_read_entity_acad_table(DxfPairReader& reader);

}  // namespace cad
