#pragma once
// The readers of SOLID and TRACE (one reader; the caller sets the trace flag) and of 3DFACE.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<Solid> dxf_read_entity_solid(DxfPairReader& reader);
Result<Face3D> dxf_read_entity_3dface(DxfPairReader& reader);

}  // namespace cad
