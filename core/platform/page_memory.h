#pragma once
// Large blocks of memory taken from the system directly, for arenas that hold many small records.
// On Linux a block is aligned to 2 MiB and the kernel is asked to back it with huge pages, so that
// filling it costs a few page faults instead of one per 4 KiB; on Windows it is committed memory
// aligned to the system's 64 KiB granularity.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace cad::platform {

// The size granule of a page block (and its alignment on Linux): 2 MiB, one x86-64 huge page.
inline constexpr std::size_t PAGE_BLOCK_ALIGNMENT = std::size_t{2} << 20;

// A block of at least `bytes` bytes (rounded up to PAGE_BLOCK_ALIGNMENT), aligned to at least
// 64 KiB, readable and writable, its pages made on first touch; null when the system refuses it or
// `bytes` is 0.
void* allocate_page_block(std::size_t bytes) noexcept;

// Gives back a block of `allocate_page_block(bytes)` (the same `bytes`). Null is ignored.
void free_page_block(void* block, std::size_t bytes) noexcept;

// Makes the pages of [data, data + bytes) present and writable in one request where the system
// offers one (Linux 5.14 on): one call instead of a page fault per 4 KiB when a large fresh buffer
// is first filled. Windows has no such request: there each whole page takes a write that changes
// nothing, so that the faults are taken by the caller (pieces of a large array on the pool's
// threads) rather than by the thread that fills it. Only whole pages inside the range are touched,
// and never their contents; a refusal is ignored (the pages then come with the first writes).
void prefault_pages(void* data, std::size_t bytes) noexcept;

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages when
// they are first touched, for a large array that is about to be filled from start to end: a few
// page faults instead of one per 4 KiB. Only a hint; nothing is touched, and a refusal is ignored.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

// The size from which an array about to be filled is given huge pages (`advise_large_array`).
inline constexpr std::size_t LARGE_ARRAY_BYTES = std::size_t{4} << 20;

// `advise_huge_pages` for an array of at least LARGE_ARRAY_BYTES that is about to be filled (or
// made present with `prefault_pages`); nothing for a smaller one. On a virtual machine the first
// write to each fresh 4 KiB page can cost microseconds even after `prefault_pages`, so a large
// array filled on one thread would spend most of its time there.
inline void advise_large_array(void* data, std::size_t bytes) noexcept {
    if (bytes >= LARGE_ARRAY_BYTES) advise_huge_pages(data, bytes);
}

// `advise_large_array` and `prefault_pages` for an array of at least LARGE_ARRAY_BYTES that is about to
// be filled; nothing for a smaller one. A smaller array is mostly cut out of memory the heap has
// handed out and taken back before (in a program that opens drawing after drawing on each thread),
// whose pages are present already: asking for them again costs a request that takes the system's lock
// on the process's memory map, which the threads that fault, map or advise at the same time queue for.
inline void prepare_large_array(void* data, std::size_t bytes) noexcept {
    if (bytes < LARGE_ARRAY_BYTES) return;
    advise_huge_pages(data, bytes);
    prefault_pages(data, bytes);
}

// Frees what a container holds: assigning `{}` to a vector, or `clear()`, empties it but keeps its
// room; a fresh container swapped in takes the room away with it.
template <class Container>
void release_memory(Container& values) {
    Container().swap(values);
}

// Pages of at least `bytes` bytes (whole pages of the system), readable and writable, made on first
// touch; null when the system refuses them or `bytes` is 0. Unlike a page block they are neither
// aligned nor advised beyond the system's page, so that an array a little over a page block's size
// does not take a whole huge page more.
void* allocate_pages(std::size_t bytes) noexcept;

// Gives back the pages of `allocate_pages(bytes)` (the same `bytes`) to the system. Null is ignored.
void free_pages(void* pages, std::size_t bytes) noexcept;

// The size from which `ScratchAllocator` takes pages of their own.
inline constexpr std::size_t SCRATCH_PAGES_BYTES = std::size_t{256} << 10;

// An allocator for the large arrays that one step of a build fills and a later step frees: storage of
// at least SCRATCH_PAGES_BYTES comes from the system and goes back to it when it is freed. The heap
// would keep such storage for later use once freed (how much depends on its own thresholds, which
// the sizes freed before move), and the memory of one step would stand beside the next one's.
// Smaller storage comes from the heap.
template <class T>
struct ScratchAllocator {
    using value_type = T;

    ScratchAllocator() noexcept = default;
    template <class U>
    ScratchAllocator(const ScratchAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < SCRATCH_PAGES_BYTES) return std::allocator<T>().allocate(count);
        void* pages = allocate_pages(bytes);
        if (pages == nullptr) throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* values, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < SCRATCH_PAGES_BYTES) {
            std::allocator<T>().deallocate(values, count);
        } else {
            free_pages(values, bytes);
        }
    }

    friend bool operator==(const ScratchAllocator&, const ScratchAllocator&) noexcept { return true; }
};

// A vector whose large storage comes from the system and goes back to it when freed.
template <class T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

// A range of `bytes` bytes of address space, reserved and not yet usable; null when refused.
void* reserve_page_range(std::size_t bytes) noexcept;

// Makes [data, data + bytes) of a range of `reserve_page_range` readable and writable, its pages
// made on first touch (both ends on page boundaries); false when the system refuses.
bool commit_page_range(void* data, std::size_t bytes) noexcept;

// Asks for the cache line holding `address` before it is read, for a loop that would otherwise
// wait on each of a run of scattered heap blocks in turn. Only a hint: it never faults, whatever
// the address.
inline void prefetch_line(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 0, 3);
#else
    (void)address;
#endif
}

// `bytes` rounded up to PAGE_BLOCK_ALIGNMENT; 0 when that would overflow.
constexpr std::size_t page_block_size(std::size_t bytes) noexcept {
    const std::size_t mask = PAGE_BLOCK_ALIGNMENT - 1;
    return bytes > static_cast<std::size_t>(-1) - mask ? 0 : (bytes + mask) & ~mask;
}

}  // namespace cad::platform
