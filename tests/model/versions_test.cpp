/*
 * Pins down the lookups that turn what a drawing says about itself into a version, a format family
 * and a text encoding. Each test walks a table of inputs with expected answers, and the tests
 * share no state. The lookups differ in how they treat unknown input: a version code gives
 * nullopt, a format family gives an error, and a code page falls back to Windows-1252. For code
 * page names, nullopt is a regular answer of its own, given for the UTF-8, ASCII and Unicode
 * names.
 */
#include "core/model/versions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cad {
namespace {

using platform::TextEncoding;

// A code must match in full, with its letter case and without surrounding spaces. The prefix "AD"
// is accepted beside "AC" and leads to the same version, while "AE" is not. Numbers in between,
// such as AC1013, are not rounded to a neighbour.
TEST(VersionsTest, VersionFromCode) {
    // The inputs are strings with a length, not character pointers, so that a NUL can be part of
    // them: "AC1015" plus a NUL has seven bytes and must fail. The last literal is split after its
    // NUL because "\015" would be read as one octal escape.
    const std::vector<std::pair<std::string, std::optional<DwgVersion>>> cases = {
        {"AC1012", DwgVersion::AC1012},
        {"AC1014", DwgVersion::AC1014},
        {"AC1015", DwgVersion::AC1015},
        {"AC1018", DwgVersion::AC1018},
        {"AC1021", DwgVersion::AC1021},
        {"AC1024", DwgVersion::AC1024},
        {"AC1027", DwgVersion::AC1027},
        {"AC1032", DwgVersion::AC1032},
        {"AD1015", DwgVersion::AC1015},
        {"AD1032", DwgVersion::AC1032},
        {"ac1015", std::nullopt},
        {"Ac1015", std::nullopt},
        {"AC1015 ", std::nullopt},
        {" AC1015", std::nullopt},
        {"AC101", std::nullopt},
        {"", std::nullopt},
        {"AC1009", std::nullopt},
        {"AC1013", std::nullopt},
        {"AC1033", std::nullopt},
        {"AE1015", std::nullopt},
        {"AC2015", std::nullopt},
        {std::string("AC1015\0", 7), std::nullopt},
        {std::string("AC10\0"
                     "15",
                     7),
         std::nullopt},
    };
    // The quotes in the message make leading and trailing spaces visible when a case fails.
    for (const auto& [code, version] : cases)
        EXPECT_EQ(dwg_version_from_code(code), version) << '"' << code << '"';
}

// The rows are in the order of the enumeration, so a row's position is also the number of its
// enumerator, from 0 for Unknown to 8 for AC1032. Code that compares versions with < depends on
// newer versions having larger numbers.
TEST(VersionsTest, NamesAndOrder) {
    const std::vector<std::pair<DwgVersion, std::string>> cases = {
        {DwgVersion::Unknown, "Unknown"}, {DwgVersion::AC1012, "AC1012"}, {DwgVersion::AC1014, "AC1014"},
        {DwgVersion::AC1015, "AC1015"},   {DwgVersion::AC1018, "AC1018"}, {DwgVersion::AC1021, "AC1021"},
        {DwgVersion::AC1024, "AC1024"},   {DwgVersion::AC1027, "AC1027"}, {DwgVersion::AC1032, "AC1032"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [version, name] = cases[i];
        EXPECT_EQ(static_cast<std::size_t>(version), i);
        EXPECT_EQ(dwg_version_name(version), name);
        // Row 0 is left out because it has no predecessor and "Unknown" is a label, not a code to
        // be read back. For the others the name and the code are the same text, so the round trip
        // must return the version.
        if (i > 0) {
            EXPECT_LT(cases[i - 1].first, version);
            EXPECT_EQ(dwg_version_from_code(name), version);
        }
    }
    // A value outside the enumeration is named like Unknown.
    EXPECT_EQ(dwg_version_name(static_cast<DwgVersion>(200)), "Unknown");
}

// Versions that share a file layout share a family: AC1012 and AC1014 form one, AC1024, AC1027 and
// AC1032 another, and the three between them have one each.
TEST(VersionsTest, FormatFamily) {
    const std::vector<std::pair<DwgVersion, DwgFormatFamily>> cases = {
        {DwgVersion::AC1012, DwgFormatFamily::R13R14},    {DwgVersion::AC1014, DwgFormatFamily::R13R14},
        {DwgVersion::AC1015, DwgFormatFamily::R2000},     {DwgVersion::AC1018, DwgFormatFamily::R2004},
        {DwgVersion::AC1021, DwgFormatFamily::R2007},     {DwgVersion::AC1024, DwgFormatFamily::R2010Plus},
        {DwgVersion::AC1027, DwgFormatFamily::R2010Plus}, {DwgVersion::AC1032, DwgFormatFamily::R2010Plus},
    };
    for (const auto& [version, family] : cases) {
        const Result<DwgFormatFamily> result = dwg_format_family(version);
        // This has to be an ASSERT, since the next line dereferences the result, which holds a
        // family only on success.
        ASSERT_TRUE(result) << dwg_version_name(version);
        EXPECT_EQ(*result, family) << dwg_version_name(version);
    }
    // The value 9 is the first one past AC1032. It gives the same error as Unknown, because the
    // error carries the version's name and values outside the enumeration are named "Unknown" too.
    for (const DwgVersion version : {DwgVersion::Unknown, static_cast<DwgVersion>(9)}) {
        const Result<DwgFormatFamily> unknown = dwg_format_family(version);
        ASSERT_FALSE(unknown);
        // The error is compared as a value and then as displayed text, so a change of the wording
        // and a change of the error kind fail on separate lines.
        EXPECT_EQ(unknown.error(), ReadError::unsupported_version("Unknown"));
        EXPECT_EQ(display_read_error(unknown.error()), "Unsupported CAD version: \"Unknown\"");
    }
}

// Several names share an encoding where there is no separate one for them, such as DOS852 with
// Windows-1250 or JOHAB with EUC-KR. ISO names are known with and without the underscore, but
// "ISO-8859-2" with a hyphen is not and gets the fallback.
TEST(VersionsTest, CodePageByName) {
    const std::vector<std::pair<std::string, CodePage>> cases = {
        // Every name that has an entry, as written in upper case by DXF files.
        {"UTF8", std::nullopt},
        {"UTF-8", std::nullopt},
        {"ASCII", std::nullopt},
        {"UNICODE", std::nullopt},
        {"ANSI_874", TextEncoding::Windows874},
        {"ANSI_1250", TextEncoding::Windows1250},
        {"DOS852", TextEncoding::Windows1250},
        {"ANSI_1251", TextEncoding::Windows1251},
        {"ANSI_1252", TextEncoding::Windows1252},
        {"ANSI_1253", TextEncoding::Windows1253},
        {"DOS869", TextEncoding::Windows1253},
        {"ANSI_1254", TextEncoding::Windows1254},
        {"DOS857", TextEncoding::Windows1254},
        {"ISO8859-9", TextEncoding::Windows1254},
        {"ISO_8859-9", TextEncoding::Windows1254},
        {"ANSI_1255", TextEncoding::Windows1255},
        {"ANSI_1256", TextEncoding::Windows1256},
        {"ANSI_1257", TextEncoding::Windows1257},
        {"ANSI_1258", TextEncoding::Windows1258},
        {"ISO8859-2", TextEncoding::Iso8859_2},
        {"ISO_8859-2", TextEncoding::Iso8859_2},
        {"ISO8859-3", TextEncoding::Iso8859_3},
        {"ISO_8859-3", TextEncoding::Iso8859_3},
        {"ISO8859-4", TextEncoding::Iso8859_4},
        {"ISO_8859-4", TextEncoding::Iso8859_4},
        {"ISO8859-5", TextEncoding::Iso8859_5},
        {"ISO_8859-5", TextEncoding::Iso8859_5},
        {"ISO8859-6", TextEncoding::Iso8859_6},
        {"ISO_8859-6", TextEncoding::Iso8859_6},
        {"ISO8859-7", TextEncoding::Iso8859_7},
        {"ISO_8859-7", TextEncoding::Iso8859_7},
        {"ISO8859-8", TextEncoding::Iso8859_8},
        {"ISO_8859-8", TextEncoding::Iso8859_8},
        {"ISO8859-10", TextEncoding::Iso8859_10},
        {"ISO_8859-10", TextEncoding::Iso8859_10},
        {"ISO8859-13", TextEncoding::Iso8859_13},
        {"ISO_8859-13", TextEncoding::Iso8859_13},
        {"ISO8859-14", TextEncoding::Iso8859_14},
        {"ISO_8859-14", TextEncoding::Iso8859_14},
        {"ISO8859-15", TextEncoding::Iso8859_15},
        {"ISO_8859-15", TextEncoding::Iso8859_15},
        {"GB2312", TextEncoding::Gbk},
        {"ANSI_936", TextEncoding::Gbk},
        {"BIG5", TextEncoding::Big5},
        {"ANSI_950", TextEncoding::Big5},
        {"KOREAN", TextEncoding::EucKr},
        {"JOHAB", TextEncoding::EucKr},
        {"ANSI_949", TextEncoding::EucKr},
        {"ANSI_932", TextEncoding::ShiftJis},
        {"DOS437", TextEncoding::Ibm866},
        {"DOS855", TextEncoding::Ibm866},
        {"DOS866", TextEncoding::Ibm866},
        {"KOI8-R", TextEncoding::Koi8R},
        {"KOI8-U", TextEncoding::Koi8U},
        // Case: only ASCII letters are folded.
        {"ansi_936", TextEncoding::Gbk},
        {"Ansi_936", TextEncoding::Gbk},
        {"utf-8", std::nullopt},
        {"koi8-u", TextEncoding::Koi8U},
        {"\xC4\xB0SO8859-2", TextEncoding::Windows1252},  // U+0130 is not an ASCII I
        // No trimming, no other spellings.
        {" ANSI_936", TextEncoding::Windows1252},
        {"ANSI_936 ", TextEncoding::Windows1252},
        {"ANSI-936", TextEncoding::Windows1252},
        {"ISO-8859-2", TextEncoding::Windows1252},
        {"ISO8859-11", TextEncoding::Windows1252},
        {"ISO8859-16", TextEncoding::Windows1252},
        {"windows-1251", TextEncoding::Windows1252},
        {std::string("UTF-8\0", 6), TextEncoding::Windows1252},
        // Fallbacks.
        {"", TextEncoding::Windows1252},
        {"ISO8859-1", TextEncoding::Windows1252},
        {"ISO_8859-1", TextEncoding::Windows1252},
        {"DOS850", TextEncoding::Windows1252},
        {"DOS860", TextEncoding::Windows1252},
        {"DOS861", TextEncoding::Windows1252},
        {"DOS863", TextEncoding::Windows1252},
        {"DOS864", TextEncoding::Windows1252},
        {"DOS865", TextEncoding::Windows1252},
        {"MAC-ROMAN", TextEncoding::Windows1252},
    };
    // A fallback cannot be told from a real "ANSI_1252" by the result, so a name missing from the
    // lookup goes unnoticed unless it has a row here.
    for (const auto& [name, page] : cases)
        EXPECT_EQ(code_page_by_name(name), page) << '"' << name << '"';
}

// The numbering holds some code pages twice, for example ANSI_932 at 22 and 38 and GB2312 at 31
// and 39, and both places must agree. Unlike the lookup by name, UTF-8 at 43 and ASCII at 1 give
// Windows-1252 and not nullopt.
TEST(VersionsTest, CodePageByDwgIndex) {
    // The position in this array is the index under test, so a row added or dropped in the middle
    // shifts all that follow. From 3 to 9 the ISO part number is the index minus one: index 5 is
    // ISO 8859-4.
    const TextEncoding by_index[] = {
        TextEncoding::Windows1252,  // 0: unused
        TextEncoding::Windows1252,  // 1 ASCII
        TextEncoding::Windows1252,  // 2 ISO8859-1
        TextEncoding::Iso8859_2,    // 3
        TextEncoding::Iso8859_3,    // 4
        TextEncoding::Iso8859_4,    // 5
        TextEncoding::Iso8859_5,    // 6
        TextEncoding::Iso8859_6,    // 7
        TextEncoding::Iso8859_7,    // 8
        TextEncoding::Iso8859_8,    // 9
        TextEncoding::Windows1254,  // 10 ISO8859-9
        TextEncoding::Ibm866,       // 11 DOS437
        TextEncoding::Windows1252,  // 12 DOS850
        TextEncoding::Windows1250,  // 13 DOS852
        TextEncoding::Ibm866,       // 14 DOS855
        TextEncoding::Windows1254,  // 15 DOS857
        TextEncoding::Windows1252,  // 16 DOS860
        TextEncoding::Windows1252,  // 17 DOS861
        TextEncoding::Windows1252,  // 18 DOS863
        TextEncoding::Windows1252,  // 19 DOS864
        TextEncoding::Windows1252,  // 20 DOS865
        TextEncoding::Windows1253,  // 21 DOS869
        TextEncoding::ShiftJis,     // 22 ANSI_932
        TextEncoding::Windows1252,  // 23 MAC-ROMAN
        TextEncoding::Big5,         // 24 BIG5
        TextEncoding::EucKr,        // 25 KOREAN
        TextEncoding::EucKr,        // 26 JOHAB
        TextEncoding::Ibm866,       // 27 DOS866
        TextEncoding::Windows1250,  // 28
        TextEncoding::Windows1251,  // 29
        TextEncoding::Windows1252,  // 30
        TextEncoding::Gbk,          // 31 GB2312
        TextEncoding::Windows1253,  // 32
        TextEncoding::Windows1254,  // 33
        TextEncoding::Windows1255,  // 34
        TextEncoding::Windows1256,  // 35
        TextEncoding::Windows1257,  // 36
        TextEncoding::Windows874,   // 37
        TextEncoding::ShiftJis,     // 38 ANSI_932
        TextEncoding::Gbk,          // 39 GB2312
        TextEncoding::EucKr,        // 40 KOREAN
        TextEncoding::Big5,         // 41 BIG5
        TextEncoding::EucKr,        // 42 JOHAB
        TextEncoding::Windows1252,  // 43 UTF-8
        TextEncoding::Windows1258,  // 44
        TextEncoding::Windows1252,  // 45: beyond the table
    };
    // The loop runs to the size of the array and so includes 45, the first index without an entry.
    for (std::uint16_t index = 0; index < std::size(by_index); ++index)
        EXPECT_EQ(code_page_by_dwg_index(index), by_index[index]) << "index " << index;
    // Indices far outside the table, up to the largest 16-bit value, must get the fallback and not
    // read past the end of a table.
    for (const std::uint16_t index : {46, 255, 256, 65535})
        EXPECT_EQ(code_page_by_dwg_index(index), TextEncoding::Windows1252) << "index " << index;
}

}  // namespace
}  // namespace cad
