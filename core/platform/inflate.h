#pragma once
// Deflate decompression over zlib: a whole compressed stream in memory to its bytes, with an
// output cap so that a small stream never costs more memory than the caller allows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace cad::platform {

// The framing of the compressed bytes.
enum class InflateFormat : std::uint8_t {
    Zlib,  // two-byte header, deflate data, Adler-32 checksum (RFC 1950)
    Raw,   // deflate data alone (RFC 1951)
};

// Why a stream could not be inflated: zlib's own text, or ours for a stream that ends early.
struct InflateError {
    std::string message;
};

using InflateResult = std::variant<std::vector<std::uint8_t>, InflateError>;

inline constexpr const char* INFLATE_TRUNCATED_TEXT = "compressed stream ends before its end marker";

// Inflates `input` and returns at most `max_output` bytes. When the stream would produce more,
// decoding stops there and the first `max_output` bytes are returned (the caller compares the
// length with what it expects). Bytes after the end of the stream are ignored. The output grows
// with what the stream actually produces; `max_output` is never reserved up front.
InflateResult inflate(std::span<const std::uint8_t> input, std::size_t max_output,
                      InflateFormat format = InflateFormat::Zlib);

}  // namespace cad::platform
