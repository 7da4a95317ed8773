/*
 * Handles multiline styles and multileader styles in two stages. The decode functions read a
 * record into a plain struct, mostly through tables of rows in stored order; the *_of functions
 * then turn that struct into the model's style, replacing codes outside the accepted values and
 * taking over strings and lists by move. Multiline elements vary in number and layout, so they are
 * read in a loop after the head rows. Their colours are kept both as a colour number and in full,
 * because the number alone cannot express every colour.
 */
#include "core/dwg/object_reader/objects/mline_mleader_style.h"

#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// The smallest element: BD offset, CMC (a BS before AC1018) and the BS index.
constexpr std::uint64_t MIN_BITS_MLINE_ELEMENT = 6;

using L = DecodedMLineStyle;
// Ends where the element count begins. The count and the elements are read by hand in
// decode_mlinestyle, as their number depends on the record and their linetype field on the
// version.
constexpr DwgField<L> MLINESTYLE_HEAD_ROWS[] = {
    {DwgCode::T, DWG_EVERY_VERSION, &L::name, 2},
    {DwgCode::T, DWG_EVERY_VERSION, &L::description, 3},
    {DwgCode::BS, DWG_EVERY_VERSION, &L::flags, 70},
    {DwgCode::CMC, DWG_EVERY_VERSION, &L::fill_color, 62},
    {DwgCode::BD, DWG_EVERY_VERSION, &L::start_angle, 51, DxfGroupForm::Degrees},
    {DwgCode::BD, DWG_EVERY_VERSION, &L::end_angle, 52, DxfGroupForm::Degrees},
};
static_assert(dwg_fields_valid(MLINESTYLE_HEAD_ROWS));

using M = DecodedMLeaderStyle;
// Fields 1 to 9: the leader line up to its colour; the handles read by the H rule.
constexpr DwgField<M> MLEADERSTYLE_ROWS[] = {
    {DwgCode::BS, DWG_R2010_ON},  // format version, dropped (family AC24 is AC1024 on)
    {DwgCode::BS, DWG_EVERY_VERSION, &M::content_type, 170},
    {DwgCode::BS, DWG_EVERY_VERSION, &M::draw_mleader_order, 171},
    {DwgCode::BS, DWG_EVERY_VERSION, &M::draw_leader_order, 172},
    {DwgCode::BL, DWG_EVERY_VERSION, &M::max_leader_points, 90},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::first_segment_angle, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::second_segment_angle, 41},
    {DwgCode::BS, DWG_EVERY_VERSION, &M::leader_type, 173},
    {DwgCode::CMC, DWG_EVERY_VERSION, &M::leader_line_color, 91},
    {DwgCode::H, DWG_EVERY_VERSION, &M::leader_linetype, 340},
    {DwgCode::BL, DWG_EVERY_VERSION, &M::leader_line_weight, 92},
    {DwgCode::B, DWG_EVERY_VERSION, &M::landing_enabled, 290},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::landing_gap, 42},
    {DwgCode::B, DWG_EVERY_VERSION, &M::dogleg_enabled, 291},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::dogleg_length, 43},
    {DwgCode::T, DWG_EVERY_VERSION, &M::description, 3},
    {DwgCode::H, DWG_EVERY_VERSION, &M::arrow_block, 341},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::arrow_size, 44},
    {DwgCode::T, DWG_EVERY_VERSION, &M::default_text, 300},
    {DwgCode::H, DWG_EVERY_VERSION, &M::text_style, 342},
    {DwgCode::BS, DWG_EVERY_VERSION, &M::text_left_attachment, 174},
    {DwgCode::BS, DWG_EVERY_VERSION, &M::text_right_attachment, 178},
    {DwgCode::BS, DWG_EVERY_VERSION, &M::text_angle_type, 175},
    {DwgCode::BS, DWG_EVERY_VERSION, &M::text_alignment, 176},
    {DwgCode::CMC, DWG_EVERY_VERSION, &M::text_color, 93},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::text_height, 45},
    {DwgCode::B, DWG_EVERY_VERSION, &M::text_frame, 292},
    {DwgCode::B, DWG_EVERY_VERSION, &M::always_align_text_left, 297},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::align_space, 46},
    {DwgCode::H, DWG_EVERY_VERSION, &M::block, 343},
    {DwgCode::CMC, DWG_EVERY_VERSION, &M::block_color, 94},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::block_scale_x, 47},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::block_scale_y, 49},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::block_scale_z, 140},
    {DwgCode::B, DWG_EVERY_VERSION, &M::block_scale_enabled, 293},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::block_rotation, 141},
    {DwgCode::B, DWG_EVERY_VERSION, &M::block_rotation_enabled, 294},
    {DwgCode::BS, DWG_EVERY_VERSION, &M::block_connection, 177},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::scale, 142},
    // The annotative flag comes first: the drawings' one annotative style reads (1, 0) here where
    // its DXF twin gives 295 = 0 and 296 = 1.
    {DwgCode::B, DWG_EVERY_VERSION, &M::annotative, 296},
    {DwgCode::B, DWG_EVERY_VERSION, &M::properties_overridden, 295},
    {DwgCode::BD, DWG_EVERY_VERSION, &M::break_gap_size, 143},
    {DwgCode::BS, DWG_R2010_ON, &M::text_attachment_direction, 271},
    {DwgCode::BS, DWG_R2010_ON, &M::bottom_attachment, 272},
    {DwgCode::BS, DWG_R2010_ON, &M::top_attachment, 273},
    {DwgCode::B, DWG_R2013_ON, &M::last_flag, 298},
};
// Checked at compile time, so a row that breaks the table rules stops the build. Rows for R2010
// and later stand at both ends of the table; in older versions they are skipped and their members
// keep their defaults.
static_assert(dwg_fields_valid(MLEADERSTYLE_ROWS));

// Replaces a value that is too large instead of cutting it to the limit: with last 10 and
// otherwise 1, a stored 12 gives 1, not 10. The input is unsigned, so no lower bound is needed.
std::int16_t clamp_above(std::uint16_t value, std::uint16_t last, std::int16_t otherwise) {
    return value <= last ? static_cast<std::int16_t>(value) : otherwise;
}

}  // namespace

// Reduces a colour to one number: 0 for by block, 257 for by entity, the index itself for an
// indexed colour. Every other kind becomes 256, the number for by layer, so callers that need the
// exact colour must keep the EntityColor as well.
std::int32_t mline_color_number(const EntityColor& color) {
    switch (color.kind) {
        case EntityColorKind::ByBlock:
            return 0;
        case EntityColorKind::ByEntity:
            return 257;
        case EntityColorKind::Index:
            return color.value[0];
        default:
            return 256;
    }
}

Result<DecodedMLineStyle> decode_mlinestyle(DwgStreamSet& set) {
    const DwgVersion version = set.header.version;
    DecodedMLineStyle r;
    dwg_read_fields(set, MLINESTYLE_HEAD_ROWS, r);
    const std::uint8_t stored = dwg_read_raw_char(set.main);
    // The count is a single byte, so it cannot exceed 255. It is also held to the data left: at
    // six bits or more for an element, 60 bits have room for at most 10.
    const std::uint32_t n = dwg_bounded_count(stored, 255, dwg_main_bits_left(set), MIN_BITS_MLINE_ELEMENT);
    r.elements.reserve(n);
    r.element_colors.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        DecodedMLineElement element;
        element.offset = dwg_read_bit_double(set.main);
        const EntityColor color = dwg_read_color_field(set, DwgCode::CMC);
        element.color = mline_color_number(color);
        // From AC1032 on an element refers to its linetype by handle, before that by a number in
        // the main data. Only one of the two members is filled, so whoever resolves the linetype
        // needs the version too.
        if (version >= DwgVersion::AC1032) {
            element.linetype_handle = read_handle_reference(set);
        } else {
            element.linetype_index = dwg_read_bit_short(set.main);
        }
        r.elements.push_back(element);
        // Added in the same pass as the element, so both lists have equal length and an index in
        // one fits the other.
        r.element_colors.push_back(color);
    }
    return r;
}

Result<DecodedMLeaderStyle> decode_mleader_style(DwgStreamSet& set, DwgFormatFamily, DwgVersion) {
    // The family AC24 fields are gated by version in the rows: the family starts at AC1024.
    DecodedMLeaderStyle r;
    dwg_read_fields(set, MLEADERSTYLE_ROWS, r);
    return r;
}

MLineStyle mline_style_of(DecodedMLineStyle&& d, DwgVersion version,
                          const std::vector<std::string>& linetype_name_list,
                          const HandleMap<std::string>& linetype_names) {
    // Starts from the default style of this name, so whatever is not assigned below keeps the
    // default's value.
    MLineStyle o = default_mline_style(d.name);
    o.description = std::move(d.description);
    o.fill_entity_color = d.fill_color;
    // The number is derived from the same colour that fill_entity_color keeps in full, so the two
    // must be changed together.
    o.fill_color = mline_color_number(d.fill_color);
    o.flags = static_cast<std::int16_t>(d.flags);
    o.start_angle = d.start_angle;
    o.end_angle = d.end_angle;
    // Gets the version and both linetype lookups because the decoded elements hold either an index
    // or a handle, depending on the version.
    o.elements = collect_mline_style_elements(d.elements, version, linetype_name_list, linetype_names);
    *o.element_colors = std::move(d.element_colors);
    return o;
}

// Copies the decoded settings and brings several coded ones into their accepted values, so a
// damaged code ends as a usable one. The rows read no style name, so none is set here.
MLeaderStyle mleader_style_of(DecodedMLeaderStyle&& d) {
    MLeaderStyle o;
    o.description = d.description;
    MLeaderStyleSettings& s = *o.settings;
    // Accepts 0 to 3; a stored 7, for example, becomes 2.
    s.content_type = clamp_above(d.content_type, 3, 2);
    s.draw_mleader_order = d.draw_mleader_order == 1 ? 1 : 0;
    s.draw_leader_order = static_cast<std::int16_t>(d.draw_leader_order);
    s.max_leader_points = d.max_leader_points;
    s.first_segment_angle = d.first_segment_angle;
    s.second_segment_angle = d.second_segment_angle;
    // Only 0 and 2 need to be kept explicitly: 1 and every unknown value both end as 1.
    s.leader_type = (d.leader_type == 0 || d.leader_type == 2) ? static_cast<std::int16_t>(d.leader_type) : 1;
    s.leader_line_color = d.leader_line_color;
    // Handles are passed on as stored; no object is looked up here.
    s.leader_linetype_handle = d.leader_linetype;
    s.leader_line_weight = d.leader_line_weight;
    s.landing_enabled = d.landing_enabled;
    s.landing_gap = d.landing_gap;
    s.dogleg_enabled = d.dogleg_enabled;
    s.dogleg_length = d.dogleg_length;
    s.arrow_block_handle = d.arrow_block;
    s.arrow_size = d.arrow_size;
    s.default_text = std::move(d.default_text);
    s.text_style_handle = d.text_style;
    // Attachment codes run from 0 to 10, and a larger one becomes 1. The right, bottom and top
    // attachments follow the same rule.
    s.text_left_attachment = clamp_above(d.text_left_attachment, 10, 1);
    s.text_right_attachment = clamp_above(d.text_right_attachment, 10, 1);
    s.text_angle_type =
        (d.text_angle_type == 0 || d.text_angle_type == 2) ? static_cast<std::int16_t>(d.text_angle_type) : 1;
    // Keeps 1 and 2; everything else, including a stored 0, gives 0.
    s.text_alignment =
        (d.text_alignment == 1 || d.text_alignment == 2) ? static_cast<std::int16_t>(d.text_alignment) : 0;
    s.text_color = d.text_color;
    s.text_height = d.text_height;
    s.text_frame = d.text_frame;
    s.always_align_text_left = d.always_align_text_left;
    s.align_space = d.align_space;
    s.block_handle = d.block;
    s.block_color = d.block_color;
    // The three factors are stored as separate reals and joined into one point here.
    s.block_scale = Point3{d.block_scale_x, d.block_scale_y, d.block_scale_z};
    s.block_scale_enabled = d.block_scale_enabled;
    s.block_rotation = d.block_rotation;
    s.block_rotation_enabled = d.block_rotation_enabled;
    s.block_connection = d.block_connection == 1 ? 1 : 0;
    s.scale = d.scale;
    s.properties_overridden = d.properties_overridden;
    s.annotative = d.annotative;
    s.break_gap_size = d.break_gap_size;
    s.text_attachment_direction = static_cast<std::int16_t>(d.text_attachment_direction);
    // Drawings before R2010 do not store the bottom and top attachments, so for them the struct's
    // defaults pass through this check.
    s.bottom_attachment = clamp_above(d.bottom_attachment, 10, 1);
    s.top_attachment = clamp_above(d.top_attachment, 10, 1);
    return o;
}

}  // namespace cad
