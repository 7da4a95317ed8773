/*
 * Formats milliseconds as text and tells whether the PERF variable is set.
 */
#include "core/platform/environment.h"

#include <charconv>

namespace cad::platform {

std::string format_ms(double ms) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, ms, std::chars_format::fixed, 1);
    // A value too long for the buffer, such as 1e300, also ends here as "0.0".
    if (result.ec != std::errc{}) return "0.0";
    return std::string(buffer, result.ptr);
}

bool perf_enabled() {
    return environment_variable("PERF").has_value();
}

}  // namespace cad::platform
