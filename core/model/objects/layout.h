#pragma once
// Layouts and page setups: the plot-settings part they share, and its flag word.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

// The plot flag word: the raw bits 8 and 15 and one boolean for each of bits 0..7 and 9..14.
struct PlotFlags {
    std::uint32_t raw = 0;                 // input & 0x8100
    bool plot_viewport_borders = false;    // bit 0
    bool show_plot_styles = false;         // bit 1
    bool plot_centered = false;            // bit 2
    bool plot_hidden = false;              // bit 3
    bool use_standard_scale = false;       // bit 4
    bool plot_plot_styles = false;         // bit 5
    bool scale_lineweights = false;        // bit 6
    bool print_lineweights = false;        // bit 7
    bool draw_viewports_first = false;     // bit 9
    bool model_type = false;               // bit 10
    bool update_paper = false;             // bit 11
    bool zoom_to_paper_on_update = false;  // bit 12
    bool initializing = false;             // bit 13
    bool previous_plot_init = false;       // bit 14

    bool operator==(const PlotFlags&) const = default;
};

// Splits a plot flag word; the second value is the bit-13 boolean.
std::pair<PlotFlags, bool> layout_flags_from_bits(std::uint16_t bits);

// 0 stays 0, 1..15 become 1, 16..31 stay, anything above 31 becomes 1.
std::uint8_t normalize_standard_scale_type(std::uint16_t code);

struct PlotSettingsPart {
    std::string page_setup_name;
    std::string printer_config_name;
    std::string paper_size;
    std::string plot_view_name;
    std::string current_style_sheet;
    double margin_left = 0.0;
    double margin_bottom = 0.0;
    double margin_right = 0.0;
    double margin_top = 0.0;
    double paper_width = 0.0;
    double paper_height = 0.0;
    Point2 plot_origin;
    Point2 plot_window_lower_left;
    Point2 plot_window_upper_right;
    double real_world_units = 1.0;
    double drawing_units = 1.0;
    double scale_factor = 1.0;
    Point2 paper_image_origin;
    PlotFlags plot_flags;
    // The codes are 16-bit: a LAYOUT read from DXF keeps them as read.
    std::int16_t paper_units = 0;
    std::int16_t rotation = 0;
    std::int16_t plot_type = 0;
    std::int16_t standard_scale_type = 0;
    std::int16_t shade_plot_mode = 0;
    std::int16_t shade_plot_resolution_level = 0;
    std::int16_t shade_plot_custom_resolution = 300;
    Handle plot_view_handle = 0;
    Handle visual_style_handle = 0;
    Handle shade_plot_handle = 0;  // DXF 333

    bool operator==(const PlotSettingsPart&) const = default;
};

// The values of a layout beside its plot settings: limits, insertion base, UCS, extents, flags and
// the handles it references.
struct LayoutSettings {
    Point2 limits_min{0.0, 0.0};
    Point2 limits_max{12.0, 9.0};
    Point3 insertion_base;
    Point3 ucs_origin;
    Point3 ucs_x_axis{1.0, 0.0, 0.0};
    Point3 ucs_y_axis{0.0, 1.0, 0.0};
    double elevation = 0.0;
    Point3 extents_min;
    Point3 extents_max;
    std::int16_t layout_flags = 0;
    std::int16_t tab_order = 0;
    std::int16_t ucs_orthographic_type = 0;
    std::vector<Handle> viewport_handles;
    Handle block_record_handle = 0;  // the paper-space block record of the layout
    Handle last_active_viewport_handle = 0;
    Handle base_ucs_handle = 0;
    Handle named_ucs_handle = 0;

    bool operator==(const LayoutSettings&) const = default;
};

// The two parts of a layout live on the heap so that the object record stays small; an empty box
// reads as the default value.
struct Layout {
    ObjectCommon common;
    std::string name;
    ValueBox<PlotSettingsPart> plot_settings;
    ValueBox<LayoutSettings> settings;
    std::optional<std::vector<std::pair<std::int32_t, std::string>>> raw_pairs;

    bool operator==(const Layout&) const = default;
};

struct PlotSettings {
    ObjectCommon common;
    // On the heap; its page_setup_name is the object's name.
    ValueBox<PlotSettingsPart> plot_settings;
};

// Plot type of a layout's plot settings: the layout itself.
inline constexpr std::uint8_t PLOT_TYPE_LAYOUT = 5;

Layout default_layout_object(std::string_view name);
PlotSettings default_plot_settings_object(std::string_view page_setup_name);

}  // namespace cad
