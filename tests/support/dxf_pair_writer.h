#pragma once
// Test-only DXF writer: group-code/value pairs written as an ASCII file (LF or CR LF line endings)
// or as a binary file (one- or two-byte group codes), and readers over what it wrote.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/dxf/dxf_pair_reader.h"

namespace cad::test {

enum class DxfWriteFormat { AsciiLf, AsciiCrLf, Binary1, Binary2 };

inline constexpr DxfWriteFormat ALL_DXF_WRITE_FORMATS[] = {DxfWriteFormat::AsciiLf, DxfWriteFormat::AsciiCrLf,
                                                           DxfWriteFormat::Binary1, DxfWriteFormat::Binary2};

const char* dxf_write_format_name(DxfWriteFormat format);

struct DxfTestPair {
    std::int32_t code = 0;
    std::string text;
};

// The bytes of a file holding the pairs. In binary files each value is written in its code's
// value type: numbers are parsed from the text (an unparsable number is written as 0), binary
// chunks from hexadecimal text, everything else as a NUL-terminated string.
std::vector<std::uint8_t> write_dxf_pairs(const std::vector<DxfTestPair>& pairs, DxfWriteFormat format);

// A reader together with the bytes it reads.
struct DxfTestSource {
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    std::unique_ptr<DxfPairReader> reader;

    DxfPairReader& operator*() { return *reader; }
    DxfPairReader* operator->() { return reader.get(); }
};

// A reader of the file the pairs make in `format`.
DxfTestSource dxf_source(const std::vector<DxfTestPair>& pairs,
                         DxfWriteFormat format = DxfWriteFormat::AsciiLf);
// The same, for pair lists that do not start with a code-0 pair: the file starts with (0, "DXF"),
// which a binary file with one-byte codes needs to be recognised, and the reader has consumed it.
DxfTestSource dxf_source_after_marker(const std::vector<DxfTestPair>& pairs,
                                      DxfWriteFormat format = DxfWriteFormat::AsciiLf);
// A reader of the given bytes (ASCII, or binary when they start with the sentinel).
DxfTestSource dxf_source_bytes(std::vector<std::uint8_t> bytes);
DxfTestSource dxf_source_text(const std::string& text);

// Appends one ASCII pair, code and value each on a line ending in LF, to hand-made file text.
inline void append_ascii_pair(std::string& out, int code, std::string_view value) {
    out += std::to_string(code);
    out += '\n';
    out += value;
    out += '\n';
}

// Every pair until the end of the stream; stops at an error, which goes to `error` when given.
std::vector<DxfPair> read_all_pairs(DxfPairReader& reader, std::string* error = nullptr);

// An AC1015 drawing with one OLE2FRAME, corners (0, 10) and (20, 0), whose binary data is
// `payload` in chunks of 127 bytes, and a short line at the origin (so that the drawing shows
// something without the picture).
std::vector<DxfTestPair> ole2frame_test_drawing(const std::vector<std::uint8_t>& payload);

}  // namespace cad::test
