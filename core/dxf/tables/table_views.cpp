// The VIEW, UCS and VPORT record readers.

#include <array>
#include <string>

#include "core/dxf/tables/table_readers.h"
#include "core/dxf/tables/table_rules.h"
#include "core/dxf/tables/view_rows.h"

namespace cad {

namespace {

// The plain fields of each record; the name and the render mode have their own rules in the
// readers.
constexpr auto VIEW_FIELDS = dxf_field_table<ViewRecord>({
    dxf_handle(5, &ViewRecord::handle),
    dxf_point(10, &ViewRecord::center),
    dxf_point(11, &ViewRecord::direction),
    dxf_point(12, &ViewRecord::target),
    dxf_point(110, &ViewRecord::ucs_origin),
    dxf_point(111, &ViewRecord::ucs_x_axis),
    dxf_point(112, &ViewRecord::ucs_y_axis),
    dxf_real(40, &ViewRecord::height),
    dxf_real(41, &ViewRecord::width),
    dxf_real(42, &ViewRecord::lens_length),
    dxf_real(43, &ViewRecord::front_clip),
    dxf_real(44, &ViewRecord::back_clip),
    dxf_degrees(50, &ViewRecord::twist_angle),
    dxf_real(141, &ViewRecord::brightness),
    dxf_real(142, &ViewRecord::contrast),
    dxf_real(146, &ViewRecord::ucs_elevation),
    dxf_bit(70, 1, &ViewRecord::paper_space),
    dxf_bit(70, 16, &ViewRecord::xref_dependent),
    dxf_bit(70, 32, &ViewRecord::xref_resolved),
    dxf_bit(70, 64, &ViewRecord::referenced),
    dxf_bit(71, 1, &ViewRecord::perspective),
    dxf_bit(71, 2, &ViewRecord::front_clipping),
    dxf_bit(71, 4, &ViewRecord::back_clipping),
    dxf_bit(71, 16, &ViewRecord::front_clip_not_at_eye),
    dxf_switch(72, &ViewRecord::ucs_associated),
    dxf_switch(73, &ViewRecord::camera_plottable),
    dxf_short(79, &ViewRecord::ucs_orthographic_type),
    dxf_short(282, &ViewRecord::default_lighting_type),
    dxf_flag(292, &ViewRecord::default_lighting_on),
    dxf_aci_color(63, &ViewRecord::ambient_color),
    dxf_true_color(421, &ViewRecord::ambient_color),
    dxf_handle(332, &ViewRecord::background_handle),
    dxf_handle(334, &ViewRecord::live_section_handle),
    dxf_handle(345, &ViewRecord::named_ucs_handle),
    dxf_handle(346, &ViewRecord::base_ucs_handle),
    dxf_handle(348, &ViewRecord::visual_style_handle),
    dxf_handle(361, &ViewRecord::sun_handle),
});

// Code 70 fills three members at once, each row testing its own mask: a value of 80 is 64 + 16, so
// it sets `referenced` and `xref_dependent` and leaves `xref_resolved` unset. The name (2) has no
// row, which is why the UCS reader handles it after the table has declined the pair.
constexpr auto UCS_FIELDS = dxf_field_table<UcsRecord>({
    dxf_handle(5, &UcsRecord::handle),
    dxf_point(10, &UcsRecord::origin),
    dxf_point(11, &UcsRecord::x_axis),
    dxf_point(12, &UcsRecord::y_axis),
    dxf_handle(345, &UcsRecord::named_ucs_handle),
    dxf_handle(346, &UcsRecord::base_ucs_handle),
    dxf_bit(70, 16, &UcsRecord::xref_dependent),
    dxf_bit(70, 32, &UcsRecord::xref_resolved),
    dxf_bit(70, 64, &UcsRecord::referenced),
    dxf_short(71, &UcsRecord::orthographic_type),
    dxf_short(79, &UcsRecord::orthographic_view_type),
    dxf_real(146, &UcsRecord::elevation),
});

// One VIEW record while its pairs arrive. The field state travels with the record because it is
// needed twice: `take` is given each pair, and `store` completes the record when the pairs have
// ended. Each record gets a new state, so nothing carries over from the one before.
struct ViewInProgress {
    ViewRecord record;
    DxfFieldState<VIEW_FIELDS> fields;
};

// The same pairing for a UCS record: the record and the state of its field table are created,
// moved and finished together.
struct UcsInProgress {
    UcsRecord record;
    DxfFieldState<UCS_FIELDS> fields;
};

using V = ViewportRecord;
// The record's own rows; the table adds the view rows shared with the VIEWPORT entity.
constexpr auto VPORT_OWN_ROWS = std::to_array<DxfField<V>>({
    dxf_handle(5, &V::handle),
    dxf_coordinate(10, &V::lower_left, 0),
    dxf_coordinate(20, &V::lower_left, 1),
    dxf_coordinate(11, &V::upper_right, 0),
    dxf_coordinate(21, &V::upper_right, 1),
    dxf_coordinate(12, &V::view_center, 0),
    dxf_coordinate(22, &V::view_center, 1),
    dxf_coordinate(13, &V::snap_base, 0),
    dxf_coordinate(23, &V::snap_base, 1),
    dxf_coordinate(14, &V::snap_spacing, 0),
    dxf_coordinate(24, &V::snap_spacing, 1),
    dxf_coordinate(15, &V::grid_spacing, 0),
    dxf_coordinate(25, &V::grid_spacing, 1),
    dxf_coordinate(16, &V::view_direction, 0),
    dxf_coordinate(26, &V::view_direction, 1),
    dxf_coordinate(36, &V::view_direction, 2),
    dxf_coordinate(17, &V::view_target, 0),
    dxf_coordinate(27, &V::view_target, 1),
    dxf_coordinate(37, &V::view_target, 2),
    dxf_real(40, &V::view_height),
    dxf_real(41, &V::aspect_ratio),
    dxf_degrees(50, &V::snap_rotation),
    dxf_coordinate(110, &V::ucs_origin, 0),
    dxf_coordinate(120, &V::ucs_origin, 1),
    dxf_coordinate(130, &V::ucs_origin, 2),
    dxf_coordinate(111, &V::ucs_x_axis, 0),
    dxf_coordinate(121, &V::ucs_x_axis, 1),
    dxf_coordinate(131, &V::ucs_x_axis, 2),
    dxf_coordinate(112, &V::ucs_y_axis, 0),
    dxf_coordinate(122, &V::ucs_y_axis, 1),
    dxf_coordinate(132, &V::ucs_y_axis, 2),
    dxf_real(141, &V::brightness),
    dxf_real(142, &V::contrast),
    dxf_real(146, &V::ucs_elevation),
    dxf_bit(60, 1, &V::grid_beyond_limits),
    dxf_bit(60, 2, &V::grid_adaptive),
    dxf_bit(60, 4, &V::grid_subdivide),
    dxf_bit(60, 8, &V::grid_follow_ucs),
    dxf_aci_color(63, &V::ambient_color),
    dxf_true_color(421, &V::ambient_color),
    dxf_switch(65, &V::ucs_per_viewport),
    dxf_bit(70, 16, &V::xref_dependent),
    dxf_bit(70, 32, &V::xref_resolved),
    dxf_bit(70, 64, &V::referenced),
    dxf_bit(71, 1, &V::perspective),
    dxf_bit(71, 2, &V::front_clipping),
    dxf_bit(71, 4, &V::back_clipping),
    dxf_bit(71, 8, &V::ucs_follow),
    dxf_bit(71, 16, &V::front_clip_not_at_eye),
    dxf_switch(73, &V::fast_zoom),
    dxf_bit(74, 1, &V::ucs_icon_on),
    dxf_bit(74, 2, &V::ucs_icon_at_origin),
    dxf_switch(75, &V::snap_on),
    dxf_switch(76, &V::grid_on),
    dxf_switch(77, &V::snap_style),
    dxf_short(78, &V::snap_isopair),
    dxf_short(79, &V::ucs_orthographic_type),
    dxf_flag(292, &V::default_lighting_on),
    dxf_handle(332, &V::background_handle),
    dxf_handle(345, &V::named_ucs_handle),
    dxf_handle(346, &V::base_ucs_handle),
    dxf_handle(348, &V::visual_style_handle),
    dxf_handle(361, &V::sun_handle),
});
// The shared rows and the record's own rows have no code in common, and a new row must keep it so.
// Some codes differ in meaning from the VIEW table: here the twist angle is 51 and 50 is the snap
// rotation, while a VIEW record has its twist angle at 50; 72 is the circle zoom here and a UCS
// switch there.
constexpr auto VPORT_FIELDS = dxf_field_table(dxf_join_rows(dxf_view_rows<V>(), VPORT_OWN_ROWS));

}  // namespace

// Gives the record loop its three steps for VIEW: `make` starts a record with an empty field
// state, `apply` feeds it one pair, and `store` finishes it and moves it into `document.views`.
// `apply` succeeds for every pair, with unknown codes ignored, so a record is lost only when
// reading its pairs fails.
Result<void> dxf_read_table_view(DxfSectionContext& context, Document& document) {
    const auto make = [] {
        ViewInProgress v;
        v.record = ViewRecord{};
        return v;
    };
    const auto apply = [](ViewInProgress& v, DxfPair pair) -> Result<void> {
        ViewRecord& r = v.record;
        // The table goes first and the switch sees only what it declines. A row for 2 or 281 in
        // `VIEW_FIELDS` would therefore bypass the rules below.
        if (v.fields.take(r, pair)) return {};
        switch (pair.code) {
            case 2:
                r.name = std::move(pair.text);
                break;
            case 281:
                if (const auto m = pair.number.as_i16()) {
                    // The range is tested on the 16-bit value before it is narrowed: 4 stays 4,
                    // while 7 and -1 become 0. Narrowing first would let 257 through as 1. A value
                    // that gives no 16-bit number leaves the mode as it was.
                    r.render_mode = static_cast<std::uint8_t>(*m >= 1 && *m <= 6 ? *m : 0);
                }
                break;
            default:
                break;
        }
        return {};
    };
    const auto store = [&](ViewInProgress v) {
        // Must come before the move below: it writes what the field state still holds into the
        // record, and afterwards the record belongs to the table.
        v.fields.store(v.record);
        document.views.insert_or_replace(std::move(v.record));
    };
    return dxf_read_record_loop(context, document, "VIEW", make, apply, store, dxf_drop_pair);
}

// Works as the VIEW reader does, with the name as the one code outside the field table. The table
// is not emptied here; `read_table` has done that before the call.
Result<void> dxf_read_table_ucs(DxfSectionContext& context, Document& document) {
    const auto make = [] {
        UcsInProgress u;
        u.record = UcsRecord{};
        return u;
    };
    const auto apply = [](UcsInProgress& u, DxfPair pair) -> Result<void> {
        UcsRecord& r = u.record;
        if (u.fields.take(r, pair)) return {};
        if (pair.code == 2) r.name = std::move(pair.text);
        return {};
    };
    const auto store = [&](UcsInProgress u) {
        // As for a view, the field state is written out while the record is still here to take it.
        u.fields.store(u.record);
        document.ucs.insert_or_replace(std::move(u.record));
    };
    return dxf_read_record_loop(context, document, "UCS", make, apply, store, dxf_drop_pair);
}

// Reads VPORT records without a separate field state: its point rows each address one axis, so a
// pair can go straight into the record. Records are stored through `insert_viewport_record` with
// an index that lasts for the whole table, not through `insert_or_replace` as views and UCSs are.
Result<void> dxf_read_table_vport(DxfSectionContext& context, Document& document) {
    // The records and the index below have to start empty together, since the index serves only
    // the records inserted during this call.
    document.viewports.clear();
    // Declared outside the callbacks so that every `store` passes the same index; one made per
    // record would know nothing of the records before it.
    NameKeyIndex next_suffix;
    const auto make = [] {
        ViewportRecord r;
        return r;
    };
    const auto apply = [](ViewportRecord& r, DxfPair pair) -> Result<void> {
        // Coordinates are independent of each other and of their order: 16, 26 and 36 set axes 0,
        // 1 and 2 of `view_direction`. If 36 is absent, axis 2 keeps the value the new record
        // started with.
        if (dxf_take_fields<VPORT_FIELDS>(r, pair)) return {};
        if (pair.code == 2) r.name = std::move(pair.text);
        if (pair.code == 281) {
            // The rule of the VIEW reader: 1 to 6 are kept, another readable number gives 0, and
            // an unreadable one changes nothing.
            if (const auto m = pair.number.as_i16()) r.render_mode = (*m >= 1 && *m <= 6) ? *m : 0;
        }
        return {};
    };
    const auto store = [&](ViewportRecord r) {
        // No row or code above fills these two members, so they are set here and every record from
        // this reader has the same values.
        r.dwg_extra_value = 0;
        r.dwg_extra_flag = false;
        insert_viewport_record(document.viewports, std::move(r), next_suffix);
    };
    return dxf_read_record_loop(context, document, "VPORT", make, apply, store, dxf_drop_pair);
}

}  // namespace cad
