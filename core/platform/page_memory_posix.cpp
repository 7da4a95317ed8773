/*
 * Takes memory from the system with anonymous private mappings and gives it back with munmap. Page
 * blocks are cut to 2 MiB alignment and advised for huge pages; plain pages are mapped as they
 * come. A reserved range starts without access and becomes usable piece by piece as it is
 * committed. In leak-checked builds, blocks and plain pages are also registered as roots, so each
 * must be freed with the byte count it was allocated with.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "core/platform/page_memory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define CAD_LEAK_CHECKED 1
#endif
#endif
#if !defined(CAD_LEAK_CHECKED) && defined(__SANITIZE_ADDRESS__)
#define CAD_LEAK_CHECKED 1
#endif
#if defined(CAD_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace cad::platform {

void* allocate_page_block(std::size_t bytes) noexcept {
    const std::size_t size = page_block_size(bytes);
    // The size is 0 both for a request of 0 and for one whose rounding would overflow; the second
    // test keeps the extra alignment added below from wrapping.
    if (size == 0 || size > static_cast<std::size_t>(-1) - PAGE_BLOCK_ALIGNMENT) return nullptr;
    // Map one alignment more than asked, then give back the unaligned head and the tail.
    const std::size_t mapped = size + PAGE_BLOCK_ALIGNMENT;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // For a 2 MiB block mapped at 0x123000, aligned is 0x200000, the head 0xDD000 and the tail
    // 0x123000, which leaves exactly 0x200000 bytes.
    const std::uintptr_t aligned = (start + PAGE_BLOCK_ALIGNMENT - 1) & ~(PAGE_BLOCK_ALIGNMENT - 1);
    const std::size_t head = aligned - start;
    const std::size_t tail = mapped - head - size;
    if (head != 0) ::munmap(raw, head);
    if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    // Only a hint: without transparent huge pages the block is made of small pages.
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
#if defined(CAD_LEAK_CHECKED)
    // The leak checker scans only memory of its own allocator for pointers: heap memory that only
    // a block's contents point to would be reported as lost.
    __lsan_register_root_region(block, size);
#endif
    return block;
}

void free_page_block(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
#if defined(CAD_LEAK_CHECKED)
    // Unregistered before the unmapping, with the rounded size that was registered, so that the
    // leak checker never scans addresses that are gone.
    __lsan_unregister_root_region(block, page_block_size(bytes));
#endif
    ::munmap(block, page_block_size(bytes));
}

void* allocate_pages(std::size_t bytes) noexcept {
    if (bytes == 0) return nullptr;
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
#if defined(CAD_LEAK_CHECKED)
    // As for a page block: heap memory that only these pages point to is not lost.
    __lsan_register_root_region(pages, bytes);
#endif
    return pages;
}

void free_pages(void* pages, std::size_t bytes) noexcept {
    if (pages == nullptr) return;
#if defined(CAD_LEAK_CHECKED)
    __lsan_unregister_root_region(pages, bytes);
#endif
    ::munmap(pages, bytes);
}

void* reserve_page_range(std::size_t bytes) noexcept {
    if (bytes == 0) return nullptr;
    // PROT_NONE makes a touch fault until the part is committed, and MAP_NORESERVE asks that no
    // swap be set aside for the range.
    void* range = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return range == MAP_FAILED ? nullptr : range;
}

bool commit_page_range(void* data, std::size_t bytes) noexcept {
    // Only the protection changes, so committing pages a second time keeps their contents.
    return ::mprotect(data, bytes, PROT_READ | PROT_WRITE) == 0;
}

void prefault_pages(void* data, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
    // Asked for once. A failure of sysconf, -1, becomes the largest value, which the power of two
    // test below turns away.
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (data == nullptr || page == 0 || (page & (page - 1)) != 0) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (bytes > UINTPTR_MAX - start) return;
    // Rounded inward, so partly covered pages are left out: with 4 KiB pages, 0x2000 bytes at
    // 0x1800 give 0x2000 to 0x3000, one page.
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    // Without a whole page inside, first can lie past end, and the length end - first would wrap
    // to a huge one.
    if (first >= end) return;
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void advise_huge_pages(void* data, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (data == nullptr || bytes > UINTPTR_MAX - start) return;
    // The same inward rounding in steps of 2 MiB keeps the advice off neighbouring memory. Even 3
    // MiB may hold no whole huge page: starting 0.5 MiB past a boundary, both ends round to the
    // same address.
    const std::uintptr_t first = (start + PAGE_BLOCK_ALIGNMENT - 1) & ~(PAGE_BLOCK_ALIGNMENT - 1);
    const std::uintptr_t end = (start + bytes) & ~(PAGE_BLOCK_ALIGNMENT - 1);
    if (first >= end) return;
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace cad::platform
