#pragma once
// Matrix transforms of MLINE, LEADER and MULTILEADER; for all three `transform_mirrored` is the same
// operation. Their points are world points, their directions are renormalised, and a multileader
// scales its annotation sizes by the stretch of the world X axis. None looks at the orientation of
// the matrix.

#include "core/geometry/matrix.h"
#include "core/model/entities/leaders.h"

namespace cad {

void kind_transform(MLine& mline, const Matrix4& m);
// The block and annotation offsets go through the matrix as points, like the vertices.
void kind_transform(Leader& leader, const Matrix4& m);
void kind_transform(MultiLeader& multileader, const Matrix4& m);

}  // namespace cad
