#pragma once
// The DWG reader of the associative-network objects: networks, actions and their bodies, action
// parameters, dependencies, variables, 2D constraint groups, dimension associativity and the
// persistent-subentity managers. The object is told by its class's DXF name, normalised
// (`normalize_assoc_class_name`); a name outside the family is declined before anything is read.

#include <optional>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/assoc_object.h"
#include "core/model/versions.h"

namespace cad {

// The object's data read from `streams`, which stand after the common object data; none, with
// every stream where it was, for a name that is not one of the family's.
std::optional<AssocData> dwg_read_assoc_object(DwgStreamSet& streams, std::string_view upper_name,
                                               DwgFormatFamily family, DwgVersion version);

}  // namespace cad
