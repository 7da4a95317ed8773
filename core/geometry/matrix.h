#pragma once
// Points, vectors and 4x4 transforms: the numeric vocabulary of all geometry. Plain values; nothing
// here allocates, fails or keeps state.

#include <array>
#include <cmath>
#include <cstddef>

namespace cad {

// A 2D position (OCS of a polyline, plan points), in drawing units.
struct Point2 {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const Point2&) const = default;
};

// A position, in drawing units.
struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    bool operator==(const Point3&) const = default;
};

// A direction or offset. Never normalised implicitly.
struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    bool operator==(const Vector3&) const = default;
};

// A 4x4 transform, row-major: element (row r, column c) is values[4r + c]. Points are column vectors
// multiplied on the right (p' = M p); the translation sits in column 3 of rows 0 to 2 and row 3 is the
// projective row. A default-constructed matrix is the identity.
struct Matrix4 {
    std::array<double, 16> values{1.0, 0.0, 0.0, 0.0,  //
                                  0.0, 1.0, 0.0, 0.0,  //
                                  0.0, 0.0, 1.0, 0.0,  //
                                  0.0, 0.0, 0.0, 1.0};

    constexpr double& operator()(std::size_t row, std::size_t column) { return values[4 * row + column]; }
    constexpr double operator()(std::size_t row, std::size_t column) const {
        return values[4 * row + column];
    }

    bool operator==(const Matrix4&) const = default;
};

// --- point and vector arithmetic (coordinate by coordinate, no fused operations) ---

constexpr Vector3 vector3_from_point(const Point3& p) {
    return {p.x, p.y, p.z};
}
constexpr Point3 point3_from_vector(const Vector3& v) {
    return {v.x, v.y, v.z};
}

constexpr Point3 operator+(const Point3& p, const Vector3& v) {
    return {p.x + v.x, p.y + v.y, p.z + v.z};
}
constexpr Point3 operator-(const Point3& p, const Vector3& v) {
    return {p.x - v.x, p.y - v.y, p.z - v.z};
}
constexpr Vector3 operator-(const Point3& a, const Point3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3 operator-(const Vector3& v) {
    return {-v.x, -v.y, -v.z};
}
constexpr Vector3 operator*(double s, const Vector3& v) {
    return {s * v.x, s * v.y, s * v.z};
}
constexpr Vector3 operator*(const Vector3& v, double s) {
    return {v.x * s, v.y * s, v.z * s};
}
constexpr Vector3 operator/(const Vector3& v, double s) {
    return {v.x / s, v.y / s, v.z / s};
}

// a.x b.x + a.y b.y + a.z b.z, summed in that order.
constexpr double vector3_dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr Vector3 vector3_cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr double vector3_length_squared(const Vector3& v) {
    return vector3_dot(v, v);
}

inline double vector3_length(const Vector3& v) {
    return std::sqrt(vector3_length_squared(v));
}

// The vector divided by its length when its squared length is greater than 0; otherwise unchanged
// (a zero or NaN vector stays as it is).
inline Vector3 vector3_normalized(const Vector3& v) {
    const double length_squared = vector3_length_squared(v);
    if (!(length_squared > 0.0)) return v;
    return v / std::sqrt(length_squared);
}

// --- standard matrices ---

constexpr Matrix4 matrix4_identity() {
    return Matrix4{};
}

// The identity with v as its translation column.
constexpr Matrix4 matrix4_translation(const Vector3& v) {
    Matrix4 m;
    m(0, 3) = v.x;
    m(1, 3) = v.y;
    m(2, 3) = v.z;
    return m;
}

// diag(sx, sy, sz, 1).
constexpr Matrix4 matrix4_scale(double sx, double sy, double sz) {
    Matrix4 m;
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(2, 2) = sz;
    return m;
}

// Rotation about the Z axis by `angle` radians; a positive angle turns the X axis towards the Y axis.
Matrix4 matrix4_rotation_z(double angle);

// --- operations ---

// The product a x b: applied to a point, b acts first and a second. Each element is summed from 0.0
// over k = 0..3 in order.
Matrix4 matrix4_multiply(const Matrix4& a, const Matrix4& b);

// The product b x a: the transform that applies a first and then b.
Matrix4 matrix4_compose(const Matrix4& a, const Matrix4& b);

// The point through the full matrix with a homogeneous divide. A divisor whose magnitude is below
// 1e-10 (strictly) is taken as 1; a NaN divisor is kept.
Point3 matrix4_transform_point(const Matrix4& m, const Point3& p);

// The vector through the upper-left 3x3 part only: no translation, no divide, no normalisation.
Vector3 matrix4_transform_vector(const Matrix4& m, const Vector3& v);

}  // namespace cad
