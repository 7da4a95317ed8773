// Every hatch of every DWG/DXF pair of the corpus draws the same fills, with the same ring vertex
// counts, and the same number of line segments from the DWG as from its twin.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/entity.h"
#include "core/preview/scene/entity_emission.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// The pairs whose twin holds the same content: every pair but the R13 and R14 examples.
std::vector<std::string> fill_ring_twin_dwgs(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        if (relative == "example_r13.dwg" || relative == "example_r14.dwg") continue;
        if (test::dwg_twin_path(root / relative)) out.push_back(relative);
    }
    return out;
}

DisplayScene fill_ring_scene_of(const Document& document, const Entity& entity) {
    DisplayScene scene;
    scene.document = &document;
    emit_scene_entity(scene, entity, SceneTransform{}, 0);
    return scene;
}

TEST(DwgFillRingsCorpus, HatchesDrawTheTwinsFillRings) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t hatches = 0;
    std::size_t fills = 0;
    for (const std::string& relative : fill_ring_twin_dwgs(root)) {
        SCOPED_TRACE(relative);
        const auto pair = test::read_dwg_twin_pair(root / relative);
        ASSERT_TRUE(pair);
        const auto dwg = test::twin_entities_by_handle(pair->dwg);
        for (const auto& [handle, theirs] : test::twin_entities_by_handle(pair->dxf)) {
            if (theirs->kind() != EntityKind::Hatch) continue;
            char handle_text[24];
            std::snprintf(handle_text, sizeof handle_text, "%llX", static_cast<unsigned long long>(handle));
            SCOPED_TRACE(std::string("hatch 0x") + handle_text);
            const auto mine = dwg.find(handle);
            ASSERT_NE(mine, dwg.end());
            ASSERT_EQ(mine->second->kind(), EntityKind::Hatch);
            ++hatches;
            const DisplayScene from_dwg = fill_ring_scene_of(pair->dwg, *mine->second);
            const DisplayScene from_dxf = fill_ring_scene_of(pair->dxf, *theirs);
            EXPECT_EQ(from_dwg.segments.size(), from_dxf.segments.size());
            ASSERT_EQ(from_dwg.fills.size(), from_dxf.fills.size());
            for (std::size_t i = 0; i < from_dwg.fills.size(); ++i)
                EXPECT_EQ(from_dwg.fills[i].vertex_count, from_dxf.fills[i].vertex_count) << "fill " << i;
            fills += from_dxf.fills.size();
        }
    }
    EXPECT_GT(hatches, 0u);
    std::cout << "[ info ] " << hatches << " hatches, " << fills << " fills compared\n";
}

}  // namespace
}  // namespace cad
