#pragma once

// Values the numeric tests share.

#include <limits>
#include <numbers>

namespace cad::test_values {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double PI = std::numbers::pi;
// How far exact transforms of values near 1 may stray: a few units in the last place.
inline constexpr double TOL = 1e-12;

}  // namespace cad::test_values
