/*
 * Converts text between UTF-8 and UTF-16, the latter as code units or as little-endian bytes. The
 * byte writer runs on the unit converter, so both encode alike.
 */
#include "core/embedded/embedded_bytes.h"

#include "core/platform/text_codecs.h"
#include "core/platform/utf8.h"

namespace cad::embedded_bytes {

std::string utf16le_to_utf8_until_zero(std::span<const std::uint8_t> bytes) {
    std::size_t units = 0;
    // Both bytes must be zero to stop, so 41 00 does not end the text.
    while (units * 2 + 1 < bytes.size() && (bytes[units * 2] != 0 || bytes[units * 2 + 1] != 0))
        ++units;
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), units * 2);
    return platform::decode_to_utf8(platform::TextEncoding::Utf16Le, view);
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = platform::utf8_next(utf8, pos);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give 0xD83D, the lower ten bits
            // 0x200 give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::vector<std::uint8_t> utf8_to_utf16le(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    for (const char16_t unit : utf8_to_utf16(utf8))
        put_u16(out, static_cast<std::uint16_t>(unit));
    return out;
}

}  // namespace cad::embedded_bytes
