// The builder's extended-data phases over hand-made blocks and documents: the item decoding of one
// block, the annotative flags of text and dimension styles, the entities' extended data, and the
// ACIS order.

#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_build_xdata.h"
#include "core/dwg/dwg_document_builder.h"
#include "core/model/entities/modeler.h"
#include "core/model/entities/points_curves.h"

namespace cad {
namespace {

using XBytes = std::vector<std::uint8_t>;

// Item writers: the code byte and the item's data as a block stores them.
struct XDataBlockBytes {
    // The writers append here and return the object, so a block is one chain ending in `.bytes`.
    // That chain often starts from a temporary, so the bytes have to be copied out within the same
    // statement.
    XBytes bytes;

    // Nothing is checked or completed here, which makes this the way to write blocks that break
    // the format, such as an unknown code or a length larger than the data that follows.
    XDataBlockBytes& raw(std::initializer_list<std::uint8_t> values) {
        bytes.insert(bytes.end(), values.begin(), values.end());
        return *this;
    }
    // Writes the low `count` bytes of the value, lowest first. Signed callers first cast to the
    // unsigned type of the same width, so int16(-2) becomes 0xFFFE and is stored as FE FF.
    XDataBlockBytes& le(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    // An 8-bit string: length byte, code-page index, the bytes.
    XDataBlockBytes& string8(const std::string& text, std::uint16_t page = 0xFFFF) {
        bytes.push_back(0);
        // The length is a single byte, so the text may hold at most 255 bytes. At 256 the stored
        // length would wrap to 0 while all the bytes were still appended, and the reader would
        // take them for further items.
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        le(page, 2);
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A UTF-16 string: unit count and the units (ASCII text here).
    XDataBlockBytes& string16(const std::string& text) {
        // The code byte is 0, the same as for an 8-bit string. A block therefore does not tell
        // which form it holds, and the reader has to be told through its UTF-16 flag.
        bytes.push_back(0);
        le(text.size(), 2);
        for (char c : text)
            le(static_cast<std::uint8_t>(c), 2);
        // The cast to an unsigned byte keeps a char with its high bit set from being sign-extended
        // into the upper half of the unit.
        return *this;
    }
    // The value 0 stands for an opening brace and 1 for a closing one. The decoding table also
    // writes 7 and expects an opening brace for it.
    XDataBlockBytes& control(std::uint8_t value) { return raw({2, value}); }
    XDataBlockBytes& int16(std::int16_t value) {
        bytes.push_back(70);
        return le(static_cast<std::uint16_t>(value), 2);
    }
    // For -70000 the stored bytes are 71, then 90 EE FE FF, the low byte of 0xFFFEEE90 coming
    // first.
    XDataBlockBytes& int32(std::int32_t value) {
        bytes.push_back(71);
        return le(static_cast<std::uint32_t>(value), 4);
    }
    // The code is a parameter because 40, 41 and 42 share this layout and differ only in the item
    // kind they decode to. The bit cast stores the double's own bit pattern; a plain conversion to
    // an integer would turn 1.5 into 1.
    XDataBlockBytes& real(std::uint8_t code, double value) {
        bytes.push_back(code);
        return le(std::bit_cast<std::uint64_t>(value), 8);
    }
    XDataBlockBytes& triple(std::uint8_t code, double x, double y, double z) {
        bytes.push_back(code);
        le(std::bit_cast<std::uint64_t>(x), 8);
        le(std::bit_cast<std::uint64_t>(y), 8);
        return le(std::bit_cast<std::uint64_t>(z), 8);
    }
    // Handles are stored most significant byte first.
    XDataBlockBytes& handle(std::uint8_t code, Handle value) {
        bytes.push_back(code);
        // Counting down from 7 puts the top byte first, the reverse of `le`. Handle 0x1234 becomes
        // six zero bytes, then 12 34.
        for (int i = 7; i >= 0; --i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
};

constexpr Handle XDATA_TEST_APP = 0x1C;
constexpr Handle XDATA_TEST_LAYER = 0x10;

// Maps the application handle a block carries to the name its decoded entry gets. Handles 0x77 and
// 0x99 are left out on purpose, since the tests use them as ids that no record names. The map is a
// local static, so the returned reference stays valid after the call.
const HandleMap<std::string>& xdata_test_applications() {
    static const HandleMap<std::string> names{{XDATA_TEST_APP, "ACAD"}, {0x44, "ACAD_MATERIAL_MAPPER"}};
    return names;
}

// Holds a single layer, so that handle 0x99 has no name here. A layer item with such a handle
// still decodes, with an empty name, whereas an unknown application handle makes the whole block
// yield nothing.
const HandleMap<std::string>& xdata_test_layers() {
    static const HandleMap<std::string> names{{XDATA_TEST_LAYER, "Walls"}};
    return names;
}

TEST(DwgBuildXData, BlocksDecodeItemByItem) {
    struct Case {
        const char* name;
        XBytes bytes;
        bool utf16;
        // No value means that the whole block is refused. An empty vector is a different result:
        // the block is accepted and has no items, as for a block of zero bytes.
        std::optional<std::vector<XDataItem>> items;
    };
    // The strings with UTF-16 marks are built with an explicit length of 4, because they contain a
    // zero byte at which a plain literal would end. In the refused cases a single bad item loses
    // the whole block, even when a good one comes first, as with the 70 before unknown code 1. The
    // last case stores "abc" as 00 03 FF FF 61 62 63; read as UTF-16, its unit count is 0xFF03, or
    // 65283, with three bytes left.
    const std::vector<Case> cases = {
        {"8-bit string, code page", XDataBlockBytes().string8("a\xB0").bytes, false,
         std::vector{XDataItem::text(XDataItemKind::Text, "a\xC2\xB0")}},
        {"8-bit string with a UTF-8 mark", XDataBlockBytes().string8("\xEF\xBB\xBF\xC3\xA9").bytes, false,
         std::vector{XDataItem::text(XDataItemKind::Text, "\xC3\xA9")}},
        {"8-bit string with a UTF-16 LE mark", XDataBlockBytes().string8(std::string("\xFF\xFEZ\0", 4)).bytes,
         false, std::vector{XDataItem::text(XDataItemKind::Text, "Z")}},
        {"8-bit string with a UTF-16 BE mark", XDataBlockBytes().string8(std::string("\xFE\xFF\0Z", 4)).bytes,
         false, std::vector{XDataItem::text(XDataItemKind::Text, "Z")}},
        {"UTF-16 string", XDataBlockBytes().string16("DSTYLE").bytes, true,
         std::vector{XDataItem::text(XDataItemKind::Text, "DSTYLE")}},
        {"controls", XDataBlockBytes().control(0).control(1).control(7).bytes, false,
         std::vector{XDataItem::text(XDataItemKind::ControlString, "{"),
                     XDataItem::text(XDataItemKind::ControlString, "}"),
                     XDataItem::text(XDataItemKind::ControlString, "{")}},
        {"layers known and unknown", XDataBlockBytes().handle(3, XDATA_TEST_LAYER).handle(3, 0x99).bytes,
         false,
         std::vector{XDataItem::text(XDataItemKind::LayerName, "Walls"),
                     XDataItem::text(XDataItemKind::LayerName, "")}},
        {"binary", XDataBlockBytes().raw({4, 3, 0xDE, 0xAD, 0x01}).bytes, false,
         std::vector{XDataItem::binary({0xDE, 0xAD, 0x01})}},
        {"entity handle", XDataBlockBytes().handle(5, 0x1234).bytes, false,
         std::vector{XDataItem::handle(0x1234)}},
        {"four point kinds",
         XDataBlockBytes()
             .triple(10, 1, 2, 3)
             .triple(11, 4, 5, 6)
             .triple(12, -1, 0, 1)
             .triple(13, 0, 0, 1)
             .bytes,
         false,
         std::vector{XDataItem::point(XDataItemKind::Point, 1, 2, 3),
                     XDataItem::point(XDataItemKind::WorldPosition, 4, 5, 6),
                     XDataItem::point(XDataItemKind::WorldDisplacement, -1, 0, 1),
                     XDataItem::point(XDataItemKind::WorldDirection, 0, 0, 1)}},
        {"three real kinds", XDataBlockBytes().real(40, 1.5).real(41, -2.0).real(42, 0.25).bytes, false,
         std::vector{XDataItem::real(XDataItemKind::Real, 1.5),
                     XDataItem::real(XDataItemKind::Distance, -2.0),
                     XDataItem::real(XDataItemKind::ScaleFactor, 0.25)}},
        {"integers", XDataBlockBytes().int16(-2).int32(-70000).bytes, false,
         std::vector{XDataItem::int16(-2), XDataItem::int32(-70000)}},
        {"empty block", XBytes{}, false, std::vector<XDataItem>{}},
        {"unknown code 1", XDataBlockBytes().int16(1).raw({1, 0}).bytes, false, std::nullopt},
        {"real cut short", XBytes{40, 0, 0, 0, 0, 0, 0, 0xF0}, false, std::nullopt},
        {"handle cut short", XBytes{5, 1, 2, 3}, false, std::nullopt},
        {"integer cut short", XBytes{70, 1}, false, std::nullopt},
        {"8-bit string past the end", XDataBlockBytes().raw({0, 9, 0xFF, 0xFF, 'a'}).bytes, false,
         std::nullopt},
        {"UTF-16 units past the end", XDataBlockBytes().raw({0, 2, 0, 'a', 0}).bytes, true, std::nullopt},
        {"string without its length", XDataBlockBytes().raw({0}).bytes, false, std::nullopt},
        {"binary past the end", XDataBlockBytes().raw({4, 200, 1}).bytes, false, std::nullopt},
        {"8-bit string read as UTF-16", XDataBlockBytes().string8("abc").bytes, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded =
            dwg_decode_object_xdata(RawXDataBlock{XDATA_TEST_APP, c.bytes}, xdata_test_applications(),
                                    xdata_test_layers(), c.utf16, ExtendedData{});
        // This must be an ASSERT: once both sides agree, a decoded block guarantees that `c.items`
        // holds a value, which the comparison of the items below dereferences.
        ASSERT_EQ(decoded.has_value(), c.items.has_value());
        if (!decoded) continue;
        EXPECT_EQ(decoded->name, "ACAD");
        EXPECT_EQ(decoded->items, *c.items);
    }
}

TEST(DwgBuildXData, BlocksOfUnnamedOrPresentApplicationsYieldNothing) {
    const XBytes bytes = XDataBlockBytes().int16(5).bytes;
    ExtendedData existing;
    // The entry has no items, so it is the name alone that makes the block yield nothing.
    existing.applications.push_back(XDataApplication{"ACAD", {}});
    // An application id that no record names.
    EXPECT_FALSE(dwg_decode_object_xdata(RawXDataBlock{0x77, bytes}, xdata_test_applications(),
                                         xdata_test_layers(), false, ExtendedData{}));
    // The entity already holds an entry of that name; names compare byte for byte.
    EXPECT_FALSE(dwg_decode_object_xdata(RawXDataBlock{XDATA_TEST_APP, bytes}, xdata_test_applications(),
                                         xdata_test_layers(), false, existing));
    ExtendedData other_case;
    other_case.applications.push_back(XDataApplication{"acad", {}});
    EXPECT_TRUE(dwg_decode_object_xdata(RawXDataBlock{XDATA_TEST_APP, bytes}, xdata_test_applications(),
                                        xdata_test_layers(), false, other_case));
}

// A document with an "AcadAnnotative" application id 0x1D, text style 0x40 and dimension style
// 0x50, both starting with the given flag.
Document annotative_test_document(bool with_application, bool initial) {
    Document document = new_document_with_version(DwgVersion::AC1018);
    // The new document may bring application ids of its own. Clearing them leaves
    // `with_application` as the only thing that decides whether the id is found.
    document.app_ids.clear();
    if (with_application) insert_app_id_record(document.app_ids, AppIdRecord{"ACADANNOTATIVE", 0x1D});
    TextStyleRecord style;
    style.name = "Notes";
    // This handle and the dimension style's 0x50 are the keys under which the test files the raw
    // blocks in `object_xdata`, so the two places have to agree.
    style.handle = 0x40;
    style.annotative = initial;
    insert_text_style_record(document.text_styles, style);
    DimStyleRecord dim;
    dim.name = "Plans";
    dim.handle = 0x50;
    dim.annotative = initial;
    insert_dim_style_record(document.dim_styles, dim);
    return document;
}

TEST(DwgBuildXData, StylesTakeTheLastIntegerOfACleanAnnotativeBlock) {
    // Builds the string, an opening brace, the integers 1 and `last`, and a closing brace. The
    // first integer is fixed at 1, so a reader that took the first instead of the last would fail
    // the "1 then 0" case.
    const auto annotative_data = [](bool utf16, std::int16_t last) {
        XDataBlockBytes b;
        if (utf16) {
            b.string16("AnnotativeData");
        } else {
            b.string8("AnnotativeData");
        }
        return b.control(0).int16(1).int16(last).control(1).bytes;
    };
    struct Case {
        const char* name;
        DwgVersion version;
        bool with_application;
        bool initial;
        std::vector<RawXDataBlock> blocks;
        bool expected;
    };
    // Where a block must have no effect, its integer is the opposite of the initial flag: 1 with
    // an unset flag, 0 with a set one. A value applied before the unknown code is reached would
    // therefore show. In the case with three blocks, the 0 of application 0x1C is passed over, the
    // first 0x1D block gives 1, and the second one's 0 is ignored.
    const std::vector<Case> cases = {
        {"1 then 1", DwgVersion::AC1018, true, false, {{0x1D, annotative_data(false, 1)}}, true},
        {"1 then 0", DwgVersion::AC1018, true, true, {{0x1D, annotative_data(false, 0)}}, false},
        {"UTF-16 strings", DwgVersion::AC1021, true, false, {{0x1D, annotative_data(true, 1)}}, true},
        {"8-bit string in a UTF-16 drawing",
         DwgVersion::AC1021,
         true,
         false,
         {{0x1D, annotative_data(false, 1)}},
         false},
        {"unknown code after a 70",
         DwgVersion::AC1018,
         true,
         false,
         {{0x1D, XDataBlockBytes().int16(1).raw({1, 0}).bytes}},
         false},
        {"unknown code keeps a set flag",
         DwgVersion::AC1018,
         true,
         true,
         {{0x1D, XDataBlockBytes().int16(0).raw({1, 0}).bytes}},
         true},
        {"no integer item",
         DwgVersion::AC1018,
         true,
         true,
         {{0x1D, XDataBlockBytes().control(0).bytes}},
         true},
        {"first block of the application counts",
         DwgVersion::AC1018,
         true,
         false,
         {{0x1C, XDataBlockBytes().int16(0).bytes},
          {0x1D, XDataBlockBytes().int16(1).bytes},
          {0x1D, XDataBlockBytes().int16(0).bytes}},
         true},
        {"no application id", DwgVersion::AC1018, false, false, {{0x1D, annotative_data(false, 1)}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh document, because marking changes the styles in place and a flag
        // left by one case would hide the result of the next.
        Document document = annotative_test_document(c.with_application, c.initial);
        document.object_xdata[0x40] = c.blocks;
        document.object_xdata[0x50] = c.blocks;
        // The string form comes from this argument. The document itself is created as AC1018 in
        // every case, also in those that stand for AC1021.
        dwg_mark_annotative_styles(document, c.version >= DwgVersion::AC1021);
        EXPECT_EQ(document.text_styles.find("Notes")->annotative, c.expected);
        EXPECT_EQ(document.dim_styles.find("Plans")->annotative, c.expected);
    }
}

Document xdata_entities_document(bool with_applications) {
    Document document = new_document_with_version(DwgVersion::AC1018);
    document.app_ids.clear();
    if (with_applications) {
        insert_app_id_record(document.app_ids, AppIdRecord{"ACAD", XDATA_TEST_APP});
        insert_app_id_record(document.app_ids, AppIdRecord{"ACAD_MATERIAL_MAPPER", 0x44});
    }
    return document;
}

// The names of an entity's extended-data entries, in order.
std::vector<std::string> xdata_names_of(const EntityCommon& common) {
    std::vector<std::string> out;
    for (const XDataApplicationView application : common.extras->extended_data.applications())
        out.emplace_back(application.name);
    return out;
}

TEST(DwgBuildXData, EntitiesGainTheirDecodedBlocksInBlockOrder) {
    const XBytes five = XDataBlockBytes().int16(5).bytes;
    // Code 1 is not a known item code, so this block is refused as a whole.
    const XBytes broken = XDataBlockBytes().raw({1}).bytes;
    // The document is a temporary that is gone after this statement, so the names must not refer
    // back into it.
    const DwgXDataNames names = dwg_xdata_names(xdata_entities_document(true), false);
    // The item is 7 while the block for the same application carries 5, so an entry that was
    // overwritten could be told from one that was kept.
    const ExtendedData held_acad{{XDataApplication{"ACAD", {XDataItem::int16(7)}}}, {}};
    struct Case {
        const char* name;
        std::vector<RawXDataBlock> blocks;
        // An "ACAD" entry the entity holds before its blocks are decoded.
        bool holds_acad;
        std::vector<std::string> expected;
    };
    // In the first case the broken "ACAD" block comes before a good one. A refused block does not
    // use up its application's name, so the later block still supplies the entry, and "ACAD" ends
    // up second, after the 0x44 block.
    const std::vector<Case> cases = {
        {"unknown applications and malformed blocks left out",
         {{0x44, five},
          {0x99, five},
          {XDATA_TEST_APP, broken},
          {XDATA_TEST_APP, XDataBlockBytes().string8("x").bytes}},
         false,
         {"ACAD_MATERIAL_MAPPER", "ACAD"}},
        {"an entry held keeps its place and its items",
         {{XDATA_TEST_APP, five}, {0x44, five}},
         true,
         {"ACAD", "ACAD_MATERIAL_MAPPER"}},
        {"no blocks", {}, false, {}},
        {"nothing decodes", {{0x99, five}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityCommon common;
        common.handle = 0x20;
        // Extras are touched only when the case needs a held entry. Otherwise the entity starts
        // without any, which the check on stored extras below relies on.
        if (c.holds_acad) common.extras->extended_data = held_acad;
        dwg_decode_entity_xdata(common, c.blocks, names);
        EXPECT_EQ(xdata_names_of(common), c.expected);
        // An entity that gains nothing gets no room for it.
        EXPECT_EQ(common.extras.stored(), !c.expected.empty());
    }
    // The names alone do not show which block an entry came from. Entry 1 must hold the text "x",
    // the item of the fourth block of the first case.
    EntityCommon common;
    dwg_decode_entity_xdata(common, cases[0].blocks, names);
    EXPECT_EQ(common.extras->extended_data.unpack().applications[1].items,
              std::vector{XDataItem::text(XDataItemKind::Text, "x")});
    EntityCommon held;
    held.extras->extended_data = held_acad;
    dwg_decode_entity_xdata(held, cases[1].blocks, names);
    EXPECT_EQ(held.extras->extended_data.unpack().applications[0], held_acad.applications[0]);
}

TEST(DwgBuildXData, NoApplicationIdsOrAFaultLeaveEntitiesUnchanged) {
    const std::vector<RawXDataBlock> blocks = {{XDATA_TEST_APP, XDataBlockBytes().int16(5).bytes}};
    {
        // With no application ids in the document, even a well-formed block finds no name, and the
        // entity gains nothing.
        const DwgXDataNames names = dwg_xdata_names(xdata_entities_document(false), false);
        EntityCommon common;
        dwg_decode_entity_xdata(common, blocks, names);
        EXPECT_TRUE(common.extras->extended_data.empty());
    }
    {
        const DwgXDataNames names = dwg_xdata_names(xdata_entities_document(true), false);
        // The hook throws for handle 0x20 only. The decoding calls below are not guarded, so the
        // exception has to be caught inside `dwg_decode_entity_xdata`; if it got out, the test
        // would fail.
        dwg_set_fault_hook([](DwgFaultPoint point, Handle handle) {
            if (point == DwgFaultPoint::ExtendedData && handle == 0x20) throw std::bad_alloc();
        });
        EntityCommon failing;
        // The handle has to be set before decoding, because the hook picks its entity by it. The
        // second entity, 0x21, shows that a fault in one does not stop the next.
        failing.handle = 0x20;
        dwg_decode_entity_xdata(failing, blocks, names);
        EntityCommon other;
        other.handle = 0x21;
        dwg_decode_entity_xdata(other, blocks, names);
        // The hook is not tied to this scope, so it is cleared by hand, or it would stay in place
        // for whatever is decoded afterwards.
        dwg_set_fault_hook({});
        EXPECT_TRUE(failing.extras->extended_data.empty());
        EXPECT_EQ(other.extras->extended_data.applications().size(), 1u);
    }
}

TEST(DwgBuildXData, AcisOrderListsFlaggedModelerEntitiesAscending) {
    Document document = new_document_with_version(DwgVersion::AC1027);
    // Sets the handle and the flag before the entity is moved into the document, since the local
    // copy should not be used after that.
    const auto add = [&](Entity entity, Handle handle, bool flagged) {
        entity_common(entity).handle = handle;
        entity_common(entity).has_ds_data = flagged;
        new_entity_node(document.entities, std::move(entity));
    };
    Solid3D solid{default_modeler_geometry()};
    Region region{default_modeler_geometry()};
    Body body{default_modeler_geometry()};
    // The handles are added out of order, 0x30 before 0x2A, so an ascending list cannot come from
    // insertion order alone. Two entities must stay out: the body at 0x40, which is a modeler
    // entity without the flag, and the line at 0x20, which has the flag but is no modeler entity.
    add(Entity(solid), 0x30, true);
    add(Entity(region), 0x2A, true);
    add(Entity(new_surface(0)), 0x51, true);
    add(Entity(body), 0x40, false);
    add(Entity(default_line()), 0x20, true);
    // A handle that belongs to no entity is planted first, to show that the list is rebuilt and
    // not added to.
    document.acis_entity_handles = {0x99};
    dwg_list_acis_entities(document);
    EXPECT_EQ(document.acis_entity_handles, (std::vector<Handle>{0x2A, 0x30, 0x51}));
    // With no entities left the list must become empty; keeping the three handles of the earlier
    // call would be wrong.
    document.entities.clear();
    dwg_list_acis_entities(document);
    EXPECT_TRUE(document.acis_entity_handles.empty());
}

}  // namespace
}  // namespace cad
