/*
 * Turns the pairs of one TEXT record into a `Text`, starting from the defaults so that codes that
 * never come keep their default values. Each pair is offered first to the shared text part and
 * then to the codes of TEXT alone. Points arrive one axis per pair, so they gather in the part and
 * reach the entity only after the whole record has been read.
 */
#include "core/dxf/entities/text_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

bool DxfTextPart::take(TextCommon& text, DxfPair& pair, std::int32_t vertical_code) {
    // Tested ahead of the switch because the code varies by caller and a case label must be
    // constant. A value that is no 16-bit integer is still consumed and leaves the alignment as it
    // was.
    if (pair.code == vertical_code) {
        if (const auto v = dxf_i16(pair)) {
            text.vertical_alignment = (*v >= 0 && *v <= 3) ? static_cast<std::uint8_t>(*v) : 0;
        }
        return true;
    }
    if (dxf_take_point_axis(insertion, pair, 10)) return true;
    if (dxf_take_point_axis(normal, pair, 210)) return true;
    switch (pair.code) {
        case 7:
            text.style = std::move(pair.text);
            return true;
        case 11:
        case 21:
        case 31:
            dxf_group_code_axis(alignment, pair);
            alignment_given = true;
            return true;
        case 40:
            dxf_take_real(text.height, pair);
            return true;
        case 41:
            dxf_take_real(text.width_factor, pair);
            return true;
        case 50:
            // The file holds degrees and the model radians: 90 is stored as about 1.5708.
            if (const auto v = pair.number.as_double()) text.rotation = *v * DXF_DEGREES_TO_RADIANS;
            return true;
        case 51:
            if (const auto v = pair.number.as_double()) text.oblique = *v * DXF_DEGREES_TO_RADIANS;
            return true;
        case 72:
            if (const auto v = dxf_i16(pair)) {
                text.horizontal_alignment = (*v >= 0 && *v <= 5) ? static_cast<std::uint8_t>(*v) : 0;
            }
            return true;
        default:
            return false;
    }
}

void DxfTextPart::store(TextCommon& text) const {
    dxf_store_point(insertion, text.insertion);
    dxf_store_point(normal, text.normal);
}

Result<Text> dxf_read_entity_text(DxfPairReader& reader) {
    Text text = default_text();
    DxfTextPart part;
    auto read = dxf_read_entity_record(reader, text.common, [&](DxfPair& pair) {
        if (part.take(text.text, pair, 73)) return true;
        switch (pair.code) {
            case 1:
                text.text.value = std::move(pair.text);
                return true;
            case 39:
                dxf_take_real(text.text.thickness, pair);
                return true;
            case 71:
                // The cast keeps the bit pattern, so -1 becomes 65535.
                if (const auto v = dxf_i16(pair)) text.text.generation = static_cast<std::uint16_t>(*v);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    part.store(text.text);
    // Set only when an alignment pair came, so a given point of 0,0,0 stays distinct from none
    // given.
    if (part.alignment_given) text.alignment_point = dxf_accumulated_point(part.alignment);
    return text;
}

}  // namespace cad
