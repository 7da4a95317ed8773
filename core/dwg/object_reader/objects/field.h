#pragma once
// The FIELD and FIELDLIST decoders: a field's code, evaluated value and child fields, and the
// list of a drawing's fields.

#include <cstdint>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/field.h"
#include "core/model/objects/shell_objects.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

inline constexpr std::uint32_t DWG_MAX_FIELD_ENTRIES = 20000;

// A field; its format string is stored up to AC1018 only (later versions have none).
Result<Field> decode_field(DwgStreamSet& set, DwgFormatFamily family);

// A field list: the count, the flag (read also for an empty list), then the field handles.
Result<FieldList> decode_field_list(DwgStreamSet& set);

}  // namespace cad
