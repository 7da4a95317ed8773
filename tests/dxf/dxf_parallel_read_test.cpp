// The ENTITIES, BLOCKS and OBJECTS sections read on work pools of 1 to 8 threads give the document,
// notifications, diagnostics and summary of the sequential read, on well-formed and on damaged layouts.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dxf/parallel_entities.h"
#include "core/platform/environment.h"
#include "core/platform/mapped_file.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/dxf_read_identity.h"

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;

// The smallest chunk share, so that even small files are cut into as many chunks as the pool takes.
constexpr std::size_t PARALLEL_READ_TINY_CHUNK = 1;

// The huge sections are huge against the chunk share: they and the share are a sixteenth of a
// section of a million records read in the default share, which gives as many chunks, cut by the
// same rule (the share, not the cap on chunks per thread), at a sixteenth of the reading.
constexpr int PARALLEL_READ_HUGE_SCALE = 16;
constexpr std::size_t PARALLEL_READ_HUGE_CHUNK = DXF_PARALLEL_CHUNK_BYTES / PARALLEL_READ_HUGE_SCALE;

std::vector<DxfTestPair> parallel_read_header(const char* version = "AC1015") {
    return {{0, "SECTION"},   {2, "HEADER"}, {9, "$ACADVER"}, {1, version},
            {9, "$HANDSEED"}, {5, "20"},     {0, "ENDSEC"}};
}

void parallel_read_append(std::vector<DxfTestPair>& to, std::vector<DxfTestPair>&& pairs) {
    to.insert(to.end(), std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
}

std::string parallel_read_hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// A mix of the records a wiring drawing holds, with repeated handles, records without one, and
// texts whose values look like code lines or record names.
std::vector<DxfTestPair> parallel_read_mix(int rows) {
    std::vector<DxfTestPair> pairs = parallel_read_header();
    // About 65 pairs a row: the mix of 24000 rows is laid out once rather than regrown and copied.
    pairs.reserve(pairs.size() + 16 + static_cast<std::size_t>(rows) * 72);
    parallel_read_append(pairs, {{0, "SECTION"}, {2, "APPID"}});
    pairs.push_back({0, "ENDSEC"});
    parallel_read_append(pairs, {{0, "SECTION"}, {2, "ENTITIES"}});
    for (int row = 0; row < rows; ++row) {
        const std::string y = std::to_string(row * 10);
        const int h = 0x100 + row * 16;
        // Every seventh row repeats the handle of the row before it.
        const std::string handle = parallel_read_hex(row % 7 == 6 ? h - 16 : h);
        parallel_read_append(pairs, {{0, "LINE"},
                                     {5, handle},
                                     {8, "WIRE"},
                                     {10, "0"},
                                     {20, y},
                                     {30, "0"},
                                     {11, "100"},
                                     {21, y},
                                     {31, "0"}});
        parallel_read_append(pairs, {{0, "TEXT"},
                                     {8, "NUM"},
                                     {10, "5"},
                                     {20, y},
                                     {30, "0"},
                                     {40, "2.5"},
                                     {1, row % 3 == 0   ? "0"
                                         : row % 3 == 1 ? "LINE"
                                                        : "W" + y}});
        parallel_read_append(pairs, {{0, "INSERT"},
                                     {5, parallel_read_hex(h + 1)},
                                     {8, "TB"},
                                     {66, "1"},
                                     {2, "TB"},
                                     {10, "100"},
                                     {20, y},
                                     {30, "0"}});
        for (int a = 0; a < 2; ++a) {
            parallel_read_append(pairs, {{0, "ATTRIB"},
                                         {5, parallel_read_hex(a == 1 && row % 5 == 0 ? h : h + 2 + a)},
                                         {8, "TB"},
                                         {10, "100"},
                                         {20, y},
                                         {30, "0"},
                                         {40, "2"},
                                         {1, a == 0 ? "0" : "ENDSEC"},
                                         {2, a == 0 ? "TAG" : "NO"},
                                         {70, "0"}});
        }
        pairs.push_back({0, "SEQEND"});
        parallel_read_append(pairs, {{0, "LWPOLYLINE"},
                                     {8, "CELL"},
                                     {90, "3"},
                                     {70, "1"},
                                     {10, "0"},
                                     {20, y},
                                     {10, "5"},
                                     {20, y},
                                     {10, "5"},
                                     {20, "1"},
                                     {1001, "APP"},
                                     {1000, "cell " + y},
                                     {1070, "7"}});
        if (row % 4 == 0) {
            parallel_read_append(
                pairs, {{0, "POLYLINE"}, {8, "P"}, {66, "1"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}});
            for (int v = 0; v < 3; ++v) {
                parallel_read_append(pairs,
                                     {{0, "VERTEX"}, {8, "P"}, {10, std::to_string(v)}, {20, y}, {30, "0"}});
            }
            pairs.push_back({0, "SEQEND"});
        }
        if (row % 10 == 0) {
            parallel_read_append(pairs, {{0, "MTEXT"},
                                         {8, "NOTE"},
                                         {10, "0"},
                                         {20, y},
                                         {30, "0"},
                                         {40, "2"},
                                         {3, std::string(300, 'm')},
                                         {1, "end\\Pof note"}});
        }
    }
    pairs.push_back({0, "ENDSEC"});
    parallel_read_append(pairs, {{0, "SECTION"}, {2, "OBJECTS"}, {0, "DICTIONARY"}, {5, "C"}, {0, "ENDSEC"}});
    pairs.push_back({0, "EOF"});
    return pairs;
}

// Windows of chunks read ahead of the merge: the default (two per thread), one chunk (the merge
// takes each chunk as the next one is read, and a read on from a chunk passes chunks still being
// read or not read yet) and three.
constexpr std::size_t PARALLEL_READ_WINDOWS[] = {0, 1, 3};

// Reads `bytes` sequentially and on every pool of 2 to 8 threads with every window, strict and
// lenient, and expects the same read from each.
void expect_parallel_reads_match(const std::vector<std::uint8_t>& bytes, const std::string& what,
                                 std::size_t chunk = PARALLEL_READ_TINY_CHUNK) {
    for (const bool lenient : {false, true}) {
        const auto sequential = test::read_dxf_bytes_on(bytes, nullptr, chunk, lenient);
        for (platform::WorkPool* pool : test::dxf_identity_pools()) {
            for (const std::size_t window : PARALLEL_READ_WINDOWS) {
                const auto parallel = test::read_dxf_bytes_on(bytes, pool, chunk, lenient, window);
                EXPECT_EQ(test::dxf_read_difference(sequential, parallel), "")
                    << what << (lenient ? ", lenient" : ", strict") << ", " << pool->thread_count()
                    << " threads, window " << window;
            }
        }
    }
}

std::vector<std::uint8_t> parallel_read_text(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(DxfParallelRead, GeneratedMixInEveryFormat) {
    constexpr int rows = 120;
    const auto pairs = parallel_read_mix(rows);
    for (const DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        const auto bytes = test::write_dxf_pairs(pairs, format);
        const auto sequential = test::read_dxf_bytes_on(bytes, nullptr, PARALLEL_READ_TINY_CHUNK, false);
        ASSERT_TRUE(sequential) << display_read_error(sequential.error());
        // Four records a row, a polyline every fourth row and a note every tenth.
        EXPECT_EQ(sequential->entity_count, std::uint64_t{rows * 4 + rows / 4 + rows / 10});
        expect_parallel_reads_match(bytes, test::dxf_write_format_name(format));
    }
}

// The cuts fall on record pairs of the section, never on a sub-record, never past its end, and
// never inside a value, whatever the values look like.
TEST(DxfParallelRead, ChunkStartsAreRecordStarts) {
    const auto pairs = parallel_read_mix(60);
    for (const DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const auto bytes = test::write_dxf_pairs(pairs, format);
        auto source = test::dxf_source_bytes(bytes);
        // The section body starts after (2, "ENTITIES").
        for (;;) {
            auto pair = source->next_pair();
            ASSERT_TRUE(pair && pair->has_value());
            if ((*pair)->code == 2 && (*pair)->text == "ENTITIES") break;
        }
        const auto* binary = dynamic_cast<const DxfBinaryReader*>(source.reader.get());
        const auto starts = dxf_entity_chunk_starts(bytes, source->file_position(), 1, 64, binary != nullptr,
                                                    binary && binary->one_byte_codes());
        ASSERT_GT(starts.size(), 16u);
        // The end of the section searched in pieces on a pool gives the same cuts.
        for (platform::WorkPool* pool : test::dxf_identity_pools()) {
            EXPECT_EQ(dxf_entity_chunk_starts(bytes, source->file_position(), 1, 64, binary != nullptr,
                                              binary && binary->one_byte_codes(), pool),
                      starts)
                << pool->thread_count() << " threads";
        }
        std::size_t previous = source->file_position();
        for (const std::size_t start : starts) {
            ASSERT_GT(start, previous);
            previous = start;
            auto fork = source->fork_at(start, 0);
            auto pair = fork->next_pair();
            ASSERT_TRUE(pair && pair->has_value());
            EXPECT_EQ((*pair)->code, 0);
            const std::string& name = (*pair)->text;
            EXPECT_TRUE(name == "LINE" || name == "TEXT" || name == "INSERT" || name == "LWPOLYLINE" ||
                        name == "POLYLINE" || name == "MTEXT")
                << name << " at " << start;
        }
    }
}

// Damaged and unusual layouts, each read in every format where it can be written.
struct ParallelReadLayout {
    const char* name;
    std::string text;
};

std::string parallel_read_section(const std::string& body, const char* end = "0\nENDSEC\n0\nEOF\n") {
    std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    text += body;
    text += end;
    return text;
}

std::string parallel_read_repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// The bytes of `head`, `piece` `count` times and `tail`, written once into a buffer of their size:
// a file of a million records is built without the copies and regrowth of a string.
std::vector<std::uint8_t> parallel_read_repeat_bytes(std::string_view head, std::string_view piece, int count,
                                                     std::string_view tail) {
    std::vector<std::uint8_t> out;
    out.reserve(head.size() + piece.size() * static_cast<std::size_t>(count) + tail.size());
    out.insert(out.end(), head.begin(), head.end());
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), piece.begin(), piece.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::vector<ParallelReadLayout> parallel_read_layouts() {
    const std::string line = "0\nLINE\n8\nL\n10\n0\n20\n0\n11\n1\n21\n1\n";
    return {
        // A text value "0" followed by a broken code line that reads as a record name.
        {"value line then a name as code line",
         parallel_read_section(parallel_read_repeat(line, 40) + "0\nTEXT\n1\n0\nLINE\n8\nX\n" +
                               parallel_read_repeat(line, 40))},
        // Long values: the cut targets fall inside them.
        {"long values", parallel_read_section(
                            parallel_read_repeat("0\nTEXT\n1\n" + std::string(3000, 'v') + "\n" + line, 30))},
        // Records that swallow what follows them.
        {"polyline without its end",
         parallel_read_section(parallel_read_repeat(line, 30) + "0\nPOLYLINE\n66\n1\n" +
                               parallel_read_repeat("0\nVERTEX\n10\n1\n20\n2\n", 20) +
                               parallel_read_repeat(line, 30))},
        {"insert with attributes and no end",
         parallel_read_section(parallel_read_repeat(line, 30) + "0\nINSERT\n66\n1\n2\nB\n" +
                               parallel_read_repeat("0\nATTRIB\n1\nv\n2\nT\n", 20) +
                               parallel_read_repeat(line, 30))},
        // Damage that a lenient read drops record by record.
        {"broken code lines", parallel_read_section(parallel_read_repeat(line + "zz\nbad\n" + line, 40))},
        {"invalid numbers",
         parallel_read_section(parallel_read_repeat("0\nLINE\n10\nnot a number\n" + line, 40))},
        // More warnings than the notification and diagnostic lists hold.
        {"many unsupported and damaged records",
         parallel_read_section(parallel_read_repeat("0\nMYSTERY_THING\n8\nL\n" + line + "x9\n1\n", 1200))},
        // Sections that end without their ENDSEC.
        {"section ended by the next section",
         parallel_read_section(parallel_read_repeat(line, 60),
                               "0\nSECTION\n2\nOBJECTS\n0\nENDSEC\n0\nEOF\n")},
        {"section ended by the end marker",
         parallel_read_section(parallel_read_repeat(line, 60), "0\nEOF\n")},
        {"file cut in a record", parallel_read_section(parallel_read_repeat(line, 60) + "0\nLINE\n10\n", "")},
        // An ENDSEC value that is not the end of the section.
        {"values naming the section end",
         parallel_read_section(parallel_read_repeat("0\nTEXT\n1\nENDSEC\n0\nTEXT\n1\n0\n" + line, 40))},
        {"carriage returns",
         [&] {
             std::string text = parallel_read_section(parallel_read_repeat(line + "0\nTEXT\n1\n0\n", 60));
             std::string out;
             for (const char c : text) {
                 if (c == '\n') out += '\r';
                 out += c;
             }
             return out;
         }()},
    };
}

TEST(DxfParallelRead, DamagedAndUnusualLayoutsReadAsSequentially) {
    for (const auto& layout : parallel_read_layouts()) {
        expect_parallel_reads_match(parallel_read_text(layout.text), layout.name);
    }
}

// Binary files whose values hold bytes that look like record pairs: a walk that lost its place
// would cut there.
TEST(DxfParallelRead, BinaryValuesThatLookLikeRecords) {
    std::vector<DxfTestPair> pairs = parallel_read_header();
    parallel_read_append(pairs, {{0, "SECTION"}, {2, "ENTITIES"}});
    for (int i = 0; i < 200; ++i) {
        // 00 00 'L' 'I' 'N' 'E' 00: a two-byte code 0 and "LINE" when read from a wrong place.
        parallel_read_append(pairs, {{0, "LINE"},
                                     {8, "L"},
                                     {10, "0"},
                                     {20, "0"},
                                     {11, "1"},
                                     {21, "1"},
                                     {1001, "APP"},
                                     {1004, "00004C494E450000"},
                                     {1000, std::string(1, 'Q')}});
    }
    pairs.push_back({0, "ENDSEC"});
    pairs.push_back({0, "EOF"});
    for (const DxfWriteFormat format : {DxfWriteFormat::Binary1, DxfWriteFormat::Binary2}) {
        auto bytes = test::write_dxf_pairs(pairs, format);
        expect_parallel_reads_match(bytes, test::dxf_write_format_name(format));
        // Cut short inside a value.
        bytes.resize(bytes.size() * 2 / 3);
        expect_parallel_reads_match(bytes, std::string(test::dxf_write_format_name(format)) + " cut short");
    }
}

// One huge ENTITIES section and very many tiny ones.
TEST(DxfParallelRead, OneHugeSectionAndManyTinyOnes) {
    const std::string line = "0\nLINE\n8\nL\n10\n0\n20\n0\n11\n1\n21\n1\n";
    const std::string head = parallel_read_section("", "");
    const int lines = 100000 / PARALLEL_READ_HUGE_SCALE;
    const auto huge = parallel_read_repeat_bytes(head, line, lines, "0\nENDSEC\n0\nEOF\n");
    const auto huge_sequential = test::read_dxf_bytes_on(huge, nullptr, PARALLEL_READ_HUGE_CHUNK, false);
    ASSERT_TRUE(huge_sequential);
    EXPECT_EQ(huge_sequential->entity_count, static_cast<std::uint64_t>(lines));
    // As many chunks as the section of a hundred thousand records makes of the default share.
    EXPECT_GT(huge.size() / PARALLEL_READ_HUGE_CHUNK, 10u);
    for (platform::WorkPool* pool : test::dxf_identity_pools()) {
        const auto parallel = test::read_dxf_bytes_on(huge, pool, PARALLEL_READ_HUGE_CHUNK, false);
        EXPECT_EQ(test::dxf_read_difference(huge_sequential, parallel), "")
            << pool->thread_count() << " threads";
    }

    // Sections of one record each, far more than chunks in the file: the chunk share reads each
    // sequentially.
    const int sections = 1000000 / PARALLEL_READ_HUGE_SCALE;
    const std::string tiny_section = "0\nSECTION\n2\nENTITIES\n" + line + "0\nENDSEC\n";
    const std::string sections_head = parallel_read_section("", "0\nENDSEC\n");
    const auto bytes = parallel_read_repeat_bytes(sections_head, tiny_section, sections, "0\nEOF\n");
    const auto many_sequential = test::read_dxf_bytes_on(bytes, nullptr, PARALLEL_READ_HUGE_CHUNK, false);
    ASSERT_TRUE(many_sequential);
    EXPECT_EQ(many_sequential->entity_count, static_cast<std::uint64_t>(sections));
    const auto many_parallel =
        test::read_dxf_bytes_on(bytes, test::dxf_identity_pools().back(), PARALLEL_READ_HUGE_CHUNK, false);
    EXPECT_EQ(test::dxf_read_difference(many_sequential, many_parallel), "");

    // Fewer of them, each cut into chunks.
    expect_parallel_reads_match(
        parallel_read_repeat_bytes(
            sections_head, "0\nSECTION\n2\nENTITIES\n" + line + line + line + "0\nENDSEC\n", 200, "0\nEOF\n"),
        "many small sections");
}

// The room the parallel read makes for a section's entities follows what its first chunks hold,
// but a section whose first chunks are dense with tiny records and whose rest holds few long ones
// gets no more than one entry per 32 bytes of the section, not the tiny records' density over the
// whole section.
TEST(DxfParallelRead, RoomForTheEntitiesIsBoundedByTheSection) {
    std::string vertices;
    for (int v = 0; v < 4000; ++v)
        vertices += "10\n1\n20\n2\n";
    const std::string text = parallel_read_section(parallel_read_repeat("0\nPOINT\n", 8000) +
                                                   parallel_read_repeat("0\nLWPOLYLINE\n" + vertices, 50));
    const auto bytes = parallel_read_text(text);
    const std::size_t bound = bytes.size() / 32 + 16;
    const auto sequential = test::read_dxf_bytes_on(bytes, nullptr, PARALLEL_READ_TINY_CHUNK, false);
    ASSERT_TRUE(sequential);
    EXPECT_EQ(sequential->entity_count, 8050u);
    for (platform::WorkPool* pool : test::dxf_identity_pools()) {
        // The merge takes each chunk as soon as it is read: the first holds only tiny records.
        const auto parallel = test::read_dxf_bytes_on(bytes, pool, PARALLEL_READ_TINY_CHUNK, false, 1);
        ASSERT_TRUE(parallel);
        EXPECT_EQ(test::dxf_read_difference(sequential, parallel), "") << pool->thread_count() << " threads";
        const Document& document = parallel->document;
        EXPECT_LE(document.entities.capacity(), bound) << pool->thread_count() << " threads";
        for (const auto& entry : document.block_records) {
            EXPECT_LE(entry.record.entity_handles.capacity(), bound)
                << entry.record.name << ", " << pool->thread_count() << " threads";
        }
    }
}

// Block definitions as a drawing of parts holds them, with what depends on the definitions before
// it: names defined twice and names with and without a BLOCK_RECORD (whose record the merge
// creates with a fresh handle), handles repeated across definitions and missing ones, definitions
// ended without their ENDBLK, records outside any definition, and values that look like BLOCK
// records.
std::vector<DxfTestPair> parallel_read_blocks(int blocks) {
    std::vector<DxfTestPair> pairs = parallel_read_header();
    parallel_read_append(pairs, {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "BLOCK_RECORD"}});
    for (int b = 0; b < blocks; b += 2) {
        parallel_read_append(
            pairs, {{0, "BLOCK_RECORD"}, {5, parallel_read_hex(0x50000 + b)}, {2, "B" + std::to_string(b)}});
    }
    parallel_read_append(pairs, {{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}});
    for (int b = 0; b < blocks; ++b) {
        const int h = 0x100 + b * 16;
        // Every ninth definition repeats the name of the one before it.
        const std::string name = "B" + std::to_string(b % 9 == 8 ? b - 1 : b);
        pairs.push_back({0, "BLOCK"});
        if (b % 5 != 3) pairs.push_back({5, parallel_read_hex(h)});
        parallel_read_append(pairs, {{8, "0"},
                                     {2, name},
                                     {70, std::to_string(b % 4)},
                                     {10, std::to_string(b)},
                                     {20, "0"},
                                     {30, "0"}});
        // Every seventh definition repeats a handle of the definition before it.
        parallel_read_append(pairs, {{0, "LINE"},
                                     {5, parallel_read_hex(b % 7 == 6 ? h - 15 : h + 1)},
                                     {8, "0"},
                                     {10, "0"},
                                     {20, "0"},
                                     {11, "1"},
                                     {21, "1"}});
        parallel_read_append(
            pairs, {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, b % 2 == 0 ? "BLOCK" : "0"}});
        parallel_read_append(
            pairs, {{0, "INSERT"}, {5, parallel_read_hex(h + 2)}, {66, "1"}, {2, "X"}, {10, "0"}, {20, "0"}});
        parallel_read_append(pairs, {{0, "ATTRIB"},
                                     {5, parallel_read_hex(b % 3 == 0 ? h + 1 : h + 3)},
                                     {1, "0"},
                                     {2, "BLOCK"},
                                     {70, "0"}});
        pairs.push_back({0, "SEQEND"});
        if (b % 11 != 10)
            parallel_read_append(pairs, {{0, "ENDBLK"}, {5, parallel_read_hex(h + 4)}, {8, "0"}});
        // Now and then a record outside any definition.
        if (b % 13 == 12) parallel_read_append(pairs, {{0, "CIRCLE"}, {8, "0"}, {40, "1"}});
    }
    pairs.push_back({0, "ENDSEC"});
    parallel_read_append(pairs, {{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {8, "0"}, {0, "ENDSEC"}});
    pairs.push_back({0, "EOF"});
    return pairs;
}

// Objects with what the later ones override of the earlier: handles repeated, several dictionaries
// without an owner (the last is the named-object dictionary), objects this reader does not know
// (each a notification), and values that look like records.
std::vector<DxfTestPair> parallel_read_objects(int objects) {
    std::vector<DxfTestPair> pairs = parallel_read_header();
    parallel_read_append(pairs, {{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {8, "0"}, {0, "ENDSEC"}});
    parallel_read_append(pairs, {{0, "SECTION"}, {2, "OBJECTS"}});
    for (int i = 0; i < objects; ++i) {
        const int h = 0x100 + i * 4;
        const std::string handle = parallel_read_hex(i % 7 == 6 ? h - 20 : h);
        switch (i % 5) {
            case 0:
                parallel_read_append(pairs, {{0, "DICTIONARY"},
                                             {5, handle},
                                             {330, i % 17 == 0 ? "0" : "C"},
                                             {100, "AcDbDictionary"},
                                             {3, "ENTRY"},
                                             {350, parallel_read_hex(h + 1)}});
                break;
            case 1:
                parallel_read_append(pairs, {{0, "XRECORD"},
                                             {5, handle},
                                             {330, "C"},
                                             {100, "AcDbXrecord"},
                                             {1, "0"},
                                             {1, "ENDSEC"},
                                             {40, std::to_string(i)},
                                             {1, std::string(200, 'x')}});
                break;
            case 2:
                parallel_read_append(pairs, {{0, "MYSTERY_OBJECT"}, {5, handle}, {1, "0"}, {2, "OBJECTS"}});
                break;
            case 3:
                parallel_read_append(
                    pairs,
                    {{0, "DICTIONARYVAR"}, {5, handle}, {330, "C"}, {280, "0"}, {1, std::to_string(i)}});
                break;
            default:
                parallel_read_append(pairs, {{0, "SCALE"},
                                             {5, handle},
                                             {330, "C"},
                                             {70, "0"},
                                             {300, "1:1"},
                                             {140, "1"},
                                             {141, "1"},
                                             {290, "0"}});
                break;
        }
    }
    pairs.push_back({0, "ENDSEC"});
    pairs.push_back({0, "EOF"});
    return pairs;
}

TEST(DxfParallelRead, BlocksAndObjectsInEveryFormat) {
    const auto blocks = parallel_read_blocks(150);
    const auto objects = parallel_read_objects(400);
    for (const DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        const std::string name = test::dxf_write_format_name(format);
        const auto block_bytes = test::write_dxf_pairs(blocks, format);
        const auto with_blocks =
            test::read_dxf_bytes_on(block_bytes, nullptr, PARALLEL_READ_TINY_CHUNK, false);
        ASSERT_TRUE(with_blocks) << display_read_error(with_blocks.error());
        // 134 names defined (every ninth definition repeats a name), those without a table record
        // given one, and 8 table records whose name no definition uses.
        EXPECT_EQ(with_blocks->document.block_records.size(), std::size_t{142});
        expect_parallel_reads_match(block_bytes, name + " blocks");

        const auto object_bytes = test::write_dxf_pairs(objects, format);
        const auto with_objects =
            test::read_dxf_bytes_on(object_bytes, nullptr, PARALLEL_READ_TINY_CHUNK, false);
        ASSERT_TRUE(with_objects) << display_read_error(with_objects.error());
        EXPECT_GT(with_objects->document.objects.size(), std::size_t{300});
        EXPECT_NE(with_objects->document.header.named_objects_dictionary_handle, Handle{0});
        expect_parallel_reads_match(object_bytes, name + " objects");
    }
}

// The BLOCKS section is cut at block definitions only, never at a record inside one.
TEST(DxfParallelRead, BlocksAreCutAtTheirDefinitions) {
    const auto pairs = parallel_read_blocks(60);
    for (const DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const auto bytes = test::write_dxf_pairs(pairs, format);
        auto source = test::dxf_source_bytes(bytes);
        for (;;) {
            auto pair = source->next_pair();
            ASSERT_TRUE(pair && pair->has_value());
            if ((*pair)->code == 2 && (*pair)->text == "BLOCKS") break;
        }
        const auto* binary = dynamic_cast<const DxfBinaryReader*>(source.reader.get());
        const auto starts =
            dxf_entity_chunk_starts(bytes, source->file_position(), 1, 64, binary != nullptr,
                                    binary && binary->one_byte_codes(), nullptr, DxfChunkRecords::Blocks);
        ASSERT_GT(starts.size(), 16u);
        for (const std::size_t start : starts) {
            auto fork = source->fork_at(start, 0);
            auto pair = fork->next_pair();
            ASSERT_TRUE(pair && pair->has_value());
            EXPECT_EQ((*pair)->code, 0);
            EXPECT_EQ((*pair)->text, "BLOCK") << " at " << start;
        }
    }
}

// Damaged BLOCKS and OBJECTS sections, and values long enough for the cuts to fall inside them.
TEST(DxfParallelRead, DamagedBlocksAndObjectsReadAsSequentially) {
    const std::string head = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
    const std::string block = "0\nBLOCK\n2\nP\n0\nLINE\n8\n0\n10\n0\n20\n0\n0\nENDBLK\n";
    const std::string object = "0\nXRECORD\n5\nAB\n330\nC\n100\nAcDbXrecord\n1\nv\n";
    const auto blocks = [&](const std::string& body, const char* end = "0\nENDSEC\n0\nEOF\n") {
        return head + "0\nSECTION\n2\nBLOCKS\n" + body + end;
    };
    const auto objects = [&](const std::string& body, const char* end = "0\nENDSEC\n0\nEOF\n") {
        return head + "0\nSECTION\n2\nOBJECTS\n" + body + end;
    };
    const ParallelReadLayout layouts[] = {
        {"long values in blocks",
         blocks(parallel_read_repeat(
             "0\nBLOCK\n2\nP\n0\nTEXT\n1\n" + std::string(3000, 'v') + "\n0\nENDBLK\n", 30))},
        {"block header broken",
         blocks(parallel_read_repeat(block, 40) + "0\nBLOCK\nzz\nP\n" + parallel_read_repeat(block, 40))},
        {"broken code lines in blocks", blocks(parallel_read_repeat(block + "zz\nbad\n" + block, 40))},
        {"blocks ended by the next section",
         blocks(parallel_read_repeat(block, 60), "0\nSECTION\n2\nOBJECTS\n0\nENDSEC\n0\nEOF\n")},
        {"blocks cut in a definition",
         blocks(parallel_read_repeat(block, 60) + "0\nBLOCK\n2\nQ\n0\nLINE\n10\n", "")},
        {"long values in objects",
         objects(parallel_read_repeat("0\nXRECORD\n5\n1F\n1\n" + std::string(3000, 'v') + "\n", 30))},
        {"broken code lines in objects", objects(parallel_read_repeat(object + "zz\nbad\n" + object, 40))},
        {"objects ended by the end marker", objects(parallel_read_repeat(object, 60), "0\nEOF\n")},
        {"objects cut in a record", objects(parallel_read_repeat(object, 60) + "0\nXRECORD\n5\n", "")},
    };
    for (const auto& layout : layouts)
        expect_parallel_reads_match(parallel_read_text(layout.text), layout.name);
}

// One huge BLOCKS section and one huge OBJECTS section of tiny records (block definitions of nine
// points each), each cut into dozens of chunks.
TEST(DxfParallelRead, HugeBlocksAndObjectsSections) {
    const std::string head = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t items;
    };
    const Case cases[] = {
        {"blocks",
         head + "0\nSECTION\n2\nBLOCKS\n" +
             parallel_read_repeat("0\nBLOCK\n2\nP\n" + parallel_read_repeat("0\nPOINT\n", 9) + "0\nENDBLK\n",
                                  100000 / PARALLEL_READ_HUGE_SCALE) +
             "0\nENDSEC\n0\nEOF\n",
         100000 / PARALLEL_READ_HUGE_SCALE},
        {"objects",
         head + "0\nSECTION\n2\nOBJECTS\n" +
             [] {
                 // Each under a handle of its own, every tenth one repeating the one before.
                 std::string body;
                 for (int i = 0; i < 1000000 / PARALLEL_READ_HUGE_SCALE; ++i)
                     body += "0\nSCALE\n5\n" + parallel_read_hex(0x100 + i - (i % 10 == 9)) + "\n";
                 return body;
             }() +
             "0\nENDSEC\n0\nEOF\n",
         900000 / PARALLEL_READ_HUGE_SCALE},
    };
    for (const Case& c : cases) {
        const auto bytes = parallel_read_text(c.text);
        EXPECT_GT(bytes.size() / PARALLEL_READ_HUGE_CHUNK, 32u) << c.name;
        const auto sequential = test::read_dxf_bytes_on(bytes, nullptr, PARALLEL_READ_HUGE_CHUNK, false);
        ASSERT_TRUE(sequential) << c.name;
        EXPECT_EQ(sequential->items_read, c.items) << c.name;
        const auto parallel = test::read_dxf_bytes_on(bytes, test::dxf_identity_pools().back(),
                                                      PARALLEL_READ_HUGE_CHUNK, false);
        EXPECT_EQ(test::dxf_read_difference(sequential, parallel), "") << c.name;
    }
}

// Whether the system drops a file's pages that a reader hands back (Windows keeps them).
#if defined(_WIN32)
constexpr bool PARALLEL_READ_PAGES_DROPPED = false;
#else
constexpr bool PARALLEL_READ_PAGES_DROPPED = true;
#endif

// The pages of the file a hooked read watches, and what it had handed back when the last entity
// record it was about to read began.
const platform::MappedPages* g_parallel_read_pages = nullptr;
std::size_t g_parallel_read_released = 0;

std::optional<ReadError> parallel_read_note_pages(std::string_view) {
    g_parallel_read_released = g_parallel_read_pages->released();
    return std::nullopt;
}

// A read through a mapping hands the file's pages back as it goes (the sequential one before the
// ENTITIES section ends) and all of them by its end, and reads what a read of the bytes reads.
TEST(DxfParallelRead, ReadThroughAMappingHandsBackItsPages) {
    struct Case {
        const char* what;
        std::size_t threads;  // 0: sequential, watched record by record
        std::size_t chunk;
    };
    const Case cases[] = {
        {"sequential", 0, DXF_PARALLEL_CHUNK_BYTES},
        {"one thread", 1, DXF_PARALLEL_CHUNK_BYTES},
        {"four threads, tiny chunks", 4, PARALLEL_READ_TINY_CHUNK},
        {"eight threads", 8, DXF_PARALLEL_CHUNK_BYTES},
    };
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("cad_parallel_read_pages_" + std::to_string(platform::process_id()) + ".dxf");
    const auto pairs = parallel_read_mix(24000);
    for (const DxfWriteFormat format : {DxfWriteFormat::AsciiLf, DxfWriteFormat::Binary2}) {
        const auto bytes = test::write_dxf_pairs(pairs, format);
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_GT(bytes.size(), std::size_t{9} << 20) << test::dxf_write_format_name(format);
        const auto expected = test::read_dxf_bytes_on(bytes, nullptr, DXF_PARALLEL_CHUNK_BYTES, false);
        ASSERT_TRUE(expected);
        for (const Case& c : cases) {
            const std::string what = std::string(test::dxf_write_format_name(format)) + ", " + c.what;
            auto opened = platform::MappedFile::open(path);
            ASSERT_TRUE(std::holds_alternative<platform::MappedFile>(opened)) << what;
            platform::MappedFile& file = std::get<platform::MappedFile>(opened);
            platform::MappedPages pages = file.pages();
            auto reader = dxf_open_pair_reader(std::move(file));
            ASSERT_TRUE(reader) << what;
            DxfReadOptions options;
            options.reader = std::move(*reader);
            options.file_pages = &pages;
            options.parallel_chunk_bytes = c.chunk;
            std::optional<platform::WorkPool> pool;
            if (c.threads == 0) {
                g_parallel_read_pages = &pages;
                g_parallel_read_released = 0;
                options.entity_fault_hook = parallel_read_note_pages;
            } else {
                pool.emplace(c.threads);
                options.pool = &*pool;
            }
            const auto read = dxf_read_document(std::move(options));
            EXPECT_EQ(test::dxf_read_difference(expected, read), "") << what;
            EXPECT_EQ(pages.released(), PARALLEL_READ_PAGES_DROPPED ? bytes.size() : 0) << what;
            if (c.threads == 0 && PARALLEL_READ_PAGES_DROPPED) {
                EXPECT_GE(g_parallel_read_released, bytes.size() / 2) << what;
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace
}  // namespace cad
