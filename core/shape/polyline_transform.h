#pragma once
// Matrix transforms of the polyline kinds (plain, 2D, 3D, LWPOLYLINE, polygon and polyface meshes),
// the subdivision MESH and the face kinds SOLID and 3DFACE. The planar polylines negate their bulges
// themselves under a reflecting matrix; polyface, MESH, SOLID and 3DFACE repair their winding in
// `kind_transform_mirrored`.

#include <array>
#include <cstdint>

#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entities/polylines.h"

namespace cad {

void kind_transform(Polyline& polyline, const Matrix4& m);
void kind_transform(Polyline2D& polyline, const Matrix4& m);
void kind_transform(Polyline3D& polyline, const Matrix4& m);
void kind_transform(LwPolyline& polyline, const Matrix4& m);
void kind_transform(PolygonMesh& mesh, const Matrix4& m);
void kind_transform(PolyfaceMesh& mesh, const Matrix4& m);
void kind_transform_mirrored(PolyfaceMesh& mesh, const Matrix4& m);
// The face indices of a polyface face after a reflection; each index keeps its sign.
std::array<std::int16_t, 4> polyface_mirrored_indices(const std::array<std::int16_t, 4>& indices);
void kind_transform(Mesh& mesh, const Matrix4& m);
void kind_transform_mirrored(Mesh& mesh, const Matrix4& m);
void kind_transform(Solid& solid, const Matrix4& m);
void kind_transform_mirrored(Solid& solid, const Matrix4& m);
void kind_transform(Face3D& face, const Matrix4& m);
void kind_transform_mirrored(Face3D& face, const Matrix4& m);

}  // namespace cad
