#pragma once
// Box, move and type name of LEADER, MULTILEADER and MLINE.

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/leaders.h"

namespace cad {

BoundingBox kind_bounding_box(const Leader& leader);
// Every vertex and the two offsets read from DXF 212 and 213 move as points.
void kind_translate(Leader& leader, const Vector3& offset);

// The context's content base point, text location, block content position and plane origin; every
// leader root's connection point and break points; every leader line's vertices and break points.
void multileader_translate(MultiLeader& multileader, const Vector3& offset);
// Starts per coordinate at the content base point (at the extreme finite value where that coordinate is
// not below +MAX, or not above -MAX, NaN included) and folds every leader-line vertex.
BoundingBox kind_bounding_box(const MultiLeader& multileader);
void kind_translate(MultiLeader& multileader, const Vector3& offset);

BoundingBox kind_bounding_box(const MLine& mline);
void kind_translate(MLine& mline, const Vector3& offset);

}  // namespace cad
