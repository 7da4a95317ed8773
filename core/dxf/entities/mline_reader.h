#pragma once
// The MLINE reader: the vertices of a multiline with the segment and area-fill parameters of each
// of its lines.

#include <vector>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/model/entities/leaders.h"

namespace cad {

Result<MLine> dxf_read_entity_mline(DxfPairReader& reader);

// Completes one vertex: the open element, if any, becomes its last element; position, segment
// direction and miter direction come from their accumulators or fall back to (0, 0, 0), (1, 0, 0)
// and (0, 1, 0). Clears `element_open`.
void dxf_mline_build_vertex(std::vector<MLineVertex>& vertices, const DxfPointAccumulator& position,
                            const DxfPointAccumulator& direction, const DxfPointAccumulator& miter,
                            MLineVertex& elements, std::vector<double>& parameters,
                            std::vector<double>& fills, bool& element_open);

}  // namespace cad
