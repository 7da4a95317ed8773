// MATERIAL objects, their procedural textures and colour blocks on pair scripts, in every file
// format, each followed by a dictionary that must read whole.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/material_readers.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"

namespace cad {
namespace {

using test::DxfTestPair;
using MaterialPairs = std::vector<DxfTestPair>;

// Checks how MATERIAL objects are read, from plain fields and maps to nested procedural textures.
// Most cases go through a runner that reads the script back in the write formats and passes the
// Material to a callback. A recurring theme is the pair that a texture or colour block cannot use:
// it must go back to the stream, so that the enclosing material reads it as its own. Colour blocks
// are also tested directly on a pair source, and the last test uses extreme depth, extreme length
// and groups left open.
struct MaterialCase {
    const char* what;
    MaterialPairs pairs;
    std::function<void(const Material&)> check;
    bool ascii_only = false;  // texts a binary file cannot hold
};

// Unlike an owner, which a case gives itself when it needs one, the handle is added here for the
// lookup below. A null result leaves the helper at once and skips the remaining cases.
void run_material_cases(const std::vector<MaterialCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            if (c.ascii_only && format != test::DxfWriteFormat::AsciiLf) continue;
            SCOPED_TRACE(test::dxf_write_format_name(format));
            MaterialPairs all{{5, "A1"}};
            all.insert(all.end(), c.pairs.begin(), c.pairs.end());
            const auto read = test::read_object_in_section("MATERIAL", all, format);
            const Material* o = test::object_read_whole<Material>(read, 0xA1);
            ASSERT_NE(o, nullptr);
            c.check(*o);
        }
    }
}

// Returns the texture of a map, or records a failure and returns a static default texture, so the
// reference stays valid either way.
const ProceduralTexture& material_texture(const MaterialMap& map) {
    static const ProceduralTexture none;
    EXPECT_TRUE(map.procedural.has_value());
    return map.procedural ? *map.procedural : none;
}

// Builds the colour a check expects. With no value the flag is false and the number is 0, so a
// comparison also requires that a skipped value left the field at 0.
MaterialColor material_color(std::uint8_t method, double factor, std::optional<std::int32_t> value) {
    MaterialColor c;
    c.method = method;
    c.factor = factor;
    c.has_value = value.has_value();
    c.value = value.value_or(0);
    return c;
}

// Builds a diffuse texture that holds the given number of tables, one inside the other, around a
// texture with the integer 5. One level gives 72, 277, 300, 277, 271: the 277 with 2 starts a
// texture, and the 300 names the entry that holds the next one.
std::vector<DxfTestPair> nested_tables(int levels) {
    std::vector<DxfTestPair> pairs{{72, "2"}};
    for (int i = 0; i < levels; ++i) {
        pairs.push_back({277, "2"});
        pairs.push_back({300, "t" + std::to_string(i)});
    }
    pairs.push_back({277, "2"});
    pairs.push_back({271, "5"});
    return pairs;
}

// The depth of the nested tables of a texture.
int material_table_depth(const ProceduralTexture& texture) {
    // Walks down through the first entry of each table and counts the steps. It is a loop, not a
    // recursion, so the walk itself uses no stack per level.
    int depth = 0;
    const ProceduralTexture* t = &texture;
    while (const auto* table = std::get_if<std::vector<ProceduralTableEntry>>(&t->value)) {
        // A table without entries, or an entry without a texture, ends the walk and is not
        // counted. A chain of 33 textures therefore gives a depth of 32.
        if (table->empty() || !(*table)[0].texture) break;
        t = (*table)[0].texture.get();
        ++depth;
    }
    return depth;
}

TEST(DxfMaterialReader, Fields) {
    run_material_cases({
        {"a material with a name only has the defaults",
         {{1, "Plain"}},
         [](const Material& o) {
             EXPECT_EQ(o.name, "Plain");
             const MaterialProperties& p = *o.properties;
             for (const MaterialMap* map : {&p.diffuse_map, &p.specular_map, &p.reflection_map,
                                            &p.opacity_map, &p.bump_map, &p.refraction_map, &p.normal_map}) {
                 // This compares with a default map, which would pass whatever the defaults are;
                 // the lines below pin the values themselves.
                 EXPECT_EQ(*map, MaterialMap{});
                 EXPECT_EQ(map->transform, MATERIAL_IDENTITY_TRANSFORM);
                 EXPECT_EQ(map->projection, 2);
                 EXPECT_EQ(map->tiling, 1);
                 EXPECT_EQ(map->auto_transform, 1);
             }
             EXPECT_EQ(p.channel_flags, 127);
             EXPECT_EQ(p.specular_gloss, 0.5);
             EXPECT_FALSE(p.has_advanced);
         }},
        {"18 transform values: the first 16 are kept",
         [] {
             // Eighteen pairs with the values 1 to 18 are generated on the spot by a lambda that
             // is called at once.
             MaterialPairs pairs;
             for (int i = 0; i < 18; ++i)
                 pairs.push_back({43, std::to_string(i + 1)});
             pairs.push_back({47, "9"});
             return pairs;
         }(),
         [](const Material& o) {
             for (std::size_t i = 0; i < 16; ++i)
                 EXPECT_EQ(o.properties->diffuse_map.transform[i], static_cast<double>(i + 1)) << i;
             // The 47 after the surplus 43 groups starts the specular transform at its own first
             // element, so the two maps do not share a position.
             EXPECT_EQ(o.properties->specular_map.transform[0], 9.0);
             // Only the first element was given; the second still has the 0 of the identity
             // transform.
             EXPECT_EQ(o.properties->specular_map.transform[1], 0.0);
         }},
        {"the diffuse codes belong to the normal map once the advanced section has begun",
         {{3, "a.png"}, {460, "0.5"}, {3, "n.png"}, {42, "0.25"}},
         [](const Material& o) {
             // The 3 before the 460 belongs to the diffuse map. The 460 begins the advanced
             // section, and the same code then names the file of the normal map.
             EXPECT_EQ(o.properties->diffuse_map.file_name, "a.png");
             EXPECT_EQ(o.properties->normal_map.file_name, "n.png");
             EXPECT_EQ(o.properties->normal_map.blend_factor, 0.25);
             // The 42 comes after the switch, so the diffuse blend keeps its default of 1.0.
             EXPECT_EQ(o.properties->diffuse_map.blend_factor, 1.0);
             EXPECT_EQ(o.properties->color_bleed_scale, 0.5);
             EXPECT_TRUE(o.properties->has_advanced);
         }},
        {"270 to 273 before and after the advanced section",
         {{270, "1"}, {271, "2"}, {272, "0"}, {273, "1"}, {464, "2.5"}, {270, "3"}, {273, "4"}, {465, "0.7"}},
         [](const Material& o) {
             const MaterialProperties& p = *o.properties;
             // The 270 to 272 groups before the 464 describe the bump map and the 273 sets the
             // refraction source. After it, 270 and 273 are modes of the material and must not
             // change the maps.
             EXPECT_EQ(p.bump_map.projection, 1);
             EXPECT_EQ(p.bump_map.tiling, 2);
             EXPECT_EQ(p.bump_map.auto_transform, 0);
             EXPECT_EQ(p.refraction_map.source, 1);
             EXPECT_EQ(p.luminance_mode, 3);
             EXPECT_EQ(p.final_gather_mode, 4);
             EXPECT_EQ(p.luminance, 2.5);
             EXPECT_EQ(p.normal_map_strength, 0.7);
         }},
        {"465 before the advanced section is ignored",
         {{465, "0.7"}},
         [](const Material& o) { EXPECT_EQ(o.properties->normal_map_strength, 1.0); }},
        {"the ambient value comes from the first 90 while the method is 1",
         {{70, "1"}, {90, "255"}, {90, "7"}, {71, "1"}, {91, "-1027297396"}, {41, "0.5"}},
         [](const Material& o) {
             // Method 1 expects a value, so the first 90 with 255 becomes the ambient colour. No
             // 40 is given, and the factor stays 1.0.
             EXPECT_EQ(o.properties->ambient_color, material_color(1, 1.0, 255));
             // The ambient value is already filled, so the second 90 is the self-illumination. The
             // same code changes its meaning by what has been read before it.
             EXPECT_EQ(o.properties->self_illumination, 7.0);
             // The 91 comes before the 41 here: once the method is known, value and factor of the
             // material's own colours may come in either order.
             EXPECT_EQ(o.properties->diffuse_color, material_color(1, 0.5, -1027297396));
         }},
        {"with method 0 the first 90 is the self-illumination",
         {{70, "0"}, {90, "9"}},
         [](const Material& o) {
             EXPECT_FALSE(o.properties->ambient_color.has_value);
             // With method 0 there is no colour value to wait for, so even the first 90 goes to
             // the self-illumination.
             EXPECT_EQ(o.properties->self_illumination, 9.0);
         }},
        {"a byte field keeps the low byte of a 16-bit integer",
         {{73, "258"}, {78, "3"}},
         [](const Material& o) {
             // 258 is 0x0102, and its low byte is 2.
             EXPECT_EQ(o.properties->diffuse_map.projection, 2);
             EXPECT_EQ(o.properties->specular_map.projection, 3);
         }},
        {"scalars, the last owner and the groups",
         {{102, "{ACAD_XDICTIONARY"},
          {360, "766"},
          {102, "}"},
          {102, "{ACAD_REACTORS"},
          {330, "6A"},
          {102, "}"},
          {330, "1"},
          {330, "6A"},
          {2, "desc"},
          {44, "0.9"},
          {145, "1.4"},
          {148, "0.5"},
          {468, "0.0375"},
          {94, "0"},
          {93, "2"},
          {282, "1"},
          {290, "1"},
          {293, "1"},
          {469, "8"}},
         [](const Material& o) {
             EXPECT_EQ(o.common.xdictionary, std::optional<Handle>(0x766));
             EXPECT_EQ(o.common.reactors, std::vector<Handle>{0x6A});
             // Two 330 groups stand outside the reactors, 1 and then 6A, and the later one wins.
             // Index objects do the opposite and keep the first.
             EXPECT_EQ(o.common.owner, 0x6Au);
             EXPECT_EQ(o.description, "desc");
             const MaterialProperties& p = *o.properties;
             EXPECT_EQ(p.specular_gloss, 0.9);
             EXPECT_EQ(p.refraction_index, 1.4);
             EXPECT_EQ(p.translucence, 0.5);
             EXPECT_EQ(p.reflectivity, 0.0375);
             // The explicit 0 must replace the default of 127 and not be taken for an absent
             // value.
             EXPECT_EQ(p.channel_flags, 0);
             EXPECT_EQ(p.illumination_model, 2);
             EXPECT_EQ(p.mode, 1);
             EXPECT_TRUE(p.two_sided);
             EXPECT_TRUE(p.anonymous);
         }},
        {"a blend text that is not a number reads 0.0",
         {{42, "abc"}},
         [](const Material& o) { EXPECT_EQ(o.properties->diffuse_map.blend_factor, 0.0); },
         true},
    });
}

TEST(DxfMaterialReader, ProceduralTextures) {
    run_material_cases({
        {"a source of 2 not followed by 277 reads no texture and the pair goes back to the material",
         {{72, "2"}, {2, "desc"}},
         [](const Material& o) {
             // The source is stored even though no texture follows it.
             EXPECT_EQ(o.properties->diffuse_map.source, 2);
             EXPECT_FALSE(o.properties->diffuse_map.procedural);
             // The reader looks for a 277 after the source and finds a 2. That pair has to be
             // returned to the stream, or the description would be lost.
             EXPECT_EQ(o.description, "desc");
         }},
        {"a source of 2 as the object's last pair",
         {{72, "2"}},
         [](const Material& o) { EXPECT_FALSE(o.properties->diffuse_map.procedural); }},
        {"a wood texture with two colours",
         {{77, "2"}, {277, "0"}, {278, "1"}, {460, "0.5"}, {95, "-5"}, {279, "0"}, {461, "0.25"}, {96, "7"}},
         [](const Material& o) {
             const ProceduralTexture& t = material_texture(o.properties->specular_map);
             EXPECT_EQ(t.texture_type, 0);
             // The first block has method 1, so it takes the 95 as its value after the factor in
             // 460.
             EXPECT_EQ(t.color_1, material_color(1, 0.5, -5));
             // The second block has method 0, so its 96 is not taken and the colour has a factor
             // but no value.
             EXPECT_EQ(t.color_2, material_color(0, 0.25, std::nullopt));
             EXPECT_EQ(t.value_kind, ProceduralValueKind::None);
             // The texture's 460 and 461 are not the material's.
             EXPECT_EQ(o.properties->color_bleed_scale, 1.0);
             EXPECT_FALSE(o.properties->has_advanced);
         }},
        {"a marble texture whose second colour block is cut short hands its pair back",
         {{171, "2"}, {277, "1"}, {280, "1"}, {465, "0.5"}, {97, "3"}, {281, "1"}, {44, "0.75"}},
         [](const Material& o) {
             const ProceduralTexture& t = material_texture(o.properties->reflection_map);
             EXPECT_EQ(t.texture_type, 1);
             EXPECT_EQ(t.color_1, material_color(1, 0.5, 3));
             // After the 281 the reader expects a factor but meets a 44, so the block ends with
             // the default factor and no value.
             EXPECT_EQ(t.color_2, material_color(1, 1.0, std::nullopt));
             // The 44 that ended the colour block is read again by the material as its gloss.
             EXPECT_EQ(o.properties->specular_gloss, 0.75);
         }},
        {"a generic real",
         {{175, "2"}, {277, "2"}, {469, "0.25"}},
         [](const Material& o) {
             const ProceduralTexture& t = material_texture(o.properties->opacity_map);
             EXPECT_EQ(t.value_kind, ProceduralValueKind::Real);
             // Variants are equal only if they hold the same alternative, so this checks that the
             // value is a real as well as its size.
             EXPECT_EQ(t.value, ProceduralTexture::Value(0.25));
         }},
        {"a colour index replaced by the true colour after it",
         {{179, "2"}, {277, "2"}, {62, "1"}, {420, "16711680"}},
         [](const Material& o) {
             const ProceduralTexture& t = material_texture(o.properties->bump_map);
             EXPECT_EQ(t.value_kind, ProceduralValueKind::Color);
             // 16711680 is 0xFF0000. The 420 directly after the 62 replaces the colour taken from
             // the index.
             EXPECT_EQ(t.value, ProceduralTexture::Value(color_from_true_color(16711680)));
         }},
        {"a colour index followed by another pair, handed back",
         {{273, "2"}, {277, "2"}, {62, "1"}, {40, "0.5"}},
         [](const Material& o) {
             const ProceduralTexture& t = material_texture(o.properties->refraction_map);
             // With no 420 after it, the index alone decides the colour.
             EXPECT_EQ(t.value, ProceduralTexture::Value(color_from_aci(1)));
             // The reader has to look one pair past the 62 to find a true colour. The 40 it meets
             // there goes back and becomes the ambient factor.
             EXPECT_EQ(o.properties->ambient_color.factor, 0.5);
         }},
        {"a table of one entry closed by 292",
         {{72, "2"}, {277, "2"}, {300, "a"}, {277, "2"}, {271, "5"}, {292, "1"}, {2, "after"}},
         [](const Material& o) {
             const ProceduralTexture& t = material_texture(o.properties->diffuse_map);
             EXPECT_EQ(t.value_kind, ProceduralValueKind::Table);
             // The 292 ends the table and is stored with it, so the 2 that follows belongs to the
             // material again.
             EXPECT_TRUE(t.table_end_flag);
             const auto& table = std::get<std::vector<ProceduralTableEntry>>(t.value);
             ASSERT_EQ(table.size(), 1u);
             EXPECT_EQ(table[0].name, "a");
             // The explicit 16-bit type selects the variant alternative that a 271 is read into;
             // another integer type would not compare equal.
             EXPECT_EQ(table[0].texture->value, ProceduralTexture::Value(std::int16_t{5}));
             EXPECT_EQ(o.description, "after");
         }},
        {"a table of two entries, texts and booleans",
         {{72, "2"}, {277, "2"}, {300, "a"}, {277, "2"}, {301, "x"}, {300, "b"}, {277, "2"}, {291, "1"}},
         [](const Material& o) {
             const auto& table = std::get<std::vector<ProceduralTableEntry>>(
                 material_texture(o.properties->diffuse_map).value);
             // A texture holds one value, so after the text x the next 300 starts a second entry
             // beside the first, not inside it. No 292 is given, and the table simply ends with
             // the object's pairs.
             ASSERT_EQ(table.size(), 2u);
             EXPECT_EQ(table[0].texture->value, ProceduralTexture::Value(std::string("x")));
             EXPECT_EQ(table[1].name, "b");
             EXPECT_EQ(table[1].texture->value, ProceduralTexture::Value(true));
         }},
        {"a table whose entry has no texture is empty and hands the pair back",
         {{72, "2"}, {277, "2"}, {300, "a"}, {40, "0.5"}},
         [](const Material& o) {
             const ProceduralTexture& t = material_texture(o.properties->diffuse_map);
             EXPECT_EQ(t.value_kind, ProceduralValueKind::Table);
             // The name was read, but no 277 follows it, so the entry is not kept.
             EXPECT_TRUE(std::get<std::vector<ProceduralTableEntry>>(t.value).empty());
             // The pair met in place of the 277 is returned and sets the ambient factor.
             EXPECT_EQ(o.properties->ambient_color.factor, 0.5);
         }},
        {"another texture type keeps the defaults",
         {{72, "2"}, {277, "7"}, {278, "1"}},
         [](const Material& o) {
             const ProceduralTexture& t = material_texture(o.properties->diffuse_map);
             EXPECT_EQ(t.texture_type, 7);
             // The 278 after an unlisted type is not read as a colour block of the texture.
             EXPECT_EQ(t.color_1, MaterialColor{});
             EXPECT_EQ(t.value_kind, ProceduralValueKind::None);
         }},
        {"tables nested 40 deep: 33 levels are read", nested_tables(40),
         [](const Material& o) {
             // The depth counts steps between textures, so 32 steps mean 33 textures were read out
             // of the 41 in the script.
             EXPECT_EQ(material_table_depth(material_texture(o.properties->diffuse_map)), 32);
         }},
    });
}

// Calls the colour block reader directly and then looks at the stream, to show not just what was
// read but where the reader stopped. A wrong stop would make the enclosing object lose or misread
// a pair.
TEST(DxfMaterialReader, ColourBlocks) {
    struct Case {
        const char* what;
        MaterialPairs pairs;
        MaterialColor expected;
        std::optional<std::int32_t> left;  // the code of the next pair left in the stream
    };
    // Two method values show the narrowing: 300 is 0x012C and keeps its low byte 0x2C, or 44,
    // while 70000 does not fit in 16 bits and gives 0, not its own low byte of 112. The value is
    // taken only when the method is 1 and a factor came before it.
    const Case cases[] = {
        {"another first code consumes nothing", {{40, "1"}}, MaterialColor{}, 40},
        {"the low byte of the method",
         {{278, "300"}, {460, "0.5"}},
         material_color(44, 0.5, std::nullopt),
         std::nullopt},
        {"a method beyond 16 bits reads 0",
         {{278, "70000"}},
         material_color(0, 1.0, std::nullopt),
         std::nullopt},
        {"a method other than 1 leaves the value in the stream",
         {{278, "2"}, {460, "0.5"}, {95, "3"}},
         material_color(2, 0.5, std::nullopt),
         95},
        {"method 1 takes the value",
         {{278, "1"}, {460, "0.5"}, {95, "3"}},
         material_color(1, 0.5, 3),
         std::nullopt},
        {"without a factor the value is not read",
         {{278, "1"}, {95, "3"}},
         material_color(1, 1.0, std::nullopt),
         95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = test::dxf_source(c.pairs);
        // The codes are passed in the order method, factor, value, which is also the order in
        // which the block expects them.
        auto read = dxf_read_material_map(*source, 278, 460, 95);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.expected);
        // The result has two layers: the outer one tells whether reading worked, the inner one is
        // empty at the end of the stream.
        auto next = (*source).next_pair();
        ASSERT_TRUE(next);
        if (c.left) {
            ASSERT_TRUE(next->has_value());
            EXPECT_EQ((*next)->code, *c.left);
        } else {
            EXPECT_FALSE(next->has_value());
        }
    }
}

// Scripts that could overrun the stack or the transform, or swallow the next object. In each case
// the material must still be found.
TEST(DxfMaterialReader, HostileInput) {
    {
        SCOPED_TRACE("textures nested 100000 deep");
        const auto read = test::read_object_in_section("MATERIAL", [] {
            MaterialPairs pairs{{5, "A1"}};
            // This gives 200,003 pairs after the handle, so a reader that recursed once per level
            // without a limit could run out of stack.
            const auto nested = nested_tables(100'000);
            pairs.insert(pairs.end(), nested.begin(), nested.end());
            return pairs;
        }());
        const Material* o = test::object_read_whole<Material>(read, 0xA1);
        ASSERT_NE(o, nullptr);
        // The same depth as for 40 levels, so the limit does not depend on the length of the
        // script. The pairs below it must still be consumed up to the end of the object.
        EXPECT_EQ(material_table_depth(material_texture(o->properties->diffuse_map)), 32);
    }
    {
        SCOPED_TRACE("a million transform values");
        MaterialPairs pairs{{5, "A1"}};
        // Only 16 of these values have a place in the transform; the others must be read and
        // dropped without writing past its end.
        for (int i = 0; i < 1'000'000; ++i)
            pairs.push_back({43, "2"});
        const auto read = test::read_object_in_section("MATERIAL", pairs);
        const Material* o = test::object_read_whole<Material>(read, 0xA1);
        ASSERT_NE(o, nullptr);
        // The last element was filled, so the limit does not cut the transform short by one.
        EXPECT_EQ(o->properties->diffuse_map.transform[15], 2.0);
    }
    for (const char* group : {"{ACAD_REACTORS", "{ACAD_XDICTIONARY"}) {
        SCOPED_TRACE(group);
        // The group is not closed before the next object: the dictionary after it still reads.
        const auto read =
            test::read_object_in_section("MATERIAL", {{5, "A1"}, {102, group}, {330, "6A"}, {360, "7B"}});
        // The handle comes before the open group, so the material is still found under A1. What
        // the group itself collected is not checked.
        const Material* o = test::object_read_whole<Material>(read, 0xA1);
        ASSERT_NE(o, nullptr);
    }
}

}  // namespace
}  // namespace cad
