#pragma once
// Box, move and type name of INSERT/MINSERT, BLOCK, ENDBLK, SEQEND, VIEWPORT and ACAD_TABLE.

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/block_refs.h"

namespace cad {

// The insertion point goes to world coordinates, takes the offset and returns into the object
// coordinates of the normal; then every attached ATTRIB moves by `attrib_translate`.
void insert_translate(Insert& insert, const Vector3& offset);
BoundingBox kind_bounding_box(const Insert& insert);
void kind_translate(Insert& insert, const Vector3& offset);
// "MINSERT" for a column or row count of 2 or more or the MINSERT flag, else "INSERT".

BoundingBox kind_bounding_box(const Block& block);
void kind_translate(Block& block, const Vector3& offset);

BoundingBox kind_bounding_box(const BlockEnd& end);
void kind_translate(BlockEnd& end, const Vector3& offset);

BoundingBox kind_bounding_box(const Seqend& end);
void kind_translate(Seqend& end, const Vector3& offset);

BoundingBox kind_bounding_box(const Viewport& viewport);
void kind_translate(Viewport& viewport, const Vector3& offset);

BoundingBox kind_bounding_box(const Table& table);
void kind_translate(Table& table, const Vector3& offset);

}  // namespace cad
