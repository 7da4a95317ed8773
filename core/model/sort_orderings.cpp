/*
 * Less-than functions for stable sorts, plus a UTF-16 length count; none of them changes its
 * arguments.
 */
#include "core/model/sort_orderings.h"

#include <cstdint>

#include "core/embedded/compound_file.h"
#include "core/platform/utf8.h"

namespace cad {

std::uint64_t handle_position(const HandleMap<std::size_t>& positions, Handle handle) {
    const auto it = positions.find(handle);
    // The largest value sorts missing handles last, and a stable sort keeps them in their earlier
    // order.
    return it == positions.end() ? ~std::uint64_t{0} : static_cast<std::uint64_t>(it->second);
}

bool compare_by_handle_position(const HandleMap<std::size_t>& positions, Handle a, Handle b) {
    return handle_position(positions, a) < handle_position(positions, b);
}

bool compare_handle_then_name(const std::pair<Handle, std::string>& a,
                              const std::pair<Handle, std::string>& b) {
    if (a.first != b.first) return a.first < b.first;
    // string_view compares chars as unsigned, so bytes above 0x7F follow ASCII even where char is
    // signed.
    return std::string_view(a.second) < std::string_view(b.second);
}

std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // utf8_next advances pos itself; the loop ends only because of that.
        const char32_t cp = platform::utf8_next(utf8, pos);
        units += cp > 0xFFFF ? 2 : 1;
    }
    return units;
}

bool compare_compound_file_names(const std::vector<std::string>& names, std::size_t i, std::size_t j) {
    return compound_entry_name_less(names[i], names[j]);
}

}  // namespace cad
