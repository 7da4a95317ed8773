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

#if defined(_WIN32) || defined(MADV_POPULATE_WRITE)
// A block of fresh pages straight from the system, and which of them are present: mincore on a
// plain mapping of small pages, the working set on Windows.
class FreshPages {
public:
    static std::size_t page_size() {
#if defined(_WIN32)
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
    }

    explicit FreshPages(std::size_t pages) : bytes_(pages * page_size()) {
#if defined(_WIN32)
        void* block = VirtualAlloc(nullptr, bytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
        void* block = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) block = nullptr;
#endif
        data_ = static_cast<unsigned char*>(block);
    }
    ~FreshPages() {
        if (data_ == nullptr) return;
#if defined(_WIN32)
        VirtualFree(data_, 0, MEM_RELEASE);
#else
        ::munmap(data_, bytes_);
#endif
    }
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;

    unsigned char* data() const {
        return data_;
    }

    // Whether each page is present; empty when the system does not tell.
    std::vector<bool> present() const {
        const std::size_t page = page_size();
        const std::size_t pages = bytes_ / page;
        std::vector<bool> out(pages);
#if defined(_WIN32)
        std::vector<PSAPI_WORKING_SET_EX_INFORMATION> info(pages);
        for (std::size_t p = 0; p < pages; ++p)
            info[p].VirtualAddress = data_ + p * page;
        if (!QueryWorkingSetEx(GetCurrentProcess(), info.data(), static_cast<DWORD>(pages * sizeof(info[0]))))
            return {};
        for (std::size_t p = 0; p < pages; ++p)
            out[p] = info[p].VirtualAttributes.Valid != 0;
#else
        std::vector<unsigned char> resident(pages);
        if (::mincore(data_, bytes_, resident.data()) != 0) return {};
        for (std::size_t p = 0; p < pages; ++p)
            out[p] = (resident[p] & 1) != 0;
#endif
        return out;
    }

private:
    std::size_t bytes_;
    unsigned char* data_ = nullptr;
};

// The whole pages inside the range become present, those it only shares are left alone, and no
// byte changes (on Windows each whole page inside the range takes a write that changes nothing).
TEST(PageMemory, PrefaultMakesTheWholePagesInsideTheRangePresent) {
    const std::size_t page = FreshPages::page_size();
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
        const FreshPages block(PAGES);
        unsigned char* bytes = block.data();
        ASSERT_NE(bytes, nullptr);
#if !defined(_WIN32)
        if (::madvise(bytes, page, MADV_POPULATE_WRITE) != 0)
            GTEST_SKIP() << "the system makes no pages present on request";
#endif
        // Page 0 is present now and holds a mark; the rest are fresh.
        bytes[page - 1] = 0x5A;
        prefault_pages(bytes + c.begin, c.bytes);
        const std::vector<bool> present = block.present();
        if (present.empty() || !present[0])
            GTEST_SKIP() << "the system does not tell which pages are present";
        for (std::size_t p = 1; p < PAGES; ++p) {
            const bool inside = p >= c.first_present && p < c.end_present;
            EXPECT_EQ(present[p], inside) << "range " << c.begin << "+" << c.bytes << " page " << p;
        }
        EXPECT_EQ(bytes[page - 1], 0x5A);
        for (std::size_t i = page; i < PAGES * page; ++i)
            ASSERT_EQ(bytes[i], 0) << i;
    }
    prefault_pages(nullptr, 100);
}
#endif

// Assigning `{}` to a vector, or clearing it, empties it but keeps its room; a released container
// keeps none, whatever it held.
TEST(PageMemory, ReleasedContainersKeepNoRoom) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5000}}) {
        std::vector<std::uint32_t> values(count, 7);
        release_memory(values);
        EXPECT_TRUE(values.empty()) << count;
        EXPECT_EQ(values.capacity(), 0u) << count;
        std::vector<std::vector<char>> nested(count, std::vector<char>(64));
        release_memory(nested);
        EXPECT_EQ(nested.capacity(), 0u) << count;
    }
}

// Whether the page holding `address` is mapped in the process at all.
bool page_is_mapped(const void* address) {
#if defined(_WIN32)
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(address, &info, sizeof info) != 0 && info.State != MEM_FREE;
#else
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(page - 1));
    unsigned char resident = 0;
    return ::mincore(start, page, &resident) == 0;
#endif
}

// A scratch array holds and moves its values as any vector does; storage from SCRATCH_PAGES_BYTES on is
// pages of its own, which go back to the system (unmapped) when the array frees them, on growth and at
// its end.
TEST(PageMemory, ScratchArraysGiveLargeStorageBack) {
    constexpr std::size_t LARGE = SCRATCH_PAGES_BYTES / sizeof(std::uint64_t);
    for (const std::size_t count : {std::size_t{1}, LARGE - 1, LARGE, 3 * LARGE + 5}) {
        ScratchVector<std::uint64_t> values;
        for (std::size_t i = 0; i < count; ++i)
            values.push_back(i * 3);
        const std::uint64_t* first = values.data();
        const bool own_pages = values.capacity() * sizeof(std::uint64_t) >= SCRATCH_PAGES_BYTES;
        values.reserve(2 * values.capacity());
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(values[i], i * 3) << count;
        if (own_pages) {
            EXPECT_FALSE(page_is_mapped(first)) << count;
        }
        const std::uint64_t* last = values.data();
        const bool last_own_pages = values.capacity() * sizeof(std::uint64_t) >= SCRATCH_PAGES_BYTES;
        EXPECT_TRUE(page_is_mapped(last)) << count;
        ScratchVector<std::uint64_t> moved = std::move(values);
        EXPECT_EQ(moved.data(), last);
        release_memory(moved);
        if (last_own_pages) {
            EXPECT_FALSE(page_is_mapped(last)) << count;
        }
    }
    EXPECT_EQ(allocate_pages(0), nullptr);
    free_pages(nullptr, 1);
}

}  // namespace
}  // namespace cad::platform
