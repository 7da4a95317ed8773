// Property-set streams from arbitrary bytes: a set that parses is written and parses again; from
// the second write on, the set and its bytes no longer change. (The first write may lose what a
// damaged set held: a vector read with more elements than its bytes give on the second read, as
// with elements of no bytes such as VT_EMPTY.)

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
    const auto again = cad::property_set_parse(cad::property_set_to_bytes(*set));
    check(again.has_value());
    const std::vector<std::uint8_t> written = cad::property_set_to_bytes(*again);
    const auto third = cad::property_set_parse(written);
    check(third.has_value() && *third == *again);
    check(cad::property_set_to_bytes(*third) == written);
    return 0;
}
