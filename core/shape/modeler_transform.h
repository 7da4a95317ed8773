#pragma once
// Matrix transforms of the ACIS-bearing kinds (3DSOLID, REGION, BODY, SURFACE), LIGHT, SECTIONLINE and
// DRAWINGVIEW; for all of them `transform_mirrored` is the same operation. The body goes through
// `acis_body_transform`; display wires and silhouettes are mapped point by point. A section line keeps
// the offsets of its labels relative; a drawing view's frame becomes the bounding rectangle of the
// transformed frame.

#include "core/geometry/matrix.h"
#include "core/model/entities/modeler.h"

namespace cad {

void kind_transform(Solid3D& solid, const Matrix4& m);
void kind_transform(Region& region, const Matrix4& m);
void kind_transform(Body& body, const Matrix4& m);
void kind_transform(Surface& surface, const Matrix4& m);
void kind_transform(Light& light, const Matrix4& m);
void kind_transform(SectionLine& section, const Matrix4& m);
void kind_transform(DrawingView& view, const Matrix4& m);

}  // namespace cad
