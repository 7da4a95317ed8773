/*
 * Reads page setups and layouts by running tables of fields over a record's streams. Each table
 * row gives the bit code to read, the versions that store the field, the member that receives it
 * and its DXF group number. A layout record begins with a whole page setup, so decode_layout calls
 * decode_plot_settings first and then reads its own fields, four handles and the viewports. The
 * reads share the positions held in the stream set, so the order of rows and calls must match the
 * stored order.
 */
#include "core/dwg/object_reader/objects/layout.h"

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// Rows stand in stored order, not in order of group number: moving or dropping one shifts the
// fields read after it. The plot view is text up to R2000 and a handle from R2004 on, so two rows
// carry group 6 and their version ranges do not overlap. A member whose row does not apply keeps
// its default.
constexpr DwgField<DecodedPlotSettings> PLOT_SETTINGS_ROWS[] = {
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedPlotSettings::page_setup_name, 1},
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedPlotSettings::printer_name, 2},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPlotSettings::plot_layout_flags, 70},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::left_margin, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::bottom_margin, 41},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::right_margin, 42},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::top_margin, 43},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::paper_width, 44},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::paper_height, 45},
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedPlotSettings::paper_size_name, 4},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::plot_origin_x, 46},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::plot_origin_y, 47},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPlotSettings::paper_units, 72},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPlotSettings::plot_rotation, 73},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPlotSettings::plot_type, 74},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::window_min_x, 48},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::window_min_y, 49},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::window_max_x, 140},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::window_max_y, 141},
    {DwgCode::T, DWG_UNTIL_R2000, &DecodedPlotSettings::plot_view_name, 6},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::real_world_units, 142},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::drawing_units, 143},
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedPlotSettings::style_sheet_name, 7},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPlotSettings::scale_type, 75},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::scale_factor, 147},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::image_origin_x, 148},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPlotSettings::image_origin_y, 149},
    {DwgCode::BS, DWG_R2004_ON, &DecodedPlotSettings::shade_plot_mode, 76},
    {DwgCode::BS, DWG_R2004_ON, &DecodedPlotSettings::shade_plot_resolution, 77},
    {DwgCode::BS, DWG_R2004_ON, &DecodedPlotSettings::shade_plot_custom_dpi, 78},
    {DwgCode::H, DWG_R2004_ON, &DecodedPlotSettings::plot_view, 6},
    {DwgCode::H, DWG_R2007_ON, &DecodedPlotSettings::visual_style, 333},
};
static_assert(dwg_fields_valid(PLOT_SETTINGS_ROWS));

// Groups 70 and 76 occur in the page setup table too, with other members behind them, which is one
// reason to keep the tables apart. The limits are raw doubles of fixed size while the other reals
// are bit doubles, so the two codes cannot be exchanged.
constexpr DwgField<DecodedLayout> LAYOUT_ROWS[] = {
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedLayout::name, 1},
    {DwgCode::BL, DWG_EVERY_VERSION, &DecodedLayout::tab_order, 71},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedLayout::flags, 70},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedLayout::ucs_origin, 13},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedLayout::limits_min, 10},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedLayout::limits_max, 11},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedLayout::insertion_base, 12},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedLayout::ucs_x_axis, 16},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedLayout::ucs_y_axis, 17},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedLayout::elevation, 146},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedLayout::orthographic_view_type, 76},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedLayout::extents_min, 14},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedLayout::extents_max, 15},
};
static_assert(dwg_fields_valid(LAYOUT_ROWS));

// Separate from LAYOUT_ROWS because the viewport count has to be read between the two tables.
constexpr DwgField<DecodedLayout> LAYOUT_HANDLE_ROWS[] = {
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedLayout::paper_space_block, 330},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedLayout::last_active_viewport, 331},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedLayout::base_ucs, 346},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedLayout::named_ucs, 345},
};
static_assert(dwg_fields_valid(LAYOUT_HANDLE_ROWS));

}  // namespace

Result<DecodedPlotSettings> decode_plot_settings(DwgStreamSet& set, DwgFormatFamily) {
    DecodedPlotSettings r;
    dwg_read_fields(set, PLOT_SETTINGS_ROWS, r);
    return r;
}

Result<DecodedLayout> decode_layout(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedLayout r;
    Result<DecodedPlotSettings> plot = decode_plot_settings(set, family);
    // Stops here on failure, since the layout's own fields can only be found once the page setup
    // has been read to its end.
    if (!plot) return std::move(plot).error();
    r.plot_settings = std::move(*plot);
    dwg_read_fields(set, LAYOUT_ROWS, r);
    // The viewport count comes before the four handles; the viewports follow them.
    std::int32_t count = 0;
    // Families before R2004 get no count from the record, so it stays 0 and the viewport list ends
    // up empty.
    if (family >= DwgFormatFamily::R2004) count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    dwg_read_fields(set, LAYOUT_HANDLE_ROWS, r);
    // The reported count is held only to the fixed maximum: the unlimited bit budget and zero item
    // size take the stream length out of the check.
    r.viewport_count = dwg_bounded_count(count, DWG_MAX_LAYOUT_VIEWPORTS, UINT64_MAX, 0);
    // The number to read is also held to what the handle data can contain. It is worked out after
    // the four handles are read, so their bits no longer count as room for viewports.
    const std::uint32_t n =
        dwg_bounded_count(count, DWG_MAX_LAYOUT_VIEWPORTS, dwg_handle_bits_left(set), DWG_MIN_BITS_H);
    r.viewports.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        r.viewports.push_back(read_handle_reference(set));
    return r;
}

}  // namespace cad
