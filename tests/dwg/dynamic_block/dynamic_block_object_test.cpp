// The dynamic-block objects read by class name: which names are taken and as which kind, the common
// parts, the counted lists and their bounds, and the records whose layout ends in a quirk.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/dynamic_block/block_parts.h"
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "tests/dwg/dynamic_block/block_parameter_writer.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {
namespace dynamic_block_object_test {

using test::DwgStreamWriter;
using test::MARKER;
using test::record_frame;
using test::write_angular_constraint_parameter;
using test::write_element;
using test::write_expr;

// Gives the position of T in the DynamicBlockData variant, so a test can compare it with index()
// without spelling out a number. The in_place_type constructor needs T to be listed exactly once
// in the variant, so a kind that is missing or listed twice fails to compile.
template <class T>
std::size_t kind() {
    return DynamicBlockData(std::in_place_type<T>).index();
}

// A record whose fields all read as zero: every code reads its zero form from zero bits.
test::RecordFrame zero_record(DwgVersion v, std::size_t bytes = 600) {
    // The default of 600 bytes is 4800 zero bits. Zero bits are the long form of a value, not the
    // shortest: a BL read from them takes 34 bits, two for the code and 32 for the number, and a
    // BD takes 66. A layout that grows may need a larger count here.
    return record_frame(v, [&](DwgStreamWriter& s) {
        for (std::size_t i = 0; i < bytes; ++i)
            s.main.rc(0);
    });
}

// The cursors of the three streams taken together, so that one comparison shows whether a read
// moved any of them.
struct StreamPositions {
    std::uint64_t main = 0;
    std::uint64_t handles = 0;
    // Minus one stands for a record without a text stream, which keeps it apart from a text stream
    // whose cursor is at bit 0.
    std::int64_t text = -1;
    bool operator==(const StreamPositions&) const = default;
};

// The positions are copied out as numbers, so a value taken before a read stays as it was when the
// read moves the cursors of the same streams.
StreamPositions positions(const DwgStreamSet& s) {
    return {dwg_bit_position(s.main), s.handles ? dwg_bit_position(*s.handles) : 0,
            s.text ? s.text->text_bit_cursor : -1};
}

// ---- Names ---------------------------------------------------------------------------------------

struct NameCase {
    std::string_view name;
    std::size_t kind;
};

// Pairs each class name with the variant alternative it must produce. The record is all zeros
// because the choice of kind is under test here, not the field values; the tests further down
// check layouts.
TEST(DwgDynamicBlockObject, EveryNameIsTakenAsItsKindInAnyLetterCase) {
    // Several names may lead to one kind: ProxyNode and ParameterDependencyBody are listed under
    // two names, RepresentationData under four. A new name for an existing kind needs its own row.
    const NameCase cases[] = {
        {"BLOCKALIGNMENTGRIP", kind<AlignmentGrip>()},
        {"BLOCKFLIPGRIP", kind<FlipGrip>()},
        {"BLOCKLINEARGRIP", kind<LinearGrip>()},
        {"BLOCKLOOKUPGRIP", kind<LookupGrip>()},
        {"BLOCKPOLARGRIP", kind<PolarGrip>()},
        {"BLOCKROTATIONGRIP", kind<RotationGrip>()},
        {"BLOCKVISIBILITYGRIP", kind<VisibilityGrip>()},
        {"BLOCKXYGRIP", kind<XYGrip>()},
        {"BLOCKPROPERTIESTABLEGRIP", kind<PropertiesTableGrip>()},
        {"BLOCKALIGNMENTPARAMETER", kind<AlignmentParameter>()},
        {"BLOCKBASEPOINTPARAMETER", kind<BasePointParameter>()},
        {"BLOCKFLIPPARAMETER", kind<FlipParameter>()},
        {"BLOCKLINEARPARAMETER", kind<LinearParameter>()},
        {"BLOCKLOOKUPPARAMETER", kind<LookupParameter>()},
        {"BLOCKPOINTPARAMETER", kind<PointParameter>()},
        {"BLOCKPOLARPARAMETER", kind<PolarParameter>()},
        {"BLOCKROTATIONPARAMETER", kind<RotationParameter>()},
        {"BLOCKUSERPARAMETER", kind<UserParameter>()},
        {"BLOCKXYPARAMETER", kind<XYParameter>()},
        {"BLOCKLINEARCONSTRAINTPARAMETER", kind<LinearConstraintParameter>()},
        {"BLOCKALIGNEDCONSTRAINTPARAMETER", kind<AlignedConstraintParameter>()},
        {"BLOCKHORIZONTALCONSTRAINTPARAMETER", kind<HorizontalConstraintParameter>()},
        {"BLOCKVERTICALCONSTRAINTPARAMETER", kind<VerticalConstraintParameter>()},
        {"BLOCKRADIALCONSTRAINTPARAMETER", kind<RadialConstraintParameter>()},
        {"BLOCKDIAMETRICCONSTRAINTPARAMETER", kind<DiametricConstraintParameter>()},
        {"BLOCKANGULARCONSTRAINTPARAMETER", kind<BlockAngularConstraintParameter>()},
        {"BLOCKANGULARCONSTRAINTPARAMETERENTITY", kind<BlockAngularConstraintParameterEntity>()},
        {"BLOCKMOVEACTION", kind<MoveAction>()},
        {"BLOCKFLIPACTION", kind<FlipAction>()},
        {"BLOCKARRAYACTION", kind<ArrayAction>()},
        {"BLOCKSCALEACTION", kind<ScaleAction>()},
        {"BLOCKROTATEACTION", kind<RotateAction>()},
        {"BLOCKLOOKUPACTION", kind<LookupAction>()},
        {"BLOCKSTRETCHACTION", kind<StretchAction>()},
        {"BLOCKPOLARSTRETCHACTION", kind<PolarStretchAction>()},
        {"BLOCKGRIPLOCATIONCOMPONENT", kind<GripLocationComponent>()},
        {"DYNAMICBLOCKPROXYNODE", kind<ProxyNode>()},
        {"ACDB_DYNAMICBLOCKPROXYNODE", kind<ProxyNode>()},
        {"BLOCKPARAMDEPENDENCYBODY", kind<ParameterDependencyBody>()},
        {"ACDBBLOCKPARAMDEPENDENCYBODY", kind<ParameterDependencyBody>()},
        {"BLOCKREPRESENTATION", kind<RepresentationData>()},
        {"ACDB_BLOCKREPRESENTATION_DATA", kind<RepresentationData>()},
        {"DYNAMICBLOCKPURGEPREVENTER", kind<RepresentationData>()},
        {"ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", kind<RepresentationData>()},
        {"BLOCKPROPERTIESTABLE", kind<PropertiesTable>()},
        {"ACAD_EVALUATION_GRAPH", kind<EvalGraph>()},
    };
    // From AC1021 on, texts sit in a stream of their own, while in AC1015 they are inline in the
    // main data, so the names are tried with both arrangements.
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021}) {
        for (const NameCase& c : cases) {
            SCOPED_TRACE(std::string(c.name));
            std::string lower(c.name);
            // The change touches the letters A to Z and nothing else, so the underscores in names
            // such as ACAD_EVALUATION_GRAPH stay as they are.
            for (char& ch : lower)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            std::string mixed(c.name);
            // One lower-case letter in front of capitals, as in bLOCKXYGRIP, shows that letters
            // are folded one by one. A reader that tried just the all-upper and all-lower
            // spellings would pass the other two forms and fail this one.
            mixed[0] = lower[0];
            for (const std::string& name : {std::string(c.name), lower, mixed}) {
                // A fresh record for every spelling, since a successful read moves the cursors and
                // the next one would start part-way through.
                auto f = zero_record(v);
                const auto data = dwg_read_dynamic_block_object(f.streams(), name);
                // The assertion has to stop the test here, because the next line goes through the
                // optional.
                ASSERT_TRUE(data.has_value()) << name;
                EXPECT_EQ(data->index(), c.kind) << name;
            }
        }
    }
}

// Declining a name must cost nothing: a caller can hand the same streams to another reader
// afterwards, which works only if no cursor has moved.
TEST(DwgDynamicBlockObject, DeclinedNamesLeaveEveryStreamWhereItWas) {
    // The last entry has the accepted length of 11 bytes and differs from BLOCKXYGRIP in its final
    // letter, so it gets past a length check and has to fail on the text itself. The two entries
    // with a space are 12 bytes long, also within the accepted lengths.
    const std::string_view declined[] = {
        "",
        "BLOCKXYGRI",                                // 10 bytes: below the shortest length
        "ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSIONS",  // 40 bytes: above the longest length
        " BLOCKXYGRIP",                              // no trimming
        "BLOCKXYGRIP ",
        "BLOCKVISIBILITYPARAMETER",  // read through its own type code
        "ACSH_BOX_CLASS",            // the solid-history reader's
        "BLOCKXYGRIQ",
    };
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1027}) {
        for (const std::string_view name : declined) {
            SCOPED_TRACE(std::string(name));
            // The record holds a number, a text and a handle, so a reader that took a field before
            // settling the name would have something to consume and would be noticed by its moved
            // cursor.
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                s.main.bl(7);
                s.t("text");
                s.h(5, 0x77);
            });
            const StreamPositions before = positions(f.streams());
            EXPECT_FALSE(dwg_read_dynamic_block_object(f.streams(), name).has_value());
            EXPECT_EQ(positions(f.streams()), before);
        }
    }
}

// This name is accepted, unlike the declined ones, yet the streams also stay where they were. The
// caller gets an engaged optional and must not take unmoved cursors as a sign that the name was
// unknown.
TEST(DwgDynamicBlockObject, PropertiesTableReadsNoBits) {
    auto f = zero_record(DwgVersion::AC1018);
    const StreamPositions before = positions(f.streams());
    const auto data = dwg_read_dynamic_block_object(f.streams(), "BLOCKPROPERTIESTABLE");
    ASSERT_TRUE(data);
    EXPECT_TRUE(std::holds_alternative<PropertiesTable>(*data));
    EXPECT_EQ(positions(f.streams()), before);
}

// ---- Common parts ----------------------------------------------------------------------------------

TEST(DwgDynamicBlockObject, ExpressionValueIsTheOneItsCodeSelects) {
    // The code written in the record decides both the type of the value and how many bits it
    // takes. A code outside the known set carries no value, and the node id comes right after it.
    struct Case {
        std::uint16_t code;
        EvalValue value;
    };
    const Case cases[] = {
        {1, std::string("value")},  {10, Point2{1.5, -2.5}},
        {11, Point2{1.5, -2.5}},    {40, 0.25},
        {70, std::int16_t{-3}},     {90, std::int32_t{-90000}},
        {91, Handle{0x1A2}},        {0, std::monostate{}},
        {2, std::monostate{}},      {1000, std::monostate{}},
        {0xFFFF, std::monostate{}},
    };
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1024}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                // The node id 77 and the marker come after the value, so a value read with the
                // wrong width shows up in them even if the value itself happens to compare equal.
                write_expr(s, c.code, 77);
                s.main.rl(MARKER);
            });
            const auto data = dwg_read_dynamic_block_object(f.streams(), "ACDB_DYNAMICBLOCKPROXYNODE");
            ASSERT_TRUE(data);
            const EvalExpr& e = std::get<ProxyNode>(*data).expression_part;
            EXPECT_EQ(e.reserved, 41);
            EXPECT_EQ(e.major, 2);
            EXPECT_EQ(e.minor, 3);
            // The cast makes the comparison one of 16-bit patterns: 0xFFFF matches also where the
            // field holds it as a signed -1.
            EXPECT_EQ(static_cast<std::uint16_t>(e.value_type), c.code);
            EXPECT_EQ(e.value, c.value);
            EXPECT_EQ(e.node_id, 77);
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        }
    }
}

// Counts are signed. Anything below one gives an empty list and reads no entries, and anything
// above 100000 is cut to 100000, so the number of entries read may be smaller than the number
// announced.
TEST(DwgDynamicBlockObject, ConnectionCountsBelowOneGiveNoneAndAboveTheCapAreCut) {
    struct Case {
        std::int32_t count;
        std::size_t written;
        std::size_t kept;
    };
    // 250000 announced, 100001 written: the list stops at the cap and the next field follows it.
    const Case cases[] = {{-5, 0, 0}, {0, 0, 0}, {3, 3, 3}, {250000, 100001, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto f = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
            write_element(s, "P");
            // Two flags and a point stand between the element part and the first connection list.
            // They must be written in this order, or the count below would be read from the wrong
            // bits.
            s.main.b(false).b(false).bd3(0, 0, 0);
            // The count is written as announced and the loop below writes its own number of
            // entries, which lets the two disagree on purpose.
            s.main.bls(c.count);
            for (std::size_t i = 0; i < c.written; ++i)
                s.main.bl(0).bs(0);  // code 0 and an empty name
            s.main.bl(0);            // the second list
            s.main.bl(93);
        });
        const auto data = dwg_read_dynamic_block_object(f.streams(), "BLOCKBASEPOINTPARAMETER");
        ASSERT_TRUE(data);
        const Block1PtParameter& p = std::get<BasePointParameter>(*data).parameter;
        EXPECT_EQ(p.connections_1.size(), c.kept);
        // In the cut case one entry is left over. Its code 0 is taken as the count of the second
        // list and its empty name as the value after it, so value_93 reads 0 instead of 93 and the
        // check would not hold. The other cases write just what is kept and stay aligned.
        if (c.written == c.kept) {
            EXPECT_EQ(p.value_93, 93);
        }
    }
}

// The same parameter is read once with texts inline in the main data and once with a separate text
// stream, and the expected values are the same for both. The fixture writes distinct values, so
// two fields read in swapped order do not cancel out.
TEST(DwgDynamicBlockObject, AngularConstraintParameterReadsEveryPartInOrder) {
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1027}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [](DwgStreamWriter& s) {
            write_angular_constraint_parameter(s);
            s.main.rl(MARKER);
        });
        const auto data = dwg_read_dynamic_block_object(f.streams(), "BLOCKANGULARCONSTRAINTPARAMETER");
        ASSERT_TRUE(data);
        const auto& p = std::get<BlockAngularConstraintParameter>(*data);
        const Block2PtParameter& two = p.constraint.parameter;
        EXPECT_EQ(two.element.name, "Angle1");
        EXPECT_EQ(two.element.element_major, 25);
        EXPECT_EQ(two.element.element_version, 1);
        EXPECT_TRUE(two.show_properties);
        EXPECT_FALSE(two.chain_actions);
        EXPECT_EQ(two.end_point, (Point3{4, 5, 6}));
        // The four lists hold 0, 1, 2 and 3 connections, so a list stored in the wrong slot
        // changes a size. The last entry of the longest list is then checked by content.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(two.connections[i].size(), i);
        EXPECT_EQ(two.connections[3][2].name, "c2");
        EXPECT_EQ(two.connections[3][2].code, 3);
        EXPECT_EQ(two.property_states, (std::array<std::int32_t, 4>{11, 12, 13, 14}));
        EXPECT_EQ(two.base_location, 2);
        EXPECT_EQ(p.constraint.dependency, 0x3E5u);
        EXPECT_EQ(p.point_1012, (Point3{10, 11, 12}));
        EXPECT_EQ(p.expression_name, "d1");
        EXPECT_EQ(p.expression_description, "angle");
        EXPECT_EQ(p.angle, 0.5);
        EXPECT_TRUE(p.flag_280);
        EXPECT_EQ(p.value_set.flags, 3);
        EXPECT_EQ(p.value_set.maximum, 6.25);
        EXPECT_EQ(p.value_set.values, (std::vector<double>{1, 2}));
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The count is a 16-bit field. Read as unsigned, 0x8000 would ask for 32768 values; read as signed
// it is -32768, below one, and no value is read. The marker right behind the count shows that
// nothing was consumed for the list.
TEST(DwgDynamicBlockObject, ValueSetCountWithTheTopBitSetGivesNoValues) {
    auto f = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        // The order is the flags, three BD and then the count, with no values after it.
        s.main.bl(1).bd(0).bd(0).bd(0).bs(0x8000);
        s.main.rl(MARKER);
    });
    const BlockValueSet set = decode_block_value_set(f.streams());
    EXPECT_TRUE(set.values.empty());
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// ---- Actions ---------------------------------------------------------------------------------------

void write_action(DwgStreamWriter& s, std::int32_t handles, std::int32_t ids) {
    // Writes the part shared by the actions: the element, a point, a counted list of handles and a
    // counted list of ids. The counts and ids go to the main data. Handles are numbered from 0x100
    // and ids from 10, so write_action(s, 2, 1) gives handles 0x100 and 0x101 and the id 10.
    write_element(s, "Action");
    s.main.bd3(1, 1, 0);
    s.main.bls(handles);
    for (std::int32_t i = 0; i < handles; ++i)
        s.h(4, 0x100 + static_cast<std::uint64_t>(i));
    s.main.bls(ids);
    for (std::int32_t i = 0; i < ids; ++i)
        s.main.bls(i + 10);
}

TEST(DwgDynamicBlockObject, ActionListsAreCountedEachOnItsOwn) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        // Different counts, with the first one zero, tell the two lists apart. A reader that used
        // the handle count for the ids too would return no ids and find the first id where the
        // marker should be.
        write_action(s, 0, 3);
        s.main.rl(MARKER);
    });
    const BlockAction a = decode_block_action(f.streams());
    EXPECT_TRUE(a.selection.empty());
    EXPECT_EQ(a.element_ids, (std::vector<std::int32_t>{10, 11, 12}));
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// Reads two actions whose tails differ and checks the marker after each. The trailing byte is part
// of the layout, and leaving it out would put every later read eight bits off.
TEST(DwgDynamicBlockObject, ActionsEndWhereTheirLayoutsSay) {
    // Move: two connections, two BD and a byte.
    auto move = record_frame(DwgVersion::AC1024, [](DwgStreamWriter& s) {
        write_action(s, 2, 1);
        // A connection is a code followed by a name. AC1024 keeps the names in the text stream, so
        // in the main data the two codes stand next to each other.
        s.main.bl(1);
        s.t("X");
        s.main.bl(2);
        s.t("Y");
        s.main.bd(3.5).bd(-1.5).rc(0xA5);
        s.main.rl(MARKER);
    });
    // The result is copied into m rather than bound by reference, because the optional returned by
    // the call is a temporary that ends with this statement.
    const auto m = std::get<MoveAction>(*dwg_read_dynamic_block_object(move.streams(), "BLOCKMOVEACTION"));
    EXPECT_EQ(m.action.selection, (std::vector<Handle>{0x100, 0x101}));
    EXPECT_EQ(m.connections[1].name, "Y");
    EXPECT_EQ(m.value_140, 3.5);
    EXPECT_EQ(m.value_141, -1.5);
    EXPECT_EQ(m.trailing_byte, 0xA5);
    EXPECT_EQ(dwg_read_raw_long(move.streams().main), MARKER);

    // Scale: the action with its base point, three connections, then a byte.
    auto scale = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        // The scale action has two groups of connections: two that belong to the base point part,
        // and three of its own after the dependent flag and the offset. The groups use different
        // codes and names, so mixing them up is visible.
        write_action(s, 1, 0);
        s.main.bd3(2, 2, 0);
        for (int i = 0; i < 2; ++i)
            s.main.bl(5).tv("b");
        s.main.b(true).bd3(3, 3, 0);
        for (int i = 0; i < 3; ++i)
            s.main.bl(7 + static_cast<std::uint32_t>(i)).tv("s");
        s.main.rc(0x3C);
        s.main.rl(MARKER);
    });
    const auto sc =
        std::get<ScaleAction>(*dwg_read_dynamic_block_object(scale.streams(), "BLOCKSCALEACTION"));
    EXPECT_EQ(sc.action.base_point, (Point3{2, 2, 0}));
    EXPECT_TRUE(sc.action.dependent);
    EXPECT_EQ(sc.action.base_point_offset, (Point3{3, 3, 0}));
    // The own connections carry the codes 7, 8 and 9, so the third one must read 9. A shift by one
    // entry would give another number.
    EXPECT_EQ(sc.own_connections[2].code, 9);
    EXPECT_EQ(sc.trailing_byte, 0x3C);
    EXPECT_EQ(dwg_read_raw_long(scale.streams().main), MARKER);
}

// An empty handle list must not end the record early: the count of the code entries follows
// directly, and the closing values come after those.
TEST(DwgDynamicBlockObject, StretchActionWithoutHandleEntriesGoesOnToItsCodeEntries) {
    auto f = record_frame(DwgVersion::AC1021, [](DwgStreamWriter& s) {
        write_action(s, 0, 0);
        s.main.bl(1);
        s.t("A");
        s.main.bl(2);
        s.t("B");
        // The count is in points, not in numbers: 2 is followed by four raw doubles, which become
        // (1, 2) and (3, 4).
        s.main.bl(2).rd(1).rd(2).rd(3).rd(4);   // frame points
        s.main.bl(0);                           // no handle entries
        // The count of code entries is a BL, but the number of ids inside an entry is a BS. Here
        // 95 is the entry's value, 2 its number of ids, and 6 and 7 are the ids.
        s.main.bl(1).bl(95).bs(2).bl(6).bl(7);  // one code entry with two ids
        s.main.bd(0.5).bd(0.75).rc(1);
        s.main.rl(MARKER);
    });
    const auto a = std::get<StretchAction>(*dwg_read_dynamic_block_object(f.streams(), "BLOCKSTRETCHACTION"));
    EXPECT_EQ(a.frame, (std::vector<Point2>{{1, 2}, {3, 4}}));
    EXPECT_TRUE(a.entities.empty());
    ASSERT_EQ(a.groups.size(), 1u);
    EXPECT_EQ(a.groups[0].value_95, 95);
    EXPECT_EQ(a.groups[0].nodes, (std::vector<std::int32_t>{6, 7}));
    EXPECT_EQ(a.value_141, 0.75);
    EXPECT_EQ(a.trailing_byte, 1);
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// The handles and their codes are parallel lists under a single count. The codes are not
// interleaved with the handles and have no count of their own, so a reader that looked for one
// would take the 20 for it.
TEST(DwgDynamicBlockObject, PolarStretchActionReadsOneCodePerHandle) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        write_action(s, 0, 0);
        for (int i = 0; i < 6; ++i)
            s.main.bl(0).tv("");
        s.main.bl(0);  // no frame points
        s.main.bl(4);
        for (std::uint64_t i = 0; i < 4; ++i)
            s.h(5, 0x200 + i);
        for (std::uint16_t i = 0; i < 4; ++i)
            s.main.bs(static_cast<std::uint16_t>(20 + i));
        // The list after the codes does have its own count: one entry, holding 99.
        s.main.bl(1).bl(99);
        s.main.rl(MARKER);
    });
    const auto a =
        std::get<PolarStretchAction>(*dwg_read_dynamic_block_object(f.streams(), "BLOCKPOLARSTRETCHACTION"));
    EXPECT_EQ(a.rotate_entities.size(), 4u);
    EXPECT_EQ(a.values_74, (std::vector<std::int16_t>{20, 21, 22, 23}));
    EXPECT_EQ(a.values_76, (std::vector<std::int32_t>{99}));
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// The number of entries is rows times columns, held at the limit instead of wrapping and then cut
// to 100000. For 65536 by 65536 the product is 2^32, which would wrap to 0 in 32 bits and lose all
// entries. For -2 by 3 it is -6 and nothing is read.
TEST(DwgDynamicBlockObject, LookupActionEntriesAreTheSaturatedProductCut) {
    struct Case {
        std::int32_t rows;
        std::int32_t columns;
        std::size_t entries;
    };
    const Case cases[] = {
        {2, 3, 6}, {-2, 3, 0}, {1000, 1000, 100000}, {65536, 65536, 100000}, {-65536, 65536, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        auto f = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
            write_action(s, 0, 0);
            // The texts all come first and the entries after them, so both loops below have to run
            // over the cut number and not over the product. For 1000 by 1000 that is 100000 of
            // each.
            s.main.bls(c.rows).bls(c.columns);
            // Empty texts, then entries of three (code 0, empty name) connections and two flags;
            // each of those zero values is the two bits 10.
            for (std::size_t i = 0; i < c.entries; ++i)
                s.main.bits(2, 2);
            // Three connections at four bits each make the 12 bits, and the two flags bring an
            // entry to 14. With its two-bit text a cell costs 16 bits, which keeps the largest
            // case near 200 kB.
            for (std::size_t i = 0; i < c.entries; ++i)
                s.main.bits(0b101010101010, 12).b(true).b(false);
            s.main.b(true);
            s.main.rl(MARKER);
        });
        const auto a =
            std::get<LookupAction>(*dwg_read_dynamic_block_object(f.streams(), "BLOCKLOOKUPACTION"));
        // The row count is kept as it was read, even when it is negative or the product was cut.
        // Code that walks the entries must use the size of the list and not multiply rows and
        // columns again.
        EXPECT_EQ(a.rows, c.rows);
        EXPECT_EQ(a.cells.size(), c.entries);
        ASSERT_EQ(a.entries.size(), c.entries);
        // Calling back() on an empty vector is undefined, and two of the cases have no entries.
        // Checking the last entry rather than the first shows that the bits are still aligned at
        // the end of the list.
        if (c.entries > 0) {
            EXPECT_TRUE(a.entries.back().flag_282);
        }
        EXPECT_TRUE(a.flag_280);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// ---- Small records ---------------------------------------------------------------------------------

TEST(DwgDynamicBlockObject, VersionLinksOfEveryNameReadAShortAndAHandle) {
    // The names share one layout, a short and then a handle. The earlier name test proves the kind
    // from zero bits, while this one proves that the two values arrive under any of the four
    // names.
    for (const std::string_view name :
         {"BLOCKREPRESENTATION", "ACDB_BLOCKREPRESENTATION_DATA", "DYNAMICBLOCKPURGEPREVENTER",
          "ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION"}) {
        SCOPED_TRACE(std::string(name));
        auto f = record_frame(DwgVersion::AC1032, [](DwgStreamWriter& s) {
            s.main.bs(1);
            s.h(4, 0x1F);
            s.main.rl(MARKER);
        });
        const auto link = std::get<RepresentationData>(*dwg_read_dynamic_block_object(f.streams(), name));
        EXPECT_EQ(link.value_70, 1);
        EXPECT_EQ(link.block, 0x1Fu);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The edge count is stored after the last node and not next to the node count, so a wrong node
// size also spoils the edges.
TEST(DwgDynamicBlockObject, EvaluationGraphReadsItsNodesAndEdges) {
    auto f = record_frame(DwgVersion::AC1027, [](DwgStreamWriter& s) {
        s.main.bl(96).bl(97);
        s.main.bl(2);
        for (std::uint32_t i = 0; i < 2; ++i) {
            // A node is three numbers, a handle and four links. The links are written as signed
            // values, and -1 has to come back as -1 and not as a large unsigned number.
            s.main.bl(i).bl(32).bls(-1);
            s.h(3, 0x2E2 + i);
            s.main.bls(-1).bls(-1).bls(-1).bls(-1);
        }
        s.main.bl(1);
        // An edge is ten numbers, written here as 0 to 9, so each value tells its own place: the
        // field to is the fifth number and reads 4, and data[4] is the tenth and reads 9.
        for (std::uint32_t i = 0; i < 10; ++i)
            s.main.bl(i);
        s.main.rl(MARKER);
    });
    const auto g = std::get<EvalGraph>(*dwg_read_dynamic_block_object(f.streams(), "ACAD_EVALUATION_GRAPH"));
    EXPECT_EQ(g.value_96, 96);
    ASSERT_EQ(g.nodes.size(), 2u);
    EXPECT_EQ(g.nodes[1].expression, 0x2E3u);
    EXPECT_EQ(g.nodes[1].next, -1);
    ASSERT_EQ(g.edges.size(), 1u);
    EXPECT_EQ(g.edges[0].to, 4);
    EXPECT_EQ(g.edges[0].data[4], 9);
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// ---- Hostile counts --------------------------------------------------------------------------------

// Records of about 100 bytes that announce 100000 entries keep no more than their bits can hold.
TEST(DwgDynamicBlockObject, HugeCountsInSmallRecordsStayWithinTheRecord) {
    struct Case {
        std::string_view name;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*write)(DwgStreamWriter&);
    };
    const Case cases[] = {
        {"BLOCKLOOKUPACTION",
         [](DwgStreamWriter& s) {
             // Both action lists announce 100000 entries that the record does not hold.
             write_element(s, "Action");
             // The counts are written by hand because write_action would really write as many
             // handles and ids as it is told to announce.
             s.main.bd3(0, 0, 0).bls(100000).bls(100000);
             s.main.bls(100000).bls(100000);
         }},
        {"ACAD_EVALUATION_GRAPH", [](DwgStreamWriter& s) { s.main.bl(0).bl(0).bls(100000).bls(100000); }},
        {"BLOCKSTRETCHACTION",
         [](DwgStreamWriter& s) {
             write_action(s, 0, 0);
             s.main.bl(0).bl(0).bls(100000).bls(100000).bls(100000);
         }},
        {"BLOCKPOLARSTRETCHACTION",
         [](DwgStreamWriter& s) {
             write_action(s, 0, 0);
             s.main.bls(100000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            c.write(s);
            // The byte 0xAA is the bit pair 10 four times, the two-bit form of a zero BL, BS or
            // BD. These 60 bytes can thus hold up to 240 of the smallest values, which is the
            // cheapest way to fill a list and the hardest test of its bound.
            for (int i = 0; i < 60; ++i)
                s.main.rc(0xAA);
        });
        const auto data = dwg_read_dynamic_block_object(f.streams(), c.name);
        // Running out of bits does not turn the result into an empty optional: the name was
        // accepted, so the object comes back with what could be read.
        ASSERT_TRUE(data);
        std::visit(
            [](const auto& d) {
                using T = std::decay_t<decltype(d)>;
                if constexpr (std::is_same_v<T, LookupAction>) {
                    // The bound of 1000 is loose on purpose. It lies well above what a record of
                    // this size can hold and far below the 100000 announced, so it does not depend
                    // on how many entries the filler happens to yield.
                    EXPECT_LT(d.entries.size(), 1000u);
                    EXPECT_LT(d.action.selection.size(), 1000u);
                } else if constexpr (std::is_same_v<T, EvalGraph>) {
                    EXPECT_LT(d.nodes.size() + d.edges.size(), 1000u);
                } else if constexpr (std::is_same_v<T, StretchAction>) {
                    EXPECT_LT(d.frame.size() + d.entities.size() + d.groups.size(), 1000u);
                } else if constexpr (std::is_same_v<T, PolarStretchAction>) {
                    EXPECT_LT(d.frame.size() + d.rotate_entities.size(), 1000u);
                }
            },
            *data);
    }
}

}  // namespace dynamic_block_object_test
}  // namespace
}  // namespace cad
