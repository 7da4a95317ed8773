#include "core/dxf/entities/raster_readers.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// The fields IMAGE and WIPEOUT share, read by the same rules.
struct RasterFields {
    EntityCommon& common;
    std::vector<Point2>& clip_boundary;
    std::uint16_t& clip_boundary_type;
    DxfPointAccumulator insertion;
    DxfPointAccumulator u_vector;
    DxfPointAccumulator v_vector;

    // The codes both kinds take; false for any other.
    bool take(DxfPair& pair) {
        const auto real = pair.number.as_double();
        switch (pair.code) {
            case 8:
                common.layer = std::move(pair.text);
                return true;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(insertion, pair);
                return true;
            case 11:
            case 21:
            case 31:
                dxf_group_code_axis(u_vector, pair);
                return true;
            case 12:
            case 22:
            case 32:
                dxf_group_code_axis(v_vector, pair);
                return true;
            case 14:
                if (real) clip_boundary.push_back(Point2{*real, 0.0});
                return true;
            case 24:
                if (real && !clip_boundary.empty()) clip_boundary.back().y = *real;
                return true;
            case 62:
                dxf_apply_color(common, pair);
                return true;
            case 71:
                if (const auto v = dxf_i16(pair)) clip_boundary_type = *v == 2 ? 2 : 1;
                return true;
            case 91:
                clip_boundary.clear();
                return true;
            case 370:
                dxf_apply_line_weight(common, pair);
                return true;
            default:
                return false;
        }
    }

    void finish(Point3& insertion_field, Vector3& u_field, Vector3& v_field) const {
        dxf_store_point(insertion, insertion_field);
        dxf_store_vector(u_vector, u_field);
        dxf_store_vector(v_vector, v_field);
    }
};

// A handle read from the untrimmed text; none when it does not parse.
std::optional<Handle> raw_handle(const DxfPair& pair) {
    return dxf_parse_handle_text(pair.text, DxfHandleTrim::None);
}

std::uint8_t low_byte(std::int16_t v) {
    return static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF);
}

}  // namespace

Result<RasterImage> dxf_read_entity_image(DxfPairReader& reader) {
    RasterImage image = new_raster_image(std::string(), Point3{}, 1.0, 1.0);
    RasterFields fields{image.common, image.clip_boundary, image.clip_boundary_type, {}, {}, {}};
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        if (fields.take(pair)) continue;
        const auto small = dxf_i16(pair);
        switch (pair.code) {
            case 13:
                dxf_take_double(image.width, pair);
                continue;
            case 23:
                dxf_take_double(image.height, pair);
                continue;
            case 70:
                if (small) image.display_flags = static_cast<std::uint16_t>(*small & 15);
                continue;
            case 280:
                if (small) image.clipping = *small != 0;
                continue;
            case 281:
                if (small) image.brightness = low_byte(*small);
                continue;
            case 282:
                if (small) image.contrast = low_byte(*small);
                continue;
            case 283:
                if (small) image.fade = low_byte(*small);
                continue;
            case 290:
                if (const auto v = pair.number.as_bool()) image.clip_mode = *v;
                continue;
            case 340:
                if (const auto h = raw_handle(pair)) image.image_definition = *h;
                continue;
            case 360:
                if (const auto h = raw_handle(pair)) image.image_definition_reactor = *h;
                continue;
            default:
                break;
        }
        auto handled = dxf_read_common_entity_code(reader, pair, image.common);
        if (!handled) return std::move(handled).error();
    }
    fields.finish(image.insertion, image.u_vector, image.v_vector);
    return image;
}

Result<Wipeout> dxf_read_entity_wipeout(DxfPairReader& reader) {
    Wipeout wipeout = default_wipeout();
    RasterFields fields{wipeout.common, wipeout.clip_boundary, wipeout.clip_boundary_type, {}, {}, {}};
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        if (fields.take(pair)) continue;
        auto handled = dxf_read_common_entity_code(reader, pair, wipeout.common);
        if (!handled) return std::move(handled).error();
    }
    fields.finish(wipeout.insertion, wipeout.u_vector, wipeout.v_vector);
    return wipeout;
}

Result<Underlay> dxf_read_entity_underlay(DxfPairReader& reader, std::string_view name) {
    const std::uint8_t kind = name == "DWFUNDERLAY" ? 1 : name == "DGNUNDERLAY" ? 2 : 0;
    Underlay underlay = new_underlay(kind);
    DxfPointAccumulator insertion;
    DxfPointAccumulator normal;
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        const auto real = pair.number.as_double();
        const auto small = dxf_i16(pair);
        switch (pair.code) {
            case 8:
                underlay.common.layer = std::move(pair.text);
                continue;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(insertion, pair);
                continue;
            case 11:
                if (real) underlay.clip_boundary.push_back(Point2{*real, 0.0});
                continue;
            case 21:
                if (real && !underlay.clip_boundary.empty()) underlay.clip_boundary.back().y = *real;
                continue;
            case 41:
            case 42:
            case 43:
                if (real) underlay.scale[static_cast<std::size_t>(pair.code - 41)] = *real;
                continue;
            case 50:
                if (real) underlay.rotation = *real * DXF_DEGREES_TO_RADIANS;
                continue;
            case 62:
                dxf_apply_color(underlay.common, pair);
                continue;
            case 210:
            case 220:
            case 230:
                dxf_group_code_axis(normal, pair);
                continue;
            case 280:
                if (small) {
                    underlay.flags = static_cast<std::uint8_t>(*small & 31);
                    underlay.adjust_for_background = (*small & 16) != 0;
                }
                continue;
            case 281:
                if (small) underlay.contrast = low_byte(*small);
                continue;
            case 282:
                if (small) underlay.fade = low_byte(*small);
                continue;
            case 340:
                if (const auto h = raw_handle(pair)) underlay.definition = *h;
                continue;
            case 370:
                dxf_apply_line_weight(underlay.common, pair);
                continue;
            default:
                break;
        }
        auto handled = dxf_read_common_entity_code(reader, pair, underlay.common);
        if (!handled) return std::move(handled).error();
    }
    dxf_store_point(insertion, underlay.insertion);
    dxf_store_vector(normal, underlay.normal);
    return underlay;
}

}  // namespace cad
