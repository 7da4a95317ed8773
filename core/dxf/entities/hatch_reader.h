#pragma once
// The HATCH and MPOLYGON reader: boundary paths with their edges, the pattern definition lines,
// seed points and the gradient fill.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/area_kinds.h"

namespace cad {

// Reads one HATCH (`mpolygon` false) or MPOLYGON (`mpolygon` true) after its name pair, up to the
// next code-0 pair, which is pushed back. A broken sequence, count or boundary handle ends the
// entity with a record fault (`ReadError::record_fault`); errors of the pair source and of the
// extended data keep their reach.
Result<Hatch> dxf_read_entity_hatch(DxfPairReader& reader, bool mpolygon);

}  // namespace cad
