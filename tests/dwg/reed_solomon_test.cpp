#include "core/dwg/reed_solomon.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/dwg_container_builder.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ReedSolomon, DeinterleavesColumnWiseBlocks) {
    std::vector<std::uint16_t> source_values(765);
    Bytes source(765);
    for (std::size_t i = 0; i < 765; ++i)
        source[i] = static_cast<std::uint8_t>(i);
    struct Case {
        const char* name;
        std::size_t destination;
        std::size_t third_block;  // bytes the third block contributes
    };
    for (const Case& c : {Case{"full", 717, 239}, Case{"short destination", 700, 222}}) {
        SCOPED_TRACE(c.name);
        Bytes out(c.destination, 0xEE);
        dwg_ac21_deinterleave(source, out, 3, 239);
        for (std::size_t block = 0; block < 3; ++block) {
            const std::size_t count = block < 2 ? 239 : c.third_block;
            for (std::size_t m = 0; m < count; ++m)
                ASSERT_EQ(out[block * 239 + m], static_cast<std::uint8_t>(block + 3 * m))
                    << block << " " << m;
        }
    }
}

TEST(ReedSolomon, SourceShorterThanBlocksReadsZeros) {
    Bytes source = test::ac21_interleave(Bytes(478, 7), 239, 2);  // 510 bytes
    source.resize(300);
    Bytes out(478, 0xEE);
    dwg_ac21_deinterleave(source, out, 2, 239);
    // Byte m of block j is at j + 2m: present while below 300.
    for (std::size_t m = 0; m < 239; ++m) {
        EXPECT_EQ(out[m], 2 * m < 300 ? 7 : 0) << m;
        EXPECT_EQ(out[239 + m], 1 + 2 * m < 300 ? 7 : 0) << m;
    }
    // An empty source leaves nothing written.
    Bytes untouched(10, 0xEE);
    dwg_ac21_deinterleave({}, untouched, 3, 239);
    EXPECT_EQ(untouched, Bytes(10, 0xEE));
}

TEST(ReedSolomon, ParityOfCodeBlocks) {
    // Blocks whose parity the test's own encoder found pass; one changed byte, of data or of
    // parity, fails its block and no other; a block of the other code fails.
    struct Case {
        const char* name;
        std::size_t k;
        DwgAc21Code code;
        DwgAc21Code other;
    };
    for (const Case& c : {Case{"system pages", 239, DwgAc21Code::System, DwgAc21Code::Data},
                          Case{"data pages", 251, DwgAc21Code::Data, DwgAc21Code::System}}) {
        SCOPED_TRACE(c.name);
        Bytes data(3 * c.k - 5);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(7 * i + 1);
        const Bytes page = test::ac21_interleave(data, c.k, 3);
        EXPECT_EQ(dwg_ac21_blocks_failing_parity(page, 3, c.code), 0u);
        EXPECT_EQ(dwg_ac21_blocks_failing_parity(page, 3, c.other), 3u);
        for (const std::size_t m : {std::size_t{0}, c.k - 1, c.k, std::size_t{254}}) {
            SCOPED_TRACE(m);
            Bytes damaged = page;
            damaged[1 + 3 * m] ^= 0x10;  // byte m of block 1
            EXPECT_EQ(dwg_ac21_blocks_failing_parity(damaged, 3, c.code), 1u);
        }
        // A page cut short reads zeros where it ends: the blocks whose bytes were lost fail.
        EXPECT_EQ(dwg_ac21_blocks_failing_parity(std::span(page).first(3 * 200), 3, c.code), 3u);
    }
    // Zero bytes are a code word, also where the source ends before the blocks do.
    EXPECT_EQ(dwg_ac21_blocks_failing_parity(Bytes(100, 0), 4, DwgAc21Code::Data), 0u);
    EXPECT_EQ(dwg_ac21_blocks_failing_parity({}, 2, DwgAc21Code::System), 0u);
    EXPECT_EQ(dwg_ac21_blocks_failing_parity(Bytes(10, 1), 0, DwgAc21Code::System), 0u);
}

TEST(ReedSolomon, MetadataNeedsTheWholeRecord) {
    Bytes bytes(0x110, 0);
    for (std::size_t i = 0; i < 34; ++i)
        bytes[8 * i] = static_cast<std::uint8_t>(i + 1);
    auto metadata = parse_ac1021_metadata(bytes);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->pages_map_factor(), 4u);
    EXPECT_EQ(metadata->sections_map_id(), 25u);
    EXPECT_EQ(metadata->header_crc64(), 34u);
    auto short_one = parse_ac1021_metadata(std::span<const std::uint8_t>(bytes).first(0x10F));
    ASSERT_FALSE(short_one);
    EXPECT_EQ(short_one.error(),
              ReadError::invalid_file_format(
                  "AC1021 metadata buffer too small: 271 bytes, expected at least 0x110 (272)"));
}

}  // namespace
}  // namespace cad
