#pragma once
// The LZ77 variant of AC1021 files: literal bytes copied in a reordered sequence, instruction
// lengths and offsets taken from the bytes after each opcode, output written into a pre-zeroed
// buffer of known size.

#include <cstddef>
#include <cstdint>
#include <span>

namespace cad {

// Decodes the stream of `compressed_length` bytes that starts at `start` in `source` into
// `output`, which the caller has zero-filled; bytes not written stay zero. An output shorter than
// 32 bytes is decoded through a 32-byte scratch buffer. Returns false when the stream tried to
// read outside `source` or write outside the output (or the scratch); decoding stopped there.
bool dwg_decompress_ac21(std::span<const std::uint8_t> source, std::uint32_t start,
                         std::uint32_t compressed_length, std::span<std::uint8_t> output);

// The decoding loop of `dwg_decompress_ac21`, working directly in `output`.
bool dwg_ac21_decompress_body(std::span<const std::uint8_t> source, std::uint32_t start,
                              std::uint32_t compressed_length, std::span<std::uint8_t> output);

// Copies `count` bytes (1 to 31) from `source` at `position` to `output` at `output_position` in
// the reordered sequence of that run length. Returns false, copying nothing, when the run does not
// fit in either buffer or `count` is outside 1..31.
bool copy_n_reordered(std::span<const std::uint8_t> source, std::size_t position,
                      std::span<std::uint8_t> output, std::size_t output_position, std::size_t count);

}  // namespace cad
