#pragma once
// Little-endian reads and writes and UTF-16 helpers shared by the compound-file, VBA and
// property-set code.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cad::embedded_bytes {

// Reads past the end give 0 for the missing bytes' whole value.
inline std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    if (at > b.size() || b.size() - at < 2) return 0;
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4) return 0;
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint64_t u64_at(std::span<const std::uint8_t> b, std::size_t at) {
    if (at > b.size() || b.size() - at < 8) return 0;
    return static_cast<std::uint64_t>(u32_at(b, at)) | static_cast<std::uint64_t>(u32_at(b, at + 4)) << 32;
}
// An IEEE double of eight little-endian bytes (0 when they run past the end).
inline double f64_at(std::span<const std::uint8_t> b, std::size_t at) {
    return std::bit_cast<double>(u64_at(b, at));
}

// The bytes of a vector as a span, for calls that take one.
inline std::span<const std::uint8_t> as_span(const std::vector<std::uint8_t>& bytes) {
    return {bytes.data(), bytes.size()};
}

inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void set_u16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void set_u32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void set_u64(std::span<std::uint8_t> out, std::size_t at, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// UTF-16LE units of `bytes` (a final odd byte ignored) up to the first zero unit, as UTF-8, each
// unpaired surrogate becoming U+FFFD.
std::string utf16le_to_utf8_until_zero(std::span<const std::uint8_t> bytes);

// UTF-8 text as UTF-16 units (invalid UTF-8 read as U+FFFD).
std::u16string utf8_to_utf16(std::string_view utf8);

// UTF-8 text as UTF-16LE bytes, no terminator.
std::vector<std::uint8_t> utf8_to_utf16le(std::string_view utf8);

}  // namespace cad::embedded_bytes
