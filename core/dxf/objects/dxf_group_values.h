#pragma once
// Helpers that the DXF readers share for collected group values: the values of one object
// collected by subclass marker and group code with their take-first lookups, the last-value
// lookups over subclass pair lists, the point accumulator fed with coordinate pairs, and the text
// parsers of integers, hexadecimal handles and hexadecimal byte chunks.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dxf/dxf_pair.h"
#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/model/name_key.h"

namespace cad {

// Assembles one point from coordinate pairs: the first pair fixes the code family, later pairs of
// other families are ignored.
struct DxfPointAccumulator {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> z;
    std::optional<std::uint8_t> family;

    void clear() { *this = DxfPointAccumulator{}; }
};

// The axis (0 X, 1 Y, 2 Z) and family of a coordinate code; none for other codes.
struct DxfCodeAxis {
    std::uint8_t axis = 0;
    std::uint8_t family = 0;
};
std::optional<DxfCodeAxis> dxf_code_axis(std::int32_t code);

// Feeds one pair (by its `known_code`) into the accumulator.
void dxf_group_code_axis(DxfPointAccumulator& accumulator, const DxfPair& pair);

// The trimmed text read as a hexadecimal handle (an optional "+", at most what fits 64 bits);
// 0 for anything else.
Handle dxf_parse_hex_handle(std::string_view text);

// The handle rule of the OBJECTS readers' own pair loops: the text as read (no trimming), an
// optional "+", hexadecimal digits within 64 bits; none when it does not parse, so that the
// caller's field keeps its value.
std::optional<Handle> dxf_parse_inline_handle(std::string_view text);

// Appends the bytes of the trimmed text's two-digit hexadecimal pairs; a pair with another
// character is skipped, a final single character ignored.
void dxf_decode_hex_bytes(std::vector<std::uint8_t>& bytes, std::string_view text);

// Why an integer text did not parse.
enum class DxfIntParseError : std::uint8_t { Empty, InvalidDigit, TooLarge, TooSmall };

// An optional sign and one or more ASCII digits within the signed 32-bit range, the text trimmed of
// white space first (as every DXF number is read).
struct DxfParsedI32 {
    std::int32_t value = 0;
    std::optional<DxfIntParseError> error;
};
DxfParsedI32 dxf_parse_i32(std::string_view text);

// The integer parse (trimmed) for the range [lo, hi]; none when the text does not parse or the value
// lies outside.
std::optional<std::int64_t> dxf_parse_int_in(std::string_view text, std::int64_t lo, std::int64_t hi);

// The value texts of one object, by subclass marker and group code, each code a first-in,
// first-out queue in file order.
struct DxfRecordValues {
    using Queue = std::deque<std::string>;
    using Codes = std::unordered_map<std::int32_t, Queue>;
    std::unordered_map<std::string, Codes, NameKeyHash, NameKeyEqual> subclasses;
};

void dxf_values_push(DxfRecordValues& values, std::string_view subclass, std::int32_t code, std::string text);
bool dxf_values_find_queue(const DxfRecordValues& values, std::string_view subclass, std::int32_t code);
// Takes the first queued text; the empty text when there is none. The numeric takes parse the
// text trimmed of white space and give 0 when it is missing or does not parse.
std::string dxf_values_take_text(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
double dxf_values_take_f64(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
std::int16_t dxf_values_take_i16(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
std::int32_t dxf_values_take_i32(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
std::int64_t dxf_values_take_i64(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
Handle dxf_values_take_handle(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
std::pair<double, double> dxf_values_take_point2(DxfRecordValues& values, std::string_view subclass,
                                                 std::int32_t code);
Point3 dxf_values_take_point3(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
// Removes the subclass's code-310 entry and returns its texts in file order.
std::vector<std::string> dxf_values_take_binary(DxfRecordValues& values, std::string_view subclass);

// The pairs of one object grouped by subclass marker, each list in file order; the last-value
// lookups read it.
using DxfSubclassPairs = std::vector<std::pair<std::int32_t, std::string>>;
using DxfSubclassMap = std::unordered_map<std::string, DxfSubclassPairs, NameKeyHash, NameKeyEqual>;

// The texts of every pair of `code` in the subclass's list, in list order.
std::vector<std::string_view> dxf_values_all(const DxfSubclassMap& map, std::string_view subclass,
                                             std::int32_t code);
// The last text of the code, trimmed before the number parses; 0 when missing or invalid.
double dxf_values_last_f64(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);
std::int32_t dxf_values_last_i32(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);
// A copy of the last text, untrimmed; empty when there is none.
std::string dxf_values_last_text(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);
Handle dxf_values_last_handle(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);
Point3 dxf_values_last_point3(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);

}  // namespace cad
