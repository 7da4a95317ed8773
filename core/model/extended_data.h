#pragma once
// Extended data (XDATA) of entities, table records and objects: groups of values, each group
// named by the registered application it belongs to.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/handle.h"

namespace cad {

// One block of extended data as a DWG record stores it: the application's handle and the raw
// bytes, kept until the application names are known.
struct RawXDataBlock {
    cad::Handle application = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const RawXDataBlock&) const = default;
};

// The kind of an extended-data item; the numbers are the item tags.
enum class XDataItemKind : std::uint16_t {
    Text = 0,               // 1000
    ControlString = 1,      // 1002, normally "{" or "}"
    LayerName = 2,          // 1003
    BinaryData = 3,         // 1004
    Handle = 4,             // 1005
    Point = 5,              // 1010/1020/1030
    WorldPosition = 6,      // 1011/1021/1031
    WorldDisplacement = 7,  // 1012/1022/1032
    WorldDirection = 8,     // 1013/1023/1033
    Real = 9,               // 1040
    Distance = 10,          // 1041
    ScaleFactor = 11,       // 1042
    Int16 = 12,             // 1070
    Int32 = 13,             // 1071
};

// X, Y and Z of a point-like item.
struct XDataTriple {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend bool operator==(const XDataTriple&, const XDataTriple&) = default;
};

// One item: its kind and the payload that kind carries (text for Text, ControlString and
// LayerName; bytes for BinaryData; a handle for Handle; a triple for the four point kinds; a double
// for Real, Distance and ScaleFactor; the integers for Int16 and Int32).
struct XDataItem {
    using Value = std::variant<std::string, std::vector<std::uint8_t>, cad::Handle, XDataTriple, double,
                               std::int16_t, std::int32_t>;

    XDataItemKind kind = XDataItemKind::Text;
    Value value;

    static XDataItem text(XDataItemKind kind, std::string s) { return {kind, Value{std::move(s)}}; }
    static XDataItem binary(std::vector<std::uint8_t> bytes) {
        return {XDataItemKind::BinaryData, Value{std::move(bytes)}};
    }
    static XDataItem handle(cad::Handle h) { return {XDataItemKind::Handle, Value{h}}; }
    static XDataItem point(XDataItemKind kind, double x, double y, double z) {
        return {kind, Value{XDataTriple{x, y, z}}};
    }
    static XDataItem real(XDataItemKind kind, double v) { return {kind, Value{v}}; }
    static XDataItem int16(std::int16_t v) { return {XDataItemKind::Int16, Value{v}}; }
    static XDataItem int32(std::int32_t v) { return {XDataItemKind::Int32, Value{v}}; }

    // The payload, or null when the item holds another one.
    const std::string* as_text() const { return std::get_if<std::string>(&value); }
    const std::vector<std::uint8_t>* as_bytes() const {
        return std::get_if<std::vector<std::uint8_t>>(&value);
    }
    const cad::Handle* as_handle() const { return std::get_if<cad::Handle>(&value); }
    const XDataTriple* as_triple() const { return std::get_if<XDataTriple>(&value); }
    const double* as_double() const { return std::get_if<double>(&value); }
    const std::int16_t* as_int16() const { return std::get_if<std::int16_t>(&value); }
    const std::int32_t* as_int32() const { return std::get_if<std::int32_t>(&value); }

    friend bool operator==(const XDataItem&, const XDataItem&) = default;
};

// The items of one 1001 group, in file order.
struct XDataApplication {
    std::string name;
    std::vector<XDataItem> items;

    friend bool operator==(const XDataApplication&, const XDataApplication&) = default;
};

struct ExtendedData {
    // One entry per application group, in file order; a name may occur more than once.
    std::vector<XDataApplication> applications;
    // A second list of (number, text) entries; the DXF reader leaves it empty.
    std::vector<std::pair<std::uint64_t, std::string>> raw_entries;

    bool empty() const { return applications.empty() && raw_entries.empty(); }

    friend bool operator==(const ExtendedData&, const ExtendedData&) = default;
};

}  // namespace cad
