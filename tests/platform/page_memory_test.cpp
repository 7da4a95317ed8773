#include "core/platform/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace cad::platform {
namespace {

TEST(PageMemory, BlockSizesRoundUpToTheGranule) {
    struct Case {
        std::size_t bytes;
        std::size_t size;
    };
    constexpr std::size_t MIB2 = PAGE_BLOCK_ALIGNMENT;
    constexpr std::size_t TOP = static_cast<std::size_t>(-1);
    const Case cases[] = {{0, 0},
                          {1, MIB2},
                          {MIB2 - 1, MIB2},
                          {MIB2, MIB2},
                          {MIB2 + 1, 2 * MIB2},
                          {TOP - MIB2 + 1, TOP - MIB2 + 1},
                          {TOP - MIB2 + 2, 0},
                          {TOP, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(page_block_size(c.bytes), c.size) << c.bytes;
}

// A block is as large as asked, writable to its last byte, aligned, and given back; sizes the
// system cannot give yield null rather than a short block.
TEST(PageMemory, BlocksAreWholeAlignedAndWritable) {
    struct Case {
        std::size_t bytes;
        bool made;
    };
    const Case cases[] = {{0, false},
                          {1, true},
                          {PAGE_BLOCK_ALIGNMENT, true},
                          {PAGE_BLOCK_ALIGNMENT * 3 + 5, true},
                          {static_cast<std::size_t>(-1), false},
                          {static_cast<std::size_t>(-1) / 2, false}};
    for (const Case& c : cases) {
        void* block = allocate_page_block(c.bytes);
        ASSERT_EQ(block != nullptr, c.made) << c.bytes;
        if (!block) continue;
#if defined(_WIN32)
        constexpr std::uintptr_t ALIGNMENT = std::uintptr_t{64} << 10;
#else
        constexpr std::uintptr_t ALIGNMENT = PAGE_BLOCK_ALIGNMENT;
#endif
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % ALIGNMENT, 0u) << c.bytes;
        auto* bytes = static_cast<unsigned char*>(block);
        const std::size_t size = page_block_size(c.bytes);
        bytes[0] = 1;
        std::memset(bytes + size - 4096, 2, 4096);
        EXPECT_EQ(bytes[0], 1);
        EXPECT_EQ(bytes[size - 1], 2);
        free_page_block(block, c.bytes);
    }
    free_page_block(nullptr, 1);
}

}  // namespace
}  // namespace cad::platform
