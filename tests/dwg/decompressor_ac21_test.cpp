/*
 * Checks the AC21 decompressor, whose literal runs are stored in a shuffled byte order that
 * depends on the run length. A hand-written table of source orders serves as the reference: the
 * copy routine is tested against it for lengths 1 to 31, and the stream tests use it for full
 * 32-byte blocks and for the run left over. The remaining tests feed opcode streams with known
 * output, then streams that overrun the source or the output, where the decoder must report
 * failure.
 */
#include "core/dwg/decompressor_ac21.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using namespace cad::test;

// The source order of every reordered run length, written out from the format's table.
const std::vector<std::vector<int>>& reorder_rows() {
    // Built on first use and kept for the whole run, so the returned reference stays valid.
    static const std::vector<std::vector<int>> rows = [] {
        // Expands inclusive ranges in the order given, so {4,4},{0,3} becomes 4, 0, 1, 2, 3:
        // output byte 0 comes from source byte 4.
        auto r = [](std::initializer_list<std::pair<int, int>> parts) {
            std::vector<int> out;
            for (auto [a, b] : parts)
                for (int i = a; i <= b; ++i)
                    out.push_back(i);
            return out;
        };
        // The index is the run length, which is why an empty row stands at 0. Each row n must hold
        // n entries, and row 32 is the order within a full block.
        return std::vector<std::vector<int>>{
            {},
            r({{0, 0}}),
            r({{1, 1}, {0, 0}}),
            r({{2, 2}, {1, 1}, {0, 0}}),
            r({{0, 3}}),
            r({{4, 4}, {0, 3}}),
            r({{5, 5}, {1, 4}, {0, 0}}),
            r({{6, 6}, {5, 5}, {1, 4}, {0, 0}}),
            r({{0, 7}}),
            r({{8, 8}, {0, 7}}),
            r({{9, 9}, {1, 8}, {0, 0}}),
            r({{10, 10}, {9, 9}, {1, 8}, {0, 0}}),
            r({{8, 11}, {0, 7}}),
            r({{12, 12}, {8, 11}, {0, 7}}),
            r({{13, 13}, {9, 12}, {1, 8}, {0, 0}}),
            r({{14, 14}, {13, 13}, {9, 12}, {1, 8}, {0, 0}}),
            r({{8, 15}, {0, 7}}),
            r({{9, 16}, {8, 8}, {0, 7}}),
            r({{17, 17}, {9, 16}, {1, 8}, {0, 0}}),
            r({{18, 18}, {17, 17}, {16, 16}, {8, 15}, {0, 7}}),
            r({{16, 19}, {8, 15}, {0, 7}}),
            r({{20, 20}, {16, 19}, {8, 15}, {0, 7}}),
            r({{21, 21}, {20, 20}, {16, 19}, {8, 15}, {0, 7}}),
            r({{22, 22}, {21, 21}, {20, 20}, {16, 19}, {8, 15}, {0, 7}}),
            r({{16, 23}, {8, 15}, {0, 7}}),
            r({{17, 24}, {16, 16}, {8, 15}, {0, 7}}),
            r({{25, 25}, {17, 24}, {16, 16}, {8, 15}, {0, 7}}),
            r({{26, 26}, {25, 25}, {17, 24}, {16, 16}, {8, 15}, {0, 7}}),
            r({{24, 27}, {16, 23}, {8, 15}, {0, 7}}),
            r({{28, 28}, {24, 27}, {16, 23}, {8, 15}, {0, 7}}),
            r({{29, 29}, {28, 28}, {24, 27}, {16, 23}, {8, 15}, {0, 7}}),
            r({{30, 30}, {26, 29}, {18, 25}, {10, 17}, {2, 9}, {1, 1}, {0, 0}}),
            r({{24, 31}, {16, 23}, {8, 15}, {0, 7}}),
        };
    }();
    return rows;
}

TEST(DecompressorAc21, CopiesEveryRunLengthReordered) {
    // Forty distinct values, none equal to the 0xEE fill, so a byte taken from the wrong place
    // cannot match by chance.
    const Bytes source = counting_bytes(100, 40);
    for (std::size_t n = 1; n < 32; ++n) {
        SCOPED_TRACE(n);
        Bytes out(40, 0xEE);
        // Different start offsets, 3 in the source and 2 in the output, would expose a mix-up of
        // the two. The longest run, 31, still fits both buffers and leaves a guard byte after it.
        ASSERT_TRUE(copy_n_reordered(source, 3, out, 2, n));
        const auto& row = reorder_rows()[n];
        // Guards the indexing below and also catches a mistyped row in the table.
        ASSERT_EQ(row.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(out[2 + i], source[3 + static_cast<std::size_t>(row[i])]) << "byte " << i;
        EXPECT_EQ(out[1], 0xEE);
        EXPECT_EQ(out[2 + n], 0xEE);
    }
}

TEST(DecompressorAc21, CopyRefusesBadRuns) {
    const Bytes source = counting_bytes(0, 40);
    Bytes out(40, 0);
    // Lengths 32 and 0 lie outside the 1 to 31 this routine accepts; full blocks are not its job.
    EXPECT_FALSE(copy_n_reordered(source, 0, out, 0, 32));
    EXPECT_FALSE(copy_n_reordered(source, 0, out, 0, 0));
    // From offset 35 a run of 8 would reach 43 in a buffer of 40, first on the source side and
    // then on the output side.
    EXPECT_FALSE(copy_n_reordered(source, 35, out, 0, 8));
    EXPECT_FALSE(copy_n_reordered(source, 0, out, 35, 8));
    // A refused run must leave the output as it was, with no partial copy.
    EXPECT_EQ(out, Bytes(40, 0));
}

TEST(DecompressorAc21, Uses32ByteBlocksForLongRuns) {
    // A literal of 0x0F 0x20: 0x17 + 0x20 = 55 bytes: one block, then a 23-byte run.
    Bytes stream = {0x0F, 0x20};
    const Bytes body = counting_bytes(0, 55);
    stream.insert(stream.end(), body.begin(), body.end());
    Bytes out(64, 0);
    EXPECT_TRUE(dwg_decompress_ac21(stream, 0, static_cast<std::uint32_t>(stream.size()), out));
    // The first block starts with the last group of eight, so out[0] is body[24].
    const auto& block = reorder_rows()[32];
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(out[i], body[static_cast<std::size_t>(block[i])]);
    // The shorter run is ordered relative to its own start at byte 32: row 23 begins with 22, so
    // out[32] is body[54].
    const auto& rest = reorder_rows()[23];
    for (std::size_t i = 0; i < 23; ++i)
        EXPECT_EQ(out[32 + i], body[32 + static_cast<std::size_t>(rest[i])]);
}

struct Ac21Case {
    const char* name;
    Bytes stream;
    std::size_t output_size;
    Bytes output;  // compared over its length; the rest must be zero
};

TEST(DecompressorAc21, DecodesByteVectors) {
    const Bytes letters = text_bytes("ABCDEFGH");
    // An opcode below 0x0F gives its value plus 8 literals: 0x02 is ten bytes, stored in the order
    // of row 10 as 9, 1 to 8, 0. Extended 0x0F 0x11 is 0x17 + 0x11 = 40, one block and a run of 8.
    const std::vector<Ac21Case> cases = {
        {"literal of ten", concat({{0x02}, counting_bytes(0, 10)}), 11, {9, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {"back-reference repeats", concat({{0x00}, letters, {0x30, 0x00}}), 16, text_bytes("ABCDEFGHHHH")},
        {"extended literal of forty", concat({{0x0F, 0x11}, counting_bytes(0, 40)}), 48,
         concat({counting_bytes(24, 8), counting_bytes(16, 8), counting_bytes(8, 8), counting_bytes(0, 8),
                 counting_bytes(32, 8)})},
        {"pending literal from first opcode", concat({{0x20, 0x00, 0x00, 0x03}, text_bytes("XYZ")}), 8,
         text_bytes("ZYX")},
        {"offset beyond output leaves zeros",
         concat({{0x00}, letters, {0x3F, 0xF8}, {0x01}, counting_bytes(1, 9)}), 32,
         concat({letters, Bytes(3, 0), counting_bytes(9, 1), counting_bytes(1, 8)})},
        {"zero-length back-reference", concat({{0x00}, letters, {0x20, 0x00, 0x00, 0x01}, text_bytes("Q")}),
         16, concat({letters, text_bytes("Q")})},
        {"empty stream", {0x02}, 16, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.output_size, 0);
        dwg_decompress_ac21(c.stream, 0, static_cast<std::uint32_t>(c.stream.size()), out);
        Bytes expected = c.output;
        // Padding to the full output size makes the comparison cover the bytes after the decoded
        // ones as well, so a stray write there fails the case.
        expected.resize(c.output_size, 0);
        EXPECT_EQ(out, expected);
    }
}

// Opcode 0x0C is 12 + 8 = 20 literals. Row 20 puts source bytes 16 to 19 first, then 8 to 15, then
// 0 to 3, and that is where the 16-byte output ends.
TEST(DecompressorAc21, ShortOutputGoesThroughScratch) {
    // Twenty literal bytes into an output of 16: the scratch takes them all, 16 reach the output.
    Bytes stream = concat({{0x0C}, counting_bytes(0, 20)});
    Bytes out(16, 0);
    EXPECT_TRUE(dwg_decompress_ac21(stream, 0, static_cast<std::uint32_t>(stream.size()), out));
    // The body counts up from 0, so a byte's value is its source index and the row can be compared
    // directly.
    const auto& row = reorder_rows()[20];
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], row[i]);
}

TEST(DecompressorAc21, StopsAtBufferEdges) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        // A literal run longer than the source.
        {"literal past source", concat({{0x0F, 0xFF, 0xFF, 0xFF, 0x10, 0x00}, counting_bytes(0, 10)})},
        // A literal that would write past the output.
        {"literal past output", concat({{0x0F, 0x40}, counting_bytes(0, 0x57)})},
        // An opcode whose operand bytes are missing.
        {"operand past source", concat({{0x00}, counting_bytes(0, 8), {0x28}})},
    };
    for (const auto& [name, stream] : cases) {
        SCOPED_TRACE(name);
        Bytes out(40, 0);
        // The claimed compressed length is the largest 32-bit value, so only the real ends of the
        // buffers can stop the decoder.
        EXPECT_FALSE(dwg_decompress_ac21(stream, 0, 0xFFFFFFFFu, out));
    }
    // A compressed length far beyond the source stops at the source's end.
    const Bytes stream = concat({{0x02}, counting_bytes(0, 10)});
    Bytes out(32, 0);
    EXPECT_FALSE(dwg_decompress_ac21(stream, 0, 1000, out));
    // Failure does not mean an untouched output: the ten-byte literal was complete and had been
    // written, its first byte being source byte 9.
    EXPECT_EQ(out[0], 9);
}

}  // namespace
}  // namespace cad
