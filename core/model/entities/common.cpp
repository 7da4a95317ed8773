/*
 * Turns the colour, line-weight and transparency codes of DXF and DWG files into the model's value
 * types, and line weights back into DXF codes. The conversions keep no state and report no errors:
 * a code without a meaning of its own falls to a fixed result, such as colour index 7, or is kept
 * as an explicit weight. Only the visual-style setter changes an entity, writing through its
 * nested boxes.
 */
#include "core/model/entities/common.h"

#include <algorithm>
#include <limits>

namespace cad {

EntityColor color_from_aci(std::int16_t n) {
    if (n == 0) return EntityColor::by_block();
    if (n == 256) return EntityColor::by_layer();
    if (n == 257) return EntityColor::by_entity();
    if (n >= 1 && n <= 255) return EntityColor::index(static_cast<std::uint8_t>(n));
    if (n < 0) {
        // Widened to int before negating, since 32768 does not fit 16 bits; -32768 ends as index
        // 255, -7 as index 7.
        const int magnitude = -static_cast<int>(n);
        return EntityColor::index(static_cast<std::uint8_t>(std::min(magnitude, 255)));
    }
    return EntityColor::index(7);
}

EntityColor color_from_aci_wide(std::int64_t n) {
    // A plain cast would wrap 65536 to 0, which reads as ByBlock; clamped to 32767 it gives index
    // 7.
    const std::int64_t clamped = std::clamp<std::int64_t>(n, std::numeric_limits<std::int16_t>::min(),
                                                          std::numeric_limits<std::int16_t>::max());
    return color_from_aci(static_cast<std::int16_t>(clamped));
}

EntityColor color_from_true_color(std::uint32_t v) {
    return EntityColor::rgb(static_cast<std::uint8_t>((v >> 16) & 255U),
                            static_cast<std::uint8_t>((v >> 8) & 255U), static_cast<std::uint8_t>(v & 255U));
}

LineWeight line_weight_from_group_370(std::int16_t n) {
    switch (n) {
        case -1:
            return {LineWeightKind::ByLayer, n};
        case -2:
            return {LineWeightKind::ByBlock, n};
        case -3:
            return {LineWeightKind::Default, n};
        default:
            return {LineWeightKind::Value, n};
    }
}

LineWeight line_weight_from_dwg_index(std::uint32_t index) {
    // The size check also guards the array access: index 5 gives 18, index 24 falls through to
    // Default.
    if (index < STANDARD_LINE_WEIGHTS.size()) return {LineWeightKind::Value, STANDARD_LINE_WEIGHTS[index]};
    if (index == 28 || index == 29) return {LineWeightKind::ByLayer, 0};
    if (index == 30) return {LineWeightKind::ByBlock, 0};
    return {LineWeightKind::Default, 0};
}

std::int16_t group_370_from_line_weight(const LineWeight& weight) {
    // The kind decides, not the stored value, so a ByLayer weight from a DWG index, whose value is
    // 0, still gives -1.
    switch (weight.kind) {
        case LineWeightKind::ByLayer:
            return -1;
        case LineWeightKind::ByBlock:
            return -2;
        case LineWeightKind::Default:
            return -3;
        case LineWeightKind::Value:
            break;
    }
    return weight.value;
}

std::uint8_t transparency_from_group_440(std::uint32_t v) {
    // For example, 0x0200007F gives 255 - 127 = 128, and 0x020000FF gives 0.
    if ((v >> 24) != 0x02U) return 0;
    return static_cast<std::uint8_t>(255U - (v & 255U));
}

void set_visual_style_handle(EntityCommon& common, std::size_t count, Handle handle) {
    // The boxes are reached only inside the matching cases, so a dropped handle leaves them
    // untouched.
    switch (count) {
        case 0:
            common.extras->rare->visual_style_handle = handle;
            break;
        case 1:
            common.extras->rare->face_visual_style_handle = handle;
            break;
        case 2:
            common.extras->rare->edge_visual_style_handle = handle;
            break;
        default:
            break;
    }
}

}  // namespace cad
