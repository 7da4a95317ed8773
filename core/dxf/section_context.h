#pragma once
// What the document reader hands to the TABLES, ENTITIES and OBJECTS readers: the pair reader, a
// counter of the records they store and the read's diagnostics (none when null).

#include <cstdint>
#include <limits>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/notifications.h"

namespace cad {

struct DxfSectionContext {
    DxfPairReader& reader;
    std::uint64_t items = 0;
    ReaderDiagnostics* diagnostics = nullptr;

    // Counts one stored record, saturating.
    void count_item() {
        if (items != std::numeric_limits<std::uint64_t>::max()) ++items;
    }
};

}  // namespace cad
