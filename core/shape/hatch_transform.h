#pragma once
// The matrix transform of HATCH (and MPOLYGON). Every boundary edge, seed point and pattern line is
// carried from the OCS of the old normal into the OCS of the new one, angles are re-derived through
// both frames, and the pattern is scaled by the stretch of the old OCS X axis. A circular-arc edge
// that the matrix does not keep circular becomes an elliptic-arc edge in its own slot; arcs, ellipses
// and bulges change their sense when the in-plane map reverses orientation. `transform_mirrored` is
// the same operation.

#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"

namespace cad {

void kind_transform(Hatch& hatch, const Matrix4& m);

}  // namespace cad
