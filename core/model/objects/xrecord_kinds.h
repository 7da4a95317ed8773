#pragma once
// The kind of value an xrecord group code carries, shared by the DXF and DWG readers.

#include <cstdint>

#include "core/model/objects/xrecord.h"

namespace cad {

// Handle for negative codes, 5, 105, 320-329, 390-399, 480-481 and 1005; ObjectId for 330-369;
// the value kinds of the other listed ranges; Unknown otherwise.
XRecordValueKind xrecord_value_kind(std::int32_t code);

}  // namespace cad
