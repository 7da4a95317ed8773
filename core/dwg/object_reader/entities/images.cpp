/*
 * Decodes the records that bring outside content into a drawing and builds their model entities.
 * Each arm runs a decoder that reads the stored fields in record order into a plain struct, then
 * moves that struct and the common entity data into the model. IMAGE and WIPEOUT share a decoder
 * but not a builder, and the three underlay kinds share both. Decoders keep the values as stored;
 * masking, type mapping and ring closing happen while building. Variable-length lists and byte
 * runs are bounded by what the main stream still holds.
 */
#include "core/dwg/object_reader/entities/images.h"

#include <algorithm>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/embedded/compound_file.h"
#include "core/embedded/ole2frame.h"

namespace cad {

namespace {

// Upper limit for a clip boundary, whatever count the record claims.
constexpr std::uint32_t RASTER_MAX_CLIP_POINTS = 100000;
constexpr std::uint64_t RASTER_MIN_BITS_RD2 = 2 * DWG_MIN_BITS_RD;

// The fields up to the fade; the clip-mode bit, the boundary and the handles follow.
constexpr DwgField<DecodedRasterImage> RASTER_IMAGE_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &DecodedRasterImage::class_version, 90},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedRasterImage::insertion, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedRasterImage::u_vector, 11},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedRasterImage::v_vector, 12},
    {DwgCode::RD, DWG_EVERY_VERSION, &DecodedRasterImage::width, 13},
    {DwgCode::RD, DWG_EVERY_VERSION, &DecodedRasterImage::height, 23},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedRasterImage::display_properties, 70},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedRasterImage::clipping, 280},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedRasterImage::brightness, 281},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedRasterImage::contrast, 282},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedRasterImage::fade, 283},
};
static_assert(dwg_fields_valid(RASTER_IMAGE_ROWS));

// A table of its own, because the clip boundary, whose length varies, is read between the fixed
// fields and these handles.
constexpr DwgField<DecodedRasterImage> RASTER_IMAGE_HANDLE_ROWS[] = {
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedRasterImage::image_definition, 340},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedRasterImage::reactor, 360},
};
static_assert(dwg_fields_valid(RASTER_IMAGE_HANDLE_ROWS));

// Everything before the clip boundary.
constexpr DwgField<DecodedUnderlay> UNDERLAY_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedUnderlay::extrusion, 210},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedUnderlay::insertion, 10},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedUnderlay::rotation},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedUnderlay::scale},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedUnderlay::flags, 280},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedUnderlay::contrast, 281},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedUnderlay::fade, 282},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedUnderlay::definition, 340},
};
static_assert(dwg_fields_valid(UNDERLAY_ROWS));

// The caller has already read the count, so the bits left measured here belong to the points and
// what follows them. Each point takes two raw doubles.
std::vector<Point2> read_clip_points(DwgStreamSet& streams, std::int32_t count) {
    const std::uint32_t n =
        dwg_bounded_count(count, RASTER_MAX_CLIP_POINTS, dwg_main_bits_left(streams), RASTER_MIN_BITS_RD2);
    std::vector<Point2> points;
    points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        points.push_back(dwg_read_2rd(streams.main));
    return points;
}

// Only 1, the two-corner form, is kept; every other value counts as polygonal, so a stored 0 gives
// 2.
std::uint16_t clip_boundary_type_of(std::uint16_t stored) {
    return stored == 1 ? 1 : 2;
}

// A polygonal clip boundary as the model holds it, closed: the record stores the ring without
// repeating its first point, the DXF form repeats it at the end.
std::vector<Point2> closed_clip_boundary(std::vector<Point2> points, std::uint16_t type) {
    // The points (0,0), (4,0), (4,3) gain a fourth, (0,0). A ring that already ends on its first
    // point is left alone, as are the two corners of type 1 and lists of fewer than three points.
    if (type == 2 && points.size() >= 3 && points.back() != points.front()) points.push_back(points.front());
    return points;
}

// A handle of 0 refers to nothing, and the model expresses that as an empty optional.
std::optional<Handle> present(Handle handle) {
    return handle != 0 ? std::optional<Handle>(handle) : std::nullopt;
}

// A run of raw bytes no longer than the main stream still holds.
std::vector<std::uint8_t> read_data_bytes(DwgStreamSet& streams, std::int64_t length, std::uint32_t cap) {
    // At 8 bits to a byte, 80 bits left allow at most 10 bytes, even if the record claims 50.
    const std::uint32_t n = dwg_bounded_count(length, cap, dwg_main_bits_left(streams), 8);
    return dwg_read_byte_vector(streams.main, n);
}

}  // namespace

// Reads the layout shared by IMAGE and WIPEOUT. The boundary type is kept as stored, because the
// two builders treat it differently.
Result<DecodedRasterImage> decode_raster_image(DwgStreamSet& streams, DwgFormatFamily family) {
    DecodedRasterImage d;
    dwg_read_fields(streams, RASTER_IMAGE_ROWS, d);
    // Earlier families do not store this bit, and clip_mode then stays false. Reading it there
    // would shift the boundary type behind it.
    if (family >= DwgFormatFamily::R2010Plus) d.clip_mode = dwg_read_bit(streams.main) != 0;
    d.clip_boundary_type = dwg_read_bit_short(streams.main);
    // Type 1 stores exactly two points and no count; the other types put a count ahead of their
    // points.
    if (d.clip_boundary_type == 1) {
        // A braced list is evaluated from left to right, so the first corner is read first. Plain
        // function arguments would not guarantee that order.
        d.clip_points = {dwg_read_2rd(streams.main), dwg_read_2rd(streams.main)};
    } else {
        d.clip_points = read_clip_points(streams, static_cast<std::int32_t>(dwg_read_bit_long(streams.main)));
    }
    dwg_read_fields(streams, RASTER_IMAGE_HANDLE_ROWS, d);
    return d;
}

// The layout is the same for every family, so none is passed in. The clip boundary has no type
// value and starts with its count.
Result<DecodedUnderlay> decode_underlay(DwgStreamSet& streams) {
    DecodedUnderlay d;
    dwg_read_fields(streams, UNDERLAY_ROWS, d);
    d.clip_points = read_clip_points(streams, static_cast<std::int32_t>(dwg_read_bit_long(streams.main)));
    return d;
}

// The mode and the trailing byte exist from R2000 on and stay 0 for older records.
Result<DecodedOle2Frame> decode_ole2frame(DwgStreamSet& streams, DwgFormatFamily family) {
    DecodedOle2Frame d;
    d.ole_version = dwg_read_bit_short(streams.main);
    if (family >= DwgFormatFamily::R2000) d.mode = dwg_read_bit_short(streams.main);
    // No cap of its own: the record's remaining bytes bound it.
    const auto length = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    // The largest possible cap leaves the remaining bits of the stream as the effective limit.
    d.data = read_data_bytes(streams, length, UINT32_MAX);
    // Sits behind the object's bytes, so it can only be read once they have been consumed.
    if (family >= DwgFormatFamily::R2000) d.trailing_byte = dwg_read_raw_char(streams.main);
    return d;
}

// Begins like an OLE2FRAME, but its data has a fixed cap on top of the stream's own limit, and no
// trailing byte is read.
Result<DecodedOleFrame> decode_ole_frame(DwgStreamSet& streams, DwgFormatFamily family) {
    DecodedOleFrame d;
    d.ole_version = dwg_read_bit_short(streams.main);
    if (family >= DwgFormatFamily::R2000) d.mode = dwg_read_bit_short(streams.main);
    const auto length = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    d.data = read_data_bytes(streams, length, DWG_OLE_FRAME_MAX_BYTES);
    return d;
}

std::uint16_t dwg_ole_frame_version(std::uint16_t stored) {
    return stored == 1 || stored == 3 ? stored : 2;
}

RasterImage dwg_build_raster_image(DecodedRasterImage&& d, EntityCommon&& common) {
    // The record holds no file name, only the handle of a definition, so the image starts with an
    // empty one.
    RasterImage image = new_raster_image(std::string(), d.insertion, d.width, d.height);
    image.common = std::move(common);
    image.dwg_value = static_cast<std::uint32_t>(d.class_version);
    image.u_vector = d.u_vector;
    image.v_vector = d.v_vector;
    // Only the low four bits are kept: 0x0017 becomes 0x0007.
    image.display_flags = static_cast<std::uint16_t>(d.display_properties & 0x000F);
    image.clipping = d.clipping;
    image.brightness = d.brightness;
    image.contrast = d.contrast;
    image.fade = d.fade;
    // Set before the boundary, because the closing below goes by this mapped type and not by the
    // stored one.
    image.clip_boundary_type = clip_boundary_type_of(d.clip_boundary_type);
    image.clip_mode = d.clip_mode;
    image.clip_boundary = closed_clip_boundary(std::move(d.clip_points), image.clip_boundary_type);
    image.image_definition = present(d.image_definition);
    image.image_definition_reactor = present(d.reactor);
    return image;
}

// Takes the same decoded record as an image, but starts from the default wipeout and keeps the
// boundary type unmapped.
Wipeout dwg_build_wipeout(DecodedRasterImage&& d, EntityCommon&& common) {
    Wipeout wipeout = default_wipeout();
    wipeout.common = std::move(common);
    wipeout.insertion = d.insertion;
    wipeout.u_vector = d.u_vector;
    wipeout.v_vector = d.v_vector;
    wipeout.width = d.width;
    wipeout.height = d.height;
    wipeout.dwg_value = static_cast<std::uint32_t>(d.class_version);
    // Kept as stored: the display tells a wipeout of another type than 1 or 2.
    wipeout.clip_boundary_type = d.clip_boundary_type;
    wipeout.display_flags = static_cast<std::uint16_t>(d.display_properties & 0x000F);
    wipeout.clipping = d.clipping;
    wipeout.clip_mode = d.clip_mode;
    wipeout.brightness = d.brightness;
    wipeout.contrast = d.contrast;
    wipeout.fade = d.fade;
    // The entity keeps the stored type, yet the closing uses the mapped one. A wipeout of type 5
    // with three or more points is therefore closed like a polygon of type 2.
    wipeout.clip_boundary =
        closed_clip_boundary(std::move(d.clip_points), clip_boundary_type_of(d.clip_boundary_type));
    wipeout.image_definition = present(d.image_definition);
    wipeout.image_definition_reactor = present(d.reactor);
    return wipeout;
}

// The clip points are moved over as they were read; unlike those of images, they are not closed
// here.
Underlay dwg_build_underlay(DecodedUnderlay&& d, std::uint8_t underlay_kind, EntityCommon&& common) {
    Underlay underlay = new_underlay(underlay_kind);
    underlay.common = std::move(common);
    underlay.clip_boundary = std::move(d.clip_points);
    // With a handle of 0, the value that new_underlay set stays in place.
    if (d.definition != 0) underlay.definition = d.definition;
    underlay.insertion = d.insertion;
    underlay.scale = {d.scale.x, d.scale.y, d.scale.z};
    underlay.rotation = d.rotation;
    underlay.normal = d.extrusion;
    // The low five bits are kept, and bit 0x10 among them is also given as a flag of its own. A
    // stored 0x13 gives flags 0x13 and true, while 0xE3 gives 0x03 and false.
    underlay.flags = static_cast<std::uint8_t>(d.flags & 0x1F);
    underlay.adjust_for_background = (d.flags & 0x10) != 0;
    underlay.contrast = d.contrast;
    underlay.fade = d.fade;
    return underlay;
}

namespace {

// The common path of the three underlay arms, which differ only in the kind number they pass.
Result<Entity> underlay_arm(DwgStreamSet& streams, EntityCommon&& common, std::uint8_t underlay_kind) {
    auto decoded = decode_underlay(streams);
    if (!decoded) return std::move(decoded).error();
    return Entity(dwg_build_underlay(std::move(*decoded), underlay_kind, std::move(common)));
}

}  // namespace

Result<Entity> dwg_image_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context) {
    auto decoded = decode_raster_image(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    return Entity(dwg_build_raster_image(std::move(*decoded), std::move(common)));
}

// Shares the image decoder; only the builder makes the result a wipeout.
Result<Entity> dwg_wipeout_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context) {
    auto decoded = decode_raster_image(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    return Entity(dwg_build_wipeout(std::move(*decoded), std::move(common)));
}

Result<Entity> dwg_ole2frame_arm(DwgStreamSet& streams, EntityCommon&& common,
                                 const DwgEntityArmContext& context) {
    auto decoded = decode_ole2frame(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    Ole2FrameEntity frame = default_ole2frame();
    frame.common = std::move(common);
    // The corners come out of the payload itself, not from the fields around it. They are copied
    // before the parsed frame is moved into ole_data, and that order has to stay.
    Ole2Frame parsed = ole2frame_parse(decoded->data);
    frame.upper_left = parsed.first_corner;
    frame.lower_right = parsed.opposite_corner;
    frame.ole_data.assign(std::move(parsed));
    frame.version = dwg_ole_frame_version(decoded->ole_version);
    // One stored value drives both flags: a mode of 1 sets them, and any other value, including
    // the 0 of records older than R2000, clears them.
    frame.tile_mode_1 = decoded->mode == 1;
    frame.tile_mode_2 = decoded->mode == 1;
    frame.value_73 = decoded->trailing_byte;
    return Entity(std::move(frame));
}

Result<Entity> dwg_ole_frame_arm(DwgStreamSet& streams, EntityCommon&& common,
                                 const DwgEntityArmContext& context) {
    auto decoded = decode_ole_frame(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    OleFrameEntity frame;
    // Version and mode are kept unmapped, unlike the version of an OLE2FRAME. They are only
    // reinterpreted as signed, so 0xFFFF becomes -1.
    frame.value_70 = static_cast<std::int16_t>(decoded->ole_version);
    frame.value_71 = static_cast<std::int16_t>(decoded->mode);
    frame.compound_file.assign(compound_file_parse(decoded->data));
    // This kind has no common data of its own, so the data travels beside the frame in the
    // ExtendedEntity.
    return Entity(ExtendedEntity{std::move(common), std::move(frame)});
}

// The context stays unnamed in the underlay arms because nothing in their layout depends on the
// family.
Result<Entity> dwg_pdf_underlay_arm(DwgStreamSet& streams, EntityCommon&& common,
                                    const DwgEntityArmContext&) {
    return underlay_arm(streams, std::move(common), 0);
}

Result<Entity> dwg_dwf_underlay_arm(DwgStreamSet& streams, EntityCommon&& common,
                                    const DwgEntityArmContext&) {
    return underlay_arm(streams, std::move(common), 1);
}

Result<Entity> dwg_dgn_underlay_arm(DwgStreamSet& streams, EntityCommon&& common,
                                    const DwgEntityArmContext&) {
    return underlay_arm(streams, std::move(common), 2);
}

}  // namespace cad
