#pragma once
// Counts the allocations through the global operator new of the current thread while an
// `AllocationCounter` lives (the geometry tests replace the global allocation functions).

#include <cstddef>

namespace cad::test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const;
};

}  // namespace cad::test
