#pragma once
// One page of the PDF: a display snapshot's records, read through the preview interface, as
// vector content on the page a page setup laid out.

#include <atomic>
#include <cstdint>
#include <functional>

#include <optional>
#include <string_view>

#include "core/plot/object_styles.h"
#include "core/plot/page_setup.h"
#include "core/plot/pdf_file.h"
#include "core/plot/plot.h"
#include "core/plot/plot_style.h"

namespace cad::plot {

// A line of text as the page prints it: its characters, the start of its baseline, its direction,
// its width (the canvas's: the face's advance, no wider than the core's fit) and cap height in
// drawing units, and the slant of its oblique angle.
struct TextLine {
    std::u16string_view text;
    double x = 0.0;
    double y = 0.0;
    double cos = 1.0;
    double sin = 0.0;
    double width = 0.0;
    double height = 0.0;
    double slant = 0.0;
};

// Text `index` of a snapshot as the page prints it; none for a text that prints nothing.
std::optional<TextLine> text_line_of(const PreviewSnapshot* snapshot, std::uint32_t index);

// What a snapshot's page draws: its extents, widened by its texts at their printed widths.
DrawingBox printed_extents(const PreviewSnapshot* snapshot);

// The objects every page shares: the fonts.
struct PdfFonts {
    std::uint32_t latin = 0;  // Helvetica, WinAnsiEncoding: printable ASCII
    std::uint32_t cjk = 0;    // STSong-Light through UniGB-UCS2-H, with a ToUnicode map: the rest
};

// Writes the shared fonts into `file`.
PdfFonts write_pdf_fonts(PdfFile& file);

// Asked with the page's records done per mille; true to stop the write.
using PageProgress = std::function<bool(std::uint32_t per_mille)>;

// Thrown when the progress asks to stop.
struct PlotCancelled {};

// Writes the page of `snapshot` (its content, pictures and page object, child of `pages`) and
// returns the page object's number. `objects`, when given, names the style each record prints in.
std::uint32_t write_pdf_page(PdfFile& file, const PreviewSnapshot* snapshot, const PlotPage& page,
                             const PlotStyles& styles, const ObjectStyles* objects, const PdfFonts& fonts,
                             std::uint32_t pages, const PageProgress& progress);

// Millimetres to PDF points.
inline constexpr double PT_PER_MM = 72.0 / 25.4;

}  // namespace cad::plot
