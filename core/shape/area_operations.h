#pragma once
// Box, move and type name of HATCH, SOLID, 3DFACE, IMAGE, WIPEOUT, the underlays and OLE2FRAME.

#include <vector>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"

namespace cad {

// The corners in stored order: the first three when the third and the fourth lie closer than 1e-10
// (a NaN distance keeps four), else all four.
std::vector<Point3> solid_corner_points(const Solid& solid);
std::vector<Point3> solid_corner_points(const Face3D& face);

// Rule F over P, P + w U, P + w U + h V and P + h V (insertion P, pixel vectors U and V, w by h pixels).
BoundingBox image_bounding_box(const RasterImage& image);

// Every clip-boundary point (u, v) at (ix + cos r sx u - sin r sy v, iy + sin r sx u + cos r sy v, iz):
// insertion (ix, iy, iz), scale factors sx and sy, rotation r in radians.
std::vector<Point3> transform_underlay_clip_points(const Underlay& underlay);

// The elevation takes the Z of the object offset; every edge point and seed point its X and Y.
void hatch_translate(Hatch& hatch, const Vector3& offset);
BoundingBox kind_bounding_box(const Hatch& hatch);
void kind_translate(Hatch& hatch, const Vector3& offset);

// The four corners move in the object coordinates of the normal.
void solid_translate(Solid& solid, const Vector3& offset);
BoundingBox kind_bounding_box(const Solid& solid);
void kind_translate(Solid& solid, const Vector3& offset);

BoundingBox kind_bounding_box(const Face3D& face);
void kind_translate(Face3D& face, const Vector3& offset);

BoundingBox kind_bounding_box(const RasterImage& image);
void kind_translate(RasterImage& image, const Vector3& offset);

BoundingBox kind_bounding_box(const Wipeout& wipeout);
void kind_translate(Wipeout& wipeout, const Vector3& offset);

BoundingBox kind_bounding_box(const Underlay& underlay);
void kind_translate(Underlay& underlay, const Vector3& offset);

BoundingBox kind_bounding_box(const Ole2FrameEntity& frame);
void kind_translate(Ole2FrameEntity& frame, const Vector3& offset);

}  // namespace cad
