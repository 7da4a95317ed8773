#pragma once
// Groups kept as typed values: the records of classes the readers do not model keep every group
// they carry in this form, with the subclass marker it stood under.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/dxf/dxf_pair.h"
#include "core/model/handle.h"

namespace cad {

// The handle value of a raw group, apart from the 64-bit integer.
struct DxfRawHandle {
    Handle value = 0;

    bool operator==(const DxfRawHandle&) const = default;
};

struct DxfRawGroupValue {
    using Value = std::variant<std::string, bool, std::int8_t, std::int16_t, std::int32_t, std::int64_t,
                               double, DxfRawHandle, std::vector<std::uint8_t>>;

    std::string subclass;  // the code-100 marker in force; empty before the first
    Value value;
    std::int32_t code = 0;

    bool operator==(const DxfRawGroupValue&) const = default;
};

// The pair typed by its group code's value type, under `subclass`. Integers are cut to the width.
DxfRawGroupValue dxf_to_raw_group_value(std::string_view subclass, const DxfPair& pair);

// The class name of a record name (upper-cased, so any letter case); "AcDbObject" for names
// outside the table.
std::string_view dxf_class_name_for_object(std::string_view name);

}  // namespace cad
