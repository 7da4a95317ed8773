#pragma once
// Helpers of the section reader tests of both page formats.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/notifications.h"
#include "core/model/read_error.h"

namespace cad::test {

// The error a read past the end of the file gives.
inline const ReadError END_OF_DATA = ReadError::io(0, "failed to fill whole buffer");

// count bytes that repeat no short run: seed + i * step + (i >> 8).
inline std::vector<std::uint8_t> patterned_bytes(std::size_t count, std::uint8_t step,
                                                 std::uint8_t seed = 0) {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(seed + i * step + (i >> 8));
    return out;
}

inline bool has_note(const NotificationList& list, std::uint8_t kind, const std::string& text) {
    for (const auto& entry : list.entries)
        if (entry.kind == kind && entry.message == text) return true;
    return false;
}

}  // namespace cad::test
