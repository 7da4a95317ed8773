#pragma once
// Dictionaries: named entries that own or reference other objects.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

using DictionaryEntries = std::vector<std::pair<std::string, Handle>>;

struct Dictionary {
    ObjectCommon common;
    DictionaryEntries entries;  // in file order
    // The hard-owned entry names: each once (ASCII case ignored), in the order each was last
    // given by a hard-owner (360) entry.
    std::vector<std::string> texts;
    std::vector<std::uint64_t> values;
    std::int16_t cloning = 1;  // duplicate-record cloning
    bool hard_owner = false;
};

struct DictionaryWithDefault {
    ObjectCommon common;
    DictionaryEntries entries;
    Handle default_entry = 0;
    std::int16_t cloning = 1;
    bool hard_owner = false;
};

}  // namespace cad
