#pragma once
// The summary information section (AcDb:SummaryInfo): the drawing's eight document texts and its
// custom properties.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/model/document.h"

namespace cad {

// The summary record of the model.
using DwgSummaryInfo = SummaryInfo;

inline constexpr std::size_t DWG_SUMMARY_PROPERTY_LIMIT = 256;

// One text at `cursor` (16-bit length, then bytes or UTF-16 units), advancing the cursor.
std::string dwg_read_summary_text(std::span<const std::uint8_t> section, std::size_t& cursor, bool utf16);

// Reads the section; never fails, a short section gives empty texts.
DwgSummaryInfo dwg_read_summary_info(std::span<const std::uint8_t> section, bool utf16);

}  // namespace cad
