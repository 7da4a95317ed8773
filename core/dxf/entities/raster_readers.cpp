/*
 * Reads images, wipeouts and underlays with one pattern: start from a default entity, let a field
 * table take the plain codes, handle the rest in the callback, and store the gathered fields once
 * the record has been read without error. The clip boundary grows pair by pair, an x opening a
 * vertex and the next y completing it. Images and wipeouts share one boundary routine, while
 * underlays use other codes for theirs.
 */
#include "core/dxf/entities/raster_readers.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

constexpr auto IMAGE_FIELDS = dxf_field_table<RasterImage>({
    dxf_point(10, &RasterImage::insertion),
    dxf_point(11, &RasterImage::u_vector),
    dxf_point(12, &RasterImage::v_vector),
    dxf_real(13, &RasterImage::width),
    dxf_real(23, &RasterImage::height),
    dxf_switch(280, &RasterImage::clipping),
    dxf_short(281, &RasterImage::brightness),  // the low byte
    dxf_short(282, &RasterImage::contrast),
    dxf_short(283, &RasterImage::fade),
    dxf_flag(290, &RasterImage::clip_mode),
    dxf_handle(340, &RasterImage::image_definition),
    dxf_handle(360, &RasterImage::image_definition_reactor),
});

constexpr auto WIPEOUT_FIELDS = dxf_field_table<Wipeout>({
    dxf_point(10, &Wipeout::insertion),
    dxf_point(11, &Wipeout::u_vector),
    dxf_point(12, &Wipeout::v_vector),
});

constexpr auto UNDERLAY_FIELDS = dxf_field_table<Underlay>({
    dxf_point(10, &Underlay::insertion),
    dxf_degrees(50, &Underlay::rotation),
    dxf_point(210, &Underlay::normal),
    dxf_short(281, &Underlay::contrast),  // the low byte
    dxf_short(282, &Underlay::fade),
    dxf_handle(340, &Underlay::definition),
});

// The clip boundary of IMAGE and WIPEOUT: 91 starts it afresh, each 14 opens a vertex whose 24
// sets its y, 71 gives the boundary type (kept as written: 1 rectangle, 2 polygon, any other value
// is the drawing's). False for other codes.
bool take_clip_boundary(std::vector<Point2>& boundary, std::uint16_t& type, const DxfPair& pair) {
    const auto real = pair.number.as_double();
    switch (pair.code) {
        case 14:
            // The vertex has y = 0 until its 24 arrives: 14 = 5 then 24 = 7 gives (5, 0) and then
            // (5, 7).
            if (real) boundary.push_back(Point2{*real, 0.0});
            return true;
        case 24:
            // A y with no vertex to attach to is consumed without effect; the check also keeps
            // back() off an empty list.
            if (real && !boundary.empty()) boundary.back().y = *real;
            return true;
        case 71:
            if (const auto v = dxf_i16(pair)) type = static_cast<std::uint16_t>(*v);
            return true;
        case 91:
            // The value of 91 is not used as a count. Clearing removes the vertices held so far,
            // including any the default entity came with; without a 91, new vertices are added
            // after those.
            boundary.clear();
            return true;
        default:
            return false;
    }
}

}  // namespace

Result<RasterImage> dxf_read_entity_image(DxfPairReader& reader) {
    RasterImage image = new_raster_image(std::string(), Point3{}, 1.0, 1.0);
    DxfFieldState<IMAGE_FIELDS> fields;
    auto read = dxf_read_entity_record(reader, image.common, [&](DxfPair& pair) {
        if (fields.take(image, pair)) return true;
        if (pair.code == 70) {
            // Keeps the low four bits, so 23 becomes 7.
            if (const auto v = dxf_i16(pair)) image.display_flags = static_cast<std::uint16_t>(*v & 15);
            return true;
        }
        return take_clip_boundary(image.clip_boundary, image.clip_boundary_type, pair);
    });
    if (!read) return std::move(read).error();
    // Must follow the loop, when the last pair has been taken; a failed read returns before it.
    fields.store(image);
    return image;
}

Result<Wipeout> dxf_read_entity_wipeout(DxfPairReader& reader) {
    Wipeout wipeout = default_wipeout();
    DxfFieldState<WIPEOUT_FIELDS> fields;
    auto read = dxf_read_entity_record(reader, wipeout.common, [&](DxfPair& pair) {
        return fields.take(wipeout, pair) ||
               take_clip_boundary(wipeout.clip_boundary, wipeout.clip_boundary_type, pair);
    });
    if (!read) return std::move(read).error();
    fields.store(wipeout);
    return wipeout;
}

Result<Underlay> dxf_read_entity_underlay(DxfPairReader& reader, std::string_view name) {
    // Settled before the record is read, because the entity is created from its kind.
    const std::uint8_t kind = name == "DWFUNDERLAY" ? 1 : name == "DGNUNDERLAY" ? 2 : 0;
    Underlay underlay = new_underlay(kind);
    DxfFieldState<UNDERLAY_FIELDS> fields;
    auto read = dxf_read_entity_record(reader, underlay.common, [&](DxfPair& pair) {
        if (fields.take(underlay, pair)) return true;
        const auto real = pair.number.as_double();
        switch (pair.code) {
            case 11:
                // Same pairing as the shared boundary routine, but with 11 and 21 and no code that
                // restarts the list, so vertices are only added.
                if (real) underlay.clip_boundary.push_back(Point2{*real, 0.0});
                return true;
            case 21:
                if (real && !underlay.clip_boundary.empty()) underlay.clip_boundary.back().y = *real;
                return true;
            case 41:
            case 42:
            case 43:
                // Codes 41, 42 and 43 set scale elements 0, 1 and 2; an axis the record leaves out
                // keeps its default.
                if (real) underlay.scale[static_cast<std::size_t>(pair.code - 41)] = *real;
                return true;
            case 280:
                if (const auto v = dxf_i16(pair)) {
                    // Keeps the low five bits; the bit of value 16 is also copied to a field of
                    // its own, so code that changes one should change the other. 19 gives flags 19
                    // and true, 35 gives flags 3 and false.
                    underlay.flags = static_cast<std::uint8_t>(*v & 31);
                    underlay.adjust_for_background = (*v & 16) != 0;
                }
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    fields.store(underlay);
    return underlay;
}

}  // namespace cad
