// The OLE frame arms: OLE2FRAME payloads parsed with their corners copied to the frame, the
// values around them by version, and OLEFRAME records holding their compound file.

#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/images.h"
#include "core/embedded/ole2frame.h"
#include "tests/dwg/record_frame.h"
#include "tests/support/ole_payload_builder.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::OleBytes;
using test::record_frame;

// Builds what an OLE2FRAME stores: a header with the four corners, directly followed by a compound
// file whose one stream, CONTENTS, is 600 bytes of 7.
OleBytes ole_arm_payload(const double (&corners)[4][3]) {
    OleBytes payload = test::ole2frame_test_header(0x80, corners);
    const OleBytes file = test::ole_test_file({{u"CONTENTS", OleBytes(600, 7)}});
    payload.insert(payload.end(), file.begin(), file.end());
    return payload;
}

TEST(DwgOleFrameArms, Ole2FrameByVersion) {
    // The corners run from the upper left clockwise, so an accepted frame takes its upper left
    // from the first, (0, 10), and its lower right from the third, (20, 0). In the refused set the
    // second corner is at y 11 instead of 10, so the four no longer form an upright rectangle.
    const double rectangle[4][3] = {{0, 10, 0}, {20, 10, 0}, {20, 0, 0}, {0, 0, 0}};
    const double refused[4][3] = {{0, 10, 0}, {20, 11, 0}, {20, 0, 0}, {0, 0, 0}};
    struct Case {
        const char* name;
        DwgVersion version;
        OleBytes payload;
        std::uint16_t ole_version;
        std::uint16_t mode;
        Point3 upper_left;
        Point3 lower_right;
        // With accepted corners the frame ends up with version 2, even where 5 was stored. With
        // refused corners the stored 3 stays.
        std::uint16_t kept_version;
        std::uint8_t trailing;
    };
    const Case cases[] = {
        {"AC1014: no mode, no trailing byte",
         DwgVersion::AC1014,
         ole_arm_payload(rectangle),
         2,
         0,
         {0, 10, 0},
         {20, 0, 0},
         2,
         0},
        {"AC1015: mode and trailing byte",
         DwgVersion::AC1015,
         ole_arm_payload(rectangle),
         5,
         1,
         {0, 10, 0},
         {20, 0, 0},
         2,
         0x81},
        {"refused corners keep the defaults",
         DwgVersion::AC1015,
         ole_arm_payload(refused),
         3,
         0,
         {1, 1, 0},
         {0, 0, 0},
         3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bs(c.ole_version);
            // The mode stands between the version and the payload length, and the trailing byte
            // behind the payload. AC1014 has neither, so both values must then decode as 0.
            if (c.version >= DwgVersion::AC1015) s.main.bs(c.mode);
            s.main.bl(static_cast<std::int32_t>(c.payload.size())).raw(c.payload);
            if (c.version >= DwgVersion::AC1015) s.main.rc(c.trailing);
        });
        DwgEntityArmContext context;
        context.family = family_of(c.version);
        context.version = c.version;
        auto entity = dwg_ole2frame_arm(f.streams(), EntityCommon{}, context);
        ASSERT_TRUE(entity);
        const auto& frame = std::get<Ole2FrameEntity>(entity->as_variant());
        EXPECT_EQ(frame.upper_left, c.upper_left);
        EXPECT_EQ(frame.lower_right, c.lower_right);
        EXPECT_EQ(frame.version, c.kept_version);
        EXPECT_EQ(frame.value_73, c.trailing);
        EXPECT_EQ(frame.tile_mode_1, c.mode == 1);
        // Parsing the same bytes separately gives the expected value, so the arm must cut out
        // exactly the payload, without the trailing byte.
        EXPECT_EQ(*frame.ole_data, ole2frame_parse(c.payload));
        // This holds for the refused corners too: they cost the frame its corner points, not its
        // embedded file.
        EXPECT_TRUE(frame.ole_data->compound_file.root);
        EXPECT_TRUE(frame.raw_data->empty());
    }
}

TEST(DwgOleFrameArms, OleFrameHoldsItsCompoundFile) {
    const OleBytes file = test::ole_test_file({{u"CONTENTS", OleBytes(600, 7)}});
    for (const DwgVersion version : {DwgVersion::AC1014, DwgVersion::AC1018}) {
        SCOPED_TRACE(static_cast<int>(version));
        auto f = record_frame(version, [&](DwgStreamWriter& s) {
            s.main.bs(2);
            if (version >= DwgVersion::AC1015) s.main.bs(1);
            // The compound file follows its length directly, without an OLE2FRAME header, and no
            // trailing byte comes after it in either version.
            s.main.bl(static_cast<std::int32_t>(file.size())).raw(file);
        });
        DwgEntityArmContext context;
        context.family = family_of(version);
        context.version = version;
        auto entity = dwg_ole_frame_arm(f.streams(), EntityCommon{}, context);
        ASSERT_TRUE(entity);
        const auto& extended = std::get<ExtendedEntity>(entity->as_variant());
        const auto& frame = std::get<OleFrameEntity>(extended.data);
        EXPECT_EQ(frame.value_70, 2);
        // AC1014 stores no second value, so the field falls back to 0 there.
        EXPECT_EQ(frame.value_71, version >= DwgVersion::AC1015 ? 1 : 0);
        EXPECT_EQ(*frame.compound_file, compound_file_parse(file));
        EXPECT_TRUE(frame.compound_file->root);
    }
}

}  // namespace
}  // namespace cad
