#pragma once
// The DXF document reader: the top-level section loop that turns a pair stream into a Document,
// with the CLASSES section and the BLOCKS framing, in strict or lenient mode.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/dxf_read_result.h"
#include "core/dxf/section_context.h"
#include "core/model/entities/embedded_entity.h"

namespace cad {

struct DxfReadOptions {
    // A code page to decode value texts with from the start.
    std::optional<std::string> code_page;
    // Keep reading after damage, noting it as a warning and a diagnostic: a record that cannot be
    // read is dropped alone and a section that fails is skipped.
    bool lenient = false;
    std::unique_ptr<DxfPairReader> reader;
    // Expected number of entities; room for at most DXF_CAPACITY_HINT_LIMIT is reserved.
    std::uint64_t capacity_hint = 16;
    // Test seam: see `DxfEntityFaultHook`. Null in normal use.
    DxfEntityFaultHook entity_fault_hook = nullptr;
    // The pool the ENTITIES records are read on (the process's shared pool when null); a pool of
    // one thread reads sequentially. The document does not depend on it.
    platform::WorkPool* pool = nullptr;
    // The smallest share of the ENTITIES section one job reads (tests make it small).
    std::size_t parallel_chunk_bytes = DXF_PARALLEL_CHUNK_BYTES;
    // The chunks of the ENTITIES section read ahead of their ordered merge, at most (0: two per
    // thread of the pool; tests make it small).
    std::size_t parallel_window_chunks = 0;
    // The pages of the mapped file that `reader` reads: the read hands back those it has gone past,
    // so that the file does not stay in memory beside the document built from it. The caller keeps
    // them (and the reader its file) for the read. None: the pages stay until the file is closed.
    platform::MappedPages* file_pages = nullptr;
    // The decoder of the DWG-encoded curves that surfaces carry (the DWG side's, handed in by the
    // caller); without one a curve keeps its type code, size and bytes.
    EmbeddedEntityDecoder embedded_entity_decoder = nullptr;
};

inline constexpr std::uint64_t DXF_CAPACITY_HINT_LIMIT = std::uint64_t{1} << 20;

// The capacity hint for a file of `size` bytes: one entity per 300 bytes, at least 16.
std::uint64_t dxf_capacity_hint(std::optional<std::uint64_t> file_size);

Result<DxfReadResult> dxf_read_document(DxfReadOptions options);

// Whether a DXF file of `size` bytes (none: a stream) reads sequentially on `pool` (the shared pool
// when null): on one thread, or when it is too small to cut into chunks of `chunk_bytes`.
bool dxf_reads_sequentially(std::optional<std::uint64_t> size, const platform::WorkPool* pool,
                            std::size_t chunk_bytes = DXF_PARALLEL_CHUNK_BYTES);

// The pair reader of a DXF file and what the read needs of it.
struct DxfFileReader {
    std::unique_ptr<DxfPairReader> reader;
    // For `DxfReadOptions::file_pages` (empty when the file is read through a buffer).
    platform::MappedPages pages;
    // The file's length when it was opened; none for a stream.
    std::optional<std::uint64_t> size;
};

// Opens the DXF file at `path` for a read on `pool` (see `dxf_reads_sequentially`): a sequential
// read goes through one reused buffer, the others map the file, whose chunks they read in any
// order. An error of the system is an I/O error with its text and number. With `stop`, the read
// goes through the buffer whatever the pool, and each block it takes looks at the flag: once it is
// set (by another thread) the next block fails with `platform::SOURCE_STOPPED_TEXT`, and the read
// ends there as at a failed read of the file.
Result<DxfFileReader> dxf_open_file_reader(const std::filesystem::path& path, const platform::WorkPool* pool,
                                           std::size_t chunk_bytes = DXF_PARALLEL_CHUNK_BYTES,
                                           const std::atomic<bool>* stop = nullptr);

// Drops pairs up to and including (0, "ENDSEC"); the end of the stream is success. A section
// without its ENDSEC ends at (0, "SECTION") or (0, "EOF"), which is pushed back.
Result<void> dxf_skip_section(DxfPairReader& reader);

// The CLASSES section: each (0, "CLASS") record with a DXF name goes to the class registry. With
// `lenient` a damaged class record is dropped alone.
Result<void> dxf_read_classes_section(DxfPairReader& reader, Document& document, bool lenient = false);

}  // namespace cad
