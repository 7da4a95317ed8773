/*
 * Finds header variables by exact name with a binary search over a table whose order is checked at
 * compile time, and supplies the default values.
 */
#include "core/model/header.h"

#include <algorithm>

#include "core/model/generated/header_variable_table.h"

namespace cad {

namespace {

constexpr bool names_are_sorted() {
    for (std::size_t i = 1; i < HEADER_VARIABLE_COUNT; ++i) {
        // Strictly less, so a duplicate name fails the build too.
        if (!(HEADER_VARIABLES[i - 1].dxf_name < HEADER_VARIABLES[i].dxf_name)) return false;
    }
    return true;
}
static_assert(names_are_sorted(), "the header variable table is ordered by name");

}  // namespace

HeaderVariables default_header_variables() {
    return HeaderVariables{};
}

const HeaderVariableDef* find_header_variable(std::string_view dxf_name) {
    const auto* first = std::begin(HEADER_VARIABLES);
    const auto* last = std::end(HEADER_VARIABLES);
    const auto* it = std::lower_bound(
        first, last, dxf_name,
        [](const HeaderVariableDef& def, std::string_view name) { return def.dxf_name < name; });
    // The search stops at the first name not below the one sought, which may be another name.
    if (it == last || it->dxf_name != dxf_name) return nullptr;
    return it;
}

}  // namespace cad
