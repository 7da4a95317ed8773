#pragma once
// Decoder of the class-based objects known by their class DXF name alone: view representations,
// render settings and environments, backgrounds, the sun, point clouds, section and detail view
// styles, indexes, paths, data tables and links, the VBA project and a few objects that carry only
// a version. The record is an `AuxiliaryData` of the name's kind; every other name is declined.

#include <optional>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"
#include "core/model/versions.h"

namespace cad {

// Decodes the record whose streams stand after its common object data, by its class DXF name
// (any case). A name it does not take, and "VBA_PROJECT" in an AC1012 or AC1014 drawing, give no
// record, and then nothing is read. The persistent-subentity manager's names are declined too:
// that object belongs to the associative network.
std::optional<AuxiliaryData> decode_named_class_object(DwgStreamSet& streams, std::string_view upper_name,
                                                       DwgFormatFamily family, DwgVersion version);

}  // namespace cad
