/*
 * Maps DWG version texts, code-page names and header indexes to enums, display names and encodings
 * by way of constant tables, and keeps no state. A header index is first turned into a name, which
 * then takes the same lookup as a name read from text, so both routes agree on the encoding. Input
 * that matches nothing is treated differently by kind: a version text gives none, an unknown
 * version has no container family and gives an error, and a code page falls back to windows-1252.
 */
#include "core/model/versions.h"

#include <iterator>
#include <string>

#include "core/platform/unicode.h"

namespace cad {

namespace {

using platform::TextEncoding;

// Pairs the last two characters of a six-byte version text with its enumerator; the four
// characters before them are checked apart from the table.
struct VersionCode {
    std::string_view digits;
    DwgVersion version;
};

// A version missing here is not recognised at all, so a new one needs an entry here, a name in
// VERSION_NAMES and a case in dwg_format_family.
constexpr VersionCode VERSION_CODES[] = {
    {"12", DwgVersion::AC1012}, {"14", DwgVersion::AC1014}, {"15", DwgVersion::AC1015},
    {"18", DwgVersion::AC1018}, {"21", DwgVersion::AC1021}, {"24", DwgVersion::AC1024},
    {"27", DwgVersion::AC1027}, {"32", DwgVersion::AC1032},
};

// Indexed by the numeric value of DwgVersion, so the names must stand in enumerator order, with
// "Unknown" at 0.
constexpr std::string_view VERSION_NAMES[] = {
    "Unknown", "AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032",
};
// Catches a missing or surplus name (8 + 1 = 9 entries), but not two names in the wrong order. It
// must name the last enumerator when the enum grows.
static_assert(std::size(VERSION_NAMES) == static_cast<std::size_t>(DwgVersion::AC1032) + 1);

// One accepted spelling and its encoding. Only the name looked up is lower-cased, so an entry with
// a capital letter would never match.
struct CodePageName {
    std::string_view name;  // lower case
    CodePage encoding;
};

// An absent encoding is a successful match here and means UTF-8; a name that matches nothing gives
// Windows1252 instead.
constexpr CodePage UTF8_TEXT = std::nullopt;

// Every other name, among them "iso8859-1", "dos850" and "mac-roman", gives windows-1252.
constexpr CodePageName CODE_PAGE_NAMES[] = {
    {"utf8", UTF8_TEXT},
    {"utf-8", UTF8_TEXT},
    {"ascii", UTF8_TEXT},
    {"unicode", UTF8_TEXT},
    {"ansi_874", TextEncoding::Windows874},
    {"ansi_1250", TextEncoding::Windows1250},
    {"dos852", TextEncoding::Windows1250},
    {"ansi_1251", TextEncoding::Windows1251},
    {"ansi_1252", TextEncoding::Windows1252},
    {"ansi_1253", TextEncoding::Windows1253},
    {"dos869", TextEncoding::Windows1253},
    {"ansi_1254", TextEncoding::Windows1254},
    {"dos857", TextEncoding::Windows1254},
    {"iso8859-9", TextEncoding::Windows1254},
    {"iso_8859-9", TextEncoding::Windows1254},
    {"ansi_1255", TextEncoding::Windows1255},
    {"ansi_1256", TextEncoding::Windows1256},
    {"ansi_1257", TextEncoding::Windows1257},
    {"ansi_1258", TextEncoding::Windows1258},
    {"iso8859-2", TextEncoding::Iso8859_2},
    {"iso_8859-2", TextEncoding::Iso8859_2},
    {"iso8859-3", TextEncoding::Iso8859_3},
    {"iso_8859-3", TextEncoding::Iso8859_3},
    {"iso8859-4", TextEncoding::Iso8859_4},
    {"iso_8859-4", TextEncoding::Iso8859_4},
    {"iso8859-5", TextEncoding::Iso8859_5},
    {"iso_8859-5", TextEncoding::Iso8859_5},
    {"iso8859-6", TextEncoding::Iso8859_6},
    {"iso_8859-6", TextEncoding::Iso8859_6},
    {"iso8859-7", TextEncoding::Iso8859_7},
    {"iso_8859-7", TextEncoding::Iso8859_7},
    {"iso8859-8", TextEncoding::Iso8859_8},
    {"iso_8859-8", TextEncoding::Iso8859_8},
    {"iso8859-10", TextEncoding::Iso8859_10},
    {"iso_8859-10", TextEncoding::Iso8859_10},
    {"iso8859-13", TextEncoding::Iso8859_13},
    {"iso_8859-13", TextEncoding::Iso8859_13},
    {"iso8859-14", TextEncoding::Iso8859_14},
    {"iso_8859-14", TextEncoding::Iso8859_14},
    {"iso8859-15", TextEncoding::Iso8859_15},
    {"iso_8859-15", TextEncoding::Iso8859_15},
    {"gb2312", TextEncoding::Gbk},
    {"ansi_936", TextEncoding::Gbk},
    {"big5", TextEncoding::Big5},
    {"ansi_950", TextEncoding::Big5},
    {"korean", TextEncoding::EucKr},
    {"johab", TextEncoding::EucKr},
    {"ansi_949", TextEncoding::EucKr},
    {"ansi_932", TextEncoding::ShiftJis},
    {"dos437", TextEncoding::Ibm866},
    {"dos855", TextEncoding::Ibm866},
    {"dos866", TextEncoding::Ibm866},
    {"koi8-r", TextEncoding::Koi8R},
    {"koi8-u", TextEncoding::Koi8U},
};

// The code-page names of DWG file header indexes 0 to 44; index 0, like every index above 44,
// names ANSI_1252.
constexpr std::string_view DWG_CODE_PAGE_NAMES[] = {
    "ANSI_1252", "ASCII",     "ISO8859-1", "ISO8859-2", "ISO8859-3", "ISO8859-4", "ISO8859-5", "ISO8859-6",
    "ISO8859-7", "ISO8859-8", "ISO8859-9", "DOS437",    "DOS850",    "DOS852",    "DOS855",    "DOS857",
    "DOS860",    "DOS861",    "DOS863",    "DOS864",    "DOS865",    "DOS869",    "ANSI_932",  "MAC-ROMAN",
    "BIG5",      "KOREAN",    "JOHAB",     "DOS866",    "ANSI_1250", "ANSI_1251", "ANSI_1252", "GB2312",
    "ANSI_1253", "ANSI_1254", "ANSI_1255", "ANSI_1256", "ANSI_1257", "ANSI_874",  "ANSI_932",  "GB2312",
    "KOREAN",    "BIG5",      "JOHAB",     "UTF-8",     "ANSI_1258",
};
// The position is the index, so a dropped name would shift the meaning of every index after it;
// the count guards against that.
static_assert(std::size(DWG_CODE_PAGE_NAMES) == 45);

}  // namespace

std::optional<DwgVersion> dwg_version_from_code(std::string_view code) {
    // The exact length keeps both substr calls in range and leaves exactly two characters for the
    // digits, so a text with trailing bytes is refused rather than cut.
    if (code.size() != 6) return std::nullopt;
    const std::string_view prefix = code.substr(0, 4);
    if (prefix != "AC10" && prefix != "AD10") return std::nullopt;
    const std::string_view digits = code.substr(4);
    // "AD1015" passes the prefix test and its "15" gives AC1015; "AC1009" passes it too, but "09"
    // is not in the table and gives none.
    for (const VersionCode& entry : VERSION_CODES)
        if (entry.digits == digits) return entry.version;
    return std::nullopt;
}

std::string_view dwg_version_name(DwgVersion version) {
    const auto index = static_cast<std::size_t>(version);
    // A value cast from outside the enum also reads as "Unknown" instead of running past the
    // table.
    return index < std::size(VERSION_NAMES) ? VERSION_NAMES[index] : VERSION_NAMES[0];
}

Result<DwgFormatFamily> dwg_format_family(DwgVersion version) {
    switch (version) {
        case DwgVersion::AC1012:
        case DwgVersion::AC1014:
            return DwgFormatFamily::R13R14;
        case DwgVersion::AC1015:
            return DwgFormatFamily::R2000;
        case DwgVersion::AC1018:
            return DwgFormatFamily::R2004;
        case DwgVersion::AC1021:
            return DwgFormatFamily::R2007;
        case DwgVersion::AC1024:
        case DwgVersion::AC1027:
        case DwgVersion::AC1032:
            return DwgFormatFamily::R2010Plus;
        // Leaves the switch for the error below, as does a value that is no enumerator. Without a
        // default case, compilers can warn when a new enumerator is not handled.
        case DwgVersion::Unknown:
            break;
    }
    return ReadError::unsupported_version(std::string(dwg_version_name(version)));
}

CodePage code_page_by_name(std::string_view name) {
    // The copy is lower-cased once, before the scan, so that each table entry needs only a plain
    // comparison.
    const std::string lower = platform::to_ascii_lower(name);
    for (const CodePageName& entry : CODE_PAGE_NAMES)
        if (entry.name == lower) return entry.encoding;
    return TextEncoding::Windows1252;
}

std::string_view dwg_code_page_name(std::uint16_t index) {
    return index < std::size(DWG_CODE_PAGE_NAMES) ? DWG_CODE_PAGE_NAMES[index] : "ANSI_1252";
}

platform::TextEncoding code_page_by_dwg_index(std::uint16_t index) {
    // Index 28 gives "ANSI_1250" and so Windows1250. Indexes 1 ("ASCII") and 43 ("UTF-8") give an
    // absent encoding, which value_or turns into Windows1252, because this result has no way to
    // say UTF-8.
    return code_page_by_name(dwg_code_page_name(index)).value_or(TextEncoding::Windows1252);
}

}  // namespace cad
