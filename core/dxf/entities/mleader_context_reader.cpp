/*
 * Reads the context data of a multileader, which nests leaders in the context and leader lines in
 * leaders. One callback receives all pairs and passes each to the innermost open level, because
 * the same code has a different meaning at each of them. Finished lines move into their leader and
 * finished leaders into the context's roots. Points and breaks are gathered in accumulators and
 * stored when their level closes, so closing must run innermost first. The helpers at the top
 * decode packed colours and replace unexpected enumeration values by a fallback.
 */
#include "core/dxf/entities/mleader_context_reader.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/objects/dxf_group_values.h"

namespace cad {

// The top byte says how to read the rest: 0xC2FF8000 is RGB 255, 128, 0 and 0xC3000005 is colour
// index 5. A value without one of these tags is read as a plain number: 0 is by block, 256 by
// layer, 1 to 255 an index, and anything larger is taken as RGB from its low 24 bits.
EntityColor dxf_mleader_color(std::uint32_t value) {
    const auto byte = [](std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFFu); };
    switch (value >> 24) {
        case 0xC0:
            return EntityColor::by_layer();
        case 0xC1:
            return EntityColor::by_block();
        case 0xC2:
            return EntityColor::rgb(byte(value >> 16), byte(value >> 8), byte(value));
        case 0xC3:
            return byte(value) == 0 ? EntityColor::by_block() : EntityColor::index(byte(value));
        case 0xC8:
            return EntityColor::by_entity();
        default:
            break;
    }
    if (value == 0) return EntityColor::by_block();
    if (value == 256) return EntityColor::by_layer();
    if (value < 256) return EntityColor::index(byte(value));
    return EntityColor::rgb(byte(value >> 16), byte(value >> 8), byte(value));
}

// The file holds the packed colour as a signed integer, and the cast restores its bits:
// -1056964608 is 0xC1000000, which means by block. A value that is no 32-bit integer gives
// nothing, so callers keep the colour they had.
std::optional<EntityColor> dxf_mleader_color_of(const DxfPair& pair) {
    const auto v = pair.number.as_i32();
    if (!v) return std::nullopt;
    return dxf_mleader_color(static_cast<std::uint32_t>(*v));
}

// Returns the value if the list holds it, otherwise the fallback. The list may leave the fallback
// itself out, since it comes out either way: with {1, 3} and fallback 2, a 3 stays 3 while 2 and 9
// both give 2.
std::uint16_t dxf_mleader_pick(std::int16_t value, std::initializer_list<std::int16_t> accepted,
                               std::uint16_t fallback) {
    for (const std::int16_t a : accepted) {
        if (value == a) return static_cast<std::uint16_t>(value);
    }
    return fallback;
}

// Both bounds are included: with 0 to 10 and fallback 2, a 10 stays 10 while 11 and -1 give 2. The
// cast cannot wrap as long as lo is not negative.
std::uint16_t dxf_mleader_ranged(std::int16_t value, std::int16_t lo, std::int16_t hi,
                                 std::uint16_t fallback) {
    return value >= lo && value <= hi ? static_cast<std::uint16_t>(value) : fallback;
}

namespace {

// Tests the prefix only and minds letter case, so an opening text may carry more after the word,
// such as a brace.
bool begins_with(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && text.substr(0, word.size()) == word;
}

// Appends (start, end) when both accumulators hold X and Y, and then empties them; otherwise
// leaves everything as it is.
void close_break(DxfPointAccumulator& start, DxfPointAccumulator& end, std::vector<MLeaderBreak>& pairs) {
    const auto s = dxf_accumulated_point(start);
    const auto e = dxf_accumulated_point(end);
    if (!s || !e) return;
    pairs.push_back(MLeaderBreak{*s, *e});
    start.clear();
    end.clear();
}

// The point families of the context level, in the order they are applied at its end.
constexpr std::uint8_t CONTEXT_FAMILIES[] = {0, 1, 2, 3, 4, 5, 6, 10, 11, 12};

// The accumulators of the context's points. by_family runs parallel to CONTEXT_FAMILIES, so the
// index is a position in that list and not the family number: family 10 sits at index 7. A change
// to the list needs the same change to the array size and to apply.
struct ContextPoints {
    DxfPointAccumulator by_family[10];

    // Null means the context has no point of that family; the caller then drops the pair.
    DxfPointAccumulator* slot(std::uint8_t family) {
        for (std::size_t i = 0; i < std::size(CONTEXT_FAMILIES); ++i) {
            if (CONTEXT_FAMILIES[i] == family) return &by_family[i];
        }
        return nullptr;
    }

    void apply(MLeaderContext& c) const {
        dxf_store_point(by_family[0], c.content_base_point);
        dxf_store_point(by_family[1], c.text_normal);
        dxf_store_point(by_family[2], c.text_location);
        dxf_store_point(by_family[3], c.text_direction);
        dxf_store_point(by_family[4], c.block_normal);
        dxf_store_point(by_family[5], c.block_location);
        // The scale is no point in the model, so its three parts are copied one by one, and only
        // once the accumulator yields a point.
        if (const auto p = dxf_accumulated_point(by_family[6])) c.block_scale = {p->x, p->y, p->z};
        dxf_store_point(by_family[7], c.plane_origin);
        dxf_store_point(by_family[8], c.plane_x_axis);
        dxf_store_point(by_family[9], c.plane_y_axis);
    }
};

// A leader under construction with its accumulators.
struct OpenLeader {
    MLeaderRoot root;
    DxfPointAccumulator last_point;
    DxfPointAccumulator dogleg;
    DxfPointAccumulator break_start;
    DxfPointAccumulator break_end;

    // Stores what the accumulators hold, including a last break that no further group 12 has
    // closed. The root is moved out, so the object has to be discarded afterwards.
    void finish(std::vector<MLeaderRoot>& roots) {
        dxf_store_point(last_point, root.connection_point);
        dxf_store_point(dogleg, root.direction);
        close_break(break_start, break_end, root.breaks);
        roots.push_back(std::move(root));
    }
};

// A leader line under construction with its break accumulators and the group being built.
struct OpenLine {
    MLeaderLine line;
    DxfPointAccumulator break_start;
    DxfPointAccumulator break_end;
    MLeaderBreakGroup group;
    bool group_begun = false;

    // Closes the last break and the last group, as no later pair does so. The number of groups is
    // counted from what was stored rather than read, and the first group's index and pairs are
    // repeated on the line itself. The line is moved out, so the object is spent after this call.
    void finish(std::vector<MLeaderLine>& lines) {
        close_break(break_start, break_end, group.pairs);
        if (group_begun) line.break_groups.push_back(std::move(group));
        line.break_group_count = static_cast<std::uint32_t>(line.break_groups.size());
        if (!line.break_groups.empty()) {
            line.first_break_group_index = line.break_groups.front().index;
            line.breaks = line.break_groups.front().pairs;
        }
        lines.push_back(std::move(line));
    }
};

void read_context_code(const DxfPair& pair, MLeaderContext& c, ContextPoints& points,
                       std::size_t& matrix_values) {
    // Coordinate codes are sorted out first and do not reach the switch, even when no slot exists
    // for their family.
    if (const auto axis = dxf_code_axis(pair.known_code)) {
        if (DxfPointAccumulator* slot = points.slot(axis->family)) dxf_group_code_axis(*slot, pair);
        return;
    }
    const auto real = pair.number.as_double();
    const auto small = pair.number.as_i16();
    const auto flag = pair.number.as_bool();
    switch (pair.code) {
        case 40:
            if (real) c.overall_scale = *real;
            return;
        case 41:
            if (real) c.text_height = *real;
            return;
        case 42:
            if (real) c.text_rotation = *real;
            return;
        case 43:
            if (real) c.text_width = *real;
            return;
        case 44:
            if (real) c.text_defined_height = *real;
            return;
        case 45:
            if (real) c.line_spacing_factor = *real;
            return;
        case 46:
            if (real) c.block_rotation = *real;
            return;
        case 47:
            // Matrix values come one per pair and fill the array in order. The counter belongs to
            // the caller so that it survives from pair to pair, and the size check ignores surplus
            // values instead of writing past the end.
            if (real && matrix_values < c.block_matrix.values.size())
                c.block_matrix.values[matrix_values++] = *real;
            return;
        case 140:
            if (real) c.arrowhead_size = *real;
            return;
        case 141:
            if (real) c.background_scale_factor = *real;
            return;
        case 142:
            if (real) c.column_width = *real;
            return;
        case 143:
            if (real) c.column_gutter = *real;
            return;
        case 144:
            // Each 144 adds one column height, in file order.
            if (real) c.column_heights.push_back(*real);
            return;
        case 145:
            if (real) c.landing_gap = *real;
            return;
        case 90:
            if (const auto color = dxf_mleader_color_of(pair)) c.text_color = *color;
            return;
        case 91:
            if (const auto color = dxf_mleader_color_of(pair)) c.background_color = *color;
            return;
        case 92:
            if (const auto v = pair.number.as_i32()) c.background_transparency = *v;
            return;
        case 93:
            if (const auto color = dxf_mleader_color_of(pair)) c.block_color = *color;
            return;
        case 170:
            // 2 is kept and any other number becomes 1; the cases below narrow their values in the
            // same way.
            if (small) c.line_spacing_style = dxf_mleader_pick(*small, {2}, 1);
            return;
        case 171:
            if (small) c.text_attachment = dxf_mleader_pick(*small, {1, 3}, 2);
            return;
        case 172:
            if (small) c.text_flow_direction = dxf_mleader_pick(*small, {3, 5}, 1);
            return;
        case 173:
            if (small) c.column_type = *small;
            return;
        case 174:
            if (small) c.text_left_attachment = dxf_mleader_ranged(*small, 0, 10, 2);
            return;
        case 175:
            if (small) c.text_right_attachment = dxf_mleader_ranged(*small, 0, 10, 2);
            return;
        case 176:
            if (small) c.text_alignment = dxf_mleader_pick(*small, {1, 2}, 0);
            return;
        case 177:
            if (small) c.block_connection_type = dxf_mleader_pick(*small, {1}, 0);
            return;
        case 272:
            if (small) c.text_bottom_attachment = dxf_mleader_ranged(*small, 0, 10, 2);
            return;
        case 273:
            if (small) c.text_top_attachment = dxf_mleader_ranged(*small, 0, 10, 2);
            return;
        case 290:
            if (flag) c.has_text_contents = *flag;
            return;
        case 291:
            if (flag) c.background_color_on = *flag;
            return;
        case 292:
            if (flag) c.background_fill = *flag;
            return;
        case 293:
            if (flag) c.use_auto_height = *flag;
            return;
        case 294:
            if (flag) c.column_flow_reversed = *flag;
            return;
        case 295:
            if (flag) c.word_break = *flag;
            return;
        case 296:
            if (flag) c.has_block_contents = *flag;
            return;
        case 297:
            if (flag) c.plane_normal_reversed = *flag;
            return;
        case 304:
            c.text_contents = pair.text;
            return;
        case 340:
            // A handle of 0 is stored as well, unlike for the handles of a leader line, where 0
            // leaves the default in place.
            if (const auto h = dxf_handle_as_read(pair.text)) c.text_style_handle = *h;
            return;
        case 341:
            if (const auto h = dxf_handle_as_read(pair.text)) c.block_content_handle = *h;
            return;
        default:
            return;
    }
}

// Handles the codes of a leader outside its lines. Here 12 starts a break and 13 ends it, while 11
// is the direction; inside a line, 11 starts a break and 12 ends it.
void read_leader_code(const DxfPair& pair, OpenLeader& open) {
    MLeaderRoot& root = open.root;
    switch (pair.code) {
        case 10:
        case 20:
        case 30:
            dxf_group_code_axis(open.last_point, pair);
            return;
        case 11:
        case 21:
        case 31:
            dxf_group_code_axis(open.dogleg, pair);
            return;
        case 13:
        case 23:
        case 33:
            dxf_group_code_axis(open.break_end, pair);
            return;
        case 12:
            // A new start X means the previous break is over, so that one has to be stored before
            // its start is overwritten. Without a complete previous pair the call changes nothing.
            close_break(open.break_start, open.break_end, root.breaks);
            dxf_group_code_axis(open.break_start, pair);
            return;
        case 22:
        case 32:
            dxf_group_code_axis(open.break_start, pair);
            return;
        case 40:
            dxf_take_real(root.landing_distance, pair);
            return;
        case 90:
            if (const auto v = pair.number.as_i32()) root.leader_index = *v;
            return;
        case 271:
            if (const auto v = pair.number.as_i16()) root.attachment_direction = dxf_mleader_pick(*v, {1}, 0);
            return;
        case 290:
            if (const auto v = pair.number.as_bool()) root.has_connection_point = *v;
            return;
        case 291:
            if (const auto v = pair.number.as_bool()) root.has_direction = *v;
            return;
        default:
            return;
    }
}

// Handles the codes of one leader line. A 10 appends a vertex at once with Y and Z zero, and 20
// and 30 then fill the last vertex, so either of them is ignored while there is none. Breaks are
// collected in groups, each opened by a 90 that carries its index.
void read_line_code(const DxfPair& pair, OpenLine& open) {
    MLeaderLine& line = open.line;
    const auto real = pair.number.as_double();
    switch (pair.code) {
        case 10:
            if (real) line.vertices.push_back(Point3{*real, 0.0, 0.0});
            return;
        case 20:
            if (real && !line.vertices.empty()) line.vertices.back().y = *real;
            return;
        case 30:
            if (real && !line.vertices.empty()) line.vertices.back().z = *real;
            return;
        case 21:
        case 31:
            dxf_group_code_axis(open.break_start, pair);
            return;
        case 12:
        case 22:
        case 32:
            dxf_group_code_axis(open.break_end, pair);
            return;
        case 11:
            // A break without a preceding 90 opens a group of its own with index 0, so its pairs
            // are not lost.
            if (!open.group_begun) open.group.index = 0;
            // Stores the finished break before the new X replaces its start. Two breaks in a row
            // thus become two pairs of the same group.
            close_break(open.break_start, open.break_end, open.group.pairs);
            dxf_group_code_axis(open.break_start, pair);
            open.group_begun = true;
            return;
        case 90: {
            const auto v = pair.number.as_i32();
            if (!v) return;
            // The last break still belongs to the old group, so it is closed before the group
            // changes. The clearing then throws away a half-read break, which would otherwise mix
            // its coordinates into the new group.
            close_break(open.break_start, open.break_end, open.group.pairs);
            open.break_start.clear();
            open.break_end.clear();
            // Only a group that was begun is kept; the values 90 = 0, one break, 90 = 3, one break
            // give two groups with the indices 0 and 3. Assigning a fresh group after the move
            // makes sure the next one starts empty.
            if (open.group_begun) {
                line.break_groups.push_back(std::move(open.group));
                open.group = MLeaderBreakGroup{};
            }
            open.group.index = *v;
            open.group_begun = true;
            return;
        }
        case 40:
            if (real) line.arrowhead_size = *real;
            return;
        case 91:
            if (const auto v = pair.number.as_i32()) line.line_index = *v;
            return;
        case 92:
            if (const auto color = dxf_mleader_color_of(pair)) line.color = *color;
            return;
        case 93:
            if (const auto v = pair.number.as_i32()) line.flags = *v;
            return;
        case 170:
            if (const auto v = pair.number.as_i16()) line.path_type = dxf_mleader_pick(*v, {0, 2}, 1);
            return;
        case 171:
            if (const auto weight = dxf_line_weight_of_370(pair)) line.line_weight = *weight;
            return;
        case 340:
            // A zero handle names no object, so the default stays.
            if (const auto h = dxf_handle_as_read(pair.text); h && *h != 0) line.line_type_handle = *h;
            return;
        case 341:
            if (const auto h = dxf_handle_as_read(pair.text); h && *h != 0) line.arrowhead_handle = *h;
            return;
        default:
            return;
    }
}

}  // namespace

Result<void> dxf_read_mleader_context(DxfPairReader& reader, MLeaderContext& context) {
    ContextPoints points;
    std::size_t matrix_values = 0;
    // A line is open only while its leader is: it is created inside the leader branch and closed
    // before the leader is reset. The use of leader in close_line relies on this.
    std::optional<OpenLeader> leader;
    std::optional<OpenLine> line;

    // Finishes the open levels, innermost first.
    const auto close_line = [&]() {
        if (line) line->finish(leader->root.lines);
        line.reset();
    };
    // Closes the line first, because finishing the leader moves its root, lines included, into the
    // context.
    const auto close_leader = [&]() {
        close_line();
        if (leader) leader->finish(context.roots);
        leader.reset();
    };
    const auto close_context = [&]() {
        close_leader();
        points.apply(context);
    };

    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        // The innermost level is asked first. A 304, for example, opens a line inside a leader but
        // is the text at the context level, and a 10 is a line vertex, a connection point or the
        // content base point depending on the level.
        if (line) {
            if (pair.code == 305)
                close_line();
            else
                read_line_code(pair, *line);
            return true;
        }
        if (leader) {
            if (pair.code == 303) {
                close_leader();
            } else if (pair.code == 304) {
                // A 304 with any other text is consumed without opening a line, and the pairs
                // after it still go to the leader.
                if (begins_with(pair.text, "LEADER_LINE")) {
                    line.emplace();
                    // The index defaults to the number of lines already finished, so the third
                    // line gets 2 unless its own group 91 says otherwise.
                    line->line.line_index = static_cast<std::int32_t>(leader->root.lines.size());
                }
            } else {
                read_leader_code(pair, *leader);
            }
            return true;
        }
        // Only a 301 at the context level is answered with false; inside a leader or a line it is
        // consumed like other unused codes.
        if (pair.code == 301) return false;
        if (pair.code == 302) {
            if (begins_with(pair.text, "LEADER")) leader.emplace();
            return true;
        }
        read_context_code(pair, context, points, matrix_values);
        return true;
    });
    // After an error the context keeps the plain values and finished leaders read so far, but open
    // levels and gathered points are not stored.
    if (!read) return read;
    // Leaders and lines whose closing group did not come are finished here, so what was read of
    // them is kept.
    close_context();
    return {};
}

}  // namespace cad
