#pragma once
// The LEADER reader: the vertices, the four vectors and the annotation link of a leader.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/leaders.h"

namespace cad {

Result<Leader> dxf_read_entity_leader(DxfPairReader& reader);

}  // namespace cad
