/*
 * Checks how a hatch becomes scene geometry: a solid one as filled rings, a pattern one as line
 * segments cut to its boundary. Most tests build a hatch with the two helpers below, emit it into
 * a fresh scene over an empty drawing, and compare the vertices, segments and bounds that the
 * scene collected. Others call the ring simplification directly, or go through the entity emission
 * and the whole scene build. The scene also carries state that emission reads, such as colour,
 * layer and the remaining hatch work, so a test sets these before it emits. Limits on points,
 * lines, segments and work are checked with deliberately oversized hatches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/hatch_fill.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/hatch_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using namespace testing_preview;

using test_values::PI;

// The style matters only when there are several paths, since it then decides the expected fill
// rule; tests with a single outline leave it at 0.
Hatch solid_hatch(std::vector<HatchBoundaryPath> paths, std::uint8_t style = 0) {
    Hatch hatch = default_hatch();
    hatch.solid_fill = true;
    hatch.hatch_style = style;
    hatch.boundary_paths = std::move(paths);
    return hatch;
}

// The pattern lines are given directly with the hatch, so a test's numbers are the whole
// definition of its pattern.
Hatch pattern_hatch(std::vector<HatchBoundaryPath> paths, std::vector<HatchPatternLine> lines) {
    Hatch hatch = default_hatch();
    hatch.solid_fill = false;
    hatch.pattern_name = "USER";
    hatch.boundary_paths = std::move(paths);
    hatch.pattern_lines = std::move(lines);
    return hatch;
}

TEST(PreviewHatchFill, SolidFills) {
    SceneTransform huge;
    // Corners from 10 to 20 times 1e308 exceed the largest double and become infinite, which makes
    // the ring undrawable.
    huge.a = 1e308;
    huge.d = 1e308;
    SceneTransform moved;
    moved.e = 100.0;
    // With the normal pointing down, x changes sign: the square from 1 to 2 must land between -2
    // and -1.
    Hatch flipped = solid_hatch({rectangle_path(1, 1, 2, 2)});
    flipped.normal = {0.0, 0.0, -1.0};

    struct Case {
        const char* name;
        Hatch hatch;
        SceneTransform transform;
        std::size_t fills;
        // A square takes six vertices: four corners, the first corner repeated to close the ring,
        // and a NaN vertex that ends it. Two squares in one fill take twelve.
        std::uint32_t vertices;
        // The expected rule is 1 for a single path or for style 2, and 0 for several paths with
        // style 0 or 1. Paths are counted before the unusable ones drop out, so the text box case
        // has one ring of six vertices and still expects 0.
        std::uint32_t rule;
        double min_x;
        double max_x;
    };
    const std::vector<Case> cases = {
        {"one square", solid_hatch({rectangle_path(0, 0, 1, 1)}), {}, 1, 6, 1, 0, 1},
        {"outer and inner square, style 0",
         solid_hatch({rectangle_path(0, 0, 4, 4), rectangle_path(1, 1, 2, 2)}, 0),
         {},
         1,
         12,
         0,
         0,
         4},
        {"outer and inner square, style 1",
         solid_hatch({rectangle_path(0, 0, 4, 4), rectangle_path(1, 1, 2, 2)}, 1),
         {},
         1,
         12,
         0,
         0,
         4},
        {"outer and inner square, style 2",
         solid_hatch({rectangle_path(0, 0, 4, 4), rectangle_path(1, 1, 2, 2)}, 2),
         {},
         1,
         12,
         1,
         0,
         4},
        {"a text box still counts as a path",
         solid_hatch({rectangle_path(0, 0, 1, 1), boundary_path(rectangle_edges(5, 5, 6, 6), 8)}),
         {},
         1,
         6,
         0,
         0,
         1},
        {"ring mapped to infinity: no fill", solid_hatch({rectangle_path(10, 10, 20, 20)}), huge, 0, 0, 0, 0,
         0},
        {"no ring: no fill", solid_hatch({boundary_path(rectangle_edges(0, 0, 1, 1), 8)}), {}, 0, 0, 0, 0, 0},
        {"entity transform applied", solid_hatch({rectangle_path(0, 0, 1, 1)}), moved, 1, 6, 1, 100, 101},
        {"reversed normal mirrors x", flipped, {}, 1, 6, 1, -2, -1},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        DisplayScene scene = scene_over(document);
        scene.colour = 0x123456;
        scene.layer = 3;
        emit_hatch_fill(scene, c.transform, c.hatch);
        ASSERT_EQ(scene.fills.size(), c.fills) << c.name;
        if (c.fills == 0) {
            EXPECT_TRUE(scene.fill_vertices.empty()) << c.name;
            // Bounds must stay unset when nothing is drawn; otherwise an undrawable hatch would
            // stretch the extents of the drawing.
            EXPECT_FALSE(scene.drawn.all_finite()) << c.name;
            continue;
        }
        const SceneFill& fill = scene.fills[0];
        EXPECT_EQ(fill.first_vertex, 0u) << c.name;
        EXPECT_EQ(fill.vertex_count, c.vertices) << c.name;
        EXPECT_EQ(scene.fill_vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(fill.fill_rule, c.rule) << c.name;
        EXPECT_EQ(fill.colour, 0x123456u) << c.name;
        EXPECT_EQ(fill.layer, 3u) << c.name;
        // The NaN vertex separates rings, so it must follow the last ring too, and it must not
        // leak into the bounds checked next.
        EXPECT_TRUE(std::isnan(scene.fill_vertices.back().x) && std::isnan(scene.fill_vertices.back().y))
            << c.name;
        EXPECT_EQ(scene.drawn.min_x, c.min_x) << c.name;
        EXPECT_EQ(scene.drawn.max_x, c.max_x) << c.name;
        EXPECT_EQ(scene.content, scene.drawn) << c.name;
        EXPECT_TRUE(scene.segments.empty()) << c.name;
    }
}

TEST(PreviewHatchFill, LongRingsAreSimplified) {
    // A smooth ring of 5,000 points fits in 1,024; a ring whose wiggles are larger than 1e-4 of its
    // size keeps more at the tolerance limit.
    std::vector<HatchPolylineVertex> wiggly;
    for (int i = 0; i < 5000; ++i) {
        const double angle = 2.0 * PI * i / 5000.0;
        // Neighbouring points alternate between radius 100 and 90, so dropping one would move the
        // outline by about 10, far more than 1e-4 of its size. The point at index 0 lies at x =
        // 100 exactly, which the end checks below rely on.
        const double radius = i % 2 == 0 ? 100.0 : 90.0;
        wiggly.push_back({radius * std::cos(angle), radius * std::sin(angle), 0.0});
    }
    struct Case {
        const char* name;
        HatchBoundaryPath path;
        std::size_t min_points;
        std::size_t max_points;
    };
    const std::vector<Case> cases = {
        {"smooth circle of 5,000 points", circle_polyline_path(5000, 100.0), 100, 1024},
        {"circle of 1,024 points kept whole", circle_polyline_path(1023, 100.0), 1024, 1024},
        {"wiggles above the limit", boundary_path({polyline_edge(wiggly, true)}), 4000, 5001},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        DisplayScene scene = scene_over(document);
        emit_hatch_fill(scene, SceneTransform{}, solid_hatch({c.path}));
        ASSERT_EQ(scene.fills.size(), 1u) << c.name;
        // One vertex is the NaN end mark. The closing point does count, which is why the circle
        // built from 1,023 points has 1,024 here and sits exactly on the limit.
        const std::size_t points = scene.fills[0].vertex_count - 1;
        EXPECT_GE(points, c.min_points) << c.name;
        EXPECT_LE(points, c.max_points) << c.name;
        // The ring still starts and ends where it did.
        EXPECT_EQ(scene.fill_vertices[0].x, 100.0) << c.name;
        // The ring is closed, so its last point repeats the first; losing either end would open
        // the outline.
        EXPECT_EQ(scene.fill_vertices[points - 1].x, 100.0) << c.name;
    }
}

TEST(PreviewHatchFill, RingSimplification) {
    const std::vector<Point2> l_shape = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
    // The middle point lies 0.5 from the line between the ends. Once it is kept, each neighbour
    // lies 0.5 / sqrt(4.25), about 0.24, from the line to it. Tolerance 0.2 therefore keeps all
    // five points, 0.4 keeps only the middle one between the ends, and 0.6 keeps just the ends.
    const std::vector<Point2> bump = {{0, 0}, {1, 0}, {2, 0.5}, {3, 0}, {4, 0}};
    // A ring without extent has no length to scale a tolerance by or to divide by, yet it must
    // still give its two ends.
    const std::vector<Point2> same(3000, Point2{5, 5});
    std::vector<Point2> straight;
    for (int i = 0; i <= 3000; ++i)
        straight.push_back({i * 0.5, 7.0});
    struct Case {
        const char* name;
        std::vector<Point2> points;
        double tolerance;  // 0: the long-ring procedure
        std::vector<Point2> expected;
    };
    const std::vector<Case> cases = {
        {"corner kept, straight runs dropped", l_shape, 0.01, {{0, 0}, {3, 0}, {3, 3}}},
        {"every point above the tolerance is kept", bump, 0.2, {{0, 0}, {1, 0}, {2, 0.5}, {3, 0}, {4, 0}}},
        {"the bump is kept, the points beside it are not", bump, 0.4, {{0, 0}, {2, 0.5}, {4, 0}}},
        {"a bump below the tolerance is dropped", bump, 0.6, {{0, 0}, {4, 0}}},
        {"two points stay", {{0, 0}, {1, 1}}, 1.0, {{0, 0}, {1, 1}}},
        {"one place: only the ends", same, 0, {{5, 5}, {5, 5}}},
        {"a straight ring: only the ends", straight, 0, {{0, 7}, {1500, 7}}},
    };
    for (const Case& c : cases) {
        // Each case gets its own full budget, so one case cannot use up the work of the next.
        HatchWork work = full_work();
        const std::vector<Point2> result = c.tolerance > 0 ? hatch_ring_simplify(c.points, c.tolerance, work)
                                                           : hatch_long_ring_simplify(c.points, work);
        EXPECT_EQ(result, c.expected) << c.name;
        // A stopped simplification would make the result meaningless, so the run must also have
        // finished within its work.
        EXPECT_FALSE(work.stopped) << c.name;
    }
}

// Horizontal pieces of the scene as (y, x from, x to), sorted.
struct Piece {
    double y;
    double x1;
    double x2;
};
// Takes y from the first end only, so it suits horizontal segments alone. Ends are put in rising
// order and pieces sorted because neither the direction of a segment nor the order of emission is
// under test.
std::vector<Piece> pieces_of(const DisplayScene& scene) {
    std::vector<Piece> pieces;
    for (const SceneSegment& s : scene.segments)
        pieces.push_back({s.y1, std::min(s.x1, s.x2), std::max(s.x1, s.x2)});
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.y != b.y ? a.y < b.y : a.x1 < b.x1; });
    return pieces;
}

TEST(PreviewHatchFill, PatternDashes) {
    // Lines y = k cross the rectangle 0.6 ≤ x ≤ 3 at y = 1 and y = 2.
    const HatchBoundaryPath box = rectangle_path(0.6, 0.5, 3.0, 2.5);
    struct Case {
        const char* name;
        std::vector<HatchPatternLine> lines;
        std::vector<std::pair<double, double>> per_line;  // the pieces of each of the two lines
    };
    // Dashes of 0.5 with gaps of 0.25 repeat every 0.75 from x = 0. The dash from 0 to 0.5 ends
    // before the box starts at 0.6, the next ones start at 0.75, 1.5 and 2.25, and the one at 3.0
    // only touches the right side. Moving the base by 0.1 shifts all of them, and the dash from
    // 0.1 to 0.6 then only touches the left side. A touch leaves no piece.
    const std::vector<Case> cases = {
        {"no dashes: whole spans", {pattern_line(0, 0, 0, 0, 1)}, {{0.6, 3.0}}},
        {"dashes 0.5/-0.25 placed from the line origin: a gap of 0.15 first",
         {pattern_line(0, 0, 0, 0, 1, {0.5, -0.25})},
         {{0.75, 1.25}, {1.5, 2.0}, {2.25, 2.75}}},
        {"a dot inside the list is skipped",
         {pattern_line(0, 0, 0, 0, 1, {0.5, 0.0, -0.25})},
         {{0.75, 1.25}, {1.5, 2.0}, {2.25, 2.75}}},
        {"a shifted base point shifts the dashes",
         {pattern_line(0, 0.1, 0, 0, 1, {0.5, -0.25})},
         {{0.85, 1.35}, {1.6, 2.1}, {2.35, 2.85}}},
        {"offset (0, 0): skipped", {pattern_line(0, 0, 0, 0, 0, {0.5, -0.25})}, {}},
        {"offset along the line: skipped", {pattern_line(0, 0, 0, 3, 0)}, {}},
        {"all-zero dashes: nothing", {pattern_line(0, 0, 0, 0, 1, {0.0, 0.0})}, {}},
        {"gaps only: nothing", {pattern_line(0, 0, 0, 0, 1, {-0.5})}, {}},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        DisplayScene scene = scene_over(document);
        emit_hatch_fill(scene, SceneTransform{}, pattern_hatch({box}, c.lines));
        std::vector<Piece> expected;
        // Built by rising y and then rising x, the order in which the pieces are sorted, so the
        // two lists can be compared index by index.
        for (const double y : {1.0, 2.0})
            for (const auto& [x1, x2] : c.per_line)
                expected.push_back({y, x1, x2});
        const std::vector<Piece> pieces = pieces_of(scene);
        ASSERT_EQ(pieces.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // The line positions are whole numbers and must be exact, while the dash ends come
            // from sums of fractions and are allowed rounding.
            EXPECT_EQ(pieces[i].y, expected[i].y) << c.name << " piece " << i;
            EXPECT_NEAR(pieces[i].x1, expected[i].x1, 1e-12) << c.name << " piece " << i;
            EXPECT_NEAR(pieces[i].x2, expected[i].x2, 1e-12) << c.name << " piece " << i;
        }
        EXPECT_TRUE(scene.fills.empty()) << c.name;
    }
}

TEST(PreviewHatchFill, PatternSegmentRecords) {
    Document document = drawing();
    DisplayScene scene = scene_over(document);
    scene.colour = 0x00FF00;
    scene.layer = 2;
    scene.line_weight = 35;
    // The scale applies to the finished pattern: the line y = 1 from x = 0 to 4 must come out at y
    // = 2 from 0 to 8. Lines y = 0 and y = 2 miss the rectangle, so there is one segment.
    SceneTransform twice;
    twice.a = 2.0;
    twice.d = 2.0;
    emit_hatch_fill(scene, twice,
                    pattern_hatch({rectangle_path(0, 0.5, 4, 1.5)}, {pattern_line(0, 0, 0, 0, 1)}));
    ASSERT_EQ(scene.segments.size(), 1u);
    const SceneSegment& s = scene.segments[0];
    EXPECT_EQ(s.colour, 0x00FF00u);
    EXPECT_EQ(s.layer, 2u);
    EXPECT_EQ(s.line_weight, 35);
    // Pattern lines have no width of their own; thickness comes only from the line weight, which
    // the transform leaves at 35.
    EXPECT_EQ(s.width, 0.0);
    EXPECT_EQ(std::min(s.x1, s.x2), 0.0);
    EXPECT_EQ(std::max(s.x1, s.x2), 8.0);
    EXPECT_EQ(s.y1, 2.0);
    EXPECT_EQ(scene.drawn.max_x, 8.0);
    EXPECT_EQ(scene.content, scene.drawn);
}

// A hexagon of six line edges, counter-clockwise.
const std::vector<Point2> HEXAGON = {
    {1403.271282119223, 1189.00937966363},  {1394.543262823821, 1405.563510462793},
    {1202.637874609587, 1506.281889427836}, {1019.460505690754, 1390.446137593716},
    {1028.188524986156, 1173.892006794553}, {1220.093913200391, 1073.17362782951}};

// Relies on the counter-clockwise order of the corners: the signed distance to each edge is
// positive on the inside. A point may lie outside an edge by up to the slack, since clipped dash
// ends fall on the boundary itself.
bool inside_hexagon(double x, double y, double slack) {
    for (std::size_t i = 0; i < HEXAGON.size(); ++i) {
        const Point2 p = HEXAGON[i];
        // The remainder joins the last corner back to the first, giving the sixth edge.
        const Point2 q = HEXAGON[(i + 1) % HEXAGON.size()];
        // Inside is to the left of every edge.
        if (((q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x)) / std::hypot(q.x - p.x, q.y - p.y) < -slack)
            return false;
    }
    return true;
}

TEST(PreviewHatchFill, CrossedFamiliesStayInsideAndOnTheirDashes) {
    // Two families, at 0° and 90°, spacing 13.97, dashes 10.16/-3.81, over a hexagon.
    const double spacing = 13.97;
    std::vector<HatchEdge> edges;
    for (std::size_t i = 0; i < HEXAGON.size(); ++i) {
        const Point2 p = HEXAGON[i];
        const Point2 q = HEXAGON[(i + 1) % HEXAGON.size()];
        edges.push_back(line_edge(p.x, p.y, q.x, q.y));
    }
    // The second family's offset has a y part of 9e-16 instead of zero, the kind of remainder that
    // turning an offset by 90° leaves. It must not tilt the lines or shift their dashes
    // noticeably.
    const Hatch hatch =
        pattern_hatch({boundary_path(edges)}, {pattern_line(0, 0, 0, 0, spacing, {10.16, -3.81}),
                                               pattern_line(PI / 2, 0, 0, -spacing, 9e-16, {10.16, -3.81})});
    Document document = drawing();
    DisplayScene scene = scene_over(document);
    emit_hatch_fill(scene, SceneTransform{}, hatch);
    std::size_t horizontal = 0, vertical = 0;
    // A piece may be shorter than a dash where the boundary cuts it, so it only has to lie within
    // one dash. A piece from 1400 to 1405 is in period 100, whose dash runs from 1397 to 1407.16.
    const auto on_dash = [&](double from, double to) {
        const double j = std::floor((std::min(from, to) + 1e-6) / spacing);
        return std::min(from, to) >= spacing * j - 1e-6 && std::max(from, to) <= spacing * j + 10.16 + 1e-6;
    };
    for (const SceneSegment& s : scene.segments) {
        EXPECT_TRUE(inside_hexagon(s.x1, s.y1, 1e-9));
        EXPECT_TRUE(inside_hexagon(s.x2, s.y2, 1e-9));
        // Horizontal lines keep exactly one y. The direction of the others comes from the cosine
        // of a rounded PI / 2, which is not quite zero, so their x is compared with a tolerance.
        if (s.y1 == s.y2) {
            ++horizontal;
            EXPECT_TRUE(on_dash(s.x1, s.x2)) << s.x1 << " " << s.x2;
        } else {
            ++vertical;
            EXPECT_NEAR(s.x1, s.x2, 1e-9);
            EXPECT_TRUE(on_dash(s.y1, s.y2)) << s.y1 << " " << s.y2;
        }
    }
    // Guards against an empty or nearly empty pattern, for which the checks in the loop would
    // prove little.
    EXPECT_GT(horizontal, 200u);
    EXPECT_GT(vertical, 200u);
}

TEST(PreviewHatchFill, PatternLimits) {
    struct Case {
        const char* name;
        Hatch hatch;
        std::size_t min_segments;
        std::size_t max_segments;
        // Lines are told apart by the y of their first end, which only works for horizontal
        // families. The case with a vertical family therefore sets the largest value, which
        // switches the check off.
        std::size_t max_distinct_lines;
    };
    // In the last case the first family has at most three lines of about 5,000 dashes, well under
    // 32,768. The second, with some 200 lines, has to hit the stop, which shows that the count
    // carries over from one family to the next.
    const std::vector<Case> cases = {
        // 10^6 lines wanted; about 8,192 drawn, evenly spread.
        {"tiny spacing", pattern_hatch({rectangle_path(0, 0, 1, 1)}, {pattern_line(0, 0, 0, 0, 1e-6)}), 8000,
         8194, 8194},
        // 10,000 lines of 5,000 dashes each: the hatch stops at 32,768 segments.
        {"dense dashes",
         pattern_hatch({rectangle_path(0, 0, 100, 100)}, {pattern_line(0, 0, 0, 0, 0.01, {0.01, -0.01})}),
         32768, 32768, 8194},
        {"the stop holds across families",
         pattern_hatch({rectangle_path(0, 0, 100, 100)},
                       {pattern_line(0, 0, 0, 0, 50, {0.01, -0.01}),
                        pattern_line(PI / 2, 0, 0, -0.5, 0, {0.01, -0.01})}),
         32768, 32768, static_cast<std::size_t>(-1)},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        DisplayScene scene = scene_over(document);
        emit_hatch_fill(scene, SceneTransform{}, c.hatch);
        EXPECT_GE(scene.segments.size(), c.min_segments) << c.name;
        EXPECT_LE(scene.segments.size(), c.max_segments) << c.name;
        std::set<double> lines;
        for (const SceneSegment& s : scene.segments)
            lines.insert(s.y1);
        EXPECT_LE(lines.size(), c.max_distinct_lines) << c.name;
    }
}

// When lines are left out, the rest must keep one constant step over the whole box, about 1/8192
// here, instead of filling the bottom and leaving the top empty.
TEST(PreviewHatchFill, TinySpacingLinesAreEvenlySpread) {
    Document document = drawing();
    DisplayScene scene = scene_over(document);
    emit_hatch_fill(scene, SceneTransform{},
                    pattern_hatch({rectangle_path(0, 0, 1, 1)}, {pattern_line(0, 0, 0, 0, 1e-6)}));
    std::vector<double> ys;
    for (const SceneSegment& s : scene.segments)
        ys.push_back(s.y1);
    std::sort(ys.begin(), ys.end());
    ASSERT_GT(ys.size(), 2u);
    // The first gap serves as the measure for the others; the tolerance of 1e-9 is a thousandth of
    // the original spacing, so a step off by even one line would show.
    const double step = ys[1] - ys[0];
    for (std::size_t i = 1; i < ys.size(); ++i)
        EXPECT_NEAR(ys[i] - ys[i - 1], step, 1e-9) << i;
}

TEST(PreviewHatchFill, WorkBudget) {
    // About 10,000 lines of 5,000 dashes are wanted, so this hatch ends at whichever limit comes
    // first, its segment count or the work left.
    const Hatch dense =
        pattern_hatch({rectangle_path(0, 0, 100, 100)}, {pattern_line(0, 0, 0, 0, 0.01, {0.01, -0.01})});
    const Hatch solid = solid_hatch({rectangle_path(0, 0, 1, 1)});
    // Gaps only over a span of 10^12: the walk gives up after 100,000 steps.
    const Hatch gaps =
        pattern_hatch({rectangle_path(0, -0.5, 1e12, 0.5)}, {pattern_line(0, 0, 0, 0, 2, {-1.0})});
    // The peaks grow slightly with the index, so the points do not fall on common lines and the
    // simplification cannot discard them cheaply.
    std::vector<HatchPolylineVertex> zigzag;
    for (int i = 0; i < 1000000; ++i)
        zigzag.push_back({static_cast<double>(i), i % 2 == 0 ? 0.0 : 1.0 + i * 1e-6, 0.0});
    const Hatch million = solid_hatch({boundary_path({polyline_edge(zigzag, true)})});
    const Hatch smooth = solid_hatch({circle_polyline_path(1000000, 1000.0)});

    struct Case {
        const char* name;
        std::vector<Hatch> hatches;
        std::uint64_t work;
        std::size_t segments;  // SIZE_MAX: some, fewer than the full pattern
        std::size_t fills;
        // Equal lower and upper bounds mean that the budget must be used up exactly. The gap-only
        // case allows 100 units beyond its 100,000 steps for the work around the walk.
        std::uint64_t min_spent;
        std::uint64_t max_spent;
    };
    // Stands for a count that depends on where the budget runs out; no real scene reaches this
    // value, so it cannot be mistaken for an expected number.
    constexpr std::size_t SOME = static_cast<std::size_t>(-1);
    const std::vector<Case> cases = {
        {"dense pattern stops at the work budget, the next hatch is skipped",
         {dense, solid},
         20000,
         SOME,
         0,
         20000,
         20000},
        {"no work left: nothing at all", {solid}, 0, 0, 0, 0, 0},
        {"enough work: both drawn", {dense, solid}, HATCH_WORK_BUDGET, 32768, 1, 1, HATCH_WORK_BUDGET},
        {"gap-only dashes over a long span end after 100,000 steps",
         {gaps},
         HATCH_WORK_BUDGET,
         0,
         0,
         100000,
         100100},
        {"a boundary of 10^6 points stops in the simplification",
         {million, solid},
         3000000,
         0,
         0,
         3000000,
         3000000},
        {"a smooth boundary of 10^6 points is simplified",
         {smooth},
         HATCH_WORK_BUDGET,
         0,
         1,
         1000000,
         500000000},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        DisplayScene scene = scene_over(document);
        // The budget belongs to the scene and not to a hatch, so all hatches of a case draw on it
        // in turn. With 20,000 units the dense pattern leaves nothing and the solid square after
        // it is not filled. With the full budget the pattern stops at its segment limit and the
        // square still gets its share.
        scene.hatch_work_left = c.work;
        for (const Hatch& hatch : c.hatches)
            emit_hatch_fill(scene, SceneTransform{}, hatch);
        if (c.segments == SOME) {
            EXPECT_GT(scene.segments.size(), 0u) << c.name;
            EXPECT_LT(scene.segments.size(), 32768u) << c.name;
        } else {
            EXPECT_EQ(scene.segments.size(), c.segments) << c.name;
        }
        EXPECT_EQ(scene.fills.size(), c.fills) << c.name;
        // The subtraction is unsigned, so a budget that grew during emission would wrap to a huge
        // value and fail the upper bound.
        const std::uint64_t spent = c.work - scene.hatch_work_left;
        EXPECT_GE(spent, c.min_spent) << c.name;
        EXPECT_LE(spent, c.max_spent) << c.name;
    }
}

TEST(PreviewHatchFill, EmissionAndFallback) {
    struct Case {
        const char* name;
        bool ring;
        bool solid;
        // What one hatch gives when it has a ring: the box from y = 0.5 to 2.5 is crossed by the
        // pattern lines y = 1 and y = 2, hence two segments. Without a ring it is the single line
        // of the block.
        std::size_t segments;
        std::size_t fills;
    };
    const std::vector<Case> cases = {
        {"solid hatch in model space: drawable", true, true, 0, 1},
        {"pattern hatch in model space: drawable", true, false, 2, 0},
        {"hatches without rings: the block contents are drawn", false, true, 1, 0},
        {"pattern hatch without rings falls back too", false, false, 1, 0},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        BlockRecord block;
        block.name = "Named";
        block.handle = take_handles(document, 1);
        document.block_records.insert_new(block);
        Line in_block = line(0, 0, 1, 1);
        // The owner handle places the line in the block and not in model space, so it shows only
        // when the scene falls back to the block contents.
        in_block.common.owner = block.handle;
        add(document, in_block);
        // Type 8 marks the path as a text box, which gives no ring; the edges are the same in both
        // cases, so only the type decides whether the hatch can be drawn.
        const HatchBoundaryPath path = boundary_path(rectangle_edges(0, 0.5, 1, 2.5), c.ring ? 1 : 8);
        add(document, c.solid ? solid_hatch({path}) : pattern_hatch({path}, {pattern_line(0, 0, 0, 0, 1)}));
        add(document, c.solid ? solid_hatch({path}) : pattern_hatch({path}, {pattern_line(0, 0, 0, 0, 1)}));
        const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
        // Two equal hatches are added, so drawable ones count double. The fallback draws the block
        // once, however many hatches failed, so its line is not doubled.
        EXPECT_EQ(result.snapshot.segments.size(), c.segments * (c.ring ? 2 : 1)) << c.name;
        EXPECT_EQ(result.snapshot.fills.size(), c.fills * 2) << c.name;
    }
}

TEST(PreviewHatchFill, ClipCullsWholeHatches) {
    Document document = drawing();
    // Each hatch is 5 wide from the x of its case. At x = 10 it shares only the edge of the box
    // and must still be drawn, so the limits of the box are inclusive.
    const SceneClipBox clip{true, 0, 0, 10, 10};
    struct Case {
        const char* name;
        double x;
        std::size_t fills;
    };
    const std::vector<Case> cases = {
        {"inside the clip box", 2, 1},
        {"touching it", 10, 1},
        {"outside it", 20, 0},
    };
    for (const Case& c : cases) {
        DisplayScene scene = scene_over(document, clip);
        emit_scene_entity(scene, Entity{solid_hatch({rectangle_path(c.x, 0, c.x + 5, 5)})}, SceneTransform{},
                          0);
        EXPECT_EQ(scene.fills.size(), c.fills) << c.name;
        // Six vertices for a hatch that only touches the box show that it is kept whole: hatches
        // are taken or dropped, not trimmed to the clip box.
        EXPECT_EQ(scene.fill_vertices.size(), c.fills * 6) << c.name;
    }
}

}  // namespace
}  // namespace cad
