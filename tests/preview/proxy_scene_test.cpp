// Proxy graphics in the scene: ACAD_PROXY_ENTITY and entities of unknown classes draw the graphics
// they carry, in model space and through block references, under the stream's colour, layer, line
// weight, fill and transform changes; a damaged stream draws up to its damage and is told.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model/generated/aci_palette.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/proxy_scene.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/scene_support.h"
#include "tests/support/proxy_graphics_writer.h"

namespace cad {
namespace {

using namespace testing_preview;
using test::ProxyGraphicsWriter;

Entity proxy_with(const std::vector<std::uint8_t>& graphics) {
    ProxyEntityData proxy;
    proxy.graphics.assign(graphics);
    return Entity{
        new_extended_entity(ExtendedEntityData(std::in_place_type<ProxyEntityData>, std::move(proxy)))};
}

Entity unknown_with(const std::vector<std::uint8_t>& graphics) {
    UnknownEntity unknown = default_unknown_entity("ACME_WIDGET");
    unknown.common.extras->graphics_data.assign(graphics);
    return Entity{unknown};
}

std::u16string proxy_text(const DisplayScene& scene, std::size_t index) {
    const SceneText& t = scene.texts.at(index);
    return std::u16string(scene.text_pool.begin() + t.first_unit,
                          scene.text_pool.begin() + t.first_unit + t.unit_count);
}

// A line, a circle of radius 1 about (5, 0), a filled triangle and a text.
std::vector<std::uint8_t> sample_graphics() {
    const Point3 line[] = {{0, 0, 0}, {2, 0, 0}};
    const Point3 triangle[] = {{0, 2, 0}, {1, 2, 0}, {0, 3, 0}};
    ProxyGraphicsWriter w;
    w.polyline(line).circle({5, 0, 0}, 1).value(20, 1).polyline(triangle, true).value(20, 2);
    w.text({0, 5, 0}, {1, 0, 0}, 0.5, "W-1", 0.8);
    return w.bytes();
}

TEST(ProxyScene, GraphicsDrawInModelSpaceAndInABlock) {
    for (const bool unknown : {false, true}) {
        SCOPED_TRACE(unknown ? "entity of an unknown class" : "ACAD_PROXY_ENTITY");
        const std::vector<std::uint8_t> graphics = sample_graphics();
        // Model space.
        {
            Document document = drawing();
            const Handle handle =
                add_entity(document, unknown ? unknown_with(graphics) : proxy_with(graphics));
            const DisplayScene scene = draw_model_space(document);
            ASSERT_EQ(scene.segments.size(), 1u + 48u);
            EXPECT_EQ(scene.segments[0].x2, 2.0);
            EXPECT_NEAR(scene.segments[1].x1, 6.0, 1e-12);
            ASSERT_EQ(scene.fills.size(), 1u);
            EXPECT_EQ(scene.fills[0].vertex_count, 4u);
            ASSERT_EQ(scene.texts.size(), 1u);
            EXPECT_EQ(proxy_text(scene, 0), u"W-1");
            EXPECT_EQ(scene.texts[0].y, 5.0);
            EXPECT_EQ(scene.texts[0].height, 0.5);
            EXPECT_EQ(scene.text_anchors[0].entity_handle, handle);
            EXPECT_EQ(scene.text_anchors[0].ordinal, 0u);
            ASSERT_TRUE(scene.text_styles.contains(scene.texts[0].first_unit));
            EXPECT_EQ(scene.text_styles.at(scene.texts[0].first_unit).width_factor, 0.8);
        }
        // A block placed at (100, 0), turned a quarter and twice as large.
        {
            Document document = drawing();
            const Handle block = new_block(document, "B");
            Entity entity = unknown ? unknown_with(graphics) : proxy_with(graphics);
            entity_common(entity).owner = block;
            add_entity(document, std::move(entity));
            Insert insert;
            insert.block_name = "B";
            insert.insertion = {100, 0, 0};
            insert.rotation = 3.141592653589793 / 2;
            insert.scale_x = insert.scale_y = insert.scale_z = 2;
            add(document, insert);
            const DisplayScene scene = draw_model_space(document);
            ASSERT_EQ(scene.segments.size(), 1u + 48u);
            EXPECT_NEAR(scene.segments[0].x1, 100.0, 1e-9);
            EXPECT_NEAR(scene.segments[0].y2, 4.0, 1e-9);  // (2, 0) turned and doubled
            EXPECT_NEAR(scene.segments[0].x2, 100.0, 1e-9);
            EXPECT_NEAR(scene.segments[1].x1, 100.0, 1e-9);  // the circle's (6, 0)
            EXPECT_NEAR(scene.segments[1].y1, 12.0, 1e-9);
            ASSERT_EQ(scene.texts.size(), 1u);
            EXPECT_NEAR(scene.texts[0].x, 90.0, 1e-9);
            EXPECT_NEAR(scene.texts[0].height, 1.0, 1e-12);
            EXPECT_NEAR(scene.texts[0].rotation, 3.141592653589793 / 2, 1e-12);
            ASSERT_EQ(scene.fills.size(), 1u);
        }
    }
}

TEST(ProxyScene, TheStreamSetsColourLayerLineWeightAndFill) {
    Document document = drawing();
    LayerRecord blue = layer("BLUE");
    blue.color = EntityColor::index(5);
    document.layers.insert_new(blue);
    LayerRecord hidden = layer("HIDDEN");
    hidden.is_off = true;
    document.layers.insert_new(hidden);
    LayerRecord own = layer("OWN");
    own.color = EntityColor::index(2);
    document.layers.insert_new(own);
    const std::size_t blue_index = *document.layers.position_of("BLUE");
    const std::size_t hidden_index = *document.layers.position_of("HIDDEN");
    const Point3 line[] = {{0, 0, 0}, {1, 0, 0}};
    ProxyGraphicsWriter w;
    w.polyline(line);                 // the entity's colour (green)
    w.value(14, 1).polyline(line);    // red
    w.value(14, 256).polyline(line);  // by layer: the entity's layer, yellow
    w.value(22, static_cast<std::int32_t>(0xC2FF8000u)).polyline(line);  // RGB (255, 128, 0)
    w.value(16, static_cast<std::int32_t>(blue_index)).value(22, static_cast<std::int32_t>(0xC0000000u));
    w.value(23, 50).polyline(line);                                       // layer BLUE, by layer, 0.50 mm
    w.value(14, 0).polyline(line);                                        // by block: the entity's colour
    w.value(16, static_cast<std::int32_t>(hidden_index)).polyline(line);  // on a layer that is off
    w.value(16, 9999).polyline(line);                                     // an index past the table: kept
    Entity entity = proxy_with(w.bytes());
    entity_common(entity).layer = "OWN";
    entity_common(entity).color = EntityColor::index(3);
    add_entity(document, std::move(entity));
    const DisplayScene scene = draw_model_space(document);
    ASSERT_EQ(scene.segments.size(), 6u);
    EXPECT_EQ(scene.segments[0].colour, ACI_PALETTE[3]);
    EXPECT_EQ(scene.segments[1].colour, ACI_PALETTE[1]);
    EXPECT_EQ(scene.segments[2].colour, ACI_PALETTE[2]);
    EXPECT_EQ(scene.segments[3].colour, 0x0080FFu);
    EXPECT_EQ(scene.segments[4].colour, ACI_PALETTE[5]);
    EXPECT_EQ(scene_layer_name(scene, scene.segments[4].layer), "BLUE");
    EXPECT_EQ(scene.segments[4].line_weight, 50);
    EXPECT_EQ(scene.segments[3].line_weight, 25);
    EXPECT_EQ(scene.segments[5].colour, ACI_PALETTE[3]);
    EXPECT_EQ(scene_layer_name(scene, scene.segments[5].layer), "BLUE");
}

TEST(ProxyScene, TransformsNestAndPop) {
    Matrix4 move;
    move(0, 3) = 10;
    Matrix4 twice;
    twice(0, 0) = twice(1, 1) = twice(2, 2) = 2;
    const Point3 line[] = {{1, 1, 0}, {2, 1, 0}};
    ProxyGraphicsWriter w;
    w.push(move).push(twice).polyline(line).pop().polyline(line).pop().polyline(line).pop();
    // Pushes beyond the nesting limit are not followed, and their pops do not undo the outer ones.
    for (std::size_t i = 0; i < PROXY_TRANSFORM_DEPTH + 5; ++i)
        w.push(move);
    w.polyline(line);
    Document document = drawing();
    add_entity(document, proxy_with(w.bytes()));
    const DisplayScene scene = draw_model_space(document);
    ASSERT_EQ(scene.segments.size(), 4u);
    EXPECT_EQ(scene.segments[0].x1, 12.0);  // 10 + 2 × 1
    EXPECT_EQ(scene.segments[0].y1, 2.0);
    EXPECT_EQ(scene.segments[1].x1, 11.0);
    EXPECT_EQ(scene.segments[2].x1, 1.0);
    EXPECT_EQ(scene.segments[3].x1, 1.0 + 10.0 * static_cast<double>(PROXY_TRANSFORM_DEPTH));
}

TEST(ProxyScene, WithoutGraphicsNothingIsDrawn) {
    Document document = drawing();
    add_entity(document, proxy_with({}));
    add_entity(document, Entity{default_unknown_entity("ACME_WIDGET")});
    // A camera's graphics are its glyph, which drawings do not show.
    ExtendedEntity camera = new_extended_entity(ExtendedEntityData(std::in_place_type<CameraEntity>));
    camera.common.extras->graphics_data.assign(sample_graphics());
    add_entity(document, Entity{camera});
    const DisplayScene scene = draw_model_space(document);
    EXPECT_TRUE(scene.segments.empty());
    EXPECT_TRUE(scene.texts.empty());
    EXPECT_TRUE(scene.fills.empty());
}

TEST(ProxyScene, ADamagedStreamDrawsUpToItsDamageAndIsTold) {
    const Point3 line[] = {{0, 0, 0}, {3, 4, 0}};
    ProxyGraphicsWriter::Bytes huge;
    ProxyGraphicsWriter::put_u32(huge, 0x7FFFFFFF);  // points
    ProxyGraphicsWriter w;
    w.polyline(line).primitive(6, huge).polyline(line);
    Document document = drawing();
    add_entity(document, proxy_with(w.bytes(0x7FFFFFFF)));
    add_entity(document, proxy_with(w.bytes(0x7FFFFFFF)));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    EXPECT_EQ(snapshot.segments.size(), 2u);
    std::size_t told = 0;
    for (const Notification& n : snapshot.notifications.entries)
        if (n.message.find("2 proxy graphics stream(s) are damaged") != std::string::npos) ++told;
    EXPECT_EQ(told, 1u);
}

TEST(ProxyScene, AModelSpaceOfProxiesAloneIsDrawable) {
    Document document = drawing();
    add_entity(document, proxy_with(sample_graphics()));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    EXPECT_TRUE(snapshot_shows_something(snapshot));
    EXPECT_EQ(snapshot.segments.size(), 49u);
}

}  // namespace
}  // namespace cad
