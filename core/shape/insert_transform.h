#pragma once
// The matrix of a block reference: block coordinates to world coordinates.

#include "core/geometry/matrix.h"

namespace cad {

struct Insert;

// ((F x T) x R) x S with F the OCS frame of the insert's normal, T the translation to its
// insertion point, R the rotation about Z by its rotation and S its scale. A block point p lands at
// F (ins + R (S p)). The block's base point and the rows and columns of a MINSERT array are not
// part of it.
Matrix4 insert_transform_matrix(const Insert& insert);

}  // namespace cad
