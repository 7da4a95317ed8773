// Every decoder and encoder of the text codecs: the first byte chooses the encoding, the rest is
// the input, read both as bytes to decode and as UTF-8 to encode.
//
// Checked: decoding gives well-formed UTF-8 of at most three bytes per input byte; encoding into
// a legacy encoding and decoding again gives back each character (Shift_JIS maps U+00A5, U+203E
// and U+2212 to other characters) or its "&#NNN;" reference; encoding into UTF-8 or UTF-16 gives
// the text with invalid sequences replaced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/text_codecs.h"
#include "core/platform/text_encoding.h"
#include "core/platform/utf8.h"

namespace {

using cad::platform::TextEncoding;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

char32_t shift_jis_target(char32_t cp) {
    switch (cp) {
        case 0x00A5:
            return 0x5C;
        case 0x203E:
            return 0x7E;
        case 0x2212:
            return 0xFF0D;
        default:
            return cp;
    }
}

void check_encoding(TextEncoding encoding, std::string_view text) {
    const std::string clean = cad::platform::utf8_sanitize(text);
    const std::string encoded = cad::platform::encode_from_utf8(encoding, text);
    if (encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf16Le ||
        encoding == TextEncoding::Utf16Be) {
        check(encoded == clean);
        return;
    }
    const std::string back = cad::platform::decode_to_utf8(encoding, encoded);
    const std::string_view rest_all(back);
    std::size_t in = 0;
    std::size_t out = 0;
    std::string expected;
    while (in < clean.size()) {
        char32_t cp = cad::platform::utf8_next(clean, in);
        if (encoding == TextEncoding::ShiftJis) cp = shift_jis_target(cp);
        const std::string_view rest = rest_all.substr(out);
        expected.clear();
        cad::platform::utf8_append(expected, cp);
        if (rest.substr(0, expected.size()) != expected) {
            // Unmappable (never one of the remapped Shift_JIS characters).
            expected = "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
            check(rest.substr(0, expected.size()) == expected);
        }
        out += expected.size();
    }
    check(out == back.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto encoding = static_cast<TextEncoding>(data[0] % cad::platform::TEXT_ENCODING_COUNT);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string decoded = cad::platform::decode_to_utf8(encoding, input);
    check(decoded.size() <= 3 * input.size());
    check(cad::platform::utf8_sanitize(decoded) == decoded);

    check_encoding(encoding, input);
    check_encoding(encoding, decoded);
    return 0;
}
