// The part readers of the associative objects, over subclass records built in memory.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/associative/assoc_part_readers.h"

namespace cad {
namespace {

// One group code with its value as text, the way a DXF file holds it. The text is a bare pointer
// that owns nothing, so whatever it points to has to outlive the pair. String literals do; a text
// built at run time needs storage of its own, as in `array_matrix_pairs`.
struct AssocTestPair {
    std::int32_t code;
    const char* text;
};

// Files every pair under the one subclass name, in the order given. That order is part of each
// test, because many fields share a code such as 90 and are told apart only by their position.
DxfSubclassRecord assoc_record(const char* subclass, const std::vector<AssocTestPair>& pairs) {
    DxfSubclassRecord record;
    for (const auto& p : pairs)
        record.subclasses.push(subclass, p.code, p.text);
    return record;
}

// The three records share one layout: version, number, a 330, a 360, two numbers, then a counted
// list of references. From version 2 on, a number and a counted list of 360 handles follow, then a
// number and a counted list of value parameters.
TEST(DxfAssocParts, ActionPart) {
    {
        SCOPED_TRACE("version 1 reads no owned handles or value parameters");
        // The last three pairs have the shape of the version 2 tail: a number, a count of 1 and a
        // 360. A reader that ignored the version would return B1 as an owned handle, so the empty
        // lists checked below prove that the version decides.
        const auto record = assoc_record("AcDbAssocAction", {{90, "1"},
                                                             {90, "2"},
                                                             {330, "A1"},
                                                             {360, "A2"},
                                                             {90, "3"},
                                                             {90, "4"},
                                                             {90, "0"},
                                                             {90, "0"},
                                                             {90, "1"},
                                                             {360, "B1"}});
        const auto part = dxf_read_assoc_action(record);
        EXPECT_EQ(part.version, 1);
        EXPECT_EQ(part.number_1, 2);
        EXPECT_EQ(part.handle_1, 0xA1u);
        EXPECT_EQ(part.handle_2, 0xA2u);
        EXPECT_EQ(part.number_3, 4);
        EXPECT_TRUE(part.owned_handles.empty());
        EXPECT_TRUE(part.value_params.empty());
    }
    {
        SCOPED_TRACE("references take the next 330 or 360; an exhausted cursor pads (0, not owned)");
        // The list announces three references but only two follow. The 330 gives {A, false}, the
        // 40 is passed over, the 360 gives {B, true}, and the third entry is padding. The code
        // alone decides whether a reference is owned.
        const auto record = assoc_record("AcDbAssocAction", {{90, "1"},
                                                             {90, "0"},
                                                             {330, "0"},
                                                             {360, "0"},
                                                             {90, "0"},
                                                             {90, "0"},
                                                             {90, "3"},
                                                             {330, "A"},
                                                             {40, "1"},
                                                             {360, "B"}});
        EXPECT_EQ(dxf_read_assoc_action(record).object_refs,
                  (std::vector<AssocObjectRef>{{0xA, false}, {0xB, true}, {0, false}}));
    }
    {
        SCOPED_TRACE("version 2: owned handles and value parameters");
        // After the empty reference list come 9, a count of 1 and C1, then 9 and a count of 1 for
        // the value parameters. The parameter itself is 5, "Width", 6, a count of one value, the
        // value 2.5 with its handle D1, and last the parameter's own handle D2.
        const auto record = assoc_record("AcDbAssocAction", {{90, "2"},
                                                             {90, "0"},
                                                             {330, "0"},
                                                             {360, "0"},
                                                             {90, "0"},
                                                             {90, "0"},
                                                             {90, "0"},
                                                             {90, "9"},
                                                             {90, "1"},
                                                             {360, "C1"},
                                                             {90, "9"},
                                                             {90, "1"},
                                                             {90, "5"},
                                                             {1, "Width"},
                                                             {90, "6"},
                                                             {90, "1"},
                                                             {40, "2.5"},
                                                             {330, "D1"},
                                                             {330, "D2"}});
        const auto part = dxf_read_assoc_action(record);
        EXPECT_EQ(part.owned_handles, std::vector<Handle>{0xC1});
        // ASSERT stops the test here on a wrong size, because the lines below index the element
        // and would otherwise read outside the vector.
        ASSERT_EQ(part.value_params.size(), 1u);
        const AssocValueParam& p = part.value_params[0];
        EXPECT_EQ(p.number_1, 5);
        EXPECT_EQ(p.name, "Width");
        EXPECT_EQ(p.number_2, 6);
        ASSERT_EQ(p.values.size(), 1u);
        EXPECT_EQ(p.values[0].value, (AssocEvaluatedValue{40, 2.5}));
        // Two 330 pairs stand in a row: the first belongs to the value, the second closes the
        // parameter. Swapping the two reads would still give plausible handles, which is why D1
        // and D2 differ.
        EXPECT_EQ(p.values[0].handle, 0xD1u);
        EXPECT_EQ(p.handle, 0xD2u);
    }
}

// Counts: negative ones read nothing; a huge one over an exhausted cursor pads no more entries
// than the object has pairs.
TEST(DxfAssocParts, CountsAreBounded) {
    // `count` is the text of the announced count. Despite its name, `most` is compared for
    // equality with the size of the first list; only the sum of both lists is checked as an upper
    // bound.
    struct Case {
        const char* count;
        std::size_t most;
    };
    // The record has six pairs and the count is the last one, so every entry read is padding. A
    // count of 250000 stops at 6 entries, which leaves none for the second list, while a count of
    // 2 is small enough to be met in full.
    for (const Case& c : {Case{"-5", 0}, Case{"250000", 6}, Case{"2", 2}}) {
        SCOPED_TRACE(c.count);
        const auto record = assoc_record(
            "AcDbPersSubentManager", {{90, "1"}, {90, "2"}, {90, "3"}, {90, "4"}, {90, "5"}, {90, c.count}});
        const auto manager = dxf_read_pers_subent_manager(record);
        EXPECT_EQ(manager.numbers, (std::array<std::int32_t, 5>{1, 2, 3, 4, 5}));
        EXPECT_LE(manager.first_values.size() + manager.second_values.size(), 6u);
        EXPECT_EQ(manager.first_values.size(), c.most);
    }
    {
        SCOPED_TRACE("nested value parameters share the budget");
        // Five pairs: an outer count of 250000, then one value parameter whose own value count is
        // again 250000. With a separate limit at each level, the two counts could multiply instead
        // of staying within five entries together.
        DxfSubclassRecord record =
            assoc_record("S", {{90, "250000"}, {90, "0"}, {1, "n"}, {90, "0"}, {90, "250000"}});
        auto cursor = dxf_subclass_cursor(record, "S");
        std::size_t values = 0;
        std::size_t params = 0;
        const std::int32_t count = dxf_cursor_next_i32(cursor, 90);
        // The loop stands in for a reader of a counted list. Each parameter takes one item from
        // the cursor before it is read, and the values nested in it draw on the same allowance, so
        // the loop ends when `take_item` refuses, long before `count` is reached. The count is
        // tested first, so no item is spent once the list is complete.
        for (std::int32_t i = 0; i < count && cursor.take_item(); ++i) {
            values += dxf_read_assoc_value_param(cursor).values.size();
            ++params;
        }
        EXPECT_LE(params + values, record.subclasses.pair_count());
    }
}

// The value reader picks the type from the group code and returns both. The comparison is
// therefore strict about the type as well: a 16-bit 40 and a 32-bit 40 are different results.
TEST(DxfAssocParts, EvaluatedValues) {
    struct Case {
        const char* what;
        std::vector<AssocTestPair> pairs;
        AssocEvaluatedValue expected;
    };
    // A 70 is ambiguous: it may announce the code of the value that follows or be the value
    // itself. In the first case its 40 matches the next pair's code, so the result is {40, 2.5};
    // in the second the next code is 1, so the 70 stands as the value 40. For the byte, 258 is 256
    // + 2, which leaves 2.
    const Case cases[] = {
        {"a 70 naming the next pair's code", {{70, "40"}, {40, "2.5"}}, {40, 2.5}},
        {"a 70 naming another code is the value", {{70, "40"}, {1, "x"}}, {70, std::int16_t{40}}},
        {"an exhausted cursor", {}, {0, std::string()}},
        {"a text", {{1, "abc"}}, {1, std::string("abc")}},
        {"a handle", {{5, "1F"}}, {5, Handle{0x1F}}},
        {"a long", {{90, "70000"}}, {90, std::int32_t{70000}}},
        {"a byte keeps the low bits", {{280, "258"}}, {280, std::uint8_t{2}}},
        {"a point code reads nothing", {{10, "1.0"}}, {10, std::monostate{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto record = assoc_record("S", c.pairs);
        auto cursor = dxf_subclass_cursor(record, "S");
        EXPECT_EQ(dxf_read_assoc_eval_value(cursor), c.expected);
    }
}

TEST(DxfAssocParts, DependencyAndActionParams) {
    {
        SCOPED_TRACE("a dependency with its name");
        // After the two leading numbers come the four 290 flags, a number and A1. The fifth 290 is
        // not a flag of the part but says that a name follows. Then come A2, A3, A4 and the
        // closing number 8.
        const auto record = assoc_record("AcDbAssocDependency", {{90, "2"},
                                                                 {90, "1"},
                                                                 {290, "1"},
                                                                 {290, "0"},
                                                                 {290, "0"},
                                                                 {290, "1"},
                                                                 {90, "7"},
                                                                 {330, "A1"},
                                                                 {290, "1"},
                                                                 {1, "dep"},
                                                                 {330, "A2"},
                                                                 {330, "A3"},
                                                                 {360, "A4"},
                                                                 {90, "8"}});
        const auto part = dxf_read_assoc_dependency(record);
        EXPECT_EQ(part.flags, (std::array<bool, 4>{true, false, false, true}));
        EXPECT_EQ(part.name, std::optional<std::string>("dep"));
        EXPECT_EQ(part.handle_2, 0xA2u);
        EXPECT_EQ(part.handle_4, 0xA4u);
        EXPECT_EQ(part.number_3, 8);
    }
    {
        SCOPED_TRACE("a name wanted and missing is empty, and every later field 0");
        // The fifth 290 promises a name, but no pair with code 1 follows. The search for it runs
        // past the 330 with A2 to the end, so `handle_2` is 0 although a handle was there to read.
        // The name is present but empty, which differs from a dependency that announces none.
        const auto record = assoc_record("AcDbAssocDependency", {{90, "2"},
                                                                 {90, "1"},
                                                                 {290, "0"},
                                                                 {290, "0"},
                                                                 {290, "0"},
                                                                 {290, "0"},
                                                                 {90, "7"},
                                                                 {330, "A1"},
                                                                 {290, "1"},
                                                                 {330, "A2"}});
        const auto part = dxf_read_assoc_dependency(record);
        EXPECT_EQ(part.name, std::optional<std::string>(""));
        EXPECT_EQ(part.handle_2, 0u);
    }
    {
        SCOPED_TRACE("an action parameter's second 90 only right after the first; the name found ahead");
        // The two records differ only in the 40 between the 90 pairs. It makes the second number 0
        // instead of 4, since that number is optional and must stand directly at the cursor. The
        // name is searched for instead, so it is found past both the 40 and the unread 90.
        const auto with = assoc_record("AcDbAssocActionParam", {{90, "1"}, {90, "4"}, {1, "p"}});
        const auto without =
            assoc_record("AcDbAssocActionParam", {{90, "1"}, {40, "0"}, {90, "4"}, {1, "p"}});
        EXPECT_EQ(dxf_read_assoc_action_param(with), (AssocActionParamPart{1, 4, "p"}));
        EXPECT_EQ(dxf_read_assoc_action_param(without), (AssocActionParamPart{1, 0, "p"}));
    }
    {
        SCOPED_TRACE("a compound parameter with its extra part");
        // The third 90 counts the parameter handles, here B1 alone. The six pairs after it form
        // the extra part in the order of its fields: 2, 1, C1, C2, 5, C3.
        DxfSubclassRecord record = assoc_record("AcDbAssocCompoundActionParam", {{90, "0"},
                                                                                 {90, "1"},
                                                                                 {90, "1"},
                                                                                 {360, "B1"},
                                                                                 {90, "2"},
                                                                                 {90, "1"},
                                                                                 {330, "C1"},
                                                                                 {330, "C2"},
                                                                                 {90, "5"},
                                                                                 {330, "C3"}});
        // The base parameter sits in its own subclass of the same object. The reader has to fetch
        // it by that name, not from the cursor that walks the compound part.
        record.subclasses.push("AcDbAssocActionParam", 90, "1");
        record.subclasses.push("AcDbAssocActionParam", 1, "name");
        const auto part = dxf_read_assoc_compound_param(record);
        EXPECT_EQ(part.short_2, 1);
        EXPECT_EQ(part.param_handles, std::vector<Handle>{0xB1});
        // The assertion guards the dereference on the next line, since `extra` may be absent.
        ASSERT_TRUE(part.extra);
        EXPECT_EQ(*part.extra, (CompoundParamExtra{2, 1, 0xC1, 0xC2, 5, 0xC3}));
        EXPECT_EQ(part.param.name, "name");
    }
    {
        SCOPED_TRACE("a compound parameter without pairs after its list has no extra part");
        // The count of 0 is the last pair. The extra part has to be absent here and not a part
        // full of zeros, or a caller could not tell the two apart.
        const auto record = assoc_record("AcDbAssocCompoundActionParam", {{90, "0"}, {90, "1"}, {90, "0"}});
        EXPECT_FALSE(dxf_read_assoc_compound_param(record).extra);
    }
}

// A point reference: its class name, then `ref_type` and what the type calls for.
std::vector<AssocTestPair> dim_assoc_ref(const char* ref_type, const char* has_next) {
    // Every pair a reference might need is present whatever the type, so a test can see which ones
    // a type makes the reader skip. The closing 75 says whether another reference of the same
    // chain follows.
    return {{1, "AcDbOsnapPointRef"},
            {72, ref_type},
            {331, "E1"},
            {331, "E2"},
            {73, "3"},
            {91, "4"},
            {301, "x"},
            {40, "0.5"},
            {10, "1"},
            {20, "2"},
            {30, "3"},
            {332, "F1"},
            {74, "7"},
            {92, "8"},
            {302, "y"},
            {75, has_next}};
}

TEST(DxfAssocParts, DimAssocSlots) {
    // Puts the fixed head before the references: dimension handle, slot mask, flag and type byte.
    // The references carry no slot number, so the mask and the 75 that ends each of them decide
    // where each one lands.
    const auto build = [](const char* mask, const std::vector<std::vector<AssocTestPair>>& refs) {
        std::vector<AssocTestPair> pairs{{330, "D1"}, {90, mask}, {70, "1"}, {71, "258"}};
        for (const auto& ref : refs)
            pairs.insert(pairs.end(), ref.begin(), ref.end());
        return assoc_record("AcDbDimAssoc", pairs);
    };
    {
        SCOPED_TRACE("flags 9 fill slots 0 and 3");
        // The mask 9 is 1 + 8, so bits 0 and 3 are set. The first reference in the file goes to
        // slot 0 and the second to slot 3; the slots between stay empty and use up no pairs.
        const auto assoc =
            dxf_read_dim_assoc(build("9", {dim_assoc_ref("0", "0"), dim_assoc_ref("11", "0")}));
        EXPECT_EQ(assoc.dimension, 0xD1u);
        EXPECT_TRUE(assoc.flag);
        // The 71 holds 258, of which only the low eight bits are kept: 258 - 256 = 2.
        EXPECT_EQ(assoc.type_byte, 2);
        ASSERT_EQ(assoc.point_refs[0].size(), 1u);
        EXPECT_TRUE(assoc.point_refs[1].empty());
        EXPECT_TRUE(assoc.point_refs[2].empty());
        ASSERT_EQ(assoc.point_refs[3].size(), 1u);
        // Type 0 takes the handles, the value and the point but leaves out the 73, 91 and 301 and
        // the whole second group, although the pairs are there. These fields must keep their
        // defaults and not pick up the 3, 4 and "x".
        const DimAssocPointRef& plain = assoc.point_refs[0][0];
        EXPECT_EQ(plain.main_handles, (std::vector<Handle>{0xE1, 0xE2}));
        EXPECT_EQ(plain.main_number_1, 0);
        EXPECT_TRUE(plain.main_texts.empty());
        EXPECT_EQ(plain.value, 0.5);
        EXPECT_EQ(plain.point, (Point3{1, 2, 3}));
        EXPECT_TRUE(plain.second_handles.empty());
        // Type 11 reads the same pairs in full, so both the main group and the second group are
        // filled.
        const DimAssocPointRef& intersection = assoc.point_refs[3][0];
        EXPECT_EQ(intersection.main_number_1, 3);
        EXPECT_EQ(intersection.main_number_2, 4);
        EXPECT_EQ(intersection.main_texts, std::vector<std::string>{"x"});
        EXPECT_EQ(intersection.second_handles, std::vector<Handle>{0xF1});
        EXPECT_EQ(intersection.second_number_2, 8);
        EXPECT_EQ(intersection.second_texts, std::vector<std::string>{"y"});
    }
    {
        SCOPED_TRACE("chains stop after six references in all");
        // All eight references announce a next one, and the mask 3 asks for slots 0 and 1. Slot 0
        // takes six and uses up the limit, so slot 1 stays empty although two references are left.
        // A limit for each slot would have filled it.
        std::vector<std::vector<AssocTestPair>> refs(8, dim_assoc_ref("6", "1"));
        const auto assoc = dxf_read_dim_assoc(build("3", refs));
        EXPECT_EQ(assoc.point_refs[0].size(), 6u);
        EXPECT_TRUE(assoc.point_refs[1].empty());
    }
    {
        SCOPED_TRACE("a reference that does not start with a 1 ends the walk");
        // Without its class name the reference starts with the 72. The mask still asks for slot 0,
        // so the slot stays empty because of the missing 1 and not because nothing was announced.
        auto ref = dim_assoc_ref("0", "0");
        ref.erase(ref.begin());
        const auto assoc = dxf_read_dim_assoc(build("1", {ref}));
        EXPECT_TRUE(assoc.point_refs[0].empty());
    }
}

// The node byte stands on different sides of the linked ids depending on the version, and both
// layouts must give the same node.
TEST(DxfAssocParts, ConstraintNodeHeads) {
    struct Case {
        const char* what;
        std::vector<AssocTestPair> pairs;
        std::uint8_t version;
    };
    // Both cases hold id 4, a count of 2, the ids 7 and 8, and a 70 with the value 1; only the
    // place of the 70 changes. The last field is the version byte handed to the reader, which
    // selects the order.
    const Case cases[] = {
        {"AC1024: the 70 before the list", {{90, "4"}, {70, "1"}, {90, "2"}, {90, "7"}, {90, "8"}}, 6},
        {"AC1027: the 70 after the list", {{90, "4"}, {90, "2"}, {90, "7"}, {90, "8"}, {70, "1"}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto record = assoc_record("AcDbAssoc2dConstraintGroup", c.pairs);
        auto cursor = dxf_subclass_cursor(record, "AcDbAssoc2dConstraintGroup");
        const auto node = dxf_read_constraint_node_head(cursor, c.version);
        EXPECT_EQ(node.id, 4u);
        EXPECT_EQ(node.linked_ids, (std::vector<std::uint32_t>{7, 8}));
        EXPECT_EQ(node.node_byte, 1);
        // Nothing may be left over, because the node's body is read from the same cursor and would
        // start at the wrong pair.
        EXPECT_TRUE(cursor.exhausted());
    }
    // The root head takes no version. Its byte comes after the list and has code 290 instead of
    // 70.
    const auto record = assoc_record("S", {{90, "1"}, {90, "1"}, {90, "2"}, {290, "1"}});
    auto cursor = dxf_subclass_cursor(record, "S");
    const auto root = dxf_read_constraint_root_head(cursor);
    EXPECT_EQ(root.id, 1u);
    EXPECT_EQ(root.linked_ids, std::vector<std::uint32_t>{2});
    EXPECT_EQ(root.node_byte, 1);
}

TEST(DxfAssocParts, ConstraintNodeBodies) {
    // Reads one body by its class name and then counts the pairs the reader left behind, so a test
    // can check both the result and how far the cursor moved.
    const auto body_of = [](const char* name, const std::vector<AssocTestPair>& pairs, std::size_t* left) {
        const auto record = assoc_record("S", pairs);
        auto cursor = dxf_subclass_cursor(record, "S");
        const auto body = dxf_read_constraint_node_body(cursor, name);
        *left = 0;
        // Walking to the end is what gives the count; the cursor is local to the lambda, so using
        // it up affects nothing else.
        while (!cursor.exhausted()) {
            cursor.advance();
            ++*left;
        }
        return body;
    };
    std::size_t left = 0;
    // Both end points use the codes 10, 20 and 30, so only their order separates them. Checking
    // the second point shows that the first one used up its own three pairs.
    const auto line = body_of(
        "acConstrainedLine",
        {{330, "A1"}, {90, "2"}, {10, "1"}, {20, "2"}, {30, "3"}, {10, "4"}, {20, "5"}, {30, "6"}}, &left);
    // The assertion keeps `std::get` below from throwing if another alternative was chosen.
    ASSERT_TRUE(std::holds_alternative<ConstraintLine>(line));
    EXPECT_EQ(std::get<ConstraintLine>(line).geometry, (ConstraintGeometryPart{0xA1, 2}));
    EXPECT_EQ(std::get<ConstraintLine>(line).point_2, (Point3{4, 5, 6}));

    // An unknown class name gives the first alternative of the variant. Its one pair must stay in
    // place, because the reader has no way to know how many pairs belong to the node.
    const auto unknown = body_of("AcSomethingElse", {{90, "1"}}, &left);
    EXPECT_EQ(unknown.index(), 0u);
    EXPECT_EQ(left, 1u) << "an unknown node consumes nothing";

    // A handle of 0 means the point has no position of its own, even though a 10 follows.
    const auto no_position = body_of("ACCONSTRAINEDPOINT", {{330, "0"}, {90, "1"}, {10, "1"}}, &left);
    EXPECT_FALSE(std::get<ConstraintPoint>(no_position).position);
    // With the handle B the position is read. Only the 10 is given, so the missing 20 and 30 count
    // as 0 and the result is (1, 0, 0).
    const auto position = body_of("ACCONSTRAINEDPOINT", {{330, "B"}, {90, "1"}, {10, "1"}}, &left);
    EXPECT_EQ(std::get<ConstraintPoint>(position).position, (Point3{1, 0, 0}));

    // The layers follow each other in the file: the constraint's number and two flags, the two 340
    // handles of the dimensional part, then the 280 and the direction. The direction again has
    // only its 10, so it becomes (9, 0, 0).
    const auto distance =
        body_of("AcDistanceConstraint",
                {{90, "3"}, {290, "1"}, {290, "0"}, {340, "C1"}, {340, "C2"}, {280, "1"}, {10, "9"}}, &left);
    const auto& d = std::get<DistanceConstraint>(distance);
    EXPECT_EQ(d.dimensional.constraint, (ConstraintPart{3, true, false}));
    EXPECT_EQ(d.dimensional.handle_2, 0xC2u);
    EXPECT_EQ(d.direction, (Point3{9, 0, 0}));

    // The pairs end after the common part. The extra value is still present and holds 0, so a
    // caller sees a set optional and not an empty one.
    const auto parallel = body_of("AcParallelConstraint", {{90, "3"}, {290, "0"}, {290, "0"}}, &left);
    EXPECT_EQ(std::get<ParallelConstraint>(parallel).extra_value, std::optional<std::uint32_t>(0));
}

// A value parameter with no values: 90, name, 90, count 0, handle.
std::vector<AssocTestPair> param_body_value_param(const char* name, const char* handle) {
    // The `name` and `handle` pointers are stored as they are, so the caller's texts have to stay
    // alive as long as the pairs do.
    return {{90, "1"}, {1, name}, {90, "2"}, {90, "0"}, {330, handle}};
}

TEST(DxfAssocParts, ParamBasedBody) {
    // The part shared by all cases: two numbers, a count of 2 with the handles A1 and A2, and a
    // third number. The count of value parameters comes right after it.
    const std::vector<AssocTestPair> head = {{90, "3"},   {90, "4"},   {90, "2"},
                                             {360, "A1"}, {360, "A2"}, {90, "5"}};
    // Appends the announced count and what follows it to a copy of the head, so each case starts
    // from the same unchanged pairs.
    const auto with_head = [&](const char* announced, std::vector<AssocTestPair> rest) {
        std::vector<AssocTestPair> pairs = head;
        pairs.push_back({90, announced});
        pairs.insert(pairs.end(), rest.begin(), rest.end());
        return pairs;
    };
    std::vector<AssocTestPair> two_params = param_body_value_param("First", "C1");
    for (const auto& p : param_body_value_param("Second", "C2"))
        two_params.push_back(p);
    // These two pairs look just like the trailing number and handle of the other layout. They are
    // there to show that the reader leaves them alone once value parameters were announced;
    // reading them would give 7 and D instead of 0 and 0.
    two_params.push_back({90, "7"});
    two_params.push_back({330, "D"});
    struct Case {
        const char* what;
        std::vector<AssocTestPair> pairs;
        std::int32_t number_4;
        Handle handle;
        std::vector<std::string> names;
    };
    // The count chooses between two layouts. With zero or less, a number and a handle follow, here
    // 6 and B. With more, the value parameters take their place and both fields keep the value 0.
    const Case cases[] = {
        {"no value parameters: the trailing 90 and 330", with_head("0", {{90, "6"}, {330, "B"}}), 6, 0xB, {}},
        {"a negative count reads the trailing pair too",
         with_head("-3", {{90, "6"}, {330, "B"}}),
         6,
         0xB,
         {}},
        {"announced value parameters leave the trailing pair unread",
         with_head("2", two_params),
         0,
         0,
         {"First", "Second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body = dxf_read_assoc_param_body(assoc_record("AcDbAssocParamBasedActionBody", c.pairs));
        EXPECT_EQ(body.number_1, 3);
        EXPECT_EQ(body.number_2, 4);
        EXPECT_EQ(body.handles, (std::vector<Handle>{0xA1, 0xA2}));
        EXPECT_EQ(body.number_3, 5);
        EXPECT_EQ(body.number_4, c.number_4);
        EXPECT_EQ(body.handle, c.handle);
        std::vector<std::string> names;
        for (const AssocValueParam& p : body.value_params)
            names.push_back(p.name);
        EXPECT_EQ(names, c.names);
    }
    {
        SCOPED_TRACE("the items of the parameters");
        // The second parameter is the one worth checking: its handle C2 and number 2 come out
        // right only if the first parameter used up exactly its own five pairs.
        const auto body = dxf_read_assoc_param_body(
            assoc_record("AcDbAssocParamBasedActionBody", with_head("2", two_params)));
        ASSERT_EQ(body.value_params.size(), 2u);
        EXPECT_EQ(body.value_params[1].handle, 0xC2u);
        EXPECT_EQ(body.value_params[1].number_2, 2);
    }
    {
        // The pairs would be valid, but they are filed under another subclass. The reader looks
        // only under its own name and so returns a default part, without an error.
        SCOPED_TRACE("another subclass gives the defaults");
        EXPECT_EQ(dxf_read_assoc_param_body(assoc_record("AcDbAssocAction", with_head("0", {{90, "6"}}))),
                  AcDbAssocParamBasedActionBody{});
    }
}

// Announced value parameters are cut to MAX_ASSOC_ITEMS, and never outnumber the object's pairs.
TEST(DxfAssocParts, ParamBasedBodyCounts) {
    struct Case {
        const char* what;
        std::size_t filler;  // 90 pairs after the count
        std::size_t expected;
    };
    // Two limits apply and the lower one wins. The long object has 5 + 250000 pairs, so the cap of
    // 100000 decides. The short one has 5 + 3 = 8 pairs, so it gets 8 entries, although only three
    // pairs follow the count and the rest is padding.
    const Case cases[] = {
        {"a count of 250000 over a long object reads 100000", 250000, 100000},
        {"a count of 250000 over an exhausted cursor pads no more than the pairs", 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DxfSubclassRecord record = assoc_record("AcDbAssocParamBasedActionBody",
                                                {{90, "1"}, {90, "0"}, {90, "0"}, {90, "0"}, {90, "250000"}});
        // Pushes straight into the record, which avoids building a list of 250000 test pairs
        // first.
        for (std::size_t i = 0; i < c.filler; ++i)
            record.subclasses.push("AcDbAssocParamBasedActionBody", 90, "1");
        const auto body = dxf_read_assoc_param_body(record);
        EXPECT_EQ(body.value_params.size(), c.expected);
        EXPECT_LE(body.value_params.size(), record.subclasses.pair_count());
        EXPECT_EQ(body.number_4, 0);
    }
}

// The pairs of one array item: four numbers and the flags, then `rest`.
std::vector<AssocTestPair> array_item_pairs(const char* flags, const std::vector<AssocTestPair>& rest) {
    // The four numbers are always 1 to 4, so a test can tell from `number_1` and `number_4` that
    // the item was read from its start. The flags decide how `rest` is read.
    std::vector<AssocTestPair> pairs = {{90, "1"}, {90, "2"}, {90, "3"}, {90, "4"}, {90, flags}};
    pairs.insert(pairs.end(), rest.begin(), rest.end());
    return pairs;
}

// Sixteen 40 pairs of the values `first`, `first` + 1, ...
std::vector<AssocTestPair> array_matrix_pairs(int first) {
    // The pairs hold only pointers, so the texts live in a static vector that is filled once and
    // never changed afterwards; a temporary string would leave them dangling. It covers 0 to 63,
    // so `first` must lie between 0 and 48.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 64; ++i)
            t.push_back(std::to_string(i));
        return t;
    }();
    std::vector<AssocTestPair> pairs;
    for (int i = 0; i < 16; ++i)
        pairs.push_back({40, texts[static_cast<std::size_t>(first + i)].c_str()});
    return pairs;
}

// The matrix expected for `array_matrix_pairs(first)`: element i is `first` + i, in file order.
// Since all sixteen values differ, a transposed or shifted read shows up.
std::array<double, 16> array_matrix(int first) {
    std::array<double, 16> m{};
    for (int i = 0; i < 16; ++i)
        m[static_cast<std::size_t>(i)] = first + i;
    return m;
}

TEST(DxfAssocParts, ArrayItems) {
    // An item's point has the codes 11, 21 and 31. If it is present, it takes the place of the
    // item's own transform.
    const std::vector<AssocTestPair> point = {{11, "1.5"}, {21, "2.5"}, {31, "3.5"}};
    const auto join = [](std::vector<AssocTestPair> a, const std::vector<AssocTestPair>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The optional fields separate "not in the file" from a value of 0, which matters for the
    // handles. The transform is not optional and is all zeros when the item has a point.
    struct Case {
        const char* what;
        std::vector<AssocTestPair> item;
        std::optional<Point3> point;
        std::array<double, 16> transform;
        std::optional<std::array<double, 16>> relative;
        std::optional<Handle> first_handle;
        std::optional<Handle> handle;
    };
    const std::array<double, 16> zeros{};
    // Flag 2 announces a relative transform after the point or the first transform: 1 to 16 fill
    // the first matrix and 17 to 32 the second. Flag 16 announces the item's own handle. With it,
    // a single 330 is that handle, and only a second 330 turns the first into the leading one.
    // Without it, a 330 counts as the leading handle only if it stands directly at the cursor.
    const Case cases[] = {
        {"a point reads no 40", array_item_pairs("0", join(point, {{40, "9"}})), Point3{1.5, 2.5, 3.5}, zeros,
         std::nullopt, std::nullopt, std::nullopt},
        {"a point and flag 2: only the relative transform",
         array_item_pairs("2", join(point, array_matrix_pairs(1))), Point3{1.5, 2.5, 3.5}, zeros,
         array_matrix(1), std::nullopt, std::nullopt},
        {"a transform in file order", array_item_pairs("0", array_matrix_pairs(1)), std::nullopt,
         array_matrix(1), std::nullopt, std::nullopt, std::nullopt},
        {"flag 2: a second transform",
         array_item_pairs("2", join(array_matrix_pairs(1), array_matrix_pairs(17))), std::nullopt,
         array_matrix(1), array_matrix(17), std::nullopt, std::nullopt},
        {"flag 16 and two 330: both handles", array_item_pairs("16", join(point, {{330, "A"}, {330, "B"}})),
         Point3{1.5, 2.5, 3.5}, zeros, std::nullopt, Handle{0xA}, Handle{0xB}},
        {"flag 16 and one 330: the item's handle only", array_item_pairs("16", join(point, {{330, "A"}})),
         Point3{1.5, 2.5, 3.5}, zeros, std::nullopt, std::nullopt, Handle{0xA}},
        {"no flag 16 and one 330: the leading handle", array_item_pairs("0", join(point, {{330, "A"}})),
         Point3{1.5, 2.5, 3.5}, zeros, std::nullopt, Handle{0xA}, std::nullopt},
        {"flag 16 over an exhausted cursor: the item's handle 0", array_item_pairs("16", point),
         Point3{1.5, 2.5, 3.5}, zeros, std::nullopt, std::nullopt, Handle{0}},
        {"a 330 not at the position is no leading handle",
         array_item_pairs("0", join(point, {{90, "5"}, {330, "A"}})), Point3{1.5, 2.5, 3.5}, zeros,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The head gives the version 7, a count of one item and the name. The count comes before
        // the name, so the reader has to keep it until the name is read.
        const auto params = dxf_read_assoc_array_params(assoc_record(
            "AcDbAssocArrayCommonParameters", join({{90, "7"}, {90, "1"}, {1, "Items"}}, c.item)));
        EXPECT_EQ(params.version, 7);
        EXPECT_EQ(params.name, "Items");
        // Exactly one item is expected, and the assertion protects the reference taken on the next
        // line.
        ASSERT_EQ(params.items.size(), 1u);
        const AssocArrayItem& item = params.items[0];
        EXPECT_EQ(item.number_1, 1);
        EXPECT_EQ(item.number_4, 4);
        EXPECT_EQ(item.point, c.point);
        EXPECT_EQ(item.transform, c.transform);
        EXPECT_EQ(item.relative_transform, c.relative);
        EXPECT_EQ(item.first_handle, c.first_handle);
        EXPECT_EQ(item.handle, c.handle);
    }
}

TEST(DxfAssocParts, ArrayParams) {
    {
        SCOPED_TRACE("two items, then the part's three numbers");
        // The two items differ in their point and handle, so a second item read from the wrong
        // place does not pass for the first.
        std::vector<AssocTestPair> pairs = {{90, "0"}, {90, "2"}, {1, "Grid"}};
        for (const auto& p : array_item_pairs("16", {{11, "1"}, {21, "0"}, {31, "0"}, {330, "A"}}))
            pairs.push_back(p);
        for (const auto& p : array_item_pairs("16", {{11, "2"}, {21, "0"}, {31, "0"}, {330, "B"}}))
            pairs.push_back(p);
        // The loop variable is only a pointer to a string literal, so the stored pairs stay valid
        // after the loop. The numbers 7, 8 and 9 come out right only if both items used up exactly
        // their own pairs.
        for (const char* n : {"7", "8", "9"})
            pairs.push_back({90, n});
        const auto params =
            dxf_read_assoc_array_params(assoc_record("AcDbAssocArrayCommonParameters", pairs));
        ASSERT_EQ(params.items.size(), 2u);
        EXPECT_EQ(params.items[1].point, (Point3{2.0, 0.0, 0.0}));
        EXPECT_EQ(params.items[1].handle, Handle{0xB});
        EXPECT_EQ(params.number_1, 7);
        EXPECT_EQ(params.number_2, 8);
        EXPECT_EQ(params.number_3, 9);
    }
    struct Case {
        const char* count;
        std::size_t most;
    };
    // The record has four pairs, which is the limit for 250000 announced items; a negative count
    // gives none. The name is read whatever the count says.
    for (const Case& c : {Case{"-5", 0}, Case{"0", 0}, Case{"250000", 4}}) {
        SCOPED_TRACE(c.count);
        const auto record =
            assoc_record("AcDbAssocArrayCommonParameters", {{90, "0"}, {90, c.count}, {1, "n"}, {90, "1"}});
        const auto params = dxf_read_assoc_array_params(record);
        EXPECT_EQ(params.items.size(), c.most);
        EXPECT_EQ(params.name, "n");
    }
}

// The function adds one style to an empty list and leaves a list that already has entries as it
// is. The test covers both, and also a second call on its own result.
TEST(DxfAssocParts, DefaultTableCellStyle) {
    // All four sides must equal this border, so its colour and type are set explicitly.
    CellBorder zero_border;
    zero_border.color = EntityColor{};
    zero_border.border_type = 0;
    CellStyle expected;
    expected.top_border = expected.right_border = expected.bottom_border = expected.left_border = zero_border;
    expected.text_height = 0.18;
    expected.block_scale = 1.0;
    expected.style_type = 2;
    expected.horizontal_margin = expected.vertical_margin = expected.right_margin = expected.bottom_margin =
        0.0;
    expected.background_color = expected.content_color = EntityColor{};
    expected.content_layout_flags = 0;

    std::vector<CellStyle> styles;
    dxf_default_table_cell_style(styles);
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles[0], expected);
    // Pins what a default `EntityColor` means here: by layer. The comparison above would not
    // notice a change of that default, since both sides could change together. The content of a
    // cell uses by block instead.
    EXPECT_EQ(styles[0].left_border.color, EntityColor::by_layer());
    EXPECT_EQ(styles[0].horizontal_margin, 0.0);
    // The list is no longer empty, so the second call must not append another style.
    dxf_default_table_cell_style(styles);
    EXPECT_EQ(styles, std::vector<CellStyle>{expected});

    // Only the text height is set, and it differs from the default 0.18. The style must come back
    // unchanged, without the other defaults merged into it.
    CellStyle own;
    own.text_height = 2.5;
    std::vector<CellStyle> kept{own};
    dxf_default_table_cell_style(kept);
    EXPECT_EQ(kept, std::vector<CellStyle>{own});
}

// The overload for a cell works on its contents instead of on a list of styles. An empty cell gets
// one content of type None that carries only formatting: height 0.18, scale 1, no rotation, colour
// by block and no handles.
TEST(DxfAssocParts, DefaultContentOfAnEmptyTableCell) {
    TableCell cell;
    dxf_default_table_cell_style(cell);
    ASSERT_EQ(cell.contents.size(), 1u);
    const CellContent& content = cell.contents[0];
    EXPECT_EQ(content.content_type, CellContentType::None);
    EXPECT_EQ(content.value, CellValue{});
    EXPECT_EQ(content.text_height, 0.18);
    EXPECT_EQ(content.block_scale, 1.0);
    EXPECT_EQ(content.rotation, 0.0);
    EXPECT_EQ(content.color, EntityColor::by_block());
    EXPECT_FALSE(content.block_handle || content.field_handle || content.text_style_handle);

    TableCell held;
    // A cell that already holds a content, even one with nothing but a format text, keeps it and
    // gets no second one.
    held.contents.emplace_back().format_text = "%lu2";
    dxf_default_table_cell_style(held);
    ASSERT_EQ(held.contents.size(), 1u);
    EXPECT_EQ(held.contents[0].format_text, "%lu2");
}

}  // namespace
}  // namespace cad
