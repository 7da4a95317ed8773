#pragma once
// XRECORD objects: a list of group codes with values typed by their codes.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/objects/xrecord.h"

namespace cad {

// Reads the pairs after the object's name: its handle (5), owner (the first 330 outside a 102
// group), reactors and extension dictionary, the cloning flag (280, 0 outside 0 to 5) and every
// other pair as a typed value. A value that does not parse by its code's kind is kept as its text;
// a point takes its y and z from the pairs of codes 10 and 20 above its own that follow it.
Result<XRecord> dxf_read_object_xrecord(DxfPairReader& reader);

}  // namespace cad
