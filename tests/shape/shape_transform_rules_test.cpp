// The shared transform rules (points, directions, lengths, angles) and the matrices of the provided
// rotate, scale and mirror operations.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/shape/entity_shape.h"
#include "core/shape/provided_transforms.h"
#include "core/shape/transform_rules.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_matrix;
using test::expect_point;
using test::expect_vector;
using test::same_double;

using test_values::PI;

// The divisor w is the bottom row times the point. With w_const 2 the point (2, 4, 6) becomes (1,
// 2, 3); with 5e-11 it would grow beyond use, so the rule takes w as 1 and the point passes
// unchanged.
TEST(ShapeTransformRules, PointDividesByWOrByOneNearZero) {
    struct Case {
        double w_row_x;
        double w_const;
        Point3 p;
        Point3 expected;
    };
    const std::vector<Case> cases = {
        {0.0, 1.0, {1, 2, 3}, {1, 2, 3}},    {0.0, 2.0, {2, 4, 6}, {1, 2, 3}},
        {0.0, 5e-11, {1, 2, 3}, {1, 2, 3}},   // |w| below 1e-10 divides by 1
        {0.0, -5e-11, {1, 2, 3}, {1, 2, 3}},  // the guard is on the magnitude
        {1.0, 0.0, {2, 4, 6}, {1, 2, 3}},     // w from the point: 2
    };
    for (const Case& c : cases) {
        // Matrix4 starts as the identity, so x, y and z pass through and only the two bottom-row
        // entries set here decide w. In the last case w is 1 * 2 + 0 = 2.
        Matrix4 m;
        m(3, 0) = c.w_row_x;
        m(3, 3) = c.w_const;
        Point3 p = c.p;
        transform_point_in_place(m, p);
        expect_point(p, c.expected, 1e-12);
    }
}

// A direction goes through the linear part alone, so a translation leaves it as it was apart from
// its length: (0, 0, 2) gives (0, 0, 1). Under scale (2, 3, 4), (1, 1, 0) maps to (2, 3, 0), which
// is then divided by its length, sqrt(13).
TEST(ShapeTransformRules, DirectionIsNormalisedUnlessZero) {
    struct Case {
        Matrix4 m;
        Vector3 d;
        Vector3 expected;
    };
    const std::vector<Case> cases = {
        {matrix4_scale(2, 3, 4), {0, 0, 1}, {0, 0, 1}},
        {matrix4_scale(2, 3, 4), {1, 1, 0}, {2 / std::sqrt(13.0), 3 / std::sqrt(13.0), 0}},
        {matrix4_scale(0, 0, 0), {0, 0, 1}, {0, 0, 0}},  // maps to zero: stays zero
        {matrix4_translation({5, 6, 7}), {0, 0, 2}, {0, 0, 1}},
    };
    for (const Case& c : cases)
        expect_vector(transform_direction(c.m, c.d), c.expected, 1e-12);
}

// The factor is the length of the matrix's first column, so it has no sign (-2 gives 2) and a
// rotation gives 1. A zero column gives 0, with no fallback to 1, even when Y and Z scale by 5.
TEST(ShapeTransformRules, LengthFollowsTheXColumnOnly) {
    struct Case {
        Matrix4 m;
        double expected;
    };
    const std::vector<Case> cases = {
        {matrix4_scale(1, 4, 1), 1.0},  // scale_xyz (1, 4, 1) leaves lengths alone
        {matrix4_scale(3, 1, 1), 3.0},  {matrix4_scale(-2, 1, 1), 2.0},
        {matrix4_rotation_z(0.7), 1.0}, {matrix4_scale(0, 5, 5), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(same_double(transform_length_factor(c.m), c.expected, 1e-12));
}

// The result is the angle of the image of (cos r, sin r). Under the identity 3 * PI / 2 points
// along -Y and becomes -PI / 2; mirrored in X, angle 0 points along -X and becomes PI. When the
// image is zero there is no direction to measure, so r comes back as given, even outside the
// range.
TEST(ShapeTransformRules, AngleIsWorldAngleInHalfOpenRange) {
    struct Case {
        Matrix4 m;
        double r;
        double expected;
    };
    const std::vector<Case> cases = {
        {Matrix4{}, 3 * PI / 2, -PI / 2},
        {Matrix4{}, 2 * PI, 0.0},
        {Matrix4{}, PI, PI},  // (-pi, pi]: pi stays pi
        {matrix4_rotation_z(PI / 2), 0.0, PI / 2},
        {matrix4_scale(-1, 1, 1), 0.0, PI},
        {matrix4_scale(1, -1, 1), 0.0, 0.0},
        {matrix4_scale(0, 0, 1), 0.3, 0.3},  // a zero image keeps the angle
        {matrix4_scale(0, 0, 1), 7.0, 7.0},  // not reduced
    };
    for (const Case& c : cases)
        EXPECT_TRUE(same_double(transform_angle(c.m, c.r), c.expected, 1e-12)) << c.r;
}

// Each matrix is checked by where it sends one point. Axes and normals of other than unit length,
// such as (2, 0, 0) and (3, 0, 0), must act like unit ones, and the degenerate mirrors (equal
// points, a vertical line, a zero normal) must give the identity.
TEST(ShapeTransformRules, ProvidedMatrices) {
    struct Case {
        const char* name;
        Matrix4 actual;
        Point3 p;
        Point3 expected;
    };
    // With s the tilted normal (s, s, 0) has length 1. Mirroring (1, 0, 0) subtracts 2 * s times
    // the normal, which is (1, 1, 0), and leaves (0, -1, 0).
    const double s = std::sqrt(0.5);
    // A zero axis is no identity: the terms that hold the axis vanish and cos(angle) remains on
    // the diagonal, so the point shrinks by cos(0.5). The line mirrors work in plan and keep Z,
    // which is why a line along Z has no direction to mirror about.
    const std::vector<Case> cases = {
        {"rotate z", rotation_matrix({0, 0, 1}, PI / 2), {1, 0, 0}, {0, 1, 0}},
        {"rotate x", rotation_matrix({2, 0, 0}, PI / 2), {0, 1, 0}, {0, 0, 1}},
        {"rotate about (0,2,0)", rotation_matrix({0, 2, 0}, PI / 2), {0, 0, 1}, {1, 0, 0}},
        {"zero axis",
         rotation_matrix({0, 0, 0}, 0.5),
         {1, 2, 3},
         {std::cos(0.5), 2 * std::cos(0.5), 3 * std::cos(0.5)}},
        {"scale_about", scale_about_matrix({2, 3, 4}, {10, 20, 30}), {0, 0, 0}, {-10, -40, -90}},
        {"scale_about fixed", scale_about_matrix({2, 3, 4}, {10, 20, 30}), {10, 20, 30}, {10, 20, 30}},
        {"line x = 1", mirror_about_line_matrix({1, 0, 0}, {1, 5, 0}), {3, 2, 7}, {-1, 2, 7}},
        {"line diagonal", mirror_about_line_matrix({0, 0, 0}, {1, 1, 0}), {1, 0, 0}, {0, 1, 0}},
        {"line equal points", mirror_about_line_matrix({1, 2, 3}, {1, 2, 3}), {4, 5, 6}, {4, 5, 6}},
        {"line vertical", mirror_about_line_matrix({1, 2, 3}, {1, 2, 9}), {4, 5, 6}, {4, 5, 6}},
        {"plane x = 1", mirror_about_plane_matrix({1, 7, 7}, {3, 0, 0}), {3, 2, 7}, {-1, 2, 7}},
        {"plane zero normal", mirror_about_plane_matrix({1, 7, 7}, {0, 0, 0}), {3, 2, 7}, {3, 2, 7}},
        {"plane tilted", mirror_about_plane_matrix({0, 0, 0}, {s, s, 0}), {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_point(matrix4_transform_point(c.actual, c.p), c.expected, 1e-12);
        // These entries are compared exactly, so that an affine point keeps w at exactly 1 and is
        // not rescaled.
        EXPECT_EQ(c.actual(3, 0), 0.0);
        EXPECT_EQ(c.actual(3, 3), 1.0);
    }
    // The mirror in the plane x = 1 translates by (2, 0, 0).
    Matrix4 expected = matrix4_scale(-1, 1, 1);
    expected(0, 3) = 2.0;
    expect_matrix(mirror_about_plane_matrix({1, 0, 0}, {1, 0, 0}), expected, 1e-15);
    Matrix4 scale_about = matrix4_scale(2, 3, 4);
    // The translation column is center * (1 - factor): 10 * (1 - 2) = -10, 20 * (1 - 3) = -40 and
    // 30 * (1 - 4) = -90. Small whole numbers are exact in a double, so the tolerance below can be
    // 0.
    scale_about(0, 3) = -10;
    scale_about(1, 3) = -40;
    scale_about(2, 3) = -90;
    expect_matrix(scale_about_matrix({2, 3, 4}, {10, 20, 30}), scale_about, 0.0);
}

TEST(ShapeTransformRules, ProvidedOperationsReachTheKind) {
    // Each operation on a LINE from (1, 0, 0) to (0, 2, 4); translation by scale_about
    // (1, 1, 1) about any point is the identity.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(Entity&);
        Point3 start;
        Point3 end;
    };
    // Two rows worked through: scale_about keeps the start, which is its center, and sends the
    // end's x to 1 + 2 * (0 - 1) = -1. The plane z = 2 maps z to 4 - z, so the heights 0 and 4
    // change places.
    const std::vector<Case> cases = {
        {"rotate",
         [](Entity& e) {
             rotate_entity(e, {0, 0, 1}, PI / 2);
         },
         {0, 1, 0},
         {-2, 0, 4}},
        {"scale", [](Entity& e) { scale_entity(e, 2.0); }, {2, 0, 0}, {0, 4, 8}},
        {"scale negative", [](Entity& e) { scale_entity(e, -1.0); }, {-1, 0, 0}, {0, -2, -4}},
        {"scale_xyz",
         [](Entity& e) {
             scale_xyz_entity(e, {1, 4, 1});
         },
         {1, 0, 0},
         {0, 8, 4}},
        {"scale_about",
         [](Entity& e) {
             scale_about_entity(e, {2, 2, 2}, {1, 0, 0});
         },
         {1, 0, 0},
         {-1, 4, 8}},
        {"mirror_x", [](Entity& e) { mirror_x_entity(e); }, {-1, 0, 0}, {0, 2, 4}},
        {"mirror_y", [](Entity& e) { mirror_y_entity(e); }, {1, 0, 0}, {0, -2, 4}},
        {"mirror_z", [](Entity& e) { mirror_z_entity(e); }, {1, 0, 0}, {0, 2, -4}},
        {"mirror_about_line",
         [](Entity& e) {
             mirror_about_line_entity(e, {0, 0, 0}, {0, 1, 0});
         },
         {-1, 0, 0},
         {0, 2, 4}},
        {"mirror_about_plane",
         [](Entity& e) {
             mirror_about_plane_entity(e, {0, 0, 2}, {0, 0, 1});
         },
         {1, 0, 4},
         {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line is built anew for each case, so no operation acts on the result of the one
        // before.
        Line line;
        line.start = {1, 0, 0};
        line.end = {0, 2, 4};
        Entity entity = line;
        c.apply(entity);
        expect_point(std::get<Line>(entity).start, c.start, 1e-12);
        expect_point(std::get<Line>(entity).end, c.end, 1e-12);
    }
}

TEST(ShapeTransformRules, EntityShapeOperationsMatchTheFreeOperations) {
    Line line;
    line.start = {1, 2, 3};
    line.end = {-4, 5, 6};
    Entity a = line;
    Entity b = line;
    // The shape works on a itself rather than on a copy; the comparison at the end depends on
    // that.
    EntityShape shape = entity_as_shape(a);
    shape.rotate({1, 1, 0}, 0.3);
    shape.scale_about({2, 3, 4}, {1, 1, 1});
    shape.mirror_about_line({0, 0, 0}, {1, 2, 0});
    rotate_entity(b, {1, 1, 0}, 0.3);
    scale_about_entity(b, {2, 3, 4}, {1, 1, 1});
    mirror_about_line_entity(b, {0, 0, 0}, {1, 2, 0});
    // Exact equality, with no tolerance: both roads must do the same arithmetic in the same order.
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace cad
