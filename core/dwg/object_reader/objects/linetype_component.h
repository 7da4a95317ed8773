#pragma once
// Complex-linetype objects: the definition (LSDEFINITION, recognised by its class name) and the
// components (recognised by the component type they store: 1 symbol, 2 compound, 3 stroke
// pattern, 4 point, 6 internal).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/linetype_component.h"

namespace cad {

inline constexpr std::uint32_t DWG_MAX_LINETYPE_COMPONENT_ITEMS = 100000;

// The definition or component of a record, read after its common object data; none when a
// component's stored type is not one of 1, 2, 3, 4, 6 (its header has been read then).
std::optional<LinetypeComponentPayload> decode_linetype_component(DwgStreamSet& streams,
                                                                  std::string_view upper_name);

// The stroke pattern of a stroke-pattern or internal component.
LinetypeStrokeData decode_linetype_component_entry(DwgStreamSet& streams);

}  // namespace cad
