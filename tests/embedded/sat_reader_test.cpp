#include "core/embedded/acis/sat_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace cad {
namespace {

// A parse error is reported without stopping the test, which then gets an empty model. Check the
// record count with ASSERT before indexing.
AcisModel parsed(std::string_view text) {
    auto result = sat_parse(text);
    if (auto* error = std::get_if<SatError>(&result)) {
        ADD_FAILURE() << "parse failed: " << error->message;
        return {};
    }
    return std::get<AcisModel>(std::move(result));
}

std::vector<std::string> type_names(const AcisModel& model) {
    std::vector<std::string> names;
    for (const AcisRecord& record : model.records)
        names.push_back(record.type_name);
    return names;
}

// Version 7 is the point from which records have an entity id and '@' starts a counted string.
// Tests that add records to this header rely on both, and on getting no legacy placeholders.
constexpr std::string_view HEADER_7 = "700 0 1 0\n@4 Test @8 ACIS 7.0 @9 Mon Jan 1\n1 1e-06 1e-10\n";

TEST(SatReader, HeaderLines) {
    // Line 1 alone: the defaults of a text without lines 2 and 3.
    {
        // The declared 12 records are not believed: record_count is the number actually read, here
        // 0. Version 700 splits into major 7 and minor 0.
        const AcisModel model = parsed("700 12 1 0");
        EXPECT_EQ(model.version_major, 7u);
        EXPECT_EQ(model.version_minor, 0u);
        EXPECT_EQ(model.body_count, 1u);
        EXPECT_FALSE(model.has_history);
        EXPECT_EQ(model.record_count, 0u);
        EXPECT_TRUE(model.records.empty());
        EXPECT_EQ(model.product, "");
        EXPECT_EQ(model.units, 0.000001);
        EXPECT_EQ(model.tolerance, 0.0000000001);
        EXPECT_FALSE(model.normal_tolerance);
    }
    // A second line with a '$' is the first record.
    {
        const AcisModel model = parsed("21800 0 1 1\nbody $-1 -1 $-1 $1 $-1 $-1 #\n");
        EXPECT_EQ(model.version_major, 218u);
        EXPECT_TRUE(model.has_history);
        EXPECT_EQ(type_names(model), std::vector<std::string>{"body"});
        EXPECT_EQ(model.tolerance, 0.0000000001);
    }
    // Line 3: the nearest double of a long tolerance, and the defaults of missing words.
    {
        const AcisModel model = parsed("400 0 1 0\n4 Test 3 7.0 0\n1 9.9999999999999995e-007 1e-010\n");
        EXPECT_EQ(model.units, 1.0);
        EXPECT_EQ(model.tolerance, 0.000001);
        EXPECT_EQ(model.normal_tolerance, std::optional<double>(0.0000000001));
        const AcisModel single = parsed("400 0 1 0\n4 Test 3 7.0 0\n25.4\n");
        EXPECT_EQ(single.units, 25.4);
        EXPECT_EQ(single.tolerance, 0.000001);
        EXPECT_FALSE(single.normal_tolerance);
    }
}

TEST(SatReader, HeaderLineTwoForms) {
    struct Case {
        std::string line;
        std::string product, acis_version, date;
    };
    const Case cases[] = {
        {"16 Autodesk AutoCAD 20 ASM 223.0.1.1930 OSX 0", "Autodesk AutoCAD", "ASM 223.0.1.1930 OSX", ""},
        {"@4 Test @8 ACIS 7.0 @9 Mon Jan 1", "Test", "ACIS 7.0", "Mon Jan 1"},
        // No count before the date: the rest of the line after the second text.
        {"4 Test 3 7.0  Mon Jan 1 ", "Test", "7.0", "Mon Jan 1"},
        // A short count takes that many bytes; the next text then has no count.
        {"5 Autodesk", "Autod", "", "esk"},
        // A count beyond the line takes the rest of the line, trimmed.
        {"99 Autodesk AutoCAD ", "Autodesk AutoCAD", "", ""},
        // The at form wants the at sign.
        {"@4 Test 3 7.0", "Test", "", "3 7.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The third line has to be there: a second line without '$' makes the units line
        // mandatory.
        const AcisModel model = parsed("400 0 1 0\n" + c.line + "\n1 1e-06\n");
        EXPECT_EQ(model.product, c.product);
        EXPECT_EQ(model.acis_version, c.acis_version);
        EXPECT_EQ(model.date, c.date);
    }
}

TEST(SatReader, WholeTextFailures) {
    struct Case {
        std::string text;
        SatError::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"", SatError::Kind::Empty, ""},
        {" \r\n\t ", SatError::Kind::Empty, ""},
        {"-700 0 1 0\n", SatError::Kind::Header, "invalid version: -700"},
        {"4294967296 0 1 0", SatError::Kind::Header, "invalid version: 4294967296"},
        {"700 0 1 0\n4 Test 3 7.0 0", SatError::Kind::MissingUnitsLine, "missing"},
        {"700 0 1 0\nEnd-of-ACIS-data\n", SatError::Kind::MissingUnitsLine, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = sat_parse(c.text);
        ASSERT_TRUE(std::holds_alternative<SatError>(result));
        EXPECT_EQ(std::get<SatError>(result).kind, c.kind);
        EXPECT_EQ(std::get<SatError>(result).message, c.message);
    }
    // A leading plus sign is accepted, unlike the minus above.
    EXPECT_EQ(parsed("+700").version_major, 7u);
}

TEST(SatReader, CountedStringsAndTheSplitter) {
    // A '#' inside a counted string stays when the text after it does not begin like a record.
    {
        // The count of 9 covers "a#b c d e". After the '#' comes "b c", a word with no pointer
        // behind it, so the splitter does not see a new record.
        const AcisModel model = parsed(std::string(HEADER_7) +
                                       "name_attrib-gen-attrib $-1 -1 $-1 @9 a#b c d e #\n"
                                       "body $-1 -1 $-1 $1 $-1 $-1 #\n");
        ASSERT_EQ(model.records.size(), 2u);
        EXPECT_EQ(model.records[0].fields.back(), AcisValue(AcisText{"a#b c d e"}));
        EXPECT_EQ(model.records[1].type_name, "body");
    }
    // ... and the record is cut there when it does.
    {
        // Here "b $1" follows the '#', a name and a pointer, which is how a record begins. The
        // split comes before the count is applied, so the text shrinks to "a" although 9 bytes
        // were announced.
        const AcisModel model =
            parsed(std::string(HEADER_7) + "name_attrib-gen-attrib $-1 -1 $-1 @9 a#b $1 x y #\n");
        ASSERT_EQ(model.records.size(), 2u);
        EXPECT_EQ(model.records[0].fields.back(), AcisValue(AcisText{"a"}));
        EXPECT_EQ(model.records[1].type_name, "b");
        EXPECT_EQ(model.records[1].attribute, 1);
    }
    // A counted string keeps the line breaks it counts; a record written across lines is one.
    {
        // The five bytes are "ab", the line break and "cd". The break before $2 is outside the
        // count and only separates.
        const AcisModel model = parsed(std::string(HEADER_7) + "string_attrib $-1 -1 $-1 @5 ab\ncd\n $2 #\n");
        ASSERT_EQ(model.records.size(), 1u);
        EXPECT_EQ(model.records[0].fields,
                  (std::vector<AcisValue>{AcisPointer{-1}, AcisText{"ab\ncd"}, AcisPointer{2}}));
    }
    // CR LF and LF give the same model.
    {
        const std::string lf =
            std::string(HEADER_7) + "body $-1 -1 $-1\n $1 $-1 $-1 #\nlump $-1 -1 $-1 $-1 $2 $0 #\n";
        std::string crlf;
        for (const char c : lf) {
            // Puts a CR before each LF, including those in the header and the one in the middle of
            // the body record.
            if (c == '\n') crlf.push_back('\r');
            crlf.push_back(c);
        }
        EXPECT_EQ(parsed(lf), parsed(crlf));
        EXPECT_EQ(parsed(lf).records.size(), 2u);
    }
}

TEST(SatReader, SequencePrefixesAndEndMarkers) {
    {
        // A negative number before the name sets the index to its magnitude, and numbering goes on
        // from there: -3 gives 3, and the next record without a prefix gets 4.
        const AcisModel model =
            parsed(std::string(HEADER_7) + "-3 face $-1 -1 $-1 $4 #\nbody $-1 -1 $-1 $1 $-1 $-1 #\n");
        ASSERT_EQ(model.records.size(), 2u);
        EXPECT_EQ(model.records[0].index, 3u);
        EXPECT_EQ(model.records[0].type_name, "face");
        EXPECT_EQ(model.records[1].index, 4u);
    }
    {
        // The piece with only a prefix makes no record but still uses up its number, so the face
        // gets 6, not 5.
        const AcisModel model = parsed(std::string(HEADER_7) + "-5 #\nface $-1 -1 $-1 #\n");
        ASSERT_EQ(model.records.size(), 1u);
        EXPECT_EQ(model.records[0].index, 6u);
    }
    {
        // No overflow: the lowest 32-bit prefix gives its magnitude.
        const AcisModel model = parsed(std::string(HEADER_7) + "-2147483648 face $-1 -1 #\nbody $-1 -1 #\n");
        ASSERT_EQ(model.records.size(), 2u);
        // The magnitude is one more than a signed 32-bit integer can hold, and the next index
        // still counts up from it.
        EXPECT_EQ(model.records[0].index, 2147483648u);
        EXPECT_EQ(model.records[1].index, 2147483649u);
    }
    for (const std::string_view marker : {"End-of-ACIS-data", "End-of-ASM-data"}) {
        SCOPED_TRACE(marker);
        // The marker stands where the '#' of the face would be. It closes that record, which is
        // kept, and ends the reading, so the lump is ignored.
        const AcisModel model = parsed(std::string(HEADER_7) + "body $-1 -1 $-1 #\nface $-1 -1 " +
                                       std::string(marker) + "\nlump $-1 -1 #\n");
        EXPECT_EQ(type_names(model), (std::vector<std::string>{"body", "face"}));
        EXPECT_EQ(model.record_count, 2u);
        // On a line of its own the marker leaves no record behind.
        const AcisModel own_line =
            parsed(std::string(HEADER_7) + "body $-1 -1 #\n" + std::string(marker) + "\nlump $-1 -1 #\n");
        EXPECT_EQ(type_names(own_line), std::vector<std::string>{"body"});
    }
}

TEST(SatReader, RecordFields) {
    // The first two values of a record go to attribute and entity_id, not to fields. For the point
    // that leaves 1.5, -2 and 3e2: a decimal point or an exponent makes a real, so 3e2 is the real
    // 300. The transform has 13 numbers and 3 words, 16 fields.
    const AcisModel model =
        parsed(std::string(HEADER_7) +
               "point $5 12 1.5 -2 3e2 #\n"
               "transform $-1 -1 1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear #\n");
    ASSERT_EQ(model.records.size(), 2u);
    const AcisRecord& point = model.records[0];
    EXPECT_EQ(point.attribute, 5);
    EXPECT_EQ(point.entity_id, 12);
    EXPECT_EQ(point.fields, (std::vector<AcisValue>{AcisReal{1.5}, AcisInteger{-2}, AcisReal{300}}));
    // The source text stops before the closing '#' and the space in front of it.
    EXPECT_EQ(point.source_text, std::optional<std::string>("point $5 12 1.5 -2 3e2"));
    EXPECT_FALSE(point.name_prefix);
    EXPECT_EQ(model.records[1].fields.size(), 16u);
    EXPECT_EQ(model.records[1].fields.back(), AcisValue(AcisWord{"no_shear"}));
    // Before version 7 there is no entity id and '@' starts a word.
    const AcisModel legacy = parsed("400 0 1 0\n4 Test 3 7.0 0\n1 1e-06\nvertex $-1 7 @3 #\n");
    ASSERT_EQ(legacy.records.size(), 1u);
    EXPECT_EQ(legacy.records[0].entity_id, -1);
    // The leading pointer is the legacy placeholder; the $-1 in the text went to attribute. The 7
    // stays a field because nothing takes it as an entity id.
    EXPECT_EQ(legacy.records[0].fields,
              (std::vector<AcisValue>{AcisPointer{-1}, AcisInteger{7}, AcisWord{"@3"}}));
}

TEST(SatReader, Tokens) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        bool counted;
        AcisValue value;
    };
    // Single letters count as logicals only in upper case, while the full words match in any case.
    // Integers beyond 64 bits become reals. A pointer that is malformed or out of range becomes -1
    // instead of an error. For '@', a count past the end takes what is left, trimmed, and an
    // unreadable count gives an empty text.
    const Case cases[] = {
        {"TRUE", true, AcisTrue{}},
        {"T", true, AcisTrue{}},
        {"tRuE", true, AcisTrue{}},
        {"F", true, AcisFalse{}},
        {"false", true, AcisFalse{}},
        {"t", true, AcisWord{"t"}},
        {"FORWARD", true, AcisKeyword{"forward"}},
        {"Reversed", true, AcisKeyword{"reversed"}},
        {"forward_v", true, AcisWord{"forward_v"}},
        {"I", true, AcisWord{"I"}},
        {"inf", true, AcisReal{inf}},
        {"-Infinity", true, AcisReal{-inf}},
        {"1234567890123456789012345", true, AcisReal{1234567890123456789012345.0}},
        {"+5", true, AcisInteger{5}},
        {"-9223372036854775808", true, AcisInteger{std::numeric_limits<std::int64_t>::min()}},
        {"+2.5", true, AcisReal{2.5}},
        {"1e-010", true, AcisReal{1e-10}},
        {"0x10", true, AcisWord{"0x10"}},
        {"--5", true, AcisWord{"--5"}},
        {"+-5", true, AcisWord{"+-5"}},
        {"$ 7", true, AcisPointer{7}},
        {"$x", true, AcisPointer{-1}},
        {"$99999999999", true, AcisPointer{-1}},
        {"#", true, AcisTerminator{}},
        {"@3 abcdef", true, AcisText{"abc"}},
        {"@ 3  abc", true, AcisText{"abc"}},
        {"@9 ab ", true, AcisText{"ab"}},
        {"@18446744073709551615 ab", true, AcisText{"ab"}},
        {"@x abc", true, AcisText{""}},
        // A count that ends inside a character takes the character whole.
        {"@2 a\xC3\xA9z", true, AcisText{"a\xC3\xA9"}},
        {"@3 abc", false, AcisWord{"@3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SatCursor cursor{c.text, 0, c.counted};
        const auto token = sat_tokenize(cursor);
        ASSERT_TRUE(token);
        EXPECT_EQ(*token, c.value);
    }
    // NaN is not equal to itself, so it cannot go in the table, which compares with EXPECT_EQ.
    SatCursor nan_cursor{"nan", 0, true};
    const auto nan = sat_tokenize(nan_cursor);
    ASSERT_TRUE(nan && std::holds_alternative<AcisReal>(*nan));
    EXPECT_TRUE(std::isnan(std::get<AcisReal>(*nan).value));
    // No token means the text is used up. A '$' followed only by spaces counts as the end too,
    // whereas "$x" still gives a pointer of -1.
    for (const std::string_view end : {"", "  \t\r\n", "$  "}) {
        SatCursor cursor{end, 0, true};
        EXPECT_FALSE(sat_tokenize(cursor));
    }
}

TEST(SatReader, LegacyFixUp) {
    const AcisValue none = AcisPointer{-1};
    struct Case {
        std::string name;
        std::vector<AcisValue> in;
        std::vector<AcisValue> out;
    };
    const AcisValue a = AcisInteger{1}, b = AcisInteger{2}, c = AcisInteger{3};
    // The placeholder goes in front by default, after the first field for a lump and after the
    // second for a shell, or at the end if there are fewer fields. An attrib gets none. An edge
    // also gets a real 0 after each of its first two pointers, but only where another pointer
    // follows: {2, 3} gains one zero, and {2, integer 3} gains none.
    const Case cases[] = {
        {"lump", {}, {none}},
        {"lump", {a}, {a, none}},
        {"lump", {a, b, c}, {a, none, b, c}},
        {"shell", {}, {none}},
        {"shell", {a}, {a, none}},
        {"shell", {a, b, c}, {a, b, none, c}},
        {"body", {}, {none}},
        {"cone-surface", {a}, {none, a}},
        {"attrib", {a}, {a}},
        {"edge",
         {AcisPointer{2}, AcisPointer{3}, AcisPointer{4}, AcisPointer{5}, AcisKeyword{"forward"}},
         {none, AcisPointer{2}, AcisReal{0}, AcisPointer{3}, AcisReal{0}, AcisPointer{4}, AcisPointer{5},
          AcisKeyword{"forward"}}},
        {"edge", {AcisPointer{2}, AcisInteger{3}}, {none, AcisPointer{2}, AcisInteger{3}}},
        {"edge", {AcisPointer{2}, AcisPointer{3}}, {none, AcisPointer{2}, AcisReal{0}, AcisPointer{3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<AcisValue> fields = k.in;
        acis_upgrade_legacy_fields(k.name, fields);
        EXPECT_EQ(fields, k.out);
    }
    // Through the reader: the example edge of a version-400 text.
    const AcisModel model = parsed("400 0 1 0\n4 Test 3 7.0 0\n1 1e-06\nedge $-1 $2 $3 $4 $5 forward #\n");
    ASSERT_EQ(model.records.size(), 1u);
    EXPECT_EQ(model.records[0].fields, cases[9].out);
}

TEST(SatReader, HostileTextsStayBounded) {
    // A megabyte of '#': pieces of nothing, no records.
    EXPECT_TRUE(parsed(std::string(HEADER_7) + std::string(1 << 20, '#')).records.empty());
    // Header counts that nothing reserves from.
    const AcisModel model = parsed(
        "700 18446744073709551615 18446744073709551615 4294967295\n@4 Test @3 7.0 @1 x\n1 1e-06\n"
        "body $-1 -1 #\nlump $-1 -1 #\nshell $-1 -1 #\n");
    EXPECT_EQ(model.records.size(), 3u);
    EXPECT_EQ(model.body_count, 18446744073709551615u);
    EXPECT_TRUE(model.has_history);
    // A counted string that claims every byte there is.
    const AcisModel greedy =
        parsed(std::string(HEADER_7) + "string_attrib $-1 -1 @18446744073709551615 ab #\n");
    ASSERT_EQ(greedy.records.size(), 1u);
    EXPECT_EQ(greedy.records[0].fields.back(), AcisValue(AcisText{"ab"}));
}

}  // namespace
}  // namespace cad
