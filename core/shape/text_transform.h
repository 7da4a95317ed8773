#pragma once
// Matrix transforms of TEXT, MTEXT, ATTRIB, ATTDEF, SHAPE and TOLERANCE. TEXT and SHAPE have their own
// `kind_transform_mirrored`, which negates their slant (and the SHAPE X scale) by the sign bit.

#include "core/geometry/matrix.h"
#include "core/model/entities/texts.h"

namespace cad {

void kind_transform(Text& text, const Matrix4& m);
void kind_transform_mirrored(Text& text, const Matrix4& m);
void kind_transform(MText& mtext, const Matrix4& m);
void kind_transform(Attribute& attribute, const Matrix4& m);
void kind_transform(AttributeDefinition& definition, const Matrix4& m);
void kind_transform(Shape& shape, const Matrix4& m);
void kind_transform_mirrored(Shape& shape, const Matrix4& m);
void kind_transform(Tolerance& tolerance, const Matrix4& m);

}  // namespace cad
