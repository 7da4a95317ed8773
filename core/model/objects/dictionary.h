#pragma once
// Dictionaries: named entries that own or reference other objects.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/handle.h"

namespace cad {

using DictionaryEntries = std::vector<std::pair<std::string, Handle>>;

struct Dictionary {
    Handle handle = 0;
    Handle owner = 0;
    std::optional<Handle> xdictionary;
    DictionaryEntries entries;  // in file order
    // The hard-owned entry names: each once (ASCII case ignored), in the order each was last
    // given by a hard-owner (360) entry.
    std::vector<std::string> texts;
    std::vector<std::uint64_t> values;
    std::int16_t cloning = 1;  // duplicate-record cloning
    bool hard_owner = false;
};

struct DictionaryWithDefault {
    Handle handle = 0;
    Handle owner = 0;
    DictionaryEntries entries;
    Handle default_entry = 0;
    std::int16_t cloning = 1;
    bool hard_owner = false;
};

}  // namespace cad
