#include "core/dxf/entities/mtext_reader.h"

#include <cmath>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

Result<DxfMTextColumns> dxf_read_mtext_columns(DxfPairReader& reader) {
    DxfMTextColumns columns;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return columns;
        DxfPair& pair = **next;
        if (pair.code == 0 || pair.code >= 1000 || pair.code < 0) {
            reader.push_back(std::move(pair));
            return columns;
        }
        switch (pair.code) {
            case 44:
                dxf_take_real(columns.width, pair);
                break;
            case 45:
                dxf_take_real(columns.gutter, pair);
                break;
            case 46:
                if (const auto v = pair.number.as_double()) columns.heights.push_back(*v);
                break;
            case 71:
                if (const auto v = dxf_i16(pair)) columns.type = *v;
                break;
            case 72:
                if (const auto v = dxf_i16(pair)) columns.count = *v;
                break;
            case 73:
                if (const auto v = dxf_i16(pair)) columns.auto_height = *v != 0;
                break;
            case 74:
                if (const auto v = dxf_i16(pair)) columns.flow_reversed = *v != 0;
                break;
            default:
                break;
        }
    }
}

namespace {

// A decimal integer text (trimmed by the parser) within [lo, hi].
std::optional<std::int64_t> trimmed_integer(const std::string& text, std::int64_t lo, std::int64_t hi) {
    const auto v = dxf_parse_decimal_i64(text);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

}  // namespace

Result<MText> dxf_read_entity_mtext(DxfPairReader& reader) {
    MText mtext = default_mtext();
    DxfPointAccumulator insertion;
    DxfPointAccumulator direction;
    DxfPointAccumulator normal;
    auto read = dxf_read_entity_record(reader, mtext.common, [&](DxfPair& pair) -> Result<bool> {
        if (dxf_take_point_axis(insertion, pair, 10)) return true;
        if (dxf_take_point_axis(direction, pair, 11)) return true;
        if (dxf_take_point_axis(normal, pair, 210)) return true;
        switch (pair.code) {
            case 1:
            case 3:
                mtext.contents += pair.text;
                return true;
            case 7:
                mtext.style = std::move(pair.text);
                return true;
            case 40:
                dxf_take_real(mtext.height, pair);
                return true;
            case 41:
                dxf_take_real(mtext.reference_width, pair);
                return true;
            case 42:
                dxf_take_real(mtext.horizontal_width, pair);
                return true;
            case 43:
                dxf_take_real(mtext.vertical_height, pair);
                return true;
            case 44:
                dxf_take_real(mtext.line_spacing_factor, pair);
                return true;
            case 45:
                dxf_take_real(mtext.frame->background_scale, pair);
                return true;
            case 46:
                if (const auto v = pair.number.as_double()) {
                    // Without a stored frame the height already reads as absent.
                    if (*v != 0.0) {
                        mtext.frame->defined_height = *v;
                    } else if (mtext.frame.stored()) {
                        mtext.frame->defined_height.reset();
                    }
                }
                return true;
            case 50:
                if (const auto v = pair.number.as_double()) mtext.rotation = *v * DXF_DEGREES_TO_RADIANS;
                return true;
            case 63:
                if (const auto v = trimmed_integer(pair.text, -32768, 32767)) {
                    mtext.background_color = color_from_aci(static_cast<std::int16_t>(*v));
                }
                return true;
            case 71:
                if (const auto v = dxf_i16(pair)) {
                    mtext.attachment = (*v >= 1 && *v <= 9) ? static_cast<std::uint8_t>(*v) : 1;
                }
                return true;
            case 72:
                if (const auto v = dxf_i16(pair))
                    mtext.drawing_direction = (*v == 3 || *v == 5) ? static_cast<std::uint8_t>(*v) : 1;
                return true;
            case 73:
                if (const auto v = dxf_i16(pair)) mtext.line_spacing_style = *v == 2 ? 2 : 1;
                return true;
            case 90:
                if (const auto v = dxf_i32(pair)) mtext.background_flags = static_cast<std::uint32_t>(*v);
                return true;
            case 101: {
                auto columns = dxf_read_mtext_columns(reader);
                if (!columns) return std::move(columns).error();
                if (!columns->heights.empty() || mtext.frame.stored())
                    mtext.frame->column_heights = std::move(columns->heights);
                return true;
            }
            case 421:
                if (const auto v = trimmed_integer(pair.text, INT32_MIN, INT32_MAX)) {
                    mtext.background_color = color_from_true_color(static_cast<std::uint32_t>(*v));
                }
                return true;
            case 441:
                if (const auto v = dxf_i32(pair))
                    mtext.background_transparency = static_cast<std::uint32_t>(*v);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    dxf_store_point(insertion, mtext.insertion);
    dxf_store_point(normal, mtext.normal);
    if (const auto d = dxf_accumulated_point(direction); d && (d->x != 0.0 || d->y != 0.0)) {
        mtext.rotation = std::atan2(d->y, d->x);
    }
    return mtext;
}

}  // namespace cad
