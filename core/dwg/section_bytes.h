#pragma once
// The owned bytes of an extracted section. Sizing the buffer leaves the new bytes as they are
// instead of zeroing them: the extraction writes every byte itself (a page's decoded bytes, zeros
// for what no page covers), so a section of megabytes is written once, not twice.

#include <cstdint>
#include <vector>

#include "core/platform/unset_allocator.h"

namespace cad {

// `resize` on it leaves the added bytes unwritten: whoever grows it writes them.
using DwgSectionBytes = std::vector<std::uint8_t, platform::UnsetAllocator<std::uint8_t>>;

}  // namespace cad
