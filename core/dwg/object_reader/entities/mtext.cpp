#include "core/dwg/object_reader/entities/mtext.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/model/record_layout.h"

namespace cad {

namespace {

// The body of an MTEXT record from its insertion point to its background flags; the stand-alone
// record stores the line spacing and the bit after it from AC1015 on (R13 and R14 files end the body
// at the style handle, and their texts keep single spacing), the background flags from AC1018 on and
// the rectangle height from AC1021 on.
constexpr DwgField<MTextFields> MTEXT_BODY_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &MTextFields::insertion},
    {DwgCode::BD3, DWG_EVERY_VERSION, &MTextFields::extrusion},
    {DwgCode::BD3, DWG_EVERY_VERSION, &MTextFields::x_axis},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::rectangle_width},
    {DwgCode::BD, dwg_from(DwgVersion::AC1021), &MTextFields::rectangle_height},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::text_height},
    {DwgCode::BS, DWG_EVERY_VERSION, &MTextFields::attachment},
    {DwgCode::BS, DWG_EVERY_VERSION, &MTextFields::drawing_direction},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::extents_height},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::extents_width},
    {DwgCode::T, DWG_EVERY_VERSION, &MTextFields::contents},
    {DwgCode::H, DWG_EVERY_VERSION, &MTextFields::style},
    {DwgCode::BS, dwg_from(DwgVersion::AC1015), &MTextFields::line_spacing_style},
    {DwgCode::BD, dwg_from(DwgVersion::AC1015), &MTextFields::line_spacing_factor},
    {DwgCode::B, dwg_from(DwgVersion::AC1015), &MTextFields::reserved},
    {DwgCode::BL, dwg_from(DwgVersion::AC1018), &MTextFields::background_flags},
};
static_assert(dwg_fields_valid(MTEXT_BODY_ROWS));

// The embedded body stores the same fields without version gates.
constexpr DwgField<MTextFields> EMBEDDED_BODY_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &MTextFields::insertion},
    {DwgCode::BD3, DWG_EVERY_VERSION, &MTextFields::extrusion},
    {DwgCode::BD3, DWG_EVERY_VERSION, &MTextFields::x_axis},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::rectangle_width},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::rectangle_height},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::text_height},
    {DwgCode::BS, DWG_EVERY_VERSION, &MTextFields::attachment},
    {DwgCode::BS, DWG_EVERY_VERSION, &MTextFields::drawing_direction},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::extents_height},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::extents_width},
    {DwgCode::T, DWG_EVERY_VERSION, &MTextFields::contents},
    {DwgCode::H, DWG_EVERY_VERSION, &MTextFields::style},
    {DwgCode::BS, DWG_EVERY_VERSION, &MTextFields::line_spacing_style},
    {DwgCode::BD, DWG_EVERY_VERSION, &MTextFields::line_spacing_factor},
    {DwgCode::B, DWG_EVERY_VERSION, &MTextFields::reserved},
    {DwgCode::BL, DWG_EVERY_VERSION, &MTextFields::background_flags},
};
static_assert(dwg_fields_valid(EMBEDDED_BODY_ROWS));

// The background fill: present when flag 0x01 is set, or flag 0x10 in an AC1032 body.
void read_background(DwgStreamSet& streams, DwgVersion version, MTextFields& f) {
    const bool fill = (f.background_flags & 0x01U) != 0 ||
                      (version == DwgVersion::AC1032 && (f.background_flags & 0x10U) != 0);
    if (!fill) return;
    f.background_scale = dwg_read_bit_double(streams.main);
    f.background_color = dwg_read_color_field(streams, DwgCode::CMC);
    f.background_transparency = dwg_read_bit_long(streams.main);
}

// The annotative block behind its presence bit: redundant values, then the column layout.
void read_annotative_block(DwgStreamSet& streams, MTextFields& f) {
    DwgBitReader& m = streams.main;
    (void)dwg_read_bit_short(m);  // version
    (void)dwg_read_bit(m);        // default flag
    (void)read_handle_reference(streams);
    (void)dwg_read_bit_long(m);  // attachment, again
    for (int i = 0; i < 10; ++i)
        (void)dwg_read_bit_double(m);
    f.column_type = dwg_read_bit_short(m);
    if (f.column_type == 0) return;
    const auto raw_count = static_cast<std::int32_t>(dwg_read_bit_long(m));
    f.column_count =
        raw_count < 1 ? 0 : std::min<std::uint32_t>(static_cast<std::uint32_t>(raw_count), 100000);
    f.column_width = dwg_read_bit_double(m);
    f.column_gutter = dwg_read_bit_double(m);
    f.column_auto_height = dwg_read_bit(m) != 0;
    f.column_flow_reversed = dwg_read_bit(m) != 0;
    if (f.column_type != 2 || raw_count < 1 || f.column_auto_height) return;
    const std::uint32_t heights =
        dwg_bounded_count(raw_count, 100000, dwg_main_bits_left(streams), DWG_MIN_BITS_BD);
    f.column_heights.reserve(heights);
    for (std::uint32_t i = 0; i < heights; ++i)
        f.column_heights.push_back(dwg_read_bit_double(m));
}

// True when the two values differ in any bit.
bool mtext_frame_value_differs(double value, double default_value) {
    return std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(default_value);
}

}  // namespace

Result<MTextFields> decode_mtext(DwgStreamSet& streams, DwgFormatFamily /*family*/, DwgVersion version) {
    MTextFields f;
    dwg_read_fields(streams, MTEXT_BODY_ROWS, f);
    read_background(streams, version, f);
    if (version == DwgVersion::AC1032) {
        const bool annotative = dwg_read_bit(streams.main) != 0;
        f.annotative_data_absent = !annotative;
        if (annotative) read_annotative_block(streams, f);
    }
    return f;
}

Result<MTextFields> decode_embedded_mtext(DwgStreamSet& streams, DwgVersion version) {
    DwgBitReader& m = streams.main;
    // The prefix of entity data, read and dropped.
    if (dwg_read_bit_pair(m) == 0) (void)read_handle_reference(streams);  // owner
    (void)dwg_read_bit_long(m);                                           // reactor count
    (void)dwg_read_bit(m);
    (void)dwg_read_bit(m);
    (void)dwg_read_bit_short(m);   // colour index
    (void)dwg_read_bit_double(m);  // linetype scale
    for (int i = 0; i < 3; ++i)
        (void)dwg_read_bit_pair(m);  // linetype, plot-style and material flags
    (void)dwg_read_raw_char(m);      // shadow flags
    for (int i = 0; i < 3; ++i)
        (void)dwg_read_bit(m);    // visual-style flags
    (void)dwg_read_bit_short(m);  // invisibility
    (void)dwg_read_raw_char(m);   // line weight
    (void)read_handle_reference(streams);

    MTextFields f;
    dwg_read_fields(streams, EMBEDDED_BODY_ROWS, f);
    read_background(streams, version, f);
    const bool annotative = dwg_read_bit(m) != 0;
    f.annotative_data_absent = !annotative;
    if (annotative) read_annotative_block(streams, f);
    return f;
}

MText assemble_mtext_entity(const MTextFields& f, EntityCommon common, const DwgNameIndex* names) {
    MText m = default_mtext();
    m.common = std::move(common);
    m.contents = f.contents;
    m.insertion = f.insertion;
    m.height = f.text_height;
    m.reference_width = f.rectangle_width;
    m.normal = f.extrusion;
    // Only an exact zero means "no rectangle height"; a NaN is a height that is present.
    if (!(f.rectangle_height == 0.0)) m.frame->defined_height = f.rectangle_height;
    m.horizontal_width = f.extents_width;
    m.vertical_height = f.extents_height;
    m.attachment = f.attachment >= 2 && f.attachment <= 9 ? static_cast<std::uint8_t>(f.attachment) : 1;
    m.drawing_direction = f.drawing_direction == 3 || f.drawing_direction == 5
                              ? static_cast<std::uint8_t>(f.drawing_direction)
                              : 1;
    m.rotation = std::atan2(f.x_axis.y, f.x_axis.x);
    m.x_direction = f.x_axis;
    m.line_spacing_factor = f.line_spacing_factor;
    m.line_spacing_style = f.line_spacing_style == 2 ? 2 : 1;
    // The frame values are stored only where they differ from the defaults (bit for bit, so that a
    // negative zero or a NaN is kept), so that a plain text allocates no frame.
    if (mtext_frame_value_differs(f.background_scale, 1.5)) m.frame->background_scale = f.background_scale;
    m.background_color = f.background_color;
    m.background_flags = f.background_flags;
    m.background_transparency = f.background_transparency;
    // The DWG flag and the column layout, stored only where they differ from the defaults.
    if (f.annotative_data_absent) m.frame->annotative_data_absent = true;
    if (f.column_type != 0) m.frame->column_type = static_cast<std::uint8_t>(f.column_type);
    if (f.column_count != 0) m.frame->column_count = f.column_count;
    if (mtext_frame_value_differs(f.column_width, 0.0)) m.frame->column_width = f.column_width;
    if (mtext_frame_value_differs(f.column_gutter, 0.0)) m.frame->column_gutter = f.column_gutter;
    if (f.column_flow_reversed) m.frame->column_flow_reversed = true;
    if (f.column_auto_height) m.frame->column_auto_height = true;
    if (!f.column_heights.empty()) m.frame->column_heights = f.column_heights;
    m.style = dwg_text_style_name_by_handle(names, f.style);
    return m;
}

MText build_class_mtext_entity(const DwgNameIndex* names, const MTextFields& fields) {
    return assemble_mtext_entity(fields, EntityCommon{}, names);
}

Box<MText> build_embedded_mtext(const DwgNameIndex* names, const MTextFields& fields) {
    return Box<MText>(build_class_mtext_entity(names, fields));
}

Result<Entity> dwg_mtext_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context) {
    auto fields = decode_mtext(streams, context.family, context.version);
    if (!fields) return std::move(fields).error();
    return Entity(assemble_mtext_entity(*fields, std::move(common), context.names));
}

}  // namespace cad
