// Arbitrary bytes read as a named plot-style table (.stb), and as the table's text.
//
// Checked: a table that reads has at least one and at most STB_STYLE_LIMIT styles, each with a
// name of at most STB_NAME_LIMIT bytes found by that name, a screen of at most 100 % and a line
// weight within the limit; its default style is one of them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "core/plot/plot_style.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void check_table(const std::variant<cad::plot::NamedPlotStyleTable, std::string>& read) {
    const auto* table = std::get_if<cad::plot::NamedPlotStyleTable>(&read);
    if (table == nullptr) return;
    check(!table->styles.empty() && table->styles.size() <= cad::plot::STB_STYLE_LIMIT);
    for (const cad::plot::NamedPlotStyle& style : table->styles) {
        check(!style.name.empty() && style.name.size() <= cad::plot::STB_NAME_LIMIT);
        check(table->find(style.name) == &style);
        check(style.pen.screen <= 100);
        check(!style.pen.lineweight_mm ||
              (*style.pen.lineweight_mm >= 0.0 && *style.pen.lineweight_mm <= 100.0));
    }
    check(table->find(table->default_style().name) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_table(cad::plot::read_named_plot_style_table(std::span<const std::uint8_t>(data, size)));
    check_table(
        cad::plot::parse_named_plot_style_text(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
