// Dynamic-block and solid-history objects: the common record, the shared parts (expression,
// element, connection lists, value sets), each payload family, the visibility parameter in both
// maps, the curves of history nodes, and every object followed by a dictionary that must read
// whole.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_names.h"
#include "core/dxf/objects/dynamic_block_reader.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"
#include "tests/support/dxf_read_identity.h"

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;
using Pairs = std::vector<DxfTestPair>;

// Handle 0xB1, owner 0xB0, then the values.
Pairs object(Pairs values) {
    // The two fixed pairs come before any subclass marker, so a case's own values cannot be taken
    // for the handle or the owner. run_block_cases looks the record up under this 0xB1, so a case
    // that writes its own pairs has to end up with the same handle.
    Pairs pairs{{5, "B1"}, {330, "B0"}};
    pairs.insert(pairs.end(), values.begin(), values.end());
    return pairs;
}

// DXF writes handles as hexadecimal text without a prefix, so 0x100 becomes "100". A 64-bit value
// needs at most 16 digits and a terminator, which fits the 24 bytes.
std::string hex_handle(Handle handle) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(handle));
    return text;
}

// A curve kept as read: its bytes, bit count and type code.
EmbeddedEntity raw_curve(std::int32_t type_code, std::uint64_t bits, std::vector<std::uint8_t> bytes) {
    // The struct takes bytes, bits and type code, while the arguments here come as type code, bits
    // and bytes. The bit count is kept as given and need not agree with the number of bytes, which
    // the cases with short data depend on.
    return EmbeddedEntity{UnsupportedEmbeddedEntity{std::move(bytes), bits, type_code}};
}

// Picks the expected payload type out of an object's variant. The result refers into the object,
// so it must not outlive it. On a mismatch the test fails with the index that was found, and the
// caller goes on with a default payload.
template <class T>
const T& payload(const DynamicBlockObject& o) {
    const T* p = std::get_if<T>(&*o.data);
    EXPECT_NE(p, nullptr) << "kind " << o.data->index();
    // One default value per payload type, static so that the returned reference stays valid. It
    // lets the checks after a mismatch fail on their own terms instead of reading through a null
    // pointer.
    static const T none{};
    return p ? *p : none;
}

using Case = test::ObjectCase<DynamicBlockObject>;

// Runs each case through the shared object runner and adds two checks to the case's own: the
// record keeps its object name, and its class name is the marker that belongs to that name. A name
// without a marker is compared with "?".
void run_block_cases(const std::vector<Case>& cases) {
    test::run_object_cases<DynamicBlockObject>(
        cases, 0xB1, [](const DynamicBlockObject& o, const std::string& name, const test::ObjectInSection&) {
            EXPECT_EQ(o.name, name);
            EXPECT_EQ(o.class_name, dxf_dynamic_block_class_marker(name).value_or("?"));
        });
}

// Covers what comes before the payload: handle, owner, reactors and extension dictionary. The
// object type is one whose payload adds nothing to the checks.
TEST(DxfDynamicBlock, CommonRecord) {
    run_block_cases({
        {"BLOCKPROPERTIESTABLE two handles",
         {{5, "B0"}, {5, "B1"}, {330, "C0"}, {330, "C1"}, {100, "AcDbBlockPropertiesTable"}, {330, "C2"}},
         [](const DynamicBlockObject& o) {
             // Repeated codes resolve in opposite ways. Of the two 5 codes the later one, B1, is
             // the handle the record is found under, while of the 330 codes C0, C1 and C2 the
             // first one stays the owner.
             EXPECT_EQ(o.common.owner, Handle{0xC0});
             EXPECT_TRUE(std::holds_alternative<PropertiesTable>(*o.data));
         }},
        {"BLOCKPROPERTIESTABLE reactors then owner",
         {{5, "B1"},
          {102, "{ACAD_REACTORS"},
          {330, "1F"},
          {330, "2A"},
          {102, "}"},
          {330, "C5"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "D5"},
          {102, "}"}},
         [](const DynamicBlockObject& o) {
             // A 330 inside the ACAD_REACTORS group is a reactor and does not count as the owner.
             // That is why the owner is C5, although 1F and 2A come before it. The 360 counts as
             // the extension dictionary because it stands in its own named group.
             EXPECT_EQ(o.common.reactors, (std::vector<Handle>{0x1F, 0x2A}));
             EXPECT_EQ(o.common.owner, Handle{0xC5});
             EXPECT_EQ(o.common.xdictionary, std::optional<Handle>(0xD5));
         }},
        {"BLOCKPROPERTIESTABLE owner in another group",
         {{5, "B1"}, {102, "{BLKREFS"}, {330, "C7"}, {102, "}"}, {360, "D6"}},
         [](const DynamicBlockObject& o) {
             // Only the group name gives a 330 or 360 its special meaning. In a group called
             // BLKREFS the 330 is still the owner, and a 360 outside the ACAD_XDICTIONARY group
             // sets no extension dictionary.
             EXPECT_EQ(o.common.owner, Handle{0xC7});
             EXPECT_FALSE(o.common.xdictionary.has_value());
         }},
    });
}

// The expression part is a node id, a value type and a value whose kind depends on the type. The
// difficulty is that codes 90 and 70 can each mean two things, so the cases differ mainly in how
// often these codes occur.
TEST(DxfDynamicBlock, EvaluationExpression) {
    // Puts the values straight after the expression marker. There is no owner pair here, so every
    // value that a case gives belongs to the expression.
    const auto expr = [](Pairs values) {
        Pairs pairs{{5, "B1"}, {100, "AcDbEvalExpr"}};
        pairs.insert(pairs.end(), values.begin(), values.end());
        return pairs;
    };
    // Returns a copy of the expression part, since the return type is deduced without a reference.
    // The callers can keep it without minding the object's lifetime.
    const auto value_of = [](const DynamicBlockObject& o) { return payload<ProxyNode>(o).expression_part; };
    // Code 70 holds the value type, and that number is itself the group code that carries the
    // value: 40 for a real, 1 for text, 91 for a handle read as hexadecimal. When the value code
    // repeats, the last one stands, so the texts "a" and "b" give "b".
    run_block_cases({
        {"ACDB_DYNAMICBLOCKPROXYNODE int value",
         expr({{90, "7"}, {70, "90"}, {90, "12"}, {98, "33"}, {99, "4"}}),
         [&](const DynamicBlockObject& o) {
             // With value type 90 the same code serves for the node id and for the value. The
             // first 90 is the id 7 and the one after the type is the value 12.
             const EvalExpr e = value_of(o);
             EXPECT_EQ(e.node_id, 7);
             EXPECT_EQ(e.value_type, 90);
             EXPECT_EQ(e.value, EvalValue(std::int32_t{12}));
             EXPECT_EQ(e.major, 33);
             EXPECT_EQ(e.minor, 4);
         }},
        {"ACDB_DYNAMICBLOCKPROXYNODE one 90", expr({{70, "90"}, {90, "7"}}),
         [&](const DynamicBlockObject& o) {
             // A single 90 serves as both id and value, so both are 7, even though it comes after
             // the type. Type 70 behaves differently: a lone 70 is the type, and the value is then
             // a short 0 instead of 70.
             EXPECT_EQ(value_of(o).node_id, 7);
             EXPECT_EQ(value_of(o).value, EvalValue(std::int32_t{7}));
         }},
        {"ACDB_DYNAMICBLOCKPROXYNODE short", expr({{70, "70"}, {70, "5"}}),
         [&](const DynamicBlockObject& o) { EXPECT_EQ(value_of(o).value, EvalValue(std::int16_t{5})); }},
        {"ACDB_DYNAMICBLOCKPROXYNODE one short", expr({{70, "70"}}),
         [&](const DynamicBlockObject& o) { EXPECT_EQ(value_of(o).value, EvalValue(std::int16_t{0})); }},
        {"ACDB_DYNAMICBLOCKPROXYNODE no type", expr({{90, "3"}}),
         [&](const DynamicBlockObject& o) {
             // Without a 70 the type stays 0, and type 0 carries no value. The value is then the
             // empty alternative, which differs from an integer 0.
             EXPECT_EQ(value_of(o).value_type, 0);
             EXPECT_EQ(value_of(o).value, EvalValue());
         }},
        {"ACDB_DYNAMICBLOCKPROXYNODE negative type", expr({{70, "-1"}}),
         [&](const DynamicBlockObject& o) {
             // The type is kept as a signed number. A negative one selects no value but is still
             // reported as it was read.
             EXPECT_EQ(value_of(o).value_type, -1);
             EXPECT_EQ(value_of(o).value, EvalValue());
         }},
        {"ACDB_DYNAMICBLOCKPROXYNODE point", expr({{70, "10"}, {10, "1.5"}, {20, "2.5"}, {30, "9"}}),
         [&](const DynamicBlockObject& o) {
             // Type 10 collects the codes 10 and 20 into a two-dimensional point. The 30 with its
             // 9 has no place in it and leaves no trace.
             EXPECT_EQ(value_of(o).value, EvalValue(Point2{1.5, 2.5}));
         }},
        {"ACDB_DYNAMICBLOCKPROXYNODE real", expr({{70, "40"}, {40, "2.25"}}),
         [&](const DynamicBlockObject& o) { EXPECT_EQ(value_of(o).value, EvalValue(2.25)); }},
        {"ACDB_DYNAMICBLOCKPROXYNODE text", expr({{70, "1"}, {1, "a"}, {1, "b"}}),
         [&](const DynamicBlockObject& o) { EXPECT_EQ(value_of(o).value, EvalValue(std::string("b"))); }},
        {"ACDB_DYNAMICBLOCKPROXYNODE handle", expr({{70, "91"}, {91, "2F"}}),
         [&](const DynamicBlockObject& o) { EXPECT_EQ(value_of(o).value, EvalValue(Handle{0x2F})); }, true},
        {"ACDB_DYNAMICBLOCKPROXYNODE bad type", expr({{70, "abc"}}),
         [&](const DynamicBlockObject& o) { EXPECT_EQ(value_of(o).value_type, 0); }, true},
        {"ACDB_DYNAMICBLOCKPROXYNODE blank-led numbers", expr({{70, " 90"}, {90, " 7"}}),
         [&](const DynamicBlockObject& o) {
             // Leading blanks are skipped before a number is read. If " 90" failed to parse, the
             // type would fall back to 0, as it does for "abc", and the value would be lost with
             // it.
             EXPECT_EQ(value_of(o).value_type, 90);
             EXPECT_EQ(value_of(o).node_id, 7);
         },
         true},
    });
}

// Parameters are layered: element, parameter, one-point or two-point part, then the part of the
// type itself. Each layer has its own subclass marker, and the same group code can mean something
// else under another marker, so the order of pairs in these cases matters.
TEST(DxfDynamicBlock, ParametersAndConnections) {
    run_block_cases({
        {"BLOCKPOINTPARAMETER paired lists",
         object({{100, "AcDbBlockElement"},
                 {300, "Position1"},
                 {1071, "25"},
                 {100, "AcDbBlockParameter"},
                 {280, "1"},
                 {281, "0"},
                 {100, "AcDbBlock1PtParameter"},
                 {1010, "1"},
                 {1020, "2"},
                 {1030, "3"},
                 {91, "1"},
                 {91, "2"},
                 {301, "A"},
                 {93, "9"},
                 {100, "AcDbBlockPointParameter"},
                 {303, "Pos"},
                 {304, "Desc"},
                 {1011, "4"},
                 {1021, "5"}}),
         [](const DynamicBlockObject& o) {
             const auto& p = payload<PointParameter>(o);
             EXPECT_EQ(p.parameter.element.name, "Position1");
             // Code 1071 holds the element version, a plain integer. It lies in the extended-data
             // range of codes but is read here as an ordinary value of the element subclass.
             EXPECT_EQ(p.parameter.element.element_version, 25);
             EXPECT_TRUE(p.parameter.show_properties);
             EXPECT_FALSE(p.parameter.chain_actions);
             EXPECT_EQ(p.parameter.location, (Point3{1, 2, 3}));
             // The codes 91 and the names 301 arrive as two lists and are joined by position. Two
             // codes and one name give {"A", 1} and {"", 2}: the longer list sets the length and
             // the missing name stays empty.
             EXPECT_EQ(p.parameter.connections_1, (std::vector<BlockConnection>{{"A", 1}, {"", 2}}));
             EXPECT_EQ(p.parameter.value_93, 9);
             EXPECT_EQ(p.position_name, "Pos");
             // The point has a 1011 and a 1021 but no 1031, so its third coordinate stays 0. The
             // 1010 group of the one-point part is a separate point and is not touched.
             EXPECT_EQ(p.point_1011, (Point3{4, 5, 0}));
         }},
        {"BLOCKLINEARPARAMETER states and value set",
         object({{100, "AcDbBlock2PtParameter"},
                 {91, "1"},
                 {91, "x"},
                 {91, "3"},
                 {91, "4"},
                 {91, "5"},
                 {1011, "7"},
                 {177, "65537"},
                 {100, "AcDbBlockLinearParameter"},
                 {305, "Distance"},
                 {140, "2.5"},
                 {96, "3"},
                 {141, "1"},
                 {142, "9"},
                 {143, "0.5"},
                 {144, "1.5"},
                 {144, "abc"},
                 {144, "2"},
                 {307, "L"}}),
         [](const DynamicBlockObject& o) {
             const auto& p = payload<LinearParameter>(o);
             // There are exactly four states, taken in order of arrival. The unreadable "x"
             // becomes 0 but keeps its slot, so 3 and 4 stay in the third and fourth place, and
             // the fifth value, 5, is dropped.
             EXPECT_EQ(p.parameter.property_states, (std::array<std::int32_t, 4>{1, 0, 3, 4}));
             EXPECT_EQ(p.parameter.end_point, (Point3{7, 0, 0}));
             // The value of code 177 is cut to its low 16 bits: 65537 is 65536 + 1, which leaves
             // 1.
             EXPECT_EQ(p.parameter.base_location, 1);
             EXPECT_EQ(p.distance_name, "Distance");
             EXPECT_EQ(p.distance, 2.5);
             EXPECT_EQ(p.value_set.flags, 3);
             EXPECT_EQ(p.value_set.maximum, 9.0);
             // An unreadable entry is left out of this list instead of becoming 0. From 1.5, "abc"
             // and 2 there remain two values, unlike the property states above, where position has
             // a meaning.
             EXPECT_EQ(p.value_set.values, (std::vector<double>{1.5, 2}));
             EXPECT_EQ(p.value_set.label, "L");
         },
         true},
        {"BLOCKPOLARPARAMETER one name", object({{100, "AcDbBlockPolarParameter"}, {305, "D"}}),
         [](const DynamicBlockObject& o) {
             // A lone 305 goes to the distance. The angle name stays empty and does not repeat the
             // distance name.
             EXPECT_EQ(payload<PolarParameter>(o).distance_name, "D");
             EXPECT_EQ(payload<PolarParameter>(o).angle_name, "");
         }},
        {"BLOCKUSERPARAMETER real",
         object({{100, "AcDbBlockUserParameter"}, {70, "40"}, {40, "2.5"}, {330, "3A"}, {301, "U"}}),
         [](const DynamicBlockObject& o) {
             // The type in code 70 selects the value here as it does in an expression, so 40 gives
             // the real 2.5. The point type that an expression accepts gives a user parameter no
             // value, as the next case shows.
             EXPECT_EQ(payload<UserParameter>(o).user_value, EvalValue(2.5));
             // This 330 comes after the subclass marker and so names the variable. The 330 that
             // object() writes first is the owner, and the two must not be mixed up.
             EXPECT_EQ(payload<UserParameter>(o).variable, Handle{0x3A});
         }},
        {"BLOCKUSERPARAMETER point type has no value",
         object({{100, "AcDbBlockUserParameter"}, {70, "10"}, {10, "1"}}),
         [](const DynamicBlockObject& o) { EXPECT_EQ(payload<UserParameter>(o).user_value, EvalValue()); }},
        {"BLOCKALIGNEDCONSTRAINTPARAMETER reads the linear subclass",
         object({{100, "AcDbBlockConstraintParameter"},
                 {330, "4B"},
                 {100, "AcDbBlockLinearConstraintParameter"},
                 {305, "d1"},
                 {140, "3"},
                 {100, "AcDbBlockAlignedConstraintParameter"},
                 {305, "other"}}),
         [](const DynamicBlockObject& o) {
             // An aligned constraint takes its name and value from the linear constraint's
             // subclass. The 305 under its own marker, "other", comes later and must not replace
             // "d1".
             const auto& p = payload<AlignedConstraintParameter>(o).parameter;
             EXPECT_EQ(p.constraint.dependency, Handle{0x4B});
             EXPECT_EQ(p.expression_name, "d1");
             EXPECT_EQ(p.value, 3.0);
         }},
        {"BLOCKALIGNEDCONSTRAINTPARAMETER name in its own subclass",
         object({{100, "AcDbBlockAlignedConstraintParameter"}, {305, "other"}}),
         [](const DynamicBlockObject& o) {
             // The counterpart of the case above: with the linear subclass absent, the name under
             // the aligned marker is still not used and the field stays empty.
             EXPECT_EQ(payload<AlignedConstraintParameter>(o).parameter.expression_name, "");
         }},
    });
}

// Actions hold lists whose lengths come from counts in the file. Many cases give counts that do
// not fit the data, to pin down that the result is bounded by the values really present.
TEST(DxfDynamicBlock, Actions) {
    run_block_cases({
        {"BLOCKMOVEACTION connections and selection",
         object({{100, "AcDbBlockAction"},
                 {1010, "1"},
                 {330, "A1"},
                 {330, "zz"},
                 {91, "1"},
                 {91, "bad"},
                 {91, "3"},
                 {100, "AcDbBlockMoveAction"},
                 {92, "4"},
                 {301, "X"},
                 {93, "5"},
                 {302, "Y"},
                 {140, "0.5"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<MoveAction>(o);
             // A handle that cannot be read is kept as 0, so the selection has as many entries as
             // the file has 330 codes.
             EXPECT_EQ(a.action.selection, (std::vector<Handle>{0xA1, 0}));
             // Element ids follow the other rule: the unreadable "bad" is skipped, and 1 and 3
             // move together.
             EXPECT_EQ(a.action.element_ids, (std::vector<std::int32_t>{1, 3}));
             // The connections of a move action use consecutive codes: number i takes its code
             // from 92 + i and its name from 301 + i. So 92 and 301 make the first, 93 and 302 the
             // second.
             EXPECT_EQ(a.connections[0], (BlockConnection{"X", 4}));
             EXPECT_EQ(a.connections[1], (BlockConnection{"Y", 5}));
             EXPECT_EQ(a.value_140, 0.5);
         },
         true},
        {"BLOCKMOVEACTION consecutive list with a gap",
         object({{100, "AcDbBlockMoveAction"}, {93, "4"}, {302, "Y"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<MoveAction>(o);
             // The slot is fixed by the group code and not by the order of arrival. With 92 and
             // 301 absent the first connection stays empty, and the pair 93 and 302 still lands in
             // the second.
             EXPECT_EQ(a.connections[0], (BlockConnection{"", 0}));
             EXPECT_EQ(a.connections[1], (BlockConnection{"Y", 4}));
         }},
        {"BLOCKSCALEACTION three own connections",
         object({{100, "AcDbBlockActionWithBasePt"},
                 {1011, "2"},
                 {92, "1"},
                 {301, "p"},
                 {280, "1"},
                 {100, "AcDbBlockScaleAction"},
                 {94, "7"},
                 {303, "a"},
                 {95, "8"},
                 {304, "b"},
                 {96, "9"},
                 {305, "c"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<ScaleAction>(o);
             // The base point belongs to the layer between the action and the scale action, under
             // its own marker. With just a 1011 present, the other two coordinates are 0.
             EXPECT_EQ(a.action.base_point, (Point3{2, 0, 0}));
             EXPECT_EQ(a.action.connections[0], (BlockConnection{"p", 1}));
             EXPECT_TRUE(a.action.dependent);
             // The scale action's own connections start at code 94 and name 303, so index 2 is
             // made of 96 and 305. They are separate from the base-point layer's connections,
             // which start at 92 and 301.
             EXPECT_EQ(a.own_connections[2], (BlockConnection{"c", 9}));
         }},
        {"BLOCKROTATEACTION one own connection",
         object({{100, "AcDbBlockRotationAction"}, {94, "7"}, {303, "a"}, {95, "8"}}),
         [](const DynamicBlockObject& o) {
             // A rotate action has one own connection, built from 94 and 303. The 95 that follows
             // would be the second one in a scale action and is ignored here.
             EXPECT_EQ(payload<RotateAction>(o).own_connection, (BlockConnection{"a", 7}));
         }},
        {"BLOCKLOOKUPACTION two by three",
         object({{100, "AcDbBlockLookupAction"},
                 {92, "2"},
                 {93, "3"},
                 {94, "1"},
                 {94, "2"},
                 {94, "3"},
                 {94, "4"},
                 {94, "5"},
                 {94, "6"},
                 {94, "7"},
                 {303, "n"},
                 {302, "a"},
                 {302, "b"},
                 {302, "c"},
                 {302, "d"},
                 {302, "e"},
                 {302, "f"},
                 {302, "g"},
                 {282, "1"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<LookupAction>(o);
             // Code 92 gives the rows and 93 the columns, so 2 by 3 makes 6 entries. The seventh
             // 94 and the seventh 302 go beyond the table and are dropped. The size is asserted
             // because the lines below index up to entry 5.
             ASSERT_EQ(a.entries.size(), 6u);
             // Entry number i takes the i-th value of each repeated code. There is one 303 and one
             // 282, so the first entry gets the name and the flag while later entries have just
             // their code.
             EXPECT_EQ(a.entries[0].connection_1, (BlockConnection{"n", 1}));
             EXPECT_TRUE(a.entries[0].flag_282);
             EXPECT_EQ(a.entries[5].connection_1.code, 6);
             EXPECT_EQ(a.cells.size(), 6u);
         }},
        {"BLOCKLOOKUPACTION negative rows",
         object({{100, "AcDbBlockLookupAction"}, {92, "-2"}, {93, "3"}, {94, "1"}, {302, "a"}}),
         [](const DynamicBlockObject& o) {
             // A negative dimension gives an empty table even though a 94 and a 302 are present.
             // The row count itself is kept as read, so -2 is still visible to the caller.
             EXPECT_TRUE(payload<LookupAction>(o).entries.empty());
             EXPECT_TRUE(payload<LookupAction>(o).cells.empty());
             EXPECT_EQ(payload<LookupAction>(o).rows, -2);
         }},
        {"BLOCKLOOKUPACTION huge table over three values",
         object({{100, "AcDbBlockLookupAction"},
                 {92, "100000"},
                 {93, "100000"},
                 {94, "1"},
                 {94, "2"},
                 {94, "3"}}),
         [](const DynamicBlockObject& o) {
             // The declared table has 100000 times 100000 entries, ten billion, which is more than
             // 32 bits can hold. The number of entries is limited by the three 94 values present,
             // so a count in the file does not decide how much memory is used.
             EXPECT_EQ(payload<LookupAction>(o).entries.size(), 3u);
             EXPECT_EQ(payload<LookupAction>(o).columns, 100000);
         }},
        // Files pad numbers with blanks.
        {"BLOCKLOOKUPACTION padded numbers",
         object({{100, "AcDbBlockLookupAction"},
                 {92, "     1"},
                 {93, "     2"},
                 {94, "        5"},
                 {303, "n"},
                 {282, "256"},
                 {281, "     1"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<LookupAction>(o);
             EXPECT_EQ(a.columns, 2);
             // The table is 1 by 2, but a single 94 is present, so there is one entry. If the
             // padded dimensions failed to parse, the table would be empty and this check would
             // stop the test before the indexing below.
             ASSERT_EQ(a.entries.size(), 1u);
             EXPECT_EQ(a.entries[0].connection_1, (BlockConnection{"n", 5}));
             EXPECT_TRUE(a.entries[0].flag_282);
             EXPECT_TRUE(a.entries[0].flag_281);
         },
         true},
        // An entry's flag is its whole 32-bit value other than 0, not its low 8 bits.
        {"BLOCKLOOKUPACTION entry flags",
         object({{100, "AcDbBlockLookupAction"},
                 {92, "3"},
                 {93, "1"},
                 {282, "256"},
                 {282, "0"},
                 {282, "x"},
                 {281, "-1"},
                 {281, "512"},
                 {281, "0"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<LookupAction>(o);
             // No 94 is present in this case. The three entries come from the flag lists alone,
             // within the 3 by 1 table.
             ASSERT_EQ(a.entries.size(), 3u);
             // The expected flags follow the 282 values in order: 256 is set, 0 is not, and the
             // unreadable "x" counts as not set.
             const bool flags_282[] = {true, false, false};
             // For the 281 values -1, 512 and 0. A negative number counts as set, and so does 512,
             // whose low 8 bits are all 0.
             const bool flags_281[] = {true, true, false};
             for (std::size_t i = 0; i < 3; ++i) {
                 EXPECT_EQ(a.entries[i].flag_282, flags_282[i]) << i;
                 EXPECT_EQ(a.entries[i].flag_281, flags_281[i]) << i;
             }
         }},
        {"BLOCKSTRETCHACTION padded numbers",
         object({{100, "AcDbBlockStretchAction"},
                 {1011, " 1.5"},
                 {1021, "2 "},
                 {331, "A1"},
                 {74, "     2"},
                 {94, "        7"},
                 {94, "        8"},
                 {95, "     6"},
                 {76, "     0"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<StretchAction>(o);
             // Blanks are accepted on both sides of a real number: " 1.5" has one in front and "2
             // " has one behind.
             EXPECT_EQ(a.frame, (std::vector<Point2>{{1.5, 2}}));
             ASSERT_EQ(a.entities.size(), 1u);
             EXPECT_EQ(a.entities[0], (StretchEntity{0xA1, {7, 8}}));
             ASSERT_EQ(a.groups.size(), 1u);
             // The 95 holds the group's value and the 76 the number of its nodes. A padded "
             // 0" must give an empty list.
             EXPECT_EQ(a.groups[0], (StretchGroup{6, {}}));
         },
         true},
        {"BLOCKSTRETCHACTION frame, entities and groups",
         object({{100, "AcDbBlockStretchAction"},
                 {1011, "1"},
                 {1011, "2"},
                 {1011, "3"},
                 {1021, "4"},
                 {1021, "5"},
                 {331, "A1"},
                 {331, "A2"},
                 {74, "2"},
                 {74, "1"},
                 {94, "7"},
                 {94, "8"},
                 {94, "9"},
                 {95, "6"},
                 {76, "0"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<StretchAction>(o);
             // The frame's 1011 and 1021 values are two lists joined by position. Three x values
             // and two y values make two points, and the x without a partner, 3, is dropped.
             EXPECT_EQ(a.frame, (std::vector<Point2>{{1, 4}, {2, 5}}));
             ASSERT_EQ(a.entities.size(), 2u);
             // The 74 codes say how many of the 94 indexes each entity takes, in order. Counts of
             // 2 and 1 split 7, 8, 9 into {7, 8} for A1 and {9} for A2, so a wrong count for one
             // entity would shift those after it.
             EXPECT_EQ(a.entities[0], (StretchEntity{0xA1, {7, 8}}));
             EXPECT_EQ(a.entities[1], (StretchEntity{0xA2, {9}}));
             ASSERT_EQ(a.groups.size(), 1u);
             EXPECT_EQ(a.groups[0].value_95, 6);
         }},
        {"BLOCKSTRETCHACTION counts past the indexes",
         object({{100, "AcDbBlockStretchAction"},
                 {331, "A1"},
                 {331, "A2"},
                 {74, "2"},
                 {74, "2"},
                 {94, "7"},
                 {94, "8"},
                 {94, "9"},
                 {95, "1"},
                 {76, "1"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<StretchAction>(o);
             // The first entity takes 7 and 8, which leaves one index for a count of 2. The entity
             // then gets nothing at all, and the remaining 9 is not handed out as a partial list.
             EXPECT_EQ(a.entities[1].nodes, std::vector<std::int32_t>{});
             // The group declares one node as well, and its list also stays empty.
             EXPECT_EQ(a.groups[0].nodes, std::vector<std::int32_t>{});
         }},
        {"BLOCKSTRETCHACTION count at the largest value",
         object({{100, "AcDbBlockStretchAction"},
                 {331, "A1"},
                 {331, "A2"},
                 {74, "18446744073709551615"},
                 {74, "1"},
                 {94, "7"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<StretchAction>(o);
             // The count is the largest 64-bit value, so the first entity takes nothing, and no
             // index is left for the second, whose count of 1 would fit by itself. Adding the two
             // counts wraps round to 0 in 64 bits, so a bounds check on the plain sum would let
             // the second entity through.
             EXPECT_TRUE(a.entities[0].nodes.empty());
             EXPECT_TRUE(a.entities[1].nodes.empty());
         },
         true},
        {"BLOCKPOLARSTRETCHACTION lists",
         object({{100, "AcDbBlockPolarStretchAction"},
                 {10, "1"},
                 {20, "2"},
                 {331, "C1"},
                 {74, "3"},
                 {74, "70000"},
                 {76, "5"}}),
         [](const DynamicBlockObject& o) {
             const auto& a = payload<PolarStretchAction>(o);
             // The polar stretch frame is read from codes 10 and 20, where the plain stretch
             // action uses 1011 and 1021.
             EXPECT_EQ(a.frame, (std::vector<Point2>{{1, 2}}));
             EXPECT_EQ(a.rotate_entities, (std::vector<Handle>{0xC1}));
             // 70000 does not fit a 16-bit integer and is left out. Cutting it to 16 bits would
             // have given 4464, which is not accepted here.
             EXPECT_EQ(a.values_74, (std::vector<std::int16_t>{3}));
             // Under this marker 76 is a value of its own in a list. In the plain stretch action
             // the same code is the node count of a group.
             EXPECT_EQ(a.values_76, (std::vector<std::int32_t>{5}));
         },
         true},
    });
}

// Grips, the evaluation graph and the small bookkeeping objects. Several of them repeat one group
// code under different markers or in different places, so the checks are mostly about which
// occurrence goes where.
TEST(DxfDynamicBlock, GripsGraphAndBookkeeping) {
    run_block_cases({
        {"BLOCKFLIPGRIP orientation from 140, 150, 160",
         object({{100, "AcDbBlockGrip"},
                 {91, "4"},
                 {1010, "1"},
                 {280, "1"},
                 {100, "AcDbBlockFlipGrip"},
                 {93, "2"},
                 {140, "1"},
                 {141, "2"},
                 {142, "3"},
                 {150, "5"}}),
         [](const DynamicBlockObject& o) {
             const auto& g = payload<FlipGrip>(o);
             EXPECT_EQ(g.grip.value_91, 4);
             EXPECT_TRUE(g.grip.flag_280);
             // Under the flip grip's marker 93 is the flip state. Under the common grip marker the
             // same code is a field of the grip itself, as the BLOCKXYGRIP case shows.
             EXPECT_EQ(g.flip_state, 2);
             // The vector steps by ten through 140, 150 and 160. The 141 and 142 are there to show
             // that neighbouring codes are not used, and the missing 160 leaves the last
             // coordinate at 0.
             EXPECT_EQ(g.orientation, (Point3{1, 5, 0}));
         },
         true},
        {"BLOCKXYGRIP grip only", object({{100, "AcDbBlockGrip"}, {93, "6"}}),
         [](const DynamicBlockObject& o) { EXPECT_EQ(payload<XYGrip>(o).grip.value_93, 6); }},
        {"BLOCKGRIPLOCATIONCOMPONENT", object({{100, "AcDbBlockGripExpr"}, {91, "3"}, {300, "UpdatedX"}}),
         [](const DynamicBlockObject& o) {
             EXPECT_EQ(payload<GripLocationComponent>(o).grip_kind, 3);
             EXPECT_EQ(payload<GripLocationComponent>(o).expression, "UpdatedX");
         }},
        {"ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION",
         object({{100, "AcDbDynamicBlockPurgePreventer"}, {70, "1"}, {340, "1F"}}),
         [](const DynamicBlockObject& o) {
             // Two object names share this payload type. For this name the values come from the
             // purge-preventer subclass.
             EXPECT_EQ(payload<RepresentationData>(o), (RepresentationData{1, 0x1F}));
         }},
        {"ACDB_BLOCKREPRESENTATION_DATA reads its own subclass",
         object({{100, "AcDbDynamicBlockPurgePreventer"},
                 {70, "1"},
                 {100, "AcDbBlockRepresentationData"},
                 {70, "2"},
                 {340, "2F"}}),
         [](const DynamicBlockObject& o) {
             // The object name decides which subclass is read. The purge-preventer part comes
             // first with a 70 of 1, and it must not get in the way of the 70 of 2 under the
             // representation marker.
             EXPECT_EQ(payload<RepresentationData>(o), (RepresentationData{2, 0x2F}));
         }},
        {"BLOCKPARAMDEPENDENCYBODY three subclasses",
         object({{100, "AcDbAssocDependencyBody"},
                 {90, "1"},
                 {100, "AcDbImpAssocDimDependencyBodyBase"},
                 {90, "2"},
                 {1, "d1"},
                 {100, "AcDbBlockParameterDependencyBody"},
                 {90, "3"}}),
         [](const DynamicBlockObject& o) {
             // Each of the three subclasses has its own 90. The markers keep them apart, which
             // gives 1, 2 and 3 in three different fields.
             EXPECT_EQ(payload<ParameterDependencyBody>(o), (ParameterDependencyBody{1, 2, "d1", 3}));
         }},
        {"ACAD_EVALUATION_GRAPH nodes and edges",
         object({{100, "AcDbEvalGraph"},
                 {96, "5"},
                 {97, "6"},
                 {91, "0"},
                 {93, "32"},
                 {95, "1"},
                 {360, "2E2"},
                 {92, "-1"},
                 {92, "-1"},
                 {92, "-1"},
                 {92, "-1"},
                 {92, "1"},
                 {93, "0"},
                 {94, "1"},
                 {91, "0"},
                 {91, "1"},
                 {92, "-1"},
                 {92, "-1"},
                 {92, "-1"},
                 {92, "-1"},
                 {92, "-1"},
                 {91, "3"},
                 {93, "0"},
                 {95, "0"},
                 {360, "1"},
                 {92, "0"},
                 {92, "0"},
                 {92, "0"}}),
         [](const DynamicBlockObject& o) {
             const auto& g = payload<EvalGraph>(o);
             // A node is made of 91, 93, 95, 360 and four 92 codes. The second node, which starts
             // with the 91 of 3, ends after three 92 codes and is dropped as incomplete.
             ASSERT_EQ(g.nodes.size(), 1u);
             EXPECT_EQ(g.nodes[0], (EvalGraphNode{0, 32, 1, 0x2E2, {-1, -1, -1, -1}}));
             ASSERT_EQ(g.edges.size(), 1u);
             // The fifth 92 in a row can no longer belong to the node and starts an edge: 92, 93,
             // 94, two 91 codes and five more 92 codes. The reader must follow the position within
             // the edge, since a 91 there would otherwise look like the start of a node.
             EXPECT_EQ(g.edges[0], (EvalGraphEdge{1, 0, 1, 0, 1, {-1, -1, -1, -1, -1}}));
             EXPECT_EQ(g.value_96, 5);
             EXPECT_EQ(g.value_97, 6);
         }},
    });
}

// Solid-history nodes share a common part with transform, colour and material. Some also embed
// curves as raw bit streams: the group codes give type and bit count, and the 310 chunks give the
// bytes that have to be shared out among the curves.
TEST(DxfDynamicBlock, SolidHistory) {
    // 64 bits of profile and 32 of path in one chunk of 16 bytes.
    const std::string chunk = "0102030405060708090A0B0C0D0E0F10";
    // In the two BREP cases at the end every piece of text, whether from code 1 or 3, closes with
    // a line break. The encoded ">" has code 62, and 159 - 62 = 97 is "a". The plain text stops at
    // the End-of-ASM-data line, so neither that line nor the "d" after it is kept.
    run_block_cases({
        {"ACSH_BOX_CLASS node part",
         object({{100, "AcDbEvalExpr"},
                 {90, "4"},
                 {100, "AcDbShHistoryNode"},
                 {90, "25"},
                 {91, "1"},
                 {40, "1"},
                 {40, "2"},
                 {40, "3"},
                 {40, "4"},
                 {40, "5"},
                 {40, "6"},
                 {40, "7"},
                 {40, "8"},
                 {40, "9"},
                 {40, "10"},
                 {40, "11"},
                 {40, "12"},
                 {420, "255"},
                 {62, "3"},
                 {347, "269"},
                 {100, "AcDbShBox"},
                 {90, "2"},
                 {40, "10"},
                 {41, "20"},
                 {42, "30"}}),
         [](const DynamicBlockObject& o) {
             const auto& b = payload<ShBox>(o);
             // Twelve repeated 40 codes fill the first twelve slots in order. The last four stay
             // 0; they are not completed to the last row of an identity matrix.
             EXPECT_EQ(b.history.transform,
                       (std::array<double, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0}));
             // A true colour in code 420 takes precedence over the index in 62, even though the 62
             // comes later. The value 255 is 0x0000FF, which has blue in its lowest byte.
             EXPECT_EQ(b.history.color, EntityColor::rgb(0, 0, 255));
             EXPECT_EQ(b.history.value_90, 25);
             EXPECT_EQ(b.history.material, Handle{0x269});
             // Code 90 occurs in three layers of this object: 4 is the expression's node id, 25
             // belongs to the history node and 2 to the box. Each is read under its own marker.
             EXPECT_EQ(b.history.expression_part.node_id, 4);
             EXPECT_EQ(b.value_90, 2);
             EXPECT_EQ(b.height, 30.0);
         }},
        {"ACSH_SPHERE_CLASS colour index",
         object({{100, "AcDbShHistoryNode"}, {62, "-300"}, {100, "AcDbShSphere"}, {40, "2"}}),
         [](const DynamicBlockObject& o) {
             // A negative colour index counts by its magnitude, which is then limited to the
             // largest index: -300 becomes 300 and then 255. Keeping the low 8 bits would give a
             // different colour.
             EXPECT_EQ(payload<ShSphere>(o).history.color, EntityColor::index(255));
             EXPECT_EQ(payload<ShSphere>(o).radius, 2.0);
         }},
        {"ACSH_TORUS_CLASS no colour is ByBlock", object({{100, "AcDbShTorus"}, {40, "1"}}),
         [](const DynamicBlockObject& o) {
             // With neither 62 nor 420 present, and here without any history-node part, the colour
             // is ByBlock.
             EXPECT_EQ(payload<ShTorus>(o).history.color, EntityColor::by_block());
         }},
        {"ACSH_TORUS_CLASS transform by slot codes",
         object({{100, "AcDbShHistoryNode"},
                 {40, "1"},
                 {41, "2"},
                 {50, "57.29577951308232"},
                 {55, "90"},
                 {100, "AcDbShTorus"}}),
         [](const DynamicBlockObject& o) {
             // The other way to write a transform: each slot has its own code, 40 to 49 for slots
             // 0 to 9 and 50 to 55 for slots 10 to 15. Missing codes, such as 42 for slot 2, leave
             // 0.
             const auto& t = payload<ShTorus>(o).history.transform;
             EXPECT_EQ(t[0], 1.0);
             EXPECT_EQ(t[1], 2.0);
             EXPECT_EQ(t[2], 0.0);
             // Codes 50 and up are angles in DXF, given in degrees and stored in radians.
             // 57.29577951308232 degrees is one radian, and the 90 in slot 15 becomes half of pi,
             // which is acos(0). The conversion rounds, hence the small tolerance.
             EXPECT_NEAR(t[10], 1.0, 1e-15);
             EXPECT_NEAR(t[15], std::acos(0.0), 1e-15);
         }},
        {"ACSH_HISTORY_CLASS",
         object({{100, "AcDbShHistory"}, {90, "33"}, {91, "29"}, {360, "2E3"}, {92, "1"}, {280, "1"}}),
         [](const DynamicBlockObject& o) {
             const auto& h = payload<ShHistory>(o);
             EXPECT_EQ(h.value_90, 33);
             // The 360 is read as hexadecimal text and names the history object; the numbers in
             // 90, 91 and 92 are decimal.
             EXPECT_EQ(h.history_handle, Handle{0x2E3});
             EXPECT_TRUE(h.flag_280);
         }},
        {"ACSH_BOOLEAN_CLASS operation", object({{100, "AcDbShBoolean"}, {280, "2"}, {92, "5"}, {93, "6"}}),
         [](const DynamicBlockObject& o) {
             // The operation is in 280, and the two operands follow in 92 and 93, so the second
             // operand is the 6.
             EXPECT_EQ(payload<ShBoolean>(o).operation, 2);
             EXPECT_EQ(payload<ShBoolean>(o).operand_2, 6);
         }},
        {"ACSH_FILLET_CLASS lists",
         object({{100, "AcDbShFillet"}, {94, "1"}, {94, "2"}, {41, "0.5"}, {42, "1"}, {42, "2"}}),
         [](const DynamicBlockObject& o) {
             // Both codes are read as lists of free length with no count ahead of them, so
             // repeated codes add entries and do not replace the earlier ones.
             EXPECT_EQ(payload<ShFillet>(o).values_94, (std::vector<std::int32_t>{1, 2}));
             EXPECT_EQ(payload<ShFillet>(o).values_42, (std::vector<double>{1, 2}));
         }},
        {"ACSH_SWEEP_CLASS split by bit counts",
         object({{100, "AcDbShSweepBase"},
                 {90, "1"},
                 {90, "64"},
                 {90, "32"},
                 {92, "77"},
                 {93, "19"},
                 {310, chunk},
                 {70, "300"},
                 {71, "-5"},
                 {46, "1"},
                 {47, "2"}}),
         [](const DynamicBlockObject& o) {
             const auto& s = payload<ShSweep>(o).base;
             // The profile is optional and is dereferenced in the next line, so its absence has to
             // end the test here.
             ASSERT_TRUE(s.profile.has_value());
             // The second 90 is the profile's bit count and the third the path's; 92 and 93 are
             // their type codes. 64 bits take the first 8 bytes of the single chunk.
             EXPECT_EQ(*s.profile, raw_curve(77, 64, {1, 2, 3, 4, 5, 6, 7, 8}));
             ASSERT_TRUE(s.path.has_value());
             // The path goes on where the profile ended: 32 bits are the 4 bytes 9 to 12. The last
             // 4 bytes of the chunk belong to no curve and are left over.
             EXPECT_EQ(*s.path, raw_curve(19, 32, {9, 10, 11, 12}));
             // The plain value_90 field ends up with the last of the three 90 codes, here the
             // path's bit count, and not with the first one.
             EXPECT_EQ(s.value_90, 32);
             // Out-of-range options are limited to 0 to 255 and not wrapped: 300 becomes 255, and
             // the -5 in code 71 becomes 0.
             EXPECT_EQ(s.align_option, 255);
             EXPECT_EQ(s.option_71, 0);
             // Repeated 46 codes fill the sweep transform and repeated 47 codes the path
             // transform, each from slot 0.
             EXPECT_EQ(s.sweep_transform[0], 1.0);
             EXPECT_EQ(s.path_transform[0], 2.0);
         }},
        {"ACSH_SWEEP_CLASS one run per curve",
         object({{100, "AcDbShSweepBase"},
                 {90, "1"},
                 {90, "12"},
                 {90, "8"},
                 {92, "77"},
                 {93, "77"},
                 {310, "AABB"},
                 {91, "0"},
                 {310, "CC"}}),
         [](const DynamicBlockObject& o) {
             const auto& s = payload<ShSweep>(o).base;
             // The 91 between the two 310 codes splits the data into two runs, and with as many
             // runs as curves each curve takes its own. 12 bits round up to 2 bytes, so the
             // profile uses its run completely and the path starts with CC.
             EXPECT_EQ(s.profile, raw_curve(77, 12, {0xAA, 0xBB}));
             EXPECT_EQ(s.path, raw_curve(77, 8, {0xCC}));
         }},
        {"ACSH_SWEEP_CLASS data shorter than the counts",
         object({{100, "AcDbShSweepBase"},
                 {90, "1"},
                 {90, "64"},
                 {90, "18446744073709551615"},
                 {92, "77"},
                 {93, "77"},
                 {310, "0102"}}),
         [](const DynamicBlockObject& o) {
             const auto& s = payload<ShSweep>(o).base;
             // The profile declares 8 bytes and gets the 2 that exist, while its bit count stays
             // 64 as read. The path finds nothing left and keeps its declared count, the largest
             // 64-bit number, with no bytes. Rounding such a count up to bytes by adding 7 first
             // would wrap round.
             EXPECT_EQ(s.profile, raw_curve(77, 64, {1, 2}));
             EXPECT_EQ(s.path, raw_curve(77, 18446744073709551615u, {}));
         },
         true},
        {"ACSH_LOFT_CLASS second section without bits",
         object({{100, "AcDbShLoft"}, {93, "1"}, {93, "77"}, {94, "16"}, {310, "ABCD"}}),
         [](const DynamicBlockObject& o) {
             const auto& l = payload<ShLoft>(o);
             // The types in 93 and the bit counts in 94 are joined by position. The second type,
             // 77, has no bit count, so no cross section is made for it.
             ASSERT_EQ(l.cross_sections.size(), 1u);
             EXPECT_EQ(l.cross_sections[0], raw_curve(1, 16, {0xAB, 0xCD}));
         }},
        {"ACSH_LOFT_CLASS guides after the cross sections",
         object({{100, "AcDbShLoft"},
                 {96, "19"},
                 {97, "8"},
                 {93, "77"},
                 {94, "8"},
                 {93, "18"},
                 {94, "16"},
                 {310, "01"},
                 {91, "0"},
                 {310, "0203"},
                 {91, "0"},
                 {310, "04"}}),
         [](const DynamicBlockObject& o) {
             // One run per declared curve: the cross sections take the first runs.
             const auto& l = payload<ShLoft>(o);
             EXPECT_EQ(l.cross_sections,
                       (std::vector<EmbeddedEntity>{raw_curve(77, 8, {1}), raw_curve(18, 16, {2, 3})}));
             // The guide's codes 96 and 97 come first in the object, but its data is the third
             // run. The order of the runs is fixed by the kind of curve and not by the order in
             // which the codes arrive.
             EXPECT_EQ(l.guides, (std::vector<EmbeddedEntity>{raw_curve(19, 8, {4})}));
         }},
        {"ACSH_REVOLVE_CLASS one 90 gives no profile",
         object({{100, "AcDbShRevolve"}, {90, "1"}, {310, "ABCD"}, {11, "0.5"}, {21, "0.25"}}),
         [](const DynamicBlockObject& o) {
             // The profile needs a type in the second 90 and a bit count in the third. With one 90
             // present there is neither, so the 310 bytes are not turned into a curve, and the
             // axis values after them are still read.
             EXPECT_FALSE(payload<ShRevolve>(o).profile.has_value());
             EXPECT_EQ(payload<ShRevolve>(o).axis_direction_y, 0.25);
         }},
        {"ACSH_BREP_CLASS encoded text",
         object({{100, "AcDbModelerGeometry"}, {70, "1"}, {1, ">"}, {3, "="}}),
         [](const DynamicBlockObject& o) {
             // Code 70 1 marks the text as encoded: each character c stands for 159 - c.
             EXPECT_EQ(payload<ShBrep>(o).sat_text, "a\nb\n");
         }},
        {"ACSH_BREP_CLASS plain text",
         object(
             {{100, "AcDbModelerGeometry"}, {1, "a"}, {3, "b"}, {1, "c"}, {1, "End-of-ASM-data"}, {1, "d"}}),
         [](const DynamicBlockObject& o) { EXPECT_EQ(payload<ShBrep>(o).sat_text, "a\nb\nc\n"); }},
    });
}

// A point that tells what the decoder was given: (type code, bit count, byte count), the first byte
// as the thickness and the version as the angle.
EmbeddedEntity call_as_point(std::int32_t type_code, std::uint64_t bits, std::vector<std::uint8_t> bytes,
                             DwgVersion version) {
    // Packs the decoder's arguments into a point, so that a test can compare them through the
    // normal result. The doubles hold them exactly, as the numbers used here are small.
    Point p;
    p.location = {static_cast<double>(type_code), static_cast<double>(bits),
                  static_cast<double>(bytes.size())};
    // An empty byte list gives -1, which no byte can have, so it cannot be confused with a first
    // byte of 0.
    p.thickness = bytes.empty() ? -1.0 : bytes[0];
    p.x_axis_angle = static_cast<double>(version);
    return EmbeddedEntity{p};
}

// With a decoder every curve of the sweep, loft and revolve nodes goes through it, its bytes cut
// to the bit count, for the version the read was given; curves of code or size 0 do not.
TEST(DxfDynamicBlock, CurvesGoThroughTheDecoder) {
    // Builds the point that call_as_point returns for the given arguments. The fixed angle 6 is
    // the version that the read lambda passes in, so the two numbers have to be changed together.
    const auto point = [](double type, double bits, double size, double first) {
        Point p;
        p.location = {type, bits, size};
        p.thickness = first;
        p.x_axis_angle = 6;
        return EmbeddedEntity{p};
    };
    // Reads one object directly, without a file around it, and returns a copy of its payload,
    // because the object itself ends with the lambda. If nothing was read, the default payload
    // makes the std::get calls below throw, which ends the test.
    const auto read = [](const char* name, const Pairs& pairs) {
        auto source = test::dxf_source_after_marker(pairs);
        auto object = dxf_read_object_dynamic_block(*source, name, 6, &call_as_point);
        EXPECT_TRUE(object.has_value());
        return object ? *object->data : DynamicBlockData{};
    };
    const auto sweep = read("ACSH_SWEEP_CLASS", {{100, "AcDbShSweepBase"},
                                                 {90, "1"},
                                                 {90, "12"},
                                                 {90, "8"},
                                                 {92, "77"},
                                                 {93, "19"},
                                                 {310, "AABBCC"},
                                                 {91, "0"},
                                                 {310, "DD"}});
    const ShSweepBase& s = std::get<ShSweep>(sweep).base;
    // Three bytes are in the profile's run, but 12 bits need 2, so the decoder sees a size of 2
    // and AA as the first byte. The surplus CC is cut off before the call.
    EXPECT_EQ(s.profile, point(77, 12, 2, 0xAA));
    EXPECT_EQ(s.path, point(19, 8, 1, 0xDD));
    // One run serves two cross sections. The first has type 0 and 8 bits, so it gives no curve but
    // uses up the byte 01; the second, of type 18, therefore starts at 02. The guide has type 19
    // but 0 bits and is dropped.
    const auto loft = read("ACSH_LOFT_CLASS", {{100, "AcDbShLoft"},
                                               {93, "0"},
                                               {94, "8"},
                                               {93, "18"},
                                               {94, "8"},
                                               {96, "19"},
                                               {97, "0"},
                                               {310, "0102"}});
    // Curves of code or size 0 are not decoded; their bytes still move the position on.
    EXPECT_EQ(std::get<ShLoft>(loft).cross_sections, (std::vector<EmbeddedEntity>{point(18, 8, 1, 2)}));
    EXPECT_TRUE(std::get<ShLoft>(loft).guides.empty());
    // A revolve node keeps both curve numbers in code 90: the second is the type, 36, and the
    // third the bit count, 9. Nine bits round up to 2 bytes, so both bytes of the chunk reach the
    // decoder.
    const auto revolve =
        read("ACSH_REVOLVE_CLASS", {{100, "AcDbShRevolve"}, {90, "1"}, {90, "36"}, {90, "9"}, {310, "0506"}});
    EXPECT_EQ(std::get<ShRevolve>(revolve).profile, point(36, 9, 2, 5));
}

// A visibility parameter lands in the object map and in the document's visibility-parameter map.
TEST(DxfDynamicBlock, VisibilityParameterInBothMaps) {
    struct VisCase {
        const char* note;
        Pairs values;
        std::vector<BlockVisibilityState> states;
        bool ascii_only = false;
    };
    // The 94 codes say how many of the 332 handles each state takes, and the 95 codes do the same
    // for the 333 handles. Counts of 2 and 1 give A the handles 10 and 11 and B the handle 12. A
    // count of 3 leaves nothing for B, and without counts a handle belongs to no state.
    const VisCase cases[] = {
        {"two states",
         {{303, "A"},
          {303, "B"},
          {94, "2"},
          {94, "1"},
          {332, "10"},
          {332, "11"},
          {332, "12"},
          {333, "20"},
          {95, "1"}},
         {{"A", {0x10, 0x11}, {0x20}}, {"B", {0x12}, {}}}},
        {"first state takes all",
         {{303, "A"}, {303, "B"}, {94, "3"}, {94, "1"}, {332, "10"}, {332, "11"}, {332, "12"}},
         {{"A", {0x10, 0x11, 0x12}, {}}, {"B", {}, {}}}},
        {"no counts", {{303, "A"}, {332, "10"}}, {{"A", {}, {}}}},
    };
    // Every case runs in each write format, since text and binary files store the same numbers and
    // handles differently but must give the same record.
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.note) + " in " + test::dxf_write_format_name(format));
            Pairs pairs = object({{100, "AcDbBlock1PtParameter"},
                                  {1010, "3"},
                                  {100, "AcDbBlockVisibilityParameter"},
                                  {331, "3C"},
                                  {301, "Visibility1"},
                                  {281, "1"}});
            // The case's values are added after the visibility marker and so belong to that
            // subclass. Anything placed before it would be read as part of the one-point
            // parameter.
            pairs.insert(pairs.end(), c.values.begin(), c.values.end());
            const auto read = test::read_object_in_section("BLOCKVISIBILITYPARAMETER", pairs, format);
            const auto* p = test::object_read_whole<BlockVisibilityParameter>(read, 0xB1);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->common.handle, Handle{0xB1});
            EXPECT_EQ(p->common.owner, Handle{0xB0});
            EXPECT_EQ(p->parameter->location, (Point3{3, 0, 0}));
            EXPECT_EQ(p->entities, (std::vector<Handle>{0x3C}));
            EXPECT_EQ(p->visibility_name, "Visibility1");
            EXPECT_TRUE(p->flag_281);
            EXPECT_EQ(p->states, c.states);
            // Asserted because at() in the next line would throw for a missing key. The whole
            // record is then compared, so the two maps may not drift apart in any field that the
            // comparison covers.
            ASSERT_TRUE(read.document.visibility_parameter_map.contains(0xB1));
            EXPECT_EQ(read.document.visibility_parameter_map.at(0xB1), *p);
        }
    }
}

// The names of the family.
constexpr const char* DYNAMIC_BLOCK_NAMES[] = {
    "ACSH_BOX_CLASS",
    "ACSH_WEDGE_CLASS",
    "ACSH_SPHERE_CLASS",
    "ACSH_CYLINDER_CLASS",
    "ACSH_CONE_CLASS",
    "ACSH_PYRAMID_CLASS",
    "ACSH_TORUS_CLASS",
    "ACSH_BOOLEAN_CLASS",
    "ACSH_BREP_CLASS",
    "ACSH_FILLET_CLASS",
    "ACSH_CHAMFER_CLASS",
    "ACSH_SWEEP_CLASS",
    "ACSH_EXTRUSION_CLASS",
    "ACSH_LOFT_CLASS",
    "ACSH_REVOLVE_CLASS",
    "ACDB_BLOCKREPRESENTATION_DATA",
    "ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION",
    "ACDB_DYNAMICBLOCKPROXYNODE",
    "BLOCKGRIPLOCATIONCOMPONENT",
    "BLOCKALIGNMENTGRIP",
    "BLOCKFLIPGRIP",
    "BLOCKLINEARGRIP",
    "BLOCKLOOKUPGRIP",
    "BLOCKPOLARGRIP",
    "BLOCKROTATIONGRIP",
    "BLOCKVISIBILITYGRIP",
    "BLOCKXYGRIP",
    "BLOCKPROPERTIESTABLEGRIP",
    "BLOCKALIGNMENTPARAMETER",
    "BLOCKBASEPOINTPARAMETER",
    "BLOCKFLIPPARAMETER",
    "BLOCKLINEARPARAMETER",
    "BLOCKLOOKUPPARAMETER",
    "BLOCKPOINTPARAMETER",
    "BLOCKPOLARPARAMETER",
    "BLOCKROTATIONPARAMETER",
    "BLOCKUSERPARAMETER",
    "BLOCKVISIBILITYPARAMETER",
    "BLOCKXYPARAMETER",
    "BLOCKANGULARCONSTRAINTPARAMETER",
    "BLOCKDIAMETRICCONSTRAINTPARAMETER",
    "BLOCKRADIALCONSTRAINTPARAMETER",
    "BLOCKALIGNEDCONSTRAINTPARAMETER",
    "BLOCKLINEARCONSTRAINTPARAMETER",
    "BLOCKHORIZONTALCONSTRAINTPARAMETER",
    "BLOCKVERTICALCONSTRAINTPARAMETER",
    "BLOCKPARAMDEPENDENCYBODY",
    "ACDBBLOCKPARAMDEPENDENCYBODY",
    "BLOCKMOVEACTION",
    "BLOCKFLIPACTION",
    "BLOCKROTATEACTION",
    "BLOCKSCALEACTION",
    "BLOCKARRAYACTION",
    "BLOCKLOOKUPACTION",
    "BLOCKSTRETCHACTION",
    "BLOCKPOLARSTRETCHACTION",
    "BLOCKPROPERTIESTABLE",
    "ACAD_EVALUATION_GRAPH",
    "ACSH_HISTORY_CLASS",
};

// A file whose OBJECTS section holds one object of each name, 0x100 onwards, with a payload: an
// expression part and values of its own marker for each, and known values for the visibility
// parameter, the evaluation graph and a sweep.
std::vector<DxfTestPair> every_name_file() {
    // AC1021 is the format of AutoCAD 2007. The rest is the least that a file needs to reach its
    // objects: a header section with the version, then the OBJECTS section left open for the loop
    // below.
    Pairs pairs{{0, "SECTION"}, {2, "HEADER"},  {9, "$ACADVER"}, {1, "AC1021"},
                {0, "ENDSEC"},  {0, "SECTION"}, {2, "OBJECTS"}};
    // Handles follow the order of the name list, and FileOfEveryName counts them up in the same
    // way to find each object. An object added or left out here would shift all the handles after
    // it.
    Handle handle = 0x100;
    for (const char* name : DYNAMIC_BLOCK_NAMES) {
        const std::string marker(dxf_dynamic_block_class_marker(name).value_or("?"));
        // The handle moves on as soon as it has been written. The visibility branch, which builds
        // its pairs afresh, therefore has to use handle - 1 to get the same number.
        Pairs object{{0, name},   {5, hex_handle(handle++)},
                     {330, "B0"}, {100, "AcDbEvalExpr"},
                     {90, "7"},   {100, marker},
                     {90, "3"},   {40, "1.5"},
                     {1, "text"}};
        // As a string_view the name is compared by its characters; comparing two const char
        // pointers would compare addresses.
        const std::string_view n = name;
        if (n == "BLOCKVISIBILITYPARAMETER") {
            object = {{0, name},    {5, hex_handle(handle - 1)},
                      {330, "B0"},  {100, "AcDbBlockVisibilityParameter"},
                      {301, "Vis"}, {303, "A"},
                      {94, "1"},    {332, "10"},
                      {95, "0"}};
        } else if (n == "ACAD_EVALUATION_GRAPH") {
            // Added under the marker written above, so the reader meets the codes 90, 40 and 1
            // before the node. The node is complete, with all four 92 codes, and is therefore
            // kept.
            object.insert(object.end(), {{91, "1"},
                                         {93, "32"},
                                         {95, "1"},
                                         {360, "2E2"},
                                         {92, "-1"},
                                         {92, "-1"},
                                         {92, "-1"},
                                         {92, "-1"}});
        } else if (n == "ACSH_SWEEP_CLASS") {
            // The sweep data needs a subclass of its own after the object's marker. The three
            // bytes match the counts exactly: 16 bits take 01 and 02 for the profile, and 8 bits
            // take 03 for the path.
            object.insert(object.end(), {{100, "AcDbShSweepBase"},
                                         {90, "1"},
                                         {90, "16"},
                                         {90, "8"},
                                         {92, "77"},
                                         {93, "19"},
                                         {310, "010203"}});
        }
        pairs.insert(pairs.end(), object.begin(), object.end());
    }
    pairs.insert(pairs.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    return pairs;
}

// Whether two object maps hold the same dynamic-block records (and nothing else) under the same
// handles.
bool same_records(const ObjectMap& a, const ObjectMap& b) {
    // With equal sizes, finding every handle of the first map in the second is enough to show that
    // both hold the same handles.
    if (a.size() != b.size()) return false;
    for (const auto& [handle, object] : a) {
        const DocObject* other = b.find(handle);
        if (!other) return false;
        const auto* x = std::get_if<DynamicBlockObject>(&object);
        const auto* y = std::get_if<DynamicBlockObject>(other);
        const auto* p = std::get_if<BlockVisibilityParameter>(&object);
        const auto* q = std::get_if<BlockVisibilityParameter>(other);
        // Both sides must hold the same one of the two record types and compare equal. Two objects
        // of some other type count as different even when they are equal, so an object that was
        // read as something else cannot pass unnoticed.
        const bool same = (x && y && *x == *y) || (p && q && *p == *q);
        if (!same) return false;
    }
    return true;
}

// Read whole and in chunks on pools of several threads, the file gives every name its record and
// the same document; the visibility parameter lands in both maps.
TEST(DxfDynamicBlock, FileOfEveryName) {
    const Pairs pairs = every_name_file();
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const auto bytes = test::write_dxf_pairs(pairs, format);
        // Without a pool the bytes are read in one piece. This result is checked in detail first
        // and then serves as the reference for the chunked reads.
        const auto whole = test::read_dxf_bytes_on(bytes, nullptr, 1, false);
        ASSERT_TRUE(whole) << display_read_error(whole.error());
        const Document& d = whole->document;
        // Equal counts show that no object was lost and that nothing else entered the map; the
        // loop below then checks each one by its handle.
        EXPECT_EQ(d.objects.size(), std::size(DYNAMIC_BLOCK_NAMES));
        Handle handle = 0x100;
        for (const char* name : DYNAMIC_BLOCK_NAMES) {
            SCOPED_TRACE(name);
            const DocObject* stored = d.objects.find(handle++);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(dxf_object_count_name(*stored), name);
            if (const auto* o = std::get_if<DynamicBlockObject>(stored)) {
                // A name may reach the reader and still have no payload type of its own. This
                // check catches a name that is in the list but not tied to a payload.
                EXPECT_FALSE(std::holds_alternative<UnknownDynamicBlockData>(*o->data));
                EXPECT_EQ(o->common.owner, Handle{0xB0});
            } else {
                // The visibility parameter is stored as its own object type and not as a
                // DynamicBlockObject, so it is the one name that takes this branch.
                EXPECT_TRUE(std::holds_alternative<BlockVisibilityParameter>(*stored));
            }
        }
        // The position in the name list gives the handle: the name has index 37, so its object is
        // 0x100 + 37 = 0x125. Computing it keeps the test right when names are added in front.
        const auto visibility = std::find(std::begin(DYNAMIC_BLOCK_NAMES), std::end(DYNAMIC_BLOCK_NAMES),
                                          std::string_view("BLOCKVISIBILITYPARAMETER")) -
                                std::begin(DYNAMIC_BLOCK_NAMES);
        const Handle vis = 0x100 + static_cast<Handle>(visibility);
        // get_if returns null for a null pointer as well as for another type, so the assertion
        // below covers both a missing object and a wrong one.
        const auto* parameter = std::get_if<BlockVisibilityParameter>(d.objects.find(vis));
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->visibility_name, "Vis");
        EXPECT_EQ(parameter->states, (std::vector<BlockVisibilityState>{{"A", {0x10}, {}}}));
        ASSERT_TRUE(d.visibility_parameter_map.contains(vis));
        EXPECT_EQ(d.visibility_parameter_map.at(vis), *parameter);
        EXPECT_EQ(d.visibility_parameter_map.size(), 1u);
        for (const auto& [h, object] : d.objects) {
            const auto* o = std::get_if<DynamicBlockObject>(&object);
            if (!o) continue;
            if (const auto* graph = std::get_if<EvalGraph>(&*o->data)) {
                EXPECT_EQ(graph->nodes, (std::vector<EvalGraphNode>{{1, 32, 1, 0x2E2, {-1, -1, -1, -1}}}));
            }
            if (const auto* sweep = std::get_if<ShSweep>(&*o->data)) {
                // The bytes from every_name_file come back split by the bit counts. No decoder is
                // involved here, so the curves stay raw with their type codes 77 and 19.
                EXPECT_EQ(sweep->base.profile, raw_curve(77, 16, {1, 2}));
                EXPECT_EQ(sweep->base.path, raw_curve(19, 8, {3}));
            }
        }
        // The same bytes are read again on each pool. Chunk borders can fall in other places than
        // in the whole read, so any state carried from one object to the next would show up as a
        // difference in the records.
        for (platform::WorkPool* pool : test::dxf_identity_pools()) {
            const auto chunked = test::read_dxf_bytes_on(bytes, pool, 1, false);
            ASSERT_TRUE(chunked);
            EXPECT_TRUE(same_records(chunked->document.objects, d.objects))
                << pool->thread_count() << " threads";
            EXPECT_TRUE(chunked->document.visibility_parameter_map == d.visibility_parameter_map);
        }
    }
}

// Every name of the family reaches the reader and is counted under its own name; the end of the
// stream inside an object keeps what was read.
TEST(DxfDynamicBlock, EveryNameIsRead) {
    // Pins the length of the list, so that adding or removing a name is a deliberate change in two
    // places.
    ASSERT_EQ(std::size(DYNAMIC_BLOCK_NAMES), 59u);
    for (const char* name : DYNAMIC_BLOCK_NAMES) {
        SCOPED_TRACE(name);
        // The name must be routed to this reader by the classifier and also have a class marker.
        // One without the other would leave the object unread or without its subclass data.
        EXPECT_EQ(dxf_classify_object_name(name).reader, DxfObjectReader::DynamicBlock);
        ASSERT_TRUE(dxf_dynamic_block_class_marker(name).has_value());
        const auto read = test::read_object_in_section(name, object({{100, "AcDbEvalExpr"}, {90, "1"}}));
        const DocObject* stored = read.document.objects.find(0xB1);
        ASSERT_NE(stored, nullptr);
        // A name that no reader takes would end up as Unknown, so this shows that the object went
        // through the dynamic-block reader or became a visibility parameter.
        EXPECT_FALSE(std::holds_alternative<Unknown>(*stored));
        EXPECT_EQ(dxf_object_count_name(*stored), name);
        // Cut at the end of the stream: the record stands with what was read.
        auto source = test::dxf_source_after_marker({{5, "B1"}, {330, "B0"}, {100, "AcDbEvalExpr"}});
        // The source ends right after the subclass marker, with no 0 code to close the object. The
        // reader must return the record with handle and owner and not report a failure. No decoder
        // is passed, which the short form of the call allows.
        auto cut = dxf_read_object_dynamic_block(*source, name, 0);
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(cut->common.handle, Handle{0xB1});
        EXPECT_EQ(cut->common.owner, Handle{0xB0});
    }
    // A name outside the family has no marker, even though it starts with BLOCK like many that do.
    EXPECT_FALSE(dxf_dynamic_block_class_marker("BLOCKNOTHING").has_value());
}

}  // namespace
}  // namespace cad
