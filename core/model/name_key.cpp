/*
 * Makes a name's key by upper-casing it, and hashes key bytes eight at a time, each block mixed
 * into the state left by the one before.
 */
#include "core/model/name_key.h"

#include <cstring>

#include "core/platform/handle_hash.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

using platform::mix64;

std::uint64_t process_seed() {
    return platform::handle_hash_seed();
}

}  // namespace

std::string name_key(std::string_view name) {
    return platform::to_upper(name);
}

std::size_t NameKeyHash::operator()(std::string_view key) const noexcept {
    // The length goes in because the tail is zero-padded: "A" and "A" plus a NUL byte both give
    // tail 0x41.
    std::uint64_t h = process_seed() ^ (key.size() * 0x9E3779B97F4A7C15ULL);
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t chunk = 0;
        // memcpy because the key's bytes may not be aligned for a 64-bit read.
        std::memcpy(&chunk, key.data() + i, 8);
        h = mix64(h ^ chunk);
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; i < key.size(); ++i, ++k) {
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * k);
    }
    h = mix64(h ^ tail ^ 0xFF51AFD7ED558CCDULL);
    return static_cast<std::size_t>(h);
}

}  // namespace cad
