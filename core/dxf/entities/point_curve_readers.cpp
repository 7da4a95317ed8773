#include "core/dxf/entities/point_curve_readers.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// Layer, colour and line weight go through the entity frame; the rows hold each kind's own codes.
constexpr auto POINT_FIELDS = dxf_field_table<Point>({
    dxf_point(10, &Point::location),
    dxf_real(39, &Point::thickness),
    dxf_degrees(50, &Point::x_axis_angle),
    dxf_point(210, &Point::normal),
});

constexpr auto CIRCLE_FIELDS = dxf_field_table<Circle>({
    dxf_point(10, &Circle::center),
    dxf_real(39, &Circle::thickness),
    dxf_real(40, &Circle::radius),
    dxf_point(210, &Circle::normal),
});

constexpr auto ARC_FIELDS = dxf_field_table<Arc>({
    dxf_point(10, &Arc::center),
    dxf_real(39, &Arc::thickness),
    dxf_real(40, &Arc::radius),
    dxf_degrees(50, &Arc::start_angle),
    dxf_degrees(51, &Arc::end_angle),
    dxf_point(210, &Arc::normal),
});

// No thickness: an ellipse's 39 goes to the common codes, which ignore it.
constexpr auto ELLIPSE_FIELDS = dxf_field_table<Ellipse>({
    dxf_point(10, &Ellipse::center),
    dxf_point(11, &Ellipse::major_axis),
    dxf_real(40, &Ellipse::ratio),
    dxf_real(41, &Ellipse::start_parameter),
    dxf_real(42, &Ellipse::end_parameter),
    dxf_point(210, &Ellipse::normal),
});

// The base point and direction of RAY and XLINE before the payload is built; 39 and 210 to 230
// are not theirs and go to the common codes.
struct RayLineValues {
    Point3 base;
    Vector3 direction{1.0, 0.0, 0.0};
};

constexpr auto RAY_LINE_FIELDS = dxf_field_table<RayLineValues>({
    dxf_point(10, &RayLineValues::base),
    dxf_point(11, &RayLineValues::direction),
});

}  // namespace

Result<Point> dxf_read_entity_point(DxfPairReader& reader) {
    return dxf_read_entity_by_rows<POINT_FIELDS>(reader, default_point());
}

Result<Circle> dxf_read_entity_circle(DxfPairReader& reader) {
    return dxf_read_entity_by_rows<CIRCLE_FIELDS>(reader, default_circle());
}

Result<Arc> dxf_read_entity_arc(DxfPairReader& reader) {
    return dxf_read_entity_by_rows<ARC_FIELDS>(reader, default_arc());
}

Result<Ellipse> dxf_read_entity_ellipse(DxfPairReader& reader) {
    return dxf_read_entity_by_rows<ELLIPSE_FIELDS>(reader, default_ellipse());
}

Result<RayLine> dxf_read_entity_xline(DxfPairReader& reader) {
    EntityCommon common;
    RayLineValues values;
    DxfFieldState<RAY_LINE_FIELDS> fields;
    // Rays and construction lines take their line weight like the other curves. Their colour is
    // this kind's own rule, unlike the other curves (where the later of 62 and 420 wins): a true
    // colour wins over 62 whatever the order, as for INSERT, SOLID, 3DFACE, ATTDEF, HATCH and
    // DIMENSION.
    DxfColorAfterTrueColor color;
    auto read = dxf_read_entity_record(
        reader, common, [&](DxfPair& pair) { return fields.take(values, pair) || color.take(pair); });
    if (!read) return std::move(read).error();
    fields.store(values);
    color.apply(common);
    RayLine line = new_ray_or_xline(values.base, values.direction);
    line.common = std::move(common);
    return line;
}

}  // namespace cad
