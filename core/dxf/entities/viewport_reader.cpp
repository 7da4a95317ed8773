/*
 * Reads a VIEWPORT record into a `Viewport` and the view it holds, starting from defaults. Two
 * compile-time tables map most codes to members, one for the viewport itself and one for its view.
 * A switch handles the codes that need a mask, a range check or a handle. Each table has a state
 * object that takes pairs during the record and must be stored once the record ends.
 */
#include "core/dxf/entities/viewport_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/tables/view_rows.h"

namespace cad {

namespace {

constexpr auto VIEWPORT_FIELDS = dxf_field_table<Viewport>({
    dxf_point(10, &Viewport::center),
    dxf_real(40, &Viewport::width),
    dxf_real(41, &Viewport::height),
    dxf_short(68, &Viewport::status_field),
    dxf_short(69, &Viewport::viewport_id),
});

// The view part: the rows shared with the VPORT record, then its own. Each axis of the snap and
// grid values is set on its own; a later pair without a real resets it to its default.
using View = ViewportView;
constexpr auto VIEWPORT_VIEW_OWN_ROWS = std::to_array<DxfField<View>>({
    dxf_point(12, &View::view_center),
    dxf_coordinate_or(13, &View::snap_base, 0, 0.0),
    dxf_coordinate_or(23, &View::snap_base, 1, 0.0),
    dxf_coordinate_or(14, &View::snap_spacing, 0, 10.0),
    dxf_coordinate_or(24, &View::snap_spacing, 1, 10.0),
    dxf_coordinate_or(15, &View::grid_spacing, 0, 10.0),
    dxf_coordinate_or(25, &View::grid_spacing, 1, 10.0),
    dxf_point(16, &View::view_direction),
    dxf_point(17, &View::view_target),
    dxf_real(45, &View::view_height),
    dxf_degrees(50, &View::snap_angle),
    dxf_switch(71, &View::ucs_per_viewport),
    dxf_point(110, &View::ucs_origin),
    dxf_point(111, &View::ucs_x_axis),
    dxf_point(112, &View::ucs_y_axis),
    dxf_real(141, &View::value_141),
    dxf_real(142, &View::value_142),
    dxf_real(146, &View::elevation),
    dxf_flag(292, &View::default_lighting),
});
// Joins the shared view rows and the rows above into one table, so a single state object serves
// the whole view.
constexpr auto VIEWPORT_VIEW_FIELDS =
    dxf_field_table(dxf_join_rows(dxf_view_rows<View>(), VIEWPORT_VIEW_OWN_ROWS));

}  // namespace

Result<Viewport> dxf_read_entity_viewport(DxfPairReader& reader) {
    Viewport viewport = default_viewport();
    // Relies on `default_viewport` having filled in the view; the reference is used for the rest
    // of the read.
    ViewportView& view = *viewport.view;
    DxfFieldState<VIEWPORT_FIELDS> fields;
    DxfFieldState<VIEWPORT_VIEW_FIELDS> view_fields;
    auto read = dxf_read_entity_record(reader, viewport.common, [&](DxfPair& pair) {
        // The viewport's own table is asked first, and a code it takes never reaches the view's
        // table or the switch.
        if (fields.take(viewport, pair) || view_fields.take(view, pair)) return true;
        switch (pair.code) {
            case 90:
                if (const auto v = dxf_i32(pair)) {
                    // Only the low 16 bits go into the flag set, while `status_flags` keeps all
                    // 32: 98305 (0x18001) gives 32769 (0x8001) here and stays 98305 there.
                    viewport.status = viewport_flag_bits(static_cast<std::uint16_t>(*v & 0xFFFF));
                    viewport.status_flags = static_cast<std::uint32_t>(*v);
                }
                return true;
            case 281:
                // A number outside 0 to 6, such as 7, becomes 0, but a value that is no 16-bit
                // integer leaves the mode unchanged.
                if (const auto v = dxf_i16(pair))
                    view.render_mode = (*v >= 0 && *v <= 6) ? static_cast<std::uint8_t>(*v) : 0;
                return true;
            case 340:
                // A zero handle names no boundary and leaves the earlier value standing.
                if (const auto h = dxf_handle_as_read(pair.text); h && *h != 0) view.clip_boundary = *h;
                return true;
            case 331:
                // The code may repeat, and each readable handle is appended in file order,
                // duplicates included.
                if (const auto h = dxf_handle_as_read(pair.text)) viewport.frozen_layers.push_back(*h);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // Both stores come after the error check, so a record that failed to read stores nothing more.
    fields.store(viewport);
    view_fields.store(view);
    return viewport;
}

}  // namespace cad
