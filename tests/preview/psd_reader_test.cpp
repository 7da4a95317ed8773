/*
 * Feeds small PSD documents, built in memory, to the preview build and compares either the decoded
 * pixels or the exact error text. A PsdSpec comes from rgb_spec or gray_spec, may be altered by
 * edited, is turned into bytes by psd_file, written to a temporary folder and opened through
 * build_preview. The PackBits decoder, the cursor and the row copy are also called directly, with
 * inputs that need no file around them. Results are variants of a value or an error text, and in
 * the two decoding tables an empty expected message means that decoding must succeed. The last
 * test covers the file size limit and a missing file.
 */
#include "core/preview/psd_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/preview/build.h"
#include "tests/preview/preview_support.h"
#include "tests/support/image_writer.h"

namespace cad {
namespace {

using namespace testing_preview;
using test::Bytes;
using test::PsdSpec;

// Gives an unexpected success a fixed text, so that a comparison with an expected error fails with
// a readable difference instead of std::get throwing on the wrong alternative.
std::string psd_message_of(const PreviewBuildResult& result) {
    const auto* text = std::get_if<std::string>(&result);
    return text != nullptr ? *text : std::string("<snapshot>");
}

// A 2 x 1 RGB document of red then blue with the given planes after the first three.
PsdSpec rgb_spec(std::vector<Bytes> extra_planes = {}) {
    PsdSpec spec;
    spec.width = 2;
    spec.height = 1;
    // Samples are stored plane by plane, not pixel by pixel: red {255, 0}, green {0, 0}, blue {0,
    // 255}. Reading the first entry of each plane gives (255, 0, 0), the second (0, 0, 255).
    std::vector<Bytes> planes = {{255, 0}, {0, 0}, {0, 255}};
    planes.insert(planes.end(), extra_planes.begin(), extra_planes.end());
    // The count follows the planes, so header and data agree by default. Cases that need a wrong
    // count overwrite channels afterwards.
    spec.channels = static_cast<std::uint16_t>(planes.size());
    spec.image_data = test::psd_raw_data(planes);
    return spec;
}

// One row of gray samples. The image data is kept as given, so the caller must encode it to suit
// the compression and depth passed with it, or break that match on purpose.
PsdSpec gray_spec(std::uint32_t width, std::uint16_t compression, Bytes image_data, std::uint16_t depth = 8) {
    PsdSpec spec;
    spec.mode = 1;
    spec.channels = 1;
    spec.width = width;
    spec.height = 1;
    spec.depth = depth;
    spec.compression = compression;
    spec.image_data = std::move(image_data);
    return spec;
}

// Works on its own copy and returns it, which lets a case be written as one expression inside the
// initializer list.
template <typename Edit>
PsdSpec edited(PsdSpec spec, Edit edit) {
    edit(spec);
    return spec;
}

// The length must not exceed the size of bytes, since the end iterator is computed without a
// check.
Bytes cut(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// Needs at least one byte: the size is unsigned, so on empty input the subtraction would wrap to a
// huge length.
Bytes without_last(const Bytes& bytes) {
    return cut(bytes, bytes.size() - 1);
}

TEST(PsdReader, DocumentsThroughTheBuild) {
    const Bytes red_blue = {0, 0, 255, 255, 255, 0, 0, 255};  // blue, green, red, alpha
    // Gray 3 x 1 stored as the differences 1, 1, 1.
    const Bytes ones = {1, 1, 1};
    // 16-bit gray 1 x 1, sample 0x12 0x34.
    const Bytes sample16 = {0x12, 0x34};
    // Two RGB rows per channel for ZIP, 16-bit: high bytes 10, 20 | 30, 40 | 50, 60.
    const std::vector<Bytes> planes16 = {{10, 1, 20, 2}, {30, 3, 40, 4}, {50, 5, 60, 6}};
    // A non-empty message selects the failure branch of the loop below, where bgra is not looked
    // at.
    struct Case {
        const char* name;
        Bytes file;
        std::string message;  // empty: decodes to `bgra`
        Bytes bgra;
    };
    // The text of zlib follows this prefix. The damaged stream opens with 0x78 0x00, and 0x7800 =
    // 30720 is not a multiple of 31 as a zlib header must be, hence "incorrect header check".
    const std::string decompress = PSD_DECOMPRESS_TEXT;
    // Prediction stores differences modulo 256. The ones add up to 1, 2, 3; in the round trip 9,
    // 4, 250 the step from 9 to 4 is the byte 251, and 9 + 251 = 260 wraps back to 4. Inflated
    // data must have exactly the expected length: for three samples both two and four bytes are
    // refused, whereas PackBits rows tolerate surplus input.
    const std::vector<Case> cases = {
        {"8-bit RGB raw", psd_file(rgb_spec()), "", red_blue},
        {"4 channels keep the fourth as alpha",
         psd_file(rgb_spec({{128, 64}})),
         "",
         {0, 0, 255, 128, 255, 0, 0, 64}},
        {"5 channels drop the fifth",
         psd_file(rgb_spec({{128, 64}, {9, 9}})),
         "",
         {0, 0, 255, 128, 255, 0, 0, 64}},
        {"gray with 2 channels takes alpha from the second",
         psd_file(edited(gray_spec(2, 0, test::psd_raw_data({{10, 200}, {50, 60}})),
                         [](PsdSpec& s) { s.channels = 2; })),
         "",
         {10, 10, 10, 50, 200, 200, 200, 60}},
        {"16-bit sample keeps its high byte",
         psd_file(gray_spec(1, 0, sample16, 16)),
         "",
         {0x12, 0x12, 0x12, 255}},
        {"sections are skipped",
         psd_file(edited(rgb_spec(),
                         [](PsdSpec& s) {
                             // Sections of different lengths push the image data further into the
                             // file. The expected pixels are those of the plain document, so each
                             // stored length has to be honoured to find them.
                             s.color_mode_data = Bytes(7, 1);
                             s.image_resources = Bytes(3, 2);
                             s.layer_info = Bytes(5, 3);
                         })),
         "", red_blue},
        // PackBits.
        {"packbits with a 128 header before a literal run",
         psd_file(gray_spec(2, 1, test::psd_packbits_data({{128, 1, 7, 9}}))),
         "",
         {7, 7, 7, 255, 9, 9, 9, 255}},
        {"packbits repeat run",
         psd_file(gray_spec(3, 1, test::psd_packbits_data({{254, 5}}))),
         "",
         {5, 5, 5, 255, 5, 5, 5, 255, 5, 5, 5, 255}},
        {"packbits row one byte short",
         psd_file(gray_spec(2, 1, test::psd_packbits_data({{0, 7}}))),
         PSD_RLE_ROW_TEXT,
         {}},
        {"packbits literal past the input",
         psd_file(gray_spec(2, 1, test::psd_packbits_data({{1, 7}}))),
         PSD_RLE_LITERAL_TEXT,
         {}},
        {"packbits literal past the row",
         psd_file(gray_spec(1, 1, test::psd_packbits_data({{1, 7, 8}}))),
         PSD_RLE_LITERAL_TEXT,
         {}},
        {"packbits repeat header as the last byte",
         psd_file(gray_spec(2, 1, test::psd_packbits_data({{0, 7, 255}}))),
         PSD_RLE_REPEAT_TRUNCATED_TEXT,
         {}},
        {"packbits repeat past the row",
         psd_file(gray_spec(2, 1, test::psd_packbits_data({{253, 7}}))),
         PSD_RLE_REPEAT_TEXT,
         {}},
        {"packbits rows of a dropped fifth channel count",
         psd_file(edited(rgb_spec(),
                         [](PsdSpec& s) {
                             // The first four rows unpack to two bytes each, but the fifth, {0,
                             // 1}, gives one byte for a width of 2. The expected error shows that
                             // a channel left out of the picture is still unpacked and checked.
                             s.channels = 5;
                             s.compression = 1;
                             s.image_data = test::psd_packbits_data(
                                 {{1, 255, 0}, {1, 0, 0}, {1, 0, 255}, {1, 1, 1}, {0, 1}});
                         })),
         PSD_RLE_ROW_TEXT,
         {}},
        {"packbits row counts beyond the file",
         psd_file(edited(gray_spec(2, 1, {}),
                         [](PsdSpec& s) {
                             // Written by hand instead of with the helper: the row's byte count
                             // reads 0xFFFF = 65535, while just two bytes of row data follow it.
                             s.image_data = {0xFF, 0xFF, 1, 7};
                         })),
         PSD_TRUNCATED_TEXT,
         {}},
        // ZIP.
        {"zip 8-bit",
         psd_file(edited(rgb_spec(),
                         [](PsdSpec& s) {
                             s.compression = 2;
                             s.image_data = test::psd_zip_data({{255, 0}, {0, 0}, {0, 255}}, 2, false);
                         })),
         "", red_blue},
        {"zip 16-bit",
         psd_file(edited(rgb_spec(),
                         [&](PsdSpec& s) {
                             // Each plane holds two rows of one 16-bit sample, high byte first.
                             // The top pixel takes the high bytes 10, 30, 50 and comes out as 50,
                             // 30, 10 with alpha 255; the low bytes 1 to 6 must not appear.
                             s.depth = 16;
                             s.height = 2;
                             s.width = 1;
                             s.compression = 2;
                             s.image_data = test::psd_zip_data(planes16, 2, false);
                         })),
         "",
         {50, 30, 10, 255, 60, 40, 20, 255}},
        {"zip-predicted 8-bit undoes the prediction",
         psd_file(gray_spec(3, 3, test::zlib_compress(ones))),
         "",
         {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}},
        {"zip-predicted round trip of the writer",
         psd_file(gray_spec(3, 3, test::psd_zip_data({{9, 4, 250}}, 3, true))),
         "",
         {9, 9, 9, 255, 4, 4, 4, 255, 250, 250, 250, 255}},
        {"zip-predicted 16-bit",
         psd_file(gray_spec(1, 3, test::zlib_compress(sample16), 16)),
         PSD_ZIP_PREDICTED_16_TEXT,
         {}},
        {"zip one byte short",
         psd_file(gray_spec(3, 2, test::zlib_compress(Bytes{1, 2}))),
         PSD_ZIP_LENGTH_TEXT,
         {}},
        {"zip one byte long",
         psd_file(gray_spec(3, 2, test::zlib_compress(Bytes{1, 2, 3, 4}))),
         PSD_ZIP_LENGTH_TEXT,
         {}},
        {"zip damaged stream",
         psd_file(gray_spec(3, 2, Bytes{0x78, 0x00, 1, 2, 3})),
         decompress + "incorrect header check",
         {}},
        // Header.
        {"signature",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.signature = "8BPX"; })),
         PSD_SIGNATURE_TEXT,
         {}},
        {"version 2", psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.version = 2; })), PSD_VERSION_TEXT, {}},
        {"reserved byte",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.reserved[5] = 1; })),
         PSD_HEADER_TEXT,
         {}},
        {"0 channels",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.channels = 0; })),
         PSD_CHANNELS_TEXT,
         {}},
        {"9 channels",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.channels = 9; })),
         PSD_CHANNELS_TEXT,
         {}},
        {"depth 1", psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.depth = 1; })), PSD_DEPTH_TEXT, {}},
        {"CMYK", psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.mode = 4; })), PSD_MODE_TEXT, {}},
        {"RGB with 2 channels",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.channels = 2; })),
         PSD_MISSING_CHANNELS_TEXT,
         {}},
        {"compression 4",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.compression = 4; })),
         PSD_COMPRESSION_TEXT,
         {}},
        {"zero width",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.width = 0; })),
         "Image dimensions are unsupported or exceed the 32768 pixel side limit",
         {}},
        {"too many pixels",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.width = s.height = 8192; })),
         "Image contains too many pixels (maximum 33554432)",
         {}},
        {"the largest decoded data passes its limit (8 channels of 16 bits, 2^25 pixels)",
         psd_file(edited(rgb_spec(),
                         [](PsdSpec& s) {
                             // 8192 * 4096 pixels * 8 channels * 2 bytes is 2^29 bytes, or 512
                             // MiB. The expected error is about missing data, so a size this large
                             // has to get past the limit checks first.
                             s.width = 8192;
                             s.height = 4096;
                             s.depth = 16;
                             s.channels = 8;
                         })),
         PSD_TRUNCATED_TEXT,
         {}},
        {"three bytes", Bytes{'8', 'B', 'P'}, PSD_TRUNCATED_TEXT, {}},
        {"signature and one byte", Bytes{'8', 'B', 'P', 'S', 0}, PSD_TRUNCATED_TEXT, {}},
        {"cut in the header", cut(psd_file(rgb_spec()), 20), PSD_TRUNCATED_TEXT, {}},
        {"cut in a section",
         cut(psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.color_mode_data = Bytes(10, 1); })), 26 + 4 + 5),
         PSD_TRUNCATED_TEXT,
         {}},
        {"cut in the raw image data", without_last(psd_file(rgb_spec())), PSD_TRUNCATED_TEXT, {}},
        {"raw data claimed for 8192 x 4096 over a few bytes",
         psd_file(edited(rgb_spec(), [](PsdSpec& s) { s.width = 8192, s.height = 4096; })),
         PSD_TRUNCATED_TEXT,
         {}},
    };
    // One folder serves the whole table and doc.psd is written anew for each case, so the name
    // stays the same and just the bytes differ.
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = utf8_of(folder.write("doc.psd", test::string_of(c.file)));
        const PreviewBuildResult result = build_preview(path, nullptr);
        // Failures are compared by their full text. The loop then goes on, because there is no
        // snapshot to inspect.
        if (!c.message.empty()) {
            EXPECT_EQ(psd_message_of(result), c.message) << c.name;
            continue;
        }
        // This must stop the test, since std::get on the next line would throw if the result held
        // an error text. The text is added to the failure output.
        ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(result))
            << c.name << ": " << psd_message_of(result);
        const PreviewSnapshot& s = std::get<PreviewSnapshot>(result);
        EXPECT_EQ(s.raster_pixels, c.bgra) << c.name;
        // Rows are packed at four bytes per pixel with no padding, whatever the channel count or
        // depth of the document.
        EXPECT_EQ(s.raster_stride, s.raster_width * 4) << c.name;
        // The drawing extents equal the pixel size, so one drawing unit is one pixel.
        EXPECT_EQ(s.max_x, s.raster_width) << c.name;
        EXPECT_EQ(s.max_y, s.raster_height) << c.name;
    }
}

TEST(PsdReader, UnpackBits) {
    struct Case {
        const char* name;
        Bytes input;
        // The number of bytes the row must yield, which the input itself does not state.
        std::size_t expected;
        Bytes output;
        std::string message;
    };
    // A header n from 0 to 127 copies the next n + 1 bytes, one from 129 to 255 repeats the next
    // byte 257 - n times, and 128 does nothing. So {253, 9} gives four nines and {129, 6} gives
    // 128 sixes. With zero bytes expected the result is empty before a header is acted on;
    // otherwise {254, 1} would fail as a repeat past the row.
    const std::vector<Case> cases = {
        {"literal", {2, 1, 2, 3}, 3, {1, 2, 3}, ""},
        {"repeat", {253, 9}, 4, {9, 9, 9, 9}, ""},
        {"no-op then literal", {128, 0, 5}, 1, {5}, ""},
        {"bytes after a full row are ignored", {0, 5, 77, 78}, 1, {5}, ""},
        {"longest literal",
         [] {
             // Header 127 announces 128 literal bytes, so the input is resized to 129: the header
             // and 128 fours.
             Bytes in = {127};
             in.resize(129, 4);
             return in;
         }(),
         128, Bytes(128, 4), ""},
        {"longest repeat", {129, 6}, 128, Bytes(128, 6), ""},
        {"empty input", {}, 1, {}, PSD_RLE_ROW_TEXT},
        {"one short", {0, 5}, 2, {}, PSD_RLE_ROW_TEXT},
        {"literal past the input", {3, 1, 2}, 4, {}, PSD_RLE_LITERAL_TEXT},
        {"literal past the row", {1, 1, 2}, 1, {}, PSD_RLE_LITERAL_TEXT},
        {"repeat header last", {255}, 2, {}, PSD_RLE_REPEAT_TRUNCATED_TEXT},
        {"repeat past the row", {254, 1}, 2, {}, PSD_RLE_REPEAT_TEXT},
        {"nothing expected", {254, 1}, 0, {}, ""},
    };
    for (const Case& c : cases) {
        const PsdResult<Bytes> result = psd_unpack_bits(c.input, c.expected);
        if (c.message.empty()) {
            // The streamed std::get runs just when the assertion fails, which is when the result
            // does hold the text.
            ASSERT_TRUE(std::holds_alternative<Bytes>(result))
                << c.name << ": " << std::get<std::string>(result);
            EXPECT_EQ(std::get<Bytes>(result), c.output) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
            EXPECT_EQ(std::get<std::string>(result), c.message) << c.name;
        }
    }
}

TEST(PsdReader, CursorAndRows) {
    const Bytes data = {0x12, 0x34, 0x56, 0x78, 0x9A};
    PsdCursor cursor{data, 0};
    // Reads are big-endian and advance the cursor, here by two bytes, leaving three.
    EXPECT_EQ(std::get<std::uint16_t>(psd_read_be_u16(cursor)), 0x1234);
    // Four bytes are wanted and three remain.
    EXPECT_EQ(std::get<std::string>(psd_read_be_u32(cursor)), PSD_TRUNCATED_TEXT);
    EXPECT_EQ(cursor.position, 2u);  // a failed take leaves the position
    EXPECT_EQ(std::get<std::span<const std::uint8_t>>(psd_take_bytes(cursor, 3)).size(), 3u);
    // The cursor now stands at the end of the data. Taking nothing there is valid, while taking
    // one byte is not.
    EXPECT_EQ(std::get<std::span<const std::uint8_t>>(psd_take_bytes(cursor, 0)).size(), 0u);
    EXPECT_EQ(std::get<std::string>(psd_take_bytes(cursor, 1)), PSD_TRUNCATED_TEXT);
    // Position 5 plus 2^64 - 1 does not fit in 64 bits and would wrap to 4, which looks like a
    // valid end. Such a length therefore has its own error text.
    EXPECT_EQ(std::get<std::string>(psd_take_bytes(cursor, ~std::uint64_t{0})), PSD_SECTION_OVERFLOW_TEXT);
    // Starting at offset 1, the four bytes 34 56 78 9A end exactly at the end of the data, which
    // must still succeed.
    PsdCursor numbers{data, 1};
    EXPECT_EQ(std::get<std::uint32_t>(psd_read_be_u32(numbers)), 0x3456789Au);

    // Room for two rows of three 8-bit samples.
    std::vector<std::uint8_t> plane(6, 0);
    // Row 1 is written before row 0 to show that the row number alone decides the place: this one
    // fills entries 3 to 5.
    EXPECT_FALSE(psd_read_row(Bytes{1, 2, 3}, 8, 3, 1, plane).has_value());
    // Of each 16-bit sample the high byte is kept: 0x12, 0xAB and 0xEF go to entries 0 to 2.
    EXPECT_FALSE(psd_read_row(Bytes{0x12, 0x34, 0xAB, 0xCD, 0xEF, 0x01}, 16, 3, 0, plane).has_value());
    EXPECT_EQ(plane, (Bytes{0x12, 0xAB, 0xEF, 1, 2, 3}));
    EXPECT_EQ(psd_read_row(Bytes{1, 2}, 8, 3, 0, plane), std::optional<std::string>(PSD_ROW_LENGTH_TEXT));
    // Three 16-bit samples need six bytes, so four are too few, although they would be enough at 8
    // bits.
    EXPECT_EQ(psd_read_row(Bytes{1, 2, 3, 4}, 16, 3, 0, plane),
              std::optional<std::string>(PSD_ROW_LENGTH_TEXT));
    // The input length is right here, but row 2 would cover entries 6 to 8 of a plane that has
    // six.
    EXPECT_EQ(psd_read_row(Bytes{1, 2, 3}, 8, 3, 2, plane), std::optional<std::string>(PSD_ROW_LENGTH_TEXT));
}

TEST(PsdReader, FileSizeLimitWithoutReadingTheFile) {
    // Sparse files: the size is tested before the file is read, and the reader maps the file
    // instead of copying it.
    TempFolder folder;
    struct Case {
        const char* name;
        std::uintmax_t size;
        std::string message;
    };
    // The limit is inclusive. A file of exactly that size gets past the size check and fails
    // later, because its zeros are not the signature.
    const std::vector<Case> cases = {
        {"one byte above 512 MiB", PSD_FILE_LIMIT + 1, PSD_FILE_LIMIT_TEXT},
        {"exactly 512 MiB of zeros", PSD_FILE_LIMIT, PSD_SIGNATURE_TEXT},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = folder.write("sparse.psd", "");
        // Growing the empty file sets its size without writing the content; the added bytes read
        // as zeros.
        std::filesystem::resize_file(file, c.size);
        EXPECT_EQ(psd_message_of(build_preview(utf8_of(file), nullptr)), c.message) << c.name;
        // Removed so that the next case starts from a new file.
        std::filesystem::remove(file);
    }
    const std::string missing =
        psd_message_of(build_preview(utf8_of(folder.path() / "missing.psd"), nullptr));
    // With a start position of 0, rfind can match at the beginning alone, so npos means that the
    // text does not start with the prefix.
    EXPECT_EQ(missing.rfind("IO error: ", 0), std::string::npos) << missing;
    EXPECT_NE(missing.find(" (os error 2)"), std::string::npos) << missing;
}

}  // namespace
}  // namespace cad
