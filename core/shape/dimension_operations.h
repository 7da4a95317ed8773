#pragma once
// Box, move and type name of DIMENSION. A dimension is a set of points: its definition points, which
// the box folds and the move shifts, and its text midpoint, which moves but is not boxed.

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/dimensions.h"

namespace cad {

// Adds the offset to the text midpoint, to the definition point of the common data and to every
// definition point of the dimension kind; the arc point (16) of a two-line angular dimension stays.
void dimension_translate(Dimension& dimension, const Vector3& offset);
// Rule F over the kind's definition points in stored order (3 for aligned, linear and ordinate, 2 for
// radius and diameter, 4 for the angular kinds and large radial, 6 for arc dimensions); no object
// coordinates, no text midpoint, no arc point of a two-line angular dimension.
BoundingBox kind_bounding_box(const Dimension& dimension);
void kind_translate(Dimension& dimension, const Vector3& offset);
// The name of the dimension kind, "DIMENSION_ALIGNED" .. "LARGE_RADIAL_DIMENSION".

}  // namespace cad
