#pragma once
// The error value of every reader operation that can fail, and `Result<T>`: a value or a
// `ReadError`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/model/handle.h"

namespace cad {

// The variants of `ReadError`; the value is the variant's tag.
enum class ReadErrorKind : std::uint8_t {
    Io = 0,
    UnsupportedVersion = 1,
    Compression = 2,
    Parse = 3,
    InvalidDxfCode = 4,
    InvalidHandle = 5,
    ObjectNotFound = 6,
    InvalidEntityType = 7,
    CrcMismatch = 8,
    InvalidFileHeader = 9,
    InvalidFileFormat = 10,
    InvalidSentinel = 11,
    Decompression = 12,
    Decryption = 13,
    Encoding = 14,
    NotImplemented = 15,
    Other = 16,
};

inline constexpr int READ_ERROR_KIND_COUNT = static_cast<int>(ReadErrorKind::Other) + 1;

// How far a failure reaches. An error ends the read it happens in unless it is a record fault: a
// structural fault in the data of the one record being read (a broken sequence, a bad count), which
// the record's caller contains by dropping that record and reading on. The reach is part of the
// error's type, never guessed from its text; it does not change the display text.
enum class ReadErrorReach : std::uint8_t { Read = 0, Record = 1 };

// A failure that ends a read. Which payload fields mean something depends on `kind`:
// - `Io`: `os_code` (errno or GetLastError value, 0 when unknown) and `text`, the system's own
//   text of the error;
// - `InvalidDxfCode`: `dxf_code`;
// - `InvalidHandle`, `ObjectNotFound`: `handle`;
// - `CrcMismatch`: `expected` and `actual`;
// - every other kind: `text`.
// Build one with the named constructors; the unused fields stay 0 or empty, so that two errors
// of the same variant and payload compare equal.
struct ReadError {
    ReadErrorKind kind = ReadErrorKind::Other;
    ReadErrorReach reach = ReadErrorReach::Read;
    std::string text;
    std::int32_t os_code = 0;
    std::int32_t dxf_code = 0;
    Handle handle = 0;
    std::uint32_t expected = 0;
    std::uint32_t actual = 0;

    static ReadError io(std::int32_t os_code, std::string system_text);
    static ReadError unsupported_version(std::string text) {
        return with_text(ReadErrorKind::UnsupportedVersion, std::move(text));
    }
    static ReadError compression(std::string text) {
        return with_text(ReadErrorKind::Compression, std::move(text));
    }
    static ReadError parse(std::string text) { return with_text(ReadErrorKind::Parse, std::move(text)); }
    // A parse error that drops only the record being read (see `ReadErrorReach`).
    static ReadError record_fault(std::string text) {
        ReadError error = parse(std::move(text));
        error.reach = ReadErrorReach::Record;
        return error;
    }
    bool is_record_fault() const { return reach == ReadErrorReach::Record; }
    static ReadError invalid_dxf_code(std::int32_t code);
    static ReadError invalid_handle(Handle handle);
    static ReadError object_not_found(Handle handle);
    static ReadError invalid_entity_type(std::string text) {
        return with_text(ReadErrorKind::InvalidEntityType, std::move(text));
    }
    static ReadError crc_mismatch(std::uint32_t expected, std::uint32_t actual);
    static ReadError invalid_file_header(std::string text) {
        return with_text(ReadErrorKind::InvalidFileHeader, std::move(text));
    }
    static ReadError invalid_file_format(std::string text) {
        return with_text(ReadErrorKind::InvalidFileFormat, std::move(text));
    }
    static ReadError invalid_sentinel(std::string text) {
        return with_text(ReadErrorKind::InvalidSentinel, std::move(text));
    }
    static ReadError decompression(std::string text) {
        return with_text(ReadErrorKind::Decompression, std::move(text));
    }
    static ReadError decryption(std::string text) {
        return with_text(ReadErrorKind::Decryption, std::move(text));
    }
    static ReadError encoding(std::string text) {
        return with_text(ReadErrorKind::Encoding, std::move(text));
    }
    static ReadError not_implemented(std::string text) {
        return with_text(ReadErrorKind::NotImplemented, std::move(text));
    }
    static ReadError other(std::string text) { return with_text(ReadErrorKind::Other, std::move(text)); }

    friend bool operator==(const ReadError&, const ReadError&) = default;

private:
    static ReadError with_text(ReadErrorKind kind, std::string text) {
        ReadError error;
        error.kind = kind;
        error.text = std::move(text);
        return error;
    }
};

// Appends the display text of `error` to `out`, for example "Parse error: ..." or
// "CRC checksum mismatch: expected 0x1F, got 0x2A".
void display_read_error(const ReadError& error, std::string& out);

// The display text of `error`.
std::string display_read_error(const ReadError& error);

// Appends "0x" and the upper-case hexadecimal digits of `value` without leading zeros ("0x0",
// "0xFF"): the form of handles and checksums in messages.
void append_hex(std::string& out, std::uint64_t value);

// Either a value of type T or the `ReadError` that prevented it.
template <class T>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, ReadError>, "Result of a ReadError");

public:
    Result(const T& value) : state_(std::in_place_index<0>, value) {}
    Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, ReadError> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result> && std::is_constructible_v<T, U&&>)
        Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(ReadError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    // The value; throws std::bad_variant_access when this holds an error.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The error; throws std::bad_variant_access when this holds a value.
    ReadError& error() & { return std::get<1>(state_); }
    const ReadError& error() const& { return std::get<1>(state_); }
    ReadError&& error() && { return std::get<1>(std::move(state_)); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, ReadError> state_;
};

// Success or the `ReadError` of a failure.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(ReadError error) : error_(std::move(error)) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    // The error; throws std::bad_optional_access on success.
    ReadError& error() & { return error_.value(); }
    const ReadError& error() const& { return error_.value(); }
    ReadError&& error() && { return std::move(error_).value(); }

private:
    std::optional<ReadError> error_;
};

}  // namespace cad
