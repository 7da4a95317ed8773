/*
 * Compares the check word stored behind each object record with a CRC computed over the record,
 * and reports what does not match. One function judges a single record; a pass over the catalogue,
 * spread over the work pool, collects the failing records and those running past the section's
 * end. The reporting function notes the past-end records first, then the failing ones up to a
 * limit, with one summary for the rest. The catalogue and the record data are left as they are.
 */
#include "core/dwg/record_check.h"

#include <algorithm>
#include <string>

#include "core/dwg/dwg_build_state.h"
#include "core/dwg/handle_reader.h"
#include "core/dwg/object_reader/record_dispatch.h"

namespace cad {

// Uses the layout without a handle-stream size, so it does not suit R2010Plus records; those need
// the overload that takes a family.
DwgRecordCheck dwg_check_record_word(std::span<const std::uint8_t> section, std::int64_t offset) {
    return dwg_check_record_word(section, offset, DwgFormatFamily::R2000);
}

// A record is its data size, for R2010Plus also the handle-stream size, then the data and a
// two-byte check word. Unchecked means the record's extent could not be worked out, which is
// neither a pass nor a failure.
DwgRecordCheck dwg_check_record_word(std::span<const std::uint8_t> section, std::int64_t offset,
                                     DwgFormatFamily family) {
    // The sign is tested before the cast, which would turn a negative offset into a huge one. An
    // empty section ends here for every offset.
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= section.size()) return DwgRecordCheck::Unchecked;
    const auto start = static_cast<std::size_t>(offset);
    const DwgModularValue size = dwg_read_modular_short(section, start);
    if (size.overlong || size.next > section.size()) return DwgRecordCheck::Unchecked;
    std::size_t data = size.next;
    if (family == DwgFormatFamily::R2010Plus) {
        // The handle stream's size follows the data size and is covered by the check too.
        const DwgModularValue bits = dwg_read_modular_char(section, data);
        if (bits.overlong || bits.next > section.size()) return DwgRecordCheck::Unchecked;
        data = bits.next;
    }
    // Cannot wrap below zero, since the checks above keep data within the section.
    const std::size_t room = section.size() - data;
    // Comparing the size with the room left avoids adding an unchecked size to a position, which
    // could overflow. In a section of 100 bytes with data at 20 the room is 80: a size of 81 is
    // Unchecked, 79 or 80 is PastSectionEnd, and 78 leaves bytes 98 and 99 for the check word.
    if (size.value > room) return DwgRecordCheck::Unchecked;
    if (room - size.value < 2) return DwgRecordCheck::PastSectionEnd;
    const std::size_t end = data + static_cast<std::size_t>(size.value);
    // The word is stored low byte first: bytes 0x34 0x12 give 0x1234.
    const auto stored = static_cast<std::uint16_t>(section[end] | (section[end + 1] << 8));
    // The CRC starts at the record's offset, so it covers the size fields as well as the data, and
    // stops before the check word.
    const std::uint16_t computed = dwg_crc16(section.subspan(start, end - start), DWG_RECORD_CRC_SEED);
    return stored == computed ? DwgRecordCheck::Passed : DwgRecordCheck::Failed;
}

// The answer is yes for every family, so check_records goes on to scan them all.
bool dwg_records_carry_check_words(DwgFormatFamily family) {
    (void)family;
    return true;
}

namespace {

// The entries of `catalogue` whose check fails, and those that run past the section's end, each
// in catalogue order; one pass over the records.
struct CheckedRecords {
    std::vector<DwgRecordCatalogEntry> failing;
    std::vector<DwgRecordCatalogEntry> past_end;
};

CheckedRecords check_records(const DwgObjectReader& reader, std::span<const DwgRecordCatalogEntry> catalogue,
                             platform::WorkPool& pool) {
    CheckedRecords checked;
    if (!dwg_records_carry_check_words(reader.family)) return checked;
    const std::span<const std::uint8_t> section(reader.section);
    // Each range fills its own lists, so the workers share no writable state and need no lock.
    const auto results = pool.parallel_map_ranges(catalogue.size(), [&](std::size_t begin, std::size_t end) {
        CheckedRecords out;
        for (std::size_t i = begin; i < end; ++i) {
            const DwgRecordCheck check = dwg_check_record_word(section, catalogue[i].offset, reader.family);
            // Passed and Unchecked records go into neither list, so an unreadable size leaves no
            // trace in the result.
            if (check == DwgRecordCheck::Failed) out.failing.push_back(catalogue[i]);
            if (check == DwgRecordCheck::PastSectionEnd) out.past_end.push_back(catalogue[i]);
        }
        return out;
    });
    // Joining the pieces in turn is what keeps catalogue order; it relies on the pool returning
    // them in range order.
    for (const auto& piece : results) {
        checked.failing.insert(checked.failing.end(), piece.failing.begin(), piece.failing.end());
        checked.past_end.insert(checked.past_end.end(), piece.past_end.begin(), piece.past_end.end());
    }
    return checked;
}

// Records whose data ends inside the section but whose check word would not: each claims bytes the
// section does not hold, so its size is damaged or the section is cut. They are few (only the
// records nearest the end can be), so each is named.
void report_records_past_section_end(DwgBuildState& state,
                                     const std::vector<DwgRecordCatalogEntry>& past_end) {
    const std::size_t length = state.reader->section.size();
    for (const DwgRecordCatalogEntry& entry : past_end) {
        dwg_note_record_failure(state, "record-past-section-end",
                                "Record at handle " + dwg_handle_text(entry.handle) + " (offset " +
                                    std::to_string(entry.offset) +
                                    ") runs past the end of the objects section (" + std::to_string(length) +
                                    " bytes): its check word cannot be read, so its size is damaged or the "
                                    "section is cut; what lies within the section is read",
                                static_cast<std::uint64_t>(entry.offset), entry.handle, entry.type_code);
    }
}

}  // namespace

// Gives just the records whose words differ. Those cut off by the section's end are dropped here
// and appear through dwg_report_record_checks.
std::vector<DwgRecordCatalogEntry> dwg_records_failing_check(const DwgObjectReader& reader,
                                                             std::span<const DwgRecordCatalogEntry> catalogue,
                                                             platform::WorkPool& pool) {
    return check_records(reader, catalogue, pool).failing;
}

// Needs state.reader to be set, as it is dereferenced at once. The parallel pass is finished
// before the first note is written, so the notes come from the calling thread in a fixed order.
void dwg_report_record_checks(DwgBuildState& state, platform::WorkPool& pool) {
    CheckedRecords checked = check_records(*state.reader, state.catalogue, pool);
    report_records_past_section_end(state, checked.past_end);
    const std::vector<DwgRecordCatalogEntry> failing = std::move(checked.failing);
    // Caps the individual notes so a badly damaged file does not flood the report. With a limit of
    // 10, say, and 13 failures, ten are named and the summary says 3 more.
    const std::size_t named = std::min(failing.size(), DWG_RECORD_CHECK_NAMED_LIMIT);
    for (std::size_t i = 0; i < named; ++i) {
        const DwgRecordCatalogEntry& entry = failing[i];
        dwg_note_record_failure(
            state, "record-check-failed",
            "Record at handle " + dwg_handle_text(entry.handle) +
                " fails its check word: its data is damaged and what it shows may be wrong",
            static_cast<std::uint64_t>(entry.offset), entry.handle, entry.type_code);
    }
    if (failing.size() > named) {
        // Exists because the size is greater than named; it is the first record without a note of
        // its own, and the summary carries its offset, handle and type.
        const DwgRecordCatalogEntry& first = failing[named];
        const std::size_t more = failing.size() - named;
        dwg_note_record_failure(
            state, "record-check-failed",
            std::to_string(more) +
                (more == 1 ? " more record fails its check word" : " more records fail their check words") +
                ", the first at handle " + dwg_handle_text(first.handle) +
                ": their data is damaged and what they show may be wrong",
            static_cast<std::uint64_t>(first.offset), first.handle, first.type_code);
    }
}

}  // namespace cad
