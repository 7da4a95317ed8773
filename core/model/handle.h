#pragma once
// Object handles of a drawing.

#include <cstdint>

namespace cad {

// Identifier of an object in a drawing. 0 means not yet assigned; all bits set means "none" in an
// optional handle field.
using Handle = std::uint64_t;

inline constexpr Handle NO_HANDLE = ~Handle{0};

}  // namespace cad
