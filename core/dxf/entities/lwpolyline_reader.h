#pragma once
// The LWPOLYLINE reader: vertices assembled from their inline 10/20 groups.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<LwPolyline> dxf_read_entity_lwpolyline(DxfPairReader& reader);

}  // namespace cad
