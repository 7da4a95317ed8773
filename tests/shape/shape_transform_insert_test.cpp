// Matrix transform of block references: normal, rotation, factors and attributes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/shape/block_reference_transform.h"
#include "core/shape/insert_transform.h"
#include "core/shape/provided_transforms.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/shape/shape_allocation_counter.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_matrix;
using test::expect_point;
using test::expect_vector;
using test::same_double;

using test_values::PI;

// The rotation is rebuilt from the transformed axes, so it can change even under the identity:
// 3*pi/2 comes back as -pi/2.
TEST(ShapeTransformInsert, FactorsRotationAndNormal) {
    struct Case {
        const char* name;
        double rotation;
        Matrix4 m;
        double new_rotation;
        Vector3 factors;
        Vector3 normal;
    };
    // The zero Z factor flattens the normal to nothing, so the reference has to keep its old
    // normal. The expected Z scale is 1e-12 in place of a plain 0.
    Matrix4 singular = matrix4_scale(1, 1, 0);
    // A mirror is stored as a half turn plus a negative Y factor: for mirror_x, rotating by pi
    // gives (-1, -1) and the factor -1 on Y turns that into (-1, 1). At rotation pi/2 the local Y
    // axis lies along world X, so the world factor 2 on X lands in scale_y.
    const std::vector<Case> cases = {
        {"identity", 3 * PI / 2, Matrix4{}, -PI / 2, {1, 1, 1}, {0, 0, 1}},
        {"scale 2", 0.3, matrix4_scale(2, 2, 2), 0.3, {2, 2, 2}, {0, 0, 1}},
        {"mirror_x", 0.0, matrix4_scale(-1, 1, 1), PI, {1, -1, 1}, {0, 0, 1}},
        {"(2,1,1) at pi/2", PI / 2, matrix4_scale(2, 1, 1), PI / 2, {1, 2, 1}, {0, 0, 1}},
        {"(0,1,1)", 0.0, matrix4_scale(0, 1, 1), 0.0, {1e-12, 1, 1}, {0, 0, 1}},
        {"singular keeps the normal", 0.0, singular, 0.0, {1, 1, 1e-12}, {0, 0, 1}},
        {"mirror_z", 0.0, matrix4_scale(1, 1, -1), PI, {1, -1, 1}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Insert insert;
        insert.rotation = c.rotation;
        kind_transform(insert, c.m);
        EXPECT_TRUE(same_double(insert.rotation, c.new_rotation, 1e-12));
        expect_vector({insert.scale_x, insert.scale_y, insert.scale_z}, c.factors, 1e-12);
        expect_vector(insert.normal, c.normal, 1e-12);
    }
}

// Rotation, three factors and a normal cannot hold a shear, so the exact product M * before is
// expected just for maps that keep angles.
TEST(ShapeTransformInsert, MatrixOfResultIsProductForConformalMaps) {
    const std::vector<Vector3> normals = {{0, 0, 1}, {0, 0, -1}, {0.3, -0.5, 0.8}};
    Matrix4 moved = rotation_matrix({1, 2, 3}, 0.8);
    moved =
        matrix4_multiply(matrix4_translation({4, -5, 6}), matrix4_multiply(moved, matrix4_scale(2, 2, 2)));
    std::vector<Matrix4> maps = {moved, mirror_about_plane_matrix({1, 1, 1}, {1, -2, 0.5}),
                                 matrix4_scale(1, -1, 1)};
    for (const Vector3& normal : normals) {
        // A mirror in the reference's own plane.
        maps.push_back(mirror_about_plane_matrix({0, 0, 0}, normal));
        for (const Matrix4& m : maps) {
            Insert insert;
            insert.normal = normal;
            insert.insertion = {1, 2, 3};
            insert.rotation = 0.4;
            insert.scale_x = 2;
            insert.scale_y = -3;
            insert.scale_z = 0.5;
            Attribute attribute;
            attribute.text.normal = normal;
            attribute.text.insertion = {5, 6, 7};
            insert.attributes.push_back(attribute);
            // Both the old matrix and the attribute's world point must be taken before
            // kind_transform, which edits the insert in place.
            const Matrix4 before = insert_transform_matrix(insert);
            const Point3 attribute_world = ocs_to_wcs(ocs_frame_from_normal(normal), Point3{5, 6, 7});
            kind_transform(insert, m);
            expect_matrix(insert_transform_matrix(insert), matrix4_multiply(m, before), 1e-9);
            const Attribute& moved_attribute = insert.attributes[0];
            // The attribute's insertion is in the coordinates of its own normal, which the map may
            // turn, so the new frame is needed to get back to world.
            const Point3 world = ocs_to_wcs(ocs_frame_from_normal(moved_attribute.text.normal),
                                            moved_attribute.text.insertion);
            expect_point(world, matrix4_transform_point(m, attribute_world), 1e-9);
        }
        // Drops the mirror built for this normal, so that each normal meets the three shared maps
        // and one of its own.
        maps.pop_back();
    }
}

TEST(ShapeTransformInsert, AttributesDoNotAllocate) {
    Insert insert;
    insert.attributes.resize(5);
    const Matrix4 m = mirror_about_plane_matrix({1, 2, 3}, {1, 1, 0});
    // Created after the resize and the matrix, so that the count covers the transform alone; zero
    // means that the five attributes are changed in place.
    test::AllocationCounter counter;
    kind_transform(insert, m);
    EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
}  // namespace cad
