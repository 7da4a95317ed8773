#pragma once
// The classes section (AcDb:Classes): the custom classes of a drawing, by class number, names
// and flags, in section order.

#include <cstdint>
#include <span>

#include "core/model/classes.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"
#include "core/platform/text_encoding.h"

namespace cad {

inline constexpr std::uint8_t DWG_CLASSES_START_SENTINEL[16] = {
    0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5, 0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

// A registry holding exactly the section's classes in order; a later class of the same
// upper-cased DXF name takes the index.
Result<ClassRegistry> dwg_read_classes_section(std::span<const std::uint8_t> section, DwgVersion version,
                                               int maintenance_version, platform::TextEncoding encoding);

}  // namespace cad
