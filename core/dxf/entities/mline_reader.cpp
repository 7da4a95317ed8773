/*
 * Turns the flat run of group codes of one multiline record into vertices, each with a list of
 * elements and two lists of numbers per element. The reader works as a small state machine: code
 * 11 opens a vertex, code 74 opens an element in it, and code 75 sends later 41 values to the fill
 * list. No pair closes a vertex or an element, so one is finished when the next opens or when the
 * record ends. The vertex builder takes over the reader's working lists and hands them back empty.
 */
#include "core/dxf/entities/mline_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

void dxf_mline_build_vertex(std::vector<MLineVertex>& vertices, const DxfPointAccumulator& position,
                            const DxfPointAccumulator& direction, const DxfPointAccumulator& miter,
                            MLineVertex& elements, std::vector<double>& parameters,
                            std::vector<double>& fills, bool& element_open) {
    MLineVertex vertex;
    vertex.parameters = std::move(elements.parameters);
    vertex.fill_parameters = std::move(elements.fill_parameters);
    // The last element of a vertex has no later code 74 to close it, so its numbers are still in
    // the loose lists. Both lists gain an entry, even an empty one, so that the same index means
    // the same element in each.
    if (element_open) {
        vertex.parameters.push_back(std::move(parameters));
        vertex.fill_parameters.push_back(std::move(fills));
    }
    // A moved-from vector has no guaranteed content, so the lists are emptied explicitly before
    // they are reused.
    parameters.clear();
    fills.clear();
    elements = MLineVertex{};
    vertex.position = dxf_accumulated_point(position).value_or(Point3{0.0, 0.0, 0.0});
    const auto d = dxf_accumulated_point(direction);
    vertex.direction = d ? Vector3{d->x, d->y, d->z} : Vector3{1.0, 0.0, 0.0};
    const auto m = dxf_accumulated_point(miter);
    vertex.miter_direction = m ? Vector3{m->x, m->y, m->z} : Vector3{0.0, 1.0, 0.0};
    vertices.push_back(std::move(vertex));
    element_open = false;
}

Result<MLine> dxf_read_entity_mline(DxfPairReader& reader) {
    MLine mline = default_mline();
    DxfPointAccumulator start;
    DxfPointAccumulator normal;
    DxfPointAccumulator position;
    DxfPointAccumulator direction;
    DxfPointAccumulator miter;
    bool vertex_open = false;
    MLineVertex elements;  // the finished elements of the open vertex
    std::vector<double> parameters;
    std::vector<double> fills;
    bool element_open = false;
    bool parameter_mode = false;
    bool fill_mode = false;
    std::int64_t line_count = 0;
    std::vector<MLineVertex> vertices;
    auto read = dxf_read_entity_record(reader, mline.common, [&](DxfPair& pair) {
        const auto real = pair.number.as_double();
        const auto small = dxf_i16(pair);
        if (dxf_take_point_axis(start, pair, 10)) return true;
        if (dxf_take_point_axis(direction, pair, 12)) return true;
        if (dxf_take_point_axis(miter, pair, 13)) return true;
        if (dxf_take_point_axis(normal, pair, 210)) return true;
        switch (pair.code) {
            case 2:
                mline.style_name = std::move(pair.text);
                return true;
            case 11:
                // The first code 11 has no earlier vertex to finish.
                if (vertex_open)
                    dxf_mline_build_vertex(vertices, position, direction, miter, elements, parameters, fills,
                                           element_open);
                // The builder only reads the accumulators. Without these resets a vertex lacking
                // code 12 or 13 would inherit the directions of the one before it instead of the
                // defaults. They also discard elements read before the first code 11.
                position.clear();
                direction.clear();
                miter.clear();
                elements = MLineVertex{};
                parameters.clear();
                fills.clear();
                element_open = false;
                parameter_mode = false;
                fill_mode = false;
                vertex_open = true;
                dxf_group_code_axis(position, pair);
                return true;
            case 21:
            case 31:
                dxf_group_code_axis(position, pair);
                return true;
            case 40:
                if (real) mline.scale = *real;
                return true;
            case 41:
                if (!real) return true;
                if (fill_mode) {
                    fills.push_back(*real);
                } else if (parameter_mode) {
                    parameters.push_back(*real);
                } else {
                    parameter_mode = false;
                    fill_mode = false;
                }
                return true;
            case 42:
                if (real) fills.push_back(*real);
                return true;
            case 70:
                // Values 0 and 2 are kept and any other becomes 1, so 7 gives 1.
                if (small) mline.justification = *small == 0 ? 0 : *small == 2 ? 2 : 1;
                return true;
            case 71:
                // Only the low four bits are kept: 19 (16 + 2 + 1) becomes 3.
                if (small) mline.flags = static_cast<std::uint16_t>(*small & 15);
                return true;
            case 73:
                if (small) line_count = *small;
                return true;
            // Closes the element before and opens the next. For 74, 41 = 0, 41 = 5, 75, 74, 41 =
            // 3, the second 74 stores {0, 5} with an empty fill list, and {3} stays open until the
            // next 74 or 11 or the end of the record. The values of 74 and 75 themselves are not
            // used.
            case 74:
                if (element_open) {
                    elements.parameters.push_back(std::move(parameters));
                    elements.fill_parameters.push_back(std::move(fills));
                }
                parameters.clear();
                fills.clear();
                element_open = true;
                parameter_mode = true;
                fill_mode = false;
                return true;
            case 75:
                fill_mode = true;
                return true;
            case 340:
                if (const auto h = dxf_handle_as_read(pair.text)) mline.style_handle = *h;
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // No code 11 follows the last vertex, so it is finished here.
    if (vertex_open)
        dxf_mline_build_vertex(vertices, position, direction, miter, elements, parameters, fills,
                               element_open);
    dxf_store_point(start, mline.base_point);
    dxf_store_point(normal, mline.normal);
    mline.vertices = std::move(vertices);
    // The count of lines is what the entity declared, 0 when it declared none.
    mline.element_count = static_cast<std::uint64_t>(line_count);
    return mline;
}

}  // namespace cad
