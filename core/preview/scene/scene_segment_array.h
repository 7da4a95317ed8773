#pragma once
// The segments a scene draws into: an array of its own, or for a recording of the model-space pass on
// a work pool (scene_parallel.cpp), first a slot of the walk's own array past its end, so that a run
// drawn there and taken needs no copy of its segments. A slot that turns out too small is left:
// what was drawn in it is copied into storage of the array's own, and the array goes on there.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "core/preview/preview_snapshot.h"

namespace cad {

class SceneSegmentArray {
public:
    using value_type = SceneSegment;
    using iterator = SceneSegment*;
    using const_iterator = const SceneSegment*;

    SceneSegmentArray() = default;
    SceneSegmentArray(const SceneSegmentArray& other) { append(other.data_, other.size_); }
    SceneSegmentArray(SceneSegmentArray&& other) noexcept { take(other); }
    SceneSegmentArray& operator=(const SceneSegmentArray& other) {
        if (this != &other) {
            size_ = 0;
            append(other.data_, other.size_);
        }
        return *this;
    }
    SceneSegmentArray& operator=(SceneSegmentArray&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }

    SceneSegmentArray& operator=(const SceneSegments& records) {
        assign(records.begin(), records.end());
        return *this;
    }

    // The records as a plain array: copied, or with the storage handed over (a snapshot's
    // segments, a block's).
    operator SceneSegments() const& { return SceneSegments(begin(), end()); }
    operator SceneSegments() && {
        SceneSegments out;
        if (slot_) {
            out.resize(size_);
            if (size_ != 0) std::memcpy(out.data(), data_, size_ * sizeof(SceneSegment));
        } else {
            own_.resize(size_);
            out = std::move(own_);
        }
        SceneSegmentArray emptied;
        take(emptied);
        return out;
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    SceneSegment* data() { return data_; }
    const SceneSegment* data() const { return data_; }
    SceneSegment* begin() { return data_; }
    SceneSegment* end() { return data_ + size_; }
    const SceneSegment* begin() const { return data_; }
    const SceneSegment* end() const { return data_ + size_; }
    SceneSegment& operator[](std::size_t i) { return data_[i]; }
    const SceneSegment& operator[](std::size_t i) const { return data_[i]; }
    SceneSegment& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("SceneSegmentArray::at");
        return data_[i];
    }
    const SceneSegment& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("SceneSegmentArray::at");
        return data_[i];
    }
    SceneSegment& front() { return data_[0]; }
    const SceneSegment& front() const { return data_[0]; }
    SceneSegment& back() { return data_[size_ - 1]; }
    const SceneSegment& back() const { return data_[size_ - 1]; }

    void push_back(const SceneSegment& segment) {
        if (size_ == capacity_) {
            const SceneSegment copy = segment;
            move_to(size_ + std::max<std::size_t>(size_, 1));
            data_[size_++] = copy;
            return;
        }
        data_[size_++] = segment;
    }
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) move_to(capacity);
    }
    // Records added are left as the memory holds them (see SceneSegments).
    void resize(std::size_t size) {
        if (size > capacity_) move_to(std::max(size, 2 * size_));
        size_ = size;
    }
    void clear() { size_ = 0; }
    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        const SceneSegments records(first, last);
        size_ = 0;
        append(records.data(), records.size());
    }

    // Draws from now on into `slot`, room for `capacity` records that nothing else writes meanwhile,
    // the records so far forgotten; storage of the array's own is kept for later.
    void draw_into(SceneSegment* slot, std::size_t capacity) {
        data_ = slot;
        size_ = 0;
        capacity_ = capacity;
        slot_ = true;
    }
    bool in_slot() const { return slot_; }
    // Back to storage of the array's own, what was drawn into the slot forgotten.
    void drop_slot() {
        if (!slot_) return;
        slot_ = false;
        size_ = 0;
        data_ = own_.data();
        capacity_ = own_.size();
    }
    // Back to storage of the array's own, the records drawn into the slot copied from `records`
    // (where the slot's contents are now).
    void leave_slot(const SceneSegment* records) {
        if (!slot_) return;
        data_ = const_cast<SceneSegment*>(records);
        move_to(std::max(size_, own_.size()));
    }
    // Records past the end, up to `end`, that a move to larger storage keeps: the walk of a pass on
    // a pool places taken runs past its end before it lengthens the array over them.
    void keep_up_to(std::size_t end) { kept_ = end; }

private:
    void take(SceneSegmentArray& other) {
        own_ = std::move(other.own_);
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        kept_ = other.kept_;
        slot_ = other.slot_;
        other.own_ = SceneSegments{};
        other.data_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
        other.kept_ = 0;
        other.slot_ = false;
    }
    void append(const SceneSegment* records, std::size_t count) {
        reserve(size_ + count);
        if (count != 0) std::memcpy(data_ + size_, records, count * sizeof(SceneSegment));
        size_ += count;
    }
    // Storage of the array's own with room for `capacity` records (that of the array's own already
    // when large enough), what the array holds moved there.
    void move_to(std::size_t capacity) {
        const std::size_t keep = std::min(std::max(size_, kept_), capacity_);
        if (slot_ && own_.size() >= capacity) {
            if (keep != 0) std::memcpy(own_.data(), data_, keep * sizeof(SceneSegment));
        } else {
            SceneSegments next;
            next.reserve(capacity);
            next.resize(next.capacity());
            if (keep != 0) std::memcpy(next.data(), data_, keep * sizeof(SceneSegment));
            own_ = std::move(next);
        }
        slot_ = false;
        data_ = own_.data();
        capacity_ = own_.size();
    }

    // Storage of the array's own, its size its capacity (its records past `size_` unset).
    SceneSegments own_;
    SceneSegment* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t kept_ = 0;
    bool slot_ = false;
};

}  // namespace cad
