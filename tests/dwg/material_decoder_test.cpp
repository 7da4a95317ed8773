// The material decoder: colour channels by method, maps by source, textures by kind and value
// type, tables nested at most eight deep, and the values read from AC1021 on.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/objects/material.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// A map is a blend factor, three single bytes, a transform of 16 doubles and the source byte,
// which decides what follows: 1 a file name, 2 a texture, anything else nothing. Entry i of the
// transform holds the value i, so a shifted read is seen at once, for instance when entry 15 is
// not 15.
void write_map(DwgStreamWriter& s, std::uint8_t source) {
    s.main.bd(0.75).rc(1).rc(2).rc(3);
    for (int i = 0; i < 16; ++i)
        s.main.bd(static_cast<double>(i));
    s.main.rc(source);
    if (source == 1) s.t("wood.png");
    if (source == 2) s.main.bs(0).rc(1).bd(0.5).bl(0xC2112233).rc(0).bd(0.25);  // a wood texture
}

TEST(DwgMaterialDecoder, ChannelsMapsAndTrailingValuesByVersion) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1024,
                               DwgVersion::AC1032}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.t("Golden Sand");
            s.t("desc");
            // The method byte decides the length of a colour channel: only method 1 is followed by
            // a colour value. Methods 0 and 2 end after the factor, so reading a colour for them
            // would shift everything behind.
            s.main.rc(1).bd(0.5).bl(0xC2C4AF8C);  // ambient, method 1: with its colour
            s.main.rc(0).bd(0.7);                 // diffuse, method 0: no colour
            write_map(s, 1);
            s.main.rc(2).bd(0.8);  // specular
            write_map(s, 2);
            // The gloss stands between the specular map and the reflection map. The opacity and
            // the refraction index below likewise come directly before a map, and the opacity is
            // followed by two maps in a row.
            s.main.bd(0.899999976158142);
            write_map(s, 3);  // reflection: neither a file nor a texture
            s.main.bd(0.6);
            write_map(s, 0);
            write_map(s, 0);
            s.main.bd(1.399999976158142);
            write_map(s, 0);
            // These six values exist only from AC1021 on. In the older versions the marker follows
            // the last map directly, so a decoder that reads them anyway misses it.
            if (v >= DwgVersion::AC1021) s.main.bd(0.1).bd(0.2).bd(0.3).bl(4).bl(5).bl(6);
            s.main.rl(MARKER);
        });
        const Material m = decode_material(f.streams(), family_of(v)).value();
        const MaterialProperties& p = *m.properties;
        EXPECT_EQ(m.name, "Golden Sand");
        EXPECT_EQ(m.description, "desc");
        // The colour 0xC2C4AF8C does not fit a positive 32-bit integer, so the cast keeps its bits
        // as a negative number. The members are whether a colour was stored, the colour, the
        // factor and the method.
        EXPECT_EQ(p.ambient_color, (MaterialColor{true, static_cast<std::int32_t>(0xC2C4AF8C), 0.5, 1}));
        EXPECT_EQ(p.diffuse_color, (MaterialColor{false, 0, 0.7, 0}));
        EXPECT_EQ(p.specular_color, (MaterialColor{false, 0, 0.8, 2}));
        EXPECT_EQ(p.diffuse_map.file_name, "wood.png");
        EXPECT_FALSE(p.diffuse_map.procedural.has_value());
        EXPECT_EQ(p.diffuse_map.blend_factor, 0.75);
        EXPECT_EQ(p.diffuse_map.projection, 1);
        EXPECT_EQ(p.diffuse_map.tiling, 2);
        EXPECT_EQ(p.diffuse_map.auto_transform, 3);
        EXPECT_EQ(p.diffuse_map.transform[15], 15.0);
        ASSERT_TRUE(p.specular_map.procedural.has_value());
        EXPECT_TRUE(p.specular_map.file_name.empty());
        EXPECT_EQ(p.specular_map.procedural->color_1,
                  (MaterialColor{true, static_cast<std::int32_t>(0xC2112233), 0.5, 1}));
        EXPECT_EQ(p.specular_map.procedural->color_2, (MaterialColor{false, 0, 0.25, 0}));
        EXPECT_EQ(p.reflection_map.source, 3);
        EXPECT_FALSE(p.reflection_map.procedural.has_value());
        EXPECT_TRUE(p.reflection_map.file_name.empty());
        EXPECT_EQ(p.specular_gloss, 0.899999976158142);
        EXPECT_EQ(p.opacity, 0.6);
        EXPECT_EQ(p.refraction_index, 1.399999976158142);
        if (v >= DwgVersion::AC1021) {
            EXPECT_EQ(p.translucence, 0.1);
            EXPECT_EQ(p.self_illumination, 0.2);
            EXPECT_EQ(p.reflectivity, 0.3);
            EXPECT_EQ(p.illumination_model, 4);
            EXPECT_EQ(p.channel_flags, 5);
            EXPECT_EQ(p.mode, 6);
        } else {
            EXPECT_EQ(p.translucence, 0.0);
            EXPECT_EQ(p.reflectivity, 0.0);
            EXPECT_EQ(p.illumination_model, 0);
            // The default of the channel flags is 127 and not 0, unlike the other values that
            // older versions do not store.
            EXPECT_EQ(p.channel_flags, 127);
            EXPECT_EQ(p.mode, 0);
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// Each row writes a texture kind and, for kind 2, a value type with its value, and expects the
// marker directly behind it. An unknown value type or kind must leave the rest of the stream
// unread.
TEST(DwgMaterialDecoder, TextureValuesByType) {
    using V = ProceduralTexture::Value;
    struct Case {
        const char* name;
        std::function<void(DwgStreamWriter&)> write;
        std::uint16_t kind;
        ProceduralValueKind value_kind;
        V value;
        bool end_flag;
    };
    // The types 1 to 6 are boolean, short, double, colour, text and table. In the table row 0xFFFE
    // is -2 as a signed short: no entry is read, yet the end flag after the entries still is. The
    // colour word 0xC3000005 gives colour index 5.
    const Case cases[] = {
        {"bool", [](DwgStreamWriter& s) { s.main.bs(2).bs(1).b(true); }, 2, ProceduralValueKind::Boolean,
         V(true), false},
        {"short", [](DwgStreamWriter& s) { s.main.bs(2).bs(2).bs(7); }, 2, ProceduralValueKind::Integer,
         V(std::int16_t{7}), false},
        {"double", [](DwgStreamWriter& s) { s.main.bs(2).bs(3).bd(2.5); }, 2, ProceduralValueKind::Real,
         V(2.5), false},
        {"colour", [](DwgStreamWriter& s) { s.main.bs(2).bs(4).cmc_word(0xC3000005); }, 2,
         ProceduralValueKind::Color, V(EntityColor::index(5)), false},
        {"text",
         [](DwgStreamWriter& s) {
             s.main.bs(2).bs(5);
             s.t("abc");
         },
         2, ProceduralValueKind::Text, V(std::string("abc")), false},
        {"a table of -2 entries is empty and reads its flag",
         [](DwgStreamWriter& s) { s.main.bs(2).bs(6).bs(0xFFFE).b(true); }, 2, ProceduralValueKind::Table,
         V(std::vector<ProceduralTableEntry>{}), true},
        {"value type 7 reads nothing more", [](DwgStreamWriter& s) { s.main.bs(2).bs(7); }, 2,
         ProceduralValueKind::None, V(), false},
        {"kind 5 reads only its kind", [](DwgStreamWriter& s) { s.main.bs(5); }, 5, ProceduralValueKind::None,
         V(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            c.write(s);
            s.main.rl(MARKER);
        });
        const ProceduralTexture t = decode_material_texture(f.streams(), 0);
        EXPECT_EQ(t.texture_type, c.kind);
        EXPECT_EQ(t.value_kind, c.value_kind);
        EXPECT_EQ(t.value, c.value);
        EXPECT_EQ(t.table_end_flag, c.end_flag);
        EXPECT_EQ(t.color_1, MaterialColor{});
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgMaterialDecoder, TablesNestEightDeep) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        // Each pass writes a table with one entry: kind 2, value type 6, count 1 and the entry's
        // name. The entry's texture follows its name, so the next pass writes the table inside it.
        for (int level = 0; level < 8; ++level) {
            s.main.bs(2).bs(6).bs(1);
            s.t("level" + std::to_string(level));
        }
        // The ninth table: its kind and value type only.
        s.main.bs(2).bs(6);
        // An end flag comes after all entries of its table, so the flags stand together at the
        // end, innermost first. There are eight and not nine, because the ninth table stops after
        // its value type. Reading a count for it would consume these bits and lose the marker.
        for (int level = 0; level < 8; ++level)
            s.main.b(true);
        s.main.rl(MARKER);
    });
    const ProceduralTexture t = decode_material_texture(f.streams(), 0);
    const ProceduralTexture* at = &t;
    for (int level = 0; level < 8; ++level) {
        SCOPED_TRACE(level);
        ASSERT_EQ(at->value_kind, ProceduralValueKind::Table);
        EXPECT_TRUE(at->table_end_flag);
        const auto& entries = std::get<std::vector<ProceduralTableEntry>>(at->value);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "level" + std::to_string(level));
        // The pointer moves down into a texture owned by the one above it, so t must stay alive
        // for the whole walk. After eight steps it stands on the ninth texture, which has its kind
        // but no value.
        at = entries[0].texture.get();
    }
    EXPECT_EQ(at->texture_type, 2);
    EXPECT_EQ(at->value_kind, ProceduralValueKind::None);
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

TEST(DwgMaterialDecoder, HostileTableCountsStayBounded) {
    // Nine levels each claiming 32767 entries, in a record of a few bytes.
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        for (int level = 0; level < 9; ++level) {
            s.main.bs(2).bs(6).bs(32767);
            s.t("x");
        }
    });
    const ProceduralTexture t = decode_material_texture(f.streams(), 0);
    // Each table reads no more entries than the bits left hold (two each), eight deep at most:
    // a few hundred bits give a few thousand entries, not 32767 to the ninth.
    std::size_t total = 0;
    // A lambda cannot name itself, so it receives itself as its first argument. It adds the
    // entries of a table and then descends into each entry's texture; a texture whose value is no
    // table ends the branch.
    const auto count = [&](const auto& self, const ProceduralTexture& texture) -> void {
        const auto* entries = std::get_if<std::vector<ProceduralTableEntry>>(&texture.value);
        if (!entries) return;
        total += entries->size();
        for (const ProceduralTableEntry& entry : *entries)
            self(self, *entry.texture);
    };
    count(count, t);
    EXPECT_GT(total, 0u);
    // The limit is eight levels of 300 entries, 2400 in all.
    EXPECT_LT(total, 8 * 300u);
}

}  // namespace
}  // namespace cad
