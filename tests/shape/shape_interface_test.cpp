/*
 * Checks the shape view as an interface: which types qualify for it, which name it reports, and
 * how its accessors relate to the entity's common data. entity_as_shape wraps an existing entity,
 * so writes through the view change that entity and later reads see them. The tests compare the
 * view with the model's own functions, with whole copies of the entity and with the document's
 * handle index. The last one uses AllocationCounter to show that looking at an entity costs no
 * heap memory.
 */
#include "core/shape/entity_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "tests/shape/shape_allocation_counter.h"
#include "tests/shape/shape_test_entities.h"

namespace cad {
namespace {

using test::ALL_DIMENSION_KINDS;
using test::DistinctValues;
using test::one_entity_of_each_kind;

// Has the common data but no shape operations, so it is the counterexample for the concept below.
struct NotAKind {
    EntityCommon common;
};

static_assert(HasShapeOperations<Line>);
static_assert(HasShapeOperations<Dimension>);
static_assert(HasShapeOperations<UnknownEntity>);
// A record without its operations is not a kind of the interface; a variant alternative like it would
// stop `entity_shape.cpp` from compiling.
static_assert(!HasShapeOperations<NotAKind>);
// Being a record type of the model is not enough to qualify either.
static_assert(!HasShapeOperations<RayLine>);
static_assert(!HasShapeOperations<ModelerGeometry>);

TEST(ShapeInterfaceTest, DxfNames) {
    const std::vector<Entity> kinds = one_entity_of_each_kind();
    ASSERT_EQ(kinds.size(), ENTITY_KIND_COUNT);
    // Ordered by the position of the alternative in the Entity variant. A new or moved alternative
    // needs its name at the same index, and POLYLINE recurs because several alternatives share
    // that name.
    const std::vector<std::string> expected_names = {
        "POINT",
        "LINE",
        "CIRCLE",
        "ARC",
        "ELLIPSE",
        "POLYLINE",
        "POLYLINE",
        "POLYLINE",
        "LWPOLYLINE",
        "TEXT",
        "MTEXT",
        "SPLINE",
        "HELIX",
        "DIMENSION_ALIGNED",
        "HATCH",
        "SOLID",
        "3DFACE",
        "INSERT",
        "BLOCK",
        "ENDBLK",
        "RAY",
        "XLINE",
        "VIEWPORT",
        "ATTDEF",
        "ATTRIB",
        "LEADER",
        "MULTILEADER",
        "MLINE",
        "MESH",
        "IMAGE",
        "3DSOLID",
        "REGION",
        "BODY",
        "SURFACE",
        "ACAD_TABLE",
        "TOLERANCE",
        "POLYLINE",
        "WIPEOUT",
        "SHAPE",
        "DWFUNDERLAY",
        "SEQEND",
        "OLE2FRAME",
        "POLYLINE",
        "LIGHT",
        "SECTIONLINE",
        "DRAWINGVIEW",
        "EXTENDED_ENTITY",
        "UNKNOWN",
    };
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "kind " << i);
        // Ties the sample list to the variant's order; without it a swapped pair of samples could
        // go unnoticed, above all among the equal names.
        EXPECT_EQ(kinds[i].index(), i);
        EXPECT_EQ(entity_as_shape(kinds[i]).dxf_name(), expected_names[i]);
    }

    // Covers the kinds whose name depends on the value and not just on the alternative.
    struct Case {
        std::string name;
        Entity entity;
        std::string expected;
    };
    // MINSERT needs more than one column or row, or the flag. A count of 0 is treated like 1, so
    // 0x0 is still INSERT.
    auto insert = [](std::uint16_t columns, std::uint16_t rows, bool flag) {
        Insert i = new_insert("B", {});
        i.column_count = columns;
        i.row_count = rows;
        i.is_minsert = flag;
        return Entity(i);
    };
    auto underlay = [](std::uint8_t kind) { return Entity(new_underlay(kind)); };
    std::vector<Case> cases = {
        {"insert 1x1", insert(1, 1, false), "INSERT"},
        {"insert 2x1", insert(2, 1, false), "MINSERT"},
        {"insert 1x3", insert(1, 3, false), "MINSERT"},
        {"insert 1x1 with the array flag", insert(1, 1, true), "MINSERT"},
        {"insert 0 columns", insert(0, 1, false), "INSERT"},
        {"insert 0x0", insert(0, 0, false), "INSERT"},
        {"pdf underlay", underlay(0), "PDFUNDERLAY"},
        {"dwf underlay", underlay(1), "DWFUNDERLAY"},
        {"dgn underlay", underlay(2), "DGNUNDERLAY"},
        {"unknown named LINE", Entity(default_unknown_entity("LINE")), "UNKNOWN"},
        {"unknown named DWG_TYPE_500", Entity(default_unknown_entity("DWG_TYPE_500")), "UNKNOWN"},
        {"trace read as a solid", Entity(new_solid({}, {}, {}, {})), "SOLID"},
    };
    // Runs parallel to ALL_DIMENSION_KINDS, so both must keep the same order.
    const char* dimension_names[] = {
        "DIMENSION_ALIGNED",  "DIMENSION_LINEAR",        "DIMENSION_RADIUS",
        "DIMENSION_DIAMETER", "DIMENSION_ANGULAR_2LINE", "DIMENSION_ANGULAR_3POINT",
        "DIMENSION_ORDINATE", "ARC_DIMENSION",           "LARGE_RADIAL_DIMENSION",
    };
    for (std::size_t i = 0; i < std::size(ALL_DIMENSION_KINDS); ++i)
        cases.push_back(
            {dimension_names[i], Entity(new_dimension_of_kind(ALL_DIMENSION_KINDS[i])), dimension_names[i]});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entity_as_shape(c.entity).dxf_name(), c.expected);
        // The model's own name of the entity agrees.
        EXPECT_EQ(entity_dxf_name(c.entity), c.expected);
    }
}

TEST(ShapeInterfaceTest, AccessorsActOnTheCommonData) {
    // Iterates by reference because the loop body edits the entities through their views; the
    // temporary list lives until the loop ends.
    for (Entity& entity : test::all_kinds_and_dimensions()) {
        SCOPED_TRACE(entity_dxf_name(entity));
        // Must be copied before the first write, as it is the base for the expected entity at the
        // end.
        const Entity before = entity;
        EntityShape shape = entity_as_shape(entity);
        // Reading: the values of entity_common.
        EXPECT_EQ(shape.handle(), entity_common(entity).handle);
        EXPECT_EQ(shape.layer(), entity_common(entity).layer);
        EXPECT_EQ(shape.color(), entity_common(entity).color);
        EXPECT_EQ(shape.line_weight(), entity_common(entity).line_weight);
        EXPECT_EQ(shape.transparency(), entity_common(entity).transparency);

        // Writing: the new values, in entity_common and nowhere else.
        shape.set_handle(0xABCDEF);
        shape.set_layer("Walls");
        shape.set_color(EntityColor::rgb(1, 2, 3));
        // The first argument is the kind code and 3 selects LineWeightKind::Value; the negative
        // value is stored as given, without clamping.
        shape.set_line_weight(3, -7);
        shape.set_transparency(77);
        shape.set_invisible(true);
        const EntityCommon& common = entity_common(entity);
        EXPECT_EQ(common.handle, 0xABCDEFu);
        EXPECT_EQ(common.layer, "Walls");
        EXPECT_EQ(common.color, EntityColor::rgb(1, 2, 3));
        EXPECT_EQ(common.line_weight, (LineWeight{LineWeightKind::Value, -7}));
        EXPECT_EQ(common.transparency, 77);
        EXPECT_TRUE(common.invisible);
        // The view was made before the writes, so reading the new values shows that it keeps no
        // copies of its own.
        EXPECT_EQ(shape.handle(), 0xABCDEFu);
        EXPECT_EQ(shape.layer(), "Walls");
        EXPECT_TRUE(shape.is_invisible());

        // Applies the same six changes to the untouched copy by direct assignment. Comparing whole
        // entities then catches a setter that also alters something outside the common data.
        Entity expected = before;
        EntityCommon& e = entity_common(expected);
        e.handle = 0xABCDEF;
        e.layer = "Walls";
        e.color = EntityColor::rgb(1, 2, 3);
        e.line_weight = {LineWeightKind::Value, -7};
        e.transparency = 77;
        e.invisible = true;
        EXPECT_TRUE(entity == expected);

        shape.set_invisible(false);
        EXPECT_FALSE(shape.is_invisible());
        // An empty layer name is stored as it is and not replaced by a default.
        shape.set_layer("");
        EXPECT_EQ(shape.layer(), "");
    }
}

// Attributes and their definitions carry a second invisible flag of their own; the view reports
// invisible when either flag is set.
TEST(ShapeInterfaceTest, AttributeInvisibility) {
    struct Case {
        std::string name;
        bool common_flag;
        bool attribute_flag;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"neither", false, false, false},
        {"common only", true, false, true},
        {"attribute only", false, true, true},
        {"both", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attribute attribute = new_attribute("TAG", "value");
        attribute.common.invisible = c.common_flag;
        attribute.invisible = c.attribute_flag;
        AttributeDefinition definition = new_attribute_definition("TAG", "prompt", "value");
        definition.common.invisible = c.common_flag;
        definition.invisible = c.attribute_flag;
        // Takes each entity by value, since the elements of a braced list are constant and the
        // setter needs one it can change.
        for (Entity entity : {Entity(attribute), Entity(definition)}) {
            EntityShape shape = entity_as_shape(entity);
            EXPECT_EQ(shape.is_invisible(), c.expected);
            // set_invisible(false) clears the common flag only.
            shape.set_invisible(false);
            // What is left after clearing is the attribute's own flag, so an entity can stay
            // invisible after set_invisible(false).
            EXPECT_EQ(shape.is_invisible(), c.attribute_flag);
            EXPECT_FALSE(entity_common(entity).invisible);
        }
    }
}

// The setter changes the stored handle and nothing in the document, so code that renumbers
// entities this way must update the index itself.
TEST(ShapeInterfaceTest, SetHandleLeavesTheHandleIndexAlone) {
    Document document = new_document();
    const Handle handle = add_entity(document, Entity(new_insert("B", {1, 2, 3})));
    Entity* entity = entity_by_handle_mut(document, handle);
    // The pointer is used right after this, so a failed lookup has to end the test here.
    ASSERT_NE(entity, nullptr);
    entity_as_shape(*entity).set_handle(handle + 1000);
    EXPECT_EQ(entity_as_shape(*entity).handle(), handle + 1000);
    // The index still maps the old handle to the entity, and knows nothing of the new one.
    EXPECT_EQ(entity_by_handle(document, handle), entity);
    EXPECT_EQ(entity_by_handle(document, handle + 1000), nullptr);
}

TEST(ShapeInterfaceTest, ViewAndNameAllocateNothing) {
    // Built before the counter starts, because creating the entities allocates.
    const std::vector<Entity> entities = test::all_kinds_and_dimensions();
    std::size_t total_name_length = 0;
    test::AllocationCounter counter;
    for (const Entity& entity : entities) {
        const ConstEntityShape shape = entity_as_shape(entity);
        // Adding up the sizes gives the calls a visible result, which the last check reads.
        total_name_length += shape.dxf_name().size();
        total_name_length += shape.layer().size();
        total_name_length += shape.is_invisible() ? 1 : 0;
    }
    EXPECT_EQ(counter.count(), 0u);
    // The counter does see allocations.
    std::vector<int> allocated(100, 1);
    // Guards against a counter that is stuck at 0, with which the check above would pass for no
    // reason.
    EXPECT_GT(counter.count(), 0u);
    EXPECT_GT(total_name_length, 0u);
}

}  // namespace
}  // namespace cad
