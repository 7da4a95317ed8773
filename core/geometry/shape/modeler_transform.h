#pragma once
// Matrix transforms of the ACIS-bearing kinds (3DSOLID, REGION, BODY, SURFACE) and of LIGHT. The body
// goes through `acis_body_transform`; display wires and silhouettes are mapped point by point.

#include "core/geometry/matrix.h"
#include "core/model/entities/modeler.h"

namespace cad {

void kind_transform(Solid3D& solid, const Matrix4& m);
void kind_transform(Region& region, const Matrix4& m);
void kind_transform(Body& body, const Matrix4& m);
void kind_transform(Surface& surface, const Matrix4& m);
void kind_transform(Light& light, const Matrix4& m);

}  // namespace cad
