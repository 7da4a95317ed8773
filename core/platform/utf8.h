#pragma once
// UTF-8 stepping with the Encoding Standard's error handling: an invalid sequence yields one
// U+FFFD per maximal subpart, and the byte that broke a sequence is read again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cad::platform {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the code point at `pos` and advances `pos` past it (or past the maximal subpart of an
// invalid sequence, giving U+FFFD). `pos` must be below `text.size()`.
inline char32_t utf8_next(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos++);
    if (lead < 0x80) return lead;
    int needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
        needed = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
        needed = 3;
        cp = lead & 0x07;
    } else {
        return REPLACEMENT_CHARACTER;
    }
    while (needed > 0) {
        if (pos >= text.size()) return REPLACEMENT_CHARACTER;
        const unsigned char b = byte(pos);
        if (b < lower || b > upper) return REPLACEMENT_CHARACTER;  // b is read again
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
        --needed;
    }
    return cp;
}

// Appends the UTF-8 form of a scalar value; surrogates and values above U+10FFFF append U+FFFD.
inline void utf8_append(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = REPLACEMENT_CHARACTER;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Writes the UTF-16 units of `text` (invalid sequences as U+FFFD) at `out`, which has room for
// `text.size()` units (a text never takes more units than it has bytes), and returns their number.
// ASCII bytes and the well-formed two- and three-byte sequences of most texts are decoded here; the
// rest by `utf8_next`.
inline std::size_t utf16_write(std::string_view text, std::uint16_t* const out) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const auto continues = [&](std::size_t i) { return i < size && (bytes[i] & 0xC0) == 0x80; };
    std::uint16_t* next = out;
    for (std::size_t pos = 0; pos < size;) {
        const unsigned char lead = bytes[pos];
        if (lead < 0x80) {
            *next++ = lead;
            ++pos;
        } else if (lead >= 0xC2 && lead <= 0xDF && continues(pos + 1)) {
            *next++ = static_cast<std::uint16_t>(((lead & 0x1F) << 6) | (bytes[pos + 1] & 0x3F));
            pos += 2;
        } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && continues(pos + 1) && continues(pos + 2)) {
            *next++ = static_cast<std::uint16_t>(((lead & 0x0F) << 12) | ((bytes[pos + 1] & 0x3F) << 6) |
                                                 (bytes[pos + 2] & 0x3F));
            pos += 3;
        } else {
            const char32_t cp = utf8_next(text, pos);
            if (cp >= 0x10000) {
                const char32_t v = cp - 0x10000;
                *next++ = static_cast<std::uint16_t>(0xD800 + (v >> 10));
                *next++ = static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF));
            } else {
                *next++ = static_cast<std::uint16_t>(cp);
            }
        }
    }
    return static_cast<std::size_t>(next - out);
}

// Appends the UTF-16 units of `text` (invalid sequences as U+FFFD), with carriage returns and line
// feeds as spaces when `flatten_breaks` is set.
inline void utf16_append(std::vector<std::uint16_t>& out, std::string_view text,
                         bool flatten_breaks = false) {
    if (!flatten_breaks) {
        const std::size_t before = out.size();
        out.resize(before + text.size());
        out.resize(before + utf16_write(text, out.data() + before));
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = utf8_next(text, pos);
        if (flatten_breaks && (cp == U'\r' || cp == U'\n')) cp = U' ';
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
}

// Replaces every invalid sequence of `text` with U+FFFD (maximal subparts).
inline std::string utf8_sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        utf8_append(out, utf8_next(text, pos));
    return out;
}

}  // namespace cad::platform
