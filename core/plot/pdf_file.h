#pragma once
// The object layer of a PDF 1.7 file: numbered objects, streams (compressed with zlib's deflate),
// the cross-reference table and the trailer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cad::plot {

// Appends a number with at most `decimals` decimals and no trailing zeros ("12.5", "-3", "0").
void append_pdf_number(std::string& out, double value, int decimals = 2);

// A PDF string of ASCII text as a literal, "(...)" with ( ) and \ escaped.
void append_pdf_literal(std::string& out, std::string_view ascii);

class PdfFile {
public:
    // A new object number (from 1).
    std::uint32_t reserve();
    // An object whose body (a dictionary, an array, a number) is `body`.
    void set(std::uint32_t number, std::string body);
    // A stream object: `dictionary` holds the entries but /Length and /Filter, which are added.
    void set_stream(std::uint32_t number, std::string_view dictionary, std::span<const std::uint8_t> data,
                    bool compress = true);
    void set_stream(std::uint32_t number, std::string_view dictionary, std::string_view data,
                    bool compress = true);
    // The whole file with the catalogue `root` and the information dictionary `info`.
    std::vector<std::uint8_t> finish(std::uint32_t root, std::uint32_t info) const;

private:
    std::vector<std::string> objects_;  // the bodies, by number - 1
};

// Deflate (zlib format) of `data` at the given level.
std::vector<std::uint8_t> deflate_bytes(std::span<const std::uint8_t> data, int level);

}  // namespace cad::plot
