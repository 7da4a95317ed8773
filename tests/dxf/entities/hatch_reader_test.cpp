// HATCH and MPOLYGON: boundary paths and their edges, pattern lines, seed points, gradients, the
// faults that drop one hatch, and hostile counts.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/dxf/entities/block_reader.h"
#include "core/dxf/entities/entities_section.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/dxf/entities/hatch_edges.h"
#include "core/dxf/entities/hatch_reader.h"
#include "tests/dxf/entities/entity_test_support.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::Pairs;
using test_values::PI;

// Laid out like test::ReaderCase with one more field, the mpolygon flag, which has to reach the
// reader row by row; run_cases hands its reader nothing but the pair source.
struct HatchCase {
    const char* name;
    // What follows the "0 HATCH" pair. The hatch reader is called with that pair already consumed,
    // so a script must not start with it.
    Pairs pairs;
    std::function<void(const Hatch&)> check;
    // The pair the reader must leave unread, written as next_pair_text prints it, for example "0
    // LINE". The default "end" says that the whole script was consumed.
    std::string next = "end";
    // Last in the struct, so a row that sets it must also spell out next, as the MPOLYGON row does
    // with "end" and true.
    bool mpolygon = false;
};

// Runs each row in each write format. A failed read returns from this function and skips the
// remaining rows, whereas a failed ASSERT within a check leaves only that check, and the test of
// the leftover pair still runs.
void run_hatch_cases(const std::vector<HatchCase>& cases) {
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + test::dxf_write_format_name(format));
            // Each row gets a new source, so pairs left over from one row cannot leak into the
            // next.
            auto source = test::dxf_source_after_marker(c.pairs, format);
            auto result = dxf_read_entity_hatch(*source, c.mpolygon);
            ASSERT_TRUE(result) << display_read_error(result.error());
            c.check(*result);
            // Looks at the stream after the read: a reader that takes one pair too many or too few
            // can still build the right hatch, and only this line would show it.
            EXPECT_EQ(test::next_pair_text(*source), c.next);
        }
    }
}

// A wrong index or edge type throws, from at() or from std::get, so a bad result fails the test
// instead of reading out of bounds. The reference points into h and must not outlive it.
template <class T>
const T& edge_at(const Hatch& h, std::size_t path, std::size_t edge) {
    return std::get<T>(h.boundary_paths.at(path).edges.at(edge));
}

// A 92 opens a path, and its value decides how the next codes are read. After 92 with 2, a 72 says
// whether vertices carry bulges and 93 counts the vertices; after 92 with 1, a 72 starts an edge
// and gives its kind.
TEST(DxfHatchReader, BoundaryPaths) {
    // Bulges on (72 is 1), closed (73 is 1), three vertices (93 is 3), then three groups of 10, 20
    // and 42.
    const Pairs bulged_triangle = {{92, "2"}, {72, "1"},   {73, "1"}, {93, "3"}, {10, "0"},
                                   {20, "0"}, {42, "0.5"}, {10, "4"}, {20, "0"}, {42, "0"},
                                   {10, "4"}, {20, "3"},   {42, "-1"}};
    std::vector<HatchCase> cases = {
        {"polyline path with bulges", bulged_triangle,
         [](const Hatch& h) {
             ASSERT_EQ(h.boundary_paths.size(), 1u);
             EXPECT_EQ(h.boundary_paths[0].flags, 2u);
             // A polyline path is stored as one edge that holds all its vertices, so it is found
             // at edge 0.
             const auto& p = edge_at<HatchPolylineEdge>(h, 0, 0);
             EXPECT_TRUE(p.closed);
             ASSERT_EQ(p.vertices.size(), 3u);
             EXPECT_EQ(p.vertices[0].bulge, 0.5);
             EXPECT_EQ(p.vertices[2], (HatchPolylineVertex{4, 3, -1}));
         }},
        {"polyline path without bulges leaves a 42 to the top level",
         {{92, "2"}, {72, "0"}, {93, "1"}, {10, "1"}, {20, "2"}, {42, "0.5"}, {0, "LINE"}},
         [](const Hatch& h) {
             // With 72 at 0 a vertex is just 10 and 20. The 42 is then no bulge, the vertex keeps
             // 0, and the read goes on to stop at the next entity. Without a 73 the path stays
             // open.
             const auto& p = edge_at<HatchPolylineEdge>(h, 0, 0);
             EXPECT_FALSE(p.closed);
             ASSERT_EQ(p.vertices.size(), 1u);
             EXPECT_EQ(p.vertices[0], (HatchPolylineVertex{1, 2, 0}));
         },
         "0 LINE"},
        {"bulge pair other than 42 is handed back",
         {{92, "2"}, {72, "1"}, {93, "1"}, {10, "1"}, {20, "2"}, {70, "0"}},
         [](const Hatch& h) {
             // Bulges are announced, but a 70 comes where the 42 could be. It must go back to the
             // top level, where its 0 turns solid_fill off; if it were swallowed, solid_fill would
             // keep its default of true.
             EXPECT_EQ(edge_at<HatchPolylineEdge>(h, 0, 0).vertices[0].bulge, 0.0);
             EXPECT_FALSE(h.solid_fill);
         }},
        {"edge path ends at the next 92 with its handles",
         {{92, "1"},
          {93, "2"},
          {72, "1"},
          {10, "0"},
          {20, "0"},
          {11, "5"},
          {21, "5"},
          {72, "2"},
          {10, "1"},
          {97, "1"},
          {330, "2A"},
          {92, "1"},
          {72, "1"}},
         [](const Hatch& h) {
             // The first 92 collects a line, an arc and the handle 2A. The second 92 closes that
             // path and opens another, which must start without handles.
             ASSERT_EQ(h.boundary_paths.size(), 2u);
             EXPECT_EQ(h.boundary_paths[0].edges.size(), 2u);
             EXPECT_EQ(h.boundary_paths[0].boundary_handles, std::vector<Handle>{0x2A});
             EXPECT_EQ(edge_at<HatchLineEdge>(h, 0, 0).end, (Point2{5, 5}));
             // The arc has only its 10 before the 97 cuts it short, so the y of the centre stays
             // 0.
             EXPECT_EQ(edge_at<HatchArcEdge>(h, 0, 1).center, (Point2{1, 0}));
             EXPECT_TRUE(h.boundary_paths[1].boundary_handles.empty());
         }},
        {"empty path is dropped with its handles",
         {{92, "1"}, {97, "1"}, {330, "2B"}, {92, "1"}, {72, "1"}},
         [](const Hatch& h) {
             // The first path has a handle but no edge when the second 92 arrives, so it is left
             // out. Its handle 2B must go with it and not move on to the path that remains.
             ASSERT_EQ(h.boundary_paths.size(), 1u);
             EXPECT_EQ(h.boundary_paths[0].edges.size(), 1u);
             EXPECT_TRUE(h.boundary_paths[0].boundary_handles.empty());
         }},
        {"edges before the first 92 join the first path",
         {{72, "1"}, {10, "1"}, {92, "1"}, {72, "1"}, {10, "2"}},
         [](const Hatch& h) {
             // An edge read before any 92 is kept until a path exists. The first 92 must not close
             // a path of its own, so both lines end up in path 0.
             ASSERT_EQ(h.boundary_paths.size(), 1u);
             EXPECT_EQ(h.boundary_paths[0].edges.size(), 2u);
         }},
        {"edges without any 92 make no path",
         {{72, "1"}},
         [](const Hatch& h) { EXPECT_TRUE(h.boundary_paths.empty()); }},
        {"unknown edge kind is ignored",
         {{92, "1"}, {72, "5"}, {10, "7"}, {20, "8"}, {30, "9"}},
         [](const Hatch& h) {
             // Kind 5 makes no edge, so the path stays empty and is dropped. Its 10, 20 and 30
             // fall through to the top level, where the 30 must not become the elevation because a
             // 92 has already been seen.
             EXPECT_TRUE(h.boundary_paths.empty());
             EXPECT_EQ(h.elevation, 0.0);
         }},
    };
    run_hatch_cases(cases);
}

TEST(DxfHatchReader, Edges) {
    // Puts the 92 in front, because edges without one make no path and edge_at(h, 0, 0) would
    // throw.
    auto one_edge = [](Pairs edge) {
        Pairs pairs = {{92, "1"}};
        pairs.insert(pairs.end(), edge.begin(), edge.end());
        return pairs;
    };
    std::vector<HatchCase> cases = {
        {"line in any order", one_edge({{72, "1"}, {11, "5"}, {21, "5"}, {10, "1"}, {20, "2"}}),
         [](const Hatch& h) {
             // The end point comes first in the script, so fields must be filled by group code and
             // not by position.
             EXPECT_EQ(edge_at<HatchLineEdge>(h, 0, 0), (HatchLineEdge{{1, 2}, {5, 5}}));
         }},
        {"line cut short by the next edge", one_edge({{72, "1"}, {10, "1"}, {20, "2"}, {72, "1"}, {10, "3"}}),
         [](const Hatch& h) {
             // The second 72 comes after two of the line's four pairs. It has to start the next
             // edge rather than be lost, and the end point that was never given stays at 0, 0.
             ASSERT_EQ(h.boundary_paths[0].edges.size(), 2u);
             EXPECT_EQ(edge_at<HatchLineEdge>(h, 0, 0), (HatchLineEdge{{1, 2}, {0, 0}}));
         }},
        {"line takes four pairs at most",
         one_edge({{72, "1"}, {10, "1"}, {10, "2"}, {10, "3"}, {10, "4"}, {10, "5"}, {20, "6"}, {30, "7"}}),
         [](const Hatch& h) {
             // The four pairs are the first four 10s, and the last of them wins, giving x = 4. The
             // fifth 10 and the 20 are no longer the edge's; had they been taken, the start would
             // be (5, 6).
             EXPECT_EQ(edge_at<HatchLineEdge>(h, 0, 0).start, (Point2{4, 0}));
             EXPECT_EQ(h.elevation, 0.0);
         }},
        {"arc, clockwise",
         one_edge({{72, "2"}, {10, "0"}, {20, "0"}, {40, "2"}, {50, "0"}, {51, "90"}, {73, "0"}}),
         [](const Hatch& h) {
             const auto& a = edge_at<HatchArcEdge>(h, 0, 0);
             EXPECT_EQ(a.radius, 2.0);
             // Angles are degrees in the script and radians in the model: 90 becomes PI / 2.
             EXPECT_NEAR(a.end_angle, PI / 2, 1e-15);
             EXPECT_FALSE(a.counter_clockwise);
         }},
        {"arc without 73 turns counter-clockwise", one_edge({{72, "2"}, {40, "1"}}),
         [](const Hatch& h) { EXPECT_TRUE(edge_at<HatchArcEdge>(h, 0, 0).counter_clockwise); }},
        {"ellipse defaults", one_edge({{72, "3"}, {10, "1"}, {20, "1"}, {50, "0"}}),
         [](const Hatch& h) {
             // Left-out values are not zero here: the axis is (1, 0), the ratio is 1 and the end
             // angle is a full turn, so a sparse ellipse is still a whole one.
             const auto& e = edge_at<HatchEllipseEdge>(h, 0, 0);
             EXPECT_EQ(e.major_axis, (Point2{1, 0}));
             EXPECT_EQ(e.ratio, 1.0);
             EXPECT_NEAR(e.end_angle, 2 * PI, 1e-15);
         }},
        {"ellipse full turn", one_edge({{72, "3"}, {11, "3"}, {21, "0"}, {40, "0.5"}, {51, "360"}}),
         [](const Hatch& h) {
             const auto& e = edge_at<HatchEllipseEdge>(h, 0, 0);
             EXPECT_EQ(e.ratio, 0.5);
             // 360 degrees must stay 2 * PI. Wrapped to 0, the full ellipse would shrink to
             // nothing.
             EXPECT_NEAR(e.end_angle, 2 * PI, 1e-12);
         }},
        {"spline with weights, fit data and tangents",
         one_edge({{72, "4"}, {94, "3"}, {73, "1"}, {74, "0"}, {95, "8"}, {96, "4"},   {40, "0"},
                   {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},   {40, "1"},
                   {10, "0"}, {20, "0"}, {42, "1"}, {10, "1"}, {20, "1"}, {42, "0.5"}, {10, "2"},
                   {20, "1"}, {10, "3"}, {20, "0"}, {97, "2"}, {11, "0"}, {21, "0"},   {11, "3"},
                   {21, "0"}, {12, "1"}, {22, "0"}, {13, "0"}, {23, "1"}, {0, "LINE"}}),
         [](const Hatch& h) {
             // The order matters: five header pairs (94, 73, 74, 95, 96), then the 8 knots and 4
             // control points they announce, then 97 with 2 fit points, then the tangents in 12/22
             // and 13/23.
             const auto& s = edge_at<HatchSplineEdge>(h, 0, 0);
             EXPECT_EQ(s.degree, 3u);
             EXPECT_TRUE(s.rational);
             EXPECT_FALSE(s.periodic);
             EXPECT_EQ(s.knots.size(), 8u);
             ASSERT_EQ(s.control_points.size(), 4u);
             // The 42 is optional for each point, even in a rational spline. The first two points
             // have one, and the last two fall back to a weight of 1.
             EXPECT_EQ(s.control_points[1].weight, 0.5);
             EXPECT_EQ(s.control_points[2].weight, 1.0);
             ASSERT_EQ(s.fit_points.size(), 2u);
             EXPECT_EQ(s.fit_points[1], (Point2{3, 0}));
             EXPECT_EQ(s.start_tangent, (Point2{1, 0}));
             EXPECT_EQ(s.end_tangent, (Point2{0, 1}));
         },
         "0 LINE"},
        {"surplus control points go back to the top level",
         one_edge({{72, "4"}, {95, "0"}, {96, "1"}, {10, "1"}, {20, "2"}, {10, "9"}, {20, "9"}, {30, "9"}}),
         [](const Hatch& h) {
             // The count in 96 is a firm limit: one point is read, and the second 10 is left for
             // the top level instead of becoming another control point.
             const auto& s = edge_at<HatchSplineEdge>(h, 0, 0);
             ASSERT_EQ(s.control_points.size(), 1u);
             EXPECT_TRUE(s.fit_points.empty());
             EXPECT_EQ(h.elevation, 0.0);  // after the first 92 the surplus point is not the elevation
         }},
        {"five header pairs read no counts",
         one_edge({{72, "4"}, {73, "1"}, {73, "1"}, {73, "1"}, {73, "1"}, {73, "1"}, {97, "0"}}),
         [](const Hatch& h) {
             // The repeated 73 pairs fill the header, so no 95 or 96 is seen and both counts stay
             // 0. No knot or control point is then demanded, and the 97 with 0 adds nothing.
             const auto& s = edge_at<HatchSplineEdge>(h, 0, 0);
             EXPECT_TRUE(s.knots.empty() && s.control_points.empty() && s.fit_points.empty());
         }},
    };
    run_hatch_cases(cases);
}

TEST(DxfHatchReader, FillPatternSeedsAndGradient) {
    std::vector<HatchCase> cases = {
        {"defaults",
         {},
         [](const Hatch& h) {
             // An empty script is a valid hatch, not an error. Comparing the whole value means
             // that any field the reader sets without being told to will show up here.
             EXPECT_EQ(h, default_hatch());
             EXPECT_TRUE(h.solid_fill);
         }},
        {"pattern fields",
         {{2, "ANSI31"},
          {70, "0"},
          {71, "1"},
          {75, "2"},
          {76, "5"},
          {77, "1"},
          {52, "90"},
          {41, "2.5"},
          {47, "0.1"}},
         [](const Hatch& h) {
             EXPECT_EQ(h.pattern_name, "ANSI31");
             EXPECT_FALSE(h.solid_fill);
             EXPECT_TRUE(h.associative && h.pattern_double);
             EXPECT_EQ(h.hatch_style, 2);
             // The script gives 5 and the model gets 1, so a pattern type outside those the reader
             // takes falls back to 1 instead of being stored as it is.
             EXPECT_EQ(h.pattern_type, 1);
             EXPECT_NEAR(h.pattern_angle, PI / 2, 1e-15);
             EXPECT_EQ(h.pattern_scale, 2.5);
             EXPECT_EQ(h.details->pixel_size, 0.1);
         }},
        {"pattern line with dashes",
         {{78, "1"},
          {53, "45"},
          {43, "0"},
          {44, "0"},
          {45, "0"},
          {46, "1"},
          {79, "2"},
          {49, "0.5"},
          {49, "-0.25"}},
         [](const Hatch& h) {
             ASSERT_EQ(h.pattern_lines.size(), 1u);
             EXPECT_NEAR(h.pattern_lines[0].angle, PI / 4, 1e-15);
             EXPECT_EQ(h.pattern_lines[0].offset, (Point2{0, 1}));
             // The 79 announces two 49 pairs, and the sign of each length must survive: the second
             // stays -0.25.
             EXPECT_EQ(h.pattern_lines[0].dash_lengths, (std::vector<double>{0.5, -0.25}));
         }},
        {"short dash list hands the next pair back",
         {{78, "2"}, {53, "0"}, {79, "3"}, {49, "1"}, {53, "90"}, {79, "0"}, {98, "0"}},
         [](const Hatch& h) {
             // The 79 asks for three dashes, but a 53 follows the first. That is no fault, unlike
             // a short list of seeds or handles: the dash list ends, and the 53 begins the second
             // line, which would otherwise lose its angle.
             ASSERT_EQ(h.pattern_lines.size(), 2u);
             EXPECT_EQ(h.pattern_lines[0].dash_lengths.size(), 1u);
             EXPECT_NEAR(h.pattern_lines[1].angle, PI / 2, 1e-15);
         }},
        {"a non-pattern pair ends the lines at once",
         {{78, "32767"}, {2, "NAME"}, {53, "1"}},
         [](const Hatch& h) {
             // The count in 78 is only an upper limit. The 2 belongs to no pattern line, so it
             // ends the lines and is read as the name, and the later 53 does not start a line
             // again.
             EXPECT_TRUE(h.pattern_lines.empty());
             EXPECT_EQ(h.pattern_name, "NAME");
         }},
        {"seed points and elevation",
         {{10, "0"}, {20, "0"}, {30, "5"}, {98, "2"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}},
         [](const Hatch& h) {
             // The same codes change meaning at the 98. Before it, 10, 20 and 30 give the
             // elevation point, of which the 30 is kept; after it, each 10 and 20 is a seed. The
             // row after this one shows that a 30 with no point before it is not taken.
             EXPECT_EQ(h.elevation, 5.0);
             EXPECT_EQ(h.seed_points, (std::vector<Point2>{{1, 2}, {3, 4}}));
         }},
        {"lone 30 leaves the elevation", {{30, "5"}}, [](const Hatch& h) { EXPECT_EQ(h.elevation, 0.0); }},
        {"two-stop gradient",
         {{450, "1"},
          {451, "0"},
          {452, "0"},
          {453, "2"},
          {460, "0.5"},
          {461, "0.25"},
          {462, "1"},
          {463, "0"},
          {63, "5"},
          {421, "16711680"},
          {463, "1"},
          {421, "255"},
          {470, "LINEAR"},
          {8, "FILL"}},
         [](const Hatch& h) {
             EXPECT_TRUE(h.gradient);
             EXPECT_EQ(h.gradient_angle, 0.5);
             EXPECT_EQ(h.details->gradient_shift, 0.25);
             ASSERT_EQ(h.details->gradient_colors.size(), 2u);
             // A 463 opens each stop. The first has both 63 and 421, and the true colour wins:
             // 16711680 is 255 * 65536, which is pure red. The second has only 421 with 255, pure
             // blue.
             EXPECT_EQ(h.details->gradient_colors[0].color, EntityColor::rgb(255, 0, 0));
             EXPECT_EQ(h.details->gradient_colors[1].value, 1.0);
             EXPECT_EQ(h.details->gradient_colors[1].color, EntityColor::rgb(0, 0, 255));
             EXPECT_EQ(h.details->gradient_name, "LINEAR");
             // The layer comes after the gradient codes, which shows that reading a gradient does
             // not end the ordinary fields.
             EXPECT_EQ(h.common.layer, "FILL");
         }},
        {"true colour wins over 62 in either order",
         {{420, "255"}, {62, "1"}, {210, "0"}, {220, "0"}, {230, "-1"}},
         [](const Hatch& h) {
             // The 62 comes after the 420 here and still must not replace it, so the reader cannot
             // simply let the last colour win.
             EXPECT_EQ(h.common.color, EntityColor::rgb(0, 0, 255));
             EXPECT_EQ(h.normal, (Vector3{0, 0, -1}));
         }},
        {"index colour",
         {{62, "1"}, {370, "35"}},
         [](const Hatch& h) {
             EXPECT_EQ(h.common.color, EntityColor::index(1));
             EXPECT_EQ(h.common.line_weight.value, 35);
         }},
        {"MPOLYGON values under its subclass",
         {{62, "2"}, {100, "AcDbMPolygon"}, {62, "3"}, {11, "0"}, {21, "1"}, {99, "4"}},
         [](const Hatch& h) {
             // The 100 pair splits the script. The 62 before it is the entity's colour, 2, while
             // the 62 after it is the MPOLYGON's own, 3, and 11/21 and 99 are read only from there
             // on.
             EXPECT_TRUE(h.mpolygon);
             EXPECT_EQ(h.common.color, EntityColor::index(2));
             EXPECT_EQ(h.details->mpolygon_color, EntityColor::index(3));
             EXPECT_EQ(h.details->mpolygon_vector, (Point2{0, 1}));
             EXPECT_EQ(h.details->mpolygon_count, 4);
         },
         "end",
         true},
        {"MPOLYGON codes in a HATCH are not taken",
         {{100, "AcDbMPolygon"}, {62, "3"}, {11, "0"}, {21, "1"}, {99, "4"}},
         [](const Hatch& h) {
             // Nearly the same pairs with the flag off. The subclass marker changes nothing, so
             // the 62 is the entity's colour, and the vector and count keep their defaults of (1,
             // 0) and 0.
             EXPECT_EQ(h.common.color, EntityColor::index(3));
             EXPECT_EQ(h.details->mpolygon_vector, (Point2{1, 0}));
             EXPECT_EQ(h.details->mpolygon_count, 0);
         }},
    };
    run_hatch_cases(cases);
}

// Pins down three things per fault: that it is a record fault, its exact text, and where the
// stream stands afterwards.
TEST(DxfHatchReader, FaultsNameTheBrokenSequence) {
    struct Case {
        const char* name;
        Pairs pairs;
        std::string error;
        // Has no default, since it differs by kind of fault. A pair with the wrong code is left
        // unread ("5 2A"), while a pair with the right code and a bad value has been consumed, so
        // what follows it is next.
        std::string next;
    };
    // In the row cut by the end, the first seed (1, 2) is complete and the second is due, so the
    // message names group 10 and not 20.
    const Case cases[] = {
        {"handle group", {{97, "1"}, {5, "2A"}}, "Parse error: HATCH expected group 330, found 5", "5 2A"},
        {"seed points cut by the end",
         {{98, "2"}, {10, "1"}, {20, "2"}},
         "Parse error: Unexpected EOF in HATCH group 10",
         "end"},
        {"vertices",
         {{92, "2"}, {72, "0"}, {93, "2"}, {10, "1"}, {20, "2"}, {42, "0.5"}},
         "Parse error: HATCH expected group 10, found 42",
         "42 0.5"},
        {"vertex count",
         {{92, "2"}, {93, "-1"}},
         "Parse error: Invalid HATCH polyline vertices count: -1",
         "end"},
        {"handle count", {{97, "-3"}}, "Parse error: Invalid HATCH boundary handles count: -3", "end"},
        {"seed count", {{98, "-1"}}, "Parse error: Invalid HATCH seed points count: -1", "end"},
        {"bad handle", {{97, "1"}, {330, "XYZ"}}, "Parse error: Invalid HATCH boundary handle", "end"},
        {"knots short",
         {{72, "4"}, {95, "3"}, {40, "0"}, {40, "0"}, {96, "4"}},
         "Parse error: HATCH expected group 40, found 96",
         "96 4"},
        {"control count",
         {{72, "4"}, {96, "-2"}, {0, "LINE"}},
         "Parse error: Invalid HATCH control points count: -2",
         "0 LINE"},
        {"knot count", {{72, "4"}, {95, "-2"}}, "Parse error: Invalid HATCH knots count: -2", "end"},
        {"fit count", {{72, "4"}, {97, "-1"}}, "Parse error: Invalid HATCH fit points count: -1", "end"},
        {"fit point y",
         {{72, "4"}, {97, "1"}, {11, "1"}, {11, "2.5"}},
         "Parse error: HATCH expected group 21, found 11",
         "11 2.5"},
    };
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + test::dxf_write_format_name(format));
            auto source = test::dxf_source_after_marker(c.pairs, format);
            auto result = dxf_read_entity_hatch(*source, false);
            // Must come first, because error() is meaningful only when the read has failed.
            ASSERT_FALSE(result);
            // This property separates a fault that costs one hatch from one that ends the whole
            // section, as the tests below show.
            EXPECT_TRUE(result.error().is_record_fault());
            EXPECT_EQ(display_read_error(result.error()), c.error);
            EXPECT_EQ(test::next_pair_text(*source), c.next);
        }
    }
}

// A hatch fault drops that hatch alone, with one failure notification, in ENTITIES and in a block.
TEST(DxfHatchReader, FaultDropsOnlyItsHatch) {
    struct Case {
        Pairs body;
        // Serves as the expected notification, as the trace label and, through the word EOF, as
        // the mark of a row that must end its stream.
        std::string message;
    };
    const Case cases[] = {
        {{{97, "1"}, {5, "2A"}}, "Parse error: HATCH expected group 330, found 5"},
        {{{92, "2"}, {93, "-5"}}, "Parse error: Invalid HATCH polyline vertices count: -5"},
        {{{98, "-1"}}, "Parse error: Invalid HATCH seed points count: -1"},
        {{{97, "-1"}}, "Parse error: Invalid HATCH boundary handles count: -1"},
        {{{97, "1"}, {330, "+"}}, "Parse error: Invalid HATCH boundary handle"},
        {{{72, "4"}, {95, "1"}, {10, "0"}}, "Parse error: HATCH expected group 40, found 10"},
        {{{98, "1"}, {10, "0"}}, "Parse error: Unexpected EOF in HATCH group 20"},
    };
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message + " / " + test::dxf_write_format_name(format));
            // Such a row may have nothing appended. With an 8 after its 10, the fault would become
            // a wrong group code instead of an early end.
            const bool at_end = c.message.find("EOF") != std::string::npos;
            // In ENTITIES.
            Pairs pairs = {{0, "LINE"}, {5, "A1"}, {0, "HATCH"}, {5, "A2"}};
            pairs.insert(pairs.end(), c.body.begin(), c.body.end());
            // The 8 still belongs to the broken hatch and must be skipped up to the next 0 pair.
            // The LINE after it proves that reading picks up again at the right place.
            if (!at_end) pairs.insert(pairs.end(), {{8, "STRAY"}, {0, "LINE"}, {5, "A3"}});
            Document document = new_document();
            std::uint64_t counter = 0;
            auto source = test::dxf_source_after_marker(pairs, format);
            ASSERT_TRUE(dxf_read_entities(*source, document, counter, nullptr).has_value());
            // Counts the lines alone: A1 and A3 make 2, and a row cut off at the end has only A1.
            // The dropped hatch adds nothing.
            EXPECT_EQ(counter, at_end ? 1u : 2u);
            EXPECT_EQ(dxf_entity_counts(document).count("HATCH"), 0u);
            ASSERT_EQ(document.notifications.entries.size(), 1u);
            EXPECT_EQ(document.notifications.entries[0].message, c.message);
            EXPECT_EQ(document.notifications.entries[0].kind, NOTIFICATION_FAILURE);
            // In a block.
            Pairs block = {{0, "BLOCK"}, {2, "B"}, {0, "LINE"}, {0, "HATCH"}};
            block.insert(block.end(), c.body.begin(), c.body.end());
            // The LINE shows that the block goes on after the fault, and ENDBLK closes it.
            if (!at_end) block.insert(block.end(), {{0, "LINE"}, {0, "ENDBLK"}});
            Document with_block = new_document();
            auto block_source = test::dxf_source_after_marker(block, format);
            // dxf_read_block is called with the opening pair already consumed, so it is taken
            // here, which also checks that the stream starts where it should.
            ASSERT_EQ(test::next_pair_text(*block_source), "0 BLOCK");
            auto stored = dxf_read_block(*block_source, with_block, nullptr);
            // Only a lower bound, unlike the exact count for ENTITIES. The hatch message must be
            // the first entry, and the check guards the index on the next line.
            ASSERT_EQ(with_block.notifications.entries.size() >= 1, true);
            EXPECT_EQ(with_block.notifications.entries[0].message, c.message);
            // A stream that is cut off never reaches ENDBLK, so nothing is asked of the stored
            // block in that case.
            if (!at_end) {
                ASSERT_TRUE(stored && *stored);
                const BlockRecord* record = block_record_by_name(with_block.block_records, "B");
                ASSERT_NE(record, nullptr);
                // One LINE before the hatch and one after it. A third handle would mean that the
                // broken hatch had left a trace in the block.
                EXPECT_EQ(record->entity_handles.size(), 2u);
            }
        }
    }
}

// A fault of the pair source inside a hatch is not the hatch's own: it keeps its reach and ends the
// section, where a hatch fault would have dropped the hatch alone.
TEST(DxfHatchReader, PairSourceErrorInsideAHatchEndsTheSection) {
    // Written as raw text because a Pairs row gives its code as a number, while here "xx" stands
    // on a line where a group code is due.
    const std::string texts[] = {
        "0\nDXF\n0\nLINE\n0\nHATCH\n97\n1\nxx\n1\n0\nLINE\n",         // inside the strict 330 sequence
        "0\nDXF\n0\nLINE\n0\nHATCH\n72\n4\n95\n1\nxx\n1\n0\nLINE\n",  // inside a spline edge
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Calls the hatch reader on its own first. The three pairs taken by hand put the source
        // just behind "0 HATCH", where that reader expects to begin.
        auto direct = test::dxf_source_text(text);
        ASSERT_EQ(test::next_pair_text(*direct), "0 DXF");
        ASSERT_EQ(test::next_pair_text(*direct), "0 LINE");
        ASSERT_EQ(test::next_pair_text(*direct), "0 HATCH");
        auto hatch = dxf_read_entity_hatch(*direct, false);
        ASSERT_FALSE(hatch);
        // The reader must pass the source's error on as it is. Turned into a record fault, it
        // would let the section carry on with a stream that can no longer be split into pairs.
        EXPECT_FALSE(hatch.error().is_record_fault());

        // The first source has already run into the error, so the section gets its own. Only the
        // marker pair is consumed this time.
        auto source = test::dxf_source_text(text);
        ASSERT_EQ(test::next_pair_text(*source), "0 DXF");
        Document document = new_document();
        std::uint64_t counter = 0;
        EXPECT_FALSE(dxf_read_entities(*source, document, counter, nullptr).has_value());
        // The LINE read before the error stays counted, and the one after "xx" is never reached.
        EXPECT_EQ(counter, 1u);
        // The error goes to the caller as the result, so it must not be reported a second time as
        // a notification.
        EXPECT_TRUE(document.notifications.entries.empty());
    }
}

// Each script announces far more items than it holds. Memory must grow with the pairs actually
// read: space set aside for 2147483647 elements of eight bytes would be about 17 GB.
TEST(DxfHatchReader, HostileCountsStayBounded) {
    // Two rows also give the count once outside its sequence, the 93 ahead of any 92 and the 95
    // ahead of the 72, where it must do no harm either.
    const Pairs cases[] = {
        {{78, "32767"}, {8, "0"}},
        {{93, "2147483647"}, {92, "2"}, {93, "2147483647"}, {10, "1"}, {20, "2"}},
        {{95, "2147483647"}, {72, "4"}, {95, "2147483647"}, {40, "1"}},
        {{72, "4"}, {96, "2147483647"}, {10, "1"}, {20, "1"}},
        {{97, "2147483647"}, {330, "1"}, {330, "2"}},
        {{98, "2147483647"}, {10, "1"}, {20, "2"}},
    };
    for (const Pairs& pairs : cases) {
        Document document = new_document();
        std::uint64_t counter = 0;
        // Goes through the section reader because several of these hatches end in a fault, which
        // there costs the hatch and not the call.
        Pairs stream = {{0, "HATCH"}};
        stream.insert(stream.end(), pairs.begin(), pairs.end());
        // Ends the short list with a pair of another kind, and gives the section something to read
        // once the hatch is done or dropped.
        stream.push_back({0, "LINE"});
        auto source = test::dxf_source_after_marker(stream);
        ASSERT_TRUE(dxf_read_entities(*source, document, counter, nullptr).has_value());
        // The closing LINE is the one entity sure to be counted. Whether the hatch counts too
        // depends on the row: too few seeds are a fault, too few pattern lines are not.
        EXPECT_GE(counter, 1u);
    }
}

}  // namespace
}  // namespace cad
