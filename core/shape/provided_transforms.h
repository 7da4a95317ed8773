#pragma once
// The nine transforms every kind gets from its `transform` and `transform_mirrored`: each builds one
// matrix and makes one call. Rotations and scales (negative factors included) go to `transform`, the
// five reflections to `transform_mirrored`.

#include "core/geometry/matrix.h"
#include "core/model/entity.h"

namespace cad {

// Any matrix, through the kind's transform.
void transform_entity(Entity& entity, const Matrix4& m);
// Any matrix, through the kind's transform and then its orientation repair, if it has one.
void transform_entity_mirrored(Entity& entity, const Matrix4& m);

// The matrices the operations build.
Matrix4 rotation_matrix(const Vector3& axis, double angle);
Matrix4 scale_about_matrix(const Vector3& factors, const Point3& center);
Matrix4 mirror_about_line_matrix(const Point3& first, const Point3& second);
Matrix4 mirror_about_plane_matrix(const Point3& point, const Vector3& normal);

void rotate_entity(Entity& entity, const Vector3& axis, double angle);
void scale_entity(Entity& entity, double factor);
void scale_xyz_entity(Entity& entity, const Vector3& factors);
void scale_about_entity(Entity& entity, const Vector3& factors, const Point3& center);
void mirror_x_entity(Entity& entity);
void mirror_y_entity(Entity& entity);
void mirror_z_entity(Entity& entity);
void mirror_about_line_entity(Entity& entity, const Point3& first, const Point3& second);
void mirror_about_plane_entity(Entity& entity, const Point3& point, const Vector3& normal);

}  // namespace cad
