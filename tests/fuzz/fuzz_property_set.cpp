// Property-set streams from arbitrary bytes: a set that parses is written, and what is written
// parses again, round after round. (The bytes need not settle at once: a damaged value written
// back, such as a vector element too short for its type, reads as another value the next time.)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/embedded/property_set.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto set = cad::property_set_parse(std::span<const std::uint8_t>(data, size));
    if (!set) return 0;
    std::optional<cad::OlePropertySet> current = set;
    for (int round = 0; round < 3; ++round) {
        current = cad::property_set_parse(cad::property_set_to_bytes(*current));
        check(current.has_value());
    }
    return 0;
}
