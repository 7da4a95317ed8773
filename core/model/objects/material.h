#pragma once
// Render materials: colours, seven texture maps (each a file or a procedural texture) and scalar
// properties, with the advanced values an "advmaterial" xrecord gives.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/model/entities/common.h"
#include "core/model/entities/value_box.h"
#include "core/model/objects/object_common.h"

namespace cad {

// A colour of a material or of a procedural texture: how it is given (`method`), its weight and,
// for method 1, its value.
struct MaterialColor {
    bool has_value = false;
    std::int32_t value = 0;
    double factor = 1.0;
    std::uint8_t method = 0;

    bool operator==(const MaterialColor&) const = default;
};

struct ProceduralTexture;

// A named entry of a generic texture's table; its texture nests.
struct ProceduralTableEntry {
    std::string name;
    Box<ProceduralTexture> texture;
};
bool operator==(const ProceduralTableEntry& a, const ProceduralTableEntry& b);

// The kind of a generic texture's value.
enum class ProceduralValueKind : std::uint8_t {
    Boolean = 0,
    Integer = 1,
    Real = 2,
    Color = 3,
    Text = 4,
    Table = 5,
    None = 255,
};

// A wood (type 0), marble (1) or generic (2) texture. The colours belong to wood and marble, the
// value to generic textures.
struct ProceduralTexture {
    using Value = std::variant<std::monostate, bool, std::int16_t, double, EntityColor, std::string,
                               std::vector<ProceduralTableEntry>>;

    MaterialColor color_1;
    MaterialColor color_2;
    ProceduralValueKind value_kind = ProceduralValueKind::None;
    Value value;
    std::uint16_t texture_type = 0;
    bool table_end_flag = false;

    bool operator==(const ProceduralTexture&) const = default;
};

inline bool operator==(const ProceduralTableEntry& a, const ProceduralTableEntry& b) {
    return a.name == b.name && a.texture == b.texture;
}

inline constexpr std::array<double, 16> MATERIAL_IDENTITY_TRANSFORM{1, 0, 0, 0, 0, 1, 0, 0,
                                                                    0, 0, 1, 0, 0, 0, 0, 1};

struct MaterialMap {
    std::string file_name;
    Box<ProceduralTexture> procedural;  // empty: none
    double blend_factor = 1.0;
    std::array<double, 16> transform = MATERIAL_IDENTITY_TRANSFORM;  // row by row
    std::uint8_t projection = 2;
    std::uint8_t tiling = 1;
    std::uint8_t auto_transform = 1;
    std::uint8_t source = 0;

    bool operator==(const MaterialMap&) const = default;
};

// Everything of a material but its identity, name and advanced values.
struct MaterialProperties {
    MaterialMap diffuse_map;
    MaterialMap specular_map;
    MaterialMap reflection_map;
    MaterialMap opacity_map;
    MaterialMap bump_map;
    MaterialMap refraction_map;
    MaterialMap normal_map;
    MaterialColor ambient_color;
    MaterialColor diffuse_color;
    MaterialColor specular_color;
    double specular_gloss = 0.5;
    double opacity = 1.0;
    double refraction_index = 1.0;
    double translucence = 0.0;
    double self_illumination = 0.0;
    double reflectivity = 0.0;
    double indirect_bump_scale = 1.0;
    double reflectance_scale = 1.0;
    double transmittance_scale = 1.0;
    double luminance = 0.0;
    double normal_map_strength = 1.0;
    double color_bleed_scale = 1.0;
    std::int32_t illumination_model = 0;
    std::int32_t channel_flags = 127;
    std::int16_t mode = 0;
    std::int16_t luminance_mode = 0;
    std::int16_t normal_map_method = 0;
    std::int16_t global_illumination_mode = 0;
    std::int16_t final_gather_mode = 0;
    bool two_sided = false;
    bool anonymous = false;
    bool has_advanced = false;  // the file wrote advanced values

    bool operator==(const MaterialProperties&) const = default;
};

struct Material {
    ObjectCommon common;
    std::string name;
    std::string description;
    ValueBox<MaterialProperties> properties;  // on the heap so that the object record stays small
    // Advanced-material values, filled from an "advmaterial" xrecord.
    bool is_advanced = false;
    std::array<std::int16_t, 3> advanced_integers{};
    std::array<bool, 2> advanced_booleans{};
    std::array<double, 5> advanced_reals{};

    bool operator==(const Material&) const = default;
};

}  // namespace cad
