#include "core/dxf/record_recovery.h"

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

Result<void> dxf_drop_damaged_record(DxfPairReader& reader, Document& document,
                                     ReaderDiagnostics* diagnostics, bool lenient, std::string_view kind,
                                     const ReadError& error, DxfResume resume) {
    if (!lenient) return error;
    std::string message = "Damaged " + std::string(kind.substr(0, KIND_LIMIT)) + " record dropped at " +
                          dxf_location_text(reader.location_ref()) + ": " + display_read_error(error);
    if (diagnostics) {
        push_diagnostic(*diagnostics,
                        diagnostic_at_reader_location(reader.location_ref(), "record-dropped", 3, message));
    }
    push_notification(document.notifications, NOTIFICATION_FAILURE, std::move(message));
    for (;;) {
        auto next = reader.resync_to_record(resume == DxfResume::Variable);
        // The search reads whole lines or whole pairs, so it cannot fail but at the end.
        if (!next || !next->has_value()) return {};
        DxfPair& pair = **next;
        if (resume == DxfResume::Entity && pair.code == 0 && belongs_to_dropped_entity(pair)) continue;
        reader.push_back(std::move(pair));
        return {};
    }
}

}  // namespace cad
