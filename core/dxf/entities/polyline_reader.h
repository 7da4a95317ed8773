#pragma once
// The POLYLINE reader: the header with its VERTEX entities and SEQEND, read into a 2D or 3D
// polyline, a polygon mesh or a polyface mesh.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<Entity> dxf_read_entity_polyline(DxfPairReader& reader);

}  // namespace cad
