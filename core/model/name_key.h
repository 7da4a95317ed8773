#pragma once
// Keys of the name-keyed tables (symbol tables, class registry): names upper-cased by the full
// Unicode rules, hashed with a per-process seed so that crafted names cannot force collisions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cad {

// The key of a name: its full Unicode upper case ("straße" gives "STRASSE").
std::string name_key(std::string_view name);

// Whether the name is its own key: ASCII without lower-case letters, as most names are. Such a
// name is looked up as it is, without making its key.
constexpr bool is_own_name_key(std::string_view name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z')) return false;
    }
    return true;
}

// A seeded hash of byte strings; the seed is drawn once per process.
struct NameKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept;
};

struct NameKeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Map from a key to a position.
using NameKeyIndex = std::unordered_map<std::string, std::size_t, NameKeyHash, NameKeyEqual>;

}  // namespace cad
