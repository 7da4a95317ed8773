#pragma once

#include <limits>

namespace cad::desktop::test {

// The values the canvas must refuse or survive, written once for every canvas test.
inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace cad::desktop::test
