#pragma once
// The cut of proxy bytes into the chunks of `ProxyData`.

#include <cstdint>
#include <span>

#include "core/model/proxy_data.h"

namespace cad {

// Cuts `bytes` into consecutive chunks of 127 bytes (the last one shorter). Chunk i has index i,
// a bit offset equal to the bit lengths of the chunks before it added up (stopping at the largest
// 32-bit value instead of wrapping) and a bit length equal to the smaller of 8 times its byte count
// and the bits of `total_bits` still left (0 when none are). No bytes give no chunks.
ProxyData split_proxy_data(std::span<const std::uint8_t> bytes, std::uint32_t total_bits, bool is_bit_data);

}  // namespace cad
