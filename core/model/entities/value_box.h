#pragma once
// Three holders with value semantics for entity records: `Box`, an owning pointer that copies its
// value deeply (for records that nest themselves); `ValueBox`, a value kept on the heap that always
// reads as a value (for the bulk of large records, so that the record itself stays small); and
// `SharedValue`, an immutable value shared between copies (for large payloads such as ACIS data or
// proxy graphics, which a change replaces as a whole, so that copies stay observably deep while
// copying stays cheap).

#include <memory>
#include <type_traits>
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
    T& emplace() { return emplace(T{}); }

    friend bool operator==(const Box& a, const Box& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return *a.value_ == *b.value_;
    }

private:
    std::unique_ptr<T> value_;
};

// A value kept on the heap and copied with its holder. It always has a value: while nothing is
// stored (default-constructed, or moved from) it reads as a default-constructed `T`, and the first
// access through a non-const accessor stores that default value for the caller to change. Reading
// through a const holder never allocates. Two holders compare equal when their values do, so an
// empty holder equals one that stores `T{}`. `T` may be incomplete where the holder is declared.
template <class T>
class ValueBox {
public:
    ValueBox() = default;
    // Implicit, so that a plain value (or one that converts to `T`) can be given wherever the record
    // takes one, as for a member of type `T`.
    ValueBox(T value) : value_(std::make_unique<T>(std::move(value))) {}
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, ValueBox> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_convertible_v<U&&, T>) ValueBox(U&& value)
        : value_(std::make_unique<T>(std::forward<U>(value))) {}
    ValueBox(const ValueBox& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    ValueBox(ValueBox&&) noexcept = default;
    ValueBox& operator=(const ValueBox& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    ValueBox& operator=(ValueBox&&) noexcept = default;
    ValueBox& operator=(T value) {
        value_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, ValueBox> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_convertible_v<U&&, T>) ValueBox&
    operator=(U&& value) {
        value_ = std::make_unique<T>(std::forward<U>(value));
        return *this;
    }
    ~ValueBox() = default;

    // True when a value is stored on the heap (it reads the same either way).
    bool stored() const { return value_ != nullptr; }

    const T& value() const { return value_ ? *value_ : empty(); }
    // The value, stored first when nothing is stored yet.
    T& edit() {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return edit(); }
    T* operator->() { return &edit(); }

    friend bool operator==(const ValueBox& a, const ValueBox& b) {
        return a.value_ == b.value_ || a.value() == b.value();
    }

private:
    static const T& empty() {
        static const T instance{};
        return instance;
    }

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
