#pragma once
// Helpers that the DXF readers share for collected group values: the hexadecimal handle parse,
// the point accumulator fed with coordinate pairs, and hexadecimal byte chunks.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/dxf/dxf_pair.h"
#include "core/model/handle.h"

namespace cad {

// Assembles one point from coordinate pairs: the first pair fixes the code family, later pairs of
// other families are ignored.
struct DxfPointAccumulator {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> z;
    std::optional<std::uint8_t> family;

    void clear() { *this = DxfPointAccumulator{}; }
};

// The axis (0 X, 1 Y, 2 Z) and family of a coordinate code; none for other codes.
struct DxfCodeAxis {
    std::uint8_t axis = 0;
    std::uint8_t family = 0;
};
std::optional<DxfCodeAxis> dxf_code_axis(std::int32_t code);

// Feeds one pair (by its `known_code`) into the accumulator.
void dxf_group_code_axis(DxfPointAccumulator& accumulator, const DxfPair& pair);

// The trimmed text read as a hexadecimal handle (an optional "+", at most what fits 64 bits);
// 0 for anything else.
Handle dxf_parse_hex_handle(std::string_view text);

// Appends the bytes of the trimmed text's two-digit hexadecimal pairs; a pair with another
// character is skipped, a final single character ignored.
void dxf_decode_hex_bytes(std::vector<std::uint8_t>& bytes, std::string_view text);

}  // namespace cad
