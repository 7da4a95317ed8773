#pragma once
// Matrix transforms of the kinds that do not follow a matrix: ENDBLK, SEQEND and unknown entities stay
// as they are; DIMENSION and EXTENDED_ENTITY only move, by the image of the origin.

#include "core/geometry/matrix.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/dimensions.h"
#include "core/model/entities/modeler.h"

namespace cad {

void kind_transform(BlockEnd& end, const Matrix4& m);
void kind_transform(Seqend& end, const Matrix4& m);
void kind_transform(UnknownEntity& entity, const Matrix4& m);
void kind_transform(Dimension& dimension, const Matrix4& m);
void kind_transform(ExtendedEntity& entity, const Matrix4& m);

}  // namespace cad
