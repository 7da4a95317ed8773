// Tests of extended data packed into one block: every kind of value comes back as it went in, the
// views read the same applications and items in order, copies are deep, and link data takes a
// block of a few dozen bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/packed_extended_data.h"

namespace cad {
namespace {

ExtendedData every_value() {
    ExtendedData data;
    data.applications.push_back(XDataApplication{"ACAD",
                                                 {
                                                     XDataItem::text(XDataItemKind::Text, "DSTYLE"),
                                                     XDataItem::text(XDataItemKind::ControlString, "{"),
                                                     XDataItem::int16(-41),
                                                     XDataItem::real(XDataItemKind::Real, -0.25),
                                                     XDataItem::int16(341),
                                                     XDataItem::handle(0x2A),
                                                     XDataItem::text(XDataItemKind::ControlString, "}"),
                                                 }});
    data.applications.push_back(XDataApplication{
        "路径",
        {
            XDataItem::text(XDataItemKind::Text, ""),
            XDataItem::text(XDataItemKind::LayerName, std::string(300, 'L')),
            XDataItem::binary({}),
            XDataItem::binary(std::vector<std::uint8_t>(200, 0xFF)),
            XDataItem::handle(NO_HANDLE),
            XDataItem::point(XDataItemKind::Point, 1.5, -2.5, 1e300),
            XDataItem::point(XDataItemKind::WorldPosition, 0, 0, 0),
            XDataItem::point(XDataItemKind::WorldDisplacement, -1, 2, -3),
            XDataItem::point(XDataItemKind::WorldDirection, 0, 0, 1),
            XDataItem::real(XDataItemKind::Distance, std::numeric_limits<double>::infinity()),
            XDataItem::real(XDataItemKind::ScaleFactor, 1e-300),
            XDataItem::int16(std::numeric_limits<std::int16_t>::min()),
            XDataItem::int32(std::numeric_limits<std::int32_t>::min()),
            XDataItem::int32(std::numeric_limits<std::int32_t>::max()),
        }});
    data.applications.push_back(XDataApplication{"", {}});
    data.applications.push_back(XDataApplication{"ACAD", {XDataItem::int32(7)}});
    return data;
}

// A wiring terminal's link data: its link id under two applications.
ExtendedData terminal_links() {
    ExtendedData data;
    for (const char* name : {"linelinkblk", "LinkPoint"})
        data.applications.push_back(XDataApplication{name, {XDataItem::int32(1), XDataItem::int32(0x1F4A3)}});
    return data;
}

TEST(PackedExtendedData, UnpacksWhatWasPacked) {
    struct Case {
        const char* name;
        ExtendedData data;
    };
    ExtendedData numbered;
    numbered.raw_entries = {{1000, "first"}, {0, ""}, {~std::uint64_t{0}, std::string(500, 'x')}};
    ExtendedData both = every_value();
    both.raw_entries = numbered.raw_entries;
    const std::vector<Case> cases{
        {"nothing", {}},
        {"every kind of value", every_value()},
        {"numbered texts alone", numbered},
        {"applications and numbered texts", both},
        {"link data", terminal_links()},
        {"an application without items", ExtendedData{{XDataApplication{"APP", {}}}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PackedExtendedData packed(c.data);
        EXPECT_EQ(packed.empty(), c.data.empty());
        EXPECT_EQ(packed.unpack(), c.data);
        EXPECT_EQ(packed.bytes().empty(), c.data.empty());

        // The views walk the same applications and items in order.
        std::size_t at = 0;
        for (const XDataApplicationView application : packed.applications()) {
            ASSERT_LT(at, c.data.applications.size());
            const XDataApplication& expected = c.data.applications[at++];
            EXPECT_EQ(application.name, expected.name);
            ASSERT_EQ(application.items.size(), expected.items.size());
            std::size_t item = 0;
            for (const XDataItem& read : application.items)
                EXPECT_EQ(read, expected.items[item++]);
            EXPECT_EQ(item, expected.items.size());
        }
        EXPECT_EQ(at, c.data.applications.size());
        EXPECT_EQ(packed.applications().size(), c.data.applications.size());
    }
}

TEST(PackedExtendedData, CopiesAreDeepAndCompareByValue) {
    PackedExtendedData original(every_value());
    const PackedExtendedData copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_NE(copy.bytes().data(), original.bytes().data());
    original = PackedExtendedData(terminal_links());
    EXPECT_EQ(copy.unpack(), every_value());
    EXPECT_NE(copy, original);
    PackedExtendedData moved = std::move(original);
    EXPECT_EQ(moved.unpack(), terminal_links());

    // Equal values whose bytes differ compare equal, as the data do.
    const PackedExtendedData zero(
        ExtendedData{{XDataApplication{"A", {XDataItem::real(XDataItemKind::Real, 0.0)}}}, {}});
    const PackedExtendedData negative_zero(
        ExtendedData{{XDataApplication{"A", {XDataItem::real(XDataItemKind::Real, -0.0)}}}, {}});
    EXPECT_EQ(zero, negative_zero);
    EXPECT_NE(zero, PackedExtendedData{});
    EXPECT_EQ(PackedExtendedData{}, PackedExtendedData(ExtendedData{}));
}

// The point of packing: a wire's or a terminal's link data in one small block, where the unpacked
// form takes a list of applications and a list of items for each (over 300 bytes for a terminal).
TEST(PackedExtendedData, LinkDataTakesAFewDozenBytes) {
    EXPECT_LE(PackedExtendedData(terminal_links()).bytes().size(), 56u);
    const ExtendedData wire{{XDataApplication{"llentxtid", {XDataItem::text(XDataItemKind::Text, "12-305")}}},
                            {}};
    EXPECT_LE(PackedExtendedData(wire).bytes().size(), 24u);
}

}  // namespace
}  // namespace cad
