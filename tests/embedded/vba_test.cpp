/*
 * Checks how VBA project data is decompressed, parsed, listed and written back, working up from
 * single chunks to whole streams. Small helpers build little-endian records, vba_test_dir packs
 * them into a container of literal tokens, and the parser's result is compared with expected
 * values. The writer tests depend on that packing: an unchanged stream must return its original
 * literal tokens, while an edited one must equal the raw chunks of vba_compress_raw. Code pages
 * run through the text tests, since the same bytes give other characters under another page.
 */
#include "core/embedded/vba.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/compound_file_builder.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::vba_compressed_chunk;
using test::vba_container;
using test::vba_copy;
using test::vba_literal;
using test::vba_raw_chunk;

// Takes a view, so a caller that passes a length can include zero bytes: a view of "&#233;\0" with
// length 7 keeps the final zero.
Bytes vba_test_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The span does not own its bytes. Passing a temporary is fine within one call, because it lives
// until the end of the full expression, but the span must not be stored beyond that.
std::span<const std::uint8_t> vba_test_span(const Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// One "dir" record: identifier, size and data; `size` overrides the stored size field.
Bytes vba_test_record(std::uint16_t id, const Bytes& data, std::optional<std::uint32_t> size = std::nullopt) {
    Bytes out{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
    // The stored size may differ from the data on purpose: version records store 4 and carry six
    // bytes, and one failure case stores 3 in front of two bytes.
    const std::uint32_t stored = size.value_or(static_cast<std::uint32_t>(data.size()));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(stored >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes vba_test_join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Low byte first: code page 1251 is 0x04E3 and becomes E3 04.
Bytes vba_test_u16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
Bytes vba_test_u32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The records packed as a container of literal tokens (so that a rebuilt stream differs).
Bytes vba_test_dir(const Bytes& records) {
    return test::vba_literal_container(records);
}

// In these cases nullopt means that the container is rejected, which is different from an empty
// result: the signature byte alone is valid and yields no bytes, while no input at all fails.
TEST(VbaDecompress, ContainersAndChunks) {
    // The worked example of the format's documentation: literals, copies and a flag byte per group.
    const Bytes documented{0x01, 0x2F, 0xB0, 0x00, 0x23, 0x61, 0x61, 0x61, 0x62, 0x63, 0x64, 0x65, 0x82,
                           0x66, 0x00, 0x70, 0x61, 0x67, 0x68, 0x69, 0x6A, 0x01, 0x38, 0x08, 0x61, 0x6B,
                           0x6C, 0x00, 0x30, 0x6D, 0x6E, 0x6F, 0x70, 0x06, 0x71, 0x02, 0x70, 0x04, 0x10,
                           0x72, 0x73, 0x74, 0x75, 0x76, 0x10, 0x77, 0x78, 0x79, 0x7A, 0x00, 0x3C};
    // The container starts as the signature, two header bytes, the flag byte and the literal. The
    // header's size field has to grow with the appended byte, or that byte would fall outside the
    // chunk and not be read as half of a copy token.
    Bytes one_byte_copy = vba_container({vba_compressed_chunk({vba_literal('a')})});
    one_byte_copy[1] = static_cast<std::uint8_t>(one_byte_copy[1] + 1);  // one more data byte
    one_byte_copy[3] = 0x02;                                             // flags: second token a copy
    one_byte_copy.push_back(0x00);                                       // of which one byte is left
    // The header still promises three data bytes, but only two are left.
    Bytes past_end = vba_container({vba_raw_chunk(vba_test_bytes("abc"))});
    past_end.pop_back();
    // 4098 is the longest copy that a token can hold here, a 12-bit length plus 3. Together with
    // the first literal it would make 4099 bytes, so the copy is cut at 4096 and the "b" must not
    // appear.
    std::vector<test::VbaToken> full{vba_literal('a'), vba_copy(1, 4098), vba_literal('b')};

    struct Case {
        const char* name;
        Bytes input;
        std::optional<Bytes> output;
    };
    // A chunk header is a 16-bit word: the low 12 bits hold the chunk's length less 3, the next
    // three must be 011, and the top bit marks compression. So 02 30 is 0x3002, a raw chunk of
    // five bytes with its header, and 02 20 fails because its bits are 010. In the overlapping
    // case the copy reads bytes that it has just written itself, which is how "ab" and a copy of
    // six give "abababab".
    const Case cases[] = {
        {"empty input", {}, std::nullopt},
        {"signature alone", {0x01}, Bytes{}},
        {"wrong signature", {0x02, 0x02, 0x30, 'a', 'b', 'c'}, std::nullopt},
        {"header cut to one byte", {0x01, 0x02}, std::nullopt},
        {"header bits other than 011", {0x01, 0x02, 0x20, 'a', 'b', 'c'}, std::nullopt},
        {"raw chunk of three bytes", vba_container({vba_raw_chunk(vba_test_bytes("abc"))}),
         vba_test_bytes("abc")},
        {"raw chunk past the end", past_end, std::nullopt},
        {"literals", vba_container({vba_compressed_chunk({vba_literal('x'), vba_literal('y')})}),
         vba_test_bytes("xy")},
        {"overlapping copy repeats a pattern",
         vba_container({vba_compressed_chunk({vba_literal('a'), vba_literal('b'), vba_copy(2, 6)})}),
         vba_test_bytes("abababab")},
        {"first token a copy", vba_container({vba_compressed_chunk({vba_copy(1, 3)})}), std::nullopt},
        {"copy token with one byte left", one_byte_copy, std::nullopt},
        {"chunk stops at 4096 bytes", vba_container({vba_compressed_chunk(full)}), Bytes(4096, 'a')},
        {"chunks follow each other",
         vba_container({vba_raw_chunk(vba_test_bytes("ab")), vba_compressed_chunk({vba_literal('c')})}),
         vba_test_bytes("abc")},
        {"documented example", documented,
         vba_test_bytes("#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vba_decompress(vba_test_span(c.input)), c.output);
    }
}

TEST(VbaDecompress, OffsetBitsGrowWithTheBytesProduced) {
    // After 17 bytes the offset takes 5 bits: a copy of 3 bytes from 17 back.
    std::vector<test::VbaToken> tokens;
    std::string expected;
    // The letters "a" to "q", 17 in all, so that going back 17 lands on the very first one.
    for (char c = 'a'; c < 'a' + 17; ++c) {
        tokens.push_back(vba_literal(static_cast<std::uint8_t>(c)));
        expected.push_back(c);
    }
    // The token stores the distance less one, so 4 bits reach back 16 at most and 17 is the first
    // distance that needs the fifth bit.
    tokens.push_back(vba_copy(17, 3));
    expected += "abc";
    const Bytes container = vba_container({vba_compressed_chunk(tokens)});
    // The token itself: offset 16 in the high 5 bits, length 0 in the low 11.
    EXPECT_EQ(container[container.size() - 2], 0x00);
    // (17 - 1) shifted left by 11 is 0x8000, stored low byte first as 00 80.
    EXPECT_EQ(container[container.size() - 1], 0x80);
    EXPECT_EQ(vba_decompress(vba_test_span(container)), vba_test_bytes(expected));
}

TEST(VbaDecompress, ExpansionIsBoundedByTheInput) {
    // A 6-byte chunk (a literal and a copy of 4098) yields 4096 bytes; many of them pass the bound.
    const Bytes chunk = vba_compressed_chunk({vba_literal('a'), vba_copy(1, 4098)});
    // Two header bytes, one flag byte, one literal and a two-byte copy token.
    ASSERT_EQ(chunk.size(), 6u);
    const std::optional<Bytes> one = vba_decompress(vba_test_span(vba_container({chunk})));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 4096u);
    // These 6001 bytes would expand to 4,096,000. The whole result is refused then, not cut short
    // at the bound.
    const Bytes many = vba_container(std::vector<Bytes>(1000, chunk));
    EXPECT_EQ(vba_decompress(vba_test_span(many)), std::nullopt);
}

// 4097 bytes need a full chunk and a second one with a single byte, so the size is 1 + (2 + 4096)
// + (2 + 1) = 4102.
TEST(VbaCompressRaw, RawChunksOfAtMost4096Bytes) {
    Bytes data(4097);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes packed = vba_compress_raw(vba_test_span(data));
    ASSERT_EQ(packed.size(), 4102u);
    EXPECT_EQ(packed[0], 0x01);
    // The first header is 0x3FFF, where 4098 - 3 = 0xFFF. The second starts at offset 1 + 2 + 4096
    // = 4099 and is 0x3000, because a chunk of three bytes has size field 0.
    EXPECT_EQ(packed[1], 0xFF);
    EXPECT_EQ(packed[2], 0x3F);
    EXPECT_EQ(packed[4099], 0x00);
    EXPECT_EQ(packed[4100], 0x30);
    EXPECT_EQ(packed[4101], data.back());
    EXPECT_EQ(vba_decompress(vba_test_span(packed)), data);
    // Empty input still gives the signature byte, which vba_decompress accepts as a container of
    // no bytes.
    EXPECT_EQ(vba_compress_raw({}), Bytes{0x01});
}

TEST(VbaText, CodePagesAndByteOrderMarks) {
    struct Case {
        std::uint16_t code_page;
        Bytes bytes;
        std::string text;
    };
    // An unknown page such as 9999 is read as windows-1252. A byte order mark takes precedence
    // over the page and is dropped from the text, so FF FE makes the bytes UTF-16 even under page
    // 936. A UTF-8 sequence that is cut short becomes U+FFFD and does not fail the call.
    const Case cases[] = {
        {1252,
         {0x80, 0x41},
         "\u20AC"
         "A"},
        {65001, {0xE4, 0xB8, 0xAD}, "\u4E2D"},
        {932, {0x82, 0xA0}, "\u3042"},
        {936, {0xD6, 0xD0, 0xCE, 0xC4}, "\u4E2D\u6587"},
        {1251, {0xCF}, "\u041F"},
        {1200, {0x41, 0x00}, std::string("A\0", 2)},  // not in the table: windows-1252
        {9999, {0x80}, "\u20AC"},
        {932, {0xEF, 0xBB, 0xBF, 0x41}, "A"},
        {936, {0xFF, 0xFE, 0x41, 0x00}, "A"},
        {1252, {0xFE, 0xFF, 0x00, 0x41}, "A"},
        {65001, {0xC3}, "\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_page);
        EXPECT_EQ(vba_decode_text(vba_test_span(c.bytes), c.code_page), c.text);
    }
}

TEST(VbaText, EncodingWritesCharacterReferencesForTheUnmappable) {
    struct Case {
        std::uint16_t code_page;
        std::string text;
        Bytes bytes;
    };
    // The reference holds the decimal code point: U+4E2D has no place in windows-1252 and is
    // written as 20013. The function adds no terminating zero itself.
    const Case cases[] = {
        {1252, "\u20AC", {0x80}},
        {1252, "\u4E2D", vba_test_bytes("&#20013;")},
        {936, "\u4E2D\u6587", {0xD6, 0xD0, 0xCE, 0xC4}},
        {932, "\u3042", {0x82, 0xA0}},
        {65001, "\u4E2D", {0xE4, 0xB8, 0xAD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_page);
        EXPECT_EQ(vba_encode_text(c.text, c.code_page), c.bytes);
    }
}

TEST(VbaParseDir, RecordKindsByIdentifierAndLength) {
    // The checks below use the positions in this list. Identifier and length decide together:
    // record 3 with two bytes becomes a word, but record 2 with the same length stays raw, as does
    // record 16 when it has a byte of data.
    const Bytes records = vba_test_join({
        vba_test_record(1, vba_test_u32(0x01020304)),
        vba_test_record(3, vba_test_u16(1251)),
        vba_test_record(9, vba_test_join({vba_test_u32(0x11223344), vba_test_u16(0x5566)}), 4),
        vba_test_record(4, {0xCF, 0xF0, 0x00}),
        vba_test_record(64, {0x41, 0x00, 0x00, 0xD8, 0x00, 0x00, 0x42, 0x00}),
        vba_test_record(60, {0x41, 0x00, 0x42}),
        vba_test_record(2, vba_test_u16(7)),
        vba_test_record(40, {}),
        vba_test_record(16, {0x01}),
        vba_test_record(13, {0xAA, 0xBB}),
    });
    const std::optional<VbaProject> project = vba_parse_dir(vba_test_span(vba_test_dir(records)));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->code_page, 1251);
    ASSERT_EQ(project->records.size(), 10u);
    const auto& r = project->records;
    // Wrapping the expected struct in VbaRecordValue makes the comparison cover the kind of value
    // as well as its contents.
    EXPECT_EQ(r[0].value, VbaRecordValue(VbaDWord{0x01020304}));
    EXPECT_EQ(r[1].value, VbaRecordValue(VbaWord{1251}));
    EXPECT_EQ(r[2].value, VbaRecordValue(VbaVersion{0x11223344, 0x5566}));
    const auto& text = std::get<VbaText>(r[3].value);
    EXPECT_EQ(text.text, "\u041F\u0440");
    EXPECT_EQ(text.text_as_read, text.text);
    // The raw bytes keep the terminating zero that the decoded text lacks.
    EXPECT_EQ(join_chunks(text.raw), (Bytes{0xCF, 0xF0, 0x00}));
    EXPECT_EQ(text.code_page, 1251);
    // Up to the first zero unit, an unpaired surrogate becoming U+FFFD; a final odd byte is ignored.
    EXPECT_EQ(std::get<VbaUnicodeText>(r[4].value).text, "A\uFFFD");
    EXPECT_EQ(std::get<VbaUnicodeText>(r[5].value).text, "A");
    EXPECT_EQ(std::get<VbaRaw>(r[6].value).data, split_into_chunks(vba_test_span(vba_test_u16(7))));
    EXPECT_EQ(r[7].value, VbaRecordValue(VbaEmpty{}));
    EXPECT_TRUE(std::holds_alternative<VbaRaw>(r[8].value));
    EXPECT_TRUE(std::holds_alternative<VbaRaw>(r[9].value));
    // After parsing, both lists are equal. The writer tests edit `records` and leave the other as
    // it was read.
    EXPECT_EQ(project->records_as_read, project->records);
}

TEST(VbaParseDir, UnicodeSurrogatesAndZeroUnits) {
    struct Case {
        Bytes data;
        std::string text;
    };
    // A lone D800 becomes U+FFFD without swallowing the unit after it, so the "A" survives. D83D
    // and DE00 form a pair and give U+1F600. A zero unit at the very start leaves an empty text
    // even though more data follows.
    const Case cases[] = {
        {{0x00, 0xD8, 0x41, 0x00},
         "\uFFFD"
         "A"},
        {{0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
        {{0x00, 0x00, 0x41, 0x00}, ""},
        {{0x41, 0x00, 0x42}, "A"},
    };
    for (const Case& c : cases) {
        const std::optional<VbaProject> project =
            vba_parse_dir(vba_test_span(vba_test_dir(vba_test_record(50, c.data))));
        ASSERT_TRUE(project);
        EXPECT_EQ(std::get<VbaUnicodeText>(project->records[0].value).text, c.text);
    }
}

TEST(VbaParseDir, StreamLevelRules) {
    const Bytes terminator = vba_test_record(16, {});
    Bytes stray_byte = vba_test_join({terminator, Bytes(8, 0)});
    // The terminator takes six bytes, two of identifier and four of size, so index 10 falls inside
    // the eight bytes of padding.
    stray_byte[10] = 1;
    struct Case {
        const char* name;
        Bytes container;
        // The expected number of records, or nullopt where the parse must fail.
        std::optional<std::size_t> records;
        std::uint16_t code_page = 1252;
    };
    // The version record stores size 4 but occupies six data bytes; if only four were consumed,
    // the last two would be taken for the start of the next record. The first code page record
    // settles the page even when its length is wrong, so the later 932 has no effect and 1252
    // stays.
    const Case cases[] = {
        {"empty output", {0x01}, 0},
        {"not a container", {0x00}, std::nullopt},
        {"zero padding after the terminator", vba_test_dir(vba_test_join({terminator, Bytes(9, 0)})), 1},
        {"a non-zero byte in the padding", vba_test_dir(stray_byte), std::nullopt},
        {"record header cut short", vba_test_dir({0x10, 0x00, 0x00}), std::nullopt},
        {"record data past the end", vba_test_dir(vba_test_record(13, {1, 2}, 3)), std::nullopt},
        {"version record takes six bytes",
         vba_test_dir(vba_test_join({vba_test_record(9, Bytes(6, 1), 4), terminator})), 2},
        {"first code page record of one byte",
         vba_test_dir(vba_test_join({vba_test_record(3, {0xE3}), vba_test_record(3, vba_test_u16(932))})), 2,
         1252},
        {"code page 65001", vba_test_dir(vba_test_record(3, vba_test_u16(65001))), 1, 65001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VbaProject> project = vba_parse_dir(vba_test_span(c.container));
        ASSERT_EQ(project.has_value(), c.records.has_value());
        if (!project) continue;
        EXPECT_EQ(project->records.size(), *c.records);
        EXPECT_EQ(project->code_page, c.code_page);
        EXPECT_EQ(project->code_page_as_read, c.code_page);
        // The project keeps the compressed container as it came, not the decompressed records.
        EXPECT_EQ(join_chunks(project->dir_stream), c.container);
    }
}

// The text record stands in front of the code page record, so the page has to be found before any
// text is decoded.
TEST(VbaParseDir, CodePageAppliesToTextBeforeIt) {
    const Bytes records = vba_test_join(
        {vba_test_record(25, {0xD6, 0xD0, 0xCE, 0xC4, 0x00}), vba_test_record(3, vba_test_u16(936))});
    const std::optional<VbaProject> project = vba_parse_dir(vba_test_span(vba_test_dir(records)));
    ASSERT_TRUE(project);
    EXPECT_EQ(std::get<VbaText>(project->records[0].value).text, "\u4E2D\u6587");
}

TEST(VbaCollectModules, ModuleListRules) {
    const auto text = [](std::string_view s) { return vba_test_join({vba_test_bytes(s)}); };
    // Adds a zero high byte to each character, which is UTF-16LE for ASCII text only.
    const auto wide = [](std::string_view s) {
        Bytes out;
        for (const char c : s)
            out.insert(out.end(), {static_cast<std::uint8_t>(c), 0});
        return out;
    };
    // An empty record 43 closes a module; without it the values gathered so far are not listed.
    const Bytes end = vba_test_record(43, {});
    struct Case {
        const char* name;
        Bytes records;
        std::vector<VbaModule> modules;
    };
    // An expected module gives its name, stream name, text offset and code page in that order. A
    // stream name is required, whereas a missing name or offset becomes "" or 0. Nothing carries
    // over from one module to the next: "T" gets offset 0, not the 9 of "S". An offset record of
    // two bytes in place of four counts as absent.
    const Case cases[] = {
        {"name, unicode name, stream name and offset",
         vba_test_join({vba_test_record(25, text("Mod")), vba_test_record(71, wide("Module1")),
                        vba_test_record(26, text("STREAM")), vba_test_record(50, wide("Stream1")),
                        vba_test_record(49, vba_test_u32(1234)), end}),
         {{"Module1", "Stream1", 1234, 1252}}},
        {"no stream name: not listed", vba_test_join({vba_test_record(25, text("A")), end}), {}},
        {"no offset: offset 0", vba_test_join({vba_test_record(26, text("S")), end}), {{"", "S", 0, 1252}}},
        {"not closed: not listed", vba_test_join({vba_test_record(26, text("S"))}), {}},
        {"values reset after a terminator",
         vba_test_join({vba_test_record(26, text("S")), vba_test_record(49, vba_test_u32(9)), end,
                        vba_test_record(25, text("B")), vba_test_record(26, text("T")), end}),
         {{"", "S", 9, 1252}, {"B", "T", 0, 1252}}},
        {"an offset of the wrong length is passed over",
         vba_test_join({vba_test_record(26, text("S")), vba_test_record(49, vba_test_u16(9)), end}),
         {{"", "S", 0, 1252}}},
        {"a Chinese module name in code page 936",
         vba_test_join({vba_test_record(3, vba_test_u16(936)), vba_test_record(25, {0xD6, 0xD0, 0xCE, 0xC4}),
                        vba_test_record(26, {0xD6, 0xD0, 0xCE, 0xC4}), end}),
         {{"\u4E2D\u6587", "\u4E2D\u6587", 0, 936}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VbaProject> project = vba_parse_dir(vba_test_span(vba_test_dir(c.records)));
        ASSERT_TRUE(project);
        EXPECT_EQ(vba_collect_modules(*project), c.modules);
    }
}

TEST(VbaModuleStream, CacheAndSource) {
    const Bytes cache(100, 0xCC);
    const Bytes source_container = test::vba_literal_container(vba_test_bytes("Sub A()\r\nEnd Sub\r\n"));
    const Bytes stream = vba_test_join({cache, source_container});
    // The offset splits the stream: the first 100 bytes are the cache and the container starts
    // right after them.
    const std::optional<VbaModuleSource> module = vba_read_module_stream(vba_test_span(stream), 100, 1252);
    ASSERT_TRUE(module);
    EXPECT_EQ(join_chunks(module->performance_cache), cache);
    EXPECT_EQ(module->source, "Sub A()\r\nEnd Sub\r\n");
    EXPECT_EQ(module->source_as_read, module->source);
    EXPECT_EQ(join_chunks(module->compressed_source), source_container);
    EXPECT_EQ(module->text_offset_as_read, 100u);
    EXPECT_EQ(module->code_page_as_read, 1252);

    struct Case {
        const char* name;
        Bytes stream;
        std::uint32_t offset;
    };
    // At 100 the cache alone leaves nothing to decompress, and empty input is rejected. At 99
    // decompression would begin on the last cache byte, 0xCC, which is not the signature 0x01.
    const Case failures[] = {
        {"offset at the end: an empty container", cache, 100},
        {"offset past the end", cache, 101},
        {"no container at the offset", stream, 99},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vba_read_module_stream(vba_test_span(c.stream), c.offset, 1252), std::nullopt);
    }
}

TEST(VbaWriter, UnchangedStreamsComeBackByteForByte) {
    const Bytes records = vba_test_join(
        {vba_test_record(3, vba_test_u16(932)), vba_test_record(4, {0x82, 0xA0, 0x00}),
         vba_test_record(9, Bytes(6, 2), 4), vba_test_record(13, {1, 2, 3}), vba_test_record(16, {})});
    const Bytes dir = vba_test_dir(records);
    const std::optional<VbaProject> project = vba_parse_dir(vba_test_span(dir));
    ASSERT_TRUE(project);
    // The input is made of literal tokens, which a rebuild would replace with raw chunks, so
    // equality shows that the original bytes were reused.
    EXPECT_EQ(vba_dir_to_bytes(*project), dir);

    const std::optional<VbaProject> empty = vba_parse_dir(vba_test_span(Bytes{0x01}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(vba_dir_to_bytes(*empty), Bytes{0x01});

    const Bytes stream = vba_test_join({Bytes(10, 7), test::vba_literal_container(vba_test_bytes("x = 1"))});
    const std::optional<VbaModuleSource> module = vba_read_module_stream(vba_test_span(stream), 10, 1252);
    ASSERT_TRUE(module);
    EXPECT_EQ(vba_module_to_bytes(*module), stream);
}

TEST(VbaWriter, ChangedProjectIsRebuiltWithRawChunks) {
    // This name has no closing zero unit. Left untouched it is written back without one, while the
    // edited text "Z" gains one.
    const Bytes wide_name{0x41, 0x00, 0x42, 0x00};
    const Bytes records = vba_test_join({vba_test_record(3, vba_test_u16(1252)),
                                         vba_test_record(4, {0xE9, 0x00}), vba_test_record(64, wide_name),
                                         vba_test_record(9, Bytes(6, 2), 4), vba_test_record(16, {})});
    std::optional<VbaProject> project = vba_parse_dir(vba_test_span(vba_test_dir(records)));
    ASSERT_TRUE(project);

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. They address the
        // records by position: 0 is the code page, 2 the Unicode name and 3 the version.
        void (*change)(VbaProject&);
        Bytes expected_records;
    };
    const Case cases[] = {
        {"code page changed: text encoded anew with a zero byte",
         [](VbaProject& p) {
             // Both places have to change: the field selects the encoding of the texts, and the
             // record is what a reader of the new stream will find. 0xE9 was U+00E9 under 1252,
             // has no place in 1251 and so turns into &#233;.
             p.code_page = 1251;
             p.records[0].value = VbaWord{1251};
         },
         vba_test_join({vba_test_record(3, vba_test_u16(1251)),
                        vba_test_record(4, vba_test_bytes(std::string_view("&#233;\0", 7))),
                        vba_test_record(64, wide_name), vba_test_record(9, Bytes(6, 2), 4),
                        vba_test_record(16, {})})},
        {"unicode text changed: UTF-16LE with a zero unit",
         [](VbaProject& p) { std::get<VbaUnicodeText>(p.records[2].value).text = "Z"; },
         vba_test_join({vba_test_record(3, vba_test_u16(1252)), vba_test_record(4, {0xE9, 0x00}),
                        vba_test_record(64, {0x5A, 0x00, 0x00, 0x00}), vba_test_record(9, Bytes(6, 2), 4),
                        vba_test_record(16, {})})},
        {"version changed: size field 4, six data bytes",
         [](VbaProject& p) {
             p.records[3].value = VbaVersion{0x01020304, 0x0506};
         },
         vba_test_join({vba_test_record(3, vba_test_u16(1252)), vba_test_record(4, {0xE9, 0x00}),
                        vba_test_record(64, wide_name),
                        vba_test_record(9, {0x04, 0x03, 0x02, 0x01, 0x06, 0x05}, 4),
                        vba_test_record(16, {})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, so that changes do not add up from one to the next.
        VbaProject changed = *project;
        c.change(changed);
        const Bytes written = vba_dir_to_bytes(changed);
        EXPECT_EQ(written, vba_compress_raw(vba_test_span(c.expected_records)));
        // And it reads back with the changed values.
        const std::optional<VbaProject> again = vba_parse_dir(vba_test_span(written));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->records.size(), changed.records.size());
    }
}

TEST(VbaWriter, ChangedModuleOffsetsAndSources) {
    // The bytes run from 1 to 100 without a zero or a repeat, so padding and the point of a cut
    // both show up in a comparison.
    Bytes cache(100);
    for (std::size_t i = 0; i < cache.size(); ++i)
        cache[i] = static_cast<std::uint8_t>(i + 1);
    const Bytes stream = vba_test_join({cache, test::vba_literal_container(vba_test_bytes("Dim a"))});
    const std::optional<VbaModuleSource> module = vba_read_module_stream(vba_test_span(stream), 100, 1252);
    ASSERT_TRUE(module);
    // The same source in raw chunks. An edit to the offset or code page alone also brings the
    // source back in this form.
    const Bytes source_raw = vba_compress_raw(vba_test_span(vba_test_bytes("Dim a")));

    VbaModuleSource raised = *module;
    // The gap between the old offset and the new one is filled with zeros: 100 cache bytes, then
    // 20 zeros, then the source.
    raised.text_offset = 120;
    EXPECT_EQ(vba_module_to_bytes(raised), vba_test_join({cache, Bytes(20, 0), source_raw}));

    VbaModuleSource lowered = *module;
    // A lower offset cuts the cache to its first 40 bytes, so that the source begins exactly where
    // the offset says.
    lowered.text_offset = 40;
    EXPECT_EQ(vba_module_to_bytes(lowered),
              vba_test_join({Bytes(cache.begin(), cache.begin() + 40), source_raw}));

    VbaModuleSource edited = *module;
    // The euro sign is the single byte 0x80 in windows-1252, the page that this module was read
    // with.
    edited.source = "Dim \u20AC";
    EXPECT_EQ(vba_module_to_bytes(edited),
              vba_test_join({cache, vba_compress_raw(vba_test_span(Bytes{'D', 'i', 'm', ' ', 0x80}))}));

    VbaModuleSource recoded = *module;
    // "Dim a" is plain ASCII and encodes to the same bytes in 936, so only the packing differs
    // from the stream that was read.
    recoded.code_page = 936;
    EXPECT_EQ(vba_module_to_bytes(recoded), vba_test_join({cache, source_raw}));
}

}  // namespace
}  // namespace cad
