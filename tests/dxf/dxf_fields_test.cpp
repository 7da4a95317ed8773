// The row walker and the record frame, once for every take: values of each kind, repeated and
// unknown codes, padded numbers, subclass rows, and the record's end, in ASCII and both binary
// encodings. Then the handle rules and the collection of a record's values.

#include "core/dxf/dxf_fields.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "tests/dxf/entities/entity_test_support.h"
#include "tests/model/record_layout_sample.h"

namespace cad {
namespace {

using test::Pairs;
using test::ReaderCase;
using test::run_cases;

// One member of every kind the rows can fill.
struct Sample {
    // The starting values differ from what the cases feed, so a comparison with Sample{} shows
    // that a row left its member alone. Starting at 0 would hide the difference between a value
    // that was kept and a fallback of 0.
    double real = -1.0;
    double real_or = -1.0;
    double angle = -1.0;
    double angle_or = -1.0;
    std::int16_t small = -1;
    std::uint16_t wide = 7;
    // Unsigned targets for signed 16-bit groups: this member and the byte below show what happens
    // to a value that doesn't fit.
    std::uint8_t byte = 7;
    std::int32_t large = -1;
    bool on = false;
    bool flag = false;
    bool bit_1 = false;
    bool bit_4 = false;
    // Not zero, so that a refused handle text, which must keep the old value, can be told from one
    // that stored 0.
    Handle handle = 0x99;
    std::optional<Handle> maybe_handle;
    EntityColor color;
    // Its x and y have separate rows, so after x alone arrives the 5 left in y proves that the
    // other axis wasn't touched.
    Point2 corner{5.0, 5.0};
    // Only x and z have rows; y is left out of the table and stays 5 in the cases.
    Point3 origin{5.0, 5.0, 5.0};
    Vector3 axis{0.0, 0.0, 1.0};
    // Filled as a whole point, like base_at below. Two members of the same kind show that each
    // point gathers its own coordinates.
    Point3 at{5.0, 5.0, 5.0};
    Point3 base_at{5.0, 5.0, 5.0};
    std::string name = "unset";
    // Shares group code 42 with in_second; only the current subclass decides which of the two is
    // written.
    double in_first = -1.0;
    double in_second = -1.0;

    // Compares every member, with exact equality for the doubles, so a row that writes into the
    // wrong member fails its case as well.
    bool operator==(const Sample&) const = default;
};

// The values are positions in SAMPLE_SUBCLASSES, so the two lists must keep the same order;
// swapping one alone would send code 42 to the other member.
enum SampleSubclass : std::int8_t { FIRST = 0, SECOND = 1 };
constexpr std::string_view SAMPLE_SUBCLASSES[] = {"AcDbFirst", "AcDbSecond"};

// Must stay a constant expression, because it is passed to DxfFieldState as a template argument.
// Code 73 appears twice with different bit masks, code 42 twice with different subclasses, and
// codes 62 and 420 write the same member.
constexpr auto SAMPLE_FIELDS = dxf_field_table<Sample>({
    // Deliberately out of code order: the table sorts its index.
    dxf_text(1, &Sample::name),
    dxf_real(40, &Sample::real),
    dxf_real_or(41, &Sample::real_or, 2.5),
    dxf_degrees(50, &Sample::angle),
    dxf_degrees_or(51, &Sample::angle_or, 0.0),
    dxf_short(70, &Sample::small),
    dxf_short(72, &Sample::wide),
    dxf_short(280, &Sample::byte),
    dxf_int32(90, &Sample::large),
    dxf_switch(71, &Sample::on),
    dxf_flag(290, &Sample::flag),
    dxf_bit(73, 1, &Sample::bit_1),
    dxf_bit(73, 4, &Sample::bit_4),
    dxf_handle(340, &Sample::handle),
    dxf_handle(360, &Sample::maybe_handle),
    dxf_aci_color(62, &Sample::color),
    dxf_true_color(420, &Sample::color),
    dxf_coordinate(12, &Sample::corner, 0),
    dxf_coordinate_or(22, &Sample::corner, 1, 0.0),
    dxf_coordinate(13, &Sample::origin, 0),
    dxf_coordinate(33, &Sample::origin, 2),
    dxf_point(210, &Sample::axis),
    dxf_point(10, &Sample::at),
    dxf_point(11, &Sample::base_at),
    dxf_in_subclass(FIRST, dxf_real(42, &Sample::in_first)),
    dxf_in_subclass(SECOND, dxf_real(42, &Sample::in_second)),
});

// A sample record together with the codes the rows did not take, in order.
struct SampleRead {
    Sample sample;
    // Each code is followed by one space, the last one too, so codes 999, 43 and 5 give "999 43 5
    // ".
    std::string rest;
};

// Runs one record through the frame, the field state and the table, in the order a real record
// reader needs: take each pair, check the loop's result, then store.
Result<SampleRead> read_sample(DxfPairReader& reader) {
    SampleRead out;
    // The frame gets the subclass names so that its subclass() can follow the 100 markers and tell
    // take which subclass rows apply.
    DxfRecordFrame frame(reader, SAMPLE_SUBCLASSES);
    // Lives for one record only: it carries what the rows have gathered so far, and a second
    // record would need a fresh one.
    DxfFieldState<SAMPLE_FIELDS> fields;
    auto read = dxf_for_each_record_pair(frame, [&](DxfPair& pair) {
        // take returns false for a pair that no row claims. A 100 marker is such a pair, which is
        // why the subclass cases expect "100 " in the rest.
        if (!fields.take(out.sample, pair, frame.subclass())) out.rest += std::to_string(pair.code) + " ";
    });
    if (!read) return std::move(read).error();
    // Has to follow the loop. The coordinates of a whole point may come in any order and a later
    // one replaces an earlier one, so the point is settled only when the record ends.
    fields.store(out.sample);
    return out;
}

// Takes a plain function pointer, so only lambdas without captures can be passed. The result is a
// default Sample with just the edited members changed.
Sample sample_with(void (*edit)(Sample&)) {
    Sample s;
    edit(s);
    return s;
}

ReaderCase<SampleRead> sample_case(const char* name, Pairs pairs, Sample expected, std::string rest = "",
                                   std::string next = "end") {
    // The expected sample and rest are captured by value, since the check runs after this
    // function's parameters are gone. The last element names what the reader must meet next: "0
    // NEXT" for a pushed-back pair, "end" when nothing follows.
    return {name, std::move(pairs),
            [expected, rest](const SampleRead& read) {
                EXPECT_EQ(read.sample, expected);
                EXPECT_EQ(read.rest, rest);
            },
            std::move(next)};
}

TEST(DxfFieldWalker, TakesEachKindOfValue) {
    // Being constexpr lets the lambdas below read it without a capture, which sample_with
    // requires.
    constexpr double RADIANS_OF_90 = 90.0 * DXF_DEGREES_TO_RADIANS;
    // Narrowing keeps the low bits: -1 in 16 unsigned bits is 65535, and 300 in a byte is 300 -
    // 256 = 44. The true colour 16711680 is 0xFF0000, so red is 255 and green and blue are 0. A
    // switch is on for any nonzero value shown here, and a later 0 turns it off again.
    std::vector<ReaderCase<SampleRead>> cases = {
        sample_case("nothing", {}, Sample{}),
        sample_case("real", {{40, "1.25"}}, sample_with([](Sample& s) { s.real = 1.25; })),
        sample_case("real or: the value", {{41, "3"}}, sample_with([](Sample& s) { s.real_or = 3.0; })),
        sample_case("degrees to radians", {{50, "90"}},
                    sample_with([](Sample& s) { s.angle = RADIANS_OF_90; })),
        sample_case("short", {{70, "-12"}}, sample_with([](Sample& s) { s.small = -12; })),
        sample_case("short into 16 bits unsigned", {{72, "-1"}},
                    sample_with([](Sample& s) { s.wide = 65535; })),
        sample_case("short into a byte keeps the low byte", {{280, "300"}},
                    sample_with([](Sample& s) { s.byte = 44; })),
        sample_case("32-bit integer", {{90, "70000"}}, sample_with([](Sample& s) { s.large = 70000; })),
        sample_case("switch", {{71, "2"}}, sample_with([](Sample& s) { s.on = true; })),
        sample_case("switch off again", {{71, "2"}, {71, "0"}}, Sample{}),
        sample_case("flag", {{290, "1"}}, sample_with([](Sample& s) { s.flag = true; })),
        sample_case("two bits of one code", {{73, "5"}}, sample_with([](Sample& s) {
                        // 5 is 4 + 1, so both rows of code 73 must see the same pair; stopping at
                        // the first matching row would leave bit_4 false.
                        s.bit_1 = true;
                        s.bit_4 = true;
                    })),
        sample_case("one bit of one code", {{73, "4"}}, sample_with([](Sample& s) { s.bit_4 = true; })),
        sample_case("handle", {{340, "+1aF"}}, sample_with([](Sample& s) { s.handle = 0x1AF; })),
        sample_case("handle not one keeps", {{340, "1G"}}, Sample{}),
        sample_case("optional handle", {{360, "2B"}}, sample_with([](Sample& s) { s.maybe_handle = 0x2B; })),
        sample_case("colour number", {{62, "1"}},
                    sample_with([](Sample& s) { s.color = EntityColor::index(1); })),
        sample_case("later code wins: colour then true colour", {{62, "1"}, {420, "16711680"}},
                    sample_with([](Sample& s) { s.color = EntityColor::rgb(255, 0, 0); })),
        sample_case("later code wins: true colour then colour", {{420, "16711680"}, {62, "3"}},
                    sample_with([](Sample& s) { s.color = EntityColor::index(3); })),
        sample_case("coordinates of a 2D point, each on its own", {{12, "1"}}, sample_with([](Sample& s) {
                        // Unlike a whole point, a coordinate row needs no partner: x is stored
                        // although no y came.
                        s.corner = {1.0, 5.0};
                    })),
        sample_case("z coordinate alone", {{33, "-2"}}, sample_with([](Sample& s) {
                        s.origin = {5.0, 5.0, -2.0};
                    })),
        sample_case("whole point without z lies at z 0", {{10, "1"}, {20, "2"}}, sample_with([](Sample& s) {
                        // z becomes 0 and doesn't keep the 5 the member had, because the point is
                        // replaced as a unit once x and y are both there.
                        s.at = {1.0, 2.0, 0.0};
                    })),
        sample_case("whole point: x alone is no point", {{10, "1"}, {30, "3"}}, Sample{}),
        sample_case("whole point: the later x wins", {{10, "1"}, {20, "2"}, {10, "4"}, {30, "3"}},
                    sample_with([](Sample& s) {
                        // The second x replaces the first while y 2 stays, and z may come last: 1,
                        // 2 becomes 4, 2, 3.
                        s.at = {4.0, 2.0, 3.0};
                    })),
        sample_case("whole vector", {{210, "0"}, {220, "1"}, {230, "0"}}, sample_with([](Sample& s) {
                        s.axis = {0.0, 1.0, 0.0};
                    })),
        sample_case("two points apart", {{11, "7"}, {21, "8"}, {31, "9"}, {20, "2"}, {10, "1"}},
                    sample_with([](Sample& s) {
                        // Here y arrives before x, after the other point is complete. The 9 that
                        // came as z under code 31 belongs to base_at, so this z is 0.
                        s.at = {1.0, 2.0, 0.0};
                        s.base_at = {7.0, 8.0, 9.0};
                    })),
        sample_case("text as read", {{1, "  a b  "}}, sample_with([](Sample& s) { s.name = "  a b  "; })),
        sample_case("unknown and unlisted codes are handed on", {{999, "c"}, {43, "1"}, {5, "1F"}, {40, "2"}},
                    sample_with([](Sample& s) { s.real = 2.0; }), "999 43 5 "),
        sample_case("ends at a code-0 pair, pushed back", {{40, "2"}, {0, "NEXT"}, {40, "3"}},
                    sample_with([](Sample& s) { s.real = 2.0; }), "", "0 NEXT"),
    };
    run_cases(cases, read_sample);
}

TEST(DxfFieldWalker, NumbersThatDoNotParse) {
    // Only a text file can hold a number that does not parse: its binary twin holds a number.
    constexpr double RADIANS_OF_90 = 90.0 * DXF_DEGREES_TO_RADIANS;
    // Where a good value comes first, the bad one after it separates the two behaviours: a plain
    // row keeps the good value (90 degrees stays), an "or" row replaces it with its fallback (3
    // becomes 2.5). "3.5" is no integer and isn't cut down to 3.
    const std::vector<ReaderCase<SampleRead>> cases = {
        sample_case("real keeps", {{40, "x"}}, Sample{}),
        sample_case("integer keeps", {{70, "3.5"}, {290, "yes"}}, Sample{}),
        sample_case("real or: the fallback", {{41, "3"}, {41, "x"}},
                    sample_with([](Sample& s) { s.real_or = 2.5; })),
        sample_case("degrees or: the fallback", {{51, "90"}, {51, "x"}},
                    sample_with([](Sample& s) { s.angle_or = 0.0; })),
        sample_case("degrees keeps", {{50, "90"}, {50, "x"}},
                    sample_with([](Sample& s) { s.angle = RADIANS_OF_90; })),
        sample_case("coordinate keeps", {{12, "1"}, {12, "x"}}, sample_with([](Sample& s) {
                        s.corner = {1.0, 5.0};
                    })),
        sample_case("coordinate or: the fallback", {{22, "x"}}, sample_with([](Sample& s) {
                        // Only y has the fallback row with 0.0; x keeps its starting 5.
                        s.corner = {5.0, 0.0};
                    })),
        sample_case("point: a y that does not parse is no y", {{10, "1"}, {20, "x"}}, Sample{}),
    };
    // Runs both line endings by hand and leaves out run_cases, which would also write the pairs in
    // binary.
    for (const auto format : {test::DxfWriteFormat::AsciiLf, test::DxfWriteFormat::AsciiCrLf}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + test::dxf_write_format_name(format));
            auto source = test::dxf_source_after_marker(c.pairs, format);
            auto read = read_sample(*source);
            // The check below dereferences the result, so a failed read has to end the test here.
            ASSERT_TRUE(read);
            c.check(*read);
        }
    }
}

TEST(DxfFieldWalker, NumbersAreReadTrimmed) {
    // ASCII files pad numbers (integers are right-aligned); the record is the one its binary twins
    // give, which hold the numbers themselves.
    std::vector<ReaderCase<SampleRead>> cases = {
        sample_case("padded integers and reals",
                    {{70, "     3"}, {90, "  70000 "}, {40, " 1.5 "}, {71, "     1"}, {290, "     1"}},
                    sample_with([](Sample& s) {
                        s.small = 3;
                        s.large = 70000;
                        s.real = 1.5;
                        s.on = true;
                        s.flag = true;
                    })),
        sample_case("padded point", {{10, " 1"}, {20, "2 "}}, sample_with([](Sample& s) {
                        s.at = {1.0, 2.0, 0.0};
                    })),
        sample_case("the same values unpadded", {{70, "3"}, {90, "70000"}, {40, "1.5"}},
                    sample_with([](Sample& s) {
                        s.small = 3;
                        s.large = 70000;
                        s.real = 1.5;
                    })),
    };
    run_cases(cases, read_sample);
}

TEST(DxfFieldWalker, SubclassRowsApplyInTheirSubclassOnly) {
    // Code 42 is handed on whenever no listed subclass is current: before the first marker, and
    // after a marker that isn't in the list. Marker text is compared exactly, so "AcDbFirst " with
    // its trailing blank opens nothing.
    std::vector<ReaderCase<SampleRead>> cases = {
        sample_case("before any marker", {{42, "1"}}, Sample{}, "42 "),
        sample_case("in the first", {{100, "AcDbFirst"}, {42, "1"}},
                    sample_with([](Sample& s) { s.in_first = 1.0; }), "100 "),
        sample_case("in the second", {{100, "AcDbFirst"}, {100, "AcDbSecond"}, {42, "2"}},
                    sample_with([](Sample& s) { s.in_second = 2.0; }), "100 100 "),
        sample_case("another marker closes them", {{100, "AcDbFirst"}, {100, "AcDbOther"}, {42, "3"}},
                    Sample{}, "100 100 42 "),
        sample_case("the marker text as read", {{100, "AcDbFirst "}, {42, "3"}}, Sample{}, "100 42 "),
    };
    run_cases(cases, read_sample);
}

// The DXF column of a layout the DWG reader walks too (tests/dwg/dwg_fields_test.cpp reads the
// same values from bits): the rows with a group code, each taken as its member's type implies.
constexpr auto LAYOUT_SAMPLE_FIELDS = dxf_field_table_of_layout<test::LAYOUT_SAMPLE_ROWS>();

Result<test::LayoutSample> read_layout_sample(DxfPairReader& reader) {
    test::LayoutSample sample;
    // No subclass names are given, and take is called without a subclass below: the rows of this
    // layout don't depend on one.
    DxfRecordFrame frame(reader);
    DxfFieldState<LAYOUT_SAMPLE_FIELDS> fields;
    // The result of take is dropped, so a code without a row, such as 280 in the test's pairs,
    // passes without effect.
    auto read = dxf_for_each_record_pair(frame, [&](DxfPair& pair) { fields.take(sample, pair); });
    if (!read) return std::move(read).error();
    fields.store(sample);
    return sample;
}

TEST(DxfFieldWalker, ReadsTheGroupsOfASharedLayout) {
    // Comes from the shared sample rather than being spelled out here, so both formats are held to
    // the same values.
    const test::LayoutSample expected = test::layout_sample_values();
    std::vector<ReaderCase<test::LayoutSample>> cases = {
        {"every group, a code the layout does not give among them",
         {{2, " Part A "},
          {70, "     6"},
          {90, "30000"},
          {40, "2.5"},
          {50, "90"},
          {290, "1"},
          {71, "1"},
          {280, "9"},
          {10, "1"},
          {20, "-2"},
          {30, "3.5"},
          {12, "7"},
          {22, "8"},
          {210, "0"},
          {220, "1"},
          {230, "0"},
          {340, "3C"},
          {360, "1F0"}},
         [&](const test::LayoutSample& s) { EXPECT_EQ(s, expected); }},
        {"nothing given leaves the record",
         {},
         [](const test::LayoutSample& s) { EXPECT_EQ(s, test::LayoutSample{}); }},
    };
    run_cases(cases, read_layout_sample);
}

TEST(DxfFieldWalker, ASharedLayoutGivesOneRowPerGroupAndMember) {
    // The count's two DWG forms are one DXF row; rows without a group give none.
    EXPECT_EQ(LAYOUT_SAMPLE_FIELDS.rows.size(), 12u);
    // first_entry answers entry_count for a code the table doesn't have, so callers must compare
    // before they index entries.
    EXPECT_EQ(LAYOUT_SAMPLE_FIELDS.first_entry(91), LAYOUT_SAMPLE_FIELDS.entry_count);
    // In code order 210 follows 90 directly, which proves that 90 has a single entry; a second one
    // for the other DWG form would stand here instead.
    EXPECT_EQ(LAYOUT_SAMPLE_FIELDS.entries[LAYOUT_SAMPLE_FIELDS.first_entry(90) + 1].code, 210);
    EXPECT_EQ(LAYOUT_SAMPLE_FIELDS.first_entry(280), LAYOUT_SAMPLE_FIELDS.entry_count);
    // The points start at codes 10, 12 and 210. With the nine single-code rows (2, 40, 50, 70, 71,
    // 90, 290, 340, 360) they make up the 12 rows.
    EXPECT_EQ(LAYOUT_SAMPLE_FIELDS.point_count, 3u);
}

TEST(DxfFieldWalker, TablesCheckTheirRows) {
    // Counts the dxf_point rows 210, 10 and 11; the rows for single coordinates, such as 12 and
    // 33, don't add to it.
    EXPECT_EQ(SAMPLE_FIELDS.point_count, 3u);
    // Index sorted by code, a point's three codes included.
    for (std::size_t i = 1; i < SAMPLE_FIELDS.entry_count; ++i)
        EXPECT_LE(SAMPLE_FIELDS.entries[i - 1].code, SAMPLE_FIELDS.entries[i].code);
    EXPECT_EQ(SAMPLE_FIELDS.first_entry(41), SAMPLE_FIELDS.first_entry(40) + 1);
    EXPECT_EQ(SAMPLE_FIELDS.first_entry(45), SAMPLE_FIELDS.entry_count);
    // No row names 230: its entry comes from the point row of 210, which also covers 220 and 230.
    EXPECT_NE(SAMPLE_FIELDS.first_entry(230), SAMPLE_FIELDS.entry_count);
    EXPECT_FALSE(dxf_field_valid(dxf_short(70, &Sample::handle)));
    EXPECT_FALSE(dxf_field_valid(dxf_real(70, static_cast<double Sample::*>(nullptr))));
    // Axis 2 is z, which a Point2 lacks. The next line uses the same code and axis on a Point3 and
    // passes, so the member type is what decides.
    EXPECT_FALSE(dxf_field_valid(dxf_coordinate(20, &Sample::corner, 2)));
    EXPECT_TRUE(dxf_field_valid(dxf_coordinate(20, &Sample::origin, 2)));
}

// A record loop whose callback returns false ends at that pair and leaves the pairs after it to
// the caller; without such a pair it reads the whole record.
TEST(DxfRecordFrame, ACallbackCanEndTheLoopAtAPair) {
    // The return type is spelled out because the two return statements yield different types, an
    // error and a string.
    const auto read_to_305 = [](DxfPairReader& reader) -> Result<std::string> {
        std::string seen;
        // Takes the reader itself, where the other loops pass a frame, and its callback returns
        // bool to say whether to go on.
        auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
            seen += std::to_string(pair.code) + " ";
            // The code was recorded above before this test, so 305 is in the result. That pair is
            // consumed, and the reader goes on at "2 b".
            return pair.code != 305;
        });
        if (!read) return std::move(read).error();
        return seen;
    };
    const std::vector<ReaderCase<std::string>> cases = {
        {"ends after the pair",
         {{1, "a"}, {305, "x"}, {2, "b"}},
         [](const std::string& seen) { EXPECT_EQ(seen, "1 305 "); },
         "2 b"},
        {"reads a record without it",
         {{1, "a"}, {2, "b"}},
         [](const std::string& seen) { EXPECT_EQ(seen, "1 2 "); }},
    };
    run_cases(cases, read_to_305);
}

TEST(DxfHandleRules, EachRuleReadsTheTextItsWay) {
    struct Case {
        // An empty optional below means that the rule refuses the text. The two columns differ
        // only where blanks surround the digits.
        const char* text;
        std::optional<Handle> as_read;
        std::optional<Handle> trimmed;
    };
    // A leading plus is accepted, a minus or a 0x prefix isn't. The limit is on the value and not
    // on the length: twenty digits that come to 1 pass, sixteen F digits give the largest 64-bit
    // handle, and a 1 with sixteen zeros is 2^64, one too many.
    const Case cases[] = {
        {"1A", 0x1A, 0x1A},
        {"+ff", 0xFF, 0xFF},
        {"+1a", 0x1A, 0x1A},
        {" 1A", std::nullopt, 0x1A},
        {"1F ", std::nullopt, 0x1F},
        {" 1A ", std::nullopt, 0x1A},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"1G", std::nullopt, std::nullopt},
        {"0x1F", std::nullopt, std::nullopt},
        {"00000000000000000001", 1, 1},
        {"FFFFFFFFFFFFFFFF", ~Handle{0}, ~Handle{0}},
        {"10000000000000000", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dxf_handle_as_read(c.text), c.as_read);
        EXPECT_EQ(dxf_handle_trimmed(c.text), c.trimmed);
        // This form can't tell a refused text from a handle of 0; both come back as 0.
        EXPECT_EQ(dxf_handle_trimmed_or_zero(c.text), c.trimmed.value_or(0));
        // No case yields 0x77, so finding it afterwards proves that the old value was kept.
        Handle kept = 0x77;
        dxf_take_handle(kept, dxf_parse_pair_value(330, c.text));
        EXPECT_EQ(kept, c.as_read.value_or(0x77));
        // Set again because the call above may have stored a handle, which would pass for a kept
        // value in the next check.
        kept = 0x77;
        dxf_take_trimmed_handle(kept, dxf_parse_pair_value(330, c.text));
        EXPECT_EQ(kept, c.trimmed.value_or(0x77));
    }
}

// A record collected by subclass marker on the frame, the numbers read trimmed.
struct Collected {
    std::string first_text;
    std::int32_t count = 0;
    double real = 0.0;
    std::string other_text;
    // The number of elements returned for code 310; the case's two pairs, 0A and 0B, give 2.
    std::size_t binary_chunks = 0;
};

Result<Collected> collect(DxfPairReader& reader) {
    DxfRecordFrame frame(reader);
    DxfRecordValues values;
    // Left in on purpose before collecting: the collection must drop what an earlier record put
    // there, or its text would show up in other_text.
    dxf_values_push(values, "stale", 1, "from an earlier record");
    auto read = dxf_collect_record_values(frame, values);
    if (!read) return std::move(read).error();
    Collected out;
    out.first_text = dxf_values_take_text(values, "AcDbFirst", 1);
    out.count = dxf_values_take_i32(values, "AcDbFirst", 90);
    // Code 40 comes twice in the record, 1 and then 2.5, and the last one counts.
    out.real = dxf_values_last_f64(values, "AcDbFirst", 40);
    // The text before the bar was read ahead of the first marker; nothing may follow the bar,
    // since the stale entry must be gone. The two takes use different keys, so the order in which
    // they are evaluated doesn't matter.
    out.other_text = dxf_values_take_text(values, "", 1) + "|" + dxf_values_take_text(values, "stale", 1);
    out.binary_chunks = dxf_values_take_binary(values, "AcDbFirst").size();
    return out;
}

TEST(DxfRecordValues, CollectsARecordOnTheFrame) {
    std::vector<ReaderCase<Collected>> cases = {
        {"by subclass, up to the next record",
         {{1, "before"},
          {100, "AcDbFirst"},
          {1, " a "},
          {90, "     3"},
          {40, "1"},
          {40, " 2.5"},
          {310, "0A"},
          {310, "0B"},
          {0, "NEXT"}},
         [](const Collected& c) {
             // Text keeps its blanks, while the padded numbers checked next, "     3" and " 2.5",
             // are trimmed before they are parsed.
             EXPECT_EQ(c.first_text, " a ");
             EXPECT_EQ(c.count, 3);
             EXPECT_EQ(c.real, 2.5);
             EXPECT_EQ(c.other_text, "before|");
             EXPECT_EQ(c.binary_chunks, 2u);
         },
         "0 NEXT"},
    };
    run_cases(cases, collect);
}

}  // namespace
}  // namespace cad
