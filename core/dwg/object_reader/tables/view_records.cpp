/*
 * Reads viewport, view and UCS table records into their structs, mainly through row tables that
 * name a field's stored type, the versions that have it and the member it fills. Each decoder
 * takes the name and table-entry flags first, then the remaining fields in stored order. One table
 * is enough for a viewport. A view is split over several tables, because its render mode is an
 * optional read directly and its UCS parts depend on a bit met on the way. A UCS record uses a
 * table for the fields common to all versions and direct reads for the rest.
 */
#include "core/dwg/object_reader/tables/view_records.h"

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// Rows must stay in stored order, with the fields of later versions in between: the R2007 lighting
// rows sit between the render mode and the lower-left corner. Group 71 appears on six rows, the
// four view-mode bits, ucs_follow and ucs_per_viewport, so a group code does not identify a row;
// the member does.
constexpr DwgField<DecodedVport> VPORT_ROWS[] = {
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedVport::view_height, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedVport::aspect_ratio, 41},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedVport::view_center, 12},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedVport::view_target, 17},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedVport::view_direction, 16},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedVport::twist_angle, 51},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedVport::lens_length, 42},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedVport::front_clip, 43},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedVport::back_clip, 44},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::view_mode_1, 71},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::view_mode_2, 71},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::view_mode_3, 71},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::view_mode_4, 71},
    {DwgCode::RC, DWG_R2000_ON, &DecodedVport::render_mode, 281},
    {DwgCode::B, DWG_R2007_ON, &DecodedVport::use_default_lights, 292},
    {DwgCode::RC, DWG_R2007_ON, &DecodedVport::default_lighting_type, 282},
    {DwgCode::BD, DWG_R2007_ON, &DecodedVport::brightness, 141},
    {DwgCode::BD, DWG_R2007_ON, &DecodedVport::contrast, 142},
    {DwgCode::CMC, DWG_R2007_ON, &DecodedVport::ambient_color, 63},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedVport::lower_left, 10},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedVport::upper_right, 11},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::ucs_follow, 71},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedVport::circle_zoom, 72},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::fast_zoom, 73},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::ucs_icon_1, 74},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::ucs_icon_2, 74},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::grid_on, 76},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedVport::grid_spacing, 15},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::snap_on, 75},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedVport::snap_style, 77},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedVport::snap_isopair, 78},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedVport::snap_rotation, 50},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedVport::snap_base, 13},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedVport::snap_spacing, 14},
    {DwgCode::B, DWG_R2000_ON, &DecodedVport::spare},
    {DwgCode::B, DWG_R2000_ON, &DecodedVport::ucs_per_viewport, 71},
    {DwgCode::BD3, DWG_R2000_ON, &DecodedVport::ucs_origin, 110},
    {DwgCode::BD3, DWG_R2000_ON, &DecodedVport::ucs_x_axis, 111},
    {DwgCode::BD3, DWG_R2000_ON, &DecodedVport::ucs_y_axis, 112},
    {DwgCode::BD, DWG_R2000_ON, &DecodedVport::ucs_elevation, 146},
    {DwgCode::BS, DWG_R2000_ON, &DecodedVport::ucs_orthographic_type, 79},
    {DwgCode::BS, DWG_R2007_ON, &DecodedVport::grid_flags, 60},
    {DwgCode::BS, DWG_R2007_ON, &DecodedVport::grid_major, 61},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedVport::xref_block},
    {DwgCode::H, DWG_R2007_ON, &DecodedVport::background, 332},
    {DwgCode::H, DWG_R2007_ON, &DecodedVport::visual_style, 348},
    {DwgCode::H, DWG_R2007_ON, &DecodedVport::sun, 361},
    {DwgCode::H, DWG_R2000_ON, &DecodedVport::named_ucs, 345},
    {DwgCode::H, DWG_R2000_ON, &DecodedVport::base_ucs, 346},
};
// Like the tables below, this one is checked at compile time, so a bad row cannot reach a build.
static_assert(dwg_fields_valid(VPORT_ROWS));

// Up to the render mode.
constexpr DwgField<DecodedView> VIEW_HEAD_ROWS[] = {
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedView::view_height, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedView::view_width, 41},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedView::view_center, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedView::target, 12},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedView::direction, 11},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedView::twist_angle, 50},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedView::lens_length, 42},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedView::front_clip, 43},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedView::back_clip, 44},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedView::view_mode_1, 71},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedView::view_mode_2, 71},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedView::view_mode_3, 71},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedView::view_mode_4, 71},
};
static_assert(dwg_fields_valid(VIEW_HEAD_ROWS));

// After the render mode, up to the associated-UCS bit.
constexpr DwgField<DecodedView> VIEW_LIGHT_ROWS[] = {
    {DwgCode::B, DWG_R2007_ON, &DecodedView::use_default_lights, 292},
    {DwgCode::RC, DWG_R2007_ON, &DecodedView::default_lighting_type, 282},
    {DwgCode::BD, DWG_R2007_ON, &DecodedView::brightness, 141},
    {DwgCode::BD, DWG_R2007_ON, &DecodedView::contrast, 142},
    {DwgCode::CMC, DWG_R2007_ON, &DecodedView::ambient_color, 63},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedView::paper_space, 70},
    {DwgCode::B, DWG_R2000_ON, &DecodedView::associated_ucs, 72},
};
static_assert(dwg_fields_valid(VIEW_LIGHT_ROWS));

// Only when the view has an associated UCS.
constexpr DwgField<DecodedView> VIEW_UCS_ROWS[] = {
    {DwgCode::BD3, DWG_R2000_ON, &DecodedView::ucs_origin, 110},
    {DwgCode::BD3, DWG_R2000_ON, &DecodedView::ucs_x_axis, 111},
    {DwgCode::BD3, DWG_R2000_ON, &DecodedView::ucs_y_axis, 112},
    {DwgCode::BD, DWG_R2000_ON, &DecodedView::ucs_elevation, 146},
    {DwgCode::BS, DWG_R2000_ON, &DecodedView::orthographic_view_type, 79},
};
static_assert(dwg_fields_valid(VIEW_UCS_ROWS));

// Read for views with and without an associated UCS. The xref-block handle is the one row here
// that applies before R2007.
constexpr DwgField<DecodedView> VIEW_HANDLE_ROWS[] = {
    {DwgCode::B, DWG_R2007_ON, &DecodedView::camera_plottable, 73},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedView::xref_block},
    {DwgCode::H, DWG_R2007_ON, &DecodedView::background, 332},
    {DwgCode::H, DWG_R2007_ON, &DecodedView::visual_style, 348},
    {DwgCode::H, DWG_R2007_ON, &DecodedView::sun, 361},
};
static_assert(dwg_fields_valid(VIEW_HANDLE_ROWS));

// The base UCS comes before the named UCS here, the reverse of the viewport rows. Both are plain
// handles, so swapping them would raise no error and just exchange the two references.
constexpr DwgField<DecodedView> VIEW_UCS_HANDLE_ROWS[] = {
    {DwgCode::H, DWG_R2000_ON, &DecodedView::base_ucs, 346},
    {DwgCode::H, DWG_R2000_ON, &DecodedView::named_ucs, 345},
};
static_assert(dwg_fields_valid(VIEW_UCS_HANDLE_ROWS));

// A table of its own because this handle follows the conditional UCS handles. As a last row of
// VIEW_HANDLE_ROWS it would be read before them and take the base UCS's handle.
constexpr DwgField<DecodedView> VIEW_TAIL_ROWS[] = {
    {DwgCode::H, DWG_R2007_ON, &DecodedView::live_section, 334},
};
static_assert(dwg_fields_valid(VIEW_TAIL_ROWS));

// Holds what every version stores. The later UCS values are optionals, which decode_ucs fills by
// direct reads so that they stay empty in older files.
constexpr DwgField<DecodedUcs> UCS_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedUcs::origin, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedUcs::x_axis, 11},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedUcs::y_axis, 12},
};
static_assert(dwg_fields_valid(UCS_ROWS));

}  // namespace

Result<DecodedVport> decode_vport(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedVport r;
    r.name = dwg_read_set_text(set);
    // All the table-entry flags are kept here, while the layer and style decoders keep just the
    // xref-dependent one.
    r.flags = read_table_entry_flags(set, family);
    dwg_read_fields(set, VPORT_ROWS, r);
    // Tells the caller whether the R2000 fields came from the file or are the struct's defaults: a
    // render mode of 0 with this flag false was not stored.
    r.ac15_data = family >= DwgFormatFamily::R2000;
    return r;
}

// The order of the steps is the record's layout: head rows, render mode, lighting rows, UCS
// values, common handles, UCS handles, live section. The struct is also working state, since
// associated_ucs is filled by one step and steers two later ones.
Result<DecodedView> decode_view(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedView r;
    r.name = dwg_read_set_text(set);
    r.flags = read_table_entry_flags(set, family);
    dwg_read_fields(set, VIEW_HEAD_ROWS, r);
    // Read between two tables because the member is an optional: it stays empty before R2000,
    // which a caller can tell from a stored mode of 0.
    if (family >= DwgFormatFamily::R2000) r.render_mode = dwg_read_raw_char(set.main);
    // The last row of this table fills associated_ucs, so it has to run before the test below.
    // Before R2000 that row does not apply, the bit keeps its default of false and both UCS tables
    // are skipped.
    dwg_read_fields(set, VIEW_LIGHT_ROWS, r);
    // The UCS block comes before the camera-plottable bit.
    if (r.associated_ucs) dwg_read_fields(set, VIEW_UCS_ROWS, r);
    dwg_read_fields(set, VIEW_HANDLE_ROWS, r);
    // The same bit governs the UCS values and the UCS handles. Testing it in one place and not the
    // other would leave the live-section read on the wrong handle.
    if (r.associated_ucs) dwg_read_fields(set, VIEW_UCS_HANDLE_ROWS, r);
    dwg_read_fields(set, VIEW_TAIL_ROWS, r);
    return r;
}

Result<DecodedUcs> decode_ucs(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedUcs r;
    r.name = dwg_read_set_text(set);
    r.flags = read_table_entry_flags(set, family);
    dwg_read_fields(set, UCS_ROWS, r);
    // One test serves both halves of the later fields, the values before the xref-block handle and
    // the handles after it.
    const bool ac15 = family >= DwgFormatFamily::R2000;
    if (ac15) {
        r.elevation = dwg_read_bit_double(set.main);
        // The two types are both bit shorts, so exchanging these lines would still decode and
        // silently swap their meaning.
        r.orthographic_view_type = dwg_read_bit_short(set.main);
        r.orthographic_type = dwg_read_bit_short(set.main);
    }
    // Stored in every version, and ahead of the two UCS handles, so it stands between the two
    // conditional blocks.
    r.xref_block = read_handle_reference(set);
    // In older files these two stay 0, the same value as a null handle; an empty elevation shows
    // that they were not stored.
    if (ac15) {
        r.base_ucs = read_handle_reference(set);
        r.named_ucs = read_handle_reference(set);
    }
    return r;
}

}  // namespace cad
