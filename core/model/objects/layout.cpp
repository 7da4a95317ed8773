/*
 * Splits plot flag words into booleans, narrows standard scale codes to a byte, and builds layouts
 * and page setups with their starting values.
 */
#include "core/model/objects/layout.h"

#include <string>

namespace cad {

std::pair<PlotFlags, bool> layout_flags_from_bits(std::uint16_t bits) {
    const auto bit = [bits](unsigned n) { return ((bits >> n) & 1U) != 0; };
    PlotFlags flags;
    // Keeps bits 8 and 15, which have no boolean: 0x8015 leaves 0x8000 here and sets bits 0, 2 and
    // 4 below.
    flags.raw = static_cast<std::uint32_t>(bits) & 0x8100U;
    flags.plot_viewport_borders = bit(0);
    flags.show_plot_styles = bit(1);
    flags.plot_centered = bit(2);
    flags.plot_hidden = bit(3);
    flags.use_standard_scale = bit(4);
    flags.plot_plot_styles = bit(5);
    flags.scale_lineweights = bit(6);
    flags.print_lineweights = bit(7);
    flags.draw_viewports_first = bit(9);
    flags.model_type = bit(10);
    flags.update_paper = bit(11);
    flags.zoom_to_paper_on_update = bit(12);
    flags.initializing = bit(13);
    flags.previous_plot_init = bit(14);
    return {flags, flags.initializing};
}

std::uint8_t normalize_standard_scale_type(std::uint16_t code) {
    if (code == 0) return 0;
    // The range test must come before the cast: 272 would wrap to 16 and pass as a valid code, but
    // here it gives 1.
    if (code >= 16 && code <= 31) return static_cast<std::uint8_t>(code);
    return 1;
}

Layout default_layout_object(std::string_view name) {
    Layout layout;
    layout.name = std::string(name);
    layout.plot_settings->plot_type = PLOT_TYPE_LAYOUT;
    return layout;
}

PlotSettings default_plot_settings_object(std::string_view page_setup_name) {
    PlotSettings settings;
    // `PlotSettings` has no name field of its own, unlike `Layout`, so the name goes into the
    // shared part.
    settings.plot_settings->page_setup_name = std::string(page_setup_name);
    settings.plot_settings->plot_type = 4;
    settings.plot_settings->shade_plot_resolution_level = 2;
    return settings;
}

}  // namespace cad
