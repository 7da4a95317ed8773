#pragma once
// The SPLINE and HELIX readers.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<Spline> dxf_read_entity_spline(DxfPairReader& reader);
Result<Helix> dxf_read_entity_helix(DxfPairReader& reader);

}  // namespace cad
