#pragma once
// Unicode case mapping and white space over UTF-8 text, and the ASCII-only helpers.
//
// Case mapping is the full default mapping: the simple mappings of UnicodeData.txt replaced by the
// unconditional full mappings of SpecialCasing.txt ("ß" upper-cases to "SS", "İ" lower-cases to
// "i̇"). Lower-casing also applies the Final_Sigma rule to U+03A3. No language-specific mapping is
// applied. Invalid UTF-8 becomes U+FFFD per maximal subpart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cad::platform {

// Full upper-casing of `utf8`.
std::string to_upper(std::string_view utf8);

// Full lower-casing of `utf8`, with Final_Sigma.
std::string to_lower(std::string_view utf8);

// Append the upper- or lower-cased form of `utf8` to `out` (for callers reusing a buffer).
void append_upper(std::string& out, std::string_view utf8);
void append_lower(std::string& out, std::string_view utf8);

// True for the 25 code points with the White_Space property (U+200B and U+FEFF are not among them).
bool is_white_space(char32_t cp);

// `utf8` without the White_Space code points at both ends; a view into `utf8`.
std::string_view trim_white_space(std::string_view utf8);

// `text` with only the ASCII letters A-Z mapped to a-z (or a-z to A-Z); other bytes unchanged.
std::string to_ascii_lower(std::string_view text);
std::string to_ascii_upper(std::string_view text);

// One character (char, char32_t, ...) with only the ASCII letters A-Z mapped to a-z (or a-z to A-Z).
template <class Char>
constexpr Char ascii_lower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}
template <class Char>
constexpr Char ascii_upper(Char c) {
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

// True when `a` and `b` have the same length and are equal after mapping the ASCII letters A-Z to
// a-z; every other byte compares unchanged. Inline: lookups by tag and name make many of these.
inline bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// The value of an ASCII hexadecimal digit (0-9, a-f, A-F); none for any other character.
constexpr std::optional<std::uint8_t> ascii_hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace cad::platform
