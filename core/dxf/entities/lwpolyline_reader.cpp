#include "core/dxf/entities/lwpolyline_reader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// The vertex count announced by group 90 reserves room up to this many vertices; a larger or
// false count only costs regrowth, never memory beyond what the pairs deliver.
constexpr std::int32_t LW_VERTEX_RESERVE_LIMIT = 1024;

// At most this many bytes of a damaged coordinate go into a message.
constexpr std::size_t LW_DAMAGED_TEXT_SHOWN = 32;

// A coordinate's text fit for a message: cut to LW_DAMAGED_TEXT_SHOWN bytes at a character
// boundary, control characters as '?'.
std::string lwpolyline_damaged_text(std::string_view text) {
    std::size_t cut = std::min(text.size(), LW_DAMAGED_TEXT_SHOWN);
    if (cut < text.size()) {
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
    }
    std::string out(text.substr(0, cut));
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    if (cut < text.size()) out += "...";
    return out;
}

// The vertex coordinates of one record that are no number: the first, where it lies, and how many.
struct LwDamagedCoordinates {
    std::size_t count = 0;
    DxfLocation first_at;
    std::int32_t first_code = 0;
    std::string first_text;

    void note(const DxfPairReader& reader, const DxfPair& pair) {
        if (count++ == 0) {
            first_at = reader.location();
            first_code = pair.code;
            first_text = lwpolyline_damaged_text(pair.text);
        }
    }

    // What is told of them, after "Damaged LWPOLYLINE record at {place} (handle {h}): ".
    std::string what() const {
        const std::string value = "'" + first_text + "' of group " + std::to_string(first_code);
        if (count == 1) {
            return "vertex coordinate " + value + " is no number; the polyline is read without that vertex";
        }
        return std::to_string(count) + " vertex coordinates are no number, the first " + value +
               "; the polyline is read without those vertices";
    }
};

}  // namespace

Result<LwPolyline> dxf_read_entity_lwpolyline(DxfPairReader& reader) {
    LwPolyline polyline = default_lwpolyline();
    std::vector<LwVertex> vertices;
    double pending_x = 0.0;
    bool x_seen = false;
    DxfPointAccumulator normal;
    // A coordinate that is no number is ignored, as the vertex rules say, which loses its vertex:
    // the loss is noted on the reader, for the record's container to tell.
    LwDamagedCoordinates damaged;
    auto read = dxf_read_entity_record(reader, polyline.common, [&](DxfPair& pair) {
        const auto real = pair.number.as_double();
        if (pair.code == 90 && vertices.capacity() == 0) {
            if (const auto count = dxf_i32(pair); count && *count > 0) {
                vertices.reserve(static_cast<std::size_t>(std::min(*count, LW_VERTEX_RESERVE_LIMIT)));
            }
        }
        if (dxf_take_point_axis(normal, pair, 210)) return true;
        switch (pair.code) {
            case 10:
                if (real) {
                    pending_x = *real;
                    x_seen = true;
                } else {
                    damaged.note(reader, pair);
                }
                return true;
            case 20:
                if (real && x_seen) vertices.push_back(LwVertex{pending_x, *real, 0.0, 0.0, 0.0, 0});
                if (!real) damaged.note(reader, pair);
                x_seen = false;
                return true;
            case 38:
                dxf_take_real(polyline.elevation, pair);
                return true;
            case 39:
                dxf_take_real(polyline.thickness, pair);
                return true;
            case 40:
                if (real && !vertices.empty()) vertices.back().start_width = *real;
                return true;
            case 41:
                if (real && !vertices.empty()) vertices.back().end_width = *real;
                return true;
            case 42:
                if (real && !vertices.empty()) vertices.back().bulge = *real;
                return true;
            case 43:
                dxf_take_real(polyline.constant_width, pair);
                return true;
            case 70:
                if (const auto v = dxf_i16(pair)) {
                    polyline.closed = (*v & 1) != 0;
                    polyline.plinegen = (*v & 128) != 0;
                }
                return true;
            case 91:
                if (const auto v = dxf_i32(pair); v && !vertices.empty()) vertices.back().id = *v;
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    if (damaged.count != 0) reader.note_damaged_value(DxfDamagedValue{damaged.first_at, damaged.what()});
    if (vertices.capacity() > 2 * vertices.size() + 8) vertices.shrink_to_fit();
    polyline.vertices = std::move(vertices);
    dxf_store_point(normal, polyline.normal);
    return polyline;
}

}  // namespace cad
