/*
 * Checks how hatch boundary edges are turned into pieces, meaning runs of points, and how those
 * pieces are joined end to end into closed rings. The joining step looks for the nearest remaining
 * piece either by a plain scan of a list or through a tree over the pieces' end points, and both
 * must pick the same piece even on ties. The early tests fix point counts and ring shapes by hand;
 * the later ones compare the two searches with each other or with a brute-force loop written here.
 * A HatchWork budget travels through the calls and reports through its stopped flag when it runs
 * out. The random tests use fixed seeds, so a failure can be repeated with the same standard
 * library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "core/preview/scene/hatch_rings.h"
#include "tests/preview/hatch_support.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using namespace testing_preview;

using test_values::NaN;
using test_values::PI;

// Joins the paths with a full budget and returns the rings. The budget must not run out: a stopped
// run would make a comparison between the two searches meaningless, so that is reported here for
// each caller.
std::vector<BoundaryRing> rings_of(const std::vector<HatchBoundaryPath>& paths,
                                   bool plain_scan_only = false) {
    HatchWork work = full_work();
    work.plain_scan_only = plain_scan_only;
    std::vector<BoundaryRing> rings = tessellate_hatch_boundaries(paths, work);
    EXPECT_FALSE(work.stopped);
    return rings;
}

TEST(PreviewHatchRings, PieceOfEachEdgeKind) {
    HatchSplineEdge quadratic;
    quadratic.degree = 2;
    quadratic.control_points = {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}};
    quadratic.knots = {0, 0, 0, 1, 1, 1};
    // Copied before the weight is changed, so that the two splines differ in the rational flag and
    // the middle weight alone and can be compared point for point at the end of the test.
    HatchSplineEdge zero_weight = quadratic;
    zero_weight.rational = true;
    zero_weight.control_points[1].weight = 0.0;
    // Keeps the control points of the quadratic as well as its own fit points. The expected start
    // (5, 5) instead of (0, 0) shows which of the two sets was used.
    HatchSplineEdge degree_zero = quadratic;
    degree_zero.degree = 0;
    degree_zero.fit_points = {{5, 5}, {6, 6}, {7, 5}};
    // Three control points with degree 3: a cubic needs at least four, so the count equal to the
    // degree is the boundary case.
    HatchSplineEdge too_few_points = degree_zero;
    too_few_points.degree = 3;
    HatchSplineEdge one_fit_point;
    one_fit_point.fit_points = {{3, 4}};
    HatchSplineEdge coinciding;
    coinciding.fit_points = {{5, 5}, {5, 5}, {7, 5}};
    // The 70 control points do exceed degree 65, so this is not the case of too few points. The
    // single fit point would give a piece of one point if it were used as a substitute; the
    // expected count of 0 shows that it is not.
    HatchSplineEdge too_high_degree;
    too_high_degree.degree = 65;
    too_high_degree.control_points.assign(70, {1, 1, 1});
    too_high_degree.fit_points = {{9, 9}};
    // The minor axis is the major axis turned a quarter counter-clockwise and scaled by the ratio:
    // (0, 2) gives (-1, 0). Angle 0 is therefore at (1, 1) + (0, 2) = (1, 3), and π/2 at (1, 1) +
    // (-1, 0) = (0, 1).
    HatchEllipseEdge ellipse;
    ellipse.center = {1, 1};
    ellipse.major_axis = {0, 2};
    ellipse.ratio = 0.5;
    ellipse.start_angle = 0.0;
    ellipse.end_angle = PI / 2;

    struct Case {
        const char* name;
        HatchEdge edge;
        std::optional<std::size_t> points;  // none: any count from 9 on
        std::optional<Point2> first;
        std::optional<Point2> last;
    };
    // An empty optional: the end point of such a case is not compared.
    const std::optional<Point2> any;
    // Arc counts follow from 64 pieces per full turn with a minimum of 8, and one point more than
    // pieces. A quarter gives 16 pieces and 17 points; one degree would give less than one piece
    // and is raised to 8, so 9 points. From 3π/2 to π/2 the end is lifted to 5π/2, a sweep of π,
    // hence 32 pieces and 33 points.
    const std::vector<Case> cases = {
        {"line", line_edge(1, 2, 3, 4), 2, Point2{1, 2}, Point2{3, 4}},
        {"full circle: n = 64", arc_edge(0, 0, 1, 0, 2 * PI), 65, Point2{1, 0}, Point2{1, 0}},
        {"quarter arc: n = 16", arc_edge(0, 0, 2, 0, PI / 2), 17, Point2{2, 0}, Point2{0, 2}},
        {"one degree: at least 8 pieces", arc_edge(0, 0, 1, 0, PI / 180), 9, Point2{1, 0},
         Point2{std::cos(PI / 180), std::sin(PI / 180)}},
        {"clockwise quarter runs from 3π/2 to 2π", arc_edge(0, 0, 1, 0, PI / 2, false), 17, Point2{0, -1},
         Point2{1, 0}},
        {"start above end: lifted by a turn", arc_edge(0, 0, 1, 3 * PI / 2, PI / 2), 33, Point2{0, -1},
         Point2{0, 1}},
        {"NaN angle: 8 pieces", arc_edge(0, 0, 1, 0, NaN), 9, any, any},
        {"huge negative sweep ends", arc_edge(0, 0, 1, 0, -1e300), std::nullopt, Point2{1, 0}, any},
        {"elliptic quarter, rotated major axis", ellipse, 17, Point2{1, 3}, Point2{0, 1}},
        {"bulge 1: half circle of 33 points", polyline_edge({{0, 0, 1}, {2, 0, 0}}, false), 33, Point2{0, 0},
         Point2{2, 0}},
        {"closed triangle repeats its first point", polyline_edge({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true), 4,
         Point2{0, 0}, Point2{0, 0}},
        {"segments at a NaN vertex give nothing",
         polyline_edge({{0, 0, 0}, {NaN, 0, 0}, {2, 0, 0}, {3, 0, 0}}, false), 2, Point2{2, 0}, Point2{3, 0}},
        {"equal ends with a bulge: one point", polyline_edge({{1, 1, 1}, {1, 1, 0}}, false), 1, Point2{1, 1},
         Point2{1, 1}},
        {"empty polyline", polyline_edge({}, true), 0, any, any},
        {"spline runs from its first to its last control point", quadratic, std::nullopt, Point2{0, 0},
         Point2{2, 0}},
        {"degree 0: the curve through the fit points", degree_zero, std::nullopt, Point2{5, 5}, Point2{7, 5}},
        {"control points not above the degree: the curve through the fit points", too_few_points,
         std::nullopt, Point2{5, 5}, Point2{7, 5}},
        {"one fit point: the point", one_fit_point, 1, Point2{3, 4}, Point2{3, 4}},
        {"coinciding fit points: the fit points", coinciding, 3, Point2{5, 5}, Point2{7, 5}},
        {"degree the curve cannot take: empty", too_high_degree, 0, any, any},
    };
    for (const Case& c : cases) {
        const BoundaryPiece piece = tessellate_hatch_edge(c.edge);
        // A wrong count ends the test at once, because the checks below read the first and last
        // point of the piece.
        if (c.points) {
            ASSERT_EQ(piece.size(), *c.points) << c.name;
        } else {
            EXPECT_GE(piece.size(), 9u) << c.name;
        }
        // The cases that expect 0 points leave first and last unset, since front() and back() on
        // an empty vector are undefined.
        if (c.first) {
            EXPECT_NEAR(piece.front().x, c.first->x, 1e-12) << c.name;
            EXPECT_NEAR(piece.front().y, c.first->y, 1e-12) << c.name;
        }
        if (c.last) {
            EXPECT_NEAR(piece.back().x, c.last->x, 1e-12) << c.name;
            EXPECT_NEAR(piece.back().y, c.last->y, 1e-12) << c.name;
        }
    }
    // The rational spline with a zero weight equals the plain one.
    EXPECT_EQ(tessellate_hatch_edge(zero_weight), tessellate_hatch_edge(quadratic));
}

// Checks the curve by the points it has to meet, not by a formula: both ends, the middle fit
// point, and the side on which it leaves the start.
TEST(PreviewHatchRings, FitPointSplineEdgeIsTheCubicThroughItsPoints) {
    HatchSplineEdge open;
    open.fit_points = {{5, 5}, {6, 6}, {7, 5}};
    HatchSplineEdge tangent = open;
    tangent.start_tangent = {-1, 0};  // leaves to the left, then turns back
    HatchSplineEdge loop = open;
    // With the periodic flag the curve goes on past (7, 5) and returns to its start, so its last
    // point is (5, 5).
    loop.periodic = true;
    struct Case {
        const char* name;
        HatchSplineEdge edge;
        Point2 last;
    };
    const std::vector<Case> cases = {
        {"open", open, {7, 5}},
        {"start tangent", tangent, {7, 5}},
        {"periodic: back to the first point", loop, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundaryPiece piece = tessellate_hatch_edge(c.edge);
        ASSERT_GE(piece.size(), 9u);
        // The start has to be the stored fit point bit for bit, while the last point may carry
        // rounding from evaluating the curve.
        EXPECT_EQ(piece.front().x, 5.0);
        EXPECT_EQ(piece.front().y, 5.0);
        EXPECT_NEAR(piece.back().x, c.last.x, 1e-12);
        EXPECT_NEAR(piece.back().y, c.last.y, 1e-12);
        // The middle fit point (6, 6) must itself be one of the samples. A curve that merely
        // passes through it between two samples would fail here.
        bool middle = false;
        for (const Point2& p : piece)
            middle = middle || (std::fabs(p.x - 6) < 1e-12 && std::fabs(p.y - 6) < 1e-12);
        EXPECT_TRUE(middle);
    }
    // Point 1 is the first sample after the start, so its side of x = 5 shows the direction of
    // departure: left with the tangent (-1, 0), right without it.
    EXPECT_LT(tessellate_hatch_edge(tangent)[1].x, 5.0);
    EXPECT_GT(tessellate_hatch_edge(open)[1].x, 5.0);
}

TEST(PreviewHatchRings, ArcPointsFollowTheAngles) {
    // A clockwise arc from 0 to π/2 walks counter-clockwise from 3π/2 in 16 equal steps.
    const BoundaryPiece piece = tessellate_hatch_edge(arc_edge(0, 0, 1, 0, PI / 2, false));
    ASSERT_EQ(piece.size(), 17u);
    for (std::size_t i = 0; i < piece.size(); ++i) {
        // The angle runs from 3π/2 at i = 0 to 2π at i = 16. Halfway, i = 8 gives 7π/4, the point
        // (0.707, -0.707).
        const double angle = 3 * PI / 2 + static_cast<double>(i) * (PI / 2) / 16.0;
        // Within a few units in the last place of 1: the C libraries' sines and cosines differ that
        // much near the axes.
        EXPECT_NEAR(piece[i].x, std::cos(angle), 1e-15) << i;
        EXPECT_NEAR(piece[i].y, std::sin(angle), 1e-15) << i;
    }
}

// Compares the number of points in each ring for paths that are shuffled, reversed, broken,
// flagged or empty. A square gives 5 because the first corner is repeated at the end.
TEST(PreviewHatchRings, RingsOfPaths) {
    const auto square = rectangle_edges(0, 0, 1, 1);
    // Loops that are far apart, and a loop broken into two open line edges with a small gap.
    const auto loops_with_gap = [](double gap) {
        // Ten edges: two closed squares and two lines in a row. If the lines are joined, their
        // four distinct points and the repeated first one make a third ring of 5. If not, each
        // chain has two points, too few for a ring.
        std::vector<HatchEdge> edges = rectangle_edges(0, 0, 1, 1);
        const auto second = rectangle_edges(10, 0, 11, 1);
        edges.insert(edges.end(), second.begin(), second.end());
        edges.push_back(line_edge(20, 0, 21, 0));
        edges.push_back(line_edge(21 + gap, 0, 22, 0));
        return edges;
    };
    // A square within a square, eight edges in one path. The expected 11 points are five from each
    // square and one more that returns to the start.
    std::vector<HatchEdge> island = rectangle_edges(0, 0, 10, 10);
    for (const HatchEdge& e : rectangle_edges(4, 4, 6, 6))
        island.push_back(e);
    std::vector<HatchEdge> three_loops;
    for (int i = 0; i < 3; ++i)
        for (const HatchEdge& e : rectangle_edges(5.0 * i, 0, 5.0 * i + 1, 1))
            three_loops.push_back(e);

    struct Case {
        const char* name;
        std::vector<HatchBoundaryPath> paths;
        // The size of each expected ring, in the order the rings are returned. An empty list means
        // that no ring may come out.
        std::vector<std::size_t> ring_points;
    };
    // The closed polyline with bulge 1 gives 34 points: 33 on the half circle and one for the
    // straight segment back to its first vertex. Flag values 8 and 32 each suppress the ring, and
    // 8 does so in combination with 1 too.
    const std::vector<Case> cases = {
        {"square in stored order", {boundary_path(square)}, {5}},
        {"square shuffled", {boundary_path({square[2], square[0], square[3], square[1]})}, {5}},
        {"square shuffled and reversed",
         {boundary_path(
             {line_edge(1, 1, 1, 0), line_edge(0, 0, 0, 1), line_edge(1, 0, 0, 0), line_edge(0, 1, 1, 1)})},
         {5}},
        {"full circle arc", {boundary_path({arc_edge(0, 0, 1, 0, 2 * PI)})}, {65}},
        {"island bridged into one ring", {boundary_path(island)}, {11}},
        {"three loops: three rings", {boundary_path(three_loops)}, {5, 5, 5}},
        {"gap 0.01 is joined", {boundary_path(loops_with_gap(0.01))}, {5, 5, 5}},
        {"gap 0.1 is not: two short chains dropped", {boundary_path(loops_with_gap(0.1))}, {5, 5}},
        {"text box: no ring", {boundary_path(square, 8)}, {}},
        {"flag 32: no ring", {boundary_path(square, 32)}, {}},
        {"text box among other flags", {boundary_path(square, 1 | 8)}, {}},
        {"one path per ring, in path order",
         {rectangle_path(0, 0, 1, 1), boundary_path({polyline_edge({{0, 0, 1}, {2, 0, 0}}, true)})},
         {5, 34}},
        {"a single line: too few points", {boundary_path({line_edge(0, 0, 1, 0)})}, {}},
        {"an empty path", {boundary_path({})}, {}},
    };
    for (const Case& c : cases) {
        // No path here has more than 12 edges, below the 128 pieces that boundary_index_build
        // requires. The larger tests further down are the ones that set the two searches against
        // each other.
        for (const bool plain : {false, true}) {
            const std::vector<BoundaryRing> rings = rings_of(c.paths, plain);
            std::vector<std::size_t> sizes;
            for (const BoundaryRing& ring : rings) {
                sizes.push_back(ring.size());
                // Has to hold before front() and back() are read on the next line.
                ASSERT_GE(ring.size(), 3u) << c.name;
                // Closure is measured as a distance because an arc's end, computed through sine
                // and cosine, need not equal its start bit for bit.
                EXPECT_LE(std::hypot(ring.back().x - ring.front().x, ring.back().y - ring.front().y), 1e-7)
                    << c.name;
            }
            EXPECT_EQ(sizes, c.ring_points) << c.name << (plain ? " (plain scan)" : "");
        }
    }
}

TEST(PreviewHatchRings, SquareCornersInRingOrder) {
    // Whatever the order and direction of the edges, the ring visits the four corners in turn.
    const BoundaryRing ring = rings_of({boundary_path({line_edge(1, 1, 1, 0), line_edge(0, 0, 0, 1),
                                                       line_edge(1, 0, 0, 0), line_edge(0, 1, 1, 1)})})
                                  .at(0);
    // Started with the first stored piece, grown at both ends.
    const std::vector<Point2> expected = {{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // The order follows from a list that fills a taken slot with its last entry. Taking piece 0,
    // (1, 1) to (1, 0), moves piece 3 into position 0, where it attaches in front and adds (0, 1).
    // Piece 2 then moves there and extends the back to (0, 0), and piece 1 ends the ring at (0,
    // 1). Another removal scheme could yield the same square from a different start.
    EXPECT_EQ(ring, expected);
}

// The index is built from 128 pieces on and only if the end points are finite; otherwise the
// result is empty. Also checks the layout of a fresh index.
TEST(PreviewHatchRings, IndexBuildConditions) {
    // A chain along the x axis: piece i runs from (i, 0) to (i + 1, 0).
    const auto pieces_of = [](std::size_t count) {
        std::vector<BoundaryPiece> pieces;
        for (std::size_t i = 0; i < count; ++i)
            pieces.push_back({{static_cast<double>(i), 0}, {static_cast<double>(i + 1), 0}});
        return pieces;
    };
    struct Case {
        const char* name;
        std::vector<BoundaryPiece> pieces;
        bool built;
    };
    // One bad coordinate among 200 pieces is enough to refuse the index, although the count alone
    // would allow it.
    std::vector<BoundaryPiece> nan_end = pieces_of(200);
    nan_end[57].back().y = NaN;
    std::vector<BoundaryPiece> infinite_start = pieces_of(200);
    infinite_start[3].front().x = std::numeric_limits<double>::infinity();
    std::vector<BoundaryPiece> nan_inside = pieces_of(200);
    // Inserted between the two ends, so front() and back() stay finite. The index holds end points
    // alone and never sees this one.
    nan_inside[9].insert(nan_inside[9].begin() + 1, Point2{NaN, NaN});
    const std::vector<Case> cases = {
        {"127 pieces: plain scan", pieces_of(127), false},
        {"128 pieces: indexed", pieces_of(128), true},
        {"NaN end point", nan_end, false},
        {"infinite start point", infinite_start, false},
        {"NaN inside a piece does not matter", nan_inside, true},
    };
    for (const Case& c : cases) {
        const std::optional<BoundaryEdgeIndex> index = boundary_index_build(c.pieces);
        ASSERT_EQ(index.has_value(), c.built) << c.name;
        if (!index) continue;
        ASSERT_EQ(index->nodes.size(), 2 * c.pieces.size()) << c.name;
        // A node's value is the position of its piece in the list of remaining pieces. In a fresh
        // index that is the piece's own number, so the least value in the whole tree is 0.
        EXPECT_EQ(index->nodes[index->root].subtree_min, 0u) << c.name;
        // Each piece's two nodes carry its number and its two end points.
        for (std::size_t p = 0; p < c.pieces.size(); ++p) {
            for (std::uint8_t end = 0; end < 2; ++end) {
                const BoundaryIndexNode& node = index->nodes[index->endpoint_nodes[p][end]];
                EXPECT_EQ(node.value, p);
                EXPECT_EQ(node.end_flag, end);
                EXPECT_EQ(node.point, end == 0 ? c.pieces[p].front() : c.pieces[p].back());
            }
        }
    }
}

// Each node stores the least value found in its subtree, which must stay right while pieces are
// taken or get a new position.
TEST(PreviewHatchRings, IndexMarkUsedKeepsSubtreeMinima) {
    std::vector<BoundaryPiece> pieces;
    // Starts lie on a spiral and ends on a straight line, which spreads the nodes over the plane.
    for (int i = 0; i < 300; ++i)
        pieces.push_back({{std::cos(i * 0.1) * i, std::sin(i * 0.1) * i}, {i * 0.5, -i * 0.25}});
    std::optional<BoundaryEdgeIndex> index = boundary_index_build(pieces);
    ASSERT_TRUE(index);
    // Recomputes each node from its own value and the stored minima of its children. As this is
    // done for every node, the minima are right from the leaves up to the root.
    const auto check_minima = [&](const char* when) {
        for (std::size_t n = 0; n < index->nodes.size(); ++n) {
            const BoundaryIndexNode& node = index->nodes[n];
            std::size_t expected = node.value;
            // BOUNDARY_INDEX_NONE stands both for a missing child and for the value of a taken
            // piece. It must compare greater than any real position, or a taken piece would hide
            // the ones still free.
            for (const std::size_t child : {node.left, node.right})
                if (child != BOUNDARY_INDEX_NONE)
                    expected = std::min(expected, index->nodes[child].subtree_min);
            ASSERT_EQ(node.subtree_min, expected) << when << " node " << n;
        }
    };
    // Take pieces in a scattered order, moving values around as the remaining list would.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const std::size_t piece = random() % pieces.size();
        // Every third round takes a piece; the others give it a value from 0 to 399. The same
        // piece can come up again, so values go up, go down, and return from BOUNDARY_INDEX_NONE
        // to a position.
        boundary_index_mark_used(*index, piece, round % 3 == 0 ? BOUNDARY_INDEX_NONE : random() % 400);
        check_minima("after a mark");
    }
    for (std::size_t p = 0; p < pieces.size(); ++p)
        boundary_index_mark_used(*index, p, BOUNDARY_INDEX_NONE);
    // With every piece taken, the root's minimum alone tells that nothing is left to find.
    EXPECT_EQ(index->nodes[index->root].subtree_min, BOUNDARY_INDEX_NONE);
}

// A path of closed loops cut into `pieces` line and polyline edges, on a coarse grid so that many end
// points coincide, some ends moved apart, then shuffled and partly reversed.
HatchBoundaryPath random_path(std::mt19937& random, std::size_t pieces) {
    std::uniform_int_distribution<int> loop_count(1, 5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int loops = loop_count(random);
    std::vector<HatchEdge> edges;
    for (int loop = 0; loop < loops; ++loop) {
        // The division rounds down, so a path can have a few edges fewer than asked for: 128 over
        // 5 loops gives 25 each, 125 in all. At least 3 corners keep a loop from collapsing.
        const std::size_t count = std::max<std::size_t>(3, pieces / static_cast<std::size_t>(loops));
        const double cx = std::floor(unit(random) * 40.0);
        const double cy = std::floor(unit(random) * 40.0);
        // Radii run from 5 to 24. On the smallest, 400 corners lie about 0.08 apart, far below the
        // grid step of 0.5, so many edges have zero length and many ends coincide.
        const double radius = 5.0 + std::floor(unit(random) * 20.0);
        std::vector<Point2> corners;
        for (std::size_t i = 0; i < count; ++i) {
            const double angle = 2.0 * PI * static_cast<double>(i) / static_cast<double>(count);
            // Rounded to a grid of 0.5: neighbouring corners often fall together.
            corners.push_back({cx + std::round(2.0 * radius * std::cos(angle)) / 2.0,
                               cy + std::round(2.0 * radius * std::sin(angle)) / 2.0});
        }
        for (std::size_t i = 0; i < count; ++i) {
            Point2 a = corners[i];
            Point2 b = corners[(i + 1) % count];
            // One roll decides both shifts, so an edge gets at most one of them. Only this edge's
            // copy of the corner moves; the next edge still starts at the unmoved corner, and that
            // makes the gap.
            const double roll = unit(random);
            if (roll < 0.05) b.x += 0.02;  // joined within the tolerance
            if (roll > 0.97) b.y += 0.2;   // left apart
            if (unit(random) < 0.1) {
                edges.push_back(polyline_edge(
                    {{a.x, a.y, 0.0}, {(a.x + b.x) / 2, (a.y + b.y) / 2, 0.3}, {b.x, b.y, 0.0}}, false));
            } else {
                edges.push_back(line_edge(a.x, a.y, b.x, b.y));
            }
        }
    }
    std::shuffle(edges.begin(), edges.end(), random);
    for (HatchEdge& edge : edges) {
        if (unit(random) < 0.5) continue;
        if (auto* line = std::get_if<HatchLineEdge>(&edge)) std::swap(line->start, line->end);
        if (auto* polyline = std::get_if<HatchPolylineEdge>(&edge)) {
            std::reverse(polyline->vertices.begin(), polyline->vertices.end());
            // The fixed indices 0 to 2 rely on every polyline made above having exactly three
            // vertices.
            polyline->vertices[0].bulge = 0.0;
            polyline->vertices[1].bulge = -0.3;
            polyline->vertices[2].bulge = 0.0;
        }
    }
    return boundary_path(std::move(edges));
}

// Joins the same random path with and without the index and demands identical rings. No result is
// stored, because std::shuffle and the distributions may draw differently in each standard
// library.
TEST(PreviewHatchRings, IndexChoosesWhatThePlainScanChooses) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::size_t> size(128, 2000);
    for (int trial = 0; trial < 24; ++trial) {
        const std::vector<HatchBoundaryPath> paths = {random_path(random, size(random))};
        const std::vector<BoundaryRing> indexed = rings_of(paths, false);
        const std::vector<BoundaryRing> plain = rings_of(paths, true);
        // Must be equal before the loop, which uses the plain count to index both lists.
        ASSERT_EQ(indexed.size(), plain.size()) << "trial " << trial;
        for (std::size_t r = 0; r < plain.size(); ++r)
            ASSERT_EQ(indexed[r], plain[r]) << "trial " << trial << " ring " << r;
    }
}

TEST(PreviewHatchRings, IndexTiesMatchThePlainScan) {
    // Many pieces sharing a few end points: every choice is decided by the tie rules (distance,
    // then list position, then the kind of attachment, also between the two ends of one piece).
    struct Case {
        const char* name;
        std::vector<Point2> ends;
    };
    // With 800 ends on at most nine places, nearly every search finds several pieces at distance
    // 0. In the last set, four of the six ends are the origin with different zero signs: they
    // compare equal although their bits differ, and the tree must not treat them as different
    // places.
    const std::vector<Case> cases = {
        {"two rows", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {"a symmetric grid", {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        {"signed zeros", {{0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}, {1, 0}, {-1, 0}}},
    };
    std::mt19937 random(99);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 8; ++trial) {
            std::vector<HatchEdge> edges;
            // 400 edges are enough for the index to be built. Both ends may be drawn alike, which
            // gives lines of zero length.
            for (int i = 0; i < 400; ++i) {
                const Point2 a = c.ends[random() % c.ends.size()];
                const Point2 b = c.ends[random() % c.ends.size()];
                edges.push_back(line_edge(a.x, a.y, b.x, b.y));
            }
            const std::vector<HatchBoundaryPath> paths = {boundary_path(edges)};
            EXPECT_EQ(rings_of(paths, false), rings_of(paths, true)) << c.name << " trial " << trial;
        }
    }
}

// Tests the nearest search on its own, against a loop over the remaining pieces, with the index in
// various stages of use.
TEST(PreviewHatchRings, IndexNearestMatchesBruteForce) {
    // End points on a small grid and queries at the centres of its cells, so that both ends of one
    // piece are often equally near; pieces are taken as the remaining list would take them.
    struct Case {
        const char* name;
        int grid;
        std::size_t pieces;
        std::size_t taken;
    };
    const std::vector<Case> cases = {
        {"fresh index", 3, 200, 0},
        {"half taken", 3, 300, 150},
        {"nearly all taken", 4, 500, 495},
        {"wide grid", 20, 1000, 300},
    };
    std::mt19937 random(1234);
    for (const Case& c : cases) {
        std::vector<BoundaryPiece> pieces;
        for (std::size_t i = 0; i < c.pieces; ++i) {
            const auto coordinate = [&] { return static_cast<double>(random() % c.grid); };
            // Braces evaluate the calls from left to right, so the seed gives the same points with
            // every compiler. In a function call the order would be open.
            pieces.push_back({{coordinate(), coordinate()}, {coordinate(), coordinate()}});
        }
        std::optional<BoundaryEdgeIndex> index = boundary_index_build(pieces);
        ASSERT_TRUE(index) << c.name;
        // Maps a position in the list to a piece number. The index has to hold the reverse, from
        // piece to position.
        std::vector<std::size_t> remaining(c.pieces);
        for (std::size_t i = 0; i < c.pieces; ++i)
            remaining[i] = i;
        for (std::size_t t = 0; t < c.taken; ++t) {
            const std::size_t position = random() % remaining.size();
            const std::size_t last = remaining.size() - 1;
            // Two updates per removal: the taken piece becomes BOUNDARY_INDEX_NONE, and the piece
            // moved from the end gets its new position. Taking position 1 of [0, 1, 2, 3] leaves
            // [0, 3, 2], and piece 3 changes from value 3 to 1. If the last entry itself is taken,
            // nothing moves and remaining[position] no longer exists.
            boundary_index_mark_used(*index, remaining[position], BOUNDARY_INDEX_NONE);
            remaining[position] = remaining[last];
            remaining.pop_back();
            if (position != last) boundary_index_mark_used(*index, remaining[position], position);
        }
        for (int q = 0; q < 200; ++q) {
            // The two ends of an imagined chain. A back at (0.5, 0.5) has squared distance 0.5 to
            // four grid points at once, and a front at (0.5, 1) has 0.25 to two, so ties are
            // common.
            const Point2 back{static_cast<double>(random() % c.grid) + 0.5,
                              static_cast<double>(random() % c.grid) - 0.5};
            const Point2 front{static_cast<double>(random() % c.grid) - 0.5,
                               static_cast<double>(random() % c.grid)};
            // The plain rule: least distance, then position, then kind.
            std::optional<BoundaryCandidate> expected;
            for (std::size_t position = 0; position < remaining.size(); ++position) {
                const BoundaryPiece& piece = pieces[remaining[position]];
                // The row number is the kind of attachment. Kinds 0 and 1 join to the back of the
                // chain, 2 and 3 to its front; 0 and 2 keep the direction of the piece, while 1
                // and 3 need it reversed. Reordering the rows would change how ties are settled.
                const Point2 targets[4][2] = {{back, piece.front()},
                                              {back, piece.back()},
                                              {front, piece.back()},
                                              {front, piece.front()}};
                for (std::uint8_t kind = 0; kind < 4; ++kind) {
                    const double dx = targets[kind][1].x - targets[kind][0].x;
                    const double dy = targets[kind][1].y - targets[kind][0].y;
                    const double d = dx * dx + dy * dy;
                    // The strict comparison keeps the first of several equal candidates. Since
                    // positions are the outer loop and kinds the inner one, the lower position
                    // wins, then the lower kind.
                    if (!expected || d < expected->distance_squared)
                        expected = BoundaryCandidate{d, position, kind};
                }
            }
            std::optional<BoundaryCandidate> found;
            HatchWork work = full_work();
            // Both calls share one candidate: the search from the front may replace what the back
            // search found only with something better under the same tie rule. Resetting it in
            // between would lose kinds 0 and 1.
            ASSERT_TRUE(boundary_index_nearest(*index, index->root, back, 0, found, work));
            ASSERT_TRUE(boundary_index_nearest(*index, index->root, front, 1, found, work));
            ASSERT_EQ(found.has_value(), expected.has_value()) << c.name;
            if (!expected) continue;
            // Exact comparison is possible because all coordinates are multiples of 0.5, so the
            // squared distances carry no rounding.
            EXPECT_EQ(found->distance_squared, expected->distance_squared) << c.name << " query " << q;
            EXPECT_EQ(found->value, expected->value) << c.name << " query " << q;
            EXPECT_EQ(found->kind, expected->kind) << c.name << " query " << q;
        }
    }
}

// Shows that the index copes with a very long path and that the budget ends a run that would take
// too long.
TEST(PreviewHatchRings, LongShuffledPaths) {
    // 100,000 edges of one polygon, shuffled and partly reversed.
    constexpr std::size_t EDGES = 100000;
    std::vector<HatchEdge> edges;
    edges.reserve(EDGES);
    for (std::size_t i = 0; i < EDGES; ++i) {
        // The end of edge i and the start of edge i + 1 come from the same expression and match
        // bit for bit. Only the last edge ends at an angle near 2π instead of 0, a tiny rounding
        // error away from the first start.
        const double a0 = 2.0 * PI * static_cast<double>(i) / EDGES;
        const double a1 = 2.0 * PI * static_cast<double>(i + 1) / EDGES;
        edges.push_back(
            line_edge(1000 * std::cos(a0), 1000 * std::sin(a0), 1000 * std::cos(a1), 1000 * std::sin(a1)));
    }
    std::mt19937 random(5);
    std::shuffle(edges.begin(), edges.end(), random);
    // Applied after the shuffle, so the reversed half is scattered around the polygon.
    for (std::size_t i = 0; i < EDGES; i += 2)
        std::swap(std::get<HatchLineEdge>(edges[i]).start, std::get<HatchLineEdge>(edges[i]).end);

    struct Case {
        const char* name;
        bool nan_end;
        std::uint64_t work;
        bool stopped;
        std::size_t rings;
    };
    // A plain scan over 100,000 pieces visits the remaining list for each join, about five billion
    // visits in all, so 5,000,000 units of work cannot suffice. A stopped run is expected to
    // return no ring at all instead of a partial one.
    const std::vector<Case> cases = {
        {"indexed: one ring", false, std::uint64_t{1} << 30, false, 1},
        {"indexed, little work: stops", false, 100000, true, 0},
        {"NaN end forces the plain scan: stops at the work budget", true, 5000000, true, 0},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the NaN written below does not reach the others.
        std::vector<HatchEdge> path_edges = edges;
        if (c.nan_end) std::get<HatchLineEdge>(path_edges[12345]).end.x = NaN;
        HatchWork work;
        work.left = c.work;
        const std::vector<HatchBoundaryPath> paths = {boundary_path(std::move(path_edges))};
        const std::vector<BoundaryRing> rings = tessellate_hatch_boundaries(paths, work);
        EXPECT_EQ(work.stopped, c.stopped) << c.name;
        ASSERT_EQ(rings.size(), c.rings) << c.name;
        if (c.rings == 1) {
            // The first edge brings two points and each further one adds one, which makes 100,001
            // with the start repeated at the end.
            EXPECT_EQ(rings[0].size(), EDGES + 1) << c.name;
        }
    }
}

}  // namespace
}  // namespace cad
