#include "core/dxf/entities/viewport_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// One axis of the snap and grid values: a real sets it, a later pair without one resets it.
void single_axis(double& field, double fallback, const DxfPair& pair) {
    field = pair.number.as_double().value_or(fallback);
}

}  // namespace

Result<Viewport> dxf_read_entity_viewport(DxfPairReader& reader) {
    Viewport viewport = default_viewport();
    ViewportView& view = *viewport.view;
    DxfPointAccumulator center;
    DxfPointAccumulator view_center;
    DxfPointAccumulator direction;
    DxfPointAccumulator target;
    DxfPointAccumulator ucs_origin;
    DxfPointAccumulator ucs_x;
    DxfPointAccumulator ucs_y;
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        const auto real = pair.number.as_double();
        const auto small = dxf_i16(pair);
        switch (pair.code) {
            case 8:
                viewport.common.layer = std::move(pair.text);
                continue;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(center, pair);
                continue;
            case 12:
            case 22:
                dxf_group_code_axis(view_center, pair);
                continue;
            case 13:
                single_axis(view.snap_base.x, 0.0, pair);
                continue;
            case 23:
                single_axis(view.snap_base.y, 0.0, pair);
                continue;
            case 14:
                single_axis(view.snap_spacing.x, 10.0, pair);
                continue;
            case 24:
                single_axis(view.snap_spacing.y, 10.0, pair);
                continue;
            case 15:
                single_axis(view.grid_spacing.x, 10.0, pair);
                continue;
            case 25:
                single_axis(view.grid_spacing.y, 10.0, pair);
                continue;
            case 16:
            case 26:
            case 36:
                dxf_group_code_axis(direction, pair);
                continue;
            case 17:
            case 27:
            case 37:
                dxf_group_code_axis(target, pair);
                continue;
            case 40:
                dxf_take_double(viewport.width, pair);
                continue;
            case 41:
                dxf_take_double(viewport.height, pair);
                continue;
            case 42:
                dxf_take_double(view.lens_length, pair);
                continue;
            case 43:
                dxf_take_double(view.front_clip, pair);
                continue;
            case 44:
                dxf_take_double(view.back_clip, pair);
                continue;
            case 45:
                dxf_take_double(view.view_height, pair);
                continue;
            case 141:
                dxf_take_double(view.value_141, pair);
                continue;
            case 142:
                dxf_take_double(view.value_142, pair);
                continue;
            case 146:
                dxf_take_double(view.elevation, pair);
                continue;
            case 50:
                if (real) view.snap_angle = *real * DXF_DEGREES_TO_RADIANS;
                continue;
            case 51:
                if (real) view.twist_angle = *real * DXF_DEGREES_TO_RADIANS;
                continue;
            case 61:
                if (small) view.grid_major = *small;
                continue;
            case 62:
                dxf_apply_color(viewport.common, pair);
                continue;
            case 69:
                if (small) viewport.viewport_id = *small;
                continue;
            case 71:
                if (small) view.ucs_per_viewport = *small != 0;
                continue;
            case 72:
                if (small) view.circle_zoom_percent = static_cast<std::uint16_t>(*small);
                continue;
            case 90:
                if (const auto v = dxf_i32(pair))
                    viewport.status = viewport_flag_bits(static_cast<std::uint16_t>(*v & 0xFFFF));
                continue;
            case 110:
            case 120:
            case 130:
                dxf_group_code_axis(ucs_origin, pair);
                continue;
            case 111:
            case 121:
            case 131:
                dxf_group_code_axis(ucs_x, pair);
                continue;
            case 112:
            case 122:
            case 132:
                dxf_group_code_axis(ucs_y, pair);
                continue;
            case 281:
                if (small)
                    view.render_mode = (*small >= 0 && *small <= 6) ? static_cast<std::uint8_t>(*small) : 0;
                continue;
            case 282:
                if (small) view.default_lighting_type = *small;
                continue;
            case 292:
                if (const auto v = pair.number.as_bool()) view.default_lighting = *v;
                continue;
            case 331:
                if (const auto h = dxf_parse_handle_text(pair.text, DxfHandleTrim::None))
                    viewport.frozen_layers.push_back(*h);
                continue;
            default:
                break;
        }
        auto handled = dxf_read_common_entity_code(reader, pair, viewport.common);
        if (!handled) return std::move(handled).error();
    }
    dxf_store_point(center, viewport.center);
    if (const auto p = dxf_accumulated_point(view_center)) view.view_center = Point2{p->x, p->y};
    dxf_store_vector(direction, view.view_direction);
    dxf_store_point(target, view.view_target);
    dxf_store_point(ucs_origin, view.ucs_origin);
    dxf_store_vector(ucs_x, view.ucs_x_axis);
    dxf_store_vector(ucs_y, view.ucs_y_axis);
    return viewport;
}

}  // namespace cad
