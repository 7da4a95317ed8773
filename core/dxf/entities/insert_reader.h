#pragma once
// The INSERT reader: the block reference with the ATTRIBs that follow it and their SEQEND.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<Insert> dxf_read_entity_insert(DxfPairReader& reader);

}  // namespace cad
