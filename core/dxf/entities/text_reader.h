#pragma once
// The TEXT reader.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<Text> dxf_read_entity_text(DxfPairReader& reader);

}  // namespace cad
