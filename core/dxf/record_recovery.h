#pragma once
// What a section reader does with a record it could not read. A strict read fails with the error.
// A lenient read drops only that record, says so, and resumes at the next record of the section;
// the rest of the section is lost only when no further record is found. Also the pairs that end a
// section which lacks its ENDSEC, and what is said of a table or section left open and of records
// found where none belongs.

#include <cstdint>
#include <optional>
#include <string>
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
// and gives its first pair back to the reader, and returns success; but where the file itself can
// no longer be read (`DxfPairReader::source_failed`), the error of that read, which ends the
// caller's loop.
Result<void> dxf_drop_damaged_record(DxfPairReader& reader, Document& document,
                                     ReaderDiagnostics* diagnostics, bool lenient, std::string_view kind,
                                     const ReadError& error, DxfResume resume = DxfResume::Record);

// The next pair of a section or table loop, or none at the end of the stream. A pair that cannot be
// read goes to `drop(error)`, which returns the error to end the loop with (a strict read) or
// success, after which the loop reads on from where the drop left the reader.
template <class Drop>
Result<std::optional<DxfPair>> dxf_next_pair_or_drop(DxfPairReader& reader, Drop&& drop) {
    for (;;) {
        auto next = reader.next_pair();
        if (next) return std::move(*next);
        if (auto dropped = drop(next.error()); !dropped) return std::move(dropped).error();
    }
}

// True for (0, "SECTION") and (0, "EOF"): a section without its ENDSEC ends at either, and the
// section reader gives the pair back for the section loop.
bool dxf_ends_section(const DxfPair& pair);

// Whether a section ends at `pair`: at its (0, "ENDSEC"), which is consumed, or at a pair of
// `dxf_ends_section`, which is given back to the reader.
bool dxf_section_ends_at(DxfPairReader& reader, DxfPair& pair);

// Records of code 0 found where no record of their kind belongs (declared below).
class DxfStrayRecords;

// The loop of a section of records named `record` (CLASS, TABLE): reads to the section's end
// (`dxf_section_ends_at`) or the stream's, passing over pairs of other codes; a record of another
// name is counted in `strays`; each record of the name is read by `read_one()`, whose error goes to
// `drop` as an error of the source does.
template <class Drop, class ReadOne>
Result<void> dxf_read_section_records(DxfPairReader& reader, std::string_view record, DxfStrayRecords& strays,
                                      Drop&& drop, ReadOne&& read_one);

// The next record of a section read up to `stop_offset`: its code-0 pair, or nothing when the
// section or the stream ends. Its ENDSEC is consumed; a pair of `dxf_ends_section` is given back,
// and so is the first record at or after `stop_offset` (setting `*stopped` when given). Pairs of
// other codes are passed over; a pair that cannot be read drops the record it was in as
// `dxf_drop_damaged_record` says, as a record of the reader's record type or else of `kind`.
Result<std::optional<DxfPair>> dxf_next_section_record(DxfPairReader& reader, Document& document,
                                                       ReaderDiagnostics* diagnostics, bool lenient,
                                                       std::string_view kind, DxfResume resume,
                                                       std::uint64_t stop_offset, bool* stopped);

// Hands each record that `dxf_next_section_record` finds to `on_record(DxfPair&)` (its code-0
// pair), up to the end of the section or the stream; an error of either ends the reading.
template <class OnRecord>
Result<void> dxf_for_each_section_record(DxfPairReader& reader, Document& document,
                                         ReaderDiagnostics* diagnostics, bool lenient, std::string_view kind,
                                         DxfResume resume, std::uint64_t stop_offset, bool* stopped,
                                         OnRecord&& on_record) {
    for (;;) {
        auto record = dxf_next_section_record(reader, document, diagnostics, lenient, kind, resume,
                                              stop_offset, stopped);
        if (!record) return std::move(record).error();
        if (!record->has_value()) return {};
        auto handled = on_record(**record);
        if (!handled) return handled;
    }
}

// Records of code 0 found where no record of their kind belongs: records of another kind inside a
// table, records outside any table, block definition or section, a code-0 pair among header
// variables. The readers pass over them with their pairs, as before; this counts them as they come
// and says so once for each place, so that a lost table end or section start, which lets the
// records that follow fall into the wrong place, is not passed over in silence.
class DxfStrayRecords {
public:
    // Counts the code-0 `pair` just read at `location`.
    void note(const DxfPair& pair, const DxfLocation& location);
    // When records were counted: records "{n} records out of place skipped {place}, the first
    // {name} at line {n}" ("1 record ...") as a warning notification and a "records-skipped"
    // diagnostic (when `diagnostics` is given), and starts counting again. `place` reads like "in
    // the LAYER table" or "between sections".
    void report(Document& document, ReaderDiagnostics* diagnostics, std::string_view place);
    std::uint64_t count() const { return count_; }
    // Adds the records `later` counted, which came after these in the file.
    void absorb(const DxfStrayRecords& later);

private:
    std::uint64_t count_ = 0;
    std::string first_;
    DxfLocation first_location_;
};

template <class Drop, class ReadOne>
Result<void> dxf_read_section_records(DxfPairReader& reader, std::string_view record, DxfStrayRecords& strays,
                                      Drop&& drop, ReadOne&& read_one) {
    for (;;) {
        auto next = dxf_next_pair_or_drop(reader, drop);
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        DxfPair& pair = **next;
        if (pair.code != 0) continue;
        if (dxf_section_ends_at(reader, pair)) return {};
        if (pair.text != record) {
            strays.note(pair, reader.location_ref());
            continue;
        }
        if (auto read = read_one(); !read) {
            if (auto dropped = drop(read.error()); !dropped) return dropped;
        }
    }
}

// Records "{what} not closed by {closer}: it ends at the {end} at line N" as a warning
// notification and a "{code}" diagnostic (when `diagnostics` is given), `location` being where the
// ending pair was read.
void dxf_report_not_closed(Document& document, ReaderDiagnostics* diagnostics, const DxfLocation& location,
                           std::string_view what, std::string_view closer, std::string_view end,
                           std::string_view code);

// A record or section name fit for a message: at most 64 bytes, control characters as '?'.
std::string dxf_name_text(std::string_view name);

// True for (0, "TABLE"), (0, "ENDSEC") and the pairs of `dxf_ends_section`: a table without its
// ENDTAB ends at either, and the table reader gives the pair back.
bool dxf_ends_table(const DxfPair& pair);

// "line N" for text files, "byte offset N" for binary files: where `location` points.
std::string dxf_location_text(const DxfLocation& location);

}  // namespace cad
