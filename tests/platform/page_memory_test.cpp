#include "core/platform/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
// (after windows.h, which it needs)
#include <psapi.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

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

#if !defined(_WIN32) && defined(MADV_POPULATE_WRITE)
// The whole pages inside the range become present, those it only shares are left alone, and no
// byte changes. Residency comes from mincore on a plain mapping of small pages.
TEST(PageMemory, PrefaultMakesTheWholePagesInsideTheRangePresent) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t PAGES = 16;
    struct Case {
        std::size_t begin;  // in bytes from the mapping's start
        std::size_t bytes;
        std::size_t first_present, end_present;  // in pages
    };
    const Case cases[] = {{0, 16 * page, 0, 16},          {page, 3 * page, 1, 4}, {page + 1, 3 * page, 2, 4},
                          {page - 1, 2 * page + 2, 1, 3}, {5, page - 10, 0, 0},   {3 * page, 0, 0, 0},
                          {2 * page + 7, page - 7, 3, 3}};
    for (const Case& c : cases) {
        void* mapping =
            ::mmap(nullptr, PAGES * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        auto* bytes = static_cast<unsigned char*>(mapping);
        if (::madvise(mapping, page, MADV_POPULATE_WRITE) != 0) {
            ::munmap(mapping, PAGES * page);
            GTEST_SKIP() << "the system makes no pages present on request";
        }
        // Page 0 is present now and holds a mark; the rest are fresh.
        bytes[page - 1] = 0x5A;
        prefault_pages(bytes + c.begin, c.bytes);
        std::vector<unsigned char> present(PAGES);
        ASSERT_EQ(::mincore(mapping, PAGES * page, present.data()), 0);
        for (std::size_t p = 1; p < PAGES; ++p) {
            const bool inside = p >= c.first_present && p < c.end_present;
            EXPECT_EQ((present[p] & 1) != 0, inside)
                << "range " << c.begin << "+" << c.bytes << " page " << p;
        }
        EXPECT_EQ(bytes[page - 1], 0x5A);
        for (std::size_t i = page; i < PAGES * page; ++i)
            ASSERT_EQ(bytes[i], 0) << i;
        ::munmap(mapping, PAGES * page);
    }
    prefault_pages(nullptr, 100);
}
#endif

#if defined(_WIN32)
// The same on Windows, where each whole page inside the range takes a write that changes nothing:
// residency comes from the working set of fresh committed pages.
TEST(PageMemory, PrefaultMakesTheWholePagesInsideTheRangePresent) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
    constexpr std::size_t PAGES = 16;
    struct Case {
        std::size_t begin;  // in bytes from the block's start
        std::size_t bytes;
        std::size_t first_present, end_present;  // in pages
    };
    const Case cases[] = {{0, 16 * page, 0, 16},          {page, 3 * page, 1, 4}, {page + 1, 3 * page, 2, 4},
                          {page - 1, 2 * page + 2, 1, 3}, {5, page - 10, 0, 0},   {3 * page, 0, 0, 0},
                          {2 * page + 7, page - 7, 3, 3}};
    for (const Case& c : cases) {
        void* block = VirtualAlloc(nullptr, PAGES * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        ASSERT_NE(block, nullptr);
        auto* bytes = static_cast<unsigned char*>(block);
        // Page 0 is present now and holds a mark; the rest are fresh.
        bytes[page - 1] = 0x5A;
        prefault_pages(bytes + c.begin, c.bytes);
        std::vector<PSAPI_WORKING_SET_EX_INFORMATION> pages(PAGES);
        for (std::size_t p = 0; p < PAGES; ++p)
            pages[p].VirtualAddress = bytes + p * page;
        if (!QueryWorkingSetEx(GetCurrentProcess(), pages.data(),
                               static_cast<DWORD>(pages.size() * sizeof(pages[0]))) ||
            !pages[0].VirtualAttributes.Valid) {
            VirtualFree(block, 0, MEM_RELEASE);
            GTEST_SKIP() << "the system does not tell which pages are present";
        }
        for (std::size_t p = 1; p < PAGES; ++p) {
            const bool inside = p >= c.first_present && p < c.end_present;
            EXPECT_EQ(pages[p].VirtualAttributes.Valid != 0, inside)
                << "range " << c.begin << "+" << c.bytes << " page " << p;
        }
        EXPECT_EQ(bytes[page - 1], 0x5A);
        for (std::size_t i = page; i < PAGES * page; ++i)
            ASSERT_EQ(bytes[i], 0) << i;
        VirtualFree(block, 0, MEM_RELEASE);
    }
    prefault_pages(nullptr, 100);
}
#endif

}  // namespace
}  // namespace cad::platform
