#pragma once
// Fields: the definition of a text field (evaluator, field code, referenced objects, child fields)
// and its cached result. A field's values are the typed values that table cells hold
// (`CellValue`).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/entities/table_cells.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

// What a field holds beside its identity and handle lists.
struct FieldData {
    CellValue value;
    std::string evaluator_id;
    std::string field_code;
    std::string legacy_format;  // before AC1021
    std::string error_message;
    std::string format;
    std::vector<std::pair<std::string, CellValue>> child_values;  // (key, value)
    std::int32_t evaluation_option_flags = 0;
    std::int32_t filing_option_flags = 0;
    std::int32_t state_flags = 0;
    std::int32_t evaluation_status = 0;
    std::int32_t evaluation_error_code = 0;
    std::int32_t format_length = 0;

    bool operator==(const FieldData&) const = default;
};

struct Field {
    ObjectCommon common;
    std::vector<Handle> child_fields;
    std::vector<Handle> object_ids;
    // On the heap so that the object record stays small.
    ValueBox<FieldData> data;

    bool operator==(const Field&) const = default;
};

}  // namespace cad
