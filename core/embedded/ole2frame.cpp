/*
 * Splits a payload into a frame header and a compound file, and joins them again. The compound
 * file is parsed first, because the bytes it reports as leading are the candidate header. The
 * header variant records whether they were absent, accepted or refused, and the writer branches on
 * it to put the header back. The picture search works on that written form.
 */
#include "core/embedded/ole2frame.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/embedded/embedded_bytes.h"

namespace cad {

namespace {

using embedded_bytes::f64_at;

void put_f64(std::vector<std::uint8_t>& out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

Point3 corner_at(std::span<const std::uint8_t> header, std::size_t index) {
    // Corners follow the two-byte word at 24 bytes apiece, so corner 3 takes bytes 74 to 97, the
    // last of the 98.
    const std::size_t at = 2 + 24 * index;
    return {f64_at(header, at), f64_at(header, at + 8), f64_at(header, at + 16)};
}

bool corner_value_accepted(double v) {
    return std::isfinite(v) && std::fabs(v) < OLE2FRAME_CORNER_LIMIT;
}

bool nearly_equal(double a, double b) {
    // The tolerance grows with the values, and the added 1.0 keeps it from vanishing near zero:
    // about 1e-6 there and 0.001001 at 1000.
    return std::fabs(a - b) <= (std::max(std::fabs(a), std::fabs(b)) + 1.0) * 1e-6;
}

// All twelve values finite and below the limit, and the corners going round an axis-parallel
// rectangle (z not compared).
bool corners_accepted(const Point3 (&c)[4]) {
    for (const Point3& p : c) {
        if (!corner_value_accepted(p.x) || !corner_value_accepted(p.y) || !corner_value_accepted(p.z))
            return false;
    }
    // Corners 0 and 1 share y, 1 and 2 share x, 2 and 3 share y, 3 and 0 share x. This is what
    // lets the writer rebuild corners 1 and 3 from the other two.
    return nearly_equal(c[0].y, c[1].y) && nearly_equal(c[2].y, c[3].y) && nearly_equal(c[0].x, c[3].x) &&
           nearly_equal(c[1].x, c[2].x);
}

}  // namespace

Ole2Frame ole2frame_parse(std::span<const std::uint8_t> payload) {
    Ole2Frame frame;
    // 1. The compound file wherever it lies; the bytes before it are its leading bytes.
    frame.compound_file = compound_file_parse(payload);
    // 2. Fewer than 98 of them: no header.
    if (chunked_size(frame.compound_file.leading) < OLE2FRAME_HEADER_BYTES) return frame;
    std::vector<std::uint8_t> header = join_chunks(frame.compound_file.leading);
    // These bytes now belong to the header. Left here as well, they would be written twice.
    frame.compound_file.leading = {};
    // 3-4. The corners and their rectangle.
    const Point3 corners[4] = {corner_at(header, 0), corner_at(header, 1), corner_at(header, 2),
                               corner_at(header, 3)};
    if (!corners_accepted(corners)) {
        // 6. Refused: the header kept whole, the corners at their defaults.
        frame.header = Ole2FrameHeaderRaw{split_into_chunks(header)};
        return frame;
    }
    // 5. Accepted.
    const std::uint16_t word = static_cast<std::uint16_t>(header[0] | header[1] << 8);
    frame.header = Ole2FrameHeaderParsed{
        word, split_into_chunks(std::span<const std::uint8_t>(header).subspan(OLE2FRAME_HEADER_BYTES))};
    frame.first_corner = corners[0];
    frame.opposite_corner = corners[2];
    return frame;
}

std::vector<std::uint8_t> compound_file_to_bytes(const Ole2Frame& frame) {
    std::vector<std::uint8_t> out;
    // An absent header matches neither branch, since its few bytes are still in the compound
    // file's leading bytes.
    if (const auto* raw = std::get_if<Ole2FrameHeaderRaw>(&frame.header)) {
        out = join_chunks(raw->bytes);
    } else if (const auto* parsed = std::get_if<Ole2FrameHeaderParsed>(&frame.header)) {
        const Point3& a = frame.first_corner;
        const Point3& b = frame.opposite_corner;
        out.push_back(static_cast<std::uint8_t>(parsed->leading_word));
        out.push_back(static_cast<std::uint8_t>(parsed->leading_word >> 8));
        // Corner 1 takes x from the opposite corner and y and z from the first, corner 3 the
        // reverse: (0,5) and (8,1) give (8,5) and (0,1).
        for (const Point3& corner : {a, Point3{b.x, a.y, a.z}, b, Point3{a.x, b.y, b.z}}) {
            put_f64(out, corner.x);
            put_f64(out, corner.y);
            put_f64(out, corner.z);
        }
        const std::vector<std::uint8_t> extra = join_chunks(parsed->extra);
        out.insert(out.end(), extra.begin(), extra.end());
    }
    const std::vector<std::uint8_t> file = compound_file_assemble(frame.compound_file);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

std::optional<OlePresentation> read_ole2frame_presentation(const Ole2Frame& frame) {
    return ole_presentation_extract(compound_file_to_bytes(frame));
}

}  // namespace cad
