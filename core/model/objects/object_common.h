#pragma once
// The part every non-graphical object begins with, whichever file it came from: its own handle,
// its owner, its persistent reactors and its extension dictionary.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/handle.h"

namespace cad {

// (group code, text) pairs of an object as read from DXF.
using RawPairs = std::vector<std::pair<std::int32_t, std::string>>;

struct ObjectCommon {
    Handle handle = 0;
    Handle owner = 0;  // 0 = none
    std::vector<Handle> reactors;
    std::optional<Handle> xdictionary;

    bool operator==(const ObjectCommon&) const = default;
};

}  // namespace cad
