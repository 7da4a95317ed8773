#pragma once
// Hash maps and sets keyed by object handles. Handles come from files, so the hash is a strong
// 64-bit mixer over the handle and a seed chosen at random once per process: crafted handles
// (all multiples of 2^32, say) cannot pile into one bucket, as they would with the identity hash.
//
// The maps are flat open-addressing tables (values live in the table's own array, no node per
// entry): a value may move when the map grows or rehashes, so a reference or pointer into a map
// is good only until the next insertion. `StableHandleMap` keeps its values in place for the
// few maps whose users hold on to values while they insert.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

namespace cad::platform {

// The seed of this process: random, drawn on first use, the same for the rest of the process.
std::uint64_t handle_hash_seed() noexcept;

// A bijective 64-bit finaliser: every input bit affects every output bit.
constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

// The seeded hasher of handles. It takes the process seed when it is made, so one map hashes with
// one seed for its whole life.
struct HandleHash {
    // Every bit of the result depends on every bit of the handle, so the flat tables use it as it
    // is, without mixing it again.
    using is_avalanching = void;

    std::uint64_t seed = handle_hash_seed();

    std::size_t operator()(std::uint64_t handle) const noexcept {
        return static_cast<std::size_t>(mix64(mix64(handle ^ seed) + seed));
    }
};

template <class V>
using HandleMap = boost::unordered_flat_map<std::uint64_t, V, HandleHash>;
using HandleSet = boost::unordered_flat_set<std::uint64_t, HandleHash>;
// A node-based map: a value stays where it is until it is erased.
template <class V>
using StableHandleMap = std::unordered_map<std::uint64_t, V, HandleHash>;

// Removes the value under `key` and returns it; none when the map has no such key.
template <class Map>
std::optional<typename Map::mapped_type> take_mapped(Map& map, std::uint64_t key) {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    std::optional<typename Map::mapped_type> value(std::move(it->second));
    map.erase(it);
    return value;
}

}  // namespace cad::platform

namespace cad {

using platform::HandleMap;
using platform::HandleSet;
using platform::StableHandleMap;

}  // namespace cad
