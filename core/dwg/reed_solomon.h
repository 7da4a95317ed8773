#pragma once
// Reed-Solomon interleaving of AC1021 files: the de-interleaving of code blocks, the check of
// their parity bytes (nothing is corrected), and the AC1021 file header step that reads the
// encoded header at 0x80 and its metadata record.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/dwg/section_reader.h"

namespace cad {

// Fills `destination` with the data bytes of `blocks` interleaved code blocks of 255 bytes with
// `data_bytes` (k) data bytes each: byte m of block j is source[j + m x blocks]. Block 0's data
// bytes come first; the last block may contribute fewer when the destination is short. A source
// byte beyond the source's end reads as zero.
void dwg_ac21_deinterleave(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                           std::size_t blocks, std::size_t data_bytes);

// The two codes of AC1021 files. The encoded header and the system pages carry 16 parity bytes
// per block over GF(2^8) with the polynomial x^8+x^6+x^5+x^3+1 (0x169); the coded data pages 4
// over x^8+x^4+x^3+x^2+1 (0x11D). In both, byte m of a block is the coefficient of x^m and the
// code's roots are a^1, a^2, ... for a = x. Every block of every AC1021 drawing at hand agrees.
enum class DwgAc21Code : std::uint8_t { System, Data };

// How many of `blocks` interleaved code blocks (laid out as `dwg_ac21_deinterleave` reads them)
// have parity bytes that disagree with their data. A source byte beyond the source's end reads as
// zero, so a page cut short by the end of the file fails unless its missing bytes are all zero.
std::size_t dwg_ac21_blocks_failing_parity(std::span<const std::uint8_t> source, std::size_t blocks,
                                           DwgAc21Code code);

// The 34 words of the first 0x110 bytes; fewer bytes fail with InvalidFileFormat.
Result<DwgAc21Metadata> parse_ac1021_metadata(std::span<const std::uint8_t> bytes);

// The AC1021 header step: the fixed fields 0x06 to 0x7F, the encoded header at 0x80, its metadata,
// then the pages map and the sections map.
Result<void> dwg_read_ac21_file_header(DwgReadContext& context, DwgFileHeader& header);

}  // namespace cad
