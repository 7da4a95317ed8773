/*
 * Decodes a multileader record field by field and turns the result into a `MultiLeader` entity.
 * The arm calls `decode_multileader`, which first hands the streams to
 * `decode_mleader_context_data` for the tree of roots, lines and breaks and for the text or block
 * content, then reads the record's own properties. Both work on one `DwgStreamSet` whose positions
 * move with each read, so the order of the read calls is the file layout and can't be rearranged.
 * Many codes of the context are normalized as they are read, while the record's own codes stay as
 * stored until the arm maps them.
 */
#include "core/dwg/object_reader/entities/multileader.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// Caps each list by itself, not the total of nested lists. It holds down the `reserve` calls,
// which would otherwise trust a count taken straight from the file.
constexpr std::uint32_t MLEADER_MAX_COUNT = 100000;

// The smallest items of the context data, in main-stream bits.
constexpr std::uint64_t ROOT_BITS = 2 + 6 * DWG_MIN_BITS_BD + 2 + 2 + DWG_MIN_BITS_BD + 2;
// The line index that follows isn't counted, which only makes the limit looser. These sizes may be
// too small but never too large: an overestimate would cut short a valid list near the end of the
// stream.
constexpr std::uint64_t LINE_BITS = 2 + 2 + 2;  // point, break and index counts
constexpr std::uint64_t POINT_BITS = 3 * DWG_MIN_BITS_BD;
constexpr std::uint64_t BREAK_GROUP_BITS = 2 + 2;  // segment index and pair count
constexpr std::uint64_t PAIR_BITS = 2 * POINT_BITS;

// The cast gives the stored 16 bits their sign, so 0xFFFF comes back as -1. Range checks such as
// the one in `attachment` then see a negative number and not 65535.
std::int16_t read_bs(DwgStreamSet& set) {
    return static_cast<std::int16_t>(dwg_read_bit_short(set.main));
}
// Signed for the same reason: line weights use -1 to -3 as codes, and a list count with the top
// bit set has to appear negative to be clamped to 0.
std::int32_t read_bl(DwgStreamSet& set) {
    return static_cast<std::int32_t>(dwg_read_bit_long(set.main));
}
bool read_b(DwgStreamSet& set) {
    return dwg_read_bit(set.main) != 0;
}
double read_bd(DwgStreamSet& set) {
    return dwg_read_bit_double(set.main);
}
Point3 read_point(DwgStreamSet& set) {
    return dwg_read_3bd(set.main);
}
Vector3 read_vector(DwgStreamSet& set) {
    const Point3 p = dwg_read_3bd(set.main);
    return Vector3{p.x, p.y, p.z};
}
EntityColor read_color(DwgStreamSet& set) {
    return dwg_read_color_field(set, DwgCode::CMC);
}
// Handle 0 means "no reference" in the record, and the model expresses that as an empty optional.
std::optional<Handle> present_handle(Handle h) {
    return h != 0 ? std::optional<Handle>(h) : std::nullopt;
}

// A list count of the record: clamped into 0..100000 and to what the main stream still holds.
std::uint32_t list_count(DwgStreamSet& set, std::uint64_t item_bits) {
    // With 40 bits left and break groups of at least 4 bits each, a stored count of 5000 becomes
    // 10, and a negative count becomes 0.
    return dwg_bounded_count(read_bl(set), MLEADER_MAX_COUNT, dwg_main_bits_left(set), item_bits);
}

// Keeps a code that the model knows and replaces others with `other`. For `pick(v, {0, 2}, 1)`, 0
// and 2 pass through, while 1, 7 and -1 all give 1, so the fallback is itself a valid code and
// needn't be in the list.
std::uint16_t pick(std::int32_t value, std::initializer_list<std::int32_t> kept, std::uint16_t other) {
    for (const std::int32_t k : kept)
        if (value == k) return static_cast<std::uint16_t>(value);
    return other;
}

// Text attachment codes run from 0 to 10. Anything outside, such as -1 or 11, becomes 2.
std::uint16_t attachment(std::int32_t value) {
    return value >= 0 && value <= 10 ? static_cast<std::uint16_t>(value) : 2;
}

// Serves both the breaks of a root and those of a line's break group. `count` is reserved as
// given, so callers pass it through `list_count` first.
std::vector<MLeaderBreak> read_pairs(DwgStreamSet& set, std::uint32_t count) {
    std::vector<MLeaderBreak> pairs;
    pairs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        MLeaderBreak pair;
        pair.start = read_point(set);
        pair.end = read_point(set);
        pairs.push_back(pair);
    }
    return pairs;
}

// `line_properties` says whether the stream holds the seven per-line fields after the line index.
// A wrong value shifts every later read of the record, because nothing marks where a line ends.
MLeaderLine read_line(DwgStreamSet& set, bool line_properties) {
    MLeaderLine line;
    const std::uint32_t points = list_count(set, POINT_BITS);
    line.vertices.reserve(points);
    for (std::uint32_t i = 0; i < points; ++i)
        line.vertices.push_back(read_point(set));
    // Breaks are nested two deep: each group names a segment index and has its own counted list of
    // start and end points. The inner count is checked against the bits left at that point, not at
    // the start of the line.
    const std::uint32_t groups = list_count(set, BREAK_GROUP_BITS);
    line.break_groups.reserve(groups);
    for (std::uint32_t i = 0; i < groups; ++i) {
        MLeaderBreakGroup group;
        group.index = read_bl(set);
        group.pairs = read_pairs(set, list_count(set, PAIR_BITS));
        line.break_groups.push_back(std::move(group));
    }
    line.break_group_count = static_cast<std::uint32_t>(line.break_groups.size());
    // The first group is also copied into the line's flat break fields, so a line with groups 3
    // and 5 shows index 3 and the pairs of group 3 there. Without groups those fields keep their
    // defaults.
    if (!line.break_groups.empty()) {
        line.first_break_group_index = line.break_groups.front().index;
        line.breaks = line.break_groups.front().pairs;
    }
    line.line_index = read_bl(set);
    if (line_properties) {
        line.path_type = pick(read_bs(set), {0, 2}, 1);
        line.color = read_color(set);
        line.line_type_handle = present_handle(read_handle_reference(set));
        line.line_weight = dwg_mleader_line_weight(read_bl(set));
        line.arrowhead_size = read_bd(set);
        line.arrowhead_handle = present_handle(read_handle_reference(set));
        line.flags = read_bl(set);
    } else {
        // Files without per-line properties: the record's own properties are given later.
        line.path_type = 1;
        // Placeholders only: `decode_multileader` overwrites them through
        // `give_lines_the_record_properties`. A caller that uses `decode_mleader_context_data`
        // directly gets them as they are.
        line.color = EntityColor::by_block();
        line.line_weight = LineWeight{LineWeightKind::ByBlock, -2};
        line.arrowhead_size = 0.0;
    }
    return line;
}

// The breaks of the root come before its leader index and landing distance, and its lines come
// after them. The attachment direction follows the last line, so it can be read only once all the
// lines have been consumed.
MLeaderRoot read_root(DwgStreamSet& set, bool line_properties) {
    MLeaderRoot root;
    root.is_content_valid = read_b(set);
    root.unknown_flag = read_b(set);
    root.connection_point = read_point(set);
    root.direction = read_vector(set);
    root.breaks = read_pairs(set, list_count(set, PAIR_BITS));
    root.leader_index = read_bl(set);
    root.landing_distance = read_bd(set);
    const std::uint32_t lines = list_count(set, LINE_BITS);
    root.lines.reserve(lines);
    for (std::uint32_t i = 0; i < lines; ++i)
        root.lines.push_back(read_line(set, line_properties));
    if (line_properties) root.attachment_direction = read_bs(set) == 1 ? 1 : 0;
    return root;
}

// The first presence bit has already been read by the caller. The last flag of this block has no
// place in `MLeaderContext` and goes into the surrounding `data`, which is why this function takes
// more than the context.
void read_text_content(DwgStreamSet& set, MLeaderContextData& data) {
    MLeaderContext& c = data.context;
    c.has_text_contents = true;
    c.text_contents = dwg_read_set_text(set);
    c.text_normal = read_vector(set);
    c.text_style_handle = present_handle(read_handle_reference(set));
    c.text_location = read_point(set);
    c.text_direction = read_vector(set);
    c.text_rotation = read_bd(set);
    c.text_width = read_bd(set);
    c.text_defined_height = read_bd(set);
    c.line_spacing_factor = read_bd(set);
    c.line_spacing_style = pick(read_bs(set), {2}, 1);
    c.text_color = read_color(set);
    c.text_attachment = pick(read_bs(set), {1, 3}, 2);
    c.text_flow_direction = pick(read_bs(set), {5, 3}, 1);
    c.background_color = read_color(set);
    c.background_scale_factor = read_bd(set);
    c.background_transparency = read_bl(set);
    c.background_color_on = read_b(set);
    c.background_fill = read_b(set);
    c.column_type = read_bs(set);
    c.use_auto_height = read_b(set);
    c.column_width = read_bd(set);
    c.column_gutter = read_bd(set);
    c.column_flow_reversed = read_b(set);
    // The number of column heights has its own count and is independent of `column_type`, so the
    // list is read even where the type has no use for it.
    const std::uint32_t columns = list_count(set, DWG_MIN_BITS_BD);
    c.column_heights.reserve(columns);
    for (std::uint32_t i = 0; i < columns; ++i)
        c.column_heights.push_back(read_bd(set));
    c.word_break = read_b(set);
    data.text_trailing_flag = read_b(set);
}

// Runs only after the text bit was clear and the block bit set. The matrix values are taken in the
// order of its `values` array, with no transposition.
void read_block_content(DwgStreamSet& set, MLeaderContext& c) {
    c.has_block_contents = true;
    c.block_content_handle = present_handle(read_handle_reference(set));
    c.block_normal = read_vector(set);
    c.block_location = read_point(set);
    const Point3 scale = read_point(set);
    c.block_scale = {scale.x, scale.y, scale.z};
    c.block_rotation = read_bd(set);
    c.block_color = read_color(set);
    for (double& value : c.block_matrix.values)
        value = read_bd(set);
}

// Step 28 of files without per-line properties: every leader line takes the record's.
void give_lines_the_record_properties(DecodedMultiLeader& r) {
    // Needs the complete context and the record's leader properties, so it can't run before the
    // arrowhead size is read. Codes and handles are converted here as `read_line` does for stored
    // ones, which gives lines the same form in either case.
    for (MLeaderRoot& root : r.context.context.roots) {
        for (MLeaderLine& line : root.lines) {
            line.path_type = pick(r.leader_line_type, {0, 2}, 1);
            line.color = r.leader_color;
            line.line_type_handle = present_handle(r.leader_linetype);
            line.line_weight = dwg_mleader_line_weight(r.leader_line_weight);
            line.arrowhead_handle = present_handle(r.arrowhead);
            line.arrowhead_size = r.arrowhead_size;
        }
    }
}

}  // namespace

// Negative codes -1, -2 and -3 select a kind. Other numbers are weights, clamped to 16 bits so
// that the cast can't wrap: 25 stays 25, 40000 becomes 32767 and -40000 becomes -32768.
LineWeight dwg_mleader_line_weight(std::int32_t stored) {
    switch (stored) {
        case -1:
            return {LineWeightKind::ByLayer, -1};
        case -2:
            return {LineWeightKind::ByBlock, -2};
        case -3:
            return {LineWeightKind::Default, -3};
        default:
            break;
    }
    constexpr std::int32_t lo = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int16_t>::max();
    return {LineWeightKind::Value, static_cast<std::int16_t>(stored < lo ? lo : stored > hi ? hi : stored)};
}

// `object_form` allows the alternate root header that a count of zero or less announces.
// `decode_multileader` passes false, so there such a count just means no roots.
Result<MLeaderContextData> decode_mleader_context_data(DwgStreamSet& set, DwgFormatFamily family,
                                                       bool object_form) {
    MLeaderContextData data;
    MLeaderContext& c = data.context;
    const bool line_properties = family >= DwgFormatFamily::R2010Plus;
    // 1. The roots.
    const std::int32_t stored = read_bl(set);
    // For a stored count of zero or less this gives 0, which the alternate form below may replace.
    std::uint32_t roots = dwg_bounded_count(stored, MLEADER_MAX_COUNT, dwg_main_bits_left(set), ROOT_BITS);
    // The alternate form holds five flag bits, lowest first, then one or two bits for the number
    // of roots. Bits 1,0,1,0,0 give flags 5; a following 1 means two roots, 0 then 1 means one,
    // and 0 then 0 means none. The second bit exists only when the first is clear.
    if (object_form && stored <= 0) {
        std::uint8_t flags = 0;
        for (int bit = 0; bit < 5; ++bit)
            flags |= static_cast<std::uint8_t>(dwg_read_bit(set.main) << bit);
        data.alternate_flags = flags;
        data.alternate_form = true;
        if (read_b(set)) {
            roots = 2;
        } else {
            roots = read_b(set) ? 1 : 0;
        }
    }
    // 2. Per root.
    c.roots.reserve(roots);
    for (std::uint32_t i = 0; i < roots; ++i)
        c.roots.push_back(read_root(set, line_properties));
    // 3. The content frame's sizes and attachments.
    c.overall_scale = read_bd(set);
    c.content_base_point = read_point(set);
    c.text_height = read_bd(set);
    c.arrowhead_size = read_bd(set);
    c.landing_gap = read_bd(set);
    c.text_left_attachment = attachment(read_bs(set));
    c.text_right_attachment = attachment(read_bs(set));
    c.text_alignment = pick(read_bs(set), {1, 2}, 0);
    c.block_connection_type = read_bs(set) == 1 ? 1 : 0;
    // 4. The content: text, else block, else neither.
    if (read_b(set)) {
        // The block bit is stored only when the text bit is clear. Reading both bits up front
        // would take the first bit of the text content for the block bit.
        read_text_content(set, data);
    } else if (read_b(set)) {
        read_block_content(set, c);
    }
    // 5. The plane.
    c.plane_origin = read_point(set);
    c.plane_x_axis = read_vector(set);
    c.plane_y_axis = read_vector(set);
    c.plane_normal_reversed = read_b(set);
    // 6. Top and bottom attachments.
    if (line_properties) {
        c.text_top_attachment = attachment(read_bs(set));
        c.text_bottom_attachment = attachment(read_bs(set));
    } else {
        // Nothing is stored for these in such files, so both get the fixed code 9, which lies
        // within the range that `attachment` accepts.
        c.text_top_attachment = 9;
        c.text_bottom_attachment = 9;
    }
    return data;
}

Result<DecodedMultiLeader> decode_multileader(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version) {
    DecodedMultiLeader r;
    // The version number precedes the context from AC1024 on. In older files the context starts at
    // once, and `class_version` keeps its default.
    if (version >= DwgVersion::AC1024) r.class_version = read_bs(set);
    auto context = decode_mleader_context_data(set, family, false);
    if (!context) return std::move(context).error();
    r.context = std::move(*context);
    r.style = read_handle_reference(set);
    r.override_flags = read_bl(set);
    r.leader_line_type = read_bs(set);
    r.leader_color = read_color(set);
    r.leader_linetype = read_handle_reference(set);
    r.leader_line_weight = read_bl(set);
    r.landing_enabled = read_b(set);
    r.dogleg_enabled = read_b(set);
    r.landing_distance = read_bd(set);
    r.arrowhead = read_handle_reference(set);
    r.arrowhead_size = read_bd(set);
    r.content_type = read_bs(set);
    r.text_style = read_handle_reference(set);
    r.text_left_attachment = read_bs(set);
    r.text_right_attachment = read_bs(set);
    r.text_angle_type = read_bs(set);
    r.text_alignment_type = read_bs(set);
    r.text_color = read_color(set);
    r.text_frame = read_b(set);
    r.block_content = read_handle_reference(set);
    r.block_color = read_color(set);
    r.block_scale = read_point(set);
    r.block_rotation = read_bd(set);
    r.block_connection_type = read_bs(set);
    r.annotative_scale = read_b(set);
    // This test goes by version, while `read_line` goes by format family. The two have to agree:
    // otherwise lines would keep their placeholders, or properties stored per line would be
    // overwritten.
    if (version < DwgVersion::AC1024) give_lines_the_record_properties(r);
    // The count is limited by whichever stream runs out first. With 40 main bits left but room for
    // only 3 handles, at most 3 arrowheads are read.
    if (version <= DwgVersion::AC1018) {
        // Each arrowhead costs a bit here and a handle in the handle stream.
        const std::uint32_t count = dwg_bounded_count(
            read_bl(set), MLEADER_MAX_COUNT,
            std::min(dwg_main_bits_left(set), dwg_handle_bits_left(set) / DWG_MIN_BITS_H), 1);
        r.arrowheads.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            MLeaderArrowhead arrowhead;
            arrowhead.is_default = read_b(set);
            arrowhead.handle = present_handle(read_handle_reference(set));
            // The index isn't stored; it is the position in the list.
            arrowhead.index = static_cast<std::int32_t>(i);
            r.arrowheads.push_back(arrowhead);
        }
    }
    // Each label needs at least 4 main bits, 2 for its index and 2 for its width, and one handle;
    // its text isn't counted. With 40 main bits and room for 30 handles, the limit is 10.
    const std::uint32_t labels = dwg_bounded_count(
        read_bl(set), MLEADER_MAX_COUNT,
        std::min(dwg_main_bits_left(set) / 4, dwg_handle_bits_left(set) / DWG_MIN_BITS_H), 1);
    r.block_labels.reserve(labels);
    for (std::uint32_t i = 0; i < labels; ++i) {
        MLeaderBlockAttribute label;
        label.definition_handle = present_handle(read_handle_reference(set));
        label.text = dwg_read_set_text(set);
        label.index = read_bs(set);
        label.width = read_bd(set);
        r.block_labels.push_back(std::move(label));
    }
    r.text_direction_negative = read_b(set);
    r.in_place_edit_alignment = read_bs(set);
    r.justification = read_bs(set);
    r.scale_factor = read_bd(set);
    // Older files end this part at the scale factor, so the three fields keep their defaults and
    // the arm maps those like stored values.
    if (version >= DwgVersion::AC1024) {
        r.attachment_direction = read_bs(set);
        r.text_top_attachment = read_bs(set);
        r.text_bottom_attachment = read_bs(set);
    }
    if (version >= DwgVersion::AC1027) r.text_extended = read_b(set);
    return r;
}

Result<Entity> dwg_multileader_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context) {
    auto decoded = decode_multileader(streams, context.family, context.version);
    if (!decoded) return std::move(decoded).error();
    // The decoded record belongs to this function, so its context, arrowheads and labels are moved
    // out. Each is used once, and `d` must not be read for them afterwards.
    DecodedMultiLeader& d = *decoded;
    MultiLeader m = default_multileader();
    m.common = std::move(common);
    // Only the inner context goes into the entity. The lines already have their final properties,
    // since the decoder filled them in.
    m.context = std::move(d.context.context);
    m.version = d.class_version;
    m.references->style_handle = present_handle(d.style);
    m.references->leader_line_type_handle = present_handle(d.leader_linetype);
    m.references->arrowhead_handle = present_handle(d.arrowhead);
    m.references->text_style_handle = present_handle(d.text_style);
    m.references->block_content_handle = present_handle(d.block_content);
    m.style_override_flags = d.override_flags;
    m.leader_type = pick(d.leader_line_type, {0, 2}, 1);
    m.leader_line_color = d.leader_color;
    m.leader_line_weight = dwg_mleader_line_weight(d.leader_line_weight);
    m.enable_landing = d.landing_enabled;
    m.enable_dogleg = d.dogleg_enabled;
    m.dogleg_length = d.landing_distance;
    m.arrowhead_size = d.arrowhead_size;
    // Content types 0 to 3 are kept and others become 0, so 4 or -1 ends up as 0.
    m.content_type =
        d.content_type >= 0 && d.content_type <= 3 ? static_cast<std::uint16_t>(d.content_type) : 0;
    m.text_left_attachment = attachment(d.text_left_attachment);
    m.text_right_attachment = attachment(d.text_right_attachment);
    m.text_angle_type = pick(d.text_angle_type, {0, 2}, 1);
    m.text_alignment = pick(d.text_alignment_type, {1, 2}, 0);
    m.text_color = d.text_color;
    m.text_frame = d.text_frame;
    m.block_content_color = d.block_color;
    m.block_content_scale = {d.block_scale.x, d.block_scale.y, d.block_scale.z};
    m.block_content_rotation = d.block_rotation;
    m.block_connection_type = d.block_connection_type == 1 ? 1 : 0;
    m.annotation_scale_enabled = d.annotative_scale;
    m.arrowheads = std::move(d.arrowheads);
    m.block_attributes = std::move(d.block_labels);
    m.text_direction_negative = d.text_direction_negative;
    m.text_align_in_ipe = d.in_place_edit_alignment;
    m.text_attachment_point = pick(d.justification, {1, 3}, 2);
    // This is the record's own scale factor, separate from the `overall_scale` read into the
    // context; neither is derived from the other.
    m.overall_scale = d.scale_factor;
    m.text_attachment_direction = d.attachment_direction == 1 ? 1 : 0;
    m.text_top_attachment = attachment(d.text_top_attachment);
    m.text_bottom_attachment = attachment(d.text_bottom_attachment);
    m.extend_leader_to_text = d.text_extended;
    return Entity(std::move(m));
}

}  // namespace cad
