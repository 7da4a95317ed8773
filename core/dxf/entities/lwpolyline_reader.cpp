#include "core/dxf/entities/lwpolyline_reader.h"

#include <algorithm>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// The vertex count announced by group 90 reserves room up to this many vertices; a larger or
// false count only costs regrowth, never memory beyond what the pairs deliver.
constexpr std::int32_t LW_VERTEX_RESERVE_LIMIT = 1024;

}  // namespace

Result<LwPolyline> dxf_read_entity_lwpolyline(DxfPairReader& reader) {
    LwPolyline polyline = default_lwpolyline();
    std::vector<LwVertex> vertices;
    double pending_x = 0.0;
    bool x_seen = false;
    DxfPointAccumulator normal;
    auto read = dxf_read_entity_record(reader, polyline.common, [&](DxfPair& pair) {
        const auto real = pair.number.as_double();
        if (pair.code == 90 && vertices.capacity() == 0) {
            if (const auto count = dxf_i32(pair); count && *count > 0) {
                vertices.reserve(static_cast<std::size_t>(std::min(*count, LW_VERTEX_RESERVE_LIMIT)));
            }
        }
        if (dxf_take_point_axis(normal, pair, 210)) return true;
        switch (pair.code) {
            case 10:
                if (real) {
                    pending_x = *real;
                    x_seen = true;
                }
                return true;
            case 20:
                if (real && x_seen) vertices.push_back(LwVertex{pending_x, *real, 0.0, 0.0, 0.0, 0});
                x_seen = false;
                return true;
            case 38:
                dxf_take_real(polyline.elevation, pair);
                return true;
            case 39:
                dxf_take_real(polyline.thickness, pair);
                return true;
            case 40:
                if (real && !vertices.empty()) vertices.back().start_width = *real;
                return true;
            case 41:
                if (real && !vertices.empty()) vertices.back().end_width = *real;
                return true;
            case 42:
                if (real && !vertices.empty()) vertices.back().bulge = *real;
                return true;
            case 43:
                dxf_take_real(polyline.constant_width, pair);
                return true;
            case 70:
                if (const auto v = dxf_i16(pair)) {
                    polyline.closed = (*v & 1) != 0;
                    polyline.plinegen = (*v & 128) != 0;
                }
                return true;
            case 91:
                if (const auto v = dxf_i32(pair); v && !vertices.empty()) vertices.back().id = *v;
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    if (vertices.capacity() > 2 * vertices.size() + 8) vertices.shrink_to_fit();
    polyline.vertices = std::move(vertices);
    dxf_store_point(normal, polyline.normal);
    return polyline;
}

}  // namespace cad
