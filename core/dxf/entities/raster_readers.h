#pragma once
// The IMAGE, WIPEOUT and underlay (PDF, DWF, DGN) readers: a placed raster or definition with its
// clip boundary.

#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/area_kinds.h"

namespace cad {

Result<RasterImage> dxf_read_entity_image(DxfPairReader& reader);
Result<Wipeout> dxf_read_entity_wipeout(DxfPairReader& reader);
// `name` chooses the kind: "DWFUNDERLAY" DWF, "DGNUNDERLAY" DGN, any other PDF.
Result<Underlay> dxf_read_entity_underlay(DxfPairReader& reader, std::string_view name);

}  // namespace cad
