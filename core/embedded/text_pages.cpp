/*
 * Turns a 16-bit code page number into one of the platform's text encodings and decodes bytes to
 * UTF-8. Both lookups share one table: the property set lookup answers 1200 itself and passes
 * other numbers on. The encoding handed to the decoder is only a default, since a byte-order mark
 * at the front of the bytes replaces it.
 */
#include "core/embedded/text_pages.h"

#include <string_view>

#include "core/platform/text_codecs.h"

namespace cad {

using platform::TextEncoding;

TextEncoding vba_text_encoding(std::uint16_t code_page) {
    switch (code_page) {
        case 866:
            return TextEncoding::Ibm866;
        case 874:
            return TextEncoding::Windows874;
        case 932:
            return TextEncoding::ShiftJis;
        case 936:
            return TextEncoding::Gbk;
        case 949:
            return TextEncoding::EucKr;
        case 950:
            return TextEncoding::Big5;
        case 1250:
            return TextEncoding::Windows1250;
        case 1251:
            return TextEncoding::Windows1251;
        case 1253:
            return TextEncoding::Windows1253;
        case 1254:
            return TextEncoding::Windows1254;
        case 1255:
            return TextEncoding::Windows1255;
        case 1256:
            return TextEncoding::Windows1256;
        case 1257:
            return TextEncoding::Windows1257;
        case 1258:
            return TextEncoding::Windows1258;
        case 65001:
            return TextEncoding::Utf8;
        default:
            // An unlisted number is not reported, so a caller cannot tell 1252 from a page the
            // table lacks.
            return TextEncoding::Windows1252;
    }
}

TextEncoding property_set_text_encoding(std::uint16_t code_page) {
    return code_page == 1200 ? TextEncoding::Utf16Le : vba_text_encoding(code_page);
}

std::string embedded_decode_text(std::span<const std::uint8_t> bytes, TextEncoding encoding) {
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Each size test comes before the indexing, so empty or one-byte input is never read past its
    // end and keeps the given encoding.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        encoding = TextEncoding::Utf8;
        view.remove_prefix(3);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        encoding = TextEncoding::Utf16Le;
        view.remove_prefix(2);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        encoding = TextEncoding::Utf16Be;
        view.remove_prefix(2);
    }
    return platform::decode_to_utf8(encoding, view);
}

}  // namespace cad
