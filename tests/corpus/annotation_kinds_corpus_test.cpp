// The annotation kinds of every corpus drawing draw: each model-space DIMENSION, ACAD_TABLE, LEADER
// and MULTILEADER, drawn alone into a scene of its document, makes at least one segment, text or
// fill. The entities that make none are listed below by file and handle with the reason; the test
// fails on an entity the list does not hold and on a row whose entity now draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/preview/build.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/entity_emission.h"
#include "core/shape/normalize_block_base_points.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace annotation_kinds_corpus_test {

// One entity that draws nothing, by the file's path below the corpus folder and its handle.
struct Silent {
    std::string_view file;
    Handle handle;
    std::string_view reason;
};

const std::vector<Silent> SILENT_ENTITIES = {};

bool is_annotation_kind(EntityKind kind) {
    return kind == EntityKind::Dimension || kind == EntityKind::Table || kind == EntityKind::Leader ||
           kind == EntityKind::MultiLeader;
}

std::string annotation_handle_text(Handle handle) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << handle;
    return out.str();
}

// The model-space entities of the annotation kinds that draw nothing alone, with their DXF names.
std::map<Handle, std::string> silent_annotations(Document& document) {
    std::map<Handle, std::string> silent;
    normalize_block_base_points(document);
    const BlockRecord* model_space = block_record_by_name(document.block_records, "*Model_Space");
    if (model_space == nullptr) return silent;
    for (const Handle handle : model_space->entity_handles) {
        const Entity* entity = entity_by_handle(document, handle);
        if (entity == nullptr || !is_annotation_kind(entity->kind())) continue;
        DisplayScene scene;
        scene.document = &document;
        emit_scene_entity(scene, *entity, SceneTransform{}, 0);
        if (scene.segments.empty() && scene.texts.empty() && scene.fills.empty())
            silent.emplace(handle, std::string(entity_dxf_name(*entity)));
    }
    return silent;
}

TEST(AnnotationKindsCorpus, EveryAnnotationDraws) {
    CAD_REQUIRE_CORPUS(root);
    std::map<std::string, std::set<Handle>> listed;
    for (const Silent& row : SILENT_ENTITIES)
        listed[std::string(row.file)].insert(row.handle);
    std::size_t annotations = 0;
    for (const std::string& path : test::corpus_drawing_paths(root)) {
        const std::string relative =
            std::filesystem::relative(std::filesystem::path(path), root).generic_string();
        SCOPED_TRACE(relative);
        Result<DrawingReadResult> read =
            test::is_dwg_path(path) ? read_dwg_drawing(path, DwgProgress{}, 0) : read_dxf_drawing(path);
        if (!read) continue;  // the drawings the readers refuse are another test's
        Document& document = read->document;
        if (const BlockRecord* model_space = block_record_by_name(document.block_records, "*Model_Space")) {
            for (const Handle handle : model_space->entity_handles) {
                const Entity* entity = entity_by_handle(document, handle);
                if (entity != nullptr && is_annotation_kind(entity->kind())) ++annotations;
            }
        }
        const std::set<Handle>& expected = listed[relative];
        const std::map<Handle, std::string> silent = silent_annotations(document);
        for (const auto& [handle, name] : silent) {
            EXPECT_TRUE(expected.contains(handle))
                << relative << " " << annotation_handle_text(handle) << " (" << name << ") draws nothing";
        }
        for (const Handle handle : expected) {
            EXPECT_TRUE(silent.contains(handle)) << relative << " " << annotation_handle_text(handle)
                                                 << " is listed but draws: remove its row";
        }
    }
    EXPECT_GT(annotations, 0u);
}

}  // namespace annotation_kinds_corpus_test
}  // namespace cad
