// Multileader styles, table styles and visual styles on pair scripts, in every file format, each
// followed by a dictionary that must read whole.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_readers.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"

namespace cad {
namespace {

using test::DxfTestPair;
using Pairs = std::vector<DxfTestPair>;

// Scripted pairs for three kinds of style object go through the object reader here, and the fields
// that come out are compared with expected values. Each test but the short colour one holds a
// table of cases, and each case carries its pairs and a typed check. The shared template puts a
// handle in front, writes the pairs in one format after another, reads them back and passes the
// object to the check. Handle A1 joins the two halves: it is written as code 5 and looked up as
// 0xA1, so a case needs no 5 of its own.
template <class T>
void for_each_format(const char* name, const Pairs& pairs, const std::function<void(const T&)>& check,
                     bool ascii_only = false) {
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        // A case such as the 420 of "x" puts letters where a binary file stores a number, so it
        // runs in this one text format only.
        if (ascii_only && format != test::DxfWriteFormat::AsciiLf) continue;
        SCOPED_TRACE(test::dxf_write_format_name(format));
        // The handle leads the list, so it stands before whatever group a case opens with code
        // 102. It also counts as a raw pair, which the annotative table style case below relies
        // on.
        Pairs all{{5, "A1"}};
        all.insert(all.end(), pairs.begin(), pairs.end());
        const auto read = test::read_object_in_section(name, all, format);
        const T* o = test::object_read_whole<T>(read, 0xA1);
        // A failed ASSERT returns from this function only: the formats left for this case are
        // skipped, but the caller's loop goes on with its next case.
        ASSERT_NE(o, nullptr);
        // An ASSERT that fails inside the check leaves just the lambda, so the next format is
        // still read.
        check(*o);
    }
}

TEST(DxfMLeaderStyle, Fields) {
    struct Case {
        const char* what;
        Pairs pairs;
        std::function<void(const MLeaderStyle&)> check;
        bool ascii_only = false;
    };
    const Case cases[] = {
        {"only a handle keeps the defaults",
         {},
         [](const MLeaderStyle& s) {
             // No pair but the handle was read, so these values are what the style starts with. A
             // changed default must be changed here as well.
             EXPECT_EQ(s.name, "Standard");
             EXPECT_EQ(s.settings->landing_gap, 0.09);
             EXPECT_EQ(s.settings->dogleg_length, 0.36);
             EXPECT_EQ(s.settings->arrow_size, 0.18);
             EXPECT_EQ(s.settings->text_height, 0.18);
             EXPECT_EQ(s.settings->scale, 1.0);
             EXPECT_EQ(s.settings->content_type, 2);
             EXPECT_TRUE(s.settings->landing_enabled);
             EXPECT_TRUE(s.settings->dogleg_enabled);
         }},
        {"values out of range fall back",
         {{170, "7"}, {174, "11"}, {176, "5"}, {173, "3"}, {178, "-1"}, {175, "0"}},
         [](const MLeaderStyle& s) {
             // A value out of range is replaced by a fixed fallback and not moved to the nearest
             // bound: 7 becomes 2, and both 11 and -1 become attachment 1. The checks follow the
             // order of the pairs.
             EXPECT_EQ(s.settings->content_type, 2);
             EXPECT_EQ(s.settings->text_left_attachment, 1);
             EXPECT_EQ(s.settings->text_alignment, 0);
             EXPECT_EQ(s.settings->leader_type, 1);
             EXPECT_EQ(s.settings->text_right_attachment, 1);
             EXPECT_EQ(s.settings->text_angle_type, 0);
         }},
        {"colours carry their kind byte; weights take the low 16 bits",
         {{91, "65537"}, {93, "-1056964608"}, {92, "-2"}},
         [](const MLeaderStyle& s) {
             // 65537 is 0x00010001: the top byte 0 is the kind, and the other three give red 1,
             // green 0 and blue 1. -1056964608 is 0xC1000000, where the top byte C1 means by block
             // and the rest is not used.
             EXPECT_EQ(s.settings->leader_line_color, EntityColor::rgb(1, 0, 1));
             EXPECT_EQ(s.settings->text_color, EntityColor::by_block());
             EXPECT_EQ(s.settings->leader_line_weight, -2);
         }},
        {"a bad handle is ignored, a later good one taken; 40 and 47 change nothing",
         {{3, "Named"},
          {340, "XYZ"},
          {341, "1F"},
          {340, "14"},
          {40, "9"},
          {47, "9"},
          {296, "1"},
          {304, "two"}},
         [](const MLeaderStyle& s) {
             EXPECT_EQ(s.name, "Named");
             // "XYZ" is no hexadecimal number, so the first 340 leaves the field alone and the
             // second sets it to 0x14. The 341 between them has its own field.
             EXPECT_EQ(s.settings->leader_linetype_handle, 0x14u);
             EXPECT_EQ(s.settings->arrow_block_handle, 0x1Fu);
             EXPECT_TRUE(s.settings->annotative);
             EXPECT_EQ(s.settings->second_text, "two");
             // Still the default, so neither of the two 9s has reached the text height.
             EXPECT_EQ(s.settings->text_height, 0.18);
         }},
        {"the last parsing owner stands",
         {{102, "{ACAD_REACTORS"}, {330, "D7"}, {102, "}"}, {330, "D8"}},
         [](const MLeaderStyle& s) { EXPECT_EQ(s.common.owner, 0xD8u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for_each_format<MLeaderStyle>("MLEADERSTYLE", c.pairs, c.check, c.ascii_only);
    }
}

// Row styles are filled by position: a 7 moves on to the next of three cell styles, and the row
// codes after it belong to that style until another 7 comes.
TEST(DxfTableStyle, Fields) {
    struct Case {
        const char* what;
        Pairs pairs;
        std::function<void(const TableStyle&)> check;
    };
    const Case cases[] = {
        {"without row styles the defaults stay",
         {},
         [](const TableStyle& s) {
             EXPECT_EQ(s.name, "Standard");
             EXPECT_EQ(s.cell_styles->at(0).text_height, 0.18);
             EXPECT_EQ(s.cell_styles->at(0).alignment, 5);
             // The third style starts with 0.25 and alignment 2, the first with 0.18 and 5, so one
             // default shared by the rows would fail here.
             EXPECT_EQ(s.cell_styles->at(2).text_height, 0.25);
             EXPECT_EQ(s.cell_styles->at(2).alignment, 2);
             EXPECT_TRUE(s.raw_pairs.stored());
         }},
        {"a 280 before the name is the version, after it suppresses the title",
         {{280, "1"}, {3, "S"}, {280, "1"}},
         [](const TableStyle& s) {
             // Both 280 pairs carry a 1, and only their place before or after the 3 tells them
             // apart.
             EXPECT_EQ(s.version, 1);
             EXPECT_TRUE(s.title_suppressed);
             EXPECT_EQ(s.name, "S");
         }},
        {"a fourth row style is ignored and its codes go to the third",
         {{7, "A"}, {7, "B"}, {7, "C"}, {7, "D"}, {140, "6"}, {170, "10"}},
         [](const TableStyle& s) {
             // "D" finds no free style and is dropped, but the third style stays the current one,
             // so the 140 of 6 after it still lands there.
             EXPECT_EQ(s.cell_styles->at(2).text_style_name, "C");
             EXPECT_EQ(s.cell_styles->at(2).text_height, 6.0);
             // An alignment of 10 is not accepted and gives 5. That differs from the 2 this style
             // starts with, so the pair is not simply skipped.
             EXPECT_EQ(s.cell_styles->at(2).alignment, 5);
             EXPECT_EQ(s.cell_styles->at(0).data_type, 512);
         }},
        {"colours, borders and true colours",
         {{7, "A"},
          {62, "257"},
          {64, "257"},
          {274, "-2"},
          {279, "50"},
          {287, "0"},
          {420, "16711680"},
          {63, "7"},
          {283, "1"}},
         [](const TableStyle& s) {
             const TableCellStyle& r = s.cell_styles->at(0);
             // 16711680 is 0xFF0000, pure red. The 420 comes after the 62 and replaces the colour
             // which that one set.
             EXPECT_EQ(r.text_color, EntityColor::rgb(255, 0, 0));
             // The same 257 that a text colour cuts to its low byte is taken whole for a border
             // and means by entity.
             EXPECT_EQ(r.borders[2].color, EntityColor::by_entity());  // top
             EXPECT_EQ(r.borders[2].line_weight, -2);
             EXPECT_EQ(r.borders[1].line_weight, 50);  // right
             EXPECT_FALSE(r.borders[0].visible);       // left hidden
             EXPECT_EQ(r.fill_color, EntityColor::index(7));
             EXPECT_TRUE(r.fill_enabled);
         }},
        {"the annotative extended data is read, not kept raw",
         {{1001, "AcadAnnotative"},
          {1000, "AnnotativeData"},
          {1002, "{"},
          {1070, "1"},
          {1070, "1"},
          {1002, "}"}},
         [](const TableStyle& s) {
             EXPECT_TRUE(s.annotative);
             // Seven pairs go in, the handle and six of extended data, and the five after the 1001
             // are used up by the reading. The ASSERT also keeps back() off an empty list.
             ASSERT_EQ(s.raw_pairs->size(), 2u);  // the 5 and the 1001
             EXPECT_EQ(s.raw_pairs->back().first, 1001);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for_each_format<TableStyle>("TABLESTYLE", c.pairs, c.check);
    }
}

TEST(DxfTableStyle, TextColourKeepsItsLowByte) {
    for_each_format<TableStyle>("TABLESTYLE", {{7, "A"}, {62, "257"}}, [](const TableStyle& s) {
        // 257 is 0x101, so its low byte is 1. No 420 follows here to replace the index.
        EXPECT_EQ(s.cell_styles->at(0).text_color, EntityColor::index(1));
    });
}

// Naming the stored type outright makes the expected value an int32, with no conversion to another
// type that the value could hold.
VisualStyleProperty int32_property(std::int32_t v, std::int16_t flag) {
    return {VisualStylePropertyValue(std::in_place_type<std::int32_t>, v), flag};
}

// The pairs themselves tell the forms apart in these cases. Without a 177 the first form is read;
// with one, a value waits for the 176 after it to become a property; a second 70 after the 177 is
// the announced count.
TEST(DxfVisualStyle, ThreeForms) {
    struct Case {
        const char* what;
        Pairs pairs;
        std::function<void(const VisualStyle&)> check;
        bool ascii_only = false;
    };
    const Case cases[] = {
        {"first form: only the listed codes make properties",
         {{2, "Realistic"}, {70, "1"}, {71, "2"}, {40, "0.6"}},
         [](const VisualStyle& s) {
             EXPECT_EQ(s.name, "Realistic");
             EXPECT_EQ(s.type, 1);
             EXPECT_EQ(s.face_lighting_model, 2);
             // Of the four pairs, the 2, 70 and 71 go to fields of their own and only the 40
             // becomes a property. It gets override flag 1 although no 176 was written.
             ASSERT_EQ(s.properties.size(), 1u);
             EXPECT_EQ(s.properties[0].value, VisualStylePropertyValue(std::in_place_type<double>, 0.6));
             EXPECT_EQ(s.properties[0].override_flag, 1);
         }},
        {"second form: values with their 176 flags, then back-filled",
         {{70, "1"}, {177, "3"}, {71, "2"}, {176, "1"}, {72, "0"}, {176, "0"}},
         [](const VisualStyle& s) {
             // Each 176 closes the value before it: 71 with 2 and flag 1, then 72 with 0 and flag
             // 0. A flag of 0 still keeps its property.
             EXPECT_EQ(s.properties,
                       (std::vector<VisualStyleProperty>{int32_property(2, 1), int32_property(0, 0)}));
             EXPECT_EQ(s.face_lighting_model, 2);
             EXPECT_EQ(s.face_lighting_quality, 0);
             EXPECT_EQ(s.value_177, 3);
         }},
        {"third form: the announced count cuts the list",
         {{70, "4"},
          {177, "3"},
          {291, "1"},
          {70, "2"},
          {90, "5"},
          {176, "1"},
          {62, "5"},
          {176, "1"},
          {40, "0.5"},
          {176, "1"}},
         [](const VisualStyle& s) {
             // Three values arrive complete with their flags, but the second 70 announced 2, so
             // the 0.5 is left out.
             ASSERT_EQ(s.properties.size(), 2u);
             EXPECT_EQ(s.properties[0], int32_property(5, 1));
             EXPECT_EQ(s.properties[1].value, VisualStylePropertyValue(EntityColor::index(5)));
             // The 5 came as a 90 and not as a 71, so this field is filled from the first place in
             // the list, whatever code brought the value.
             EXPECT_EQ(s.face_lighting_model, 5);
             EXPECT_TRUE(s.internal_flag);
         }},
        {"third form: a count of 0 keeps nothing; a 176 without a value adds nothing",
         {{70, "4"}, {177, "3"}, {70, "0"}, {176, "1"}, {90, "5"}, {176, "1"}},
         [](const VisualStyle& s) { EXPECT_TRUE(s.properties.empty()); }},
        {"a 420 that is no integer is black; a 63 beyond 16 bits is ByLayer, -300 index 255",
         {{70, "1"}, {177, "3"}, {420, "x"}, {176, "1"}, {63, "70000"}, {176, "1"}, {64, "-300"}, {176, "1"}},
         [](const VisualStyle& s) {
             // Unreadable and oversized colours still give a property each. Dropping one would
             // shift those behind it, and the back-filling goes by place.
             ASSERT_EQ(s.properties.size(), 3u);
             EXPECT_EQ(s.properties[0].value, VisualStylePropertyValue(EntityColor::rgb(0, 0, 0)));
             EXPECT_EQ(s.properties[1].value, VisualStylePropertyValue(EntityColor::by_layer()));
             // -300 fits 16 bits and ends at the highest index. Its low byte would have given 212
             // instead.
             EXPECT_EQ(s.properties[2].value, VisualStylePropertyValue(EntityColor::index(255)));
         },
         true},
        {"groups: reactors and extension dictionary",
         {{102, "{ACAD_REACTORS"},
          {330, "9"},
          {102, "}"},
          {330, "A"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "B"},
          {102, "}"}},
         [](const VisualStyle& s) {
             // The first 330 stands inside the reactors group and the second after its closing
             // brace, so 9 is a reactor and A the owner.
             EXPECT_EQ(s.common.reactors, (std::vector<Handle>{9}));
             EXPECT_EQ(s.common.owner, 0xAu);
             EXPECT_EQ(s.common.xdictionary, std::optional<Handle>(0xB));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for_each_format<VisualStyle>("VISUALSTYLE", c.pairs, c.check, c.ascii_only);
    }
}

}  // namespace
}  // namespace cad
