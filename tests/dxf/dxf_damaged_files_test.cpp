// Damaged and hand-made drawings: a section without its ENDSEC ends at the next section, a bad pair
// drops only its record in a lenient read, and every such loss reaches the read's counters.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/model/entity.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result<DxfReadResult> read_bytes(const Bytes& bytes, bool lenient) {
    auto source = test::dxf_source_bytes(bytes);
    DxfReadOptions options;
    options.reader = std::move(source.reader);
    options.lenient = lenient;
    return dxf_read_document(std::move(options));
}

std::vector<std::string> warnings(const Document& document) {
    std::vector<std::string> out;
    for (const auto& note : document.notifications.entries)
        if (note.kind == NOTIFICATION_FAILURE) out.push_back(note.message);
    return out;
}

bool has_line(const Document& document, Handle handle) {
    const Entity* entity = entity_by_handle(document, handle);
    return entity && std::holds_alternative<Line>(*entity);
}

// The kinds of the stored entities in store order, unknown ones as "?" and their name.
std::string kept_kinds(const Document& document) {
    std::string out;
    for (const EntityNode& node : document.entities) {
        if (!out.empty()) out += ",";
        if (const auto* unknown = std::get_if<UnknownEntity>(node.get())) {
            out += "?" + unknown->type_name;
        } else {
            out += std::string(entity_dxf_name(*node));
        }
    }
    return out;
}

// The LWPOLYLINE of `handle` is closed and has `vertices` vertices.
void expect_closed_lwpolyline(const Document& document, Handle handle, std::size_t vertices) {
    const Entity* entity = entity_by_handle(document, handle);
    ASSERT_NE(entity, nullptr);
    const auto* polyline = std::get_if<LwPolyline>(entity);
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->vertices.size(), vertices);
    EXPECT_TRUE(polyline->closed);
}

TEST(DxfDamagedFiles, EachHostileFile) {
    CAD_REQUIRE_HOSTILE(hostile);
    struct Case {
        const char* file;
        bool lenient;
        std::string error;  // of the read; empty for success
        std::vector<std::string> warnings;
        std::uint64_t failed_sections;
        std::function<void(const Document&)> check;
    };
    const std::string bad_code =
        "Parse error: Invalid DXF code at line 41: ' 2\x10"
        "0'";
    const std::string unassigned_code =
        "Parse error: Damaged pair at byte 17787 (record handle 8F): group code 522 has no value type";
    const std::string no_number =
        "vertex coordinate '\xC2\xB0.0' of group 10 is no number; the polyline is read without that vertex";
    const std::vector<Case> cases = {
        {"blocks_without_endsec.dxf",
         false,
         "",
         {"BLOCKS section not closed by ENDSEC: it ends at the SECTION at line 53"},
         1,
         [](const Document& d) {
             // The three model-space lines of the ENTITIES section that follows, and the block's own.
             EXPECT_TRUE(has_line(d, 0x10A));
             EXPECT_TRUE(has_line(d, 0x114));
             EXPECT_TRUE(has_line(d, 0x11E));
             EXPECT_TRUE(has_line(d, 0x100));
         }},
        {"tables_without_endsec.dxf",
         false,
         "",
         {"TABLES section not closed by ENDSEC: it ends at the SECTION at line 33"},
         1,
         [](const Document& d) {
             const BlockRecord* a = block_record_by_name(d.block_records, "A");
             ASSERT_TRUE(a);
             EXPECT_EQ(a->entity_handles.size(), 2u);
             EXPECT_TRUE(d.layers.find("0"));
         }},
        {"one_bad_group_code.dxf", false, bad_code, {}, 0, nullptr},
        {"one_bad_group_code.dxf",
         true,
         "",
         {"Damaged LINE record dropped at line 41: " + bad_code},
         1,
         [](const Document& d) {
             EXPECT_TRUE(has_line(d, 0x10A));
             EXPECT_FALSE(has_line(d, 0x114));
             EXPECT_TRUE(has_line(d, 0x11E));
             EXPECT_TRUE(has_line(d, 0x128));
             EXPECT_TRUE(has_line(d, 0x132));
         }},
        // One flipped bit in an entity name, in ENTITIES and in a block: the record is kept as an
        // unknown entity and told as damaged. Read in the default code page, the byte 0xD2 is "\u00D2".
        {"dxf_garbled_entity_name.dxf",
         false,
         "",
         {"Damaged entity name 'CI\\xC3\\x92CLE' at line 17: kept as an unknown entity"},
         1,
         [](const Document& d) {
             EXPECT_EQ(kept_kinds(d),
                       "LINE,?CI\xC3\x92"
                       "CLE");
         }},
        {"dxf_garbled_entity_name_in_block.dxf",
         false,
         "",
         {"Damaged entity name 'CI\\xC3\\x92CLE' at line 33: kept as an unknown entity"},
         1,
         [](const Document& d) {
             const BlockRecord* b1 = block_record_by_name(d.block_records, "B1");
             ASSERT_TRUE(b1);
             EXPECT_EQ(b1->entity_handles.size(), 2u);
             EXPECT_EQ(kept_kinds(d),
                       "BLOCK,LINE,?CI\xC3\x92"
                       "CLE,ENDBLK,INSERT");
         }},
        // A binary LWPOLYLINE vertex whose code 10 became 522, a code without a value type: the
        // polyline is dropped and told, and the ARC after it is read.
        {"dxfb_bad_group_code_swallows_next_entity.dxf", false, unassigned_code, {}, 0, nullptr},
        {"dxfb_bad_group_code_swallows_next_entity.dxf",
         true,
         "",
         {"Damaged LWPOLYLINE record dropped at byte offset 17787: " + unassigned_code},
         1,
         [](const Document& d) {
             EXPECT_EQ(entity_by_handle(d, 0x8F), nullptr);
             const Entity* arc = entity_by_handle(d, 0x90);
             ASSERT_NE(arc, nullptr);
             EXPECT_TRUE(std::holds_alternative<Arc>(*arc));
         }},
        // An LWPOLYLINE vertex x that is no number, in ENTITIES and in a block: the vertex is left
        // out, as the vertex rules have it, and the record is told once, by its handle.
        {"dxf_lwpolyline_nonnumeric_x.dxf",
         false,
         "",
         {"Damaged LWPOLYLINE record at line 31 (handle 36): " + no_number},
         1,
         [](const Document& d) { expect_closed_lwpolyline(d, 0x36, 3); }},
        {"dxf_lwpolyline_nonnumeric_x_in_block.dxf",
         false,
         "",
         {"Damaged LWPOLYLINE record at line 1921 (handle 36): " + no_number},
         1,
         [](const Document& d) { expect_closed_lwpolyline(d, 0x36, 3); }},
        // Sound as far as the reader goes; their values are the scene's to handle.
        {"text_height_1e308.dxf", true, "", {}, 0, nullptr},
        {"bulge_1e308.dxf", true, "", {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        for (const bool lenient : {c.lenient, true}) {
            SCOPED_TRACE(std::string(c.file) + (lenient ? " lenient" : " strict"));
            if (lenient && !c.lenient && !c.error.empty()) continue;  // the lenient row follows
            auto read = read_bytes(file_bytes(hostile / c.file), lenient);
            if (!c.error.empty()) {
                ASSERT_FALSE(read);
                EXPECT_EQ(display_read_error(read.error()), c.error);
                continue;
            }
            ASSERT_TRUE(read) << display_read_error(read.error());
            EXPECT_EQ(warnings(read->document), c.warnings);
            EXPECT_EQ(read->warning_count, c.warnings.size());
            EXPECT_EQ(read->failed_sections, c.failed_sections);
            EXPECT_EQ(read->diagnostics.entries.size(), c.warnings.size());
            EXPECT_TRUE(read->ended_at_eof);
            if (c.check) c.check(read->document);
        }
    }
}

// Five LINEs of handles 0x100 to 0x104 on layer WIRES, each ending at y 0.25: every LINE takes 18
// lines of the file, the k-th (from 0) starting at line 5 + 18 k with its handle at line 8 + 18 k,
// its layer at line 10 + 18 k and its code-10 pair at line 11 + 18 k.
std::string five_lines_text() {
    std::string text;
    test::append_ascii_pair(text, 0, "SECTION");
    test::append_ascii_pair(text, 2, "ENTITIES");
    for (int k = 0; k < 5; ++k) {
        test::append_ascii_pair(text, 0, "LINE");
        test::append_ascii_pair(text, 5, "10" + std::to_string(k));
        test::append_ascii_pair(text, 8, "WIRES");
        test::append_ascii_pair(text, 10, std::to_string(k));
        test::append_ascii_pair(text, 20, "0");
        test::append_ascii_pair(text, 30, "0");
        test::append_ascii_pair(text, 11, std::to_string(k + 1));
        test::append_ascii_pair(text, 21, "0.25");
        test::append_ascii_pair(text, 31, "0");
    }
    test::append_ascii_pair(text, 0, "ENDSEC");
    test::append_ascii_pair(text, 0, "EOF");
    return text;
}

// The offset of the `nth` (from 0) line that reads `line`.
std::size_t nth_line(const std::string& text, std::string_view line, int nth) {
    const std::string wanted = "\n" + std::string(line) + "\n";
    std::size_t at = 0;
    for (int i = 0; i <= nth; ++i) {
        at = text.find(wanted, i == 0 ? 0 : at + 1);
        EXPECT_NE(at, std::string::npos);
    }
    return at + 1;
}

TEST(DxfDamagedFiles, ValueLinesHoldingZeroBytes) {
    // A block of zeros has no line feed: the lines it overwrote run into one, and when that line
    // is a value line the pairs after it stay in step, so nothing but the zero bytes tells.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string error;  // of the strict read
        std::string warning;
        std::vector<Handle> kept;
    };
    const std::string zeros = "Parse error: Damaged value at line 28: the line holds zero bytes";
    const std::string bad_code = "Parse error: Invalid DXF code at line 29: '1x0'";
    const std::vector<Case> cases = {
        {"zeros from the layer of the second LINE into its end point",
         [](std::string& text) {
             const std::size_t from = nth_line(text, "WIRES", 1) + 2;
             const std::size_t to = nth_line(text, "0.25", 1) + 2;
             std::fill(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(to), '\0');
         },
         zeros,
         "Damaged LINE record dropped at line 27: " + zeros,
         {0x100, 0x102, 0x103, 0x104}},
        {"a damaged record, then a record name holding zero bytes where the search resumes",
         [](std::string& text) {
             text.replace(nth_line(text, "10", 1), 2, "1x0");
             text.insert(nth_line(text, "LINE", 2) + 4, 2, '\0');
         },
         bad_code,
         "Damaged LINE record dropped at line 29: " + bad_code,
         {0x100, 0x103, 0x104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = five_lines_text();
        c.damage(text);
        const Bytes bytes(text.begin(), text.end());
        auto strict = read_bytes(bytes, false);
        ASSERT_FALSE(strict);
        EXPECT_EQ(display_read_error(strict.error()), c.error);
        auto read = read_bytes(bytes, true);
        ASSERT_TRUE(read) << display_read_error(read.error());
        EXPECT_EQ(warnings(read->document), std::vector<std::string>{c.warning});
        EXPECT_EQ(read->warning_count, 1u);
        EXPECT_EQ(read->failed_sections, 1u);
        ASSERT_EQ(read->diagnostics.entries.size(), 1u);
        EXPECT_EQ(read->diagnostics.entries[0].code, "record-dropped");
        for (Handle h = 0x100; h <= 0x104; ++h) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), h) != c.kept.end();
            EXPECT_EQ(has_line(read->document, h), kept) << h;
        }
    }
}

// A binary pair whose group code has no value type, as a flipped bit in a code makes it: how long
// its value is cannot be told, and read as a string it would shift every later pair. A strict read
// fails there; a lenient read drops the record it lies in, says so, and finds the next record (or
// header variable) by its bytes, so that the records after it are all read.
TEST(DxfDamagedFiles, BinaryCodeWithoutValueType) {
    using test::DxfTestPair;
    using test::DxfWriteFormat;
    std::vector<DxfTestPair> pairs = {{0, "SECTION"},  {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"},
                                      {9, "$INSBASE"}, {10, "1"},     {20, "2"},       {30, "0"},
                                      {9, "$LTSCALE"}, {40, "2.5"},   {0, "ENDSEC"},   {0, "SECTION"},
                                      {2, "ENTITIES"}};
    // The index in `pairs` of the code-10 pair of $INSBASE and of each LINE.
    const std::size_t header_point = 5;
    std::vector<std::size_t> line_points;
    for (int k = 0; k < 5; ++k) {
        pairs.insert(pairs.end(), {{0, "LINE"}, {5, "10" + std::to_string(k)}, {8, "WIRES"}});
        line_points.push_back(pairs.size());
        pairs.insert(pairs.end(),
                     {{10, std::to_string(k)}, {20, "0"}, {11, std::to_string(k + 1)}, {21, "1"}});
    }
    pairs.insert(pairs.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    struct Case {
        DxfWriteFormat format;
        std::int32_t code;  // written over the code 10 of the damaged pair
    };
    const Case cases[] = {
        {DxfWriteFormat::Binary2, 522}, {DxfWriteFormat::Binary2, -1}, {DxfWriteFormat::Binary2, 1072},
        {DxfWriteFormat::Binary2, 200}, {DxfWriteFormat::Binary1, 80}, {DxfWriteFormat::Binary1, 254},
    };
    for (const Case& c : cases) {
        for (const bool in_header : {false, true}) {
            SCOPED_TRACE(std::string(test::dxf_write_format_name(c.format)) + " code " +
                         std::to_string(c.code) + (in_header ? " in HEADER" : " in a LINE"));
            const std::size_t damaged = in_header ? header_point : line_points[1];
            Bytes bytes = test::write_dxf_pairs(pairs, c.format);
            const std::size_t at =
                test::write_dxf_pairs(std::vector<DxfTestPair>(pairs.begin(), pairs.begin() + damaged),
                                      c.format)
                    .size();
            bytes[at] = static_cast<std::uint8_t>(c.code & 0xFF);
            if (c.format == DxfWriteFormat::Binary2)
                bytes[at + 1] = static_cast<std::uint8_t>((c.code >> 8) & 0xFF);

            const std::string error = "Parse error: Damaged pair at byte " + std::to_string(at) +
                                      (in_header ? "" : " (record handle 101)") + ": group code " +
                                      std::to_string(c.code) + " has no value type";
            auto strict = read_bytes(bytes, false);
            ASSERT_FALSE(strict);
            EXPECT_EQ(display_read_error(strict.error()), error);

            auto read = read_bytes(bytes, true);
            ASSERT_TRUE(read) << display_read_error(read.error());
            const std::string record = in_header ? "$INSBASE" : "LINE";
            EXPECT_EQ(warnings(read->document),
                      std::vector<std::string>{"Damaged " + record + " record dropped at byte offset " +
                                               std::to_string(at) + ": " + error});
            EXPECT_EQ(read->warning_count, 1u);
            EXPECT_TRUE(read->ended_at_eof);
            // The variable after the damaged one is read, and every LINE but a damaged one.
            EXPECT_EQ(read->document.header.ltscale, 2.5);
            for (Handle h = 0x100; h <= 0x104; ++h)
                EXPECT_EQ(has_line(read->document, h), in_header || h != 0x101) << h;
        }
    }
}

}  // namespace
}  // namespace cad
