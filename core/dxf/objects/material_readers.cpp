/*
 * Builds one material from a stream of code and value pairs. The record loop in
 * `dxf_read_object_material` offers a pair to the common object fields, then to name, description
 * and groups, then to the map blocks and last to the scalar fields, so an earlier taker hides a
 * code from the later ones. One `MaterialReadState` lives for the whole record, because several
 * codes change meaning once the advanced section has begun. Procedural textures are the exception
 * to pair-by-pair dispatch: they pull their own pairs from the same reader, recursing for nested
 * tables, and hand back the first pair that is not theirs.
 */
#include "core/dxf/objects/material_readers.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/objects/dxf_object_readers.h"

namespace cad {

namespace {

// The next pair when it has `code`; another pair is handed back. None also at the end of the
// stream.
Result<std::optional<DxfPair>> material_pair_of(DxfPairReader& reader, std::int32_t code) {
    auto next = reader.next_pair();
    if (!next) return std::move(next).error();
    if (!next->has_value()) return std::optional<DxfPair>{};
    if ((*next)->code != code) {
        // Handing the pair back is what makes a block's pairs optional: the caller sees "absent"
        // and the pair is still there for whoever reads next. An error is returned separately, so
        // absent never hides a failed read.
        reader.push_back(std::move(**next));
        return std::optional<DxfPair>{};
    }
    return std::optional<DxfPair>{std::move(**next)};
}

// The low byte of a 16-bit integer, 0 otherwise.
std::uint8_t material_byte(const DxfPair& pair) {
    // Values wrap rather than clamp: 258 gives 2 and -1 gives 255. Going through the unsigned type
    // first keeps the mask free of sign extension.
    const auto v = pair.number.as_i16();
    return v ? static_cast<std::uint8_t>(static_cast<std::uint16_t>(*v) & 0xFFU) : 0;
}

// A table of a generic texture, after its first 300 pair.
Result<void> read_procedural_table(DxfPairReader& reader, ProceduralTexture& texture, DxfPair first,
                                   int depth) {
    std::vector<ProceduralTableEntry> entries;
    std::string name = std::move(first.text);
    // Names and textures alternate, so a turn reads the texture for the name already in hand and
    // then looks one pair ahead. The pairs 300 "A", 277 ..., 300 "B", 277 ..., 292 1 give two
    // entries, A and B, and a true end flag; a table that ends on another code or at the end of
    // the stream leaves the flag as it was.
    for (;;) {
        auto nested = dxf_read_procedural_texture(reader, depth + 1);
        if (!nested) return std::move(nested).error();
        // A name with no texture after it is dropped and ends the table. The same happens when
        // `depth + 1` passes the deepest level; the 277 pair is then not consumed and stays in the
        // stream.
        if (!*nested) break;
        // `name` is moved out here and is refilled from the next 300 pair before another turn can
        // use it.
        entries.push_back({std::move(name), Box<ProceduralTexture>(std::move(**nested))});
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) break;
        DxfPair& pair = **next;
        if (pair.code == 300) {
            name = std::move(pair.text);
            continue;
        }
        if (pair.code == 292) {
            texture.table_end_flag = pair.number.as_bool().value_or(false);
            break;
        }
        reader.push_back(std::move(pair));
        break;
    }
    // Set after the loop, so a table without entries still counts as a table, while a read error
    // leaves before the texture is given a value.
    texture.value_kind = ProceduralValueKind::Table;
    texture.value = std::move(entries);
    return {};
}

// The value of a generic texture, from the pair after its 277.
Result<void> read_generic_value(DxfPairReader& reader, ProceduralTexture& texture, int depth) {
    // Consumes one pair in the plain cases; only 62, which may take a following 420, and 300,
    // which reads a whole table, go further. At the end of the stream the texture keeps its
    // default value.
    auto next = reader.next_pair();
    if (!next) return std::move(next).error();
    if (!next->has_value()) return {};
    DxfPair& pair = **next;
    switch (pair.code) {
        case 271:
            texture.value_kind = ProceduralValueKind::Integer;
            texture.value = pair.number.as_i16().value_or(0);
            return {};
        case 291:
            texture.value_kind = ProceduralValueKind::Boolean;
            texture.value = pair.number.as_bool().value_or(false);
            return {};
        case 469:
            texture.value_kind = ProceduralValueKind::Real;
            texture.value = dxf_real_or_zero(pair);
            return {};
        case 301:
            texture.value_kind = ProceduralValueKind::Text;
            texture.value = std::move(pair.text);
            return {};
        case 420: {
            texture.value_kind = ProceduralValueKind::Color;
            // `dxf_take_true_color` works on an existing colour, so one built from 0 is put there
            // first.
            EntityColor color = color_from_true_color(0);
            dxf_take_true_color(color, pair);
            texture.value = color;
            return {};
        }
        case 62: {
            // An index that is no 16-bit integer counts as 256, the by-layer index. A 420 directly
            // after the 62 replaces the indexed colour outright, while another pair is handed back
            // and the index stands.
            EntityColor color = color_from_aci(pair.number.as_i16().value_or(256));
            auto true_color = material_pair_of(reader, 420);
            if (!true_color) return std::move(true_color).error();
            if (*true_color) {
                color = color_from_true_color(0);
                dxf_take_true_color(color, **true_color);
            }
            texture.value_kind = ProceduralValueKind::Color;
            texture.value = color;
            return {};
        }
        case 300:
            // Passes the depth on unchanged; `read_procedural_table` adds one for the textures
            // inside it, which is how the recursion reaches its limit.
            return read_procedural_table(reader, texture, std::move(pair), depth);
        default:
            // A texture may have no value: the pair belongs to whatever follows it, and the value
            // kind stays at its default.
            reader.push_back(std::move(pair));
            return {};
    }
}

}  // namespace

Result<MaterialColor> dxf_read_material_map(DxfPairReader& reader, std::int32_t method_code,
                                            std::int32_t factor_code, std::int32_t value_code) {
    MaterialColor color;
    auto method = material_pair_of(reader, method_code);
    if (!method) return std::move(method).error();
    // The three codes are looked for in a fixed order, and the first one missing ends the block. A
    // factor without a method before it is therefore not taken here and remains in the stream.
    if (!*method) return color;
    color.method = material_byte(**method);
    auto factor = material_pair_of(reader, factor_code);
    if (!factor) return std::move(factor).error();
    if (!*factor) return color;
    color.factor = dxf_real_or_zero(**factor);
    // With another method a value pair is not even looked for, so if one is present it is left for
    // the caller's next read.
    if (color.method != 1) return color;
    auto value = material_pair_of(reader, value_code);
    if (!value) return std::move(value).error();
    if (*value) {
        // The value pair is consumed even when it holds no 32-bit integer; `has_value` then keeps
        // its default, which tells that case from a real value of 0.
        if (const auto v = (*value)->number.as_i32()) {
            color.value = *v;
            color.has_value = true;
        }
    }
    return color;
}

Result<std::optional<ProceduralTexture>> dxf_read_procedural_texture(DxfPairReader& reader, int depth) {
    // Checked before a pair is pulled, so hitting the limit consumes nothing. The outermost
    // texture has depth 0.
    if (depth > DXF_PROCEDURAL_TEXTURE_MAX_DEPTH) return std::optional<ProceduralTexture>{};
    auto first = material_pair_of(reader, 277);
    if (!first) return std::move(first).error();
    if (!*first) return std::optional<ProceduralTexture>{};
    ProceduralTexture texture;
    if (const auto type = (*first)->number.as_i16()) texture.texture_type = static_cast<std::uint16_t>(*type);
    if (texture.texture_type == 0 || texture.texture_type == 1) {
        // Types 0 and 1 share one layout with different codes: type 0 reads 278, 460, 95 and then
        // 279, 461, 96, while type 1 reads 280, 465, 97 and then 281, 466, 98. Reading them ahead
        // here matters, because 460 or 461 reaching the material's own loop would open the
        // advanced section. A type other than 0, 1 and 2 is returned with its type alone.
        const bool wood = texture.texture_type == 0;
        auto color_1 = dxf_read_material_map(reader, wood ? 278 : 280, wood ? 460 : 465, wood ? 95 : 97);
        if (!color_1) return std::move(color_1).error();
        texture.color_1 = *color_1;
        auto color_2 = dxf_read_material_map(reader, wood ? 279 : 281, wood ? 461 : 466, wood ? 96 : 98);
        if (!color_2) return std::move(color_2).error();
        texture.color_2 = *color_2;
    } else if (texture.texture_type == 2) {
        auto value = read_generic_value(reader, texture, depth);
        if (!value) return std::move(value).error();
    }
    return std::optional<ProceduralTexture>{std::move(texture)};
}

namespace {

// The group codes of one map block.
struct MaterialMapCodes {
    std::int32_t file;
    std::int32_t source;
    std::int32_t blend;
    std::int32_t transform;
    std::int32_t projection;
    std::int32_t tiling;
    std::int32_t auto_transform;
};

// The order is shared with the rows of `MATERIAL_MAP_CODES`, and `MAP_COUNT` must stay last
// because it sizes that table and the transform counters.
enum MaterialMapIndex : std::uint8_t {
    DIFFUSE,
    SPECULAR,
    REFLECTION,
    OPACITY,
    BUMP,
    REFRACTION,
    NORMAL,
    MAP_COUNT
};

// The first and last rows are equal on purpose: the diffuse and normal maps use the same codes,
// and `state.advanced` decides which of them is live. A 43 before the advanced section is a
// diffuse transform value, and after it a normal one.
constexpr MaterialMapCodes MATERIAL_MAP_CODES[MAP_COUNT] = {
    {3, 72, 42, 43, 73, 74, 75},       {4, 77, 46, 47, 78, 79, 170},      {6, 171, 48, 49, 172, 173, 174},
    {7, 175, 141, 142, 176, 177, 178}, {8, 179, 143, 144, 270, 271, 272}, {9, 273, 146, 147, 274, 275, 276},
    {3, 72, 42, 43, 73, 74, 75},
};

// The default case stands for `NORMAL`, so callers must keep `index` below `MAP_COUNT`.
MaterialMap& material_map(MaterialProperties& p, std::size_t index) {
    switch (index) {
        case DIFFUSE:
            return p.diffuse_map;
        case SPECULAR:
            return p.specular_map;
        case REFLECTION:
            return p.reflection_map;
        case OPACITY:
            return p.opacity_map;
        case BUMP:
            return p.bump_map;
        case REFRACTION:
            return p.refraction_map;
        default:
            return p.normal_map;
    }
}

struct MaterialReadState {
    // Set once and not cleared again within a material, so the change of meaning holds to the end
    // of the record.
    bool advanced = false;
    // Tells the first 90 pair, which can be the ambient colour's value, from a later one.
    bool ambient_value_taken = false;
    // How many transform values a map has received, kept per map so that interleaved blocks do not
    // disturb one another.
    std::array<std::uint8_t, MAP_COUNT> transform_count{};
};

// A pair of a map block's codes; false when the code belongs to no map in the current section.
// A source of 2 reads the procedural texture that follows.
Result<bool> take_material_map_pair(DxfPairReader& reader, MaterialProperties& p, MaterialReadState& state,
                                    DxfPair& pair) {
    const std::int32_t code = pair.code;
    for (std::size_t i = 0; i < MAP_COUNT; ++i) {
        // The diffuse codes belong to the normal map once the advanced section has begun, and the
        // bump map's 270 to 272 and the refraction source to the advanced fields.
        if (i == DIFFUSE && state.advanced) continue;
        if (i == NORMAL && !state.advanced) continue;
        const MaterialMapCodes& codes = MATERIAL_MAP_CODES[i];
        // For example, 271 is the bump map's tiling before the advanced section, but after it this
        // row is skipped and the code ends up as `normal_map_method` in `take_material_scalar`.
        if (state.advanced && ((i == BUMP && code >= 270 && code <= 272) || (i == REFRACTION && code == 273)))
            continue;
        MaterialMap& map = material_map(p, i);
        if (code == codes.file) {
            map.file_name = std::move(pair.text);
        } else if (code == codes.blend) {
            map.blend_factor = dxf_real_or_zero(pair);
        } else if (code == codes.transform) {
            std::uint8_t& count = state.transform_count[i];
            // The matrix arrives as one pair per element under a repeated code. Values past the
            // sixteenth are dropped, yet the pair still counts as taken and does not fall through
            // to the scalars.
            if (count < 16) map.transform[count++] = dxf_real_or_zero(pair);
        } else if (code == codes.projection) {
            map.projection = material_byte(pair);
        } else if (code == codes.tiling) {
            map.tiling = material_byte(pair);
        } else if (code == codes.auto_transform) {
            map.auto_transform = material_byte(pair);
        } else if (code == codes.source) {
            map.source = material_byte(pair);
            if (map.source == 2) {
                auto texture = dxf_read_procedural_texture(reader, 0);
                if (!texture) return std::move(texture).error();
                if (*texture) {
                    map.procedural.emplace(std::move(**texture));
                } else {
                    // A source of 2 with no texture behind it clears one read earlier for this
                    // map; a source other than 2 leaves it alone.
                    map.procedural.reset();
                }
            }
        } else {
            continue;
        }
        return true;
    }
    return false;
}

void take_material_color(MaterialColor& color, const DxfPair& pair, int part) {
    if (part == 0) {
        color.method = material_byte(pair);
    } else if (part == 1) {
        color.factor = dxf_real_or_zero(pair);
    } else {
        const auto v = pair.number.as_i32();
        // The value is stored even when it is no 32-bit integer, cut down to 32 bits or 0 if
        // absent, so `has_value` must be consulted before `value` is relied on.
        color.value = static_cast<std::int32_t>(pair.number.as_integer().value_or(0));
        color.has_value = v.has_value();
    }
}

// A colour given by three codes, its method, factor and value (see `take_material_color`); whether
// the pair was one of them.
bool take_material_color_codes(MaterialColor& color, const DxfPair& pair, std::int32_t method_code,
                               std::int32_t factor_code, std::int32_t value_code) {
    const std::int32_t code = pair.code;
    if (code != method_code && code != factor_code && code != value_code) return false;
    take_material_color(color, pair, code == method_code ? 0 : code == factor_code ? 1 : 2);
    return true;
}

void take_material_scalar(MaterialProperties& p, MaterialReadState& state, const DxfPair& pair) {
    const double real = dxf_real_or_zero(pair);
    // The two colour blocks have codes of their own and are tried first; the ambient colour is
    // handled in the switch because its value code 90 has a second meaning.
    if (take_material_color_codes(p.diffuse_color, pair, 71, 41, 91)) return;
    if (take_material_color_codes(p.specular_color, pair, 76, 45, 92)) return;
    switch (pair.code) {
        case 70:
            return take_material_color(p.ambient_color, pair, 0);
        case 40:
            return take_material_color(p.ambient_color, pair, 1);
        case 90:
            // Depends on 70 coming before 90. With 70 = 1, 90 = 255, 90 = 50 the ambient value is
            // 255 and self-illumination 50.0; with 70 = 0 the first 90 is already
            // self-illumination. Code 149 writes that same field, so the later pair wins.
            if (p.ambient_color.method == 1 && !state.ambient_value_taken) {
                state.ambient_value_taken = true;
                return take_material_color(p.ambient_color, pair, 2);
            }
            p.self_illumination = static_cast<double>(pair.number.as_i32().value_or(0));
            return;
        case 44:
            p.specular_gloss = real;
            return;
        case 140:
            p.opacity = real;
            return;
        case 145:
            p.refraction_index = real;
            return;
        case 148:
            p.translucence = real;
            return;
        case 149:
            p.self_illumination = real;
            return;
        case 468:
            p.reflectivity = real;
            return;
        case 460:
            p.color_bleed_scale = real;
            return;
        case 461:
            p.indirect_bump_scale = real;
            return;
        case 462:
            p.reflectance_scale = real;
            return;
        case 463:
            p.transmittance_scale = real;
            return;
        case 464:
            p.luminance = real;
            return;
        case 465:
            if (state.advanced) p.normal_map_strength = real;
            return;
        case 93:
            p.illumination_model = pair.number.as_i32().value_or(0);
            return;
        case 94:
            p.channel_flags = pair.number.as_i32().value_or(0);
            return;
        case 282:
            p.mode = pair.number.as_i16().value_or(0);
            return;
        case 270:
        case 271:
        case 272:
        case 273: {
            // Only in the advanced section: outside it the codes belong to the bump and
            // refraction maps.
            const std::int16_t v = pair.number.as_i16().value_or(0);
            if (pair.code == 270) p.luminance_mode = v;
            if (pair.code == 271) p.normal_map_method = v;
            if (pair.code == 272) p.global_illumination_mode = v;
            if (pair.code == 273) p.final_gather_mode = v;
            return;
        }
        case 290:
            p.two_sided = pair.number.as_bool().value_or(false);
            return;
        case 293:
            p.anonymous = pair.number.as_bool().value_or(false);
            return;
        default:
            return;
    }
}

bool opens_advanced_section(std::int32_t code) {
    // Codes 270 to 273 do not open the section, since outside it they belong to maps, and 465 is
    // only read once one of these codes has opened it.
    return code == 290 || code == 293 || (code >= 460 && code <= 464);
}

}  // namespace

Result<Material> dxf_read_object_material(DxfPairReader& reader) {
    Material material;
    MaterialProperties& p = material.properties.edit();
    MaterialReadState state;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        const std::int32_t code = pair.code;
        // 468 is the highest code a material uses itself. A higher one, such as the 469 of a
        // generic texture, has a meaning only inside a texture, where it is read ahead.
        if (code > 468) return {};
        if (dxf_take_object_common(material.common, pair)) return {};
        switch (code) {
            case 1:
                material.name = std::move(pair.text);
                return {};
            case 2:
                material.description = std::move(pair.text);
                return {};
            case 102:
                return dxf_read_object_group(reader, pair, material.common);
            default:
                break;
        }
        // Done before the pair is dispatched, so the opening pair itself is already read under the
        // advanced rules. After a 290, a 3 names the normal map's file instead of the diffuse one.
        if (opens_advanced_section(code)) {
            state.advanced = true;
            p.has_advanced = true;
        }
        // Maps go before scalars because 270 to 273 appear in both; the map step declines them
        // once the section is advanced, and only then do they reach the scalar fields.
        auto taken = take_material_map_pair(reader, p, state, pair);
        if (!taken) return std::move(taken).error();
        if (!*taken) take_material_scalar(p, state, pair);
        return {};
    });
    if (!read) return std::move(read).error();
    return material;
}

}  // namespace cad
