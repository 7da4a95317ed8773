/*
 * Turns the bit-coded fields of a curve held inside another record into an entity of its own. The
 * byte and bit entry points cut a run out of the caller's main stream, never longer than what it
 * still holds, and pass it to the central decoder. That one opens a separate reader over the run
 * and picks the arm by type code, so a misread curve cannot move the outer record's position
 * beyond the run. The proxy polyline takes a shorter path without the type code and, unlike the
 * others, rejects data that ends too soon.
 */
#include "core/dwg/embedded_entity.h"

#include <algorithm>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/entities/polylines.h"
#include "core/dwg/object_reader/geometry_arms.h"

namespace cad {

namespace {

// The curve kind `K` an arm built, with the default common data.
template <class K>
EmbeddedEntity built_by(DwgEntityArm arm, DwgStreamSet& streams, const DwgEntityArmContext& context) {
    // A failed arm, or one that returns another kind, still yields a default `K`, so the caller
    // gets the kind its type code named and no error.
    Result<Entity> entity = arm(streams, EntityCommon{}, context);
    if (!entity) return EmbeddedEntity{K{}};
    if (auto* kind = std::get_if<K>(&entity->as_variant())) return EmbeddedEntity{std::move(*kind)};
    return EmbeddedEntity{K{}};
}

// The final `true` selects the form in which every vertex is a plain 2RD; the proxy reader below
// passes `false`. A failed decode falls back to the default polyline, as `built_by` does for the
// other kinds.
EmbeddedEntity embedded_lwpolyline(DwgStreamSet& streams, DwgFormatFamily family) {
    auto decoded = decode_lwpolyline(streams, family != DwgFormatFamily::R13R14, true);
    if (!decoded) return EmbeddedEntity{default_lwpolyline()};
    return EmbeddedEntity{dwg_build_lwpolyline(std::move(*decoded), EntityCommon{})};
}

}  // namespace

EmbeddedEntity decode_embedded_entity(std::int32_t type_code, std::uint64_t bit_count,
                                      std::vector<std::uint8_t> bytes, DwgFormatFamily family,
                                      DwgVersion version) {
    if (type_code == 0 || bit_count == 0) return {};
    // Rounded up to whole bytes: 12 bits give 1 + 1 = 2. Surplus bytes are dropped, while a vector
    // that is too short is left as it is.
    const std::uint64_t whole_bytes = bit_count / 8 + (bit_count % 8 != 0 ? 1 : 0);
    if (bytes.size() > whole_bytes) bytes.resize(static_cast<std::size_t>(whole_bytes));
    // Unsupported codes leave here with their bytes before a reader is set up. This list and the
    // switch below must stay in step: a code added only here would reach the lower default and be
    // decoded as a polyline.
    switch (type_code) {
        case 17:
        case 18:
        case 19:
        case 27:
        case 35:
        case 36:
        case 40:
        case 41:
        case 77:
            break;
        default:
            return EmbeddedEntity{UnsupportedEmbeddedEntity{std::move(bytes), bit_count, type_code}};
    }
    // A main stream only: texts and handles, had the kinds any, would come from it too.
    DwgStreamSet streams;
    streams.main = dwg_bit_reader_new(dwg_share_bytes(bytes), version, platform::TextEncoding::Windows1252);
    streams.header.version = version;
    DwgEntityArmContext context;
    context.family = family;
    context.version = version;
    switch (type_code) {
        case 17:
            return built_by<Arc>(&dwg_arc_arm, streams, context);
        case 18:
            return built_by<Circle>(&dwg_circle_arm, streams, context);
        case 19: {
            // Always the two 3BD points of the oldest form; thickness and extrusion by the version.
            DwgEntityArmContext oldest = context;
            oldest.family = DwgFormatFamily::R13R14;
            return built_by<Line>(&dwg_line_arm, streams, oldest);
        }
        case 27:
            return built_by<Point>(&dwg_point_arm, streams, context);
        case 35:
            return built_by<Ellipse>(&dwg_ellipse_arm, streams, context);
        case 36:
            return built_by<Spline>(&dwg_spline_arm, streams, context);
        case 40:
            return built_by<Ray>(&dwg_ray_arm, streams, context);
        case 41:
            return built_by<XLine>(&dwg_xline_arm, streams, context);
        // Only 77 can arrive here, since the first switch has returned for every other code not
        // named above.
        default:
            return embedded_lwpolyline(streams, family);
    }
}

EmbeddedEntity decode_embedded_entity_bytes(DwgStreamSet& streams, std::int32_t type_code,
                                            std::uint64_t byte_count, DwgFormatFamily family,
                                            DwgVersion version) {
    // The byte that holds the last bits of the main data is taken whole.
    const std::uint64_t held = (dwg_main_bits_left(streams) + 7) / 8;
    // With 13 bits left and a count of 5, `held` is (13 + 7) / 8 = 2, so 2 bytes are read, the
    // stream is marked as run out and 16 bits are decoded.
    const std::uint64_t n = std::min(byte_count, held);
    // An entity that the record cannot hold is a read past its data, cut here: the record is told
    // as cut short when it has been decoded.
    if (byte_count > held) streams.main.ran_out = true;
    std::vector<std::uint8_t> bytes = dwg_read_byte_vector(streams.main, static_cast<std::size_t>(n));
    return decode_embedded_entity(type_code, 8 * n, std::move(bytes), family, version);
}

EmbeddedEntity decode_embedded_entity_bits(DwgStreamSet& streams, std::int32_t type_code,
                                           std::uint64_t bit_count, DwgFormatFamily family,
                                           DwgVersion version) {
    const std::uint64_t held = dwg_main_bits_left(streams);
    // The cut comes before the allocation, so a damaged count cannot ask for more memory than the
    // record's own data needs.
    const std::uint64_t n = std::min(bit_count, held);
    if (bit_count > held) streams.main.ran_out = true;
    // Zero filled because the leftover bits are only ORed in; the unused low bits of the last byte
    // stay 0.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n / 8 + (n % 8 != 0 ? 1 : 0)), 0);
    // Whole bytes as raw bytes (the same packing, first bit the most significant), then the bits
    // left over.
    dwg_read_raw_bytes(streams.main, bytes.data(), static_cast<std::size_t>(n / 8));
    // For n = 13 one byte is copied whole, then i runs from 8 to 12 and sets the bits 0x80 down to
    // 0x08 of `bytes[1]`.
    for (std::uint64_t i = n / 8 * 8; i < n; ++i)
        if (dwg_read_bit(streams.main) != 0) bytes[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
    return decode_embedded_entity(type_code, n, std::move(bytes), family, version);
}

std::optional<LwPolyline> decode_proxy_lwpolyline(std::span<const std::uint8_t> bytes, DwgVersion version) {
    const auto family = dwg_format_family(version);
    // A version without a known family is treated like the later ones.
    const bool ac1015_or_later = !family || *family != DwgFormatFamily::R13R14;
    DwgStreamSet streams;
    streams.main = dwg_bit_reader_view(bytes, version, platform::TextEncoding::Windows1252);
    streams.header.version = version;
    auto decoded = decode_lwpolyline(streams, ac1015_or_later, false);
    // Reads past the end give zeros instead of an error, so without the `ran_out` test a cut
    // polyline would come back with made-up vertices.
    if (!decoded || streams.main.ran_out) return std::nullopt;
    return dwg_build_lwpolyline(std::move(*decoded), EntityCommon{});
}

EmbeddedEntity dwg_embedded_entity_decoder(std::int32_t type_code, std::uint64_t bit_count,
                                           std::vector<std::uint8_t> bytes, DwgVersion version) {
    const auto family = dwg_format_family(version);
    // R2000 stands in when the version has no known family, because the decoder needs a definite
    // one.
    return decode_embedded_entity(type_code, bit_count, std::move(bytes),
                                  family ? *family : DwgFormatFamily::R2000, version);
}

}  // namespace cad
