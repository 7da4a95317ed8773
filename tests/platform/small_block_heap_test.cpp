#include "core/platform/small_block_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace cad::platform {
namespace {

TEST(SmallBlockHeap, RequestsTakeTheSmallestClassThatHoldsThem) {
    struct Case {
        std::size_t bytes;
        std::size_t class_size;
    };
    const Case cases[] = {{0, 0},
                          {1, 16},
                          {16, 16},
                          {17, 32},
                          {128, 128},
                          {129, 160},
                          {160, 160},
                          {161, 192},
                          {256, 256},
                          {257, 320},
                          {1000, 1024},
                          {1025, 1280},
                          {4097, 5120},
                          {8191, 8192},
                          {8192, 8192},
                          {8193, 0},
                          {static_cast<std::size_t>(-1), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(small_block_class_size(c.bytes), c.class_size) << c.bytes;
}

// Each block is aligned, owned by the heap, as large as its class, and apart from every other
// block alive; out-of-range requests get none.
TEST(SmallBlockHeap, BlocksAreAlignedDistinctAndWholeForEveryClass) {
    EXPECT_EQ(small_block_allocate(0), nullptr);
    EXPECT_EQ(small_block_allocate(SMALL_BLOCK_LIMIT + 1), nullptr);
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t bytes = 1; bytes <= SMALL_BLOCK_LIMIT; bytes += bytes < 256 ? 7 : 251) {
        for (int k = 0; k < 3; ++k) {
            auto* block = static_cast<unsigned char*>(small_block_allocate(bytes));
            ASSERT_NE(block, nullptr) << bytes;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % SMALL_BLOCK_ALIGNMENT, 0u) << bytes;
            EXPECT_TRUE(small_block_owns(block)) << bytes;
            EXPECT_EQ(small_block_size(block), small_block_class_size(bytes)) << bytes;
            std::memset(block, static_cast<int>(blocks.size() & 0xFF), small_block_size(block));
            blocks.emplace_back(block, small_block_size(block));
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, size] = blocks[i];
        for (std::size_t b = 0; b < size; ++b)
            ASSERT_EQ(block[b], static_cast<unsigned char>(i & 0xFF)) << "block " << i << " byte " << b;
        small_block_free(block);
    }
    int local = 0;
    EXPECT_FALSE(small_block_owns(&local));
    const auto heap_block = std::make_unique<char[]>(1 << 20);
    EXPECT_FALSE(small_block_owns(heap_block.get()));
}

// Threads that make blocks, fill them, and hand them to other threads to check and free (which
// moves blocks between the threads' lists and the shared ones, also as threads end): no block is
// ever held twice, so no fill is overwritten.
TEST(SmallBlockHeap, BlocksFreedOnOtherThreadsAndEndedThreadsAreReusedWithoutOverlap) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 3;
    constexpr std::size_t PER_THREAD = 20000;
    const auto fill_of = [](std::uintptr_t tag) { return static_cast<unsigned char>((tag * 131) >> 4); };
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<std::vector<unsigned char*>> made(THREADS);
        std::vector<std::thread> makers;
        for (int t = 0; t < THREADS; ++t) {
            makers.emplace_back([&, t] {
                for (std::size_t i = 0; i < PER_THREAD; ++i) {
                    const std::size_t bytes = 1 + (i * 37 + static_cast<std::size_t>(t) * 11) % 600;
                    auto* block = static_cast<unsigned char*>(small_block_allocate(bytes));
                    if (block == nullptr) return;
                    std::memset(block, fill_of(reinterpret_cast<std::uintptr_t>(block)),
                                small_block_size(block));
                    made[t].push_back(block);
                    // Some blocks go back at once, on this thread.
                    if (i % 5 == 4) {
                        small_block_free(made[t].back());
                        made[t].pop_back();
                    }
                }
            });
        }
        for (auto& thread : makers)
            thread.join();
        std::set<unsigned char*> alive;
        for (const auto& list : made) {
            ASSERT_EQ(list.size(), PER_THREAD - PER_THREAD / 5);
            for (unsigned char* block : list)
                ASSERT_TRUE(alive.insert(block).second) << "a block handed out twice";
        }
        std::vector<std::thread> freers;
        for (int t = 0; t < THREADS; ++t) {
            freers.emplace_back([&, t] {
                for (unsigned char* block : made[(t + 1) % THREADS]) {
                    const unsigned char fill = fill_of(reinterpret_cast<std::uintptr_t>(block));
                    for (std::size_t b = 0; b < 16; ++b) {
                        if (block[b] != fill) {
                            ADD_FAILURE() << "a block's fill was overwritten";
                            return;
                        }
                    }
                    small_block_free(block);
                }
            });
        }
        for (auto& thread : freers)
            thread.join();
    }
}

TEST(SmallBlockHeap, LargeRequestsTakeEightClassesPerDoubling) {
    struct Case {
        std::size_t bytes;
        std::size_t class_size;
    };
    const Case cases[] = {{0, 16},
                          {8193, 9216},
                          {9216, 9216},
                          {9217, 10240},
                          {16384, 16384},
                          {16385, 18432},
                          {std::size_t{3} << 20, std::size_t{3} << 20},
                          {(std::size_t{3} << 20) + 1, (std::size_t{3} << 20) + (std::size_t{1} << 18)},
                          {static_cast<std::size_t>(-1) - 100, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(large_block_class_size(c.bytes), c.class_size) << c.bytes;
    EXPECT_EQ(large_block_allocate(static_cast<std::size_t>(-1) - 100), nullptr);
}

// A large block given back serves the next request of its class or of the two below it, keeps
// what was written past the request, and the blocks kept never pass their limits.
TEST(SmallBlockHeap, LargeBlocksGivenBackAreKeptWithinTheLimitsAndReused) {
    // Sizes that nothing else here asks for: a block of 12 MiB, then a request of the class of
    // 10 MiB, two below it.
    const std::size_t bytes = 12000000;
    auto* first = static_cast<unsigned char*>(large_block_allocate(bytes));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
    EXPECT_FALSE(small_block_owns(first));
    std::memset(first, 7, large_block_class_size(bytes));
    const std::size_t kept_before = large_block_kept_bytes();
    large_block_free(first);
    EXPECT_GE(large_block_kept_bytes(), kept_before + large_block_class_size(bytes));
    auto* again = static_cast<unsigned char*>(large_block_allocate(9500000));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again[large_block_class_size(bytes) - 1], 7);
    EXPECT_EQ(large_block_kept_bytes(), kept_before);
    large_block_free(again);

    // Blocks past the size limit go back at once; many blocks stop being kept at the total limit.
    void* huge = large_block_allocate(LARGE_BLOCK_KEPT_LIMIT + 1);
    ASSERT_NE(huge, nullptr);
    const std::size_t kept = large_block_kept_bytes();
    large_block_free(huge);
    EXPECT_EQ(large_block_kept_bytes(), kept);
    std::vector<void*> blocks;
    for (std::size_t total = 0; total < 2 * LARGE_BLOCK_KEPT_BYTES; total += std::size_t{1} << 20)
        blocks.push_back(large_block_allocate((std::size_t{1} << 20) - 64));
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        large_block_free(block);
    }
    EXPECT_LE(large_block_kept_bytes(), LARGE_BLOCK_KEPT_BYTES);
    EXPECT_GE(large_block_kept_bytes(), LARGE_BLOCK_KEPT_BYTES - (std::size_t{1} << 20));
    large_block_free(nullptr);
}

#if defined(_WIN32)
// The Windows program's operator new serves small requests from this heap and large ones elsewhere.
TEST(SmallBlockHeap, OperatorNewServesSmallRequests) {
    const auto small = std::make_unique<char[]>(100);
    const auto large = std::make_unique<char[]>(SMALL_BLOCK_LIMIT + 1);
    EXPECT_TRUE(small_block_owns(small.get()));
    EXPECT_FALSE(small_block_owns(large.get()));
}
#endif

}  // namespace
}  // namespace cad::platform
