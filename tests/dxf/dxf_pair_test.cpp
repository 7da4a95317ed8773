/*
 * Checks how a DXF group code and its text become a typed value, and how a binary double is
 * written back as text. Most tests walk a table of inputs beside expected results. The two number
 * conversions are also run on seeded random values and compared with references built here on
 * std::from_chars and std::to_chars. Those references share no code with the routines under test,
 * so a change in layout or rounding has to be made in both places. The last test calls the double
 * writer repeatedly in changing orders, because its result must not depend on earlier calls.
 */
#include "core/dxf/dxf_pair.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/dxf_fields.h"

namespace cad {
namespace {

using Tag = DxfNumber::Tag;

// One row: the group code selects how the text is read, and expected is the number that must
// result, or none where the text does not fit that type.
struct NumberCase {
    std::int32_t code;
    std::string text;
    DxfNumber expected;
};

// The code decides the reading, not the look of the text: "123" gives no number under code 1, and
// "6.0" gives none under 70 because an integer must use up the whole trimmed text.
TEST(DxfPairValue, ParsesTheNumberByTheCodesValueType) {
    const double inf = std::numeric_limits<double>::infinity();
    // Integers are held to 64 bits rather than to the width of their type: 70000 under code 70
    // stays 70000, while 2^63 gives none. A bool is true for a nonzero integer, yet 4294967296,
    // which is 2^32, gives none. Doubles that overflow become infinity, and those that underflow
    // become a zero.
    const NumberCase cases[] = {
        {70, "  6", DxfNumber::from_integer(6)},
        {70, "6.0", DxfNumber::none()},
        {70, "", DxfNumber::none()},
        {70, "+7", DxfNumber::from_integer(7)},
        {70, "70000", DxfNumber::from_integer(70000)},
        {70, "-9223372036854775808", DxfNumber::from_integer(INT64_MIN)},
        {70, "9223372036854775808", DxfNumber::none()},
        {70, "1 2", DxfNumber::none()},
        {90, "\t-12\r", DxfNumber::from_integer(-12)},
        {160, "1099511627776", DxfNumber::from_integer(1099511627776)},
        {280, "3", DxfNumber::from_integer(3)},
        {290, "1", DxfNumber::from_bool(true)},
        {290, "0", DxfNumber::from_bool(false)},
        {290, "2", DxfNumber::from_bool(true)},
        {290, "-1", DxfNumber::from_bool(true)},
        {290, "yes", DxfNumber::none()},
        {290, "true", DxfNumber::none()},
        {290, "4294967296", DxfNumber::none()},
        {40, "1E3", DxfNumber::from_double(1000.0)},
        {40, "-inf", DxfNumber::from_double(-inf)},
        {40, "Infinity", DxfNumber::from_double(inf)},
        {40, "1,5", DxfNumber::none()},
        {40, ".5", DxfNumber::from_double(0.5)},
        {40, "5.", DxfNumber::from_double(5.0)},
        {40, "+2.5e-1", DxfNumber::from_double(0.25)},
        {40, "nan(1)", DxfNumber::none()},
        {40, "0x1p3", DxfNumber::none()},
        {40, "1e", DxfNumber::none()},
        {40, ".", DxfNumber::none()},
        {40, "1e400", DxfNumber::from_double(inf)},
        {40, "-1e-400", DxfNumber::from_double(-0.0)},
        {40,
         "\xC2\xA0"
         "3\xE3\x80\x80",
         DxfNumber::from_double(3.0)},
        {1, "123", DxfNumber::none()},
        {5, "1A", DxfNumber::none()},
        {310, "00", DxfNumber::none()},
        {1071, "40000", DxfNumber::from_integer(40000)},
    };
    for (const auto& c : cases) {
        const DxfPair pair = dxf_parse_pair_value(c.code, c.text);
        EXPECT_EQ(pair.number, c.expected) << c.code << " '" << c.text << "'";
        // The text must come back untrimmed and unchanged even where no number was read, so "  6"
        // keeps its spaces beside the number 6.
        EXPECT_EQ(pair.text, c.text);
        EXPECT_EQ(pair.code, c.code);
    }
    // NaN is unequal to itself, so it is tested with isnan instead of standing in the table.
    EXPECT_TRUE(std::isnan(*dxf_parse_pair_value(40, "NaN").number.as_double()));
    // -0.0 == 0.0 holds, so an equality check on the double would miss a lost sign; signbit sees
    // it.
    EXPECT_TRUE(std::signbit(*dxf_parse_pair_value(40, "-0.0").number.as_double()));
}

// The double that std::from_chars reads from a plain decimal, with the sign applied after.
double pair_test_reference_double(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    // from_chars accepts a leading '-' but refuses '+', so both signs are taken off first.
    // Negating at the end turns "-0" into -0.0.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    double value = 0.0;
    // The result code is not looked at: on failure from_chars leaves value at 0.0. The function
    // therefore suits only texts already known to be numbers within range.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return negative ? -value : value;
}

// Compares the bytes, which is stricter than ==: 0.0 and -0.0 differ here, and a difference in the
// last bit counts.
bool pair_test_same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(DxfPairValue, PlainDecimalsReadToTheNearestDouble) {
    // Plain decimals near the limits of exact arithmetic: 2^53 and beyond, 16 and 17 significant
    // digits, 22 and 23 digits after the point, leading zeros, halfway cases and signed zeros.
    const char* const cases[] = {
        "0.1",
        "0.3",
        "-0.0",
        "-0",
        "+0.5",
        "12.375",
        "9007199254740992",
        "9007199254740993",
        "9007199254740993.0",
        "-9007199254740995",
        "4503599627370497.5",
        "1234567890123456",
        "12345678901234567",
        "123456789012.3456",
        "1234567890123.4567",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "1.0000000000000000000001",
        "000000000000000000000000012.5",
        "0.000000000000000000000000000000000000001",
        "1.7976931348623157",
        "2.2250738585072014",
        "0.30000000000000004",
        "5e-324",
        "1e22",
        "1e23",
    };
    // Halfway cases must round to the even neighbour. 9007199254740993 is 2^53 + 1, midway between
    // ...992 and ...994, and reads as ...992; 4503599627370497.5 reads as 4503599627370498.
    for (const char* text : cases) {
        const auto parsed = dxf_parse_decimal_f64(text);
        // Has to be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(parsed) << text;
        EXPECT_TRUE(pair_test_same_bits(*parsed, pair_test_reference_double(text))) << text;
    }
    // Random plain decimals of every length up to 20 digits, the point anywhere.
    std::mt19937_64 random(29);
    // The generator has a fixed seed, so a failing text turns up again on the next run. Twenty
    // digits can pass 2^64, which also tries mantissas that do not fit a 64-bit integer.
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const std::size_t length = 1 + random() % 20;
        // The point may take length + 1 places. At 0 the text starts with the point, as in ".25";
        // at length the loop below never reaches it, and the text is a whole number without a
        // point.
        const std::size_t point = random() % (length + 1);
        for (std::size_t k = 0; k < length; ++k) {
            if (k == point) text.push_back('.');
            text.push_back(static_cast<char>('0' + random() % 10));
        }
        const auto parsed = dxf_parse_decimal_f64(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_TRUE(pair_test_same_bits(*parsed, pair_test_reference_double(text))) << text;
    }
    // A text is refused as a whole: a valid start such as "1" in "1-" or "1e" must not give a
    // value, and at least one digit is needed.
    for (const char* text : {"", "-", "+", ".", "-.", "1.2.3", "1-", "--1", "1 .5", "0x10", "1e", "e5"})
        EXPECT_EQ(dxf_parse_decimal_f64(text), std::nullopt) << text;
}

// The rows sit largely at the edges of code ranges, such as 59 and 60 or 1071 and 1072. Codes in a
// gap, like 80 and 482, and the negative code -1 must give Unknown.
TEST(DxfPairValue, ClassifiesGroupCodes) {
    const std::pair<std::int32_t, DxfValueType> cases[] = {
        {0, DxfValueType::String},    {9, DxfValueType::String},     {10, DxfValueType::Double},
        {59, DxfValueType::Double},   {60, DxfValueType::Int16},     {80, DxfValueType::Unknown},
        {90, DxfValueType::Int32},    {105, DxfValueType::String},   {160, DxfValueType::Int64},
        {280, DxfValueType::Int8},    {290, DxfValueType::Bool},     {310, DxfValueType::Binary},
        {330, DxfValueType::Handle},  {370, DxfValueType::Int16},    {420, DxfValueType::Int32},
        {999, DxfValueType::String},  {1004, DxfValueType::Binary},  {1005, DxfValueType::Handle},
        {1071, DxfValueType::Int32},  {1072, DxfValueType::Unknown}, {-1, DxfValueType::Unknown},
        {482, DxfValueType::Unknown}, {1070, DxfValueType::Int16},   {1059, DxfValueType::Double},
    };
    for (const auto& [code, type] : cases)
        EXPECT_EQ(dxf_classify_group_code(code), type) << code;
}

// A known code maps to itself and the others to -9999. This is separate from the value type: 59 is
// classified as a Double above but is not a known code here.
TEST(DxfPairValue, KnownCodes) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1032, 1032}, {1031, 1031}, {19, -9999},  {999, 999}, {-5, -5},     {-7, -9999},
        {-6, -6},     {3, 3},       {4, -9999},   {210, 210}, {211, -9999}, {1043, -9999},
        {1071, 1071}, {481, 481},   {482, -9999}, {370, 370}, {371, -9999}, {59, -9999},
    };
    for (const auto& [code, known] : cases) {
        EXPECT_EQ(group_code_kind(code), known) << code;
        // The parsed pair must carry the same answer as the direct call, while its code field
        // keeps the number it was given.
        EXPECT_EQ(dxf_parse_pair_value(code, "1").known_code, known) << code;
    }
}

// This classification has its own ranges and cannot be swapped for the one by group code: 80 is
// Unknown there but Int32 here, and 330 is a Handle there but an ObjectId here.
TEST(DxfPairValue, ClassifiesXRecordValues) {
    const std::pair<std::int32_t, XRecordValueKind> cases[] = {
        {330, XRecordValueKind::ObjectId}, {320, XRecordValueKind::Handle},
        {5, XRecordValueKind::Handle},     {4, XRecordValueKind::String},
        {103, XRecordValueKind::Unknown},  {1043, XRecordValueKind::Point},
        {1042, XRecordValueKind::Double},  {-2, XRecordValueKind::Handle},
        {150, XRecordValueKind::Int64},    {80, XRecordValueKind::Int32},
        {290, XRecordValueKind::Bool},     {1004, XRecordValueKind::Binary},
        {38, XRecordValueKind::Double},    {37, XRecordValueKind::Point},
        {1006, XRecordValueKind::Unknown},
    };
    for (const auto& [code, kind] : cases)
        EXPECT_EQ(dxf_classify_xrecord_value(code), kind) << code;
}

// The limit is on the value, not on the length: leading zeros are free, sixteen F digits fill all
// 64 bits, and one significant digit more gives nullopt. A '+' is allowed, but '-' and the "0x"
// prefix are not.
TEST(DxfPairValue, ReadsHandles) {
    const std::pair<std::string, std::optional<Handle>> cases[] = {
        {"1A", 0x1A},
        {"+1a", 0x1A},
        {"-1A", std::nullopt},
        {"00000000000000001F", 0x1F},
        {"1FFFFFFFFFFFFFFFF", std::nullopt},
        {"FFFFFFFFFFFFFFFF", ~Handle{0}},
        {" 2F ", 0x2F},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"0x1F", std::nullopt},
        {"1G", std::nullopt},
    };
    for (const auto& [text, handle] : cases) {
        // The parsed pair still holds the spaces of " 2F ", so the trimming has to happen in
        // dxf_handle_trimmed.
        EXPECT_EQ(dxf_handle_trimmed(dxf_parse_pair_value(5, text).text), handle) << text;
    }
    // Reading a handle depends on the text alone: code 0 is a string code, yet "ABC" still reads
    // as 0xABC.
    EXPECT_EQ(dxf_handle_trimmed(dxf_parse_pair_value(0, "ABC").text), Handle{0xABC});
}

TEST(DxfPairValue, DecodesHexadecimalBytes) {
    using Bytes = std::vector<std::uint8_t>;
    // Digits are taken two at a time from the left, so an odd last digit becomes a byte of its
    // own: "ABC" gives AB and 0C, not 0A and BC.
    EXPECT_EQ(dxf_decode_hex_lenient("ABC"), (Bytes{0xAB, 0x0C}));
    // A pair that is no number is dropped and the pairing goes on after it: "4A", "-G", "42"
    // leaves two bytes.
    EXPECT_EQ(dxf_decode_hex_lenient("4A-G42"), (Bytes{0x4A, 0x42}));
    // A '+' fills the first place of its pair, so "+F" reads as 0F and the next pair is "0a".
    EXPECT_EQ(dxf_decode_hex_lenient("+F0a"), (Bytes{0x0F, 0x0A}));
    EXPECT_EQ(dxf_decode_hex_lenient(""), Bytes{});
    // The strict reader gives up the whole text on one bad pair, where the lenient one would keep
    // AB. An odd last digit is still accepted, but a space in its pair is not.
    EXPECT_EQ(dxf_decode_hex_strict("ABZZ"), std::nullopt);
    EXPECT_EQ(dxf_decode_hex_strict("0aFF"), (Bytes{0x0A, 0xFF}));
    EXPECT_EQ(dxf_decode_hex_strict("ABC"), (Bytes{0xAB, 0x0C}));
    // Empty text is a success with no bytes, which callers must tell apart from nullopt.
    EXPECT_EQ(dxf_decode_hex_strict(""), Bytes{});
    EXPECT_EQ(dxf_decode_hex_strict("A "), std::nullopt);
}

// The rows pin the switches between layouts: 1e15 is still written out in full while 1e16 is
// scientific, and 0.00001 is plain while 1e-6 is not. Whole numbers in plain form end in ".0", and
// exponents have neither a plus sign nor leading zeros.
TEST(DxfPairValue, BinaryDoubleTexts) {
    const std::pair<double, std::string> cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1e-7, "1e-7"},
        {2.5e20, "2.5e20"},
        {1e16, "1e16"},
        {1e15, "1000000000000000.0"},
        {12.5, "12.5"},
        {0.001, "0.001"},
        {0.00001, "0.00001"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {-2.0, "-2.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {123456.789, "123456.789"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234.5678901234567, "1234.5678901234567"},
        {-1.2345678901234567e-8, "-1.2345678901234567e-8"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(dxf_double_text(value), text) << value;
}

// The text of a binary double laid out from std::to_chars' shortest round-trip digits, written
// apart from the reader's own layout: plain up to 16 integer digits, "0.000ddd" down to 1e-5,
// scientific otherwise.
std::string pair_test_reference_double_text(double value) {
    // Tested before the sign is read, so a NaN with its sign bit set also gives "NaN" without a
    // minus.
    if (std::isnan(value)) return "NaN";
    std::string out = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return out + "inf";
    // Zero is handled before the digits are laid out, and the sign already in out keeps "-0.0"
    // distinct from "0.0".
    if (magnitude == 0.0) return out + "0.0";
    char buffer[64];
    // Without a precision argument to_chars writes the fewest digits that read back to the same
    // double. The scientific form makes digits and exponent easy to split: 123456.789 gives
    // 1.23456789e+05.
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    const std::string scientific(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (scientific[i] != '.') digits.push_back(scientific[i]);
    // Trailing zeros would raise n and change the layout chosen below; one digit is kept at all
    // times.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int n = static_cast<int>(digits.size());
    // For 1.23456789e+05 stoi reads "+05" as 5, so k is 6 and n is 9.
    const int k = std::stoi(scientific.substr(e + 1)) + 1;  // digits before the point
    // Whole numbers are padded with zeros up to the point: 1e15 has n = 1 and k = 16, so fifteen
    // zeros and ".0" follow the 1.
    if (n <= k && k <= 16) return out + digits + std::string(static_cast<std::size_t>(k - n), '0') + ".0";
    // Reached only when digits remain after the point, so the second substr is not empty: k = 6
    // splits 123456789 into "123456.789".
    if (0 < k && k <= 16) return out + digits.substr(0, k) + "." + digits.substr(k);
    // Here k counts the zeros after the point as a negative number: 0.001 has k = -2 and becomes
    // "0." + "00" + "1".
    if (-5 < k && k <= 0) return out + "0." + std::string(static_cast<std::size_t>(-k), '0') + digits;
    // The exponent is k - 1 again, and to_string drops the padding of to_chars: 1.5e-07 becomes
    // "1.5e-7". A single digit gets no point.
    return out + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" + std::to_string(k - 1);
}

TEST(DxfPairValue, BinaryDoubleTextsAreTheShortestRoundTripDigits) {
    // Values of few decimal places take a short path of their own; every family below must give
    // what to_chars gives, on both sides of each limit of that path (2^50 after scaling, 12
    // places, 1e-7) and in the neighbours of short decimals, which take the general path.
    constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // All the random families draw from this one generator in turn, so an added draw or a changed
    // count shifts the values of the families after it.
    std::mt19937_64 random(2029);
    const auto short_decimal = [&] {
        const std::uint64_t digits = 1 + random() % 17;
        const std::uint64_t limit = static_cast<std::uint64_t>(powers[digits]);
        const double mantissa = static_cast<double>(random() % limit);
        // Powers of ten up to 1e22 are exact doubles, so a mantissa below 2^53 is rounded just
        // once, by this division, and gives the double nearest to the short decimal.
        return mantissa / powers[random() % 23];
    };
    // Moves v by that many adjacent doubles: negative steps go toward zero, positive ones toward
    // infinity. This suits values that are not negative, so callers apply the sign afterwards.
    const auto near = [](double v, int steps) {
        for (int i = 0; i < std::abs(steps); ++i)
            v = std::nextafter(v, steps < 0 ? 0.0 : std::numeric_limits<double>::infinity());
        return v;
    };
    // value is called with i from 0 to count - 1. Families that enumerate combinations unpack i
    // into table indexes, so their count must equal the product of the table sizes.
    struct Family {
        const char* name;
        int count;
        std::function<double(int)> value;
    };
    const Family families[] = {
        {"short decimals", 3000000, [&](int) { return short_decimal(); }},
        {"neighbours of short decimals", 1000000,
         [&](int i) { return near(short_decimal(), i % 2 ? 1 : -1); }},
        {"decimals of three places", 500000,
         [&](int) { return static_cast<double>(random() % 100000000) / 1000.0; }},
        {"any bits", 1000000,
         [&](int) {
             // Random bits copied into a double also reach NaNs, infinities, subnormals and
             // extreme exponents.
             const std::uint64_t bits = random();
             double v;
             std::memcpy(&v, &bits, sizeof v);
             return v;
         }},
        {"about the limits", 23 * 4 * 9 * 2,
         [&](int i) {
             // Each place takes 72 indexes: 4 limits, 9 steps from -4 to 4, and 2 signs. For i =
             // 100, place is 1, the limit is 1e-7, the step is +1 and the sign is positive.
             const int place = i / 72;
             const double limits[] = {0x1p50 / powers[place], 1e-7, powers[place], 1.0 / powers[place]};
             const double v = near(limits[i / 18 % 4], i / 2 % 9 - 4);
             return i % 2 ? -v : v;
         }},
        {"about the eight-digit limits", 9 * 9 * 16 * 2,
         [&](int i) {
             // Up to eight digits on each side of the point and 16 bytes of text are written in
             // one piece; one more digit or byte, and values below 1e-5, take the general path.
             const int places = i / 288;
             const double wholes[] = {0.0,        1.0,         9.0,        10.0,       9999999.0,
                                      99999999.0, 100000000.0, 12345678.0, 999999999.0};
             const double whole = wholes[i / 32 % 9];
             const double fractions[] = {1.0,        3.0,     5.0,     9.0,        11.0,      99.0,
                                         101.0,      12345.0, 99999.0, 123456.0,   1234567.0, 12345679.0,
                                         99999999.0, 7.0,     10001.0, 100000001.0};
             // The fraction may exceed 1 and carry into the whole part: 12345 at three places adds
             // 12.345, and at zero places it adds a whole number.
             const double v = whole + fractions[i / 2 % 16] / powers[places];
             return i % 2 ? -v : v;
         }},
        {"wholes about the scaling limit, one to eight places", 6 * 8 * 400,
         [&](int i) {
             // From 2^50 / 10^8 on, short decimals are found at seven places: an eighth place
             // there, and a last place that is zero, must still read as to_chars writes them.
             const double wholes[] = {11258998.0, 11258999.0, 11259000.0, 1125899.0, 99999999.0, 0.0};
             // 2^50 / 10^8 is about 11258999.07, so the first three wholes lie on both sides of
             // it. Each whole takes 3200 indexes, 400 for each count of places.
             const int places = 1 + i / 400 % 8;
             const auto limit = static_cast<std::uint64_t>(powers[places]);
             const double fraction = static_cast<double>(random() % limit) / powers[places];
             const double v = wholes[i / 3200] + fraction;
             return i % 2 ? -v : v;
         }},
        {"small values near 1e-5", 2 * 9 * 12,
         [&](int i) {
             // Gives 1 to 12 over 10^1 to 10^9 with both signs, crossing the switch of layout: i =
             // 100 is 3e-5, written "0.00003", and i = 124 is 3e-6, written "3e-6".
             return (i % 2 ? -1.0 : 1.0) * static_cast<double>(1 + i / 2 % 12) / powers[1 + i / 24];
         }},
        {"halves and small fractions", 200000,
         [&](int i) { return (i / 2) + (i % 2 ? 0.5 : 0.125) + static_cast<double>(i % 7) / 8.0; }},
        {"subnormal and huge", 6,
         [&](int i) {
             // The family's count of 6 must match the entries here, because i is used directly as
             // the index.
             const double values[] = {5e-324,
                                      std::numeric_limits<double>::denorm_min() * 12345.0,
                                      std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::max(),
                                      9007199254740993.0,
                                      1.0000000000000002};
             return values[i];
         }},
    };
    for (const auto& family : families) {
        int failures = 0;
        // Ten failures end a family, so a broken routine does not print millions of messages; the
        // next family still runs.
        for (int i = 0; i < family.count && failures < 10; ++i) {
            const double v = family.value(i);
            const std::string expected = pair_test_reference_double_text(v);
            const std::string text = dxf_double_text(v);
            // Comparing texts rather than values makes NaN and the sign of zero count too.
            if (text != expected) {
                ++failures;
                ADD_FAILURE() << family.name << ": " << expected << " written as " << text;
            }
        }
    }
}

// 0.0 and -0.0 stand side by side on purpose for this check: they are equal under == but have
// different texts, so a kept text must not be found by value equality alone.
TEST(DxfPairValue, BinaryDoubleTextsAreTheSameWhenValuesComeAgain) {
    // Texts of values met lately are kept and copied when a value comes again; a value must read
    // the same the first time, again at once, and again after others have taken its place. Far
    // more values than are kept, in changing orders, so that each one is written anew, found again
    // and pushed out.
    std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        12.5,
        -7.25,
        1e16,
        1e17,
        -2.5e20,
        1e-5,
        9.99e-6,
        1e-7,
        0.1 + 0.2,
        1234.5678901234567,
        -1.2345678901234567e-8,
        5e-324,
        std::numeric_limits<double>::denorm_min() * 12345.0,
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
    };
    std::mt19937_64 random(2031);
    for (int i = 0; i < 600; ++i) {
        const double places[] = {1.0, 10.0, 100.0, 1000.0, 1e6, 1e8};
        const double v = static_cast<double>(random() % 200000000) / places[i % 6];
        values.push_back(i % 3 == 0 ? -v : v);
        // Values one bit apart, whose texts differ in their last digits.
        values.push_back(std::nextafter(v, 0.0));
    }
    std::vector<std::size_t> order(values.size());
    // The indexes are reordered instead of the values, so the list itself stays as built.
    std::iota(order.begin(), order.end(), std::size_t{0});
    int failures = 0;
    for (int round = 0; round < 4 && failures < 10; ++round) {
        // Rounds 0 and 1 run in list order, so a value returns after all the others have been
        // written. Reversing makes the latest values come first, and the shuffle mixes long and
        // short gaps.
        if (round == 2) std::reverse(order.begin(), order.end());
        if (round == 3) std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t i : order) {
            const double v = values[i];
            const std::string expected = pair_test_reference_double_text(v);
            // The second call follows at once with the same value, and both are held to the same
            // reference text.
            for (int again = 0; again < 2; ++again) {
                const std::string text = dxf_double_text(v);
                // failures is raised only on a mismatch, since && skips the increment otherwise.
                // Reports stop after ten, but the round is finished before the outer loop ends.
                if (text != expected && ++failures <= 10)
                    ADD_FAILURE() << "round " << round << ": " << expected << " written as " << text;
            }
        }
    }
}

}  // namespace
}  // namespace cad
