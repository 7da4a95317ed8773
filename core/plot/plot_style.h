#pragma once
// Plot-style tables: colour-dependent ones (.ctb), a compressed text of one style per colour index,
// and named ones (.stb), the same text of styles known by their names. Each style has a colour, a
// screening, a line weight and a grey-scale choice. A table is outside input: its size, its
// inflated size, its nesting, its indexes and its values are all checked, and a table that breaks
// any rule is refused whole.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cad::plot {

// The most bytes a .ctb file and its text may take.
inline constexpr std::size_t CTB_FILE_LIMIT = 1u << 20;
inline constexpr std::size_t CTB_TEXT_LIMIT = 4u << 20;
// The header a .ctb file starts with, and the words after it: a check value, the text's size and
// the compressed size (little-endian), then the zlib stream.
inline constexpr std::string_view CTB_SIGNATURE = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
inline constexpr std::size_t CTB_HEADER_BYTES = 60;
// The same header of a named table (.stb).
inline constexpr std::string_view STB_SIGNATURE = "PIAFILEVERSION_2.0,STBVER1,compress\r\npmzlibcodec";
// The most styles a named table may hold (their indexes run below it).
inline constexpr std::size_t STB_STYLE_LIMIT = 1024;
// The longest style name a named table may give, in bytes.
inline constexpr std::size_t STB_NAME_LIMIT = 255;
// A colour value that keeps the object's colour.
inline constexpr std::uint32_t CTB_OBJECT_COLOUR = 0xC3FFFFFFu;
// A line weight index that keeps the object's line weight.
inline constexpr std::uint32_t CTB_OBJECT_LINEWEIGHT = 255;

// The style of one colour index.
struct PenStyle {
    std::optional<std::uint32_t> colour;  // red | green << 8 | blue << 16; none: the object's
    std::uint8_t screen = 100;            // percent of the colour's ink (100 full, 0 white)
    bool grayscale = false;
    std::optional<double> lineweight_mm;  // none: the object's
};

struct PlotStyleTable {
    // Styles of colour indexes 1..255 (entry 0 unused).
    std::array<PenStyle, 256> pens{};
};

// Reads a .ctb file's bytes; the reason when it is refused.
std::variant<PlotStyleTable, std::string> read_plot_style_table(std::span<const std::uint8_t> bytes);

// The text of a table (for tests and tools): the pens' entries and the line-weight table.
std::variant<PlotStyleTable, std::string> parse_plot_style_text(std::string_view text);

struct NamedPlotStyle {
    std::string name;
    PenStyle pen;
};

// A named table's styles in the order of their indexes; the first is the one objects take when
// nothing names another ("Normal" in the tables of the format's owner).
struct NamedPlotStyleTable {
    std::vector<NamedPlotStyle> styles;

    // The style of that name (A-Z in either case), or null.
    const NamedPlotStyle* find(std::string_view name) const;
    // The style objects take when they name none: "Normal" when the table has it, else the first.
    const NamedPlotStyle& default_style() const;
};

// Reads a .stb file's bytes, as read_plot_style_table a .ctb's; the reason when it is refused.
std::variant<NamedPlotStyleTable, std::string> read_named_plot_style_table(
    std::span<const std::uint8_t> bytes);

// The text of a named table (for tests and tools). Every style must have a name, none twice.
std::variant<NamedPlotStyleTable, std::string> parse_named_plot_style_text(std::string_view text);

// The colour index whose palette colour is `rgb` exactly (the lowest of several); 0 for none.
std::uint8_t colour_index_of(std::uint32_t rgb);

// How a record's colour and line weight print.
struct PrintedPen {
    std::uint32_t colour = 0;
    // The line weight in millimetres to print, or below 0 for the record's own.
    double lineweight_mm = -1.0;
};

// What turns a scene colour into ink on a white sheet: the style of the record (a named table's
// style of its object), else the table's pen of its colour index (when a colour table applies),
// else a named table's default style; then black for white and colours near it, and for every
// colour in monochrome.
struct PlotStyles {
    std::optional<PlotStyleTable> table;
    std::optional<NamedPlotStyleTable> named;
    bool monochrome = false;

    PrintedPen pen(std::uint32_t rgb) const;
    // The pen of a record whose style is known (null: as `pen(rgb)`).
    PrintedPen pen(std::uint32_t rgb, const PenStyle* style) const;

private:
    PrintedPen printed_pen(std::uint32_t rgb, const PenStyle* style) const;
};

// The line weight (1/100 mm) of a record that gives none, and the widest a record's own may print.
inline constexpr std::int32_t DEFAULT_LINE_WEIGHT = 25;
inline constexpr std::int32_t MAX_LINE_WEIGHT = 211;

// The width in millimetres a line of that line weight (1/100 mm, below 0 for the default) prints
// at with that pen: the pen's line weight when its style gives one, else the line's own when the
// page prints line weights, else 0, the thinnest line the device draws. The PDF and the printer
// both print by it.
double printed_width_mm(const PrintedPen& pen, std::int32_t line_weight, bool page_lineweights);

// True for colours that would not show on white paper (each channel at least 0xE6).
bool near_white(std::uint32_t rgb);

}  // namespace cad::plot
