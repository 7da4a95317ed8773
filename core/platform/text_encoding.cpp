/*
 * Maps encoding values to names and back through one table in which a value's number is its index,
 * so a new enumerator needs its name at the same position.
 */
#include "core/platform/text_encoding.h"

#include "core/platform/unicode.h"

#include <array>
#include <cstddef>

namespace cad::platform {
namespace {

// The names in the order of the enumeration.
constexpr std::array<std::string_view, TEXT_ENCODING_COUNT> NAMES = {
    "UTF-8",        "UTF-16LE",     "UTF-16BE",     "windows-874",  "windows-1250", "windows-1251",
    "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257",
    "windows-1258", "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",   "ISO-8859-6",
    "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",
    "GBK",          "Big5",         "EUC-KR",       "Shift_JIS",    "IBM866",       "KOI8-R",
    "KOI8-U",
};

}  // namespace

std::string_view text_encoding_name(TextEncoding encoding) {
    const auto i = static_cast<std::size_t>(encoding);
    // The last valid index is 30, so a value cast from 31 or more gives an empty view rather than
    // a read past the table.
    return i < NAMES.size() ? NAMES[i] : std::string_view{};
}

std::optional<TextEncoding> text_encoding_from_name(std::string_view name) {
    // The matching index is itself the result: "gbk" matches at 24, which casts to Gbk.
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        if (eq_ignore_ascii_case(name, NAMES[i])) return static_cast<TextEncoding>(i);
    return std::nullopt;
}

}  // namespace cad::platform
