/*
 * Builds rotation, scale and reflection matrices and applies them to an entity through its shape.
 * Matrices act on column vectors: the translation sits in the fourth column, and in a product the
 * right factor acts first. The entity functions differ only in the matrix they build and in
 * whether they take the plain or the mirrored route.
 */
#include "core/shape/provided_transforms.h"

#include <cmath>
#include <variant>

#include "core/shape/entity_shape.h"

namespace cad {

namespace {

// I - 2 n n^T with the translation 2 k n.
Matrix4 reflection_matrix(const Vector3& n, double k) {
    // `n` must have length 1, and `k` is the plane's signed distance from the origin along it.
    // With n = (1, 0, 0) and k = 2, x becomes 4 - x, so 5 goes to -1.
    const double v[3] = {n.x, n.y, n.z};
    Matrix4 m;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            m(i, j) = (i == j ? 1.0 : 0.0) - 2.0 * v[i] * v[j];
        m(i, 3) = 2.0 * k * v[i];
    }
    return m;
}

}  // namespace

void transform_entity(Entity& entity, const Matrix4& m) {
    entity_as_shape(entity).transform(m);
}

void transform_entity_mirrored(Entity& entity, const Matrix4& m) {
    entity_as_shape(entity).transform_mirrored(m);
}

Matrix4 rotation_matrix(const Vector3& axis, double angle) {
    Vector3 a = axis;
    const double q = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    // The formula below needs a unit axis; a zero axis skips the division, which would give NaN.
    if (q > 0.0) a = axis / std::sqrt(q);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const double x = a.x;
    const double y = a.y;
    const double z = a.z;
    Matrix4 m;
    // Written row by row. A quarter turn about Z has c = 0, s = 1 and t = 1, so the first rows are
    // 0 -1 0 and 1 0 0, and (1, 0, 0) goes to (0, 1, 0).
    m.values = {t * x * x + c,
                t * x * y - s * z,
                t * x * z + s * y,
                0.0,  //
                t * x * y + s * z,
                t * y * y + c,
                t * y * z - s * x,
                0.0,  //
                t * x * z - s * y,
                t * y * z + s * x,
                t * z * z + c,
                0.0,  //
                0.0,
                0.0,
                0.0,
                1.0};
    return m;
}

Matrix4 scale_about_matrix(const Vector3& factors, const Point3& center) {
    const Vector3 c = vector3_from_point(center);
    const Matrix4 p =
        matrix4_multiply(matrix4_translation(c), matrix4_scale(factors.x, factors.y, factors.z));
    // The centre goes to the origin, the scale acts, and the centre goes back: with factor 2 about
    // x = 3, x = 5 becomes 2, then 4, then 7.
    return matrix4_multiply(p, matrix4_translation(-c));
}

Matrix4 mirror_about_line_matrix(const Point3& first, const Point3& second) {
    const Vector3 d = vector3_normalized(second - first);
    const double l = d.x * d.x + d.y * d.y;
    // The mirror plane holds the line and the world Z direction, so its normal is the line's XY
    // direction turned by 90 degrees. A line parallel to Z leaves `n` zero.
    Vector3 n{-d.y, d.x, 0.0};
    if (l > 0.0) n = n / std::sqrt(l);
    // `n` is perpendicular to the line, so any of its points would give the same distance.
    const double k = first.x * n.x + first.y * n.y + first.z * n.z;
    return reflection_matrix(n, k);
}

Matrix4 mirror_about_plane_matrix(const Point3& point, const Vector3& normal) {
    // `reflection_matrix` needs a unit normal, and the distance must be measured along that same
    // vector.
    const Vector3 n = vector3_normalized(normal);
    const double k = point.x * n.x + point.y * n.y + point.z * n.z;
    return reflection_matrix(n, k);
}

void rotate_entity(Entity& entity, const Vector3& axis, double angle) {
    // The axis passes through the world origin, whatever the entity's position.
    transform_entity(entity, rotation_matrix(axis, angle));
}

void scale_entity(Entity& entity, double factor) {
    transform_entity(entity, matrix4_scale(factor, factor, factor));
}

void scale_xyz_entity(Entity& entity, const Vector3& factors) {
    transform_entity(entity, matrix4_scale(factors.x, factors.y, factors.z));
}

void scale_about_entity(Entity& entity, const Vector3& factors, const Point3& center) {
    transform_entity(entity, scale_about_matrix(factors, center));
}

void mirror_x_entity(Entity& entity) {
    transform_entity_mirrored(entity, matrix4_scale(-1.0, 1.0, 1.0));
}

void mirror_y_entity(Entity& entity) {
    transform_entity_mirrored(entity, matrix4_scale(1.0, -1.0, 1.0));
}

void mirror_z_entity(Entity& entity) {
    transform_entity_mirrored(entity, matrix4_scale(1.0, 1.0, -1.0));
}

void mirror_about_line_entity(Entity& entity, const Point3& first, const Point3& second) {
    transform_entity_mirrored(entity, mirror_about_line_matrix(first, second));
}

void mirror_about_plane_entity(Entity& entity, const Point3& point, const Vector3& normal) {
    transform_entity_mirrored(entity, mirror_about_plane_matrix(point, normal));
}

}  // namespace cad
