/*
 * Holds the small matrix rules that the entity transforms combine, so that points, directions,
 * lengths and angles are treated alike for the kinds that use them. The functions keep no state;
 * the in-place ones overwrite their argument.
 */
#include "core/shape/transform_rules.h"

#include <cmath>

namespace cad {

void transform_point_in_place(const Matrix4& m, Point3& p) {
    p = matrix4_transform_point(m, p);
}

void transform_points_in_place(const Matrix4& m, std::span<Point3> points) {
    for (Point3& p : points)
        p = matrix4_transform_point(m, p);
}

Vector3 transform_direction(const Matrix4& m, const Vector3& d) {
    return vector3_normalized(matrix4_transform_vector(m, d));
}

Vector3 transform_free_vector(const Matrix4& m, const Vector3& v) {
    return matrix4_transform_vector(m, v);
}

double transform_length_factor(const Matrix4& m) {
    // Only the first column is measured, so a scale of (2, 3, 1) gives 2, and a reflection still
    // gives a positive factor.
    return std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0) + m(2, 0) * m(2, 0));
}

OcsFramePair transform_ocs_frames(const Vector3& old_normal, const Vector3& new_normal) {
    return ocs_frame_pair(old_normal, new_normal);
}

void transform_ocs_point_in_place(const OcsFramePair& frames, const Matrix4& m, Point3& p) {
    p = ocs_frame_pair_transform_point(frames, m, p);
}

double transform_angle(const Matrix4& m, double r) {
    const double c = std::cos(r);
    const double k = std::sin(r);
    const double x = m(0, 0) * c + m(0, 1) * k;
    const double y = m(1, 0) * c + m(1, 1) * k;
    // atan2(0, 0) would give 0 and lose the angle, so the old one is kept. Otherwise a 45 degree
    // angle under scale (2, 1, 1) becomes about 26.6 degrees.
    if (x == 0.0 && y == 0.0) return r;
    return std::atan2(y, x);
}

double matrix3_determinant(const Matrix4& m) {
    // Expanded along the first row. A reflection makes it negative: scale (-1, 1, 1) gives -1.
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
           m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

}  // namespace cad
