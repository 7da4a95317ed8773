// Proxy graphics in the scene: ACAD_PROXY_ENTITY and entities of unknown classes draw the graphics
// they carry, in model space and through block references, under the stream's colour, layer, line
// weight, fill and transform changes; a damaged stream draws up to its damage and is told.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/model/generated/aci_palette.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/proxy_scene.h"
#include "core/preview/scene/scene_curves.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/scene_support.h"
#include "tests/support/dwg_bit_writer.h"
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
    unknown.common.extras->rare->graphics_data.assign(graphics);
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
    camera.common.extras->rare->graphics_data.assign(sample_graphics());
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

// One vertex of an LWPOLYLINE primitive.
struct LwSpec {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
    double start_width = 0.0;
    double end_width = 0.0;
};

// The bit-coded fields of an LWPOLYLINE as a record of R2000 and later holds them: flags, the
// constant width (flag 4), the counts, the first vertex 2RD and the others DD against the one
// before, the bulges (flag 16) and the widths (flag 32).
std::vector<std::uint8_t> lwpolyline_fields(std::uint16_t flags, double constant_width,
                                            const std::vector<LwSpec>& vertices) {
    test::DwgBitWriter w(DwgVersion::AC1027);
    w.bs(flags);
    if (flags & 4) w.bd(constant_width);
    w.bl(static_cast<std::uint32_t>(vertices.size()));
    if (flags & 16) w.bl(static_cast<std::uint32_t>(vertices.size()));
    if (flags & 32) w.bl(static_cast<std::uint32_t>(vertices.size()));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (i == 0) {
            w.rd2(vertices[i].x, vertices[i].y);
        } else {
            w.dd(vertices[i].x, vertices[i - 1].x).dd(vertices[i].y, vertices[i - 1].y);
        }
    }
    if (flags & 16)
        for (const LwSpec& v : vertices)
            w.bd(v.bulge);
    if (flags & 32)
        for (const LwSpec& v : vertices)
            w.bd(v.start_width).bd(v.end_width);
    return w.bytes();
}

// LWPOLYLINE primitives draw as LWPOLYLINE entities do: each piece from a vertex to the next, an
// arc for a bulge, the constant width or the piece's own, the closing piece of a closed one, all
// through the stream's transform. Fields that run past their bytes draw nothing and are told as
// damage.
TEST(ProxyScene, LwPolylinesDrawTheirBulgesAndWidths) {
    struct Ends {
        double x1, y1, x2, y2, width;
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> fields;
        bool moved;               // drawn inside a push of a move by (10, 5)
        std::size_t segments;     // 0: nothing drawn, the stream told as damaged
        Ends first;               // ends of the first segment and the width of its band
        double lowest_y = 0.0;    // the lowest point drawn
        double band_reach = 0.0;  // how far the band reaches below the first piece
        std::size_t curves = 0;   // curve records: the first from (x1, y1) to (x2, y2)
    };
    const std::vector<LwSpec> triangle = {{0, 0}, {4, 0}, {4, 3}};
    std::vector<std::uint8_t> cut = lwpolyline_fields(0, 0.0, triangle);
    cut.resize(cut.size() / 2);
    const std::vector<Case> cases = {
        {"closed, of a constant width", lwpolyline_fields(0x200 | 4, 0.5, triangle), false, 3,
         Ends{0, 0, 4, 0, 0.5}, 0.0, 0.25},
        {"open, of no width", lwpolyline_fields(0, 0.0, triangle), false, 2, Ends{0, 0, 4, 0, 0.0}, 0.0},
        {"a bulge of 1 is a half circle", lwpolyline_fields(16, 0.0, {{0, 0, 1.0}, {2, 0}}), false, 0,
         Ends{0, 0, 2, 0, 0.0}, -1.0, 0.0, 1},
        {"widths of its own", lwpolyline_fields(32, 0.0, {{0, 0, 0, 0.2, 0.6}, {4, 0}}), false, 1,
         Ends{0, 0, 4, 0, 0.4}, 0.0, 0.3},
        {"through a transform", lwpolyline_fields(0, 0.0, triangle), true, 2, Ends{10, 5, 14, 5, 0.0}, 5.0},
        {"fields cut short", cut, false, 0, Ends{0, 0, 0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4 move;
        move(0, 3) = 10;
        move(1, 3) = 5;
        ProxyGraphicsWriter w;
        if (c.moved) w.push(move);
        w.lwpolyline(c.fields);
        if (c.moved) w.pop();
        Document document = drawing();
        add_entity(document, proxy_with(w.bytes()));
        const PreviewSnapshot snapshot = build_display_snapshot(document);
        std::size_t damage_told = 0;
        for (const Notification& n : snapshot.notifications.entries)
            if (n.message.find("1 proxy graphics stream(s) are damaged") != std::string::npos) ++damage_told;
        EXPECT_EQ(damage_told, c.segments + c.curves == 0 ? 1u : 0u);
        ASSERT_EQ(snapshot.segments.size(), c.segments);
        ASSERT_EQ(snapshot.curves.size(), c.curves);
        if (c.curves != 0) {
            // The arc runs from the first vertex to the second, its lowest point as the segments had it.
            const SceneCurve& arc = snapshot.curves[0];
            const auto at = [&arc](double t) {
                return std::pair{arc.cx + arc.ux * std::cos(t) + arc.vx * std::sin(t),
                                 arc.cy + arc.uy * std::cos(t) + arc.vy * std::sin(t)};
            };
            const auto [x1, y1] = at(arc.start);
            const auto [x2, y2] = at(arc.start + arc.sweep);
            EXPECT_NEAR(x1, c.first.x1, 1e-12);
            EXPECT_NEAR(y1, c.first.y1, 1e-12);
            EXPECT_NEAR(x2, c.first.x2, 1e-12);
            EXPECT_NEAR(y2, c.first.y2, 1e-12);
            EXPECT_TRUE(snapshot.fills.empty());
            EXPECT_NEAR(scene_curve_extents(arc).min_y, c.lowest_y, 1e-9);
        }
        if (c.segments == 0) continue;
        const SceneSegment& s = snapshot.segments[0];
        EXPECT_NEAR(s.x1, c.first.x1, 1e-12);
        EXPECT_NEAR(s.y1, c.first.y1, 1e-12);
        if (c.first.x2 != 0.0) {
            EXPECT_NEAR(s.x2, c.first.x2, 1e-12);
            EXPECT_NEAR(s.y2, c.first.y2, 1e-12);
        }
        // A wide piece is a filled band around a hairline centre line.
        EXPECT_EQ(s.width, 0.0);
        EXPECT_EQ(snapshot.fills.empty(), c.first.width == 0.0);
        double band_bottom = 0.0;
        for (const SceneFillVertex& v : snapshot.fill_vertices)
            if (!std::isnan(v.y)) band_bottom = std::min(band_bottom, v.y);
        EXPECT_NEAR(band_bottom, -c.band_reach, 1e-9);
        double lowest = s.y1;
        for (const SceneSegment& each : snapshot.segments)
            lowest = std::min({lowest, each.y1, each.y2});
        EXPECT_NEAR(lowest, c.lowest_y, 1e-9);
    }
}

// Proxy graphics draw in the entity's linetype; a linetype record asks for the current layer's
// (following the layer records after it) or the entity's again. One that names a linetype by its
// place in the table is not applied and is counted.
TEST(ProxyScene, LinetypeRecordsTakeTheLayersOrTheEntitys) {
    Document document = drawing();
    document.linetypes.insert_or_replace(linetype("DASHED", {1.0, -0.5}));
    LayerRecord axes = layer("AXES");
    axes.linetype_name = "DASHED";
    document.layers.insert_new(axes);
    const auto axes_index = static_cast<std::int32_t>(*document.layers.position_of("AXES"));
    const auto zero_index = static_cast<std::int32_t>(*document.layers.position_of("0"));
    const Point3 line[] = {{0, 0, 0}, {10, 0, 0}};
    ProxyGraphicsWriter w;
    w.value(16, axes_index).polyline(line);  // the entity's: continuous
    w.value(18, 32767).polyline(line);       // the layer's: dashed
    w.value(16, zero_index).polyline(line);  // layer 0's: continuous
    w.value(16, axes_index).polyline(line);  // dashed again
    w.value(18, 32766).polyline(line);       // the entity's
    w.value(18, 3).polyline(line);           // by its place: not applied
    add_entity(document, proxy_with(w.bytes()));
    // The same stream in an entity of a linetype of its own.
    Entity dashed = proxy_with(sample_graphics());
    entity_common(dashed).linetype = "DASHED";
    add_entity(document, std::move(dashed));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    ASSERT_GE(snapshot.segments.size(), 7u);
    std::vector<bool> patterned;
    for (std::size_t i = 0; i < 7; ++i)
        patterned.push_back((snapshot.segments[i].pattern & SCENE_PATTERN_INDEX_MASK) != 0);
    EXPECT_EQ(patterned, (std::vector<bool>{false, true, false, true, false, false, true}));
    std::vector<std::string> told;
    for (const Notification& n : snapshot.notifications.entries)
        if (n.message.find("proxy graphics primitive") != std::string::npos) told.push_back(n.message);
    EXPECT_EQ(told,
              (std::vector<std::string>{"1 proxy graphics primitive(s) or record(s) of kinds the display "
                                        "does not draw were left out (1 LINETYPE)"}));
}

// What proxy graphics do not draw is told in one notification for the drawing, with the counts by
// kind; the records that have nothing to draw (extents, markers, materials) are not among them.
TEST(ProxyScene, WhatTheGraphicsLeaveOutIsToldOnceByKind) {
    const Point3 line[] = {{0, 0, 0}, {1, 0, 0}};
    ProxyGraphicsWriter::Bytes infinite;
    ProxyGraphicsWriter::put_point(infinite, {0, 0, 0});
    ProxyGraphicsWriter::put_point(infinite, {1, 1, 0});
    ProxyGraphicsWriter first;
    first.primitive(1, ProxyGraphicsWriter::Bytes(48, 0))
        .value(19, 1)
        .primitive(34, ProxyGraphicsWriter::Bytes(8, 0));
    first.primitive(12, infinite).polyline(line).primitive(13, infinite);
    ProxyGraphicsWriter second;
    second.primitive(12, infinite).primitive(57, {}).polyline(line).primitive(4000, {});
    ProxyGraphicsWriter quiet;
    quiet.primitive(1, ProxyGraphicsWriter::Bytes(48, 0))
        .value(19, 1)
        .primitive(34, ProxyGraphicsWriter::Bytes(8, 0));
    quiet.polyline(line);
    struct Case {
        std::string name;
        std::vector<std::vector<std::uint8_t>> streams;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"two proxies",
         {first.bytes(), second.bytes()},
         {"5 proxy graphics primitive(s) or record(s) of kinds the display does not draw were left out (2 "
          "XLINE, 1 RAY, 1 of type 57, 1 of other types)"}},
        {"nothing left out", {quiet.bytes()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        for (const auto& stream : c.streams)
            add_entity(document, proxy_with(stream));
        const PreviewSnapshot snapshot = build_display_snapshot(document);
        EXPECT_EQ(snapshot.segments.size(), c.streams.size());
        std::vector<std::string> told;
        for (const Notification& n : snapshot.notifications.entries)
            if (n.message.find("proxy graphics") != std::string::npos) told.push_back(n.message);
        EXPECT_EQ(told, c.told);
    }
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
