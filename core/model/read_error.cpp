/*
 * Builds the read errors that carry numbers or handles and turns any `ReadError` into its display
 * text. The text is put together only on request: a prefix chosen by kind, then the payload fields
 * that this kind uses. The constructors here store raw values and no wording, so a change of
 * message belongs in the display functions.
 */
#include "core/model/read_error.h"

#include "core/platform/utf8.h"

namespace cad {

namespace {

constexpr char HEX_DIGITS_UPPER[] = "0123456789ABCDEF";
constexpr char HEX_DIGITS_LOWER[] = "0123456789abcdef";

// Appends the lower-case hexadecimal digits of `value` without leading zeros.
void append_hex_lower(std::string& out, std::uint32_t value) {
    // Eight digits hold any 32-bit value. They are produced lowest first and then written out
    // backwards; the loop runs at least once, so 0 gives "0".
    char digits[8];
    int count = 0;
    do {
        digits[count++] = HEX_DIGITS_LOWER[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count > 0)
        out.push_back(digits[--count]);
}

// Covers the control characters below 0x20 and from 0x7F to 0x9F, the line and paragraph
// separators (0x2028, 0x2029) and the byte order mark (0xFEFF). Tab, carriage return and line feed
// fall in the first range, but `append_quoted` handles them before asking.
bool is_escaped_as_code_point(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

// Appends `text` as a quoted literal: between double quotes, with backslash, double quote, tab,
// carriage return and line feed escaped by a backslash and every other control or invisible
// character written as \u{hex}. Invalid UTF-8 is read as U+FFFD.
void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        // `utf8_next` moves `pos` past the character it reads; nothing else in the loop advances
        // it.
        const char32_t cp = platform::utf8_next(text, pos);
        switch (cp) {
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            default:
                if (is_escaped_as_code_point(cp)) {
                    out += "\\u{";
                    append_hex_lower(out, static_cast<std::uint32_t>(cp));
                    out.push_back('}');
                } else {
                    platform::utf8_append(out, cp);
                }
        }
    }
    out.push_back('"');
}

// Each prefix ends so that the payload can follow directly, as in "handle " before 0x2A. The
// switch has no default, so a compiler can warn when a new kind is added without a prefix.
std::string_view text_prefix(ReadErrorKind kind) {
    switch (kind) {
        case ReadErrorKind::Io:
            return "IO error: ";
        case ReadErrorKind::UnsupportedVersion:
            return "Unsupported CAD version: ";
        case ReadErrorKind::Compression:
            return "Compression error: ";
        case ReadErrorKind::Parse:
            return "Parse error: ";
        case ReadErrorKind::InvalidDxfCode:
            return "Invalid DXF code: ";
        case ReadErrorKind::InvalidHandle:
            return "Invalid handle: ";
        case ReadErrorKind::ObjectNotFound:
            return "Object not found: handle ";
        case ReadErrorKind::InvalidEntityType:
            return "Invalid entity type: ";
        case ReadErrorKind::CrcMismatch:
            return "CRC checksum mismatch: expected ";
        case ReadErrorKind::InvalidFileHeader:
            return "Invalid file header: ";
        case ReadErrorKind::InvalidFileFormat:
            return "Invalid file format: ";
        case ReadErrorKind::InvalidSentinel:
            return "Invalid sentinel: ";
        case ReadErrorKind::Decompression:
            return "Decompression error: ";
        case ReadErrorKind::Decryption:
            return "Decryption error: ";
        case ReadErrorKind::Encoding:
            return "Encoding error: ";
        case ReadErrorKind::NotImplemented:
            return "Not implemented: ";
        // This kind has no prefix: its message is the bare text.
        case ReadErrorKind::Other:
            break;
    }
    return {};
}

}  // namespace

// The system's text is passed in ready-made, since nothing here looks it up from the code.
ReadError ReadError::io(std::int32_t os_code, std::string system_text) {
    ReadError error = with_text(ReadErrorKind::Io, std::move(system_text));
    error.os_code = os_code;
    return error;
}

ReadError ReadError::invalid_dxf_code(std::int32_t code) {
    ReadError error;
    error.kind = ReadErrorKind::InvalidDxfCode;
    error.dxf_code = code;
    return error;
}

// Carries the same payload as `object_not_found`; only the kind, and with it the prefix, tells the
// two apart.
ReadError ReadError::invalid_handle(Handle handle) {
    ReadError error;
    error.kind = ReadErrorKind::InvalidHandle;
    error.handle = handle;
    return error;
}

ReadError ReadError::object_not_found(Handle handle) {
    ReadError error;
    error.kind = ReadErrorKind::ObjectNotFound;
    error.handle = handle;
    return error;
}

// Both arguments have the same type, so a swapped call would compile and print the two checksums
// the wrong way round.
ReadError ReadError::crc_mismatch(std::uint32_t expected, std::uint32_t actual) {
    ReadError error;
    error.kind = ReadErrorKind::CrcMismatch;
    error.expected = expected;
    error.actual = actual;
    return error;
}

// Works like `append_hex_lower`, with sixteen digits for 64 bits, upper case and the "0x" in
// front: 42 yields A, then 2, and is written as "0x2A".
void append_hex(std::string& out, std::uint64_t value) {
    char digits[16];
    int count = 0;
    do {
        digits[count++] = HEX_DIGITS_UPPER[value & 0xF];
        value >>= 4;
    } while (value != 0);
    out += "0x";
    while (count > 0)
        out.push_back(digits[--count]);
}

// Appends without clearing `out`, so a caller can put its own words in front.
void display_read_error(const ReadError& error, std::string& out) {
    out += text_prefix(error.kind);
    switch (error.kind) {
        case ReadErrorKind::UnsupportedVersion:
            // Quoted, so that control characters in a version string show up as escapes: AC1009
            // appears as "AC1009", quotes included.
            append_quoted(out, error.text);
            return;
        case ReadErrorKind::InvalidDxfCode:
            out += std::to_string(error.dxf_code);
            return;
        case ReadErrorKind::InvalidHandle:
        case ReadErrorKind::ObjectNotFound:
            append_hex(out, error.handle);
            return;
        case ReadErrorKind::CrcMismatch:
            append_hex(out, error.expected);
            out += ", got ";
            append_hex(out, error.actual);
            return;
        default:
            // Covers the kinds that carry only text, and `Io` too, whose `os_code` is therefore
            // not part of the message.
            out += error.text;
            return;
    }
}

std::string display_read_error(const ReadError& error) {
    std::string out;
    display_read_error(error, out);
    return out;
}

}  // namespace cad
