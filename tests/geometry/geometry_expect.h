/*
 * Compares geometry values coordinate by coordinate and names the one that differs. The helpers
 * for points, vectors, boxes and matrices all end in same_double, so they share its rules for NaN,
 * infinity and tolerance. They record failures without stopping, so one call can report several
 * wrong coordinates.
 */
#pragma once
// Comparisons of geometry values for the geometry tests: NaN matches NaN, and a tolerance of 0 asks
// for equal values (IEEE equality, so -0.0 matches 0.0).

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/geometry/ocs_frame.h"

namespace cad::test {

// The equality test must come before the subtraction: two equal infinities differ by NaN, which no
// tolerance accepts. A NaN on one side only fails all three tests.
inline ::testing::AssertionResult same_double(double actual, double expected, double tolerance) {
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (actual == expected) return ::testing::AssertionSuccess();
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual << " differs from " << expected << " by more than " << tolerance;
}

// The label tells coordinates apart in the output, for example "min.y" when called through
// expect_box.
inline void expect_xyz(double ax, double ay, double az, double ex, double ey, double ez, double tolerance,
                       const char* what) {
    EXPECT_TRUE(same_double(ax, ex, tolerance)) << what << ".x";
    EXPECT_TRUE(same_double(ay, ey, tolerance)) << what << ".y";
    EXPECT_TRUE(same_double(az, ez, tolerance)) << what << ".z";
}

inline void expect_point(const Point3& actual, const Point3& expected, double tolerance,
                         const char* what = "point") {
    expect_xyz(actual.x, actual.y, actual.z, expected.x, expected.y, expected.z, tolerance, what);
}

inline void expect_plan(const Point2& actual, const Point2& expected, double tolerance,
                        const char* what = "plan point") {
    EXPECT_TRUE(same_double(actual.x, expected.x, tolerance)) << what << ".x";
    EXPECT_TRUE(same_double(actual.y, expected.y, tolerance)) << what << ".y";
}

inline void expect_vector(const Vector3& actual, const Vector3& expected, double tolerance,
                          const char* what = "vector") {
    expect_xyz(actual.x, actual.y, actual.z, expected.x, expected.y, expected.z, tolerance, what);
}

inline void expect_box(const BoundingBox& actual, const BoundingBox& expected, double tolerance) {
    expect_point(actual.min, expected.min, tolerance, "min");
    expect_point(actual.max, expected.max, tolerance, "max");
}

// Goes through the 16 stored values by index, so a failure names the position in storage, not a
// row and column.
inline void expect_matrix(const Matrix4& actual, const Matrix4& expected, double tolerance) {
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_TRUE(same_double(actual.values[i], expected.values[i], tolerance)) << "element " << i;
    }
}

}  // namespace cad::test
