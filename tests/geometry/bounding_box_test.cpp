/*
 * Checks the NaN-aware minimum and maximum and the two ways of folding points into a box. A fold
 * either starts at its first point or starts from the inverted extremes box. Each table row goes
 * through the one-call function and through a BoundingBoxFold filled by hand, and both must give
 * the same expected box. The comparisons use tolerance 0, so only equal values or a NaN pair pass.
 */
#include "core/geometry/bounding_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_box;
using test::same_double;

using test_values::INF;
using test_values::NaN;
constexpr double MAX = std::numeric_limits<double>::max();

// A NaN operand loses to a number on either side, so (NaN, 2) and (2, NaN) both give 2; only two
// NaNs give NaN.
TEST(BoundingBoxTest, NanIgnoringMinimumAndMaximum) {
    struct Case {
        double a;
        double b;
        double min;
        double max;
    };
    const std::vector<Case> cases = {
        {1, 2, 1, 2},         {2, 1, 1, 2},           {NaN, 2, 2, 2},          {2, NaN, 2, 2},
        {NaN, NaN, NaN, NaN}, {-INF, INF, -INF, INF}, {NaN, -INF, -INF, -INF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_TRUE(same_double(nan_ignoring_min(c.a, c.b), c.min, 0.0));
        EXPECT_TRUE(same_double(nan_ignoring_max(c.a, c.b), c.max, 0.0));
    }
}

TEST(BoundingBoxTest, FoldStartsAtTheFirstPoint) {
    struct Case {
        std::string name;
        std::vector<Point3> points;
        BoundingBox expected;
    };
    // A NaN start coordinate must not stick: from {0, NaN, 0} and {1, 2, 3}, y becomes 2 in both
    // corners, because 2 is the only number seen there.
    const std::vector<Case> cases = {
        {"no points: all-zero box", {}, {{0, 0, 0}, {0, 0, 0}}},
        {"one point: both corners", {{1, -2, 3}}, {{1, -2, 3}, {1, -2, 3}}},
        {"far from the origin (no zero start)", {{10, 20, 30}, {11, 21, 31}}, {{10, 20, 30}, {11, 21, 31}}},
        {"negative coordinates", {{-1, -2, -3}, {-4, -5, -6}}, {{-4, -5, -6}, {-1, -2, -3}}},
        {"mixed", {{0, 5, -1}, {3, -2, 7}, {-1, 1, 2}}, {{-1, -2, -1}, {3, 5, 7}}},
        {"NaN in the first point is replaced", {{0, NaN, 0}, {1, 2, 3}}, {{0, 2, 0}, {1, 2, 3}}},
        {"NaN later is ignored", {{1, 2, 3}, {NaN, 0, NaN}}, {{1, 0, 3}, {1, 2, 3}}},
        {"NaN in every point stays NaN", {{NaN, 1, 0}, {NaN, 2, 0}}, {{NaN, 1, 0}, {NaN, 2, 0}}},
        {"infinities are values", {{INF, 0, 0}, {-INF, 0, 0}}, {{-INF, 0, 0}, {INF, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_box(bounding_box_of_points(c.points), c.expected, 0.0);
        // The order of the points does not change the result.
        std::vector<Point3> reversed(c.points.rbegin(), c.points.rend());
        expect_box(bounding_box_of_points(reversed), c.expected, 0.0);

        // started() turns true with the first add, and box() on a fold that never started must
        // still give the all-zero box.
        BoundingBoxFold fold;
        EXPECT_FALSE(fold.started());
        for (const Point3& p : c.points)
            fold.add(p);
        EXPECT_EQ(fold.started(), !c.points.empty());
        expect_box(fold.box(), c.expected, 0.0);
    }
}

TEST(BoundingBoxTest, FoldFromTheExtremes) {
    // The box is inverted, minimum above maximum, so the first finite coordinate replaces both
    // sides.
    const BoundingBox extremes{{MAX, MAX, MAX}, {-MAX, -MAX, -MAX}};
    EXPECT_EQ(bounding_box_extremes(), extremes);
    struct Case {
        std::string name;
        std::vector<Point3> points;
        BoundingBox expected;
    };
    // With no number to replace them, the sides stay inverted: a NaN x leaves MAX and -MAX. An x
    // of -INF lowers the minimum but cannot raise the maximum above -MAX.
    const std::vector<Case> cases = {
        {"no points: the extremes", {}, extremes},
        {"one point: both corners", {{1, -2, 3}}, {{1, -2, 3}, {1, -2, 3}}},
        {"several", {{0, 5, -1}, {3, -2, 7}}, {{0, -2, -1}, {3, 5, 7}}},
        {"NaN coordinate keeps the extreme", {{NaN, 1, 1}}, {{MAX, 1, 1}, {-MAX, 1, 1}}},
        {"infinity passes the extreme", {{-INF, 0, 0}}, {{-INF, 0, 0}, {-MAX, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_box(bounding_box_of_points_from_extremes(c.points), c.expected, 0.0);
        BoundingBoxFold fold = BoundingBoxFold::starting_from(bounding_box_extremes());
        EXPECT_TRUE(fold.started());
        for (const Point3& p : c.points)
            fold.add(p);
        expect_box(fold.box(), c.expected, 0.0);
    }
}

}  // namespace
}  // namespace cad
