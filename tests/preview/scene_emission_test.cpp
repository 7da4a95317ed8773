/*
 * Feeds single entities to emit_scene_entity and checks the records left in the scene: segments,
 * texts, anchors, styles, layer rows and extents. The table tests build a new scene for every row,
 * so the counts and the record at index 0 belong to that row alone. The two tests that emit
 * several texts share one scene on purpose, because what they check, the anchor ordinals and the
 * style keys, carries over from one call to the next. A scene given a clip box also shows what is
 * taken back when an entity falls outside it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/model/generated/aci_palette.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace {

using namespace testing_preview;

// Expected colours are packed with red in the lowest byte: rgb(0x10, 0x20, 0x30) becomes 0x10 +
// 0x20 * 0x100 + 0x30 * 0x10000 = 0x302010, and index 1, red, becomes 0x0000FF.
TEST(PreviewEmission, ColourRows) {
    Document document = drawing();
    LayerRecord red = layer("Red");
    red.color = EntityColor::index(1);
    document.layers.insert_new(red);
    LayerRecord true_colour = layer("True");
    true_colour.color = EntityColor::rgb(1, 2, 3);
    document.layers.insert_new(true_colour);
    struct Case {
        const char* name;
        const char* layer;
        EntityColor colour;
        std::uint32_t expected;
    };
    // The first four rows give different colour kinds the same answer, the layer's red, since by
    // block has no enclosing block here and index 0 is no colour of its own. An unknown layer
    // falls back to white rather than dropping the line.
    const std::vector<Case> cases = {
        {"by layer", "Red", EntityColor::by_layer(), 0x0000FF},
        {"by block at model level", "Red", EntityColor::by_block(), 0x0000FF},
        {"by entity", "Red", EntityColor::by_entity(), 0x0000FF},
        {"index 0", "Red", EntityColor::index(0), 0x0000FF},
        {"index 3", "Red", EntityColor::index(3), 0x00FF00},
        {"true colour", "Red", EntityColor::rgb(0x10, 0x20, 0x30), 0x302010},
        {"layer true colour", "True", EntityColor::by_layer(), 0x030201},
        {"missing layer", "Nowhere", EntityColor::by_layer(), 0xFFFFFF},
    };
    for (const Case& c : cases) {
        DisplayScene scene = scene_over(document);
        Line l = line(0, 0, 1, 1);
        l.common.layer = c.layer;
        l.common.color = c.colour;
        emit_scene_entity(scene, Entity{l}, SceneTransform{}, 0);
        ASSERT_EQ(scene.segments.size(), 1u) << c.name;
        EXPECT_EQ(scene.segments[0].colour, c.expected) << c.name;
        EXPECT_EQ(scene.colour, 0xFFFFFFu) << c.name;  // put back
    }
}

TEST(PreviewEmission, LineWeightRows) {
    Document document = drawing();
    LayerRecord heavy = layer("Heavy");
    heavy.line_weight = LineWeight{LineWeightKind::Value, 50};
    document.layers.insert_new(heavy);
    document.layers.insert_new(layer("Plain"));
    struct Case {
        const char* layer;
        LineWeight own;
        std::int32_t expected;
    };
    // A weight of the entity's own wins even on an unknown layer (70). Otherwise the layer's
    // weight applies (50 on "Heavy"), and where the layer sets none or does not exist the result
    // is 25. The last row shows that Default also goes through the layer and that its stored -3
    // never reaches the segment.
    const std::vector<Case> cases = {
        {"Heavy", {LineWeightKind::Value, 35}, 35},    {"Heavy", {LineWeightKind::ByLayer, 0}, 50},
        {"Plain", {LineWeightKind::ByLayer, 0}, 25},   {"Nowhere", {LineWeightKind::Value, 70}, 70},
        {"Nowhere", {LineWeightKind::ByBlock, 0}, 25}, {"Heavy", {LineWeightKind::Default, -3}, 50},
    };
    for (const Case& c : cases) {
        DisplayScene scene = scene_over(document);
        Line l = line(0, 0, 1, 1);
        l.common.layer = c.layer;
        l.common.line_weight = c.own;
        emit_scene_entity(scene, Entity{l}, SceneTransform{}, 0);
        ASSERT_EQ(scene.segments.size(), 1u);
        EXPECT_EQ(scene.segments[0].line_weight, c.expected) << c.layer;
    }
}

TEST(PreviewEmission, VisibilityRows) {
    Document document = drawing();
    LayerRecord frozen = layer("Frozen");
    frozen.is_frozen = true;
    LayerRecord off = layer("Off");
    off.is_off = true;
    LayerRecord locked = layer("Locked");
    locked.is_locked = true;
    document.layers.insert_new(frozen);
    document.layers.insert_new(off);
    document.layers.insert_new(locked);
    // The expected layer_rows stands beside segments because an entity that is not drawn must not
    // leave its layer listed in the scene either.
    struct Case {
        const char* name;
        const char* layer;
        bool invisible;
        std::uint64_t depth;
        std::size_t segments;
        std::size_t layer_rows;
    };
    // Frozen and off hide a line; locked does not. An unknown layer is drawn and gets a row,
    // unless the entity itself is invisible. Depth 32 is the last one drawn, so a change of the
    // limit shows up in one of the last two rows.
    const std::vector<Case> cases = {
        {"frozen layer", "Frozen", false, 0, 0, 0}, {"layer off", "Off", false, 0, 0, 0},
        {"locked layer", "Locked", false, 0, 1, 1}, {"invisible on an unknown layer", "New", true, 0, 0, 0},
        {"unknown layer", "New", false, 0, 1, 1},   {"other case of a known layer", "LOCKED", false, 0, 1, 1},
        {"depth 32", "0", false, 32, 1, 1},         {"depth 33", "0", false, 33, 0, 0},
    };
    for (const Case& c : cases) {
        DisplayScene scene = scene_over(document);
        Line l = line(0, 0, 1, 1);
        l.common.layer = c.layer;
        l.common.invisible = c.invisible;
        emit_scene_entity(scene, Entity{l}, SceneTransform{}, c.depth);
        EXPECT_EQ(scene.segments.size(), c.segments) << c.name;
        EXPECT_EQ(scene.layers.size(), c.layer_rows) << c.name;
    }
}

TEST(PreviewEmission, AnchorOrdinalsAreConsumedByEveryTextKind) {
    Document document = drawing();
    DisplayScene scene = scene_over(document);
    // The empty text takes ordinal 1 and the hidden attribute ordinal 2, though neither leaves a
    // text record, so the shown text must come out as 3. Numbering only what is drawn would give
    // it 1.
    Text empty = text("", 0, 0);
    empty.common.handle = 0x20;
    Attribute hidden = new_attribute("T", "v");
    hidden.invisible = true;
    Text shown = text("x", 3, 4);
    shown.common.handle = 0x22;
    emit_scene_entity(scene, Entity{empty}, SceneTransform{}, 0);
    emit_scene_entity(scene, Entity{hidden}, SceneTransform{}, 0);
    // The transform only shifts by 10 in x, which puts the anchor of the text inserted at x = 3 at
    // 13.
    emit_scene_entity(scene, Entity{shown}, SceneTransform{1, 0, 0, 1, 10, 0}, 0);
    ASSERT_EQ(scene.texts.size(), 1u);
    EXPECT_EQ(scene.text_anchors[0].ordinal, 3u);
    EXPECT_EQ(scene.text_anchors[0].entity_handle, 0x22u);
    // A text standing on its own is its own owner; an attribute names its insert instead, as the
    // next test checks.
    EXPECT_EQ(scene.text_anchors[0].owner_handle, 0x22u);
    EXPECT_EQ(scene.text_anchors[0].anchor_x, 13.0);
    EXPECT_FALSE(scene.anchor.present);
}

TEST(PreviewEmission, InsertDrawsItsAttributesAsStored) {
    Document document = drawing();
    DisplayScene scene = scene_over(document);
    // The block does not exist in the document, so whatever is drawn comes from the attribute
    // alone.
    Insert insert = new_insert("Missing", Point3{100, 100, 0});
    insert.common.handle = 0x40;
    Attribute attribute = new_attribute("TAG", "value");
    attribute.common.handle = 0x41;
    attribute.text.insertion = {1, 2, 0};
    insert.attributes.push_back(attribute);
    emit_scene_entity(scene, Entity{insert}, SceneTransform{}, 0);
    ASSERT_EQ(scene.texts.size(), 1u);
    // The attribute's stored position is already final: x stays 1 and does not become 101 through
    // the insert's own placement at 100.
    EXPECT_EQ(scene.texts[0].x, 1.0);
    EXPECT_EQ(scene.text_anchors[0].entity_handle, 0x41u);
    EXPECT_EQ(scene.text_anchors[0].owner_handle, 0x40u);
    EXPECT_TRUE(scene.text_styles.empty());
}

TEST(PreviewEmission, CullingAgainstTheClipBox) {
    Document document = drawing();
    const SceneClipBox clip{true, 0.0, 0.0, 7.0, 7.0};
    struct Case {
        const char* name;
        Entity entity;
        std::size_t segments;
        std::size_t texts;
    };
    // Touching the border counts as inside, for lines and texts alike. The text rows bracket the
    // text's box: kept at x = 10 and culled at 10.5 against a border at 7, it reaches at least 3
    // but less than 3.5 units left of its insertion point.
    const std::vector<Case> cases = {
        {"line crossing the edge", Entity{line(5, 5, 20, 20)}, 1, 0},
        {"line outside", Entity{line(10, 10, 20, 20)}, 0, 0},
        {"line touching", Entity{line(7, 7, 20, 20)}, 1, 0},
        {"text touching at 10", Entity{text("A", 10.0, 0.0)}, 0, 1},
        {"text outside at 10.5", Entity{text("A", 10.5, 0.0)}, 0, 0},
    };
    for (const Case& c : cases) {
        DisplayScene scene = scene_over(document, clip);
        emit_scene_entity(scene, c.entity, SceneTransform{}, 0);
        EXPECT_EQ(scene.segments.size(), c.segments) << c.name;
        EXPECT_EQ(scene.texts.size(), c.texts) << c.name;
        EXPECT_EQ(scene.text_anchors.size(), c.texts) << c.name;
        EXPECT_EQ(scene.text_styles.size(), c.texts) << c.name;
        // A culled entity still widens the content extents, while the drawn extents stay unset and
        // its characters leave the pool again.
        if (c.segments == 0 && c.texts == 0) {
            EXPECT_FALSE(scene.drawn.all_finite()) << c.name;
            EXPECT_TRUE(scene.content.all_finite()) << c.name;
            EXPECT_TRUE(scene.text_pool.empty()) << c.name;
        }
    }
}

TEST(PreviewEmission, CulledTextTakesBackOnlyItsOwnStyle) {
    Document document = drawing();
    DisplayScene scene = scene_over(document, SceneClipBox{true, 0, 0, 7, 7});
    emit_scene_entity(scene, Entity{text("in", 1, 1)}, SceneTransform{}, 0);
    emit_scene_entity(scene, Entity{text("out", 100, 100)}, SceneTransform{}, 0);
    emit_scene_entity(scene, Entity{text("in2", 2, 2)}, SceneTransform{}, 0);
    ASSERT_EQ(scene.texts.size(), 2u);
    EXPECT_EQ(scene.text_styles.size(), 2u);
    // Style keys count the emitted texts from 0, culled ones included, so "in2" keeps key 2
    // although it is the second record in texts. A key is therefore not an index into texts.
    EXPECT_TRUE(scene.text_styles.count(0));
    EXPECT_TRUE(scene.text_styles.count(2));
    EXPECT_EQ(text_of(scene, 1), u"in2");
}

TEST(PreviewEmission, InsertWithAttributeInsideKeepsIt) {
    Document document = drawing();
    DisplayScene scene = scene_over(document, SceneClipBox{true, 0, 0, 7, 7});
    // The insert's own point lies far outside the clip box. Culling the insert by that point would
    // lose the attribute at (1, 1), which is inside.
    Insert insert = new_insert("Missing", Point3{100, 100, 0});
    Attribute attribute = new_attribute("TAG", "v");
    attribute.text.insertion = {1, 1, 0};
    insert.attributes.push_back(attribute);
    emit_scene_entity(scene, Entity{insert}, SceneTransform{}, 0);
    EXPECT_EQ(scene.texts.size(), 1u);
}

}  // namespace
}  // namespace cad
