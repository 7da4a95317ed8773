/*
 * Checks how drawing entities become straight segments in a display scene: how many pieces a shape
 * gets, where they lie, how wide they are, and what is dropped or counted when numbers or memory
 * run out. Many tests build an entity from a default, pass it through segments_of, which draws it
 * into a fresh scene, and compare counts, extents or loss counters. Tests that need a budget, a
 * chord tolerance or a line pattern set it on their own scene before they call emit_line_work. The
 * last test maps the same recorded segments by two routes and wants equal bytes from both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/preview/scene/line_work.h"
#include "tests/preview/scene_support.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using namespace testing_preview;

using test_values::PI;

// Draws the entity untransformed into a new scene. The count is taken before the scene is moved
// into `out`, since a moved-from scene need not keep its segments. Whatever `out` held before is
// replaced, so one scene can serve several calls in a test.
std::size_t segments_of(const Entity& entity, DisplayScene* out = nullptr) {
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    emit_line_work(scene, SceneTransform{}, entity);
    const std::size_t count = scene.segments.size();
    if (out != nullptr) *out = std::move(scene);
    return count;
}

// Angles are in radians and the sweep runs counter-clockwise, so an end below the start crosses
// zero: 350 to 10 degrees is a sweep of 20 degrees, not 340.
Arc arc(double start, double end) {
    Arc a = default_arc();
    a.center = {0.0, 0.0, 0.0};
    a.radius = 1.0;
    a.start_angle = start;
    a.end_angle = end;
    return a;
}

TEST(PreviewLineWork, PieceCountsPerKind) {
    // The expected counts follow a step of 7.5 degrees for arcs, ellipses and bulges, with a floor
    // of four pieces for arcs: 90 / 7.5 = 12, 360 / 7.5 = 48, and 20 / 7.5 rounds up to 3, which
    // is raised to 4. A whole circle gets 96 pieces of 3.75 degrees.
    Ellipse full = default_ellipse();
    full.start_parameter = 0.0;
    full.end_parameter = 2.0 * PI;
    LwPolyline half = default_lwpolyline();
    half.vertices = {LwVertex{0, 0, 1.0, 0, 0, 0}, LwVertex{2, 0, 0, 0, 0, 0}};
    // 3D polylines by their stored flag word: bit 1 closes, the 3D bit (8) is always there when read.
    const auto polyline_3d = [](std::uint16_t flags, int points) {
        Polyline3D p = default_polyline_3d();
        p.flags = flags;
        for (int i = 0; i < points; ++i)
            p.vertices.push_back(Polyline3DVertex{"", 0, Point3{double(i), double(i * i), 0}, 0});
        return p;
    };
    // Three control points are too few for degree 3, which needs four, so the control polygon is
    // drawn instead: two legs of eight pieces each, 16 in all.
    Spline polygon = default_spline();
    polygon.degree = 3;
    polygon.control_points = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    // Closing a chain of one vertex gives one piece of zero length from the vertex to itself. With
    // a bulge there is no chord to bend an arc over, and nothing is drawn.
    Polyline2D one = default_polyline_2d();
    one.flags = 1;
    one.vertices = {Polyline2DVertex{}};
    Polyline2D one_bulged = one;
    one_bulged.vertices[0].bulge = 1.0;
    Solid solid{};
    Face3D face{};
    // A radius of 0 gets no special treatment: the circle keeps its 96 pieces, each of zero
    // length.
    Circle zero = default_circle();
    zero.radius = 0.0;

    struct Case {
        const char* name;
        Entity entity;
        std::size_t segments;
    };
    // From 114.73 to 87.02 degrees the sweep is 360 - 27.71 = 332.29 degrees; divided by 7.5 that
    // is 44.3, rounded up to 45. Equal start and end angles count as no sweep and get the floor of
    // four, not a full turn. Three points of a 3D polyline make two pieces, and a closing bit adds
    // the third.
    const std::vector<Case> cases = {
        {"circle", Entity{default_circle()}, 96},
        {"circle of radius 0", Entity{zero}, 96},
        {"quarter arc", Entity{arc(0.0, PI / 2)}, 12},
        {"small arc", Entity{arc(0.0, 0.1)}, 4},
        {"arc across zero", Entity{arc(350.0 * PI / 180, 10.0 * PI / 180)}, 4},
        {"arc of no sweep", Entity{arc(1.0, 1.0)}, 4},
        {"arc 114.73 to 87.02 degrees", Entity{arc(114.73 * PI / 180, 87.02 * PI / 180)}, 45},
        {"full ellipse", Entity{full}, 48},
        {"half circle bulge", Entity{half}, 24},
        {"3D polyline, flag word 1", Entity{polyline_3d(1, 3)}, 3},
        {"3D polyline, flag word 9", Entity{polyline_3d(9, 3)}, 3},
        {"3D polyline, flag word 8", Entity{polyline_3d(8, 3)}, 2},
        {"3D polyline, flag word 0", Entity{polyline_3d(0, 3)}, 2},
        {"3D polyline, flag word 9, one point", Entity{polyline_3d(9, 1)}, 0},
        {"spline control polygon", Entity{polygon}, 16},
        {"closed one-vertex polyline", Entity{one}, 1},
        {"closed one-vertex bulged polyline", Entity{one_bulged}, 0},
        {"solid", Entity{solid}, 4},
        {"3dface", Entity{face}, 4},
        {"point", Entity{default_point()}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segments_of(c.entity), c.segments) << c.name;
}

TEST(PreviewLineWork, CoordinatesAndWidths) {
    // A circle with a mirrored normal lies around world x = -5.
    Circle mirrored = default_circle();
    // The centre is given in the circle's own plane. For a normal of -z the DXF arbitrary axis
    // rule turns the x axis to world -x, so 5 becomes -5, and a radius of 1 spans -6 to -4.
    mirrored.center = {5.0, 0.0, 0.0};
    mirrored.normal = {0.0, 0.0, -1.0};
    DisplayScene scene;
    segments_of(Entity{mirrored}, &scene);
    EXPECT_NEAR(scene.drawn.min_x, -6.0, 1e-9);
    EXPECT_NEAR(scene.drawn.max_x, -4.0, 1e-9);

    // An ellipse with a mirrored normal runs clockwise: its second point lies below the x axis.
    Ellipse clockwise = default_ellipse();
    clockwise.normal = {0.0, 0.0, -1.0};
    segments_of(Entity{clockwise}, &scene);
    // at(0) throws on an empty scene, which fails the test instead of reading past the array.
    EXPECT_LT(scene.segments.at(0).y2, 0.0);

    // Widths: start 0 falls back to the constant width 1, the end is 2, times the scale: the
    // segment is the centre line and the band from 2 to 4 wide is filled (line_work_drawings_test).
    LwPolyline wide = default_lwpolyline();
    wide.constant_width = 1.0;
    // The third value is the bulge, the fourth and fifth are the start and end width. A bulge of 0
    // keeps the span straight, so it makes exactly one segment.
    wide.vertices = {LwVertex{0, 0, 0, 0.0, 2.0, 0}, LwVertex{1, 0, 0, 0, 0, 0}};
    const Document document = drawing();
    DisplayScene scaled = scene_over(document);
    emit_line_work(scaled, SceneTransform{2.0, 0.0, 0.0, 2.0, 0.0, 0.0}, Entity{wide});
    ASSERT_EQ(scaled.segments.size(), 1u);
    EXPECT_DOUBLE_EQ(scaled.segments[0].width, 0.0);
    EXPECT_EQ(scaled.segments[0].pattern, 0u);
    ASSERT_EQ(scaled.fills.size(), 1u);
    // The band is 2 * 2 = 4 wide at its end, half of it on each side of the centre line, so the
    // extents reach 2 and -2 although the segment itself stays on y = 0.
    EXPECT_DOUBLE_EQ(scaled.drawn.max_y, 2.0);
    EXPECT_DOUBLE_EQ(scaled.drawn.min_y, -2.0);
    // With a line pattern the segment keeps the width, (1 + 2) / 2 = 1.5 times the x scale, for the
    // renderer to draw its dashes at.
    DisplayScene patterned = scene_over(document);
    // The pattern is state of the scene that the emission reads, so it has to be set before the
    // call.
    patterned.patterns.current = 1;
    emit_line_work(patterned, SceneTransform{2.0, 0.0, 0.0, 2.0, 0.0, 0.0}, Entity{wide});
    ASSERT_EQ(patterned.segments.size(), 1u);
    EXPECT_DOUBLE_EQ(patterned.segments[0].width, 3.0);
    EXPECT_TRUE(patterned.fills.empty());

    // An infinite end: no segment and no change of the extents.
    DisplayScene infinite;
    EXPECT_EQ(segments_of(Entity{line(0, 0, std::numeric_limits<double>::infinity(), 0)}, &infinite), 0u);
    // Extents that have taken in nothing are not finite, so a false all_finite() shows that the
    // dropped line left no trace in either box.
    EXPECT_FALSE(infinite.drawn.all_finite());
    EXPECT_FALSE(infinite.content.all_finite());
}

TEST(PreviewLineWork, ClosedSplineEndingAtItsStartGetsNoClosingPiece) {
    Spline loop = default_spline();
    loop.degree = 5;  // not below the count: the control polygon
    loop.closed = true;
    // The first and last points are equal: three legs of eight pieces make 24, and the loop is
    // already shut.
    loop.control_points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
    EXPECT_EQ(segments_of(Entity{loop}), 24u);
    // With the last point moved to (0, 1) a gap remains. It is closed by one piece, not by a leg
    // of eight: 24 + 1 = 25.
    loop.control_points.back() = {0, 1, 0};
    EXPECT_EQ(segments_of(Entity{loop}), 25u);
}

// A spline of fit points alone, as a DWG file stores one.
Spline fit_spline(std::vector<Point3> fit_points) {
    Spline s = default_spline();
    s.degree = 3;
    s.fit_points = std::move(fit_points);
    return s;
}

// Looks at x and y only, each within 1e-9, since the curve is computed in floating point and need
// not hit a fit point to the last bit. A point counts when a piece starts or ends there, not when
// a piece merely passes over it.
bool is_segment_end(const DisplayScene& scene, const Point3& p) {
    for (const SceneSegment& s : scene.segments) {
        if ((std::fabs(s.x1 - p.x) < 1e-9 && std::fabs(s.y1 - p.y) < 1e-9) ||
            (std::fabs(s.x2 - p.x) < 1e-9 && std::fabs(s.y2 - p.y) < 1e-9))
            return true;
    }
    return false;
}

// The angle lies between -PI and PI, so two nearly equal directions can differ by almost 2 PI as
// numbers; the callers fold such a difference back.
double direction_of(const SceneSegment& s) {
    return std::atan2(s.y2 - s.y1, s.x2 - s.x1);
}

TEST(PreviewLineWork, FitPointSplineIsTheCubicThroughItsPoints) {
    // Straight legs would go from 26.6 to 153.4 degrees at (10, 5), a corner of about 127 degrees,
    // far above the turn allowed below.
    const std::vector<Point3> hairpin = {{0, 0, 0}, {10, 5, 0}, {0, 10, 0}};
    Spline with_tangent = fit_spline(hairpin);
    // This points away from the second fit point, so the curve leaves downwards only if the stored
    // tangent is used. The test looks at its direction, not at its length.
    with_tangent.start_tangent = {0, -2, 0};
    Spline closed = fit_spline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    // The first point is not repeated at the end: the curve itself has to come back from (0, 4) to
    // (0, 0).
    closed.closed = true;

    struct Case {
        const char* name;
        Spline spline;
        std::optional<double> first_direction;  // radians, of the first segment
        bool closes_smoothly;
    };
    const std::vector<Case> cases = {
        {"hairpin", fit_spline(hairpin), std::nullopt, false},
        {"hairpin leaving downwards", with_tangent, -PI / 2, false},
        {"closed square", closed, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayScene scene;
        const std::size_t count = segments_of(Entity{c.spline}, &scene);
        // Not the straight legs of eight pieces each: the curve, through every fit point.
        EXPECT_GT(count, 8 * (c.spline.fit_points.size() - 1));
        for (const Point3& p : c.spline.fit_points)
            EXPECT_TRUE(is_segment_end(scene, p)) << p.x << ", " << p.y;
        // Consecutive pieces turn by little: no corner at any fit point.
        for (std::size_t i = 1; i < scene.segments.size(); ++i) {
            // An example of the fold: 3.1 and -3.1 radians differ by 6.2, but the pieces turn by
            // only 2 PI - 6.2, about 0.08.
            double turn = std::fabs(direction_of(scene.segments[i]) - direction_of(scene.segments[i - 1]));
            if (turn > PI) turn = 2 * PI - turn;
            EXPECT_LT(turn, PI / 8) << "at piece " << i;
        }
        if (c.first_direction) {
            // The first piece is a chord of the curve, so it comes close to the tangent without
            // matching it.
            EXPECT_NEAR(direction_of(scene.segments.front()), *c.first_direction, PI / 16);
        }
        if (c.closes_smoothly) {
            const SceneSegment& last = scene.segments.back();
            const SceneSegment& first = scene.segments.front();
            EXPECT_EQ(last.x2, first.x1);  // no closing piece of its own: the curve ends where it began
            EXPECT_EQ(last.y2, first.y1);
            // The loop above compares neighbours in the array; the turn from the last piece to the
            // first is the one pair it does not reach.
            double turn = std::fabs(direction_of(first) - direction_of(last));
            if (turn > PI) turn = 2 * PI - turn;
            EXPECT_LT(turn, PI / 8);
        }
    }
}

TEST(PreviewLineWork, FitPointSplinesTheCurveCannotTake) {
    // Too few or coinciding fit points keep the straight legs, eight pieces each; usable control points
    // keep their own curve whatever fit points come with them.
    Spline controlled = default_spline();
    // Three points of degree 2 with 3 + 2 + 1 = 6 knots form a complete curve, here one parabola
    // from (0, 0) to (2, 0).
    controlled.degree = 2;
    controlled.control_points = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    controlled.knots = {0, 0, 0, 1, 1, 1};
    Spline controlled_with_fit = controlled;
    // (5, 5) lies far off that parabola, so a curve through these points would put its pieces
    // elsewhere.
    controlled_with_fit.fit_points = {{0, 0, 0}, {5, 5, 0}, {2, 0, 0}};
    struct Case {
        const char* name;
        Spline spline;
        std::size_t segments;
    };
    // Each pair of neighbouring fit points is a leg of eight pieces, even a leg of zero length:
    // four points with a repeat give 3 * 8 = 24. The NaN point belongs to both legs of its case,
    // so none of their pieces survives.
    const std::vector<Case> cases = {
        {"one fit point", fit_spline({{1, 1, 0}}), 0},
        {"two equal fit points", fit_spline({{1, 1, 0}, {1, 1, 0}}), 8},
        {"a repeated fit point", fit_spline({{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {3, 0, 0}}), 24},
        {"a NaN fit point: its pieces are dropped",
         fit_spline({{0, 0, 0}, {test_values::NaN, 1, 0}, {3, 0, 0}}), 0},
        {"control points", controlled, segments_of(Entity{controlled})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segments_of(Entity{c.spline}), c.segments) << c.name;
    DisplayScene plain;
    DisplayScene with_fit;
    segments_of(Entity{controlled}, &plain);
    segments_of(Entity{controlled_with_fit}, &with_fit);
    ASSERT_EQ(plain.segments.size(), with_fit.segments.size());
    // Equal counts do not prove equal curves, so the end of each piece is compared too, without
    // tolerance.
    for (std::size_t i = 0; i < plain.segments.size(); ++i) {
        EXPECT_EQ(plain.segments[i].x2, with_fit.segments[i].x2);
        EXPECT_EQ(plain.segments[i].y2, with_fit.segments[i].y2);
    }
}

TEST(PreviewLineWork, HugeBulgedPolylineStopsAtTheBudget) {
    LwPolyline big = default_lwpolyline();
    // A bulge of 0.5 is a sweep of 4 * atan(0.5), about 106 degrees, or 15 pieces at 7.5 degrees
    // each. The whole polyline would need close to 15 million segments.
    big.vertices.resize(1'000'000);
    for (std::size_t i = 0; i < big.vertices.size(); ++i) {
        big.vertices[i] = LwVertex{static_cast<double>(i), 0.0, 0.5, 0, 0, 0};
    }
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    scene.budget_bytes = 1 << 20;
    emit_line_work(scene, SceneTransform{}, Entity{big});
    EXPECT_LE(scene_bytes_held(scene), scene.budget_bytes);
    // Without a lower bound, a scene that gave up at once would pass as well.
    EXPECT_GT(scene.segments.size(), 1000u);
}

// The bulge sits on the first vertex and shapes the span to the second. It is the tangent of a
// quarter of the sweep: 1 is a half circle, and very large values approach a full one.
LwPolyline two_vertices(double x1, double y1, double bulge, double x2, double y2) {
    LwPolyline p = default_lwpolyline();
    p.vertices = {LwVertex{x1, y1, bulge, 0, 0, 0}, LwVertex{x2, y2, 0, 0, 0, 0}};
    return p;
}

TEST(PreviewLineWork, CoordinatesOutOfRangeAreDroppedAndCounted) {
    struct Case {
        const char* name;
        Entity entity;
        std::size_t segments;
        // Pieces dropped because an end is NaN, infinite or beyond 1e300 in size.
        std::uint64_t segments_lost;
        // Bulges drawn as their straight chord because the arc does not fit the number range; the
        // span counts as drawn, not as lost.
        std::uint64_t chords;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The sagitta is bulge * chord / 2: 1e308 * 4 / 2 = 2e308 is above the largest double, about
    // 1.8e308. With bulge 1e300 over a chord of 1e10 the radius, near bulge * chord / 4, would be
    // 2.5e309. Bulge 1e10 over a chord of 1 gives a radius near 2.5e9, which is in range and gets
    // the 48 pieces of a full turn.
    const std::vector<Case> cases = {
        {"line at the limit", Entity{line(-1e300, 0, 1e300, 1e300)}, 1, 0, 0},
        {"line past the limit", Entity{line(0, 0, 1e301, 0)}, 0, 1, 0},
        {"line with a NaN end", Entity{line(0, nan, 1, 0)}, 0, 1, 0},
        {"line with an infinite end", Entity{line(0, 0, 1, -inf)}, 0, 1, 0},
        {"bulge 1e308: sagitta overflows, the chord", Entity{two_vertices(0, 0, 1e308, 4, 0)}, 1, 0, 1},
        {"bulge -1e308", Entity{two_vertices(0, 0, -1e308, 4, 0)}, 1, 0, 1},
        {"radius overflows, the chord", Entity{two_vertices(0, 0, 1e300, 1e10, 0)}, 1, 0, 1},
        {"arc reaching past the limit, the chord", Entity{two_vertices(-1e299, 0, 1e10, 1e299, 0)}, 1, 0, 1},
        {"bulge 1e10: a near-full circle", Entity{two_vertices(0, 0, 1e10, 1, 0)}, 48, 0, 0},
        {"NaN bulge: nothing, as before", Entity{two_vertices(0, 0, nan, 1, 0)}, 0, 0, 0},
        {"circle beyond the limit", Entity{[] {
             Circle c = default_circle();
             c.center = {2e300, 0, 0};
             return c;
         }()},
         0, 96, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayScene scene;
        EXPECT_EQ(segments_of(c.entity, &scene), c.segments);
        EXPECT_EQ(scene.losses.segments_out_of_range, c.segments_lost);
        EXPECT_EQ(scene.losses.bulges_as_chords, c.chords);
        if (c.segments > 0) {
            // Two ends within the limit can lie 2e300 apart, still far below the largest double,
            // so width and height stay finite.
            EXPECT_TRUE(std::isfinite(scene.drawn.max_x - scene.drawn.min_x));
            EXPECT_TRUE(std::isfinite(scene.drawn.max_y - scene.drawn.min_y));
        } else {
            EXPECT_FALSE(scene.drawn.all_finite());
        }
        // There is one entry per kind of loss, however many pieces it covers: the circle loses 96
        // and is told once. The NaN bulge is counted in neither kind and leaves no entry.
        EXPECT_EQ(scene_loss_notifications(scene).entries.size(),
                  (c.segments_lost > 0 ? 1u : 0u) + (c.chords > 0 ? 1u : 0u));
    }
}

TEST(PreviewLineWork, ChordToleranceBoundsBulgePieces) {
    struct Case {
        const char* name;
        double bulge;
        double chord;
        double tolerance;
        std::size_t segments;
    };
    // On a unit circle a piece of angle a strays from the arc by 1 - cos(a / 2). A tolerance of
    // 0.1 allows about 51.7 degrees, and 180 / 51.7 = 3.5 rounds up to 4; a tolerance of 1 allows
    // the whole half circle. For 1e-12 more than a million pieces would be needed, so the step
    // rule caps them at 24. The tiny arc has a sagitta of 0.0005, below its tolerance of 0.01.
    const std::vector<Case> cases = {
        {"no tolerance: the step rule", 1, 2, 0, 24},
        {"coarse tolerance on a unit semicircle", 1, 2, 0.1, 4},
        {"tolerance of the whole sagitta", 1, 2, 1, 1},
        {"fine tolerance: never more than the step rule", 1, 2, 1e-12, 24},
        {"tiny arc in a large drawing", 1, 1e-3, 1e-2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = drawing();
        DisplayScene scene = scene_over(document);
        scene.chord_tolerance = c.tolerance;
        emit_line_work(scene, SceneTransform{}, Entity{two_vertices(0, 0, c.bulge, c.chord, 0)});
        EXPECT_EQ(scene.segments.size(), c.segments);
        ASSERT_FALSE(scene.segments.empty());
        // However coarse the pieces, the arc starts and ends exactly on its vertices, so that
        // neighbouring spans meet.
        EXPECT_EQ(scene.segments.front().x1, 0.0);
        EXPECT_EQ(scene.segments.back().x2, c.chord);
    }
}

TEST(PreviewLineWork, SegmentArrayNeverGrowsPastTheBudget) {
    LwPolyline big = default_lwpolyline();
    big.vertices.resize(20000);
    // Each span is nearly a full circle of 48 pieces: 19,999 * 48 is about 960,000, more than nine
    // times the room given below.
    for (std::size_t i = 0; i < big.vertices.size(); ++i)
        big.vertices[i] = LwVertex{static_cast<double>(i), 0.0, 1e10, 0, 0, 0};
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    scene.budget_bytes = 100000 * sizeof(SceneSegment);
    emit_line_work(scene, SceneTransform{}, Entity{big});
    // The capacity is checked and not just the size, since an array that doubles as it grows could
    // reserve more than the budget while still holding less.
    EXPECT_LE(scene.segments.capacity(), 100000u);
    // Growth must also use up the room near the limit instead of stopping at the last doubling
    // that fits.
    EXPECT_GT(scene.segments.size(), 99000u);
    EXPECT_TRUE(scene.losses.budget_spent);
    const NotificationList notes = scene_loss_notifications(scene);
    ASSERT_EQ(notes.entries.size(), 1u);
    EXPECT_EQ(notes.entries[0].message, SCENE_BUDGET_MESSAGE);
    EXPECT_EQ(notes.entries[0].kind, NOTIFICATION_FAILURE);
}

// The closing piece of a closed chain asks the budget like every other piece: with room for
// three pieces a closed square gets three, with room for four its four.
TEST(PreviewLineWork, ClosingPieceStaysWithinTheBudget) {
    Polyline3D square3d = default_polyline_3d();
    square3d.flags = 1 | 8;
    LwPolyline square = default_lwpolyline();
    square.closed = true;
    // The std::pair of the first element fixes the type of the list; the bare braces after it
    // convert to that type.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        square3d.vertices.push_back(Polyline3DVertex{"", 0, Point3{x, y, 0}, 0});
        square.vertices.push_back(LwVertex{x, y, 0, 0, 0, 0});
    }
    for (const Entity& entity : {Entity{square3d}, Entity{square}}) {
        for (const std::size_t room : {3u, 4u}) {
            SCOPED_TRACE(testing::Message() << entity_dxf_name(entity) << ", room for " << room);
            const Document document = drawing();
            DisplayScene scene = scene_over(document);
            // The bytes the scene holds before drawing are added, so that `room` is exactly the
            // number of segments that still fit.
            scene.budget_bytes = scene_bytes_held(scene) + room * sizeof(SceneSegment);
            emit_line_work(scene, SceneTransform{}, entity);
            EXPECT_EQ(scene.segments.size(), room);
            EXPECT_LE(scene_bytes_held(scene), scene.budget_bytes);
            // Filling the budget to the last byte is no loss. The flag is set with room for three,
            // where the closing piece is refused.
            EXPECT_EQ(scene.losses.budget_spent, room < 4);
        }
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// The bytes of a value, so that NaN payloads and the signs of zeros are compared too.
template <class T>
std::vector<unsigned char> bytes_of(const T* values, std::size_t count) {
    std::vector<unsigned char> bytes(count * sizeof(T));
    // memcpy needs a trivially copyable T, and must not get a null pointer even for zero bytes. An
    // empty vector may hand one over, as when a case drops every segment.
    if (count != 0) std::memcpy(bytes.data(), values, bytes.size());
    return bytes;
}

// Builds an input segment for the mapping. Members not assigned here are value-initialized, so
// both routes read the same defined values. `continues` adds one flag beside the index bits.
SceneSegment recorded(double x1, double y1, double x2, double y2, bool continues = false) {
    SceneSegment segment{};
    segment.x1 = x1;
    segment.y1 = y1;
    segment.x2 = x2;
    segment.y2 = y2;
    segment.pattern =
        continues ? SCENE_PATTERN_INDEX_MASK | SCENE_PATTERN_CONTINUES : SCENE_PATTERN_INDEX_MASK;
    return segment;
}

TEST(PreviewLineWork, MappedSegmentsEqualThePortableLoop) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Negation flips the sign bit of the NaN. Comparing values cannot tell the two apart, but
    // comparing bytes can.
    const double negative_nan = -std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        SceneTransform transform;
        std::vector<SceneSegment> from;
        std::uint32_t pattern;
    };
    // 0.6 and 0.8 serve as cosine and sine, as 0.36 + 0.64 = 1: a turn of about 53 degrees,
    // followed by a move.
    const SceneTransform turned{0.6, 0.8, -0.8, 0.6, 1e3, -2.5};
    const std::vector<SceneSegment> square = {recorded(0, 0, 1, 0), recorded(1, 0, 1, 1, true),
                                              recorded(1, 1, 0, 1, true), recorded(0, 1, 0, 0, true)};
    // -0.0 and 0.0 compare equal, so the sign that a minimum or maximum keeps can depend on the
    // order of its operands; both orders are listed because the extents are compared by bytes. In
    // the overflow case 1e200 * 1e150 leaves the double range and drops the first segment, while
    // the second reaches at most 2e200 and stays.
    const std::vector<Case> cases = {
        {"identity", SceneTransform{}, square, 0},
        {"turned, moved and scaled, with a pattern", turned, square, 7},
        {"signed zeros kept",
         SceneTransform{1, 0, 0, 1, 0, 0},
         {recorded(-0.0, 0.0, 0.0, -0.0), recorded(0.0, -0.0, -0.0, 0.0, true)},
         3},
        {"negative zeros made by the map, met before positive ones",
         SceneTransform{1, 0, 0, 1, -0.0, -0.0},
         {recorded(-0.0, -0.0, 0.0, 0.0)},
         3},
        {"positive zeros made by the map, met before negative ones",
         SceneTransform{1, 0, 0, 1, -0.0, -0.0},
         {recorded(0.0, 0.0, -0.0, -0.0)},
         0},
        {"zero transform", SceneTransform{0, 0, 0, 0, -0.0, 0.0}, square, 0},
        {"ends at the limit", SceneTransform{}, {recorded(-1e300, 1e300, 1e300, -1e300)}, 0},
        {"an end past the limit, dropped in the middle",
         SceneTransform{},
         {recorded(0, 0, 1, 1), recorded(1, 1, 1e301, 1, true), recorded(2, 2, 3, 3, true),
          recorded(3, 3, 4, 4, true)},
         5},
        {"NaN and infinite ends",
         SceneTransform{},
         {recorded(nan, 0, 1, 1), recorded(1, 1, 2, -inf, true), recorded(negative_nan, 1, 2, 2, true),
          recorded(5, 5, 6, 6, true)},
         2},
        {"mapping overflows",
         SceneTransform{1e200, 0, 0, 1e200, 0, 0},
         {recorded(1e150, 0, 1, 1), recorded(1e-150, 1e-150, 2, 2, true)},
         1},
        {"every segment dropped",
         SceneTransform{},
         {recorded(inf, 0, 1, 1), recorded(0, nan, 1, 1, true)},
         4},
        {"translation only, negative coordinates",
         SceneTransform{1, 0, 0, 1, -1e5, 3e-7},
         {recorded(-1, -2, -3, -4), recorded(-3, -4, 5, -6, true), recorded(7, 8, -9, 10)},
         9},
    };
    for (const Case& c : cases) {
        // Each run alone, and after a segment (appended to records already there, its box merged).
        for (const bool after_one : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (after_one ? ", after a segment" : ""));
            const Document document = drawing();
            // Index 0 goes through emit_mapped_segments and index 1 through the portable loop.
            // Both get the same state first, so a difference found afterwards comes from the
            // mapping.
            DisplayScene scenes[2] = {scene_over(document), scene_over(document)};
            for (DisplayScene& scene : scenes) {
                scene.colour = 0x123456;
                scene.layer = 3;
                scene.line_weight = 35;
                scene.patterns.current = c.pattern;
                if (after_one) emit_scene_segment(scene, SceneTransform{}, -7, -7, -6, -6, 0.0);
            }
            emit_mapped_segments(scenes[0], c.transform, c.from);
            emit_mapped_segments_portable(scenes[1], c.transform, c.from);
            EXPECT_EQ(scenes[0].segments.size(), scenes[1].segments.size());
            EXPECT_EQ(bytes_of(scenes[0].segments.data(), scenes[0].segments.size()),
                      bytes_of(scenes[1].segments.data(), scenes[1].segments.size()));
            EXPECT_EQ(bytes_of(&scenes[0].drawn, 1), bytes_of(&scenes[1].drawn, 1));
            EXPECT_EQ(bytes_of(&scenes[0].content, 1), bytes_of(&scenes[1].content, 1));
            EXPECT_EQ(scenes[0].losses.segments_out_of_range, scenes[1].losses.segments_out_of_range);
            EXPECT_EQ(scenes[0].room_peak, scenes[1].room_peak);
        }
    }
}

}  // namespace
}  // namespace cad
