/*
 * Holds the value rules behind the DXF field takes: hexadecimal handles, table grid line weights,
 * and points put together from separate coordinate pairs. For a point, dxf_code_axis splits a code
 * into axis and family, dxf_group_code_axis collects pairs of one family, and the store functions
 * write the field once X and Y are there.
 */
#include "core/dxf/dxf_fields.h"

#include "core/platform/unicode.h"

namespace cad {

std::optional<Handle> dxf_handle_as_read(std::string_view text) {
    return dxf_parse_hex_u64(text);
}

std::optional<Handle> dxf_handle_trimmed(std::string_view text) {
    return dxf_parse_hex_u64(platform::trim_white_space(text));
}

Handle dxf_handle_trimmed_or_zero(std::string_view text) {
    return dxf_handle_trimmed(text).value_or(0);
}

LineWeight dxf_grid_line_weight(std::int32_t value) {
    // Negative values wrap into the word: -1 becomes 0xFFFF, by layer, and -3 becomes 0xFFFD, the
    // default. A plain 25 stays 25.
    const auto word = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFU);
    switch (word) {
        case 0xFFFF:
            return LineWeight{LineWeightKind::ByLayer, 0};
        case 0xFFFE:
            return LineWeight{LineWeightKind::ByBlock, 0};
        case 0xFFFD:
            return LineWeight{LineWeightKind::Default, 0};
        default:
            return LineWeight{LineWeightKind::Value, static_cast<std::int16_t>(word)};
    }
}

std::optional<DxfCodeAxis> dxf_code_axis(std::int32_t code) {
    const auto make = [](int axis, int family) {
        return DxfCodeAxis{static_cast<std::uint8_t>(axis), static_cast<std::uint8_t>(family)};
    };
    if (code >= 10 && code <= 38) {
        // Code 31 gives axis 2, family 1; 19 and 29 belong to no family.
        const int axis = code / 10 - 1;
        const int digit = code % 10;
        if (digit == 9) return std::nullopt;
        return make(axis, digit);
    }
    if (code >= 110 && code <= 132) {
        const int digit = code % 10;
        if (digit > 2) return std::nullopt;
        // The added 10 keeps families apart: 121 gives axis 1, family 11, while 21 gives family 1.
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
    // The family is fixed even when the pair holds no real and sets no axis.
    accumulator.family = axis->family;
    accumulator.take_axis(axis->axis, pair);
}

std::optional<Point3> dxf_accumulated_point(const DxfPointAccumulator& accumulator) {
    if (!accumulator.x || !accumulator.y) return std::nullopt;
    return Point3{*accumulator.x, *accumulator.y, accumulator.z.value_or(0.0)};
}

void dxf_store_point(const DxfPointAccumulator& accumulator, Point3& field) {
    if (const auto p = dxf_accumulated_point(accumulator)) field = *p;
}

void dxf_store_point(const DxfPointAccumulator& accumulator, Vector3& field) {
    if (const auto p = dxf_accumulated_point(accumulator)) field = Vector3{p->x, p->y, p->z};
}

void dxf_store_point(const DxfPointAccumulator& accumulator, Point2& field) {
    if (const auto p = dxf_accumulated_point(accumulator)) field = Point2{p->x, p->y};
}

}  // namespace cad
