#pragma once
// The ENTITIES section read on the work pool. The section is cut at record starts into chunks;
// each chunk is read by a fork of the pair reader into its own entities, notifications and
// diagnostics, and the chunks are merged in file order, where the handles are settled and the
// entities stored. Chunks are read a window at a time (two per thread of the pool) while the
// merge takes the window before, so what is held outside the document is bounded by two windows
// of chunks whatever the section's length; a chunk is the section's share of eight per thread, at
// most 256 KiB and at least the smallest share the read is given. A chunk is taken only when
// the chunk before it stopped exactly at its start, so a cut that the sequential read would not
// have met (inside a value, inside a record that swallows the next one, in damaged data) is read
// on from where the previous chunk stopped instead: the document, notifications, diagnostics and
// the reader's final state are those of the sequential read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Reads the body of an ENTITIES section as `dxf_read_entities` does, in parallel on
// `context.pool` when the section is long enough and the reader has nothing pending.
Result<void> dxf_read_entities_parallel(DxfSectionContext& context, Document& document);

// The same for the body of an OBJECTS section, read as `dxf_read_objects_section` does: the
// objects are read in chunks and stored in file order by the merge, which links the layouts once
// the section is over.
Result<void> dxf_read_objects_parallel(DxfSectionContext& context, Document& document);

// The same for the body of a BLOCKS section: each (0, "BLOCK") starts a block definition, records
// outside any definition are reported once, and with `lenient` a damaged record is dropped alone.
// A chunk starts at a BLOCK record and reads whole definitions; the merge gives each its block
// record and handles, in file order. `context.items` grows by the blocks stored.
Result<void> dxf_read_blocks_parallel(DxfSectionContext& context, Document& document);

// Which records a chunk may start at: any record that is not a sub-record of the one before it
// (ENTITIES, OBJECTS), or a block definition (BLOCKS).
enum class DxfChunkRecords { Records, Blocks };

// The chunk starts of a parallel read of the section body from `start` on: the byte offsets of
// record pairs (code 0 and a name that starts a record of its own, not a VERTEX, ATTRIB or
// SEQEND; only BLOCK with `DxfChunkRecords::Blocks`) at least a step apart, before the end of the section;
// the step is `min_chunk` or the section's share of `max_chunks` chunks if that is larger. Text files are
// searched line by line from the first line start after each target, up to the (0, "ENDSEC") line pair;
// binary files are walked pair by pair from `start`. None when the section is shorter than two steps. A pool
// of several threads searches a text file for the section's end in pieces at once; the starts are
// the same with or without it.
std::vector<std::size_t> dxf_entity_chunk_starts(std::span<const std::uint8_t> bytes, std::size_t start,
                                                 std::size_t min_chunk, std::size_t max_chunks, bool binary,
                                                 bool one_byte_codes, platform::WorkPool* pool = nullptr,
                                                 DxfChunkRecords records = DxfChunkRecords::Records);

}  // namespace cad
