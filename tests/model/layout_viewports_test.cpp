// Layouts take the VIEWPORT entities of their block record.

#include "core/model/layout_viewports.h"

#include <gtest/gtest.h>

namespace cad {
namespace {

// Checks that link_layout_viewports fills the viewport list of a layout from the block record the
// layout names. A Scene describes the entities and the layout, build() turns it into a Document,
// and the tests run the link step and read the list back from the layout object. The later tests
// alter the built document first, to add handles that cannot be resolved or a very large number of
// layouts.
enum class Kind { Viewport, Line };

// The scenes are written as positional aggregates, so the order of these fields matters.
struct Scene {
    // (handle, kind) of the entities of block record 0x50, in order.
    std::vector<std::pair<Handle, Kind>> entities;
    // Matches the record made by build(); another value gives a layout whose block is not found.
    Handle layout_block = 0x50;
    std::vector<Handle> viewports_before;
    std::vector<Handle> viewports_after;
};

Document build(const Scene& scene) {
    Document d;
    BlockRecord record;
    record.name = "*Paper_Space";
    record.handle = 0x50;
    for (const auto& [handle, kind] : scene.entities) {
        Entity entity = kind == Kind::Viewport ? Entity(Viewport{}) : Entity(Line{});
        entity_common(entity).handle = handle;
        // The index holds the entity's position in the store, so the size must be read before the
        // node is appended.
        d.entity_index[handle] = d.entities.size();
        new_entity_node(d.entities, std::move(entity));
        record.entity_handles.push_back(handle);
    }
    d.block_records.append("*PAPER_SPACE", record);
    Layout layout;
    layout.common.handle = 0x51;
    layout.settings->block_record_handle = scene.layout_block;
    layout.settings->viewport_handles = scene.viewports_before;
    d.objects.insert(0x51, layout);
    return d;
}

TEST(LayoutViewports, LayoutsTakeTheViewportsOfTheirBlock) {
    // A found block replaces the old list, even with an empty one: 0x99 goes away when the block
    // holds just a line or nothing. With block 0x77, which build() does not create, 0x99 stays.
    const Scene scenes[] = {
        {{{0xA, Kind::Viewport}, {0xB, Kind::Line}, {0xC, Kind::Viewport}}, 0x50, {}, {0xA, 0xC}},
        {{{0xB, Kind::Line}}, 0x50, {0x99}, {}},
        {{{0xA, Kind::Viewport}}, 0x77, {0x99}, {0x99}},
        {{}, 0x50, {0x99}, {}},
    };
    for (const auto& scene : scenes) {
        Document d = build(scene);
        link_layout_viewports(d);
        EXPECT_EQ(std::get<Layout>(*d.objects.find(0x51)).settings->viewport_handles, scene.viewports_after);
    }
}

TEST(LayoutViewports, HandlesMissingFromTheIndexAreSkipped) {
    Document d = build({{{0xA, Kind::Viewport}}, 0x50, {}, {}});
    // This handle has no index entry at all, while the next one has an entry that points past the
    // single stored entity.
    d.block_records.at_mut(0).entity_handles.push_back(0xEE);
    d.entity_index[0xEF] = 99;  // beyond the store
    d.block_records.at_mut(0).entity_handles.push_back(0xEF);
    link_layout_viewports(d);
    EXPECT_EQ(std::get<Layout>(*d.objects.find(0x51)).settings->viewport_handles, (std::vector<Handle>{0xA}));
}

// Many layouts naming one block record of many viewports copy no more handles than the document
// has entities.
TEST(LayoutViewports, CopiesStayWithinTheEntityCount) {
    constexpr Handle COUNT = 100000;
    Scene scene;
    for (Handle h = 0; h < COUNT; ++h)
        scene.entities.emplace_back(0x1000 + h, Kind::Viewport);
    Document d = build(scene);
    for (Handle h = 0; h < COUNT; ++h) {
        Layout layout;
        // Entity handles end at 0x1000 + 99999 = 0x1969F, so layouts numbered from 0x100000 do not
        // collide with them.
        layout.common.handle = 0x100000 + h;
        layout.settings->block_record_handle = 0x50;
        d.objects.insert(layout.common.handle, layout);
    }
    link_layout_viewports(d);
    std::uint64_t copied = 0;
    for (const auto& [key, object] : d.objects)
        copied += std::get<Layout>(object).settings->viewport_handles.size();
    // One full list uses up the whole allowance. Copying for all 100,001 layouts would make about
    // ten billion handles. The refused layouts together produce a single notification.
    EXPECT_EQ(copied, COUNT);
    ASSERT_EQ(d.notifications.entries.size(), 1u);
    EXPECT_EQ(d.notifications.entries[0].kind, NOTIFICATION_FAILURE);
}

}  // namespace
}  // namespace cad
