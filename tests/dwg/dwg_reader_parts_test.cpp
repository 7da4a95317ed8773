// The readers the driver runs after the objects: preview image, summary information, data
// storage blobs, and the load summary with the merge of notification lists.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/dwg/data_storage.h"
#include "core/dwg/load_diagnostics.h"
#include "core/dwg/summary.h"
#include "core/dwg/thumbnail.h"
#include "core/model/entity.h"
#include "tests/support/dwg_container_builder.h"

namespace cad {
namespace {

using namespace cad::test;

// --- Preview -------------------------------------------------------------------------------

TEST(DwgPreview, PicksTheFirstUsableEntry) {
    // The images differ in length and filler, so the comparison also shows which entry was taken.
    const Bytes png = concat({{0x89, 'P', 'N', 'G'}, Bytes(20, 7)});
    const Bytes bmp = concat({{0x28, 0, 0, 0}, Bytes(30, 3)});
    const Bytes wmf = Bytes(12, 9);
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint8_t, Bytes>> images;
        std::optional<DwgPreviewImage> expected;
    };
    // The entry code sets the kind: 6 gives PNG, 2 gives BMP and 3 gives WMF. Codes 1 and 5 are
    // passed over even when they carry the bytes of a usable image. Among usable entries the
    // earlier one wins, so a BMP ahead of a PNG is returned.
    const std::vector<Case> cases = {
        {"header entry then PNG",
         {{1, Bytes(80, 0)}, {6, png}},
         DwgPreviewImage{png, DwgPreviewImageKind::Png}},
        {"BMP first", {{2, bmp}, {6, png}}, DwgPreviewImage{bmp, DwgPreviewImageKind::Bmp}},
        {"WMF", {{3, wmf}}, DwgPreviewImage{wmf, DwgPreviewImageKind::Wmf}},
        {"unknown codes only", {{1, bmp}, {5, png}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The padding puts the block at the address handed to preview_block(). Both must agree,
        // because the entries state their starts from the beginning of the file, not of the block.
        Bytes file(0x200, 0);
        const Bytes block = preview_block(0x200, c.images);
        file.insert(file.end(), block.begin(), block.end());
        EXPECT_EQ(dwg_read_preview_at(file, 0x200), c.expected);
    }
}

TEST(DwgPreview, RefusesBadBlocks) {
    const Bytes png = Bytes(24, 5);
    Bytes file(0x100, 0);
    const Bytes block = preview_block(0x100, {{6, png}});
    file.insert(file.end(), block.begin(), block.end());
    struct Case {
        const char* name;
        // Signed, so that a negative address can be passed in as well.
        std::int32_t address;
        // A plain function pointer is enough because the lambdas below capture nothing; what they
        // need arrives as the file to change.
        void (*damage)(Bytes&);
    };
    // With the block at 0x100, the sentinel starts at 0x100, the overall size lies 16 bytes
    // further, the entry count at 20, and the first entry's start at 22 and its size at 26. The
    // large values aim at sums that wrap: a start of 0xFFFFFFF0 plus the 24 image bytes would be 8
    // in 32-bit arithmetic.
    const std::vector<Case> cases = {
        {"address 0", 0, [](Bytes&) {}},
        {"negative address", -5, [](Bytes&) {}},
        {"address past the end", 0x7FFFFFFF, [](Bytes&) {}},
        {"wrong sentinel", 0x100, [](Bytes& f) { f[0x100] ^= 1; }},
        {"overall size 0x4000000", 0x100, [](Bytes& f) { put_le32(f, 0x110, 0x4000000); }},
        {"overall size 0xFFFFFFFF", 0x100, [](Bytes& f) { put_le32(f, 0x110, 0xFFFFFFFF); }},
        {"overall size 0", 0x100, [](Bytes& f) { put_le32(f, 0x110, 0); }},
        {"block past the end", 0x100, [](Bytes& f) { f.resize(f.size() - 1); }},
        {"entry before the block", 0x100, [](Bytes& f) { put_le32(f, 0x100 + 22, 0x10); }},
        {"entry start near 0xFFFFFFFF", 0x100, [](Bytes& f) { put_le32(f, 0x100 + 22, 0xFFFFFFF0); }},
        {"entry size near 0xFFFFFFFF", 0x100, [](Bytes& f) { put_le32(f, 0x100 + 26, 0xFFFFFFFF); }},
        {"entry size 0", 0x100, [](Bytes& f) { put_le32(f, 0x100 + 26, 0); }},
    };
    // The undamaged block has to be accepted first; otherwise the refusals below could come from a
    // fault in the test data.
    ASSERT_TRUE(dwg_read_preview_at(file, 0x100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so the effects do not add up.
        Bytes damaged = file;
        c.damage(damaged);
        EXPECT_FALSE(dwg_read_preview_at(damaged, c.address));
    }
    // More entries stated than fit: those that fit are examined.
    Bytes many = file;
    // The entry count is a single byte; 200 entries could not fit in this small block.
    many[0x100 + 20] = 200;
    EXPECT_EQ(dwg_read_preview_at(many, 0x100), (DwgPreviewImage{png, DwgPreviewImageKind::Png}));
    // A skipped entry before the block, then a usable one.
    Bytes two(0x100, 0);
    const Bytes wmf(10, 4);
    const Bytes block2 = preview_block(0x100, {{2, Bytes(8, 1)}, {3, wmf}});
    two.insert(two.end(), block2.begin(), block2.end());
    // Moves the first entry's start to 0x20, ahead of the block at 0x100. As the sole entry this
    // leads to a refusal; here the reader has to go on to the second entry and return the WMF.
    put_le32(two, 0x100 + 22, 0x20);
    EXPECT_EQ(dwg_read_preview_at(two, 0x100), (DwgPreviewImage{wmf, DwgPreviewImageKind::Wmf}));
}

// --- Summary -------------------------------------------------------------------------------

Bytes text8(std::string_view s) {
    // A text is a 16-bit length, low byte first, then the bytes with no terminator: "Title"
    // becomes 05 00 and five bytes. Texts must stay below 65536 bytes, as higher bits of the
    // length are cut off.
    Bytes out(2 + s.size());
    out[0] = static_cast<std::uint8_t>(s.size());
    out[1] = static_cast<std::uint8_t>(s.size() >> 8);
    for (std::size_t i = 0; i < s.size(); ++i)
        out[2 + i] = static_cast<std::uint8_t>(s[i]);
    return out;
}

Bytes text16(std::u16string_view s) {
    // The length counts UTF-16 units, not bytes: 7 units give 07 00 followed by 14 bytes.
    Bytes out = {static_cast<std::uint8_t>(s.size()), static_cast<std::uint8_t>(s.size() >> 8)};
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

TEST(DwgSummary, ReadsTextsAndProperties) {
    // The eight texts are told apart by position alone: title first, author third, last saved by
    // sixth, hyperlink base eighth. The empty ones must stay in the list to keep the others in
    // place.
    Bytes eight;
    for (std::string_view s : {"Title", "", "Author", "", "", "me", "", "http://x\0\0"})
        eight = concat({eight, text8(s)});
    // After the texts come 24 bytes that are skipped, filled with 0xEE so that reading them as a
    // count would show, then the property count of 2. The empty pair is dropped but uses up one of
    // the two, so "x" and "y" are never reached.
    eight = concat({eight,
                    Bytes(24, 0xEE),
                    {2, 0},
                    text8("key"),
                    text8("value"),
                    text8(""),
                    text8(""),
                    text8("x"),
                    text8("y")});
    const auto info = dwg_read_summary_info(eight, false);
    EXPECT_EQ(info.title, "Title");
    EXPECT_EQ(info.author, "Author");
    EXPECT_EQ(info.last_saved_by, "me");
    EXPECT_EQ(info.hyperlink_base, "http://x");
    EXPECT_EQ(info.custom_properties, (std::vector<std::pair<std::string, std::string>>{{"key", "value"}}));

    Bytes wide;
    // The explicit length of 7 keeps the two trailing zero units in the view; without it the text
    // would end at the first zero. The second text begins with a lone high surrogate.
    for (std::u16string_view s : {std::u16string_view(u"T\u00E9tel\0\0", 7), std::u16string_view(u"\xD800x")})
        wide = concat({wide, text16(s)});
    const auto utf16 = dwg_read_summary_info(wide, true);
    EXPECT_EQ(utf16.title, "T\xC3\xA9tel");
    // The lone surrogate becomes U+FFFD, EF BF BD in UTF-8, and the unit after it is kept.
    EXPECT_EQ(utf16.subject, "\xEF\xBF\xBDx");
    // The section ends after two texts, so the third reads as empty and the call still returns
    // what came before.
    EXPECT_EQ(utf16.author, "");
}

TEST(DwgSummary, ShortSectionsAndLimits) {
    {
        SCOPED_TRACE("a UTF-16 text of 3 units with 5 bytes left");
        const Bytes section = {3, 0, 'a', 0, 'b', 0, 'c'};
        std::size_t cursor = 0;
        // Five bytes hold two whole units and half of a third. The whole ones are returned and the
        // odd byte is dropped.
        EXPECT_EQ(dwg_read_summary_text(section, cursor, true), "ab");
        // The cursor moves to the end, past the odd byte too, so the next call finds nothing and
        // returns an empty text.
        EXPECT_EQ(cursor, section.size());
        EXPECT_EQ(dwg_read_summary_text(section, cursor, true), "");
    }
    {
        SCOPED_TRACE("invalid UTF-8 in the 8-bit form");
        const Bytes section = {2, 0, 0xC3, 0x28};
        std::size_t cursor = 0;
        // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one. The first byte alone is
        // replaced and the second survives as "(".
        EXPECT_EQ(dwg_read_summary_text(section, cursor, false), "\xEF\xBF\xBD(");
    }
    {
        SCOPED_TRACE("300 properties are cut to 256");
        Bytes section;
        for (int i = 0; i < 8; ++i)
            section = concat({section, text8("")});
        // The count is stored low byte first: 2C 01 is 0x012C = 300.
        section = concat({section, Bytes(24, 0), {0x2C, 0x01}});
        // All 300 pairs are really present, so the cut to 256 comes from the limit and not from
        // running out of data.
        for (int i = 0; i < 300; ++i)
            section = concat({section, text8("n"), text8("v")});
        EXPECT_EQ(dwg_read_summary_info(section, false).custom_properties.size(), 256u);
    }
    {
        SCOPED_TRACE("20 bytes after the texts: nothing skipped, count from the first 2");
        Bytes section;
        for (int i = 0; i < 8; ++i)
            section = concat({section, text8("")});
        // What follows the texts is 2 + 3 + 3 + 14 = 22 bytes, less than the 24 that are otherwise
        // skipped, so the count of 1 is taken from the very first two.
        section = concat({section, {1, 0}, text8("k"), text8("v"), Bytes(14, 0)});
        const auto info = dwg_read_summary_info(section, false);
        EXPECT_EQ(info.custom_properties, (std::vector<std::pair<std::string, std::string>>{{"k", "v"}}));
    }
    EXPECT_EQ(dwg_read_summary_info({}, true).title, "");
}

// --- Data storage --------------------------------------------------------------------------

const std::string SAB_END(
    "\x0E\x03"
    "End\x0E\x02"
    "of\x0E\x03"
    "ASM\x0D\x04"
    "data",
    20);

// Adds the 20-byte SAB_END by default, so blob("ASM BinaryFile", "aaa") has 14 + 3 + 20 = 37
// bytes. The literals in SAB_END are split because the E of "End" would otherwise be read as
// another digit of the hex escape before it.
Bytes blob(const std::string& header, const std::string& body, const std::string& end = SAB_END) {
    return text_bytes(header + body + end);
}

// A "_data_" segment whose entries point at `regions` (handle, bytes) after the entry table.
Bytes data_segment(const std::vector<std::pair<std::uint32_t, Bytes>>& regions) {
    // The segment header takes 48 bytes: two marker bytes, the name, and zeros up to where the
    // entry table starts.
    Bytes out = concat({{0xAC, 0xD5}, text_bytes("_data_")});
    out.resize(48, 0);
    // Counted from the end of the entry table, not from the segment start. With regions of 37 and
    // 38 bytes the third one gets offset 75.
    std::uint32_t offset = 0;
    for (const auto& [handle, bytes] : regions) {
        const std::size_t at = out.size();
        // Each entry has 20 bytes: its own size at 0, the handle at 8 and the region offset at 16.
        // The resize has to come first because the puts write into existing bytes.
        out.resize(at + 20, 0);
        put_le32(out, at, 20);
        put_le32(out, at + 8, handle);
        put_le32(out, at + 16, offset);
        offset += static_cast<std::uint32_t>(bytes.size());
    }
    for (const auto& region : regions)
        out.insert(out.end(), region.second.begin(), region.second.end());
    // Written last, since the segment's total length is known only once the regions are in.
    put_le64(out, 16, out.size());
    return out;
}

TEST(DwgDataStorage, CutsBlobsAtTheirEndMarker) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t bound;
        // Position and length of the end marker, or nothing when no marker lies within the bound.
        std::optional<std::pair<std::size_t, std::size_t>> expected;
    };
    // The marker that comes first wins: "End-of-ACIS-data" at 2 with 16 characters is returned
    // although a SAB sequence follows. A marker counts only if it ends within the bound: behind
    // "XX" the 20 bytes end at 22, one more than the 21 allowed. The bound of 1000 lies past the
    // data and simply means all of it.
    const std::vector<Case> cases = {
        {"SAB sequence", "ASM BinaryFile..." + SAB_END + "zz", 1000,
         std::pair<std::size_t, std::size_t>{17, 20}},
        {"text marker first", "X End-of-ACIS-data " + SAB_END, 1000,
         std::pair<std::size_t, std::size_t>{2, 16}},
        {"text marker only", "X End-of-ACIS-data", 1000, std::pair<std::size_t, std::size_t>{2, 16}},
        {"marker beyond the bound", "XX" + SAB_END, 21, std::nullopt},
        {"no marker", "ASM BinaryFile", 1000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dwg_cut_acis_blob(text_bytes(c.bytes), 0, c.bound), c.expected);
    }
}

TEST(DwgDataStorage, ScansDataSegments) {
    const Bytes a = blob("ASM BinaryFile", "aaa");
    const Bytes b = blob("ASM BinaryFile", "bbbb");
    const Bytes c = blob("ACIS BinaryFile", "c");
    {
        SCOPED_TRACE("three entries");
        // The zeros in front show that the segment is searched for and that its offsets do not
        // depend on where the section begins.
        const Bytes section =
            concat({Bytes(10, 0), data_segment({{0x10, a}, {0x11, b}, {0x12, c}}), Bytes(5, 0)});
        const auto pairs = dwg_scan_acds_segments(section, {});
        EXPECT_EQ(pairs, (std::vector<DwgBlobPair>{{0x10, a}, {0x11, b}, {0x12, c}}));
    }
    {
        SCOPED_TRACE("a single entry is passed over");
        EXPECT_TRUE(dwg_scan_acds_segments(data_segment({{0x10, a}}), {}).empty());
    }
    {
        SCOPED_TRACE("a region without its end marker gives nothing and is not deferred");
        const Bytes open = text_bytes("ASM BinaryFile no end marker here");
        const Bytes section = concat({b, data_segment({{0x10, open}, {0x11, a}})});
        // Handle 0x10 is wanted and a spare blob lies before the segment, yet it gets none: its
        // region does start with a header, so the entry counts as found but unusable.
        EXPECT_EQ(dwg_scan_acds_segments(section, {0x10}), (std::vector<DwgBlobPair>{{0x11, a}}));
    }
    {
        SCOPED_TRACE("a wanted entry without a header takes the blob before the first segment");
        const Bytes section = concat({b, data_segment({{0x10, Bytes(20, 0)}, {0x11, a}})});
        // The pair for 0x10 comes after 0x11 although its entry is first, because it is settled
        // after the entries have been read.
        EXPECT_EQ(dwg_scan_acds_segments(section, {0x10}), (std::vector<DwgBlobPair>{{0x11, a}, {0x10, b}}));
        // With two blobs ahead of the segment it is not clear which belongs to the one wanted
        // entry, so neither is assigned.
        const Bytes two = concat({b, c, data_segment({{0x10, Bytes(20, 0)}, {0x11, a}})});
        EXPECT_EQ(dwg_scan_acds_segments(two, {0x10}), (std::vector<DwgBlobPair>{{0x11, a}}));
    }
    {
        SCOPED_TRACE("hostile offsets");
        Bytes section = data_segment({{0x10, a}, {0x11, b}});
        // 48 + 16 is the offset field of the first entry. Together with the oversized segment
        // length this tests the bounds checks; the second entry is intact and must still be found.
        put_le32(section, 48 + 16, 0xFFFFFFF0);
        put_le64(section, 16, 0xFFFFFFFFFFFFFFFF);
        EXPECT_EQ(dwg_scan_acds_segments(section, {0x10}), (std::vector<DwgBlobPair>{{0x11, b}}));
    }
    // Returns the complete blobs in the order they lie in the data; the last header has no end
    // marker and is left out.
    EXPECT_EQ(dwg_find_acis_header(concat({Bytes(3, 0), a, b, text_bytes("ASM BinaryFile open")})),
              (std::vector<DwgBlob>{a, b}));
}

TEST(DwgDataStorage, RemovesBlobSegmentHeaders) {
    Bytes segment = concat({{0xAC, 0xD5}, text_bytes("blob01")});
    segment.resize(80, 0);
    put_le32(segment, 12, 1);
    put_le64(segment, 16, 48);
    put_le64(segment, 40, 0x5555555555555555);
    Bytes wrong = segment;
    // The copy differs from `segment` in this one field, 49 in place of 48. That is enough for it
    // to count as ordinary data, so its 80 bytes stay in the result while the matching header is
    // cut out.
    put_le64(wrong, 16, 49);
    const Bytes whole =
        concat({text_bytes("ASM BinaryFile 1"), segment, text_bytes("2"), wrong, text_bytes(SAB_END)});
    AcisBody body;
    dwg_read_acds_segment(body, whole);
    EXPECT_EQ(*body.sab_bytes,
              concat({text_bytes("ASM BinaryFile 1"), text_bytes("2"), wrong, text_bytes(SAB_END)}));
    EXPECT_TRUE(body.is_binary);
    EXPECT_FALSE(body.is_text);
    EXPECT_FALSE(body.sat_text.has_value());
}

TEST(DwgDataStorage, AttachesInDocumentOrderWithoutSegments) {
    Document document = new_document();
    Region region;
    // The line takes no blob and must not use one up: the region is the second entity and still
    // receives the first blob.
    add_entity(document, Entity(Line{}));
    add_entity(document, Entity(region));
    add_entity(document, Entity(Solid3D{}));
    add_entity(document, Entity(Body{}));
    const Bytes a = blob("ASM BinaryFile", "a");
    const Bytes b = blob("ASM BinaryFile", "b");
    NotificationList notes;
    // The bytes hold two blobs and no segment, so there are no handles to go by and the blobs are
    // dealt out in order. The return value is the number attached.
    EXPECT_EQ(dwg_attach_data_storage(document, concat({a, b}), notes), 2u);
    ASSERT_EQ(notes.entries.size(), 1u);
    EXPECT_EQ(notes.entries[0].message, "AcDs: attached 2 SAB blob(s) to modeler entities");
    const auto* first = std::get_if<Region>(&document.entities[1].get()->as_variant());
    const auto* second = std::get_if<Solid3D>(&document.entities[2].get()->as_variant());
    const auto* third = std::get_if<Body>(&document.entities[3].get()->as_variant());
    // std::get_if gives null for another type, so this has to pass before the pointers are used.
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(*first->acis.sab_bytes, a);
    EXPECT_EQ(*second->acis.sab_bytes, b);
    EXPECT_FALSE(third->acis.sab_bytes.has_value());
}

// --- Load summary --------------------------------------------------------------------------

TEST(DwgLoadDiagnostics, MergeKeepsEveryCounter) {
    NotificationList target;
    // Leaves room for five more entries below the limit of 1000.
    for (int i = 0; i < 995; ++i)
        push_notification(target, NOTIFICATION_INFO, "t");
    NotificationList source;
    for (int i = 0; i < 10; ++i)
        push_notification(source, i % 2 ? NOTIFICATION_FAILURE : NOTIFICATION_INFO, "s" + std::to_string(i));
    // The source brings drops of its own, which have to be added to those the merge causes.
    source.dropped = 3;
    source.dropped_failures = 1;
    dwg_merge_diagnostics(target, std::move(source));
    EXPECT_EQ(target.entries.size(), 1000u);
    // s0 to s4 fill the free places and s5 to s9 are dropped. Of these the odd ones, 5, 7 and 9,
    // are failures, which gives the 5 + 3 and 3 + 1 below.
    EXPECT_EQ(target.entries.back().message, "s4");
    EXPECT_EQ(target.dropped, 5u + 3u);
    EXPECT_EQ(target.dropped_failures, 3u + 1u);
    EXPECT_TRUE(source.entries.empty());

    NotificationList full;
    full.dropped = 1;
    NotificationList huge;
    // One more than the maximum would wrap to 0 and report that nothing was lost; the sum has to
    // stay at the maximum.
    huge.dropped = std::numeric_limits<std::uint64_t>::max();
    dwg_merge_diagnostics(full, std::move(huge));
    EXPECT_EQ(full.dropped, std::numeric_limits<std::uint64_t>::max());

    NotificationList cut_target;
    NotificationList cut_source;
    push_notification(cut_source, NOTIFICATION_FAILURE, std::string(2500, 'x'));
    // Copied before the move. The comparison is with the text as push_notification() stored it, so
    // the merge may not alter it a second time.
    const std::string stored = cut_source.entries[0].message;
    dwg_merge_diagnostics(cut_target, std::move(cut_source));
    EXPECT_EQ(cut_target.entries[0].message, stored);
}

TEST(DwgLoadDiagnostics, SummaryCounts) {
    Document document = dwg_failsafe_empty_document();
    add_entity(document, Entity(Line{}));
    add_entity(document, Entity(Line{}));
    add_entity(document, Entity(Line{}));
    // The block and its end are entities in the list but are not counted, so the summary reports
    // three lines and not five.
    add_entity(document, Entity(Block{}));
    add_entity(document, Entity(BlockEnd{}));
    push_notification(document.notifications, NOTIFICATION_FAILURE, "a");
    push_notification(document.notifications, NOTIFICATION_FAILURE, "b");
    push_notification(document.notifications, NOTIFICATION_INFO, "c");
    // Dropped failures count as errors too: two listed plus five dropped make 7, while the
    // information entry adds nothing.
    document.notifications.dropped_failures = 5;
    ReaderDiagnostics diagnostics;
    push_diagnostic(diagnostics, new_diagnostic("x", 1, "m"));
    DwgLoadCounts counts;
    counts.object_sections_read = 2;
    counts.object_map_handles = 7;
    counts.file_header_read = true;
    const auto summary = dwg_load_summary(document, counts, std::move(diagnostics));
    EXPECT_EQ(summary.entity_count, 3u);
    EXPECT_EQ(summary.error_count, 7u);
    EXPECT_EQ(summary.object_sections_read, 2u);
    EXPECT_EQ(summary.object_map_handles, 7u);
    EXPECT_EQ(summary.diagnostics.size(), 1u);
    EXPECT_EQ(summary.version_name, std::string(dwg_version_name(document.version)));
    EXPECT_EQ(summary.object_count, document.objects.size());
    // Adds up the table records the document starts with, so the check does not depend on how many
    // defaults a new document has.
    EXPECT_EQ(summary.table_record_count, document.layers.size() + document.linetypes.size() +
                                              document.text_styles.size() + document.block_records.size() +
                                              document.dim_styles.size() + document.app_ids.size() +
                                              document.views.size() + document.viewports.size() +
                                              document.ucs.size() + document.viewport_entity_headers.size());
    EXPECT_TRUE(summary.file_header_read);
    // Stays false although the document came from dwg_failsafe_empty_document(): the summary does
    // not infer the mode from how the document was made.
    EXPECT_FALSE(summary.failsafe_mode);
}

}  // namespace
}  // namespace cad
