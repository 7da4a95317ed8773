// OLE2FRAME payloads: the header before the compound file (absent, parsed, kept raw), the corner
// checks, the payload written back with corners 1 and 3 rebuilt, and the picture found through the
// serialised payload.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/embedded/ole2frame.h"
#include "tests/support/image_writer.h"
#include "tests/support/ole_payload_builder.h"

namespace cad {
namespace {

using test::OleBytes;

// The rectangle (0, 10) (20, 10) (20, 0) (0, 0).
constexpr double OLE2FRAME_RECT[4][3] = {{0, 10, 0}, {20, 10, 0}, {20, 0, 0}, {0, 0, 0}};

OleBytes ole2frame_concat(OleBytes a, const OleBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two pixels side by side, red then blue. The last test compares the extracted picture with
// exactly these bytes.
OleBytes ole2frame_bmp() {
    const std::uint8_t rgb[] = {255, 0, 0, 0, 0, 255};
    return test::bmp_file(2, 1, rgb);
}

OleBytes ole2frame_file() {
    return test::ole_test_file({{u"\x01Ole10Native", test::ole_native_stream(ole2frame_bmp())}});
}

// A header takes 98 bytes: a 2-byte word and four corners of three 8-byte doubles, 2 + 96. With 97
// bytes in front of the compound file no header is read, and those bytes are kept as leading data.
TEST(Ole2FrameParse, Headers) {
    const OleBytes file = ole2frame_file();
    const OleBytes header = test::ole2frame_test_header(0x80, OLE2FRAME_RECT);
    struct Case {
        const char* name;
        OleBytes payload;
        // 0 when no header is present, 1 for a parsed one.
        std::size_t header_kind;  // the Ole2FrameHeader alternative
        std::size_t leading;      // bytes left in front of the compound file
        bool has_root;
        Point3 first;
        Point3 opposite;
    };
    // The corners a frame has when no header supplied them.
    const Point3 unset_first{1, 1, 0};
    const Point3 unset_opposite{0, 0, 0};
    const Case cases[] = {
        {"empty payload", {}, 0, 0, false, unset_first, unset_opposite},
        {"97 bytes before the file", ole2frame_concat(OleBytes(header.begin(), header.end() - 1), file), 0,
         97, true, unset_first, unset_opposite},
        {"98 bytes with a rectangle", ole2frame_concat(header, file), 1, 0, true, {0, 10, 0}, {20, 0, 0}},
        {"a header and no compound file",
         ole2frame_concat(header, OleBytes{1, 2, 3}),
         1,
         0,
         false,
         {0, 10, 0},
         {20, 0, 0}},
        {"a short payload and no compound file", OleBytes{1, 2, 3, 4}, 0, 4, false, unset_first,
         unset_opposite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ole2Frame frame = ole2frame_parse(c.payload);
        EXPECT_EQ(frame.header.index(), c.header_kind);
        EXPECT_EQ(chunked_size(frame.compound_file.leading), c.leading);
        EXPECT_EQ(frame.compound_file.root.has_value(), c.has_root);
        EXPECT_EQ(frame.first_corner, c.first);
        EXPECT_EQ(frame.opposite_corner, c.opposite);
    }
    // Bytes between the header and the compound file belong to the parsed header's extra, not to
    // the compound file's leading bytes.
    const Ole2Frame with_extra = ole2frame_parse(ole2frame_concat(ole2frame_concat(header, {7, 8, 9}), file));
    const auto& parsed = std::get<Ole2FrameHeaderParsed>(with_extra.header);
    EXPECT_EQ(parsed.leading_word, 0x80);
    EXPECT_EQ(join_chunks(parsed.extra), (OleBytes{7, 8, 9}));
}

// Corner 1 must repeat the x of corner 2 and the y of corner 0, and corner 3 the x of corner 0 and
// the y of corner 2, within a small tolerance: 0.000001 off passes, 0.001 does not. Their z values
// are not compared. Each coordinate must also be finite and below 1e15 in magnitude, which the
// -1e15 z case tests by itself.
TEST(Ole2FrameParse, CornerChecks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int corner;
        int axis;
        double value;
        bool accepted;
    };
    const Case cases[] = {
        {"corner 1.y within the tolerance", 1, 1, 10.000001, true},
        {"corner 1.y outside it", 1, 1, 10.001, false},
        {"corner 3.x outside it", 3, 0, 0.01, false},
        {"corner 2.x at 1e15", 2, 0, 1e15, false},
        {"a NaN z", 0, 2, nan, false},
        {"corner 1.z free", 1, 2, 12345.0, true},
        {"corner 3.z free", 3, 2, -7.0, true},
        {"corner 1.z still below 1e15", 1, 2, -1e15, false},
        {"infinity", 2, 1, std::numeric_limits<double>::infinity(), false},
    };
    const OleBytes file = ole2frame_file();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double corners[4][3];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                corners[i][j] = OLE2FRAME_RECT[i][j];
        // One coordinate is changed per case, so a refusal comes from that value alone.
        corners[c.corner][c.axis] = c.value;
        const OleBytes header = test::ole2frame_test_header(1, corners);
        const Ole2Frame frame = ole2frame_parse(ole2frame_concat(header, file));
        // A refused header doesn't stop the compound file from being found, and its 98 bytes are
        // not counted as leading data.
        EXPECT_TRUE(frame.compound_file.root);
        EXPECT_EQ(chunked_size(frame.compound_file.leading), 0u);
        if (c.accepted) {
            EXPECT_TRUE(std::holds_alternative<Ole2FrameHeaderParsed>(frame.header));
            // The frame takes its corners from corners 0 and 2 of the header.
            EXPECT_EQ(frame.first_corner.x, corners[0][0]);
            EXPECT_EQ(frame.opposite_corner.y, corners[2][1]);
        } else {
            ASSERT_TRUE(std::holds_alternative<Ole2FrameHeaderRaw>(frame.header));
            // The refused bytes are kept whole, a NaN included, and the frame falls back to the
            // default corners.
            EXPECT_EQ(join_chunks(std::get<Ole2FrameHeaderRaw>(frame.header).bytes), header);
            EXPECT_EQ(frame.first_corner, (Point3{1, 1, 0}));
            EXPECT_EQ(frame.opposite_corner, (Point3{0, 0, 0}));
        }
    }
}

TEST(Ole2FrameWrite, CornersRebuiltAndHeadersKept) {
    // Corner 1 is 0.000001 off in y, so the header is still accepted, and the four z values all
    // differ to show which of them is kept.
    double deviating[4][3] = {{0, 10, 1}, {20, 10.000001, 5}, {20, 0, 2}, {0, 0, 9}};
    const OleBytes header = test::ole2frame_test_header(3, deviating);
    // Corner 1 is rebuilt as (x of corner 2, y and z of corner 0) = (20, 10, 1), and corner 3 as
    // (x of corner 0, y and z of corner 2) = (0, 0, 2). The z values 5 and 9 are lost.
    const double rebuilt[4][3] = {{0, 10, 1}, {20, 10, 1}, {20, 0, 2}, {0, 0, 2}};
    const OleBytes expected_header = test::ole2frame_test_header(3, rebuilt);
    const Ole2Frame frame =
        ole2frame_parse(ole2frame_concat(ole2frame_concat(header, {5, 6}), ole2frame_file()));
    const OleBytes written = compound_file_to_bytes(frame);
    // The 98 header bytes and the two extra ones must exist before they are indexed.
    ASSERT_GE(written.size(), 100u);
    EXPECT_EQ(OleBytes(written.begin(), written.begin() + 98), expected_header);
    EXPECT_EQ(written[98], 5);
    EXPECT_EQ(written[99], 6);
    // Read again, the frame is the same.
    EXPECT_EQ(ole2frame_parse(written), frame);

    // Raw and absent headers come back as they were.
    double refused[4][3] = {{0, 10, 0}, {20, 11, 0}, {20, 0, 0}, {0, 0, 0}};
    // y is 11 where corner 0 has 10, far outside the tolerance, so this header stays raw and is
    // written back without any rebuilding.
    const OleBytes raw_header = test::ole2frame_test_header(3, refused);
    const OleBytes raw_written =
        compound_file_to_bytes(ole2frame_parse(ole2frame_concat(raw_header, ole2frame_file())));
    EXPECT_EQ(OleBytes(raw_written.begin(), raw_written.begin() + 98), raw_header);
    const OleBytes short_payload{1, 2, 3};
    // With neither header nor compound file, the payload consists of leading bytes and comes back
    // unchanged.
    EXPECT_EQ(compound_file_to_bytes(ole2frame_parse(short_payload)), short_payload);
}

// The search takes a parsed frame rather than the payload, so these cases also cover the step from
// frame back to bytes. The picture may sit in a native stream, in a cached presentation or,
// without a compound file, among the plain bytes.
TEST(Ole2FramePresentation, ThroughTheSerialisedPayload) {
    const OleBytes bmp = ole2frame_bmp();
    const OleBytes header = test::ole2frame_test_header(0x80, OLE2FRAME_RECT);
    struct Case {
        const char* name;
        OleBytes payload;
        // Empty when no picture is expected.
        std::optional<OlePresentationKind> kind;
    };
    const Case cases[] = {
        {"native BMP in the compound file", ole2frame_concat(header, ole2frame_file()),
         OlePresentationKind::Raster},
        {"enhanced metafile only",
         ole2frame_concat(header, test::ole_test_file({{u"\x02OlePres000", test::ole_presentation_stream(
                                                                               14, test::emf_test_file())}})),
         OlePresentationKind::Emf},
        {"no compound file, a BMP in the bytes", ole2frame_concat(OleBytes(3, 0), bmp),
         OlePresentationKind::Raster},
        {"nothing", ole2frame_concat(header, test::ole_test_file({})), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = read_ole2frame_presentation(ole2frame_parse(c.payload));
        ASSERT_EQ(found.has_value(), c.kind.has_value());
        if (found) {
            EXPECT_EQ(found->kind, *c.kind);
        }
    }
    const auto native =
        read_ole2frame_presentation(ole2frame_parse(ole2frame_concat(header, ole2frame_file())));
    ASSERT_TRUE(native);
    // The picture comes out without the wrapping that the native stream puts around it.
    EXPECT_EQ(native->bytes, bmp);
}

}  // namespace
}  // namespace cad
