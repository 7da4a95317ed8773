/*
 * Decides whether an entity name without a reader is merely unsupported or damaged, and words the
 * messages for both. The check comes when the name pair is read, but a damaged name is reported
 * only after its record, since the report needs the handle and the outcome. The caller carries the
 * returned location from the first step to the second. Loosely matched sub-record names go through
 * the same test and end in the same report.
 */
#include "core/dxf/entities/unknown_entity_note.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/dxf/entities/unknown_entity_reader.h"
#include "core/dxf/record_recovery.h"
#include "core/model/classes.h"
#include "core/model/entity.h"
#include "core/model/handle_text.h"

namespace cad {

namespace {

// The bytes that record names are written with.
bool is_record_name_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '*' || c == '-';
}

// At most this many bytes of a damaged name go into a message.
constexpr std::size_t DAMAGED_NAME_SHOWN = 64;

// The name with every byte outside printable ASCII written as \xHH.
std::string escaped_name(std::string_view name) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // The limit counts bytes of the name, not of the output: 64 bytes that all need escaping give
    // 256 characters before the dots.
    for (const char c : name.substr(0, DAMAGED_NAME_SHOWN)) {
        // Where char is signed, a byte such as 0xE9 would be negative and index outside HEX. As
        // unsigned it gives 14 and 9, written \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0F]);
        }
    }
    if (name.size() > DAMAGED_NAME_SHOWN) out += "...";
    return out;
}

}  // namespace

bool dxf_entity_name_is_damaged(const Document& document, std::string_view name) {
    // An empty name passes this test as well and so counts as undamaged.
    if (std::all_of(name.begin(), name.end(), is_record_name_byte)) return false;
    if (dxf_is_addon_entity_name(name)) return false;
    const ClassRecord* declared = find_class(document.classes, name);
    // Finding a class is not enough: its name must also equal this one byte for byte, or the name
    // still counts as damaged.
    return !declared || declared->dxf_name != name;
}

std::optional<DxfLocation> dxf_note_unknown_entity(const DxfPairReader& reader, Document& document,
                                                   std::string_view name) {
    // The place is taken now, while the reader still stands at the name pair.
    if (dxf_entity_name_is_damaged(document, name)) return reader.location_ref();
    push_notification(document.notifications, NOTIFICATION_UNSUPPORTED,
                      "Entity not supported, read as UnknownEntity: " + std::string(name));
    return std::nullopt;
}

namespace {

// The report of a damaged name read from `at`; `outcome` says what became of its record.
void report_damaged_name(Document& document, ReaderDiagnostics* diagnostics, const DxfLocation& at,
                         std::string_view name, Handle handle, std::string_view outcome) {
    std::string message = "Damaged entity name '" + escaped_name(name) + "' at " + dxf_location_text(at);
    if (handle != 0) message += " (handle " + handle_hex_text(handle) + ")";
    message += ": ";
    message += outcome;
    if (diagnostics) {
        // The diagnostic is built before the notification because the notification moves the
        // message away.
        ReaderDiagnostic diagnostic = diagnostic_at_reader_location(at, "entity-name-damaged", 3, message);
        if (handle != 0) diagnostic.handle = handle;
        push_diagnostic(*diagnostics, std::move(diagnostic));
    }
    push_notification(document.notifications, NOTIFICATION_FAILURE, std::move(message));
}

}  // namespace

void dxf_report_damaged_entity_name(Document& document, ReaderDiagnostics* diagnostics, const DxfLocation& at,
                                    std::string_view name, const DxfEntityRead& read) {
    // Zero stands for no handle, and the report then leaves the handle out of both message and
    // diagnostic.
    const Handle handle = read.entity ? entity_common_of(*read.entity).handle : 0;
    report_damaged_name(document, diagnostics, at, name, handle,
                        read.entity ? "kept as an unknown entity" : "the record is lost");
}

void dxf_report_loose_record_names(DxfPairReader& reader, Document& document,
                                   ReaderDiagnostics* diagnostics) {
    if (!reader.has_loose_record_names()) return;
    for (const DxfLooseRecordName& loose : reader.take_loose_record_names()) {
        if (!dxf_entity_name_is_damaged(document, loose.name)) continue;
        report_damaged_name(document, diagnostics, loose.at, loose.name, loose.handle,
                            "read as " + std::string(loose.read_as));
    }
}

}  // namespace cad
