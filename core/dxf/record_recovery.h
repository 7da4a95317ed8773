#pragma once
// What a section reader does with a record it could not read. A strict read fails with the error.
// A lenient read drops only that record, says so, and resumes at the next record of the section;
// the rest of the section is lost only when no further record is found. Also the pairs that end a
// section which lacks its ENDSEC.

#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/document.h"
#include "core/model/notifications.h"

namespace cad {

// Where reading resumes after a dropped record.
enum class DxfResume {
    // The next pair of code 0.
    Record,
    // The next pair of code 0 that is not a VERTEX, ATTRIB or SEQEND: those belong to the POLYLINE
    // or INSERT that was dropped.
    Entity,
    // The next pair of code 0 or the next header variable (code 9).
    Variable,
};

// Strict (`lenient` false): returns `error`. Lenient: records "Damaged {kind} record dropped at
// line {n}: {error}" ("at byte offset {n}" in binary files) as a warning notification and as a
// "record-dropped" diagnostic (when `diagnostics` is given), moves the reader to the next record
// and gives its first pair back to the reader, and returns success.
Result<void> dxf_drop_damaged_record(DxfPairReader& reader, Document& document,
                                     ReaderDiagnostics* diagnostics, bool lenient, std::string_view kind,
                                     const ReadError& error, DxfResume resume = DxfResume::Record);

// True for (0, "SECTION") and (0, "EOF"): a section without its ENDSEC ends at either, and the
// section reader gives the pair back for the section loop.
bool dxf_ends_section(const DxfPair& pair);

// "line N" for text files, "byte offset N" for binary files: where `location` points.
std::string dxf_location_text(const DxfLocation& location);

}  // namespace cad
