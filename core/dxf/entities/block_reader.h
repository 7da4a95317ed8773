#pragma once
// The block-definition reader of the BLOCKS section: the BLOCK header, the entities of the block
// and its ENDBLK, stored with the block record of the block's name.

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Reads one block definition after its (0, "BLOCK") pair. The result tells whether the block was
// stored: a block ends at its ENDBLK, or at a (0, "BLOCK"), (0, "ENDSEC"), (0, "SECTION") or
// (0, "EOF") pair, which is pushed back with a failure notification; at the end of the stream
// nothing is stored. `entity_fault_hook` is the test seam of the entity readers (null in normal
// use). With `lenient` an error of the pair source inside one of its entities drops that entity
// only (see `dxf_drop_damaged_record`).
Result<bool> dxf_read_block(DxfPairReader& reader, Document& document, ReaderDiagnostics* diagnostics,
                            DxfEntityFaultHook entity_fault_hook = nullptr, bool lenient = false);

}  // namespace cad
