#pragma once
// Decoder of the render material (MATERIAL): colour channels, six maps and their procedural
// textures, whose tables nest at most eight deep.

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/material.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// A table met at this depth is not read.
inline constexpr int DWG_MATERIAL_TABLE_DEPTH = 8;

// The material's other fields keep the model's defaults; from AC1021 on it also reads the
// translucence, self-illumination and reflectivity, the illumination model, the channel flags and
// the mode.
Result<Material> decode_material(DwgStreamSet& set, DwgFormatFamily family);
MaterialMap decode_material_map(DwgStreamSet& set);
// `depth` is 0 for the texture of a map.
ProceduralTexture decode_material_texture(DwgStreamSet& set, int depth);

}  // namespace cad
