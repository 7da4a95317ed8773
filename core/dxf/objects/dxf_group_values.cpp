#include "core/dxf/objects/dxf_group_values.h"

#include "core/model/sort_entities_table.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<DxfCodeAxis> dxf_code_axis(std::int32_t code) {
    const auto make = [](int axis, int family) {
        return DxfCodeAxis{static_cast<std::uint8_t>(axis), static_cast<std::uint8_t>(family)};
    };
    if (code >= 10 && code <= 38) {
        const int axis = code / 10 - 1;
        const int digit = code % 10;
        if (digit == 9) return std::nullopt;
        return make(axis, digit);
    }
    if (code >= 110 && code <= 132) {
        const int digit = code % 10;
        if (digit > 2) return std::nullopt;
        return make(code / 10 - 11, 10 + digit);
    }
    if (code == 210 || code == 220 || code == 230) return make(code / 10 - 21, 21);
    if (code >= 1010 && code <= 1033) {
        const int digit = code % 10;
        if (digit > 3) return std::nullopt;
        return make(code / 10 - 101, 100 + digit);
    }
    return std::nullopt;
}

void dxf_group_code_axis(DxfPointAccumulator& accumulator, const DxfPair& pair) {
    const auto axis = dxf_code_axis(pair.known_code);
    if (!axis) return;
    if (accumulator.family && *accumulator.family != axis->family) return;
    accumulator.family = axis->family;
    const auto value = pair.number.as_double();
    if (!value) return;
    switch (axis->axis) {
        case 0:
            accumulator.x = *value;
            break;
        case 1:
            accumulator.y = *value;
            break;
        default:
            accumulator.z = *value;
            break;
    }
}

Handle dxf_parse_hex_handle(std::string_view text) {
    return parse_hex_handle(platform::trim_white_space(text)).value_or(0);
}

std::optional<Handle> dxf_parse_inline_handle(std::string_view text) {
    return parse_hex_handle(text);
}

void dxf_decode_hex_bytes(std::vector<std::uint8_t>& bytes, std::string_view text) {
    text = platform::trim_white_space(text);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hex_value(text[i]);
        const int lo = hex_value(text[i + 1]);
        if (hi >= 0 && lo >= 0) bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
}

DxfParsedI32 dxf_parse_i32(std::string_view text) {
    text = platform::trim_white_space(text);
    DxfParsedI32 out;
    if (text.empty()) {
        out.error = DxfIntParseError::Empty;
        return out;
    }
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) {
        out.error = DxfIntParseError::InvalidDigit;
        return out;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            out.error = DxfIntParseError::InvalidDigit;
            return out;
        }
        value = value * 10 + (c - '0');
        if (value > std::int64_t{INT32_MAX} + 1) {
            out.error = negative ? DxfIntParseError::TooSmall : DxfIntParseError::TooLarge;
            return out;
        }
    }
    if (negative) value = -value;
    if (value > INT32_MAX) {
        out.error = DxfIntParseError::TooLarge;
        return out;
    }
    out.value = static_cast<std::int32_t>(value);
    return out;
}

std::optional<std::int64_t> dxf_parse_int_in(std::string_view text, std::int64_t lo, std::int64_t hi) {
    const auto value = dxf_parse_decimal_i64(text);
    if (!value || *value < lo || *value > hi) return std::nullopt;
    return value;
}

void dxf_values_push(DxfRecordValues& values, std::string_view subclass, std::int32_t code,
                     std::string text) {
    auto it = values.subclasses.find(subclass);
    if (it == values.subclasses.end())
        it = values.subclasses.emplace(std::string(subclass), DxfRecordValues::Codes{}).first;
    it->second[code].push_back(std::move(text));
}

namespace {

DxfRecordValues::Queue* find_queue(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    const auto it = values.subclasses.find(subclass);
    if (it == values.subclasses.end()) return nullptr;
    const auto queue = it->second.find(code);
    return queue == it->second.end() ? nullptr : &queue->second;
}

std::int64_t take_int(DxfRecordValues& values, std::string_view subclass, std::int32_t code, std::int64_t lo,
                      std::int64_t hi) {
    return dxf_parse_int_in(dxf_values_take_text(values, subclass, code), lo, hi).value_or(0);
}

const DxfSubclassPairs* find_list(const DxfSubclassMap& map, std::string_view subclass) {
    const auto it = map.find(subclass);
    return it == map.end() ? nullptr : &it->second;
}

std::optional<std::string_view> last_text(const DxfSubclassMap& map, std::string_view subclass,
                                          std::int32_t code) {
    const auto* list = find_list(map, subclass);
    if (!list) return std::nullopt;
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        if (it->first == code) return std::string_view(it->second);
    }
    return std::nullopt;
}

}  // namespace

bool dxf_values_find_queue(const DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    const auto it = values.subclasses.find(subclass);
    if (it == values.subclasses.end()) return false;
    const auto queue = it->second.find(code);
    return queue != it->second.end() && !queue->second.empty();
}

std::string dxf_values_take_text(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    auto* queue = find_queue(values, subclass, code);
    if (!queue || queue->empty()) return {};
    std::string text = std::move(queue->front());
    queue->pop_front();
    return text;
}

double dxf_values_take_f64(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return dxf_parse_decimal_f64(dxf_values_take_text(values, subclass, code)).value_or(0.0);
}

std::int16_t dxf_values_take_i16(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return static_cast<std::int16_t>(take_int(values, subclass, code, INT16_MIN, INT16_MAX));
}

std::int32_t dxf_values_take_i32(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return static_cast<std::int32_t>(take_int(values, subclass, code, INT32_MIN, INT32_MAX));
}

std::int64_t dxf_values_take_i64(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return take_int(values, subclass, code, INT64_MIN, INT64_MAX);
}

Handle dxf_values_take_handle(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return dxf_parse_hex_handle(dxf_values_take_text(values, subclass, code));
}

std::pair<double, double> dxf_values_take_point2(DxfRecordValues& values, std::string_view subclass,
                                                 std::int32_t code) {
    const double x = dxf_values_take_f64(values, subclass, code);
    const double y = dxf_values_take_f64(values, subclass, code + 10);
    return {x, y};
}

Point3 dxf_values_take_point3(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    Point3 p;
    p.x = dxf_values_take_f64(values, subclass, code);
    p.y = dxf_values_take_f64(values, subclass, code + 10);
    p.z = dxf_values_take_f64(values, subclass, code + 20);
    return p;
}

std::vector<std::string> dxf_values_take_binary(DxfRecordValues& values, std::string_view subclass) {
    const auto it = values.subclasses.find(subclass);
    if (it == values.subclasses.end()) return {};
    const auto queue = it->second.find(310);
    if (queue == it->second.end()) return {};
    std::vector<std::string> texts(std::make_move_iterator(queue->second.begin()),
                                   std::make_move_iterator(queue->second.end()));
    it->second.erase(queue);
    return texts;
}

std::vector<std::string_view> dxf_values_all(const DxfSubclassMap& map, std::string_view subclass,
                                             std::int32_t code) {
    std::vector<std::string_view> texts;
    if (const auto* list = find_list(map, subclass)) {
        for (const auto& [c, text] : *list) {
            if (c == code) texts.emplace_back(text);
        }
    }
    return texts;
}

double dxf_values_last_f64(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    const auto text = last_text(map, subclass, code);
    if (!text) return 0.0;
    return dxf_parse_decimal_f64(*text).value_or(0.0);
}

std::int32_t dxf_values_last_i32(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    const auto text = last_text(map, subclass, code);
    if (!text) return 0;
    const auto parsed = dxf_parse_i32(*text);
    return parsed.error ? 0 : parsed.value;
}

std::string dxf_values_last_text(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    const auto text = last_text(map, subclass, code);
    return text ? std::string(*text) : std::string();
}

Handle dxf_values_last_handle(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    const auto text = last_text(map, subclass, code);
    return text ? dxf_parse_hex_handle(*text) : 0;
}

Point3 dxf_values_last_point3(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    return {dxf_values_last_f64(map, subclass, code), dxf_values_last_f64(map, subclass, code + 10),
            dxf_values_last_f64(map, subclass, code + 20)};
}

}  // namespace cad
