#include "core/dxf/dxf_pair.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/model/objects/xrecord_kinds.h"
#include "core/model/sort_entities_table.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

constexpr bool in(std::int32_t code, std::int32_t lo, std::int32_t hi) {
    return code >= lo && code <= hi;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool eq_word(std::string_view text, std::string_view word) {
    return platform::eq_ignore_ascii_case(text, word);
}

// One chunk of hexadecimal byte text: one or two digits, or "+" and one digit.
std::optional<std::uint8_t> hex_chunk(std::string_view chunk) {
    if (chunk.size() == 2 && chunk[0] == '+') chunk.remove_prefix(1);
    int value = 0;
    for (const char c : chunk) {
        const auto d = platform::ascii_hex_digit(c);
        if (!d) return std::nullopt;
        value = value * 16 + *d;
    }
    if (chunk.empty()) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

namespace {

constexpr DxfValueType classify_group_code(std::int32_t c) {
    if (in(c, 0, 9) || in(c, 100, 109) || in(c, 300, 309) || in(c, 410, 419) || in(c, 430, 439) ||
        in(c, 470, 479) || in(c, 999, 1003) || in(c, 1006, 1009))
        return DxfValueType::String;
    if (in(c, 10, 59) || in(c, 110, 149) || in(c, 210, 239) || in(c, 460, 469) || in(c, 1010, 1059))
        return DxfValueType::Double;
    if (in(c, 60, 79) || in(c, 170, 179) || in(c, 270, 279) || in(c, 370, 389) || in(c, 400, 409) ||
        in(c, 1060, 1070))
        return DxfValueType::Int16;
    if (in(c, 90, 99) || in(c, 420, 429) || in(c, 440, 459) || c == 1071) return DxfValueType::Int32;
    if (in(c, 160, 169)) return DxfValueType::Int64;
    if (in(c, 280, 289)) return DxfValueType::Int8;
    if (in(c, 290, 299)) return DxfValueType::Bool;
    if (in(c, 310, 319) || c == 1004) return DxfValueType::Binary;
    if (in(c, 320, 369) || in(c, 390, 399) || in(c, 480, 481) || c == 1005) return DxfValueType::Handle;
    return DxfValueType::Unknown;
}

constexpr bool known_group_code(std::int32_t c) {
    const bool known = in(c, -6, 3) || in(c, 7, 18) || in(c, 20, 28) || in(c, 30, 58) || in(c, 60, 62) ||
                       in(c, 66, 79) || in(c, 90, 101) || in(c, 110, 112) || in(c, 120, 122) ||
                       in(c, 130, 132) || in(c, 140, 149) || in(c, 160, 179) || c == 210 || c == 220 ||
                       c == 230 || in(c, 270, 370) || c == 380 || c == 390 || in(c, 400, 410) || c == 420 ||
                       c == 430 || c == 440 || in(c, 450, 481) || in(c, 999, 1005) || in(c, 1010, 1013) ||
                       in(c, 1020, 1023) || in(c, 1030, 1033) || in(c, 1040, 1042) || c == 1070 || c == 1071;
    return known;
}

}  // namespace

constexpr std::array<DxfCodeTableEntry, DXF_CODE_TABLE_HIGH - DXF_CODE_TABLE_LOW + 1> DXF_CODE_TABLE = [] {
    std::array<DxfCodeTableEntry, DXF_CODE_TABLE_HIGH - DXF_CODE_TABLE_LOW + 1> table{};
    for (std::int32_t c = DXF_CODE_TABLE_LOW; c <= DXF_CODE_TABLE_HIGH; ++c)
        table[static_cast<std::size_t>(c - DXF_CODE_TABLE_LOW)] = {classify_group_code(c),
                                                                   known_group_code(c)};
    return table;
}();

DxfValueType dxf_classify_group_code(std::int32_t c) {
    if (c < DXF_CODE_TABLE_LOW || c > DXF_CODE_TABLE_HIGH) return classify_group_code(c);
    return DXF_CODE_TABLE[static_cast<std::size_t>(c - DXF_CODE_TABLE_LOW)].type;
}

std::int32_t group_code_kind(std::int32_t c) {
    const bool known = c < DXF_CODE_TABLE_LOW || c > DXF_CODE_TABLE_HIGH
                           ? known_group_code(c)
                           : DXF_CODE_TABLE[static_cast<std::size_t>(c - DXF_CODE_TABLE_LOW)].known;
    return known ? c : DXF_UNKNOWN_CODE;
}

DxfCodeFacts dxf_code_facts_outside_table(std::int32_t c) {
    return {classify_group_code(c), known_group_code(c) ? c : DXF_UNKNOWN_CODE};
}

XRecordValueKind dxf_classify_xrecord_value(std::int32_t c) {
    return xrecord_value_kind(c);
}

std::optional<std::int64_t> dxf_parse_decimal_i64(std::string_view text) {
    if (const auto usual = dxf_parse_usual_decimal_i64(text)) return usual;
    text = platform::trim_white_space(text);
    // from_chars takes a "-" but no "+": a "+" must be followed by a digit.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || !is_digit(text.front())) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

namespace {

// A longer DXF real, "-1234567.1234567": an optional sign, digits, an optional point and digits, no
// exponent and no white space, whose digits form an integer below 2^53 and which has at most 22
// digits after the point. Such a number is that integer divided by an exactly held power of ten,
// and one IEEE division rounds it correctly, as the general parser would. None for any other
// text, which takes the general path.
std::optional<double> simple_decimal_f64(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    std::size_t significant = 0;  // digits from the first non-zero one on
    std::size_t digits = 0;
    std::size_t fraction_digits = 0;
    for (; p != end && is_digit(*p); ++p, ++digits) {
        if (significant == 16) return std::nullopt;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        if (mantissa != 0) ++significant;
    }
    if (p != end && *p == '.') {
        for (++p; p != end && is_digit(*p); ++p, ++digits, ++fraction_digits) {
            if (significant == 16 || fraction_digits == 22) return std::nullopt;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            if (mantissa != 0) ++significant;
        }
    }
    if (p != end || digits == 0 || mantissa > (std::uint64_t{1} << 53)) return std::nullopt;
    const double value = static_cast<double>(mantissa) / DXF_EXACT_POWERS_OF_TEN[fraction_digits];
    return negative ? -value : value;
}

}  // namespace

std::optional<double> dxf_parse_decimal_f64(std::string_view text) {
    if (const auto short_form = dxf_parse_short_decimal_f64(text)) return short_form;
    if (const auto simple = simple_decimal_f64(text)) return simple;
    text = platform::trim_white_space(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view body = text.substr(i);
    const bool word = !body.empty() && !is_digit(body.front()) && body.front() != '.';
    if (word && (eq_word(body, "inf") || eq_word(body, "infinity"))) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (word && eq_word(body, "nan")) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return negative ? -nan : nan;
    }
    // digits [. digits] with at least one digit, then an optional exponent.
    std::size_t j = 0;
    std::size_t digits = 0;
    std::int64_t integer_digits = 0;  // significant digits before the point
    std::int64_t leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    while (j < body.size() && is_digit(body[j])) {
        if (body[j] != '0') seen_nonzero = true;
        if (seen_nonzero) ++integer_digits;
        ++j;
        ++digits;
    }
    if (j < body.size() && body[j] == '.') {
        ++j;
        while (j < body.size() && is_digit(body[j])) {
            if (body[j] != '0') seen_nonzero = true;
            if (!seen_nonzero) ++leading_fraction_zeros;
            ++j;
            ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (j < body.size() && (body[j] == 'e' || body[j] == 'E')) {
        ++j;
        bool exp_negative = false;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) {
            exp_negative = body[j] == '-';
            ++j;
        }
        std::size_t exp_digits = 0;
        while (j < body.size() && is_digit(body[j])) {
            if (exponent < 100000000) exponent = exponent * 10 + (body[j] - '0');
            ++j;
            ++exp_digits;
        }
        if (exp_digits == 0) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    if (j != body.size()) return std::nullopt;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of doubles: round to infinity or to zero by the decimal magnitude.
        const std::int64_t magnitude =
            integer_digits > 0 ? exponent + integer_digits : exponent - leading_fraction_zeros;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::uint64_t> dxf_parse_hex_u64(std::string_view text) {
    return parse_hex_handle(text);
}

DxfNumber dxf_parse_number(std::int32_t code, std::string_view text) {
    return dxf_parse_number_of_type(dxf_classify_group_code(code), text);
}

DxfNumber dxf_parse_number_of_type(DxfValueType type, std::string_view text) {
    switch (type) {
        case DxfValueType::Int8:
        case DxfValueType::Int16:
        case DxfValueType::Int32:
        case DxfValueType::Int64:
            if (const auto v = dxf_parse_decimal_i64(text)) return DxfNumber::from_integer(*v);
            break;
        case DxfValueType::Bool:
            if (const auto v = dxf_parse_decimal_i64(text); v && *v >= INT32_MIN && *v <= INT32_MAX) {
                return DxfNumber::from_bool(*v != 0);
            }
            break;
        case DxfValueType::Double:
            if (const auto v = dxf_parse_decimal_f64(text)) return DxfNumber::from_double(*v);
            break;
        default:
            break;
    }
    return DxfNumber::none();
}

DxfPair dxf_parse_pair_value(std::int32_t code, std::string text) {
    const DxfNumber number = dxf_parse_number(code, text);
    return dxf_make_pair(code, std::move(text), number);
}

DxfPair dxf_make_pair(std::int32_t code, std::string text, DxfNumber number) {
    DxfPair pair;
    pair.text = std::move(text);
    pair.number = number;
    pair.known_code = group_code_kind(code);
    pair.code = code;
    return pair;
}

std::optional<std::vector<std::uint8_t>> dxf_decode_hex_strict(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto byte = hex_chunk(text.substr(i, 2));
        if (!byte) return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

std::vector<std::uint8_t> dxf_decode_hex_lenient(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (const auto byte = hex_chunk(text.substr(i, 2))) bytes.push_back(*byte);
    }
    return bytes;
}

namespace {

// Lays out the shortest round-trip digits (no trailing zeros) of a positive finite value, the
// `count` bytes at `digits`, whose scientific exponent is `sci` as `dxf_double_text` describes;
// returns the end. Copies are of fixed size, without calls: `digits` may be read DIGIT_SLACK
// bytes past any digit and `out` written 64 bytes past its start.
constexpr std::size_t DIGIT_SLACK = 24;

inline char* lay_out_double_digits(char* out, const char* digits, int count, int sci) {
    const int k = sci + 1;
    if (count <= k && k <= 16) {
        std::memcpy(out, digits, DIGIT_SLACK);
        out += count;
        std::memset(out, '0', 16);
        out += k - count;
        std::memcpy(out, ".0", 2);
        return out + 2;
    }
    if (0 < k && k <= 16) {
        std::memcpy(out, digits, DIGIT_SLACK);
        out += k;
        *out++ = '.';
        std::memcpy(out, digits + k, DIGIT_SLACK);
        return out + (count - k);
    }
    if (-5 < k && k <= 0) {
        std::memcpy(out, "0.", 2);
        out += 2;
        std::memset(out, '0', 8);
        out += -k;
        std::memcpy(out, digits, DIGIT_SLACK);
        return out + count;
    }
    *out++ = digits[0];
    if (count > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, DIGIT_SLACK);
        out += count - 1;
    }
    *out++ = 'e';
    return std::to_chars(out, out + 8, k - 1).ptr;
}

// The shortest round-trip digits of a positive, finite, non-integral value that a decimal of
// at most SHORT_DECIMAL_PLACES places below 2^50 reads back as (most values in drawings:
// coordinates to a few decimals); false for any other value, which takes the general path.
//
// Why the first places count k that works gives to_chars' digits: let j / 10^k be a decimal
// that reads back as v (v normal). Then |j - v 10^k| <= v 10^k 2^-53, and the product rounded
// to double is within another v 10^k 2^-53, so while v 10^k < 2^50 it lies within 1/4 of j and
// rounding it finds j; j / 10^k is then one correctly rounded division of exact operands, which
// is what reading the decimal back gives. So the search misses no place count, and the first k
// that works has the fewest digits: a decimal of more places has its last digit further right
// and, lying within an ulp of v, the same first digit (a power of ten between them would itself
// be a shorter candidate of at most k places, and two candidates of k places lie 10^-k > 2^-50
// v apart, more than the ulp of v allows). With one candidate of fewest digits, to_chars'
// choice among the shortest by closeness has nothing to choose.
constexpr int SHORT_DECIMAL_PLACES = 12;

// The decimal m / 10^places of fewest places that reads back as v, as found above.
bool short_decimal(double v, std::uint64_t& mantissa, int& places) {
    if (!(v >= 1e-7)) return false;
    for (int k = 1; k <= SHORT_DECIMAL_PLACES; ++k) {
        const double scaled = v * DXF_EXACT_POWERS_OF_TEN[k];
        if (!(scaled < 0x1p50)) return false;
        const auto m = static_cast<std::uint64_t>(scaled + 0.5);
        // A place count that works leaves the product within 2 v 10^k 2^-53 of m (see above):
        // a wider miss rules k out without the division, which alone decides.
        if (std::fabs(scaled - static_cast<double>(m)) > scaled * 0x1p-51) continue;
        if (static_cast<double>(m) / DXF_EXACT_POWERS_OF_TEN[k] != v) continue;
        mantissa = m;
        places = k;
        return true;
    }
    return false;
}

bool short_decimal_digits(double v, char* digits, std::size_t& count, int& sci) {
    std::uint64_t m = 0;
    int k = 0;
    if (!short_decimal(v, m, k)) return false;
    count = static_cast<std::size_t>(std::to_chars(digits, digits + 20, m).ptr - digits);
    sci = static_cast<int>(count) - 1 - k;
    // m is never a multiple of ten (k - 1 places would have worked), but stay safe.
    while (count > 1 && digits[count - 1] == '0')
        --count;
    return true;
}

#if defined(__SSE2__) && defined(__SIZEOF_INT128__)
// The eight decimal digits of `v` (below 10^8), leading zeros included, as the bytes of a
// little-endian word: the first digit in the lowest byte.
inline std::uint64_t eight_digit_chars(std::uint32_t v) {
    // The two four-digit halves in two 32-bit lanes, each cut into two numbers below 100 in 16-bit
    // lanes, each of those into its two digits in bytes. Below 10^4, x / 100 is (x * 10486) >> 20,
    // and below 100, x / 10 is (x * 103) >> 10; no product leaves its lane.
    const std::uint64_t halves = v / 10000 | static_cast<std::uint64_t>(v % 10000) << 32;
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
    const std::uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    const std::uint64_t word = tens | (pairs - tens * 10) << 8;
    return word | 0x3030303030303030ull;
}

// The text of `value` when it is zero, a whole number or a short decimal with at most seven
// places, its whole part at most eight digits with the sign and its text at most 16 bytes (nearly
// every coordinate of a drawing): the layout of `dxf_double_chars`, built in registers and written
// to `out` with one 16-byte store, so that the caller's copy of it is read back from that one
// store instead of waiting on many narrow ones. 0 for any other value.
//
// One scaling finds the places of a short decimal. Scale by 10^K, K = 8 (7 where that product
// would reach 2^50, so that it stays below). If a decimal j / 10^k of k <= K places reads back as
// v, v 10^K lies within 1/4 of j 10^(K-k) (the argument of `short_decimal`, with K for k), so the
// rounded product is M = j 10^(K-k) whichever such decimal is taken, and M / 10^K, the same
// number, reads back as v. The decimal of fewest places is then M without the trailing zeros of
// its fraction, as `short_decimal` would have found it. When M / 10^K does not read back as v, no
// decimal of at most K places does.
inline std::size_t short_double_chars(double value, char* out) {
    constexpr std::uint64_t ZEROS = 0x3030303030303030ull;
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e8)) return 0;
    auto whole = static_cast<std::uint32_t>(magnitude);
    std::uint64_t fraction_chars = '0';
    unsigned places = 1;  // written after the point: ".0" for a whole number
    // A whole number needs neither the scaling nor its check, whose division takes long.
    if (static_cast<double>(whole) != magnitude) {
        double scale = 1e8;
        double product = magnitude * scale;
        const bool eight = product < 0x1p50;
        if (!eight) {
            scale = 1e7;
            product = magnitude * scale;
        }
        const auto scaled = static_cast<std::uint64_t>(product + 0.5);
        if (static_cast<double>(scaled) / scale != magnitude) return 0;
        const std::uint64_t eighths = eight ? scaled : scaled * 10;  // in units of 10^-8
        whole = static_cast<std::uint32_t>(eighths / 100000000);
        const auto fraction = static_cast<std::uint32_t>(eighths % 100000000);
        // Not a whole number, so some fraction digit is not zero; below 1e-5 (five zeros lead the
        // fraction) the layout is scientific; an eighth place takes the general path.
        if (fraction == 0 || (whole == 0 && fraction < 1000) || fraction % 10 != 0) return 0;
        fraction_chars = eight_digit_chars(fraction);
        // The places end at the last digit that is not zero.
        places = static_cast<unsigned>((std::bit_width(fraction_chars ^ ZEROS) + 7) / 8);
        fraction_chars &= ~std::uint64_t{0} >> (8 * (8 - places));
    }
    std::uint64_t whole_chars = eight_digit_chars(whole);
    // The whole part starts at its first digit that is not zero, or at its last digit.
    const auto leading = static_cast<unsigned>(std::countr_zero((whole_chars ^ ZEROS) | 1ull << 56) / 8);
    const unsigned sign = std::signbit(value) ? 1 : 0;
    // A sign takes the place of the last leading zero, which must be there.
    if (sign > leading) return 0;
    const unsigned skip = leading - sign;
    const std::size_t length = 8 - skip + 1 + places;
    if (length > 16) return 0;
    // '0' - 3 is '-'.
    whole_chars -= static_cast<std::uint64_t>(sign * 3) << (8 * skip);
    __extension__ typedef unsigned __int128 Text;
    // The whole part with its leading zeros, the point and the fraction, moved down past the zeros.
    const Text text = (static_cast<Text>('.' | fraction_chars << 8) << 64 | whole_chars) >> (8 * skip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_set_epi64x(static_cast<long long>(static_cast<std::uint64_t>(text >> 64)),
                                    static_cast<long long>(static_cast<std::uint64_t>(text))));
    return length;
}
#endif

}  // namespace

namespace {

// `dxf_double_chars` for every value. Kept out of line, so that the short path pays for none of
// its buffers.
[[gnu::noinline]] std::size_t general_double_chars(double value,
                                                   std::span<char, DXF_DOUBLE_TEXT_CAPACITY> out) {
    // The text is laid out in a buffer with room for the fixed-size copies, then copied whole (it
    // is never longer than "-1.2345678901234567e-308").
    char text[96];
    char* p = text;
    const auto put = [&p](std::string_view word) {
        std::memcpy(p, word.data(), word.size());
        p += word.size();
    };
    // The significant digits without the point, and the scientific exponent.
    char digits[64];
    std::size_t digit_count = 0;
    int sci = 0;
    if (std::isnan(value)) {
        put("NaN");
    } else {
        if (std::signbit(value)) *p++ = '-';
        const double magnitude = std::fabs(value);
        if (std::isinf(value)) {
            put("inf");
        } else if (magnitude == 0.0) {
            put("0.0");
        } else if (magnitude < 9007199254740992.0 && magnitude == std::floor(magnitude)) {
            // A whole number below 2^53: its shortest round-trip digits are its own, and at most 16
            // of them always lay out as the number followed by ".0".
            p = std::to_chars(p, p + 20, static_cast<std::uint64_t>(magnitude)).ptr;
            put(".0");
        } else if (short_decimal_digits(magnitude, digits, digit_count, sci)) {
            p = lay_out_double_digits(p, digits, static_cast<int>(digit_count), sci);
        } else {
            char buffer[64];
            const auto [end, ec] =
                std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
            (void)ec;
            // buffer holds d[.ddd]e(+|-)xx; the significant digits are gathered without the point.
            const char* q = buffer;
            for (; q < end && *q != 'e'; ++q) {
                if (*q != '.') digits[digit_count++] = *q;
            }
            if (q < end) std::from_chars(q + 1 + (q[1] == '+' ? 1 : 0), end, sci);
            while (digit_count > 1 && digits[digit_count - 1] == '0')
                --digit_count;
            p = lay_out_double_digits(p, digits, static_cast<int>(digit_count), sci);
        }
    }
    std::memcpy(out.data(), text, DXF_DOUBLE_TEXT_CAPACITY);
    return static_cast<std::size_t>(p - text);
}

}  // namespace

namespace {

// The texts of the doubles met last on this thread, in slots chosen by a hash of their bits:
// drawings repeat their values (zeros, the corners shared by neighbouring entities, heights and
// scales), and a text found here is copied instead of made again. Each slot starts as the text
// of +0.0, whose bits are all zero.
struct DoubleTextSlot {
    std::uint64_t bits = 0;
    std::array<char, 16> text{'0', '.', '0'};
    std::size_t length = 3;
};
constexpr int DOUBLE_TEXT_SLOT_BITS = 7;
thread_local std::array<DoubleTextSlot, std::size_t{1} << DOUBLE_TEXT_SLOT_BITS> recent_double_texts{};

std::size_t make_double_chars(double value, std::span<char, DXF_DOUBLE_TEXT_CAPACITY> out) {
#if defined(__SSE2__) && defined(__SIZEOF_INT128__)
    if (const std::size_t length = short_double_chars(value, out.data())) return length;
#endif
    return general_double_chars(value, out);
}

}  // namespace

std::size_t dxf_double_chars(double value, std::span<char, DXF_DOUBLE_TEXT_CAPACITY> out) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    DoubleTextSlot& slot =
        recent_double_texts[(bits * 0x9E3779B97F4A7C15ull) >> (64 - DOUBLE_TEXT_SLOT_BITS)];
    if (slot.bits == bits) {
        std::memcpy(out.data(), slot.text.data(), slot.text.size());
        return slot.length;
    }
    const std::size_t length = make_double_chars(value, out);
    if (length <= slot.text.size()) {
        slot.bits = bits;
        std::memcpy(slot.text.data(), out.data(), slot.text.size());
        slot.length = length;
    }
    return length;
}

std::string dxf_double_text(double value) {
    std::array<char, DXF_DOUBLE_TEXT_CAPACITY> buffer;
    return std::string(buffer.data(), dxf_double_chars(value, buffer));
}

bool dxf_is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Fast path over ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i - 1 < need) return false;
        for (std::size_t k = 1; k <= need; ++k) {
            const unsigned char b = s[i + k];
            if (b < lo || b > hi) return false;
            lo = 0x80;
            hi = 0xBF;
        }
        i += need + 1;
    }
    return true;
}

}  // namespace cad
