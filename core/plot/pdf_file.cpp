// The object layer of a PDF 1.7 file.

#include "core/plot/pdf_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <zlib.h>

namespace cad::plot {

// Works through to_chars, which ignores the locale and in fixed format writes no exponent; PDF
// numbers allow neither a decimal comma nor an exponent. NaN and infinity become 0.
void append_pdf_number(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A very large value, such as 1e80, has more digits than the buffer holds and is written as 0.
    if (error != std::errc{}) {
        out += '0';
        return;
    }
    char* last = end;
    // Only a number with decimals may lose its zeros: "12.50" becomes "12.5" and "3.00" becomes
    // "3", but "100" written with no decimals must stay whole.
    if (decimals > 0) {
        while (last > buffer && last[-1] == '0')
            --last;
        if (last > buffer && last[-1] == '.') --last;
    }
    std::string_view text(buffer, static_cast<std::size_t>(last - buffer));
    // A small negative value such as -0.001 rounds to "-0.00" and is trimmed to "-0".
    if (text == "-0" || text.empty()) text = "0";
    out.append(text);
}

void append_pdf_literal(std::string& out, std::string_view ascii) {
    out += '(';
    for (char c : ascii) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    out += ')';
}

std::vector<std::uint8_t> deflate_bytes(std::span<const std::uint8_t> data, int level) {
    // compressBound gives the largest size the result can take; compress2 then puts the real size
    // into the same variable.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

std::uint32_t PdfFile::reserve() {
    // The body stays empty until set() fills it, so other objects can refer to the number before
    // its content is known.
    objects_.emplace_back();
    return static_cast<std::uint32_t>(objects_.size());
}

void PdfFile::set(std::uint32_t number, std::string body) {
    // A number that was not reserved, 0 included, makes at() throw std::out_of_range.
    objects_.at(number - 1) = std::move(body);
}

void PdfFile::set_stream(std::uint32_t number, std::string_view dictionary,
                         std::span<const std::uint8_t> data, bool compress) {
    std::vector<std::uint8_t> packed;
    // The fastest level: a tenth larger than the default, at a third of its time on line work.
    if (compress) packed = deflate_bytes(data, Z_BEST_SPEED);
    const std::span<const std::uint8_t> bytes = compress ? std::span<const std::uint8_t>(packed) : data;
    std::string body = "<<";
    body.append(dictionary);
    // The length counts the bytes as stored, after packing, without the line break before
    // endstream.
    body += "/Length " + std::to_string(bytes.size());
    if (compress) body += "/Filter/FlateDecode";
    body += ">>\nstream\n";
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    body += "\nendstream";
    set(number, std::move(body));
}

void PdfFile::set_stream(std::uint32_t number, std::string_view dictionary, std::string_view data,
                         bool compress) {
    set_stream(number, dictionary,
               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
               compress);
}

std::vector<std::uint8_t> PdfFile::finish(std::uint32_t root, std::uint32_t info) const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    offsets.reserve(objects_.size());
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        // The cross-reference table needs the byte position of each object, so it is noted just
        // before the object is written.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n";
        // An object reserved but not set is written as null, which keeps the numbering unbroken.
        out += objects_[i].empty() ? std::string("null") : objects_[i];
        out += "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Entry 0 is the head of the free list, so the table and /Size count one more than the
    // objects.
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t offset : offsets) {
        // The format requires entries of exactly 20 bytes, hence the padded offset and the space
        // before the line break.
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
        out += entry;
    }
    out += "trailer\n<</Size " + std::to_string(objects_.size() + 1) + "/Root " + std::to_string(root) +
           " 0 R/Info " + std::to_string(info) + " 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace cad::plot
