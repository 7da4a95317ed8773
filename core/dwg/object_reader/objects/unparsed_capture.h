#pragma once
// The capture of a record whose layout the system does not know: what is left of its data bits,
// copied bit by bit, and the handle references of its handle stream, so that the record survives
// as part of the drawing.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/proxy_data.h"

namespace cad {

struct UnparsedRecord {
    // The remaining data bits, cut into chunks; marked as bit data.
    ProxyData payload;
    // (handle, reference kind) in stream order: 1 for handle code 2, 2 for 3, 3 for 4, 4 for 5,
    // 0 for any other code.
    std::vector<std::pair<Handle, std::uint8_t>> references;
    std::uint32_t reference_count = 0;
};

// Copies the data bits from the main stream's position to the end of the record's data (the
// string stream's start when it has one, else the handle stream's), then reads handle references
// resolved against `own_handle` until a null handle or fewer than 8 bits are left.
UnparsedRecord capture_unparsed_record(DwgStreamSet& streams, Handle own_handle);

}  // namespace cad
