// Exact plane measures: distance with its deltas and direction, a path's total, the angle at a vertex
// and between two lines, the area and perimeter of picked points, bulge polylines against their
// closed forms (within 1e-9 relative), circular and elliptical arcs, and the ellipse's length.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/measure/plane_measure.h"

namespace cad {
namespace {

void expect_relative(double actual, double expected, double tolerance, const char* what) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
        << what << ": " << actual << " against " << expected;
}

TEST(PlaneMeasure, DistanceDeltasAndDirection) {
    const DistanceMeasure d = measure_distance({1.0, 2.0}, {4.0, -2.0});
    EXPECT_DOUBLE_EQ(d.length, 5.0);
    EXPECT_DOUBLE_EQ(d.dx, 3.0);
    EXPECT_DOUBLE_EQ(d.dy, -4.0);
    EXPECT_NEAR(d.direction, 2.0 * std::numbers::pi - std::atan2(4.0, 3.0), 1e-15);
    EXPECT_EQ(measure_distance({0.0, 0.0}, {0.0, 0.0}).length, 0.0);
    const std::vector<Point2> path{{0.0, 0.0}, {3.0, 4.0}, {3.0, 10.0}, {0.0, 10.0}};
    EXPECT_DOUBLE_EQ(path_length(path), 14.0);
    EXPECT_EQ(path_length(std::vector<Point2>{{1.0, 1.0}}), 0.0);
}

TEST(PlaneMeasure, AnglesAtAVertexAndBetweenLines) {
    struct Case {
        Point2 a1, a2, b1, b2;
        double expected;
    };
    const Case lines[] = {
        {{0, 0}, {1, 0}, {0, 0}, {0, 1}, std::numbers::pi / 2.0},
        {{0, 0}, {1, 0}, {5, 5}, {6, 6}, std::numbers::pi / 4.0},
        {{0, 0}, {1, 0}, {0, 0}, {-1, 0}, std::numbers::pi},
        {{0, 0}, {2, 0}, {3, 3}, {4, 3}, 0.0},
        {{0, 0}, {1, 0}, {0, 0}, {-1, -1}, 3.0 * std::numbers::pi / 4.0},
    };
    for (const Case& c : lines) {
        const std::optional<double> angle = angle_between_lines(c.a1, c.a2, c.b1, c.b2);
        ASSERT_TRUE(angle.has_value());
        EXPECT_NEAR(*angle, c.expected, 1e-15);
    }
    EXPECT_NEAR(*angle_at_vertex({1, 1}, {2, 1}, {1, 3}), std::numbers::pi / 2.0, 1e-15);
    EXPECT_FALSE(angle_at_vertex({1, 1}, {1, 1}, {1, 3}).has_value());
    EXPECT_FALSE(angle_between_lines({0, 0}, {1, 0}, {2, 2}, {2, 2}).has_value());
}

TEST(PlaneMeasure, AreaAndPerimeterOfPickedPoints) {
    // Either turning sense gives the same area.
    const std::vector<Point2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<Point2> clockwise{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    EXPECT_DOUBLE_EQ(polygon_measure(square).area, 100.0);
    EXPECT_DOUBLE_EQ(polygon_measure(clockwise).area, 100.0);
    EXPECT_DOUBLE_EQ(polygon_measure(square).perimeter, 40.0);
    const std::vector<Point2> triangle{{0, 0}, {4, 0}, {0, 3}};
    EXPECT_DOUBLE_EQ(polygon_measure(triangle).area, 6.0);
    EXPECT_DOUBLE_EQ(polygon_measure(triangle).perimeter, 12.0);
}

TEST(PlaneMeasure, BulgePolylinesAgainstTheirClosedForms) {
    struct Case {
        const char* name;
        std::vector<BulgeVertex> ring;
        double area;
        double perimeter;
    };
    const double r = 7.25;
    // tan(pi / 8): the bulge of a quarter arc.
    const double quarter = std::tan(std::numbers::pi / 8.0);
    const Case cases[] = {
        {"circle of two half arcs",
         {{{-r, 0.0}, 1.0}, {{r, 0.0}, 1.0}},
         std::numbers::pi * r * r,
         2.0 * std::numbers::pi * r},
        {"clockwise circle",
         {{{-r, 0.0}, -1.0}, {{r, 0.0}, -1.0}},
         std::numbers::pi * r * r,
         2.0 * std::numbers::pi * r},
        // A 10 x 10 square whose bottom side bulges out by a half circle and whose top side bulges in.
        {"square with a bulge out",
         {{{0, 0}, 1.0}, {{10, 0}, 0.0}, {{10, 10}, 0.0}, {{0, 10}, 0.0}},
         100.0 + std::numbers::pi * 25.0 / 2.0,
         30.0 + std::numbers::pi * 5.0},
        {"square with a bulge in",
         {{{0, 0}, -1.0}, {{10, 0}, 0.0}, {{10, 10}, 0.0}, {{0, 10}, 0.0}},
         100.0 - std::numbers::pi * 25.0 / 2.0,
         30.0 + std::numbers::pi * 5.0},
        // A quarter disc: two radii and a quarter arc.
        {"quarter disc",
         {{{0, 0}, 0.0}, {{r, 0}, quarter}, {{0, r}, 0.0}},
         std::numbers::pi * r * r / 4.0,
         2.0 * r + std::numbers::pi * r / 2.0},
        // A shallow arc, where the segment's area would cancel without care.
        {"shallow arc",
         {{{0, 0}, 1e-4}, {{1000, 0}, 0.0}, {{1000, -1000}, 0.0}, {{0, -1000}, 0.0}},
         0.0,
         0.0},
    };
    for (const Case& c : cases) {
        const AreaMeasure m = bulge_ring_measure(c.ring, true);
        if (c.area == 0.0) {
            // The segment of chord c and bulge b: r^2 / 2 (theta - sin theta), r = c (1 + b^2) / (4 b).
            const double b = 1e-4;
            const double theta = 4.0 * std::atan(b);
            const double radius = 1000.0 * (1.0 + b * b) / (4.0 * b);
            const double t2 = theta * theta;
            const double segment = radius * radius / 2.0 * theta * t2 * (1.0 / 6.0 - t2 / 120.0);
            expect_relative(m.area, 1e6 - segment, 1e-12, c.name);
            continue;
        }
        expect_relative(m.area, c.area, 1e-9, c.name);
        expect_relative(m.perimeter, c.perimeter, 1e-9, c.name);
    }
    // Open: the length along, no area.
    const std::vector<BulgeVertex> open{{{-r, 0.0}, 1.0}, {{r, 0.0}, 0.0}};
    EXPECT_EQ(bulge_ring_measure(open, false).area, 0.0);
    expect_relative(bulge_ring_measure(open, false).perimeter, std::numbers::pi * r, 1e-12, "half circle");
    EXPECT_DOUBLE_EQ(bulge_piece_length({0, 0}, {3, 4}, 0.0), 5.0);
}

TEST(PlaneMeasure, ArcsAndEllipses) {
    // A whole circle about (3, 4) encloses pi r^2 whichever way it runs.
    EXPECT_NEAR(circular_arc_signed_area({3, 4}, 2.0, 0.0, 2.0 * std::numbers::pi), 4.0 * std::numbers::pi,
                1e-12);
    EXPECT_NEAR(circular_arc_signed_area({3, 4}, 2.0, 2.0 * std::numbers::pi, 0.0), -4.0 * std::numbers::pi,
                1e-12);
    EXPECT_NEAR(elliptical_arc_signed_area({1, 1}, {3, 0}, {0, 2}, 0.0, 2.0 * std::numbers::pi),
                6.0 * std::numbers::pi, 1e-12);
    // Turned ellipse, same area.
    const double c = std::cos(0.3);
    const double s = std::sin(0.3);
    EXPECT_NEAR(
        elliptical_arc_signed_area({-5, 2}, {3 * c, 3 * s}, {-2 * s, 2 * c}, 0.0, 2.0 * std::numbers::pi),
        6.0 * std::numbers::pi, 1e-12);
    // Lengths: a circle, the ellipse 2 x 1 (its perimeter to 15 digits) and a quarter of it.
    EXPECT_NEAR(elliptical_arc_length(2.0, 2.0, 0.0, std::numbers::pi), 2.0 * std::numbers::pi, 1e-12);
    expect_relative(elliptical_arc_length(2.0, 1.0, 0.0, 2.0 * std::numbers::pi), 9.688448220547675, 1e-12,
                    "ellipse 2 x 1");
    expect_relative(elliptical_arc_length(2.0, 1.0, 0.0, std::numbers::pi / 2.0), 9.688448220547675 / 4.0,
                    1e-12, "quarter");
    EXPECT_EQ(elliptical_arc_length(2.0, 1.0, 1.0, 1.0), 0.0);
    // A square standing in space, the Newell way.
    const std::vector<Point3> upright{{0, 0, 0}, {4, 0, 0}, {4, 0, 3}, {0, 0, 3}};
    EXPECT_DOUBLE_EQ(spatial_ring_area(upright), 12.0);
}

}  // namespace
}  // namespace cad
