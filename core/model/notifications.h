#pragma once
// What the drawing readers note while they read: a bounded list of short notifications with
// counters of what did not fit, and a bounded list of positioned, coded reader diagnostics.
// A failure that a reader survives goes into both: its message as a notification of kind
// NOTIFICATION_FAILURE, and a diagnostic with code, severity and position.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dxf_location.h"
#include "core/model/handle.h"

namespace cad {

// Messages longer than this many characters (Unicode scalar values) are cut to it and marked.
inline constexpr std::size_t MESSAGE_CHARACTER_LIMIT = 2000;
// What follows a cut message: U+2026, a space and "[message truncated]".
inline constexpr std::string_view MESSAGE_TRUNCATION_MARK = "\xE2\x80\xA6 [message truncated]";

// Cuts `message` to its first MESSAGE_CHARACTER_LIMIT characters and appends the truncation
// mark when it has more. A byte that does not begin a valid UTF-8 sequence counts as one
// character; a cut never falls inside a valid sequence.
void cut_message(std::string& message);

// Kinds of notification the readers use.
inline constexpr std::uint8_t NOTIFICATION_UNSUPPORTED = 0;  // an input item kept as unknown
inline constexpr std::uint8_t NOTIFICATION_INFO = 2;         // an informational line
inline constexpr std::uint8_t NOTIFICATION_FAILURE = 3;      // a failure that reading survived

struct Notification {
    std::string message;
    std::uint8_t kind = 0;

    friend bool operator==(const Notification&, const Notification&) = default;
};

inline constexpr std::size_t NOTIFICATION_LIMIT = 1000;

struct NotificationList {
    std::vector<Notification> entries;  // at most NOTIFICATION_LIMIT
    // Notifications that arrived while the list was full; saturating.
    std::uint64_t dropped = 0;
    // Those dropped notifications that had kind NOTIFICATION_FAILURE; saturating.
    std::uint64_t dropped_failures = 0;
};

// Appends a notification with the message cut to the character limit, or, when the list is full,
// counts it as dropped and discards the message.
void push_notification(NotificationList& list, std::uint8_t kind, std::string message);
// The same for a notification the caller has built.
void push_notification(NotificationList& list, Notification notification);
// A failure told by a count: "N" followed by `what` (which starts with its space), when `count` is
// not 0.
void push_count_failure(NotificationList& list, std::uint64_t count, std::string_view what);
// Pushes the notifications of `piece` (a list filled apart, e.g. by one job of a pool) onto `list`
// as if they had been pushed there one by one, and empties `piece`: what `piece` dropped when full,
// `list` would have dropped too.
void append_notifications(NotificationList& list, NotificationList&& piece);

// What a diagnostic's `byte_offset` counts from.
inline constexpr std::string_view OFFSET_BASIS_FILE_BYTE = "file-byte";
inline constexpr std::string_view OFFSET_BASIS_OBJECT_SECTION_BYTE = "object-section-byte";

struct ReaderDiagnostic {
    std::optional<std::uint64_t> byte_offset;  // counted as `offset_basis` says
    std::optional<std::uint64_t> line;         // line number in a text DXF file
    std::optional<Handle> handle;              // handle of the record concerned
    std::string code;                          // kebab-case, e.g. "record-decode-failed"
    std::string message;                       // at most the character limit plus the mark
    std::optional<std::string> section;        // e.g. "AcDb:Classes"
    std::optional<std::string> offset_basis;   // OFFSET_BASIS_FILE_BYTE or ..._OBJECT_SECTION_BYTE
    std::optional<std::string> record_type;    // DXF record name or DWG record type
    std::uint8_t severity = 0;

    friend bool operator==(const ReaderDiagnostic&, const ReaderDiagnostic&) = default;
};

inline constexpr std::size_t DIAGNOSTIC_LIMIT = 1000;
inline constexpr std::string_view DIAGNOSTIC_LIMIT_CODE = "diagnostic-limit-reached";
inline constexpr std::string_view DIAGNOSTIC_LIMIT_MESSAGE =
    "Additional reader diagnostics were omitted after the safety limit";
inline constexpr std::uint8_t DIAGNOSTIC_LIMIT_SEVERITY = 5;

struct ReaderDiagnostics {
    // At most DIAGNOSTIC_LIMIT entries; when full, the last one is the limit entry.
    std::vector<ReaderDiagnostic> entries;
};

// A diagnostic with the code, the message cut to the character limit, the severity and no
// position.
ReaderDiagnostic new_diagnostic(std::string_view code, std::uint8_t severity, std::string message);

// Appends `diagnostic` while fewer than DIAGNOSTIC_LIMIT - 1 entries are held; the push that
// finds DIAGNOSTIC_LIMIT - 1 entries appends the limit entry instead, and later pushes are
// discarded.
void push_diagnostic(ReaderDiagnostics& diagnostics, ReaderDiagnostic diagnostic);

// A diagnostic positioned at a DXF pair reader's location: byte offset (from the start of the
// file), line, record handle and record type. It is not pushed.
ReaderDiagnostic diagnostic_at_reader_location(const DxfLocation& location, std::string_view code,
                                               std::uint8_t severity, std::string message);

}  // namespace cad
