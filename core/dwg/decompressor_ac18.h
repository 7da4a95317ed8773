#pragma once
// The LZ77 variant that compresses the system pages and data pages of AC1018, AC1024, AC1027 and
// AC1032 files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cad {

// Decodes one page into at most `expected_size` bytes. The decoder never fails: input it cannot
// decode ends the output early, and a back-reference before the start of the output is served
// from the start of the output, or with zero bytes where nothing has been written yet. The
// caller bounds `expected_size`; at most 256 x input + 64 bytes are reserved up front.
std::vector<std::uint8_t> dwg_decompress_ac18(std::span<const std::uint8_t> input, std::size_t expected_size);

// The same into `output`, its size the expected size; returns the number of bytes written, from
// the start. The bytes after them are left as they were.
std::size_t dwg_decompress_ac18_into(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

}  // namespace cad
