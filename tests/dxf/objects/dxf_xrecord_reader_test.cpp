// XRECORD objects and the records of other applications' classes on pair scripts, in every file
// format, each followed by a dictionary that must read whole.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/raw_record_reader.h"
#include "core/dxf/objects/xrecord_reader.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"

namespace cad {
namespace {

using test::DxfTestPair;
using XRecordPairs = std::vector<DxfTestPair>;
using XRecordBytes = std::vector<std::uint8_t>;

// One script and what the record read from it must hold. The pairs leave out the leading handle,
// which run_xrecord_cases puts in front of each script. The check runs once for each format the
// case is read in, so it may only expect what holds in all of them.
struct XRecordCase {
    const char* what;
    XRecordPairs pairs;
    std::function<void(const XRecord&)> check;
    bool ascii_only = false;  // texts a binary file cannot hold
};

// Each script is written out, read back and checked once per format. The function returns void
// because ASSERT_NE needs that, and a failed ASSERT_NE leaves it at once, so the remaining formats
// and cases of the list are then not run. A failure inside a check does not stop the loop.
void run_xrecord_cases(const std::vector<XRecordCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            // Texts such as "abc" under the 16-bit code 70 have no form as a binary number, so
            // these cases run in AsciiLf alone and every other format is passed over.
            if (c.ascii_only && format != test::DxfWriteFormat::AsciiLf) continue;
            SCOPED_TRACE(test::dxf_write_format_name(format));
            // The handle comes first so that the record can be looked up as 0xA1 below. A case may
            // add a second 5, as the one with "XYZ" does, and must still be found under A1.
            XRecordPairs all{{5, "A1"}};
            all.insert(all.end(), c.pairs.begin(), c.pairs.end());
            const auto read = test::read_object_in_section("XRECORD", all, format);
            const XRecord* o = test::object_read_whole<XRecord>(read, 0xA1);
            ASSERT_NE(o, nullptr);
            c.check(*o);
        }
    }
}

// Builds an expected value. The argument's C++ type decides what the value holds, so callers spell
// out std::int16_t{-2} or std::uint8_t{200} where a plain int would be ambiguous or wrong. The
// kind comes from the same library function for every entry, so comparing kinds shows that the
// reader agrees with the classifier, not that the classifier is right.
XRecordValue xrecord_entry(std::int32_t code, XRecordValue::Value value) {
    XRecordValue out;
    out.code = code;
    out.kind = dxf_classify_xrecord_value(code);
    out.value = std::move(value);
    return out;
}

// Compares code, kind and value in order. The size is asserted first because the loop indexes both
// lists by the expected length; on a mismatch only this helper returns, and the caller's later
// checks still run.
void expect_xrecord_values(const XRecord& o, const std::vector<XRecordValue>& expected) {
    ASSERT_EQ(o.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(o.values[i].code, expected[i].code) << i;
        EXPECT_EQ(o.values[i].kind, expected[i].kind) << i;
        EXPECT_EQ(o.values[i].value, expected[i].value) << i;
    }
}

TEST(DxfXRecordReader, Values) {
    run_xrecord_cases({
        {"the cloning flag: 3 is kept, 7 reads as 0, and 280 is never a value",
         {{280, "3"}, {1, "a"}},
         [](const XRecord& o) {
             EXPECT_EQ(o.cloning, 3);
             expect_xrecord_values(o, {xrecord_entry(1, std::string("a"))});
             EXPECT_TRUE(o.all_values_typed);
         }},
        {"a cloning flag out of range",
         {{280, "7"}},
         [](const XRecord& o) {
             // The pair is used up even though its number is refused: the flag is 0 and no value
             // is left behind.
             EXPECT_EQ(o.cloning, 0);
             EXPECT_TRUE(o.values.empty());
         }},
        {"a point from 10, 20, 30",
         {{10, "1.5"}, {20, "2.5"}, {30, "3.5"}, {40, "2"}},
         [](const XRecord& o) {
             // Three pairs become one value that carries the code of the first, so four pairs give
             // two values.
             expect_xrecord_values(o, {xrecord_entry(10, Point3{1.5, 2.5, 3.5}), xrecord_entry(40, 2.0)});
         }},
        {"a point whose 20 is missing keeps y and z at 0 and the next pair stays a value",
         {{10, "1.5"}, {40, "2"}},
         [](const XRecord& o) {
             // Looking for the 20, the reader meets the 40 instead. That pair has to be kept for
             // the next value; dropping it would leave the point alone in the list.
             expect_xrecord_values(o, {xrecord_entry(10, Point3{1.5, 0, 0}), xrecord_entry(40, 2.0)});
         }},
        {"a point without its 30 and two points in a row",
         {{11, "1"}, {21, "2"}, {12, "3"}, {22, "4"}, {32, "5"}},
         [](const XRecord& o) {
             // The 12 both ends the first point, whose z stays 0, and starts the second one.
             expect_xrecord_values(o,
                                   {xrecord_entry(11, Point3{1, 2, 0}), xrecord_entry(12, Point3{3, 4, 5})});
         }},
        {"integers of every width; the 8-bit value is unsigned",
         {{70, "-2"}, {90, "-100000"}, {160, "9000000000"}, {281, "200"}, {290, "5"}, {1071, "7"}},
         [](const XRecord& o) {
             // The numbers are picked to fail in a type that is too narrow: 200 does not fit a
             // signed 8-bit integer and 9000000000 does not fit 32 bits. Under 290 any nonzero
             // number such as 5 is expected to read as true.
             expect_xrecord_values(
                 o, {xrecord_entry(70, std::int16_t{-2}), xrecord_entry(90, std::int32_t{-100000}),
                     xrecord_entry(160, std::int64_t{9000000000}), xrecord_entry(281, std::uint8_t{200}),
                     xrecord_entry(290, true), xrecord_entry(1071, std::int32_t{7})});
         }},
        {"the first 330 outside a group is the owner, later ones values and soft-pointer references",
         {{330, "C"}, {330, "29B"}, {340, "2A"}, {350, "2B"}, {360, "2C"}, {320, "2D"}},
         [](const XRecord& o) {
             // The C goes to the owner and is missing from the values; only the second 330 becomes
             // one.
             EXPECT_EQ(o.common.owner, 0xCu);
             expect_xrecord_values(o, {xrecord_entry(330, Handle{0x29B}), xrecord_entry(340, Handle{0x2A}),
                                       xrecord_entry(350, Handle{0x2B}), xrecord_entry(360, Handle{0x2C}),
                                       xrecord_entry(320, Handle{0x2D})});
             // Five handles are values but four are references: the 320 is listed among the values
             // only.
             ASSERT_EQ(o.handle_items.size(), 4u);
             const std::pair<Handle, XRecordReferenceKind> refs[] = {
                 {0x29B, XRecordReferenceKind::SoftPointer},
                 {0x2A, XRecordReferenceKind::HardPointer},
                 {0x2B, XRecordReferenceKind::SoftOwner},
                 {0x2C, XRecordReferenceKind::HardOwner}};
             for (std::size_t i = 0; i < 4; ++i) {
                 EXPECT_EQ(o.handle_items[i].first, refs[i].first) << i;
                 // An item holds the handle and its value, and the kind of reference is worked out
                 // from that value's code.
                 EXPECT_EQ(xrecord_reference_kind(o.handle_items[i].second.code), refs[i].second) << i;
             }
         }},
        {"reactors and the extension dictionary add no values; a stray } is a value",
         {{102, "{ACAD_REACTORS"},
          {330, "1A"},
          {330, "1B"},
          {102, "}"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "4D"},
          {102, "}"},
          {102, "}"},
          {100, "AcDbXrecord"},
          {100, "Other"}},
         [](const XRecord& o) {
             // The 330s inside the group do not count as the first 330 of the record, which is why
             // the owner below stays 0.
             EXPECT_EQ(o.common.reactors, (std::vector<Handle>{0x1A, 0x1B}));
             EXPECT_EQ(o.common.xdictionary, std::optional<Handle>(0x4D));
             EXPECT_EQ(o.common.owner, 0u);
             // The first two closing braces end their groups and disappear. The third has no group
             // open and is kept as text. Likewise the 100 with AcDbXrecord is taken as the
             // record's own marker, while the 100 with another text is a value.
             expect_xrecord_values(
                 o, {xrecord_entry(102, std::string("}")), xrecord_entry(100, std::string("Other"))});
         }},
        {"binary chunks are values and join into the binary data",
         {{310, "0A1B"}, {311, "2C"}},
         [](const XRecord& o) {
             expect_xrecord_values(
                 o, {xrecord_entry(310, XRecordBytes{0x0A, 0x1B}), xrecord_entry(311, XRecordBytes{0x2C})});
             // The chunks stay separate in the values and are also appended in file order here:
             // two bytes and one byte give three.
             EXPECT_EQ(*o.binary_data, (XRecordBytes{0x0A, 0x1B, 0x2C}));
         }},
        {"extended-data codes are plain values",
         {{1001, "APP"}, {1000, "x"}, {1040, "0.5"}, {1010, "1"}, {1020, "2"}, {1030, "3"}},
         [](const XRecord& o) {
             // The codes 1010, 1020 and 1030 join into one point just as 10, 20 and 30 do, so six
             // pairs give four values.
             expect_xrecord_values(
                 o, {xrecord_entry(1001, std::string("APP")), xrecord_entry(1000, std::string("x")),
                     xrecord_entry(1040, 0.5), xrecord_entry(1010, Point3{1, 2, 3})});
         }},
    });
}

// A text that fails to parse as its code's type is kept rather than lost, and the entry still has
// the kind of its code. Code that uses a value therefore cannot conclude from the kind alone which
// type is stored.
TEST(DxfXRecordReader, TextsThatDoNotParse) {
    run_xrecord_cases({
        {"a 16-bit text that does not parse stays text, a padded one parses",
         {{70, "abc"}, {70, " 12 "}, {90, "99999999999"}},
         [](const XRecord& o) {
             // Blanks around the 12 are ignored. 99999999999 is a proper number but above
             // 2147483647, the largest 32-bit integer, so it stays text too.
             expect_xrecord_values(
                 o, {xrecord_entry(70, std::string("abc")), xrecord_entry(70, std::int16_t{12}),
                     xrecord_entry(90, std::string("99999999999"))});
         },
         true},
        {"an 8-bit value below 0 or above 255 stays text",
         {{281, "-1"}, {281, "256"}, {281, "+7"}},
         [](const XRecord& o) {
             // The range is 0 to 255 at both ends, and a plus sign is accepted.
             expect_xrecord_values(
                 o, {xrecord_entry(281, std::string("-1")), xrecord_entry(281, std::string("256")),
                     xrecord_entry(281, std::uint8_t{7})});
         },
         true},
        {"a chunk with a non-hexadecimal digit is skipped; a last single digit dropped",
         {{310, "0A1G2B"}, {310, "ABC"}},
         [](const XRecord& o) {
             // Digits are taken two at a time: 0A, 1G, 2B loses only the middle byte, and ABC
             // gives AB with the lone C dropped.
             expect_xrecord_values(
                 o, {xrecord_entry(310, XRecordBytes{0x0A, 0x2B}), xrecord_entry(310, XRecordBytes{0xAB})});
             EXPECT_EQ(*o.binary_data, (XRecordBytes{0x0A, 0x2B, 0xAB}));
         },
         true},
        {"a code of no known kind is text and the record is not all typed",
         {{103, "x"}, {330, "ZZ"}, {10, "q"}, {20, "2"}},
         [](const XRecord& o) {
             EXPECT_FALSE(o.all_values_typed);
             // A first 330 that does not parse still takes the owner's place: the owner is 0 and
             // ZZ does not turn up among the values.
             EXPECT_EQ(o.common.owner, 0u);
             // An x that does not parse counts as 0, and the point still takes the 20 that
             // follows.
             expect_xrecord_values(
                 o, {xrecord_entry(103, std::string("x")), xrecord_entry(10, Point3{0, 2, 0})});
         },
         true},
        {"a handle 5 that does not parse leaves the handle",
         {{5, "XYZ"}},
         [](const XRecord& o) {
             // The second 5 is used up without effect: A1 stays and no value is added.
             EXPECT_EQ(o.common.handle, 0xA1u);
             EXPECT_TRUE(o.values.empty());
         },
         true},
    });
}

// A point is read by looking ahead for its next coordinate, so the end of the record may arrive
// during that search. Both ways of ending are tried: another object's opening pair, and no more
// pairs at all.
TEST(DxfXRecordReader, EndsOnAPointsPairs) {
    // The object ends right after a point's first pair, then right after its second.
    const std::pair<XRecordPairs, Point3> cases[] = {
        {{{10, "1.5"}}, Point3{1.5, 0, 0}},
        {{{10, "1.5"}, {20, "2.5"}}, Point3{1.5, 2.5, 0}},
    };
    for (const auto& [pairs, point] : cases) {
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            SCOPED_TRACE(test::dxf_write_format_name(format));
            XRecordPairs all{{5, "A1"}};
            all.insert(all.end(), pairs.begin(), pairs.end());
            // Here the search for a coordinate runs into the 0 pair of the next object, which must
            // remain available or that object would be lost.
            const auto read = test::read_object_in_section("XRECORD", all, format);
            const XRecord* o = test::object_read_whole<XRecord>(read, 0xA1);
            ASSERT_NE(o, nullptr);
            expect_xrecord_values(*o, {xrecord_entry(10, point)});
        }
        // And at the end of the stream.
        XRecordPairs stream{{0, "XRECORD"}, {5, "A1"}};
        stream.insert(stream.end(), pairs.begin(), pairs.end());
        auto source = test::dxf_source(stream);
        // The reader is called with the source already standing on the 0 pair that names the
        // object, so one pair is read first.
        ASSERT_TRUE((*source).next_pair());
        auto read = dxf_read_object_xrecord(*source);
        // Running out of pairs in the middle of a point counts as a normal end, and the
        // coordinates read so far are kept.
        ASSERT_TRUE(read);
        expect_xrecord_values(*read, {xrecord_entry(10, point)});
    }
}

// Without a 5 the handle keeps its 0, and the lookup uses that. With no values at all,
// all_values_typed is true because nothing was untyped.
TEST(DxfXRecordReader, AnEmptyRecordIsStoredUnderHandleZero) {
    const auto read = test::read_object_in_section("XRECORD", {});
    const XRecord* o = test::object_read_whole<XRecord>(read, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->values.empty());
    EXPECT_TRUE(o->all_values_typed);
    EXPECT_EQ(o->cloning, 0);
}

// Checks that a very long record is neither cut short nor miscounted; only the totals are
// compared.
TEST(DxfXRecordReader, AMillionPairsAndOddBinaryTexts) {
    XRecordPairs pairs{{5, "A1"}};
    constexpr std::size_t COUNT = 1'000'000;
    pairs.reserve(COUNT + 2);
    for (std::size_t i = 0; i < COUNT; ++i)
        pairs.push_back(i % 2 == 0 ? DxfTestPair{90, "7"} : DxfTestPair{310, "ABCDE"});
    const auto read = test::read_object_in_section("XRECORD", pairs);
    const XRecord* o = test::object_read_whole<XRecord>(read, 0xA1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->values.size(), COUNT);
    // ABCDE gives AB and CD and drops the E, so 500,000 chunks of two bytes come to 1,000,000, the
    // same number as COUNT.
    EXPECT_EQ(o->binary_data->size(), COUNT);  // two bytes per odd text, half the pairs
}

// ---- Records of other applications' classes ----------------------------------------------------

struct RawRecordCase {
    const char* what;
    // The object's type as written in the script. The loop below also compares it to decide
    // whether the script needs a handle put in front.
    const char* name;
    XRecordPairs pairs;
    std::function<void(const ThirdPartyObject&)> check;
};

TEST(DxfRawRecordReader, ForeignNames) {
    const std::vector<RawRecordCase> cases = {
        {"a name in lower case has its class name; pairs before a marker have none",
         "npocollection",
         {{70, "3"}, {100, "AcDbX"}, {40, "0.5"}},
         [](const ThirdPartyObject& o) {
             EXPECT_EQ(o.name, "npocollection");
             // The class name is found although the name is in lower case, while the name itself
             // stays as written.
             EXPECT_EQ(o.class_name, "AcDbImpNonPersistentObjectsCollection");
             ASSERT_EQ(o.values->size(), 2u);
             // A 100 pair is not a value itself; it gives its text as the name of the values after
             // it. The 70 comes before the marker and so has an empty name.
             EXPECT_EQ((*o.values)[0].name, "");
             EXPECT_EQ((*o.values)[0].type, 3);
             EXPECT_EQ((*o.values)[0].int16_value, 3);
             EXPECT_EQ((*o.values)[1].name, "AcDbX");
             EXPECT_EQ((*o.values)[1].type, 6);
         }},
        {"a handle 0 is read over; a third 5 is a value",
         "MCDBCONTAINER2",
         {{5, "0"}, {5, "2A"}, {5, "3B"}},
         [](const ThirdPartyObject& o) {
             // The 0 does not settle the handle, so the next 5 may still set it to 2A. After that
             // a 5 has no special meaning, and 3B becomes a value.
             EXPECT_EQ(o.common.handle, 0x2Au);
             EXPECT_EQ(o.class_name, "McDbContainer2");
             ASSERT_EQ(o.values->size(), 1u);
             EXPECT_EQ((*o.values)[0].code, 5u);
         }},
        {"reactors, owner, extension dictionary and handle values",
         "ExAcXrefPanelObject",
         {{102, "{ACAD_REACTORS"},
          {330, "1A"},
          {330, "ZZ"},
          {102, "}"},
          {330, "2B"},
          {330, "3C"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "4D"},
          {102, "}"},
          {360, "5E"},
          {310, "0A1B"}},
         [](const ThirdPartyObject& o) {
             // Unlike an owner or a value, a reactor that does not parse keeps its place in the
             // list as 0.
             EXPECT_EQ(o.common.reactors, (std::vector<Handle>{0x1A, 0}));
             EXPECT_EQ(o.common.owner, 0x2Bu);
             EXPECT_EQ(o.common.xdictionary, std::optional<Handle>(0x4D));
             EXPECT_EQ(o.class_name, "ExAcXREFPanelObject");
             // Eleven pairs leave three values: the second 330 outside a group, the 360 outside a
             // group and the chunk. The 360 inside the group is the extension dictionary instead.
             ASSERT_EQ(o.values->size(), 3u);
             EXPECT_EQ((*o.values)[0].type, 7);
             // Handles are held here as 64-bit integers. The expected side is built with the
             // member's own type so that the comparison also covers which type is stored.
             EXPECT_EQ((*o.values)[0].value, (decltype((*o.values)[0].value){std::uint64_t{0x3C}}));
             EXPECT_EQ((*o.values)[1].value, (decltype((*o.values)[1].value){std::uint64_t{0x5E}}));
             EXPECT_EQ((*o.values)[2].value, (decltype((*o.values)[2].value){XRecordBytes{0x0A, 0x1B}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            SCOPED_TRACE(test::dxf_write_format_name(format));
            XRecordPairs all{{5, "A1"}};
            // This case brings its own 5 pairs. With A1 in front the handle would be settled
            // before the 0 was reached, and the lookup under 2A would fail.
            if (std::string(c.name) == "MCDBCONTAINER2") all.clear();
            all.insert(all.end(), c.pairs.begin(), c.pairs.end());
            const auto read = test::read_object_in_section(c.name, all, format);
            const Handle handle = std::string(c.name) == "MCDBCONTAINER2" ? 0x2A : 0xA1;
            const ThirdPartyObject* o = test::object_read_whole<ThirdPartyObject>(read, handle);
            ASSERT_NE(o, nullptr);
            // Nothing may be reported for these records, not even for the reactor ZZ that does not
            // parse.
            EXPECT_TRUE(read.document.notifications.entries.empty());
            c.check(*o);
        }
    }
}

}  // namespace
}  // namespace cad
