/*
 * Checks the rules that bound what a notification list and a reader's diagnostic list can hold.
 * Message text is cut after 2000 characters, whether it arrives through cut_message, a push or a
 * diagnostic builder. Both lists stop at 1000 entries but overflow differently: notifications that
 * do not fit are counted in two saturating counters, while a diagnostic list gives its last slot
 * to a fixed limit entry. Appending a separately filled list must equal pushing everything in
 * turn. Expected texts are spelled out from repeat and MARK, so they do not depend on the code
 * being tested.
 */
#include "core/model/notifications.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace cad {
namespace {

// The count is in units, not bytes: repeat(CJK, 2000) yields 2000 characters in 6000 bytes.
std::string repeat(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

// The ellipsis takes three bytes and the ASCII rest twenty, 23 in all. The mark is added after the
// 2000 kept characters, so a cut message is longer than the limit.
const std::string MARK = "\xE2\x80\xA6 [message truncated]";
const std::string CJK = "\xE4\xB8\xAD";        // U+4E2D, three bytes
const std::string EMOJI = "\xF0\x9F\x98\x80";  // U+1F600, four bytes

struct CutCase {
    const char* name;
    std::string message;
    std::string expected;
};

TEST(NotificationsTest, CutsMessagesAfterTwoThousandCharacters) {
    // The limit counts characters, so 2000 CJK characters survive at 6000 bytes. A byte that
    // belongs to no complete UTF-8 sequence counts as one character: 1998 letters plus the stray
    // E4 and B8 make 2000, and the following z is what gets cut. A real U+FFFD in the text also
    // counts once, not three times.
    const std::vector<CutCase> cases = {
        {"empty", "", ""},
        {"2000 ASCII kept", repeat("a", 2000), repeat("a", 2000)},
        {"2001 ASCII cut", repeat("a", 2001), repeat("a", 2000) + MARK},
        {"5000 ASCII cut", repeat("b", 5000), repeat("b", 2000) + MARK},
        {"1500 CJK kept (4500 bytes)", repeat(CJK, 1500), repeat(CJK, 1500)},
        {"2000 CJK kept", repeat(CJK, 2000), repeat(CJK, 2000)},
        {"2001 CJK cut", repeat(CJK, 2001), repeat(CJK, 2000) + MARK},
        {"2001 four-byte cut", repeat(EMOJI, 2001), repeat(EMOJI, 2000) + MARK},
        {"cut after a whole sequence", repeat("a", 1999) + EMOJI + "z", repeat("a", 1999) + EMOJI + MARK},
        {"mixed widths kept", repeat("a", 1000) + repeat(CJK, 999) + EMOJI,
         repeat("a", 1000) + repeat(CJK, 999) + EMOJI},
        {"invalid bytes count one each", repeat("\xFF", 2001), repeat("\xFF", 2000) + MARK},
        {"invalid bytes kept", repeat("\xFF", 2000), repeat("\xFF", 2000)},
        {"truncated sequence counts per byte", repeat("a", 1998) + "\xE4\xB8" + "z",
         repeat("a", 1998) + "\xE4\xB8" + MARK},
        {"a literal U+FFFD is one character", repeat("\xEF\xBF\xBD", 2001),
         repeat("\xEF\xBF\xBD", 2000) + MARK},
    };
    for (const CutCase& c : cases) {
        // cut_message edits its argument in place, so each row is copied first.
        std::string message = c.message;
        cut_message(message);
        EXPECT_EQ(message, c.expected) << c.name;
    }
    std::string cut = repeat("a", 2001);
    cut_message(cut);
    // Sizes written as plain numbers also catch a mistake in MARK itself, which the table above
    // would share with its expected texts.
    EXPECT_EQ(cut.size(), 2000u + 23u);
}

TEST(NotificationsTest, PushCutsTheMessageAndKeepsTheKind) {
    NotificationList list;
    push_notification(list, NOTIFICATION_UNSUPPORTED, "Object not supported, read as Unknown: FOO");
    push_notification(list, NOTIFICATION_FAILURE, repeat("x", 2001));
    push_notification(list, Notification{"taken", NOTIFICATION_INFO});
    ASSERT_EQ(list.entries.size(), 3u);
    // The kinds are compared with literal 0, 3 and 2 rather than the constants, so renumbering a
    // constant fails here.
    EXPECT_EQ(list.entries[0], (Notification{"Object not supported, read as Unknown: FOO", 0}));
    EXPECT_EQ(list.entries[1], (Notification{repeat("x", 2000) + MARK, 3}));
    EXPECT_EQ(list.entries[2], (Notification{"taken", 2}));
    EXPECT_EQ(list.dropped, 0u);
    EXPECT_EQ(list.dropped_failures, 0u);
}

TEST(NotificationsTest, FullListCountsWhatItDrops) {
    NotificationList list;
    for (int i = 0; i < 999; ++i)
        push_notification(list, NOTIFICATION_INFO, "n" + std::to_string(i));
    // With 999 entries present this one takes the last free slot, so nothing has been dropped yet.
    push_notification(list, NOTIFICATION_FAILURE, "the 1000th");
    ASSERT_EQ(list.entries.size(), 1000u);
    EXPECT_EQ(list.entries.back(), (Notification{"the 1000th", 3}));

    struct Step {
        std::uint8_t kind;
        std::uint64_t dropped;
        std::uint64_t dropped_failures;
    };
    // Each step is a kind followed by both totals after its push. Dropped counts every kind,
    // failures included, so after kinds 3, 2, 0, 3 it stands at 4 while dropped_failures stands at
    // 2.
    const std::vector<Step> steps = {{3, 1, 1}, {2, 2, 1}, {0, 3, 1}, {3, 4, 2}};
    for (const Step& step : steps) {
        push_notification(list, step.kind, "late");
        EXPECT_EQ(list.entries.size(), 1000u);
        EXPECT_EQ(list.dropped, step.dropped);
        EXPECT_EQ(list.dropped_failures, step.dropped_failures);
    }
    EXPECT_EQ(list.entries.back().message, "the 1000th");
}

TEST(NotificationsTest, DropCountersSaturate) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    NotificationList list;
    // Resizing fills the list without pushing, which leaves the counters free to be set by hand.
    list.entries.resize(NOTIFICATION_LIMIT);
    // One below the maximum: the first drop reaches MAX, and the next must stay there, where plain
    // unsigned addition would wrap to 0.
    list.dropped = MAX - 1;
    list.dropped_failures = MAX - 1;
    push_notification(list, NOTIFICATION_FAILURE, "a");
    EXPECT_EQ(list.dropped, MAX);
    EXPECT_EQ(list.dropped_failures, MAX);
    push_notification(list, NOTIFICATION_FAILURE, "b");
    push_notification(list, NOTIFICATION_INFO, "c");
    EXPECT_EQ(list.dropped, MAX);
    EXPECT_EQ(list.dropped_failures, MAX);
}

// A run of notifications cut into two pieces, the second filled apart and appended, gives the list
// the whole run gives when pushed one by one: entries, order and drop counts.
TEST(NotificationsTest, AppendedPieceIsAsIfPushedInTurn) {
    struct Case {
        std::size_t total;
        std::size_t cut;
    };
    // The cuts cover an empty side, a piece that fits and overflow on either side. For 1500 cut at
    // 200, the piece keeps 1000 of its 1300 and drops 300; 800 of those fit after the first 200,
    // so 200 more are dropped and the total is 500, as in the whole run.
    const Case cases[] = {{10, 0}, {10, 10}, {10, 4}, {1500, 200}, {1500, 999}, {1500, 1000}, {2500, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " cut at " << c.cut);
        const auto kind = [](std::size_t i) { return i % 3 == 0 ? NOTIFICATION_FAILURE : NOTIFICATION_INFO; };
        NotificationList whole;
        NotificationList first;
        NotificationList piece;
        for (std::size_t i = 0; i < c.total; ++i) {
            push_notification(whole, kind(i), "n" + std::to_string(i));
            push_notification(i < c.cut ? first : piece, kind(i), "n" + std::to_string(i));
        }
        append_notifications(first, std::move(piece));
        EXPECT_EQ(first.entries, whole.entries);
        EXPECT_EQ(first.dropped, whole.dropped);
        EXPECT_EQ(first.dropped_failures, whole.dropped_failures);
        // Appending must leave the source list empty with its drop count at zero, so the same
        // drops cannot be counted again from it.
        EXPECT_TRUE(piece.entries.empty());
        EXPECT_EQ(piece.dropped, 0u);
    }
    // Drop counts saturate.
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    NotificationList full;
    full.entries.resize(NOTIFICATION_LIMIT);
    full.dropped = MAX - 1;
    NotificationList more;
    // The piece has drop counts but no entries, so only the adding of counters is at work. Each
    // saturates by itself: MAX - 1 plus 5 stops at MAX, while 0 plus 5 is plain 5.
    more.dropped = 5;
    more.dropped_failures = 5;
    append_notifications(full, std::move(more));
    EXPECT_EQ(full.dropped, MAX);
    EXPECT_EQ(full.dropped_failures, 5u);
}

TEST(DiagnosticsTest, NewDiagnosticHasNoPosition) {
    const ReaderDiagnostic d = new_diagnostic("record-decode-failed", 6, repeat(CJK, 2001));
    EXPECT_EQ(d.code, "record-decode-failed");
    EXPECT_EQ(d.severity, 6);
    EXPECT_EQ(d.message, repeat(CJK, 2000) + MARK);
    // These are optionals, so the test is for presence: a stored 0 would fail it too.
    EXPECT_FALSE(d.byte_offset || d.line || d.handle || d.section || d.offset_basis || d.record_type);
}

ReaderDiagnostic numbered(int i) {
    return new_diagnostic("stream-ended-early", 0, "d" + std::to_string(i));
}

TEST(DiagnosticsTest, LimitEntryReplacesThe1000thDiagnostic) {
    ReaderDiagnostics diagnostics;
    for (int i = 0; i < 998; ++i)
        push_diagnostic(diagnostics, numbered(i));
    ASSERT_EQ(diagnostics.entries.size(), 998u);

    push_diagnostic(diagnostics, numbered(998));
    ASSERT_EQ(diagnostics.entries.size(), 999u);
    EXPECT_EQ(diagnostics.entries.back(), numbered(998));

    // The 1000th diagnostic carries a position to show that none of it leaks into the limit entry
    // that takes its place.
    ReaderDiagnostic positioned = numbered(999);
    positioned.byte_offset = 12;
    positioned.section = "AcDb:Classes";
    push_diagnostic(diagnostics, positioned);
    ASSERT_EQ(diagnostics.entries.size(), 1000u);
    ReaderDiagnostic limit;
    limit.code = "diagnostic-limit-reached";
    limit.message = "Additional reader diagnostics were omitted after the safety limit";
    limit.severity = 5;
    EXPECT_EQ(diagnostics.entries.back(), limit);

    for (int i = 0; i < 3; ++i)
        push_diagnostic(diagnostics, numbered(1000 + i));
    ASSERT_EQ(diagnostics.entries.size(), 1000u);
    EXPECT_EQ(diagnostics.entries.back(), limit);
    // Only the last slot is given up; the 999th diagnostic stays as it was pushed.
    EXPECT_EQ(diagnostics.entries[998], numbered(998));
}

TEST(DiagnosticsTest, ReaderLocationGivesThePosition) {
    struct Case {
        const char* name;
        DxfLocation location;
    };
    // The zero offset must come through as a present value, distinct from the absent one in the
    // empty location.
    const std::vector<Case> cases = {
        {"full", DxfLocation{12, 3, 0x2F, "LINE"}},
        {"empty", DxfLocation{}},
        {"no handle", DxfLocation{std::uint64_t{0}, 1, std::nullopt, "SECTION"}},
    };
    for (const Case& c : cases) {
        const ReaderDiagnostic d =
            diagnostic_at_reader_location(c.location, "record-decode-failed", 6, "bad value");
        EXPECT_EQ(d.code, "record-decode-failed") << c.name;
        EXPECT_EQ(d.message, "bad value") << c.name;
        EXPECT_EQ(d.severity, 6) << c.name;
        EXPECT_EQ(d.byte_offset, c.location.byte_offset) << c.name;
        EXPECT_EQ(d.line, c.location.line) << c.name;
        EXPECT_EQ(d.handle, c.location.handle) << c.name;
        EXPECT_EQ(d.record_type, c.location.record_type) << c.name;
        // The basis is set even when the location has no offset, whereas the section is left unset
        // in each case.
        EXPECT_EQ(d.offset_basis, std::optional<std::string>("file-byte")) << c.name;
        EXPECT_EQ(d.section, std::nullopt) << c.name;
    }
    const ReaderDiagnostic cut =
        diagnostic_at_reader_location(DxfLocation{}, "record-decode-failed", 0, repeat("a", 2001));
    EXPECT_EQ(cut.message, repeat("a", 2000) + MARK);
}

}  // namespace
}  // namespace cad
