// DIMENSION, ARC_DIMENSION, LEADER, SHAPE and TOLERANCE: pair scripts and the fields they give.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/dxf/entities/dimension_reader.h"
#include "core/dxf/entities/leader_reader.h"
#include "core/dxf/entities/shape_tolerance_readers.h"
#include "tests/dxf/entities/entity_test_support.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::Pairs;
using test_values::PI;

using test::ReaderCase;
using test::run_cases;

// In a DIMENSION the meaning of a point depends on 70, which may come after it. The reader
// therefore has to keep the points and build the specific kind at the end. The cases also fix how
// 70 splits into a type in its low three bits and flags above them.
TEST(DxfDimensionReader, KindChosenAfterTheLastPair) {
    // Low three bits of the values below: 39 is 32 + 7 and gives 7, 33 is 32 + 1 and gives 1, 160
    // is 128 + 32 and gives 0. Type 7 has no kind of its own and falls back to linear.
    std::vector<ReaderCase<Dimension>> cases = {
        {"no 70 is linear",
         {},
         [](const Dimension& d) {
             EXPECT_EQ(d.dimension_kind(), DimensionKind::Linear);
             EXPECT_EQ(d.base().dimension_type, 0);
         }},
        {"type 7 is linear",
         {{70, "7"}},
         [](const Dimension& d) { EXPECT_EQ(d.dimension_kind(), DimensionKind::Linear); }},
        {"type 39 is linear",
         {{70, "39"}},
         [](const Dimension& d) { EXPECT_EQ(d.dimension_kind(), DimensionKind::Linear); }},
        {"33 is aligned",
         {{70, "33"}},
         [](const Dimension& d) { EXPECT_EQ(d.dimension_kind(), DimensionKind::Aligned); }},
        {"160 is linear with user text position",
         {{70, "160"}},
         [](const Dimension& d) {
             EXPECT_EQ(d.dimension_kind(), DimensionKind::Linear);
             // The 128 in 160 is the user text position flag; it must survive although the type
             // bits are all 0.
             EXPECT_TRUE(d.base().user_text_position);
         }},
        {"ordinate with x type",
         {{70, "70"}, {13, "1"}, {23, "2"}, {14, "3"}, {24, "4"}},
         [](const Dimension& d) {
             const auto& o = std::get<OrdinateDimension>(*d.kind);
             // 70 is 64 + 6: the 6 selects ordinate and the 64 sets the X type.
             EXPECT_TRUE(o.x_type);
             EXPECT_EQ(o.feature_point, (Point3{1, 2, 0}));
             EXPECT_EQ(o.leader_end, (Point3{3, 4, 0}));
         }},
        {"radius after its points",
         {{10, "1"}, {20, "2"}, {15, "3"}, {25, "4"}, {40, "0.5"}, {70, "4"}},
         [](const Dimension& d) {
             const auto& r = std::get<RadiusDimension>(*d.kind);
             // The 70 is the last pair here, so the points and the length were read while the kind
             // was unknown. For a radius, 10 is the center and 15 the chord point.
             EXPECT_EQ(r.center, (Point3{1, 2, 0}));
             EXPECT_EQ(r.chord_point, (Point3{3, 4, 0}));
             EXPECT_EQ(r.leader_length, 0.5);
         }},
        {"diameter takes 40",
         {{70, "3"}, {40, "2"}},
         [](const Dimension& d) { EXPECT_EQ(std::get<DiameterDimension>(*d.kind).leader_length, 2.0); }},
        {"angular two-line",
         {{70, "2"}, {10, "5"}, {20, "6"}, {16, "1"}, {26, "1"}, {15, "2"}, {25, "2"}},
         [](const Dimension& d) {
             const auto& a = std::get<Angular2LineDimension>(*d.kind);
             // The same codes are distributed differently for this kind: 16 gives the arc point
             // and 15 the start of the second line, while 10 stays the definition point in the
             // base.
             EXPECT_EQ(a.arc_point, (Point3{1, 1, 0}));
             EXPECT_EQ(a.second_line_start, (Point3{2, 2, 0}));
             EXPECT_EQ(d.base().definition_point, (Point3{5, 6, 0}));
         }},
        {"linear angles and common data",
         {{1, "<>"},
          {2, "*D1"},
          {3, "ISO-25"},
          {8, "DIMS"},
          {50, "180"},
          {52, "90"},
          {53, "45"},
          {42, "12.5"},
          {41, "3"},
          {44, "1.5"},
          {71, "12"},
          {72, "2"},
          {12, "9"},
          {22, "9"},
          {51, "9"},
          {62, "1"},
          {420, "255"},
          {0, "LINE"}},
         [](const Dimension& d) {
             const auto& l = std::get<LinearDimension>(*d.kind);
             // The file holds degrees and the model radians: 180 becomes PI, 90 becomes PI / 2.
             // The comparison allows for rounding in the conversion.
             EXPECT_NEAR(l.rotation, PI, 1e-15);
             EXPECT_NEAR(l.extension_line_rotation, PI / 2, 1e-15);
             const DimensionBase& b = d.base();
             EXPECT_NEAR(b.text_rotation, PI / 4, 1e-15);
             EXPECT_EQ(b.text, "<>");
             EXPECT_EQ(b.block_name, "*D1");
             EXPECT_EQ(b.dimension_style, "ISO-25");
             EXPECT_EQ(b.common.layer, "DIMS");
             EXPECT_EQ(b.measurement, 12.5);
             // The factor comes from 44; the 41 in the same script, with value 3, must not end up
             // here.
             EXPECT_EQ(b.line_spacing_factor, 1.5);
             // 71 was 12, which is outside the accepted range, so the default 5 is used.
             EXPECT_EQ(b.attachment, 5);
             EXPECT_EQ(b.line_spacing_style, 2);
             // 420 holds 255, which is 0x0000FF and so pure blue. It takes precedence over the
             // index colour from 62.
             EXPECT_EQ(b.common.color, EntityColor::rgb(0, 0, 255));
         },
         "0 LINE"},
        {"definition point needs x and y",
         {{10, "1"}, {11, "1"}, {21, "2"}},
         [](const Dimension& d) {
             // The 10 has no 20, so its X of 1 is discarded and the point stays at the origin. The
             // pair 11 and 21 is complete and needs no Z.
             EXPECT_EQ(d.base().definition_point, (Point3{0, 0, 0}));
             EXPECT_EQ(d.base().text_midpoint, (Point3{1, 2, 0}));
         }},
    };
    run_cases(cases, dxf_read_entity_dimension);
}

// Unlike DIMENSION, the kind here comes from the entity name, and a repeated code is told apart by
// the subclass marker in force when it is read.
TEST(DxfDimensionReader, ArcDimensionGatesCodesBySubclass) {
    std::vector<ReaderCase<Dimension>> cases = {
        {"arc values under their subclass",
         {{40, "9"},
          {100, "AcDbDimension"},
          {40, "8"},
          {71, "3"},
          {42, "2.5"},
          {100, "AcDbArcDimension"},
          {40, "4.5"},
          {41, "1.25"},
          {70, "1"},
          {71, "1"},
          {16, "1"},
          {26, "2"},
          {17, "3"},
          {27, "4"}},
         [](const Dimension& d) {
             const auto& a = std::get<ArcDimension>(*d.kind);
             // Three 40 pairs are given, and the one under AcDbArcDimension counts. The 9 before
             // any marker and the 8 under AcDbDimension are not arc values.
             EXPECT_EQ(a.arc_start_parameter, 4.5);
             EXPECT_EQ(a.arc_end_parameter, 1.25);
             EXPECT_TRUE(a.is_partial && a.has_leader);
             EXPECT_EQ(a.leader_point_2, (Point3{3, 4, 0}));
             // 71 is the attachment under AcDbDimension but a flag under the arc subclass, so the
             // later 1 must not replace this 3.
             EXPECT_EQ(d.base().attachment, 3);
             EXPECT_EQ(d.base().measurement, 2.5);
             // The type is fixed at 8 for this entity; the 70 read under the arc subclass is a
             // flag and does not change it.
             EXPECT_EQ(d.base().dimension_type, 8);
         }},
        {"attachment out of range",
         {{100, "AcDbDimension"}, {71, "12"}},
         [](const Dimension& d) { EXPECT_EQ(d.base().attachment, 5); }},
        {"lone 230 sets z alone",
         {{230, "-1"}},
         [](const Dimension& d) {
             // Each component is set on its own here, over a default of (0, 0, 1). The leader
             // reader treats a lone 230 differently and ignores it.
             EXPECT_EQ(d.base().normal, (Vector3{0, 0, -1}));
         }},
        {"colour and line weight",
         {{62, "3"}, {370, "25"}},
         [](const Dimension& d) {
             EXPECT_EQ(d.base().common.color, EntityColor::index(3));
             EXPECT_EQ(d.base().common.line_weight.value, 25);
         }},
        {"a true colour wins over a later 62",
         {{420, "255"}, {62, "3"}},
         [](const Dimension& d) { EXPECT_EQ(d.base().common.color, EntityColor::rgb(0, 0, 255)); }},
        {"another marker closes the dimension subclass",
         {{100, "AcDbDimension"}, {42, "2.5"}, {1, "T"}, {100, "AcDbOther"}, {42, "7"}, {1, "U"}, {72, "2"}},
         [](const Dimension& d) {
             // After AcDbOther the 7, "U" and 2 are ignored, so the first two fields keep their
             // earlier values and the spacing style keeps its default 1.
             EXPECT_EQ(d.base().measurement, 2.5);
             EXPECT_EQ(d.base().text, "T");
             EXPECT_EQ(d.base().line_spacing_style, 1);
         }},
    };
    // The name is passed in lower case on purpose: it must select the arc kind just as the
    // upper-case form would.
    run_cases(cases, [](DxfPairReader& r) { return dxf_read_entity_arc_dimension(r, "arc_dimension"); });
    std::vector<ReaderCase<Dimension>> large = {
        {"large radial points",
         {{10, "1"},
          {20, "1"},
          {13, "2"},
          {23, "2"},
          {14, "3"},
          {24, "3"},
          {15, "4"},
          {25, "4"},
          {100, "AcDbRadialDimensionLarge"},
          {40, "0.75"}},
         [](const Dimension& d) {
             const auto& r = std::get<LargeRadialDimension>(*d.kind);
             // The points are given before any marker and still count, while 40 follows its
             // subclass. Codes 10, 13, 14 and 15 map to the four points in the order checked here.
             EXPECT_EQ(r.center, (Point3{1, 1, 0}));
             EXPECT_EQ(r.override_center, (Point3{2, 2, 0}));
             EXPECT_EQ(r.jog_point, (Point3{3, 3, 0}));
             EXPECT_EQ(r.chord_point, (Point3{4, 4, 0}));
             // Stored as given, with no conversion from degrees, unlike the angles of a linear
             // dimension.
             EXPECT_EQ(r.jog_angle, 0.75);
             EXPECT_EQ(d.base().dimension_type, 9);
         }},
    };
    run_cases(large,
              [](DxfPairReader& r) { return dxf_read_entity_arc_dimension(r, "LARGE_RADIAL_DIMENSION"); });
}

// Covers three habits of the leader reader: vertices are stored when the next 10 or the closing
// pair arrives, flags fall back when out of range, and vectors need both X and Y before they
// replace a default.
TEST(DxfLeaderReader, VerticesVectorsAndFlags) {
    std::vector<ReaderCase<Leader>> cases = {
        {"vertices close at each 10",
         {{76, "5"},
          {10, "0"},
          {20, "0"},
          {10, "10"},
          {20, "0"},
          {30, "5"},
          {10, "7"},
          {30, "1"},
          {10, "10"},
          {20, "10"},
          {0, "LINE"}},
         [](const Leader& l) {
             // The third 10 starts a vertex that gets a Z but no Y, so it is dropped when the
             // fourth 10 arrives. Its Z of 1 must not carry over: the last vertex has Z 0. The 5
             // in code 76 does not have to match the three vertices kept.
             EXPECT_EQ(l.vertices, (std::vector<Point3>{{0, 0, 0}, {10, 0, 5}, {10, 10, 0}}));
         },
         "0 LINE"},
        {"flags",
         {{71, "0"}, {72, "2"}, {73, "7"}, {74, "1"}, {75, "1"}, {3, "ISO"}, {40, "3.5"}, {41, "12"}},
         [](const Leader& l) {
             EXPECT_FALSE(l.has_arrowhead);
             // 72 is 2 here and gives no spline; the next case shows that 1 does.
             EXPECT_FALSE(l.is_spline);
             // 7 is outside the range of 73 and becomes 3. The negative value in the next case
             // must end the same way and not wrap around to a large number.
             EXPECT_EQ(l.value_73, 3);
             EXPECT_TRUE(l.hookline_direction);
             EXPECT_EQ(l.value_75, 1);
             EXPECT_EQ(l.dimension_style, "ISO");
             EXPECT_EQ(l.text_height, 3.5);
         }},
        {"negative creation kind",
         {{73, "-1"}, {72, "1"}},
         [](const Leader& l) {
             EXPECT_EQ(l.value_73, 3);
             EXPECT_TRUE(l.is_spline);
             // No 71 was given, so the arrowhead is on by default.
             EXPECT_TRUE(l.has_arrowhead);
         }},
        {"annotation handle with a sign",
         {{340, "+1A"}},
         [](const Leader& l) { EXPECT_EQ(l.annotation_handle, 0x1Au); }},
        {"bad annotation handles",
         {{340, "1A"}, {340, "-1B"}, {340, "1G"}},
         [](const Leader& l) { EXPECT_EQ(l.annotation_handle, 0x1Au); }},
        {"vectors by their own axes",
         {{230, "-1"}, {211, "0"}, {221, "1"}, {213, "0"}, {223, "-0.09"}, {233, "0"}, {212, "1"}},
         [](const Leader& l) {
             // Z alone leaves the default normal, so the -1 has no effect. 211 with 221 is enough
             // for a direction, and 212 by itself leaves the block offset at the origin.
             EXPECT_EQ(l.normal, (Vector3{0, 0, 1}));
             EXPECT_EQ(l.horizontal_direction, (Vector3{0, 1, 0}));
             EXPECT_EQ(l.annotation_offset, (Point3{0, -0.09, 0}));
             EXPECT_EQ(l.block_offset, (Point3{0, 0, 0}));
         }},
    };
    run_cases(cases, dxf_read_entity_leader);
}

// Each entity has a case that leaves some codes out, so the defaults are checked along with the
// values read.
TEST(DxfShapeToleranceReaders, Fields) {
    std::vector<ReaderCase<Shape>> shapes = {
        {"box",
         {{2, "BOX"}, {10, "1"}, {20, "1"}, {40, "2.5"}, {50, "45"}, {370, "18"}},
         [](const Shape& s) {
             EXPECT_EQ(s.name, "BOX");
             EXPECT_EQ(s.insertion, (Point3{1, 1, 0}));
             EXPECT_EQ(s.size, 2.5);
             // 45 degrees in the file becomes PI / 4.
             EXPECT_NEAR(s.rotation, PI / 4, 1e-15);
             // No pair gives the width factor, and it must default to 1, not 0, or the shape would
             // collapse.
             EXPECT_EQ(s.x_scale, 1.0);
             EXPECT_EQ(s.normal, (Vector3{0, 0, 1}));
             EXPECT_EQ(s.common.line_weight.value, 18);
         }},
    };
    run_cases(shapes, dxf_read_entity_shape);
    std::vector<ReaderCase<Tolerance>> tolerances = {
        {"text and point",
         {{1, "A"}, {1, "{\\Fgdt;j}"}, {10, "1"}, {20, "2"}, {11, "0"}},
         [](const Tolerance& t) {
             // A second 1 replaces the first text instead of extending it. The doubled backslash
             // is C++ escaping; the value holds one.
             EXPECT_EQ(t.text, "{\\Fgdt;j}");
             // The lone 11 of 0 is ignored. Taking it would leave a direction of length zero in
             // place of the default X axis.
             EXPECT_EQ(t.x_direction, (Vector3{1, 0, 0}));
             EXPECT_EQ(t.dimension_style, "Standard");
             EXPECT_EQ(t.insertion, (Point3{1, 2, 0}));
         }},
        {"direction and normal",
         {{11, "0"}, {21, "1"}, {210, "0"}, {220, "0"}, {230, "-1"}},
         [](const Tolerance& t) {
             // With both 11 and 21 present the direction is replaced, even though X is 0; what
             // matters is that the pair was given, not its value.
             EXPECT_EQ(t.x_direction, (Vector3{0, 1, 0}));
             EXPECT_EQ(t.normal, (Vector3{0, 0, -1}));
         }},
    };
    run_cases(tolerances, dxf_read_entity_tolerance);
}

}  // namespace
}  // namespace cad
