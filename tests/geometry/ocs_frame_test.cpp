/*
 * Checks the frames that turn a normal into an object coordinate system (OCS), and the mapping of
 * points, vectors and boxes between it and world coordinates (WCS). A frame comes from its normal
 * alone: a reference axis is chosen, X is the reference crossed with the normal, and Y is the
 * normal crossed with X. The later tests build on this, using the frame as a rotation matrix,
 * mapping box corners with it, and joining two frames with a matrix in between. Zero, overflowing
 * and NaN normals have defined results, and these are pinned too.
 */
#include "core/geometry/ocs_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_box;
using test::expect_point;
using test::expect_vector;

using test_values::INF;
using test_values::NaN;

// A unit normal whose X (or Y) component is exactly 1/64 after normalising.
constexpr double SIXTY_FOURTH = 1.0 / 64.0;
// sqrt(1 - 1/4096), the Z that completes 1/64 to a vector of length 1.
constexpr double Z_WITH_SIXTY_FOURTH = 0.9998779222360098;

// Divides without a check for zero length, so it is only for the non-zero normals that expected
// values are built from.
Vector3 unit(Vector3 v) {
    return v / vector3_length(v);
}

TEST(OcsFrameTest, FrameFollowsTheArbitraryAxisRule) {
    const Vector3 n001 = unit({0.01, 0, 1});
    const Vector3 n002 = unit({0.02, 0, 1});
    const Vector3 n0101 = unit({0.01, 0.01, 1});
    const Vector3 n0102 = unit({0.01, 0.02, 1});
    // Length of the reference Z crossed with n0102, which is (-y, x, 0); the expected X axis is
    // divided by it.
    const double l0102 = std::hypot(n0102.x, n0102.y);
    struct Case {
        std::string name;
        Vector3 normal;
        Vector3 x;
        Vector3 y;
        Vector3 n;
        double tolerance;
    };
    // The reference is world Y when both |Nx| and |Ny| of the normalised normal are below 1/64 =
    // 0.015625, otherwise world Z. A slope of 0.01 normalises to about 0.0099995 and takes Y, so X
    // = (Nz, 0, -Nx). A slope of 0.02 gives about 0.019996 and takes Z, so X = (-Ny, Nx, 0), here
    // (0, 1, 0) after normalising.
    const std::vector<Case> cases = {
        {"world Z", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.0},
        {"minus Z", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0.0},
        {"world X: reference Z", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0.0},
        {"minus Y: reference Z", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 0.0},
        {"long Z normal is normalised", {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.0},
        {"zero normal: all-zero frame", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0},
        // The normal is divided by sqrt of its squared length as computed: an overflow to infinity
        // gives a zero normal and so the zero frame.
        {"squared length overflows", {1e200, 1e200, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0},
        {"(0.01, 0, 1): reference Y", {0.01, 0, 1}, {n001.z, 0, -n001.x}, {0, 1, 0}, n001, 1e-15},
        {"(0.02, 0, 1): reference Z", {0.02, 0, 1}, {0, 1, 0}, {-n002.z, 0, n002.x}, n002, 1e-15},
        {"both small: reference Y",
         {0.01, 0.01, 1},
         unit({n0101.z, 0, -n0101.x}),
         vector3_cross(n0101, unit({n0101.z, 0, -n0101.x})),
         n0101,
         1e-15},
        {"Y not small: reference Z",
         {0.01, 0.02, 1},
         {-n0102.y / l0102, n0102.x / l0102, 0},
         vector3_cross(n0102, {-n0102.y / l0102, n0102.x / l0102, 0}),
         n0102,
         1e-15},
        // The test is strict: exactly 1/64 is not below it.
        {"|Nx| = 1/64: reference Z",
         {SIXTY_FOURTH, 0, Z_WITH_SIXTY_FOURTH},
         {0, 1, 0},
         {-Z_WITH_SIXTY_FOURTH, 0, SIXTY_FOURTH},
         {SIXTY_FOURTH, 0, Z_WITH_SIXTY_FOURTH},
         0.0},
        {"|Ny| = 1/64: reference Z",
         {0, SIXTY_FOURTH, Z_WITH_SIXTY_FOURTH},
         {-1, 0, 0},
         {0, -Z_WITH_SIXTY_FOURTH, SIXTY_FOURTH},
         {0, SIXTY_FOURTH, Z_WITH_SIXTY_FOURTH},
         0.0},
        // A NaN component fails the test, so the reference is world Z (X.x is then 0, not 1).
        {"NaN normal: reference Z", {NaN, 0, 1}, {0, NaN, NaN}, {NaN, NaN, NaN}, {NaN, 0, 1}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OcsFrame f = ocs_frame_from_normal(c.normal);
        expect_vector(f.x_axis(), c.x, c.tolerance, "X");
        expect_vector(f.y_axis(), c.y, c.tolerance, "Y");
        expect_vector(f.normal(), c.n, c.tolerance, "N");
    }
}

TEST(OcsFrameTest, FrameOfANonZeroNormalIsARotation) {
    // The list covers both references, with 0.0156 just below the 1/64 limit and 0.0157 just above
    // it after normalising. It also has extreme lengths whose squares still fit a double: 1e150
    // gives 2e300 and 1e-30 gives 1e-60.
    const std::vector<Vector3> normals = {
        {0, 0, 1},     {0.3, -0.2, 0.9},  {-5, 2, 0.1}, {1e-5, -1e-5, -1},   {0, 1, 0},
        {1e-30, 0, 0}, {1e150, 1e150, 0}, {-1, -1, -1}, {0.0156, 0.0156, 1}, {0.0157, 0, -1},
    };
    for (const Vector3& n : normals) {
        SCOPED_TRACE(testing::Message() << "(" << n.x << ", " << n.y << ", " << n.z << ")");
        const OcsFrame f = ocs_frame_from_normal(n);
        const Vector3 x = f.x_axis();
        const Vector3 y = f.y_axis();
        const Vector3 z = f.normal();
        EXPECT_NEAR(vector3_length(x), 1.0, 1e-15);
        EXPECT_NEAR(vector3_length(y), 1.0, 1e-15);
        EXPECT_NEAR(vector3_length(z), 1.0, 1e-15);
        EXPECT_NEAR(vector3_dot(x, y), 0.0, 1e-15);
        EXPECT_NEAR(vector3_dot(y, z), 0.0, 1e-15);
        EXPECT_NEAR(vector3_dot(x, z), 0.0, 1e-15);
        // X x Y = N makes the frame right-handed. Unit length and right angles alone would also
        // accept a mirrored frame.
        expect_vector(vector3_cross(x, y), z, 1e-15, "X x Y");
        expect_vector(z, vector3_normalized(n), 0.0, "N");
        // OCS to WCS and back.
        const Point3 p{1.25, -3.5, 7};
        // Going back works by the transpose, which is the inverse only because the axes are
        // orthonormal.
        expect_point(wcs_to_ocs(f, ocs_to_wcs(f, p)), p, 1e-14);
        // No tolerance: the matrix and the direct mapping must round alike, so that callers may
        // use either one.
        expect_point(matrix4_transform_point(matrix4_from_frame(f), p), ocs_to_wcs(f, p), 0.0);
    }
}

TEST(OcsFrameTest, FrameMatrixHasNoTranslation) {
    const OcsFrame f = ocs_frame_from_normal({1, 0, 0});
    const Matrix4 m = matrix4_from_frame(f);
    // The frame axes are the columns: X = (0, 1, 0), Y = (0, 0, 1), normal = (1, 0, 0). So (1, 2,
    // 3) maps to 1*X + 2*Y + 3*N = (3, 1, 2).
    const Matrix4 expected{{0, 0, 1, 0,  //
                            1, 0, 0, 0,  //
                            0, 1, 0, 0,  //
                            0, 0, 0, 1}};
    EXPECT_EQ(m, expected);
    EXPECT_EQ(ocs_to_wcs(f, Point3{1, 2, 3}), (Point3{3, 1, 2}));
    EXPECT_EQ(wcs_to_ocs(f, Vector3{3, 1, 2}), (Vector3{1, 2, 3}));
}

TEST(OcsFrameTest, BoxOcsToWcs) {
    const BoundingBox inverted{{5, 1, 3}, {2, 4, -1}};
    const BoundingBox unit_cube{{0, 0, 0}, {1, 2, 3}};
    struct Case {
        std::string name;
        BoundingBox box;
        Vector3 normal;
        BoundingBox expected;
        double tolerance;
    };
    // Only the normal (0, 0, 1) itself returns the box untouched. Any other normal, even a longer
    // one along Z, maps the corners and takes their minimum and maximum, which puts an inverted
    // box in order. For normal (0, 0, -1), X points to world -X, so the x range 0 to 2 becomes -2
    // to 0. A corner containing NaN turns NaN in all its coordinates, as 0 * NaN is NaN, and drops
    // out of the fold.
    const std::vector<Case> cases = {
        {"exactly (0, 0, 1): unchanged, even inverted", inverted, {0, 0, 1}, inverted, 0.0},
        {"-0.0 counts as 0", inverted, {-0.0, -0.0, 1}, inverted, 0.0},
        {"(0, 0, 5) maps the corners: result ordered", inverted, {0, 0, 5}, {{2, 1, -1}, {5, 4, 3}}, 0.0},
        {"(0, 0, 2): same box", unit_cube, {0, 0, 2}, unit_cube, 1e-15},
        {"circle of normal (0, 0, -1)", {{0, -1, 0}, {2, 1, 0}}, {0, 0, -1}, {{-2, -1, 0}, {0, 1, 0}}, 0.0},
        {"world X normal", unit_cube, {1, 0, 0}, {{0, 0, 0}, {3, 1, 2}}, 0.0},
        {"zero normal: the origin", unit_cube, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}}, 0.0},
        {"tilted normal",
         {{-1, -1, 0}, {1, 1, 0}},
         {1, 0, 1},
         {{-std::sqrt(0.5), -1, -std::sqrt(0.5)}, {std::sqrt(0.5), 1, std::sqrt(0.5)}},
         1e-15},
        // NaN in every corner: the fold keeps its starting infinities.
        {"NaN coordinate everywhere",
         {{NaN, 0, 0}, {NaN, 1, 1}},
         {0, 0, -1},
         {{INF, INF, INF}, {-INF, -INF, -INF}},
         0.0},
        {"NaN corners are ignored", {{NaN, 0, 0}, {3, 1, 1}}, {0, 0, -1}, {{-3, 0, -1}, {-3, 1, 0}}, 0.0},
        // A NaN normal is not (0, 0, 1): the general path runs and every mapped corner is NaN.
        {"NaN normal", unit_cube, {NaN, 0, 1}, {{INF, INF, INF}, {-INF, -INF, -INF}}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_box(bounding_box_ocs_to_wcs(c.box, c.normal), c.expected, c.tolerance);
    }
}

TEST(OcsFrameTest, FramePairCarriesOcsDataToTheNewNormal) {
    struct Case {
        std::string name;
        Vector3 from;
        Vector3 to;
        Matrix4 m;
        Point3 p;
        Point3 expected;
        double tolerance;
    };
    // The point goes from the source OCS to world, through the matrix, and is then measured along
    // the target axes. Mirror Z: (1, 2, 3) becomes (1, 2, -3) in world, and against X = (-1, 0,
    // 0), Y = (0, 1, 0) and N = (0, 0, -1) it reads (-1, 2, 3). In the translation case, OCS (0,
    // 0, 1) is world (1, 0, 0), moves to (6, 0, 0) and reads 6 along the normal. A zero target
    // normal has zero axes, so each reading is 0.
    const std::vector<Case> cases = {
        {"same normal, identity", {0, 0, 1}, {0, 0, 1}, matrix4_identity(), {1, 2, 3}, {1, 2, 3}, 0.0},
        {"flip to -Z, identity", {0, 0, -1}, {0, 0, 1}, matrix4_identity(), {1, 2, 3}, {-1, 2, -3}, 0.0},
        // mirror in Z: the OCS X axis of the new normal is world -X.
        {"mirror Z", {0, 0, 1}, {0, 0, -1}, matrix4_scale(1, 1, -1), {1, 2, 3}, {-1, 2, 3}, 0.0},
        {"translation in WCS",
         {1, 0, 0},
         {1, 0, 0},
         matrix4_translation({5, 0, 0}),
         {0, 0, 1},
         {0, 0, 6},
         0.0},
        {"zero new normal: origin", {0, 0, 1}, {0, 0, 0}, matrix4_identity(), {1, 2, 3}, {0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OcsFramePair pair = ocs_frame_pair(c.from, c.to);
        const OcsFrame to = ocs_frame_from_normal(c.to);
        // The pair must hold exactly the axes that building each frame on its own would give, so
        // both ways stay interchangeable.
        EXPECT_EQ(pair.from_ocs, ocs_frame_from_normal(c.from));
        EXPECT_EQ(pair.to_x_axis, to.x_axis());
        EXPECT_EQ(pair.to_y_axis, to.y_axis());
        EXPECT_EQ(pair.to_normal, to.normal());
        expect_point(ocs_frame_pair_transform_point(pair, c.m, c.p), c.expected, c.tolerance);
    }

    // With equal normals the transposed source frame has the target axes as its rows.
    const OcsFramePair same = ocs_frame_pair({0.3, -0.4, 2}, {0.3, -0.4, 2});
    // Exact equality holds because both sides are computed from the same normal by the same rule.
    EXPECT_EQ(same.from_ocs.x_axis(), same.to_x_axis);
    EXPECT_EQ(same.from_ocs.y_axis(), same.to_y_axis);
    EXPECT_EQ(same.from_ocs.normal(), same.to_normal);
}

}  // namespace
}  // namespace cad
