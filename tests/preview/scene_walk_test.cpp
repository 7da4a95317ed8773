/*
 * Builds small drawings in memory and checks what the preview scene walk makes of them: layer
 * rows, the number of line segments drawn and the drawing order of block references. The layer and
 * fallback tests run the full build_display_scene and look at the snapshot. The sort tests go one
 * level lower: build_block_sort_tables picks one sort table per block from the document's objects,
 * and order_by_sort_table applies it to a list of handles. The sort context holds pointers to the
 * document and the tables, so both must outlive it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/model/objects/dictionary.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace {

using namespace testing_preview;

TEST(PreviewSceneWalk, LayerRowsFromTheTable) {
    Document document = drawing();
    LayerRecord all = layer("All");
    all.is_off = all.is_frozen = all.is_locked = true;
    all.color = EntityColor::rgb(9, 8, 7);
    document.layers.insert_new(all);
    LayerRecord by_block = layer("ByBlock");
    by_block.color = EntityColor::by_block();
    document.layers.insert_new(by_block);
    add(document, line(0, 0, 1, 1));
    const PreviewSnapshot snapshot = build_display_scene(document, SceneClipBox{}).snapshot;
    ASSERT_EQ(snapshot.layers.size(), 3u);
    EXPECT_EQ(snapshot.layers[0].colour, 0xFFFFFFu);  // "0", index 7
    // Off, frozen and locked together give 7, so the three states fill the low three bits; this
    // does not pin down which bit is which.
    EXPECT_EQ(snapshot.layers[1].flags, 7u);
    // Red sits in the lowest byte: 9 + (8 << 8) + (7 << 16) = 0x070809.
    EXPECT_EQ(snapshot.layers[1].colour, 0x070809u);
    // A layer has no enclosing block to take a colour from, so a by-block colour comes out white.
    EXPECT_EQ(snapshot.layers[2].colour, 0xFFFFFFu);

    // A document whose layer table was left untouched still yields a row for layer "0", so a
    // snapshot has a layer to refer to.
    Document empty;
    const PreviewSnapshot only_zero = build_display_scene(empty, SceneClipBox{}).snapshot;
    ASSERT_EQ(only_zero.layers.size(), 1u);
    // The name pool holds UTF-16 units with no terminator: the one name "0" takes exactly one
    // unit.
    EXPECT_EQ(only_zero.layer_names, (std::vector<std::uint16_t>{u'0'}));
    EXPECT_EQ(only_zero.layers[0].flags, 0u);
}

TEST(PreviewSceneWalk, FallbackRuns) {
    struct Case {
        const char* name;
        bool point_in_model_space;
        std::size_t segments;
    };
    const std::vector<Case> cases = {
        {"model space with a point of style 1 (no mark): drawable, no fallback", true, 0},
        {"empty model space: block contents drawn", false, 1},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        BlockRecord block;
        block.name = "Named";
        block.handle = take_handles(document, 1);
        document.block_records.insert_new(block);
        Line in_block = line(0, 0, 1, 1);
        // Owned by the block and not by model space. No reference inserts "Named", so its line can
        // reach the scene through the fallback alone.
        in_block.common.owner = block.handle;
        add(document, in_block);
        // Mode 1 draws no mark, so the point adds no segment. The first case thus shows that the
        // fallback depends on model space holding something drawable, not on the number of
        // segments: 0 means the line in "Named" stayed out.
        document.header.pdmode = 1;
        if (c.point_in_model_space) add(document, default_point());
        const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
        EXPECT_EQ(result.snapshot.segments.size(), c.segments) << c.name;
    }
}

TEST(PreviewSceneWalk, SortTableOrder) {
    Document document = drawing();
    const Handle model = document.header.model_space_block_handle;
    std::vector<Handle> inserts;
    // The keys below (5, 0 and 3) disagree with the order of creation, so a result in creation
    // order would fail.
    for (int i = 0; i < 3; ++i)
        inserts.push_back(add(document, new_insert("B", Point3{})));
    SortEntitiesTable table = new_sort_entities_table();
    table.common.handle = 0x900;
    table.block_handle = model;
    (void)sort_entities_insert(table, inserts[0], 5);
    (void)sort_entities_insert(table, inserts[1], 0);
    (void)sort_entities_insert(table, inserts[2], 3);
    document.objects.insert(table.common.handle, DocObject{table});
    // A second table with a larger handle loses.
    SortEntitiesTable later = new_sort_entities_table();
    later.common.handle = 0x901;
    later.block_handle = model;
    (void)sort_entities_insert(later, inserts[0], 1);
    document.objects.insert(later.common.handle, DocObject{later});

    const BlockSortTables tables = build_block_sort_tables(document);
    SortWalkContext context;
    context.document = &document;
    context.sort_tables = &tables;
    // 0x7777 belongs to no entity and is dropped: four handles go in, three come out.
    const std::vector<Handle> listed = {inserts[0], inserts[1], 0x7777, inserts[2]};
    // Key 3 goes before key 5. Key 0 does not count as the smallest: inserts[1] lands last.
    EXPECT_EQ(order_by_sort_table(context, listed),
              (std::vector<Handle>{inserts[2], inserts[0], inserts[1]}));

    // Without a table: stored positions; references of another owner come after the first owner's.
    const Handle foreign = add(document, new_insert("B", Point3{}));
    // The owner changes after the insertion, so the reference exists in the document but belongs
    // to another block than the other two.
    entity_common(*entity_by_handle_mut(document, foreign)).owner = 0x555;
    // sort_tables stays unset here, so the tables stored in the document are not consulted.
    SortWalkContext plain;
    plain.document = &document;
    const std::vector<Handle> mixed = {inserts[2], foreign, inserts[0]};
    // The first handle sets the leading owner. Its references keep their places in the list, so
    // inserts[2] stays ahead of the older inserts[0], and the foreign one moves from the middle to
    // the end.
    EXPECT_EQ(order_by_sort_table(plain, mixed), (std::vector<Handle>{inserts[2], inserts[0], foreign}));
}

// The table that the block's extension dictionary names under "ACAD_SORTENTS" (ASCII case
// ignored, the first such entry) takes precedence over the one with the smallest handle.
TEST(PreviewSceneWalk, ExtensionDictionaryNamesTheSortTable) {
    struct Case {
        const char* name;
        DictionaryEntries entries;
        Handle chosen;
    };
    // 0x900 and 0x901 both belong to model space, 0x902 to block 0x77. In the second case the
    // first matching entry decides: it names a foreign table, so the choice drops back to the
    // smallest handle, 0x900, without trying the next entry. In the third the name lacks its last
    // letter.
    const Case cases[] = {
        {"lower-case entry", {{"OTHER", 0x900}, {"acad_sortents", 0x901}}, 0x901},
        {"first entry names another block's table",
         {{"Acad_SortEnts", 0x902}, {"ACAD_SORTENTS", 0x901}},
         0x900},
        {"no entry of the name", {{"ACAD_SORTENT", 0x901}}, 0x900},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        const Handle model = document.header.model_space_block_handle;
        for (const auto& [own, block] :
             {std::pair<Handle, Handle>{0x900, model}, {0x901, model}, {0x902, 0x77}}) {
            SortEntitiesTable table = new_sort_entities_table();
            table.common.handle = own;
            table.block_handle = block;
            document.objects.insert(own, DocObject{table});
        }
        Dictionary dictionary;
        dictionary.common.handle = 0x950;
        dictionary.entries = c.entries;
        document.objects.insert(0x950, DocObject{dictionary});
        // The dictionary counts as model space's own through this map from block handle to
        // dictionary handle; storing the object alone does not tie it to the block.
        document.extension_dictionaries.insert_or_assign(model, 0x950);
        const BlockSortTables tables = build_block_sort_tables(document);
        ASSERT_TRUE(tables.contains(model)) << c.name;
        EXPECT_EQ(tables.at(model)->common.handle, c.chosen) << c.name;
    }
}

TEST(PreviewSceneWalk, FallbackSkipsOnlyExactLayoutNames) {
    Document document;  // no model space at all
    const auto block_with_line = [&](const char* name) {
        BlockRecord block;
        block.name = name;
        block.handle = take_handles(document, 1);
        Line l = line(0, 0, 1, 1);
        // The owner ties the line to its block, since this document has no model space set up to
        // hold it.
        l.common.owner = block.handle;
        l.common.handle = take_handles(document, 1);
        document.block_records.insert_new(block);
        add(document, l);
    };
    block_with_line("*Paper_Space0");
    block_with_line("Door");
    block_with_line("*MODEL_SPACE");
    // "*MODEL_SPACE" is found as model space (case ignored) and its line drawn; the fallback does
    // not run because the pass was drawable.
    const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
    // Three blocks hold one line apiece, so a count of 1 means that two of the lines stayed out.
    EXPECT_EQ(result.snapshot.segments.size(), 1u);
}

}  // namespace
}  // namespace cad
