/*
 * Keeps what a reader reports within fixed bounds, so that a damaged drawing cannot fill memory
 * with messages. Every notification goes through the first push_notification overload, which cuts
 * and stores it or only counts it, and append_notifications replays a separately filled list
 * through the same path. Diagnostics keep no counter: a final limit entry marks the omission.
 */
#include "core/model/notifications.h"

#include <limits>
#include <utility>

#include "core/platform/utf8.h"

namespace cad {

namespace {

constexpr std::string_view UTF8_REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

void saturating_increment(std::uint64_t& counter) {
    if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

// Advances `pos` past one character: a valid UTF-8 sequence, or a single byte that does not
// begin one.
void skip_character(std::string_view text, std::size_t& pos) {
    // The decoder reports a bad byte as the replacement character, which a text may also contain
    // for real. Comparing the consumed bytes tells them apart: a genuine EF BF BD advances three
    // bytes, a stray FF just one.
    const std::size_t start = pos;
    const char32_t cp = platform::utf8_next(text, pos);
    if (cp == platform::REPLACEMENT_CHARACTER &&
        text.substr(start, pos - start) != UTF8_REPLACEMENT_CHARACTER)
        pos = start + 1;
}

}  // namespace

void cut_message(std::string& message) {
    // Every character takes at least one byte.
    if (message.size() <= MESSAGE_CHARACTER_LIMIT) return;
    std::size_t pos = 0;
    std::size_t characters = 0;
    while (pos < message.size() && characters < MESSAGE_CHARACTER_LIMIT) {
        skip_character(message, pos);
        ++characters;
    }
    // Many bytes need not mean many characters: 1500 two-byte characters fill 3000 bytes, pass the
    // size test above, and end here unchanged.
    if (pos == message.size()) return;
    // The mark comes on top of the limit. Cutting such a result again yields the same text, so
    // append_notifications can push messages that were already cut.
    message.resize(pos);
    message += MESSAGE_TRUNCATION_MARK;
}

void push_notification(NotificationList& list, std::uint8_t kind, std::string message) {
    if (list.entries.size() >= NOTIFICATION_LIMIT) {
        saturating_increment(list.dropped);
        if (kind == NOTIFICATION_FAILURE) saturating_increment(list.dropped_failures);
        return;
    }
    cut_message(message);
    list.entries.push_back(Notification{std::move(message), kind});
}

void push_notification(NotificationList& list, Notification notification) {
    push_notification(list, notification.kind, std::move(notification.message));
}

void push_count_failure(NotificationList& list, std::uint64_t count, std::string_view what) {
    if (count == 0) return;
    push_notification(list, NOTIFICATION_FAILURE, std::to_string(count).append(what));
}

void append_notifications(NotificationList& list, NotificationList&& piece) {
    for (Notification& entry : piece.entries)
        push_notification(list, std::move(entry));
    // Compares before adding, because an unsigned sum would wrap to a small number.
    const auto add = [](std::uint64_t a, std::uint64_t b) {
        return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                                 : a + b;
    };
    // Added to what the loop above has just dropped. With 990 entries in `list`, and 1000 entries
    // plus 5 drops in `piece`, 10 are stored and the counter grows by 990 + 5.
    list.dropped = add(list.dropped, piece.dropped);
    list.dropped_failures = add(list.dropped_failures, piece.dropped_failures);
    piece = NotificationList{};
}

ReaderDiagnostic new_diagnostic(std::string_view code, std::uint8_t severity, std::string message) {
    ReaderDiagnostic diagnostic;
    diagnostic.code = std::string(code);
    cut_message(message);
    diagnostic.message = std::move(message);
    diagnostic.severity = severity;
    return diagnostic;
}

void push_diagnostic(ReaderDiagnostics& diagnostics, ReaderDiagnostic diagnostic) {
    const std::size_t count = diagnostics.entries.size();
    if (count + 1 < DIAGNOSTIC_LIMIT) {
        diagnostics.entries.push_back(std::move(diagnostic));
    } else if (count + 1 == DIAGNOSTIC_LIMIT) {
        diagnostics.entries.push_back(new_diagnostic(DIAGNOSTIC_LIMIT_CODE, DIAGNOSTIC_LIMIT_SEVERITY,
                                                     std::string(DIAGNOSTIC_LIMIT_MESSAGE)));
    }
}

ReaderDiagnostic diagnostic_at_reader_location(const DxfLocation& location, std::string_view code,
                                               std::uint8_t severity, std::string message) {
    ReaderDiagnostic diagnostic = new_diagnostic(code, severity, std::move(message));
    diagnostic.byte_offset = location.byte_offset;
    diagnostic.line = location.line;
    diagnostic.handle = location.handle;
    diagnostic.record_type = location.record_type;
    // new_diagnostic leaves the basis unset, so it is set together with the offset it explains.
    diagnostic.offset_basis = std::string(OFFSET_BASIS_FILE_BYTE);
    return diagnostic;
}

}  // namespace cad
