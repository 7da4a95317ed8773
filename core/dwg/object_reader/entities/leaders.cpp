/*
 * Turns LEADER, TOLERANCE and MLINE records into model entities. Each kind has a decode function
 * that reads the record's fields into a plain struct, and an arm that calls it, starts from a
 * default entity, moves the common part in and maps the decoded values over. The reads all advance
 * the one shared stream set, so their order and their version conditions are the record layout
 * itself: one read too many or too few shifts everything behind it. Stored counts are bounded by
 * the bits left before memory is reserved. Only the multiline decoder creates errors of its own,
 * and its arm passes them on.
 */
#include "core/dwg/object_reader/entities/leaders.h"

#include <algorithm>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/model/entities/leaders.h"
#include "core/model/entities/texts.h"

namespace cad {

namespace {

constexpr std::uint32_t LEADER_MAX_POINTS = 100000;

// The smallest vertex of a multiline: three 3BD vectors and, per line, two BS counts.
constexpr std::uint64_t mline_vertex_bits(std::uint8_t line_count) {
    // The line count scales the bound: a multiline with two lines needs the nine BD minimums plus
    // 8 bits for its four counts.
    return 9 * DWG_MIN_BITS_BD + static_cast<std::uint64_t>(line_count) * 2 * 2;
}

using TL = DecodedTolerance;
// Rows with this range apply to AC1012 and AC1014 files; for later files the fields keep the
// initial values of the struct, such as 0.18 for the text height.
constexpr DwgVersionRange TOLERANCE_R13_R14{DwgVersion::AC1012, DwgVersion::AC1014};
// The rows describe the record in its stored order, so a new field must go where the file has it,
// not at the end.
constexpr DwgField<TL> TOLERANCE_ROWS[] = {
    {DwgCode::BS, TOLERANCE_R13_R14, &TL::first_short},
    {DwgCode::BD, TOLERANCE_R13_R14, &TL::text_height},
    {DwgCode::BD, TOLERANCE_R13_R14, &TL::gap},
    {DwgCode::BD3, DWG_EVERY_VERSION, &TL::insertion, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &TL::x_direction, 11},
    {DwgCode::BD3, DWG_EVERY_VERSION, &TL::extrusion, 210},
    {DwgCode::T, DWG_EVERY_VERSION, &TL::text, 1},
    {DwgCode::H, DWG_EVERY_VERSION, &TL::dimension_style},
};
static_assert(dwg_fields_valid(TOLERANCE_ROWS));

// A 16-bit count of the multiline that must not be negative.
Result<std::int16_t> mline_count(DwgStreamSet& set, const char* what) {
    // The cast comes before the test: a stored 0xFFFF turns into -1 and is refused, where the
    // unsigned value would pass as 65535.
    const auto count = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
    // A negative count fails the whole record, while one that is merely too large is cut down
    // later by the callers.
    if (count < 0)
        return ReadError::record_fault(std::string("MLINE ") + what +
                                       " count is negative: " + std::to_string(count));
    return count;
}

// A run of BD parameters of the multiline, preceded by its count.
Result<std::vector<double>> mline_parameters(DwgStreamSet& set, const char* what) {
    // The count has to be consumed first, because the bits left for the values are measured after
    // it.
    auto count = mline_count(set, what);
    if (!count) return std::move(count).error();
    // 0x7FFF is the largest value a count can have here, so in practice the remaining bits set the
    // limit.
    const std::uint32_t n = dwg_bounded_count(*count, 0x7FFF, dwg_main_bits_left(set), DWG_MIN_BITS_BD);
    std::vector<double> values;
    values.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        values.push_back(dwg_read_bit_double(set.main));
    return values;
}

// Directions are stored as 3BD just like points, and the stream reader returns them as points.
Vector3 as_vector(const Point3& p) {
    return Vector3{p.x, p.y, p.z};
}

}  // namespace

// Reads the LEADER fields in record order. AC1014 is the overlap of two conditions: it stores both
// the end point projection and the dimension gap, while AC1012 has only the gap and later versions
// only the projection.
Result<DecodedLeader> decode_leader(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version) {
    (void)family;
    DwgBitReader& m = set.main;
    DecodedLeader r;
    r.reserved = dwg_read_bit(m) != 0;
    r.annotation_type = static_cast<std::int16_t>(dwg_read_bit_short(m));
    r.path_type = static_cast<std::int16_t>(dwg_read_bit_short(m));
    // Read as signed, so that a damaged count with the top bit set is seen as negative and not as
    // billions of points.
    const auto stored = static_cast<std::int32_t>(dwg_read_bit_long(m));
    // A point takes at least three BD minimums, 6 bits in all, so 60 remaining bits allow at most
    // 10 points whatever the count says.
    const std::uint32_t count =
        dwg_bounded_count(stored, LEADER_MAX_POINTS, dwg_main_bits_left(set), 3 * DWG_MIN_BITS_BD);
    r.points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        r.points.push_back(dwg_read_3bd(m));
    r.origin = dwg_read_3bd(m);
    r.extrusion = as_vector(dwg_read_3bd(m));
    r.x_direction = as_vector(dwg_read_3bd(m));
    r.block_offset = dwg_read_3bd(m);
    if (version >= DwgVersion::AC1014) r.end_point_projection = dwg_read_3bd(m);
    const bool r13_r14 = version <= DwgVersion::AC1014;
    if (r13_r14) r.dimension_gap = dwg_read_bit_double(m);
    // AC1024 and later have no box size here; reading it would take the bits of the hookline and
    // arrowhead flags.
    if (version <= DwgVersion::AC1021) {
        r.box_height = dwg_read_bit_double(m);
        r.box_width = dwg_read_bit_double(m);
    }
    r.hookline_on_x_direction = dwg_read_bit(m) != 0;
    r.arrowhead_on = dwg_read_bit(m) != 0;
    // Present in every version, but its use depends on the version: the arm treats it as the
    // arrowhead type only up to AC1014.
    r.first_short = static_cast<std::int16_t>(dwg_read_bit_short(m));
    if (r13_r14) {
        r.arrow_size = dwg_read_bit_double(m);
        r.first_flag = dwg_read_bit(m) != 0;
        r.second_flag = dwg_read_bit(m) != 0;
        r.second_short = static_cast<std::int16_t>(dwg_read_bit_short(m));
        r.third_short = static_cast<std::int16_t>(dwg_read_bit_short(m));
    }
    r.first_trailing_flag = dwg_read_bit(m) != 0;
    r.second_trailing_flag = dwg_read_bit(m) != 0;
    // The annotation handle precedes the dimension style handle; swapping the two reads would swap
    // the references.
    r.annotation = read_handle_reference(set);
    r.dimension_style = read_handle_reference(set);
    return r;
}

Result<DecodedTolerance> decode_tolerance(DwgStreamSet& set, DwgFormatFamily family) {
    (void)family;
    DecodedTolerance r;
    dwg_read_fields(set, TOLERANCE_ROWS, r);
    return r;
}

// The line count must be read before the vertices, since it sets both the smallest vertex size and
// the number of parameter lists in each vertex.
Result<DecodedMLine> decode_mline(DwgStreamSet& set) {
    DwgBitReader& m = set.main;
    DecodedMLine r;
    r.scale = dwg_read_bit_double(m);
    r.justification = dwg_read_raw_char(m);
    r.base_point = dwg_read_3bd(m);
    r.extrusion = as_vector(dwg_read_3bd(m));
    r.open_closed = static_cast<std::int16_t>(dwg_read_bit_short(m));
    r.line_count = dwg_read_raw_char(m);
    auto vertex_count = mline_count(set, "vertex");
    if (!vertex_count) return std::move(vertex_count).error();
    const std::uint32_t vertices =
        dwg_bounded_count(*vertex_count, 0x7FFF, dwg_main_bits_left(set), mline_vertex_bits(r.line_count));
    r.vertices.reserve(vertices);
    for (std::uint32_t i = 0; i < vertices; ++i) {
        // Built apart and appended only when complete; a failing parameter count drops the record
        // along with the vertices already read.
        DecodedMLineVertex v;
        v.point = dwg_read_3bd(m);
        v.direction = as_vector(dwg_read_3bd(m));
        v.miter_direction = as_vector(dwg_read_3bd(m));
        // Each line costs at least its two counts, so the lines stop where the bits do.
        const std::uint32_t lines = dwg_bounded_count(r.line_count, 255, dwg_main_bits_left(set), 4);
        // Segment and fill lists are appended in pairs, so both have the same length. When the
        // bits run out they may hold fewer entries than the line count.
        for (std::uint32_t line = 0; line < lines; ++line) {
            auto segments = mline_parameters(set, "segment-parameter");
            if (!segments) return std::move(segments).error();
            auto fills = mline_parameters(set, "area-fill-parameter");
            if (!fills) return std::move(fills).error();
            v.segment_parameters.push_back(std::move(*segments));
            v.fill_parameters.push_back(std::move(*fills));
        }
        r.vertices.push_back(std::move(v));
    }
    r.style = read_handle_reference(set);
    return r;
}

// Maps a decoded leader onto the default one and packs values without a field of their own into
// the DWG details. The shorts packed into one 32-bit value are made unsigned first, so a negative
// low half cannot spread into the high half: second 1 and third -1 give 0x0001FFFF.
Result<Entity> dwg_leader_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context) {
    auto decoded = decode_leader(streams, context.family, context.version);
    if (!decoded) return std::move(decoded).error();
    DecodedLeader& d = *decoded;
    // Must be the same test as in the decoder, because it decides which of the packed values below
    // were really read.
    const bool r13_r14 = context.version <= DwgVersion::AC1014;
    Leader leader = default_leader();
    leader.common = std::move(common);
    leader.vertices = std::move(d.points);
    leader.normal = d.extrusion;
    leader.horizontal_direction = d.x_direction;
    leader.block_offset = d.block_offset;
    leader.annotation_offset = d.end_point_projection;
    // From AC1024 on the decoded sizes are just zeros that no read has set, so the sizes of the
    // default leader stay.
    if (context.version <= DwgVersion::AC1021) {
        leader.text_height = d.box_height;
        leader.text_width = d.box_width;
    }
    // The values the model keeps for DWG alone: the gap, the origin and the arrow size.
    LeaderDetails& details = *leader.details;
    details.dwg_value = d.dimension_gap;
    // The slots are fixed: origin x, y, z, then the arrow size; the last one is always zero.
    details.dwg_values = {d.origin.x, d.origin.y, d.origin.z, d.arrow_size, 0.0};
    leader.has_arrowhead = d.arrowhead_on;
    leader.hookline_direction = d.hookline_on_x_direction;
    // Only path type 1 makes a spline; any other value, damaged ones included, gives a straight
    // leader.
    leader.is_spline = d.path_type == 1;
    // Only 0 to 3 are kept. A stored -1 or 7 becomes 0 and does not wrap into the unsigned byte.
    leader.value_73 =
        d.annotation_type >= 0 && d.annotation_type <= 3 ? static_cast<std::uint8_t>(d.annotation_type) : 0;
    details.dwg_byte = d.reserved ? 1 : 0;
    // Bits 0 and 1: the two flags of AC1012 and AC1014; bits 2 and 3: the trailing flags; bit 4:
    // the arrowhead type has bit value 8 (AC1012 and AC1014).
    const std::uint16_t arrowhead_type = r13_r14 ? static_cast<std::uint16_t>(d.first_short) : 0;
    // For example, the first flag, the first trailing flag and an arrowhead type of 8 give 1 + 4 +
    // 16 = 21.
    details.dwg_flags = static_cast<std::uint8_t>(
        (d.first_flag ? 1 : 0) | (d.second_flag ? 2 : 0) | (d.first_trailing_flag ? 4 : 0) |
        (d.second_trailing_flag ? 8 : 0) | ((arrowhead_type & 8) != 0 ? 16 : 0));
    // The two shorts of AC1012 and AC1014 (second in the high half); from AC1015 on the first short,
    // which those files store in their place.
    details.dwg_long = r13_r14
                           ? (static_cast<std::uint32_t>(static_cast<std::uint16_t>(d.second_short)) << 16) |
                                 static_cast<std::uint16_t>(d.third_short)
                           : static_cast<std::uint16_t>(d.first_short);
    // Zero from AC1015 on, where the first short is kept in the 32-bit value instead.
    details.dwg_short = arrowhead_type;
    leader.annotation_handle = d.annotation;
    // The style is stored by name, so its handle is looked up here, while the annotation stays a
    // handle.
    leader.dimension_style = dwg_dim_style_name_by_handle(context.names, d.dimension_style);
    return Entity(std::move(leader));
}

// Files after AC1014 store no text height or gap, so the 0.18 and 0.09 of the decoded struct are
// what reaches the entity, not the values of the default tolerance.
Result<Entity> dwg_tolerance_arm(DwgStreamSet& streams, EntityCommon&& common,
                                 const DwgEntityArmContext& context) {
    auto decoded = decode_tolerance(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    DecodedTolerance& d = *decoded;
    Tolerance tolerance = default_tolerance();
    tolerance.common = std::move(common);
    tolerance.text = std::move(d.text);
    tolerance.insertion = d.insertion;
    tolerance.x_direction = d.x_direction;
    tolerance.normal = d.extrusion;
    tolerance.text_height = d.text_height;
    tolerance.gap = d.gap;
    tolerance.dwg_short = static_cast<std::uint16_t>(d.first_short);
    tolerance.dwg_value = d.dimension_style;
    return Entity(std::move(tolerance));
}

// Maps a decoded multiline onto the default one. The element count is the stored one, even if a
// vertex got fewer parameter lists because its bits ran out.
Result<Entity> dwg_mline_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context) {
    (void)context;
    auto decoded = decode_mline(streams);
    if (!decoded) return std::move(decoded).error();
    DecodedMLine& d = *decoded;
    MLine mline = default_mline();
    mline.common = std::move(common);
    mline.scale = d.scale;
    mline.base_point = d.base_point;
    mline.normal = d.extrusion;
    mline.element_count = d.line_count;
    // 0 and 2 are kept and everything else becomes 1, so an unknown value such as 9 ends up as 1.
    mline.justification = d.justification == 0 ? 0 : d.justification == 2 ? 2 : 1;
    // The open/closed value, where DXF keeps its group 71: the low four bits.
    mline.flags = static_cast<std::uint16_t>(static_cast<std::uint16_t>(d.open_closed) & 15);
    // A zero handle means no style was referenced, and the style of the default multiline then
    // stays.
    if (d.style != 0) mline.style_handle = d.style;
    mline.vertices.reserve(d.vertices.size());
    for (DecodedMLineVertex& v : d.vertices) {
        MLineVertex vertex;
        vertex.position = v.point;
        vertex.direction = v.direction;
        vertex.miter_direction = v.miter_direction;
        // The nested lists are moved, not copied, which leaves the decoded vertices spent after
        // this loop.
        vertex.parameters = std::move(v.segment_parameters);
        vertex.fill_parameters = std::move(v.fill_parameters);
        mline.vertices.push_back(std::move(vertex));
    }
    return Entity(std::move(mline));
}

}  // namespace cad
