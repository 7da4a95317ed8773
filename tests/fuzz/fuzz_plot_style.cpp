// Arbitrary bytes read as a .ctb plot-style table, and as the table's text.
//
// Checked: a table that reads gives screens of at most 100 % and line weights within the limit.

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

void check_table(const std::variant<cad::plot::PlotStyleTable, std::string>& read) {
    const auto* table = std::get_if<cad::plot::PlotStyleTable>(&read);
    if (table == nullptr) return;
    for (const cad::plot::PenStyle& pen : table->pens) {
        check(pen.screen <= 100);
        check(!pen.lineweight_mm || (*pen.lineweight_mm >= 0.0 && *pen.lineweight_mm <= 100.0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_table(cad::plot::read_plot_style_table(std::span<const std::uint8_t>(data, size)));
    check_table(
        cad::plot::parse_plot_style_text(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
