/*
 * Builds a hatch from the pairs of one HATCH or MPOLYGON record in a single forward pass. Each
 * pair is offered first to the hatch's own codes, and what they decline goes to the reader of the
 * common entity codes. A code that opens a group hands the stream to a method that reads on from
 * the same reader until its count is met or a foreign code turns up, which is pushed back. This is
 * how 10, 72 or 93 can mean different things by position. Edges and handles collect in a shared
 * state and reach the hatch when the next path or the end of the record closes their path.
 */
#include "core/dxf/entities/hatch_reader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/entities/hatch_edges.h"

namespace cad {

namespace {

// A polyline path reserves room for at most this many vertices before they arrive.
constexpr std::uint32_t MAX_RESERVED_VERTICES = 1024;

// An unreadable number becomes 0 and does not fail the record; in the strict sequences below only
// a wrong group code or the end of the stream does.
double number_or_zero(const DxfPair& pair) {
    return pair.number.as_double().value_or(0.0);
}

// The reader's state for one entity besides the hatch itself.
struct HatchState {
    HatchState(DxfPairReader& r, Hatch& h) : reader(r), hatch(h) {}

    // Both references are to objects of the calling function, so the state must not outlive that
    // call.
    DxfPairReader& reader;
    Hatch& hatch;
    bool mpolygon = false;
    // Text of the latest 100 pair. It decides how 11, 21 and 62 are read, so the result depends on
    // where those codes stand in the record.
    std::string subclass;
    // The colour rule of this kind: a true colour wins over 62 whatever the order.
    DxfColorAfterTrueColor color;
    // Set by the first 92 and not cleared afterwards, so it also tells whether a 10, 20 or 30 can
    // still belong to the elevation point.
    bool path_open = false;
    std::uint32_t path_flags = 0;
    // Edges and handles of the path being read. They are kept apart from the hatch because a path
    // is stored only once it proves to have edges.
    std::vector<HatchEdge> edges;
    std::vector<Handle> handles;
    DxfPointAccumulator elevation;
    DxfPointAccumulator normal;
    DxfPointAccumulator vector;

    bool in_mpolygon_subclass() const { return mpolygon && subclass == "AcDbMPolygon"; }

    // Appends the open path when it has edges; a path without edges is dropped with its handles.
    // Edges read before the first path stay for it.
    void finish_path(bool last) {
        // Returning before the clear below is what lets edges and handles read ahead of the first
        // 92 survive until that path is closed.
        if (!path_open) return;
        if (!edges.empty()) {
            HatchBoundaryPath path;
            path.flags = path_flags;
            // The last path takes the lists themselves. Earlier ones take copies, and the cleared
            // lists are filled again for the next path.
            if (last) {
                path.edges = std::move(edges);
                path.boundary_handles = std::move(handles);
            } else {
                path.edges = edges;
                path.boundary_handles = handles;
            }
            hatch.boundary_paths.push_back(std::move(path));
        }
        edges.clear();
        handles.clear();
    }

    // Reads a whole polyline path, header and vertices, as one edge. It has to run straight after
    // the 92 pair, because here 72 is the bulge flag and 93 the vertex count, while the top level
    // takes 72 as an edge kind and ignores 93.
    Result<void> read_polyline_body() {
        bool has_bulge = false;
        bool closed = false;
        std::uint32_t count = 0;
        // The header is at most three pairs in any order, and a code that is absent leaves its
        // value at false or 0. With 72=1, 73=1, 93=4 the loop ends by its limit and the first 10
        // is still unread; with only 93=4 the 10 is met on the second turn and pushed back.
        for (int i = 0; i < 3; ++i) {
            auto next = reader.next_pair();
            if (!next) return std::move(next).error();
            if (!next->has_value()) break;
            DxfPair& pair = **next;
            if (pair.code == 72) {
                has_bulge = dxf_nonzero_i16(pair);
            } else if (pair.code == 73) {
                closed = dxf_nonzero_i16(pair);
            } else if (pair.code == 93) {
                auto value = dxf_pair_count_value(pair, "polyline vertices");
                if (!value) return std::move(value).error();
                count = static_cast<std::uint32_t>(*value);
            } else {
                reader.push_back(std::move(pair));
                break;
            }
        }
        HatchPolylineEdge edge;
        edge.closed = closed;
        // The count comes from the file and may be as large as 2147483647. Reserving a capped
        // amount means a huge count over a short record fails at the first missing vertex instead
        // of first asking for all that memory.
        edge.vertices.reserve(std::min(count, MAX_RESERVED_VERTICES));
        for (std::uint32_t i = 0; i < count; ++i) {
            HatchPolylineVertex vertex;
            auto x = dxf_hatch_expect_group(reader, 10);
            if (!x) return std::move(x).error();
            vertex.x = number_or_zero(*x);
            auto y = dxf_hatch_expect_group(reader, 20);
            if (!y) return std::move(y).error();
            vertex.y = number_or_zero(*y);
            // The bulge is optional for each vertex even when the flag is set. The pair after Y is
            // therefore probed, and anything but 42, such as the next vertex's 10, is put back.
            if (has_bulge) {
                auto next = reader.next_pair();
                if (!next) return std::move(next).error();
                if (next->has_value()) {
                    if ((*next)->code == 42) {
                        vertex.bulge = number_or_zero(**next);
                    } else {
                        reader.push_back(std::move(**next));
                    }
                }
            }
            edge.vertices.push_back(vertex);
        }
        // Added even when the count is 0, so a polyline path without vertices still has an edge
        // and is not dropped.
        edges.emplace_back(std::move(edge));
        return {};
    }

    // The previous path must be closed before the flags are overwritten, since they are stored
    // with it only at that point. An unreadable flag value counts as 0.
    Result<void> begin_path(const DxfPair& pair) {
        finish_path(false);
        path_flags = static_cast<std::uint32_t>(dxf_i32(pair).value_or(0));
        path_open = true;
        // Bit 2 marks a polyline path, so flags 7 (1 + 2 + 4) read the body here, while flags 5
        // return at once and the edges arrive later, each through its own 72 pair.
        if ((path_flags & 2) != 0) return read_polyline_body();
        return {};
    }

    // The caller passes only 1 to 4, so the default branch stands for 4, the spline.
    Result<void> read_edge(std::int64_t kind) {
        switch (kind) {
            case 1: {
                auto edge = dxf_read_hatch_line_edge(reader);
                if (!edge) return std::move(edge).error();
                edges.emplace_back(*edge);
                return {};
            }
            case 2: {
                auto edge = dxf_read_hatch_arc_edge(reader);
                if (!edge) return std::move(edge).error();
                edges.emplace_back(*edge);
                return {};
            }
            case 3: {
                auto edge = dxf_read_hatch_ellipse_edge(reader);
                if (!edge) return std::move(edge).error();
                edges.emplace_back(*edge);
                return {};
            }
            default: {
                auto edge = dxf_read_hatch_spline_edge(reader);
                if (!edge) return std::move(edge).error();
                edges.emplace_back(std::move(*edge));
                return {};
            }
        }
    }

    // The count is strict: after a count of 2, one 330 followed by a 75 fails the record with
    // "HATCH expected group 330, found 75".
    Result<void> read_boundary_handles(const DxfPair& pair) {
        auto count = dxf_pair_count_value(pair, "boundary handles");
        if (!count) return std::move(count).error();
        for (std::int32_t i = 0; i < *count; ++i) {
            auto next = dxf_hatch_expect_group(reader, 330);
            if (!next) return std::move(next).error();
            const auto handle = dxf_handle_trimmed(next->text);
            if (!handle) return ReadError::record_fault("Invalid HATCH boundary handle");
            handles.push_back(*handle);
        }
        return {};
    }

    // Seed points also use 10 and 20. Consuming them here by count keeps them from reaching the
    // top level, where those codes are treated as elevation or passed on.
    Result<void> read_seed_points(const DxfPair& pair) {
        auto count = dxf_pair_count_value(pair, "seed points");
        if (!count) return std::move(count).error();
        for (std::int32_t i = 0; i < *count; ++i) {
            Point2 point;
            auto x = dxf_hatch_expect_group(reader, 10);
            if (!x) return std::move(x).error();
            point.x = number_or_zero(*x);
            auto y = dxf_hatch_expect_group(reader, 20);
            if (!y) return std::move(y).error();
            point.y = number_or_zero(*y);
            hatch.seed_points.push_back(point);
        }
        return {};
    }

    // The pattern definition lines. A line whose first pair is not one of the line's codes ends
    // the group: that pair is pushed back and no further line is made.
    Result<void> read_pattern_lines(const DxfPair& pair) {
        // A count outside 1 to 32767 makes no lines and is not an error; any line codes that
        // follow are then handled as ordinary top-level pairs.
        const auto count = pair.number.integer_in(1, 32767);
        if (!count) return {};
        for (std::int64_t i = 0; i < *count; ++i) {
            HatchPatternLine line;
            bool started = false;
            // Stays -1 until a 79 is read. Any 79, even an unreadable one that gives 0, ends the
            // header loop, so 79 has to follow the line's other codes: what comes after it belongs
            // to the dashes or the next line.
            std::int64_t dash_count = -1;
            for (;;) {
                auto next = reader.next_pair();
                if (!next) return std::move(next).error();
                if (!next->has_value()) break;
                DxfPair& item = **next;
                bool taken = true;
                switch (item.code) {
                    case 53:
                        line.angle = number_or_zero(item) * DXF_DEGREES_TO_RADIANS;
                        break;
                    case 43:
                        line.base_point.x = number_or_zero(item);
                        break;
                    case 44:
                        line.base_point.y = number_or_zero(item);
                        break;
                    case 45:
                        line.offset.x = number_or_zero(item);
                        break;
                    case 46:
                        line.offset.y = number_or_zero(item);
                        break;
                    case 79:
                        dash_count = item.number.integer_in(1, 32767).value_or(0);
                        break;
                    default:
                        taken = false;
                        break;
                }
                if (!taken) {
                    reader.push_back(std::move(item));
                    break;
                }
                started = true;
                if (dash_count >= 0) break;
            }
            if (!started) return {};
            // Takes up to the announced number of 49 pairs and keeps the line if fewer come. For
            // 53=45, 46=0.125, 79=2, 49=0.5, 49=-0.25 the line gets an angle of about 0.785, a Y
            // offset of 0.125 and two dashes. With no 79 the bound is -1 and the loop does not
            // run.
            for (std::int64_t d = 0; d < dash_count; ++d) {
                auto next = reader.next_pair();
                if (!next) return std::move(next).error();
                if (!next->has_value()) break;
                if ((*next)->code != 49) {
                    reader.push_back(std::move(**next));
                    break;
                }
                line.dash_lengths.push_back(number_or_zero(**next));
            }
            hatch.pattern_lines.push_back(std::move(line));
        }
        return {};
    }

    // The gradient codes after 450, up to the first other code, which is pushed back.
    Result<void> read_gradient() {
        for (;;) {
            auto next = reader.next_pair();
            if (!next) return std::move(next).error();
            if (!next->has_value()) return {};
            DxfPair& pair = **next;
            switch (pair.code) {
                case 451:
                    hatch.details->gradient_reserved = dxf_i32(pair).value_or(0);
                    break;
                case 452:
                    hatch.details->single_color_gradient = dxf_nonzero_i16(pair);
                    break;
                // The value is not used, because the colour list grows with each 463. The case is
                // still needed: without it 453 would reach the default and end the gradient early.
                case 453:
                    break;
                case 460:
                    dxf_take_real(hatch.gradient_angle, pair);
                    break;
                case 461:
                    dxf_take_real(hatch.details->gradient_shift, pair);
                    break;
                case 462:
                    dxf_take_real(hatch.details->gradient_tint, pair);
                    break;
                // Opens a new colour stop; the 63 and 421 pairs after it colour the latest stop.
                // For 463=0, 63=5, 421=255 there is one stop at 0, and the later 421 replaces the
                // colour from 63.
                case 463:
                    hatch.details->gradient_colors.push_back(
                        HatchGradientColor{number_or_zero(pair), EntityColor{}});
                    break;
                case 63:
                    if (const auto v = dxf_parse_decimal_i64(pair.text);
                        v && *v >= -32768 && *v <= 32767 && !hatch.details->gradient_colors.empty()) {
                        hatch.details->gradient_colors.back().color =
                            color_from_aci(static_cast<std::int16_t>(*v));
                    }
                    break;
                // The value is read as a signed 32-bit number and its bits are kept, so -1 becomes
                // 0xFFFFFFFF. Out of range, or before any stop, it is ignored.
                case 421:
                    if (const auto v = dxf_parse_decimal_i64(pair.text);
                        v && *v >= INT32_MIN && *v <= INT32_MAX && !hatch.details->gradient_colors.empty()) {
                        hatch.details->gradient_colors.back().color =
                            color_from_true_color(static_cast<std::uint32_t>(static_cast<std::int32_t>(*v)));
                    }
                    break;
                case 470:
                    hatch.details->gradient_name = std::move(pair.text);
                    break;
                default:
                    reader.push_back(std::move(pair));
                    return {};
            }
        }
    }

    // One top-level pair; false when the common-code handler is to take it.
    Result<bool> take(DxfPair& pair) {
        // For 78, 97 and 98 a value that is not an integer skips the group, whereas a negative
        // integer in 97 or 98 goes on to the count check and fails the record.
        const auto integer = pair.number.as_integer();
        switch (pair.code) {
            case 2:
                // The text may be moved out only because this case returns true. A case that
                // returns false must leave the pair intact, since the same pair then goes to the
                // common-code handler.
                hatch.pattern_name = std::move(pair.text);
                return true;
            case 10:
            case 20:
            case 30:
                // The elevation point is accepted only ahead of the first path.
                if (path_open) return false;
                // A coordinate that is not a number is left out altogether, so that it does not
                // count as given when the point is assembled at the end.
                if (pair.number.as_double()) dxf_group_code_axis(elevation, pair);
                return true;
            case 11:
            case 21:
                if (!in_mpolygon_subclass()) return false;
                if (pair.number.as_double()) dxf_group_code_axis(vector, pair);
                return true;
            case 41:
                dxf_take_real(hatch.pattern_scale, pair);
                return true;
            case 47:
                dxf_take_real(hatch.details->pixel_size, pair);
                return true;
            case 52:
                if (const auto v = pair.number.as_double()) hatch.pattern_angle = *v * DXF_DEGREES_TO_RADIANS;
                return true;
            case 62:
                if (const auto v = dxf_i16(pair)) {
                    // Inside the AcDbMPolygon subclass 62 is a colour of the polygon's own;
                    // anywhere else it is the entity colour, held back until the end of the
                    // record.
                    if (in_mpolygon_subclass()) {
                        hatch.details->mpolygon_color = color_from_aci(*v);
                    } else {
                        color.aci = color_from_aci(*v);
                    }
                }
                return true;
            case 70:
                if (const auto v = dxf_i16(pair)) hatch.solid_fill = *v != 0;
                return true;
            case 71:
                if (const auto v = dxf_i16(pair)) hatch.associative = *v != 0;
                return true;
            case 72:
                // Any other kind is swallowed without reading an edge.
                if (integer && *integer >= 1 && *integer <= 4) {
                    auto read = read_edge(*integer);
                    if (!read) return std::move(read).error();
                }
                return true;
            case 75:
                // Values other than 1 and 2 fall back to 0, so 7 gives 0; an unreadable value
                // keeps the default.
                if (const auto v = dxf_i16(pair)) hatch.hatch_style = (*v == 1 || *v == 2) ? *v : 0;
                return true;
            case 76:
                if (const auto v = dxf_i16(pair)) hatch.pattern_type = (*v == 0 || *v == 2) ? *v : 1;
                return true;
            case 77:
                if (const auto v = dxf_i16(pair)) hatch.pattern_double = *v != 0;
                return true;
            case 78: {
                if (!integer) return true;
                auto read = read_pattern_lines(pair);
                if (!read) return std::move(read).error();
                return true;
            }
            // These counts are not needed, as paths and edges are added when their 92 and 72 pairs
            // arrive. The 93 of a polyline path does not get here, being read with its body.
            case 91:
            case 93:
                return true;
            case 92: {
                auto read = begin_path(pair);
                if (!read) return std::move(read).error();
                return true;
            }
            case 97: {
                if (!integer) return true;
                auto read = read_boundary_handles(pair);
                if (!read) return std::move(read).error();
                return true;
            }
            case 98: {
                if (!integer) return true;
                auto read = read_seed_points(pair);
                if (!read) return std::move(read).error();
                return true;
            }
            case 99:
                if (!mpolygon) return false;
                hatch.details->mpolygon_count = dxf_i32(pair).value_or(0);
                return true;
            case 100:
                subclass = pair.text;
                return true;
            case 210:
            case 220:
            case 230:
                if (pair.number.as_double()) dxf_group_code_axis(normal, pair);
                return true;
            case 450: {
                hatch.gradient = dxf_i32(pair).value_or(0) != 0;
                // Runs even when 450 is 0, so that the gradient codes behind it are consumed here
                // and not judged as top-level pairs.
                auto read = read_gradient();
                if (!read) return std::move(read).error();
                return true;
            }
            default:
                return false;
        }
    }

    // To be called once, after the last pair: it closes the path still open, and the colour rule
    // can be settled only when both colour codes have had their chance to appear.
    void finish() {
        finish_path(true);
        color.apply(hatch.common);
        // Only Z is stored, but X and Y must both have been given. For 10=0, 20=0, 30=5 the
        // elevation is 5, without the 30 it is 0, and a lone 30 leaves the default.
        if (elevation.x && elevation.y) hatch.elevation = elevation.z.value_or(0.0);
        dxf_store_point(normal, hatch.normal);
        if (vector.x && vector.y) hatch.details->mpolygon_vector = Point2{*vector.x, *vector.y};
    }
};

}  // namespace

// The flag must match the entity name that was read, since it enables the MPOLYGON codes. On any
// error the partly filled hatch is discarded and the error returned.
Result<Hatch> dxf_read_entity_hatch(DxfPairReader& reader, bool mpolygon) {
    Hatch hatch = default_hatch();
    hatch.mpolygon = mpolygon;
    HatchState state(reader, hatch);
    state.mpolygon = mpolygon;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        // The hatch's own codes come first so that their meaning here wins over the common one;
        // the frame reader sees only what they decline.
        auto taken = state.take(pair);
        if (!taken) return std::move(taken).error();
        if (*taken) return {};
        auto handled = dxf_read_entity_frame_code(reader, pair, hatch.common);
        if (!handled) return std::move(handled).error();
        return {};
    });
    if (!read) return std::move(read).error();
    state.finish();
    return hatch;
}

}  // namespace cad
