#pragma once
// The rules every kind's matrix transform is built from: points (T1), unit directions (T2), free
// vectors (T3), lengths (T4), object-coordinate data (T5) and in-plane angles (T6), with the
// determinant that the reflection-aware kinds test. Degenerate matrices are never refused.

#include <span>

#include "core/geometry/matrix.h"
#include "core/geometry/ocs_frame.h"

namespace cad {

// T1: the point through the whole matrix with the homogeneous divide.
void transform_point_in_place(const Matrix4& m, Point3& p);
void transform_points_in_place(const Matrix4& m, std::span<Point3> points);

// T2: the direction through the 3x3 part, divided by its length when its squared length is above 0.
Vector3 transform_direction(const Matrix4& m, const Vector3& d);

// T3: the vector through the 3x3 part, not normalised.
Vector3 transform_free_vector(const Matrix4& m, const Vector3& v);

// T4: the length of the image of the world X unit vector; lengths are multiplied by it.
double transform_length_factor(const Matrix4& m);

// T5: the frames of the old normal and of its image `new_normal` (from `transform_direction`).
OcsFramePair transform_ocs_frames(const Vector3& old_normal, const Vector3& new_normal);
// T5 applied to one OCS point with frames computed once.
void transform_ocs_point_in_place(const OcsFramePair& frames, const Matrix4& m, Point3& p);

// T6: the world angle of the image of (cos r, sin r, 0); unchanged when that image has zero X and Y.
double transform_angle(const Matrix4& m, double r);

// The determinant of the upper-left 3x3 part.
double matrix3_determinant(const Matrix4& m);

}  // namespace cad
