/*
 * Shifts the contents of blocks so that their base points become the origin, and checks which
 * blocks and entities take part. Helpers fill a Document with block records, their BLOCK entities
 * and owned entities, normalize_block_base_points changes it in place, and the results are read
 * back by handle or block name. The selection of blocks and the recognition of layout names are
 * also checked on their own. Comparisons use a tolerance of zero, so the inputs are chosen to give
 * exactly predictable results.
 */
#include "core/shape/normalize_block_base_points.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "tests/geometry/geometry_expect.h"

namespace cad {
namespace {

using test::expect_point;

// A block record with its BLOCK entity; returns the record's handle.
Handle add_block(Document& document, const std::string& name, const Point3& record_base,
                 const Point3& entity_base) {
    BlockRecord record;
    record.name = name;
    // The record's handle is taken first because the BLOCK entity names it as owner. The link in
    // the other direction is written through find_mut once the entity has its own handle.
    record.handle = take_handles(document, 1);
    record.base_point = record_base;
    const Handle handle = record.handle;
    document.block_records.insert_or_replace(record);
    Block block = new_block_entity(name, entity_base);
    block.common.owner = handle;
    const Handle block_handle = add_entity(document, Entity(block));
    document.block_records.find_mut(name)->block_entity_handle = block_handle;
    return handle;
}

// The owner has to be set before add_entity, which uses it to list the entity in the owning block.
// The normalisation finds entities through that list.
Handle add_owned(Document& document, Handle owner, Entity entity) {
    entity_common(entity).owner = owner;
    return add_entity(document, std::move(entity));
}

Entity line_of(const Point3& start, const Point3& end) {
    Line line = default_line();
    line.start = start;
    line.end = end;
    return line;
}

// The handle must name an existing Line: an unknown handle gives a null pointer, which is
// dereferenced here, and another entity type makes std::get throw. Fetch the line again after a
// normalisation, since the document may then hold a different node for the same handle.
const Line& line_at(const Document& document, Handle handle) {
    return std::get<Line>(entity_by_handle(document, handle)->as_variant());
}

Point3 record_base(const Document& document, const std::string& name) {
    return document.block_records.find(name)->base_point;
}

// Goes through the handle stored in the record, so it reads the BLOCK entity that the record is
// linked to. The name must exist in the table.
Point3 block_entity_base(const Document& document, const std::string& name) {
    const Handle h = document.block_records.find(name)->block_entity_handle;
    return std::get<Block>(entity_by_handle(document, h)->as_variant()).base_point;
}

// Each case builds its own document and pushes the handles it wants to inspect; check reads them
// by the same positions, so the order of the pushes matters.
TEST(BasePointsTest, Normalisation) {
    struct Case {
        std::string name;
        std::function<void(Document&, std::vector<Handle>&)> build;
        std::function<void(const Document&, const std::vector<Handle>&)> check;
    };
    const std::vector<Case> cases = {
        {"record base point (10, 0, 0)",
         [](Document& d, std::vector<Handle>& h) {
             // The BLOCK entity's base point is zero here, so the one in the record applies and
             // the line's x values 10 and 20 become 0 and 10.
             const Handle b = add_block(d, "A", {10, 0, 0}, {0, 0, 0});
             h.push_back(add_owned(d, b, line_of({10, 0, 0}, {20, 0, 0})));
         },
         [](const Document& d, const std::vector<Handle>& h) {
             expect_point(line_at(d, h[0]).start, {0, 0, 0}, 0.0);
             expect_point(line_at(d, h[0]).end, {10, 0, 0}, 0.0);
             expect_point(record_base(d, "A"), {0, 0, 0}, 0.0);
             expect_point(block_entity_base(d, "A"), {0, 0, 0}, 0.0);
         }},
        {"the BLOCK entity's base point wins",
         [](Document& d, std::vector<Handle>& h) {
             // Both base points are set and differ. The line moves by (5, 5, 0) only, yet the
             // record's (10, 0, 0) is cleared as well.
             const Handle b = add_block(d, "A", {10, 0, 0}, {5, 5, 0});
             h.push_back(add_owned(d, b, line_of({5, 5, 0}, {6, 6, 0})));
         },
         [](const Document& d, const std::vector<Handle>& h) {
             expect_point(line_at(d, h[0]).start, {0, 0, 0}, 0.0);
             expect_point(line_at(d, h[0]).end, {1, 1, 0}, 0.0);
             expect_point(record_base(d, "A"), {0, 0, 0}, 0.0);
             expect_point(block_entity_base(d, "A"), {0, 0, 0}, 0.0);
         }},
        {"base points of length 1e-12 or less stay; 2e-12 moves",
         [](Document& d, std::vector<Handle>& h) {
             h.push_back(
                 add_owned(d, add_block(d, "EXACT", {1e-12, 0, 0}, {}), line_of({1, 1, 1}, {2, 2, 2})));
             h.push_back(
                 add_owned(d, add_block(d, "SHORT", {0, 5e-13, 0}, {}), line_of({1, 1, 1}, {2, 2, 2})));
             h.push_back(
                 add_owned(d, add_block(d, "LONG", {0, 0, 2e-12}, {}), line_of({1, 1, 1}, {2, 2, 2})));
         },
         [](const Document& d, const std::vector<Handle>& h) {
             expect_point(line_at(d, h[0]).start, {1, 1, 1}, 0.0);
             expect_point(record_base(d, "EXACT"), {1e-12, 0, 0}, 0.0);
             expect_point(line_at(d, h[1]).start, {1, 1, 1}, 0.0);
             expect_point(record_base(d, "SHORT"), {0, 5e-13, 0}, 0.0);
             // Written as the same subtraction the move performs, so that the rounded results
             // match exactly.
             expect_point(line_at(d, h[2]).start, {1, 1, 1 - 2e-12}, 0.0);
             expect_point(record_base(d, "LONG"), {0, 0, 0}, 0.0);
         }},
        {"a CIRCLE with normal (0, 0, -1) moves in world coordinates",
         [](Document& d, std::vector<Handle>& h) {
             Circle circle = default_circle();
             circle.center = {3, 4, 5};
             // With this normal the circle's own X axis points along world -X, so the stored
             // centre (3, 4, 5) lies at world (-3, 4, -5). Moving by -1 in world x gives (-4, 4,
             // -5), which is stored as (4, 4, 5). Subtracting from the stored value directly would
             // give x = 2.
             circle.normal = {0, 0, -1};
             h.push_back(add_owned(d, add_block(d, "C", {1, 0, 0}, {}), circle));
         },
         [](const Document& d, const std::vector<Handle>& h) {
             expect_point(std::get<Circle>(entity_by_handle(d, h[0])->as_variant()).center, {4, 4, 5}, 0.0);
         }},
        {"a block reference moves with its block; its block moves by its own base point",
         [](Document& d, std::vector<Handle>& h) {
             const Handle a = add_block(d, "A", {2, 0, 0}, {});
             const Handle b = add_block(d, "B", {0, 3, 0}, {});
             // The reference belongs to A and moves by A's base point only, from (7, 7, 0) to (5,
             // 7, 0). It needs no correction for B: B's contents shift by B's base point while
             // that base point becomes zero, so they appear in the same place.
             h.push_back(add_owned(d, a, new_insert("B", {7, 7, 0})));
             h.push_back(add_owned(d, b, line_of({0, 3, 0}, {1, 3, 0})));
         },
         [](const Document& d, const std::vector<Handle>& h) {
             expect_point(std::get<Insert>(entity_by_handle(d, h[0])->as_variant()).insertion, {5, 7, 0},
                          0.0);
             expect_point(line_at(d, h[1]).start, {0, 0, 0}, 0.0);
             expect_point(line_at(d, h[1]).end, {1, 0, 0}, 0.0);
         }},
        {"a handle that names no entity is skipped",
         [](Document& d, std::vector<Handle>& h) {
             const Handle b = add_block(d, "A", {1, 1, 1}, {});
             // Pushed before the line is added, so the line is reached only if the pass carries on
             // after the unknown handle.
             d.block_records.find_mut("A")->entity_handles.push_back(0xDEAD);
             h.push_back(add_owned(d, b, line_of({1, 1, 1}, {2, 2, 2})));
         },
         [](const Document& d, const std::vector<Handle>& h) {
             expect_point(line_at(d, h[0]).start, {0, 0, 0}, 0.0);
             EXPECT_EQ(entity_by_handle(d, 0xDEAD), nullptr);
         }},
        {"an entity listed by two blocks moves once for each",
         [](Document& d, std::vector<Handle>& h) {
             const Handle a = add_block(d, "A", {1, 0, 0}, {});
             add_block(d, "B", {0, 2, 0}, {});
             h.push_back(add_owned(d, a, line_of({0, 0, 0}, {1, 1, 1})));
             // The line is owned by A but is now in B's list too. It takes both shifts: (0, 0, 0)
             // - (1, 0, 0) - (0, 2, 0) = (-1, -2, 0).
             d.block_records.find_mut("B")->entity_handles.push_back(h[0]);
         },
         [](const Document& d, const std::vector<Handle>& h) {
             expect_point(line_at(d, h[0]).start, {-1, -2, 0}, 0.0);
         }},
        {"the layout blocks stay where they are",
         [](Document& d, std::vector<Handle>& h) {
             for (const char* name : {"*Model_Space", "*PAPER_SPACE7", "$model_space", "$Paper_Space"}) {
                 // Both base points are nonzero, so only the name can keep these blocks from being
                 // moved.
                 const Handle b = add_block(d, name, {5, 5, 0}, {5, 5, 0});
                 h.push_back(add_owned(d, b, line_of({5, 5, 0}, {6, 6, 0})));
             }
         },
         [](const Document& d, const std::vector<Handle>& h) {
             for (const Handle handle : h)
                 expect_point(line_at(d, handle).start, {5, 5, 0}, 0.0);
             expect_point(record_base(d, "*Model_Space"), {5, 5, 0}, 0.0);
             // The list holds the line alone, although the BLOCK entity has the same owner:
             // add_entity does not list BLOCK entities.
             EXPECT_EQ(d.block_records.find("*PAPER_SPACE7")->entity_handles, std::vector<Handle>{h[1]});
         }},
        {"BLOCK and ENDBLK entities listed in the block",
         [](Document& d, std::vector<Handle>& h) {
             const Handle a = add_block(d, "A", {1, 0, 0}, {});
             // A listed BLOCK entity has its base point set to zero outright. Shifting it by A's
             // base point like other entities would leave (3, 4, 4).
             Block inner = new_block_entity("A", {4, 4, 4});
             inner.common.owner = a;
             h.push_back(add_entity(d, Entity(inner)));
             BlockEnd end = default_block_end();
             end.common.owner = a;
             h.push_back(add_entity(d, Entity(end)));
             // The handles are put into the list by hand so that the pass meets both entity types
             // among the block's contents.
             d.block_records.find_mut("A")->entity_handles.push_back(h[0]);
             d.block_records.find_mut("A")->entity_handles.push_back(h[1]);
         },
         [](const Document& d, const std::vector<Handle>& h) {
             expect_point(std::get<Block>(entity_by_handle(d, h[0])->as_variant()).base_point, {0, 0, 0},
                          0.0);
             EXPECT_TRUE(std::holds_alternative<BlockEnd>(entity_by_handle(d, h[1])->as_variant()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = new_document();
        std::vector<Handle> handles;
        c.build(document, handles);
        normalize_block_base_points(document);
        c.check(document, handles);
        // A second run changes nothing.
        std::vector<Entity> after_first;
        // Keeps copies of the entities and not of the nodes, so nothing the second run does to a
        // shared node can reach the values it is compared with.
        for (const EntityNode& node : document.entities)
            after_first.push_back(*node);
        normalize_block_base_points(document);
        // The loop below indexes both lists by the same position, so a difference in length has to
        // stop the test first.
        ASSERT_EQ(document.entities.size(), after_first.size());
        for (std::size_t i = 0; i < after_first.size(); ++i)
            EXPECT_TRUE(*document.entities[i] == after_first[i]) << i;
        c.check(document, handles);
    }
}

// An entity node that someone else also holds must be replaced in the document, not edited. The
// outside holder keeps the old coordinates, and its use count of 1 afterwards shows that the
// document has let go of the shared node.
TEST(BasePointsTest, CopyOnWriteKeepsOutsideHolders) {
    Document document = new_document();
    const Handle block = add_block(document, "A", {1, 2, 3}, {});
    const Handle line = add_owned(document, block, line_of({1, 2, 3}, {4, 5, 6}));
    // entity_index maps a handle to a position in entities. Copying the node here shares it with
    // the document, which is what forces the copy during the move.
    const EntityNode outside = document.entities[document.entity_index.find(line)->second];
    normalize_block_base_points(document);
    expect_point(line_at(document, line).start, {0, 0, 0}, 0.0);
    expect_point(std::get<Line>(outside->as_variant()).start, {1, 2, 3}, 0.0);
    EXPECT_EQ(outside.use_count(), 1u);
}

// The position is the caller's cursor: each call resumes from it, passes over blocks that need no
// move and returns the next one in table order. ZERO drops out for its zero base point and
// *Paper_Space3 for its name. At the end the position equals the table size, and a further call
// still returns nothing.
TEST(BasePointsTest, SelectionStepsThroughTheTable) {
    Document document = new_document();
    add_block(document, "ZERO", {}, {});
    add_block(document, "RECORD", {1, 0, 0}, {});
    add_block(document, "ENTITY", {9, 9, 9}, {0, 2, 0});
    add_block(document, "*Paper_Space3", {1, 1, 1}, {});
    std::size_t position = 0;
    std::vector<BlockToRebase> selected;
    while (auto block = next_block_to_rebase(position, document))
        selected.push_back(*block);
    EXPECT_EQ(position, document.block_records.size());
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].name, "RECORD");
    EXPECT_EQ(selected[0].base_point, (Point3{1, 0, 0}));
    EXPECT_EQ(selected[1].name, "ENTITY");
    // The BLOCK entity's (0, 2, 0) is reported and not the record's (9, 9, 9), so the choice
    // between the two is already made at selection.
    EXPECT_EQ(selected[1].base_point, (Point3{0, 2, 0}));
    EXPECT_EQ(selected[1].block_entity_handle, document.block_records.find("ENTITY")->block_entity_handle);
    EXPECT_FALSE(next_block_to_rebase(position, document).has_value());
}

// Letter case is ignored throughout. Only "*Paper_Space" matches as a prefix, which admits
// numbered sheets and even "*paper_spacex"; the "*Model_Space" and "$Paper_Space" forms must match
// whole, so a trailing 1 makes them ordinary blocks.
TEST(BasePointsTest, LayoutBlockNames) {
    struct Case {
        std::string name;
        bool layout;
    };
    const std::vector<Case> cases = {
        {"*Model_Space", true},
        {"*MODEL_SPACE", true},
        {"*model_space", true},
        {"*Paper_Space", true},
        {"*Paper_Space12", true},
        {"*paper_spacex", true},
        {"$MODEL_SPACE", true},
        {"$Paper_Space", true},
        {"*Model_Space1", false},
        {"$PAPER_SPACE1", false},
        {"*Paper_Spac", false},
        {"Model_Space", false},
        {"", false},
        {"*U12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_layout_block_name(c.name), c.layout);
    }
}

TEST(BasePointsTest, OneHandleListedManyTimes) {
    Document document = new_document();
    const Handle block = add_block(document, "A", {1, 0, 0}, {});
    const Handle line = add_owned(document, block, line_of({0, 0, 0}, {0, 1, 0}));
    std::vector<Handle>& list = document.block_records.find_mut("A")->entity_handles;
    list.assign(100000, line);
    normalize_block_base_points(document);
    expect_point(line_at(document, line).start, {-100000, 0, 0}, 0.0);
}

TEST(BasePointsTest, NonFiniteBasePoints) {
    // A NaN base point is not longer than 1e-12: untouched. An infinite one moves to infinity.
    Document document = new_document();
    // Comparisons with NaN are false, so the test for a length above the limit fails and the block
    // is not selected.
    const Handle nan_block = add_block(document, "N", {std::nan(""), 0, 0}, {});
    const Handle nan_line = add_owned(document, nan_block, line_of({1, 1, 1}, {2, 2, 2}));
    const Handle inf_block = add_block(document, "I", {HUGE_VAL, 0, 0}, {});
    const Handle inf_line = add_owned(document, inf_block, line_of({1, 1, 1}, {2, 2, 2}));
    normalize_block_base_points(document);
    expect_point(line_at(document, nan_line).start, {1, 1, 1}, 0.0);
    // 1 minus infinity is negative infinity. Equality works on infinities, whereas the difference
    // of two equal infinities is NaN and could not be held against a tolerance.
    EXPECT_EQ(line_at(document, inf_line).start.x, -HUGE_VAL);
    expect_point(record_base(document, "I"), {0, 0, 0}, 0.0);
}

}  // namespace
}  // namespace cad
