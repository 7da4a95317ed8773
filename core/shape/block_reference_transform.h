#pragma once
// Matrix transforms of the placed-reference kinds: INSERT (and MINSERT), BLOCK, ACAD_TABLE, VIEWPORT,
// IMAGE, WIPEOUT, the underlays and OLE2FRAME; for all of them `transform_mirrored` is the same
// operation. An insert's normal follows the inverse transpose of the matrix; its rotation and scale
// factors come from the images of its rotated X axis and scaled diagonal; its attributes get the
// ATTRIB transform with the same matrix. The other kinds map their points, directions and lengths.

#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entities/block_refs.h"

namespace cad {

void kind_transform(Insert& insert, const Matrix4& m);
void kind_transform(Block& block, const Matrix4& m);
void kind_transform(Table& table, const Matrix4& m);
void kind_transform(Viewport& viewport, const Matrix4& m);
void kind_transform(RasterImage& image, const Matrix4& m);
void kind_transform(Wipeout& wipeout, const Matrix4& m);
void kind_transform(Underlay& underlay, const Matrix4& m);
void kind_transform(Ole2FrameEntity& frame, const Matrix4& m);

}  // namespace cad
