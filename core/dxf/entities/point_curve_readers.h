#pragma once
// The readers of POINT, CIRCLE, ARC, ELLIPSE, and of RAY and XLINE (one reader, one payload).

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<Point> dxf_read_entity_point(DxfPairReader& reader);
Result<Circle> dxf_read_entity_circle(DxfPairReader& reader);
Result<Arc> dxf_read_entity_arc(DxfPairReader& reader);
Result<Ellipse> dxf_read_entity_ellipse(DxfPairReader& reader);
// The caller wraps the record into a `Ray` or an `XLine`.
Result<RayLine> dxf_read_entity_xline(DxfPairReader& reader);

}  // namespace cad
