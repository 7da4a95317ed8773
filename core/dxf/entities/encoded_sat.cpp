#include "core/dxf/entities/encoded_sat.h"

namespace cad {

std::string dxf_decode_sat_characters(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() / 4 + (utf8.size() % 4 != 0 ? 1 : 0));
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes of multi-byte sequences lie above 126 and pass unchanged, so the mapping can work
        // byte by byte.
        out.push_back(c >= 33 && c <= 126 ? static_cast<char>(159 - c) : ch);
    }
    return out;
}

std::string dxf_decode_text(std::string_view bytes) {
    std::string latin;
    latin.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            latin.push_back(static_cast<char>(0xC0 | (c >> 6)));
            latin.push_back(static_cast<char>(c & 0xBF));
            continue;
        }
        latin.push_back(static_cast<char>(c));
        // DXF writes a literal caret as caret and space, and the encoded 'A' is a caret: the space
        // after a caret always goes, whatever follows it and at the end of the text too.
        if (c == '^' && i + 1 < bytes.size() && bytes[i + 1] == ' ') ++i;
    }
    return dxf_decode_sat_characters(latin);
}

}  // namespace cad
