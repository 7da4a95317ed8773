#pragma once
// Two holders with value semantics for entity records: `Box`, an owning pointer that copies its
// value deeply (for records that nest themselves), and `SharedValue`, an immutable value shared
// between copies (for large payloads such as ACIS data or proxy graphics, which a change replaces
// as a whole, so that copies stay observably deep while copying stays cheap).

#include <memory>
#include <utility>

namespace cad {

// An optional value on the heap that is copied with its holder. An empty box holds nothing.
// `T` may be incomplete where the box is declared; it must be complete where the box is copied,
// compared or destroyed.
template <class T>
class Box {
public:
    Box() = default;
    explicit Box(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T* get() { return value_.get(); }
    const T* get() const { return value_.get(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }
    void reset() { value_.reset(); }
    T& emplace(T value) {
        value_ = std::make_unique<T>(std::move(value));
        return *value_;
    }

    friend bool operator==(const Box& a, const Box& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return *a.value_ == *b.value_;
    }

private:
    std::unique_ptr<T> value_;
};

// An immutable value shared between copies. An empty holder reads as a default-constructed `T`
// through `value()` and reports `has_value()` false (for optional payloads: absent). Changing the
// value means replacing it with `assign`, which never touches other holders.
template <class T>
class SharedValue {
public:
    SharedValue() = default;
    explicit SharedValue(T value) : value_(std::make_shared<const T>(std::move(value))) {}

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // The value, or an empty `T` when nothing is held.
    const T& value() const { return value_ ? *value_ : empty(); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    void assign(T value) { value_ = std::make_shared<const T>(std::move(value)); }
    void reset() { value_.reset(); }
    // True when both holders share one buffer (or both are empty).
    bool shares_with(const SharedValue& other) const { return value_ == other.value_; }

    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        if (a.has_value() != b.has_value()) return false;
        return a.value_ == b.value_ || *a.value_ == *b.value_;
    }

private:
    static const T& empty() {
        static const T instance{};
        return instance;
    }

    std::shared_ptr<const T> value_;
};

}  // namespace cad
