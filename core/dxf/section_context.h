#pragma once
// What the document reader hands to the TABLES, ENTITIES and OBJECTS readers: the pair reader, a
// counter of the records they store, the read's diagnostics (none when null), the test seam of
// the entity readers and whether the read is lenient.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/notifications.h"

namespace cad {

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

    // Counts one stored record, saturating.
    void count_item() {
        if (items != std::numeric_limits<std::uint64_t>::max()) ++items;
    }
};

}  // namespace cad
