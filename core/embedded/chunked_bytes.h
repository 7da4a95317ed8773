#pragma once
// A byte string kept as numbered pieces rather than one block: the form in which the compound-file,
// VBA and property-set records hold every raw byte range (pieces of 4096 bytes).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cad {

// The piece size of every byte range the embedded-data records keep.
inline constexpr std::size_t EMBEDDED_CHUNK_SIZE = 4096;

struct ByteChunk {
    std::uint32_t index = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const ByteChunk&) const = default;
};

// The value is the concatenation of the pieces in ascending `index` order (stable for equal
// indices), whatever their order in `chunks`.
struct ChunkedBytes {
    std::vector<ByteChunk> chunks;

    bool operator==(const ChunkedBytes&) const = default;
};

// `bytes` cut into pieces of `chunk_size` (0 counts as 1), the last one shorter, numbered from 0;
// empty input gives no piece.
ChunkedBytes split_into_chunks(std::span<const std::uint8_t> bytes,
                               std::size_t chunk_size = EMBEDDED_CHUNK_SIZE);

// The concatenation by `index`; no piece gives no bytes.
std::vector<std::uint8_t> join_chunks(const ChunkedBytes& chunked);

// The total length of the pieces.
std::size_t chunked_size(const ChunkedBytes& chunked);

// True when the joined values are equal, however the two are cut.
bool chunked_equal(const ChunkedBytes& a, const ChunkedBytes& b);

// The little-endian u32 values of `bytes`, one per `stride` bytes from the start (a stride below 4
// gives none); a last run shorter than the stride is ignored.
void collect_u32_chunks_into(std::span<const std::uint8_t> bytes, std::size_t stride,
                             std::vector<std::uint32_t>& out);

}  // namespace cad
