// Arc-aligned texts and position markers: their fields, the value tests, the arc handle that takes
// every 330, the marker's subclass parts and its embedded multi-line text.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/entities/special_entities.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;
using test::ReaderCase;
using test::run_cases;

using ArcMarkerCases = std::vector<ReaderCase<ExtendedEntity>>;

// std::get throws std::bad_variant_access when another alternative is held, so a reader that
// builds the wrong type fails the test here. The reference points into e and is valid as long as e
// is.
const ArcAlignedTextEntity& arc_text_of(const ExtendedEntity& e) {
    return std::get<ArcAlignedTextEntity>(e.data);
}
// Both marker names, POSITIONMARKER and GEOPOSITIONMARKER, lead to this alternative.
const GeoPositionMarkerEntity& marker_of(const ExtendedEntity& e) {
    return std::get<GeoPositionMarkerEntity>(e.data);
}

// Each row ends before a following LINE, which must stay for the section.
Pairs arc_marker_then_line(Pairs pairs) {
    // The 8 after LINE acts as a probe: a reader that ran past the 0 pair would meet a second
    // layer, "0", and the layer checks below would show it.
    return test::joined(std::move(pairs), {{0, "LINE"}, {8, "0"}});
}

// Entity names match without regard to case, and both marker names give the same variant.
TEST(DxfArcTextMarker, NamesAndVariants) {
    // The numbers are positions in the variant of ExtendedEntity, so inserting an alternative
    // before one of these types changes them.
    const std::pair<const char*, std::size_t> names[] = {
        {"ARCALIGNEDTEXT", 2}, {"arcalignedtext", 2}, {"POSITIONMARKER", 4}, {"GEOPOSITIONMARKER", 4}};
    for (const auto& [name, variant] : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(dxf_is_special_entity_name(name));
        // No 100 pair comes first: the common codes 5 and 8 have to work without any subclass
        // marker.
        auto source = test::dxf_source_after_marker({{5, "2B"}, {8, "L1"}, {0, "LINE"}});
        auto read = test::special_entity_reader(name)(*source);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->data.index(), variant);
        EXPECT_EQ(read->common.handle, 0x2Bu);
        EXPECT_EQ(read->common.layer, "L1");
        EXPECT_EQ(test::next_pair_text(*source), "0 LINE");
    }
}

// Codes are spread over typed fields and the arrays in values, and some land in both. Most pairs
// of the first row carry different values, so a swapped slot shows up as a wrong number.
TEST(DxfArcTextMarker, ArcAlignedText) {
    run_cases(
        ArcMarkerCases{
            {"every field; the second 330 is the arc and the owner stays 0",
             arc_marker_then_line({{100, "AcDbEntity"},
                                   {8, "TEXTS"},
                                   {62, "3"},
                                   {330, "1F"},
                                   {100, "AcDbArcAlignedText"},
                                   {1, "along"},
                                   {2, "romans.shx"},
                                   {3, "big.shx"},
                                   {7, "Standard"},
                                   {10, "1"},
                                   {20, "2"},
                                   {30, "3"},
                                   {40, "10"},
                                   {41, "0.8"},
                                   {42, "2.5"},
                                   {43, "1.1"},
                                   {44, "0.5"},
                                   {45, "0.25"},
                                   {46, "0.125"},
                                   {50, "0.5"},
                                   {51, "2.5"},
                                   {70, "1"},
                                   {71, "2"},
                                   {72, "3"},
                                   {73, "4"},
                                   {74, "0"},
                                   {75, "1"},
                                   {76, "1"},
                                   {77, "-5"},
                                   {78, "34"},
                                   {79, "1"},
                                   {280, "1"},
                                   {90, "256"},
                                   {210, "0"},
                                   {220, "1"},
                                   {230, "0"},
                                   {330, "2A"}}),
             [](const ExtendedEntity& e) {
                 const auto& a = arc_text_of(e);
                 EXPECT_EQ(a.text, "along");
                 EXPECT_EQ(a.font, "romans.shx");
                 EXPECT_EQ(a.values->big_font, "big.shx");
                 EXPECT_EQ(a.values->style, "Standard");
                 EXPECT_EQ(a.center, (Point3{1, 2, 3}));
                 EXPECT_EQ(a.normal, (Vector3{0, 1, 0}));
                 // The radius repeats slot 0 of reals, as both come from code 40.
                 EXPECT_EQ(a.radius, 10.0);
                 EXPECT_EQ(a.height, 2.5);
                 EXPECT_EQ(a.start_angle, 0.5);
                 EXPECT_EQ(a.end_angle, 2.5);
                 // Slots 0 to 6 hold codes 40 to 46, and slots 7 and 8 hold 50 and 51. No pair of
                 // this row reaches the last three, which stay 0.
                 EXPECT_EQ(a.values->reals,
                           (std::array<double, 12>{10, 0.8, 2.5, 1.1, 0.5, 0.25, 0.125, 0.5, 2.5, 0, 0, 0}));
                 // The slots follow codes 71, 72, 73, 77 and 78; the codes between 73 and 77 are
                 // flags and go to the next array.
                 EXPECT_EQ(a.values->numbers, (std::array<std::int16_t, 5>{2, 3, 4, -5, 34}));
                 // The slots follow codes 70, 74, 75, 76, 79 and 280. The 74 is the one flag given
                 // as 0, hence the false in slot 1.
                 EXPECT_EQ(a.values->flags, (std::array<bool, 6>{true, false, true, true, true, true}));
                 EXPECT_EQ(a.values->long_value, 256);
                 // The 330 under AcDbEntity also counts as an arc, so 1F is set first and then
                 // replaced by 2A. The owner gets neither.
                 EXPECT_EQ(a.arc, std::optional<Handle>(0x2A));
                 EXPECT_EQ(e.common.owner, 0u);
                 EXPECT_EQ(e.common.layer, "TEXTS");
                 EXPECT_EQ(e.common.color, EntityColor::index(3));
             },
             "0 LINE"},
            {"defaults: 41 is 1, the normal (0, 0, 1), no arc", arc_marker_then_line({{1, "t"}}),
             [](const ExtendedEntity& e) {
                 const auto& a = arc_text_of(e);
                 // Slot 1 holds code 41, which starts at 1 rather than 0 when the file leaves it
                 // out.
                 EXPECT_EQ(a.values->reals[1], 1.0);
                 EXPECT_EQ(a.normal, (Vector3{0, 0, 1}));
                 EXPECT_EQ(a.center, Point3{});
                 EXPECT_FALSE(a.arc);
             },
             "0 LINE"},
            {"the reactors' 330 stay reactors; a handle that does not parse clears the arc",
             arc_marker_then_line(
                 {{330, "2A"}, {102, "{ACAD_REACTORS"}, {330, "3B"}, {102, "}"}, {330, "G1"}, {5, "4C"}}),
             [](const ExtendedEntity& e) {
                 // The earlier 2A is not kept as a fallback: G1 is no hex number, and this last
                 // 330 empties the arc.
                 EXPECT_FALSE(arc_text_of(e).arc);
                 // Inside the braces of the 102 group a 330 names a reactor, so 3B must go here
                 // and not to the arc.
                 EXPECT_EQ(e.common.extras->rare->reactors, (std::vector<Handle>{0x3B}));
                 EXPECT_EQ(e.common.owner, 0u);
                 // The 5 comes after the group and the bad handle, which shows that neither stops
                 // the common fields from being read.
                 EXPECT_EQ(e.common.handle, 0x4Cu);
             },
             "0 LINE"},
        },
        test::special_entity_reader("ARCALIGNEDTEXT"));
}

// The latest 100 pair decides what a code means: a 10 or a 1 belongs to the marker, to its
// embedded text or to neither. The rows change the order of the parts to test that switching.
TEST(DxfArcTextMarker, PositionMarker) {
    run_cases(
        ArcMarkerCases{
            {"fields under the marker's subclass: first 40 the radius, later ones the landing gap",
             arc_marker_then_line({{100, "AcDbEntity"},
                                   {8, "GEO"},
                                   {100, "AcDbGeoPositionMarker"},
                                   {90, "3"},
                                   {10, "1"},
                                   {20, "2"},
                                   {30, "3"},
                                   {40, "1"},
                                   {40, "2"},
                                   {40, "3"},
                                   {1, "north gate"},
                                   {290, "1"},
                                   {290, "0"},
                                   {290, "1"},
                                   {280, "257"}}),
             [](const ExtendedEntity& e) {
                 const auto& m = marker_of(e);
                 EXPECT_EQ(m.marker_type, 3);
                 EXPECT_EQ(m.position, (Point3{1, 2, 3}));
                 EXPECT_EQ(m.radius, 1.0);
                 // The three 40 pairs are 1, 2 and 3: the first goes to the radius, the second to
                 // the gap, and the third replaces the second.
                 EXPECT_EQ(m.landing_gap, 3.0);
                 EXPECT_EQ(m.notes, "north gate");
                 // The first 290 is the frame-text flag; later ones do not change it.
                 EXPECT_TRUE(m.enable_frame_text);
                 // 257 is 256 + 1 and is read as 1, the value of its low byte. It fits in 16 bits,
                 // unlike the 70000 tried in the ASCII test, which gives 0.
                 EXPECT_EQ(m.text_alignment, 1);
                 // No embedded part appeared, so the optional stays empty instead of holding a
                 // blank text.
                 EXPECT_FALSE(m.text);
                 EXPECT_EQ(e.common.layer, "GEO");
             },
             "0 LINE"},
            {"outside the subclass the codes are the common ones",
             arc_marker_then_line({{1, "ignored"},
                                   {10, "7"},
                                   {20, "8"},
                                   {40, "5"},
                                   {62, "4"},
                                   {100, "AcDbGeoPositionMarkerX"},
                                   {1, "ignored too"},
                                   {290, "1"}}),
             [](const ExtendedEntity& e) {
                 const auto& m = marker_of(e);
                 // The subclass name has to match as a whole: AcDbGeoPositionMarkerX begins with
                 // the right name but does not open the marker's part, so the 1 and 290 after it
                 // are dropped like those before it.
                 EXPECT_EQ(m.notes, "");
                 EXPECT_EQ(m.position, Point3{});
                 EXPECT_EQ(m.radius, 0.0);
                 EXPECT_FALSE(m.enable_frame_text);
                 EXPECT_FALSE(m.text);
                 // 62 is a common code and takes effect before any 100 pair.
                 EXPECT_EQ(e.common.color, EntityColor::index(4));
             },
             "0 LINE"},
            {"embedded text without a point sits at the marker; its 8 is the marker's layer",
             arc_marker_then_line({{100, "AcDbGeoPositionMarker"},
                                   {10, "4"},
                                   {20, "5"},
                                   {100, "AcDbMTextObjectEmbedded"},
                                   {1, "Hel"},
                                   {1, "Hello"},
                                   {40, "2.5"},
                                   {41, "30"},
                                   {8, "MARKS"}}),
             [](const ExtendedEntity& e) {
                 const auto& m = marker_of(e);
                 ASSERT_TRUE(m.text);
                 // A repeated 1 replaces the contents: Hel then Hello gives Hello, not the two
                 // joined.
                 EXPECT_EQ(m.text->contents, "Hello");
                 EXPECT_EQ(m.text->style, "Standard");
                 // The embedded part has no 10 or 20, so the text takes the marker's (4, 5), with
                 // Z at 0 because no 30 was given.
                 EXPECT_EQ(m.text->insertion, (Point3{4, 5, 0}));
                 EXPECT_EQ(m.text->height, 2.5);
                 EXPECT_EQ(m.text->reference_width, 30.0);
                 EXPECT_EQ(m.text->normal, (Vector3{0, 0, 1}));
                 // The 8 was read while the embedded part was open, yet it goes to the marker; the
                 // text's own common data keeps the default layer.
                 EXPECT_EQ(m.text->common.layer, "0");
                 EXPECT_EQ(e.common.layer, "MARKS");
                 EXPECT_EQ(m.position, (Point3{4, 5, 0}));
             },
             "0 LINE"},
            {"embedded text with its own point, normal and style; the marker's part may follow",
             arc_marker_then_line({{100, "AcDbMTextObjectEmbedded"},
                                   {1, "Hello"},
                                   {7, "Notes"},
                                   {10, "1"},
                                   {20, "2"},
                                   {210, "0"},
                                   {220, "0"},
                                   {230, "-1"},
                                   {100, "AcDbGeoPositionMarker"},
                                   {1, "notes"},
                                   {10, "4"},
                                   {20, "5"},
                                   {100, "AcDbMTextObjectEmbedded"},
                                   {40, "3"}}),
             [](const ExtendedEntity& e) {
                 const auto& m = marker_of(e);
                 ASSERT_TRUE(m.text);
                 // The second embedded part fills the same text.
                 EXPECT_EQ(m.text->contents, "Hello");
                 EXPECT_EQ(m.text->style, "Notes");
                 // The text's own point (1, 2) must survive the (4, 5) that the marker's part
                 // brings later; the marker's position is a fallback for a text without a point.
                 EXPECT_EQ(m.text->insertion, (Point3{1, 2, 0}));
                 EXPECT_EQ(m.text->normal, (Vector3{0, 0, -1}));
                 // The height comes from the third part, after the marker's part had been open in
                 // between. There the 40 goes to the text, not to the marker's radius.
                 EXPECT_EQ(m.text->height, 3.0);
                 EXPECT_EQ(m.notes, "notes");
                 EXPECT_EQ(m.position, (Point3{4, 5, 0}));
             },
             "0 LINE"},
        },
        test::special_entity_reader("GEOPOSITIONMARKER"));
}

// Values of a wrong kind, which only an ASCII file can hold: reals 0 (41 of an arc-aligned text 1),
// integers out of range 0, flags false; the last pair of a code wins.
TEST(DxfArcTextMarker, WrongValuesInAsciiFiles) {
    // The pairs come without the closing LINE, which the loop adds; check gets the entity once
    // reading has succeeded.
    struct Case {
        const char* name;
        const char* entity;
        Pairs pairs;
        std::function<void(const ExtendedEntity&)> check;
    };
    const Case cases[] = {
        {"arc text reals",
         "ARCALIGNEDTEXT",
         {{40, "5"}, {40, "x"}, {41, "2"}, {41, "wide"}, {50, "1"}, {50, ""}},
         [](const ExtendedEntity& e) {
             // Most codes get a good value first and a bad one after it, so a reader that skipped
             // bad values would leave the good one behind. For 41 that means 2, then "wide", and
             // back to its default of 1.
             const auto& a = arc_text_of(e);
             EXPECT_EQ(a.values->reals[0], 0.0);
             EXPECT_EQ(a.values->reals[1], 1.0);
             EXPECT_EQ(a.values->reals[7], 0.0);
             EXPECT_EQ(a.radius, 0.0);
         }},
        {"arc text integers and flags",
         "ARCALIGNEDTEXT",
         {{71, "5"},
          {71, "70000"},
          {90, "7"},
          {90, "3000000000"},
          {70, "1"},
          {70, "yes"},
          {280, "1"},
          {280, "2.5"}},
         [](const ExtendedEntity& e) {
             // 70000 is above the int16 limit of 32767 and 3000000000 above the int32 limit of
             // 2147483647. Both give 0 instead of a wrapped or clamped number.
             const auto& a = arc_text_of(e);
             EXPECT_EQ(a.values->numbers[0], 0);
             EXPECT_EQ(a.values->long_value, 0);
             // The 1 read first does not last: "yes" for 70 and "2.5" for 280 are no integers and
             // turn the flags off again.
             EXPECT_FALSE(a.values->flags[0]);
             EXPECT_FALSE(a.values->flags[5]);
         }},
        {"marker values",
         "POSITIONMARKER",
         {{100, "AcDbGeoPositionMarker"},
          {40, "x"},
          {40, "2"},
          {40, "gap"},
          {90, "9"},
          {90, "3000000000"},
          {280, "70000"},
          {290, "maybe"}},
         [](const ExtendedEntity& e) {
             const auto& m = marker_of(e);
             // The bad "x" still counts as the first 40, so the 2 after it goes to the gap and
             // does not move up into the radius. "gap" then sets the gap from 2 to 0.
             EXPECT_EQ(m.radius, 0.0);
             EXPECT_EQ(m.landing_gap, 0.0);
             EXPECT_EQ(m.marker_type, 0);
             EXPECT_EQ(m.text_alignment, 0);
             EXPECT_FALSE(m.enable_frame_text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = test::dxf_source_after_marker(arc_marker_then_line(c.pairs));
        auto read = test::special_entity_reader(c.entity)(*source);
        // The streamed message is evaluated on failure alone, so error() is not called on a
        // successful read.
        ASSERT_TRUE(read) << display_read_error(read.error());
        c.check(*read);
        // A bad value must cost just its own pair: the reader stays in step and still stops before
        // LINE.
        EXPECT_EQ(test::next_pair_text(*source), "0 LINE");
    }
}

// A marker that switches its parts many times keeps one embedded text, filled throughout.
TEST(DxfArcTextMarker, ManyPartsKeepOneText) {
    // The contents are given once, before the marker's part has been seen, and are not repeated
    // below.
    Pairs pairs{{100, "AcDbMTextObjectEmbedded"}, {1, "kept"}};
    for (int i = 0; i < 10000; ++i) {
        pairs.push_back({100, "AcDbGeoPositionMarker"});
        pairs.push_back({40, std::to_string(i)});
        // Goes back to the embedded part with nothing to fill in. A reader that began a new text
        // at this point would lose "kept".
        pairs.push_back({100, "AcDbMTextObjectEmbedded"});
    }
    // This test uses a binary source, while the other marker tests rely on the default format or
    // the shared runner.
    auto source = test::dxf_source_after_marker(arc_marker_then_line(pairs), test::DxfWriteFormat::Binary2);
    auto read = test::special_entity_reader("GEOPOSITIONMARKER")(*source);
    ASSERT_TRUE(read);
    const auto& m = marker_of(*read);
    ASSERT_TRUE(m.text);
    EXPECT_EQ(m.text->contents, "kept");
    // This 0 is the value of the first pass, where i is 0. The first 40 is counted over the whole
    // entity; counting it anew in each part would leave 9999 here.
    EXPECT_EQ(m.radius, 0.0);
    // The passes after the first all write the gap, so the last one, 9999, remains.
    EXPECT_EQ(m.landing_gap, 9999.0);
    EXPECT_EQ(test::next_pair_text(*source), "0 LINE");
}

}  // namespace
}  // namespace cad
