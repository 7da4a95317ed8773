// IMAGE and WIPEOUT records (clip boundaries by type, the clip-mode bit by version, display
// properties), the underlays, and the field reads of both OLE frames with their bounds.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/images.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// The image fields up to the fade: class version 0, insertion (1, 2, 3), u and v vectors, 300 x
// 168 pixels, then display, clipping, brightness 50, contrast 60, fade 10.
void raster_rec_head(DwgStreamWriter& s, std::uint16_t display) {
    s.main.bl(0).bd3(1.0, 2.0, 3.0).bd3(0.5, 0.0, 0.0).bd3(0.0, 0.5, 0.0).rd(300.0).rd(168.0);
    // The fade is the last field before the layouts part: the tests add the clip-mode bit where
    // the version has one, then the boundary type and points.
    s.main.bs(display).b(true).rc(50).rc(60).rc(10);
}

// Decodes each record once and builds both an image and a wipeout from the result, since the two
// treat the stored boundary type differently.
TEST(DwgRasterImageDecoder, ClipBoundaryAndVersions) {
    // Two opposite corners of the 300 x 168 image, each half a pixel outward from the first and
    // last pixel centres.
    const std::vector<Point2> rectangle{{-0.5, -0.5}, {299.5, 167.5}};
    const std::vector<Point2> triangle{{0.0, 0.0}, {100.0, 0.0}, {50.0, 80.0}};
    // The model closes a polygonal boundary that the record stores open.
    const std::vector<Point2> closed_triangle{{0.0, 0.0}, {100.0, 0.0}, {50.0, 80.0}, {0.0, 0.0}};
    // Too few points to form a ring, so they are expected back without a closing point.
    const std::vector<Point2> two_points{{0.0, 0.0}, {100.0, 0.0}};
    struct Case {
        const char* name;
        DwgVersion version;
        std::uint16_t boundary_type;
        bool clip_mode_bit;  // written between fade and boundary type
        std::vector<Point2> written;
        std::vector<Point2> expected_boundary;
        // The type expected of the image; the wipeout is compared with `boundary_type` instead.
        std::uint16_t expected_type;
        bool expected_clip_mode;
    };
    const Case cases[] = {
        {"type 1 reads two points and no count", DwgVersion::AC1015, 1, false, rectangle, rectangle, 1,
         false},
        {"type 2 reads a count", DwgVersion::AC1018, 2, false, triangle, closed_triangle, 2, false},
        {"type 0 reads a count: an image's becomes 2, a wipeout keeps it", DwgVersion::AC1015, 0, false,
         triangle, closed_triangle, 2, false},
        {"a closed ring stays as it is", DwgVersion::AC1018, 2, false, closed_triangle, closed_triangle, 2,
         false},
        {"two points of type 2 are no ring", DwgVersion::AC1018, 2, false, two_points, two_points, 2, false},
        {"AC1021 has no clip-mode bit", DwgVersion::AC1021, 2, false, triangle, closed_triangle, 2, false},
        {"AC1024 reads the clip-mode bit", DwgVersion::AC1024, 2, true, triangle, closed_triangle, 2, true},
        {"AC1032 reads the clip-mode bit", DwgVersion::AC1032, 1, true, rectangle, rectangle, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            raster_rec_head(s, 0x0017);
            // The flag means both that the version has the bit and that its value is true. The
            // AC1021 case writes nothing here.
            if (c.clip_mode_bit) s.main.b(true);
            s.main.bs(c.boundary_type);
            // Type 1 is two corners by definition, so no count is stored for it.
            if (c.boundary_type != 1) s.main.bl(static_cast<std::uint32_t>(c.written.size()));
            for (const Point2& p : c.written)
                s.main.rd2(p.x, p.y);
            s.h(5, 0x80F).h(3, 0x81A);
            // Written right behind the last field, to be read back after decoding.
            s.main.rl(MARKER);
        });
        DecodedRasterImage d = decode_raster_image(f.streams(), family_of(c.version)).value();
        // The marker comes out only if the decoder consumed exactly the fields written, no bit
        // more or less. This needs `streams()` to give back the cursor the decoder moved.
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        // Decoding keeps the points as stored; the closing point is added only when the entity is
        // built.
        EXPECT_EQ(d.clip_points, c.written);
        EXPECT_EQ(d.image_definition, 0x80Fu);
        EXPECT_EQ(d.reactor, 0x81Au);

        EntityCommon common;
        common.handle = 0x81B;
        // Works on a copy, because `d` is needed again for the wipeout below.
        const RasterImage image = dwg_build_raster_image(DecodedRasterImage(d), std::move(common));
        EXPECT_EQ(image.common.handle, 0x81Bu);
        EXPECT_EQ(image.clip_boundary_type, c.expected_type);
        EXPECT_EQ(image.clip_mode, c.expected_clip_mode);
        EXPECT_EQ(image.clip_boundary, c.expected_boundary);
        // 0x0017 was stored, so bit 0x10 is dropped when the entity is built.
        EXPECT_EQ(image.display_flags, 0x0007);
        EXPECT_EQ(image.insertion, (Point3{1.0, 2.0, 3.0}));
        EXPECT_EQ(image.u_vector, (Vector3{0.5, 0.0, 0.0}));
        EXPECT_EQ(image.v_vector, (Vector3{0.0, 0.5, 0.0}));
        EXPECT_DOUBLE_EQ(image.width, 300.0);
        EXPECT_DOUBLE_EQ(image.height, 168.0);
        EXPECT_TRUE(image.clipping);
        EXPECT_EQ(image.brightness, 50);
        EXPECT_EQ(image.contrast, 60);
        EXPECT_EQ(image.fade, 10);
        // The record refers to the image definition by handle only and holds no path.
        EXPECT_TRUE(image.file_path.empty());
        EXPECT_EQ(image.image_definition, std::optional<Handle>(0x80F));
        EXPECT_EQ(image.image_definition_reactor, std::optional<Handle>(0x81A));

        // A wipeout keeps its type as stored: the display tells one of another type than 1 or 2.
        const Wipeout wipeout = dwg_build_wipeout(std::move(d), EntityCommon{});
        EXPECT_EQ(wipeout.clip_boundary_type, c.boundary_type);
        // The ring is closed for a wipeout too, even when its stored type 0 is kept.
        EXPECT_EQ(wipeout.clip_boundary, c.expected_boundary);
        EXPECT_EQ(wipeout.display_flags, 0x0007);
        EXPECT_DOUBLE_EQ(wipeout.width, 300.0);
        EXPECT_EQ(wipeout.insertion, (Point3{1.0, 2.0, 3.0}));
        EXPECT_EQ(wipeout.image_definition, std::optional<Handle>(0x80F));
    }
}

// A stored handle of 0 must become an empty optional rather than a handle with the value 0, in
// both the image and the wipeout.
TEST(DwgRasterImageDecoder, AbsentHandlesStayAbsent) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        raster_rec_head(s, 0x0003);
        s.main.bs(1).rd2(0.0, 0.0).rd2(1.0, 1.0);
        s.h(5, 0).h(3, 0);
    });
    DecodedRasterImage d = decode_raster_image(f.streams(), DwgFormatFamily::R2004).value();
    const RasterImage image = dwg_build_raster_image(DecodedRasterImage(d), EntityCommon{});
    EXPECT_FALSE(image.image_definition);
    EXPECT_FALSE(image.image_definition_reactor);
    EXPECT_EQ(image.display_flags, 0x0003);
    const Wipeout wipeout = dwg_build_wipeout(std::move(d), EntityCommon{});
    EXPECT_FALSE(wipeout.image_definition);
    EXPECT_FALSE(wipeout.image_definition_reactor);
}

TEST(DwgUnderlayDecoder, ValuesInStreamOrderAndFlags) {
    struct Case {
        const char* name;
        std::uint8_t stored_flags;
        // Bit 0x20 is moved out of the flags into `adjust_for_background`: 0x33 becomes 0x13 and
        // true, while 0x0B lacks the bit and stays as it is.
        std::uint8_t expected_flags;
        bool adjust_for_background;
        // Signed, so that a negative count can be stored.
        std::int32_t clip_count;
        std::size_t expected_points;
    };
    const Case cases[] = {
        {"flags 0x33", 0x33, 0x13, true, 2, 2},
        {"flags 0x0B", 0x0B, 0x0B, false, 5, 5},
        {"a negative clip count reads no points", 0x02, 0x02, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The underlay decoder takes no version family, so an old and a new version must read the
        // same layout.
        for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1032}) {
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                // In order: normal (0, 0, 1), insertion (5, 6, 0), rotation 0.5 and scale (2, 3,
                // 4). Apart from the normal and the zeros the values differ, so fields read in the
                // wrong order show.
                s.main.bd(0.0).bd(0.0).bd(1.0).bd(5.0).bd(6.0).bd(0.0).bd(0.5).bd(2.0).bd(3.0).bd(4.0);
                s.main.rc(c.stored_flags).rc(67).rc(12);
                s.h(5, 0x275);
                s.main.bls(c.clip_count);
                // Point i is (i, 2i), which gives (1, 2) for the one checked below. With a count
                // of -1 the loop writes nothing and the marker follows the count directly.
                for (std::int32_t i = 0; i < c.clip_count; ++i)
                    s.main.rd2(i, 2.0 * i);
                s.main.rl(MARKER);
            });
            DecodedUnderlay d = decode_underlay(f.streams()).value();
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
            // The kind is handed in by the caller; the record's fields do not contain it.
            const Underlay u = dwg_build_underlay(std::move(d), 1, EntityCommon{});
            EXPECT_EQ(u.underlay_kind, 1);
            EXPECT_EQ(u.normal, (Vector3{0.0, 0.0, 1.0}));
            EXPECT_EQ(u.insertion, (Point3{5.0, 6.0, 0.0}));
            EXPECT_DOUBLE_EQ(u.rotation, 0.5);
            EXPECT_EQ(u.scale, (std::array<double, 3>{2.0, 3.0, 4.0}));
            EXPECT_EQ(u.flags, c.expected_flags);
            EXPECT_EQ(u.adjust_for_background, c.adjust_for_background);
            EXPECT_EQ(u.contrast, 67);
            EXPECT_EQ(u.fade, 12);
            EXPECT_EQ(u.definition, 0x275u);
            // Stops on failure because an element is indexed next. The sizes also show that an
            // underlay's boundary is not closed: 5 open points stay 5, where an image's would
            // become 6.
            ASSERT_EQ(u.clip_boundary.size(), c.expected_points);
            if (c.expected_points > 1) {
                EXPECT_EQ(u.clip_boundary[1], (Point2{1.0, 2.0}));
            }
        }
    }
}

// Clip counts of 100000 in a 40-byte record: no more points than the bits hold.
TEST(DwgRasterImageDecoder, ClipCountsStopAtTheRecordsBits) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1024}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto image = record_frame(v, [](DwgStreamWriter& s) {
            raster_rec_head(s, 7);
            // From AC1024 on the clip-mode bit precedes the type. Without it the type and the
            // count would be read one bit off and the large count would not be tested.
            if (s.version >= DwgVersion::AC1024) s.main.b(false);
            s.main.bs(2).bl(100000).rd2(1.0, 1.0);
        });
        // Only one point was written, so a second would have to be made up from bits that are not
        // there.
        EXPECT_LE(decode_raster_image(image.streams(), family_of(v)).value().clip_points.size(), 1u);
        auto underlay = record_frame(v, [](DwgStreamWriter& s) {
            s.main.bd3(0.0, 0.0, 1.0).bd3(0.0, 0.0, 0.0).bd(0.0).bd3(1.0, 1.0, 1.0).rc(2).rc(100).rc(0);
            s.h(5, 0x275);
            s.main.bl(100000).rd2(1.0, 1.0);
        });
        EXPECT_LE(decode_underlay(underlay.streams()).value().clip_points.size(), 1u);
    }
}

TEST(DwgOleFrameDecoder, Ole2FrameByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        // Kept apart from `written_bytes` so that a length can be stored that does not match the
        // data.
        std::int32_t stored_length;
        std::size_t written_bytes;
        std::size_t expected_bytes;
        std::uint16_t mode;
        std::uint8_t trailing;
    };
    const Case cases[] = {
        {"AC1014 reads neither mode nor trailing byte", DwgVersion::AC1014, 6, 6, 6, 0, 0},
        {"AC1015 reads both", DwgVersion::AC1015, 6, 6, 6, 1, 0x80},
        {"AC1032 reads both", DwgVersion::AC1032, 4, 4, 4, 2, 0x81},
        {"a negative length reads no data", DwgVersion::AC1018, -4, 0, 0, 1, 0x82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bs(3);
            // AC1014 has neither the mode nor the trailing byte, and both are then expected to be
            // 0.
            if (c.version >= DwgVersion::AC1015) s.main.bs(c.mode);
            s.main.bls(c.stored_length).raw(test::counting_bytes(1, c.written_bytes));
            if (c.version >= DwgVersion::AC1015) s.main.rc(c.trailing);
            s.main.rl(MARKER);
        });
        const DecodedOle2Frame d = decode_ole2frame(f.streams(), family_of(c.version)).value();
        // With the length of -4 this shows that the trailing byte is read straight after the
        // length and that no data is skipped or stepped back over.
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        EXPECT_EQ(d.ole_version, 3);
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.trailing_byte, c.trailing);
        EXPECT_EQ(d.data, test::counting_bytes(1, c.expected_bytes));
    }
}

TEST(DwgOleFrameDecoder, DataLengthsAreBounded) {
    // OLE2FRAME: a length past the record reads only what is left.
    auto ole2 = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        s.main.bs(2).bs(0).bl(1000000).raw(test::counting_bytes(0, 16));
    });
    const DecodedOle2Frame d2 = decode_ole2frame(ole2.streams(), DwgFormatFamily::R2004).value();
    // The limit is what remains of the record, which can be a little more than the 16 bytes
    // written, so a range is checked here and the known bytes after it.
    EXPECT_GE(d2.data.size(), 16u);
    EXPECT_LE(d2.data.size(), 24u);
    EXPECT_EQ(std::vector<std::uint8_t>(d2.data.begin(), d2.data.begin() + 16), test::counting_bytes(0, 16));

    // OLEFRAME: a length above 100000 is cut there, and the fields after it read from inside the
    // data.
    auto ole = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        // Four bytes over the limit, and all of them really present, so it is the fixed cap that
        // acts and not the end of the record.
        s.main.bs(2).bs(1).bl(100004).raw(test::counting_bytes(0, 100004));
    });
    const DecodedOleFrame d = decode_ole_frame(ole.streams(), DwgFormatFamily::R2000).value();
    EXPECT_EQ(d.ole_version, 2);
    EXPECT_EQ(d.mode, 1);
    EXPECT_EQ(d.data.size(), DWG_OLE_FRAME_MAX_BYTES);
    // The next byte is the one at index 100000, with the value 100000 % 256 = 160. The cursor
    // therefore stands right behind the bytes kept, and the excess is not skipped.
    EXPECT_EQ(dwg_read_raw_char(ole.streams().main), static_cast<std::uint8_t>(100000 % 256));

    // And neither outgrows a short record.
    auto short_ole =
        record_frame(DwgVersion::AC1014, [](DwgStreamWriter& s) { s.main.bs(2).bl(90000).rc(1); });
    // 90000 is below the fixed cap, so here only the end of the record can limit the data.
    EXPECT_LE(decode_ole_frame(short_ole.streams(), DwgFormatFamily::R13R14).value().data.size(), 8u);
}

TEST(DwgOleFrameDecoder, VersionsKeptByTheFrame) {
    // Pairs of stored and kept version: 1, 2 and 3 are kept, and the other values tried, 0 and
    // 0xFFFF among them, become 2.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{1, 1}, {2, 2}, {3, 3},
                                                             {5, 2}, {0, 2}, {0xFFFF, 2}};
    for (const auto& [stored, kept] : cases)
        EXPECT_EQ(dwg_ole_frame_version(stored), kept) << stored;
}

}  // namespace
}  // namespace cad
