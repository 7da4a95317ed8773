#pragma once
// An allocator for arrays that are lengthened first and written after: `resize` leaves the added
// elements as the memory holds them instead of zeroing them, so that an array of megabytes that
// the caller fills itself is written once, not twice.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace cad::platform {

// std::allocator whose element construction without arguments is default-initialisation: for
// plain records and bytes, no write at all. Construction with arguments is unchanged.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() noexcept = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        std::construct_at(at, std::forward<Args>(args)...);
    }
};

}  // namespace cad::platform
