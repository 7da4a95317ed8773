#pragma once
// The block-definition reader of the BLOCKS section: the BLOCK header, the entities of the block
// and its ENDBLK, stored with the block record of the block's name.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/record_recovery.h"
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

// A block definition as read, before it is stored: its BLOCK header, its entities and its ENDBLK
// (a default one when the definition ended without it).
struct DxfBlockHeader {
    std::string name;
    std::string xref_path;
    std::string layer = "0";
    Handle block_entity_handle = 0;
    std::int16_t flags = 0;
    DxfPointAccumulator base_point;
};

struct DxfBlockDefinition {
    DxfBlockHeader header;
    std::vector<Entity> entities;
    BlockEnd end;
};

// `dxf_read_block` without the store: the document gives the version and takes the
// notifications only. None at the end of the stream.
Result<std::optional<DxfBlockDefinition>> dxf_read_block_parts(DxfPairReader& reader, Document& document,
                                                               ReaderDiagnostics* diagnostics,
                                                               DxfEntityFaultHook entity_fault_hook = nullptr,
                                                               bool lenient = false);

// The loop of a BLOCKS section body up to (0, "ENDSEC"), the end of the stream, or a
// (0, "SECTION") or (0, "EOF") pair, which is pushed back: each block definition read goes to
// `take`, the records outside any definition are counted in `strays`. With `stop_offset` the loop
// stops at the first record whose (0, name) pair starts at or after that byte offset: the pair is
// left pending and `stopped` is set. An error of the pair source ends the loop, or with `lenient`
// drops only the record it met.
Result<void> dxf_read_block_records(DxfPairReader& reader, Document& document, ReaderDiagnostics* diagnostics,
                                    DxfEntityFaultHook entity_fault_hook, bool lenient,
                                    DxfStrayRecords& strays,
                                    const std::function<void(DxfBlockDefinition&&)>& take,
                                    std::uint64_t stop_offset = std::numeric_limits<std::uint64_t>::max(),
                                    bool* stopped = nullptr);

// Stores a block definition as `dxf_read_block` does: the block record of its name (created when
// the drawing has none), the handles of its entities settled, the entities stored.
void dxf_store_block_definition(Document& document, DxfBlockDefinition&& block);

}  // namespace cad
