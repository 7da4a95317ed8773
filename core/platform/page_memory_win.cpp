#include <windows.h>

#include <cstdint>

#include "core/platform/page_memory.h"
#include "core/platform/runtime_choice.h"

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

void* allocate_pages(std::size_t bytes) noexcept {
    if (bytes == 0) return nullptr;
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_pages(void* pages, std::size_t) noexcept {
    if (pages != nullptr) ::VirtualFree(pages, 0, MEM_RELEASE);
}

void* reserve_page_range(std::size_t bytes) noexcept {
    if (bytes == 0) return nullptr;
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
}

bool commit_page_range(void* data, std::size_t bytes) noexcept {
    return ::VirtualAlloc(data, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void prefault_pages(void* data, std::size_t bytes) noexcept {
    // Windows has no request that makes committed pages present ahead of their first writes, so
    // each whole page of the range takes one write that leaves its contents as they are: an atomic
    // OR of zero into its first byte (safe beside another thread's writes to the same page).
    static const std::uintptr_t page = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<std::uintptr_t>(info.dwPageSize);
    }();
    if (data == nullptr || page == 0 || (page & (page - 1)) != 0 || c_runtime_only()) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (bytes > UINTPTR_MAX - start) return;
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    for (std::uintptr_t at = first; at < end; at += page)
        __atomic_fetch_or(reinterpret_cast<unsigned char*>(at), static_cast<unsigned char>(0),
                          __ATOMIC_RELAXED);
}

void advise_huge_pages(void*, std::size_t) noexcept {
    // Large pages need a privilege that a viewer does not hold; committed pages stay small.
}

}  // namespace cad::platform
