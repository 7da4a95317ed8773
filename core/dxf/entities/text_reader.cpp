#include "core/dxf/entities/text_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

Result<Text> dxf_read_entity_text(DxfPairReader& reader) {
    Text text = default_text();
    DxfPointAccumulator first;
    DxfPointAccumulator second;
    DxfPointAccumulator normal;
    bool second_given = false;
    auto read = dxf_read_entity_record(reader, text.common, [&](DxfPair& pair) {
        switch (pair.code) {
            case 1:
                text.text.value = std::move(pair.text);
                return true;
            case 7:
                text.text.style = std::move(pair.text);
                return true;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(first, pair);
                return true;
            case 11:
            case 21:
            case 31:
                dxf_group_code_axis(second, pair);
                second_given = true;
                return true;
            case 39:
                dxf_take_real(text.text.thickness, pair);
                return true;
            case 40:
                dxf_take_real(text.text.height, pair);
                return true;
            case 41:
                dxf_take_real(text.text.width_factor, pair);
                return true;
            case 50:
                if (const auto v = pair.number.as_double()) text.text.rotation = *v * DXF_DEGREES_TO_RADIANS;
                return true;
            case 51:
                if (const auto v = pair.number.as_double()) text.text.oblique = *v * DXF_DEGREES_TO_RADIANS;
                return true;
            case 71:
                if (const auto v = dxf_i16(pair)) text.text.generation = static_cast<std::uint16_t>(*v);
                return true;
            case 72:
                if (const auto v = dxf_i16(pair)) {
                    text.text.horizontal_alignment = (*v >= 0 && *v <= 5) ? static_cast<std::uint8_t>(*v) : 0;
                }
                return true;
            case 73:
                if (const auto v = dxf_i16(pair)) {
                    text.text.vertical_alignment = (*v >= 0 && *v <= 3) ? static_cast<std::uint8_t>(*v) : 0;
                }
                return true;
            case 210:
            case 220:
            case 230:
                dxf_group_code_axis(normal, pair);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    dxf_store_point(first, text.text.insertion);
    if (second_given) text.alignment_point = dxf_accumulated_point(second);
    dxf_store_point(normal, text.text.normal);
    return text;
}

}  // namespace cad
