#pragma once
// Extended data packed into one block of bytes, as entities keep it. Whole families of a drawing's
// entities carry a few short items each (the link data of a wiring drawing's wires and terminals);
// as an `ExtendedData` those take a list of applications and a list of items per application,
// three or four heap blocks of 50 to 100 bytes, where packed they take one block of a few dozen.
// Read in place through views, which decode one item at a time, or unpacked into an
// `ExtendedData` where a reader wants the items side by side.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>

#include "core/model/extended_data.h"

namespace cad {

// `count` values packed one after another from `first`, each decoded into a `Value` when it is
// reached. Made for the packed items (`XDataItem`) and applications (`XDataApplicationView`) only:
// how each is read lies with the packing.
template <class Value>
class PackedRange {
public:
    class iterator {
    public:
        using value_type = Value;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        Value operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        // Iterators of one range are equal when as many values are left after them.
        bool operator==(const iterator& other) const { return left_ == other.left_; }

    private:
        friend class PackedRange;
        iterator(const std::uint8_t* at, std::size_t left) : at_(at), left_(left) {}

        const std::uint8_t* at_ = nullptr;
        std::size_t left_ = 0;
    };

    PackedRange() = default;
    PackedRange(const std::uint8_t* first, std::size_t count) : first_(first), count_(count) {}

    iterator begin() const { return {first_, count_}; }
    iterator end() const { return {nullptr, 0}; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    const std::uint8_t* first_ = nullptr;
    std::size_t count_ = 0;
};

// The items of one packed application.
using XDataItemRange = PackedRange<XDataItem>;
extern template class PackedRange<XDataItem>;

// One packed application: its name and its items, as views into the packed block (valid while the
// block is neither changed nor destroyed).
struct XDataApplicationView {
    std::string_view name;
    XDataItemRange items;
};

// The applications of a packed block in file order.
using XDataApplicationRange = PackedRange<XDataApplicationView>;
extern template class PackedRange<XDataApplicationView>;

// Extended data in one block: nothing at all while empty. Copies are deep. Assigning an
// `ExtendedData` packs it; `unpack` gives it back equal.
class PackedExtendedData {
public:
    PackedExtendedData() noexcept = default;
    // Implicit, so that an `ExtendedData` can be given wherever an entity takes its extended data.
    PackedExtendedData(const ExtendedData& data);
    PackedExtendedData(const PackedExtendedData& other);
    PackedExtendedData(PackedExtendedData&&) noexcept = default;
    PackedExtendedData& operator=(const PackedExtendedData& other);
    PackedExtendedData& operator=(PackedExtendedData&&) noexcept = default;
    ~PackedExtendedData() = default;

    bool empty() const { return bytes_ == nullptr; }
    ExtendedData unpack() const;
    XDataApplicationRange applications() const;
    // The packed bytes (none while empty): what the data cost.
    std::span<const std::uint8_t> bytes() const;
    // Where the packed bytes lie (null while empty), for a prefetch: reads nothing.
    const void* block() const { return bytes_.get(); }

    // Equal when the data unpacked are.
    friend bool operator==(const PackedExtendedData& a, const PackedExtendedData& b);

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};

}  // namespace cad
