#pragma once
// The boundary edges of a HATCH or MPOLYGON path (line, circular arc, elliptic arc and spline) and
// the two operations its strict sequences are read with: a pair of an exact group code and a count.

#include <cstdint>
#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/area_kinds.h"

namespace cad {

// Reads the next pair and requires `code`. Another code is pushed back and fails with "HATCH
// expected group <code>, found <found>"; the end of the stream fails with "Unexpected EOF in HATCH
// group <code>" (both record faults of the parse kind, `ReadError::record_fault`). An error of the
// pair source comes back as it is.
Result<DxfPair> dxf_hatch_expect_group(DxfPairReader& reader, std::int32_t code);

// The count of a pair: an integer from 0 to 2147483647, or the record fault "Invalid HATCH <name>
// count: <text>".
Result<std::int32_t> dxf_pair_count_value(const DxfPair& pair, std::string_view name);

// The edge readers, each positioned after the (72, n) pair that names its kind.
Result<HatchLineEdge> dxf_read_hatch_line_edge(DxfPairReader& reader);
Result<HatchArcEdge> dxf_read_hatch_arc_edge(DxfPairReader& reader);
Result<HatchEllipseEdge> dxf_read_hatch_ellipse_edge(DxfPairReader& reader);
Result<HatchSplineEdge> dxf_read_hatch_spline_edge(DxfPairReader& reader);

}  // namespace cad
