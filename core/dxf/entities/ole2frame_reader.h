#pragma once
// The OLE2FRAME reader: the frame's corners and values and its binary data, joined from the
// hexadecimal chunks of its 310 groups.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/area_kinds.h"

namespace cad {

Result<Ole2FrameEntity> dxf_read_entity_ole2frame(DxfPairReader& reader);

}  // namespace cad
