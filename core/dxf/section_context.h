#pragma once
// What the document reader hands to the TABLES, ENTITIES and OBJECTS readers: the pair reader, a
// counter of the records they store, the read's diagnostics (none when null), the test seam of
// the entity readers, whether the read is lenient, the work pool its records may be read on and
// the file's pages to hand back behind the read.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/embedded_entity.h"
#include "core/model/notifications.h"

namespace cad {

namespace platform {
class WorkPool;
}

// The smallest share of a section that one job of a parallel read takes; a section that does not
// reach two of them reads sequentially.
inline constexpr std::size_t DXF_PARALLEL_CHUNK_BYTES = std::size_t{256} << 10;

// Test seam of the entity readers: called before each entity record is read, with its name; a
// returned error stands for a record fault of the record's own reader, and the hook may throw
// std::bad_alloc. Null in normal use.
using DxfEntityFaultHook = std::optional<ReadError> (*)(std::string_view name);

struct DxfSectionContext {
    DxfPairReader& reader;
    std::uint64_t items = 0;
    ReaderDiagnostics* diagnostics = nullptr;
    DxfEntityFaultHook entity_fault_hook = nullptr;
    // A lenient read drops a record it cannot read and goes on with the next one
    // (`dxf_drop_damaged_record`); a strict read fails.
    bool lenient = false;
    // The pool the ENTITIES records are read on, in chunks of at least `parallel_chunk_bytes`;
    // none reads sequentially. The document is the same either way.
    platform::WorkPool* pool = nullptr;
    std::size_t parallel_chunk_bytes = DXF_PARALLEL_CHUNK_BYTES;
    // The chunks read ahead of the ordered merge (0: two per thread of the pool).
    std::size_t parallel_window_chunks = 0;
    // The pages of the file the reader reads, handed back as the read goes past them (none: kept).
    platform::MappedPages* file_pages = nullptr;
    // The decoder of the DWG-encoded curves of solid-history objects (none: kept as read).
    EmbeddedEntityDecoder embedded_entity_decoder = nullptr;

    // Counts one stored record, saturating.
    void count_item() {
        if (items != std::numeric_limits<std::uint64_t>::max()) ++items;
    }
};

}  // namespace cad
