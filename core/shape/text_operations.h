#pragma once
// Box, move and type name of TEXT, MTEXT, ATTRIB, ATTDEF, SHAPE and TOLERANCE. Text boxes are
// estimates from the byte length of the text; styles and fonts are not consulted.

#include <string_view>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/texts.h"

namespace cad {

// The text box: from the insertion point to (x + n h 0.6 w, y + h, z) in the object coordinates, n the
// byte length of the UTF-8 text, h the height, w the width factor; then to world coordinates.
BoundingBox text_bounding_box(std::string_view value, const Point3& insertion, double height,
                              double width_factor, const Vector3& normal);

// The insertion point, and the alignment point when present, move in the object coordinates.
void text_translate(Text& text, const Vector3& offset);
BoundingBox kind_bounding_box(const Text& text);
void kind_translate(Text& text, const Vector3& offset);

BoundingBox kind_bounding_box(const MText& mtext);
void kind_translate(MText& mtext, const Vector3& offset);

// Insertion and alignment points move in the object coordinates of the attribute's own normal.
void attrib_translate(Attribute& attribute, const Vector3& offset);
BoundingBox kind_bounding_box(const Attribute& attribute);
void kind_translate(Attribute& attribute, const Vector3& offset);

void attdef_translate(AttributeDefinition& definition, const Vector3& offset);
BoundingBox kind_bounding_box(const AttributeDefinition& definition);
void kind_translate(AttributeDefinition& definition, const Vector3& offset);

// The insertion point moves in the object coordinates.
void shape_translate(Shape& shape, const Vector3& offset);
void kind_translate(Shape& shape, const Vector3& offset);
BoundingBox kind_bounding_box(const Shape& shape);

BoundingBox kind_bounding_box(const Tolerance& tolerance);
void kind_translate(Tolerance& tolerance, const Vector3& offset);

}  // namespace cad
