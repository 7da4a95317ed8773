#include "core/dxf/entities/shape_tolerance_readers.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

Result<Shape> dxf_read_entity_shape(DxfPairReader& reader) {
    Shape shape = default_shape();
    DxfPointAccumulator insertion;
    DxfPointAccumulator normal;
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        const auto real = pair.number.as_double();
        switch (pair.code) {
            case 2:
                shape.name = std::move(pair.text);
                break;
            case 10:
            case 20:
            case 30:
                if (real) dxf_group_code_axis(insertion, pair);
                break;
            case 39:
                dxf_take_double(shape.thickness, pair);
                break;
            case 40:
                dxf_take_double(shape.size, pair);
                break;
            case 41:
                dxf_take_double(shape.x_scale, pair);
                break;
            case 50:
                if (real) shape.rotation = *real * DXF_DEGREES_TO_RADIANS;
                break;
            case 51:
                if (real) shape.oblique = *real * DXF_DEGREES_TO_RADIANS;
                break;
            case 210:
            case 220:
            case 230:
                if (real) dxf_group_code_axis(normal, pair);
                break;
            default: {
                auto handled = dxf_read_entity_frame_code(reader, pair, shape.common);
                if (!handled) return std::move(handled).error();
                break;
            }
        }
    }
    dxf_store_point(insertion, shape.insertion);
    dxf_store_vector(normal, shape.normal);
    return shape;
}

Result<Tolerance> dxf_read_entity_tolerance(DxfPairReader& reader) {
    Tolerance tolerance = default_tolerance();
    DxfPointAccumulator insertion;
    DxfPointAccumulator direction;
    DxfPointAccumulator normal;
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        const auto real = pair.number.as_double();
        switch (pair.code) {
            case 1:
                tolerance.text = std::move(pair.text);
                break;
            case 3:
                tolerance.dimension_style = std::move(pair.text);
                break;
            case 10:
            case 20:
            case 30:
                if (real) dxf_group_code_axis(insertion, pair);
                break;
            case 11:
            case 21:
            case 31:
                if (real) dxf_group_code_axis(direction, pair);
                break;
            case 210:
            case 220:
            case 230:
                if (real) dxf_group_code_axis(normal, pair);
                break;
            default: {
                auto handled = dxf_read_entity_frame_code(reader, pair, tolerance.common);
                if (!handled) return std::move(handled).error();
                break;
            }
        }
    }
    dxf_store_point(insertion, tolerance.insertion);
    dxf_store_vector(direction, tolerance.x_direction);
    dxf_store_vector(normal, tolerance.normal);
    return tolerance;
}

}  // namespace cad
