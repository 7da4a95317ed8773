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

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

template <class T>
bool parse_number(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, out);
    return error == std::errc{} && at == end;
}

struct RawPen {
    bool seen = false;
    std::int64_t colour = static_cast<std::int32_t>(CTB_OBJECT_COLOUR);
    std::int64_t screen = 100;
    std::int64_t policy = 0;
    std::int64_t lineweight = CTB_OBJECT_LINEWEIGHT;
};

}  // namespace

std::variant<PlotStyleTable, std::string> parse_plot_style_text(std::string_view text) {
    if (text.size() > CTB_TEXT_LIMIT) return std::string("表内容过大");
    std::vector<std::string> path;  // the open blocks
    std::array<RawPen, 255> raw{};
    std::vector<double> weights;
    bool any_pen = false;
    std::size_t line_number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(pos, end - pos));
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
                std::uint32_t index = 0;
                if (!parse_number(path[1], index) || index > 254) return where + "样式编号无效";
                raw[index].seen = true;
                any_pen = true;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return where + "无法识别";
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (path.size() == 2 && path[0] == "plot_style") {
            RawPen& pen = raw[static_cast<std::size_t>(std::stoul(path[1]))];
            std::int64_t* field = key == "color"          ? &pen.colour
                                  : key == "screen"       ? &pen.screen
                                  : key == "color_policy" ? &pen.policy
                                  : key == "lineweight"   ? &pen.lineweight
                                                          : nullptr;
            if (field != nullptr && !parse_number(value, *field)) return where + "数值无效";
        } else if (path.size() == 1 && path[0] == "custom_lineweight_table") {
            std::uint32_t index = 0;
            double mm = 0.0;
            if (!parse_number(key, index) || index >= CTB_LINEWEIGHT_ENTRIES || !parse_number(value, mm) ||
                !std::isfinite(mm) || mm < 0.0 || mm > CTB_LINEWEIGHT_LIMIT_MM)
                return where + "线宽表项无效";
            if (weights.size() <= index) weights.resize(index + 1, -1.0);
            weights[index] = mm;
        }
    }
    if (!path.empty()) return std::string("表在块“") + path.back() + "”结束前中断";
    if (!any_pen) return std::string("表中没有按颜色的打印样式");
    PlotStyleTable table;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const RawPen& r = raw[i];
        PenStyle& pen = table.pens[i + 1];
        if (!r.seen) continue;
        if (r.colour < INT32_MIN || r.colour > UINT32_MAX) return "样式 " + std::to_string(i) + " 的颜色无效";
        const auto colour = static_cast<std::uint32_t>(r.colour);
        if ((colour & 0x00FFFFFFu) != 0x00FFFFFFu || (colour >> 24) != (CTB_OBJECT_COLOUR >> 24)) {
            // 0xRRGGBB in the low bytes; the scene's colours are red | green << 8 | blue << 16.
            pen.colour = (colour >> 16 & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16;
        }
        if (r.screen < 0 || r.screen > 100) return "样式 " + std::to_string(i) + " 的淡显值无效";
        pen.screen = static_cast<std::uint8_t>(r.screen);
        pen.grayscale = (r.policy & 2) != 0;
        if (r.lineweight != CTB_OBJECT_LINEWEIGHT) {
            if (r.lineweight < 0 || static_cast<std::size_t>(r.lineweight) >= weights.size() ||
                weights[static_cast<std::size_t>(r.lineweight)] < 0.0)
                return "样式 " + std::to_string(i) + " 的线宽不在线宽表中";
            pen.lineweight_mm = weights[static_cast<std::size_t>(r.lineweight)];
        }
    }
    return table;
}

std::variant<PlotStyleTable, std::string> read_plot_style_table(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > CTB_FILE_LIMIT) return std::string("文件过大");
    if (bytes.size() < CTB_HEADER_BYTES ||
        std::memcmp(bytes.data(), CTB_SIGNATURE.data(), CTB_SIGNATURE.size()) != 0)
        return std::string("不是按颜色的打印样式表（.ctb）");
    const std::uint32_t text_size = le32(bytes, 52);
    const std::uint32_t packed_size = le32(bytes, 56);
    if (text_size > CTB_TEXT_LIMIT) return std::string("表内容过大");
    if (packed_size > bytes.size() - CTB_HEADER_BYTES) return std::string("文件不完整");
    platform::InflateResult text = platform::inflate(bytes.subspan(CTB_HEADER_BYTES, packed_size), text_size);
    if (const auto* error = std::get_if<platform::InflateError>(&text)) return "无法解压：" + error->message;
    const auto& plain = std::get<std::vector<std::uint8_t>>(text);
    if (plain.size() != text_size) return std::string("解压后的长度与文件所记不符");
    // The text ends in a NUL in some writers.
    std::string_view view(reinterpret_cast<const char*>(plain.data()), plain.size());
    while (!view.empty() && view.back() == '\0')
        view.remove_suffix(1);
    return parse_plot_style_text(view);
}

std::uint8_t colour_index_of(std::uint32_t rgb) {
    for (std::size_t i = 1; i < ACI_PALETTE.size(); ++i)
        if (ACI_PALETTE[i] == rgb) return static_cast<std::uint8_t>(i);
    return 0;
}

bool near_white(std::uint32_t rgb) {
    return (rgb & 0xFF) >= 0xE6 && (rgb >> 8 & 0xFF) >= 0xE6 && (rgb >> 16 & 0xFF) >= 0xE6;
}

PrintedPen PlotStyles::pen(std::uint32_t rgb) const {
    PrintedPen out;
    std::uint32_t colour = rgb & 0xFFFFFFu;
    const PenStyle* style = nullptr;
    if (table) {
        if (const std::uint8_t index = colour_index_of(colour); index != 0) style = &table->pens[index];
    }
    if (style != nullptr && style->colour) colour = *style->colour;
    // Ink on a white sheet: what would not show there prints black, as everything in monochrome.
    if (monochrome || near_white(colour)) colour = 0;
    if (style != nullptr) {
        if (style->grayscale) {
            const double y =
                0.299 * (colour & 0xFF) + 0.587 * (colour >> 8 & 0xFF) + 0.114 * (colour >> 16 & 0xFF);
            const auto g = static_cast<std::uint32_t>(std::lround(y));
            colour = g | g << 8 | g << 16;
        }
        if (style->screen < 100) {
            std::uint32_t screened = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t c = colour >> shift & 0xFF;
                screened |= (255 - (255 - c) * style->screen / 100) << shift;
            }
            colour = screened;
        }
        if (style->lineweight_mm) out.lineweight_mm = *style->lineweight_mm;
    }
    out.colour = colour;
    return out;
}

}  // namespace cad::plot
