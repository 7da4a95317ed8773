// Every model-space POINT, XLINE, RAY, SOLID (and TRACE), MLINE, MESH, polyface and polygon-mesh
// POLYLINE, HELIX, WIPEOUT and TOLERANCE of every corpus drawing draws at least one record. Each is
// drawn on its own into a scene whose drawn extents are those of the whole drawing (the box the
// infinite lines are clipped to); the entities that still draw nothing are listed below with the
// reason, and the test fails on one the list does not hold and on a row that now draws.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/preview/build.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/infinite_lines.h"
#include "core/preview/scene/scene_walk.h"
#include "core/shape/normalize_block_base_points.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

bool kind_of_this_test(EntityKind kind) {
    switch (kind) {
        case EntityKind::Point:
        case EntityKind::XLine:
        case EntityKind::Ray:
        case EntityKind::Solid:
        case EntityKind::MLine:
        case EntityKind::Mesh:
        case EntityKind::PolyfaceMesh:
        case EntityKind::PolygonMesh:
        case EntityKind::Helix:
        case EntityKind::Wipeout:
        case EntityKind::Tolerance:
            return true;
        default:
            return false;
    }
}

// A model-space entity that draws nothing, by the drawing's path below the corpus folder.
struct Silent {
    std::string_view file;
    Handle handle;
    std::string_view reason;
};

// None today: the RAY 0x1A9 of example_2018.dxfb, which starts on the right edge of everything else and
// points away from it, was listed while infinite lines were clipped to the other entities' extents.
const std::vector<Silent> EXPECTED_SILENT = {};

std::string handle_text(Handle h) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << h;
    return out.str();
}

TEST(SceneKindsCorpus, EveryEntityOfTheAddedKindsDraws) {
    CAD_REQUIRE_CORPUS(root);
    std::set<std::pair<std::string, Handle>> expected;
    for (const Silent& row : EXPECTED_SILENT)
        EXPECT_TRUE(expected.emplace(std::string(row.file), row.handle).second)
            << row.file << " listed twice";
    std::set<std::pair<std::string, Handle>> found;
    std::map<EntityKind, std::size_t> drawn_by_kind;
    for (const std::string& path : test::corpus_drawing_paths(root)) {
        Result<DrawingReadResult> read =
            test::is_dwg_path(path) ? read_dwg_drawing(path, DwgProgress{}, 0) : read_dxf_drawing(path);
        if (!read) continue;
        Document& document = read->document;
        normalize_block_base_points(document);
        const std::string relative = std::filesystem::path(path).lexically_relative(root).generic_string();
        const BlockRecord* model_space = block_record_by_name(document.block_records, "*Model_Space");
        if (model_space == nullptr) continue;
        const SceneExtents whole = build_display_scene(document, SceneClipBox{}).content_extents;
        for (const Handle handle : model_space->entity_handles) {
            const Entity* entity = entity_by_handle(document, handle);
            if (entity == nullptr || !kind_of_this_test(entity->kind())) continue;
            DisplayScene scene;
            scene.document = &document;
            scene.drawn = whole;
            emit_scene_entity(scene, *entity, SceneTransform{}, 0);
            if (scene.segments.empty() && scene.fills.empty() && scene.texts.empty() &&
                scene.infinite_lines.empty()) {
                found.emplace(relative, handle);
                if (!expected.contains({relative, handle}))
                    ADD_FAILURE() << relative << " " << handle_text(handle) << " ("
                                  << entity_dxf_name(*entity) << ") draws nothing and is not listed";
            } else {
                ++drawn_by_kind[entity->kind()];
            }
        }
    }
    for (const auto& [file, handle] : expected) {
        EXPECT_TRUE(found.contains({file, handle}))
            << file << " " << handle_text(handle) << " is listed but draws: remove its row";
    }
    // The corpus holds drawings of each of these kinds but the subdivision mesh and the wipeout.
    for (const EntityKind kind :
         {EntityKind::Point, EntityKind::XLine, EntityKind::Ray, EntityKind::Solid, EntityKind::MLine,
          EntityKind::PolyfaceMesh, EntityKind::Helix, EntityKind::Tolerance}) {
        EXPECT_GT(drawn_by_kind[kind], 0u) << "no drawing of kind " << static_cast<int>(kind);
    }
}

}  // namespace
}  // namespace cad
