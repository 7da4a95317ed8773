// Fields (the cursor walk, both value forms, the field index) and geographic data (mesh, faces,
// civil block) on pair scripts.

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

// Reads one field from a bare pair script, without a surrounding section. The appended 0 pair
// stands for the start of the following object: the reader has to stop in front of it, so the next
// pair drawn from the source must still be NEXT. Every caller therefore also tests that the reader
// takes neither too few pairs nor one too many. A failed read is recorded as a test failure and
// yields a default Field.
Field read_field(const Pairs& pairs, DwgVersion version) {
    Pairs all = pairs;
    all.push_back({0, "NEXT"});
    auto source = test::dxf_source_after_marker(all);
    auto read = dxf_read_object_field(*source, version);
    EXPECT_TRUE(read.has_value());
    auto next = source->next_pair();
    EXPECT_TRUE(next && next->has_value() && (*next)->text == "NEXT");
    return read ? std::move(read).value() : Field{};
}

// Runs the field reader over scripts in which the same group code changes meaning with its
// position: 90, 93, 94, 300 and 330 each appear in more than one role. The order of the pairs in a
// script is thus part of the test, and sorting or regrouping them would change what is read.
TEST(DxfField, Walk) {
    struct Case {
        const char* what;
        DwgVersion version;
        Pairs pairs;
        std::function<void(const Field&)> check;
    };
    const Case cases[] = {
        {"without a 1 the walk finds nothing",
         DwgVersion::AC1021,
         {{2, "abc"}, {90, "1"}, {360, "5"}, {300, "err"}},
         [](const Field& f) {
             // The 2, 360 and 300 pairs are present but store nothing, because the 1 that starts
             // the walk never comes. They still have to be consumed for read_field to find NEXT.
             EXPECT_EQ(f.data->field_code, "");
             EXPECT_TRUE(f.child_fields.empty());
             EXPECT_EQ(f.data->error_message, "");
         }},
        {"the code joins 2 and 3; counted runs of 360 and 331",
         DwgVersion::AC1021,
         {{1, "AcVar"},
          {2, "abc"},
          {3, "def"},
          {90, "3"},
          {360, "A"},
          {360, "B"},
          {97, "1"},
          {331, "C"},
          {91, "7"},
          {92, "8"},
          {94, "9"},
          {95, "10"},
          {96, "11"},
          {300, "err"},
          {93, "0"},
          {90, "2"},
          {140, "1.25"}},
         [](const Field& f) {
             EXPECT_EQ(f.data->evaluator_id, "AcVar");
             EXPECT_EQ(f.data->field_code, "abcdef");
             // The 90 announces three children but only two 360 pairs follow, so the run ends at
             // the 97 and holds just A and B.
             EXPECT_EQ(f.child_fields, (std::vector<Handle>{0xA, 0xB}));
             EXPECT_EQ(f.object_ids, (std::vector<Handle>{0xC}));
             EXPECT_EQ(f.data->evaluation_option_flags, 7);
             EXPECT_EQ(f.data->evaluation_error_code, 11);
             EXPECT_EQ(f.data->error_message, "err");
             // After the 300, a 90 no longer counts children but gives the type of the value. Here
             // 90 = 2 selects a double, whose number comes from the 140.
             EXPECT_EQ(f.data->value.number, 1.25);
             EXPECT_EQ(f.data->value.value_type, CellValueType::Double);
         }},
        {"an old drawing keeps the legacy format and stops the value after its data",
         DwgVersion::AC1015,
         {{330, "F0"},
          {1, "E"},
          {2, "x"},
          {4, "fmt"},
          {90, "0"},
          {97, "0"},
          {91, "0"},
          {92, "0"},
          {94, "0"},
          {95, "0"},
          {96, "0"},
          {300, ""},
          {90, "64"},
          {330, "2F"},
          {94, "2"},
          {302, "s"}},
         [](const Field& f) {
             EXPECT_EQ(f.data->legacy_format, "fmt");
             // This 330 follows the value type 64, so it is the payload of the value, read as
             // hexadecimal, and not an owner like the 330 ahead of the 1.
             EXPECT_EQ(f.data->value.handle, std::optional<Handle>(0x2F));
             // In the old form the value ends with its data, so the 94 and 302 behind it leave the
             // unit type at 0 and the value text empty.
             EXPECT_EQ(f.data->value.raw_unit_type, 0u);
             EXPECT_EQ(f.data->value.value_text, "");
         }},
        {"a new drawing ignores 4 and reads 93, 94, 300 and 302 of the value; 94 = 12 leaves 302",
         DwgVersion::AC1021,
         {{1, "E"},
          {2, "x"},
          {4, "fmt"},
          {90, "0"},
          {97, "0"},
          {91, "0"},
          {92, "0"},
          {94, "0"},
          {95, "0"},
          {96, "0"},
          {300, "m"},
          {93, "0"},
          {90, "4"},
          {1, "text"},
          {94, "12"},
          {300, "f"},
          {302, "s"}},
         [](const Field& f) {
             EXPECT_EQ(f.data->legacy_format, "");
             EXPECT_EQ(f.data->value.text, "text");
             // The script has two 94 pairs. The 0 ahead of the error message belongs to the field
             // itself; the 12 after the value's data is the unit type. In the same way the first
             // 300 is the message "m" and the second the format "f".
             EXPECT_EQ(f.data->value.raw_unit_type, 12u);
             EXPECT_EQ(f.data->value.format_text, "f");
             EXPECT_EQ(f.data->value.value_text, "");
         }},
        {"child values: a key and a value each, also past the end",
         DwgVersion::AC1021,
         {{1, "E"},
          {90, "0"},
          {97, "0"},
          {91, "0"},
          {92, "0"},
          {94, "0"},
          {95, "0"},
          {96, "0"},
          {300, ""},
          {93, "1"},
          {90, "0"},
          {93, "2"},
          {6, "K"},
          {93, "0"},
          {90, "1"},
          {91, "42"}},
         [](const Field& f) {
             // A 93 ahead of a 90 belongs to a value, while the 93 after the field's own value is
             // the number of child values, here 2. The pairs run out after K and its 42, and the
             // second child is still added, with an empty key.
             ASSERT_EQ(f.data->child_values.size(), 2u);
             EXPECT_EQ(f.data->child_values[0].first, "K");
             EXPECT_EQ(f.data->child_values[0].second.number, 42.0);
             EXPECT_EQ(f.data->child_values[1].first, "");
         }},
        {"the first 330 is the owner, a later one is collected",
         DwgVersion::AC1021,
         {{5, "F1"}, {102, "{ACAD_REACTORS"}, {330, "9"}, {102, "}"}, {330, "8"}},
         [](const Field& f) {
             EXPECT_EQ(f.common.handle, 0xF1u);
             // For a field even a 330 inside the reactor group counts as the first one, so the
             // owner is 9 and not 8. Geographic data differs: there the group's handle goes to the
             // reactors.
             EXPECT_EQ(f.common.owner, 9u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(read_field(c.pairs, c.version));
    }
}

// Announced counts come from the file and must not decide how much is stored.
TEST(DxfField, CountsAreCapped) {
    Pairs pairs{{1, "E"}, {90, "50000"}};
    for (int i = 0; i < 20005; ++i)
        pairs.push_back({360, "1"});
    // Of 50000 announced and 20005 present children, 20000 are kept. The five left over must still
    // be consumed, or read_field would not find NEXT.
    EXPECT_EQ(read_field(pairs, DwgVersion::AC1021).child_fields.size(), 20000u);
    // Child values announced far beyond the pairs pad no further than the object's pairs.
    const Pairs announced{{1, "E"},  {90, "0"}, {97, "0"}, {91, "0"}, {92, "0"}, {94, "0"},
                          {95, "0"}, {96, "0"}, {300, ""}, {93, "1"}, {90, "0"}, {93, "20000"}};
    // The announced 20000 does not exceed the cap tested above, so it takes the second limit to
    // hold the list down to the script's 12 pairs.
    const Field f = read_field(announced, DwgVersion::AC1021);
    EXPECT_GT(f.data->child_values.size(), 0u);
    EXPECT_LE(f.data->child_values.size(), announced.size());
}

// Reads the field as part of a section in each write format, and checks both the object and the
// entry that the document keeps for it in field_map under the same handle.
TEST(DxfField, IndexedInTheSection) {
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const auto read = test::read_object_in_section(
            "FIELD",
            {{5, "F1"}, {330, "F0"}, {1, "AcVar"}, {2, "\\AcVar Date"}, {90, "0"}, {97, "1"}, {331, "C"}},
            format);
        const Field* f = test::object_read_whole<Field>(read, 0xF1);
        ASSERT_NE(f, nullptr);
        const auto entry = read.document.field_map.find(0xF1);
        ASSERT_NE(entry, read.document.field_map.end());
        EXPECT_EQ(entry->second.evaluation_id, "AcVar");
        EXPECT_EQ(entry->second.code, "\\AcVar Date");
        // The script announces no 360 children, so the C in the index comes from the 331 run,
        // which the field itself keeps in object_ids.
        EXPECT_EQ(entry->second.child_handles, (std::vector<Handle>{0xC}));
        EXPECT_EQ(entry->second.owner, 0xF0u);
    }
}

TEST(DxfGeoData, Fields) {
    struct Case {
        const char* what;
        Pairs pairs;
        std::function<void(const GeoData&)> check;
        // Set for a script whose values only the text form can carry; such a case runs for AsciiLf
        // alone.
        bool ascii_only = false;
    };
    const Case cases[] = {
        {"301 and 303 join; version 1 sends 303 apart",
         {{301, "ab"}, {303, "cd"}},
         [](const GeoData& g) { EXPECT_EQ(g.values->coordinate_system_definition, "abcd"); }},
        {"version 1",
         {{90, "1"}, {301, "ab"}, {303, "cd"}},
         [](const GeoData& g) {
             // With 90 = 1 the 303 no longer continues the 301 but fills a text of its own.
             // Without the 90, as in the case above, both join to "abcd".
             EXPECT_EQ(g.values->coordinate_system_definition, "ab");
             EXPECT_EQ(g.values->coordinate_system_text_v1, "cd");
         }},
        {"mesh points need all four parts",
         {{13, "1"}, {23, "2"}, {14, "3"}, {24, "4"}, {13, "5"}, {23, "6"}, {24, "7"}},
         [](const GeoData& g) {
             // The second point has 13, 23 and 24 but no 14, so it is dropped instead of being
             // stored with a zero.
             EXPECT_EQ(g.values->mesh_points, (std::vector<GeoMeshPoint>{{1, 2, 3, 4}}));
         }},
        {"faces",
         {{97, "0"}, {98, "1"}, {99, "2"}, {97, "1.5"}, {98, "1"}, {99, "2"}},
         [](const GeoData& g) {
             // The second face starts with 1.5, which is no integer index, so the whole face is
             // dropped although its 98 and 99 are valid. Binary DXF stores a 97 as an integer and
             // could not hold that text, hence the restriction to ASCII.
             EXPECT_EQ(g.values->mesh_faces, (std::vector<GeoMeshFace>{{0, 1, 2}}));
         },
         true},
        {"the civil block takes 14; after it 14 serves the mesh again; 15 outside is ignored",
         {{15, "1"},
          {3, "CIVIL3D_DATA_BEGIN"},
          {14, "5"},
          {93, "3"},
          {292, "1"},
          {4, "CIVIL3D_DATA_END"},
          {13, "1"},
          {23, "2"},
          {14, "3"},
          {24, "4"}},
         [](const GeoData& g) {
             EXPECT_TRUE(g.values->has_civil_data);
             EXPECT_EQ(g.values->civil.value_14, 5.0);
             // The 15 stands ahead of the begin marker, so it does not reach the civil values.
             EXPECT_EQ(g.values->civil.value_15, 0.0);
             EXPECT_EQ(g.values->civil.value_93, 3);
             // 292 carries a boolean, not a 16-bit integer, so the flag stays clear.
             EXPECT_FALSE(g.values->civil.value_292);
             // The point is complete only if the 14 after the end marker goes to the mesh again;
             // were it still taken by the civil block, the point would lack its third part.
             EXPECT_EQ(g.values->mesh_points.size(), 1u);
         }},
        {"owner, host block, reactors, points and scales",
         {{102, "{ACAD_REACTORS"},
          {330, "9"},
          {102, "}"},
          {330, "A"},
          {330, "B"},
          {10, "1"},
          {20, "2"},
          {30, "3"},
          {40, "2"},
          {70, "2"},
          {294, "1"}},
         [](const GeoData& g) {
             EXPECT_EQ(g.common.reactors, (std::vector<Handle>{9}));
             EXPECT_EQ(g.common.owner, 0xAu);
             // Outside the reactor group the order decides: the first 330 is the owner A, the
             // second the host block B.
             EXPECT_EQ(g.host_block, 0xBu);
             EXPECT_EQ(g.values->design_point, (Point3{1, 2, 3}));
             EXPECT_EQ(g.values->horizontal_unit_scale, 2.0);
             // No pair in the script sets the vertical scale, so this is its default; the single
             // 40 sets only the horizontal one.
             EXPECT_EQ(g.values->vertical_unit_scale, 1.0);
             EXPECT_EQ(g.values->design_coordinates_type, 2);
             EXPECT_FALSE(g.values->sea_level_correction);  // likewise 294
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            if (c.ascii_only && format != test::DxfWriteFormat::AsciiLf) continue;
            SCOPED_TRACE(test::dxf_write_format_name(format));
            // The handle is put in front of each script because the object is looked up by it
            // after the section has been read.
            Pairs all{{5, "E1"}};
            all.insert(all.end(), c.pairs.begin(), c.pairs.end());
            const auto read = test::read_object_in_section("GEODATA", all, format);
            const GeoData* g = test::object_read_whole<GeoData>(read, 0xE1);
            ASSERT_NE(g, nullptr);
            c.check(*g);
        }
    }
}

}  // namespace
}  // namespace cad
