#pragma once
// Many short lists kept in two arrays.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

namespace cad {

// Many short lists in one: list i's values follow list i-1's. A drawing has a hundred thousand
// results and items, most with one or two values or none, so they cost no array each.
template <class T>
class FlatLists {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The values of list `list`, in the order they were added.
    std::span<const T> operator[](std::size_t list) const {
        const std::size_t begin = list == 0 ? 0 : ends_[list - 1];
        return std::span<const T>(values_).subspan(begin, ends_[list] - begin);
    }
    // Adds the next list with `values`.
    void push_back(std::span<const T> values) {
        if (values.size() > std::numeric_limits<std::uint32_t>::max() - values_.size())
            throw std::length_error("too many values in one set of lists");
        // Most lists hold one value or two.
        for (const T& value : values)
            values_.push_back(value);
        ends_.push_back(static_cast<std::uint32_t>(values_.size()));
    }
    // Room for `lists` lists of `values` values in all.
    void reserve(std::size_t lists, std::size_t values = 0) {
        ends_.reserve(lists);
        values_.reserve(values);
    }
    // Keeps the first `lists` lists, or adds empty lists up to `lists`.
    void resize(std::size_t lists) {
        if (lists < ends_.size()) {
            ends_.resize(lists);
            values_.resize(ends_.empty() ? 0 : ends_.back());
        } else {
            ends_.resize(lists, static_cast<std::uint32_t>(values_.size()));
        }
    }
    void clear() {
        values_.clear();
        ends_.clear();
    }
    void shrink_to_fit() {
        values_.shrink_to_fit();
        ends_.shrink_to_fit();
    }

    friend bool operator==(const FlatLists&, const FlatLists&) = default;

private:
    std::vector<T> values_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace cad
