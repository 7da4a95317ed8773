#pragma once
// The page of a plot: the paper, its printable area and where the drawing lies on it, from a
// layout's plot settings, or fitted to a page the caller gives.

#include <optional>
#include <string>
#include <string_view>

#include "core/plot/plot.h"

namespace cad::plot {

// The default page of model space and the fallback of a layout: A3, 10 mm margins.
inline constexpr double A3_LONG_MM = 420.0;
inline constexpr double A3_SHORT_MM = 297.0;
inline constexpr double DEFAULT_MARGIN_MM = 10.0;
// The largest paper side taken from plot settings or a command line, in millimetres.
inline constexpr double PAPER_LIMIT_MM = 20000.0;
// How far, in millimetres, a plot at its own scale may pass the printable area before it is fitted.
inline constexpr double OVERFLOW_TOLERANCE_MM = 1.0;

struct PaperSize {
    double width = 0.0;
    double height = 0.0;
};

// "A4" .. "A0" (either case; portrait), or "WxH" in millimetres; none for anything else.
std::optional<PaperSize> paper_by_name(std::string_view name);

struct DrawingBox {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
};

// What a page is laid out from.
struct PageInput {
    // The layout's plot settings; none for model space, for pictures and for a layout without them.
    std::optional<PreviewPlotSettings> settings;
    bool model_space = true;
    DrawingBox extents;  // what the snapshot draws
    // The same with its texts at the widths they print at, which a fitted page takes; the extents
    // when none.
    std::optional<DrawingBox> printed;
    std::string layout_name;  // for the notice
    PlotRequest request{};
};

struct PageSetup {
    PlotPage page{};
    // Told to the user: the plot settings could not be used, or the plot did not fit.
    std::string notice;
};

// The page; the layout's plot settings when usable (the paper turned by the plot rotation, the
// plot area at its scale and origin, or centred), otherwise the extents fitted on A3 landscape
// with a notice. Model space, and any plot with a paper the caller gives, fits its area on that
// paper (model space: A3 when none is given) turned to suit the area.
PageSetup page_setup_of(const PageInput& input);

}  // namespace cad::plot
