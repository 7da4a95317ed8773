/*
 * Checks how picture files become snapshots that hold pixels and no drawing content. Most tests
 * write encoded bytes to a temporary folder and open them with build_preview, then compare size,
 * stride, extents and blue, green, red, alpha pixels, or the error text. One test repeats its
 * failures through preview_open_drawing to tie the return code and the last error to the same
 * message. The size check and the channel reordering are also called directly, without files.
 * Progress reports are gathered in a shared vector, which has to be cleared before a build that
 * uses the recording callback.
 */
#include "core/preview/raster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/environment.h"
#include "core/preview/build.h"
#include "core/preview/preview.h"
#include "tests/preview/preview_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_writer.h"

namespace cad {
namespace {

using namespace testing_preview;
using test::Bytes;
using test::PngColor;

// Lives at namespace scope because the callback receives a stage and a value but no context
// pointer through which a test could pass its own storage.
std::vector<std::pair<std::int32_t, std::int32_t>> raster_progress_seen;

void raster_record_progress(std::int32_t stage, std::int32_t value) {
    raster_progress_seen.emplace_back(stage, value);
}

std::string raster_message_of(const PreviewBuildResult& result) {
    // A snapshot becomes a fixed text, so a test that expects an error fails on the comparison and
    // shows what it got.
    const auto* text = std::get_if<std::string>(&result);
    return text != nullptr ? *text : std::string("<snapshot>");
}

// Reads from the source tree, which must therefore be present when the tests run. A file that
// cannot be opened gives empty bytes and no failure here; it shows up later, when the build is
// given an empty picture.
Bytes data_file(const char* name) {
    const std::filesystem::path path = test::source_root() / "tests" / "preview" / "data" / name;
    // Binary mode keeps line-ending bytes unchanged on Windows, and the stream buffer iterators
    // below do not skip whitespace bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Bytes RED_BLUE_RGB = {255, 0, 0, 0, 0, 255};
// Red then blue, opaque, in the snapshot's order (blue, green, red, alpha).
const Bytes RED_BLUE_BGRA = {0, 0, 255, 255, 255, 0, 0, 255};

TEST(RasterRoute, TwoPixelPngBecomesThePicture) {
    TempFolder folder;
    // The second pixel is half transparent. Its blue is expected to stay 255, not to drop to about
    // 128, so colours are not multiplied by alpha.
    const Bytes png = test::png_file(2, 1, PngColor::Rgba, 8, Bytes{255, 0, 0, 255, 0, 0, 255, 128});
    const std::string path = utf8_of(folder.write("photo.png", test::string_of(png)));
    const std::filesystem::path log = folder.path() / "perf.log";
    // Timing output is turned on for this one build, so that the missing log file at the end
    // proves something.
    ASSERT_TRUE(platform::set_environment_variable("QUARNELKIT_PERF_LOG", utf8_of(log)));
    raster_progress_seen.clear();
    PreviewBuildResult result = build_preview(path, &raster_record_progress);
    // Unset before the result is checked, because a failing ASSERT leaves the test at once and the
    // variable would stay set for later tests in the process.
    ASSERT_TRUE(platform::set_environment_variable("QUARNELKIT_PERF_LOG", std::nullopt));

    ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(result)) << raster_message_of(result);
    const PreviewSnapshot& s = std::get<PreviewSnapshot>(result);
    EXPECT_EQ(s.raster_pixels, (Bytes{0, 0, 255, 255, 255, 0, 0, 128}));
    EXPECT_EQ(s.raster_width, 2u);
    EXPECT_EQ(s.raster_height, 1u);
    // Two pixels of four bytes, with no padding.
    EXPECT_EQ(s.raster_stride, 8u);
    EXPECT_EQ(s.min_x, 0.0);
    EXPECT_EQ(s.min_y, 0.0);
    EXPECT_EQ(s.max_x, 2.0);
    EXPECT_EQ(s.max_y, 1.0);
    // From here on, each container for drawing content must be empty: a picture fills the raster
    // fields and nothing else.
    EXPECT_TRUE(s.segments.empty());
    EXPECT_TRUE(s.texts.empty());
    EXPECT_TRUE(s.text_pool.empty());
    EXPECT_TRUE(s.text_anchors.empty());
    EXPECT_TRUE(s.fills.empty());
    EXPECT_TRUE(s.fill_vertices.empty());
    EXPECT_TRUE(s.layers.empty());
    EXPECT_TRUE(s.image_placements.empty());
    EXPECT_TRUE(s.images.empty());
    EXPECT_TRUE(s.text_styles.empty());
    EXPECT_EQ(s.images_not_shown, 0u);
    EXPECT_EQ(s.search_state, nullptr);
    using Seq = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // The whole sequence is compared, so an added, missing or repeated report fails, as does a
    // change of order.
    EXPECT_EQ(raster_progress_seen, (Seq{{1, -1}, {4, -1}, {5, 1000}}));
    // The picture routes write no timing line.
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(RasterRoute, EveryFormatGivesTheSamePixels) {
    TempFolder folder;
    Bytes png16;  // 16-bit RGB: (0x1234, 0x5678, 0x9ABC), (0xFEDC, 0x0011, 0x8000)
    // The high byte goes first because PNG stores 16-bit samples big-endian. The TIFF samples
    // below are in the opposite order.
    for (std::uint16_t v : {0x1234, 0x5678, 0x9ABC, 0xFEDC, 0x0011, 0x8000}) {
        png16.push_back(static_cast<std::uint8_t>(v >> 8));
        png16.push_back(static_cast<std::uint8_t>(v));
    }
    const Bytes tiff16 = {0x34, 0x12, 0x00, 0xFF};  // 16-bit gray, little-endian: 0x1234, 0xFF00
    Bytes jpeg_pixels;
    // 256 pixels make up the 16 x 16 picture, each blue 50, green 100, red 200 and opaque.
    for (int i = 0; i < 256; ++i)
        jpeg_pixels.insert(jpeg_pixels.end(), {50, 100, 200, 255});
    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        std::uint32_t width;
        std::uint32_t height;
        Bytes bgra;
        // Largest difference allowed per byte. JPEG is lossy and gets 4. The 16-bit cases get 1,
        // as a sample can be narrowed by its high byte or by scaling: 0x8000 has the high byte
        // 128, but 32768 / 257 is 127.5, which may end up as 127.
        int tolerance;
    };
    // The last two cases put PNG data under JPEG names and still expect exact pixels, so the
    // content decides the decoder, not the extension. The names a.TIFF and a.jpe cover an
    // upper-case extension and a rarer one.
    const std::vector<Case> cases = {
        {"24-bit bmp", "a.bmp", test::bmp_file(2, 1, RED_BLUE_RGB), 2, 1, RED_BLUE_BGRA, 0},
        {"gif", "a.gif", data_file("two_pixels.gif"), 2, 1, RED_BLUE_BGRA, 0},
        {"tiff", "a.tif", test::tiff_file(2, 1, 3, 8, RED_BLUE_RGB), 2, 1, RED_BLUE_BGRA, 0},
        {"tiff named tiff", "a.TIFF", test::tiff_file(2, 1, 3, 8, RED_BLUE_RGB), 2, 1, RED_BLUE_BGRA, 0},
        {"jpeg 16 x 16", "a.jpe", data_file("solid_16.jpg"), 16, 16, jpeg_pixels, 4},
        {"16-bit gray tiff", "b.tiff", test::tiff_file(2, 1, 1, 16, tiff16), 2, 1,
         Bytes{0x12, 0x12, 0x12, 255, 0xFF, 0xFF, 0xFF, 255}, 1},
        {"16-bit png", "b.png", test::png_file(2, 1, PngColor::Rgb, 16, png16), 2, 1,
         Bytes{0x9A, 0x56, 0x12, 255, 0x80, 0x00, 0xFE, 255}, 1},
        {"png named jpg", "picture.jpg", test::png_file(2, 1, PngColor::Rgb, 8, RED_BLUE_RGB), 2, 1,
         RED_BLUE_BGRA, 0},
        {"png named jfif", "photo.jfif", test::png_file(2, 1, PngColor::Rgb, 8, RED_BLUE_RGB), 2, 1,
         RED_BLUE_BGRA, 0},
    };
    for (const Case& c : cases) {
        const std::string path = utf8_of(folder.write(c.file, test::string_of(c.bytes)));
        PreviewBuildResult result = build_preview(path, nullptr);
        ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(result))
            << c.name << ": " << raster_message_of(result);
        const PreviewSnapshot& s = std::get<PreviewSnapshot>(result);
        EXPECT_EQ(s.raster_width, c.width) << c.name;
        EXPECT_EQ(s.raster_height, c.height) << c.name;
        EXPECT_EQ(s.max_x, c.width) << c.name;
        EXPECT_EQ(s.max_y, c.height) << c.name;
        // Has to stop the test on a mismatch, since the loop below indexes both buffers by the
        // expected length.
        ASSERT_EQ(s.raster_pixels.size(), c.bgra.size()) << c.name;
        for (std::size_t i = 0; i < c.bgra.size(); ++i) {
            // The bytes are widened to int, so the difference can be negative before its absolute
            // value is taken.
            EXPECT_LE(std::abs(int{s.raster_pixels[i]} - int{c.bgra[i]}), c.tolerance)
                << c.name << " byte " << i;
        }
    }
}

TEST(RasterRoute, SizeLimits) {
    TempFolder folder;
    // The decoder's own wording follows this prefix, so such cases compare the beginning of the
    // message and leave the rest open.
    const std::string decode = RASTER_DECODE_TEXT;
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t width;  // 0: fails
        std::string message;  // exact text, or the prefix with `prefix_only`
        bool prefix_only;
    };
    // The pixel limit is inclusive: 8192 * 4096 = 33554432 is accepted, while 8192 * 8192 is twice
    // that and refused. The oversized pictures carry just 100 or 300 bytes of samples, so the
    // expected text can come only from the size in the header; decoding first would report damaged
    // data instead.
    const std::vector<Case> cases = {
        {"32768 x 1", test::png_filled(32768, 1, PngColor::Gray, 9), 32768, "", false},
        {"32769 x 1 is beyond the decoder's side limit", test::png_filled(32769, 1, PngColor::Gray, 9), 0,
         decode, true},
        {"8192 x 8192 (tiny data: refused from the header)",
         test::png_with_idat(8192, 8192, PngColor::Rgb, 8, test::zlib_compress(Bytes(100, 0))), 0,
         "Image contains too many pixels (maximum 33554432)", false},
        {"30000 x 30000 over a few hundred bytes",
         test::png_with_idat(30000, 30000, PngColor::Rgba, 8, test::zlib_compress(Bytes(300, 0))), 0,
         "Image contains too many pixels (maximum 33554432)", false},
        {"tiff 30000 x 30000 over a few hundred bytes", test::tiff_file(30000, 30000, 3, 8, Bytes(300, 1)), 0,
         "Image contains too many pixels (maximum 33554432)", false},
        {"8192 x 4096", test::png_filled(8192, 4096, PngColor::Gray, 9), 8192, "", false},
    };
    for (const Case& c : cases) {
        // The TIFF case is written under the name big.png as well, and still has to reach the
        // pixel limit.
        const std::string path = utf8_of(folder.write("big.png", test::string_of(c.bytes)));
        PreviewBuildResult result = build_preview(path, nullptr);
        if (c.width != 0) {
            ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(result))
                << c.name << ": " << raster_message_of(result);
            EXPECT_EQ(std::get<PreviewSnapshot>(result).raster_width, c.width) << c.name;
            // The gray value 9 lands in the blue byte of the first pixel, which shows that pixels
            // were decoded and not just a size reported.
            EXPECT_EQ(std::get<PreviewSnapshot>(result).raster_pixels[0], 9) << c.name;
            continue;
        }
        const std::string message = raster_message_of(result);
        if (c.prefix_only) {
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
            // The text must be longer than the prefix, so the reason is never left out.
            EXPECT_GT(message.size(), c.message.size()) << c.name;
        } else {
            EXPECT_EQ(message, c.message) << c.name;
        }
    }
}

TEST(RasterRoute, FailuresThroughTheInterface) {
    TempFolder folder;
    // Four RGB pixels of three bytes each. This is a valid picture, from which the second case
    // keeps just the header.
    const Bytes png = test::png_file(2, 2, PngColor::Rgb, 8, Bytes(12, 3));
    struct Case {
        const char* name;
        std::string path;
        std::string prefix;
    };
    // The prefix is empty for the missing file, because its text comes from the system. For that
    // case the loop merely requires a non-empty message; its form is checked after the loop.
    const std::vector<Case> cases = {
        {"one byte named png", utf8_of(folder.write("photo.png", "x")), RASTER_DECODE_TEXT},
        {"png cut after its header",
         utf8_of(folder.write("cut.png",
                              test::string_of(Bytes(png.begin(), png.begin() + test::PNG_HEADER_BYTES)))),
         RASTER_DECODE_TEXT},
        {"empty bmp", utf8_of(folder.write("empty.bmp", "")), RASTER_DECODE_TEXT},
        {"missing file", utf8_of(folder.path() / "missing.png"), ""},
    };
    // Each path is opened twice, first by the build and then through the interface, and both must
    // report the same text.
    for (const Case& c : cases) {
        const std::string message = raster_message_of(build_preview(c.path, nullptr));
        EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << c.name << ": " << message;
        EXPECT_GT(message.size(), c.prefix.size()) << c.name;
        const std::u16string path = utf16_of(c.path);
        PreviewSnapshot* out = nullptr;
        // The code is -3 for an unreadable picture and a missing file alike, so a caller has to
        // read the last error to tell them apart.
        EXPECT_EQ(preview_open_drawing(units_of(path), &out, nullptr), -3) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(last_error_utf8(), message) << c.name;
    }
    // A missing picture gives the system's text alone, without the prefix that drawings get.
    const std::string missing =
        raster_message_of(build_preview(utf8_of(folder.path() / "missing.png"), nullptr));
    EXPECT_EQ(missing.rfind("IO error: ", 0), std::string::npos) << missing;
    EXPECT_NE(missing.find(" (os error 2)"), std::string::npos) << missing;
    // The suffix is 13 characters long, so this requires the message to end with it, where the
    // search above accepts it anywhere.
    EXPECT_EQ(missing.substr(missing.size() - 13), " (os error 2)") << missing;
}

TEST(RasterRoute, LimitsAndConversion) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::string message;  // empty: allowed
        std::size_t buffer_length;
    };
    const std::string side = "Image dimensions are unsupported or exceed the 32768 pixel side limit";
    const std::string pixels = "Image contains too many pixels (maximum 33554432)";
    // 32768 * 1024 = 33554432 is exactly the limit and needs 134217728 bytes at four per pixel;
    // one more row exceeds it. A side of 0 or 32769 gets the side message even though the pixel
    // count of those sizes is small.
    const std::vector<Case> cases = {
        {0, 1, side, 0},
        {1, 0, side, 0},
        {32769, 1, side, 0},
        {1, 32769, side, 0},
        {32768, 1024, "", 32768u * 1024 * 4},
        {32768, 1025, pixels, 0},
        {8192, 4096, "", 8192u * 4096 * 4},
        {8192, 8192, pixels, 0},
        {3, 2, "", 24},
    };
    for (const Case& c : cases) {
        const RasterLimitsResult result = check_raster_limits(c.width, c.height);
        if (c.message.empty()) {
            ASSERT_TRUE(std::holds_alternative<RasterSize>(result)) << c.width << " x " << c.height;
            EXPECT_EQ(std::get<RasterSize>(result).buffer_length, c.buffer_length);
            EXPECT_EQ(std::get<RasterSize>(result).row_length, std::size_t{c.width} * 4);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.width << " x " << c.height;
            EXPECT_EQ(std::get<std::string>(result), c.message) << c.width << " x " << c.height;
        }
    }

    // The first and third byte of each pixel change places and alpha stays: 1, 2, 3, 4 becomes 3,
    // 2, 1, 4.
    const auto converted = convert_decoded_raster(2, 1, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(std::holds_alternative<RasterPicture>(converted));
    EXPECT_EQ(std::get<RasterPicture>(converted).pixels, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_EQ(std::get<RasterPicture>(converted).stride, 8u);
    // A 2 x 1 picture needs exactly eight bytes. One less, one more and none at all are refused
    // alike.
    for (const std::size_t length : {7u, 9u, 0u}) {
        const auto wrong = convert_decoded_raster(2, 1, Bytes(length, 0));
        ASSERT_TRUE(std::holds_alternative<std::string>(wrong)) << length;
        EXPECT_EQ(std::get<std::string>(wrong), "Decoded image pixel buffer has an invalid length");
    }
    // An empty buffer would match a width of 0, since 0 * 1 * 4 = 0, so the size check has to
    // catch this and not the length check.
    const auto zero = convert_decoded_raster(0, 1, Bytes{});
    EXPECT_EQ(std::get<std::string>(zero), side);
}

}  // namespace
}  // namespace cad
