/*
 * Checks NURBS curves from construction through point and tangent evaluation to adaptive sampling
 * into a polyline. A curve is first built by nurbs_curve_new, which returns an empty optional for
 * an unusable degree or point count; the tests dereference the result directly where the input is
 * known to be valid. Evaluation is compared with an independent de Casteljau construction or with
 * exact shapes such as a straight line and a quarter circle. The sampling tests rely on one
 * counting rule: the start point, four points for each non-empty knot span, and further points
 * from splitting, limited by a budget. Broken input such as NaN knots or coincident points must
 * still end in a bounded result.
 */
#include "core/geometry/space/nurbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/space/spline.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_point;

using test_values::INF;
using test_values::NaN;
// 7.5 * pi / 180, the angle the sampler falls back to when it is given an unusable tolerance.
constexpr double SEVEN_AND_A_HALF_DEGREES = 0.1308996938995747;

// Points one unit apart on a straight line, so a curve through them has one constant direction and
// sampling has no bend to refine. A count of 0 gives an empty list.
std::vector<Point3> points_along_x(std::size_t count) {
    std::vector<Point3> points;
    for (std::size_t i = 0; i < count; ++i)
        points.push_back({static_cast<double>(i), 0.0, 0.0});
    return points;
}

// A Bezier curve evaluated by de Casteljau's construction.
Point3 de_casteljau(std::vector<Point3> points, double t) {
    // Works in place on its own copy. Round r replaces each point by a blend with its right
    // neighbour, going upwards, so points[i + 1] still holds the value of the previous round when
    // it is read. Four points take 3 + 2 + 1 = 6 blends and leave the result in points[0]. The
    // list must not be empty.
    for (std::size_t r = 1; r < points.size(); ++r) {
        for (std::size_t i = 0; i + r < points.size(); ++i) {
            const Point3& a = points[i];
            const Point3& b = points[i + 1];
            points[i] = {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z};
        }
    }
    return points[0];
}

TEST(NurbsTest, ClampedKnots) {
    struct Case {
        std::uint64_t degree;
        std::size_t count;
        std::vector<double> expected;
    };
    // With more points than the degree, the list has count + degree + 1 knots: degree + 1 zeros,
    // count - degree - 1 evenly spaced interior knots and degree + 1 ones. Degree 2 with 5 points
    // gives 8 knots, two of them interior, at 1/3 and 2/3.
    const std::vector<Case> cases = {
        {3, 4, {0, 0, 0, 0, 1, 1, 1, 1}},
        {2, 5, {0, 0, 0, 1.0 / 3.0, 2.0 / 3.0, 1, 1, 1}},
        {1, 2, {0, 0, 1, 1}},
        {1, 4, {0, 0, 1.0 / 3.0, 2.0 / 3.0, 1, 1}},
        {3, 2, {0, 0, 0, 0, 1, 1, 1, 1}},  // fewer points than the degree: no interior knots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "degree " << c.degree << " count " << c.count);
        EXPECT_EQ(nurbs_clamped_knots(c.degree, c.count), c.expected);
    }
}

TEST(NurbsTest, Construction) {
    struct Case {
        std::string name;
        std::uint64_t degree;
        std::size_t count;
        std::vector<double> knots;
        std::optional<std::vector<double>> weights;
        bool built;
        std::vector<double> expected_knots;
        std::vector<double> expected_weights;
    };
    // A curve is built when the degree is from 1 to 64 and there are more control points than the
    // degree. Knots of any length other than count + degree + 1 are replaced by clamped ones, and
    // weights of the wrong length by ones, without rejecting the curve. Only the length of the
    // knots counts: the unordered list is kept as it is. The cases of degree 65 and 5000 have
    // enough points, so it is the degree limit that refuses them.
    const std::vector<Case> cases = {
        {"degree 0", 0, 4, {}, std::nullopt, false, {}, {}},
        {"degree equal to the count", 4, 4, {}, std::nullopt, false, {}, {}},
        {"degree above the count", 5, 4, {}, std::nullopt, false, {}, {}},
        {"one control point", 1, 1, {}, std::nullopt, false, {}, {}},
        {"no control points", 1, 0, {}, std::nullopt, false, {}, {}},
        {"degree above 64", 65, 100, {}, std::nullopt, false, {}, {}},
        {"degree 5000", 5000, 5001, {}, std::nullopt, false, {}, {}},
        {"degree 64 is accepted",
         64,
         65,
         {},
         std::nullopt,
         true,
         nurbs_clamped_knots(64, 65),
         std::vector<double>(65, 1.0)},
        {"empty knots and no weights", 3, 4, {}, std::nullopt, true, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1}},
        {"knots of the right length kept",
         3,
         4,
         {0, 0, 0, 0, 2, 2, 2, 2},
         std::vector<double>{1, 2, 3, 4},
         true,
         {0, 0, 0, 0, 2, 2, 2, 2},
         {1, 2, 3, 4}},
        {"knots one too long",
         3,
         4,
         {0, 0, 0, 0, 2, 2, 2, 2, 2},
         std::nullopt,
         true,
         {0, 0, 0, 0, 1, 1, 1, 1},
         {1, 1, 1, 1}},
        {"knots one too short",
         3,
         4,
         {0, 0, 0, 0, 2, 2, 2},
         std::nullopt,
         true,
         {0, 0, 0, 0, 1, 1, 1, 1},
         {1, 1, 1, 1}},
        {"weights of the wrong length",
         2,
         3,
         {},
         std::vector<double>{2, 2},
         true,
         {0, 0, 0, 1, 1, 1},
         {1, 1, 1}},
        {"unordered knots kept", 1, 2, {3, 1, 2, 0}, std::nullopt, true, {3, 1, 2, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NurbsCurve> curve =
            nurbs_curve_new(c.degree, points_along_x(c.count), c.knots, c.weights);
        // The assertion ends the test on a mismatch. The line after it skips the cases that are
        // meant to fail, since an empty optional must not be dereferenced.
        ASSERT_EQ(curve.has_value(), c.built);
        if (!curve) continue;
        EXPECT_EQ(curve->degree, c.degree);
        EXPECT_EQ(curve->control_points.size(), c.count);
        EXPECT_EQ(curve->knots, c.expected_knots);
        EXPECT_EQ(curve->weights, c.expected_weights);
    }
}

TEST(NurbsTest, PointEvaluation) {
    // Four points at degree 3 with default knots form a single span, so the curve is a plain
    // Bezier curve on [0, 1].
    const NurbsCurve cubic = *nurbs_curve_new(3, {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2}}, {});
    // Repeated interior knots: the recursion meets zero knot differences.
    const NurbsCurve repeated = *nurbs_curve_new(2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}},
                                                 {0, 0, 0, 0.5, 0.5, 1, 1, 1});
    struct Case {
        std::string name;
        const NurbsCurve* curve;
        double u;
        Point3 expected;
    };
    // Parameters outside the domain are clamped to its ends. The middle of the cubic weighs its
    // points 1, 3, 3, 1 over 8, giving (2, 1.5, 0.625). In the other curve 0.5 appears twice, as
    // often as the degree, which pulls the curve onto its third control point.
    const std::vector<Case> cases = {
        {"start", &cubic, 0.0, {0, 0, 0}},
        {"end", &cubic, 1.0, {4, 0, 2}},
        {"below the domain", &cubic, -5.0, {0, 0, 0}},
        {"above the domain", &cubic, 7.0, {4, 0, 2}},
        {"middle", &cubic, 0.5, de_casteljau({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2}}, 0.5)},
        {"double knot passes through its control point", &repeated, 0.5, {2, 0, 0}},
        {"repeated knots at the end", &repeated, 1.0, {4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_point(nurbs_point_at(*c.curve, c.u), c.expected, 1e-12);
    }
}

TEST(NurbsTest, SingleSpanCurvesMatchDeCasteljau) {
    for (const std::uint64_t degree :
         {std::uint64_t{3}, std::uint64_t{15}, std::uint64_t{16}, std::uint64_t{20}}) {
        SCOPED_TRACE(testing::Message() << "degree " << degree);
        std::vector<Point3> points;
        // degree + 1 points with clamped knots make one span, the only layout in which the spline
        // equals the Bezier curve of the same points.
        for (std::uint64_t i = 0; i <= degree; ++i) {
            const double t = static_cast<double>(i);
            points.push_back({t, std::sin(t) * 3.0, std::cos(0.5 * t)});
        }
        const NurbsCurve curve = *nurbs_curve_new(degree, points, {});
        // Stepping an integer makes the first and last parameters exactly 0 and 1, without
        // accumulated error.
        for (int k = 0; k <= 20; ++k) {
            const double u = k / 20.0;
            expect_point(nurbs_point_at(curve, u), de_casteljau(points, u), 1e-9);
        }
    }
}

TEST(NurbsTest, RationalQuarterCircleLiesOnTheUnitCircle) {
    // The corner weight cos(45 degrees) makes this quadratic an exact circular arc. At u = 0.5, x
    // is (0.25 + 0.5w) / (0.5 + 0.5w) = 0.6036 / 0.8536 = 0.7071, and y is the same. Without the
    // weights the middle would be at 0.75, off the circle.
    const double w = std::sqrt(2.0) / 2.0;
    const NurbsCurve curve =
        *nurbs_curve_new(2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}, std::vector<double>{1, w, 1});
    for (const double tolerance : {NURBS_SPLINE_TOLERANCE, NURBS_HATCH_EDGE_TOLERANCE, 0.01}) {
        const std::vector<Point3> points = nurbs_sample_adaptive(curve, tolerance);
        // One span yields at least the start point and four more. Stopping here on failure also
        // keeps front() and back() below from reading an empty list.
        ASSERT_GE(points.size(), 5u);
        for (const Point3& p : points) {
            EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
            EXPECT_EQ(p.z, 0.0);
        }
        expect_point(points.front(), {1, 0, 0}, 1e-15);
        expect_point(points.back(), {0, 1, 0}, 1e-15);
        // Parameter order: the angle grows from 0 to pi/2.
        for (std::size_t i = 1; i < points.size(); ++i)
            EXPECT_GT(std::atan2(points[i].y, points[i].x), std::atan2(points[i - 1].y, points[i - 1].x));
    }
}

TEST(NurbsTest, TangentIsACentralDifference) {
    const NurbsCurve line = *nurbs_curve_new(1, {{0, 0, 0}, {4, 2, 0}}, {});
    // At degree 1 with two points the domain runs from knots[1] to knots[2]: here from 1 to 1, and
    // in the next curve from 2 down to 1. Neither has a usable width to divide by, so the expected
    // tangent is zero.
    const NurbsCurve flat = *nurbs_curve_new(1, {{0, 0, 0}, {4, 2, 0}}, {1, 1, 1, 1});
    const NurbsCurve reversed = *nurbs_curve_new(1, {{0, 0, 0}, {4, 2, 0}}, {0, 2, 1, 0});
    struct Case {
        std::string name;
        const NurbsCurve* curve;
        double u;
        Vector3 expected;
    };
    // The line covers (4, 2, 0) while u goes from 0 to 1, so that is its derivative everywhere. At
    // or beyond an end, the difference has to be divided by the width really used after clamping,
    // or the tangent would come out too short.
    const std::vector<Case> cases = {
        {"inside", &line, 0.5, {4, 2, 0}},
        {"at the start (clamped inwards)", &line, 0.0, {4, 2, 0}},
        {"beyond the end", &line, 3.0, {4, 2, 0}},
        {"zero-length domain", &flat, 1.0, {0, 0, 0}},
        {"reversed domain", &reversed, 0.5, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::expect_vector(nurbs_tangent_at(*c.curve, c.u), c.expected, 1e-9);
    }
}

TEST(NurbsTest, AdaptiveSamplingCounts) {
    // Straight curves: every span gives exactly 4 points, plus the start point once.
    const NurbsCurve line = *nurbs_curve_new(1, points_along_x(2), {});
    // Three points at degree 1 leave one interior knot at 0.5, hence two spans and 1 + 2 * 4 = 9
    // points.
    const NurbsCurve two_spans = *nurbs_curve_new(1, points_along_x(3), {});
    const NurbsCurve cubic_line = *nurbs_curve_new(3, points_along_x(6), {});  // 3 spans
    // Interior knots equal to the domain ends, and a run of equal interior knots.
    const NurbsCurve end_knots = *nurbs_curve_new(1, points_along_x(4), {0, 0, 0, 1, 1, 1});
    // The two knots at 0.5 enclose an empty span, which must not add points: only 0 to 0.5 and 0.5
    // to 1 count.
    const NurbsCurve run = *nurbs_curve_new(2, points_along_x(5), {0, 0, 0, 0.5, 0.5, 1, 1, 1});
    // Coincident control points: zero tangents split until the budget (16 per span + 1,024) is spent.
    const NurbsCurve coincident = *nurbs_curve_new(3, std::vector<Point3>(4, Point3{1, 2, 3}), {});
    // Five points at degree 3 have one interior knot, so this curve has two spans and its budget
    // is 2 * 16 + 1024.
    const NurbsCurve coincident_two = *nurbs_curve_new(3, std::vector<Point3>(5, Point3{1, 2, 3}), {});
    // All knots equal: a domain of zero length, with zero tangents.
    const NurbsCurve all_equal = *nurbs_curve_new(1, points_along_x(2), {2, 2, 2, 2});
    struct Case {
        std::string name;
        const NurbsCurve* curve;
        std::size_t expected;
    };
    // Where the budget runs out, the total is 1 + 4 * spans + 16 * spans + 1024: 1045 points for
    // one span and 1065 for two. The checks are equalities, so a change to the initial division or
    // the budget has to be matched here.
    const std::vector<Case> cases = {
        {"line", &line, 5},
        {"two spans", &two_spans, 9},
        {"cubic line, three spans", &cubic_line, 13},
        {"knots at the domain ends", &end_knots, 5},
        {"run of equal knots", &run, 9},
        {"coincident points, one span", &coincident, 1 + 4 + 16 + 1024},
        {"coincident points, two spans", &coincident_two, 1 + 8 + 32 + 1024},
        {"all knots equal", &all_equal, 1 + 4 + 16 + 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Point3> points = nurbs_sample_adaptive(*c.curve, NURBS_SPLINE_TOLERANCE);
        EXPECT_EQ(points.size(), c.expected);
    }
}

TEST(NurbsTest, SampledPointsComeInParameterOrder) {
    // A cubic along x with a wave in y: x grows with the parameter.
    std::vector<Point3> points;
    for (int i = 0; i < 12; ++i)
        points.push_back({static_cast<double>(i), (i % 2 == 0) ? 0.0 : 3.0, 0.0});
    const NurbsCurve curve = *nurbs_curve_new(3, points, {});
    const std::vector<Point3> samples = nurbs_sample_adaptive(curve, NURBS_HATCH_EDGE_TOLERANCE);
    // Twelve points at degree 3 make 9 spans, so the unsplit minimum is 1 + 4 * 9 = 37 samples.
    ASSERT_GT(samples.size(), 4 * 9u);
    // The end samples must equal a direct evaluation bit for bit, so neighbouring curves evaluated
    // at the same ends meet without a gap.
    expect_point(samples.front(), nurbs_point_at(curve, 0.0), 0.0);
    expect_point(samples.back(), nurbs_point_at(curve, 1.0), 0.0);
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_GT(samples[i].x, samples[i - 1].x) << i;
    // A finer tolerance never gives fewer points.
    static_assert(NURBS_SPLINE_TOLERANCE < NURBS_HATCH_EDGE_TOLERANCE);
    EXPECT_GE(nurbs_sample_adaptive(curve, NURBS_SPLINE_TOLERANCE).size(), samples.size());
}

TEST(NurbsTest, OrderOfTheKnotsDoesNotChangeTheSamples) {
    // The first knot never enters an evaluation; making it the largest turns the knot list unsorted,
    // which takes the sampler off its span-search shortcut. The polyline must not change.
    std::vector<Point3> points;
    for (int i = 0; i < 40; ++i)
        points.push_back({static_cast<double>(i), std::sin(i * 1.3) * 4, std::cos(i * 0.4)});
    // 40 points at degree 3 give 37 spans of width 1/37. Moving knots[5] from 2/37 up to 3/37
    // empties one of them and leaves 36.
    std::vector<double> knots = nurbs_clamped_knots(3, points.size());
    knots[5] = knots[6];  // a repeated interior knot
    const NurbsCurve sorted = *nurbs_curve_new(3, points, knots);
    // Changed only after the first curve has been built, so the two curves differ in this one
    // knot. 5.0 is larger than the last knot, 1, and so breaks the ascending order.
    knots[0] = 5.0;
    const NurbsCurve unsorted = *nurbs_curve_new(3, points, knots);
    for (const double tolerance : {NURBS_SPLINE_TOLERANCE, NURBS_HATCH_EDGE_TOLERANCE}) {
        const std::vector<Point3> a = nurbs_sample_adaptive(sorted, tolerance);
        EXPECT_GT(a.size(), 4 * 36u);
        // Exact equality: both ways of finding a span must choose the same one for each parameter,
        // as even a last-bit difference in a point fails here.
        EXPECT_EQ(a, nurbs_sample_adaptive(unsorted, tolerance));
    }
}

TEST(NurbsTest, ToleranceRules) {
    std::vector<Point3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back({std::cos(i * 0.9), std::sin(i * 0.9), 0.1 * i});
    const NurbsCurve curve = *nurbs_curve_new(3, points, {});
    // This curve bends all along, unlike the straight ones above, so its samples can depend on the
    // tolerance.
    const std::vector<Point3> default_tolerance = nurbs_sample_adaptive(curve, SEVEN_AND_A_HALF_DEGREES);
    const std::vector<Point3> half_pi = nurbs_sample_adaptive(curve, 1.5707963267948966);
    struct Case {
        std::string name;
        double tolerance;
        const std::vector<Point3>* expected;
    };
    // A tolerance that is not finite or not above zero falls back to 7.5 degrees, while a finite
    // one above pi/2 is cut to pi/2. Infinity therefore gives the fine default and not the coarse
    // limit.
    const std::vector<Case> cases = {
        {"NaN", NaN, &default_tolerance},
        {"zero", 0.0, &default_tolerance},
        {"negative", -1.0, &default_tolerance},
        {"infinity", INF, &default_tolerance},
        {"minus infinity", -INF, &default_tolerance},
        {"above pi/2", 3.0, &half_pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nurbs_sample_adaptive(curve, c.tolerance), *c.expected);
    }
}

TEST(NurbsTest, UnusableDomainsGiveNoPoints) {
    struct Case {
        std::string name;
        std::vector<double> knots;
        bool empty;
    };
    // With degree 1 and two points only knots[1] and knots[2] bound the domain. Both must be
    // finite and the end must not lie before the start. NaN in the outer two knots changes
    // nothing, and a domain of zero length still gives points.
    const std::vector<Case> cases = {
        {"NaN start", {NaN, NaN, 1, 1}, true},
        {"NaN end", {0, 0, NaN, NaN}, true},
        {"infinite end", {0, 0, INF, INF}, true},
        {"minus infinite start", {-INF, -INF, 1, 1}, true},
        {"reversed", {1, 1, 0, 0}, true},
        {"NaN outside the domain is harmless", {NaN, 0, 1, NaN}, false},
        {"all equal", {5, 5, 5, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NurbsCurve curve = *nurbs_curve_new(1, points_along_x(2), c.knots);
        EXPECT_EQ(nurbs_sample_adaptive(curve, NURBS_SPLINE_TOLERANCE).empty(), c.empty);
    }
}

TEST(NurbsTest, AdversarialCurvesStayBounded) {
    // 10,000 coincident control points at degree 3: 9,997 spans within the budget.
    const NurbsCurve coincident = *nurbs_curve_new(3, std::vector<Point3>(10000, Point3{7, 7, 7}), {});
    const std::size_t spans = 10000 - 3;
    const std::vector<Point3> points = nurbs_sample_adaptive(coincident, NURBS_SPLINE_TOLERANCE);
    // With 9,997 spans the limit is 1 + 39,988 + 159,952 + 1,024 = 200,965 points. The lower bound
    // of 39,989 shows that a spent budget cuts only the splitting and never the four points of
    // each span.
    EXPECT_LE(points.size(), 1 + 4 * spans + 16 * spans + 1024);
    EXPECT_GE(points.size(), 1 + 4 * spans);
    // Counted and compared once, so a failure gives one message instead of up to 200,000.
    std::size_t off_the_point = 0;
    for (const Point3& p : points)
        off_the_point += std::fabs(p.x - 7) + std::fabs(p.y - 7) + std::fabs(p.z - 7) > 1e-12 ? 1 : 0;
    EXPECT_EQ(off_the_point, 0u);

    // NaN and infinite control points and weights give points, never a hang.
    const NurbsCurve bad_points = *nurbs_curve_new(2, {{NaN, 0, 0}, {INF, 1, 0}, {0, -INF, 0}, {1, 1, 1}}, {},
                                                   std::vector<double>{1, NaN, 0, INF});
    EXPECT_LE(nurbs_sample_adaptive(bad_points, NURBS_SPLINE_TOLERANCE).size(), 1 + 4 * 2 + 16 * 2 + 1024u);

    // NaN interior knots are not breakpoints; the NaN tangents they cause split the one span until the
    // budget is spent.
    const NurbsCurve nan_knots = *nurbs_curve_new(1, points_along_x(4), {0, 0, NaN, NaN, 1, 1});
    EXPECT_EQ(nurbs_sample_adaptive(nan_knots, NURBS_SPLINE_TOLERANCE).size(), 1 + 4 + 16 + 1024u);
}

TEST(NurbsTest, SpanSearch) {
    const std::vector<double> knots{0, 0, 0, 1, 2, 2, 3, 3, 3};  // degree 2, 6 points
    struct Case {
        double u;
        std::size_t span;
    };
    // The result is the index i with knots[i] <= u < knots[i + 1], kept between 2 (the degree) and
    // 5 (the last control point). For u = 2.0 it is 5 and not 4, because knots[4] and knots[5] are
    // both 2 and the span between them is empty. The domain end 3.0 and anything above belong to
    // span 5; values below the domain and NaN give 2.
    const std::vector<Case> cases = {{0.0, 2}, {0.5, 2}, {1.0, 3}, {1.5, 3},  {2.0, 5},
                                     {2.5, 5}, {3.0, 5}, {9.0, 5}, {-1.0, 2}, {NaN, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        EXPECT_EQ(spline_find_span(2, knots, 6, c.u), c.span);
    }
}

}  // namespace
}  // namespace cad
