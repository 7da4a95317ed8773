/*
 * Checks the cubic curve laid through a list of points, open or closed, with optional end
 * tangents. The curve's parameter is the cumulative chord length, which lets the tests predict
 * where each input point must lie. Curves are evaluated point by point and compared with the input
 * points, a stored spline, a straight line and a circle. Finite differences then examine tangents
 * and curvature at the ends and at the seam of a closed curve. The last test settles which inputs
 * give no curve and how many control points and knots the others give.
 */
#include "core/geometry/space/cubic_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/space/nurbs.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_point;
using test_values::INF;
using test_values::NaN;

// The zero vector has no direction and stands for an end without a given tangent. EndConditions
// shows that a tangent containing NaN is treated the same way.
constexpr Vector3 NO_TANGENT{0.0, 0.0, 0.0};

// Cumulative chord lengths: the parameters at which the curve passes through the points.
std::vector<double> chord_parameters(const std::vector<Point3>& points, bool closed) {
    // Points (0, 0, 0) and (3, 4, 0) give {0, 5}. A closed list gets one more value than it has
    // points: a square of side 4 gives {0, 4, 8, 12, 16}, where 16 is the return to the first
    // point.
    std::vector<double> out{0.0};
    for (std::size_t i = 1; i < points.size(); ++i)
        out.push_back(out.back() + vector3_length(points[i] - points[i - 1]));
    if (closed) out.push_back(out.back() + vector3_length(points.front() - points.back()));
    return out;
}

// Spaces the points evenly and includes both ends of the sweep, so count must be at least 2 or the
// division is 0 / 0. A closed circle must leave out the repeated point: 16 points over 15/16 of a
// turn are 1/16 of a turn apart, and the closing chord covers the last gap.
std::vector<Point3> arc_points(double radius, double start, double sweep, std::size_t count) {
    std::vector<Point3> out;
    for (std::size_t i = 0; i < count; ++i) {
        const double a = start + sweep * static_cast<double>(i) / static_cast<double>(count - 1);
        out.push_back({radius * std::cos(a), radius * std::sin(a), 0.0});
    }
    return out;
}

// A fit-point spline as a writer of real drawings stored it (SPLINE 0x16E of the corpus' example
// drawings): six fit points, both end tangents, and the control points and knots that writer computed.
const std::vector<Point3> WRITER_FIT_POINTS = {
    {-1160.70828949499, 1466.29959801825, 0},   {-803.2584206390579, 1216.773557430618, 0},
    {-1263.536333621469, 1021.066859620477, 0}, {-1297.812348330295, 1896.854333640411, 0},
    {-1493.675290112675, 1867.498328089189, 0}, {-1449.606128933269, 1436.943592467027, 0},
};
const Vector3 WRITER_START_TANGENT{-0.8122360233169471, -0.5833289315868635, 0};
const Vector3 WRITER_END_TANGENT{-0.0360413721468526, -0.9993502986909906, 0};
const std::vector<Point3> WRITER_CONTROL_POINTS = {
    {-1160.70828949499, 1466.29959801825, 0},   {-1278.733898858219, 1381.536363400083, 0},
    {-393.9544459252916, 1231.131526494542, 0}, {-1793.156271927829, 719.5692228288901, 0},
    {-936.5505143705686, 1967.430418368798, 0}, {-1656.363244849998, 1879.620298503901, 0},
    {-1444.406509911975, 1581.117926364117, 0}, {-1449.606128933269, 1436.943592467027, 0},
};
const std::vector<double> WRITER_KNOTS = {0,
                                          0,
                                          0,
                                          0,
                                          435.9284960592313,
                                          936.0853402063389,
                                          1812.54329403786,
                                          2010.593961861958,
                                          2443.398157005357,
                                          2443.398157005357,
                                          2443.398157005357,
                                          2443.398157005357};

TEST(CubicInterpolation, PassesThroughEveryPoint) {
    struct Case {
        std::string name;
        std::vector<Point3> points;
        Vector3 start;
        Vector3 end;
        bool closed;
    };
    // The cases mix free ends, one or two tangents, uneven chords and closed loops, because none
    // of these may move the curve off an input point.
    const std::vector<Case> cases = {
        {"two points", {{0, 0, 0}, {3, 4, 0}}, NO_TANGENT, NO_TANGENT, false},
        {"two points, tangents", {{0, 0, 0}, {3, 4, 0}}, {0, 1, 0}, {1, 0, 0}, false},
        {"hairpin", {{0, 0, 0}, {10, 5, 0}, {0, 10, 0}}, NO_TANGENT, NO_TANGENT, false},
        {"uneven chords",
         {{0, 0, 0}, {1, 0, 0}, {1, 10, 2}, {-7, 3, 0}, {-7, 3.5, 0}},
         {1, 1, 0},
         NO_TANGENT,
         false},
        {"start tangent only", {{0, 0, 0}, {5, 1, 0}, {9, -2, 0}, {12, 0, 0}}, {0, -3, 0}, NO_TANGENT, false},
        {"end tangent only", {{0, 0, 0}, {5, 1, 0}, {9, -2, 0}, {12, 0, 0}}, NO_TANGENT, {0, 2, 0}, false},
        {"closed square", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, NO_TANGENT, NO_TANGENT, true},
        {"closed triangle, 3D", {{0, 0, 1}, {6, 0, -1}, {2, 5, 3}}, {1, 0, 0}, {0, 1, 0}, true},
        {"writer's spline", WRITER_FIT_POINTS, WRITER_START_TANGENT, WRITER_END_TANGENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NurbsCurve> curve = nurbs_interpolate_cubic(c.points, c.start, c.end, c.closed);
        ASSERT_TRUE(curve.has_value());
        EXPECT_EQ(curve->degree, 3U);
        // The index of a point is also the index of its parameter. In a closed case one parameter
        // is left over at the end, and there the curve must be back at the first point.
        const std::vector<double> u = chord_parameters(c.points, c.closed);
        for (std::size_t i = 0; i < c.points.size(); ++i)
            expect_point(nurbs_point_at(*curve, u[i]), c.points[i], 1e-9,
                         ("point " + std::to_string(i)).c_str());
        if (c.closed) expect_point(nurbs_point_at(*curve, u.back()), c.points.front(), 1e-9, "closing point");
        // The sampled polyline starts and ends on the end points.
        const std::vector<Point3> sampled = nurbs_sample_adaptive(*curve, NURBS_SPLINE_TOLERANCE);
        ASSERT_GE(sampled.size(), 2U);
        expect_point(sampled.front(), c.points.front(), 1e-9, "first sample");
        expect_point(sampled.back(), c.closed ? c.points.front() : c.points.back(), 1e-9, "last sample");
    }
}

TEST(CubicInterpolation, ReproducesTheWritersCurve) {
    // Knots at the chord-length parameters and the unit tangents as derivatives give the same cubic
    // as the one the writer stored by its control points.
    const std::optional<NurbsCurve> ours =
        nurbs_interpolate_cubic(WRITER_FIT_POINTS, WRITER_START_TANGENT, WRITER_END_TANGENT, false);
    // The stored control points form a curve directly, without interpolation. The comparison is
    // made on evaluated points because two curves can agree everywhere while their control points
    // and knots differ.
    const std::optional<NurbsCurve> writer = nurbs_curve_new(3, WRITER_CONTROL_POINTS, WRITER_KNOTS);
    ASSERT_TRUE(ours && writer);
    // Both curves are evaluated at the same u, so the test also requires the interpolated curve to
    // run over the stored parameter range at the same pace.
    const double end = WRITER_KNOTS.back();
    for (int i = 0; i <= 200; ++i) {
        const double u = end * i / 200.0;
        SCOPED_TRACE(u);
        expect_point(nurbs_point_at(*ours, u), nurbs_point_at(*writer, u), 1e-8);
    }
}

TEST(CubicInterpolation, ReproducesAStraightLine) {
    struct Case {
        std::string name;
        std::vector<double> stations;  // positions along the line
        bool tangents;
    };
    const std::vector<Case> cases = {
        {"even", {0, 1, 2, 3, 4}, false},
        {"uneven", {0, 0.1, 3, 3.5, 20}, false},
        {"uneven, tangents along the line", {0, 0.1, 3, 3.5, 20}, true},
        {"two points", {0, 7}, false},
    };
    const Point3 origin{2, -1, 0};
    // The direction has length 1, since 0.36 + 0.64 = 1, so a station is also the chord length
    // from the origin and thus the curve's parameter. The stations must start at 0 and increase
    // for this to hold.
    const Vector3 direction{0.6, 0.8, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point3> points;
        for (const double s : c.stations)
            points.push_back(origin + s * direction);
        // A length of 5 would disturb the unit speed along the line if the interpolation used the
        // tangent without normalising it.
        const Vector3 tangent = c.tangents ? 5.0 * direction : NO_TANGENT;  // any length
        const std::optional<NurbsCurve> curve = nurbs_interpolate_cubic(points, tangent, tangent, false);
        ASSERT_TRUE(curve.has_value());
        const double length = c.stations.back();
        for (int i = 0; i <= 100; ++i) {
            const double u = length * i / 100.0;
            // The curve is the line itself, at unit speed: the point at u is u along it.
            expect_point(nurbs_point_at(*curve, u), origin + u * direction, 1e-9);
        }
    }
}

TEST(CubicInterpolation, ReproducesACircleArc) {
    struct Case {
        std::string name;
        std::vector<Point3> points;
        Vector3 start;
        Vector3 end;
        bool closed;
        double tolerance;  // of the radius
    };
    const double pi = std::numbers::pi;
    // The tangents follow the counter-clockwise direction: (0, 1, 0) at angle 0, (-1, 0, 0) at π/2
    // and (0, -1, 0) at π. Free ends get a looser tolerance because they have no curvature there,
    // while the circle has 1/10 everywhere.
    const std::vector<Case> cases = {
        {"quarter, tangents", arc_points(10, 0, pi / 2, 5), {0, 1, 0}, {-1, 0, 0}, false, 2e-4},
        {"half, tangents", arc_points(10, 0, pi, 9), {0, 1, 0}, {0, -1, 0}, false, 2e-4},
        {"quarter, free ends", arc_points(10, 0, pi / 2, 9), NO_TANGENT, NO_TANGENT, false, 3e-3},
        {"whole circle, closed", arc_points(10, 0, 2 * pi * 15 / 16, 16), NO_TANGENT, NO_TANGENT, true, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NurbsCurve> curve = nurbs_interpolate_cubic(c.points, c.start, c.end, c.closed);
        ASSERT_TRUE(curve.has_value());
        const double end = curve->knots.back();
        for (int i = 0; i <= 400; ++i) {
            const Point3 p = nurbs_point_at(*curve, end * i / 400.0);
            // The tolerance is relative to the radius of 10, so 2e-4 allows a deviation of 0.002.
            // Only the distance from the axis is tested, not the position along the arc.
            EXPECT_NEAR(std::hypot(p.x, p.y), 10.0, 10.0 * c.tolerance) << "at " << i;
        }
    }
}

TEST(CubicInterpolation, EndConditions) {
    const std::vector<Point3> points = {{0, 0, 0}, {5, 1, 0}, {9, -2, 0}, {12, 0, 0}};
    const double end = chord_parameters(points, false).back();
    const double h = 1e-5;
    // A one-sided difference, so the evaluation stays inside the curve's range. At the far end the
    // step is negative; the difference and the divisor both change sign, and the result still
    // points in the direction of increasing u.
    const auto derivative = [&](const NurbsCurve& c, double u, double step) {
        return (nurbs_point_at(c, u + step) - nurbs_point_at(c, u)) / step;
    };
    // Estimates the second derivative from three points on one side of u. The step enters squared,
    // so a negative step at the far end needs no change of sign.
    const auto second = [&](const NurbsCurve& c, double u, double step) {
        const Vector3 a = vector3_from_point(nurbs_point_at(c, u));
        const Vector3 b = vector3_from_point(nurbs_point_at(c, u + step));
        const Vector3 e = vector3_from_point(nurbs_point_at(c, u + 2 * step));
        return (e - 2.0 * b + a) / (step * step);
    };
    // A given tangent is the unit derivative at its end.
    const std::optional<NurbsCurve> tangents = nurbs_interpolate_cubic(points, {0, -3, 0}, {4, 3, 0}, false);
    ASSERT_TRUE(tangents.has_value());
    // The given (0, -3, 0) and (4, 3, 0) have lengths 3 and 5, so the expected derivatives are (0,
    // -1) and (0.8, 0.6).
    const Vector3 d0 = derivative(*tangents, 0.0, h);
    const Vector3 d1 = derivative(*tangents, end, -h);
    EXPECT_NEAR(d0.x, 0.0, 1e-4);
    EXPECT_NEAR(d0.y, -1.0, 1e-4);
    EXPECT_NEAR(d1.x, 0.8, 1e-4);
    EXPECT_NEAR(d1.y, 0.6, 1e-4);
    // Without one the end is free: no curvature there.
    const std::optional<NurbsCurve> free = nurbs_interpolate_cubic(points, NO_TANGENT, {NaN, 1, 0}, false);
    ASSERT_TRUE(free.has_value());
    // The second difference divides by the square of the step, which magnifies rounding in the
    // points by 1e6 here; the step h = 1e-5 would magnify it by 1e10.
    const double step = 1e-3;
    EXPECT_NEAR(vector3_length(second(*free, 0.0, step)), 0.0, 1e-2);
    EXPECT_NEAR(vector3_length(second(*free, end, -step)), 0.0, 1e-2);
    // A closed curve has one tangent and one curvature at its seam.
    const std::vector<Point3> loop = {{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {0, 4, 0}};
    const std::optional<NurbsCurve> closed = nurbs_interpolate_cubic(loop, NO_TANGENT, NO_TANGENT, true);
    ASSERT_TRUE(closed.has_value());
    // The last knot is the same place on the loop as parameter 0, so the differences forward from
    // 0 and backward from here must agree.
    const double seam = closed->knots.back();
    const Vector3 leaving = derivative(*closed, 0.0, h);
    const Vector3 arriving = derivative(*closed, seam, -h);
    EXPECT_NEAR(leaving.x, arriving.x, 1e-3);
    EXPECT_NEAR(leaving.y, arriving.y, 1e-3);
    const Vector3 bend_after = second(*closed, 0.0, step);
    const Vector3 bend_before = second(*closed, seam, -step);
    EXPECT_NEAR(bend_after.x, bend_before.x, 1e-2);
    EXPECT_NEAR(bend_after.y, bend_before.y, 1e-2);
}

TEST(CubicInterpolation, DegenerateInput) {
    struct Case {
        std::string name;
        std::vector<Point3> points;
        bool closed;
        bool built;
        std::size_t chords;  // when built
    };
    // Every chord must have a finite, non-zero length: from -1e308 to 1e308 it overflows, and a
    // repeated neighbour gives 0. A closed list whose last point repeats the first is the
    // exception, as no closing chord is added: four points then give three chords. Two distinct
    // points cannot form a loop, so those lists give an open curve with one chord, or two for the
    // way there and back.
    const std::vector<Case> cases = {
        {"no point", {}, false, false, 0},
        {"one point", {{1, 2, 3}}, false, false, 0},
        {"two equal points", {{1, 2, 3}, {1, 2, 3}}, false, false, 0},
        {"a repeated point inside", {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}}, false, false, 0},
        {"NaN", {{0, 0, 0}, {NaN, 1, 0}, {2, 0, 0}}, false, false, 0},
        {"infinite", {{0, 0, 0}, {INF, 1, 0}}, false, false, 0},
        {"chord overflows", {{-1e308, 0, 0}, {1e308, 0, 0}}, false, false, 0},
        {"closed, two points: open", {{0, 0, 0}, {1, 0, 0}}, true, true, 1},
        {"closed, last repeats the first", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, true, true, 3},
        {"closed, three points", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true, true, 3},
        {"closed, there and back: open", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NurbsCurve> curve =
            nurbs_interpolate_cubic(c.points, NO_TANGENT, NO_TANGENT, c.closed);
        ASSERT_EQ(curve.has_value(), c.built);
        if (!curve) continue;
        // Each chord is a cubic piece that shares its end control point with the next, hence 3 ·
        // chords + 1. Degree 3 adds four more knots than control points: three chords give 10
        // control points and 14 knots.
        EXPECT_EQ(curve->control_points.size(), 3 * c.chords + 1);
        EXPECT_EQ(curve->knots.size(), 3 * c.chords + 5);
    }
}

}  // namespace
}  // namespace cad
