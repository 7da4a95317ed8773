#pragma once
// Group readers shared by the entity, table and object readers: the reactors and
// extension-dictionary groups and the extended data of a table record or object.

#include <optional>
#include <vector>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

// The two groups below are read alike: the pairs after the opening 102 pair up to and including
// the closing code-102 pair (whatever its text), or up to a code-0 pair, which is pushed back (an
// unclosed group ends before the next record), or the end of the stream; only the handles of one
// code count, taken from the trimmed text, and an invalid one is passed over.

// After (102, "{ACAD_REACTORS"): the handles of its 330 pairs.
Result<std::vector<Handle>> dxf_read_reactors_group(DxfPairReader& reader);

// After (102, "{ACAD_XDICTIONARY"): the handle of the last valid 360 pair; none without one.
Result<std::optional<Handle>> dxf_read_xdictionary_group(DxfPairReader& reader);

// A 102 pair of an object whose reader keeps the two groups: "{ACAD_REACTORS" (trimmed) replaces
// the object's reactors and "{ACAD_XDICTIONARY" sets its extension dictionary when the group has
// one; the pairs of any other group go on to the object's reader.
Result<void> dxf_read_object_group(DxfPairReader& reader, const DxfPair& opening, ObjectCommon& common);

// Given the 1001 pair just read: pushes it back, reads the extended data, pushes back the pair
// that ended it, and tells whether the first "AcadAnnotative" application has a 1070 item whose
// last value is not 0.
Result<bool> dxf_read_record_xdata(DxfPairReader& reader, DxfPair pair);

}  // namespace cad
