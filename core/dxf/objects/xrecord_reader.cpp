/*
 * Turns the pairs of one XRECORD into a record in a single pass. A switch first takes the pairs
 * that describe the object itself, using the current 102 group and an owner flag to tell them from
 * data with the same codes. What is left is parsed by the kind of its code, which may also add to
 * the record's joined binary data or clear its all-typed flag, and is then appended. Points look
 * ahead in the frame and push back a pair that is not theirs.
 */
#include "core/dxf/objects/xrecord_reader.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_pair.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// The 102 group being read. A group of another name does not change it, and its opening and
// contents go through as data.
enum class XRecordGroup : std::uint8_t { None, Reactors, XDictionary };

std::string_view xrecord_trimmed(std::string_view text) {
    return platform::trim_white_space(text);
}

std::optional<std::int64_t> xrecord_integer(std::string_view text, std::int64_t lo, std::int64_t hi) {
    const auto value = dxf_parse_decimal_i64(text);
    // The range is checked in 64 bits, so callers can narrow the result without loss: 40000 is
    // refused for 16 bits.
    if (!value || *value < lo || *value > hi) return std::nullopt;
    return value;
}

// The value of a pair by the kind of its code; the text when it does not parse. Points are typed
// by the caller, which reads their y and z.
XRecordValue::Value xrecord_typed_value(XRecordValueKind kind, std::string& text, XRecord& record) {
    const std::string_view trimmed = xrecord_trimmed(text);
    switch (kind) {
        case XRecordValueKind::Double:
            if (const auto v = dxf_parse_decimal_f64(trimmed)) return *v;
            break;
        case XRecordValueKind::Int8:
            // Unsigned: a sign other than '+' fails.
            if (!trimmed.empty() && trimmed.front() != '-') {
                if (const auto v = xrecord_integer(trimmed, 0, 255)) return static_cast<std::uint8_t>(*v);
            }
            break;
        case XRecordValueKind::Int16:
            if (const auto v = xrecord_integer(trimmed, INT16_MIN, INT16_MAX))
                return static_cast<std::int16_t>(*v);
            break;
        case XRecordValueKind::Int32:
            if (const auto v = xrecord_integer(trimmed, INT32_MIN, INT32_MAX))
                return static_cast<std::int32_t>(*v);
            break;
        case XRecordValueKind::Int64:
            if (const auto v = dxf_parse_decimal_i64(trimmed)) return *v;
            break;
        case XRecordValueKind::Bool:
            if (const auto v = xrecord_integer(trimmed, INT32_MIN, INT32_MAX)) return *v != 0;
            break;
        case XRecordValueKind::Handle:
        case XRecordValueKind::ObjectId:
            if (const auto v = dxf_handle_trimmed(text)) return *v;
            break;
        case XRecordValueKind::Binary: {
            std::vector<std::uint8_t> bytes;
            dxf_decode_hex_bytes(bytes, text);
            // The bytes are joined in file order across the whole record, besides being kept as a
            // value of their own.
            auto& joined = record.binary_data.edit();
            joined.insert(joined.end(), bytes.begin(), bytes.end());
            return bytes;
        }
        case XRecordValueKind::Unknown:
            // Only a code of unknown kind clears the flag; a value that fails to parse leaves it
            // as it was.
            record.all_values_typed = false;
            break;
        case XRecordValueKind::String:
        case XRecordValueKind::Point:
            break;
    }
    // The trimmed view points into this text, so the move must come last; the text goes out
    // untrimmed and the caller's pair loses it.
    return std::move(text);
}

// Unlike the other values, a coordinate that does not parse becomes 0 and its text is not kept.
double xrecord_coordinate(std::string_view text) {
    return dxf_parse_decimal_f64(text).value_or(0.0);
}

// Reads the coordinate of code `code` that may follow a point's first pair: the next pair when it
// has that code, which is consumed; another pair is handed back. False at the end of the record.
Result<std::optional<double>> xrecord_next_coordinate(DxfRecordFrame& frame, std::int32_t code, bool& ended) {
    auto more = frame.next();
    if (!more) return std::move(more).error();
    if (!*more) {
        ended = true;
        return std::optional<double>{};
    }
    if (frame.pair().code == code) return std::optional<double>{xrecord_coordinate(frame.pair().text)};
    frame.reader().push_back(std::move(frame.pair()));
    return std::optional<double>{};
}

void xrecord_append(XRecord& record, XRecordValue value) {
    if (const auto kind = xrecord_reference_kind(value.code)) {
        // A reference whose text did not parse as a handle holds a string here and is listed among
        // the values only. This must run before the move below.
        if (const auto* handle = std::get_if<Handle>(&value.value))
            record.handle_items.emplace_back(*handle, value);
    }
    record.values.push_back(std::move(value));
}

}  // namespace

Result<XRecord> dxf_read_object_xrecord(DxfPairReader& reader) {
    XRecord record;
    record.cloning = 0;
    XRecordGroup group = XRecordGroup::None;
    bool owner_taken = false;
    DxfRecordFrame frame(reader);
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        DxfPair& pair = frame.pair();
        const std::int32_t code = pair.code;
        // Within this switch, continue means the pair belongs to the object itself, while break
        // lets it go on to become a value.
        switch (code) {
            case 5:
                dxf_take_handle(record.common.handle, pair);
                continue;
            case 100:
                if (pair.text == "AcDbXrecord") continue;
                break;
            case 102:
                if (pair.text == "{ACAD_REACTORS") {
                    group = XRecordGroup::Reactors;
                    continue;
                }
                if (pair.text == "{ACAD_XDICTIONARY") {
                    group = XRecordGroup::XDictionary;
                    continue;
                }
                // A closing brace outside the two known groups is data.
                if (pair.text == "}" && group != XRecordGroup::None) {
                    group = XRecordGroup::None;
                    continue;
                }
                break;
            case 330:
                if (group == XRecordGroup::Reactors) {
                    record.common.reactors.push_back(dxf_handle_trimmed_or_zero(pair.text));
                    continue;
                }
                // A second 330 outside a group is data, as is one inside the dictionary group.
                if (group == XRecordGroup::None && !owner_taken) {
                    record.common.owner = dxf_handle_trimmed_or_zero(pair.text);
                    owner_taken = true;
                    continue;
                }
                break;
            case 360:
                if (group == XRecordGroup::XDictionary) {
                    record.common.xdictionary = dxf_handle_trimmed_or_zero(pair.text);
                    continue;
                }
                break;
            case 280:
                // A 280 is consumed here even when it does not read as an integer, which leaves
                // the flag unchanged; 7 gives 0.
                if (const auto v = pair.number.as_i16()) record.cloning = *v >= 0 && *v <= 5 ? *v : 0;
                continue;
            default:
                break;
        }
        XRecordValue value;
        value.code = code;
        value.kind = dxf_classify_xrecord_value(code);
        if (value.kind != XRecordValueKind::Point) {
            value.value = xrecord_typed_value(value.kind, pair.text, record);
            xrecord_append(record, std::move(value));
            continue;
        }
        Point3 point{xrecord_coordinate(pair.text), 0.0, 0.0};
        bool ended = false;
        auto y = xrecord_next_coordinate(frame, code + 10, ended);
        if (!y) return std::move(y).error();
        if (*y) {
            point.y = **y;
            // The z is looked for only after a y. For 10, 20, 40 the 40 is pushed back, z stays 0
            // and the main loop reads the 40 next.
            auto z = xrecord_next_coordinate(frame, code + 20, ended);
            if (!z) return std::move(z).error();
            if (*z) point.z = **z;
        }
        value.value = point;
        xrecord_append(record, std::move(value));
        // The record ran out while the coordinates were looked for; the point is already stored,
        // so the loop can stop.
        if (ended) break;
    }
    return record;
}

}  // namespace cad
