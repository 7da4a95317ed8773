// The page of a plot from a layout's plot settings, or fitted to a page the caller gives.

#include "core/plot/page_setup.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cad::plot {
namespace {

constexpr double MM_PER_INCH = 25.4;

bool finite_box(const DrawingBox& box) {
    return std::isfinite(box.min_x) && std::isfinite(box.min_y) && std::isfinite(box.max_x) &&
           std::isfinite(box.max_y) && box.max_x >= box.min_x && box.max_y >= box.min_y;
}

struct Margins {
    double left = DEFAULT_MARGIN_MM;
    double bottom = DEFAULT_MARGIN_MM;
    double right = DEFAULT_MARGIN_MM;
    double top = DEFAULT_MARGIN_MM;
};

// The paper and margins of plot settings as the sheet is seen after its plot rotation (quarter
// turns counter-clockwise of the plot on the paper, so the paper turns the other way to show it
// upright); none when they cannot be used.
std::optional<std::pair<PaperSize, Margins>> turned_paper(const PreviewPlotSettings& s) {
    const double values[] = {s.paper_width,   s.paper_height, s.margin_left,
                             s.margin_bottom, s.margin_right, s.margin_top};
    for (double v : values)
        if (!std::isfinite(v) || v < 0.0 || v > PAPER_LIMIT_MM) return std::nullopt;
    if (s.rotation < 0 || s.rotation > 3) return std::nullopt;
    PaperSize paper{s.paper_width, s.paper_height};
    Margins m{s.margin_left, s.margin_bottom, s.margin_right, s.margin_top};
    switch (s.rotation) {
        case 1:  // the paper turned clockwise: its left edge on top
            paper = {s.paper_height, s.paper_width};
            m = {s.margin_bottom, s.margin_right, s.margin_top, s.margin_left};
            break;
        case 2:
            m = {s.margin_right, s.margin_top, s.margin_left, s.margin_bottom};
            break;
        case 3:  // turned counter-clockwise: its left edge at the bottom
            paper = {s.paper_height, s.paper_width};
            m = {s.margin_top, s.margin_left, s.margin_bottom, s.margin_right};
            break;
        default:
            break;
    }
    if (paper.width - m.left - m.right < 1.0 || paper.height - m.bottom - m.top < 1.0) return std::nullopt;
    return std::make_pair(paper, m);
}

void set_clip(PlotPage& page, const Margins& m) {
    page.clip_min_x = m.left;
    page.clip_min_y = m.bottom;
    page.clip_max_x = page.width - m.right;
    page.clip_max_y = page.height - m.top;
}

// Fits `area` into the page's printable area, centred.
void fit_area(PlotPage& page, const DrawingBox& area) {
    const double w = std::max(area.max_x - area.min_x, 1e-9);
    const double h = std::max(area.max_y - area.min_y, 1e-9);
    const double cw = page.clip_max_x - page.clip_min_x;
    const double ch = page.clip_max_y - page.clip_min_y;
    page.scale = std::min(cw / w, ch / h);
    if (!std::isfinite(page.scale) || page.scale <= 0.0) page.scale = 1.0;
    page.offset_x = (page.clip_min_x + page.clip_max_x) / 2.0 - page.scale * (area.min_x + area.max_x) / 2.0;
    page.offset_y = (page.clip_min_y + page.clip_max_y) / 2.0 - page.scale * (area.min_y + area.max_y) / 2.0;
}

// A paper of the given size turned to suit the area: landscape for a wider area, portrait else.
PlotPage oriented_page(PaperSize paper, const DrawingBox& area, double margin) {
    const double long_side = std::max(paper.width, paper.height);
    const double short_side = std::min(paper.width, paper.height);
    const bool wide = (area.max_x - area.min_x) >= (area.max_y - area.min_y);
    PlotPage page{};
    page.width = wide ? long_side : short_side;
    page.height = wide ? short_side : long_side;
    const double usable = std::min(margin, std::min(page.width, page.height) / 4.0);
    set_clip(page, Margins{usable, usable, usable, usable});
    return page;
}

double request_margin(const PlotRequest& request) {
    return std::isfinite(request.margin) && request.margin >= 0.0 ? request.margin : DEFAULT_MARGIN_MM;
}

bool paper_given(const PlotRequest& request) {
    return std::isfinite(request.paper_width) && std::isfinite(request.paper_height) &&
           request.paper_width >= 1.0 && request.paper_height >= 1.0 &&
           request.paper_width <= PAPER_LIMIT_MM && request.paper_height <= PAPER_LIMIT_MM;
}

// The drawing area that plot settings name: the limits for a layout plot, the window for a window
// plot (when it is a box), the extents otherwise.
DrawingBox plot_area_of(const PreviewPlotSettings& s, const DrawingBox& extents) {
    DrawingBox area = extents;
    if (s.plot_type == 5 || s.plot_type == 2) {
        area = {s.limits_min_x, s.limits_min_y, s.limits_max_x, s.limits_max_y};
    } else if (s.plot_type == 4) {
        area = {std::min(s.window_min_x, s.window_max_x), std::min(s.window_min_y, s.window_max_y),
                std::max(s.window_min_x, s.window_max_x), std::max(s.window_min_y, s.window_max_y)};
    }
    if (!finite_box(area) || area.max_x - area.min_x <= 0.0 || area.max_y - area.min_y <= 0.0) return extents;
    return area;
}

bool layout_lineweights(const PageInput& input) {
    if ((input.request.flags & PLOT_REQUEST_LINEWEIGHTS) != 0) return true;
    return input.settings && (input.settings->flags & PREVIEW_PLOT_LINEWEIGHTS) != 0;
}

}  // namespace

std::optional<PaperSize> paper_by_name(std::string_view name) {
    if (name.size() == 2 && (name[0] == 'A' || name[0] == 'a') && name[1] >= '0' && name[1] <= '4') {
        static constexpr PaperSize ISO_A[] = {{841, 1189}, {594, 841}, {420, 594}, {297, 420}, {210, 297}};
        return ISO_A[name[1] - '0'];
    }
    const std::size_t x = name.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    PaperSize paper;
    const char* w_end = name.data() + x;
    auto [w_at, w_error] = std::from_chars(name.data(), w_end, paper.width);
    auto [h_at, h_error] = std::from_chars(w_end + 1, name.data() + name.size(), paper.height);
    if (w_error != std::errc{} || h_error != std::errc{} || w_at != w_end ||
        h_at != name.data() + name.size())
        return std::nullopt;
    if (!(paper.width >= 1.0 && paper.width <= PAPER_LIMIT_MM && paper.height >= 1.0 &&
          paper.height <= PAPER_LIMIT_MM))
        return std::nullopt;
    return paper;
}

PageSetup page_setup_of(const PageInput& input) {
    PageSetup setup;
    const DrawingBox extents = finite_box(input.extents) ? input.extents : DrawingBox{0.0, 0.0, 1.0, 1.0};
    // What a fitted page fits: the drawing with its texts at their printed widths.
    const DrawingBox fitted = input.printed && finite_box(*input.printed) ? *input.printed : extents;
    const bool lineweights = layout_lineweights(input);
    const double margin = request_margin(input.request);
    // A paper the caller gives, and model space: the area fitted to the page.
    if (paper_given(input.request) || input.model_space || !input.settings) {
        const DrawingBox area =
            input.settings && !input.model_space ? plot_area_of(*input.settings, fitted) : fitted;
        const PaperSize paper = paper_given(input.request)
                                    ? PaperSize{input.request.paper_width, input.request.paper_height}
                                    : PaperSize{A3_LONG_MM, A3_SHORT_MM};
        setup.page = oriented_page(paper, area, margin);
        if ((input.request.flags & PLOT_REQUEST_PAPER_AS_GIVEN) != 0 && paper_given(input.request)) {
            const double usable = setup.page.clip_min_x;
            setup.page.width = paper.width;
            setup.page.height = paper.height;
            set_clip(setup.page, Margins{usable, usable, usable, usable});
        }
        fit_area(setup.page, area);
        setup.page.flags = PLOT_PAGE_FITTED | (lineweights ? std::uint32_t{PLOT_PAGE_LINEWEIGHTS} : 0u);
        if (!input.model_space && !input.settings && !paper_given(input.request)) {
            setup.page.flags |= PLOT_PAGE_FALLBACK;
            setup.notice = "布局“" + input.layout_name + "”没有可用的打印设置，已按 A3 横向适合纸张输出";
        }
        return setup;
    }
    const PreviewPlotSettings& s = *input.settings;
    const auto turned = turned_paper(s);
    if (!turned) {
        setup.page =
            oriented_page(PaperSize{A3_LONG_MM, A3_SHORT_MM}, DrawingBox{0, 0, 2, 1}, DEFAULT_MARGIN_MM);
        fit_area(setup.page, fitted);
        setup.page.flags =
            PLOT_PAGE_FALLBACK | PLOT_PAGE_FITTED | (lineweights ? std::uint32_t{PLOT_PAGE_LINEWEIGHTS} : 0u);
        setup.notice = "布局“" + input.layout_name + "”的打印设置无法使用，已按 A3 横向适合纸张输出";
        return setup;
    }
    const auto& [paper, margins] = *turned;
    PlotPage& page = setup.page;
    page.width = paper.width;
    page.height = paper.height;
    set_clip(page, margins);
    page.flags = lineweights ? std::uint32_t{PLOT_PAGE_LINEWEIGHTS} : 0u;
    const DrawingBox area = plot_area_of(s, fitted);
    const double units = s.paper_units == 0 ? MM_PER_INCH : 1.0;
    const double scale = s.scale_numerator / s.scale_denominator * units;
    if ((s.flags & PREVIEW_PLOT_SCALED_TO_FIT) != 0 || !std::isfinite(scale) || scale <= 0.0) {
        fit_area(page, area);
        page.flags |= PLOT_PAGE_FITTED;
        return setup;
    }
    page.scale = scale;
    if ((s.flags & PREVIEW_PLOT_CENTERED) != 0) {
        page.offset_x = (page.clip_min_x + page.clip_max_x) / 2.0 - scale * (area.min_x + area.max_x) / 2.0;
        page.offset_y = (page.clip_min_y + page.clip_max_y) / 2.0 - scale * (area.min_y + area.max_y) / 2.0;
    } else {
        // A layout plot puts the layout's origin on the printable area's corner; the other areas
        // their lower-left corner.
        const double anchor_x = s.plot_type == 5 ? 0.0 : area.min_x;
        const double anchor_y = s.plot_type == 5 ? 0.0 : area.min_y;
        const double origin_x = std::isfinite(s.origin_x) ? s.origin_x : 0.0;
        const double origin_y = std::isfinite(s.origin_y) ? s.origin_y : 0.0;
        page.offset_x = page.clip_min_x + origin_x - scale * anchor_x;
        page.offset_y = page.clip_min_y + origin_y - scale * anchor_y;
    }
    // What the layout draws must lie on the paper: a plot that passes the printable area is fitted.
    const DrawingBox drawn = extents;
    const double left = page.offset_x + scale * drawn.min_x;
    const double bottom = page.offset_y + scale * drawn.min_y;
    const double right = page.offset_x + scale * drawn.max_x;
    const double top = page.offset_y + scale * drawn.max_y;
    if (left < page.clip_min_x - OVERFLOW_TOLERANCE_MM || bottom < page.clip_min_y - OVERFLOW_TOLERANCE_MM ||
        right > page.clip_max_x + OVERFLOW_TOLERANCE_MM || top > page.clip_max_y + OVERFLOW_TOLERANCE_MM) {
        fit_area(page, fitted);
        page.flags |= PLOT_PAGE_FITTED;
        setup.notice = "布局“" + input.layout_name + "”的图形超出纸张的可打印区域，已缩放以适合纸张";
    }
    return setup;
}

}  // namespace cad::plot
