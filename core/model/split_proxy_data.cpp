#include "core/model/split_proxy_data.h"

#include <algorithm>

namespace cad {

ProxyData split_proxy_data(std::span<const std::uint8_t> bytes, std::uint32_t total_bits, bool is_bit_data) {
    constexpr std::size_t CHUNK = 127;
    ProxyData data;
    data.total_bits = total_bits;
    data.is_bit_data = is_bit_data ? 1 : 0;
    data.chunks.reserve((bytes.size() + CHUNK - 1) / CHUNK);
    std::uint64_t offset = 0;
    std::uint64_t left = total_bits;
    for (std::size_t at = 0, index = 0; at < bytes.size(); at += CHUNK, ++index) {
        const std::size_t count = std::min(CHUNK, bytes.size() - at);
        ProxyDataChunk chunk;
        chunk.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
        chunk.index = static_cast<std::uint32_t>(std::min<std::size_t>(index, UINT32_MAX));
        chunk.bit_offset = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, UINT32_MAX));
        const std::uint64_t length = std::min<std::uint64_t>(8 * count, left);
        chunk.bit_length = static_cast<std::uint32_t>(length);
        left -= length;
        offset += length;
        data.chunks.push_back(std::move(chunk));
    }
    return data;
}

}  // namespace cad
