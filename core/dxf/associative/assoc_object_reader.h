#pragma once
// The associative-network objects of the OBJECTS section (networks, actions, action bodies, action
// parameters, dependencies, variables, array parameters, the 2D constraint group, the subentity
// managers and the dimension associativity): one reader collects an object's pairs by subclass
// marker, then fills the record of its normalised name from them. Content never fails a read.

#include <cstdint>
#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/dxf_subclass_record.h"
#include "core/model/objects/assoc_object.h"

namespace cad {

// Reads one object named `name` (as written) up to the next code-0 pair, which it hands back.
// `version` is the drawing's version ordinal (0 when unknown).
Result<AssocObject> dxf_read_object_associative(DxfPairReader& reader, std::string_view name,
                                                std::uint8_t version);

// The data of the object named `name` from its collected pairs.
AssocData dxf_build_assoc_data(const DxfSubclassRecord& record, std::string_view name, std::uint8_t version);

}  // namespace cad
