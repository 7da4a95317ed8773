// The program's operator new and delete on Windows: requests of up to SMALL_BLOCK_LIMIT bytes from
// the small-block heap, larger ones (and any it cannot serve) as large blocks, kept for reuse when
// given back; all of them from the C runtime's heap alone when that is chosen. The array, no-throw
// and sized forms of the C++ library call these two.

#include <cstdlib>
#include <new>

#include "core/platform/runtime_choice.h"
#include "core/platform/small_block_heap.h"

void* operator new(std::size_t bytes) {
    const bool own_heap = !cad::platform::c_runtime_only();
    if (own_heap && bytes - 1 < cad::platform::SMALL_BLOCK_LIMIT) {
        if (void* block = cad::platform::small_block_allocate(bytes)) return block;
    }
    for (;;) {
        void* block =
            own_heap ? cad::platform::large_block_allocate(bytes) : std::malloc(bytes == 0 ? 1 : bytes);
        if (block != nullptr) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

// The blocks this operator delete hands to std::free came from std::malloc in the operator new
// above, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    if (cad::platform::c_runtime_only()) {
        std::free(block);
    } else if (cad::platform::small_block_owns(block)) {
        cad::platform::small_block_free(block);
    } else {
        cad::platform::large_block_free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept {
    ::operator delete(block);
}
#pragma GCC diagnostic pop
