/*
 * Runs the AC18 decompressor on hand-built opcode streams and compares the exact bytes that come
 * out. The table cases go through both entry points, the one that returns a new buffer and the one
 * that fills a caller's buffer, so the two must agree. The expected size acts as a cap, not a
 * promise: input that ends early yields the bytes decoded so far, and longer runs are cut at the
 * cap.
 */
#include "core/dwg/decompressor_ac18.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using namespace cad::test;

// The output may be shorter than expected_size, which is only the limit handed to the decoder.
struct Ac18Case {
    const char* name;
    Bytes input;
    std::size_t expected_size;
    Bytes output;
};

TEST(DecompressorAc18, DecodesByteVectors) {
    const Bytes abcd = text_bytes("ABCD");
    const std::vector<Ac18Case> cases = {
        {"literal then end", concat({{0x05}, counting_bytes(1, 8), {0x11}}), 100, counting_bytes(1, 8)},
        {"short match repeats", concat({{0x01}, abcd, {0x40, 0x00}}), 100, text_bytes("ABCDDDD")},
        {"short match cut at expected size", concat({{0x01}, abcd, {0x40, 0x00}}), 5, text_bytes("ABCDD")},
        {"first byte is a match on empty output", {0x40, 0x00}, 100, Bytes(3, 0)},
        {"expected size zero", concat({{0x01}, abcd}), 0, {}},
        {"empty input", {}, 10, {}},
        {"match with long length", concat({{0x01}, abcd, {0x20, 0x01, 0x04, 0x00}}), 100,
         concat({abcd, text_bytes("CDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCD")})},
        {"far match from before the start", concat({{0x01}, abcd, {0x18, 0x05, 0x00, 0x00}}), 100,
         concat({abcd, text_bytes("ABCDABCDABCDAB")})},
        {"input ends after a match opcode", concat({{0x01}, abcd, {0x21}}), 100, abcd},
        {"input ends inside an extended count", concat({{0x01}, abcd, {0x20, 0x00, 0x00}}), 100, abcd},
        {"lone 0x00 as first byte", {0x00}, 100, {}},
        {"trailing literal after a match", concat({{0x01}, abcd, {0x41, 0x00}, text_bytes("Z"), {0x11}}), 100,
         text_bytes("ABCDDDDZ")},
        {"0x00 as last byte of the main loop", concat({{0x01}, abcd, {0x00}}), 100, abcd},
        {"far match with offset bit 8", concat({{0x01}, abcd, {0x1A, 0x00, 0x00}}), 100,
         concat({abcd, text_bytes("ABCD")})},
        {"match apart from the bytes it writes", concat({{0x01}, abcd, {0x21, 0x0C, 0x00}}), 100,
         text_bytes("ABCDABC")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dwg_decompress_ac18(c.input, c.expected_size), c.output);
        // Into a buffer of the expected size: the same bytes first, the rest untouched.
        Bytes buffer(c.expected_size, 0xEE);
        // The 0xEE fill makes a write beyond the reported count visible, since the tail is counted
        // below.
        const std::size_t written = dwg_decompress_ac18_into(c.input, buffer);
        // This has to stop the test on a mismatch, because the iterators below are built from the
        // count and would leave the buffer if it were too large.
        ASSERT_EQ(written, c.output.size());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written)), c.output);
        EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(written), buffer.end(), 0xEE),
                  static_cast<std::ptrdiff_t>(c.expected_size - written));
    }
}

TEST(DecompressorAc18, LongLiteralRunUsesExtendedCount) {
    // 0x00 0x00 0x02: 18 + 255 + 2 = 275 literal bytes.
    Bytes input = {0x00, 0x00, 0x02};
    const Bytes body = counting_bytes(0, 275);
    input.insert(input.end(), body.begin(), body.end());
    input.push_back(0x11);
    EXPECT_EQ(dwg_decompress_ac18(input, 1000), body);
    // Cut by the expected size, and by the input ending.
    EXPECT_EQ(dwg_decompress_ac18(input, 10), counting_bytes(0, 10));
    // Three count bytes and 100 of the 275 announced literals remain, and the end opcode is gone
    // too; the 100 are still returned.
    input.resize(3 + 100);
    EXPECT_EQ(dwg_decompress_ac18(input, 1000), counting_bytes(0, 100));
}

TEST(DecompressorAc18, OutputNeverExceedsExpectedSize) {
    // A long match from a zero-run count produces far more than its input.
    Bytes input = {0x01, 'A', 'B', 'C', 'D', 0x20};
    // Each zero adds 255 to the count, so 200 of them announce at least 51000 bytes, well over
    // both limits used below.
    input.insert(input.end(), 200, 0x00);
    input.insert(input.end(), {0x01, 0x04, 0x00});
    const auto out = dwg_decompress_ac18(input, 5000);
    EXPECT_EQ(out.size(), 5000u);
    // Four literals leave room for three match bytes, which repeat from two back: C, D, C.
    const auto out_small = dwg_decompress_ac18(input, 7);
    EXPECT_EQ(out_small, text_bytes("ABCDCDC"));
}

}  // namespace
}  // namespace cad
