/*
 * Checks the path an image takes from raw bytes to RGBA pixels: its format is recognised from the
 * leading bytes, its size is read from the header, that size is held against the limits, and only
 * then are pixels decoded. Results are variants holding either the value or an ImageError, so each
 * test asks which one it got before reading it. Inputs are partly written byte by byte, partly
 * built by the test image writer and partly read from sample files. Headers that read well but
 * fail to decode matter as much as good images, because the two steps must fail independently.
 */
#include "core/platform/image_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/image_writer.h"

namespace cad::platform {
namespace {

using test::Bytes;
using test::PngColor;

// The path starts at the source root, so the working directory does not matter. A missing file
// gives no bytes and shows up as a failed header or decode.
Bytes data_file(const char* name) {
    const std::filesystem::path path = test::source_root() / "tests" / "preview" / "data" / name;
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Red then blue, opaque, as red, green, blue triples.
const Bytes RED_BLUE_RGB = {255, 0, 0, 0, 0, 255};
// The same two pixels as a decoder returns them, with alpha 255 added to each.
const Bytes RED_BLUE_RGBA = {255, 0, 0, 255, 0, 0, 255, 255};

Bytes repeated(const Bytes& pixel, std::size_t count) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

// A PNG header claiming a size, with a small IDAT that cannot fill it.
Bytes png_claiming(std::uint32_t width, std::uint32_t height) {
    // A 30000-pixel RGB row takes 90001 bytes with its filter byte, so the 300 bytes packed here
    // do not fill even one row.
    return test::png_with_idat(width, height, PngColor::Rgb, 8, test::zlib_compress(Bytes(300, 7)));
}

TEST(ImageDecoder, FormatFromTheLeadingBytes) {
    const Bytes png = test::png_file(1, 1, PngColor::Gray, 8, Bytes{0});
    // Sixteen zero bytes push a valid PNG signature to offset 16, where it must no longer be
    // found.
    Bytes late_signature(16, 0);
    late_signature.insert(late_signature.end(), png.begin(), png.end());
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<ImageFormat> format;
    };
    // The signature alone decides, so a few bytes are enough even where no header could be read.
    // TIFF needs 42 in the byte order its first two letters announce; 43 marks BigTIFF.
    const std::vector<Case> cases = {
        {"png", png, ImageFormat::Png},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::Jpeg},
        {"gif87a", {'G', 'I', 'F', '8', '7', 'a'}, ImageFormat::Gif},
        {"gif89a", {'G', 'I', 'F', '8', '9', 'a'}, ImageFormat::Gif},
        {"bmp", {'B', 'M', 0, 0}, ImageFormat::Bmp},
        {"tiff little-endian", {'I', 'I', 42, 0}, ImageFormat::Tiff},
        {"tiff big-endian", {'M', 'M', 0, 42}, ImageFormat::Tiff},
        {"bigtiff is not in the set", {'I', 'I', 43, 0}, std::nullopt},
        {"gif of another version", {'G', 'I', 'F', '8', '8', 'a'}, std::nullopt},
        {"one byte", {'x'}, std::nullopt},
        {"empty", {}, std::nullopt},
        {"signature after the first 16 bytes", late_signature, std::nullopt},
        {"psd", {'8', 'B', 'P', 'S'}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image_format_of(c.bytes), c.format) << c.name;
    }
}

TEST(ImageDecoder, HeadersOfEveryFormat) {
    // JPEG: an APP0 segment, fill bytes, then a baseline or progressive frame header.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0,    4,    1,    2, 0xFF, 0xFF, 0xC2,
                        0,    11,   8,    0x01, 0x02, 0x03, 0x04, 1, 1,    0x11, 0};
    Bytes jpeg_scan_first = jpeg;
    // Index 10 is the marker code after the fill byte; DA starts a scan, and no size can follow
    // from there.
    jpeg_scan_first[10] = 0xDA;
    Bytes jpeg_huffman = jpeg;  // C4 is a table, not a frame
    jpeg_huffman[10] = 0xC4;
    // TIFF big-endian with SHORT width and LONG length.
    const Bytes tiff_be = {'M',  'M', 0, 42, 0, 0, 0, 8, 0, 2, 1, 0, 0, 3,    0,    0, 0, 1, 0x01,
                           0x2C, 0,   0, 1,  1, 0, 4, 0, 0, 0, 1, 0, 0, 0x75, 0x30, 0, 0, 0, 0};
    Bytes tiff_no_length = tiff_be;
    // The count's low byte is lowered to 1, which hides the length entry although its bytes are
    // still there.
    tiff_no_length[9] = 1;  // one entry
    Bytes bmp_top_down = test::bmp_file(3, 2, Bytes(18, 0));
    // The height field at offset 22 becomes FE FF FF FF, which is -2 in little-endian. The sign
    // only says that rows run from the top, so the header must report 2.
    bmp_top_down[22] = 0xFE;  // height -2
    for (std::size_t i = 23; i < 26; ++i)
        bmp_top_down[i] = 0xFF;
    // The 12-byte core header has 16-bit width and height fields; the pixel offset 26 is the
    // 14-byte file header plus those 12.
    Bytes bmp_core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 5, 0, 7, 0, 1, 0, 24, 0};
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t width;  // 0: the header does not read
        std::uint32_t height;
    };
    // The GIF width bytes 3, 1 are little-endian: 3 + 256 = 259. The short TIFF points at a
    // directory at offset 255 in a file of 8 bytes. A PNG must open with IHDR, so IDAT in its
    // place is refused.
    const std::vector<Case> cases = {
        {"jpeg frame after a segment", jpeg, 0x0304, 0x0102},
        {"jpeg scan before any frame", jpeg_scan_first, 0, 0},
        {"jpeg huffman table then the end", jpeg_huffman, 0, 0},
        {"jpeg signature alone", {0xFF, 0xD8, 0xFF}, 0, 0},
        {"tiff big-endian", tiff_be, 300, 30000},
        {"tiff without length", tiff_no_length, 0, 0},
        {"tiff directory beyond the file", {'I', 'I', 42, 0, 0xFF, 0, 0, 0}, 0, 0},
        {"bmp top-down", bmp_top_down, 3, 2},
        {"bmp core header", bmp_core, 5, 7},
        {"gif logical screen", {'G', 'I', 'F', '8', '9', 'a', 3, 1, 4, 0, 0, 0, 0}, 259, 4},
        {"png with another chunk first",
         {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
          'I',  'D', 'A', 'T', 0,    0,    0,    1,    0, 0, 0, 1},
         0,
         0},
    };
    for (const Case& c : cases) {
        const ImageHeaderResult header = read_image_header(c.bytes);
        if (c.width == 0) {
            EXPECT_TRUE(std::holds_alternative<ImageError>(header)) << c.name;
            continue;
        }
        // The streamed message is evaluated only when the assertion fails, so std::get<ImageError>
        // does not throw on a header that was read.
        ASSERT_TRUE(std::holds_alternative<ImageHeader>(header))
            << c.name << ": " << std::get<ImageError>(header).message;
        EXPECT_EQ(std::get<ImageHeader>(header).width, c.width) << c.name;
        EXPECT_EQ(std::get<ImageHeader>(header).height, c.height) << c.name;
    }
}

TEST(ImageDecoder, DecodesEveryFormatToRgba) {
    Bytes png16;  // (0x1234, 0x5678, 0x9ABC) then (0xFEDC, 0x0011, 0x8000)
    for (std::uint16_t v : {0x1234, 0x5678, 0x9ABC, 0xFEDC, 0x0011, 0x8000}) {
        // PNG stores 16-bit samples with the high byte first; the TIFF below is little-endian and
        // takes the low byte first.
        png16.push_back(static_cast<std::uint8_t>(v >> 8));
        png16.push_back(static_cast<std::uint8_t>(v));
    }
    Bytes tiff16;  // gray 0x1234, 0xFF00, little-endian
    for (std::uint16_t v : {0x1234, 0xFF00}) {
        tiff16.push_back(static_cast<std::uint8_t>(v));
        tiff16.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t width;
        std::uint32_t height;
        Bytes rgba;
        int tolerance;
    };
    // Alpha is returned unmultiplied: blue at alpha 128 keeps 255. A tolerance of 1 covers
    // different ways of reducing 16 bits, as 0x8000 / 257 is about 127.5 while its high byte is
    // 128. JPEG is lossy and gets 4. The two-row BMP must come out with its top row first.
    const std::vector<Case> cases = {
        {"png rgba", test::png_file(2, 1, PngColor::Rgba, 8, Bytes{255, 0, 0, 255, 0, 0, 255, 128}), 2, 1,
         Bytes{255, 0, 0, 255, 0, 0, 255, 128}, 0},
        {"png rgb", test::png_file(2, 1, PngColor::Rgb, 8, RED_BLUE_RGB), 2, 1, RED_BLUE_RGBA, 0},
        {"png gray", test::png_file(2, 1, PngColor::Gray, 8, Bytes{10, 200}), 2, 1,
         Bytes{10, 10, 10, 255, 200, 200, 200, 255}, 0},
        {"png gray and alpha", test::png_file(1, 1, PngColor::GrayAlpha, 8, Bytes{90, 30}), 1, 1,
         Bytes{90, 90, 90, 30}, 0},
        {"png 16-bit rgb", test::png_file(2, 1, PngColor::Rgb, 16, png16), 2, 1,
         Bytes{0x12, 0x56, 0x9A, 255, 0xFE, 0x00, 0x80, 255}, 1},
        {"bmp 24-bit", test::bmp_file(2, 1, RED_BLUE_RGB), 2, 1, RED_BLUE_RGBA, 0},
        {"bmp 24-bit, two rows (bottom-up)", test::bmp_file(1, 2, RED_BLUE_RGB), 1, 2, RED_BLUE_RGBA, 0},
        {"gif", data_file("two_pixels.gif"), 2, 1, RED_BLUE_RGBA, 0},
        {"tiff rgb", test::tiff_file(2, 1, 3, 8, RED_BLUE_RGB), 2, 1, RED_BLUE_RGBA, 0},
        {"tiff 16-bit gray", test::tiff_file(2, 1, 1, 16, tiff16), 2, 1,
         Bytes{0x12, 0x12, 0x12, 255, 0xFF, 0xFF, 0xFF, 255}, 1},
        {"jpeg", data_file("solid_16.jpg"), 16, 16, repeated({200, 100, 50, 255}, 256), 4},
    };
    for (const Case& c : cases) {
        // The header reader and the decoder must agree on the size, so both are held against the
        // same numbers.
        const ImageHeaderResult header = read_image_header(c.file);
        ASSERT_TRUE(std::holds_alternative<ImageHeader>(header))
            << c.name << ": " << std::get<ImageError>(header).message;
        EXPECT_EQ(std::get<ImageHeader>(header).width, c.width) << c.name;
        EXPECT_EQ(std::get<ImageHeader>(header).height, c.height) << c.name;
        const ImageDecodeResult decoded = decode_image(c.file, ImageLimits{});
        ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded))
            << c.name << ": " << std::get<ImageError>(decoded).message;
        const DecodedImage& image = std::get<DecodedImage>(decoded);
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
        // Stops here on a wrong size, because the loop below indexes both buffers by the expected
        // length.
        ASSERT_EQ(image.rgba.size(), c.rgba.size()) << c.name;
        for (std::size_t i = 0; i < c.rgba.size(); ++i) {
            EXPECT_LE(std::abs(int{image.rgba[i]} - int{c.rgba[i]}), c.tolerance) << c.name << " byte " << i;
        }
    }
}

// A GIF89a on a 4 x 3 screen with the global colour table red, blue, green, white and one frame
// of red then blue, `frame_width` x 1 at (left, top). The LZW data is clear, 0, 1, end at 3 bits.
Bytes gif_with_small_frame(std::uint8_t background_index, std::uint8_t left, std::uint8_t top,
                           std::uint8_t frame_width) {
    // In the flags 0x81 the top bit announces a global colour table and the low bits give it
    // 2^(1+1) = 4 entries. With a minimum code size of 2, clear is 4 and end is 5. Packed from the
    // lowest bit, 4 + (0 << 3) + (1 << 6) + (5 << 9) = 0x0A44, stored as 44 0A in a block of 2
    // bytes.
    return {'G',  'I',  'F',  '8',  '9', 'a',         4, 0,   3, 0,   0x81, background_index,
            0,                                                                    // screen
            255,  0,    0,    0,    0,   255,         0, 255, 0, 255, 255,  255,  // colour table
            0x2C, left, 0,    top,  0,   frame_width, 0, 1,   0, 0,               // image descriptor
            2,    2,    0x44, 0x0A, 0,                                            // LZW data
            0x3B};
}

TEST(ImageDecoder, GifFrameSmallerThanTheScreenIsPlacedOnIt) {
    const Bytes clear = {0, 0, 0, 0};
    const Bytes white = {255, 255, 255, 255};
    const Bytes red = {255, 0, 0, 255};
    const Bytes blue = {0, 0, 255, 255};
    // Row 1 of the 4 x 3 screen holds the frame at x 1 and 2.
    const auto screen = [&](const Bytes& around) {
        // Row 1 starts at pixel 4 and the frame at x 1, so 5 pixels come before it; 5 + 2 + 5
        // makes the 12 of the screen.
        Bytes out = repeated(around, 5);
        out.insert(out.end(), red.begin(), red.end());
        out.insert(out.end(), blue.begin(), blue.end());
        const Bytes rest = repeated(around, 5);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    struct Case {
        const char* name;
        Bytes file;
        Bytes rgba;  // empty: the decode fails
    };
    // Background index 0 leaves the screen transparent although entry 0 of the table is red, while
    // index 3 fills it with opaque white. A frame 2 wide at x 3 would need column 4 of columns 0
    // to 3, and top 3 lies below rows 0 to 2; both fail rather than being clipped.
    const std::vector<Case> cases = {
        {"transparent screen around the frame", gif_with_small_frame(0, 1, 1, 2), screen(clear)},
        {"background colour from the global table, opaque", gif_with_small_frame(3, 1, 1, 2), screen(white)},
        {"frame past the right edge of the screen", gif_with_small_frame(0, 3, 1, 2), {}},
        {"frame below the screen", gif_with_small_frame(0, 1, 3, 2), {}},
    };
    for (const Case& c : cases) {
        const ImageDecodeResult decoded = decode_image(c.file, ImageLimits{});
        // An ImageError is the only accepted outcome here; a partly filled picture would not do.
        if (c.rgba.empty()) {
            EXPECT_TRUE(std::holds_alternative<ImageError>(decoded)) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded))
            << c.name << ": " << std::get<ImageError>(decoded).message;
        const DecodedImage& image = std::get<DecodedImage>(decoded);
        EXPECT_EQ(image.width, 4u) << c.name;
        EXPECT_EQ(image.height, 3u) << c.name;
        EXPECT_EQ(image.rgba, c.rgba) << c.name;
    }
}

TEST(ImageDecoder, LimitsFromTheHeader) {
    struct Case {
        const char* name;
        ImageHeader header;
        ImageLimits limits;
        std::string message;  // empty: within the limits
    };
    const std::string outside = "are outside the decoder limits";
    // The limits are inclusive. 8192 x 8192 x 4 bytes is 268435456 and passes, and one more row of
    // 32768 bytes does not. A caller can lower the side limit but not raise it: 40000 x 1 needs
    // just 160000 bytes, so only the side can be the reason for refusal.
    const std::vector<Case> cases = {
        {"largest side", {ImageFormat::Png, 32768, 1}, {}, ""},
        {"one above the side limit", {ImageFormat::Png, 32769, 1}, {}, outside},
        {"height above the side limit", {ImageFormat::Png, 1, 32769}, {}, outside},
        {"zero width", {ImageFormat::Png, 0, 1}, {}, outside},
        {"caller's smaller side limit", {ImageFormat::Png, 65, 1}, {64, 64, IMAGE_MEMORY_LIMIT}, outside},
        {"no larger side than 32768 even when asked",
         {ImageFormat::Png, 40000, 1},
         {65536, 65536, 1u << 30},
         outside},
        {"exactly the memory limit", {ImageFormat::Png, 8192, 8192}, {}, ""},
        {"above the memory limit", {ImageFormat::Png, 8192, 8193}, {}, IMAGE_MEMORY_LIMIT_TEXT},
    };
    for (const Case& c : cases) {
        // Works on a header alone, with no image bytes, which is what lets oversized images be
        // turned away early.
        const std::optional<ImageError> error = check_image_limits(c.header, c.limits);
        if (c.message.empty()) {
            EXPECT_FALSE(error.has_value()) << c.name << ": " << error->message;
        } else {
            ASSERT_TRUE(error.has_value()) << c.name;
            // Looks for a part of the message, so the wording around it may change.
            EXPECT_NE(error->message.find(c.message), std::string::npos) << c.name << ": " << error->message;
        }
    }
}

TEST(ImageDecoder, HugeHeadersOverFewBytesAreRefusedBeforeDecoding) {
    // 30000 x 30000 claimed by a few hundred bytes: the header reads, the decode is refused by the
    // memory limit (3.6 GB of pixels) before any pixel buffer exists.
    // A 1 x 1 BMP whose header claims 30000 x 30000.
    Bytes bmp = test::bmp_file(1, 1, Bytes{1, 2, 3});
    // Width is at offset 18 and height at 22, both little-endian. The bytes 30 75 give 0x7530 =
    // 30000, and the upper two bytes of each field are still zero from the 1 x 1 image.
    for (std::size_t at : {18u, 22u}) {
        bmp[at] = 0x30;
        bmp[at + 1] = 0x75;
    }
    struct Case {
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"png", png_claiming(30000, 30000)},
        {"tiff", test::tiff_file(30000, 30000, 3, 8, Bytes(300, 9))},
        {"bmp", bmp},
    };
    for (const Case& c : cases) {
        const ImageHeaderResult header = read_image_header(c.file);
        ASSERT_TRUE(std::holds_alternative<ImageHeader>(header))
            << c.name << ": " << std::get<ImageError>(header).message;
        // 30000 is below the side limit of 32768, so it must be the memory limit that stops the
        // decode.
        EXPECT_EQ(std::get<ImageHeader>(header).width, 30000u) << c.name;
        const ImageDecodeResult decoded = decode_image(c.file, ImageLimits{});
        ASSERT_TRUE(std::holds_alternative<ImageError>(decoded)) << c.name;
        EXPECT_EQ(std::get<ImageError>(decoded).message, IMAGE_MEMORY_LIMIT_TEXT) << c.name;
    }
}

TEST(ImageDecoder, DamagedAndUnknownBytes) {
    const Bytes png = test::png_file(4, 4, PngColor::Rgb, 8, Bytes(48, 100));
    // Leaves the header complete and drops the data behind it, so the size still reads but there
    // is nothing to decode.
    const Bytes cut(png.begin(), png.begin() + test::PNG_HEADER_BYTES);
    Bytes damaged_idat = png;
    // The data follows the chunk's 4-byte length and 4-byte type, hence the 8. Flipping all bits
    // of the first byte spoils the compression method.
    damaged_idat[test::PNG_HEADER_BYTES + 8] ^= 0xFF;  // the zlib header of the IDAT data
    const Bytes tiff = test::tiff_file(2, 2, 3, 8, Bytes(12, 5));
    const Bytes tiff_cut(tiff.begin(), tiff.begin() + 20);
    struct Case {
        const char* name;
        Bytes file;
        bool header_reads;
    };
    // The header may or may not read, but the decode has to fail with a message for each of these.
    // The GIF signature is recognised as a format, yet the screen size that should follow is not
    // there.
    const std::vector<Case> cases = {
        {"one byte", {'x'}, false},
        {"empty", {}, false},
        {"png cut after its header", cut, true},
        {"png with damaged data", damaged_idat, true},
        {"tiff cut in its directory", tiff_cut, false},
        {"gif signature alone", {'G', 'I', 'F', '8', '9', 'a'}, false},
    };
    for (const Case& c : cases) {
        const ImageHeaderResult header = read_image_header(c.file);
        EXPECT_EQ(std::holds_alternative<ImageHeader>(header), c.header_reads) << c.name;
        const ImageDecodeResult decoded = decode_image(c.file, ImageLimits{});
        ASSERT_TRUE(std::holds_alternative<ImageError>(decoded)) << c.name;
        EXPECT_FALSE(std::get<ImageError>(decoded).message.empty()) << c.name;
    }
    const ImageDecodeResult unknown = decode_image(Bytes{'x'}, ImageLimits{});
    EXPECT_EQ(std::get<ImageError>(unknown).message, IMAGE_FORMAT_UNKNOWN_TEXT);
}

TEST(ImageDecoder, JpegHuffmanTableWithTooManyCodesIsRefused) {
    // A DHT segment whose 16 counts add up to 16 x 255 codes (at most 256 fit a table), put before
    // the tables of a good JPEG.
    const Bytes good = data_file("solid_16.jpg");
    ASSERT_GT(good.size(), 2u);
    Bytes dht = {0xFF, 0xC4};
    // The length field counts itself (2), the table id and 16 counts (17) and the 4080 symbols,
    // 4099 in all, stored as 10 03.
    const std::uint32_t length = 2 + 17 + 16 * 255;
    dht.push_back(static_cast<std::uint8_t>(length >> 8));
    dht.push_back(static_cast<std::uint8_t>(length));
    dht.push_back(0x00);  // DC table 0
    dht.insert(dht.end(), 16, 255);
    // As many symbols follow as the counts promise, so the segment is complete and only the number
    // of codes is wrong.
    dht.insert(dht.end(), 16 * 255, 0);
    // The first two bytes are the start-of-image marker, which has to stay in front of the
    // inserted segment.
    Bytes bad(good.begin(), good.begin() + 2);
    bad.insert(bad.end(), dht.begin(), dht.end());
    bad.insert(bad.end(), good.begin() + 2, good.end());
    const ImageHeaderResult header = read_image_header(bad);
    // Reading the size only steps over the table by its length, so the header is still good and
    // the fault appears in the decode.
    ASSERT_TRUE(std::holds_alternative<ImageHeader>(header));
    EXPECT_EQ(std::get<ImageHeader>(header).width, 16u);
    const ImageDecodeResult decoded = decode_image(bad, ImageLimits{});
    ASSERT_TRUE(std::holds_alternative<ImageError>(decoded));
#if !defined(_WIN32)
    // The exact text is compared outside Windows only; there, any ImageError will do.
    EXPECT_EQ(std::get<ImageError>(decoded).message, "JPEG Huffman table holds more than 256 codes");
#endif
}

#if !defined(_WIN32)
TEST(ImageDecoder, EveryDecoderAllocationCountsAgainstTheBudget) {
    // The decoded picture alone fits, the decoder's own buffers do not.
    const Bytes png = test::png_file(64, 64, PngColor::Rgba, 8, Bytes(64 * 64 * 4, 77));
    // 64 x 64 x 4 = 16384 bytes is exactly the finished picture, so nothing is left for the
    // decoder's working memory.
    const ImageDecodeResult tight = decode_image(png, ImageLimits{64, 64, 64 * 64 * 4});
    ASSERT_TRUE(std::holds_alternative<ImageError>(tight));
    EXPECT_EQ(std::get<ImageError>(tight).message, IMAGE_MEMORY_LIMIT_TEXT);
    // With room for them it decodes, and the next decode on the thread starts afresh.
    const ImageDecodeResult roomy = decode_image(png, ImageLimits{64, 64, 1 << 20});
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(roomy)) << std::get<ImageError>(roomy).message;
    EXPECT_EQ(std::get<DecodedImage>(roomy).rgba, Bytes(64 * 64 * 4, 77));
}
#endif

TEST(ImageDecoder, HeaderlessBitmaps) {
    const Bytes bmp = test::bmp_file(2, 1, RED_BLUE_RGB);
    // A DIB is a BMP without its file header, so cutting that off gives the input.
    const Bytes dib(bmp.begin() + test::BMP_FILE_HEADER_BYTES, bmp.end());
    const auto file = bmp_file_of_dib(dib);
    ASSERT_TRUE(std::holds_alternative<Bytes>(file));
    // The rebuilt file header must match byte for byte, including the file size and the pixel
    // offset it has to work out from the DIB.
    EXPECT_EQ(std::get<Bytes>(file), bmp);
    const ImageDecodeResult decoded = decode_dib(dib, ImageLimits{});
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded)) << std::get<ImageError>(decoded).message;
    EXPECT_EQ(std::get<DecodedImage>(decoded).rgba, RED_BLUE_RGBA);

    // An 8-bit bitmap: its colour table of 256 entries sits between the header and the pixels.
    Bytes indexed = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0};
    indexed.resize(40, 0);
    for (int i = 0; i < 256; ++i) {
        // Entry i is the gray level i, so a pixel's index can be read straight off the decoded
        // colour.
        const std::uint8_t level = static_cast<std::uint8_t>(i);
        indexed.insert(indexed.end(), {level, level, level, 0});  // blue, green, red, reserved
    }
    // Two pixels with indexes 7 and 250, then two bytes of padding, since BMP rows are filled up
    // to a multiple of 4 bytes.
    indexed.insert(indexed.end(), {7, 250, 0, 0});
    const ImageDecodeResult gray = decode_dib(indexed, ImageLimits{});
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(gray)) << std::get<ImageError>(gray).message;
    EXPECT_EQ(std::get<DecodedImage>(gray).rgba, (Bytes{7, 7, 7, 255, 250, 250, 250, 255}));

    struct Case {
        const char* name;
        Bytes dib;
    };
    // Each is refused while the file header is being built, before any decoding. Sixty bytes hold
    // the 40-byte header and just 5 of the 256 colour entries, so the pixels would start beyond
    // the end.
    const std::vector<Case> bad = {
        {"three bytes", {40, 0, 0}},
        {"header size 20", {20, 0, 0, 0, 1, 0, 0, 0}},
        {"header longer than the bytes", {40, 0, 0, 0, 1, 0, 0, 0}},
        {"colour table past the end", Bytes(indexed.begin(), indexed.begin() + 60)},
    };
    for (const Case& c : bad) {
        EXPECT_TRUE(std::holds_alternative<ImageError>(bmp_file_of_dib(c.dib))) << c.name;
    }
}

}  // namespace
}  // namespace cad::platform
