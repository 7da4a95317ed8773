/*
 * Checks how edge records of an ACIS model become line, arc and spline edges. Each test writes
 * records as text or binary, parses them into an AcisModel and walks it with acis_for_each_edge,
 * which hands edges to a visitor and returns counts of those drawn, without a curve and not read.
 * Pointers such as $7 are zero-based record indexes, so adding or moving a record in a test means
 * renumbering the pointers. The version 4 texts carry no parameters on their edges, while the
 * version 7 ones store a parameter beside each vertex pointer.
 */
#include "core/embedded/acis/acis_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/embedded/acis/acis_body_queries.h"
#include "tests/support/sab_writer.h"

namespace cad {
namespace {

using test::SabWriter;

constexpr double EDGE_PI = 3.141592653589793;

// The two headers select different record layouts. After the version 4 header a record has a
// single $-1 before its own fields; after the version 7 header it has $-1 -1 $-1 there.
constexpr std::string_view EDGE_HEADER_4 =
    "400 0 1 0\n16 Autodesk AutoCAD 19 ASM 223.0.1.1930 NT 0\n1 1e-06 1e-10\n";
constexpr std::string_view EDGE_HEADER_7 = "700 0 1 0\n@4 Test @8 ACIS 7.0 @0 \n1 1e-06 1e-10\n";

// A failed parse is reported but does not end the test: the caller gets an empty model, so its own
// check on the number of edges then fails as well.
AcisModel edge_sat_model(std::string_view header, const std::string& records) {
    const std::string text = std::string(header) + records;
    std::optional<AcisModel> model = acis_parse_data(AcisData{false, text, {}});
    EXPECT_TRUE(model.has_value());
    return model.value_or(AcisModel{});
}

struct ReadEdges {
    std::vector<AcisEdge> edges;
    AcisEdgeCounts counts;
};

// Collects the edges in the order of the walk. The visitor returns true each time because false
// would end the walk early and leave the counts incomplete.
ReadEdges read_edges(const AcisModel& model) {
    ReadEdges out;
    out.counts = acis_for_each_edge(model, [&](const AcisEdge& edge) {
        out.edges.push_back(edge);
        return true;
    });
    return out;
}

void expect_edge_point(const Point3& a, const Point3& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A body of one edge on record 7's curve between the points of records 5 and 6 (a legacy text:
// no entity ids, no parameters on the edge).
std::string legacy_edge_body(const std::string& sense, const std::string& curve, const Point3& a,
                             const Point3& b, const std::string& transform = "") {
    // 17 significant digits bring a double back unchanged, so the vertices lie exactly where the
    // test computed them. Three such numbers take at most 24 characters each, 87 with the fixed
    // text, which fits the buffer.
    auto point = [](const Point3& p) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "point $-1 %.17g %.17g %.17g #\n", p.x, p.y, p.z);
        return std::string(buffer);
    };
    // The record numbers are fixed: body 0, edge 2, vertices 3 and 4, points 5 and 6, curve 7. A
    // transform takes the place of the lump at index 1, so it must be exactly one record ending in
    // a newline, or the later pointers would miss their targets.
    return "body $-1 $-1 $-1 " + std::string(transform.empty() ? "$-1" : "$1") + " #\n" +
           (transform.empty() ? std::string("lump $-1 $-1 $-1 $0 #\n") : transform) +
           "edge $-1 $3 $4 $-1 $7 " + sense + " #\n" + "vertex $-1 $2 $5 #\n" + "vertex $-1 $2 $6 #\n" +
           point(a) + point(b) + curve;
}

TEST(AcisEdges, StraightEdgesRunBetweenTheirVerticesThroughTheBodysTransform) {
    struct Case {
        std::string name;
        std::string transform;
        Point3 start;
        Point3 end;
    };
    // Worked through for the first vertex (1, 2, 3): scale 2 and translation (10, 20, 0) give (12,
    // 24, 6). In the quarter turn x goes to (0, 1, 0) and y to (-1, 0, 0), so the point becomes 1
    // * (0, 1, 0) + 2 * (-1, 0, 0) + (0, 0, 3) = (-2, 1, 3).
    const Case cases[] = {
        {"no transform", "", {1, 2, 3}, {4, 6, 3}},
        // Rows are the images of the axes; then the scale, then the translation.
        {"scaled and moved",
         "transform $-1 1 0 0 0 1 0 0 0 1 10 20 0 2 no_rotate no_reflect no_shear #\n",
         {12, 24, 6},
         {18, 32, 6}},
        {"a quarter turn",
         "transform $-1 0 1 0 -1 0 0 0 0 1 0 0 0 1 rotate no_reflect no_shear #\n",
         {-2, 1, 3},
         {-6, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The curve runs along x from (1, 2, 3) and never reaches (4, 6, 3), so the expected end
        // can come only from the second vertex.
        const ReadEdges read = read_edges(edge_sat_model(
            EDGE_HEADER_4, legacy_edge_body("forward", "straight-curve $-1 1 2 3 1 0 0 I I #\n", {1, 2, 3},
                                            {4, 6, 3}, c.transform)));
        ASSERT_EQ(read.edges.size(), 1u);
        const auto& line = std::get<AcisLineEdge>(read.edges[0]);
        expect_edge_point(line.start, c.start);
        expect_edge_point(line.end, c.end);
        EXPECT_EQ(read.counts.drawn, 1u);
    }
}

TEST(AcisEdges, ArcsTakeThePartTheirVerticesAndSenseGive) {
    // The numbers are the centre, the normal (0, 0, 1), the major axis (2, 0, 0) and the ratio 1.
    // The minor axis follows from them as (0, 2, 0).
    const std::string circle = "ellipse-curve $-1 0 0 0 0 0 1 2 0 0 1 I I #\n";
    struct Case {
        std::string name;
        std::string sense;
        Point3 from;
        Point3 to;
        double start;
        double sweep;
    };
    // An arc is reported in the direction of its ellipse, with a positive sweep. A reversed edge
    // from (2, 0, 0) to (0, 2, 0) therefore starts at its second vertex, at pi / 2, and sweeps the
    // 3 * pi / 2 back round to the first. Across the seam the start is -pi / 2 rather than 3 * pi
    // / 2, so start plus sweep gives pi / 2.
    const Case cases[] = {
        {"a quarter, forward", "forward", {2, 0, 0}, {0, 2, 0}, 0.0, EDGE_PI / 2},
        {"the rest, reversed", "reversed", {2, 0, 0}, {0, 2, 0}, EDGE_PI / 2, 3 * EDGE_PI / 2},
        {"across the seam", "forward", {0, -2, 0}, {0, 2, 0}, -EDGE_PI / 2, EDGE_PI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadEdges read =
            read_edges(edge_sat_model(EDGE_HEADER_4, legacy_edge_body(c.sense, circle, c.from, c.to)));
        ASSERT_EQ(read.edges.size(), 1u);
        const auto& arc = std::get<AcisArcEdge>(read.edges[0]);
        EXPECT_NEAR(arc.start, c.start, 1e-9);
        EXPECT_NEAR(arc.sweep, c.sweep, 1e-9);
        expect_edge_point(arc.centre, {0, 0, 0});
        expect_edge_point(Point3{arc.major.x, arc.major.y, arc.major.z}, {2, 0, 0});
        expect_edge_point(Point3{arc.minor.x, arc.minor.y, arc.minor.z}, {0, 2, 0});
    }
}

TEST(AcisEdges, AnEdgeOfOneVertexIsTheWholeEllipse) {
    // The base of a cone: the ellipse of ratio 0.5 about (0, 0, -1), one vertex at both ends; the
    // apex edge has no curve.
    const std::string records =
        "body $-1 $-1 $-1 $-1 #\n"
        "lump $-1 $-1 $-1 $0 #\n"
        "edge $-1 $3 $3 $-1 $5 forward #\n"
        "vertex $-1 $2 $4 #\n"
        "point $-1 4 0 -1 #\n"
        "ellipse-curve $-1 0 0 -1 0 0 -1 4 0 0 0.5 I I #\n"
        "edge $-1 $7 $7 $-1 $-1 forward #\n"
        "vertex $-1 $6 $8 #\n"
        "point $-1 0 0 3 #\n";
    const ReadEdges read = read_edges(edge_sat_model(EDGE_HEADER_4, records));
    // Two edge records give one edge: the apex edge has a null curve pointer, so it is counted
    // under without_curve and the visitor does not see it.
    ASSERT_EQ(read.edges.size(), 1u);
    const auto& arc = std::get<AcisArcEdge>(read.edges[0]);
    // Start and end are the same vertex, which would also fit a sweep of zero; it has to be read
    // as the full turn.
    EXPECT_DOUBLE_EQ(arc.sweep, 2 * EDGE_PI);
    // The minor axis is ratio × (normal × major): (0, 0, -1) × (4, 0, 0) / 2.
    expect_edge_point(Point3{arc.minor.x, arc.minor.y, arc.minor.z}, {0, -2, 0});
    EXPECT_EQ(read.counts.drawn, 1u);
    EXPECT_EQ(read.counts.without_curve, 1u);
}

// A cubic of four control points in ACIS's form: two distinct knots of multiplicity 3.
constexpr std::string_view EDGE_CUBIC = "nubs 3 open 2 0 3 1 3 0 0 0 1 2 0 2 2 0 3 0 0 ";

TEST(AcisEdges, SplineEdgesTakeTheirParameterRange) {
    // The same cubic built directly, as an independent reference. Its knot vector has each end
    // knot four times, one more than the ACIS form stores, so the reader has to add one at each
    // end.
    const NurbsCurve curve =
        *nurbs_curve_new(3, {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1});
    const Point3 quarter = nurbs_point_at(curve, 0.25);
    const Point3 three_quarters = nurbs_point_at(curve, 0.75);
    const auto text = [](const Point3& p) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%.17g %.17g %.17g", p.x, p.y, p.z);
        return std::string(buffer);
    };
    struct Case {
        std::string name;
        std::string header;
        std::string edge;
        std::string curve_sense;
    };
    // A reversed edge negates the curve's parameters, and a reversed curve negates those of the
    // B-spline. In the second case the two cancel and 0.25 to 0.75 stays as it is. In the third
    // only the edge is reversed, so its -0.75 to -0.25 becomes 0.25 to 0.75, and its vertices are
    // swapped to match.
    const Case cases[] = {
        {"stored range, forward", std::string(EDGE_HEADER_7), "$3 0.25 $4 0.75 $-1 $7 forward @7 unknown",
         "forward"},
        {"stored range, reversed edge on a reversed curve", std::string(EDGE_HEADER_7),
         "$3 0.25 $4 0.75 $-1 $7 reversed @7 unknown", "reversed"},
        {"reversed edge: the curve's range is the negated one", std::string(EDGE_HEADER_7),
         "$4 -0.75 $3 -0.25 $-1 $7 reversed @7 unknown", "forward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string records =
            "body $-1 -1 $-1 $-1 $-1 $-1 #\n"
            "lump $-1 -1 $-1 $-1 $-1 $0 #\n"
            "edge $-1 -1 $-1 " +
            c.edge +
            " #\n"
            "vertex $-1 -1 $-1 $2 $5 #\n"
            "vertex $-1 -1 $-1 $2 $6 #\n"
            "point $-1 -1 $-1 " +
            text(quarter) +
            " #\n"
            "point $-1 -1 $-1 " +
            text(three_quarters) +
            " #\n"
            "intcurve-curve $-1 -1 $-1 " +
            c.curve_sense + " { exactcur full " + std::string(EDGE_CUBIC) + "0 } I I #\n";
        const ReadEdges read = read_edges(edge_sat_model(c.header, records));
        ASSERT_EQ(read.edges.size(), 1u) << read.counts.not_read;
        const auto& spline = std::get<AcisSplineEdge>(read.edges[0]);
        ASSERT_EQ(spline.range_count, 1u);
        // A reversed curve runs against the B-spline: its range [0.25, 0.75] is the B-spline's [-0.75, -0.25]
        // negated, which is the same piece.
        EXPECT_NEAR(spline.ranges[0][0], 0.25, 1e-9);
        EXPECT_NEAR(spline.ranges[0][1], 0.75, 1e-9);
        EXPECT_EQ(spline.curve.control_points.size(), 4u);
        // The range alone would not show wrong control points or knots, so a point of the curve is
        // compared too; at 0.5 both should give (1.5, 1.5, 0).
        expect_edge_point(nurbs_point_at(spline.curve, 0.5), nurbs_point_at(curve, 0.5));
    }
}

TEST(AcisEdges, LegacySplineEdgesTakeTheRangeOfTheirVertices) {
    const NurbsCurve curve =
        *nurbs_curve_new(3, {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1});
    const Point3 a = nurbs_point_at(curve, 0.3);
    const Point3 b = nurbs_point_at(curve, 0.6);
    // The edge runs from b at 0.6 to a at 0.3 and is reversed, so along the curve the range is 0.3
    // to 0.6. This older form also has no word between exactcur and nubs.
    const ReadEdges read =
        read_edges(edge_sat_model(EDGE_HEADER_4, legacy_edge_body("reversed",
                                                                  "intcurve-curve $-1 forward { exactcur " +
                                                                      std::string(EDGE_CUBIC) + "0 } I I #\n",
                                                                  b, a)));
    ASSERT_EQ(read.edges.size(), 1u);
    const auto& spline = std::get<AcisSplineEdge>(read.edges[0]);
    ASSERT_EQ(spline.range_count, 1u);
    // The record holds no parameters, so they have to be found from the vertex points, hence a
    // wider tolerance than for stored ranges.
    EXPECT_NEAR(spline.ranges[0][0], 0.3, 1e-6);
    EXPECT_NEAR(spline.ranges[0][1], 0.6, 1e-6);
}

TEST(AcisEdges, ARationalSplineKeepsItsWeightsAndAReferenceFindsItsDefinition) {
    // A quarter circle as a rational quadratic, written once and referred to by the second curve.
    const std::string quarter = "nurbs 2 open 2 0 2 1 2 1 0 0 1 1 1 0 0.70710678118654757 0 1 0 1 ";
    const std::string records =
        "body $-1 -1 $-1 $-1 $-1 $-1 #\n"
        "lump $-1 -1 $-1 $-1 $-1 $0 #\n"
        "edge $-1 -1 $-1 $-1 0 $-1 1 $-1 $4 forward @7 unknown #\n"
        "edge $-1 -1 $-1 $-1 0 $-1 1 $-1 $5 forward @7 unknown #\n"
        "intcurve-curve $-1 -1 $-1 forward { exactcur full " +
        quarter +
        "0 } I I #\n"
        "intcurve-curve $-1 -1 $-1 forward { ref 0 } I I #\n";
    const ReadEdges read = read_edges(edge_sat_model(EDGE_HEADER_7, records));
    ASSERT_EQ(read.edges.size(), 2u) << read.counts.not_read;
    for (const AcisEdge& edge : read.edges) {
        const auto& spline = std::get<AcisSplineEdge>(edge);
        const Point3 middle = nurbs_point_at(spline.curve, 0.5);
        // With its weights the middle lies on the unit circle, near (0.7071, 0.7071). Without them
        // it would be (0.75, 0.75), at a distance of about 1.06. Both edges must pass, so ref 0
        // has to give the first definition complete with weights.
        EXPECT_NEAR(std::hypot(middle.x, middle.y), 1.0, 1e-12);
        EXPECT_EQ(spline.curve.weights.size(), 3u);
    }
}

TEST(AcisEdges, SabGivesTheEdgesOfTheSameSat) {
    const std::string sat =
        "body $-1 -1 $-1 $-1 $-1 $-1 #\n"
        "lump $-1 -1 $-1 $-1 $-1 $0 #\n"
        "edge $-1 -1 $-1 $3 0 $4 1.5707963267948966 $-1 $7 forward @7 unknown #\n"
        "vertex $-1 -1 $-1 $2 $5 #\n"
        "vertex $-1 -1 $-1 $2 $6 #\n"
        "point $-1 -1 $-1 3 0 0 #\n"
        "point $-1 -1 $-1 0 3 0 #\n"
        "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 3 0 0 1 I I #\n"
        "edge $-1 -1 $-1 $9 0 $10 1 $-1 $13 forward @7 unknown #\n"
        "vertex $-1 -1 $-1 $8 $11 #\n"
        "vertex $-1 -1 $-1 $8 2 $12 #\n"
        "point $-1 -1 $-1 0 0 0 #\n"
        "point $-1 -1 $-1 3 0 0 #\n"
        "intcurve-curve $-1 -1 $-1 forward { exactcur full " +
        std::string(EDGE_CUBIC) + "0 } I I #\n";
    // The binary records match the text ones one for one and in the same order, since both use the
    // same pointer numbers. They carry one leading pointer where the text has $-1 -1 $-1.
    SabWriter w = SabWriter::with_header("ACIS BinaryFile", 700);
    w.record({"body"}, [](SabWriter& r) { r.pointer(-1).pointer(-1).pointer(-1).pointer(-1); });
    w.record({"lump"}, [](SabWriter& r) { r.pointer(-1).pointer(-1).pointer(-1).pointer(0); });
    w.record({"edge"}, [](SabWriter& r) {
        r.pointer(-1)
            .pointer(3)
            .real(0)
            .pointer(4)
            .real(1.5707963267948966)
            .pointer(-1)
            .pointer(7)
            .logical(true);
        r.string7("unknown");
    });
    w.record({"vertex"}, [](SabWriter& r) { r.pointer(-1).pointer(2).pointer(5); });
    w.record({"vertex"}, [](SabWriter& r) { r.pointer(-1).pointer(2).pointer(6); });
    w.record({"point"}, [](SabWriter& r) { r.pointer(-1).position(3, 0, 0); });
    w.record({"point"}, [](SabWriter& r) { r.pointer(-1).position(0, 3, 0); });
    w.record({"ellipse", "curve"}, [](SabWriter& r) {
        r.pointer(-1).position(0, 0, 0).vector(0, 0, 1).vector(3, 0, 0).real(1).logical(true).logical(true);
    });
    w.record({"edge"}, [](SabWriter& r) {
        r.pointer(-1).pointer(9).real(0).pointer(10).real(1).pointer(-1).pointer(13).logical(true);
        r.string7("unknown");
    });
    w.record({"vertex"}, [](SabWriter& r) { r.pointer(-1).pointer(8).pointer(11); });
    // A vertex of newer data: a count between its edge and its point.
    w.record({"vertex"}, [](SabWriter& r) { r.pointer(-1).pointer(8).integer(2).pointer(12); });
    w.record({"point"}, [](SabWriter& r) { r.pointer(-1).position(0, 0, 0); });
    w.record({"point"}, [](SabWriter& r) { r.pointer(-1).position(3, 0, 0); });
    w.record({"intcurve", "curve"}, [](SabWriter& r) {
        // The subtype marks stand for the braces, and the zero enumerations for the words full and
        // open. Counts and multiplicities are integers but knots are reals, so the tags must
        // follow the order of the text.
        r.pointer(-1).logical(true).subtype_start().string7("exactcur").enumeration(0).string7("nubs");
        r.integer(3).enumeration(0).integer(2).real(0).integer(3).real(1).integer(3);
        for (const double v : {0.0, 0.0, 0.0, 1.0, 2.0, 0.0, 2.0, 2.0, 0.0, 3.0, 0.0, 0.0})
            r.real(v);
        r.real(0).subtype_end().logical(true).logical(true);
    });
    w.end_marker();
    const ReadEdges from_sat = read_edges(edge_sat_model(EDGE_HEADER_7, sat));
    const std::optional<AcisModel> sab = acis_parse_data(AcisData{true, {}, w.data()});
    ASSERT_TRUE(sab.has_value());
    const ReadEdges from_sab = read_edges(*sab);
    ASSERT_EQ(from_sat.edges.size(), 2u);
    ASSERT_EQ(from_sab.edges.size(), 2u);
    const auto& arc_sat = std::get<AcisArcEdge>(from_sat.edges[0]);
    const auto& arc_sab = std::get<AcisArcEdge>(from_sab.edges[0]);
    EXPECT_DOUBLE_EQ(arc_sab.start, arc_sat.start);
    EXPECT_DOUBLE_EQ(arc_sab.sweep, arc_sat.sweep);
    EXPECT_NEAR(arc_sat.sweep, EDGE_PI / 2, 1e-12);
    const auto& spline_sat = std::get<AcisSplineEdge>(from_sat.edges[1]);
    const auto& spline_sab = std::get<AcisSplineEdge>(from_sab.edges[1]);
    // The spline is compared exactly, since both forms supply the same values for control points
    // and knots. The arc checks above allow a few units of rounding.
    EXPECT_EQ(spline_sab.curve, spline_sat.curve);
    EXPECT_EQ(spline_sab.ranges, spline_sat.ranges);
}

TEST(AcisEdges, EdgesThatDoNotReadAreCountedAndLeftOut) {
    // The edge has no vertices but does point at a curve, record 3, so a failure belongs under
    // not_read and not under without_curve.
    const std::string head =
        "body $-1 -1 $-1 $-1 $-1 $-1 #\n"
        "lump $-1 -1 $-1 $-1 $-1 $0 #\n"
        "edge $-1 -1 $-1 $-1 0 $-1 1 $-1 $3 forward @7 unknown #\n";
    struct Case {
        std::string name;
        std::string curve;
    };
    // Several cases are complete apart from one defect. The helix has the same numbers as an
    // ellipse, so only its name rules it out. The short cubic needs four control points for its 3
    // + 3 knots but has numbers for two. The falling one lists knot 1 before knot 0. The large
    // knot count is followed by just two pairs, so it has to be checked against the data that is
    // there.
    const Case cases[] = {
        {"a curve kind not drawn", "helix-curve $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I #\n"},
        {"a straight edge without vertices", "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #\n"},
        {"an ellipse without its numbers", "ellipse-curve $-1 -1 $-1 0 0 0 #\n"},
        {"a knot count beyond the data",
         "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 3 open 999999999 0 3 "
         "1 3 } I I #\n"},
        {"a degree of 0",
         "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 0 open 2 0 1 1 1 0 0 0 } I I #\n"},
        {"a degree above the kernel's",
         "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 65 open 2 0 65 1 65 } "
         "I I #\n"},
        {"fewer control points than the knots ask",
         "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 3 open 2 0 3 1 3 0 0 0 1 1 1 } I I #\n"},
        {"knots that fall", "intcurve-curve $-1 -1 $-1 forward { exactcur full " +
                                std::string("nubs 3 open 2 1 3 0 3 0 0 0 1 2 0 2 2 0 3 0 0 ") +
                                "0 } I I #\n"},
        {"no approximating B-spline", "intcurve-curve $-1 -1 $-1 forward { surfintcur nullbs } I I #\n"},
        {"a reference past the definitions", "intcurve-curve $-1 -1 $-1 forward { ref 7 } I I #\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadEdges read = read_edges(edge_sat_model(EDGE_HEADER_7, head + c.curve));
        EXPECT_TRUE(read.edges.empty());
        EXPECT_EQ(read.counts.not_read, 1u);
    }
}

TEST(AcisEdges, TheVisitorStopsTheWalk) {
    std::string records = "body $-1 $-1 $-1 $-1 #\n";
    for (int i = 0; i < 3; ++i) {
        // Each edge takes six records after the body: edge, two vertices, two points and curve.
        // The bases are 1, 7 and 13, and for base 7 the vertices are 8 and 9, the points 10 and 11
        // and the curve 12.
        const int base = 1 + 6 * i;
        records += "edge $-1 $" + std::to_string(base + 1) + " $" + std::to_string(base + 2) + " $-1 $" +
                   std::to_string(base + 5) + " forward #\n";
        records += "vertex $-1 $" + std::to_string(base) + " $" + std::to_string(base + 3) + " #\n";
        records += "vertex $-1 $" + std::to_string(base) + " $" + std::to_string(base + 4) + " #\n";
        records += "point $-1 0 " + std::to_string(i) + " 0 #\npoint $-1 1 " + std::to_string(i) + " 0 #\n";
        records += "straight-curve $-1 0 0 0 1 0 0 I I #\n";
    }
    const AcisModel model = edge_sat_model(EDGE_HEADER_4, records);
    std::size_t seen = 0;
    // The visitor returns true for the first edge and false for the second. That second edge still
    // counts as drawn, and the third is not visited.
    const AcisEdgeCounts counts = acis_for_each_edge(model, [&](const AcisEdge&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(counts.drawn, 2u);
    // A full walk of the same model finds all three, so it was the visitor that ended the first
    // one. The body points at no lump, and the edges are found without a path from it.
    EXPECT_EQ(read_edges(model).edges.size(), 3u);
}

}  // namespace
}  // namespace cad
