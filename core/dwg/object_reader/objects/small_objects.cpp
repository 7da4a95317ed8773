/*
 * Decodes small objects by reading their fields in stream order into plain structs. Layouts
 * without conditions or counts are constexpr tables that dwg_read_fields walks, while counted
 * lists, optional values and version branches are read by hand around them. The decoders share no
 * state except the position of the streams they are given, so each read has to happen even when
 * its value is dropped. None of them returns an error of its own.
 */
#include "core/dwg/object_reader/objects/small_objects.h"

#include <algorithm>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// Row order is the order of the fields in the stream, which differs from the member order of the
// struct: the flag comes before the name here.
constexpr DwgField<DecodedScale> SCALE_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedScale::flag, 70},
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedScale::name, 300},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedScale::paper_units, 140},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedScale::drawing_units, 141},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedScale::unit_scale, 290},
};
// A malformed table stops the build instead of misreading drawings.
static_assert(dwg_fields_valid(SCALE_ROWS));

using I = DecodedImageDef;
// The sizes are RD, a full 64 bits each, where the scale above uses BD, which can shrink to 2
// bits. Swapping the two codes would shift every field after them.
constexpr DwgField<I> IMAGE_DEF_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &I::class_version, 90},
    {DwgCode::RD, DWG_EVERY_VERSION, &I::width, 10},
    {DwgCode::RD, DWG_EVERY_VERSION, &I::height, 20},
    {DwgCode::T, DWG_EVERY_VERSION, &I::file_path, 1},
    {DwgCode::B, DWG_EVERY_VERSION, &I::loaded, 280},
    {DwgCode::RC, DWG_EVERY_VERSION, &I::resolution_units, 281},
    {DwgCode::RD, DWG_EVERY_VERSION, &I::pixel_width, 11},
    {DwgCode::RD, DWG_EVERY_VERSION, &I::pixel_height, 21},
};
static_assert(dwg_fields_valid(IMAGE_DEF_ROWS));

using R = DecodedRasterVariables;
constexpr DwgField<R> RASTER_VARIABLES_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &R::class_version, 90},
    {DwgCode::BS, DWG_EVERY_VERSION, &R::image_frame, 70},
    {DwgCode::BS, DWG_EVERY_VERSION, &R::image_quality, 71},
    {DwgCode::BS, DWG_EVERY_VERSION, &R::units, 72},
};
static_assert(dwg_fields_valid(RASTER_VARIABLES_ROWS));

using S = DecodedSpatialFilter;
// Only the fixed middle of the record. The counted points before it and the conditional clips
// after it cannot be table rows.
constexpr DwgField<S> SPATIAL_FILTER_FRAME_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &S::normal, 210},
    {DwgCode::BD3, DWG_EVERY_VERSION, &S::origin, 11},
};
static_assert(dwg_fields_valid(SPATIAL_FILTER_FRAME_ROWS));

constexpr DwgField<DecodedImageDefReactor> IMAGE_DEF_REACTOR_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &DecodedImageDefReactor::class_version, 90},
};
static_assert(dwg_fields_valid(IMAGE_DEF_REACTOR_ROWS));

constexpr DwgField<DecodedWipeoutVariables> WIPEOUT_VARIABLES_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedWipeoutVariables::display_frame, 70},
};
static_assert(dwg_fields_valid(WIPEOUT_VARIABLES_ROWS));

using U = DecodedUnderlayDefinition;
constexpr DwgField<U> UNDERLAY_DEFINITION_ROWS[] = {
    {DwgCode::T, DWG_EVERY_VERSION, &U::file_name, 1},
    {DwgCode::T, DWG_EVERY_VERSION, &U::item_name, 2},
};
static_assert(dwg_fields_valid(UNDERLAY_DEFINITION_ROWS));

}  // namespace

Result<DecodedScale> decode_scale(DwgStreamSet& set) {
    DecodedScale r;
    dwg_read_fields(set, SCALE_ROWS, r);
    return r;
}

// Before AC1018 the index alone gives the colour and nothing follows it. From AC1018 on the index
// is read only to get past it, and the colour comes from the long after it.
Result<DecodedDbColor> decode_db_color(DwgStreamSet& set) {
    DecodedDbColor r;
    const auto index = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
    if (set.header.version < DwgVersion::AC1018) {
        r.color = color_from_aci(index);
        return r;
    }
    const std::uint32_t word = dwg_read_bit_long(set.main);
    // Red is bits 16 to 23, green 8 to 15, blue 0 to 7, and the top byte is dropped: 0xC2FF8040
    // gives 255, 128, 64.
    r.color = EntityColor::rgb(static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                               static_cast<std::uint8_t>(word));
    const std::uint8_t names = dwg_read_raw_char(set.main);
    // The names byte tells which texts follow. With 3 both are read, colour name first; with 2
    // only the book name is, and the colour name stays empty.
    if ((names & 1) != 0) r.color_name = dwg_read_set_text(set);
    if ((names & 2) != 0) r.book_name = dwg_read_set_text(set);
    return r;
}

Result<DecodedImageDef> decode_image_def(DwgStreamSet& set) {
    DecodedImageDef r;
    dwg_read_fields(set, IMAGE_DEF_ROWS, r);
    return r;
}

Result<DecodedRasterVariables> decode_raster_variables(DwgStreamSet& set) {
    DecodedRasterVariables r;
    dwg_read_fields(set, RASTER_VARIABLES_ROWS, r);
    return r;
}

Result<DecodedSpatialFilter> decode_spatial_filter(DwgStreamSet& set) {
    DecodedSpatialFilter r;
    const auto count = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
    // A point takes two RD, so 1280 bits left have room for 10 points. The count is bounded this
    // way before memory is reserved for it.
    const std::uint32_t n = dwg_bounded_count(count, 32767, dwg_main_bits_left(set), 2 * DWG_MIN_BITS_RD);
    r.points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        r.points.push_back(dwg_read_2rd(set.main));
    dwg_read_fields(set, SPATIAL_FILTER_FRAME_ROWS, r);
    r.display_boundary = dwg_read_bit_short(set.main) != 0;
    // Each clip has its own flag, read in any case, and its distance follows only when the flag is
    // not zero. Without it the optional stays empty, which differs from a distance of 0.0.
    if (dwg_read_bit_short(set.main) != 0) r.front_clip = dwg_read_bit_double(set.main);
    if (dwg_read_bit_short(set.main) != 0) r.back_clip = dwg_read_bit_double(set.main);
    for (double& value : r.first_transform)
        value = dwg_read_bit_double(set.main);
    for (double& value : r.second_transform)
        value = dwg_read_bit_double(set.main);
    return r;
}

Result<DecodedSortEntsTable> decode_sort_ents_table(DwgStreamSet& set) {
    DecodedSortEntsTable r;
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // The sort handles come from the main stream in every version, the entity handles from the
    // handle stream: both bound the count.
    std::uint32_t n = dwg_bounded_count(count, DWG_MAX_SORT_ENTRIES, dwg_main_bits_left(set), DWG_MIN_BITS_H);
    // The second bound starts from the first result, so n respects both streams.
    n = dwg_bounded_count(n, DWG_MAX_SORT_ENTRIES, dwg_handle_bits_left(set), DWG_MIN_BITS_H);
    r.entries.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        r.entries.emplace_back(dwg_read_handle_ref(set.main, set.header.own_handle), 0);
    // The owner precedes the entity handles in the handle stream, so they need a second loop. Sort
    // handles A, B with handles O, X, Y give owner O and the pairs (A, X), (B, Y).
    r.block_owner = read_handle_reference(set);
    for (auto& entry : r.entries)
        entry.second = read_handle_reference(set);
    return r;
}

Result<DecodedImageDefReactor> decode_image_def_reactor(DwgStreamSet& set) {
    DecodedImageDefReactor r;
    dwg_read_fields(set, IMAGE_DEF_REACTOR_ROWS, r);
    return r;
}

Result<DecodedWipeoutVariables> decode_wipeout_variables(DwgStreamSet& set) {
    DecodedWipeoutVariables r;
    dwg_read_fields(set, WIPEOUT_VARIABLES_ROWS, r);
    return r;
}

// The kind comes from the caller, not the stream; the same two texts are read for every kind.
Result<DecodedUnderlayDefinition> decode_underlay_definition(DwgStreamSet& set, UnderlayKind kind) {
    DecodedUnderlayDefinition r;
    r.kind = kind;
    dwg_read_fields(set, UNDERLAY_DEFINITION_ROWS, r);
    return r;
}

}  // namespace cad
