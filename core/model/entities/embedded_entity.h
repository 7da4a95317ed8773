#pragma once
// A curve entity carried inside another record (the profile and path curves of surfaces, the
// curves of solid-history records): one of the simple curve kinds decoded from the DWG fields the
// record holds, the bytes of a kind that is not decoded, or nothing.

#include <cstdint>
#include <variant>
#include <vector>

#include "core/model/entities/points_curves.h"
#include "core/model/entities/polylines.h"
#include "core/model/versions.h"

namespace cad {

// An embedded record of a type that is not decoded: its bytes (no more than its bit count
// covers), the bit count and the DWG type code.
struct UnsupportedEmbeddedEntity {
    std::vector<std::uint8_t> bytes;
    std::uint64_t bit_count = 0;
    std::int32_t type_code = 0;

    bool operator==(const UnsupportedEmbeddedEntity&) const = default;
};

// Nothing (monostate), one of the nine curve kinds with the default common data, or an
// unsupported record.
using EmbeddedEntityVariant = std::variant<std::monostate, Point, Line, Arc, Circle, Ellipse, Spline,
                                           LwPolyline, Ray, XLine, UnsupportedEmbeddedEntity>;

struct EmbeddedEntity {
    EmbeddedEntityVariant value;

    bool is_none() const { return std::holds_alternative<std::monostate>(value); }

    bool operator==(const EmbeddedEntity&) const = default;
};

// Decodes one embedded curve from its DWG type code, its size in bits and its bytes, for a drawing
// of the given version. The DXF readers, which cannot reach the DWG decoders, are given one.
using EmbeddedEntityDecoder = EmbeddedEntity (*)(std::int32_t type_code, std::uint64_t bit_count,
                                                 std::vector<std::uint8_t> bytes, DwgVersion version);

}  // namespace cad
