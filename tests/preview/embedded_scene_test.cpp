// Pictures of OLE frames in the scene: the presentation decoded under its limits and converted to
// blue, green, red, alpha; placements validated, clipped, capped and sharing one decoding per
// frame; errors counted per placement; and a DXF OLE2FRAME opened end to end.

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/embedded/ole2frame.h"
#include "core/preview/embedded_scene.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/image_writer.h"
#include "tests/support/ole_payload_builder.h"

namespace cad {
namespace {

using namespace testing_preview;
using test::OleBytes;

// A 4 x 2 picture, left half red and right half blue.
OleBytes embedded_red_blue_bmp() {
    // Both rows are alike, so the order in which a bitmap stores its rows has no bearing on the
    // comparisons below.
    std::vector<std::uint8_t> rgb;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const bool red = column < 2;
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(red ? 255 : 0), 0,
                                   static_cast<std::uint8_t>(red ? 0 : 255)});
        }
    }
    return test::bmp_file(4, 2, rgb);
}

// The same picture in blue, green, red, alpha.
std::vector<std::uint8_t> embedded_red_blue_bgra() {
    // Red (255, 0, 0) turns into 0, 0, 255, 255 once the channels are swapped and an opaque alpha
    // is added. The 4 x 2 pixels take 32 bytes, the number that the budget and image_bytes checks
    // rely on.
    std::vector<std::uint8_t> out;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (column < 2) {
                out.insert(out.end(), {0, 0, 255, 255});
            } else {
                out.insert(out.end(), {255, 0, 0, 255});
            }
        }
    }
    return out;
}

OleBytes embedded_concat(OleBytes a, const OleBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The corners run clockwise from the upper left, in the drawing's coordinates with y upwards: a
// frame 20 wide and 10 high.
constexpr double EMBEDDED_RECT[4][3] = {{0, 10, 0}, {20, 10, 0}, {20, 0, 0}, {0, 0, 0}};

// An OLE2FRAME payload whose native stream holds `native`, or whose only picture is an enhanced
// metafile.
OleBytes embedded_payload_native(const OleBytes& native) {
    // The frame header comes first and the compound file follows directly after it. In the stream
    // name the hex escape ends at the letter O, which is no hex digit; a name going on with a
    // digit or a letter from A to F would be swallowed by the escape.
    return embedded_concat(test::ole2frame_test_header(0x80, EMBEDDED_RECT),
                           test::ole_test_file({{u"\x01Ole10Native", test::ole_native_stream(native)}}));
}

OleBytes embedded_payload_emf_only() {
    return embedded_concat(
        test::ole2frame_test_header(0x80, EMBEDDED_RECT),
        test::ole_test_file({{u"\x02OlePres000", test::ole_presentation_stream(14, test::emf_test_file())}}));
}

Ole2FrameEntity embedded_frame(Handle handle, const OleBytes& payload, Point3 upper_left = {0, 10, 0},
                               Point3 lower_right = {20, 0, 0}) {
    // The payload goes through the real parser, so these frames hold what a reader would have
    // stored. The corners set here are separate from those passed to build_embedded_images, which
    // the direct tests supply themselves.
    Ole2FrameEntity frame = default_ole2frame();
    frame.common.handle = handle;
    frame.ole_data.assign(ole2frame_parse(payload));
    frame.upper_left = upper_left;
    frame.lower_right = lower_right;
    return frame;
}

// Three corners are enough: upper left (0, 10), upper right (20, 10) and lower left (0, 0). The
// fourth follows as upper right plus lower left minus upper left, here (20, 0).
const ImageCorners EMBEDDED_CORNERS{0, 10, 20, 10, 0, 0};

TEST(EmbeddedScene, DecodeOlePresentation) {
    const OleBytes bmp = embedded_red_blue_bmp();
    // A headerless bitmap is the same file without its leading file header, so both forms must
    // decode to the same pixels.
    const OleBytes dib(bmp.begin() + test::BMP_FILE_HEADER_BYTES, bmp.end());
    const std::uint8_t red_pixel[] = {255, 0, 0};
    const OleBytes one_red_png = test::png_file(1, 1, test::PngColor::Rgb, 8, red_pixel);
    // The same few bytes of pixel data stand behind the declared sizes, far too few for a picture
    // of 8192 x 8192. The errors expected for those cases speak of the size or the budget, so
    // these must be judged before the pixel data is found wanting.
    const OleBytes idat{0x78, 0x9C, 3, 0, 0, 0, 0, 1};
    using K = OlePresentationKind;
    struct Case {
        const char* name;
        OlePresentation presentation;
        // Bytes still free in the document's budget, which a picture may use up exactly: 32 bytes
        // pass with 32 left and fail with 31. A picture of 6000 x 5000 is within the pixel limit
        // with 30000000, but needs 120000000 bytes, so a second one finds only 134217728 -
        // 120000000 = 14217728 left.
        std::uint64_t budget;
        std::string error;  // empty: decoded
    };
    const Case cases[] = {
        {"BMP file", {K::Raster, bmp}, EMBEDDED_IMAGE_DOCUMENT_BUDGET, ""},
        {"headerless bitmap", {K::Dib, dib}, EMBEDDED_IMAGE_DOCUMENT_BUDGET, ""},
        {"PNG red 255 becomes 0, 0, 255, 255", {K::Raster, one_red_png}, EMBEDDED_IMAGE_DOCUMENT_BUDGET, ""},
        {"EMF",
         {K::Emf, test::emf_test_file()},
         EMBEDDED_IMAGE_DOCUMENT_BUDGET,
         "EMF OLE presentations are not supported by this bitmap renderer"},
        {"WMF",
         {K::Wmf, test::wmf_test_file({})},
         EMBEDDED_IMAGE_DOCUMENT_BUDGET,
         "WMF OLE presentations are not supported by this bitmap renderer"},
        {"unknown bytes",
         {K::Raster, OleBytes(40, 'x')},
         EMBEDDED_IMAGE_DOCUMENT_BUDGET,
         "Cannot identify embedded image: The image format could not be determined"},
        {"32769 x 1",
         {K::Raster, test::png_with_idat(32769, 1, test::PngColor::Rgb, 8, idat)},
         EMBEDDED_IMAGE_DOCUMENT_BUDGET,
         "Image dimensions must be 1..=32768 pixels"},
        {"0 x 10",
         {K::Raster, test::png_with_idat(0, 10, test::PngColor::Rgb, 8, idat)},
         EMBEDDED_IMAGE_DOCUMENT_BUDGET,
         "Image dimensions must be 1..=32768 pixels"},
        {"8192 x 8192",
         {K::Raster, test::png_with_idat(8192, 8192, test::PngColor::Rgb, 8, idat)},
         EMBEDDED_IMAGE_DOCUMENT_BUDGET,
         "Image exceeds the 33554432 pixel limit"},
        {"6000 x 5000 after a first picture of the same size",
         {K::Raster, test::png_with_idat(6000, 5000, test::PngColor::Rgb, 8, idat)},
         EMBEDDED_IMAGE_DOCUMENT_BUDGET - 120000000,
         "Embedded images exceed the 134217728 byte document budget: need 120000000, remaining 14217728"},
        {"a budget one byte short",
         {K::Raster, bmp},
         31,
         "Embedded images exceed the 134217728 byte document budget: need 32, remaining 31"},
        {"a budget just enough", {K::Raster, bmp}, 32, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_ole_presentation(c.presentation, c.budget);
        if (!c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
            EXPECT_EQ(std::get<std::string>(decoded), c.error);
            continue;
        }
        // The message after the assertion is evaluated only on failure, when the variant does hold
        // a string; on success std::get would throw.
        ASSERT_TRUE(std::holds_alternative<EmbeddedImage>(decoded)) << std::get<std::string>(decoded);
        const EmbeddedImage& image = std::get<EmbeddedImage>(decoded);
        EXPECT_EQ(image.stride, image.width * 4);
        // The one-pixel PNG is the only decoded case of width 1; the other decoded cases hold the
        // 4 x 2 picture.
        if (image.width == 1) {
            EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{0, 0, 255, 255}));
        } else {
            EXPECT_EQ(image.width, 4u);
            EXPECT_EQ(image.height, 2u);
            EXPECT_EQ(image.pixels, embedded_red_blue_bgra());
        }
    }
    // A bitmap whose header cannot be read.
    const auto broken = decode_ole_presentation({K::Dib, OleBytes(6, 1)}, EMBEDDED_IMAGE_DOCUMENT_BUDGET);
    ASSERT_TRUE(std::holds_alternative<std::string>(broken));
    // rfind from position 0 finds the text only at the start, so the prefix is fixed while the
    // decoder's own reason after it is left open.
    EXPECT_EQ(std::get<std::string>(broken).rfind("Cannot decode embedded DIB: ", 0), 0u);
}

TEST(EmbeddedScene, Placements) {
    const OleBytes picture = embedded_payload_native(embedded_red_blue_bmp());
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        // In the overflow case the given corners are finite, but the fourth would lie at x = 1e308
        // + 1e308 + 1e308, which is infinite. It therefore has to be checked after it is computed,
        // as well as the three that are passed in.
        ImageCorners corners;
        SceneClipBox clip;
        std::size_t placements;
        std::uint32_t errors;
        // Whether the frame counts in the drawn extents. A valid frame outside the clip box does
        // so although it is not placed, and it is no error; an invalid one is counted as an error
        // and leaves the extents untouched. A frame that only touches the box, here at (20, 10),
        // is still placed.
        bool extents_grown;
    };
    const Case cases[] = {
        {"a frame", EMBEDDED_CORNERS, {}, 1, 0, true},
        {"zero area", {0, 10, 0, 10, 0, 0}, {}, 0, 1, false},
        {"an infinite corner", {0, 10, inf, 10, 0, 0}, {}, 0, 1, false},
        {"a NaN corner", {0, 10, 20, nan, 0, 0}, {}, 0, 1, false},
        {"a fourth corner that overflows", {-1e308, 0, 1e308, 0, 1e308, 1}, {}, 0, 1, false},
        {"wholly outside the clip box", EMBEDDED_CORNERS, {true, 100, 100, 200, 200}, 0, 0, true},
        {"touching the clip box", EMBEDDED_CORNERS, {true, 20, 10, 200, 200}, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = drawing();
        DisplayScene scene = scene_over(document, c.clip);
        build_embedded_images(scene, embedded_frame(0x2A, picture), c.corners, 3);
        EXPECT_EQ(scene.image_placements.size(), c.placements);
        EXPECT_EQ(scene.placement_images.size(), c.placements);
        EXPECT_EQ(scene.images_not_shown, c.errors);
        EXPECT_EQ(scene.drawn.all_finite(), c.extents_grown);
        if (c.placements == 0) continue;
        const SceneImagePlacement& p = scene.image_placements[0];
        EXPECT_EQ(p.origin_x, 0);
        EXPECT_EQ(p.origin_y, 10);
        // The u and v values are corner positions, not edge vectors: u is the upper right corner
        // and v the lower left. As a vector, v would have a y of -10 instead of 0.
        EXPECT_EQ(p.u_x, 20);
        EXPECT_EQ(p.v_y, 0);
        EXPECT_EQ(p.pixel_width, 4u);
        EXPECT_EQ(p.pixel_height, 2u);
        EXPECT_EQ(p.row_stride, 16u);
        EXPECT_EQ(p.layer, 3u);
        EXPECT_EQ(scene.image_box, (SceneExtents{0, 0, 20, 10}));
        EXPECT_EQ(scene.image_bytes, 32u);
    }
}

TEST(EmbeddedScene, OneDecodingPerFrame) {
    const Document document = drawing();
    struct Case {
        const char* name;
        Handle handle;
        OleBytes payload;
        std::size_t images;
        std::size_t placements;
        std::uint32_t errors;
    };
    const Case cases[] = {
        {"a picture placed three times", 0x2A, embedded_payload_native(embedded_red_blue_bmp()), 1, 3, 0},
        {"handle 0 decodes every time", 0, embedded_payload_native(embedded_red_blue_bmp()), 3, 3, 0},
        {"a metafile fails three times", 0x2B, embedded_payload_emf_only(), 0, 0, 3},
        {"no picture fails three times", 0x2C, embedded_concat(OleBytes(100, 0), test::ole_test_file({})), 0,
         0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case starts with an empty cache, so the counts of one case do not
        // carry over into the next.
        DisplayScene scene = scene_over(document);
        const Ole2FrameEntity frame = embedded_frame(c.handle, c.payload);
        for (int i = 0; i < 3; ++i)
            build_embedded_images(scene, frame, EMBEDDED_CORNERS, 0);
        EXPECT_EQ(scene.images.size(), c.images);
        EXPECT_EQ(scene.image_placements.size(), c.placements);
        EXPECT_EQ(scene.images_not_shown, c.errors);
        // The cache is keyed by the frame's handle and keeps failures too: a metafile placed three
        // times counts three errors but leaves one entry. Handle 0 identifies no frame, so it is
        // not cached and its picture is decoded again at each placement.
        EXPECT_EQ(scene.image_cache.size(), c.handle == 0 ? 0u : 1u);
    }
    DisplayScene scene = scene_over(document);
    build_embedded_images(scene, embedded_frame(0x2B, embedded_payload_emf_only()), EMBEDDED_CORNERS, 0);
    build_embedded_images(scene,
                          embedded_frame(0x3C, embedded_concat(OleBytes(100, 0), test::ole_test_file({}))),
                          EMBEDDED_CORNERS, 0);
    // A failed decoding is cached as its message, with the frame's handle in hexadecimal. The
    // texts tell apart a presentation of an unsupported kind from a payload that has none at all.
    EXPECT_EQ(std::get<std::string>(scene.image_cache.at(0x2B)),
              "OLE2FRAME 0x2B: EMF OLE presentations are not supported by this bitmap renderer");
    EXPECT_EQ(std::get<std::string>(scene.image_cache.at(0x3C)),
              "OLE2FRAME 0x3C: No supported cached OLE presentation was found");
}

TEST(EmbeddedScene, ErrorLineOnStandardError) {
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    ::testing::internal::CaptureStderr();
    build_embedded_images(scene, embedded_frame(0xAB, embedded_payload_emf_only()), EMBEDDED_CORNERS, 0);
    // Reading the capture also ends it, so it must come after the build and before the comparison.
    // The whole output is compared, which means one line with its line end and nothing else.
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written,
              "Embedded image AB: OLE2FRAME 0xAB: EMF OLE presentations are not supported by this bitmap "
              "renderer\n");
}

TEST(EmbeddedScene, PlacementCap) {
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    const Ole2FrameEntity frame = embedded_frame(0x2A, embedded_payload_native(embedded_red_blue_bmp()));
    // The loop runs once more than the cap allows, because of <=. The last placement is refused
    // and counted as not shown, while the decoded picture stays the single one shared by the
    // others.
    for (std::size_t i = 0; i <= EMBEDDED_IMAGE_MAX_PLACEMENTS; ++i)
        build_embedded_images(scene, frame, EMBEDDED_CORNERS, 0);
    EXPECT_EQ(scene.image_placements.size(), EMBEDDED_IMAGE_MAX_PLACEMENTS);
    EXPECT_EQ(scene.images_not_shown, 1u);
    EXPECT_EQ(scene.images.size(), 1u);
}

TEST(EmbeddedScene, BlockInsertedThreeTimes) {
    for (const bool shows : {true, false}) {
        SCOPED_TRACE(shows ? "a picture" : "a metafile");
        Document document = drawing();
        BlockRecord block;
        block.name = "LOGO";
        block.handle = take_handles(document, 1);
        document.block_records.insert_new(block);
        // The frame is made with handle 0, which would be decoded anew for each insert. The single
        // image expected below therefore depends on the frame having a handle of its own once it
        // is added.
        Ole2FrameEntity frame = embedded_frame(
            0, shows ? embedded_payload_native(embedded_red_blue_bmp()) : embedded_payload_emf_only());
        // Owned by the block, the frame is drawn through the inserts alone: three placements, not
        // a fourth from model space. The block's handle has to be taken before this line.
        frame.common.owner = block.handle;
        add(document, std::move(frame));
        for (int i = 0; i < 3; ++i) {
            Insert insert;
            insert.block_name = "LOGO";
            insert.insertion = {100.0 * i, 0, 0};
            add(document, std::move(insert));
        }
        const SceneBuildResult built = build_display_scene(document, {}, SCENE_BUDGET_BYTES, 0.0);
        EXPECT_EQ(built.snapshot.images.size(), shows ? 1u : 0u);
        ASSERT_EQ(built.snapshot.image_placements.size(), shows ? 3u : 0u);
        EXPECT_EQ(built.snapshot.images_not_shown, shows ? 0u : 3u);
        if (shows) {
            // Placements keep the order of the inserts: the third lies at 100 * 2, plus the
            // frame's own left edge at 0.
            EXPECT_EQ(built.snapshot.image_placements[2].origin_x, 200.0);
        }
    }
}

TEST(EmbeddedScene, DxfFrameOpensWithItsPicture) {
    for (const test::DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        for (const bool shows : {true, false}) {
            SCOPED_TRACE(std::string(test::dxf_write_format_name(format)) + (shows ? ", BMP" : ", EMF only"));
            const OleBytes payload =
                shows ? embedded_payload_native(embedded_red_blue_bmp()) : embedded_payload_emf_only();
            const std::vector<std::uint8_t> bytes =
                test::write_dxf_pairs(test::ole2frame_test_drawing(payload), format);
            TempFolder folder;
            const auto file = folder.write("frame.dxf", std::string(bytes.begin(), bytes.end()));
            PreviewSnapshot* snapshot = nullptr;
            // A result of 0 means that the drawing opened, and this holds for the metafile as
            // well: a picture that cannot be shown adds to the error count and does not fail the
            // file. The snapshot handed back is then the caller's to release.
            ASSERT_EQ(preview_open_drawing(units_of(utf16_of(utf8_of(file))), &snapshot, nullptr), 0);
            EXPECT_EQ(preview_count_image_errors(snapshot), shows ? 0u : 1u);
            ASSERT_EQ(preview_count_image_placements(snapshot), shows ? 1u : 0u);
            if (shows) {
                const SceneImagePlacement& p = preview_get_image_placements(snapshot)[0];
                EXPECT_EQ(p.origin_x, 0);
                EXPECT_EQ(p.origin_y, 10);
                EXPECT_EQ(p.u_x, 20);
                EXPECT_EQ(p.u_y, 10);
                EXPECT_EQ(p.v_x, 0);
                EXPECT_EQ(p.v_y, 0);
                EXPECT_EQ(p.pixel_width, 4u);
                EXPECT_EQ(p.pixel_height, 2u);
                EXPECT_EQ(p.row_stride, 16u);
                const std::uint8_t* pixels = preview_get_image_pixels(snapshot, 0);
                ASSERT_NE(pixels, nullptr);
                // The 32 bytes are two rows of stride 16. They are copied out and compared while
                // the snapshot is alive, because the pointer leads into data that belongs to it.
                EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 32), embedded_red_blue_bgra());
            }
            preview_release_snapshot(snapshot);
        }
    }
}

}  // namespace
}  // namespace cad
