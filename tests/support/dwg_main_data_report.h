#pragma once
// What decoding leaves of each record's main data, keyed by dispatch code: every record of the
// chosen codes decoded alone through the registry's arm (entities) or decoder (objects), and the
// main-stream bits between where the decoding stopped and where the main data ends. A record whose
// decoding stops beyond that end read past its main data.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/type_codes.h"
#include "core/model/classes.h"

namespace cad::test {

struct DwgMainDataRow {
    std::size_t records = 0;
    // Records the registry has neither an arm nor a decoder for, and records whose decoding failed.
    std::size_t undecoded = 0;
    std::size_t failed = 0;
    // Decoded records that read past their main data, with the first few of their handles.
    std::size_t read_past = 0;
    std::vector<Handle> read_past_handles;
    // The least and the most main-data bits left over the decoded records (negative: read past).
    std::int64_t min_bits_left = 0;
    std::int64_t max_bits_left = 0;
    // Decoded records with more than a byte's worth of bits left.
    std::size_t over_a_byte_left = 0;
};

using DwgMainDataReport = std::map<DwgTypeCode, DwgMainDataRow>;

// The report of the records of `reader` whose dispatch code `wanted` accepts. `photometric` is the
// dispatcher's lighting flag given to the LIGHT arm.
DwgMainDataReport dwg_main_data_report(const DwgObjectReader& reader, const ClassRegistry& classes,
                                       const std::function<bool(DwgTypeCode)>& wanted,
                                       bool photometric = false);

// Adds `part` to `total`, row by row.
void dwg_merge_main_data_report(DwgMainDataReport& total, const DwgMainDataReport& part);

// One line per code: "CODE NAME: records R, decoded D, read past P, bits left MIN..MAX, over a byte N".
std::string dwg_main_data_report_text(const DwgMainDataReport& report);

}  // namespace cad::test
