#pragma once
// The VIEWPORT reader: a layout window onto model space with its view, snap, grid and UCS data.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/block_refs.h"

namespace cad {

Result<Viewport> dxf_read_entity_viewport(DxfPairReader& reader);

}  // namespace cad
