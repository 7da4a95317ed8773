#pragma once
// Counters that stop at their largest value instead of wrapping round.

#include <cstdint>
#include <limits>

namespace cad::platform {

// a + b, or the largest value when the sum does not fit.
constexpr std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

}  // namespace cad::platform
