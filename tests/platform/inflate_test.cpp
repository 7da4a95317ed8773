/*
 * Compresses known bytes in memory, runs the result through inflate and checks which alternative
 * of InflateResult comes back. The success cases compare length and content with the plain bytes,
 * under different caps and with zlib or raw framing. The failure cases damage one zlib stream in
 * different places and expect a matching message. A last case checks that the memory held follows
 * the output and not the cap.
 */
#include "core/platform/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/image_writer.h"

namespace cad::platform {
namespace {

using test::Bytes;

// The i / 251 term shifts the sequence by one after each 251 bytes, so output from the wrong place
// is unlikely to match. Byte 251 is 1757 + 1 = 1758, which is stored as 222.
Bytes counting_bytes(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return out;
}

// Raw deflate data (no zlib header or checksum).
Bytes raw_deflate(const Bytes& input) {
    z_stream stream{};
    // Negative window bits make zlib write bare deflate data.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. It gives an upper limit for this input, so one
    // deflate call with Z_FINISH has room for everything, and the buffer is cut to total_out
    // afterwards.
    Bytes out(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(Inflate, StreamsAndCaps) {
    const Bytes plain = counting_bytes(200000);
    const Bytes zlib = test::zlib_compress(plain);
    Bytes trailing = zlib;
    trailing.insert(trailing.end(), {1, 2, 3});
    struct Case {
        const char* name;
        Bytes input;
        std::size_t cap;
        InflateFormat format;
        std::size_t expected_length;
    };
    const std::vector<Case> cases = {
        {"whole stream, cap one above", zlib, plain.size() + 1, InflateFormat::Zlib, plain.size()},
        {"whole stream, exact cap", zlib, plain.size(), InflateFormat::Zlib, plain.size()},
        {"cap below the stream stops there", zlib, 1000, InflateFormat::Zlib, 1000},
        {"cap of zero", zlib, 0, InflateFormat::Zlib, 0},
        {"bytes after the stream are ignored", trailing, plain.size() + 1, InflateFormat::Zlib, plain.size()},
        {"raw deflate", raw_deflate(plain), plain.size() + 1, InflateFormat::Raw, plain.size()},
    };
    for (const Case& c : cases) {
        const InflateResult result = inflate(c.input, c.cap, c.format);
        // The text after << is evaluated only when the assertion fails, so std::get<InflateError>
        // does not throw on a good result.
        ASSERT_TRUE(std::holds_alternative<Bytes>(result))
            << c.name << ": " << std::get<InflateError>(result).message;
        const Bytes& out = std::get<Bytes>(result);
        // Must stop the test on a mismatch: the comparison below walks plain for as long as out
        // lasts.
        ASSERT_EQ(out.size(), c.expected_length) << c.name;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << c.name;
    }
}

TEST(Inflate, DamagedStreams) {
    const Bytes plain = counting_bytes(5000);
    const Bytes zlib = test::zlib_compress(plain);
    Bytes bad_header = zlib;
    // The first two header bytes, read as one big-endian number, must divide by 31. With 0x78 0x9C
    // that is 30876 = 31 * 996; with 0x00 0x9C it is 156, which leaves 1.
    bad_header[0] = 0x00;
    Bytes bad_checksum = zlib;
    // The stream ends with a four-byte Adler-32, so the data still decodes and only the final
    // comparison fails.
    bad_checksum.back() ^= 0xFF;
    struct Case {
        const char* name;
        Bytes input;
        std::string message;  // empty: any non-empty text
    };
    const std::vector<Case> cases = {
        {"empty input", {}, INFLATE_TRUNCATED_TEXT},
        {"cut in the middle",
         Bytes(zlib.begin(), zlib.begin() + static_cast<std::ptrdiff_t>(zlib.size() / 2)),
         INFLATE_TRUNCATED_TEXT},
        {"cut before the checksum", Bytes(zlib.begin(), zlib.end() - 4), INFLATE_TRUNCATED_TEXT},
        {"wrong header", bad_header, "incorrect header check"},
        {"wrong checksum", bad_checksum, "incorrect data check"},
    };
    for (const Case& c : cases) {
        // The cap leaves one byte to spare, so it cannot end decoding before the damage is met.
        const InflateResult result = inflate(c.input, plain.size() + 1);
        ASSERT_TRUE(std::holds_alternative<InflateError>(result)) << c.name;
        EXPECT_EQ(std::get<InflateError>(result).message, c.message) << c.name;
    }
}

TEST(Inflate, OutputGrowsWithTheStreamNotTheCap) {
    // A tiny stream with a huge cap: the result is the stream's few bytes.
    const Bytes zlib = test::zlib_compress(Bytes(10, 42));
    // The shift is done in std::size_t because 40 is too far for an int.
    const InflateResult result = inflate(zlib, std::size_t{1} << 40);
    ASSERT_TRUE(std::holds_alternative<Bytes>(result));
    EXPECT_EQ(std::get<Bytes>(result), Bytes(10, 42));
    // Capacity is checked because a buffer reserved from the cap would not show in the size.
    EXPECT_LE(std::get<Bytes>(result).capacity(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace cad::platform
