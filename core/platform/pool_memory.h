#pragma once
// Large arrays made ready on the work pool before one thread fills them: the first write to a fresh
// page costs a page fault (and, on a virtual machine, far more), so the pages are made present in
// pieces on the pool's threads rather than one at a time on the thread that fills the array.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/platform/page_memory.h"
#include "core/platform/work_pool.h"

namespace cad::platform {

// Reads one byte of each 4 KiB page that [data, data + bytes) reaches. On a virtual machine a page
// that the system has made present can still cost a fault in the hypervisor at its first access,
// several microseconds a page: a read takes it, and later writes to the page run free.
inline void read_each_page(const void* data, std::size_t bytes) noexcept {
    constexpr std::uintptr_t PAGE = 4096;
    const auto* const start = static_cast<const volatile unsigned char*>(data);
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    for (std::size_t offset = 0; offset < bytes; offset = ((first + offset) / PAGE + 1) * PAGE - first)
        (void)start[offset];
}

// The pages of [data, data + bytes) made present in pieces on the pool (in huge pages when the
// range is large) and each read once there, so that the thread that fills them takes no fault.
inline void make_present_on_pool(void* data, std::size_t bytes, WorkPool& pool) {
    constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;
    char* const start = static_cast<char*>(data);
    advise_large_array(start, bytes);
    pool.parallel_for((bytes + PIECE_BYTES - 1) / PIECE_BYTES, [&](std::size_t k) {
        const std::size_t piece = std::min(PIECE_BYTES, bytes - k * PIECE_BYTES);
        prefault_pages(start + k * PIECE_BYTES, piece);
        read_each_page(start + k * PIECE_BYTES, piece);
    });
}

// Room for `count` elements in all, reserved at once, with the pages the elements past the current
// size will fill made present in pieces on the pool. When the room has to move, the whole new block
// is made present first, so that the elements moved into it take no fault on the calling thread.
template <class Values>
void reserve_on_pool(Values& values, std::size_t count, WorkPool& pool) {
    using T = typename Values::value_type;
    if (count <= values.size()) return;
    if (count > values.capacity() && !values.empty()) {
        Values moved;
        moved.reserve(count);
        make_present_on_pool(moved.data(), count * sizeof(T), pool);
        moved.insert(moved.end(), std::make_move_iterator(values.begin()),
                     std::make_move_iterator(values.end()));
        values = std::move(moved);
        return;
    }
    values.reserve(count);
    make_present_on_pool(values.data() + values.size(), (count - values.size()) * sizeof(T), pool);
}

}  // namespace cad::platform
