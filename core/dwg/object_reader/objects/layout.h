/*
 * Holds the values of a page setup or layout as they come from the record: other objects appear as
 * handles and coded settings as plain integers. A DecodedLayout contains its page setup by value,
 * and decode_layout fills both in one run over the stream set.
 */
#pragma once
// Decoders of PLOTSETTINGS and LAYOUT objects: the page setup they share, then the layout's own
// fields.

#include <cstdint>
#include <string>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// Limits both the reported count and the handles read, so a damaged count cannot ask for an
// enormous list.
inline constexpr std::uint32_t DWG_MAX_LAYOUT_VIEWPORTS = 100000;

struct DecodedPlotSettings {
    std::string page_setup_name;
    std::string printer_name;
    std::string paper_size_name;
    std::string plot_view_name;  // AC1012 to AC1015 only
    std::string style_sheet_name;
    std::uint16_t plot_layout_flags = 0;
    std::uint16_t paper_units = 0;
    std::uint16_t plot_rotation = 0;
    std::uint16_t plot_type = 0;
    std::uint16_t scale_type = 0;
    // The three shade plot fields are stored from R2004 on and stay 0 for older drawings.
    std::uint16_t shade_plot_mode = 0;
    std::uint16_t shade_plot_resolution = 0;
    std::uint16_t shade_plot_custom_dpi = 0;
    double left_margin = 0.0;
    double bottom_margin = 0.0;
    double right_margin = 0.0;
    double top_margin = 0.0;
    double paper_width = 0.0;
    double paper_height = 0.0;
    double plot_origin_x = 0.0;
    double plot_origin_y = 0.0;
    double window_min_x = 0.0;
    double window_min_y = 0.0;
    double window_max_x = 0.0;
    double window_max_y = 0.0;
    double real_world_units = 0.0;
    double drawing_units = 0.0;
    double scale_factor = 0.0;
    double image_origin_x = 0.0;
    double image_origin_y = 0.0;
    // Filled from R2004 on, where it replaces plot_view_name; 0 before that.
    Handle plot_view = 0;
    Handle visual_style = 0;
};

struct DecodedLayout {
    DecodedPlotSettings plot_settings;
    std::string name;
    std::int32_t tab_order = 0;
    // The layout's own flags, distinct from plot_settings.plot_layout_flags although both use
    // group 70.
    std::uint16_t flags = 0;
    Point3 ucs_origin;
    Point2 limits_min;
    Point2 limits_max;
    Point3 insertion_base;
    Vector3 ucs_x_axis;
    Vector3 ucs_y_axis;
    double elevation = 0.0;
    std::uint16_t orthographic_view_type = 0;
    Point3 extents_min;
    Point3 extents_max;
    Handle paper_space_block = 0;
    Handle last_active_viewport = 0;
    Handle base_ucs = 0;
    Handle named_ucs = 0;
    // Can be larger than viewports.size(), because the list is also limited by the handle data
    // left. Use the list's own size to walk it.
    std::uint32_t viewport_count = 0;
    std::vector<Handle> viewports;
};

Result<DecodedPlotSettings> decode_plot_settings(DwgStreamSet& set, DwgFormatFamily family);
Result<DecodedLayout> decode_layout(DwgStreamSet& set, DwgFormatFamily family);

}  // namespace cad
