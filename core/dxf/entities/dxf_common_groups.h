#pragma once
// Group readers shared by the entity, table and object readers: the extension-dictionary group and
// the extended data of a table record or object.

#include <optional>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/handle.h"

namespace cad {

// Reads the pairs after (102, "{ACAD_XDICTIONARY") up to and including the closing code-102 pair,
// or up to a code-0 pair, which is pushed back, or the end of the stream. The result is the handle
// of the last valid 360 pair; none without one.
Result<std::optional<Handle>> dxf_read_xdictionary_group(DxfPairReader& reader);

// Given the 1001 pair just read: pushes it back, reads the extended data, pushes back the pair
// that ended it, and tells whether the first "AcadAnnotative" application has a 1070 item whose
// last value is not 0.
Result<bool> dxf_read_record_xdata(DxfPairReader& reader, DxfPair pair);

}  // namespace cad
