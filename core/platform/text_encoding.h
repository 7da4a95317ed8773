#pragma once
// The text encodings that drawings use, by their WHATWG Encoding Standard names.

#include <cstdint>
#include <optional>
#include <string_view>

namespace cad::platform {

enum class TextEncoding : std::uint8_t {
    Utf8,
    Utf16Le,
    Utf16Be,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Gbk,
    Big5,
    EucKr,
    ShiftJis,
    Ibm866,
    Koi8R,
    Koi8U,
};

inline constexpr int TEXT_ENCODING_COUNT = static_cast<int>(TextEncoding::Koi8U) + 1;

// The WHATWG name ("windows-1252", "GBK", "Shift_JIS", "UTF-8", "UTF-16LE", ...).
std::string_view text_encoding_name(TextEncoding encoding);

// The encoding of a WHATWG name, compared ignoring ASCII case; labels other than the names are
// not recognised.
std::optional<TextEncoding> text_encoding_from_name(std::string_view name);

}  // namespace cad::platform
