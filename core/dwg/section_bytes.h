#pragma once
// The owned bytes of an extracted section. Sizing the buffer leaves the new bytes as they are
// instead of zeroing them: the extraction writes every byte itself (a page's decoded bytes, zeros
// for what no page covers), so a section of megabytes is written once, not twice.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/platform/unset_allocator.h"

namespace cad {

// `resize` on it leaves the added bytes unwritten: whoever grows it writes them.
using DwgSectionBytes = std::vector<std::uint8_t, platform::UnsetAllocator<std::uint8_t>>;

// A copy of `bytes` in one block move: constructing the vector from the range would copy them one
// by one through the allocator.
inline DwgSectionBytes dwg_section_bytes_of(std::span<const std::uint8_t> bytes) {
    DwgSectionBytes out;
    out.resize(bytes.size());
    if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

}  // namespace cad
