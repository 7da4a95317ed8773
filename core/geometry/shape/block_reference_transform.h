#pragma once
// Matrix transforms of INSERT (and MINSERT) and BLOCK. An insert's normal follows the inverse
// transpose of the matrix; its rotation and scale factors come from the images of its rotated X axis
// and scaled diagonal; its attributes get the ATTRIB transform with the same matrix.

#include "core/geometry/matrix.h"
#include "core/model/entities/block_refs.h"

namespace cad {

void kind_transform(Insert& insert, const Matrix4& m);
void kind_transform(Block& block, const Matrix4& m);

}  // namespace cad
