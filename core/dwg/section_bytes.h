#pragma once
// The owned bytes of an extracted section. Sizing the buffer leaves the new bytes as they are
// instead of zeroing them: the extraction writes every byte itself (a page's decoded bytes, zeros
// for what no page covers), so a section of megabytes is written once, not twice.

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace cad {

// std::allocator whose element construction without arguments is default-initialisation: for
// bytes, no write at all. Construction with arguments is unchanged.
template <class T>
struct DwgUninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DwgUninitializedAllocator<U>;
    };
    DwgUninitializedAllocator() noexcept = default;
    template <class U>
    DwgUninitializedAllocator(const DwgUninitializedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        std::construct_at(at, std::forward<Args>(args)...);
    }
};

// `resize` on it leaves the added bytes unwritten: whoever grows it writes them.
using DwgSectionBytes = std::vector<std::uint8_t, DwgUninitializedAllocator<std::uint8_t>>;

}  // namespace cad
