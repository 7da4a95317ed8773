#pragma once
// The complex-linetype objects: the definition (LSDEFINITION) and its five kinds of components.

#include <optional>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/linetype_component.h"

namespace cad {

// The decoded record of a complex-linetype object whose upper-cased DXF name is `upper_name`; none
// when the name is not one of them.
std::optional<LinetypeComponentPayload> decode_linetype_component(DwgStreamSet& streams,
                                                                  std::string_view upper_name);

}  // namespace cad
