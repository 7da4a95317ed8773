#pragma once
// Decoder of the geographic data (GEODATA) in its version-1 layout and its current one.

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/geo_data.h"
#include "core/model/read_error.h"

namespace cad {

// The transformation mesh keeps at most this many points and faces.
inline constexpr std::uint32_t DWG_MAX_GEO_MESH = 50000;

Result<GeoData> decode_geo_data(DwgStreamSet& set);

}  // namespace cad
