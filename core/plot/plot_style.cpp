// Colour-dependent plot-style tables (.ctb): the checked read and the pens they give.

#include "core/plot/plot_style.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/model/generated/aci_palette.h"
#include "core/platform/inflate.h"

namespace cad::plot {
namespace {

// The deepest nesting of braces a table may have ("plot_style{" "0{" ...).
constexpr int CTB_DEPTH_LIMIT = 4;
// The most entries of the line-weight table.
constexpr std::size_t CTB_LINEWEIGHT_ENTRIES = 256;
// The widest line weight a table may give, in millimetres.
constexpr double CTB_LINEWEIGHT_LIMIT_MM = 100.0;

// Little-endian whatever the machine's byte order. It reads four bytes from `at` without a check
// of its own; table_text compares the file's size with the header's first.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// The carriage return is among the trimmed characters, so lines that end in CR LF compare the same
// as lines that end in LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The whole text must be the number: "12" passes, while "12mm", "+12" and an empty text fail.
// from_chars ignores the locale, so a decimal point is read the same way everywhere.
template <class T>
bool parse_number(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, out);
    return error == std::errc{} && at == end;
}

// One style block as written, before its values are checked. They are kept wide and raw because
// the line-weight table may follow the styles in the text, so an index into it can't be resolved
// yet. The defaults stand for keys a block leaves out: the object's own colour and line weight at
// full screening.
struct RawPen {
    // Tells a style the text opened from a gap that resizing the list created: a table with styles
    // 0 and 5 holds six entries, two of them seen.
    bool seen = false;
    std::string name;
    bool named = false;
    std::int64_t colour = static_cast<std::int32_t>(CTB_OBJECT_COLOUR);
    std::int64_t screen = 100;
    std::int64_t policy = 0;
    std::int64_t lineweight = CTB_OBJECT_LINEWEIGHT;
};

// The styles of a table's text by their indexes, and its line-weight table (-1 for an entry it
// does not give).
struct RawTable {
    std::vector<RawPen> pens;
    std::vector<double> weights;
};

// A text value: the writers open it with a quote and often leave it unclosed.
std::string_view unquoted(std::string_view value) {
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return value;
}

// The blocks of a table's text: "plot_style{" with one block per style ("0{" ... "}"), and
// "custom_lineweight_table{" with one entry per index. Style indexes must lie below `style_limit`.
std::variant<RawTable, std::string> parse_styles(std::string_view text, std::size_t style_limit) {
    if (text.size() > CTB_TEXT_LIMIT) return std::string("表内容过大");
    std::vector<std::string> path;  // the open blocks
    RawTable table;
    std::size_t style = 0;  // the index of the open style block
    std::size_t line_number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(pos, end - pos));
        // For a last line without a line break this passes the end of the text, which ends the
        // loop.
        pos = end + 1;
        ++line_number;
        const std::string where = "第 " + std::to_string(line_number) + " 行";
        if (line.empty()) continue;
        if (line == "}") {
            if (path.empty()) return where + "多出的“}”";
            path.pop_back();
            continue;
        }
        if (line.back() == '{') {
            if (path.size() >= static_cast<std::size_t>(CTB_DEPTH_LIMIT)) return where + "嵌套过深";
            path.emplace_back(trimmed(line.substr(0, line.size() - 1)));
            if (path.size() == 2 && path[0] == "plot_style") {
                // The index is checked before the list is resized, so a huge number in the text
                // can't cause a huge allocation. "254{" is accepted for a limit of 255, "255{" is
                // not.
                if (!parse_number(path[1], style) || style >= style_limit) return where + "样式编号无效";
                if (table.pens.size() <= style) table.pens.resize(style + 1);
                table.pens[style].seen = true;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return where + "无法识别";
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (path.size() == 2 && path[0] == "plot_style") {
            // Opening the block made the list long enough for `style`. A block that is opened
            // twice goes on with the same entry, and its later values replace the earlier ones.
            RawPen& pen = table.pens[style];
            if (key == "name") {
                const std::string_view name = unquoted(value);
                if (name.size() > STB_NAME_LIMIT) return where + "样式名过长";
                pen.name.assign(name);
                pen.named = true;
                continue;
            }
            std::int64_t* field = key == "color"          ? &pen.colour
                                  : key == "screen"       ? &pen.screen
                                  : key == "color_policy" ? &pen.policy
                                  : key == "lineweight"   ? &pen.lineweight
                                                          : nullptr;
            // A key that is not one of the four leaves `field` null and is skipped without looking
            // at its value.
            if (field != nullptr && !parse_number(value, *field)) return where + "数值无效";
        } else if (path.size() == 1 && path[0] == "custom_lineweight_table") {
            std::uint32_t index = 0;
            double mm = 0.0;
            // from_chars also accepts "inf" and "nan" for a double, hence the test for a finite
            // value beside the range.
            if (!parse_number(key, index) || index >= CTB_LINEWEIGHT_ENTRIES || !parse_number(value, mm) ||
                !std::isfinite(mm) || mm < 0.0 || mm > CTB_LINEWEIGHT_LIMIT_MM)
                return where + "线宽表项无效";
            // Skipped indexes are filled with -1, which pen_style_of reads as "not given". Entries
            // 0 and 3 alone make a list of four with -1 at 1 and 2.
            if (table.weights.size() <= index) table.weights.resize(index + 1, -1.0);
            table.weights[index] = mm;
        }
    }
    // A file cut off inside a block ends with blocks still open; it is refused rather than used in
    // part.
    if (!path.empty()) return std::string("表在块“") + path.back() + "”结束前中断";
    return table;
}

// The style of a pen's values; the reason when one is out of its range.
std::variant<PenStyle, std::string> pen_style_of(const RawPen& r, const std::vector<double>& weights,
                                                 std::size_t index) {
    PenStyle pen;
    // Both the signed and the unsigned writing of the same 32 bits are accepted, so -1 and
    // 4294967295 mean the same colour.
    if (r.colour < INT32_MIN || r.colour > UINT32_MAX) return "样式 " + std::to_string(index) + " 的颜色无效";
    const auto colour = static_cast<std::uint32_t>(r.colour);
    // All three colour bytes at 0xFF together with the marker's top byte mean the object's own
    // colour, and pen.colour stays unset. White with another top byte is a real colour. Otherwise
    // the top byte is dropped and red and blue change places: 0xFF8000 in the low bytes becomes
    // 0x0080FF.
    if ((colour & 0x00FFFFFFu) != 0x00FFFFFFu || (colour >> 24) != (CTB_OBJECT_COLOUR >> 24)) {
        // 0xRRGGBB in the low bytes; the scene's colours are red | green << 8 | blue << 16.
        pen.colour = (colour >> 16 & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16;
    }
    if (r.screen < 0 || r.screen > 100) return "样式 " + std::to_string(index) + " 的淡显值无效";
    pen.screen = static_cast<std::uint8_t>(r.screen);
    pen.grayscale = (r.policy & 2) != 0;
    if (r.lineweight != CTB_OBJECT_LINEWEIGHT) {
        // The index must name an entry that the table really gave. The sign is tested first
        // because the cast would turn a negative number into a huge one.
        if (r.lineweight < 0 || static_cast<std::size_t>(r.lineweight) >= weights.size() ||
            weights[static_cast<std::size_t>(r.lineweight)] < 0.0)
            return "样式 " + std::to_string(index) + " 的线宽不在线宽表中";
        pen.lineweight_mm = weights[static_cast<std::size_t>(r.lineweight)];
    }
    return pen;
}

// The text of a table file: its header checked, its stream inflated to the size the header gives.
std::variant<std::vector<std::uint8_t>, std::string> table_text(std::span<const std::uint8_t> bytes,
                                                                std::string_view signature,
                                                                const char* not_this_kind) {
    if (bytes.size() > CTB_FILE_LIMIT) return std::string("文件过大");
    // The length is tested first, so the comparison and the two sizes read below it don't run on a
    // file shorter than the header.
    if (bytes.size() < CTB_HEADER_BYTES || std::memcmp(bytes.data(), signature.data(), signature.size()) != 0)
        return std::string(not_this_kind);
    const std::uint32_t text_size = le32(bytes, 52);
    const std::uint32_t packed_size = le32(bytes, 56);
    // The size the header claims is limited before it is passed on as the size to inflate to.
    if (text_size > CTB_TEXT_LIMIT) return std::string("表内容过大");
    // Written as a subtraction, which can't wrap because the header's length was checked above;
    // adding to packed_size could overflow where std::size_t has 32 bits.
    if (packed_size > bytes.size() - CTB_HEADER_BYTES) return std::string("文件不完整");
    platform::InflateResult text = platform::inflate(bytes.subspan(CTB_HEADER_BYTES, packed_size), text_size);
    if (const auto* error = std::get_if<platform::InflateError>(&text)) return "无法解压：" + error->message;
    auto& plain = std::get<std::vector<std::uint8_t>>(text);
    if (plain.size() != text_size) return std::string("解压后的长度与文件所记不符");
    // The text ends in a NUL in some writers.
    while (!plain.empty() && plain.back() == 0)
        plain.pop_back();
    // `plain` is a reference into the variant, so without the move the whole text would be copied.
    return std::move(plain);
}

// A view of the same bytes, not a copy: the vector must outlive it and what is parsed from it.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Compares without regard to case for the letters A to Z. Other bytes, such as those of Chinese
// names in UTF-8, must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::variant<PlotStyleTable, std::string> parse_plot_style_text(std::string_view text) {
    // Indexes 0..254 are the styles of colour indexes 1..255.
    auto parsed = parse_styles(text, 255);
    if (auto* reason = std::get_if<std::string>(&parsed)) return std::move(*reason);
    const RawTable& raw = std::get<RawTable>(parsed);
    PlotStyleTable table;
    bool any_pen = false;
    for (std::size_t i = 0; i < raw.pens.size(); ++i) {
        if (!raw.pens[i].seen) continue;
        auto pen = pen_style_of(raw.pens[i], raw.weights, i);
        // A single bad style refuses the whole table, so a page never prints with part of one.
        if (auto* reason = std::get_if<std::string>(&pen)) return std::move(*reason);
        // Block "0{" describes colour index 1, so each pen moves up by one: block 6 goes to
        // pens[7]. Entry 0 is not filled, which fits colour_index_of using 0 for "no index".
        // Styles the text leaves out keep the default pen.
        table.pens[i + 1] = std::get<PenStyle>(pen);
        any_pen = true;
    }
    if (!any_pen) return std::string("表中没有按颜色的打印样式");
    return table;
}

std::variant<PlotStyleTable, std::string> read_plot_style_table(std::span<const std::uint8_t> bytes) {
    auto text = table_text(bytes, CTB_SIGNATURE, "不是按颜色的打印样式表（.ctb）");
    if (auto* reason = std::get_if<std::string>(&text)) return std::move(*reason);
    return parse_plot_style_text(as_text(std::get<std::vector<std::uint8_t>>(text)));
}

std::variant<NamedPlotStyleTable, std::string> parse_named_plot_style_text(std::string_view text) {
    auto parsed = parse_styles(text, STB_STYLE_LIMIT);
    if (auto* reason = std::get_if<std::string>(&parsed)) return std::move(*reason);
    const RawTable& raw = std::get<RawTable>(parsed);
    NamedPlotStyleTable table;
    for (std::size_t i = 0; i < raw.pens.size(); ++i) {
        const RawPen& r = raw.pens[i];
        if (!r.seen) continue;
        if (!r.named || r.name.empty()) return "样式 " + std::to_string(i) + " 没有名称";
        // find ignores case, so "Bold" and "BOLD" count as the same name. Accepting both would
        // make the second one unreachable.
        if (table.find(r.name) != nullptr) return "样式名“" + r.name + "”重复";
        auto pen = pen_style_of(r, raw.weights, i);
        if (auto* reason = std::get_if<std::string>(&pen)) return std::move(*reason);
        table.styles.push_back({r.name, std::get<PenStyle>(pen)});
    }
    // A table that was read thus has at least one style, which default_style relies on.
    if (table.styles.empty()) return std::string("表中没有命名打印样式");
    return table;
}

std::variant<NamedPlotStyleTable, std::string> read_named_plot_style_table(
    std::span<const std::uint8_t> bytes) {
    auto text = table_text(bytes, STB_SIGNATURE, "不是命名打印样式表（.stb）");
    if (auto* reason = std::get_if<std::string>(&text)) return std::move(*reason);
    return parse_named_plot_style_text(as_text(std::get<std::vector<std::uint8_t>>(text)));
}

// The pointer leads into `styles` and holds as long as that list is not changed. Null means there
// is no style of that name.
const NamedPlotStyle* NamedPlotStyleTable::find(std::string_view name) const {
    for (const NamedPlotStyle& style : styles)
        if (same_name(style.name, name)) return &style;
    return nullptr;
}

const NamedPlotStyle& NamedPlotStyleTable::default_style() const {
    const NamedPlotStyle* normal = find("Normal");
    // Without a style called "Normal" the first of the table is used. The list must not be empty,
    // which the parser ensures for the tables it returns.
    return normal != nullptr ? *normal : styles.front();
}

// Finds the palette index whose colour equals `rgb` exactly, or 0 when there is none. If two
// entries share a colour, the lower index wins. The caller must have cleared the top byte, or
// nothing matches.
std::uint8_t colour_index_of(std::uint32_t rgb) {
    for (std::size_t i = 1; i < ACI_PALETTE.size(); ++i)
        if (ACI_PALETTE[i] == rgb) return static_cast<std::uint8_t>(i);
    return 0;
}

// All three channels must reach 230: (230, 230, 230) counts as near white, while (255, 255, 229)
// is a yellow that still shows on paper.
bool near_white(std::uint32_t rgb) {
    return (rgb & 0xFF) >= 0xE6 && (rgb >> 8 & 0xFF) >= 0xE6 && (rgb >> 16 & 0xFF) >= 0xE6;
}

PrintedPen PlotStyles::pen(std::uint32_t rgb) const {
    const PenStyle* style = nullptr;
    // A colour-dependent table goes before a named one. Under it, a colour that is not in the
    // palette gets no style and prints as itself; under a named table the default style applies to
    // all colours.
    if (table) {
        if (const std::uint8_t index = colour_index_of(rgb & 0xFFFFFFu); index != 0)
            style = &table->pens[index];
    } else if (named) {
        style = &named->default_style().pen;
    }
    return printed_pen(rgb, style);
}

PrintedPen PlotStyles::pen(std::uint32_t rgb, const PenStyle* style) const {
    // A given style was chosen for the record itself and replaces the choice by colour.
    return style != nullptr ? printed_pen(rgb, style) : pen(rgb);
}

PrintedPen PlotStyles::printed_pen(std::uint32_t rgb, const PenStyle* style) const {
    PrintedPen out;
    std::uint32_t colour = rgb & 0xFFFFFFu;
    // The order of the steps matters. The style's colour comes first, then the change to black,
    // then grey, then screening. A pale result of screening is therefore not turned black, and
    // monochrome lines still print lighter when their style is screened.
    if (style != nullptr && style->colour) colour = *style->colour;
    // Ink on a white sheet: what would not show there prints black, as everything in monochrome.
    if (monochrome || near_white(colour)) colour = 0;
    if (style != nullptr) {
        if (style->grayscale) {
            // Weighted by how bright each channel looks: pure red, 0x0000FF here, gives 0.299 *
            // 255 = 76.2 and prints as grey 76.
            const double y =
                0.299 * (colour & 0xFF) + 0.587 * (colour >> 8 & 0xFF) + 0.114 * (colour >> 16 & 0xFF);
            const auto g = static_cast<std::uint32_t>(std::lround(y));
            colour = g | g << 8 | g << 16;
        }
        if (style->screen < 100) {
            std::uint32_t screened = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t c = colour >> shift & 0xFF;
                // Mixes each channel with white: at 50 per cent black becomes 255 - 255 * 50 / 100
                // = 128, and at 0 per cent the result is white. Each channel stays within 0 to
                // 255, so it can't spill into its neighbour.
                screened |= (255 - (255 - c) * style->screen / 100) << shift;
            }
            colour = screened;
        }
        if (style->lineweight_mm) out.lineweight_mm = *style->lineweight_mm;
    }
    out.colour = colour;
    return out;
}

double printed_width_mm(const PrintedPen& pen, std::int32_t line_weight, bool page_lineweights) {
    // A width from the plot style wins even on a page that prints no line weights. A negative
    // value means that the style gave none, while 0 is a width of its own.
    if (pen.lineweight_mm >= 0.0) return pen.lineweight_mm;
    if (!page_lineweights) return 0.0;
    // The unit is a hundredth of a millimetre, so 25 gives 0.25 mm. A negative weight takes the
    // default and one that is too large is held at the maximum.
    return (line_weight < 0 ? DEFAULT_LINE_WEIGHT : std::min(line_weight, MAX_LINE_WEIGHT)) / 100.0;
}

}  // namespace cad::plot
