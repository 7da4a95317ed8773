#pragma once
// The header variables section (AcDb:Header): its frame (sentinel, data size, the optional gap),
// the streams of its data, and the variable sequence: runs of field rows (bit code, versions,
// target field) with the few steps that are procedures between them.

#include <cstdint>
#include <span>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/header.h"
#include "core/model/read_error.h"

namespace cad {

// The header variables with the handles that only DWG files store.
struct DwgHeaderVariables : HeaderVariables {
    // Before AC1018: the handle that opens the variables.
    Handle leading_handle = 0;
    // AC1021 and later: the handle after the current linetype's (the current material).
    Handle current_material_handle = 0;
    // AC1015 and later: the base UCS handles of paper space and model space.
    Handle paper_ucs_base_handle = 0;
    Handle ucs_base_handle = 0;
};

inline constexpr std::uint8_t DWG_HEADER_START_SENTINEL[16] = {
    0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9, 0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};

// Reads the whole section; the frame errors are returned, nothing inside the data fails.
Result<DwgHeaderVariables> dwg_read_header_section(std::span<const std::uint8_t> section, DwgVersion version,
                                                   int maintenance_version, platform::TextEncoding encoding);

// The streams of header data: a main reader over an owned copy of the data, which every reader of
// the set shares; for AC1021 and later the split adds the text reader (on the string stream) and
// the handle reader (at bit r).
DwgStreamSet dwg_header_stream_set_new(std::span<const std::uint8_t> data, DwgVersion version,
                                       platform::TextEncoding encoding);
void dwg_header_stream_set_split(DwgStreamSet& streams, std::int64_t main_data_bit_size);

// Reads the variables in sequence order from the streams into `variables`.
void dwg_read_header_variables(DwgStreamSet& streams, DwgVersion version, DwgHeaderVariables& variables);

// RC from the header's main reader.
std::uint8_t dwg_header_read_raw_char(DwgStreamSet& streams);

}  // namespace cad
