/*
 * Reads a render material as a fixed run of colour channels, maps and single values. A map can
 * refer to an image file or contain a procedural texture, and a texture can hold a table whose
 * entries are textures again. decode_material_texture and read_texture_value therefore call each
 * other, passing a depth that ends the nesting. The functions continue from the same stream
 * positions, so whether a field is present must be decided exactly as it was stored.
 */
#include "core/dwg/object_reader/objects/material.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// The smallest table entry in the main stream: the BS kind of its texture (the name may sit in the
// string stream).
constexpr std::uint64_t MIN_BITS_TABLE_ENTRY = 2;

// RC method; BD factor; the BL colour word only for method 1.
MaterialColor read_channel(DwgStreamSet& set) {
    MaterialColor c;
    c.method = dwg_read_raw_char(set.main);
    c.factor = dwg_read_bit_double(set.main);
    if (c.method == 1) {
        // Lets callers tell a stored colour word of 0 from a channel that has none.
        c.has_value = true;
        c.value = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    }
    return c;
}

void read_texture_value(DwgStreamSet& set, ProceduralTexture& t, int depth) {
    // The stored tag decides both the type and the size of what follows. An unknown tag consumes
    // nothing more and leaves the value unset.
    switch (dwg_read_bit_short(set.main)) {
        case 1:
            t.value_kind = ProceduralValueKind::Boolean;
            t.value = dwg_read_bit(set.main) != 0;
            return;
        case 2:
            t.value_kind = ProceduralValueKind::Integer;
            // Narrowed to 16 bits for its sign: a stored 65535 becomes -1.
            t.value = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
            return;
        case 3:
            t.value_kind = ProceduralValueKind::Real;
            t.value = dwg_read_bit_double(set.main);
            return;
        case 4:
            t.value_kind = ProceduralValueKind::Color;
            t.value = dwg_read_color_field(set, DwgCode::CMC);
            return;
        case 5:
            t.value_kind = ProceduralValueKind::Text;
            t.value = dwg_read_set_text(set);
            return;
        case 6: {
            // The outermost table has depth 0, so tables at depths 0 to 7 are read. One at depth 8
            // returns here, before its count is taken and with the value kind unchanged.
            if (depth >= DWG_MATERIAL_TABLE_DEPTH) return;
            const auto stored = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
            // With a floor of two bits for an entry, 100 remaining bits allow at most 50 entries,
            // which keeps the reservation below in proportion to the data.
            const std::uint32_t n =
                dwg_bounded_count(stored, 32767, dwg_main_bits_left(set), MIN_BITS_TABLE_ENTRY);
            std::vector<ProceduralTableEntry> entries;
            entries.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                ProceduralTableEntry entry;
                entry.name = dwg_read_set_text(set);
                entry.texture.emplace(decode_material_texture(set, depth + 1));
                entries.push_back(std::move(entry));
            }
            t.value_kind = ProceduralValueKind::Table;
            t.value = std::move(entries);
            // This flag is stored behind the last entry, so it can only be read once the loop has
            // finished.
            t.table_end_flag = dwg_read_bit(set.main) != 0;
            return;
        }
        default:
            return;
    }
}

}  // namespace

ProceduralTexture decode_material_texture(DwgStreamSet& set, int depth) {
    ProceduralTexture t;
    t.texture_type = dwg_read_bit_short(set.main);
    // Types 0 and 1 carry two colour channels and type 2 a tagged value; for other types only the
    // type number is read.
    if (t.texture_type == 0 || t.texture_type == 1) {
        t.color_1 = read_channel(set);
        t.color_2 = read_channel(set);
    } else if (t.texture_type == 2) {
        read_texture_value(set, t, depth);
    }
    return t;
}

MaterialMap decode_material_map(DwgStreamSet& set) {
    MaterialMap m;
    m.blend_factor = dwg_read_bit_double(set.main);
    m.projection = dwg_read_raw_char(set.main);
    m.tiling = dwg_read_raw_char(set.main);
    m.auto_transform = dwg_read_raw_char(set.main);
    for (double& value : m.transform)
        value = dwg_read_bit_double(set.main);
    m.source = dwg_read_raw_char(set.main);
    // Source 1 is followed by a file name and source 2 by a texture. Other sources have neither,
    // and nothing more is read.
    if (m.source == 1) {
        m.file_name = dwg_read_set_text(set);
    } else if (m.source == 2) {
        m.procedural.emplace(decode_material_texture(set, 0));
    }
    return m;
}

Result<Material> decode_material(DwgStreamSet& set, DwgFormatFamily family) {
    Material material;
    material.name = dwg_read_set_text(set);
    material.description = dwg_read_set_text(set);
    // Relies on a new Material already having its properties object, since the pointer is
    // dereferenced without a test.
    MaterialProperties& p = *material.properties;
    p.ambient_color = read_channel(set);
    p.diffuse_color = read_channel(set);
    p.diffuse_map = decode_material_map(set);
    p.specular_color = read_channel(set);
    p.specular_map = decode_material_map(set);
    // Single values do not keep one place relative to their maps: the gloss follows the specular
    // map, while opacity and refraction index come before theirs.
    p.specular_gloss = dwg_read_bit_double(set.main);
    p.reflection_map = decode_material_map(set);
    p.opacity = dwg_read_bit_double(set.main);
    p.opacity_map = decode_material_map(set);
    p.bump_map = decode_material_map(set);
    p.refraction_index = dwg_read_bit_double(set.main);
    p.refraction_map = decode_material_map(set);
    if (family >= DwgFormatFamily::R2007) {
        p.translucence = dwg_read_bit_double(set.main);
        p.self_illumination = dwg_read_bit_double(set.main);
        p.reflectivity = dwg_read_bit_double(set.main);
        p.illumination_model = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
        p.channel_flags = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
        // Stored as a bit long although the model keeps 16 bits, so the wider read is needed to
        // consume the right amount.
        p.mode = static_cast<std::int16_t>(dwg_read_bit_long(set.main));
    }
    return material;
}

}  // namespace cad
