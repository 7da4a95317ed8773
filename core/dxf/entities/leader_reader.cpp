/*
 * Reads one LEADER record into a Leader that starts from default_leader(). Each pair is offered to
 * the field table first, and codes the table does not take go to a switch that builds the vertex
 * list and normalises small integer groups. Vertices arrive as loose coordinates, so one is stored
 * when the next begins or when the record ends.
 */
#include "core/dxf/entities/leader_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

constexpr auto LEADER_FIELDS = dxf_field_table<Leader>({
    dxf_text(3, &Leader::dimension_style),
    dxf_real(40, &Leader::text_height),
    dxf_real(41, &Leader::text_width),
    dxf_switch(71, &Leader::has_arrowhead),
    dxf_point(210, &Leader::normal),
    dxf_point(211, &Leader::horizontal_direction),
    dxf_point(212, &Leader::block_offset),
    dxf_point(213, &Leader::annotation_offset),
    dxf_handle(340, &Leader::annotation_handle),
});

}  // namespace

Result<Leader> dxf_read_entity_leader(DxfPairReader& reader) {
    Leader leader = default_leader();
    DxfFieldState<LEADER_FIELDS> fields;
    // The vertices: each 10 closes the vertex before it and opens one; 20 and 30 fill the open one.
    DxfPointAccumulator vertex;
    bool vertex_open = false;
    const auto close_vertex = [&]() {
        if (!vertex_open) return;
        // A vertex whose coordinates do not make up a point is dropped without an error.
        if (const auto p = dxf_accumulated_point(vertex)) leader.vertices.push_back(*p);
    };
    auto read = dxf_read_entity_record(reader, leader.common, [&](DxfPair& pair) {
        if (fields.take(leader, pair)) return true;
        const auto small = dxf_i16(pair);
        switch (pair.code) {
            case 10:
                close_vertex();
                // Without this, a vertex lacking its 20 or 30 would inherit Y or Z from the one
                // before.
                vertex.clear();
                vertex.take_axis(0, pair);
                vertex_open = true;
                return true;
            case 20:
                vertex.take_axis(1, pair);
                return true;
            case 30:
                vertex.take_axis(2, pair);
                return true;
            case 72:
                if (small) leader.is_spline = *small == 1;
                return true;
            case 73:
                // 0, 1 and 2 are kept and any other number becomes 3, so -1 and 7 both store 3.
                if (small)
                    leader.value_73 = (*small >= 0 && *small <= 2) ? static_cast<std::uint8_t>(*small) : 3;
                return true;
            case 74:
                if (small) leader.hookline_direction = *small == 1;
                return true;
            case 75:
                if (small) leader.value_75 = *small != 0 ? 1 : 0;
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // No further 10 follows the last vertex, so it is closed here.
    close_vertex();
    fields.store(leader);
    return leader;
}

}  // namespace cad
