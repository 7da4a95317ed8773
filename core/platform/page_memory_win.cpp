#include <windows.h>

#include "core/platform/page_memory.h"

namespace cad::platform {

void* allocate_page_block(std::size_t bytes) noexcept {
    const std::size_t size = page_block_size(bytes);
    if (size == 0) return nullptr;
    // Committed pages are made on first touch; VirtualAlloc aligns to its 64 KiB granularity.
    return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_page_block(void* block, std::size_t) noexcept {
    if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}

void prefault_pages(void*, std::size_t) noexcept {
    // Committed pages come with their first writes; Windows has no request to make them earlier.
}

void advise_huge_pages(void*, std::size_t) noexcept {
    // Large pages need a privilege that a viewer does not hold; committed pages stay small.
}

}  // namespace cad::platform
