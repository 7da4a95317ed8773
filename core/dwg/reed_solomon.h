#pragma once
// Reed-Solomon interleaving of AC1021 files: the de-interleaving of code blocks (parity bytes are
// never read) and the AC1021 file header step that reads the encoded header at 0x80 and its
// metadata record.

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

// The 34 words of the first 0x110 bytes; fewer bytes fail with InvalidFileFormat.
Result<DwgAc21Metadata> parse_ac1021_metadata(std::span<const std::uint8_t> bytes);

// The AC1021 header step: the fixed fields 0x06 to 0x7F, the encoded header at 0x80, its metadata,
// then the pages map and the sections map.
Result<void> dwg_read_ac21_file_header(DwgReadContext& context, DwgFileHeader& header);

}  // namespace cad
