#pragma once
// Box, move and type name of the polyline kinds (plain, 2D, 3D, polyface and polygon mesh, all
// "POLYLINE"), LWPOLYLINE and MESH.

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/polylines.h"

namespace cad {

BoundingBox kind_bounding_box(const Polyline& polyline);
void kind_translate(Polyline& polyline, const Vector3& offset);

// Every vertex moves, all three coordinates, in the object coordinates of the normal.
void polyline2d_translate(Polyline2D& polyline, const Vector3& offset);
BoundingBox kind_bounding_box(const Polyline2D& polyline);
void kind_translate(Polyline2D& polyline, const Vector3& offset);

BoundingBox kind_bounding_box(const Polyline3D& polyline);
void kind_translate(Polyline3D& polyline, const Vector3& offset);

BoundingBox kind_bounding_box(const PolyfaceMesh& mesh);
void kind_translate(PolyfaceMesh& mesh, const Vector3& offset);

BoundingBox kind_bounding_box(const PolygonMesh& mesh);
void kind_translate(PolygonMesh& mesh, const Vector3& offset);

// X and Y of every vertex take the object offset's X and Y; the elevation takes its Z.
void lwpolyline_translate(LwPolyline& polyline, const Vector3& offset);
BoundingBox kind_bounding_box(const LwPolyline& polyline);
void kind_translate(LwPolyline& polyline, const Vector3& offset);

BoundingBox kind_bounding_box(const Mesh& mesh);
void kind_translate(Mesh& mesh, const Vector3& offset);

}  // namespace cad
