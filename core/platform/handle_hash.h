#pragma once
// Hash maps and sets keyed by object handles. Handles come from files, so the hash is a strong
// 64-bit mixer over the handle and a seed chosen at random once per process: crafted handles
// (all multiples of 2^32, say) cannot pile into one bucket, as they would with the identity hash.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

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
    std::uint64_t seed = handle_hash_seed();

    std::size_t operator()(std::uint64_t handle) const noexcept {
        return static_cast<std::size_t>(mix64(mix64(handle ^ seed) + seed));
    }
};

template <class V>
using HandleMap = std::unordered_map<std::uint64_t, V, HandleHash>;
using HandleSet = std::unordered_set<std::uint64_t, HandleHash>;

}  // namespace cad::platform

namespace cad {

using platform::HandleMap;
using platform::HandleSet;

}  // namespace cad
