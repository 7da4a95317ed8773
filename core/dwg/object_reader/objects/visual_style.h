#pragma once
// Decoder of the visual style (VISUALSTYLE).

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/visual_style.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// The description becomes the style's name (as DXF group 2 gives it). Before AC1024 a fixed run
// of 24 properties, each with override flag 1, beside the six summary values; from AC1024 on 28
// properties (58 from AC1027 on), each followed by its override flag, of which six are copied
// into the summary values.
Result<VisualStyle> decode_visual_style(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version);

}  // namespace cad
