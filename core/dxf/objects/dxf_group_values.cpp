#include "core/dxf/objects/dxf_group_values.h"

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
    return dxf_parse_hex_u64(platform::trim_white_space(text)).value_or(0);
}

void dxf_decode_hex_bytes(std::vector<std::uint8_t>& bytes, std::string_view text) {
    text = platform::trim_white_space(text);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hex_value(text[i]);
        const int lo = hex_value(text[i + 1]);
        if (hi >= 0 && lo >= 0) bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
}

}  // namespace cad
