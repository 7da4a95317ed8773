/*
 * Turns lists of group codes and text values into DXF bytes and gives readers over them, so that a
 * small drawing can be built in memory. The pairs go through write_dxf_pairs, which writes either
 * text lines or a sentinel followed by binary codes and values; dxf_source_bytes then looks at the
 * bytes alone to choose the matching reader. The source it returns keeps the bytes beside the
 * reader, because the reader works on a view of them. Setup errors are thrown as exceptions, while
 * read_all_pairs gives back the pairs read before an error.
 */
#include "tests/support/dxf_pair_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/platform/unicode.h"

namespace cad::test {

namespace {

// Writes the lowest byte first whatever the machine's own byte order: 1000 as a 16-bit value
// becomes 232, 3. The unsigned copy gives negative numbers their two's complement bytes, so -1
// becomes 255, 255.
template <class T>
void put_le(std::vector<std::uint8_t>& out, T value) {
    using U = std::make_unsigned_t<T>;
    const auto u = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// A binary file holds numbers, not texts: the padding an ASCII file gives a number (right-aligned
// integers) has no binary form, so the number is read from the trimmed text.
void put_binary_value(std::vector<std::uint8_t>& out, const DxfTestPair& pair) {
    const std::string_view number_text = platform::trim_white_space(pair.text);
    const auto integer = [&] { return dxf_parse_decimal_i64(number_text).value_or(0); };
    switch (dxf_classify_group_code(pair.code)) {
        case DxfValueType::Bool:
            out.push_back(integer() != 0 ? 1 : 0);
            break;
        case DxfValueType::Int8:
        case DxfValueType::Int16:
            // Both value types take two bytes in the file, and the cast keeps only the low 16 bits
            // of a larger number, so 70000 is written as 4464.
            put_le(out, static_cast<std::int16_t>(integer()));
            break;
        case DxfValueType::Int32:
            put_le(out, static_cast<std::int32_t>(integer()));
            break;
        case DxfValueType::Int64:
            put_le(out, static_cast<std::int64_t>(integer()));
            break;
        case DxfValueType::Double: {
            const double v = dxf_parse_decimal_f64(number_text).value_or(0.0);
            // The bits are copied rather than the value converted, so the file gets the double's
            // own eight bytes, lowest first.
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            put_le(out, bits);
            break;
        }
        case DxfValueType::Binary: {
            const auto bytes = dxf_decode_hex_lenient(pair.text);
            // The length goes into a single byte, so at most 255 bytes of a chunk are written and
            // the rest is dropped.
            const std::size_t n = bytes.size() > 255 ? 255 : bytes.size();
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            break;
        }
        default:
            out.insert(out.end(), pair.text.begin(), pair.text.end());
            out.push_back(0);
            break;
    }
}

}  // namespace

const char* dxf_write_format_name(DxfWriteFormat format) {
    switch (format) {
        case DxfWriteFormat::AsciiLf:
            return "ascii-lf";
        case DxfWriteFormat::AsciiCrLf:
            return "ascii-crlf";
        case DxfWriteFormat::Binary1:
            return "binary-1";
        case DxfWriteFormat::Binary2:
            return "binary-2";
    }
    return "?";
}

std::vector<std::uint8_t> write_dxf_pairs(const std::vector<DxfTestPair>& pairs, DxfWriteFormat format) {
    std::vector<std::uint8_t> out;
    if (format == DxfWriteFormat::AsciiLf || format == DxfWriteFormat::AsciiCrLf) {
        const std::string eol = format == DxfWriteFormat::AsciiLf ? "\n" : "\r\n";
        for (const auto& pair : pairs) {
            const std::string code = std::to_string(pair.code);
            out.insert(out.end(), code.begin(), code.end());
            out.insert(out.end(), eol.begin(), eol.end());
            out.insert(out.end(), pair.text.begin(), pair.text.end());
            out.insert(out.end(), eol.begin(), eol.end());
        }
        return out;
    }
    out.insert(out.end(), DXF_BINARY_SENTINEL.begin(), DXF_BINARY_SENTINEL.end());
    for (const auto& pair : pairs) {
        if (format == DxfWriteFormat::Binary2) {
            put_le(out, static_cast<std::int16_t>(pair.code));
        } else if (pair.code >= 0 && pair.code < 255) {
            out.push_back(static_cast<std::uint8_t>(pair.code));
        } else {
            // In the one-byte form 255 announces a code that does not fit and follows in two
            // bytes: code 10 is the single byte 10, while 310 becomes 255, 54, 1.
            out.push_back(255);
            put_le(out, static_cast<std::int16_t>(pair.code));
        }
        put_binary_value(out, pair);
    }
    return out;
}

DxfTestSource dxf_source_bytes(std::vector<std::uint8_t> bytes) {
    DxfTestSource source;
    source.bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    // The vector sits behind a shared pointer, so its bytes stay in place when the source is
    // returned or moved, and the reader's view stays valid. A reader taken out of the source must
    // not outlive the bytes.
    const std::span<const std::uint8_t> view(*source.bytes);
    if (dxf_is_binary(view)) {
        auto reader = DxfBinaryReader::open(view);
        if (!reader) throw std::runtime_error("binary reader: " + display_read_error(reader.error()));
        source.reader = std::move(*reader);
    } else {
        source.reader = std::make_unique<DxfAsciiReader>(view);
    }
    return source;
}

DxfTestSource dxf_source_text(const std::string& text) {
    return dxf_source_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

DxfTestSource dxf_source(const std::vector<DxfTestPair>& pairs, DxfWriteFormat format) {
    return dxf_source_bytes(write_dxf_pairs(pairs, format));
}

DxfTestSource dxf_source_after_marker(const std::vector<DxfTestPair>& pairs, DxfWriteFormat format) {
    std::vector<DxfTestPair> all;
    all.reserve(pairs.size() + 1);
    all.push_back({0, "DXF"});
    all.insert(all.end(), pairs.begin(), pairs.end());
    DxfTestSource source = dxf_source(all, format);
    // Consumes the marker, so the caller's first read gives its own first pair; an error, an early
    // end or another text throws instead.
    auto marker = source->next_pair();
    if (!marker || !marker->has_value() || (*marker)->text != "DXF")
        throw std::runtime_error("marker not read");
    return source;
}

std::vector<DxfPair> read_all_pairs(DxfPairReader& reader, std::string* error) {
    std::vector<DxfPair> pairs;
    for (;;) {
        auto next = reader.next_pair();
        // The outer result tells of an error, the inner optional of the end of the stream. Both
        // return the pairs gathered so far, so a caller that must tell them apart has to pass
        // `error`, which stays untouched at a normal end.
        if (!next) {
            if (error) *error = display_read_error(next.error());
            return pairs;
        }
        if (!next->has_value()) return pairs;
        pairs.push_back(std::move(**next));
    }
}

// Group 90 states the payload size, and the 310 chunks after it add up to exactly that many bytes;
// an empty payload gives 0 and no chunk.
std::vector<DxfTestPair> ole2frame_test_drawing(const std::vector<std::uint8_t>& payload) {
    std::vector<DxfTestPair> pairs = {{0, "SECTION"},
                                      {2, "HEADER"},
                                      {9, "$ACADVER"},
                                      {1, "AC1015"},
                                      {0, "ENDSEC"},
                                      {0, "SECTION"},
                                      {2, "ENTITIES"},
                                      {0, "OLE2FRAME"},
                                      {5, "2A"},
                                      {100, "AcDbEntity"},
                                      {8, "0"},
                                      {100, "AcDbOle2Frame"},
                                      {70, "2"},
                                      {3, "Paintbrush Picture"},
                                      {10, "0"},
                                      {20, "10"},
                                      {30, "0"},
                                      {11, "20"},
                                      {21, "0"},
                                      {31, "0"},
                                      {71, "2"},
                                      {72, "0"},
                                      {90, std::to_string(payload.size())}};
    static constexpr char OLE_HEX_DIGITS[] = "0123456789ABCDEF";
    // Each byte becomes two digits, 42 giving 2A, so a full chunk is 254 characters long; a
    // payload of 300 bytes makes chunks of 127, 127 and 46.
    for (std::size_t at = 0; at < payload.size(); at += 127) {
        std::string hex;
        for (std::size_t i = at; i < std::min(payload.size(), at + 127); ++i) {
            hex += OLE_HEX_DIGITS[payload[i] >> 4];
            hex += OLE_HEX_DIGITS[payload[i] & 15];
        }
        pairs.push_back({310, std::move(hex)});
    }
    pairs.insert(pairs.end(), {{1, "OLE"},
                               {0, "LINE"},
                               {5, "2B"},
                               {8, "0"},
                               {10, "0"},
                               {20, "0"},
                               {30, "0"},
                               {11, "1"},
                               {21, "1"},
                               {31, "0"},
                               {0, "ENDSEC"},
                               {0, "EOF"}});
    return pairs;
}

}  // namespace cad::test
