/*
 * Checks the readers that turn text and binary DXF files into pairs of a group code and a value.
 * Each test builds a file in memory, opens a source on it and compares the pairs, the error
 * messages and the reported location with expected ones. Hand-written cases fix single rules,
 * while two seeded random tests compare whole files with a second, simpler account of the format.
 * Reading has state: the location, the record's handle, the pushed-back pair and the set encoding
 * carry over from one call to the next, so the order of calls within a test matters.
 */
#include "core/dxf/dxf_pair_reader.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "core/dxf/dxf_fields.h"
#include "core/platform/text_encoding.h"
#include "core/platform/unicode.h"
#include "core/platform/utf8.h"
#include "tests/support/dxf_pair_writer.h"

// g++ 12 warns falsely about vectors of bytes built from short initializer lists.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;

// Takes the result by value, so callers either pass a fresh one or move theirs in. A result that
// holds a pair or the end of the stream gives "(no error)", which makes a comparison with an
// expected message fail readably instead of reaching for an error that is not there.
std::string error_of(DxfPairResult result) {
    return result ? std::string("(no error)") : display_read_error(result.error());
}

TEST(DxfAsciiReader, LocatesPairsAtTheirCodeLines) {
    struct Case {
        std::string text;
        std::uint64_t second_offset;
    };
    // The second pair starts after two whole lines, line ends included: "0\r\n" is 3 bytes and
    // "SECTION\r\n" is 9, which gives 12; with bare line feeds it is 2 + 8 = 10.
    const Case cases[] = {{"0\r\nSECTION\r\n2\r\nHEADER\r\n", 12}, {"0\nSECTION\n2\nHEADER\n", 10}};
    for (const auto& c : cases) {
        auto source = test::dxf_source_text(c.text);
        ASSERT_TRUE(source->next_pair());
        EXPECT_EQ(source->location().line, 1u);
        EXPECT_EQ(source->location().byte_offset, 0u);
        // A result has two layers: it is false when the read failed, and it holds an empty
        // optional at the end of the stream. Both must be tested before the pair is touched.
        auto second = source->next_pair();
        ASSERT_TRUE(second && second->has_value());
        EXPECT_EQ((*second)->text, "HEADER");
        EXPECT_EQ(source->location().line, 3u);
        EXPECT_EQ(source->location().byte_offset, c.second_offset);
    }
}

TEST(DxfAsciiReader, ReadsCodesAndValueLines) {
    struct Case {
        std::string file;
        std::int32_t code;
        std::string text;
    };
    // One CR before the line feed, or at the end of the file, belongs to the line end; further CRs
    // stay in the value, so "x\r\r\n" gives "x\r". A caret and a letter stand for a control
    // character, "^J" for a line feed, and a caret and a space for a plain caret. Unescaping runs
    // once from left to right: "^ J" becomes "^J" and is not read again as an escape, and "^^J"
    // keeps its first caret. A byte-order mark inside a value is kept.
    const Case cases[] = {
        {"  10\n1.5\n", 10, "1.5"},   {"+10\n1.5\n", 10, "1.5"},
        {"1\nlast", 1, "last"},       {"1\nlast\r", 1, "last"},
        {"1\na\rb\n", 1, "a\rb"},     {"1\nx\r\r\n", 1, "x\r"},
        {"1\n\xE9\n", 1, "\xC3\xA9"}, {"1\nA^JB\n", 1, "A\nB"},
        {"1\n^^J\n", 1, "^\n"},       {"1\n^ \n", 1, "^"},
        {"1\nA^Z\n", 1, "A^Z"},       {"1\n^ J\n", 1, "^J"},
        {"1\n^M^I\n", 1, "\r\t"},     {"1\n\xEF\xBB\xBFx\n", 1, "\xEF\xBB\xBFx"},
    };
    for (const auto& c : cases) {
        auto source = test::dxf_source_text(c.file);
        auto pair = source->next_pair();
        ASSERT_TRUE(pair && pair->has_value()) << c.file;
        EXPECT_EQ((*pair)->code, c.code) << c.file;
        EXPECT_EQ((*pair)->text, c.text) << c.file;
        // Asking once more proves that the pair took up both of its lines, with or without a final
        // line feed, and that the end of the file is an empty result and not an error.
        auto end = source->next_pair();
        ASSERT_TRUE(end);
        EXPECT_FALSE(end->has_value()) << c.file;
    }
}

TEST(DxfAsciiReader, ReadsEveryFormOfCodeLineAndLongValues) {
    const std::string long_value(40, 'v');
    struct Case {
        std::string file;
        std::int32_t code;
        std::string text;
    };
    // The codes reach both ends of the 32-bit range and carry padding by tabs, leading zeros and
    // the no-break space U+00A0, whose literal is split so that the digits after it are not taken
    // into the hexadecimal escape. The values of 31, 32 and 33 characters lie on both sides of a
    // 32-byte step, and the last value of 40 ends with the file and has no line feed.
    const Case cases[] = {
        {"\t10\n1\n", 10, "1"},
        {"10 \t\n1\n", 10, "1"},
        {"-5\n1\n", -5, "1"},
        {"000000010\n1\n", 10, "1"},
        {"0000000010\n1\n", 10, "1"},
        {"2147483647\n1\n", 2147483647, "1"},
        {"-2147483648\n1\n", INT32_MIN, "1"},
        {"\xC2\xA0"
         "10\xC2\xA0\n1\n",
         10, "1"},
        {"1\n" + std::string(31, 'a') + "\n", 1, std::string(31, 'a')},
        {"1\n" + std::string(32, 'b') + "\n", 1, std::string(32, 'b')},
        {"1\n" + std::string(33, 'c') + "\r\n", 1, std::string(33, 'c')},
        {"1\n" + long_value, 1, long_value},
        {std::string(40, ' ') + "1\nx\n", 1, "x"},
    };
    for (const auto& c : cases) {
        auto source = test::dxf_source_text(c.file);
        auto pair = source->next_pair();
        // The operands after << are evaluated when the assertion fails and not otherwise, so
        // moving the pair into error_of here leaves it whole for the checks below.
        ASSERT_TRUE(pair && pair->has_value()) << c.file << ": " << error_of(std::move(pair));
        EXPECT_EQ((*pair)->code, c.code) << c.file;
        EXPECT_EQ((*pair)->text, c.text) << c.file;
        auto end = source->next_pair();
        ASSERT_TRUE(end);
        EXPECT_FALSE(end->has_value()) << c.file;
    }
}

TEST(DxfAsciiReader, ReadsAUsualPairAlikeWhereverItLies) {
    // A pair of the usual form is read many bytes at a time while the file goes on well after it,
    // and byte by byte near the end of the file: wherever it lies, its code and its number must be
    // those the general rules give, whatever the length of the code line and the form of the value.
    struct CodeLine {
        std::string line;
        std::int32_t code;
    };
    // Code lines of one to nine characters, padded with spaces or zeros, lie on both sides of an
    // eight-byte width: "00000010" fills eight bytes and "000000010" needs nine, yet both must
    // give 10.
    const CodeLine code_lines[] = {{"10", 10},       {" 10", 10},       {"  10", 10}, {"      10", 10},
                                   {"00000010", 10}, {"000000010", 10}, {"  70", 70}, {"1071", 1071},
                                   {"-5", -5},       {"  290", 290},    {"  0", 0},   {"1", 1}};
    // The values sit around the limits where a quick number parse could go wrong: 7, 8 and 9
    // digits, 15 and 16 digits with a point, and 9007199254740993, which is 2^53 + 1 and has no
    // exact double. Others only resemble numbers, such as "--1", "7 7" or a lone sign, and must be
    // treated as the general parse treats them.
    const std::string values[] = {"0",
                                  "-0",
                                  "+0",
                                  "5.",
                                  ".5",
                                  "-.5",
                                  "+.5",
                                  "12.375",
                                  "-12.375",
                                  "12345678.1234567",
                                  "1234567.12345678",
                                  "12345678.12345678",
                                  "-99999999.9999999",
                                  "123456789.5",
                                  "1.123456789",
                                  "0.000000000000001",
                                  "0.0000000000000001",
                                  "123456789012345",
                                  "1234567890123456",
                                  "9007199254740993",
                                  "123456789012345678",
                                  "1234567890123456789",
                                  "-9223372036854775808",
                                  "     7",
                                  " 7 ",
                                  "7\t",
                                  "12345678",
                                  "99999999",
                                  "123456789",
                                  "00000000",
                                  "       1",
                                  "        1",
                                  " 1234567",
                                  "   -7",
                                  "  +7",
                                  "7 7",
                                  "  7.",
                                  "        ",
                                  " 1.5",
                                  "1.5 ",
                                  ".",
                                  "-",
                                  "+",
                                  "",
                                  "1.2.3",
                                  "--1",
                                  "1-",
                                  "1e5",
                                  "0x10",
                                  "1,5",
                                  "LINE",
                                  "\xC3\xA9"
                                  "1.5",
                                  std::string(15, '1') + "." + std::string(20, '2')};
    // The filler is 39 bytes of ordinary pairs. A tail of 48 therefore takes all of it, and the
    // shorter tails cut it at any point, even in the middle of a line; that does not matter, since
    // the first pair alone is read.
    const std::string filler = "  0\nLINE\n  8\n0\n 10\n1.5\n 20\n2.5\n 30\n0.0\n";
    for (const auto& code_line : code_lines) {
        for (const auto& value : values) {
            // The expected pair comes from the general parse of the same code and text and does
            // not depend on the tail, so one value serves for all the files in the inner loop.
            const DxfPair expected = dxf_parse_pair_value(code_line.code, value);
            for (const std::size_t tail : {0, 1, 7, 15, 16, 17, 20, 31, 32, 33, 48}) {
                const std::string file = code_line.line + "\n" + value + "\n" + filler.substr(0, tail);
                auto source = test::dxf_source_text(file);
                auto pair = source->next_pair();
                ASSERT_TRUE(pair && pair->has_value()) << file << ": " << error_of(std::move(pair));
                EXPECT_EQ(**pair, expected) << file;
                // The position must stand right behind the value's line feed, however many bytes
                // were looked at in advance. Code "10" with value "0" gives 2 + 1 + 2 = 5, the 2
                // being the two line feeds.
                EXPECT_EQ(source->file_position(), code_line.line.size() + value.size() + 2) << file;
            }
        }
    }
}

TEST(DxfAsciiReader, FindsEscapesAndForeignBytesAnywhereInALine) {
    // Lines are scanned a word at a time: an escape or a byte that is not UTF-8 must be found at
    // every position of a line and every alignment of the line in the file, also in the last
    // bytes of the file; a caret or a foreign byte on the next line must not change this one.
    struct Marker {
        std::string raw;
        std::string read;
    };
    const Marker markers[] = {{"^J", "\n"}, {"\xE9", "\xC3\xA9"}, {"^ ", "^"}};
    for (const auto& marker : markers) {
        // Spaces before the code shift the value line without changing the pair: the line starts
        // at byte indent + 2, so eight indents put it at each alignment within an eight-byte word.
        for (std::size_t indent = 0; indent < 8; ++indent) {
            for (std::size_t at = 0; at <= 20; ++at) {
                // The three endings are a file that stops after this line, one that goes on with a
                // caret and a foreign byte on a later line, and one whose value ends without a
                // line feed. The second would show a scan that takes marks from beyond the line
                // feed as belonging to this line.
                for (const std::string& after :
                     {std::string("\n"), std::string("\n999\n^J\xE9\n"), std::string()}) {
                    // The plain letters always number 20, so moving the marker from position 0 to
                    // 20 takes it from the first bytes of the line to the last. The letters differ
                    // before and after it, which makes a shifted or lost byte show in the
                    // comparison.
                    const std::string raw = std::string(at, 'a') + marker.raw + std::string(20 - at, 'b');
                    const std::string file = std::string(indent, ' ') + "1\n" + raw + after;
                    auto source = test::dxf_source_text(file);
                    auto pair = source->next_pair();
                    ASSERT_TRUE(pair && pair->has_value()) << file;
                    EXPECT_EQ((*pair)->text, std::string(at, 'a') + marker.read + std::string(20 - at, 'b'))
                        << indent << " " << at << " " << after.size();
                }
            }
        }
    }
}

TEST(DxfAsciiReader, FailsOnAValueLineHoldingZeroBytesWherever) {
    // A zero byte at any position of a value line, at any alignment of the line in the file and
    // also among the last bytes of the file, fails that pair; a zero byte on the next line leaves
    // this one alone; the pair after the damaged one reads.
    for (std::size_t indent = 0; indent < 8; ++indent) {
        for (std::size_t at = 0; at <= 20; ++at) {
            for (const bool last : {false, true}) {
                std::string raw = std::string(20, 'v');
                raw.insert(at, 1, '\0');
                const std::string file =
                    std::string(indent, ' ') + "1\nok\n1\n" + raw + (last ? "" : "\n1\nafter\n");
                SCOPED_TRACE(std::to_string(indent) + " " + std::to_string(at) + (last ? " last" : ""));
                auto source = test::dxf_source_text(file);
                auto first = source->next_pair();
                ASSERT_TRUE(first && first->has_value());
                EXPECT_EQ((*first)->text, "ok");
                EXPECT_EQ(error_of(source->next_pair()),
                          "Parse error: Damaged value at line 4: the line holds zero bytes");
                EXPECT_EQ(source->location().line, 3u);
                // A value with zero bytes costs the whole pair: both its lines are passed, so the
                // next read starts at the following code line. If the value line were left unread,
                // it would be taken for a code and fail a second time.
                auto next = source->next_pair();
                ASSERT_TRUE(next);
                if (last) {
                    EXPECT_FALSE(next->has_value());
                } else {
                    ASSERT_TRUE(next->has_value());
                    EXPECT_EQ((*next)->text, "after");
                }
            }
        }
    }
}

TEST(DxfAsciiReader, FailsWithLocatedMessages) {
    // A code must be a whole decimal number within 32 bits, so "10.0", "1 0" and 2147483648 fail,
    // and the message quotes the line as it stands, blanks included. A lone CR does not end a
    // line: "0\rSECTION\r" is one line, whose last CR alone is dropped at the end of the file.
    // Bytes that are not UTF-8 get a message of their own without the text. The strings with zero
    // bytes give their length, 11 and 9, as they would otherwise stop at the first zero.
    const std::pair<std::string, std::string> cases[] = {
        {"10.0\nx\n", "Parse error: Invalid DXF code at line 1: '10.0'"},
        {"\nx\n", "Parse error: Invalid DXF code at line 1: ''"},
        {"  \nx\n", "Parse error: Invalid DXF code at line 1: '  '"},
        {"2147483648\nx\n", "Parse error: Invalid DXF code at line 1: '2147483648'"},
        {"0\n", "Parse error: Unexpected EOF after code 0 at line 1"},
        {"0\nA\n5", "Parse error: Unexpected EOF after code 5 at line 3"},
        {"0\rSECTION\r", "Parse error: Invalid DXF code at line 1: '0\rSECTION'"},
        {"\xEF\xBB\xBF"
         "0\nSECTION\n",
         "Parse error: Invalid DXF code at line 1: '\xEF\xBB\xBF"
         "0'"},
        {"0\nA\n\xFF\nB\n", "Parse error: Invalid UTF-8 in code at line 3"},
        {std::string("0\nA\n1\nB\0\0C\n", 11),
         "Parse error: Damaged value at line 4: the line holds zero bytes"},
        {std::string("0\nA\n1\n\0\r\n", 9),
         "Parse error: Damaged value at line 4: the line holds zero bytes"},
        {"-\nx\n", "Parse error: Invalid DXF code at line 1: '-'"},
        {"1 0\nx\n", "Parse error: Invalid DXF code at line 1: '1 0'"},
        {"+-5\nx\n", "Parse error: Invalid DXF code at line 1: '+-5'"},
        {"5-\nx\n", "Parse error: Invalid DXF code at line 1: '5-'"},
    };
    for (const auto& [file, message] : cases) {
        auto source = test::dxf_source_text(file);
        std::string error;
        test::read_all_pairs(*source, &error);
        EXPECT_EQ(error, message) << file;
    }
}

// The quoted text of a bad code line is limited to 256 characters followed by an ellipsis
// (U+2026), so a 300-character line cannot flood the message. An invalid code uses up its own line
// alone, which is why the following "1" is read as the next code, with "x" as its value.
TEST(DxfAsciiReader, CutsALongCodeLineInTheMessage) {
    const std::string line(300, 'x');
    auto source = test::dxf_source_text(line + "\n1\nx\n");
    EXPECT_EQ(error_of(source->next_pair()),
              "Parse error: Invalid DXF code at line 1: '" + std::string(256, 'x') + "\xE2\x80\xA6'");
    // The reader goes on after the failed pair.
    auto next = source->next_pair();
    ASSERT_TRUE(next && next->has_value());
    EXPECT_EQ((*next)->text, "x");
}

TEST(DxfAsciiReader, DecodesValuesWithTheSetEncoding) {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte inside the UTF-16 value, where a plain literal would end.
    // The same byte E9 stands in the first two pairs so that the change of encoding between them
    // shows.
    auto source = test::dxf_source_text("1\n\xE9\n1\n\xE9\n1\n\xC3\xA9\n1\n\xFF\xFE\x41\x00\n"s);
    auto first = source->next_pair();
    EXPECT_EQ((*first)->text, "\xC3\xA9");
    // The encoding applies to the pairs read from here on. The first E9 was already read as
    // U+00E9, and the second now becomes U+0439. It is a fallback: valid UTF-8 and a value that
    // starts with a UTF-16 mark are read as what they are.
    source->set_encoding(platform::TextEncoding::Windows1251);
    EXPECT_EQ((*source->next_pair())->text, "\xD0\xB9");  // U+0439
    EXPECT_EQ((*source->next_pair())->text, "\xC3\xA9");  // valid UTF-8 stays
    EXPECT_EQ((*source->next_pair())->text, "A");         // UTF-16LE byte-order mark
}

// The handle is that of the record being read and is cleared by each pair of code 0. Code 5 sets
// it, except in a DIMSTYLE record, where code 105 does. The second DIMSTYLE has no 105, so a
// handle of 3A left over from the first would show there, and "ZZ" is no hexadecimal number and
// gives no handle.
TEST(DxfAsciiReader, TracksTheRecordHandle) {
    auto source = test::dxf_source({{0, "LINE"},
                                    {5, "2F"},
                                    {0, "DIMSTYLE"},
                                    {5, "1"},
                                    {105, "3A"},
                                    {0, "DIMSTYLE"},
                                    {5, "1"},
                                    {0, "X"},
                                    {5, "ZZ"}});
    // An assertion that fails inside the lambda leaves the lambda and not the test, so the checks
    // after it still run and may report further failures that follow from the first.
    const auto step = [&] { ASSERT_TRUE(source->next_pair()); };
    step();
    step();
    EXPECT_EQ(source->location().record_type, "LINE");
    EXPECT_EQ(source->location().handle, Handle{0x2F});
    step();
    step();
    EXPECT_EQ(source->location().handle, std::nullopt);
    step();
    EXPECT_EQ(source->location().handle, Handle{0x3A});
    step();
    step();
    EXPECT_EQ(source->location().handle, std::nullopt);
    step();
    step();
    EXPECT_EQ(source->location().handle, std::nullopt);
}

TEST(DxfAsciiReader, ReadsTheRecordHandleInEveryForm) {
    // Up to 16 plain hexadecimal digits are read inline; every other text as the trimmed parse
    // reads it, in every format.
    const std::pair<std::string, std::optional<Handle>> cases[] = {
        {"2F", Handle{0x2F}},
        {"2f", Handle{0x2F}},
        {"aBcDeF09", Handle{0xABCDEF09}},
        {" 2F ", Handle{0x2F}},
        {"+2F", Handle{0x2F}},
        {"FFFFFFFFFFFFFFFF", ~Handle{0}},
        {"0000000000000000002F", Handle{0x2F}},
        {"10000000000000000", std::nullopt},
        {"", std::nullopt},
        {"G1", std::nullopt},
        {"2g", std::nullopt},
        {"2@", std::nullopt},
        {"2`", std::nullopt},
        {"2:", std::nullopt},
        {"2/", std::nullopt},
    };
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const auto& [text, handle] : cases) {
            // The text is tried under both codes, each in a record of its own. The second code 0
            // clears the handle between them, so the check of code 105 cannot pass on what code 5
            // left behind.
            auto source = test::dxf_source({{0, "LINE"}, {5, text}, {0, "LINE"}, {105, text}}, format);
            ASSERT_TRUE(source->next_pair());
            ASSERT_TRUE(source->next_pair());
            EXPECT_EQ(source->location().handle, handle) << "code 5: '" << text << "'";
            ASSERT_TRUE(source->next_pair());
            ASSERT_TRUE(source->next_pair());
            EXPECT_EQ(source->location().handle, handle) << "code 105: '" << text << "'";
        }
    }
}

// The reader keeps one pushed-back pair, so a second push before the next read replaces the first:
// after pushing A and then B, the reads give B and then HEADER, and A is gone. A caller that has
// to return several pairs must keep them itself.
TEST(DxfPairReaders, PeekPushBackAndRewind) {
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        auto source = test::dxf_source({{0, "SECTION"}, {2, "HEADER"}, {9, "$X"}}, format);
        // Peeking tells the code without using up the pair: the read after it still returns
        // SECTION. It sees a pushed-back pair too, as the 8 below shows.
        auto code = source->peek_code();
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0);
        auto first = source->next_pair();
        EXPECT_EQ((*first)->text, "SECTION");
        const auto first_location = source->location();
        source->push_back(dxf_parse_pair_value(7, "A"));
        source->push_back(dxf_parse_pair_value(8, "B"));
        EXPECT_EQ(*source->peek_code(), 8);
        EXPECT_EQ((*source->next_pair())->text, "B");
        EXPECT_EQ((*source->next_pair())->text, "HEADER");
        // After rewinding, the location equals a fresh one until a pair is read; the first pair
        // then comes again and reports the same place as it did the first time.
        ASSERT_TRUE(source->rewind());
        EXPECT_EQ(source->location(), DxfLocation{});
        EXPECT_EQ((*source->next_pair())->text, "SECTION");
        EXPECT_EQ(source->location(), first_location);
        if (format == DxfWriteFormat::AsciiLf || format == DxfWriteFormat::AsciiCrLf) {
            EXPECT_EQ(source->location().line, 1u);
        } else {
            // Binary files have no lines, so the line stays empty and the byte offset alone tells
            // the place. The first pair starts at byte 22, right after the sentinel.
            EXPECT_EQ(source->location().line, std::nullopt);
            EXPECT_EQ(source->location().byte_offset, 22u);
        }
        (void)source->next_pair();
        (void)source->next_pair();
        // The third pair has been read by now, so peeking finds the end: a result that succeeded
        // and holds no code, just as reading a pair would.
        auto end = source->peek_code();
        ASSERT_TRUE(end);
        EXPECT_EQ(*end, std::nullopt);
    }
}

TEST(DxfPairReaders, EveryFormatReadsBackTheWrittenPairs) {
    // The list covers strings, handles, flags, integers of several widths, doubles and binary
    // chunks, with edge values among them: an empty chunk, negative numbers, text that is not
    // ASCII and a handle with leading zeros, which must come back with its zeros.
    const std::vector<DxfTestPair> all_pairs = {
        {0, "SECTION"},   {2, "HEADER"},   {9, "$ACADVER"}, {1, "AC1032"},
        {70, "2"},        {70, "-1"},      {90, "70000"},   {160, "-5"},
        {280, "3"},       {290, "1"},      {290, "0"},      {40, "1.0"},
        {40, "0.1"},      {10, "-2.5e20"}, {5, "1A"},       {330, "FF"},
        {310, "0AFF00"},  {310, ""},       {1001, "ACAD"},  {1000, "\xC3\xA9t\xC3\xA9"},
        {1071, "40000"},  {1070, "5"},     {1004, "ABCD"},  {1005, "00000000001F"},
        {999, "comment"}, {-1, "2A"},      {1040, "3.5"},   {0, "EOF"},
    };
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        // A binary file cannot hold a code without a value type, such as -1: the length of its
        // value could not be told (a binary reader takes it for damage).
        std::vector<DxfTestPair> pairs = all_pairs;
        if (format == DxfWriteFormat::Binary1 || format == DxfWriteFormat::Binary2) {
            std::erase_if(pairs, [](const DxfTestPair& p) {
                return dxf_classify_group_code(p.code) == DxfValueType::Unknown;
            });
        }
        auto source = test::dxf_source(pairs, format);
        std::string error;
        const auto read = test::read_all_pairs(*source, &error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(read.size(), pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(read[i].code, pairs[i].code);
            const DxfPair expected = dxf_parse_pair_value(pairs[i].code, pairs[i].text);
            EXPECT_EQ(read[i].number, expected.number) << i;
            // The text of a double is left out, as a binary file stores its eight bytes and not
            // the digits it was written with, so "-2.5e20" may come back in another spelling. Its
            // number is compared above; all other texts must match to the letter.
            if (expected.number.tag != DxfNumber::Tag::Double) {
                EXPECT_EQ(read[i].text, pairs[i].text) << i;
            }
        }
    }
}

// What reading one pair of a text file gives, worked out line by line from the format's rules,
// apart from the reader's own scanning: the pair or the error, and the location after it.
struct PairReadStep {
    std::optional<DxfPair> pair;
    // Empty when the pair was read; the two are filled one or the other, so a caller can tell a
    // failed step by this string alone.
    std::string error;
    // Filled for failed steps too: the offset and line are then those of the bad code line, while
    // the record's type and handle stay those of the last pairs that were read.
    DxfLocation location;
};

// Valid UTF-8 is kept; otherwise every byte from 0x80 up is taken as the code point of the same
// number and written as two UTF-8 bytes. E9 gives C0 | 3 = C3 and 80 | 29 = A9, which is U+00E9.
// Caret escapes are expanded last, on the decoded text.
std::string pair_reader_test_decode(std::string_view raw) {
    std::string text;
    if (dxf_is_valid_utf8(raw)) {
        text = raw;
    } else {
        for (const char c : raw) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                text.push_back(c);
            } else {
                text.push_back(static_cast<char>(0xC0 | (b >> 6)));
                text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
            }
        }
    }
    return dxf_expand_caret_escapes(std::move(text));
}

// Splits the file into lines first and then walks over them by index, which needs no scanning
// tricks and no state but the location. It returns one step for each call of next_pair before the
// end of the stream. The views point into the caller's string, which therefore has to outlive the
// walk.
std::vector<PairReadStep> pair_reader_test_reference(const std::string& file) {
    struct Line {
        std::size_t offset;
        std::string_view text;
    };
    std::vector<Line> lines;
    // A final line feed adds no empty line after it, because the loop ends once the start reaches
    // the size. A last line without one counts as a line: "0\nA\n5" gives lines at offsets 0, 2
    // and 4.
    for (std::size_t at = 0; at < file.size();) {
        std::size_t feed = file.find('\n', at);
        if (feed == std::string::npos) feed = file.size();
        std::string_view text(file.data() + at, feed - at);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({at, text});
        at = feed + 1;
    }
    std::vector<PairReadStep> steps;
    DxfLocation location;
    for (std::size_t i = 0; i < lines.size();) {
        PairReadStep step;
        location.byte_offset = lines[i].offset;
        location.line = i + 1;
        const std::string_view code_line = lines[i].text;
        const auto code = dxf_parse_decimal_i64(platform::trim_white_space(code_line));
        bool zero_damage = false;  // both lines of the pair are passed
        // The order of these checks decides which message a line gets. "\xFF5" is neither valid
        // UTF-8 nor a number, and must be reported as the former; a bad code on the last line is
        // reported as a bad code and not as an early end. The number is parsed in 64 bits, so
        // 2147483648 is read first and then refused by its range.
        if (!dxf_is_valid_utf8(code_line)) {
            step.error = "Parse error: Invalid UTF-8 in code at line " + std::to_string(i + 1);
        } else if (!code || *code < INT32_MIN || *code > INT32_MAX) {
            step.error = "Parse error: Invalid DXF code at line " + std::to_string(i + 1) + ": '" +
                         std::string(code_line) + "'";
        } else if (i + 1 == lines.size()) {
            step.error = "Parse error: Unexpected EOF after code " + std::to_string(*code) + " at line " +
                         std::to_string(i + 1);
        } else if (lines[i + 1].text.find('\0') != std::string_view::npos &&
                   !lines[i + 1].text.starts_with("\xFF\xFE") && !lines[i + 1].text.starts_with("\xFE\xFF")) {
            // A text file holds no zero bytes but in UTF-16 values, which start with their mark.
            step.error =
                "Parse error: Damaged value at line " + std::to_string(i + 2) + ": the line holds zero bytes";
            zero_damage = true;
        }
        if (zero_damage) {
            i += 2;
        } else if (!step.error.empty()) {
            // Any other error passes the code line alone, so the value line behind it is tried as
            // the next code. One bad line can thus shift the pairing of the lines after it, and
            // the reader has to shift in the same way.
            ++i;
        } else {
            step.pair = dxf_parse_pair_value(static_cast<std::int32_t>(*code),
                                             pair_reader_test_decode(lines[i + 1].text));
            const DxfPair& pair = *step.pair;
            // The location changes with the pair just read, so a step of code 0 already carries
            // its own name and no handle. The record's type must be kept for this reason too: it
            // decides whether a later code 5 is a handle.
            if (pair.code == 0) {
                location.record_type = pair.text;
                location.handle.reset();
            } else if (pair.code == 105 || (pair.code == 5 && location.record_type != "DIMSTYLE")) {
                location.handle = dxf_handle_trimmed(pair.text);
            }
            i += 2;
        }
        step.location = location;
        steps.push_back(std::move(step));
    }
    return steps;
}

TEST(DxfAsciiReader, ReadsEveryFileAsItsLinesSay) {
    // Files of random pairs whose code and value lines take every form the reader tells apart:
    // the usual ones, padded, signed, too long, not numbers, not UTF-8, with escapes, CR LF and
    // lone CRs, and a file end with or without a final line feed, anywhere.
    const std::string code_lines[] = {"0",
                                      "  0",
                                      " 10",
                                      "10",
                                      "-5",
                                      "\t10",
                                      "10 ",
                                      "+10",
                                      "1071",
                                      "000000010",
                                      "0000000010",
                                      "2147483648",
                                      "10.0",
                                      "",
                                      "x",
                                      "\xFF"
                                      "5",
                                      "  5",
                                      "105",
                                      "290",
                                      "-2147483648",
                                      "\xC2\xA0"
                                      "8",
                                      "1 0",
                                      "  330",
                                      "999",
                                      "   70"};
    const std::string values[] = {"",
                                  "LINE",
                                  "DIMSTYLE",
                                  "12.5",
                                  "-0.001",
                                  "     7",
                                  "1A",
                                  " 2F ",
                                  "ZZ",
                                  "a^Jb",
                                  "^ ",
                                  "\xE9t\xE9",
                                  "\xC3\xA9t\xC3\xA9",
                                  "a\rb",
                                  std::string(40, 'v'),
                                  "x" + std::string(20, ' ') + "^M",
                                  "1e5",
                                  "inf",
                                  "\xEF\xBB\xBF"
                                  "A",
                                  std::string("a\0b", 3),
                                  std::string(9, '\0'),
                                  std::string("\xFF\xFE"
                                              "A\0",
                                              4),
                                  std::string("\xFE\xFF\0A", 4)};
    const std::string endings[] = {"\n", "\r\n", "\r\r\n"};
    // The seed is fixed, and the standard defines this generator's output, so a failing round is
    // the same file on the next run.
    std::mt19937_64 random(2026);
    for (int round = 0; round < 3000; ++round) {
        std::string file;
        const int pairs = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < pairs; ++k) {
            // Two thirds of the code lines come from the first nine entries, all of them valid, so
            // that pairs are often read whole; the rest come from the full list with its broken
            // forms. Keep valid codes at the front of the list when adding to it.
            const bool usual = random() % 3 != 0;
            file += usual ? code_lines[random() % 9] : code_lines[random() % std::size(code_lines)];
            file += endings[random() % 4 == 0 ? random() % 3 : 0];
            file += values[random() % std::size(values)];
            file += endings[random() % 4 == 0 ? random() % 3 : 0];
        }
        // One file in three is cut at a random byte, from an empty file up to its full length. The
        // cut may fall inside a code, a value, an escape or a CR LF, and the expected steps are
        // worked out from the file after the cut.
        if (random() % 3 == 0) file.resize(random() % (file.size() + 1));
        const auto expected = pair_reader_test_reference(file);
        auto source = test::dxf_source_text(file);
        // Goes one step beyond the expected list, so that a reader returning more pairs than the
        // lines hold fails as well as one returning fewer.
        for (std::size_t i = 0; i <= expected.size(); ++i) {
            auto read = source->next_pair();
            if (i == expected.size()) {
                ASSERT_TRUE(read && !read->has_value()) << file;
                break;
            }
            const PairReadStep& step = expected[i];
            if (!step.error.empty()) {
                ASSERT_FALSE(read) << file;
                EXPECT_EQ(display_read_error(read.error()), step.error) << file;
            } else {
                ASSERT_TRUE(read && read->has_value()) << file << ": " << error_of(std::move(read));
                EXPECT_EQ(**read, *step.pair) << file;
            }
            // This assertion stops the test at the first difference, since a wrong location or a
            // lost line would make all later steps differ as well.
            ASSERT_EQ(source->location(), step.location) << file << " pair " << i;
        }
        EXPECT_EQ(source->file_position(), file.size());
    }
}

// Puts the 22-byte sentinel before the given bytes. Offsets in the messages below count from the
// start of the file: a pair at index 3 of the tail is at byte 25.
std::vector<std::uint8_t> binary(std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> out(DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(DxfBinaryReader, OpensOnlyWithTheWholeSentinel) {
    auto bad = binary({0, 'S'});
    // Byte 21 is the last one of the sentinel, so this file fails only if the comparison runs to
    // its very end. A file shorter than the sentinel is a different kind of failure, an I/O error,
    // and so a caller can tell the two apart.
    bad[21] = 1;
    auto opened = DxfBinaryReader::open(bad);
    ASSERT_FALSE(opened);
    EXPECT_EQ(display_read_error(opened.error()), "Parse error: Invalid binary DXF sentinel");
    const std::vector<std::uint8_t> short_file(DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.begin() + 20);
    auto too_short = DxfBinaryReader::open(short_file);
    ASSERT_FALSE(too_short);
    EXPECT_EQ(too_short.error().kind, ReadErrorKind::Io);
    EXPECT_FALSE(DxfBinaryReader::open(binary({0})));

    // The width of the codes is told from the two bytes after the sentinel, which is why a single
    // byte there fails to open. A zero followed by a printable character is a one-byte code 0 and
    // the start of a name; a second zero, an unprintable byte or a first byte other than zero
    // means two-byte codes.
    const std::pair<std::vector<std::uint8_t>, bool> widths[] = {
        {{0, 0x53, 0x45}, true}, {{0, 0, 0x53}, false}, {{0, 0x0A}, false}, {{1, 0x53}, false}};
    for (const auto& [tail, one_byte] : widths) {
        auto reader = DxfBinaryReader::open(binary(tail));
        ASSERT_TRUE(reader);
        EXPECT_EQ((*reader)->one_byte_codes(), one_byte);
    }
}

TEST(DxfBinaryReader, ReadsTypedValues) {
    struct Case {
        std::vector<std::uint8_t> tail;  // after 00 "S" 00 ("S" as the first pair)
        std::int32_t code;
        std::string text;
        DxfNumber number;
    };
    // In one-byte files the byte 255 leads a two-byte code, low byte first: FF E9 03 is 0x03E9 =
    // 1001 and FF 22 01 is 290. Values are low byte first too, so 70 11 01 00 is 0x11170 = 70000.
    // A chunk starts with its length and is shown as hexadecimal text, any flag byte but zero
    // reads as "1", a byte that is not UTF-8 becomes U+FFFD, and a string without its zero byte
    // ends with the file.
    const Case cases[] = {
        {{0xFF, 0xE9, 0x03, 'A', 0}, 1001, "A", DxfNumber::none()},
        {{70, 2, 0}, 70, "2", DxfNumber::from_integer(2)},
        {{70, 0xFF, 0xFF}, 70, "-1", DxfNumber::from_integer(-1)},
        {{40, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 40, "1.0", DxfNumber::from_double(1.0)},
        {{40, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F},
         40,
         "inf",
         DxfNumber::from_double(std::numeric_limits<double>::infinity())},
        {{0xFF, 0x22, 0x01, 7}, 290, "1", DxfNumber::from_bool(true)},
        {{0xFF, 0x36, 0x01, 3, 0x0A, 0xFF, 0x00}, 310, "0AFF00", DxfNumber::none()},
        {{0xFF, 0x36, 0x01, 0}, 310, "", DxfNumber::none()},
        {{5, 0x31, 0x41, 0}, 5, "1A", DxfNumber::none()},
        {{1, 'a', 0xFF, 'b', 0},
         1,
         "a\xEF\xBF\xBD"
         "b",
         DxfNumber::none()},
        {{1, 'a', 'b'}, 1, "ab", DxfNumber::none()},
        {{90, 0x70, 0x11, 0x01, 0}, 90, "70000", DxfNumber::from_integer(70000)},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> tail = {0, 'S', 0};
        tail.insert(tail.end(), c.tail.begin(), c.tail.end());
        auto source = test::dxf_source_bytes(binary(tail));
        ASSERT_EQ((*source->next_pair())->text, "S");
        auto pair = source->next_pair();
        ASSERT_TRUE(pair && pair->has_value()) << c.text;
        EXPECT_EQ((*pair)->code, c.code);
        EXPECT_EQ((*pair)->text, c.text);
        EXPECT_EQ((*pair)->number, c.number) << c.text;
        // Reaching the end right here shows that the value took up exactly its own bytes; a wrong
        // width would leave some over or run past the end.
        EXPECT_FALSE(source->next_pair()->has_value());
    }
    auto handle = test::dxf_source_bytes(binary({0, 'S', 0, 5, 0x31, 0x41, 0}));
    (void)handle->next_pair();
    EXPECT_EQ(dxf_handle_trimmed((**handle->next_pair()).text), Handle{0x1A});
}

// A drawing before R2007 writes its binary strings in its code page, as a text file does: once the
// header names the page, a string that is not valid UTF-8 is read through it; valid UTF-8 stays.
TEST(DxfBinaryReader, DecodesStringsWithTheSetEncoding) {
    auto source =
        test::dxf_source_bytes(binary({0, 'S', 0, 1, 0xB0, '5', 0, 1, 0xB0, '5', 0, 1, 0xC3, 0xA9, 0}));
    ASSERT_EQ((*source->next_pair())->text, "S");
    EXPECT_EQ((*source->next_pair())->text,
              "\xEF\xBF\xBD"
              "5");
    // The two strings around this call hold the same bytes, B0 and '5'. Without a set encoding the
    // foreign byte was replaced by U+FFFD; from here on it is read through the code page.
    source->set_encoding(platform::TextEncoding::Windows1252);
    EXPECT_EQ((*source->next_pair())->text,
              "\xC2\xB0"
              "5");                                       // U+00B0
    EXPECT_EQ((*source->next_pair())->text, "\xC3\xA9");  // valid UTF-8 stays
}

TEST(DxfBinaryReader, ARecordWithoutANameIsDamage) {
    // Two-byte codes: the record "S", then records without a name (zero bytes read as code 0 with
    // an empty value), then the record "L". The first nameless record fails the read; moving on to
    // the next record passes over the whole run. A name cut short by the end of the file is no such
    // damage.
    const auto record = [](std::vector<std::uint8_t>& file, std::string_view name) {
        file.insert(file.end(), {0, 0});
        file.insert(file.end(), name.begin(), name.end());
        file.push_back(0);
    };
    // A nameless record is three zero bytes here, so 1365 of them make a run of 4095. The expected
    // error and the record found are the same for the short run and the long one.
    for (const std::size_t nameless : {std::size_t{1}, std::size_t{1365}}) {
        SCOPED_TRACE(nameless);
        std::vector<std::uint8_t> file(DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.end());
        record(file, "S");
        for (std::size_t i = 0; i < nameless; ++i)
            record(file, "");
        record(file, "L");
        auto source = test::dxf_source_bytes(file);
        ASSERT_EQ((*source->next_pair())->text, "S");
        // The sentinel takes 22 bytes and the record "S" takes 4 (two for the code, the letter and
        // its zero), so the first nameless record starts at byte 26.
        auto damaged = source->next_pair();
        ASSERT_FALSE(damaged);
        EXPECT_EQ(display_read_error(damaged.error()),
                  "Parse error: Damaged record at byte 26: a record without a name (group 0 with an empty "
                  "value)");
        // Moving on returns the pair that starts the found record, so that pair must not be read
        // again: the next read is already past "L".
        auto next = source->resync_to_record();
        ASSERT_TRUE(next && next->has_value());
        EXPECT_EQ((*next)->text, "L");
        EXPECT_FALSE(source->next_pair()->has_value());
    }
    std::vector<std::uint8_t> cut(DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.end());
    record(cut, "S");
    // A code 0 with nothing after it is a string cut at the end of the file. It reads as an empty
    // text, and the missing zero byte is what sets it apart from a nameless record.
    cut.insert(cut.end(), {0, 0});
    auto source = test::dxf_source_bytes(cut);
    ASSERT_EQ((*source->next_pair())->text, "S");
    auto last = source->next_pair();
    ASSERT_TRUE(last && last->has_value());
    EXPECT_EQ((*last)->text, "");
}

TEST(DxfBinaryReader, ACodeWithoutValueTypeIsDamageAndTheNextRecordIsFoundByItsBytes) {
    // Two-byte codes: the record "S", then a pair of code 522, to which no value type is assigned:
    // how long its value is cannot be told, so its read fails. Moving on to the next record
    // searches the bytes after its code for a pair of code 0 and a record name (or of code 9 and a
    // variable name, when variables are sought) followed by a code that has a value type or by the
    // end of the file; runs of bytes that only look alike are passed over.
    using Bytes = std::vector<std::uint8_t>;
    // The low byte of the code goes first, so code 5 with "1F" is 05 00 31 46 00. The bytes 0A 02
    // used below are 0x020A, the code 522 without any value.
    const auto pair_bytes = [](std::int16_t code, std::string_view text) {
        Bytes out = {static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>((code >> 8) & 0xFF)};
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        return out;
    };
    const auto joined = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const Bytes handle = pair_bytes(5, "1F");
    const Bytes arc = joined({pair_bytes(0, "ARC"), handle});
    // Each look-alike misses one condition. "AB" is followed by a valid code and fails by its
    // length alone, "ABC" by the code 522 behind it, and "arc" by its lower case, though a handle
    // follows. "$EXTMIN" is followed by 28 00, the code 40, so it counts as a find once variables
    // are sought.
    const Bytes look_alikes = joined({
        pair_bytes(0, "AB"),  // a name too short
        pair_bytes(0, "ABC"),
        {0x0A, 0x02},  // followed by a code without value type
        pair_bytes(0, "arc"),
        handle,  // not written as records are named
        pair_bytes(9, "$EXTMIN"),
        {0x28, 0, 0, 0, 0},  // a variable, sought only with variables
    });
    struct Case {
        const char* what;
        Bytes after;  // the bytes after the damaged code
        bool variables;
        std::string found;  // the name of the pair found; empty for the end of the stream
    };
    const Case cases[] = {
        {"a value, then the next record", joined({{0x47, 0xED, 0xFA, 0xBF, 0x14, 0}, arc}), false, "ARC"},
        {"look-alikes, then the next record", joined({look_alikes, arc}), false, "ARC"},
        {"look-alikes with variables sought", joined({look_alikes, arc}), true, "$EXTMIN"},
        {"a record that ends the file", joined({look_alikes, pair_bytes(0, "EOF")}), false, "EOF"},
        {"no record after it", look_alikes, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = joined({Bytes(DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.end()),
                                   pair_bytes(0, "S"),
                                   {0x0A, 0x02},
                                   c.after});
        auto source = test::dxf_source_bytes(file);
        ASSERT_EQ((*source->next_pair())->text, "S");
        EXPECT_EQ(error_of(source->next_pair()),
                  "Parse error: Damaged pair at byte 26: group code 522 has no value type");
        // The failed pair still sets the location: 22 bytes of sentinel and 4 for the record "S"
        // put it at byte 26.
        EXPECT_EQ(source->location().byte_offset, std::optional<std::uint64_t>(26));
        auto found = source->resync_to_record(c.variables);
        ASSERT_TRUE(found);
        if (c.found.empty()) {
            EXPECT_FALSE(found->has_value());
            continue;
        }
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ((*found)->text, c.found);
        // The other finds have no handle after them. For ARC, reading on shows that the search
        // left the stream right behind the name, and that the found record was noted, as its code
        // 5 then sets the handle.
        if (c.found != "ARC") continue;
        auto next = source->next_pair();
        ASSERT_TRUE(next && next->has_value());
        EXPECT_EQ((*next)->text, "1F");
        EXPECT_EQ(source->location().handle, std::optional<Handle>(0x1F));
    }
    // A damaged pair after the record's handle names the record by it.
    const Bytes in_record =
        joined({Bytes(DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.end()), arc, {0x0A, 0x02}, arc});
    auto source = test::dxf_source_bytes(in_record);
    EXPECT_EQ((*source->next_pair())->text, "ARC");
    EXPECT_EQ((*source->next_pair())->text, "1F");
    EXPECT_EQ(error_of(source->next_pair()),
              "Parse error: Damaged pair at byte 33 (record handle 1F): group code 522 has no value type");
    // With one-byte codes, the codes 80 to 89 and 180 to 254 have no value type; 255 leads a
    // two-byte code, as -1 and 1072 are written.
    for (const Bytes& code :
         {Bytes{80}, Bytes{200}, Bytes{254}, Bytes{255, 0xFF, 0xFF}, Bytes{255, 0x30, 0x04}}) {
        SCOPED_TRACE(static_cast<int>(code[0]));
        Bytes file(DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.end());
        file.insert(file.end(), {0, 'S', 0});
        file.insert(file.end(), code.begin(), code.end());
        // The first four bytes belong to the value of unknown length; the record proper is the
        // zero code, "ARC" with its zero, and then code 5 as the valid code that confirms it.
        file.insert(file.end(), {1, 2, 3, 0, 0, 'A', 'R', 'C', 0, 5, '1', 'F', 0});
        auto source = test::dxf_source_bytes(file);
        ASSERT_EQ((*source->next_pair())->text, "S");
        const std::string shown = code.size() == 1  ? std::to_string(code[0])
                                  : code[1] == 0xFF ? "-1"
                                                    : "1072";
        EXPECT_EQ(error_of(source->next_pair()),
                  "Parse error: Damaged pair at byte 25: group code " + shown + " has no value type");
        auto found = source->resync_to_record();
        ASSERT_TRUE(found && found->has_value());
        EXPECT_EQ((*found)->text, "ARC");
    }
}

TEST(DxfBinaryReader, ReadsEveryFileAsItsBytesSay) {
    // Files of random pairs of every value type, with one- and two-byte codes, cut anywhere: each
    // pair must read as its bytes say, and a cut value must fail where the cut is.
    const std::int32_t codes[] = {0,   1,   5,   8,   10,  40,  62,  70,   90,
                                  105, 160, 280, 290, 310, 330, 999, 1004, 1071};
    std::mt19937_64 random(1987);
    for (int round = 0; round < 3000; ++round) {
        const bool one_byte = random() % 2 == 0;
        std::vector<std::uint8_t> file(DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.end());
        // Holds where the pair's code and its value begin, next to the pair itself. With the two
        // offsets, the place of a later cut tells whether the code, the value or neither was hit.
        struct Expected {
            std::size_t start;
            std::size_t value_start;
            DxfPair pair;
        };
        std::vector<Expected> expected;
        // Writes the lowest bytes first, as the format stores its numbers; 290 in two bytes
        // becomes 22 01.
        const auto put = [&file](std::uint64_t v, int bytes) {
            for (int k = 0; k < bytes; ++k)
                file.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        };
        const int pairs = 1 + static_cast<int>(random() % 10);
        for (int k = 0; k < pairs; ++k) {
            // A one-byte file starts with code 0 and a printable value, which tells its width.
            const std::int32_t code = k == 0 ? 0 : codes[random() % std::size(codes)];
            const std::size_t start = file.size();
            // In a one-byte file 255 is the mark for a long code, so codes from 255 up take three
            // bytes: 290 is written as FF 22 01. Two-byte files write each code in two bytes.
            if (one_byte && code < 255) {
                put(static_cast<std::uint64_t>(code), 1);
            } else {
                if (one_byte) file.push_back(255);
                put(static_cast<std::uint64_t>(code), 2);
            }
            const std::size_t value_start = file.size();
            std::string text;
            DxfNumber number;
            switch (dxf_classify_group_code(code)) {
                case DxfValueType::Bool:
                    // The byte may be 2, which must read as true with the text "1" and not "2".
                    file.push_back(static_cast<std::uint8_t>(random() % 3));
                    text = file.back() ? "1" : "0";
                    number = DxfNumber::from_bool(file.back() != 0);
                    break;
                case DxfValueType::Int8:
                case DxfValueType::Int16:
                case DxfValueType::Int32:
                case DxfValueType::Int64: {
                    const DxfValueType type = dxf_classify_group_code(code);
                    // Int8 names the range of the value and not its size in the file: it is stored
                    // in two bytes like Int16.
                    const int width = type == DxfValueType::Int32 ? 4 : type == DxfValueType::Int64 ? 8 : 2;
                    const std::uint64_t bits = random();
                    put(bits, width);
                    // Casting to the signed type of the stored width keeps the low bits and
                    // extends their sign, so the bytes FF FF give -1 and not 65535.
                    const std::int64_t v = width == 2   ? static_cast<std::int16_t>(bits)
                                           : width == 4 ? static_cast<std::int32_t>(bits)
                                                        : static_cast<std::int64_t>(bits);
                    text = std::to_string(v);
                    number = DxfNumber::from_integer(v);
                    break;
                }
                case DxfValueType::Double: {
                    // Half of the doubles are multiples of 1/8, which are exact in binary; the
                    // others are thousandths from -500 to 499.999, most of them inexact, which
                    // tests that the shortest text and the bits agree with the reader's.
                    const double v = random() % 2 ? static_cast<double>(random() % 100000) / 8.0
                                                  : static_cast<double>(random() % 1000000) / 1000.0 - 500.0;
                    std::uint64_t bits;
                    std::memcpy(&bits, &v, sizeof v);
                    put(bits, 8);
                    text = dxf_double_text(v);
                    number = DxfNumber::from_double(v);
                    break;
                }
                case DxfValueType::Binary: {
                    const std::size_t length = random() % 6;
                    file.push_back(static_cast<std::uint8_t>(length));
                    static constexpr char HEX[] = "0123456789ABCDEF";
                    for (std::size_t b = 0; b < length; ++b) {
                        file.push_back(static_cast<std::uint8_t>(random()));
                        text += HEX[file.back() >> 4];
                        text += HEX[file.back() & 15];
                    }
                    break;
                }
                default: {
                    // A record's name is never empty: a binary record without one is damage.
                    text = k == 0 ? "SECTION"
                                  : std::string(random() % 12 + (code == 0 ? 1 : 0),
                                                static_cast<char>('A' + random() % 26));
                    file.insert(file.end(), text.begin(), text.end());
                    file.push_back(0);
                    number = dxf_parse_number(code, text);
                    break;
                }
            }
            expected.push_back({start, value_start, dxf_make_pair(code, text, number)});
        }
        const std::size_t whole = file.size();
        // At least two bytes stay behind the sentinel, as opening needs them to tell the width.
        // The remainder goes up to whole - 24, so the new size lies between 24 and whole and never
        // grows the file.
        if (random() % 2 == 0) file.resize(DXF_BINARY_SENTINEL.size() + 2 + random() % (whole - 23));
        auto source = test::dxf_source_bytes(file);
        for (std::size_t i = 0; i <= expected.size(); ++i) {
            auto read = source->next_pair();
            // A pair is whole when the next one's start, or the uncut end for the last pair, still
            // lies within the file.
            const bool whole_pair = i < expected.size() &&
                                    (i + 1 < expected.size() ? expected[i + 1].start : whole) <= file.size();
            // The stream ends without an error when no code can start: nothing is left or, with
            // two-byte codes, a single byte is. A cut behind the leading 255 of a long code is not
            // such an end and must fail.
            if (i == expected.size() || file.size() <= expected[i].start + (one_byte ? 0 : 1)) {
                ASSERT_TRUE(read && !read->has_value()) << round << " " << i;
                break;
            }
            const DxfPair& pair = expected[i].pair;
            // A text may be cut anywhere, even before its first character, but its code must be
            // complete. That is why the size is compared with the start of the value and not with
            // that of the pair.
            const bool text_cut = (pair.known_code == DXF_UNKNOWN_CODE ||
                                   dxf_classify_group_code(pair.code) == DxfValueType::String ||
                                   dxf_classify_group_code(pair.code) == DxfValueType::Handle) &&
                                  file.size() >= expected[i].value_start;
            if (whole_pair) {
                ASSERT_TRUE(read && read->has_value())
                    << round << " " << i << ": " << error_of(std::move(read));
                EXPECT_EQ(**read, pair) << round << " " << i;
                EXPECT_EQ(source->location().byte_offset, expected[i].start);
            } else if (text_cut) {
                // A string cut short reads up to the end of the file.
                ASSERT_TRUE(read && read->has_value()) << round << " " << i;
                EXPECT_EQ(source->file_position(), file.size());
                break;
            } else {
                // Values of a fixed width and chunks cannot be read in part, so a cut in them, or
                // within a long code, is an I/O error.
                EXPECT_EQ(error_of(std::move(read)), "IO error: failed to fill whole buffer")
                    << round << " " << i;
                break;
            }
        }
    }
}

TEST(DxfBinaryReader, ReadsStringsOfEveryLengthAsTheirBytesSay) {
    // Strings are searched for their end and for bytes above 0x7F many bytes at a time where the
    // file allows and byte by byte near its end: every length, a foreign byte anywhere, valid
    // UTF-8 or not, with or without the terminating zero byte.
    for (std::size_t length = 0; length <= 40; ++length) {
        for (const std::string_view foreign : {"", "\xC3\xA9", "\xFF"}) {
            // With no foreign bytes, each position would give the same string, so the step of
            // length + 1 ends the loop after one pass. Otherwise the sequence moves by one byte up
            // to the end of the string.
            for (std::size_t at = 0; at + foreign.size() <= length; at += foreign.empty() ? length + 1 : 1) {
                std::string text(length, 'a');
                text.replace(at, foreign.size(), foreign);
                for (const bool terminated : {true, false}) {
                    std::vector<std::uint8_t> bytes = {0, 0, 'S', 0, 1, 0};
                    bytes.insert(bytes.end(), text.begin(), text.end());
                    if (terminated) bytes.insert(bytes.end(), {0, 0, 0, 'E', 'O', 'F', 0});
                    auto source = test::dxf_source_bytes(binary(bytes));
                    (void)source->next_pair();
                    auto pair = source->next_pair();
                    ASSERT_TRUE(pair && pair->has_value()) << text << ": " << error_of(std::move(pair));
                    // A valid pair C3 A9 passes unchanged and FF becomes U+FFFD, so the text read
                    // may be longer than the bytes in the file.
                    EXPECT_EQ((*pair)->text, platform::utf8_sanitize(text)) << text;
                    EXPECT_TRUE((*pair)->number.is_none()) << text;
                    // Reading on tells whether the string ended at its own zero byte: the record
                    // "EOF" must follow if there was one, and the end of the stream if there was
                    // not.
                    auto next = source->next_pair();
                    ASSERT_TRUE(next) << text;
                    if (terminated) {
                        ASSERT_TRUE(next->has_value()) << text;
                        EXPECT_EQ((*next)->text, "EOF") << text;
                    } else {
                        EXPECT_FALSE(next->has_value()) << text;
                    }
                }
            }
        }
    }
}

TEST(DxfBinaryReader, TruncationInsideAValueIsAnIoError) {
    const std::vector<std::uint8_t> tails[] = {
        {40, 0, 0, 0},                // a double cut short
        {0xFF, 0xE9},                 // a code after 255 cut short
        {0xFF, 0x36, 0x01, 3, 0x0A},  // a binary chunk cut short
        {70},                         // the value missing
    };
    for (const auto& tail : tails) {
        std::vector<std::uint8_t> bytes = {0, 'S', 0};
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        auto source = test::dxf_source_bytes(binary(bytes));
        (void)source->next_pair();
        // Strings may end with the file, but these may not: the double has 3 of its 8 bytes, the
        // chunk 1 of the 3 its length promises, and code 70 has no value at all.
        EXPECT_EQ(error_of(source->next_pair()), "IO error: failed to fill whole buffer");
    }
    // Two-byte codes: one byte left where a code starts is the end of the stream.
    auto source = test::dxf_source_bytes(binary({0, 0, 'S', 0, 7}));
    (void)source->next_pair();
    auto end = source->next_pair();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->has_value());
}

}  // namespace
}  // namespace cad
