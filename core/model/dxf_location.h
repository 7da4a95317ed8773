#pragma once
// Where a DXF pair reader is: the position of the last pair it read from the file and the record
// that pair belongs to. Both pair readers keep one and update it with every pair they read.

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/handle.h"

namespace cad {

struct DxfLocation {
    // Byte offset in the file of the first byte of the last pair (the start of its group code).
    std::optional<std::uint64_t> byte_offset;
    // 1-based number of the group-code line of the last pair; text files only.
    std::optional<std::uint64_t> line;
    // Handle of the record being read (code 105, or code 5 outside DIMSTYLE records); cleared by
    // every code-0 pair and absent when the value is not a handle.
    std::optional<Handle> handle;
    // Text of the last code-0 pair: the record, entity, object or section marker being read.
    std::optional<std::string> record_type;

    friend bool operator==(const DxfLocation&, const DxfLocation&) = default;
};

}  // namespace cad
