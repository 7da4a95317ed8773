#include "core/geometry/matrix.h"

#include <cmath>
#include <cstring>

namespace cad {

namespace {

// Divisors closer to zero than this are treated as 1 by the point transform.
constexpr double HOMOGENEOUS_EPSILON = 1e-10;

}  // namespace

Matrix4 matrix4_rotation_z(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Matrix4 m;
    m(0, 0) = c;
    m(0, 1) = -s;
    m(1, 0) = s;
    m(1, 1) = c;
    return m;
}

Matrix4 matrix4_multiply(const Matrix4& a, const Matrix4& b) {
    // Each entry is summed over k in order from +0.0. Two entries of a row are worked out at once:
    // the lanes of a vector operation are rounded as the scalar operations would round them, so
    // the product is the same to the bit (and without contraction into fused operations, which the
    // build turns off).
    using Pair = double __attribute__((vector_size(16)));
    Pair rows[4][2];
    std::memcpy(rows, b.values.data(), sizeof rows);
    Matrix4 out;
    for (std::size_t i = 0; i < 4; ++i) {
        Pair left = {0.0, 0.0};
        Pair right = {0.0, 0.0};
        const auto add_term = [&](std::size_t k) {
            const Pair factor = {a(i, k), a(i, k)};
            left += factor * rows[k][0];
            right += factor * rows[k][1];
        };
        add_term(0);
        add_term(1);
        add_term(2);
        add_term(3);
        std::memcpy(&out.values[4 * i], &left, sizeof left);
        std::memcpy(&out.values[4 * i + 2], &right, sizeof right);
    }
    return out;
}

Matrix4 matrix4_compose(const Matrix4& a, const Matrix4& b) {
    return matrix4_multiply(b, a);
}

Point3 matrix4_transform_point(const Matrix4& m, const Point3& p) {
    double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    if (std::fabs(w) < HOMOGENEOUS_EPSILON) w = 1.0;
    return {(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
            (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w,
            (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / w};
}

Vector3 matrix4_transform_vector(const Matrix4& m, const Vector3& v) {
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,  //
            m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,  //
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

}  // namespace cad
