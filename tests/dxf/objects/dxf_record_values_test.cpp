// Collected group values: take-first and last-value lookups (numbers read from the trimmed
// texts), the collection of a record on the frame, and the 32-bit integer parse.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_group_values.h"

namespace cad {
namespace {

// Exercises two ways of reading back texts filed by subclass and group code, and the integer parse
// on its own. The take functions use values up, oldest first, so repeated calls walk through them
// in file order; the last and all lookups leave the map as it is. Texts are converted when read,
// not when pushed, and one that does not parse gives zero. Only the separate 32-bit parse tells
// why it failed.
TEST(DxfRecordValues, TakesComeOutInFileOrderAndThenEmpty) {
    DxfRecordValues values;
    dxf_values_push(values, "AcDbEntity", 8, "A");
    dxf_values_push(values, "AcDbEntity", 8, "B");
    EXPECT_TRUE(dxf_values_find_queue(values, "AcDbEntity", 8));
    EXPECT_EQ(dxf_values_take_text(values, "AcDbEntity", 8), "A");
    EXPECT_EQ(dxf_values_take_text(values, "AcDbEntity", 8), "B");
    EXPECT_EQ(dxf_values_take_text(values, "AcDbEntity", 8), "");
    // A drained queue is no longer found, just like one that never existed.
    EXPECT_FALSE(dxf_values_find_queue(values, "AcDbEntity", 8));
    // A take on a subclass never pushed gives the default and creates nothing.
    EXPECT_EQ(dxf_values_take_i32(values, "AcDbLine", 8), 0);
    EXPECT_FALSE(dxf_values_find_queue(values, "AcDbLine", 8));
}

TEST(DxfRecordValues, NumericTakesParseTheTrimmedText) {
    struct Case {
        std::string text;
        std::int64_t i16;
        std::int64_t i32;
        std::int64_t i64;
    };
    // Range is judged for each width, and a value that does not fit becomes 0 instead of being
    // clamped or cut: 40000 is 0 as i16 but 40000 as i32, and 2147483648, one past INT32_MAX,
    // survives only as i64. A text such as 7.0 is no integer at any width.
    const Case cases[] = {
        {"2147483648", 0, 0, 2147483648LL},
        {"-2147483648", 0, INT32_MIN, -2147483648LL},
        {"+7", 7, 7, 7},
        {"7.0", 0, 0, 0},
        {"40000", 0, 40000, 40000},
        {" 5", 5, 5, 5},
        {"    -3  ", -3, -3, -3},
        {"     3", 3, 3, 3},
        {"-4 ", -4, -4, -4},
        {"   ", 0, 0, 0},
        {"", 0, 0, 0},
        {"-", 0, 0, 0},
        {"+-1", 0, 0, 0},
        {"9223372036854775808", 0, 0, 0},
    };
    for (const auto& c : cases) {
        DxfRecordValues values;
        // One copy for each width, since each take below uses one up.
        for (int i = 0; i < 3; ++i)
            dxf_values_push(values, "S", 90, c.text);
        EXPECT_EQ(dxf_values_take_i16(values, "S", 90), c.i16) << c.text;
        EXPECT_EQ(dxf_values_take_i32(values, "S", 90), c.i32) << c.text;
        EXPECT_EQ(dxf_values_take_i64(values, "S", 90), c.i64) << c.text;
    }
}

TEST(DxfRecordValues, RealsHandlesPointsAndBinary) {
    DxfRecordValues values;
    dxf_values_push(values, "S", 40, "1e3");
    dxf_values_push(values, "S", 40, " 1.5");
    dxf_values_push(values, "S", 40, "NaN");
    EXPECT_EQ(dxf_values_take_f64(values, "S", 40), 1000.0);
    EXPECT_EQ(dxf_values_take_f64(values, "S", 40), 1.5);
    // NaN compares unequal even to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(dxf_values_take_f64(values, "S", 40)));

    dxf_values_push(values, "S", 330, " 1F ");
    dxf_values_push(values, "S", 330, "XY");
    EXPECT_EQ(dxf_values_take_handle(values, "S", 330), 0x1Fu);
    // XY is not hex, and the take gives the null handle 0.
    EXPECT_EQ(dxf_values_take_handle(values, "S", 330), 0u);

    dxf_values_push(values, "S", 10, "1");
    dxf_values_push(values, "S", 30, "3");
    // For a point at code 10, y is looked up at 20 and z at 30. No 20 was pushed, so y falls back
    // to 0.0 without shifting z into its place.
    EXPECT_EQ(dxf_values_take_point3(values, "S", 10), (Point3{1.0, 0.0, 3.0}));
    dxf_values_push(values, "S", 11, "4");
    dxf_values_push(values, "S", 21, "5");
    EXPECT_EQ(dxf_values_take_point2(values, "S", 11), (std::pair{4.0, 5.0}));

    dxf_values_push(values, "S", 310, "0A");
    dxf_values_push(values, "S", 310, "0B");
    // No code is passed: the call takes the queued 310 texts in one go and returns the chunks
    // separately, still as hex digits.
    EXPECT_EQ(dxf_values_take_binary(values, "S"), (std::vector<std::string>{"0A", "0B"}));
    EXPECT_TRUE(dxf_values_take_binary(values, "S").empty());
}

TEST(DxfRecordValues, LastValueLookupsTrimAndTakeTheLast) {
    DxfSubclassMap map;
    // Codes 40 and 90 come twice with other codes in between, so the last value has to be found
    // per code, not by position in the list.
    const std::pair<std::int32_t, const char*> pairs[] = {{40, "1.0"}, {90, "3"},  {40, " 1.5 "},
                                                          {90, " 5"},  {1, " a "}, {5, " 2A"},
                                                          {10, "1"},   {20, "2"},  {30, "x"}};
    for (const auto& [code, text] : pairs)
        dxf_values_push(map, "AcDbX", code, text);
    EXPECT_EQ(dxf_values_all(map, "AcDbX", 40), (std::vector<std::string_view>{"1.0", " 1.5 "}));
    EXPECT_EQ(dxf_values_last_f64(map, "AcDbX", 40), 1.5);
    EXPECT_EQ(dxf_values_last_i32(map, "AcDbX", 90), 5);
    // Text keeps its blanks, while the numbers and the handle are trimmed before parsing.
    EXPECT_EQ(dxf_values_last_text(map, "AcDbX", 1), " a ");
    EXPECT_EQ(dxf_values_last_handle(map, "AcDbX", 5), 0x2Au);
    // The x under code 30 is not a number, so z is 0.0 while the other two coordinates stand.
    EXPECT_EQ(dxf_values_last_point3(map, "AcDbX", 10), (Point3{1.0, 2.0, 0.0}));
    EXPECT_EQ(dxf_values_last_i32(map, "AcDbY", 90), 0);
    EXPECT_TRUE(dxf_values_all(map, "AcDbX", 7).empty());
}

TEST(DxfRecordValues, Int32ParseTellsWhyItFailed) {
    struct Case {
        std::string text;
        std::int32_t value;
        std::optional<DxfIntParseError> error;
    };
    // Blanks around the number are dropped first, so a text of blanks alone is Empty, like no
    // text, whereas a lone sign or a blank between digits is InvalidDigit. The range errors begin
    // one step past each limit, and 23 digits still report TooLarge.
    const Case cases[] = {
        {"0", 0, std::nullopt},
        {"-2147483648", INT32_MIN, std::nullopt},
        {"+2147483647", INT32_MAX, std::nullopt},
        {"", 0, DxfIntParseError::Empty},
        {"+", 0, DxfIntParseError::InvalidDigit},
        {"1 ", 1, std::nullopt},
        {"    12", 12, std::nullopt},
        {"  ", 0, DxfIntParseError::Empty},
        {"1 2", 0, DxfIntParseError::InvalidDigit},
        {"2147483648", 0, DxfIntParseError::TooLarge},
        {"-2147483649", 0, DxfIntParseError::TooSmall},
        {"99999999999999999999999", 0, DxfIntParseError::TooLarge},
    };
    for (const auto& c : cases) {
        const auto parsed = dxf_parse_i32(c.text);
        EXPECT_EQ(parsed.error, c.error) << c.text;
        // The value is compared only after a successful parse; the 0 in the failing rows is a
        // filler and promises nothing.
        if (!c.error) {
            EXPECT_EQ(parsed.value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace cad
