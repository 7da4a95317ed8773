/*
 * Linear name searches over plain lists, folding ASCII letters only, unlike the hashed
 * full-Unicode keys of SymbolTable.
 */
#include "core/model/symbol_table.h"

#include "core/platform/unicode.h"

namespace cad {

std::optional<Handle> find_name_ignore_case(const std::vector<std::pair<std::string, Handle>>& entries,
                                            std::string_view name) {
    for (const auto& [entry_name, handle] : entries) {
        if (platform::eq_ignore_ascii_case(entry_name, name)) return handle;
    }
    return std::nullopt;
}

void push_unique_name_ignore_case(std::vector<std::string>& names, std::string_view name, bool append) {
    // Erasing comes first, so a name already present moves to the end in its new spelling.
    std::erase_if(names,
                  [&](const std::string& entry) { return platform::eq_ignore_ascii_case(entry, name); });
    if (append) names.emplace_back(name);
}

}  // namespace cad
