// The solids, regions, bodies, surfaces, images and proxies of every corpus drawing draw: each such
// entity of model space, drawn alone, makes at least one record, but for the entities named below with
// the reason they cannot. And the proxy graphics a drawing's entities carry draw alike from its DWG and
// from its DXF twin.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/preview/build.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/proxy_scene.h"
#include "core/shape/normalize_block_base_points.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// An entity of these kinds that draws nothing: the drawing's path below the corpus folder, its handle
// and why.
struct Undrawn {
    std::string_view file;
    Handle handle;
    std::string_view reason;
};

const std::vector<Undrawn> EXPECTED_UNDRAWN = {
    {"2000/PolyLine2D.dwg", 0x359, "a LAYOUTPRINTCONFIG record in model space: it carries no proxy graphics"},
};

// The kinds of this check: the modeler kinds, IMAGE, and the proxies (every extended entity but a
// camera, and the entities of unknown classes).
bool drawn_kind(const Entity& entity) {
    switch (entity.kind()) {
        case EntityKind::Solid3D:
        case EntityKind::Region:
        case EntityKind::Body:
        case EntityKind::Surface:
        case EntityKind::RasterImage:
        case EntityKind::UnknownEntity:
            return true;
        case EntityKind::ExtendedEntity:
            return !std::holds_alternative<CameraEntity>(std::get<ExtendedEntity>(entity).data.as_variant());
        default:
            return false;
    }
}

std::string drawn_kinds_hex(Handle h) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << h;
    return out.str();
}

std::optional<Document> read_corpus_drawing(const std::string& path) {
    Result<DrawingReadResult> read =
        test::is_dwg_path(path) ? read_dwg_drawing(path, DwgProgress{}, 0) : read_dxf_drawing(path);
    if (!read) return std::nullopt;
    Document document = std::move(read.value().document);
    normalize_block_base_points(document);
    return document;
}

TEST(DrawnKindsCorpus, EveryEntityOfTheseKindsDraws) {
    CAD_REQUIRE_CORPUS(root);
    std::set<std::pair<std::string, Handle>> expected;
    for (const Undrawn& row : EXPECTED_UNDRAWN)
        expected.emplace(std::string(row.file), row.handle);
    std::set<std::pair<std::string, Handle>> undrawn;
    std::map<EntityKind, std::size_t> drawn;
    for (const std::string& path : test::corpus_drawing_paths(root)) {
        const std::string file = std::filesystem::path(path).lexically_relative(root).generic_string();
        SCOPED_TRACE(file);
        std::optional<Document> document = read_corpus_drawing(path);
        if (!document) continue;
        const BlockRecord* model = block_record_by_name(document->block_records, "*Model_Space");
        if (model == nullptr) continue;
        for (const Handle handle : model->entity_handles) {
            const Entity* entity = entity_by_handle(*document, handle);
            if (entity == nullptr || !drawn_kind(*entity)) continue;
            DisplayScene scene;
            scene.document = &*document;
            scene.data_kinds.drawing_path = path;
            emit_scene_entity(scene, *entity, SceneTransform{}, 0);
            const std::size_t records = scene.segments.size() + scene.texts.size() + scene.fills.size() +
                                        scene.image_placements.size();
            if (records == 0) {
                undrawn.emplace(file, handle);
                if (!expected.contains({file, handle}))
                    ADD_FAILURE() << file << " " << drawn_kinds_hex(handle) << " ("
                                  << entity_dxf_name(*entity) << ") draws nothing and is not listed";
            } else {
                ++drawn[entity->kind()];
            }
        }
    }
    for (const Undrawn& row : EXPECTED_UNDRAWN) {
        EXPECT_TRUE(undrawn.contains({std::string(row.file), row.handle}))
            << row.file << " " << drawn_kinds_hex(row.handle) << " is listed but draws: remove its row";
    }
    // The corpus holds solids, regions, surfaces, images and proxies.
    for (const EntityKind kind : {EntityKind::Solid3D, EntityKind::Region, EntityKind::Surface,
                                  EntityKind::RasterImage, EntityKind::ExtendedEntity}) {
        EXPECT_GT(drawn[kind], 0u) << static_cast<int>(kind);
    }
}

// An entity of unknown class carrying `graphics`, with the common data of `source`.
Entity graphics_carrier(const Entity& source, std::span<const std::uint8_t> graphics) {
    UnknownEntity carrier = default_unknown_entity("GRAPHICS");
    carrier.common = entity_common_of(source);
    carrier.common.extras->rare->graphics_data.assign(
        std::vector<std::uint8_t>(graphics.begin(), graphics.end()));
    return Entity{carrier};
}

// The graphics an entity carries: a proxy's own, else those of its common data.
std::span<const std::uint8_t> carried_graphics(const Entity& entity) {
    const std::span<const std::uint8_t> proxy = proxy_graphics_of(entity);
    if (!proxy.empty()) return proxy;
    const EntityCommon& common = entity_common_of(entity);
    return common.extras->rare->graphics_data.value();
}

// The records of an entity's graphics drawn alone.
DisplayScene graphics_scene(const Document& document, const Entity& entity) {
    DisplayScene scene;
    scene.document = &document;
    const Entity carrier = graphics_carrier(entity, carried_graphics(entity));
    emit_scene_entity(scene, carrier, SceneTransform{}, 0);
    return scene;
}

TEST(DrawnKindsCorpus, ProxyGraphicsDrawAlikeFromTheDwgAndItsTwin) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t compared = 0;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        const std::filesystem::path dwg_path = root / relative;
        if (!test::dwg_twin_path(dwg_path)) continue;
        SCOPED_TRACE(relative);
        std::optional<test::DwgTwinPair> pair = test::read_dwg_twin_pair(dwg_path);
        ASSERT_TRUE(pair.has_value());
        const HandleMap<const Entity*> twin = test::twin_entities_by_handle(pair->dxf);
        const BlockRecord* model = block_record_by_name(pair->dwg.block_records, "*Model_Space");
        if (model == nullptr) continue;
        for (const Handle handle : model->entity_handles) {
            const Entity* dwg = entity_by_handle(pair->dwg, handle);
            const auto found = twin.find(handle);
            if (dwg == nullptr || found == twin.end() || carried_graphics(*dwg).empty() ||
                carried_graphics(*found->second).empty()) {
                continue;
            }
            SCOPED_TRACE(drawn_kinds_hex(handle));
            const DisplayScene a = graphics_scene(pair->dwg, *dwg);
            const DisplayScene b = graphics_scene(pair->dxf, *found->second);
            ASSERT_EQ(a.segments.size(), b.segments.size());
            ASSERT_EQ(a.texts.size(), b.texts.size());
            ASSERT_EQ(a.fills.size(), b.fills.size());
            for (std::size_t i = 0; i < a.segments.size(); ++i) {
                EXPECT_NEAR(a.segments[i].x1, b.segments[i].x1, 1e-9 * (1 + std::fabs(b.segments[i].x1)));
                EXPECT_NEAR(a.segments[i].y2, b.segments[i].y2, 1e-9 * (1 + std::fabs(b.segments[i].y2)));
                EXPECT_EQ(a.segments[i].colour, b.segments[i].colour);
            }
            for (std::size_t i = 0; i < a.texts.size(); ++i) {
                EXPECT_NEAR(a.texts[i].x, b.texts[i].x, 1e-9 * (1 + std::fabs(b.texts[i].x)));
                EXPECT_EQ(a.texts[i].unit_count, b.texts[i].unit_count);
            }
            EXPECT_EQ(a.text_pool, b.text_pool);
            ++compared;
        }
    }
    // The tables, multileaders, arc dimensions and wipeouts of the examples and the leaders' images.
    EXPECT_GT(compared, 20u);
}

}  // namespace
}  // namespace cad
