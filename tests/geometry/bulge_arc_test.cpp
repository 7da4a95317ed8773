/*
 * Checks arcs given by two end points and a bulge, from construction to splitting into chords. An
 * arc is first built as an optional, then handed to functions that derive its sweep, centre,
 * radius, points, sagitta, reach and piece count. The expected values rest on two relations: the
 * sweep is four times the arctangent of the bulge, and the sagitta is half the chord times the
 * size of the bulge. A positive bulge runs counter-clockwise, a negative one clockwise. Several
 * rows use huge or tiny values to pin down what happens when a derived quantity overflows.
 */
#include "core/geometry/bulge_arc.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace cad {
namespace {

using test_values::INF;
using test_values::NaN;
using test_values::PI;
// As a bulge this gives a sweep of 4 · π/8 = π/2, a quarter circle.
const double TAN_PI_8 = std::tan(PI / 8);

// Builds an arc for tests that need a valid one. A missing arc is recorded as a failure, but the
// test goes on with a semicircle over a unit chord. The fallback is evaluated on every call, even
// when unused, so its own arguments must always form a valid arc.
BulgeArc make_arc(Point2 start, Point2 end, double bulge) {
    const std::optional<BulgeArc> arc = bulge_arc_from_points(start, end, bulge);
    EXPECT_TRUE(arc.has_value());
    return arc.value_or(*bulge_arc_from_points({0, 0}, {1, 0}, 1));
}

// Compares the stored bytes, so 0.0 and -0.0 count as different here, although == treats them as
// equal.
bool same_bits(const Point2& a, const Point2& b) {
    return std::memcmp(&a, &b, sizeof(Point2)) == 0;
}

TEST(BulgeArcTest, ExistsOnlyInTheValidForm) {
    struct Case {
        std::string name;
        Point2 start;
        Point2 end;
        double bulge;
        bool present;
    };
    // A valid arc needs finite coordinates, a finite non-zero bulge and two different end points.
    // The signed zero row shows that the points are compared by value: (0, -0.0) and (-0.0, 0) are
    // the same point, so there is no arc.
    const std::vector<Case> cases = {
        {"semicircle", {0, 0}, {2, 0}, 1, true},
        {"clockwise", {0, 0}, {2, 0}, -0.5, true},
        {"huge bulge", {0, 0}, {1e10, 0}, 1e300, true},
        {"tiny bulge", {0, 0}, {1, 0}, 1e-300, true},
        {"points differ in y only", {1, 0}, {1, 3}, 0.2, true},
        {"equal points", {1, 2}, {1, 2}, 1, false},
        {"-0.0 equals 0.0", {0, -0.0}, {-0.0, 0}, 1, false},
        {"zero bulge", {0, 0}, {2, 0}, 0, false},
        {"negative zero bulge", {0, 0}, {2, 0}, -0.0, false},
        {"NaN bulge", {0, 0}, {2, 0}, NaN, false},
        {"infinite bulge", {0, 0}, {2, 0}, INF, false},
        {"NaN start x", {NaN, 0}, {2, 0}, 1, false},
        {"NaN start y", {0, NaN}, {2, 0}, 1, false},
        {"infinite end x", {0, 0}, {INF, 0}, 1, false},
        {"infinite end y", {0, 0}, {2, -INF}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BulgeArc> arc = bulge_arc_from_points(c.start, c.end, c.bulge);
        // A mismatch ends the whole test here, so the remaining rows do not run.
        ASSERT_EQ(arc.has_value(), c.present);
        if (arc) {
            EXPECT_EQ(arc->start(), c.start);
            EXPECT_EQ(arc->end(), c.end);
            EXPECT_EQ(arc->bulge(), c.bulge);
        }
    }
}

TEST(BulgeArcTest, SweepCentreAndRadius) {
    struct Case {
        std::string name;
        Point2 start;
        Point2 end;
        double bulge;
        double sweep;
        std::optional<BulgeArcCenterRadius> center_radius;
    };
    // For the quarter circle over a chord of 2, the radius is 1 / sin(π/4) = √2 and the centre
    // lies left of the chord, at (1, 1). Reversing the direction moves it to (1, -1). Beyond a
    // semicircle the centre also changes side, hence (1, -1) for the counter-clockwise
    // three-quarter arc. In the last row the radius would be about 2.5e309, which no double holds,
    // so there is no centre or radius, while the sweep stays finite.
    const std::vector<Case> cases = {
        {"semicircle counter-clockwise", {0, 0}, {2, 0}, 1, PI, BulgeArcCenterRadius{{1, 0}, 1}},
        {"semicircle clockwise", {0, 0}, {2, 0}, -1, -PI, BulgeArcCenterRadius{{1, 0}, 1}},
        {"quarter circle", {0, 0}, {2, 0}, TAN_PI_8, PI / 2, BulgeArcCenterRadius{{1, 1}, std::sqrt(2.0)}},
        {"quarter circle clockwise",
         {0, 0},
         {2, 0},
         -TAN_PI_8,
         -PI / 2,
         BulgeArcCenterRadius{{1, -1}, std::sqrt(2.0)}},
        {"vertical chord", {3, 1}, {3, 5}, 1, PI, BulgeArcCenterRadius{{3, 3}, 2}},
        {"three-quarter circle",
         {0, 0},
         {2, 0},
         std::tan(3 * PI / 8),
         3 * PI / 2,
         BulgeArcCenterRadius{{1, -1}, std::sqrt(2.0)}},
        {"radius and centre overflow", {0, 0}, {1e10, 0}, 1e300, 4 * std::atan(1e300), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BulgeArc arc = make_arc(c.start, c.end, c.bulge);
        EXPECT_NEAR(bulge_arc_sweep_angle(arc), c.sweep, 1e-15);
        const std::optional<BulgeArcCenterRadius> cr = bulge_arc_center_radius(arc);
        ASSERT_EQ(cr.has_value(), c.center_radius.has_value());
        if (cr) {
            EXPECT_NEAR(cr->center.x, c.center_radius->center.x, 1e-15);
            EXPECT_NEAR(cr->center.y, c.center_radius->center.y, 1e-15);
            EXPECT_NEAR(cr->radius, c.center_radius->radius, 1e-15);
        }
    }
    // The semicircle's numbers are exact.
    EXPECT_EQ(bulge_arc_center_radius(make_arc({0, 0}, {2, 0}, 1)), (BulgeArcCenterRadius{{1, 0}, 1}));
}

TEST(BulgeArcTest, PointAtParameter) {
    const double r = std::sqrt(0.5);
    struct Case {
        std::string name;
        Point2 start;
        Point2 end;
        double bulge;
        double t;
        Point2 expected;
        double tolerance;
    };
    // The parameter is a fraction of the sweep and is not clamped to 0..1. The counter-clockwise
    // semicircle starts at angle π around (1, 0), so t = 0.25 lies at 5π/4, which is (1 - r, -r),
    // and t = 1.25 lies at 9π/4, which is (1 + r, r). The last row has tolerance 0: a parameter of
    // -0.0 must return the start point itself.
    const std::vector<Case> cases = {
        {"semicircle midpoint", {0, 0}, {2, 0}, 1, 0.5, {1, -1}, 1e-15},
        {"clockwise midpoint", {0, 0}, {2, 0}, -1, 0.5, {1, 1}, 1e-15},
        {"semicircle quarter", {0, 0}, {2, 0}, 1, 0.25, {1 - r, -r}, 1e-15},
        {"quarter circle midpoint", {0, 0}, {2, 0}, TAN_PI_8, 0.5, {1, 1 - std::sqrt(2.0)}, 1e-15},
        {"beyond the end continues on the circle", {0, 0}, {2, 0}, 1, 1.25, {1 + r, r}, 1e-15},
        {"before the start continues on the circle", {0, 0}, {2, 0}, 1, -0.5, {1, 1}, 1e-15},
        {"-0.0 is t = 0", {0.1, 0.7}, {1.3, -2.9}, 0.7, -0.0, {0.1, 0.7}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point2 p = bulge_arc_point_at(make_arc(c.start, c.end, c.bulge), c.t);
        EXPECT_NEAR(p.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(p.y, c.expected.y, c.tolerance);
    }
}

TEST(BulgeArcTest, PointsLieOnTheCircleAtTheirAngle) {
    struct Case {
        Point2 start;
        Point2 end;
        double bulge;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {2, 0}, 1},     {{0.1, 0.7}, {1.3, -2.9}, 0.7},
        {{-5, 3}, {4, 8}, -0.3}, {{1e3, 1e3}, {1e3 + 1, 1e3}, 25},
        {{0, 0}, {0, 1}, -4},    {{2, 2}, {-1, 0.5}, 0.01},
    };
    const double ts[] = {0.1, 0.25, 0.5, 0.75, 0.9, 0.999, 1.3, -0.2};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bulge " << c.bulge);
        const BulgeArc arc = make_arc(c.start, c.end, c.bulge);
        const BulgeArcCenterRadius cr = bulge_arc_center_radius(arc).value();
        const double sweep = bulge_arc_sweep_angle(arc);
        // The start angle is recovered from the centre, which gives a second route to each point:
        // rotate by sweep · t around the centre and compare with the function's answer.
        const double start_angle = std::atan2(c.start.y - cr.center.y, c.start.x - cr.center.x);
        // Rounding error grows with the circle, so the tolerance scales with the radius. For bulge
        // 0.01 the radius is about 84, which allows about 8.4e-11; radii below 1 keep 1e-12.
        const double tolerance = 1e-12 * std::max(1.0, cr.radius);
        for (const double t : ts) {
            SCOPED_TRACE(testing::Message() << "t " << t);
            const Point2 p = bulge_arc_point_at(arc, t);
            const double expected_x = cr.center.x + cr.radius * std::cos(start_angle + sweep * t);
            const double expected_y = cr.center.y + cr.radius * std::sin(start_angle + sweep * t);
            EXPECT_NEAR(p.x, expected_x, tolerance);
            EXPECT_NEAR(p.y, expected_y, tolerance);
        }
        // The ends come back as stored, bit for bit.
        EXPECT_TRUE(same_bits(bulge_arc_point_at(arc, 0.0), c.start));
        EXPECT_TRUE(same_bits(bulge_arc_point_at(arc, 1.0), c.end));
    }
}

TEST(BulgeArcTest, SagittaAndReach) {
    struct Case {
        std::string name;
        Point2 start;
        Point2 end;
        double bulge;
        double sagitta;
        double limit;
        bool within;
    };
    // A chord of 1 with bulge 1e10 has a sagitta of 0.5 · 1e10 = 5e9, far beyond the 1e9 limit
    // although both ends are near the origin. A chord of 4 with bulge 1e308 would need 2e308,
    // which overflows to infinity and counts as outside. The limit of 2 equals the far end's x and
    // is still expected to be outside.
    const std::vector<Case> cases = {
        {"semicircle inside", {0, 0}, {2, 0}, 1, 1, 3, true},
        {"semicircle past a limit of 2", {0, 0}, {2, 0}, -1, 1, 2, false},
        {"quarter circle", {0, 0}, {2, 0}, TAN_PI_8, TAN_PI_8, 10, true},
        {"near-full circle, radius 2.5e9", {0, 0}, {1, 0}, 1e10, 5e9, 1e300, true},
        {"near-full circle past 1e9", {0, 0}, {1, 0}, 1e10, 5e9, 1e9, false},
        {"sagitta overflows", {0, 0}, {4, 0}, 1e308, INF, 1e300, false},
        {"radius overflows", {0, 0}, {1e10, 0}, 1e300, INF, 1e300, false},
        {"flat arc of a tiny bulge", {0, 0}, {1, 0}, 1e-300, 5e-301, 1, true},
        {"chord far out, within the limit", {1e299, 0}, {-1e299, 0}, 0.5, 5e298, 1e300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BulgeArc arc = make_arc(c.start, c.end, c.bulge);
        // Infinity is tested by itself, so only finite sagittas go through the comparison that
        // allows a few units in the last place.
        if (std::isinf(c.sagitta)) {
            EXPECT_TRUE(std::isinf(bulge_arc_sagitta(arc)));
        } else {
            EXPECT_DOUBLE_EQ(bulge_arc_sagitta(arc), c.sagitta);
        }
        EXPECT_EQ(bulge_arc_within(arc, c.limit), c.within);
    }
}

TEST(BulgeArcTest, PiecesWithinAChordError) {
    // The largest count is the answer when the tolerance gives no usable number of pieces, as with
    // zero, NaN or infinity.
    constexpr std::uint64_t NO_BOUND = std::numeric_limits<std::uint64_t>::max();
    // Pieces of a quarter turn leave their chords 1 - cos(π/8) from a unit circle.
    const double quarter_error = 1.0 - std::cos(PI / 8);
    struct Case {
        std::string name;
        double bulge;
        double tolerance;
        std::uint64_t pieces;
    };
    // The chord of 2 gives a semicircle of radius 1. Four pieces span π/4 each and miss their
    // chords by 1 - cos(π/8), about 0.076. The factor 1.000001 keeps rounding from demanding a
    // fifth piece, while 0.999 really needs one. One piece errs by the whole sagitta, 1, so any
    // finite tolerance from there on gives 1.
    const std::vector<Case> cases = {
        {"semicircle, error of a quarter-turn piece", 1, quarter_error * 1.000001, 4},
        {"semicircle, a little less", 1, quarter_error * 0.999, 5},
        {"semicircle, tolerance of the sagitta", 1, 1, 1},
        {"semicircle, tolerance beyond the diameter", 1, 5, 1},
        {"zero tolerance", 1, 0, NO_BOUND},
        {"NaN tolerance", 1, NaN, NO_BOUND},
        {"infinite tolerance", 1, INF, NO_BOUND},
        {"tolerance far below the radius", 1, 1e-300, NO_BOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BulgeArc arc = make_arc({0, 0}, {2, 0}, c.bulge);
        EXPECT_EQ(bulge_arc_pieces_within(arc, c.tolerance), c.pieces);
    }
    // A large arc (bulge 4: radius 2.125, sweep 4 atan 4): the fewest pieces whose error stays within.
    for (const double tolerance : {1e-1, 1e-3, 1e-6}) {
        SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
        const BulgeArc arc = make_arc({0, 0}, {2, 0}, 4);
        const std::uint64_t n = bulge_arc_pieces_within(arc, tolerance);
        // The check below divides by n - 1, so a single piece must stop the test first.
        ASSERT_GT(n, 1u);
        const double radius = bulge_arc_center_radius(arc)->radius;
        const double sweep = bulge_arc_sweep_angle(arc);
        // The count is tested from both sides: n pieces stay within the tolerance, up to rounding,
        // and n - 1 pieces exceed it. For a tolerance of 0.1 the count is 9, with an error of
        // about 0.092, while 8 pieces would err by about 0.116.
        EXPECT_LE(radius * (1.0 - std::cos(sweep / static_cast<double>(n) / 2.0)), tolerance * (1 + 1e-12));
        EXPECT_GT(radius * (1.0 - std::cos(sweep / static_cast<double>(n - 1) / 2.0)), tolerance);
    }
}

}  // namespace
}  // namespace cad
