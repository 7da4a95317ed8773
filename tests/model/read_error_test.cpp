/*
 * Checks how read errors are shown and compared, and how a result carries either a value or such
 * an error. Display cases pair an error with its numeric kind and exact text, and escape cases pin
 * how a version text is quoted. Three small functions return success or failure through implicit
 * conversions; the last test reads their results back by value, by move and by an access that must
 * throw.
 */
#include "core/model/read_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace cad {
namespace {

struct DisplayCase {
    ReadError error;
    // The kind as an integer, so reordering the error kinds breaks these cases even when the texts
    // stay right.
    int tag;
    std::string text;
};

TEST(ReadErrorTest, DisplaysEveryVariantWithItsTag) {
    // Handles and checksums print as uppercase hex without leading zeros (31 as 0x1F, 0 as 0x0),
    // DXF codes as signed decimals. Kind 16 prints its text with no prefix.
    const std::vector<DisplayCase> cases = {
        {ReadError::io(2, "No such file or directory"), 0, "IO error: No such file or directory"},
        {ReadError::unsupported_version("AC1009"), 1, "Unsupported CAD version: \"AC1009\""},
        {ReadError::compression("bad block"), 2, "Compression error: bad block"},
        {ReadError::parse("Unexpected EOF after code 0 at line 1"), 3,
         "Parse error: Unexpected EOF after code 0 at line 1"},
        {ReadError::invalid_dxf_code(-5), 4, "Invalid DXF code: -5"},
        {ReadError::invalid_handle(31), 5, "Invalid handle: 0x1F"},
        {ReadError::object_not_found(0), 6, "Object not found: handle 0x0"},
        {ReadError::invalid_entity_type("FOO"), 7, "Invalid entity type: FOO"},
        {ReadError::crc_mismatch(0x1F, 0x2A), 8, "CRC checksum mismatch: expected 0x1F, got 0x2A"},
        {ReadError::invalid_file_header("too short"), 9, "Invalid file header: too short"},
        {ReadError::invalid_file_format("not a drawing"), 10, "Invalid file format: not a drawing"},
        {ReadError::invalid_sentinel("header end"), 11, "Invalid sentinel: header end"},
        {ReadError::decompression("literal run past end"), 12, "Decompression error: literal run past end"},
        {ReadError::decryption("bad key"), 13, "Decryption error: bad key"},
        {ReadError::encoding("bad code page"), 14, "Encoding error: bad code page"},
        {ReadError::not_implemented("R12"), 15, "Not implemented: R12"},
        {ReadError::other("plain words"), 16, "plain words"},
        // Payload extremes.
        {ReadError::invalid_dxf_code(std::numeric_limits<std::int32_t>::min()), 4,
         "Invalid DXF code: -2147483648"},
        {ReadError::invalid_dxf_code(1071), 4, "Invalid DXF code: 1071"},
        {ReadError::invalid_handle(255), 5, "Invalid handle: 0xFF"},
        {ReadError::object_not_found(std::numeric_limits<std::uint64_t>::max()), 6,
         "Object not found: handle 0xFFFFFFFFFFFFFFFF"},
        {ReadError::crc_mismatch(0, 0xFFFFFFFF), 8, "CRC checksum mismatch: expected 0x0, got 0xFFFFFFFF"},
        {ReadError::other(""), 16, ""},
        // Only UnsupportedVersion quotes its text.
        {ReadError::parse("a \"b\"\t\\"), 3, "Parse error: a \"b\"\t\\"},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(static_cast<int>(c.error.kind), c.tag) << c.text;
        EXPECT_EQ(display_read_error(c.error), c.text);
    }
}

TEST(ReadErrorTest, DisplayAppendsToTheSink) {
    // The overload with a sink keeps what the string already holds and adds to its end, so a
    // caller can build a longer message.
    std::string out = "read failed: ";
    display_read_error(ReadError::invalid_handle(0xABC), out);
    EXPECT_EQ(out, "read failed: Invalid handle: 0xABC");
}

TEST(ReadErrorTest, UnsupportedVersionQuotesAndEscapesItsText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Unknown", R"("Unknown")"},
        {"", R"("")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\t\r\n", R"("\t\r\n")"},
        {std::string("a\0b", 3), R"("a\u{0}b")"},
        {"\x01\x1b\x1f", R"("\u{1}\u{1b}\u{1f}")"},
        {"\x7f", R"("\u{7f}")"},
        {"\xC2\x80\xC2\x85\xC2\x9F", R"("\u{80}\u{85}\u{9f}")"},  // C1 controls
        {"\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF", R"("\u{2028}\u{2029}\u{feff}")"},
        // Printable text outside ASCII stays as it is, including U+00A0 and U+FFFD.
        {"\xC2\xA0\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD",
         "\"\xC2\xA0\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD\""},
        // Invalid UTF-8 reads as U+FFFD, one per maximal subpart.
        {"A\xFF"
         "B",
         "\"A\xEF\xBF\xBD"
         "B\""},
        {"\xE2\x82"
         "x\xF0\x9F",
         "\"\xEF\xBF\xBDx\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an encoded surrogate
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(display_read_error(ReadError::unsupported_version(text)),
                  "Unsupported CAD version: " + quoted)
            << text;
}

TEST(ReadErrorTest, ErrorsCompareByVariantAndPayload) {
    EXPECT_EQ(ReadError::parse("x"), ReadError::parse("x"));
    EXPECT_NE(ReadError::parse("x"), ReadError::other("x"));
    EXPECT_NE(ReadError::invalid_handle(1), ReadError::object_not_found(1));
    EXPECT_NE(ReadError::crc_mismatch(1, 2), ReadError::crc_mismatch(2, 1));
    // The system code is kept beside the text; the displayed message leaves it out.
    EXPECT_EQ(ReadError::io(5, "Input/output error").os_code, 5);
    // A record fault is a parse error of another reach: told apart by type, displayed alike.
    EXPECT_NE(ReadError::record_fault("x"), ReadError::parse("x"));
    EXPECT_TRUE(ReadError::record_fault("x").is_record_fault());
    EXPECT_FALSE(ReadError::parse("x").is_record_fault());
    EXPECT_EQ(display_read_error(ReadError::record_fault("x")), display_read_error(ReadError::parse("x")));
}

Result<int> half(int value) {
    // A bare error or a bare value converts to the result on return: 7 gives the parse error and 8
    // gives 4.
    if (value % 2 != 0) return ReadError::parse("odd");
    return value / 2;
}

Result<std::string> name_of(bool ok) {
    if (!ok) return ReadError::other("none");
    return "name";  // converts to std::string
}

Result<void> check(bool ok) {
    if (!ok) return ReadError::decryption("no key");
    return {};
}

TEST(ResultTest, HoldsAValueOrAnError) {
    const Result<int> even = half(8);
    ASSERT_TRUE(even.has_value());
    EXPECT_EQ(*even, 4);
    EXPECT_EQ(even.value_or(-1), 4);

    const Result<int> odd = half(7);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), ReadError::parse("odd"));
    EXPECT_EQ(odd.value_or(-1), -1);
    // Asking an error for its value throws instead of returning a default, unlike value_or above.
    // The cast to void discards a result that the check does not need.
    EXPECT_THROW((void)odd.value(), std::bad_variant_access);

    Result<std::string> name = name_of(true);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 4u);
    // Moves the text out, so it comes after the size check and nothing reads `name` again.
    EXPECT_EQ(std::move(name).value(), "name");
    EXPECT_EQ(name_of(false).error().text, "none");

    // A move-only value: this case would not compile if the result had to copy what it holds on
    // the way in or out.
    Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
    ASSERT_TRUE(owned);
    const std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 3);

    EXPECT_TRUE(check(true));
    const Result<void> failed = check(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(display_read_error(failed.error()), "Decryption error: no key");
    // Asking a success for its error throws too, but Result<void> gives bad_optional_access, where
    // Result<int> gave bad_variant_access for a missing value.
    EXPECT_THROW((void)check(true).error(), std::bad_optional_access);
}

}  // namespace
}  // namespace cad
