#pragma once
// Large arrays made ready on the work pool before one thread fills them: the first write to a fresh
// page costs a page fault (and, on a virtual machine, far more), so the pages are made present in
// pieces on the pool's threads rather than one at a time on the thread that fills the array.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/platform/page_memory.h"
#include "core/platform/work_pool.h"

namespace cad::platform {

// Room for `count` elements in all, reserved at once, with the pages the elements past the current
// size will fill made present in pieces on the pool (in huge pages when the room is large).
template <class T>
void reserve_on_pool(std::vector<T>& values, std::size_t count, WorkPool& pool) {
    values.reserve(count);
    if (count <= values.size()) return;
    constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;
    char* const start = reinterpret_cast<char*>(values.data() + values.size());
    const std::size_t bytes = (count - values.size()) * sizeof(T);
    advise_large_array(start, bytes);
    pool.parallel_for((bytes + PIECE_BYTES - 1) / PIECE_BYTES, [&](std::size_t k) {
        prefault_pages(start + k * PIECE_BYTES, std::min(PIECE_BYTES, bytes - k * PIECE_BYTES));
    });
}

}  // namespace cad::platform
