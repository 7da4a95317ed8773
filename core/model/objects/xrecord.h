#pragma once
// Xrecords: typed (group code, value) lists that applications attach to a drawing.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/value_box.h"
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
    // The 8-bit alternative holds an unsigned byte (0 to 255).
    using Value = std::variant<std::string, double, Point3, std::uint8_t, std::int16_t, std::int32_t,
                               std::int64_t, bool, cad::Handle, std::vector<std::uint8_t>>;

    XRecordValueKind kind = XRecordValueKind::String;
    std::int32_t code = 0;
    Value value;
};

// The reference kind of an xrecord value of codes 330 to 369, by its group code.
enum class XRecordReferenceKind : std::uint8_t {
    SoftOwner = 1,    // 350-359
    HardOwner = 2,    // 360-369
    SoftPointer = 3,  // 330-339
    HardPointer = 4,  // 340-349
};

struct XRecord {
    ObjectCommon common;
    std::string name;  // the name under which a dictionary lists it
    std::vector<XRecordValue> values;
    // The references among the values (DXF: the handle values of codes 330 to 369, whose kind
    // follows from the code) or, from DWG, the record's handle references.
    std::vector<std::pair<Handle, XRecordValue>> handle_items;
    // The bytes of every binary value, joined in value order (DXF); on the heap so that the
    // object record stays small.
    ValueBox<std::vector<std::uint8_t>> binary_data;
    std::vector<std::uint8_t> raw_data;  // the record's main-stream bytes, from DWG
    std::int16_t cloning = 1;            // DXF: 0 until a 280 sets it
    bool all_values_typed = true;        // false once a value of an unknown code was read
};

// The reference kind of an xrecord value code; none outside 330 to 369.
inline std::optional<XRecordReferenceKind> xrecord_reference_kind(std::int32_t code) {
    if (code >= 330 && code <= 339) return XRecordReferenceKind::SoftPointer;
    if (code >= 340 && code <= 349) return XRecordReferenceKind::HardPointer;
    if (code >= 350 && code <= 359) return XRecordReferenceKind::SoftOwner;
    if (code >= 360 && code <= 369) return XRecordReferenceKind::HardOwner;
    return std::nullopt;
}

}  // namespace cad
