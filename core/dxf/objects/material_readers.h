#pragma once
// MATERIAL objects, their procedural textures and the colour blocks those textures hold.

#include <cstdint>
#include <optional>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/objects/material.h"

namespace cad {

// Nested texture tables are read this deep at most: a texture at a greater depth is not read.
inline constexpr int DXF_PROCEDURAL_TEXTURE_MAX_DEPTH = 32;

// Up to three consecutive pairs of codes `method_code`, `factor_code` and `value_code`: the method
// (the low byte of a 16-bit integer, else 0), the factor (a real, else 0.0; 1.0 without the pair)
// and, only for method 1, the value (a 32-bit integer). The first pair of another code is handed
// back and ends the block.
Result<MaterialColor> dxf_read_material_map(DxfPairReader& reader, std::int32_t method_code,
                                            std::int32_t factor_code, std::int32_t value_code);

// The procedural texture that starts with the next pair (code 277), read at `depth`; none when
// the next pair has another code (handed back), at the end of the stream or above the deepest
// level.
Result<std::optional<ProceduralTexture>> dxf_read_procedural_texture(DxfPairReader& reader, int depth);

Result<Material> dxf_read_object_material(DxfPairReader& reader);

}  // namespace cad
