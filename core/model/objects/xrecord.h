#pragma once
// Xrecords: typed (group code, value) lists that applications attach to a drawing.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

// The kind of an xrecord value, from its group code.
enum class XRecordValueKind : std::uint8_t {
    String = 0,
    Point = 1,
    Double = 2,
    Int8 = 3,
    Int16 = 4,
    Int32 = 5,
    Int64 = 6,
    Handle = 7,
    ObjectId = 8,
    Bool = 9,
    Binary = 10,
    Unknown = 11,
};

struct XRecordValue {
    using Value = std::variant<std::string, double, Point3, std::int8_t, std::int16_t, std::int32_t,
                               std::int64_t, bool, cad::Handle, std::vector<std::uint8_t>>;

    XRecordValueKind kind = XRecordValueKind::String;
    std::int32_t code = 0;
    Value value;
};

struct XRecord {
    ObjectCommon common;
    std::string name;  // the name under which a dictionary lists it
    std::vector<XRecordValue> values;
    std::vector<std::pair<Handle, XRecordValue>> handle_items;
    std::int16_t cloning = 1;
    std::vector<std::uint8_t> raw_data;  // the record's main-stream bytes, from DWG
};

}  // namespace cad
