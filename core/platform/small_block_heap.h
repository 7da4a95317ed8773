#pragma once
// A heap of small blocks for a program whose threads make and free many of them at once. Each size
// class takes its blocks from spans of 64 KiB cut out of one reserved address range; each thread
// keeps a list of free blocks per class and moves them to and from a shared list in batches, so
// that most requests take no lock at all. The Windows build serves the program's operator new from
// it: there the C runtime's heap takes one process-wide lock per request, and under Wine a request
// and its release cost about seven times what they cost natively on one thread, ten times with
// eight threads allocating at once.
//
// Memory given back stays with the heap for later requests of the same class (a thread's own list
// is bounded; the rest goes to the shared lists); the address range is never given back.

#include <cstddef>

namespace cad::platform {

// The largest request the heap serves; larger ones go elsewhere.
inline constexpr std::size_t SMALL_BLOCK_LIMIT = 8192;
// The alignment of every block.
inline constexpr std::size_t SMALL_BLOCK_ALIGNMENT = 16;

// A block of at least `bytes` bytes (1 to SMALL_BLOCK_LIMIT), aligned to SMALL_BLOCK_ALIGNMENT; null
// when `bytes` is out of that range or the heap's address range is spent.
void* small_block_allocate(std::size_t bytes) noexcept;

// Whether `block` lies in the heap's address range (so came from small_block_allocate).
bool small_block_owns(const void* block) noexcept;

// The usable bytes of a block of small_block_allocate: the size of its class.
std::size_t small_block_size(const void* block) noexcept;

// Gives back a block of small_block_allocate, from any thread.
void small_block_free(void* block) noexcept;

// The size of the class that serves `bytes` (1 to SMALL_BLOCK_LIMIT); 0 outside that range.
std::size_t small_block_class_size(std::size_t bytes) noexcept;

// Larger blocks come from the C runtime's heap with a header of 16 bytes that holds their class,
// eight classes per doubling of the size. A block given back is kept (up to LARGE_BLOCK_KEPT_BYTES
// in all, each at most LARGE_BLOCK_KEPT_LIMIT) for the next request of its class or of one of the
// two classes above: the C runtime's heap hands the pages of a freed block of some hundred KiB and
// more back to the system (under Wine), and each new block is then made again page by page, which
// costs far more than the work done in it when a pass makes and frees such blocks again and again.
inline constexpr std::size_t LARGE_BLOCK_KEPT_BYTES = std::size_t{64} << 20;
inline constexpr std::size_t LARGE_BLOCK_KEPT_LIMIT = std::size_t{16} << 20;

// The class size of a large request of `bytes` bytes (any size; at least `bytes`); 0 when it would
// overflow.
std::size_t large_block_class_size(std::size_t bytes) noexcept;

// A block of at least `bytes` bytes aligned to 16, a kept one when there is one of its class; null
// when the C runtime's heap has no more memory.
void* large_block_allocate(std::size_t bytes) noexcept;

// Gives back a block of large_block_allocate, from any thread: kept or freed.
void large_block_free(void* block) noexcept;

// The bytes of given-back blocks kept now.
std::size_t large_block_kept_bytes() noexcept;

}  // namespace cad::platform
