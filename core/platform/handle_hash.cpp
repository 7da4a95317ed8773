#include "core/platform/handle_hash.h"

#include <chrono>
#include <random>
#include <thread>

namespace cad::platform {

namespace {

std::uint64_t draw_seed() noexcept {
    std::uint64_t seed = 0;
    try {
        std::random_device device;
        seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No entropy source: the clock, the address layout and the thread still vary per process.
    }
    static const int anchor = 0;
    seed ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= mix64(reinterpret_cast<std::uintptr_t>(&anchor));
    seed ^= mix64(std::hash<std::thread::id>{}(std::this_thread::get_id()) + 0x9E3779B97F4A7C15ULL);
    return mix64(seed);
}

}  // namespace

std::uint64_t handle_hash_seed() noexcept {
    static const std::uint64_t seed = draw_seed();
    return seed;
}

}  // namespace cad::platform
