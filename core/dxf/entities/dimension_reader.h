#pragma once
// The DIMENSION reader, which chooses the dimension kind after the last pair, and the reader of
// ARC_DIMENSION and LARGE_RADIAL_DIMENSION, whose codes depend on the subclass marker in force.

#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/dimensions.h"

namespace cad {

Result<Dimension> dxf_read_entity_dimension(DxfPairReader& reader);

// `name` (any ASCII letter case of "ARC_DIMENSION", else a large radial dimension) selects the kind.
Result<Dimension> dxf_read_entity_arc_dimension(DxfPairReader& reader, std::string_view name);

}  // namespace cad
