/*
 * Checks the text form of ACIS data, from single numbers and values up to whole models and their
 * records. The lower tests run tables of inputs through the formatting functions, while the upper
 * ones hand a model to sat_write and compare the result line by line. Models come either from
 * model_of, whose header takes three lines so that records start at index 3, or from sat_parse, in
 * which case a failure can lie with the reader as well as the writer.
 */
#include "core/embedded/acis/sat_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/embedded/acis/sat_reader.h"

namespace cad {
namespace {

std::vector<std::uint8_t> le_doubles(std::initializer_list<double> values) {
    std::vector<std::uint8_t> bytes;
    for (const double value : values) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

AcisModel model_of(std::uint32_t version) {
    AcisModel model;
    acis_set_version(model, version);
    model.body_count = 1;
    model.product = "Test";
    model.acis_version = "ACIS 7.0";
    model.units = 1;
    model.tolerance = 0.000001;
    model.normal_tolerance = 0.0000000001;
    return model;
}

// The lines of a written text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// Exponents have at least three digits, and 1e15 is where large numbers switch to them:
// 999999999999999 is still written in full. Negative zero loses its sign here.
TEST(SatWriter, RealFormat) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {100, "100"},
        {0.1, "0.1"},
        {5e-4, "5e-004"},
        {1e15, "1e+015"},
        {1.5e15, "1.5e+015"},
        {2e15, "2e+015"},
        {-0.0, "0"},
        {0.0, "0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {1e-10, "1e-010"},
        {25.4, "25.4"},
        {123.456, "123.456"},
        {-1, "-1"},
        {0.001, "0.001"},
        {1e-300, "1e-300"},
        {1.25e-5, "1.25e-005"},
        {-3e20, "-3e+020"},
        {999999999999999, "999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sat_format_real(c.value), c.text);
    }
    EXPECT_EQ(sat_format_real(std::numeric_limits<double>::quiet_NaN()), "NaN");
    // This second formatter writes 1e-10 without an exponent and keeps the sign of zero, so the
    // two are not interchangeable.
    EXPECT_EQ(acis_shortest_decimal(1e-10), "0.0000000001");
    EXPECT_EQ(acis_shortest_decimal(-0.0), "-0");
    EXPECT_EQ(acis_shortest_decimal(1.0), "1");
}

TEST(SatWriter, ValueTexts) {
    struct Case {
        AcisValue value;
        std::string text;
    };
    // A raw value is a tag number and its payload bytes, low byte first: 00 80 under tag 3 is
    // 0x8000, hence -32768. Doubles in raw values follow acis_shortest_decimal, not
    // sat_format_real. A payload whose size does not fit its tag, or whose text holds a byte such
    // as FF, becomes a marker with the tag in hex and the byte count, as in <sab:06:4>.
    const Case cases[] = {
        {AcisTrue{}, "TRUE"},
        {AcisFalse{}, "FALSE"},
        {AcisKeyword{"forward"}, "forward"},
        {AcisWord{"no_shear"}, "no_shear"},
        {AcisPointer{-1}, "$-1"},
        {AcisInteger{-42}, "-42"},
        {AcisTerminator{}, "#"},
        {AcisRaw{19, le_doubles({1.0, 0.5, -2.0})}, "1 0.5 -2"},
        {AcisRaw{20, le_doubles({0.0, 1e-10, 3.0})}, "0 0.0000000001 3"},
        {AcisRaw{22, le_doubles({2.5, -0.0})}, "2.5 -0"},
        {AcisRaw{6, le_doubles({0.25})}, "0.25"},
        {AcisRaw{5, {0, 0, 0xC0, 0x3F}}, "1.5"},
        {AcisRaw{2, {0xFF}}, "-1"},
        {AcisRaw{3, {0x00, 0x80}}, "-32768"},
        {AcisRaw{21, {7, 0, 0, 0}}, "7"},
        {AcisRaw{23, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, "-1"},
        {AcisRaw{7, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}}, "@7 abcdefg"},
        {AcisRaw{9, {2, 0, 0, 0, 'h', 'i'}}, "@2 hi"},
        {AcisRaw{13, {4, 'b', 'o', 'd', 'y'}}, "body"},
        {AcisRaw{15, {}}, "{"},
        {AcisRaw{16, {}}, "}"},
        {AcisRaw{5, {1, 2, 3, 4, 5, 6, 7, 8}}, "<sab:05:8>"},
        {AcisRaw{6, {1, 2, 3, 4}}, "<sab:06:4>"},
        {AcisRaw{7, {1, 0xFF}}, "<sab:07:2>"},
        {AcisRaw{200, {}}, "<sab:C8:0>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(acis_value_to_sat_text(c.value), c.text);
    }
}

// Version 21800 writes 0 as the record count although the model says 12, and puts @ before string
// lengths; version 400 writes the 12 and bare lengths.
TEST(SatWriter, HeaderLines) {
    AcisModel model = model_of(21800);
    model.record_count = 12;
    EXPECT_EQ(lines_of(sat_write(model)), (std::vector<std::string>{"21800 0 1 0", "@4 Test @8 ACIS 7.0 @0 ",
                                                                    "1 1e-006 1e-010", "End-of-ACIS-data"}));
    AcisModel legacy = model_of(400);
    legacy.record_count = 12;
    legacy.has_history = true;
    // Without a normal tolerance the third header line ends after two numbers; no zero takes its
    // place.
    legacy.normal_tolerance.reset();
    EXPECT_EQ(lines_of(sat_write(legacy)), (std::vector<std::string>{"400 12 1 1", "4 Test 8 ACIS 7.0 0 ",
                                                                     "1 1e-006", "End-of-ACIS-data"}));
}

TEST(SatWriter, RecordLines) {
    AcisModel model = model_of(400);
    AcisRecord record;
    record.type_name = "string_attrib";
    record.attribute = 3;
    record.entity_id = 9;
    record.fields = {AcisRaw{7, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}}, AcisText{"xy"}, AcisTrue{},
                     AcisVector{{1, 0.5, 1e-4}}, AcisReal{-0.0}};
    model.records.push_back(record);
    EXPECT_EQ(lines_of(sat_write(model))[3], "string_attrib $3 @7 abcdefg 2 xy TRUE 1 0.5 1e-004 0 #");
    // Only the version changes between the two writes. At 700 the entity id 9 appears after the
    // attribute pointer and the text length gains its @, while the raw string has its @ in both.
    acis_set_version(model, 700);
    EXPECT_EQ(lines_of(sat_write(model))[3], "string_attrib $3 9 @7 abcdefg @2 xy TRUE 1 0.5 1e-004 0 #");
}

TEST(SatWriter, WriteThenReadGivesTheRecordsBack) {
    // The string "a#b c d e" holds spaces and a # within its nine characters, so it survives only
    // if it is read by its length and not up to the next separator.
    const std::string text =
        "700 0 1 0\n@4 Test @8 ACIS 7.0 @9 Mon Jan 1\n1 1e-06 1e-10\n"
        "body $-1 -1 $-1 $1 $-1 $2 #\n"
        "lump $-1 -1 $-1 $-1 $3 $0 #\n"
        "transform $-1 -1 1 0 0 0 1 0 0 0 1 10.5 -20 1e-05 1 no_rotate no_reflect no_shear #\n"
        "string_attrib $-1 -1 $-1 @9 a#b c d e forward I T #\n"
        "edge $-1 -1 $-1 $2 0 $3 1.5 $4 $5 forward @7 unknown F #\n"
        "End-of-ACIS-data\n";
    const auto first = std::get<AcisModel>(sat_parse(text));
    const auto second = std::get<AcisModel>(sat_parse(sat_write(first)));
    ASSERT_EQ(first.records.size(), 5u);
    ASSERT_EQ(second.records.size(), first.records.size());
    for (std::size_t i = 0; i < first.records.size(); ++i) {
        AcisRecord a = first.records[i];
        AcisRecord b = second.records[i];
        // The source text is left out of the comparison, since the second model is parsed from
        // rewritten text in which 1e-05, for example, has become 1e-005.
        a.source_text.reset();
        b.source_text.reset();
        EXPECT_EQ(a, b) << first.records[i].type_name;
    }
    EXPECT_EQ(second.units, first.units);
    EXPECT_EQ(second.normal_tolerance, first.normal_tolerance);
    EXPECT_EQ(second.product, first.product);
    EXPECT_EQ(second.date, first.date);
}

TEST(SatWriter, LegacyLayoutComesBack) {
    const std::vector<std::string> records = {
        "body $-1 $1 $-1 $2 #",          "lump $-1 $-1 $3 $0 #", "lump $-1 #",
        "shell $-1 $-1 $-1 $4 $-1 $1 #", "shell $-1 $5 #",       "face $-1 $6 $7 $3 $-1 $8 forward single #",
        "point $-1 1.5 2 -3 #",          "attrib $-1 $9 $10 #",
    };
    // The header announces 0 records, yet the written one must say 9: the eight in the list and
    // the edge.
    std::string text = "400 0 1 0\n4 Test 3 7.0 0 \n1 1e-006\n";
    for (const std::string& record : records)
        text += record + "\n";
    text += "edge $-1 $2 $3 $4 $5 forward #\n";
    const auto model = std::get<AcisModel>(sat_parse(text));
    const auto lines = lines_of(sat_write(model));
    // Three header lines, the listed records, then two more: the edge and the end marker.
    ASSERT_EQ(lines.size(), 3 + records.size() + 2);
    EXPECT_EQ(lines[0], "400 9 1 0");
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(lines[3 + i], records[i]);
    // The edge keeps the two zeros that the reader added.
    EXPECT_EQ(lines[3 + records.size()], "edge $-1 $2 0 $3 0 $4 $5 forward #");
}

}  // namespace
}  // namespace cad
