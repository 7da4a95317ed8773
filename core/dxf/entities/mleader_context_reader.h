#pragma once
// The context data of a multileader: the block that begins with a 300 "CONTEXT_DATA{" pair and
// ends with its 301 pair, holding the leaders (302 "LEADER{" … 303), their leader lines
// (304 "LEADER_LINE{" … 305) and the placement of the text or block content. The MULTILEADER
// reader and the OBJECTS reader's multileader context objects share it.

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/leaders.h"

namespace cad {

// Reads the pairs after the opening 300 pair into `context`, which keeps its values where the
// block says nothing. On success every pair up to and including the closing 301 is consumed; a
// block that ends at a code-0 pair leaves that pair pushed back. Only an error of the pair source
// fails; the caller then drops its record.
Result<void> dxf_read_mleader_context(DxfPairReader& reader, MLeaderContext& context);

// The colour of a 32-bit multileader colour value: the top byte 0xC0 by layer, 0xC1 by block, 0xC2
// true colour from the low 24 bits, 0xC3 the colour index of the low byte (0 by block), 0xC8 by
// entity; any other value is 0 by block, 256 by layer, 1..255 that index, else true colour.
EntityColor dxf_mleader_color(std::uint32_t value);

// The colour of a pair that carries an integer fitting 32 bits; none otherwise.
std::optional<EntityColor> dxf_mleader_color_of(const DxfPair& pair);

// The value of a 16-bit enumeration code when it lies in `lo`..`hi`, else `fallback`.
std::uint16_t dxf_mleader_ranged(std::int16_t value, std::int16_t lo, std::int16_t hi,
                                 std::uint16_t fallback);
// The value when it is one of `accepted`, else `fallback`.
std::uint16_t dxf_mleader_pick(std::int16_t value, std::initializer_list<std::int16_t> accepted,
                               std::uint16_t fallback);

}  // namespace cad
