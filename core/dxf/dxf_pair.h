#pragma once
// DXF group-code/value pairs: the pair record every DXF reader receives, the value type of each
// group code, the number of a value, handles written as hexadecimal text, the value kinds of
// XRECORD objects and the two decodings of hexadecimal byte text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/handle.h"
#include "core/model/objects/xrecord.h"

namespace cad {

// The number of a pair's value: nothing, an integer, a double or a boolean.
struct DxfNumber {
    enum class Tag : std::uint8_t { None = 0, Integer = 1, Double = 2, Bool = 3 };

    Tag tag = Tag::None;
    std::int64_t integer = 0;
    double real = 0.0;
    bool flag = false;

    static constexpr DxfNumber none() { return {}; }
    static constexpr DxfNumber from_integer(std::int64_t v) { return {Tag::Integer, v, 0.0, false}; }
    static constexpr DxfNumber from_double(double v) { return {Tag::Double, 0, v, false}; }
    static constexpr DxfNumber from_bool(bool v) { return {Tag::Bool, 0, 0.0, v}; }

    bool is_none() const { return tag == Tag::None; }
    std::optional<std::int64_t> as_integer() const {
        return tag == Tag::Integer ? std::optional<std::int64_t>(integer) : std::nullopt;
    }
    std::optional<double> as_double() const {
        return tag == Tag::Double ? std::optional<double>(real) : std::nullopt;
    }
    std::optional<bool> as_bool() const {
        return tag == Tag::Bool ? std::optional<bool>(flag) : std::nullopt;
    }
    // The integer when it lies within [lo, hi].
    std::optional<std::int64_t> integer_in(std::int64_t lo, std::int64_t hi) const {
        if (tag != Tag::Integer || integer < lo || integer > hi) return std::nullopt;
        return integer;
    }
    std::optional<std::int16_t> as_i16() const {
        const auto v = integer_in(-32768, 32767);
        return v ? std::optional<std::int16_t>(static_cast<std::int16_t>(*v)) : std::nullopt;
    }
    std::optional<std::int32_t> as_i32() const {
        const auto v = integer_in(INT32_MIN, INT32_MAX);
        return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
    }

    friend bool operator==(const DxfNumber& a, const DxfNumber& b) {
        if (a.tag != b.tag) return false;
        switch (a.tag) {
            case Tag::None:
                return true;
            case Tag::Integer:
                return a.integer == b.integer;
            case Tag::Double:
                return a.real == b.real || (a.real != a.real && b.real != b.real);
            case Tag::Bool:
                return a.flag == b.flag;
        }
        return false;
    }
};

enum class DxfValueType : std::uint8_t {
    Unknown = 0,
    String = 1,
    Bool = 2,
    Int8 = 3,
    Int16 = 4,
    Int32 = 5,
    Int64 = 6,
    Double = 7,
    Binary = 9,
    Handle = 10,
};

// The bytes a value of `type` takes in a binary DXF file when its size is fixed (Bool 1, Int8 and
// Int16 2, Int32 4, Int64 and Double 8); 0 for strings and length-prefixed binary chunks.
constexpr std::size_t dxf_binary_value_width(DxfValueType type) {
    switch (type) {
        case DxfValueType::Bool:
            return 1;
        case DxfValueType::Int8:
        case DxfValueType::Int16:
            return 2;
        case DxfValueType::Int32:
            return 4;
        case DxfValueType::Int64:
        case DxfValueType::Double:
            return 8;
        default:
            return 0;
    }
}

// The `known_code` of a group code that is not among the recognised ones.
inline constexpr std::int32_t DXF_UNKNOWN_CODE = -9999;

// One group code with its value.
struct DxfPair {
    std::string text;  // the value as the pair reader delivered it; never trimmed
    DxfNumber number;  // parsed by the value type of `code`
    std::int32_t known_code = DXF_UNKNOWN_CODE;
    std::int32_t code = 0;

    friend bool operator==(const DxfPair&, const DxfPair&) = default;
};

DxfValueType dxf_classify_group_code(std::int32_t code);
// `code` for a recognised group code, DXF_UNKNOWN_CODE otherwise.
std::int32_t group_code_kind(std::int32_t code);
XRecordValueKind dxf_classify_xrecord_value(std::int32_t code);

// Both answers for one group code: its value type and its `group_code_kind`.
struct DxfCodeFacts {
    DxfValueType type = DxfValueType::Unknown;
    std::int32_t known_code = DXF_UNKNOWN_CODE;
};
// The codes from DXF_CODE_TABLE_LOW to DXF_CODE_TABLE_HIGH (nearly every code a file holds) are
// looked up in a table; the others are tested range by range.
inline constexpr std::int32_t DXF_CODE_TABLE_LOW = -6;
inline constexpr std::int32_t DXF_CODE_TABLE_HIGH = 1071;
struct DxfCodeTableEntry {
    DxfValueType type = DxfValueType::Unknown;
    bool known = false;
};
extern const std::array<DxfCodeTableEntry, DXF_CODE_TABLE_HIGH - DXF_CODE_TABLE_LOW + 1> DXF_CODE_TABLE;
DxfCodeFacts dxf_code_facts_outside_table(std::int32_t code);
[[gnu::always_inline]] inline DxfCodeFacts dxf_code_facts(std::int32_t code) {
    if (code < DXF_CODE_TABLE_LOW || code > DXF_CODE_TABLE_HIGH) return dxf_code_facts_outside_table(code);
    const DxfCodeTableEntry entry = DXF_CODE_TABLE[static_cast<std::size_t>(code - DXF_CODE_TABLE_LOW)];
    return {entry.type, entry.known ? code : DXF_UNKNOWN_CODE};
}

// The usual DXF integer, "     7": ASCII white space, an optional sign, at most 18 digits (so no
// overflow is possible), ASCII white space. None for any other text, which `dxf_parse_decimal_i64`
// reads by the general rules.
inline std::optional<std::int64_t> dxf_parse_usual_decimal_i64(std::string_view text) {
    const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && white(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    const char* const digits = p;
    const char* const stop = end - p > 18 ? p + 18 : end;
    std::int64_t value = 0;
    for (; p != stop; ++p) {
        const unsigned d = static_cast<unsigned char>(*p - '0');
        if (d > 9) break;
        value = value * 10 + d;
    }
    if (p == digits || (p == stop && p != end && static_cast<unsigned char>(*p - '0') <= 9))
        return std::nullopt;
    while (p != end && white(*p))
        ++p;
    if (p != end) return std::nullopt;
    return negative ? -value : value;
}

// Exact powers of ten up to the largest one a double holds exactly.
inline constexpr double DXF_EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The shortest DXF real, "-12.375": an optional sign, at most 15 digits in all with an optional
// point among or after them, nothing else. Its digits form an integer below 10^15 < 2^53, so the
// number is that integer divided by an exactly held power of ten, and one IEEE division rounds it
// correctly, as the general parser would. None for any other text, which `dxf_parse_decimal_f64`
// reads by the general rules.
inline std::optional<double> dxf_parse_short_decimal_f64(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // Neither loop can pass 15 digits in all: the stop of each leaves room for no more.
    const char* const first = p;
    const char* stop = end - p > 15 ? p + 15 : end;
    std::uint64_t mantissa = 0;
    for (; p != stop; ++p) {
        const unsigned d = static_cast<unsigned char>(*p - '0');
        if (d > 9) break;
        mantissa = mantissa * 10 + d;
    }
    std::size_t digits = static_cast<std::size_t>(p - first);
    std::size_t fraction_digits = 0;
    if (p != end && *p == '.') {
        ++p;
        const char* const fraction = p;
        const std::size_t room = 15 - digits;
        stop = static_cast<std::size_t>(end - p) > room ? p + room : end;
        for (; p != stop; ++p) {
            const unsigned d = static_cast<unsigned char>(*p - '0');
            if (d > 9) break;
            mantissa = mantissa * 10 + d;
        }
        fraction_digits = static_cast<std::size_t>(p - fraction);
        digits += fraction_digits;
    }
    if (p != end || digits == 0) return std::nullopt;
    const double value = static_cast<double>(mantissa) / DXF_EXACT_POWERS_OF_TEN[fraction_digits];
    return negative ? -value : value;
}

// The number of a value `text` of value type `type`, as `dxf_parse_number` parses it.
DxfNumber dxf_parse_number_of_type(DxfValueType type, std::string_view text);
// The same answer with the usual forms of integers and reals read inline.
inline DxfNumber dxf_parse_number_of_type_inline(DxfValueType type, std::string_view text) {
    switch (type) {
        case DxfValueType::Int8:
        case DxfValueType::Int16:
        case DxfValueType::Int32:
        case DxfValueType::Int64:
            if (const auto v = dxf_parse_usual_decimal_i64(text)) return DxfNumber::from_integer(*v);
            break;
        case DxfValueType::Double:
            if (const auto v = dxf_parse_short_decimal_f64(text)) return DxfNumber::from_double(*v);
            break;
        case DxfValueType::String:
        case DxfValueType::Handle:
        case DxfValueType::Unknown:
            return DxfNumber::none();
        default:
            break;
    }
    return dxf_parse_number_of_type(type, text);
}

// A pair whose number is parsed from `text` by the value type of `code`.
DxfPair dxf_parse_pair_value(std::int32_t code, std::string text);
// The number of a value `text` of group code `code`, as `dxf_parse_pair_value` parses it.
DxfNumber dxf_parse_number(std::int32_t code, std::string_view text);
// A pair with a number the caller already has.
DxfPair dxf_make_pair(std::int32_t code, std::string text, DxfNumber number);

// Text parsers shared by the DXF readers. The two number parsers read the text trimmed of white
// space (Unicode White_Space) at both ends, wherever the text comes from: ASCII files right-align
// integers ("     3"), and a padded value must read as its binary twin does. The hexadecimal
// parser does not trim.
// An optional "+" or "-" and one or more decimal digits within the signed 64-bit range.
std::optional<std::int64_t> dxf_parse_decimal_i64(std::string_view text);
// The decimal number grammar of reals: sign, digits with an optional point, optional exponent,
// or the words inf, infinity and nan in any letter case.
std::optional<double> dxf_parse_decimal_f64(std::string_view text);
// An optional "+" and one or more hexadecimal digits whose value fits 64 bits (leading zeros
// unlimited).
std::optional<std::uint64_t> dxf_parse_hex_u64(std::string_view text);

// Hexadecimal byte text cut into two-byte chunks from its start. The strict decoding fails at the
// first chunk that is not a number (a final single digit yields its byte); the lenient one skips
// such chunks.
std::optional<std::vector<std::uint8_t>> dxf_decode_hex_strict(std::string_view text);
std::vector<std::uint8_t> dxf_decode_hex_lenient(std::string_view text);

// The text of a double in a binary DXF file: the shortest round-trip digits laid out as plain
// decimal up to 16 integer digits, "0.000ddd" down to 1e-5, scientific otherwise; "inf", "-inf",
// "NaN" for the non-finite values.
std::string dxf_double_text(double value);
// The same text written to `out`; returns its length.
inline constexpr std::size_t DXF_DOUBLE_TEXT_CAPACITY = 32;
std::size_t dxf_double_chars(double value, std::span<char, DXF_DOUBLE_TEXT_CAPACITY> out);

// True when the bytes are well-formed UTF-8.
bool dxf_is_valid_utf8(std::string_view bytes);

}  // namespace cad
