/*
 * Checks the 4x4 matrix and 3D vector functions against results worked out by hand. Most tests
 * fill a table of cases and compare each result within that case's tolerance, where 0.0 leaves no
 * room for rounding error. Values are stored row by row and matrices act on column vectors, so a
 * translation sits in the last column and the right factor of a product acts first. Some tests
 * also pin the order of additions, the sign of zero and the handling of NaN, so arithmetic
 * rewritten in an algebraically equal form can still fail here.
 */
#include "core/geometry/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_matrix;
using test::expect_point;
using test::expect_vector;

using test_values::NaN;
using test_values::PI;

// Takes the values row by row, as they read on the page, so the fifth one is element (1, 0).
Matrix4 rows(std::array<double, 16> values) {
    return Matrix4{values};
}

// COUNTING holds 4r + c + 1 at (r, c), and its last row is not 0, 0, 0, 1, so it exercises the
// projective row too. Neither constant is symmetric, so a mix-up of rows and columns changes the
// results.
const Matrix4 COUNTING = rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
const Matrix4 MIXED = rows({2, 0, -1, 3, 1, 4, 0, -2, 0, -3, 5, 1, 7, 1, 2, 0});

TEST(MatrixTest, StandardMatricesHaveTheirLayout) {
    struct Case {
        std::string name;
        Matrix4 actual;
        Matrix4 expected;
        double tolerance;
    };
    // A rotation by t has -sin t at (0, 1) and sin t at (1, 0), which gives 0.5 and -0.5 for
    // -pi/6. The rotations need a tolerance because the cosine of the double nearest to pi/2 is
    // about 6e-17, not 0.
    const std::vector<Case> cases = {
        {"identity", matrix4_identity(), rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0.0},
        {"default is identity", Matrix4{}, matrix4_identity(), 0.0},
        {"translation in column 3", matrix4_translation({10, 20, 30}),
         rows({1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1}), 0.0},
        {"scale on the diagonal", matrix4_scale(2, 3, 4),
         rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}), 0.0},
        {"rotation turns X towards Y", matrix4_rotation_z(PI / 2),
         rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1e-16},
        {"rotation by -pi/6", matrix4_rotation_z(-PI / 6),
         rows({std::sqrt(3.0) / 2, 0.5, 0, 0, -0.5, std::sqrt(3.0) / 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         1e-15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_matrix(c.actual, c.expected, c.tolerance);
    }
    // Writing through operator() must reach the stored array: (2, 1) is value 4 * 2 + 1 = 9.
    Matrix4 m;
    m(2, 1) = 7.5;
    EXPECT_EQ(m.values[9], 7.5);  // element (r, c) is value 4r + c
}

TEST(MatrixTest, MultiplyIsTheProductAxB) {
    struct Case {
        std::string name;
        Matrix4 a;
        Matrix4 b;
        Matrix4 expected;
    };
    // Entry (r, c) is row r of a times column c of b. Counting x mixed begins with 1*2 + 2*1 + 3*0
    // + 4*7 = 32 and goes on with 3, while mixed x counting goes on with 36, so swapped operands
    // are noticed.
    const std::vector<Case> cases = {
        {"identity on the left", matrix4_identity(), MIXED, MIXED},
        {"identity on the right", MIXED, matrix4_identity(), MIXED},
        {"counting x mixed", COUNTING, MIXED,
         rows({32, 3, 22, 2, 72, 11, 46, 10, 112, 19, 70, 18, 152, 27, 94, 26})},
        {"mixed x counting", MIXED, COUNTING,
         rows({32, 36, 40, 44, -5, -2, 1, 4, 43, 46, 49, 52, 30, 40, 50, 60})},
        {"translation x scale", matrix4_translation({10, 20, 30}), matrix4_scale(2, 3, 4),
         rows({2, 0, 0, 10, 0, 3, 0, 20, 0, 0, 4, 30, 0, 0, 0, 1})},
        {"scale x translation", matrix4_scale(2, 3, 4), matrix4_translation({10, 20, 30}),
         rows({2, 0, 0, 20, 0, 3, 0, 60, 0, 0, 4, 120, 0, 0, 0, 1})},
        // Each product is rounded before it is added: a fused multiply-add would leave 2^-54 here.
        {"products rounded before summing",
         rows({-(1 + std::ldexp(1.0, -26)), 1 + std::ldexp(1.0, -27), 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0,
               1}),
         rows({1, 0, 0, 0, 1 + std::ldexp(1.0, -27), 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         rows(
             {0, 1 + std::ldexp(1.0, -27), 0, 0, 1 + std::ldexp(1.0, -27), 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact even for the rounding case: (1 + 2^-27) squared is 1 + 2^-26 + 2^-54, which rounds
        // to 1 + 2^-26 and cancels the first term to 0.
        expect_matrix(matrix4_multiply(c.a, c.b), c.expected, 0.0);
    }
}

TEST(MatrixTest, MultiplySumsFromPositiveZero) {
    // Every product is -0.0; a sum that starts from 0.0 gives +0.0.
    Matrix4 minus_ones;
    // -0.0 + -0.0 stays -0.0, so a sum that began with the first product would keep the minus
    // sign.
    minus_ones.values.fill(-1.0);
    Matrix4 zeros;
    zeros.values.fill(0.0);
    const Matrix4 product = matrix4_multiply(minus_ones, zeros);
    for (std::size_t i = 0; i < 16; ++i) {
        // -0.0 compares equal to 0.0, so this check accepts either sign; the signbit check below
        // tells them apart.
        EXPECT_EQ(product.values[i], 0.0) << i;
        EXPECT_FALSE(std::signbit(product.values[i])) << i;
    }
}

TEST(MatrixTest, MultiplyRoundsEachEntryInTheOrderOfItsTerms) {
    // Row i of `a` against column j of `b` gives the terms 1e16, 1, -1e16 and 1 in some order. Summed
    // from the first term to the last, each sum rounded, the entry depends on the order: a 1 added to
    // 1e16 alone is lost, while 2 added to it is kept.
    Matrix4 a;
    a.values = {1e16, 1,     -1e16, 1,      //
                1,    1e16,  1,     -1e16,  //
                1,    1,     1e16,  -1e16,  //
                1e16, -1e16, 1,     1};
    Matrix4 b;
    b.values.fill(1.0);
    const Matrix4 product = matrix4_multiply(a, b);
    // Row 0: 1e16 + 1 rounds back to 1e16, minus 1e16 is 0, plus 1 is 1. Row 1 loses both ones and
    // ends at 0. Row 2 first makes 1 + 1 = 2, which survives next to 1e16. Row 3 cancels the large
    // terms first and then adds 1 + 1. Pairwise or reordered summing would change these values.
    const double expected[4] = {1.0, 0.0, 2.0, 2.0};
    // b holds only ones, so the four entries of a row are the same sum.
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_EQ(product(i, j), expected[i]) << i << ", " << j;
    }
}

TEST(MatrixTest, ComposeAppliesTheFirstOperandFirst) {
    struct Case {
        std::string name;
        Matrix4 a;
        Matrix4 b;
    };
    const std::vector<Case> cases = {
        {"identity first", matrix4_identity(), MIXED},
        {"counting then mixed", COUNTING, MIXED},
        {"rotation then translation", matrix4_rotation_z(0.7), matrix4_translation({1.5, -2.25, 3})},
        {"scale then rotation", matrix4_scale(0.1, 3, -7), matrix4_rotation_z(-2.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared exactly: compose has to round like multiply with its operands swapped, not just
        // come close to it.
        EXPECT_EQ(matrix4_compose(c.a, c.b), matrix4_multiply(c.b, c.a));
    }
    EXPECT_EQ(matrix4_compose(matrix4_identity(), MIXED), MIXED);

    // Multiply: the right operand acts first; compose: the left operand acts first.
    const Matrix4 t = matrix4_translation({10, 20, 30});
    // Traced for (1, 1, 1): the product t x s scales to (2, 3, 4) and then moves to (12, 23, 34);
    // compose(t, s) moves to (11, 21, 31) and then scales to (22, 63, 124).
    const Matrix4 s = matrix4_scale(2, 3, 4);
    expect_point(matrix4_transform_point(matrix4_multiply(t, s), {1, 1, 1}), {12, 23, 34}, 0.0);
    expect_point(matrix4_transform_point(matrix4_compose(t, s), {1, 1, 1}), {22, 63, 124}, 0.0);
}

TEST(MatrixTest, TransformPointDividesByTheProjectiveRow) {
    // The other three rows stay those of the identity, so the result is the point itself divided
    // by w = a*x + b*y + c*z + d.
    const auto projective = [](double a, double b, double c, double d) {
        Matrix4 m;
        m(3, 0) = a;
        m(3, 1) = b;
        m(3, 2) = c;
        m(3, 3) = d;
        return m;
    };
    // With the whole last row zero, w is 0 for any finite point, and the translated point must
    // come back undivided.
    Matrix4 translate_and_zero_row = matrix4_translation({1, 1, 1});
    translate_and_zero_row(3, 3) = 0.0;

    struct Case {
        std::string name;
        Matrix4 m;
        Point3 p;
        Point3 expected;
        double tolerance;
    };
    // A w whose absolute value is below 1e-10 is replaced by 1; exactly 1e-10 is still divided by,
    // and a NaN w fails the comparison and so is kept. For the full matrix, (1, 1, 1) gives x = 1
    // + 2 + 3 + 4 = 10 and w = 13 + 14 + 15 + 16 = 58. A NaN coordinate reaches all three results
    // because 0 * NaN is NaN.
    const std::vector<Case> cases = {
        {"identity", matrix4_identity(), {1.5, -2, 3}, {1.5, -2, 3}, 0.0},
        {"translation", matrix4_translation({10, 20, 30}), {1, 2, 3}, {11, 22, 33}, 0.0},
        {"rotation about Z", matrix4_rotation_z(PI / 2), {1, 0, 5}, {0, 1, 5}, 1e-16},
        {"full matrix", COUNTING, {1, 1, 1}, {10.0 / 58, 26.0 / 58, 42.0 / 58}, 1e-16},
        {"w = 2 halves", projective(0, 0, 0, 2), {4, 6, 8}, {2, 3, 4}, 0.0},
        {"w from the point", projective(1, 0, 0, 0), {4, 6, 8}, {1, 1.5, 2}, 0.0},
        {"zero projective row: no divide", translate_and_zero_row, {1, 2, 3}, {2, 3, 4}, 0.0},
        {"w = 1e-10 is kept", projective(0, 0, 0, 1e-10), {1, 2, 3}, {1 / 1e-10, 2 / 1e-10, 3 / 1e-10}, 0.0},
        {"w = -1e-10 is kept",
         projective(0, 0, 0, -1e-10),
         {1, 2, 3},
         {1 / -1e-10, 2 / -1e-10, 3 / -1e-10},
         0.0},
        {"w = -5e-11 becomes 1", projective(0, 0, 0, -5e-11), {1, 2, 3}, {1, 2, 3}, 0.0},
        {"w = 9.99e-11 becomes 1", projective(0, 0, 0, 9.99e-11), {1, 2, 3}, {1, 2, 3}, 0.0},
        {"NaN w is kept", projective(0, 0, 0, NaN), {1, 2, 3}, {NaN, NaN, NaN}, 0.0},
        {"NaN coordinate", matrix4_identity(), {NaN, 2, 3}, {NaN, NaN, NaN}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_point(matrix4_transform_point(c.m, c.p), c.expected, c.tolerance);
    }
}

TEST(MatrixTest, TransformVectorUsesTheUpperLeftPartOnly) {
    // As a point, (1, 1, 1) would get w = 1 + 5 = 6 from this last row; as a vector it must come
    // out as plain (2, 3, 4).
    Matrix4 with_projective = matrix4_scale(2, 3, 4);
    with_projective(3, 0) = 1;
    with_projective(3, 3) = 5;
    struct Case {
        std::string name;
        Matrix4 m;
        Vector3 v;
        Vector3 expected;
        double tolerance;
    };
    // The full matrix case leaves out the fourth column: its first entry is 1*1 - 2*1 + 3*2 = 5,
    // and adding the translation 4 would make it 9.
    const std::vector<Case> cases = {
        {"translation ignored", matrix4_translation({5, 6, 7}), {1, 0, 0}, {1, 0, 0}, 0.0},
        {"projective row ignored, no normalising", with_projective, {1, 1, 1}, {2, 3, 4}, 0.0},
        {"full matrix", COUNTING, {1, -1, 2}, {5, 13, 21}, 0.0},
        {"rotation", matrix4_rotation_z(PI / 2), {0, 2, 1}, {-2, 0, 1}, 1e-15},
        {"NaN", matrix4_identity(), {0, NaN, 0}, {NaN, NaN, NaN}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_vector(matrix4_transform_vector(c.m, c.v), c.expected, c.tolerance);
    }
}

TEST(MatrixTest, VectorHelpers) {
    expect_vector(vector3_cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0.0, "X x Y");
    expect_vector(vector3_cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1}, 0.0, "Y x X");
    expect_vector(vector3_cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3}, 0.0, "general cross");
    EXPECT_EQ(vector3_dot({1, 2, 3}, {4, -5, 6}), 12.0);
    EXPECT_EQ(vector3_length({2, 3, 6}), 7.0);
    expect_point(Point3{1, 2, 3} + Vector3{1, 1, 1}, {2, 3, 4}, 0.0);
    expect_vector(Point3{1, 2, 3} - Point3{3, 2, 1}, {-2, 0, 2}, 0.0);

    struct Case {
        std::string name;
        Vector3 v;
        Vector3 expected;
    };
    // Normalising divides only when the computed length is greater than zero. A NaN length fails
    // that test, which is why the 1 beside the NaN survives, and 1e-200 squared underflows to 0,
    // so that vector comes back unscaled.
    const std::vector<Case> cases = {
        {"unit stays", {0, 0, 1}, {0, 0, 1}},
        {"divided by its length", {3, 4, 0}, {0.6, 0.8, 0}},
        {"long normal", {0, 0, 2}, {0, 0, 1}},
        {"zero stays zero", {0, 0, 0}, {0, 0, 0}},
        {"NaN stays as it is", {NaN, 1, 0}, {NaN, 1, 0}},
        {"squared length underflowing to 0 stays", {1e-200, 0, 0}, {1e-200, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_vector(vector3_normalized(c.v), c.expected, 1e-16);
    }
}

}  // namespace
}  // namespace cad
