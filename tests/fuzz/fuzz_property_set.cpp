// Property-set streams from arbitrary bytes: a set that parses is written, and the written stream
// parses to a set that writes the same bytes again.

#include <cstddef>
#include <cstdint>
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
    const std::vector<std::uint8_t> written = cad::property_set_to_bytes(*set);
    const auto again = cad::property_set_parse(written);
    check(again.has_value());
    check(cad::property_set_to_bytes(*again) == written);
    return 0;
}
