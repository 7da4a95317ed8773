/*
 * Reads shapes and tolerances entirely from field tables: each reader passes its table and a
 * default entity to the shared row-driven reader, which does the rest. Supporting another plain
 * code takes just a new row, while a code that needs a range check or depends on earlier pairs
 * would need a callback of its own, as in the raster readers.
 */
#include "core/dxf/entities/shape_tolerance_readers.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

constexpr auto SHAPE_FIELDS = dxf_field_table<Shape>({
    dxf_text(2, &Shape::name),
    dxf_point(10, &Shape::insertion),
    dxf_real(39, &Shape::thickness),
    dxf_real(40, &Shape::size),
    dxf_real(41, &Shape::x_scale),
    dxf_degrees(50, &Shape::rotation),
    dxf_degrees(51, &Shape::oblique),
    dxf_point(210, &Shape::normal),
});

constexpr auto TOLERANCE_FIELDS = dxf_field_table<Tolerance>({
    dxf_text(1, &Tolerance::text),
    dxf_text(3, &Tolerance::dimension_style),
    dxf_point(10, &Tolerance::insertion),
    dxf_point(11, &Tolerance::x_direction),
    dxf_point(210, &Tolerance::normal),
});

}  // namespace

Result<Shape> dxf_read_entity_shape(DxfPairReader& reader) {
    return dxf_read_entity_by_rows<SHAPE_FIELDS>(reader, default_shape());
}

Result<Tolerance> dxf_read_entity_tolerance(DxfPairReader& reader) {
    return dxf_read_entity_by_rows<TOLERANCE_FIELDS>(reader, default_tolerance());
}

}  // namespace cad
