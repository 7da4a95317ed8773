/*
 * Finds the next record of a section and, in a lenient read, gets past a damaged one. Each scan
 * works by pushing back: a pair that belongs to an outer loop or to the next record returns to the
 * reader, so the following read meets it again. Skipped, damaged and unclosed data is reported
 * twice, as a notification in the document and as a diagnostic when a list is given.
 */
#include "core/dxf/record_recovery.h"

#include <limits>
#include <string>
#include <utility>

namespace cad {

namespace {

constexpr std::size_t KIND_LIMIT = 64;

bool belongs_to_dropped_entity(const DxfPair& pair) {
    return pair.text == "VERTEX" || pair.text == "ATTRIB" || pair.text == "SEQEND";
}

}  // namespace

std::string dxf_location_text(const DxfLocation& location) {
    if (location.line) return "line " + std::to_string(*location.line);
    if (location.byte_offset) return "byte offset " + std::to_string(*location.byte_offset);
    return "an unknown place";
}

bool dxf_ends_section(const DxfPair& pair) {
    return pair.code == 0 && (pair.text == "SECTION" || pair.text == "EOF");
}

// On true for SECTION or EOF the pair has been moved into the reader, so the caller must not use
// it afterwards; on false it is untouched.
bool dxf_section_ends_at(DxfPairReader& reader, DxfPair& pair) {
    if (pair.code != 0) return false;
    if (pair.text == "ENDSEC") return true;
    if (!dxf_ends_section(pair)) return false;
    reader.push_back(std::move(pair));
    return true;
}

// ENDTAB gives false here, so a table loop has to test for it itself.
bool dxf_ends_table(const DxfPair& pair) {
    return pair.code == 0 && (pair.text == "TABLE" || pair.text == "ENDSEC" || dxf_ends_section(pair));
}

std::string dxf_name_text(std::string_view name) {
    std::string out(name.substr(0, KIND_LIMIT));
    for (char& c : out) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, fall below
        // 0x20 and turn into '?'.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return out;
}

// `*stopped` is only ever set to true, so the caller initialises it; it alone tells a stop at the
// offset from the end of the section or stream.
Result<std::optional<DxfPair>> dxf_next_section_record(DxfPairReader& reader, Document& document,
                                                       ReaderDiagnostics* diagnostics, bool lenient,
                                                       std::string_view kind, DxfResume resume,
                                                       std::uint64_t stop_offset, bool* stopped) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) {
            // Copied before the drop, which moves the reader and its location on.
            const std::string record = reader.location_ref().record_type.value_or(std::string(kind));
            auto dropped =
                dxf_drop_damaged_record(reader, document, diagnostics, lenient, record, next.error(), resume);
            if (!dropped) return std::move(dropped).error();
            continue;
        }
        if (!next->has_value()) return std::optional<DxfPair>{};
        DxfPair& pair = **next;
        if (pair.code != 0) continue;
        // Tested before the section end, so an ENDSEC at or past the offset is given back, not
        // consumed. With a stop of 4096, a record at 4095 is returned and one at 4096 is pushed
        // back.
        if (reader.location_ref().byte_offset.value_or(0) >= stop_offset) {
            reader.push_back(std::move(pair));
            if (stopped) *stopped = true;
            return std::optional<DxfPair>{};
        }
        if (dxf_section_ends_at(reader, pair)) return std::optional<DxfPair>{};
        return std::optional<DxfPair>(std::move(pair));
    }
}

void DxfStrayRecords::note(const DxfPair& pair, const DxfLocation& location) {
    if (count_ == 0) {
        first_ = dxf_name_text(pair.text);
        first_location_ = location;
    }
    // Holds at the maximum: wrapping to 0 would silence the report and replace the first record.
    if (count_ != std::numeric_limits<std::uint64_t>::max()) ++count_;
}

void DxfStrayRecords::absorb(const DxfStrayRecords& later) {
    if (later.count_ == 0) return;
    if (count_ == 0) {
        first_ = later.first_;
        first_location_ = later.first_location_;
    }
    // Compares by subtraction because the sum itself could wrap: with max - 2 counted and 5 more,
    // max - 5 is smaller, so the count becomes max.
    count_ = count_ > std::numeric_limits<std::uint64_t>::max() - later.count_
                 ? std::numeric_limits<std::uint64_t>::max()
                 : count_ + later.count_;
}

void DxfStrayRecords::report(Document& document, ReaderDiagnostics* diagnostics, std::string_view place) {
    if (count_ == 0) return;
    std::string message = std::to_string(count_) + (count_ == 1 ? " record" : " records") +
                          " out of place skipped " + std::string(place) + ", the first " + first_ + " at " +
                          dxf_location_text(first_location_);
    if (diagnostics) {
        push_diagnostic(*diagnostics,
                        diagnostic_at_reader_location(first_location_, "records-skipped", 3, message));
    }
    // The diagnostic above copies the message, so the move has to come last.
    push_notification(document.notifications, NOTIFICATION_FAILURE, std::move(message));
    count_ = 0;
    first_.clear();
}

void dxf_report_not_closed(Document& document, ReaderDiagnostics* diagnostics, const DxfLocation& location,
                           std::string_view what, std::string_view closer, std::string_view end,
                           std::string_view code) {
    std::string message = dxf_name_text(what) + " not closed by " + std::string(closer) +
                          ": it ends at the " + std::string(end) + " at " + dxf_location_text(location);
    if (diagnostics) push_diagnostic(*diagnostics, diagnostic_at_reader_location(location, code, 3, message));
    push_notification(document.notifications, NOTIFICATION_FAILURE, std::move(message));
}

Result<void> dxf_drop_damaged_record(DxfPairReader& reader, Document& document,
                                     ReaderDiagnostics* diagnostics, bool lenient, std::string_view kind,
                                     const ReadError& error, DxfResume resume) {
    if (!lenient) return error;
    // Built before the resync below, while the reader's location still points at the damage.
    std::string message = "Damaged " + std::string(kind.substr(0, KIND_LIMIT)) + " record dropped at " +
                          dxf_location_text(reader.location_ref()) + ": " + display_read_error(error);
    if (diagnostics) {
        push_diagnostic(*diagnostics,
                        diagnostic_at_reader_location(reader.location_ref(), "record-dropped", 3, message));
    }
    push_notification(document.notifications, NOTIFICATION_FAILURE, std::move(message));
    for (;;) {
        auto next = reader.resync_to_record(resume == DxfResume::Variable);
        // The search reads whole lines or whole pairs, so it cannot fail but at the end, or where
        // the file itself can no longer be read: every later read would fail again at the same
        // place and the caller's loop would never end, so that failure ends the section.
        if ((!next || !next->has_value()) && reader.source_failed()) return error;
        // Plain end of data counts as success; the caller's next read then finds the end.
        if (!next || !next->has_value()) return {};
        DxfPair& pair = **next;
        // After a damaged POLYLINE followed by VERTEX, VERTEX, SEQEND and LINE, the loop passes
        // three records and gives back LINE.
        if (resume == DxfResume::Entity && pair.code == 0 && belongs_to_dropped_entity(pair)) continue;
        reader.push_back(std::move(pair));
        return {};
    }
}

}  // namespace cad
