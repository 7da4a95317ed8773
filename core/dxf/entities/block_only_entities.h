#pragma once
// The entity records that only block definitions read: ENDBLK, SECTIONLINE and DRAWINGVIEW.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

// The handle (code 5, not trimmed) and layer (code 8) of an ENDBLK; every other pair is dropped.
Result<BlockEnd> dxf_read_entity_endblk(DxfPairReader& reader);
Result<SectionLine> dxf_read_entity_sectionline(DxfPairReader& reader);
Result<DrawingView> dxf_read_entity_drawingview(DxfPairReader& reader);

}  // namespace cad
