#include "core/dxf/entities/solid_face_readers.h"

#include <array>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// What SOLID and 3DFACE collect alike: four corners, and the colour by the rule of these kinds (a
// true colour wins over 62 whatever the order); layer and line weight go through the frame.
struct QuadState {
    std::array<DxfPointAccumulator, 4> corners;
    DxfColorAfterTrueColor color;

    bool take(DxfPair& pair) {
        switch (pair.code) {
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
            default:
                return color.take(pair);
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
};

}  // namespace

Result<Solid> dxf_read_entity_solid(DxfPairReader& reader) {
    QuadState state;
    EntityCommon common;
    DxfPointAccumulator normal;
    double thickness = 0.0;
    auto read = dxf_read_entity_record(reader, common, [&](DxfPair& pair) {
        if (state.take(pair)) return true;
        if (dxf_take_point_axis(normal, pair, 210)) return true;
        switch (pair.code) {
            case 39:
                dxf_take_real(thickness, pair);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    const auto corners = state.finish_corners();
    Solid solid = new_solid(corners[0], corners[1], corners[2], corners[3]);
    dxf_store_point(normal, solid.normal);
    solid.thickness = thickness;
    state.color.apply(common);
    solid.common = std::move(common);
    return solid;
}

Result<Face3D> dxf_read_entity_3dface(DxfPairReader& reader) {
    QuadState state;
    EntityCommon common;
    std::uint8_t edges = 0;
    auto read = dxf_read_entity_record(reader, common, [&](DxfPair& pair) {
        if (state.take(pair)) return true;
        if (pair.code != 70) return false;
        if (const auto v = dxf_i16(pair)) edges = static_cast<std::uint8_t>(*v & 15);
        return true;
    });
    if (!read) return std::move(read).error();
    const auto corners = state.finish_corners();
    Face3D face = new_face_3d(corners[0], corners[1], corners[2], corners[3]);
    face.invisible_edges = edges;
    state.color.apply(common);
    face.common = std::move(common);
    return face;
}

}  // namespace cad
