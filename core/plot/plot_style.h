#pragma once
// Colour-dependent plot-style tables (.ctb): a compressed text of one style per colour index, each
// with a colour, a screening, a line weight and a grey-scale choice. A table is outside input:
// its size, its inflated size, its nesting, its indexes and its values are all checked, and a table
// that breaks any rule is refused whole.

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

// The colour index whose palette colour is `rgb` exactly (the lowest of several); 0 for none.
std::uint8_t colour_index_of(std::uint32_t rgb);

// How a record's colour and line weight print.
struct PrintedPen {
    std::uint32_t colour = 0;
    // The line weight in millimetres to print, or below 0 for the record's own.
    double lineweight_mm = -1.0;
};

// What turns a scene colour into ink on a white sheet: the table's pen of its colour index (when a
// table applies), then black for white and colours near it, and for every colour in monochrome.
struct PlotStyles {
    std::optional<PlotStyleTable> table;
    bool monochrome = false;

    PrintedPen pen(std::uint32_t rgb) const;
};

// True for colours that would not show on white paper (each channel at least 0xE6).
bool near_white(std::uint32_t rgb);

}  // namespace cad::plot
