/*
 * Builds small drawings in memory and checks what dxf_read_document makes of them: the sections it
 * accepts, the errors it returns, and the counters, notifications and diagnostics it fills. Most
 * tests walk a table of cases. A case's pairs or raw text become bytes, the bytes are read
 * strictly, leniently or both ways, and a small callback then inspects the document. The later
 * tests check what depends on several records together, such as classes, an MTEXT background and a
 * renamed model space. The last two call dxf_read_acdsdata_section directly on a hand-filled
 * document, since it needs entities that are already stored.
 */
#include "core/dxf/document_reader.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/dxf/acdsdata_section.h"
#include "core/model/normalize_handles.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using test::DxfTestPair;
using Pairs = std::vector<DxfTestPair>;

// The reader is moved into the options and then given up to the read, so one source serves one
// read. Tests that compare a strict and a lenient read call this twice with the same bytes.
Result<DxfReadResult> read_document(const std::vector<std::uint8_t>& bytes, bool lenient) {
    auto source = test::dxf_source_bytes(bytes);
    DxfReadOptions options;
    options.reader = std::move(source.reader);
    options.lenient = lenient;
    return dxf_read_document(std::move(options));
}

Result<DxfReadResult> read_pairs(const Pairs& pairs, bool lenient = false,
                                 test::DxfWriteFormat format = test::DxfWriteFormat::AsciiLf) {
    return read_document(test::write_dxf_pairs(pairs, format), lenient);
}

// Stops after ENDSEC on purpose: cases add the EOF pair themselves, or leave it out to test a
// stream that ends early.
Pairs entities_section() {
    return {{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {8, "0"}, {0, "ENDSEC"}};
}

// Holds exactly one table record, the layer A, so a read of it counts one item. The code 5 before
// the LAYER record is in the table's own head and adds no item. Like entities_section, it has no
// EOF.
Pairs tables_with_layer() {
    return {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},  {2, "LAYER"}, {5, "2"},
            {0, "LAYER"},   {2, "A"},      {0, "ENDTAB"}, {0, "ENDSEC"}};
}

// Takes the left side by value, so a chain such as a + b + c extends one temporary and leaves the
// named lists unchanged. A bare braced list cannot be an operand, which is why the callers write
// Pairs{...} around the added part.
Pairs operator+(Pairs a, const Pairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives an empty string for a success, so a case can state "no error" as "" and be compared in the
// same way as a failing one.
std::string error_text(const Result<DxfReadResult>& r) {
    return r ? "" : display_read_error(r.error());
}

// The expected errors in this table hold no line or byte position, so the same text must come out
// of every write format.
TEST(DxfDocumentReader, SectionLoop) {
    // An empty error means that the read must succeed. The check is optional and sees the whole
    // result, because many cases are about the counters and not about the document.
    struct Case {
        const char* name;
        Pairs pairs;
        bool lenient;
        std::string error;
        std::function<void(const DxfReadResult&)> check;
    };
    const Case cases[] = {
        {"only EOF",
         {{0, "EOF"}},
         false,
         "",
         [](const DxfReadResult& r) {
             // An EOF pair alone is a complete drawing: it reads without error even in strict
             // mode, though no section was seen. With no HEADER to name a version, the result
             // still carries AC1032.
             EXPECT_EQ(r.sections_read, 0u);
             EXPECT_FALSE(r.any_section_read);
             EXPECT_TRUE(r.ended_at_eof);
             EXPECT_EQ(r.version_name, "AC1032");
             // Comparing with a filled optional makes an unset state fail as well as a false one.
             EXPECT_EQ(r.source_state, std::optional<bool>(true));
         }},
        {"empty file strict", {}, false, "Parse error: drawing stream ended before the EOF marker", nullptr},
        {"empty file lenient", {}, true, "Parse error: drawing stream ended before the EOF marker", nullptr},
        {"entities counted", entities_section() + Pairs{{0, "EOF"}}, false, "",
         [](const DxfReadResult& r) {
             // The section counts as read although its LINE has no handle. The next case but one
             // shows that a HEADER section, in contrast, leaves this counter at 0.
             EXPECT_EQ(r.sections_read, 1u);
             EXPECT_TRUE(r.any_section_read);
         }},
        {"no EOF strict", entities_section(), false,
         "Parse error: drawing stream ended before the EOF marker", nullptr},
        {"header is not counted", Pairs{{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "EOF"}}, false, "",
         [](const DxfReadResult& r) { EXPECT_EQ(r.sections_read, 0u); }},
        {"name pair must have code 2",
         Pairs{{0, "SECTION"},
               {3, "TABLES"},
               {0, "TABLE"},
               {2, "LAYER"},
               {0, "LAYER"},
               {2, "A"},
               {0, "ENDTAB"},
               {0, "ENDSEC"},
               {0, "EOF"}},
         false, "",
         [](const DxfReadResult& r) {
             // With code 3 in place of code 2 the section gets no name, so its contents are passed
             // over and it is not counted, yet the read succeeds. No pair here names a layer "0";
             // finding it shows that the document keeps its own layer.
             EXPECT_EQ(r.sections_read, 0u);
             EXPECT_TRUE(r.document.layers.find("0"));
         }},
        {"lower-case SECTION is no section", Pairs{{0, "section"}, {2, "TABLES"}, {0, "ENDSEC"}, {0, "EOF"}},
         false, "", [](const DxfReadResult& r) { EXPECT_EQ(r.sections_read, 0u); }},
        {"SECTION then EOF", Pairs{{0, "SECTION"}, {0, "EOF"}}, false,
         "Parse error: drawing stream ended before the EOF marker", nullptr},
        {"SECTION at the end", Pairs{{0, "SECTION"}}, false,
         "Parse error: drawing stream ended before the section name", nullptr},
        {"thumbnail and unknown sections",
         Pairs{{0, "SECTION"},
               {2, "THUMBNAILIMAGE"},
               {90, "3"},
               {310, "00"},
               {0, "ENDSEC"},
               {0, "SECTION"},
               {2, "FOO"},
               {0, "X"},
               {0, "ENDSEC"},
               {0, "EOF"}},
         false, "",
         [](const DxfReadResult& r) {
             // One entry for two sections: the thumbnail leaves a note, while the unknown section
             // FOO is passed over without one. The note has kind 0, so it is not a warning, and
             // warning_count stays 0.
             ASSERT_EQ(r.document.notifications.entries.size(), 1u);
             EXPECT_EQ(r.document.notifications.entries[0].message, "THUMBNAILIMAGE section skipped");
             EXPECT_EQ(r.document.notifications.entries[0].kind, 0);
             EXPECT_EQ(r.sections_read, 0u);
             EXPECT_EQ(r.warning_count, 0u);
         }},
        {"tables items", tables_with_layer() + Pairs{{0, "EOF"}}, false, "",
         [](const DxfReadResult& r) {
             // The layer A is the one item, and with nothing lost both item counters agree. The
             // table record count is only bounded from below, so records beyond those in the pairs
             // do not upset the test.
             EXPECT_EQ(r.items_read, 1u);
             EXPECT_EQ(r.items_and_failures, 1u);
             EXPECT_EQ(r.sections_read, 1u);
             EXPECT_GE(r.table_record_count, 1u);
         }},
        {"lenient end without EOF after items", tables_with_layer(), true, "",
         [](const DxfReadResult& r) {
             // A lenient read forgives a missing EOF only once something has been read. Here one
             // layer was, so the end becomes a diagnostic; the empty file above and the cut-off
             // block at the end of this table fail in lenient mode too.
             EXPECT_FALSE(r.ended_at_eof);
             ASSERT_EQ(r.diagnostics.entries.size(), 1u);
             EXPECT_EQ(r.diagnostics.entries[0].code, "stream-ended-early");
             EXPECT_EQ(r.diagnostics.entries[0].severity, 5);
             EXPECT_EQ(r.diagnostics.entries[0].message, "Drawing stream ended before the EOF marker");
             EXPECT_EQ(r.warning_count, 1u);
         }},
        {"lenient end after SECTION", tables_with_layer() + Pairs{{0, "SECTION"}}, true, "",
         [](const DxfReadResult& r) {
             // The stream ends where a section name was due, and this is told once, under its own
             // code and with a higher severity than a plain missing EOF (6 against 5). No second
             // entry for the missing EOF follows.
             ASSERT_EQ(r.diagnostics.entries.size(), 1u);
             EXPECT_EQ(r.diagnostics.entries[0].code, "section-name-missing");
             EXPECT_EQ(r.diagnostics.entries[0].severity, 6);
         }},
        {"blocks counted to their end",
         Pairs{{0, "SECTION"},
               {2, "BLOCKS"},
               {0, "BLOCK"},
               {2, "B"},
               {0, "LINE"},
               {0, "ENDBLK"},
               {5, "1"},
               {0, "BLOCK"},
               {2, "C"},
               {0, "ENDBLK"},
               {0, "ENDSEC"},
               {0, "EOF"}},
         false, "",
         [](const DxfReadResult& r) {
             // The two items are the blocks B and C; the LINE inside B is not an item of its own.
             // The code 5 after the first ENDBLK belongs to that ENDBLK and must not keep the next
             // BLOCK from being seen.
             EXPECT_EQ(r.items_read, 2u);
             EXPECT_EQ(r.sections_read, 1u);
         }},
        {"a block cut off is not counted", Pairs{{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}}, true,
         "Parse error: drawing stream ended before the EOF marker", nullptr},
    };
    // Text and binary reads must agree on every case, so the format is part of the trace; a
    // failure in one format alone points to the pair reader and not to the section loop.
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + test::dxf_write_format_name(format));
            // An empty pair list stands for an empty file, which is tried once, as text. A binary
            // DXF file begins with a sentinel, so it is not empty even without pairs.
            if (c.pairs.empty() && format != test::DxfWriteFormat::AsciiLf) continue;
            auto read = read_pairs(c.pairs, c.lenient, format);
            // The error is compared before the check runs. An unexpected failure therefore shows
            // its message here, and the check is then skipped instead of reading a result that
            // does not exist.
            EXPECT_EQ(error_text(read), c.error);
            if (read && c.check) c.check(*read);
        }
    }
}

// The drawings are written out as text because a pair has a numeric code and so cannot produce a
// code line such as "x".
TEST(DxfDocumentReader, LenientRecordsFailures) {
    // A damaged code line inside a table record: strict fails, lenient drops that record only.
    const std::string text =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nA\n0\nLAYER\n2\nB\nx\nbad\n"
        "0\nLAYER\n2\nC\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto strict = read_document(bytes, false);
    EXPECT_EQ(error_text(strict), "Parse error: Invalid DXF code at line 17: 'x'");
    auto lenient = read_document(bytes, true);
    ASSERT_TRUE(lenient);
    // The layers on both sides of the damaged one prove that the search for the next record stops
    // at the first LAYER after the bad line and stays inside the table.
    EXPECT_TRUE(lenient->document.layers.find("A"));
    EXPECT_FALSE(lenient->document.layers.find("B"));
    EXPECT_TRUE(lenient->document.layers.find("C"));
    // TABLES is counted both as failed and as read, since a dropped record does not end its
    // section: with ENTITIES that makes two sections read. The items are A and C, and adding the
    // failure of B gives 3.
    EXPECT_EQ(lenient->failed_sections, 1u);
    EXPECT_EQ(lenient->warning_count, 1u);
    EXPECT_EQ(lenient->sections_read, 2u);
    EXPECT_EQ(lenient->items_read, 2u);
    EXPECT_EQ(lenient->items_and_failures, 3u);
    EXPECT_TRUE(lenient->ended_at_eof);
    ASSERT_EQ(lenient->diagnostics.entries.size(), 1u);
    // The diagnostic carries the line as a number besides the message, so a caller need not parse
    // it out of the text. The message nests the very error that the strict read returns.
    const auto& diagnostic = lenient->diagnostics.entries[0];
    EXPECT_EQ(diagnostic.code, "record-dropped");
    EXPECT_EQ(diagnostic.severity, 3);
    EXPECT_EQ(diagnostic.message,
              "Damaged LAYER record dropped at line 17: Parse error: Invalid DXF code at line 17: 'x'");
    EXPECT_EQ(diagnostic.line, 17u);

    // Between sections after items: the stream error is recorded and the read finishes.
    const std::string broken =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nAPPID\n0\nAPPID\n2\nA\n0\nENDTAB\n0\nENDSEC\nzz\n";
    const std::vector<std::uint8_t> broken_bytes(broken.begin(), broken.end());
    auto recorded = read_document(broken_bytes, true);
    ASSERT_TRUE(recorded);
    // The error is recorded as a stream failure instead of a dropped record, and the read finishes
    // with what it has. The EOF marker was never reached, so ended_at_eof stays false although the
    // read succeeds.
    ASSERT_EQ(recorded->diagnostics.entries.size(), 1u);
    EXPECT_EQ(recorded->diagnostics.entries[0].code, "stream-read-failed");
    EXPECT_EQ(recorded->diagnostics.entries[0].message,
              "Error reading drawing stream: Parse error: Invalid DXF code at line 17: 'zz'");
    EXPECT_FALSE(recorded->ended_at_eof);
}

// A section without its ENDSEC ends at the next (0, "SECTION") or at (0, "EOF"), with a warning,
// and the section that follows is read: in strict and lenient reads, text and binary alike.
TEST(DxfDocumentReader, SectionWithoutEndsecEndsAtTheNext) {
    struct Case {
        const char* name;
        Pairs first;  // a section without its ENDSEC
        // One warning for the missing ENDSEC, plus one more where a table or a block was still
        // open when the section ended.
        std::size_t warnings;
        std::function<void(const Document&)> check;
    };
    // The first word of each name is the section's name, and the expected message is built from
    // it. A new case has to keep to this.
    const Case cases[] = {
        {"HEADER",
         {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}},
         1,
         [](const Document& d) { EXPECT_EQ(d.version, DwgVersion::AC1015); }},
        {"CLASSES",
         {{0, "SECTION"}, {2, "CLASSES"}, {0, "CLASS"}, {1, "MYCLASS"}},
         1,
         [](const Document& d) { EXPECT_TRUE(find_class(d.classes, "MYCLASS")); }},
        {"TABLES",
         {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "A"}, {0, "ENDTAB"}},
         1,
         [](const Document& d) { EXPECT_TRUE(d.layers.find("A")); }},
        {"TABLES without ENDTAB",
         {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "A"}},
         2,
         [](const Document& d) { EXPECT_TRUE(d.layers.find("A")); }},
        {"BLOCKS",
         {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}, {0, "LINE"}, {5, "2A"}, {0, "ENDBLK"}},
         1,
         [](const Document& d) { EXPECT_TRUE(entity_by_handle(d, 0x2A)); }},
        {"BLOCKS without ENDBLK",
         {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}, {0, "LINE"}, {5, "2A"}},
         2,
         [](const Document& d) { EXPECT_TRUE(block_record_by_name(d.block_records, "B")); }},
        {"OBJECTS",
         {{0, "SECTION"}, {2, "OBJECTS"}, {0, "DICTIONARY"}, {5, "C"}},
         1,
         [](const Document& d) { EXPECT_EQ(d.objects.size(), 1u); }},
        {"FOO", {{0, "SECTION"}, {2, "FOO"}, {0, "X"}}, 1, nullptr},
    };
    const Pairs next = {{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {5, "1A"}, {0, "ENDSEC"}, {0, "EOF"}};
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        // Binary files have no lines, so the messages give a byte offset there.
        const bool binary =
            format == test::DxfWriteFormat::Binary1 || format == test::DxfWriteFormat::Binary2;
        for (const auto& c : cases) {
            for (const bool lenient : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " " + test::dxf_write_format_name(format) +
                             (lenient ? " lenient" : " strict"));
                auto read = read_pairs(c.first + next, lenient, format);
                ASSERT_TRUE(read) << error_text(read);
                EXPECT_TRUE(entity_by_handle(read->document, 0x1A));
                EXPECT_EQ(read->warning_count, c.warnings);
                // Stays at 1 even in the cases with two warnings: a section fails once, however
                // much is wrong in it.
                EXPECT_EQ(read->failed_sections, 1u);
                const auto& notes = read->document.notifications.entries;
                ASSERT_FALSE(notes.empty());
                // Takes the name up to its first blank, so "TABLES without ENDTAB" gives "TABLES".
                // For a name without a blank, find returns npos and substr keeps the whole name.
                const std::string expected = std::string(c.name).substr(0, std::string(c.name).find(' ')) +
                                             " section not closed by ENDSEC: it ends at the SECTION at " +
                                             (binary ? "byte offset " : "line ");
                // A search backwards from position 0 can match only at the start, so this is a
                // prefix test, which leaves out the position that varies with the format. The last
                // note is used because the warning for an open table or block comes before the
                // section's own.
                EXPECT_EQ(notes.back().message.rfind(expected, 0), 0u) << notes.back().message;
                if (c.check) c.check(read->document);
            }
        }
        // A last section without ENDSEC ends at EOF.
        auto read =
            read_pairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {5, "1A"}, {0, "EOF"}}, false, format);
        // This read is strict: a last section that runs into EOF is a warning, not an error, and
        // the drawing still counts as complete.
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->ended_at_eof);
        ASSERT_EQ(read->document.notifications.entries.size(), 1u);
        EXPECT_EQ(read->document.notifications.entries[0].message,
                  binary
                      ? "ENTITIES section not closed by ENDSEC: it ends at the EOF at byte offset " +
                            std::to_string(*read->diagnostics.entries[0].byte_offset)
                      : std::string("ENTITIES section not closed by ENDSEC: it ends at the EOF at line 9"));
    }
}

// A lost table end, table start, block start or section start lets records fall where they do not
// belong. They are passed over as before, but said once per place, and the table that lost its
// ENDTAB ends at the next table or at the section's end; every warning of a section counts it as
// failed, and so does a section cut by the end of the stream.
TEST(DxfDocumentReader, LostStructureIsReported) {
    // The same expectations serve the strict and the lenient read of each case.
    struct Case {
        const char* name;
        Pairs pairs;  // followed by an ENTITIES section with the line 1A, and EOF
        bool lenient;
        std::vector<std::string> warnings;
        // Counts sections and not warnings: the case with two warnings in one section expects 1.
        // Records lying between sections belong to no section, so that case expects a warning but
        // 0 here.
        std::uint64_t failed_sections;
        std::function<void(const Document&)> check;
    };
    // A table without its ENDTAB, four pairs or eight lines long. Cases add an ENDTAB where the
    // table is to be sound and leave it off where its end is the thing lost.
    const Pairs layer_a = {{0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "A"}};
    // A run of misplaced records gives one warning with a count and the first name, not one
    // warning for each. In "table start lost" the broken TABLE, the LAYER and the ENDTAB make 3,
    // and the control character in the name is shown as "?". In "block start lost" the LINE and
    // the ENDBLK make 2.
    const Case cases[] = {
        {"table end lost before the next table",
         Pairs{{0, "SECTION"}, {2, "TABLES"}} + layer_a +
             Pairs{{0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {2, "DOTS"}, {0, "ENDTAB"}, {0, "ENDSEC"}},
         false,
         {"LAYER table not closed by ENDTAB: it ends at the TABLE at line 13"},
         1,
         [](const Document& d) {
             EXPECT_TRUE(d.layers.find("A"));
             EXPECT_TRUE(d.linetypes.find("DOTS"));
         }},
        {"table and section end and the next section's start lost",
         Pairs{{0, "SECTION"}, {2, "TABLES"}} + layer_a +
             Pairs{{0, "LINE"}, {5, "2B"}, {0, "ENDBLK"}, {0, "ENDSEC"}},
         false,
         {"2 records out of place skipped in the LAYER table, the first LINE at line 13",
          "LAYER table not closed by ENDTAB: it ends at the ENDSEC at line 19"},
         1,
         [](const Document& d) {
             EXPECT_TRUE(d.layers.find("A"));
             EXPECT_FALSE(entity_by_handle(d, 0x2B));
         }},
        {"table start lost",
         Pairs{{0, "SECTION"},
               {2, "TABLES"},
               {0, std::string("TAB\x01LE")},
               {2, "LAYER"},
               {0, "LAYER"},
               {2, "A"},
               {0, "ENDTAB"},
               {0, "ENDSEC"}},
         false,
         {"3 records out of place skipped in the TABLES section, the first TAB?LE at line 5"},
         1,
         nullptr},
        {"unknown table without ENDTAB",
         Pairs{{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "FOO"}, {0, "FOO"}} + layer_a +
             Pairs{{0, "ENDTAB"}, {0, "ENDSEC"}},
         false,
         {"FOO table not closed by ENDTAB: it ends at the TABLE at line 11"},
         1,
         [](const Document& d) { EXPECT_TRUE(d.layers.find("A")); }},
        {"block start lost",
         Pairs{{0, "SECTION"}, {2, "BLOCKS"}, {0, "LINE"}, {5, "2B"}, {0, "ENDBLK"}, {0, "ENDSEC"}},
         false,
         {"2 records out of place skipped in the BLOCKS section, the first LINE at line 5"},
         1,
         nullptr},
        {"header end and the next section's start lost",
         Pairs{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}} + layer_a +
             Pairs{{0, "ENDTAB"}, {0, "ENDSEC"}},
         false,
         {"3 records out of place skipped in the HEADER section, the first TABLE at line 9"},
         1,
         [](const Document& d) { EXPECT_EQ(d.version, DwgVersion::AC1015); }},
        {"classes end and the next section's start lost",
         Pairs{{0, "SECTION"},
               {2, "CLASSES"},
               {0, "CLASS"},
               {1, "MYCLASS"},
               {0, "DICTIONARY"},
               {5, "C"},
               {0, "ENDSEC"}},
         false,
         {"1 record out of place skipped in the CLASSES section, the first DICTIONARY at line 9"},
         1,
         nullptr},
        {"section start lost",
         Pairs{{0, "LINE"}, {5, "2B"}, {0, "CIRCLE"}, {5, "2C"}, {0, "ENDSEC"}},
         false,
         {"3 records out of place skipped between sections, the first LINE at line 1"},
         0,
         nullptr},
        {"a warning inside a closed section",
         Pairs{{0, "SECTION"},
               {2, "BLOCKS"},
               {0, "BLOCK"},
               {2, "B"},
               {0, "LINE"},
               {0, "BLOCK"},
               {2, "C"},
               {0, "ENDBLK"},
               {0, "ENDSEC"}},
         false,
         {"Block definition 'B' ended by BLOCK without ENDBLK"},
         1,
         nullptr},
    };
    // Every case is followed by this sound section, which shows that the loss before it does not
    // spread.
    const Pairs next = {{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {5, "1A"}, {0, "ENDSEC"}, {0, "EOF"}};
    for (const auto& c : cases) {
        for (const bool lenient : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (lenient ? " lenient" : " strict"));
            // Lost structure is never an error in these cases: the strict read succeeds as well,
            // and gives the same warnings as the lenient one.
            auto read = read_pairs(c.pairs + next, lenient);
            ASSERT_TRUE(read) << error_text(read);
            EXPECT_TRUE(entity_by_handle(read->document, 0x1A));
            // Keeps only the failure notes, as other notes may share the list without being
            // warnings. The same number must then appear in warning_count.
            std::vector<std::string> warnings;
            for (const auto& note : read->document.notifications.entries)
                if (note.kind == NOTIFICATION_FAILURE) warnings.push_back(note.message);
            EXPECT_EQ(warnings, c.warnings);
            EXPECT_EQ(read->warning_count, c.warnings.size());
            EXPECT_EQ(read->failed_sections, c.failed_sections);
            if (c.check) c.check(read->document);
        }
    }

    // The end of the stream: inside a section it cuts that section, after ENDSEC it cuts nothing.
    const Pairs line = {{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {5, "1A"}};
    // Both streams lack EOF, which gives the one warning. Without ENDSEC the stream's end cuts
    // ENTITIES, so 1 section fails; with it the section was already complete, so 0 do. The list's
    // size, 4 or 5 pairs, tells the two apart in a failure.
    for (const auto& [pairs, failed] : {std::pair{line, 1u}, std::pair{line + Pairs{{0, "ENDSEC"}}, 0u}}) {
        auto read = read_pairs(pairs, true);
        ASSERT_TRUE(read) << error_text(read);
        EXPECT_EQ(read->warning_count, 1u);
        EXPECT_EQ(read->failed_sections, failed) << pairs.size();
    }
}

// A bad pair inside a record: the strict read fails; the lenient read drops that record with a
// warning naming the record and the line, and resumes at the next record of the same section.
TEST(DxfDocumentReader, LenientReadResumesAtTheNextRecord) {
    // There is no field for the error or for the section count: each case must fail when read
    // strictly, and must report exactly one failed section when read leniently.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> warnings;
        std::function<void(const Document&)> check;
    };
    // Closes the section as well as the drawing. The last case leaves it out, so that the search
    // for a next record meets the end of the stream.
    const std::string eof = "0\nENDSEC\n0\nEOF\n";
    // What counts as the next record depends on the section and on the nesting. It is an entity,
    // object or class at code 0, a variable at code 9 in HEADER, and the next VERTEX or ATTRIB
    // inside a POLYLINE or INSERT. In the last case there is none, so a second warning tells of
    // the missing EOF.
    const Case cases[] = {
        {"a bad code line in an entity",
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n1A\n0\nLINE\n5\n1B\n1 0\n2\n0\nLINE\n5\n1C\n" + eof,
         {"Damaged LINE record dropped at line 13: Parse error: Invalid DXF code at line 13: '1 0'"},
         [](const Document& d) {
             EXPECT_TRUE(entity_by_handle(d, 0x1A));
             EXPECT_FALSE(entity_by_handle(d, 0x1B));
             EXPECT_TRUE(entity_by_handle(d, 0x1C));
         }},
        {"lines out of step after the bad one",
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n1B\n8\n0 10\n1.5\n20\n0\n30\n0\n0\nLINE\n5\n1C\n" + eof,
         {"Damaged LINE record dropped at line 11: Parse error: Invalid DXF code at line 11: '1.5'"},
         [](const Document& d) {
             EXPECT_FALSE(entity_by_handle(d, 0x1B));
             EXPECT_TRUE(entity_by_handle(d, 0x1C));
             EXPECT_EQ(d.entities.size(), 1u);
         }},
        {"a bad vertex drops only that vertex",
         "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n5\n2A\n0\nVERTEX\n10\n1\n0\nVERTEX\n1x\n2\n0\nVERTEX\n10\n3\n"
         "0\nSEQEND\n0\nLINE\n5\n2B\n" +
             eof,
         {"Damaged VERTEX record dropped at line 15: Parse error: Invalid DXF code at line 15: '1x'"},
         [](const Document& d) {
             // The polyline stays open across the damaged vertex: the vertices with x 1 and 3
             // remain, in order, and the SEQEND still closes it, so that the LINE after it is read
             // as an entity of its own.
             const auto* polyline = std::get_if<Polyline2D>(entity_by_handle(d, 0x2A));
             ASSERT_TRUE(polyline);
             ASSERT_EQ(polyline->vertices.size(), 2u);
             EXPECT_EQ(polyline->vertices[1].location.x, 3.0);
             EXPECT_TRUE(entity_by_handle(d, 0x2B));
         }},
        {"a bad polyline header drops the polyline with its vertices",
         "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n5\n2A\n?\n0\nVERTEX\n10\n1\n0\nVERTEX\n10\n3\n"
         "0\nSEQEND\n0\nLINE\n5\n2B\n" +
             eof,
         {"Damaged POLYLINE record dropped at line 9: Parse error: Invalid DXF code at line 9: '?'"},
         [](const Document& d) {
             // With the POLYLINE gone, its vertices and SEQEND have no owner and must go too. The
             // count of 1 shows that none of them was stored as an entity, and the single warning
             // that they are not told separately.
             EXPECT_TRUE(entity_by_handle(d, 0x2B));
             EXPECT_EQ(d.entities.size(), 1u);
         }},
        {"a bad attribute drops only that attribute",
         "0\nSECTION\n2\nENTITIES\n0\nINSERT\n5\n4A\n2\nB\n66\n1\n0\nATTRIB\n2\nT1\n0\nATTRIB\n?\nx\n"
         "0\nATTRIB\n2\nT3\n0\nSEQEND\n" +
             eof,
         {"Damaged ATTRIB record dropped at line 19: Parse error: Invalid DXF code at line 19: '?'"},
         [](const Document& d) {
             // As with the vertices, the INSERT keeps collecting after the damaged attribute: T1
             // and T3 remain, and T3 moves up to index 1.
             const auto* insert = std::get_if<Insert>(entity_by_handle(d, 0x4A));
             ASSERT_TRUE(insert);
             ASSERT_EQ(insert->attributes.size(), 2u);
             EXPECT_EQ(insert->attributes[1].tag, "T3");
         }},
        {"an entity of a block definition",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nLINE\n5\n3A\n?\n0\nLINE\n5\n3B\n0\nENDBLK\n" + eof,
         {"Damaged LINE record dropped at line 13: Parse error: Invalid DXF code at line 13: '?'"},
         [](const Document& d) {
             const BlockRecord* b = block_record_by_name(d.block_records, "B");
             ASSERT_TRUE(b);
             EXPECT_EQ(b->entity_handles, std::vector<Handle>{0x3B});
         }},
        {"an object",
         "0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n5\nB\n?\n0\nDICTIONARY\n5\nC\n" + eof,
         {"Damaged DICTIONARY record dropped at line 9: Parse error: Invalid DXF code at line 9: '?'"},
         [](const Document& d) { EXPECT_EQ(d.objects.size(), 1u); }},
        {"a class",
         "0\nSECTION\n2\nCLASSES\n0\nCLASS\n1\nBAD\n?\n0\nCLASS\n1\nGOOD\n" + eof,
         {"Damaged CLASS record dropped at line 9: Parse error: Invalid DXF code at line 9: '?'"},
         [](const Document& d) {
             // The DXF name BAD had already been read when the damage came. It must not be found,
             // so a class may be added only once its record has been read to its end.
             EXPECT_FALSE(find_class(d.classes, "BAD"));
             EXPECT_TRUE(find_class(d.classes, "GOOD"));
         }},
        {"a header variable",
         "0\nSECTION\n2\nHEADER\n9\n$INSBASE\n10\n1\n?\n9\n$ACADVER\n1\nAC1018\n" + eof,
         {"Damaged $INSBASE record dropped at line 9: Parse error: Invalid DXF code at line 9: '?'"},
         [](const Document& d) { EXPECT_EQ(d.version, DwgVersion::AC1018); }},
        {"no record after the bad one",
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n1A\n0\nLINE\n5\n1B\n?\nx\n",
         {"Damaged LINE record dropped at line 13: Parse error: Invalid DXF code at line 13: '?'",
          "Drawing stream ended before the EOF marker"},
         [](const Document& d) { EXPECT_TRUE(entity_by_handle(d, 0x1A)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        auto strict = read_document(bytes, false);
        // Confirms that the damage is real: a case that read strictly would prove nothing about
        // the lenient path.
        EXPECT_FALSE(strict);
        auto lenient = read_document(bytes, true);
        ASSERT_TRUE(lenient) << error_text(lenient);
        std::vector<std::string> warnings;
        for (const auto& note : lenient->document.notifications.entries)
            if (note.kind == NOTIFICATION_FAILURE) warnings.push_back(note.message);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(lenient->warning_count, c.warnings.size());
        // Holds for the last case too, where the dropped record and the stream's end both fall in
        // the same section.
        EXPECT_EQ(lenient->failed_sections, 1u);
        c.check(lenient->document);
    }
}

// An MTEXT's background kept in the ACAD extended data of a drawing up to R2000 is applied once
// the entities are read, whatever else the section holds; a later drawing keeps its own.
TEST(DxfDocumentReader, MTextBackgroundFromExtendedDataAfterTheRead) {
    // The version is the only thing that varies in the header, since it alone decides whether the
    // extended data is applied.
    const auto header = [](const char* version) {
        return Pairs{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version}, {0, "ENDSEC"}};
    };
    const Pairs line = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}};
    // Flags 1, colour word 0xC3000005 (colour number 5).
    const Pairs mtext = {{0, "MTEXT"},
                         {8, "0"},
                         {10, "0"},
                         {20, "0"},
                         {40, "2.5"},
                         {1, "note"},
                         {1001, "ACAD"},
                         {1000, "ACAD_MTEXT_BBRT"},
                         {1070, "91"},
                         {1071, "1"},
                         {1070, "64"},
                         {1071, "-1023410171"},
                         {1000, "ACAD_MTEXT_BERT"}};
    // The records vary in number so that a background applied only when the MTEXT is the first or
    // sole entity would show.
    struct Case {
        const char* name;
        const char* version;
        Pairs records;
        std::uint64_t entities;
        std::uint32_t flags;
    };
    // AC1015 is the last version here whose extended data counts; with AC1018 the same MTEXT must
    // end with flags 0. The colour word is written as -1023410171 because code 1071 holds a signed
    // 32-bit number: 0xC3000005 is 3271557125, less 4294967296.
    const Case cases[] = {
        {"R2000, alone", "AC1015", mtext, 1, 1},
        {"R2000, after lines", "AC1015", line + line + mtext, 3, 1},
        {"R2004", "AC1018", line + mtext, 2, 0},
    };
    for (const Case& c : cases) {
        const Pairs pairs = header(c.version) + Pairs{{0, "SECTION"}, {2, "ENTITIES"}} + c.records +
                            Pairs{{0, "ENDSEC"}, {0, "EOF"}};
        const auto read = read_pairs(pairs);
        ASSERT_TRUE(read) << c.name << ": " << error_text(read);
        EXPECT_EQ(read->entity_count, c.entities) << c.name;
        const MText* found = nullptr;
        // The MTEXT carries no handle in the file, so it is looked up by its type. Each case has
        // just one, so the last match is the only match.
        for (const auto& node : read->document.entities) {
            if (const auto* m = std::get_if<MText>(&node->as_variant())) found = m;
        }
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->background_flags, c.flags) << c.name;
    }
}

TEST(DxfDocumentReader, Classes) {
    struct Case {
        const char* name;
        Pairs record;
        std::function<void(const Document&)> check;
    };
    const Case cases[] = {
        {"a full class",
         {{1, "MYCLASS"}, {2, "MyClass"}, {3, "MyApp"}, {90, "1"}, {91, "5"}, {280, "0"}, {281, "1"}},
         [](const Document& d) {
             // Classes are looked up by their DXF name, the value of code 1, and not by the class
             // name of code 2.
             const ClassRecord* c = find_class(d.classes, "MYCLASS");
             ASSERT_TRUE(c);
             EXPECT_EQ(c->class_name, "MyClass");
             EXPECT_EQ(c->application_name, "MyApp");
             EXPECT_EQ(c->instance_count, 5);
             EXPECT_TRUE(c->is_entity);
             // Code 281 with the value 1 marks an entity class, which gives the id 498 and sets
             // is_entity; the last case of this table shows 499 for a class that is no entity.
             EXPECT_EQ(c->item_class_id, 498);
             EXPECT_EQ(c->proxy_flags, 1);
         }},
        {"no DXF name adds nothing",
         {{2, "MyClass"}, {91, "5"}},
         [](const Document& d) {
             // A new document already has classes of its own, so the count is compared with a
             // fresh one and not with 0.
             EXPECT_EQ(d.classes.records.size(), new_document().classes.records.size());
         }},
        {"proxy flags keep 16 bits; 281 beyond 16 bits is ignored",
         {{1, "C2"}, {90, "70000"}, {281, "70000"}},
         [](const Document& d) {
             const ClassRecord* c = find_class(d.classes, "C2");
             ASSERT_TRUE(c);
             // Code 90 is cut to its low 16 bits: 70000 - 65536 = 4464. The same number under code
             // 281 is not cut but ignored; cut in this way it would be 4464 as well, which is not
             // zero, and could wrongly mark an entity class.
             EXPECT_EQ(c->proxy_flags, 4464);
             EXPECT_FALSE(c->is_entity);
             EXPECT_EQ(c->item_class_id, 499);
             // The record has no code 3, so this is the value a class gets when the file names no
             // application.
             EXPECT_EQ(c->application_name, "ObjectDBX Classes");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pairs pairs = {{0, "SECTION"}, {2, "CLASSES"}, {0, "CLASS"}};
        pairs = pairs + c.record + Pairs{{0, "ENDSEC"}, {0, "EOF"}};
        auto read = read_pairs(pairs);
        ASSERT_TRUE(read) << error_text(read);
        c.check(read->document);
    }
    // A built-in class only takes the instance count.
    const Document fresh = new_document();
    // The name is taken from a fresh document instead of being written out here, so the test keeps
    // working when the list of built-in classes changes.
    ASSERT_FALSE(fresh.classes.records.empty());
    const std::string builtin = fresh.classes.records[0].dxf_name;
    auto read = read_pairs({{0, "SECTION"},
                            {2, "CLASSES"},
                            {0, "CLASS"},
                            {1, builtin},
                            {2, "Other"},
                            {91, "9"},
                            {0, "ENDSEC"},
                            {0, "EOF"}});
    ASSERT_TRUE(read);
    const ClassRecord* c = find_class(read->document.classes, builtin);
    // Only the count of 9 comes from the file. The class name "Other" is ignored, so a drawing
    // cannot rename a class that the program defines itself.
    EXPECT_EQ(c->instance_count, 9);
    EXPECT_EQ(c->class_name, fresh.classes.records[0].class_name);
}

// Model space stored as "*U" in the BLOCK_RECORD table, with its true name there, and its BLOCK in
// the BLOCKS section under the same name: the BLOCK is model space's, so that no record "*U" is made
// for it, and the entities that name the record as their owner are model space's.
TEST(DxfDocumentReader, ModelSpaceStoredUnderAnotherNameTakesItsBlock) {
    // The link between the sections is the handle 1F: the BLOCK_RECORD has it as its own, and the
    // BLOCK, the ENDBLK and the LINE name it as their owner in code 330. The true name stands only
    // in the record's extended data, while the BLOCK repeats the stored name "*U".
    const Pairs pairs = {{0, "SECTION"},
                         {2, "TABLES"},
                         {0, "TABLE"},
                         {2, "BLOCK_RECORD"},
                         {5, "1"},
                         {0, "BLOCK_RECORD"},
                         {5, "1F"},
                         {2, "*U"},
                         {1001, "ACDBDYNAMICBLOCKTRUENAME2"},
                         {1000, "*MODEL_SPACE"},
                         {0, "ENDTAB"},
                         {0, "ENDSEC"},
                         {0, "SECTION"},
                         {2, "BLOCKS"},
                         {0, "BLOCK"},
                         {5, "100"},
                         {330, "1F"},
                         {8, "0"},
                         {2, "*U"},
                         {70, "1"},
                         {0, "ENDBLK"},
                         {5, "101"},
                         {330, "1F"},
                         {8, "0"},
                         {0, "ENDSEC"},
                         {0, "SECTION"},
                         {2, "ENTITIES"},
                         {0, "LINE"},
                         {5, "102"},
                         {330, "1F"},
                         {8, "0"},
                         {0, "ENDSEC"},
                         {0, "EOF"}};
    auto read = read_pairs(pairs);
    ASSERT_TRUE(read) << error_text(read);
    const Document& d = read->document;
    // The drawing spells the true name "*MODEL_SPACE"; the lookup by "*Model_Space" has to find
    // the record all the same.
    const BlockRecord* model = block_record_by_name(d.block_records, "*Model_Space");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->handle, Handle{0x1F});
    EXPECT_EQ(model->entity_handles, std::vector<Handle>{0x102});
    // The header must point to the record from the file. A handle left from the model space of a
    // new document would send later lookups to the wrong record.
    EXPECT_EQ(d.header.model_space_block_handle, Handle{0x1F});
    EXPECT_EQ(block_record_by_name(d.block_records, "*U"), nullptr);
}

TEST(DxfAcdsData, AttachesBytesToModelerEntities) {
    // No bytes means that the solid must stay as it was, without binary data.
    struct Case {
        const char* name;
        Pairs pairs;
        std::optional<std::vector<std::uint8_t>> bytes;  // of the solid 2A
    };
    // Bytes are attached when the next code 0 pair arrives, so data cut off by the stream's end is
    // lost. Several code 310 pairs add up: "414243" and "44" give four bytes. Leading blanks are
    // skipped, and "41G24" yields only 0x41, as nothing from the bad digit on is used. A second
    // record for the same handle replaces the earlier bytes and does not extend them.
    const Case cases[] = {
        {"record",
         {{0, "ACDSRECORD"}, {320, "2A"}, {2, "ASM_Data"}, {310, "414243"}, {310, "44"}, {0, "ENDSEC"}},
         std::vector<std::uint8_t>{0x41, 0x42, 0x43, 0x44}},
        {"ended by the stream", {{0, "ACDSRECORD"}, {320, "2A"}, {2, "ASM_Data"}, {310, "41"}}, std::nullopt},
        {"a bad handle keeps the earlier one",
         {{320, "2A"}, {320, "ZZ"}, {2, "ASM_Data"}, {310, "41G24"}, {310, "    41"}, {0, "ENDSEC"}},
         std::vector<std::uint8_t>{0x41, 0x41}},
        {"another code 2 ends the data",
         {{0, "ACDSRECORD"}, {320, "2A"}, {2, "ASM_Data"}, {310, "4142"}, {2, "OTHER"}, {0, "ACDSRECORD"}},
         std::nullopt},
        {"the later record wins",
         {{320, "2A"},
          {2, "ASM_Data"},
          {310, "01"},
          {0, "R"},
          {320, "2A"},
          {2, "ASM_Data"},
          {310, "02"},
          {0, "ENDSEC"}},
         std::vector<std::uint8_t>{0x02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new document, since bytes attached by an earlier case would hide a
        // failure to attach them.
        Document d = new_document();
        Solid3D solid;
        solid.common.handle = 0x2A;
        add_entity(d, Entity(solid));
        Line line;
        line.common.handle = 0x2B;
        add_entity(d, Entity(line));
        auto source = test::dxf_source_after_marker(c.pairs);
        // Success is required even where the stream ends inside the section or no ENDSEC follows:
        // such a section loses data but does not fail the read.
        ASSERT_TRUE(dxf_read_acdsdata_section(*source, d));
        const auto* s = std::get_if<Solid3D>(entity_by_handle(d, 0x2A));
        ASSERT_TRUE(s);
        if (c.bytes) {
            ASSERT_TRUE(s->acis.sab_bytes);
            EXPECT_EQ(*s->acis.sab_bytes, *c.bytes);
            EXPECT_TRUE(s->acis.is_binary);
            // The flag records that the bytes came from this section and not from the entity's own
            // record.
            EXPECT_EQ(s->acis.flag, ACIS_SOURCE_ACDSDATA);
        } else {
            EXPECT_FALSE(s->acis.is_binary);
        }
    }
}

TEST(DxfAcdsData, OnlyModelerKindsTakeTheBytes) {
    Document d = new_document();
    Region region;
    region.common.handle = 0x2C;
    add_entity(d, Entity(region));
    Surface surface;
    surface.common.handle = 0x2D;
    add_entity(d, Entity(surface));
    Line line;
    line.common.handle = 0x2B;
    add_entity(d, Entity(line));
    // A copy, not a reference: the entity in the document could be changed by the read, and the
    // comparison afterwards would then match itself.
    const Line before = std::get<Line>(*entity_by_handle(d, 0x2B));
    auto source = test::dxf_source_after_marker({{320, "2C"},
                                                 {2, "ASM_Data"},
                                                 {310, "AA"},
                                                 {0, "R"},
                                                 {320, "2D"},
                                                 {2, "ASM_Data"},
                                                 {310, "BB"},
                                                 {0, "R"},
                                                 {320, "2B"},
                                                 {2, "ASM_Data"},
                                                 {310, "CC"},
                                                 {0, "R"},
                                                 {320, "77"},
                                                 {2, "ASM_Data"},
                                                 {310, "DD"},
                                                 {0, "ENDSEC"},
                                                 {0, "EOF"}});
    ASSERT_TRUE(dxf_read_acdsdata_section(*source, d));
    EXPECT_EQ(*std::get<Region>(*entity_by_handle(d, 0x2C)).acis.sab_bytes, std::vector<std::uint8_t>{0xAA});
    const auto& s = std::get<Surface>(*entity_by_handle(d, 0x2D));
    EXPECT_EQ(*s.acis.sab_bytes, std::vector<std::uint8_t>{0xBB});
    EXPECT_EQ(s.acis.flag, ACIS_SOURCE_ACDSDATA);
    // Compares the whole entity, so a change to any compared field of the line would show, not
    // just attached bytes.
    EXPECT_EQ(std::get<Line>(*entity_by_handle(d, 0x2B)), before);
    // The section reader has to consume its ENDSEC and nothing beyond it. If it read one pair too
    // many, the caller's section loop would miss the EOF marker, or the start of the next section.
    EXPECT_EQ((*source->next_pair())->text, "EOF");
}

}  // namespace
}  // namespace cad
