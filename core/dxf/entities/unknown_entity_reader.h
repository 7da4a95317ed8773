#pragma once
// The fallbacks for entity names without a reader: the add-on application records, read into an
// `ExtendedEntity` with every group kept typed, and every other name, read into an `UnknownEntity`
// that keeps the pairs the common codes did not take.

#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/dxf_raw_group_value.h"
#include "core/model/entity.h"

namespace cad {

Result<UnknownEntity> dxf_read_entity_unknown(DxfPairReader& reader, std::string_view name);

// True when the name, upper-cased (full Unicode), is one of the six add-on entity names.
bool dxf_is_addon_entity_name(std::string_view name);

// The add-on record: every group kept (typed) under its subclass, the class name from the name.
Result<ExtendedEntity> dxf_read_entity_addon(DxfPairReader& reader, std::string_view name);

// A raw group as a field of a registered-class payload.
RegisteredClassField dxf_registered_class_field(const DxfRawGroupValue& value);

}  // namespace cad
