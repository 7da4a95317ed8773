#include "core/dwg/object_reader/tables/view_records.h"

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

constexpr DwgVersionRange ALL = DWG_EVERY_VERSION;
constexpr DwgVersionRange AC15 = dwg_from(DwgVersion::AC1015);
constexpr DwgVersionRange AC21 = dwg_from(DwgVersion::AC1021);

using V = DecodedVport;
constexpr DwgField<V> VPORT_ROWS[] = {
    {DwgCode::BD, ALL, &V::view_height, 40},
    {DwgCode::BD, ALL, &V::aspect_ratio, 41},
    {DwgCode::RD2, ALL, &V::view_center, 12},
    {DwgCode::BD3, ALL, &V::view_target, 17},
    {DwgCode::BD3, ALL, &V::view_direction, 16},
    {DwgCode::BD, ALL, &V::twist_angle, 51},
    {DwgCode::BD, ALL, &V::lens_length, 42},
    {DwgCode::BD, ALL, &V::front_clip, 43},
    {DwgCode::BD, ALL, &V::back_clip, 44},
    {DwgCode::B, ALL, &V::view_mode_1, 71},
    {DwgCode::B, ALL, &V::view_mode_2, 71},
    {DwgCode::B, ALL, &V::view_mode_3, 71},
    {DwgCode::B, ALL, &V::view_mode_4, 71},
    {DwgCode::RC, AC15, &V::render_mode, 281},
    {DwgCode::B, AC21, &V::use_default_lights, 292},
    {DwgCode::RC, AC21, &V::default_lighting_type, 282},
    {DwgCode::BD, AC21, &V::brightness, 141},
    {DwgCode::BD, AC21, &V::contrast, 142},
    {DwgCode::CMC, AC21, &V::ambient_color, 63},
    {DwgCode::RD2, ALL, &V::lower_left, 10},
    {DwgCode::RD2, ALL, &V::upper_right, 11},
    {DwgCode::B, ALL, &V::ucs_follow, 71},
    {DwgCode::BS, ALL, &V::circle_zoom, 72},
    {DwgCode::B, ALL, &V::fast_zoom, 73},
    {DwgCode::B, ALL, &V::ucs_icon_1, 74},
    {DwgCode::B, ALL, &V::ucs_icon_2, 74},
    {DwgCode::B, ALL, &V::grid_on, 76},
    {DwgCode::RD2, ALL, &V::grid_spacing, 15},
    {DwgCode::B, ALL, &V::snap_on, 75},
    {DwgCode::B, ALL, &V::snap_style, 77},
    {DwgCode::BS, ALL, &V::snap_isopair, 78},
    {DwgCode::BD, ALL, &V::snap_rotation, 50},
    {DwgCode::RD2, ALL, &V::snap_base, 13},
    {DwgCode::RD2, ALL, &V::snap_spacing, 14},
    {DwgCode::B, AC15, &V::spare},
    {DwgCode::B, AC15, &V::ucs_per_viewport, 71},
    {DwgCode::BD3, AC15, &V::ucs_origin, 110},
    {DwgCode::BD3, AC15, &V::ucs_x_axis, 111},
    {DwgCode::BD3, AC15, &V::ucs_y_axis, 112},
    {DwgCode::BD, AC15, &V::ucs_elevation, 146},
    {DwgCode::BS, AC15, &V::ucs_orthographic_type, 79},
    {DwgCode::BS, AC21, &V::grid_flags, 60},
    {DwgCode::BS, AC21, &V::grid_major, 61},
    {DwgCode::H, ALL, &V::xref_block},
    {DwgCode::H, AC21, &V::background, 332},
    {DwgCode::H, AC21, &V::visual_style, 348},
    {DwgCode::H, AC21, &V::sun, 361},
    {DwgCode::H, AC15, &V::named_ucs, 345},
    {DwgCode::H, AC15, &V::base_ucs, 346},
};
static_assert(dwg_fields_valid(VPORT_ROWS));

using W = DecodedView;
// Up to the render mode.
constexpr DwgField<W> VIEW_HEAD_ROWS[] = {
    {DwgCode::BD, ALL, &W::view_height, 40},  {DwgCode::BD, ALL, &W::view_width, 41},
    {DwgCode::RD2, ALL, &W::view_center, 10}, {DwgCode::BD3, ALL, &W::target, 12},
    {DwgCode::BD3, ALL, &W::direction, 11},   {DwgCode::BD, ALL, &W::twist_angle, 50},
    {DwgCode::BD, ALL, &W::lens_length, 42},  {DwgCode::BD, ALL, &W::front_clip, 43},
    {DwgCode::BD, ALL, &W::back_clip, 44},    {DwgCode::B, ALL, &W::view_mode_1, 71},
    {DwgCode::B, ALL, &W::view_mode_2, 71},   {DwgCode::B, ALL, &W::view_mode_3, 71},
    {DwgCode::B, ALL, &W::view_mode_4, 71},
};
static_assert(dwg_fields_valid(VIEW_HEAD_ROWS));

// After the render mode, up to the associated-UCS bit.
constexpr DwgField<W> VIEW_LIGHT_ROWS[] = {
    {DwgCode::B, AC21, &W::use_default_lights, 292}, {DwgCode::RC, AC21, &W::default_lighting_type, 282},
    {DwgCode::BD, AC21, &W::brightness, 141},        {DwgCode::BD, AC21, &W::contrast, 142},
    {DwgCode::CMC, AC21, &W::ambient_color, 63},     {DwgCode::B, ALL, &W::paper_space, 70},
    {DwgCode::B, AC15, &W::associated_ucs, 72},
};
static_assert(dwg_fields_valid(VIEW_LIGHT_ROWS));

// Only when the view has an associated UCS.
constexpr DwgField<W> VIEW_UCS_ROWS[] = {
    {DwgCode::BD3, AC15, &W::ucs_origin, 110},           {DwgCode::BD3, AC15, &W::ucs_x_axis, 111},
    {DwgCode::BD3, AC15, &W::ucs_y_axis, 112},           {DwgCode::BD, AC15, &W::ucs_elevation, 146},
    {DwgCode::BS, AC15, &W::orthographic_view_type, 79},
};
static_assert(dwg_fields_valid(VIEW_UCS_ROWS));

constexpr DwgField<W> VIEW_HANDLE_ROWS[] = {
    {DwgCode::B, AC21, &W::camera_plottable, 73},
    {DwgCode::H, ALL, &W::xref_block},
    {DwgCode::H, AC21, &W::background, 332},
    {DwgCode::H, AC21, &W::visual_style, 348},
    {DwgCode::H, AC21, &W::sun, 361},
};
static_assert(dwg_fields_valid(VIEW_HANDLE_ROWS));

constexpr DwgField<W> VIEW_UCS_HANDLE_ROWS[] = {
    {DwgCode::H, AC15, &W::base_ucs, 346},
    {DwgCode::H, AC15, &W::named_ucs, 345},
};
static_assert(dwg_fields_valid(VIEW_UCS_HANDLE_ROWS));

constexpr DwgField<W> VIEW_TAIL_ROWS[] = {
    {DwgCode::H, AC21, &W::live_section, 334},
};
static_assert(dwg_fields_valid(VIEW_TAIL_ROWS));

using U = DecodedUcs;
constexpr DwgField<U> UCS_ROWS[] = {
    {DwgCode::BD3, ALL, &U::origin, 10},
    {DwgCode::BD3, ALL, &U::x_axis, 11},
    {DwgCode::BD3, ALL, &U::y_axis, 12},
};
static_assert(dwg_fields_valid(UCS_ROWS));

}  // namespace

Result<DecodedVport> decode_vport(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedVport r;
    r.name = dwg_read_set_text(set);
    r.flags = read_table_entry_flags(set, family);
    dwg_read_fields(set, VPORT_ROWS, r);
    r.ac15_data = family >= DwgFormatFamily::R2000;
    return r;
}

Result<DecodedView> decode_view(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedView r;
    r.name = dwg_read_set_text(set);
    r.flags = read_table_entry_flags(set, family);
    dwg_read_fields(set, VIEW_HEAD_ROWS, r);
    if (family >= DwgFormatFamily::R2000) r.render_mode = dwg_read_raw_char(set.main);
    dwg_read_fields(set, VIEW_LIGHT_ROWS, r);
    // The UCS block comes before the camera-plottable bit.
    if (r.associated_ucs) dwg_read_fields(set, VIEW_UCS_ROWS, r);
    dwg_read_fields(set, VIEW_HANDLE_ROWS, r);
    if (r.associated_ucs) dwg_read_fields(set, VIEW_UCS_HANDLE_ROWS, r);
    dwg_read_fields(set, VIEW_TAIL_ROWS, r);
    return r;
}

Result<DecodedUcs> decode_ucs(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedUcs r;
    r.name = dwg_read_set_text(set);
    r.flags = read_table_entry_flags(set, family);
    dwg_read_fields(set, UCS_ROWS, r);
    const bool ac15 = family >= DwgFormatFamily::R2000;
    if (ac15) {
        r.elevation = dwg_read_bit_double(set.main);
        r.orthographic_view_type = dwg_read_bit_short(set.main);
        r.orthographic_type = dwg_read_bit_short(set.main);
    }
    r.xref_block = read_handle_reference(set);
    if (ac15) {
        r.base_ucs = read_handle_reference(set);
        r.named_ucs = read_handle_reference(set);
    }
    return r;
}

}  // namespace cad
