// The plot settings of a drawing's layout, as the flat interface hands them out.

#include "core/preview/plot_settings.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/model/objects/layout.h"
#include "core/platform/utf8.h"

namespace cad {
namespace {

// Writes `text` as NUL-ended UTF-16 into a field of N units, cut at a whole character.
template <std::size_t N>
void copy_name(std::string_view text, std::uint16_t (&field)[N]) {
    // `used` counts the UTF-16 units written and `pos` the place reached in the UTF-8 text; the
    // two advance at different rates.
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = platform::utf8_next(text, pos);
        const std::size_t need = cp >= 0x10000 ? 2 : 1;
        // Keeps one unit free for the NUL. With N = 4 and two units used, a surrogate pair is left
        // out whole (2 + 2 >= 4), while a one-unit character still fits.
        if (used + need >= N) break;
        if (cp >= 0x10000) {
            // The offset's upper ten bits go to the first unit and its lower ten to the second:
            // U+1F600 gives 0xF600, then 0xD83D and 0xDE00.
            const char32_t v = cp - 0x10000;
            field[used++] = static_cast<std::uint16_t>(0xD800 + (v >> 10));
            field[used++] = static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF));
        } else {
            field[used++] = static_cast<std::uint16_t>(cp);
        }
    }
    field[used] = 0;
}

}  // namespace

bool plot_settings_of(const Document& document, const DrawingLayout& layout, PreviewPlotSettings& out) {
    // Reset before the first check, so a false return leaves default settings and not the caller's
    // old values.
    out = PreviewPlotSettings{};
    if (layout.layout_handle == 0) return false;
    const DocObject* object = document.objects.find(layout.layout_handle);
    // The handle may lead to nothing or to an object of another type; both end as a null record.
    const auto* record = object != nullptr ? std::get_if<Layout>(object) : nullptr;
    if (record == nullptr) return false;
    const PlotSettingsPart& plot = *record->plot_settings;
    const LayoutSettings& settings = *record->settings;
    out.paper_width = plot.paper_width;
    out.paper_height = plot.paper_height;
    out.margin_left = plot.margin_left;
    out.margin_bottom = plot.margin_bottom;
    out.margin_right = plot.margin_right;
    out.margin_top = plot.margin_top;
    out.origin_x = plot.plot_origin.x;
    out.origin_y = plot.plot_origin.y;
    out.window_min_x = plot.plot_window_lower_left.x;
    out.window_min_y = plot.plot_window_lower_left.y;
    out.window_max_x = plot.plot_window_upper_right.x;
    out.window_max_y = plot.plot_window_upper_right.y;
    out.limits_min_x = settings.limits_min.x;
    out.limits_min_y = settings.limits_min.y;
    out.limits_max_x = settings.limits_max.x;
    out.limits_max_y = settings.limits_max.y;
    // The scale goes out as its two terms, undivided, so a zero term is passed on and the reader
    // must check before dividing.
    out.scale_numerator = plot.real_world_units;
    out.scale_denominator = plot.drawing_units;
    out.rotation = plot.rotation;
    out.plot_type = plot.plot_type;
    out.paper_units = plot.paper_units;
    const PlotFlags& flags = plot.plot_flags;
    if (flags.plot_centered) out.flags |= PREVIEW_PLOT_CENTERED;
    if (flags.print_lineweights) out.flags |= PREVIEW_PLOT_LINEWEIGHTS;
    if (flags.plot_plot_styles) out.flags |= PREVIEW_PLOT_STYLES;
    // Needs both the standard scale in use and type 0; a leftover type 0 under a custom scale does
    // not set the bit.
    if (flags.use_standard_scale && plot.standard_scale_type == 0) out.flags |= PREVIEW_PLOT_SCALED_TO_FIT;
    if (flags.scale_lineweights) out.flags |= PREVIEW_PLOT_SCALE_WEIGHTS;
    copy_name(plot.current_style_sheet, out.style_sheet);
    copy_name(plot.paper_size, out.paper_name);
    return true;
}

}  // namespace cad
