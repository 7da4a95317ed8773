#pragma once
// The named-class objects: the class-based objects the class-object chain offers by their upper-cased
// DXF name (render settings, sun, view styles, data tables, the VBA project, ...).

#include <optional>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"
#include "core/model/versions.h"

namespace cad {

// The decoded values of a named-class record whose upper-cased DXF name is `upper_name`; none when
// the name is not one of the named classes.
std::optional<AuxiliaryData> decode_named_class_object(DwgStreamSet& streams, std::string_view upper_name,
                                                       DwgFormatFamily family, DwgVersion version);

}  // namespace cad
