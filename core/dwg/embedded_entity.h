#pragma once
// Curve entities carried inside other records (the profiles and paths of surfaces, the curves of
// solid-history records, the binary curve data of DXF surfaces): a DWG type code, a length and
// the entity's own bit-coded fields without common entity data. They are decoded by the decoders
// of the stand-alone records, over a reader of their own.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/embedded_entity.h"
#include "core/model/versions.h"

namespace cad {

// The entity of `type_code` from its bytes (cut to `bit_count` bits): POINT 27, LINE 19 (always
// two 3BD points), ARC 17, CIRCLE 18, ELLIPSE 35, SPLINE 36, LWPOLYLINE 77 (every vertex 2RD),
// RAY 40 and XLINE 41 are decoded; any other non-zero code keeps its bytes; a code or bit count of
// 0 gives none. Reads past the bytes give zeros, never an error.
EmbeddedEntity decode_embedded_entity(std::int32_t type_code, std::uint64_t bit_count,
                                      std::vector<std::uint8_t> bytes, DwgFormatFamily family,
                                      DwgVersion version);

// `byte_count` raw bytes of the main stream at its position, decoded with 8 x `byte_count` bits;
// never more bytes than hold the rest of the main data, the byte of its last bits included. A count
// beyond those marks the main stream as run out, so that the record is told as cut short.
EmbeddedEntity decode_embedded_entity_bytes(DwgStreamSet& streams, std::int32_t type_code,
                                            std::uint64_t byte_count, DwgFormatFamily family,
                                            DwgVersion version);

// `bit_count` bits of the main stream packed into bytes (first bit the most significant), then
// decoded; never more bits than the main data still holds, and a count beyond them marks the main
// stream as run out.
EmbeddedEntity decode_embedded_entity_bits(DwgStreamSet& streams, std::int32_t type_code,
                                           std::uint64_t bit_count, DwgFormatFamily family,
                                           DwgVersion version);

// The LWPOLYLINE of a proxy graphics primitive: its fields as a record of `version` holds them
// (from R2000 on, every vertex after the first against the one before); none when they run past the
// bytes.
std::optional<LwPolyline> decode_proxy_lwpolyline(std::span<const std::uint8_t> bytes, DwgVersion version);

// The `EmbeddedEntityDecoder` the DXF readers are given: the family taken from the version.
EmbeddedEntity dwg_embedded_entity_decoder(std::int32_t type_code, std::uint64_t bit_count,
                                           std::vector<std::uint8_t> bytes, DwgVersion version);

}  // namespace cad
