// The entities kept as `ExtendedEntity`: the name dispatch, the simple kinds, the parameter and grip
// entities, and proxy entities with their graphics, data blocks, references and format.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/entities/special_entities.h"
#include "core/model/split_proxy_data.h"
#include "tests/dxf/entities/entity_test_support.h"
#include "tests/support/registered_payload.h"

namespace cad {
namespace {

using test::Pairs;
using test::ReaderCase;
using test::run_cases;

using Bytes = std::vector<std::uint8_t>;

// std::get throws when the entity holds another alternative, so a wrong kind fails the test at
// once. The reference points into the entity, which must outlive it.
template <class D>
const D& data_of(const ExtendedEntity& e) {
    return std::get<D>(e.data);
}

TEST(DxfSpecialEntities, NameDispatch) {
    struct Case {
        const char* name;
        bool special;
        // Position of the expected type in the entity's data variant, so reordering the
        // alternatives means updating this table. It is not checked for rows where special is
        // false.
        std::size_t variant;
    };
    // The rows cover mixed case and near misses: one letter too many, one too few, an empty name,
    // and a 36-character name that starts with a valid one. Matching must therefore ignore case
    // but compare the whole name.
    const Case cases[] = {
        {"CAMERA", true, 0},
        {"camera", true, 0},
        {"NAVISWORKSMODEL", true, 5},
        {"COORDINATION_MODEL", true, 5},
        {"ACAD_PROXY_ENTITY", true, 8},
        {"OLEFRAME", true, 9},
        {"LAYOUTPRINTCONFIG", true, 10},
        {"FORMAT", true, 11},
        {"Format", true, 11},
        {"format", true, 11},
        {"RTEXT", true, 3},
        {"REPEAT", true, 12},
        {"ENDREP", true, 12},
        {"LOAD", true, 12},
        {"JUMP", true, 12},
        {"XYGRIPENTITY", true, 13},
        {"visibilityparameterentity", true, 13},
        {"CAMERAS", false, 0},
        {"CAMER", false, 0},
        {"", false, 0},
        {"LINE", false, 0},
        {"XYGRIPENTITYXYGRIPENTITYXYGRIPENTITY", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name test and the reader have to agree on every row, or a caller that asks first
        // would be misled about what the reader accepts.
        EXPECT_EQ(dxf_is_special_entity_name(c.name), c.special);
        auto source = test::dxf_source_after_marker({{8, "L1"}, {0, "LINE"}});
        auto read = dxf_read_entity_special(*source, c.name);
        // An unknown name is not an error: the outer result still succeeds, and the inner optional
        // is empty. Both levels are checked for that reason.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->has_value(), c.special);
        if (c.special) {
            EXPECT_EQ((*read)->data.index(), c.variant);
            EXPECT_EQ((*read)->common.layer, "L1");
            // The reader must leave the 0 pair that starts the next entity unread, since the
            // caller needs it to continue.
            EXPECT_EQ(test::next_pair_text(*source), "0 LINE");
        } else {
            // Nothing read.
            EXPECT_EQ(test::next_pair_text(*source), "8 L1");
        }
    }
}

TEST(DxfSpecialEntities, ParameterAndGripKinds) {
    // Each name is used in both directions, to choose the kind while reading and to be rebuilt
    // from the kind afterwards. A new kind needs both mappings and a row here.
    const std::pair<const char*, ParameterGripKind> kinds[] = {
        {"ALIGNMENTPARAMETERENTITY", ParameterGripKind::AlignmentParameterEntity},
        {"BASEPOINTPARAMETERENTITY", ParameterGripKind::BasePointParameterEntity},
        {"FLIPPARAMETERENTITY", ParameterGripKind::FlipParameterEntity},
        {"LINEARPARAMETERENTITY", ParameterGripKind::LinearParameterEntity},
        {"POINTPARAMETERENTITY", ParameterGripKind::PointParameterEntity},
        {"ROTATIONPARAMETERENTITY", ParameterGripKind::RotationParameterEntity},
        {"VISIBILITYPARAMETERENTITY", ParameterGripKind::VisibilityParameterEntity},
        {"XYPARAMETERENTITY", ParameterGripKind::XYParameterEntity},
        {"FLIPGRIPENTITY", ParameterGripKind::FlipGripEntity},
        {"LINEARGRIPENTITY", ParameterGripKind::LinearGripEntity},
        {"POLARGRIPENTITY", ParameterGripKind::PolarGripEntity},
        {"ROTATIONGRIPENTITY", ParameterGripKind::RotationGripEntity},
        {"VISIBILITYGRIPENTITY", ParameterGripKind::VisibilityGripEntity},
        {"XYGRIPENTITY", ParameterGripKind::XYGripEntity},
    };
    for (const auto& [name, kind] : kinds) {
        SCOPED_TRACE(name);
        auto source = test::dxf_source_after_marker({{100, "AcDbEntity"}, {62, "3"}, {370, "25"}});
        auto read = test::special_entity_reader(name)(*source);
        ASSERT_TRUE(read);
        EXPECT_EQ(data_of<ParameterGripEntity>(*read).kind, kind);
        EXPECT_EQ(read->common.color, EntityColor::index(3));
        // The name is rebuilt from the stored entity, so this fails if two kinds share a name or
        // the reverse mapping lacks one.
        EXPECT_EQ(dxf_extended_entity_name(*read), name);
    }
}

TEST(DxfSpecialEntities, SimpleKinds) {
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"RTEXT fields; the rotation in degrees as written",
             {{1, "a.txt"},
              {7, "Std"},
              {10, "1"},
              {20, "2"},
              {210, "0"},
              {220, "1"},
              {40, "2.5"},
              {50, "90"},
              {70, "3"}},
             [](const ExtendedEntity& e) {
                 const auto& t = data_of<RTextEntity>(e);
                 EXPECT_EQ(t.contents, "a.txt");
                 EXPECT_EQ(t.style, "Std");
                 EXPECT_EQ(t.insertion, (Point3{1, 2, 0}));
                 // Codes 210 and 220 are given without 230, and z comes out as 0. Once part of a
                 // normal is read, the missing z does not keep the 1 of the default (0, 0, 1).
                 EXPECT_EQ(t.normal, (Vector3{0, 1, 0}));
                 EXPECT_EQ(t.height, 2.5);
                 // The value stays 90 in degrees, unlike underlay and viewport angles, which their
                 // readers turn into radians.
                 EXPECT_EQ(t.rotation, 90.0);
                 EXPECT_EQ(t.flags, 3);
             }},
            {"RTEXT without a normal keeps (0, 0, 1)",
             {{10, "1"}},
             [](const ExtendedEntity& e) {
                 EXPECT_EQ(data_of<RTextEntity>(e).normal, (Vector3{0, 0, 1}));
                 EXPECT_EQ(data_of<RTextEntity>(e).insertion, Point3{});
             }},
        },
        test::special_entity_reader("RTEXT"));
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"camera view handle",
             {{340, "1F"}},
             [](const ExtendedEntity& e) { EXPECT_EQ(data_of<CameraEntity>(e).view_handle, 0x1Fu); }},
            {"camera handle that does not parse is 0",
             {{340, "1F"}, {340, "G1"}},
             [](const ExtendedEntity& e) { EXPECT_EQ(data_of<CameraEntity>(e).view_handle, 0u); }},
        },
        test::special_entity_reader("CAMERA"));
    // Despite the name, this holds eighteen pairs, valued 1 to 18: sixteen for the transform, one
    // for the scale and one too many.
    Pairs seventeen;
    for (int i = 1; i <= 18; ++i)
        seventeen.push_back({40, std::to_string(i)});
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"three numbers: the rest of the transform 0, scale 1",
             {{40, "1"}, {40, "2"}, {40, "3"}, {70, "4"}, {340, "2A"}},
             [](const ExtendedEntity& e) {
                 const auto& m = data_of<NavisworksModelEntity>(e);
                 EXPECT_EQ(m.transform.values[0], 1.0);
                 EXPECT_EQ(m.transform.values[2], 3.0);
                 EXPECT_EQ(m.transform.values[5], 0.0);
                 // The last cell is 0 and not 1, so cells without a number are not filled from an
                 // identity matrix.
                 EXPECT_EQ(m.transform.values[15], 0.0);
                 EXPECT_EQ(m.unit_factor, 1.0);
                 EXPECT_EQ(m.flags, 4);
                 EXPECT_EQ(m.definition, std::optional<Handle>(0x2A));
             }},
            {"seventeen numbers and one more: the 17th is the scale", seventeen,
             [](const ExtendedEntity& e) {
                 const auto& m = data_of<NavisworksModelEntity>(e);
                 // Numbers fill the transform in file order, so the sixteenth lands in values[15]
                 // as 16. The seventeenth becomes the unit factor, and the eighteenth must not
                 // overwrite it.
                 EXPECT_EQ(m.transform.values[15], 16.0);
                 EXPECT_EQ(m.unit_factor, 17.0);
             }},
            {"no numbers: a zero transform",
             {},
             [](const ExtendedEntity& e) {
                 // With no 40 pairs the transform is all zeros, not identity, so code that uses it
                 // has to expect a matrix that collapses every point.
                 EXPECT_EQ(data_of<NavisworksModelEntity>(e).transform.values, (std::array<double, 16>{}));
             }},
        },
        test::special_entity_reader("COORDINATION_MODEL"));
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"values and chunks",
             {{70, "2"}, {71, "3"}, {90, "99"}, {310, "D0CF"}, {311, "11"}, {312, "12"}},
             [](const ExtendedEntity& e) {
                 const auto& f = data_of<OleFrameEntity>(e);
                 EXPECT_EQ(f.value_70, 2);
                 EXPECT_EQ(f.value_71, 3);
                 // Four bytes hold no compound file: all of them stay in front of it.
                 EXPECT_FALSE(f.compound_file->root);
                 // The codes 310, 311 and 312 feed one byte stream in file order: D0 CF, then 11,
                 // then 12.
                 EXPECT_EQ(join_chunks(f.compound_file->leading), (Bytes{0xD0, 0xCF, 0x11, 0x12}));
             }},
        },
        test::special_entity_reader("OLEFRAME"));
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"93 is the second value",
             {{93, "5"}, {100, "AcDbLayoutPrintConfig"}},
             [](const ExtendedEntity& e) {
                 // A lone 93 must not slide into the first value, which stays 0.
                 EXPECT_EQ(data_of<LayoutPrintConfigEntity>(e).value_1, 0);
                 EXPECT_EQ(data_of<LayoutPrintConfigEntity>(e).value_2, 5);
             }},
        },
        test::special_entity_reader("LAYOUTPRINTCONFIG"));
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"every pair kept; common codes take effect",
             {{100, "AcDbFormat"}, {8, "L1"}, {1, "x"}, {5, "2F"}},
             [](const ExtendedEntity& e) {
                 const auto& r = data_of<RawRecordEntity>(e);
                 // Stops the test here if the groups are absent, because the next check
                 // dereferences them.
                 ASSERT_TRUE(r.groups.has_value());
                 // The 8 and 5 pairs appear in this list and also set the layer and handle checked
                 // below. Reading a common code must not remove it from the raw record.
                 EXPECT_EQ(*r.groups, (std::vector<std::pair<std::int32_t, std::string>>{
                                          {100, "AcDbFormat"}, {8, "L1"}, {1, "x"}, {5, "2F"}}));
                 EXPECT_FALSE(r.bytes.has_value());
                 // No pair in the row gives a version, so 255 is the value a record read from DXF
                 // pairs starts with.
                 EXPECT_EQ(r.version, 255);
                 EXPECT_EQ(e.common.layer, "L1");
                 EXPECT_EQ(e.common.handle, 0x2Fu);
             }},
        },
        test::special_entity_reader("Format"));
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"ENDREP keeps 70, 71, 40, 41",
             {{70, "3"}, {71, "4"}, {40, "2.5"}, {1, "x"}},
             [](const ExtendedEntity& e) {
                 const auto& r = data_of<LegacyRecordEntity>(e);
                 EXPECT_EQ(r.kind, LegacyRecordKind::EndRepeat);
                 EXPECT_EQ(r.value_70, 3);
                 EXPECT_EQ(r.value_71, 4);
                 EXPECT_EQ(r.value_40, 2.5);
                 EXPECT_EQ(r.value_41, 0.0);
                 // The row has a 1 pair with "x", yet the text stays empty: ENDREP ignores that
                 // code, while LOAD below stores it.
                 EXPECT_EQ(r.text, "");
             }},
        },
        test::special_entity_reader("ENDREP"));
    // A count of -4 becomes 0, so code that uses the count does not meet a negative number or a
    // huge one made by conversion.
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"JUMP with a negative count",
             {{90, "-4"}},
             [](const ExtendedEntity& e) { EXPECT_EQ(data_of<LegacyRecordEntity>(e).count, 0); }},
        },
        test::special_entity_reader("JUMP"));
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"LOAD keeps the last text",
             {{1, "a"}, {1, "b"}, {90, "3"}},
             [](const ExtendedEntity& e) {
                 EXPECT_EQ(data_of<LegacyRecordEntity>(e).text, "b");
                 // The row carries 90 with 3, but LOAD does not take a count from it. Which codes
                 // matter depends on the record kind.
                 EXPECT_EQ(data_of<LegacyRecordEntity>(e).count, 0);
             }},
        },
        test::special_entity_reader("LOAD"));
}

// Throws if the reader turned the data into another type, such as RegisteredClassEntity, so using
// it also asserts that the entity stayed a proxy.
const ProxyEntityData& proxy_of(const ExtendedEntity& e) {
    return std::get<ProxyEntityData>(e.data);
}

// Joins the chunks in stored order. Chunk limits and bit counts are lost, so tests that care about
// them check those fields separately.
Bytes data_bytes(const ProxyData& data) {
    Bytes bytes;
    for (const ProxyDataChunk& chunk : data.chunks)
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    return bytes;
}

TEST(DxfSpecialEntities, TextFormsOfAsciiFiles) {
    // Binary files cannot write these values into their groups.
    auto source = test::dxf_source_after_marker({{70, "3"}, {71, "70000"}, {40, "x"}});
    auto read = test::special_entity_reader("ENDREP")(*source);
    ASSERT_TRUE(read);
    const auto& r = data_of<LegacyRecordEntity>(*read);
    EXPECT_EQ(r.value_70, 3);
    // 70000 does not fit a signed 16-bit value. The result is 0, not the 4464 that wrapping (70000
    // - 65536) would give.
    EXPECT_EQ(r.value_71, 0);
    EXPECT_EQ(r.value_40, 0.0);
    auto frame = test::dxf_source_after_marker({{310, "D0CF"}, {311, " 11E"}, {312, "0G12"}, {313, "A"}});
    auto read_frame = test::special_entity_reader("OLEFRAME")(*frame);
    ASSERT_TRUE(read_frame);
    // Bad hex costs as little as possible. In " 11E" the space is skipped and the unpaired E
    // dropped, in "0G12" the pair 0G is dropped but 12 survives, and the single "A" gives no byte.
    EXPECT_EQ(join_chunks(data_of<OleFrameEntity>(*read_frame).compound_file->leading),
              (Bytes{0xD0, 0xCF, 0x11, 0x12}));
    auto config = test::dxf_source_after_marker({{93, "5"}, {93, "x"}});
    auto read_config = test::special_entity_reader("LAYOUTPRINTCONFIG")(*config);
    ASSERT_TRUE(read_config);
    // The unreadable second 93 resets the value to 0; the 5 read before it is not kept.
    EXPECT_EQ(data_of<LayoutPrintConfigEntity>(*read_config).value_2, 0);
}

TEST(DxfProxyEntity, Blocks) {
    const Pairs proxy = {{100, "AcDbProxyEntity"}};
    // Takes the head by value, so the shared marker list is copied and each row starts from an
    // unchanged one.
    const auto with = [](Pairs head, const Pairs& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    run_cases(
        std::vector<ReaderCase<ExtendedEntity>>{
            {"graphics cut to their size",
             {{100, "AcDbEntity"}, {92, "4"}, {310, "010203040506"}},
             [](const ExtendedEntity& e) {
                 // The 310 pair holds six bytes but 92 declares four, so the last two are cut.
                 EXPECT_EQ(*e.common.extras->rare->graphics_data, (Bytes{1, 2, 3, 4}));
             }},
            {"graphics without a size are dropped",
             {{100, "AcDbEntity"}, {310, "0102"}},
             [](const ExtendedEntity& e) { EXPECT_FALSE(e.common.extras->rare->graphics_data.has_value()); }},
            {"chunks without a block size leave block B empty", with(proxy, {{310, "0102"}}),
             [](const ExtendedEntity& e) { EXPECT_TRUE(proxy_of(e).graphics->empty()); }},
            {"block B fills to its size, then block C",
             with(proxy, {{92, "3"}, {310, "0102"}, {310, "0304"}, {310, "0506"}}),
             [](const ExtendedEntity& e) {
                 // The size is 3: 01 02 fills two bytes, 03 the third, and 04 is dropped instead
                 // of moving on to the data. The next chunk, 05 06, then goes to the data even
                 // without a 93.
                 EXPECT_EQ(*proxy_of(e).graphics, (Bytes{1, 2, 3}));
                 EXPECT_EQ(data_bytes(*proxy_of(e).data), (Bytes{5, 6}));
             }},
            {"93 opens the data and the references",
             with(proxy, {{93, "40"},
                          {310, "0102030405"},
                          {330, "1A"},
                          {360, "2B"},
                          {340, "x"},
                          {350, "3"},
                          {94, "0"}}),
             [](const ExtendedEntity& e) {
                 const ProxyEntityData& p = proxy_of(e);
                 EXPECT_EQ(p.data->total_bits, 40u);
                 EXPECT_EQ(p.data->is_bit_data, 1);
                 EXPECT_EQ(data_bytes(*p.data), (Bytes{1, 2, 3, 4, 5}));
                 // The unparsable 340 is kept as 0, where a viewport's frozen layers would skip
                 // it. Dropping it would put this list out of step with handle_kinds.
                 EXPECT_EQ(p.handles, (std::vector<Handle>{0x1A, 0x2B, 0, 3}));
                 // One kind per handle, in the same order: 330 gives 1, 360 gives 4, 340 gives 2
                 // and 350 gives 3.
                 EXPECT_EQ(p.handle_kinds, (Bytes{1, 4, 2, 3}));
                 // After a 93, a 330 is a reference. If it were also taken as the owner, this
                 // would be 0x1A.
                 EXPECT_EQ(e.common.owner, 0u);
             }},
            {"a registered-class payload makes the registered class",
             with(proxy, {{93, std::to_string(8 * test::registered_payload_bytes().size())},
                          {310, test::hex_digits(test::registered_payload_bytes())},
                          {330, "1A"}}),
             [](const ExtendedEntity& e) {
                 // The payload itself decides the stored type, so the same reader can return a
                 // registered class in place of a proxy. The 93 value counts bits, hence eight
                 // times the byte count in the row.
                 const auto& r = std::get<RegisteredClassEntity>(e.data);
                 EXPECT_EQ(r.payload.class_name, "WallObject");
                 EXPECT_EQ(r.payload.second_name, "PtDbWall");
                 ASSERT_EQ(r.payload.fields.size(), 1u);
                 EXPECT_EQ(r.payload.fields[0].int32_value, 2500);
                 // References gathered while reading the proxy must survive the change of type.
                 EXPECT_EQ(r.handles, (std::vector<Handle>{0x1A}));
             }},
            {"the same data without the marker stays a proxy",
             with(proxy, {{93, std::to_string(8 * test::registered_payload_bytes(false).size())},
                          {310, test::hex_digits(test::registered_payload_bytes(false))}}),
             [](const ExtendedEntity& e) { EXPECT_EQ(proxy_of(e).header_values.at(0), 498); }},
            {"the bit count is cut to the bytes present", with(proxy, {{93, "2147483647"}, {310, "0102"}}),
             [](const ExtendedEntity& e) { EXPECT_EQ(proxy_of(e).data->total_bits, 16u); }},
            {"newer files: 160 sizes the graphics, 162 and 311 the strings, 161 opens the data",
             with(proxy, {{160, "3"},
                          {310, "010203"},
                          {162, "12"},
                          {311, "0A0B"},
                          {161, "8"},
                          {310, "05"},
                          {330, "1A"},
                          {94, "0"}}),
             [](const ExtendedEntity& e) {
                 const ProxyEntityData& p = proxy_of(e);
                 EXPECT_EQ(*p.graphics, (Bytes{1, 2, 3}));
                 // Twelve bits end inside the second byte. The bit count stays 12, and the next
                 // check expects both bytes in full.
                 EXPECT_EQ(p.text_bits->total_bits, 12u);
                 EXPECT_EQ(data_bytes(*p.text_bits), (Bytes{0x0A, 0x0B}));
                 EXPECT_EQ(p.data->total_bits, 8u);
                 EXPECT_EQ(data_bytes(*p.data), (Bytes{5}));
                 EXPECT_EQ(p.handles, (std::vector<Handle>{0x1A}));
                 // A 161 opens the references just as a 93 does, so the 330 that follows it is not
                 // the owner.
                 EXPECT_EQ(e.common.owner, 0u);
             }},
            {"160 under AcDbEntity stays the entity's graphics",
             {{100, "AcDbEntity"}, {160, "2"}, {310, "0102"}},
             [](const ExtendedEntity& e) {
                 // The subclass marker decides where the bytes go: under AcDbEntity a 160 sizes
                 // the common graphics, under AcDbProxyEntity the proxy's own.
                 EXPECT_EQ(*e.common.extras->rare->graphics_data, (Bytes{1, 2}));
             }},
            {"330 before 93 and after a later 92 is the owner",
             with(proxy, {{330, "1F"}, {93, "8"}, {92, "1"}, {330, "2F"}}),
             [](const ExtendedEntity& e) {
                 // The first 330 sets the owner to 0x1F. The 93 then opens the references, the 92
                 // closes them again, and the last 330 is an owner once more and replaces the
                 // first.
                 EXPECT_EQ(e.common.owner, 0x2Fu);
                 EXPECT_TRUE(proxy_of(e).handles.empty());
             }},
        },
        [](DxfPairReader& reader) { return dxf_read_entity_proxy(reader); });
}

TEST(DxfProxyEntity, HeaderValues) {
    struct Case {
        const char* name;
        Pairs pairs;
        std::vector<std::int64_t> header;  // class, application, format, low, high, flag
    };
    // Code 95 packs two halves: 131077 is 2 * 65536 + 5, so low is 5 and high is 2. When 71 and 97
    // are present the format is rebuilt from them, 1 * 65536 + 7 = 65543. For -1 the format is
    // kept as unsigned 32 bits, while the high half keeps its sign and stays -1.
    const Case cases[] = {
        {"defaults", {}, {498, 0, 0, 0, 0, 0}},
        {"class ids and flag", {{90, "499"}, {91, "532"}, {70, "1"}}, {499, 532, 0, 0, 0, 1}},
        {"95 alone", {{95, "131077"}}, {498, 0, 131077, 5, 2, 0}},
        {"71 and 97 win over 95", {{95, "5"}, {71, "7"}, {97, "1"}}, {498, 0, 65543, 7, 1, 0}},
        {"95 = -1", {{95, "-1"}}, {498, 0, 0xFFFFFFFF, 65535, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = test::dxf_source_after_marker(c.pairs);
        auto read = dxf_read_entity_proxy(*source);
        ASSERT_TRUE(read);
        EXPECT_EQ(proxy_of(*read).header_values, c.header);
    }
    // A class id that is no number is 498 (ASCII only: binary files carry numbers as numbers).
    auto source = test::dxf_source_after_marker({{90, "499"}, {90, "x"}});
    auto read = dxf_read_entity_proxy(*source);
    ASSERT_TRUE(read);
    // The second 90 puts the class id back to the default 498; the 499 read first is lost.
    EXPECT_EQ(proxy_of(*read).header_values[0], 498);
}

// Declared sizes come from the file and may be far larger than its content. Storage has to grow
// with the bytes that arrive, as reserving the declared size would ask for about 2 GB per block.
TEST(DxfProxyEntity, HugeDeclaredSizesStayBounded) {
    auto source = test::dxf_source_after_marker({{100, "AcDbEntity"},
                                                 {92, "2147483647"},
                                                 {310, "0102"},
                                                 {100, "AcDbProxyEntity"},
                                                 {92, "2147483647"},
                                                 {310, "0304"},
                                                 {93, "2147483647"},
                                                 {310, "05"}});
    auto read = dxf_read_entity_proxy(*source);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->common.extras->rare->graphics_data, (Bytes{1, 2}));
    // The same code 92 appears twice. After the AcDbProxyEntity marker it sizes the proxy's
    // graphics, and the two bytes read earlier stay with the common data.
    EXPECT_EQ(*proxy_of(*read).graphics, (Bytes{3, 4}));
    EXPECT_EQ(data_bytes(*proxy_of(*read).data), (Bytes{5}));
    // The bit count is cut to the single byte present, 1 * 8, so it never promises more bits than
    // the chunks hold.
    EXPECT_EQ(proxy_of(*read).data->total_bits, 8u);
}

// Chunks hold up to 127 bytes, so 300 bytes split into 127 + 127 + 46. The offsets count bits: 127
// * 8 = 1016 and 254 * 8 = 2032.
TEST(SplitProxyData, Chunks) {
    Bytes bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    const ProxyData whole = split_proxy_data(bytes, 2400, true);
    ASSERT_EQ(whole.chunks.size(), 3u);
    EXPECT_EQ(whole.chunks[2].bytes.size(), 46u);
    EXPECT_EQ(whole.chunks[1].bit_offset, 1016u);
    EXPECT_EQ(whole.chunks[2].bit_offset, 2032u);
    // The last chunk has 46 bytes, and 46 * 8 = 368 bits, which brings the total to 2400.
    EXPECT_EQ(whole.chunks[2].bit_length, 368u);
    EXPECT_EQ(whole.chunks[2].index, 2u);
    EXPECT_EQ(data_bytes(whole), bytes);
    const ProxyData short_bits = split_proxy_data(bytes, 2395, true);
    // Five bits fewer in total shorten the last chunk: 2395 - 2032 = 363. The chunk's unused bits
    // are at its end.
    EXPECT_EQ(short_bits.chunks[2].bit_length, 363u);
    const ProxyData few = split_proxy_data(bytes, 1000, false);
    // 1000 bits fit within the 1016 of the first chunk, so none are left for the second. It still
    // exists because chunks are cut by bytes, and its length must stop at 0, not go below it in an
    // unsigned field.
    EXPECT_EQ(few.chunks[1].bit_length, 0u);
    EXPECT_EQ(few.is_bit_data, 0);
    // No bytes means no chunks, even though the call asks for 8 bits.
    EXPECT_TRUE(split_proxy_data({}, 8, true).chunks.empty());
}

}  // namespace
}  // namespace cad
