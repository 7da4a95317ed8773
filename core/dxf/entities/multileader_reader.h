#pragma once
// The MULTILEADER (also MLEADER) reader: the style handles, the overrides, the block attributes
// and arrowheads of the entity, its proxy graphics, and its context data through the context
// reader.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/leaders.h"

namespace cad {

Result<MultiLeader> dxf_read_entity_multileader(DxfPairReader& reader);

}  // namespace cad
