#include "core/dxf/entities/leader_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// Three optional axes of one vector whose codes the reader assigns itself.
struct Axes {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> z;

    void store(Vector3& field) const {
        if (x && y) field = Vector3{*x, *y, z.value_or(0.0)};
    }
    void store(Point3& field) const {
        if (x && y) field = Point3{*x, *y, z.value_or(0.0)};
    }
};

}  // namespace

Result<Leader> dxf_read_entity_leader(DxfPairReader& reader) {
    Leader leader = default_leader();
    Axes vertex;
    bool vertex_open = false;
    Axes vectors[4];  // normal, horizontal direction, block offset, annotation offset
    auto close_vertex = [&]() {
        if (vertex_open && vertex.x && vertex.y)
            leader.vertices.push_back(Point3{*vertex.x, *vertex.y, vertex.z.value_or(0.0)});
    };
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        const auto real = pair.number.as_double();
        const auto small = dxf_i16(pair);
        switch (pair.code) {
            case 3:
                leader.dimension_style = std::move(pair.text);
                continue;
            case 10:
                close_vertex();
                vertex = Axes{};
                vertex.x = real;
                vertex_open = true;
                continue;
            case 20:
                if (real) vertex.y = real;
                continue;
            case 30:
                if (real) vertex.z = real;
                continue;
            case 40:
                if (real) leader.text_height = *real;
                continue;
            case 41:
                if (real) leader.text_width = *real;
                continue;
            case 71:
                if (small) leader.has_arrowhead = *small != 0;
                continue;
            case 72:
                if (small) leader.is_spline = *small == 1;
                continue;
            case 73:
                if (small)
                    leader.value_73 = (*small >= 0 && *small <= 2) ? static_cast<std::uint8_t>(*small) : 3;
                continue;
            case 74:
                if (small) leader.hookline_direction = *small == 1;
                continue;
            case 75:
                if (small) leader.value_75 = *small != 0 ? 1 : 0;
                continue;
            case 340:
                if (const auto h = dxf_parse_hex_u64(pair.text)) leader.annotation_handle = *h;
                continue;
            default:
                break;
        }
        if (pair.code >= 210 && pair.code <= 233 && pair.code % 10 <= 3) {
            Axes& axes = vectors[pair.code % 10];
            const int axis = (pair.code - 210) / 10;
            if (real) (axis == 0 ? axes.x : axis == 1 ? axes.y : axes.z) = real;
            continue;
        }
        auto handled = dxf_read_entity_frame_code(reader, pair, leader.common);
        if (!handled) return std::move(handled).error();
    }
    close_vertex();
    vectors[0].store(leader.normal);
    vectors[1].store(leader.horizontal_direction);
    vectors[2].store(leader.block_offset);
    vectors[3].store(leader.annotation_offset);
    return leader;
}

}  // namespace cad
