// The block-reference matrix.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/entities/block_refs.h"
#include "core/shape/insert_transform.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test_values::PI;

// One point in block coordinates and the world position the insert matrix must send it to.
struct MappedPoint {
    Point3 block;
    Point3 world;
};

// One row of the table; rotation is in radians and normal need not have unit length.
struct InsertCase {
    const char* name;
    Point3 insertion;
    double rotation;
    Vector3 scale;
    Vector3 normal;
    std::vector<MappedPoint> points;
};

// Copies the row into a default Insert; the scale vector is split over three separate fields.
Insert make_insert(const InsertCase& c) {
    Insert insert;
    insert.insertion = c.insertion;
    insert.rotation = c.rotation;
    insert.scale_x = c.scale.x;
    insert.scale_y = c.scale.y;
    insert.scale_z = c.scale.z;
    insert.normal = c.normal;
    return insert;
}

// The second row shows the order: (1, 0, 0) is scaled to (2, 0, 0), turned a quarter to (0, 2, 0),
// then moved to (10, 2, 0).
TEST(InsertTransform, MapsBlockPoints) {
    const InsertCase cases[] = {
        {"default insert is the identity", {0, 0, 0}, 0, {1, 1, 1}, {0, 0, 1}, {{{1, 2, 3}, {1, 2, 3}}}},
        {"rotate, scale, move",
         {10, 0, 0},
         PI / 2,
         {2, 2, 1},
         {0, 0, 1},
         {{{1, 0, 0}, {10, 2, 0}}, {{0, 0, 0}, {10, 0, 0}}}},
        {"reversed normal",
         {10, 0, 0},
         0,
         {1, 1, 1},
         {0, 0, -1},
         {{{0, 0, 0}, {-10, 0, 0}}, {{1, 0, 0}, {-11, 0, 0}}}},
        {"negative X scale mirrors before the rotation",
         {0, 0, 0},
         PI / 2,
         {-1, 1, 1},
         {0, 0, 1},
         {{{1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {-1, 0, 0}}}},
        {"zero normal collapses everything",
         {5, 6, 7},
         0.3,
         {2, 3, 4},
         {0, 0, 0},
         {{{1, 2, 3}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}}},
        {"normal of any length is normalised", {1, 2, 3}, 0, {1, 1, 1}, {0, 0, 5}, {{{1, 1, 1}, {2, 3, 4}}}},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The insertion point is given in the frame of the normal. With normal (0, 0, -1) that
        // frame's X axis is world -X, so an insertion at x = 10 lands at x = -10.
        const Matrix4 m = insert_transform_matrix(make_insert(c));
        for (const MappedPoint& p : c.points)
            test::expect_point(matrix4_transform_point(m, p.block), p.world, 1e-12);
        // The bottom row stays exactly 0, 0, 0, 1, even for the zero normal, so the transform
        // remains affine.
        EXPECT_EQ(m(3, 0), 0.0);
        EXPECT_EQ(m(3, 1), 0.0);
        EXPECT_EQ(m(3, 2), 0.0);
        EXPECT_EQ(m(3, 3), 1.0);
    }
}

// A zero normal gives a zero frame, and since the frame is the leftmost factor it wipes out the
// translation column too.
TEST(InsertTransform, ZeroNormalZeroesFrameAndTranslation) {
    Insert insert;
    insert.insertion = {5, 6, 7};
    insert.normal = {0, 0, 0};
    const Matrix4 m = insert_transform_matrix(insert);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(m(r, c), 0.0) << r << "," << c;
}

// Uses unequal scales, one of them negative, and a tilted normal, so that swapping two factors
// would change the product.
TEST(InsertTransform, IsTheProductInOrder) {
    Insert insert;
    insert.insertion = {1, -2, 3};
    insert.rotation = 0.7;
    insert.scale_x = 2;
    insert.scale_y = -3;
    insert.scale_z = 0.5;
    insert.normal = {0.3, 0.4, 0.5};
    const Matrix4 f = matrix4_from_frame(ocs_frame_from_normal(insert.normal));
    const Matrix4 expected = matrix4_multiply(
        matrix4_multiply(matrix4_multiply(f, matrix4_translation({1, -2, 3})), matrix4_rotation_z(0.7)),
        matrix4_scale(2, -3, 0.5));
    // The comparison is exact, so the factors must also be multiplied from left to right; another
    // grouping could round differently.
    EXPECT_EQ(insert_transform_matrix(insert), expected);
}

}  // namespace
}  // namespace cad
