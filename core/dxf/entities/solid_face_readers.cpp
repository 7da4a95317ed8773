#include "core/dxf/entities/solid_face_readers.h"

#include <array>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// What SOLID and 3DFACE collect alike: four corners, layer, colour and line weight held apart
// until the end.
struct QuadState {
    EntityCommon common;
    std::array<DxfPointAccumulator, 4> corners;
    std::string layer = "0";
    std::optional<EntityColor> color;
    std::optional<LineWeight> line_weight;

    bool take(DxfPair& pair) {
        switch (pair.code) {
            case 8:
                layer = std::move(pair.text);
                return true;
            case 10:
            case 20:
            case 30:
            case 11:
            case 21:
            case 31:
            case 12:
            case 22:
            case 32:
            case 13:
            case 23:
            case 33:
                dxf_group_code_axis(corners[static_cast<std::size_t>(pair.code % 10)], pair);
                return true;
            case 62:
                if (const auto c = dxf_color_of_62(pair)) color = *c;
                return true;
            case 370:
                if (const auto w = dxf_line_weight_of_370(pair)) line_weight = *w;
                return true;
            default:
                return false;
        }
    }

    // The four corners: the first three or the origin, the fourth or a copy of the third.
    std::array<Point3, 4> finish_corners() const {
        std::array<Point3, 4> points{};
        for (std::size_t i = 0; i < 3; ++i)
            dxf_store_point(corners[i], points[i]);
        points[3] = dxf_accumulated_point(corners[3]).value_or(points[2]);
        return points;
    }

    EntityCommon finish_common() {
        common.layer = std::move(layer);
        if (line_weight) common.line_weight = *line_weight;
        if (common.color.kind != EntityColorKind::Rgb) common.color = color.value_or(EntityColor::by_layer());
        return std::move(common);
    }
};

}  // namespace

Result<Solid> dxf_read_entity_solid(DxfPairReader& reader) {
    QuadState state;
    DxfPointAccumulator normal;
    double thickness = 0.0;
    DxfRecordFrame frame(reader);
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        DxfPair& pair = frame.pair();
        if (state.take(pair)) continue;
        if (pair.code == 39) {
            dxf_take_real(thickness, pair);
            continue;
        }
        if (pair.code == 210 || pair.code == 220 || pair.code == 230) {
            dxf_group_code_axis(normal, pair);
            continue;
        }
        auto handled = dxf_read_common_entity_code(reader, pair, state.common);
        if (!handled) return std::move(handled).error();
    }
    const auto corners = state.finish_corners();
    Solid solid = new_solid(corners[0], corners[1], corners[2], corners[3]);
    dxf_store_point(normal, solid.normal);
    solid.thickness = thickness;
    solid.common = state.finish_common();
    return solid;
}

Result<Face3D> dxf_read_entity_3dface(DxfPairReader& reader) {
    QuadState state;
    std::uint8_t edges = 0;
    DxfRecordFrame frame(reader);
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        DxfPair& pair = frame.pair();
        if (state.take(pair)) continue;
        if (pair.code == 70) {
            if (const auto v = dxf_i16(pair)) edges = static_cast<std::uint8_t>(*v & 15);
            continue;
        }
        auto handled = dxf_read_common_entity_code(reader, pair, state.common);
        if (!handled) return std::move(handled).error();
    }
    const auto corners = state.finish_corners();
    Face3D face = new_face_3d(corners[0], corners[1], corners[2], corners[3]);
    face.invisible_edges = edges;
    face.common = state.finish_common();
    return face;
}

}  // namespace cad
