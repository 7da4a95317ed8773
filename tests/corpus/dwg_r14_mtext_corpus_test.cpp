// The multi-line texts of the R13 and R14 example drawings against their DXF twins: every field the
// twin carries, and the lines of MTEXT 0x179 where the twin's snapshot puts them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/name_key.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/worker.h"
#include "core/shape/normalize_block_base_points.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace r14_mtext_test {

// The lines of one entity as the scene places them: (y, text) in drawing order.
std::vector<std::pair<double, std::string>> text_lines(Document& document, Handle handle) {
    // Works on the caller's document itself, which is why the parameter is not const; it has to
    // come before the entity is emitted below.
    normalize_block_base_points(document);
    DisplayScene scene;
    scene.document = &document;
    const Entity* entity = entity_by_handle(document, handle);
    // An unknown handle leaves the scene without texts, so the result is empty and the caller's
    // size check fails instead of a null being dereferenced.
    if (entity != nullptr) emit_scene_entity(scene, *entity, SceneTransform{}, 0);
    std::vector<std::pair<double, std::string>> out;
    // Each text is a slice of one shared UTF-16 pool: with first_unit 28 and unit_count 11 it
    // covers units 28 to 38.
    for (const SceneText& t : scene.texts)
        out.emplace_back(t.y, utf16_to_utf8(scene.text_pool.data() + t.first_unit, t.unit_count));
    return out;
}

TEST(DwgR14MTextCorpus, EveryMTextAgreesWithItsTwin) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_r13.dwg", "example_r14.dwg"}) {
        SCOPED_TRACE(file);
        std::optional<test::DwgTwinPair> pair = test::read_dwg_twin_pair(root / file);
        ASSERT_TRUE(pair.has_value());
        // The index holds pointers into pair->dxf, so pair must outlive it and its entities must
        // stay in place during the loop.
        const HandleMap<const Entity*> twins = test::twin_entities_by_handle(pair->dxf);
        std::size_t compared = 0;
        for (const EntityNode& node : pair->dwg.entities) {
            if (node->kind() != EntityKind::MText) continue;
            const MText& a = std::get<MText>(*node);
            // The trace prints the handle in decimal: 0x179 shows as 377.
            SCOPED_TRACE(a.common.handle);
            const auto twin = twins.find(a.common.handle);
            ASSERT_TRUE(twin != twins.end());
            // std::get throws on another kind, so the kind is asserted first.
            ASSERT_EQ(twin->second->kind(), EntityKind::MText);
            const MText& b = std::get<MText>(*twin->second);
            ++compared;
            for (const std::string& difference : test::twin_common_differences(*node, *twin->second))
                ADD_FAILURE() << difference;
            // Both contents pass through the same reduction, so the raw strings may differ in what
            // it drops.
            EXPECT_EQ(test::twin_plain_text(a.contents, true), test::twin_plain_text(b.contents, true));
            // Style names are looked up ignoring case; these DWG files spell "STANDARD" in capitals.
            EXPECT_EQ(name_key(a.style), name_key(b.style));
            EXPECT_TRUE(test::twin_points_agree(a.insertion, b.insertion));
            EXPECT_TRUE(test::twin_values_agree(a.height, b.height)) << a.height << " " << b.height;
            EXPECT_TRUE(test::twin_values_agree(a.reference_width, b.reference_width));
            EXPECT_TRUE(test::twin_values_agree(a.rotation, b.rotation)) << a.rotation << " " << b.rotation;
            // The fixed value catches a wrong factor that both readers might share, which the
            // comparison with the twin alone would let through.
            EXPECT_EQ(a.line_spacing_factor, 1.0);
            EXPECT_TRUE(test::twin_values_agree(a.line_spacing_factor, b.line_spacing_factor));
            EXPECT_EQ(a.line_spacing_style, b.line_spacing_style);
            EXPECT_EQ(a.attachment, b.attachment);
            EXPECT_EQ(a.drawing_direction, b.drawing_direction);
            EXPECT_TRUE(test::twin_points_agree(Point3{a.normal.x, a.normal.y, a.normal.z},
                                                Point3{b.normal.x, b.normal.y, b.normal.z}));
            // Only the presence of a defined height is compared, not its value.
            EXPECT_EQ(a.frame->defined_height.has_value(), b.frame->defined_height.has_value());
            EXPECT_EQ(a.background_flags, b.background_flags);
        }
        // Without this, a drawing that yielded no MTEXT at all would pass.
        EXPECT_GT(compared, 0U);
    }
}

TEST(DwgR14MTextCorpus, LinesOfTheLargeTextStandWhereTheTwinsDo) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_r13.dwg", "example_r14.dwg"}) {
        SCOPED_TRACE(file);
        std::optional<test::DwgTwinPair> pair = test::read_dwg_twin_pair(root / file);
        ASSERT_TRUE(pair.has_value());
        const Entity* entity = entity_by_handle(pair->dwg, 0x179);
        ASSERT_TRUE(entity != nullptr && entity->kind() == EntityKind::MText);
        const MText& text = std::get<MText>(*entity);
        // Each \P is a paragraph break, so two of them give the three lines expected below.
        EXPECT_EQ(text.contents, "Teksto granda nur por testi.\\PAlia linio.\\PAlia pli.");
        EXPECT_EQ(text.height, 50.0);
        EXPECT_EQ(text.line_spacing_factor, 1.0);
        // The stored values are checked before this point because text_lines normalizes the
        // document it is given.
        const auto ours = text_lines(pair->dwg, 0x179);
        const auto twins = text_lines(pair->dxf, 0x179);
        ASSERT_EQ(ours.size(), 3U);
        ASSERT_EQ(twins.size(), 3U);
        // Baselines step down by 5/3 of the text height times the spacing factor: 50 * 5/3 * 1.0 =
        // 83.33, hence gaps of 83 and 84 between the rounded values.
        const double rounded[] = {4904, 4821, 4737};
        const char* strings[] = {"Teksto granda nur por testi.", "Alia linio.", "Alia pli."};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ours[i].second, strings[i]);
            // The tolerance is relative, about 5e-6 at y = 4904.
            EXPECT_NEAR(ours[i].first, twins[i].first, 1e-9 * std::fabs(twins[i].first));
            // The same scene code places both sides, so a shared misplacement would only show
            // against these fixed positions.
            EXPECT_NEAR(ours[i].first, rounded[i], 0.5) << i;
        }
    }
}

}  // namespace r14_mtext_test
}  // namespace cad
