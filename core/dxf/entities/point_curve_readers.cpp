#include "core/dxf/entities/point_curve_readers.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// The codes POINT, CIRCLE and ARC share: layer, location or centre, thickness, colour, extrusion
// and line weight. Returns false for any other code.
struct PlanarFields {
    EntityCommon* common = nullptr;
    double* thickness = nullptr;
    DxfPointAccumulator location;
    DxfPointAccumulator normal;

    bool take(DxfPair& pair) {
        switch (pair.code) {
            case 8:
                common->layer = std::move(pair.text);
                return true;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(location, pair);
                return true;
            case 39:
                dxf_take_double(*thickness, pair);
                return true;
            case 62:
                dxf_apply_color(*common, pair);
                return true;
            case 210:
            case 220:
            case 230:
                dxf_group_code_axis(normal, pair);
                return true;
            case 370:
                dxf_apply_line_weight(*common, pair);
                return true;
            default:
                return false;
        }
    }
};

// Runs the pair loop: `own` handles the reader's further codes (returns false when it does not
// know the code), the shared fields and the common codes the rest.
template <class Own>
Result<void> planar_loop(DxfPairReader& reader, PlanarFields& fields, Own own) {
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) return {};
        if (own(pair) || fields.take(pair)) continue;
        auto handled = dxf_read_common_entity_code(reader, pair, *fields.common);
        if (!handled) return std::move(handled).error();
    }
}

}  // namespace

Result<Point> dxf_read_entity_point(DxfPairReader& reader) {
    Point point = default_point();
    PlanarFields fields{&point.common, &point.thickness, {}, {}};
    auto read = planar_loop(reader, fields, [&](const DxfPair& pair) {
        if (pair.code != 50) return false;
        if (const auto v = pair.number.as_double()) point.x_axis_angle = *v * DXF_DEGREES_TO_RADIANS;
        return true;
    });
    if (!read) return std::move(read).error();
    dxf_store_point(fields.location, point.location);
    dxf_store_vector(fields.normal, point.normal);
    return point;
}

Result<Circle> dxf_read_entity_circle(DxfPairReader& reader) {
    Circle circle = default_circle();
    PlanarFields fields{&circle.common, &circle.thickness, {}, {}};
    auto read = planar_loop(reader, fields, [&](const DxfPair& pair) {
        if (pair.code != 40) return false;
        dxf_take_double(circle.radius, pair);
        return true;
    });
    if (!read) return std::move(read).error();
    dxf_store_point(fields.location, circle.center);
    dxf_store_vector(fields.normal, circle.normal);
    return circle;
}

Result<Arc> dxf_read_entity_arc(DxfPairReader& reader) {
    Arc arc = default_arc();
    PlanarFields fields{&arc.common, &arc.thickness, {}, {}};
    auto read = planar_loop(reader, fields, [&](const DxfPair& pair) {
        switch (pair.code) {
            case 40:
                dxf_take_double(arc.radius, pair);
                return true;
            case 50:
                if (const auto v = pair.number.as_double()) arc.start_angle = *v * DXF_DEGREES_TO_RADIANS;
                return true;
            case 51:
                if (const auto v = pair.number.as_double()) arc.end_angle = *v * DXF_DEGREES_TO_RADIANS;
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    dxf_store_point(fields.location, arc.center);
    dxf_store_vector(fields.normal, arc.normal);
    return arc;
}

Result<Ellipse> dxf_read_entity_ellipse(DxfPairReader& reader) {
    Ellipse ellipse = default_ellipse();
    DxfPointAccumulator center;
    DxfPointAccumulator major;
    DxfPointAccumulator normal;
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        switch (pair.code) {
            case 8:
                ellipse.common.layer = std::move(pair.text);
                break;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(center, pair);
                break;
            case 11:
            case 21:
            case 31:
                dxf_group_code_axis(major, pair);
                break;
            case 40:
                dxf_take_double(ellipse.ratio, pair);
                break;
            case 41:
                dxf_take_double(ellipse.start_parameter, pair);
                break;
            case 42:
                dxf_take_double(ellipse.end_parameter, pair);
                break;
            case 62:
                dxf_apply_color(ellipse.common, pair);
                break;
            case 210:
            case 220:
            case 230:
                dxf_group_code_axis(normal, pair);
                break;
            case 370:
                dxf_apply_line_weight(ellipse.common, pair);
                break;
            default: {
                auto handled = dxf_read_common_entity_code(reader, pair, ellipse.common);
                if (!handled) return std::move(handled).error();
                break;
            }
        }
    }
    dxf_store_point(center, ellipse.center);
    dxf_store_vector(major, ellipse.major_axis);
    dxf_store_vector(normal, ellipse.normal);
    return ellipse;
}

Result<RayLine> dxf_read_entity_xline(DxfPairReader& reader) {
    EntityCommon common;
    std::string layer = "0";
    std::optional<EntityColor> color;
    std::optional<LineWeight> line_weight;
    DxfPointAccumulator base;
    DxfPointAccumulator direction;
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        switch (pair.code) {
            case 8:
                layer = std::move(pair.text);
                break;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(base, pair);
                break;
            case 11:
            case 21:
            case 31:
                dxf_group_code_axis(direction, pair);
                break;
            case 62:
                if (const auto c = dxf_color_of_62(pair)) color = *c;
                break;
            case 370:
                // Rays and construction lines take their line weight like the other curves.
                if (const auto w = dxf_line_weight_of_370(pair)) line_weight = *w;
                break;
            default: {
                auto handled = dxf_read_common_entity_code(reader, pair, common);
                if (!handled) return std::move(handled).error();
                break;
            }
        }
    }
    Point3 base_point;
    dxf_store_point(base, base_point);
    Vector3 vector{1.0, 0.0, 0.0};
    dxf_store_vector(direction, vector);
    RayLine line = new_ray_or_xline(base_point, vector);
    common.layer = std::move(layer);
    if (common.color.kind != EntityColorKind::Rgb) common.color = color.value_or(EntityColor::by_layer());
    if (line_weight) common.line_weight = *line_weight;
    line.common = std::move(common);
    return line;
}

}  // namespace cad
