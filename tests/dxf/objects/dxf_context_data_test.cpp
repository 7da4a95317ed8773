// Object context data: the shared fields, each kind's fields with repeated codes handed out in
// table order, the annotation scale map, and counts bounded by the object's pairs.

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_readers.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;
using Pairs = std::vector<DxfTestPair>;

// These are values of code 100 pairs, each opening a subclass section. The match is exact,
// including case: a row in SharedFieldsAndGroups spells the second one in capitals and expects the
// scale after it to be ignored.
constexpr const char* OBJECT = "AcDbObjectContextData";
constexpr const char* ANNOT = "AcDbAnnotScaleObjectContextData";

// The pairs every row starts with: handle 0xC1, scale 0xB7.
Pairs head(std::vector<DxfTestPair> tail) {
    // The tail follows directly after the 340 pair, so tail pairs placed before another 100 still
    // belong to the annotation-scale subclass. The second leader row and the CONTEXT_DATA row
    // depend on that. The 70 and 290 here are the shared fields, and the per-kind rows repeat
    // those codes on purpose to show that the values stay apart.
    Pairs pairs{{5, "C1"}, {330, "C0"}, {100, OBJECT}, {70, "3"}, {290, "1"}, {100, ANNOT}, {340, "B7"}};
    pairs.insert(pairs.end(), tail.begin(), tail.end());
    return pairs;
}

// Returns the payload as kind P. When the variant holds another kind it records a failure and
// returns a default-constructed P, so the caller's remaining checks still run instead of
// dereferencing null. The payload itself must be present, since it is dereferenced unchecked, and
// the reference normally points into the object, which must outlive it.
template <class P>
const P& payload_of(const ObjectContextData& o) {
    // The pointer form of get_if gives null on a wrong kind, where std::get by reference would
    // throw.
    const P* p = std::get_if<P>(&*o.payload);
    EXPECT_NE(p, nullptr);
    // Static because a reference to it is returned; a plain local would be gone by then.
    static const P none{};
    return p ? *p : none;
}

// Writes each row in each DXF format, reads it back as an object, checks the shared fields against
// the values from head, then runs the row's own check. Every row must therefore carry handle C1,
// owner C0, shared 70 of 3, 290 of 1 and scale B7.
TEST(DxfContextData, EveryKindInEveryFormat) {
    struct Case {
        // Object type name, optionally followed by a space and a note. The loop cuts the note off
        // before using the name.
        const char* name;
        Pairs pairs;
        std::function<void(const ObjectContextData&)> check;
    };
    const Case cases[] = {
        {"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", head({}),
         [](const ObjectContextData& o) {
             EXPECT_TRUE(std::holds_alternative<AnnotScaleContext>(*o.payload));
         }},
        {"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS",
         head({{100, "AcDbBlkRefObjectContextData"},
               {50, "90"},
               {10, "1"},
               {20, "2"},
               {30, "3"},
               {42, "2.5"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<BlkRefContext>(o);
             EXPECT_EQ(c.rotation, 90.0);  // degrees, as written
             // The only scale pair given is 42 and it lands in y_scale, so scales are assigned by
             // code and not by the order in which they arrive.
             EXPECT_EQ(c.insertion_point, (Point3{1, 2, 3}));
             EXPECT_EQ(c.x_scale, 0.0);  // missing scales are 0, not 1
             EXPECT_EQ(c.y_scale, 2.5);
             EXPECT_EQ(c.z_scale, 0.0);
         }},
        {"ACDB_TEXTOBJECTCONTEXTDATA_CLASS",
         head({{100, "AcDbTextObjectContextData"},
               {70, "2"},
               {50, "90"},
               {10, "1"},
               {20, "2"},
               {11, "3"},
               {21, "4"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<TextContext>(o);
             // This 2 comes from the 70 in the text subclass; the loop still expects the shared
             // value_70 to be 3.
             EXPECT_EQ(c.value_70, 2);
             EXPECT_EQ(c.rotation, 90.0);
             EXPECT_EQ(c.insertion_point, (Point2{1, 2}));
             EXPECT_EQ(c.alignment_point, (Point2{3, 4}));
         }},
        {"ACDB_FCFOBJECTCONTEXTDATA_CLASS",
         head({{100, "AcDbFcfObjectContextData"},
               {10, "1"},
               {20, "2"},
               {30, "3"},
               {11, "0"},
               {21, "1"},
               {31, "0"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<FcfContext>(o);
             EXPECT_EQ(c.insertion_point, (Point3{1, 2, 3}));
             EXPECT_EQ(c.x_direction, (Point3{0, 1, 0}));
         }},
        {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS (leader subclass, count above the points)",
         head({{100, "AcDbLeaderObjectContextData"},
               {70, "3"},
               {10, "1"},
               {20, "2"},
               {30, "0"},
               {10, "4"},
               {20, "5"},
               {30, "0"},
               {11, "1"},
               {21, "0"},
               {31, "0"},
               {290, "1"},
               {13, "0"},
               {23, "-0.09"},
               {33, "0"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<LeaderContext>(o);
             // The count of 3 exceeds the two points given. Repeated 10/20/30 groups fill entries
             // in order, and the third entry is padded with zeros. The ASSERT must come before the
             // indexing, which would otherwise run past a shorter vector.
             ASSERT_EQ(c.vertices.size(), 3u);
             EXPECT_EQ(c.vertices[1], (Point3{4, 5, 0}));
             EXPECT_EQ(c.vertices[2], (Point3{0, 0, 0}));
             EXPECT_EQ(c.point_11, (Point3{1, 0, 0}));
             EXPECT_TRUE(c.flag_290);
             EXPECT_EQ(c.point_13, (Point3{0, -0.09, 0}));
         }},
        {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS (annotation-scale subclass)",
         head({{70, "2"}, {10, "1"}, {20, "1"}, {30, "0"}, {10, "2"}, {20, "2"}, {30, "0"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<LeaderContext>(o);
             // With no leader marker, the count is the 70 that follows the scale handle. Taking
             // the shared 70 of 3 instead would give three vertices.
             ASSERT_EQ(c.vertices.size(), 2u);
             EXPECT_EQ(c.vertices[1], (Point3{2, 2, 0}));
         }},
        {"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS",
         head({{300, "CONTEXT_DATA{"},
               {40, "2.5"},
               {41, "0.5"},
               {301, "}"},
               {100, "AcDbMLeaderObjectContextData"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<MLeaderContext>(o);
             // The values come from the block between 300 and 301, which stands ahead of the
             // kind's own subclass marker, so a search that began at that marker would miss them.
             EXPECT_EQ(c.overall_scale, 2.5);
             EXPECT_EQ(c.text_height, 0.5);
         }},
        {"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS",
         head({{100, "AcDbMTextObjectContextData"},
               {70, "5"},
               {10, "1"},
               {20, "2"},
               {30, "3"},
               {40, "4"},
               {43, "7"},
               {71, "2"},
               {72, "3"},
               {44, "0.5"},
               {73, "0"},
               {46, "1.5"},
               {46, "2.5"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<MTextContext>(o);
             EXPECT_EQ(c.value_70, 5);
             EXPECT_EQ(c.insertion_point, (Point3{1, 2, 3}));
             EXPECT_EQ(c.value_40, 4.0);
             EXPECT_EQ(c.value_43, 7.0);
             ASSERT_TRUE(c.columns);
             EXPECT_EQ(c.columns->column_count, 3);
             EXPECT_EQ(c.columns->value_44, 0.5);
             // Code 72 asks for three columns but only two 46 values exist, so the last height is
             // padded with 0. Heights are kept here because 71 is 2 and 73 is 0.
             EXPECT_EQ(c.columns->column_heights, (std::vector<double>{1.5, 2.5, 0.0}));
         }},
        {"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS (embedded context takes the second values)",
         {{5, "C1"},
          {330, "C0"},
          {100, OBJECT},
          {70, "3"},
          {290, "1"},
          {100, ANNOT},
          {340, "B7"},
          {100, "AcDbTextObjectContextData"},
          {70, "1"},
          {50, "90"},
          {100, "AcDbMTextAttributeObjectContextData"},
          {290, "1"},
          {100, OBJECT},
          {70, "4"},
          {290, "0"},
          {100, ANNOT},
          {340, "B8"},
          {70, "6"},
          {71, "0"}},
         [](const ObjectContextData& o) {
             // The object and shared subclass markers occur twice. The outer object keeps the
             // values from the first occurrence, 3 and B7, while the embedded context takes 4 and
             // B8 from the second.
             EXPECT_EQ(o.value_70, 3);
             EXPECT_EQ(o.scale_handle, 0xB7u);
             const auto& c = payload_of<MTextAttributeContext>(o);
             EXPECT_EQ(c.value_70, 1);
             // This kind converts degrees to radians, so 90 becomes pi/2, unlike the text and
             // block reference rows, which keep 90 as written.
             EXPECT_NEAR(c.rotation, std::numbers::pi / 2, 1e-15);
             // The 290 directly after the attribute marker says whether an embedded context
             // follows. The next 290, under the second object marker, is the embedded context's
             // own flag.
             EXPECT_TRUE(c.has_embedded_mtext);
             ASSERT_TRUE(c.embedded_mtext);
             EXPECT_EQ(c.embedded_mtext->value_70, 4);
             EXPECT_FALSE(c.embedded_mtext->flag_290);
             EXPECT_EQ(c.embedded_mtext->scale_handle, 0xB8u);
             // The embedded text has no subclass marker of its own: its fields follow the second
             // scale handle. The 71 of 0 then leaves its columns unset.
             EXPECT_EQ(c.embedded_mtext->mtext.value_70, 6);
             EXPECT_FALSE(c.embedded_mtext->mtext.columns);
         }},
        {"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS",
         head({{100, "AcDbDimensionObjectContextData"},
               {2, "*D5"},
               {70, "5"},
               {280, "300"},
               {140, "2.5"},
               {100, "AcDbRadialDimensionLargeObjectContextData"},
               {11, "9"},
               {12, "1"},
               {13, "2"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<DimensionContext>(o);
             EXPECT_EQ(c.kind, DimensionContextKind::RadialLarge);
             // Code 2 is read as a hexadecimal handle. "*D5" is not one and gives 0, while "1F" in
             // the aligned row gives 0x1F.
             EXPECT_EQ(c.block_handle, 0u);
             EXPECT_TRUE(c.flag_70);
             // The value is kept as an unsigned byte, so 300 wraps to 300 - 256 = 44, and -1 in
             // the aligned row becomes 255.
             EXPECT_EQ(c.value_280, 44);
             EXPECT_EQ(c.value_140, 2.5);
             // The large radial kind takes points 12 and 13 only, so the 11 with value 9 leaves
             // point_11 at its default.
             EXPECT_EQ(c.point_11, (Point3{}));
             EXPECT_EQ(c.point_12.x, 1.0);
             EXPECT_EQ(c.point_13.x, 2.0);
         }},
        {"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS",
         head({{100, "AcDbDimensionObjectContextData"},
               {2, "1F"},
               {280, "-1"},
               {11, "5"},
               {100, "AcDbAlignedDimensionObjectContextData"},
               {11, "1"},
               {12, "2"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<DimensionContext>(o);
             EXPECT_EQ(c.kind, DimensionContextKind::Aligned);
             EXPECT_EQ(c.block_handle, 0x1Fu);
             EXPECT_EQ(c.value_280, 255);
             // The 11 that counts is the one in the aligned subclass; the 5 given earlier, in the
             // dimension subclass, does not reach the field. This kind also leaves point_12 unset
             // although a 12 is present.
             EXPECT_EQ(c.point_11.x, 1.0);
             EXPECT_EQ(c.point_12, (Point3{}));
         }},
        {"ACDB_HATCHSCALECONTEXTDATA_CLASS",
         head({{100, "AcDbHatchObjectContextData"},
               {78, "2"},
               {53, "45"},
               {43, "1"},
               {44, "2"},
               {45, "3"},
               {46, "4"},
               {79, "2"},
               {49, "0.5"},
               {49, "-0.25"},
               {40, "7"},
               {90, "3"},
               {90, "7"},
               {90, "8"},
               {290, "1"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<HatchContextData>(o);
             // Code 78 announces two lines but the pairs describe only one, so the second is
             // padded with a default line.
             ASSERT_EQ(c.pattern_lines.size(), 2u);
             EXPECT_NEAR(c.pattern_lines[0].angle, std::numbers::pi / 4, 1e-15);
             // The offset comes from codes 45 and 46; 43 and 44 precede it with values 1 and 2, so
             // a shift in the mapping would show here.
             EXPECT_EQ(c.pattern_lines[0].offset, (Point2{3, 4}));
             EXPECT_EQ(c.pattern_lines[0].dash_lengths, (std::vector<double>{0.5, -0.25}));
             EXPECT_EQ(c.pattern_lines[1], HatchPatternLine{});
             EXPECT_EQ(c.value_40, 7.0);
             // The first 90 is the count and the later ones are the values: a count of 3 with 7
             // and 8 given is padded with one 0.
             EXPECT_EQ(c.values_90, (std::vector<std::int32_t>{7, 8, 0}));
             EXPECT_TRUE(c.flag_290);
         }},
        {"ACDB_HATCHVIEWCONTEXTDATA_CLASS",
         head({{100, "AcDbHatchObjectContextData"},
               {90, "-2"},
               {90, "5"},
               {100, "AcDbHatchViewContextData"},
               {330, "2F"},
               {10, "1"},
               {51, "90"},
               {290, "1"}}),
         [](const ObjectContextData& o) {
             const auto& c = payload_of<HatchViewContext>(o);
             // A count of -2 reads no values, even though another 90 follows it.
             EXPECT_TRUE(c.hatch.values_90.empty());
             // This 330 sits in the hatch view subclass and stays apart from the owner, which the
             // loop still expects to be C0.
             EXPECT_EQ(c.handle_330, 0x2Fu);
             EXPECT_EQ(c.point_10.x, 1.0);
             EXPECT_NEAR(c.angle_51, std::numbers::pi / 2, 1e-15);
             EXPECT_TRUE(c.flag_290);
         }},
    };
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const auto& c : cases) {
            std::string name = c.name;
            // Without a space, find returns npos and substr keeps the whole name.
            name = name.substr(0, name.find(' '));
            // The trace uses the full name, since the two leader rows differ only in their note.
            SCOPED_TRACE(std::string(c.name) + " in " + test::dxf_write_format_name(format));
            const auto read = test::read_object_in_section(name, c.pairs, format);
            const auto* o = test::object_read_whole<ObjectContextData>(read, 0xC1);
            // A failed ASSERT here ends the whole test, including the rows and formats still to
            // come. One inside a row's check returns from that lambda only, and the loop goes on.
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->common.owner, 0xC0u);
            EXPECT_EQ(o->value_70, 3);
            EXPECT_TRUE(o->flag_290);
            EXPECT_EQ(o->scale_handle, 0xB7u);
            // The type name is derived back from the object that was read and must match the one
            // written.
            EXPECT_EQ(dxf_context_data_name(*o), name);
            // The map goes from the object's own handle to its scale handle.
            const auto scale = read.document.first_link_map.find(0xC1);
            ASSERT_NE(scale, read.document.first_link_map.end());
            EXPECT_EQ(scale->second, 0xB7u);
            c.check(*o);
        }
    }
}

// These rows list all their pairs instead of using head, so that the owner, the groups and the
// scale can each be varied or left out. A field whose pairs are absent is expected to be 0 or
// empty.
TEST(DxfContextData, SharedFieldsAndGroups) {
    struct Case {
        const char* what;
        Pairs pairs;
        Handle owner;
        std::vector<Handle> reactors;
        std::optional<Handle> xdictionary;
        Handle scale;
    };
    // Position decides what a 330 means. In the first row 1A and 1B lie inside the reactors group
    // and become reactors, and 2F after the closing brace becomes the owner. In the second row the
    // 9 inside the dictionary group ends up in neither.
    const Case cases[] = {
        {"reactors, then the owner",
         {{5, "C1"}, {102, "{ACAD_REACTORS"}, {330, "1A"}, {330, "1B"}, {102, "}"}, {330, "2F"}},
         0x2F,
         {0x1A, 0x1B},
         std::nullopt,
         0},
        {"a 330 inside another group is collected, not the owner",
         {{5, "C1"}, {102, "{ACAD_XDICTIONARY"}, {360, "44"}, {330, "9"}, {102, "}"}, {330, "2F"}},
         0x2F,
         {},
         0x44,
         0},
        {"a scale that is not hexadecimal is 0",
         {{5, "C1"}, {100, ANNOT}, {340, "XYZ"}},
         0,
         {},
         std::nullopt,
         0},
        {"a subclass spelt in another case is not found",
         {{5, "C1"}, {100, "ACDBANNOTSCALEOBJECTCONTEXTDATA"}, {340, "B7"}},
         0,
         {},
         std::nullopt,
         0},
        {"a second 5 is a value",
         {{5, "C1"}, {5, "C2"}, {100, ANNOT}, {340, "B7"}},
         0,
         {},
         std::nullopt,
         0xB7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = test::read_object_in_section("ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", c.pairs);
        // In the row with two code 5 pairs, the lookup by C1 also shows that the first one stays
        // the handle.
        const auto* o = test::object_read_whole<ObjectContextData>(read, 0xC1);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->common.owner, c.owner);
        EXPECT_EQ(o->common.reactors, c.reactors);
        EXPECT_EQ(o->common.xdictionary, c.xdictionary);
        EXPECT_EQ(o->scale_handle, c.scale);
        // A scale of 0 must leave no entry at all, not an entry that points to handle 0.
        EXPECT_EQ(read.document.first_link_map.contains(0xC1), c.scale != 0);
    }
}

TEST(DxfContextData, MTextColumnsAndUnparsableValues) {
    struct Case {
        const char* what;
        Pairs pairs;
        std::optional<MTextColumns> columns;
        // Rows that give no 40 rely on this default, so they also check that an absent value reads
        // as 0.
        double value_40 = 0.0;
    };
    // The first member of the expected columns is the count, kept exactly as written, so -5 stays
    // -5 while its heights are empty. Each row with columns differs from the full MText row above
    // in one condition for keeping heights: the kind in 71, the flag in 73, or a positive count.
    const Case cases[] = {
        {"no columns: 72 stays unread", {{71, "0"}, {72, "3"}}, std::nullopt},
        {"column kind 1 keeps no heights",
         {{71, "1"}, {72, "3"}, {73, "0"}, {46, "1"}},
         MTextColumns{3, 0, 0, false, false, {}}},
        {"a set 73 keeps no heights",
         {{71, "2"}, {72, "2"}, {73, "1"}, {46, "1"}},
         MTextColumns{2, 0, 0, true, false, {}}},
        {"a negative count reads no height",
         {{71, "2"}, {72, "-5"}, {73, "0"}, {46, "1"}},
         MTextColumns{-5, 0, 0, false, false, {}}},
        {"a number that does not parse is 0", {{40, "x"}, {71, "0"}}, std::nullopt, 0.0},
        {"a number is trimmed", {{40, " 2.5 "}, {71, "0"}}, std::nullopt, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pairs pairs{{5, "C1"}, {100, "AcDbMTextObjectContextData"}};
        pairs.insert(pairs.end(), c.pairs.begin(), c.pairs.end());
        const auto read = test::read_object_in_section("ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", pairs);
        const auto* o = test::object_read_whole<ObjectContextData>(read, 0xC1);
        ASSERT_NE(o, nullptr);
        const auto& m = payload_of<MTextContext>(*o);
        // Comparing the optionals tells absent columns from columns that have no heights.
        EXPECT_EQ(m.columns, c.columns);
        EXPECT_EQ(m.value_40, c.value_40);
    }
}

// Counts far above the object's values pad no further than the object's pair count.
TEST(DxfContextData, HostileCountsStayBounded) {
    struct Case {
        const char* name;
        Pairs pairs;
        // Returns how many entries the reader stored for the lists whose counts are inflated.
        std::function<std::size_t(const ObjectContextData&)> entries;
    };
    const Case cases[] = {
        {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS",
         {{5, "C1"}, {100, ANNOT}, {70, "100000"}, {10, "1"}},
         [](const ObjectContextData& o) { return payload_of<LeaderContext>(o).vertices.size(); }},
        {"ACDB_HATCHSCALECONTEXTDATA_CLASS",
         {{5, "C1"}, {100, "AcDbHatchObjectContextData"}, {78, "10000"}, {79, "10000"}, {90, "100000"}},
         [](const ObjectContextData& o) {
             const auto& h = payload_of<HatchContextData>(o);
             std::size_t n = h.pattern_lines.size() + h.values_90.size();
             // Dash lengths nest inside lines, so taking both counts at face value would mean
             // 10000 * 10000 dashes. Adding lines, dashes and 90 values together holds their sum
             // to the bound, not just each list separately.
             for (const auto& line : h.pattern_lines)
                 n += line.dash_lengths.size();
             return n;
         }},
        {"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS",
         {{5, "C1"}, {100, "AcDbMTextObjectContextData"}, {71, "2"}, {72, "100000"}, {73, "0"}},
         [](const ObjectContextData& o) {
             const auto& m = payload_of<MTextContext>(o);
             // Absent columns count as 0 entries, which then fails the lower bound below.
             return m.columns ? m.columns->column_heights.size() : 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = test::read_object_in_section(c.name, c.pairs);
        const auto* o = test::object_read_whole<ObjectContextData>(read, 0xC1);
        ASSERT_NE(o, nullptr);
        const std::size_t entries = c.entries(*o);
        // Without this lower bound, a reader that dropped the list altogether would pass. Some
        // padding up to the limit is expected.
        EXPECT_GT(entries, 0u);
        // The limit counts every pair of the row, including the handle and the subclass marker: 4
        // for the leader row and 5 for the other two.
        EXPECT_LE(entries, c.pairs.size());
    }
}

}  // namespace
}  // namespace cad
