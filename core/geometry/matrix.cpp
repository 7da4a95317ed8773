#include "core/geometry/matrix.h"

#include <cmath>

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
    Matrix4 out;
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k)
                sum += a(i, k) * b(k, j);
            out(i, j) = sum;
        }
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
