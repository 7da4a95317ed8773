/*
 * Measures how close decoding comes to the end of each record's main data and gathers the results
 * per dispatch code. The report function takes whole records, sends each through decode_alone,
 * then compares the main stream's position with main_data_end and folds the difference into the
 * code's row. A failed decoding arrives as an exception and a missing decoder as false, so both
 * are counted without touching the bit range. Finished reports can be merged and turned into text.
 */
#include "tests/support/dwg_main_data_report.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/tables/entry_flags.h"
#include "tests/support/dwg_record_cuts.h"

namespace cad::test {

namespace {

constexpr std::size_t MAIN_DATA_REPORT_HANDLES = 8;

// Where the main data ends: the string stream's start, else the handle stream's.
std::int64_t main_data_end(const DwgStreamSet& streams) {
    // A start of zero or less means the record has no string stream, so the main data runs up to
    // the handles.
    return streams.header.string_stream_start_bit > 0 ? streams.header.string_stream_start_bit
                                                      : streams.header.main_data_end_bit;
}

std::string_view class_dxf_name(const ClassRegistry& classes, std::uint16_t number) {
    // The number is compared as a signed 16-bit value, so 0xFFFF matches a record numbered -1. The
    // first match wins.
    for (const ClassRecord& record : classes.records)
        if (record.class_number == static_cast<std::int16_t>(number)) return record.dxf_name;
    return {};
}

// Decodes the record behind its type code; false when the registry has nothing to decode it with.
bool decode_alone(DwgStreamSet& streams, const DwgCatalogFound& found, std::string_view dxf_name,
                  DwgVersion version, bool photometric) {
    const DwgDecoderEntry* entry = dwg_find_decoder(found.code);
    if (!entry) return false;
    const auto signed_code = static_cast<std::int32_t>(static_cast<std::int16_t>(found.code));
    if (entry->record_class == DwgRecordClass::Entity) {
        // An arm begins where the common data ends, so that data is read first, only to move the
        // streams on. Its values are dropped and the arm gets a default EntityCommon.
        if (!entry->arm && !entry->vertex) return false;
        (void)dwg_read_entity_common(streams, signed_code);
        DwgEntityArmContext context;
        context.family = dwg_stream_family(streams);
        context.version = version;
        context.class_dxf_name = dxf_name;
        context.photometric_lighting = photometric;
        if (entry->arm) {
            auto built = entry->arm(streams, EntityCommon{}, context);
            if (!built) throw std::runtime_error("arm failed");
        } else {
            auto built = entry->vertex(streams, EntityCommon{}, context);
            if (!built) throw std::runtime_error("vertex arm failed");
        }
        return true;
    }
    // A decoder that reads only the common data would leave the record's own data over as a false
    // remainder, so such a record counts as undecoded.
    if (!entry->decode || entry->decode == &dwg_decode_common_only) return false;
    const DwgRecordRef ref{found.handle, found.code, dxf_name.empty() ? entry->dxf_name : dxf_name,
                           entry->record_class};
    auto decoded = entry->decode(streams, ref);
    if (!decoded) throw std::runtime_error("decoder failed");
    return true;
}

void add_bits_left(DwgMainDataRow& row, std::int64_t left, Handle handle) {
    // The caller has already counted this record, so a result of 1 marks the first decoded one: 3
    // records, 1 undecoded and 1 failed give 1. Its value replaces the initial zeros, which would
    // otherwise hold the minimum at 0 when every record has bits left.
    const bool first = row.records - row.undecoded - row.failed == 1;
    row.min_bits_left = first ? left : std::min(row.min_bits_left, left);
    row.max_bits_left = first ? left : std::max(row.max_bits_left, left);
    if (left > 8) ++row.over_a_byte_left;
    if (left < 0) {
        ++row.read_past;
        if (row.read_past_handles.size() < MAIN_DATA_REPORT_HANDLES) row.read_past_handles.push_back(handle);
    }
}

}  // namespace

DwgMainDataReport dwg_main_data_report(const DwgObjectReader& reader, const ClassRegistry& classes,
                                       const std::function<bool(DwgTypeCode)>& wanted, bool photometric) {
    DwgMainDataReport report;
    for (DwgCorpusRecord& record : dwg_records_of_codes(reader, classes, wanted)) {
        DwgMainDataRow& row = report[record.found.code];
        ++row.records;
        DwgStreamSet& streams = record.whole.streams;
        bool decoded = false;
        try {
            decoded = decode_alone(streams, record.found, class_dxf_name(classes, record.found.raw_type),
                                   reader.version, photometric);
        } catch (const std::exception&) {
            // Where a failed decoding stopped says nothing about the layout, so the record skips
            // the measurement.
            ++row.failed;
            continue;
        }
        if (!decoded) {
            ++row.undecoded;
            continue;
        }
        // With the main data ending at bit 500, a position of 497 leaves 3 bits, and a position of
        // 510 gives -10, which counts as read past.
        const auto position = static_cast<std::int64_t>(dwg_bit_position(streams.main));
        add_bits_left(row, main_data_end(streams) - position, record.found.handle);
    }
    return report;
}

void dwg_merge_main_data_report(DwgMainDataReport& total, const DwgMainDataReport& part) {
    for (const auto& [code, row] : part) {
        auto [at, inserted] = total.try_emplace(code, row);
        // A code new to `total` has just been copied whole, so adding its counts again would
        // double them.
        if (inserted) continue;
        DwgMainDataRow& sum = at->second;
        // Both tests must come before the counts are summed below. A row without decoded records
        // has a meaningless range of 0..0, so a sum of 2 failed records takes over a part's 5..12
        // instead of widening it to 0..12.
        const bool sum_empty = sum.records == sum.undecoded + sum.failed;
        const bool row_empty = row.records == row.undecoded + row.failed;
        if (sum_empty) {
            sum.min_bits_left = row.min_bits_left;
            sum.max_bits_left = row.max_bits_left;
        } else if (!row_empty) {
            sum.min_bits_left = std::min(sum.min_bits_left, row.min_bits_left);
            sum.max_bits_left = std::max(sum.max_bits_left, row.max_bits_left);
        }
        sum.records += row.records;
        sum.undecoded += row.undecoded;
        sum.failed += row.failed;
        sum.read_past += row.read_past;
        sum.over_a_byte_left += row.over_a_byte_left;
        // Only the list is capped, not the count: 6 handles merged with 5 keep the first 8, while
        // read_past becomes 11.
        for (const Handle handle : row.read_past_handles)
            if (sum.read_past_handles.size() < MAIN_DATA_REPORT_HANDLES)
                sum.read_past_handles.push_back(handle);
    }
}

std::string dwg_main_data_report_text(const DwgMainDataReport& report) {
    std::string text;
    for (const auto& [code, row] : report) {
        text += std::to_string(static_cast<std::int16_t>(code));
        if (const DwgDecoderEntry* entry = dwg_find_decoder(code)) {
            text += ' ';
            text += entry->dxf_name;
        }
        const std::size_t decoded = row.records - row.undecoded - row.failed;
        text += ": records " + std::to_string(row.records) + ", decoded " + std::to_string(decoded);
        if (row.failed > 0) text += ", failed " + std::to_string(row.failed);
        text += ", read past " + std::to_string(row.read_past);
        // Without decoded records the range would print as 0..0 and look like an exact fit, so it
        // is left out.
        if (decoded > 0) {
            text +=
                ", bits left " + std::to_string(row.min_bits_left) + ".." + std::to_string(row.max_bits_left);
            text += ", over a byte " + std::to_string(row.over_a_byte_left);
        }
        text += '\n';
    }
    return text;
}

}  // namespace cad::test
