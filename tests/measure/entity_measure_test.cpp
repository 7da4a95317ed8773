// What entities measure, from records built in memory: lines, circles (a mirrored normal too),
// arcs across angle 0, whole and partial ellipses, closed polylines with bulges (exact), polylines
// whose spline frame vertices are not on the curve, splines, solids, hatches with islands by style
// and with edges given the other way round, and each dimension kind's measurement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

#include "core/measure/entity_measure.h"

namespace cad {
namespace {

TEST(EntityMeasure, CurvesAndTheirCentres) {
    Line line = default_line();
    line.start = {1, 1, 0};
    line.end = {4, 5, 0};
    EXPECT_DOUBLE_EQ(*measure_entity(Entity{line}).length, 5.0);
    EXPECT_FALSE(measure_entity(Entity{line}).area.has_value());

    // A circle whose normal points down: its OCS X axis is world -X, so the centre is mirrored.
    Circle circle = default_circle();
    circle.center = {10, 5, 0};
    circle.radius = 3.0;
    circle.normal = {0, 0, -1};
    const EntityMeasure c = measure_entity(Entity{circle});
    EXPECT_DOUBLE_EQ(*c.radius, 3.0);
    EXPECT_DOUBLE_EQ(*c.area, 9.0 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(*c.length, 6.0 * std::numbers::pi);
    EXPECT_NEAR(c.center->x, -10.0, 1e-12);
    EXPECT_NEAR(c.center->y, 5.0, 1e-12);
    EXPECT_TRUE(c.closed);

    // An arc from 270 to 90 degrees runs through 0: half a turn.
    Arc arc = default_arc();
    arc.radius = 2.0;
    arc.start_angle = 1.5 * std::numbers::pi;
    arc.end_angle = 0.5 * std::numbers::pi;
    const EntityMeasure a = measure_entity(Entity{arc});
    EXPECT_NEAR(*a.sweep, std::numbers::pi, 1e-12);
    EXPECT_NEAR(*a.length, 2.0 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(a.start->y, -2.0, 1e-12);
    EXPECT_NEAR(a.end->y, 2.0, 1e-12);
    EXPECT_FALSE(a.area.has_value());

    Ellipse whole = default_ellipse();
    whole.major_axis = {2, 0, 0};
    whole.ratio = 0.5;
    const EntityMeasure e = measure_entity(Entity{whole});
    EXPECT_NEAR(*e.area, 2.0 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(*e.length, 9.688448220547675, 1e-11);
    EXPECT_TRUE(e.closed);
    Ellipse part = whole;
    part.start_parameter = 0.0;
    part.end_parameter = std::numbers::pi / 2.0;
    const EntityMeasure p = measure_entity(Entity{part});
    EXPECT_FALSE(p.area.has_value());
    EXPECT_NEAR(*p.length, 9.688448220547675 / 4.0, 1e-11);
    EXPECT_NEAR(p.end->y, 1.0, 1e-12);
}

TEST(EntityMeasure, PolylinesWithBulgesAreExact) {
    // A 20 x 10 slot: two straight sides and two half circles of radius 5.
    LwPolyline slot = default_lwpolyline();
    slot.vertices = {{0, 0, 0}, {20, 0, 1}, {20, 10, 0}, {0, 10, 1}};
    slot.closed = true;
    const EntityMeasure m = measure_entity(Entity{slot});
    EXPECT_NEAR(*m.area, 200.0 + 25.0 * std::numbers::pi, 1e-9 * (200.0 + 25.0 * std::numbers::pi));
    EXPECT_NEAR(*m.length, 40.0 + 10.0 * std::numbers::pi, 1e-9 * (40.0 + 10.0 * std::numbers::pi));
    slot.closed = false;
    EXPECT_FALSE(measure_entity(Entity{slot}).area.has_value());

    // A spline-fit polyline: the frame vertex (flag 16) is not on the curve.
    Polyline2D fitted = default_polyline_2d();
    fitted.flags = 1 | 4;
    Polyline2DVertex v;
    for (const auto& [x, y, flags] : std::vector<std::tuple<double, double, int>>{
             {0, 0, 8}, {50, 50, 16}, {10, 0, 8}, {10, 10, 8}, {0, 10, 8}}) {
        v.location = {x, y, 0};
        v.flags = static_cast<std::uint8_t>(flags);
        fitted.vertices.push_back(v);
    }
    EXPECT_DOUBLE_EQ(*measure_entity(Entity{fitted}).area, 100.0);
    EXPECT_DOUBLE_EQ(*measure_entity(Entity{fitted}).length, 40.0);

    Polyline3D spatial = default_polyline_3d();
    spatial.flags = 1;
    for (const Point3& p : {Point3{0, 0, 0}, Point3{4, 0, 0}, Point3{4, 0, 3}, Point3{0, 0, 3}}) {
        Polyline3DVertex vertex;
        vertex.location = p;
        spatial.vertices.push_back(vertex);
    }
    EXPECT_DOUBLE_EQ(*measure_entity(Entity{spatial}).area, 12.0);
    EXPECT_DOUBLE_EQ(*measure_entity(Entity{spatial}).length, 14.0);
}

TEST(EntityMeasure, SplinesAndSolids) {
    // A degree-1 spline is its control polygon.
    Spline spline = default_spline();
    spline.degree = 1;
    spline.control_points = {{0, 0, 0}, {3, 4, 0}, {3, 10, 0}};
    spline.knots = {0, 0, 0.5, 1, 1};
    EXPECT_NEAR(*measure_entity(Entity{spline}).length, 11.0, 1e-9);

    Solid triangle;
    triangle.corner_1 = {0, 0, 0};
    triangle.corner_2 = {4, 0, 0};
    triangle.corner_3 = {0, 3, 0};
    triangle.corner_4 = {0, 3, 0};
    EXPECT_DOUBLE_EQ(*measure_entity(Entity{triangle}).area, 6.0);
    Solid quad = triangle;
    // Corners 1, 2, 4, 3 go round the outline.
    quad.corner_3 = {0, 3, 0};
    quad.corner_4 = {4, 3, 0};
    EXPECT_DOUBLE_EQ(*measure_entity(Entity{quad}).area, 12.0);
}

HatchBoundaryPath square_path(double size, bool reversed) {
    HatchBoundaryPath path;
    path.flags = 1;
    std::vector<Point2> corners{{0, 0}, {size, 0}, {size, size}, {0, size}};
    if (reversed) std::reverse(corners.begin(), corners.end());
    for (std::size_t i = 0; i < corners.size(); ++i)
        path.edges.push_back(HatchLineEdge{corners[i], corners[(i + 1) % corners.size()]});
    return path;
}

TEST(EntityMeasure, HatchAreasByStyleAndIsland) {
    // A 10 x 10 square with a circular island of radius 2 (two half-circle arc edges, the second
    // clockwise) and, inside that, a 1 x 1 square.
    HatchBoundaryPath island;
    island.edges.push_back(HatchArcEdge{{5, 5}, 2.0, 0.0, std::numbers::pi, true});
    island.edges.push_back(HatchArcEdge{{5, 5}, 2.0, 0.0, std::numbers::pi, false});
    HatchBoundaryPath inner;
    for (const auto& [a, b] : std::vector<std::pair<Point2, Point2>>{{{4.5, 4.5}, {5.5, 4.5}},
                                                                     {{5.5, 4.5}, {5.5, 5.5}},
                                                                     {{5.5, 5.5}, {4.5, 5.5}},
                                                                     {{4.5, 5.5}, {4.5, 4.5}}})
        inner.edges.push_back(HatchLineEdge{a, b});
    struct Case {
        std::uint8_t style;
        bool reversed;
        double expected;
    };
    const Case cases[] = {
        {0, false, 100.0 - 4.0 * std::numbers::pi + 1.0},
        {0, true, 100.0 - 4.0 * std::numbers::pi + 1.0},
        {1, false, 100.0 - 4.0 * std::numbers::pi},
        {2, false, 100.0},
    };
    for (const Case& c : cases) {
        Hatch hatch = default_hatch();
        hatch.hatch_style = c.style;
        hatch.boundary_paths = {square_path(10.0, c.reversed), island, inner};
        EXPECT_NEAR(hatch_area(hatch), c.expected, 1e-9) << "style " << int(c.style);
    }
    // Edges stored end to start, one of them backwards: still the square.
    HatchBoundaryPath shuffled = square_path(10.0, false);
    std::swap(std::get<HatchLineEdge>(shuffled.edges[1]).start,
              std::get<HatchLineEdge>(shuffled.edges[1]).end);
    Hatch single = default_hatch();
    single.boundary_paths = {shuffled};
    EXPECT_NEAR(hatch_area(single), 100.0, 1e-9);
    // A polyline path with a bulge: a disc of radius 3.
    HatchBoundaryPath disc;
    disc.edges.push_back(HatchPolylineEdge{{{-3, 0, 1}, {3, 0, 1}}, true});
    single.boundary_paths = {disc};
    EXPECT_NEAR(hatch_area(single), 9.0 * std::numbers::pi, 1e-9);
    EXPECT_NEAR(*measure_entity(Entity{single}).area, 9.0 * std::numbers::pi, 1e-9);
}

// 20,000 circles of two arc edges each, marked external, and a square island in the first: more
// outline points than a hatch samples and more nesting work than it does; the areas stay exact and
// the paths' flags tell islands from outer paths.
TEST(EntityMeasure, HatchesPastTheOutlineAndNestingBounds) {
    Hatch hatch = default_hatch();
    const std::size_t circles = 20000;
    for (std::size_t i = 0; i < circles; ++i) {
        HatchBoundaryPath circle;
        circle.flags = 1;
        const Point2 centre{10.0 * static_cast<double>(i), 0.0};
        circle.edges.push_back(HatchArcEdge{centre, 1.0, 0.0, std::numbers::pi, true});
        circle.edges.push_back(HatchArcEdge{centre, 1.0, std::numbers::pi, 2.0 * std::numbers::pi, true});
        hatch.boundary_paths.push_back(std::move(circle));
    }
    HatchBoundaryPath island;
    island.edges.push_back(
        HatchPolylineEdge{{{-0.1, -0.1, 0}, {0.1, -0.1, 0}, {0.1, 0.1, 0}, {-0.1, 0.1, 0}}, true});
    hatch.boundary_paths.push_back(island);
    EXPECT_NEAR(hatch_area(hatch), static_cast<double>(circles) * std::numbers::pi - 0.04, 1e-6);
}

TEST(EntityMeasure, DimensionMeasurementsFromTheirPoints) {
    struct Case {
        Dimension dimension;
        double expected;
        bool angular;
    };
    std::vector<Case> cases;
    {
        AlignedDimension d;
        d.first_point = {0, 0, 0};
        d.second_point = {30, 40, 0};
        cases.push_back({Dimension{Dimension::Kind{d}}, 50.0, false});
    }
    {
        // A horizontal measure of a slanted span.
        LinearDimension d;
        d.first_point = {0, 0, 0};
        d.second_point = {30, 40, 0};
        cases.push_back({Dimension{Dimension::Kind{d}}, 30.0, false});
        d.rotation = std::numbers::pi / 2.0;
        cases.push_back({Dimension{Dimension::Kind{d}}, 40.0, false});
    }
    {
        RadiusDimension d;
        d.center = {200, 0, 0};
        d.chord_point = {225, 0, 0};
        cases.push_back({Dimension{Dimension::Kind{d}}, 25.0, false});
    }
    {
        DiameterDimension d;
        d.far_chord_point = {-20, 0, 0};
        d.chord_point = {20, 0, 0};
        cases.push_back({Dimension{Dimension::Kind{d}}, 40.0, false});
    }
    {
        // Two lines meeting at (380, 0) at 60 degrees; the arc point picks the sector.
        Angular2LineDimension d;
        d.first_line_start = {380, 0, 0};
        d.first_line_end = {440, 0, 0};
        d.second_line_start = {380, 0, 0};
        d.base.definition_point = {410, 51.96152422706632, 0};
        d.arc_point = {400, 10, 0};
        cases.push_back({Dimension{Dimension::Kind{d}}, std::numbers::pi / 3.0, true});
        d.arc_point = {360, 10, 0};
        cases.push_back({Dimension{Dimension::Kind{d}}, 2.0 * std::numbers::pi / 3.0, true});
    }
    {
        Angular3PointDimension d;
        d.vertex = {0, 0, 0};
        d.first_point = {10, 0, 0};
        d.second_point = {0, 10, 0};
        d.base.definition_point = {5, 5, 0};
        cases.push_back({Dimension{Dimension::Kind{d}}, std::numbers::pi / 2.0, true});
        d.base.definition_point = {-5, -5, 0};
        cases.push_back({Dimension{Dimension::Kind{d}}, 1.5 * std::numbers::pi, true});
    }
    {
        OrdinateDimension d;
        d.base.definition_point = {10, 20, 0};
        d.feature_point = {35, 70, 0};
        d.x_type = true;
        cases.push_back({Dimension{Dimension::Kind{d}}, 25.0, false});
        d.x_type = false;
        cases.push_back({Dimension{Dimension::Kind{d}}, 50.0, false});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DimensionValue value = dimension_measurement(cases[i].dimension);
        EXPECT_NEAR(value.value, cases[i].expected, 1e-9) << "case " << i;
        EXPECT_EQ(value.angular, cases[i].angular) << "case " << i;
    }
}

}  // namespace
}  // namespace cad
