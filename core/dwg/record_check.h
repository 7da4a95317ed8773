#pragma once
// The check word that follows every object record of AC1012, AC1014 and AC1015 files: the CRC-16
// of the record's size prefix and data. A record whose bytes were damaged may still decode, and
// then shows something other than what was drawn without a word; its check word tells.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dwg/dwg_document_builder.h"
#include "core/model/versions.h"
#include "core/platform/work_pool.h"

namespace cad {

struct DwgBuildState;

// The seed of a record's check word, which is stored low byte first after the record's data.
inline constexpr std::uint16_t DWG_RECORD_CRC_SEED = 0xC0C1;

// At most this many failing records are named one by one; the others are counted in one summary.
inline constexpr std::size_t DWG_RECORD_CHECK_NAMED_LIMIT = 16;

enum class DwgRecordCheck : std::uint8_t {
    Passed,
    Failed,
    // The data ends inside the section but the check word would not: the record runs past the
    // section's end, which its extraction cannot see.
    PastSectionEnd,
    // The size prefix is overlong, or the data runs past the section: the record's extraction
    // says what is wrong with it.
    Unchecked,
};

// The check of the record at `offset` of the object data.
DwgRecordCheck dwg_check_record_word(std::span<const std::uint8_t> section, std::int64_t offset);
// The same for a record of `family`: from AC1024 on the check covers the handle-stream size too.
DwgRecordCheck dwg_check_record_word(std::span<const std::uint8_t> section, std::int64_t offset,
                                     DwgFormatFamily family);

// Whether the records of `family` end with a check word (AC1012, AC1014, AC1015).
bool dwg_records_carry_check_words(DwgFormatFamily family);

// The entries of `catalogue` whose record fails its check word, in catalogue order; checked in
// parallel on `pool`. None for a family whose records carry no check word.
std::vector<DwgRecordCatalogEntry> dwg_records_failing_check(const DwgObjectReader& reader,
                                                             std::span<const DwgRecordCatalogEntry> catalogue,
                                                             platform::WorkPool& pool);

// Checks the catalogued records of the build and warns of each that fails ("record-check-failed")
// and of each that runs past the section's end ("record-past-section-end"); the records stay and
// are decoded as they are.
void dwg_report_record_checks(DwgBuildState& state, platform::WorkPool& pool);

}  // namespace cad
