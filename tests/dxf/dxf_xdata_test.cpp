/*
 * Checks reading of extended data from DXF code/value pairs, together with the group-value helpers
 * that parse handles, hex bytes and points. Most tests are tables: the pairs of a row become a
 * source, one reader consumes it, and the result is compared with the row's expectation. How a
 * reader stops matters as much as what it returns: dxf_read_xdata hands the pair that ended it
 * back in next, while the record and dictionary readers leave a following record in the source for
 * next_pair.
 */
#include "core/dxf/xdata.h"

#include <gtest/gtest.h>

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using test::DxfTestPair;
using Items = std::vector<XDataItem>;

struct XDataCase {
    const char* name;
    std::vector<DxfTestPair> pairs;
    std::vector<XDataApplication> expected;
    // Code of the pair that ended the reading; nullopt means the source ran out first.
    std::optional<std::int32_t> next_code;
    bool text_only = false;  // values a binary file cannot carry
};

// A 1001 opens an application and later items go to the latest one, so a repeated name gives two
// entries, not a merged one. A value that does not parse drops just its own item: 1070 with 40000
// exceeds int16 and is lost, while 1071 takes the same number as int32.
TEST(DxfXData, ReadsApplicationsAndTypedItems) {
    // Hex is read two digits at a time: 0AZZFF skips ZZ and gives 0A FF, ABC gives AB 0C, and ZZ
    // still leaves an empty item. In a point the last digit of the code is the family, so 1021
    // cannot supply the Y of a point begun by 1010.
    const XDataCase cases[] = {
        {"text and int16",
         {{1001, "ACAD"}, {1000, "abc"}, {1070, "5"}, {0, "LINE"}},
         {{"ACAD", {XDataItem::text(XDataItemKind::Text, "abc"), XDataItem::int16(5)}}},
         0},
        {"items before the first application are lost",
         {{1000, "abc"}, {1001, "APP"}, {1000, "def"}, {5, "1F"}},
         {{"APP", {XDataItem::text(XDataItemKind::Text, "def")}}},
         5},
        {"same name twice", {{1001, "A"}, {1001, "A"}}, {{"A", {}}, {"A", {}}}, std::nullopt},
        {"binary chunks",
         {{1001, "APP"}, {1004, "0AFF"}, {1004, "0AZZFF"}, {1004, "ABC"}, {1004, "ZZ"}},
         {{"APP",
           {XDataItem::binary({0x0A, 0xFF}), XDataItem::binary({0x0A, 0xFF}), XDataItem::binary({0xAB, 0x0C}),
            XDataItem::binary({})}}},
         std::nullopt},
        {"handles are not trimmed",
         {{1001, "APP"}, {1005, "1F"}, {1005, "1F "}, {1005, "-1"}, {1002, "{"}, {1003, "L"}},
         {{"APP",
           {XDataItem::handle(0x1F), XDataItem::text(XDataItemKind::ControlString, "{"),
            XDataItem::text(XDataItemKind::LayerName, "L")}}},
         std::nullopt},
        {"point families",
         {{1001, "APP"},
          {1011, "1"},
          {1021, "2"},
          {1031, "3"},
          {1012, "1"},
          {1022, "2"},
          {1032, "3"},
          {1013, "4"},
          {1023, "5"},
          {1033, "6"}},
         {{"APP",
           {XDataItem::point(XDataItemKind::WorldPosition, 1, 2, 3),
            XDataItem::point(XDataItemKind::WorldDisplacement, 1, 2, 3),
            XDataItem::point(XDataItemKind::WorldDirection, 4, 5, 6)}}},
         std::nullopt},
        {"another family is ignored",
         {{1001, "APP"}, {1010, "1"}, {1021, "5"}, {1020, "2"}, {1030, "3"}},
         {{"APP", {XDataItem::point(XDataItemKind::Point, 1, 2, 3)}}},
         std::nullopt},
        {"a point needs its Z code; a bad Z is 0",
         {{1001, "APP"}, {1010, "1"}, {1020, "2"}, {1010, "7"}, {1020, "8"}, {1030, "x"}},
         {{"APP", {XDataItem::point(XDataItemKind::Point, 7, 8, 0)}}},
         std::nullopt},
        {"numbers that do not fit are dropped",
         {{1001, "APP"},
          {1070, "40000"},
          {1071, "40000"},
          {1040, "2"},
          {1041, "x"},
          {1042, "0.5"},
          {1006, "q"}},
         {{"APP",
           {XDataItem::int32(40000), XDataItem::real(XDataItemKind::Real, 2.0),
            XDataItem::real(XDataItemKind::ScaleFactor, 0.5)}}},
         std::nullopt,
         true},
    };
    // The same rows run in all write formats, so text and binary sources have to give equal
    // results.
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + test::dxf_write_format_name(format));
            if (c.text_only &&
                (format == test::DxfWriteFormat::Binary1 || format == test::DxfWriteFormat::Binary2)) {
                continue;
            }
            auto source = test::dxf_source_after_marker(c.pairs, format);
            auto read = dxf_read_xdata(*source);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->data.applications, c.expected);
            // Dropped values must not turn up here either.
            EXPECT_TRUE(read->data.raw_entries.empty());
            EXPECT_EQ(read->next ? std::optional<std::int32_t>(read->next->code) : std::nullopt, c.next_code);
        }
    }
}

TEST(DxfXData, AReaderErrorDiscardsEverything) {
    auto source = test::dxf_source_text("1001\nAPP\n1000\nx\nbad\n");
    auto read = dxf_read_xdata(*source);
    ASSERT_FALSE(read);
    EXPECT_EQ(display_read_error(read.error()), "Parse error: Invalid DXF code at line 5: 'bad'");
}

// The first two rows differ in the second 1070 alone, so a leading 1 is not enough. In the last
// row the 1 comes under a repeated 1001 and does not make up for the earlier 0.
TEST(DxfXData, RecordXDataTellsAnnotative) {
    struct Case {
        std::vector<DxfTestPair> pairs;
        bool annotative;
    };
    const Case cases[] = {
        {{{1000, "AnnotativeData"}, {1002, "{"}, {1070, "1"}, {1070, "1"}, {1002, "}"}}, true},
        {{{1000, "AnnotativeData"}, {1002, "{"}, {1070, "1"}, {1070, "0"}, {1002, "}"}}, false},
        {{{1000, "no numbers"}}, false},
        {{{1070, "0"}, {1001, "AcadAnnotative"}, {1070, "1"}}, false},
    };
    for (const auto& c : cases) {
        std::vector<DxfTestPair> pairs = c.pairs;
        pairs.push_back({0, "NEXT"});
        auto source = test::dxf_source(pairs);
        // The opening 1001 is passed in as already read, which is why the rows start after it.
        auto flag = dxf_read_record_xdata(*source, dxf_parse_pair_value(1001, "AcadAnnotative"));
        ASSERT_TRUE(flag);
        EXPECT_EQ(*flag, c.annotative);
        EXPECT_EQ((*source->next_pair())->text, "NEXT");
    }
}

// Rows start inside the group. The closing 102 is consumed, but a 0 pair stays for the next
// reader. The last 360 that parses wins: 1F, ZZ, 2A gives 2A, and a 330 is passed over.
TEST(DxfXData, XDictionaryGroupEndsAtItsCloseOrANewRecord) {
    struct Case {
        std::vector<DxfTestPair> pairs;
        std::optional<Handle> handle;
        std::string next_text;
    };
    const Case cases[] = {
        {{{360, "1F"}, {102, "}"}, {5, "A"}}, 0x1F, "A"},
        {{{360, "1F"}, {360, "ZZ"}, {360, "2A"}, {102, "}"}, {5, "A"}}, 0x2A, "A"},
        {{{330, "1F"}, {102, "}"}, {5, "A"}}, std::nullopt, "A"},
        {{{360, "1F"}, {0, "LAYER"}}, 0x1F, "LAYER"},
    };
    for (const auto& c : cases) {
        auto source = test::dxf_source(c.pairs);
        auto group = dxf_read_xdictionary_group(*source);
        ASSERT_TRUE(group);
        EXPECT_EQ(*group, c.handle);
        EXPECT_EQ((*source->next_pair())->text, c.next_text);
    }
}

TEST(DxfGroupValues, ParsesHexHandlesAndBytes) {
    // Zero stands for text that is no handle. The limit is on the value, not the length: 17 digits
    // with leading zeros still give 1, but 1 followed by 16 zeros needs more than 64 bits.
    const std::pair<std::string, Handle> handles[] = {
        {"1F", 0x1F},
        {"1f", 0x1F},
        {" 1F ", 0x1F},
        {"-1F", 0},
        {"0x1F", 0},
        {"1G", 0},
        {"FFFFFFFFFFFFFFFF", ~Handle{0}},
        {"10000000000000000", 0},
        {"00000000000000001", 1},
        {"+A", 0xA},
    };
    for (const auto& [text, handle] : handles)
        EXPECT_EQ(dxf_handle_trimmed_or_zero(text), handle) << text;
    using Bytes = std::vector<std::uint8_t>;
    // Pairs keep their alignment after a bad one: 41G24 splits into 41, G2 and a lone 4, so 24 is
    // not found. An odd last digit is dropped here, unlike in a 1004 item, where ABC ends in 0C.
    const std::pair<std::string, Bytes> bytes[] = {{"0A1b", {0x0A, 0x1B}},
                                                   {"0AZZ1B", {0x0A, 0x1B}},
                                                   {"ABC", {0xAB}},
                                                   {"  41  ", {0x41}},
                                                   {"41G24", {0x41}}};
    for (const auto& [text, expected] : bytes) {
        Bytes out;
        dxf_decode_hex_bytes(out, text);
        EXPECT_EQ(out, expected) << text;
    }
}

// The first code fixes the family, whichever axis it carries. In a, 10 sets family 0 and the 11
// leaves x at 1; in b, 21 sets family 1, so the later 10 is ignored and x stays empty.
TEST(DxfGroupValues, PointAccumulatorKeepsTheFirstFamily) {
    DxfPointAccumulator a;
    for (const auto& [code, text] :
         std::vector<std::pair<int, std::string>>{{10, "1"}, {20, "2"}, {11, "5"}, {30, "3"}}) {
        dxf_group_code_axis(a, dxf_parse_pair_value(code, text));
    }
    EXPECT_EQ(a.x, 1.0);
    EXPECT_EQ(a.y, 2.0);
    EXPECT_EQ(a.z, 3.0);
    EXPECT_EQ(a.family, 0);
    DxfPointAccumulator b;
    dxf_group_code_axis(b, dxf_parse_pair_value(21, "4"));
    dxf_group_code_axis(b, dxf_parse_pair_value(10, "1"));
    EXPECT_EQ(b.x, std::nullopt);
    EXPECT_EQ(b.y, 4.0);
    EXPECT_EQ(b.family, 1);
}

}  // namespace
}  // namespace cad
