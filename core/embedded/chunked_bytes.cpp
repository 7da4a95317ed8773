/*
 * Cuts byte strings into numbered pieces and puts them back together, and also reads little-endian
 * u32 values at a fixed stride. Joining goes through a list of positions sorted by `index`, so the
 * pieces themselves are never moved, and comparison falls back on the joined bytes when the pieces
 * differ.
 */
#include "core/embedded/chunked_bytes.h"

#include <algorithm>
#include <numeric>

namespace cad {

ChunkedBytes split_into_chunks(std::span<const std::uint8_t> bytes, std::size_t chunk_size) {
    // A step of zero would divide by zero in the reserve below and never advance the loop.
    if (chunk_size == 0) chunk_size = 1;
    ChunkedBytes out;
    // Rounds up: 10000 bytes in pieces of 4096 give 3, the last one holding 1808 bytes.
    out.chunks.reserve((bytes.size() + chunk_size - 1) / chunk_size);
    std::uint32_t index = 0;
    for (std::size_t at = 0; at < bytes.size(); at += chunk_size) {
        const std::size_t n = std::min(chunk_size, bytes.size() - at);
        out.chunks.push_back(ByteChunk{
            index++, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(at + n))});
    }
    return out;
}

namespace {

// The positions of the pieces in ascending `index` order, stable for equal indices.
std::vector<std::size_t> chunk_order(const ChunkedBytes& chunked) {
    std::vector<std::size_t> order(chunked.chunks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool sorted =
        std::is_sorted(chunked.chunks.begin(), chunked.chunks.end(),
                       [](const ByteChunk& a, const ByteChunk& b) { return a.index < b.index; });
    // Pieces already in ascending order keep the identity order without a sort. Otherwise indices
    // 2, 0, 1 give the positions 1, 2, 0.
    if (!sorted)
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return chunked.chunks[a].index < chunked.chunks[b].index;
        });
    return order;
}

}  // namespace

std::vector<std::uint8_t> join_chunks(const ChunkedBytes& chunked) {
    std::vector<std::uint8_t> out;
    out.reserve(chunked_size(chunked));
    for (const std::size_t i : chunk_order(chunked))
        out.insert(out.end(), chunked.chunks[i].bytes.begin(), chunked.chunks[i].bytes.end());
    return out;
}

std::size_t chunked_size(const ChunkedBytes& chunked) {
    std::size_t total = 0;
    for (const ByteChunk& chunk : chunked.chunks)
        total += chunk.bytes.size();
    return total;
}

bool chunked_equal(const ChunkedBytes& a, const ChunkedBytes& b) {
    // Identical pieces settle it without joining; otherwise the lengths are compared first, so the
    // joined copies are built only when the totals match. "ab" + "c" equals "abc" in one piece.
    if (a == b) return true;
    return chunked_size(a) == chunked_size(b) && join_chunks(a) == join_chunks(b);
}

// Appends to `out` and leaves what it already holds.
void collect_u32_chunks_into(std::span<const std::uint8_t> bytes, std::size_t stride,
                             std::vector<std::uint32_t>& out) {
    // Four bytes are read at each step, so a smaller stride could run past the end, and zero would
    // never advance.
    if (stride < 4) return;
    // `at` never passes the size, so the subtraction cannot wrap, as `at + stride` could. With 20
    // bytes and a stride of 8, values are read at 0 and 8, and the last 4 bytes are left.
    for (std::size_t at = 0; stride <= bytes.size() - at; at += stride)
        out.push_back(static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                      static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                      static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace cad
