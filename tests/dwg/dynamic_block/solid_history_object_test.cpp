// The solid-history objects read by class name: the exact names, the history record, the node part
// every node opens with, and the counted lists and embedded curves of the operation nodes.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {
namespace solid_history_object_test {

using test::DwgStreamWriter;
using test::MARKER;
using test::record_frame;

// Takes the version from the header of the record itself and derives the family from it, so the
// reader is told the same version the record was written for. The frame is passed by reference
// because the tests go on to read the marker from the cursor this call leaves behind.
std::optional<DynamicBlockData> read(test::RecordFrame& f, std::string_view name) {
    const DwgVersion v = f.streams().header.version;
    return dwg_read_solid_history_object(f.streams(), name, test::family_of(v), v);
}

// The node part: an expression with value code 0, two BL, sixteen BD, colour, BL and material.
void write_node(DwgStreamWriter& s) {
    // The value code 0 brings no value with it, so the node id 4 follows the code directly.
    s.main.bl(1).bl(2).bl(3).bs(0).bl(4);
    s.main.bl(90).bl(91);
    // The remainder is zero at 0, 5, 10 and 15, the diagonal of a four by four matrix, so the
    // sixteen numbers are the identity.
    for (int i = 0; i < 16; ++i)
        s.main.bd(i % 5 == 0 ? 1.0 : 0.0);
    // The stored form of the colour depends on the version: a word from AC1018 on and an index
    // before. The rest of the node is written the same way for all versions.
    if (s.version >= DwgVersion::AC1018) {
        s.main.cmc_word(0xC3000005);
    } else {
        s.main.cmc_index(5);
    }
    s.main.bl(92);
    s.h(5, 0x269);
}

// Checks the values write_node puts down. The colour is not compared, but value_92 comes right
// after it in the main data, so a colour read with the wrong length would show there.
void expect_node(const ShHistoryNode& node) {
    EXPECT_EQ(node.expression_part.node_id, 4);
    EXPECT_EQ(node.value_90, 90);
    EXPECT_EQ(node.value_91, 91);
    EXPECT_EQ(node.transform[0], 1.0);
    EXPECT_EQ(node.transform[15], 1.0);
    EXPECT_EQ(node.transform[1], 0.0);
    EXPECT_EQ(node.value_92, 92);
    EXPECT_EQ(node.material, 0x269u);
}

// Unlike the dynamic-block names, these are case-sensitive, so the lower-case spelling is refused
// along with spaces, a shortened name and a name that belongs to the other reader.
TEST(DwgSolidHistoryObject, NamesAreComparedExactly) {
    for (const std::string_view name :
         {"ACSH_BOX_CLASS ", " ACSH_BOX_CLASS", "acsh_box_class", "ACSH_BOX", "", "BLOCKXYGRIP"}) {
        // The record holds a complete node with handles, so a reader that began on the node before
        // settling the name would move at least one of the two cursors.
        auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
            write_node(s);
            s.h(5, 0x30);
        });
        const std::uint64_t main = dwg_bit_position(f.streams().main);
        const std::uint64_t handles = dwg_bit_position(*f.streams().handles);
        EXPECT_FALSE(read(f, name).has_value()) << name;
        EXPECT_EQ(dwg_bit_position(f.streams().main), main);
        EXPECT_EQ(dwg_bit_position(*f.streams().handles), handles);
    }
}

TEST(DwgSolidHistoryObject, HistoryRecordHasNoNodePart) {
    for (const bool handles_in_main : {false, true}) {
        auto f = record_frame(DwgVersion::AC1021, [&](DwgStreamWriter& s) {
            // This has to be set before the handle is written. In the second pass the handle then
            // lies in the main data between the numbers 29 and 1, and the fields after it read
            // correctly only if it is taken from there.
            s.handles_in_main = handles_in_main;
            s.main.bl(33).bl(29);
            s.h(3, 0x2E3);
            s.main.bl(1).b(true).b(false);
            s.main.rl(MARKER);
        });
        // With the handle stream gone, the reader has to take handles from the main data, which
        // matches what the writer did.
        if (handles_in_main) f.streams().handles.reset();
        const auto h = std::get<ShHistory>(*read(f, "ACSH_HISTORY_CLASS"));
        EXPECT_EQ(h.value_90, 33);
        EXPECT_EQ(h.value_91, 29);
        EXPECT_EQ(h.history_handle, 0x2E3u);
        EXPECT_EQ(h.value_92, 1);
        EXPECT_TRUE(h.flag_280);
        EXPECT_FALSE(h.flag_281);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The wedge wraps a box and the cone wraps a cylinder, so the inner parts can be compared whole.
// The variant index still has to differ, since it is what tells the twins apart.
TEST(DwgSolidHistoryObject, TwinKindsShareTheirLayout) {
    struct Case {
        std::string_view first;
        std::string_view second;
    };
    for (const Case& c :
         {Case{"ACSH_BOX_CLASS", "ACSH_WEDGE_CLASS"}, Case{"ACSH_CYLINDER_CLASS", "ACSH_CONE_CLASS"}}) {
        const auto write = [](DwgStreamWriter& s) {
            write_node(s);
            s.main.bl(7).bl(8).bd(1.5).bd(2.5).bd(3.5).bd(4.5);
        };
        // The twins need separate frames with the same content, as reading the first one uses up
        // its bits.
        auto a = record_frame(DwgVersion::AC1015, write);
        auto b = record_frame(DwgVersion::AC1015, write);
        const auto first = read(a, c.first);
        const auto second = read(b, c.second);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->index(), second->index());
        if (const auto* box = std::get_if<ShBox>(&*first)) {
            expect_node(box->history);
            EXPECT_EQ(*box, std::get<ShWedge>(*second).box);
            EXPECT_EQ(box->height, 3.5);
        } else {
            const auto& cylinder = std::get<ShCylinder>(*first);
            EXPECT_EQ(cylinder, std::get<ShCone>(*second).cylinder);
            EXPECT_EQ(cylinder.values[3], 4.5);
        }
    }
}

// The byte 0x83 begins with the bits 10, which a BS reader would take as a complete zero, leaving
// six bits behind and shifting both operands. Its top bit is set as well, so a signed byte would
// come back negative and fail the comparison.
TEST(DwgSolidHistoryObject, BooleanOperationIsOneRawByte) {
    auto f = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        write_node(s);
        s.main.bl(1).bl(2).rc(0x83).bl(5).bl(6);
        s.main.rl(MARKER);
    });
    const auto b = std::get<ShBoolean>(*read(f, "ACSH_BOOLEAN_CLASS"));
    expect_node(b.history);
    EXPECT_EQ(b.operation, 0x83);
    EXPECT_EQ(b.operand_2, 6);
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// The two counts are stored in one order and their values in the other. Reading the values in
// count order would give 30, 31, 20 and then 21, 22, and the marker would still be found, so only
// comparing the contents catches the mistake.
TEST(DwgSolidHistoryObject, FilletValuesOfTheThirdListComeBeforeThoseOfTheSecond) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        write_node(s);
        s.main.bl(1).bl(2).bl(3);
        s.main.bl(2).bl(10).bl(11);   // edges
        s.main.bl(1).bd(0.5);         // values_1
        s.main.bl(3).bl(2);           // counts of values_2 and values_3
        s.main.bd(30).bd(31);         // values_3
        s.main.bd(20).bd(21).bd(22);  // values_2
        s.main.rl(MARKER);
    });
    const auto fillet = std::get<ShFillet>(*read(f, "ACSH_FILLET_CLASS"));
    EXPECT_EQ(fillet.values_94, (std::vector<std::int32_t>{10, 11}));
    EXPECT_EQ(fillet.values_41, (std::vector<double>{0.5}));
    EXPECT_EQ(fillet.values_42, (std::vector<double>{20, 21, 22}));
    EXPECT_EQ(fillet.values_43, (std::vector<double>{30, 31}));
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

TEST(DwgSolidHistoryObject, FilletCountsBelowOneReadNothing) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        write_node(s);
        s.main.bl(1).bl(2).bl(3);
        // All four counts are still read, one after another, and add no values. Stopping at the
        // first count below one would leave the other three in front of the marker.
        s.main.bls(-7).bls(0).bls(-1).bls(-2);
        s.main.rl(MARKER);
    });
    const auto fillet = std::get<ShFillet>(*read(f, "ACSH_FILLET_CLASS"));
    EXPECT_TRUE(fillet.values_94.empty() && fillet.values_41.empty() && fillet.values_42.empty() &&
                fillet.values_43.empty());
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// The announced count includes absent sections, so the list can come out shorter than the count:
// three are written and two kept. A position in the result is therefore not the position in the
// record, and the third section written is found at index 1.
TEST(DwgSolidHistoryObject, AbsentLoftSectionIsConsumedAndNotKept) {
    auto f = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        write_node(s);
        s.main.bl(1).bl(2);
        s.main.bl(3);
        s.main.bl(19).bl(2).rc(0x11).rc(0x12);
        // The five bytes must be skipped although nothing is kept of them. Otherwise the type and
        // size of the next section would be read out of these bytes.
        s.main.bl(0).bl(5).rc(1).rc(2).rc(3).rc(4).rc(5);  // type 0: absent, its bytes consumed
        s.main.bl(1).bl(1).rc(0x7F);                       // a TEXT: kept as it is
        s.main.bl(0);                                      // no guides
        s.main.rl(MARKER);
    });
    const auto loft = std::get<ShLoft>(*read(f, "ACSH_LOFT_CLASS"));
    ASSERT_EQ(loft.cross_sections.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Line>(loft.cross_sections[0].value));  // a LINE is decoded
    // Loft sections give their size in bytes, so the one byte is recorded as 8 bits, together with
    // the type code 1.
    EXPECT_EQ(loft.cross_sections[1].value, EmbeddedEntityVariant(UnsupportedEmbeddedEntity{{0x7F}, 8, 1}));
    EXPECT_TRUE(loft.guides.empty());
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

TEST(DwgSolidHistoryObject, RevolveWithoutCurveBytesEndsAfterTheCurveCounts) {
    auto f = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        write_node(s);
        s.main.bl(1).bl(2).bd3(1, 2, 3).rd(0).rd(1);
        for (int i = 0; i < 6; ++i)
            s.main.bd(i);
        s.main.b(true).b(false);
        // The type is not zero here, but the size is, and that alone leaves the profile absent.
        s.main.bl(17).bl(0);
        s.main.rl(MARKER);
    });
    const auto revolve = std::get<ShRevolve>(*read(f, "ACSH_REVOLVE_CLASS"));
    EXPECT_EQ(revolve.axis_direction_y, 1.0);
    // The six numbers are 0 to 5 and values_43[3] is the last of them, so the list starts at the
    // third number and the first two belong to other fields.
    EXPECT_EQ(revolve.values_43[3], 5.0);
    EXPECT_TRUE(revolve.flag_290);
    EXPECT_FALSE(revolve.profile.has_value());
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// A profile whose byte count runs past the end of the record keeps the byte that holds the last
// bits of the main data, as a file that ends the curve part-way through a byte still holds them.
TEST(DwgSolidHistoryObject, RevolveProfileKeepsTheLastPartialByte) {
    for (const DwgVersion version : {DwgVersion::AC1015, DwgVersion::AC1024}) {
        SCOPED_TRACE(static_cast<int>(version));
        auto f = record_frame(version, [](DwgStreamWriter& s) {
            write_node(s);
            s.main.bl(1).bl(2).bd3(1, 2, 3).rd(0).rd(1);
            for (int i = 0; i < 6; ++i)
                s.main.bd(i);
            s.main.b(true).b(false);
            // The type 500 is not decoded, so the profile is kept as raw bytes. Of the 40 bytes
            // claimed, 8 + 4 = 12 bits are there, which take two bytes to hold.
            s.main.bl(500).bl(40).rc(0x12).bits(0xA, 4);  // 40 bytes claimed, 12 bits held
        });
        const auto revolve = std::get<ShRevolve>(*read(f, "ACSH_REVOLVE_CLASS"));
        ASSERT_TRUE(revolve.profile.has_value());
        const auto& kept = std::get<UnsupportedEmbeddedEntity>(revolve.profile->value);
        ASSERT_EQ(kept.bytes.size(), 2u);
        EXPECT_EQ(kept.bytes[0], 0x12);
        // Just the upper four bits came from the record, so the lower four are shifted out before
        // the comparison.
        EXPECT_EQ(kept.bytes[1] >> 4, 0xA);
        // The size is counted in whole bytes, 2 x 8 = 16, and not as the 12 bits that were
        // present.
        EXPECT_EQ(kept.bit_count, 16u);
        EXPECT_EQ(kept.type_code, 500);
    }
}

// A sweep gives the sizes of its curves in bits, where the loft and the revolve use bytes. Reading
// the 12 below as bytes would swallow the path header and the marker.
TEST(DwgSolidHistoryObject, SweepEndsWithItsTwoCurvesSizedInBits) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        write_node(s);
        s.main.bl(1).bl(2).bd3(0, 0, 1);
        for (int i = 0; i < 6; ++i)
            s.main.bd(i);
        s.main.rc(2).rc(3);
        for (int i = 0; i < 6; ++i)
            s.main.b(i % 2 == 0);
        s.main.bd(1).bd3(1, 0, 0).bd(0);
        // A single 1.0 at the front of the 32 numbers shows that sweep_transform starts with the
        // first of them.
        for (int i = 0; i < 32; ++i)
            s.main.bd(i == 0 ? 1.0 : 0.0);
        // The 12 bits are rounded up to two stored bytes, and the marker after the path is found
        // only if all 16 bits are consumed. The kept size stays 12, so the padding can still be
        // told from the data.
        s.main.bl(1).bl(12).rc(0xAB).rc(0xC0);  // a TEXT, not decoded: 12 bits in two bytes
        s.main.bl(77).bl(0);                    // no path bits: absent
        s.main.rl(MARKER);
    });
    const ShSweepBase base = std::get<ShSweep>(*read(f, "ACSH_SWEEP_CLASS")).base;
    expect_node(base.history);
    EXPECT_EQ(base.direction, (Point3{0, 0, 1}));
    EXPECT_EQ(base.align_angle, 5.0);
    EXPECT_EQ(base.align_option, 2);
    EXPECT_EQ(base.option_71, 3);
    EXPECT_EQ(base.flags, (std::array<bool, 6>{true, false, true, false, true, false}));
    EXPECT_EQ(base.reference_vector, (Point3{1, 0, 0}));
    EXPECT_EQ(base.sweep_transform[0], 1.0);
    ASSERT_TRUE(base.profile.has_value());
    EXPECT_EQ(base.profile->value, EmbeddedEntityVariant(UnsupportedEmbeddedEntity{{0xAB, 0xC0}, 12, 1}));
    EXPECT_FALSE(base.path.has_value());
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

TEST(DwgSolidHistoryObject, HugeCountsInSmallRecordsStayWithinTheRecord) {
    for (const std::string_view name : {"ACSH_FILLET_CLASS", "ACSH_CHAMFER_CLASS", "ACSH_LOFT_CLASS"}) {
        SCOPED_TRACE(std::string(name));
        auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
            // The node is written out with zeros in the same order as in write_node, including the
            // word form of the colour that AC1018 uses.
            s.main.bl(0).bl(0).bl(0).bs(0).bl(0);
            s.main.bl(0).bl(0);
            for (int i = 0; i < 16; ++i)
                s.main.bd(0);
            s.main.cmc_word(0xC0000000);
            s.main.bl(0);
            s.h(5, 0);
            // One tail serves three layouts. A loft has two numbers before its first count, so it
            // takes the first 100000 as that count. A fillet has three, so the first 100000 is its
            // third number and the counts begin with the second.
            s.main.bl(0).bl(0).bls(100000).bls(100000).bls(100000).bls(100000);
            for (int i = 0; i < 60; ++i)
                s.main.rc(0xFF);
        });
        const auto data = read(f, name);
        ASSERT_TRUE(data);
        // The loop body is shared by the three names, so the kind that was read selects which
        // lists are checked.
        if (const auto* fillet = std::get_if<ShFillet>(&*data)) {
            EXPECT_LT(fillet->values_94.size() + fillet->values_41.size() + fillet->values_42.size(), 1000u);
        }
        if (const auto* loft = std::get_if<ShLoft>(&*data)) {
            EXPECT_LT(loft->cross_sections.size() + loft->guides.size(), 1000u);
        }
        if (const auto* chamfer = std::get_if<ShChamfer>(&*data)) {
            EXPECT_LT(chamfer->values_94.size(), 1000u);
        }
    }
}

}  // namespace solid_history_object_test
}  // namespace
}  // namespace cad
