#pragma once
// The SHAPE and TOLERANCE readers: a shape-file symbol placed by name, and a feature control frame.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/texts.h"

namespace cad {

Result<Shape> dxf_read_entity_shape(DxfPairReader& reader);
Result<Tolerance> dxf_read_entity_tolerance(DxfPairReader& reader);

}  // namespace cad
