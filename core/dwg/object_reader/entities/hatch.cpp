/*
 * Turns a HATCH or MPOLYGON record into the model's Hatch in two stages. decode_hatch walks the
 * main stream strictly in record order and fills a HatchFields, calling decode_hatch_paths for
 * each boundary path; dwg_build_hatch then moves those fields into the model and reads the paths'
 * boundary handles from the handle stream. The streams are shared, stateful cursors, so a field
 * read out of order, skipped or read when it is not stored shifts everything after it. List counts
 * are bounded by a cap and by the bits left before memory is reserved. The two arms at the end run
 * both stages and differ only in the MPOLYGON flag.
 */
#include "core/dwg/object_reader/entities/hatch.h"

#include <algorithm>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// Counts of this record kind never go past this, whatever the bits could hold.
constexpr std::uint32_t HATCH_MAX_COUNT = 100000;
// The 16-bit counts (pattern lines, dashes) have no cap of their own beyond the bits.
constexpr std::uint32_t HATCH_MAX_SHORT_COUNT = 32767;

// The least bits of one item of each list: a gradient stop (BD and the AC1018 form of CMC), a
// path (flags, an item count and a boundary-object count, all BL), an edge (its type byte), a
// pattern line (five BD and a BS), points of two RD.
constexpr std::uint64_t HATCH_MIN_BITS_GRADIENT_STOP = 2 + 2 + 2 + 8;
constexpr std::uint64_t HATCH_MIN_BITS_PATH = 2 + 2 + 2;
constexpr std::uint64_t HATCH_MIN_BITS_EDGE = 8;
constexpr std::uint64_t HATCH_MIN_BITS_PATTERN_LINE = 5 * 2 + 2;
constexpr std::uint64_t HATCH_MIN_BITS_RD2 = 2 * DWG_MIN_BITS_RD;

// AC1018 is the R2004 format, so these rows cover the same versions as the family test around the
// gradient block in decode_hatch; the two have to change together.
constexpr DwgVersionRange GRADIENT = dwg_from(DwgVersion::AC1018);

using F = HatchFields;
// Steps 2 to 7: the gradient values before the colour list.
constexpr DwgField<F> GRADIENT_ROWS[] = {
    {DwgCode::BL, GRADIENT, &F::gradient, 450},
    {DwgCode::BL, GRADIENT, &F::gradient_reserved, 451},
    {DwgCode::BD, GRADIENT, &F::gradient_angle, 460},
    {DwgCode::BD, GRADIENT, &F::gradient_shift, 461},
    {DwgCode::BL, GRADIENT, &F::single_color_gradient, 452},
    {DwgCode::BD, GRADIENT, &F::gradient_tint, 462},
};
// Checked at compile time, so a row that dwg_fields_valid rejects stops the build instead of
// misreading a record.
static_assert(dwg_fields_valid(GRADIENT_ROWS));

// Steps 11 to 15: the plane, the pattern name and the two flags before the paths.
constexpr DwgField<F> PLANE_ROWS[] = {
    {DwgCode::BD, DWG_EVERY_VERSION, &F::elevation},
    {DwgCode::BD3, DWG_EVERY_VERSION, &F::extrusion, 210},
    {DwgCode::T, DWG_EVERY_VERSION, &F::pattern_name, 2},
    {DwgCode::B, DWG_EVERY_VERSION, &F::solid_fill, 70},
    {DwgCode::B, DWG_EVERY_VERSION, &F::associative, 71},
};
static_assert(dwg_fields_valid(PLANE_ROWS));

// Bounds a stored count by the cap and by how many items of item_bits each could still fit: with
// 600 bits left and 6 bits to a path, no more than 100 paths can follow. The bits left are
// measured at the call, so call it after the count has been read and just before the items are.
std::uint32_t hatch_count(DwgStreamSet& streams, std::int64_t count, std::uint32_t cap,
                          std::uint64_t item_bits) {
    return dwg_bounded_count(count, cap, dwg_main_bits_left(streams), item_bits);
}

// Counts are taken as signed, so a stored 0xFFFFFFFF reaches the bounding as -1 and not as
// 4294967295.
std::int32_t hatch_read_bl(DwgStreamSet& streams) {
    return static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
}

// Reads a spline edge behind its type byte. The rational bit decides how wide each control point
// is, and the family decides whether fit data follows.
HatchSplineEdge read_spline_edge(DwgStreamSet& streams, DwgFormatFamily family) {
    DwgBitReader& r = streams.main;
    HatchSplineEdge edge;
    edge.degree = dwg_read_bit_long(r);
    edge.rational = dwg_read_bit(r) != 0;
    edge.periodic = dwg_read_bit(r) != 0;
    // Both counts are stored ahead of both lists, so they are read together here and bounded one
    // at a time later.
    const std::int32_t knot_count = hatch_read_bl(streams);
    const std::int32_t control_count = hatch_read_bl(streams);
    const std::uint32_t knots = hatch_count(streams, knot_count, HATCH_MAX_COUNT, DWG_MIN_BITS_BD);
    edge.knots.reserve(knots);
    for (std::uint32_t i = 0; i < knots; ++i)
        edge.knots.push_back(dwg_read_bit_double(r));
    // Bounded only now, because the knots have used up part of the stream. A rational spline adds
    // a weight to each point, which raises the least size of an item.
    const std::uint32_t controls = hatch_count(streams, control_count, HATCH_MAX_COUNT,
                                               HATCH_MIN_BITS_RD2 + (edge.rational ? DWG_MIN_BITS_BD : 0));
    edge.control_points.reserve(controls);
    for (std::uint32_t i = 0; i < controls; ++i) {
        HatchSplineControlPoint point;
        point.x = dwg_read_raw_double(r);
        point.y = dwg_read_raw_double(r);
        // The weight is in the stream only for a rational spline; otherwise nothing is read and
        // the point gets the neutral weight 1.0.
        point.weight = edge.rational ? dwg_read_bit_double(r) : 1.0;
        edge.control_points.push_back(point);
    }
    // Earlier families end the edge at the control points. Reading a fit count there would take
    // bits that belong to the next edge.
    if (family >= DwgFormatFamily::R2010Plus) {
        const std::int32_t fit_count = hatch_read_bl(streams);
        // The tangents are stored only along with fit points, so a count of 0 ends the edge here.
        // The test uses the stored count, not the bounded one.
        if (fit_count > 0) {
            const std::uint32_t fits = hatch_count(streams, fit_count, HATCH_MAX_COUNT, HATCH_MIN_BITS_RD2);
            edge.fit_points.reserve(fits);
            for (std::uint32_t i = 0; i < fits; ++i)
                edge.fit_points.push_back(dwg_read_2rd(r));
            edge.start_tangent = dwg_read_2rd(r);
            edge.end_tangent = dwg_read_2rd(r);
        }
    }
    return edge;
}

// One edge of an edge path by its type byte; false for a type byte of no edge kind, after which
// nothing more of the edge is read.
bool read_edge(DwgStreamSet& streams, DwgFormatFamily family, std::vector<HatchEdge>& edges) {
    DwgBitReader& r = streams.main;
    // The type byte picks the layout. Points are pairs of raw doubles, while radii, ratios and
    // angles are bit doubles of varying length, so the two kinds of read cannot be swapped.
    switch (dwg_read_raw_char(r)) {
        case 1: {
            HatchLineEdge edge;
            edge.start = dwg_read_2rd(r);
            edge.end = dwg_read_2rd(r);
            edges.emplace_back(edge);
            return true;
        }
        case 2: {
            HatchArcEdge edge;
            edge.center = dwg_read_2rd(r);
            edge.radius = dwg_read_bit_double(r);
            edge.start_angle = dwg_read_bit_double(r);
            edge.end_angle = dwg_read_bit_double(r);
            edge.counter_clockwise = dwg_read_bit(r) != 0;
            edges.emplace_back(edge);
            return true;
        }
        case 3: {
            HatchEllipseEdge edge;
            edge.center = dwg_read_2rd(r);
            // The major axis is a raw pair like the centre, and the ratio after it is a single
            // number.
            edge.major_axis = dwg_read_2rd(r);
            edge.ratio = dwg_read_bit_double(r);
            edge.start_angle = dwg_read_bit_double(r);
            edge.end_angle = dwg_read_bit_double(r);
            edge.counter_clockwise = dwg_read_bit(r) != 0;
            edges.emplace_back(edge);
            return true;
        }
        case 4:
            // Of the edge kinds, only the spline has a layout that depends on the family.
            edges.emplace_back(read_spline_edge(streams, family));
            return true;
        default:
            return false;
    }
}

// Reads one line of the pattern: its angle, base point, offset and dash lengths.
HatchPatternLine read_pattern_line(DwgStreamSet& streams) {
    DwgBitReader& r = streams.main;
    HatchPatternLine line;
    line.angle = dwg_read_bit_double(r);
    // These coordinates are bit doubles, unlike the raw pairs of the boundary points, so
    // dwg_read_2rd would not fit here.
    line.base_point.x = dwg_read_bit_double(r);
    line.base_point.y = dwg_read_bit_double(r);
    line.offset.x = dwg_read_bit_double(r);
    line.offset.y = dwg_read_bit_double(r);
    // The 16 bits are taken as signed: 0xFFFF becomes -1, and 32767 is the largest count that can
    // come out, which is the cap passed below.
    const auto dash_count = static_cast<std::int16_t>(dwg_read_bit_short(r));
    const std::uint32_t dashes = hatch_count(streams, dash_count, HATCH_MAX_SHORT_COUNT, DWG_MIN_BITS_BD);
    line.dash_lengths.reserve(dashes);
    for (std::uint32_t i = 0; i < dashes; ++i)
        line.dash_lengths.push_back(dwg_read_bit_double(r));
    return line;
}

// Keeps 0 and 2 and turns every other value into 1, so a stored 7 or -1 gives 1.
std::uint8_t pattern_type_of(std::int16_t stored) {
    return stored == 0 || stored == 2 ? static_cast<std::uint8_t>(stored) : 1;
}

// Keeps 1 and 2 and turns every other value into 0, so a stored 3 gives 0.
std::uint8_t hatch_style_of(std::int16_t stored) {
    return stored == 1 || stored == 2 ? static_cast<std::uint8_t>(stored) : 0;
}

}  // namespace

// Decodes a single path, despite the plural name; decode_hatch calls it once for each counted
// path. The stream must stand at the path's flags, and is left just behind the boundary-object
// count.
Result<HatchPath> decode_hatch_paths(DwgStreamSet& streams, DwgFormatFamily family) {
    DwgBitReader& r = streams.main;
    HatchPath path;
    // The flags come first because bit 0x02 selects the layout of all that follows. Flags of 0x07,
    // for example, mean a polyline path that also announces a pixel size.
    path.flags = dwg_read_bit_long(r);
    if ((path.flags & 0x02) == 0) {
        const std::int32_t edge_count = hatch_read_bl(streams);
        const std::uint32_t edges = hatch_count(streams, edge_count, HATCH_MAX_COUNT, HATCH_MIN_BITS_EDGE);
        path.edges.reserve(edges);
        for (std::uint32_t i = 0; i < edges; ++i)
            read_edge(streams, family, path.edges);
    } else {
        // This bit covers the whole path: it sets the least size of a vertex for the bound below
        // and decides whether each vertex carries a bulge.
        path.has_bulge = dwg_read_bit(r) != 0;
        path.closed = dwg_read_bit(r) != 0;
        const std::int32_t vertex_count = hatch_read_bl(streams);
        const std::uint32_t vertices =
            hatch_count(streams, vertex_count, HATCH_MAX_COUNT,
                        HATCH_MIN_BITS_RD2 + (path.has_bulge ? DWG_MIN_BITS_BD : 0));
        path.vertices.reserve(vertices);
        for (std::uint32_t i = 0; i < vertices; ++i) {
            HatchPolylineVertex vertex;
            vertex.x = dwg_read_raw_double(r);
            vertex.y = dwg_read_raw_double(r);
            // Without stored bulges nothing is read, and 0.0 makes the segment straight.
            vertex.bulge = path.has_bulge ? dwg_read_bit_double(r) : 0.0;
            path.vertices.push_back(vertex);
        }
    }
    // The handles themselves follow the whole record in the handle stream: the count is bounded
    // by what that stream still holds.
    path.boundary_object_count = dwg_bounded_count(hatch_read_bl(streams), HATCH_MAX_COUNT,
                                                   dwg_handle_bits_left(streams), DWG_MIN_BITS_H);
    return path;
}

// Reads the record's main-stream part from start to end. Blocks that the version or the flags
// leave out keep the defaults of HatchFields.
Result<HatchFields> decode_hatch(DwgStreamSet& streams, DwgFormatFamily family, bool mpolygon) {
    DwgBitReader& r = streams.main;
    HatchFields h;
    h.mpolygon = mpolygon;
    // An MPOLYGON has this extra value ahead of everything a HATCH stores.
    if (mpolygon) h.mpolygon_version = static_cast<std::int16_t>(dwg_read_bit_short(r));
    if (family >= DwgFormatFamily::R2004) {
        dwg_read_fields(streams, GRADIENT_ROWS, h);
        // The count is read as an argument, so it is already consumed when hatch_count measures
        // the bits left. The path and seed counts below rely on the same order.
        const std::uint32_t stops =
            hatch_count(streams, hatch_read_bl(streams), HATCH_MAX_COUNT, HATCH_MIN_BITS_GRADIENT_STOP);
        h.gradient_colors.reserve(stops);
        for (std::uint32_t i = 0; i < stops; ++i) {
            HatchGradientColor stop;
            stop.value = dwg_read_bit_double(r);
            stop.color = dwg_read_color_field(streams, DwgCode::CMC);
            h.gradient_colors.push_back(std::move(stop));
        }
        h.gradient_name = dwg_read_set_text(streams);
    }
    dwg_read_fields(streams, PLANE_ROWS, h);

    const std::uint32_t path_count =
        hatch_count(streams, hatch_read_bl(streams), HATCH_MAX_COUNT, HATCH_MIN_BITS_PATH);
    h.paths.reserve(path_count);
    // One path with flag 0x04 is enough for the hatch to store a pixel size. Paths with flags 1
    // and 5 set this through the second, as 5 contains 4.
    bool pixel_size_stored = false;
    for (std::uint32_t i = 0; i < path_count; ++i) {
        auto path = decode_hatch_paths(streams, family);
        // An error in one path ends the whole record, since the start of the next path would be
        // unknown.
        if (!path) return std::move(path).error();
        pixel_size_stored = pixel_size_stored || (path->flags & 0x04) != 0;
        h.paths.push_back(std::move(*path));
    }
    // Style and type are kept as stored here; dwg_build_hatch maps them to the values the model
    // accepts.
    h.hatch_style = static_cast<std::int16_t>(dwg_read_bit_short(r));
    h.pattern_type = static_cast<std::int16_t>(dwg_read_bit_short(r));
    // A solid fill stores no pattern data at all, so the stream goes straight on to the tail of
    // the record.
    if (!h.solid_fill) {
        h.pattern_angle = dwg_read_bit_double(r);
        h.pattern_scale = dwg_read_bit_double(r);
        h.pattern_double = dwg_read_bit(r) != 0;
        const auto line_count = static_cast<std::int16_t>(dwg_read_bit_short(r));
        const std::uint32_t lines =
            hatch_count(streams, line_count, HATCH_MAX_SHORT_COUNT, HATCH_MIN_BITS_PATTERN_LINE);
        h.pattern_lines.reserve(lines);
        for (std::uint32_t i = 0; i < lines; ++i)
            h.pattern_lines.push_back(read_pattern_line(streams));
    }
    // The MPOLYGON tail takes the place of the pixel size and seed points. Returning here leaves
    // both at their defaults, even when a path had flag 0x04.
    if (mpolygon) {
        h.fill_color = dwg_read_color_field(streams, DwgCode::CMC);
        h.x_direction = dwg_read_2rd(r);
        h.mpolygon_count = hatch_read_bl(streams);
        return h;
    }
    // Stored only when a path announced it. The seed count comes next, so a wrong decision here
    // would misread that count.
    if (pixel_size_stored) h.pixel_size = dwg_read_bit_double(r);
    const std::uint32_t seeds =
        hatch_count(streams, hatch_read_bl(streams), HATCH_MAX_COUNT, HATCH_MIN_BITS_RD2);
    h.seed_points.reserve(seeds);
    for (std::uint32_t i = 0; i < seeds; ++i)
        h.seed_points.push_back(dwg_read_2rd(r));
    return h;
}

// Consumes the decoded fields and the common data. The handle stream must stand at the first
// path's first boundary handle, because the handles are read in the loop at the end.
Hatch dwg_build_hatch(DwgStreamSet& streams, HatchFields&& fields, EntityCommon&& common) {
    Hatch hatch = default_hatch();
    hatch.common = std::move(common);
    hatch.elevation = fields.elevation;
    hatch.normal = fields.extrusion;
    hatch.pattern_name = std::move(fields.pattern_name);
    hatch.solid_fill = fields.solid_fill;
    hatch.associative = fields.associative;
    hatch.pattern_double = fields.pattern_double;
    hatch.pattern_angle = fields.pattern_angle;
    hatch.pattern_scale = fields.pattern_scale;
    hatch.gradient = fields.gradient;
    hatch.gradient_angle = fields.gradient_angle;
    hatch.mpolygon = fields.mpolygon;
    hatch.pattern_type = pattern_type_of(fields.pattern_type);
    hatch.hatch_style = hatch_style_of(fields.hatch_style);
    hatch.pattern_lines = std::move(fields.pattern_lines);
    hatch.seed_points = std::move(fields.seed_points);

    // The rarely used values are gathered in a separate object, so that it can be compared with
    // its defaults as a whole.
    HatchDetails details;
    details.pixel_size = fields.pixel_size;
    details.gradient_shift = fields.gradient_shift;
    details.gradient_tint = fields.gradient_tint;
    details.gradient_reserved = fields.gradient_reserved;
    details.single_color_gradient = fields.single_color_gradient;
    details.gradient_name = std::move(fields.gradient_name);
    details.gradient_colors = std::move(fields.gradient_colors);
    // Copied only for an MPOLYGON, so the decoder's own defaults, such as the direction (1, 0),
    // cannot make an ordinary hatch look as if it had details.
    if (fields.mpolygon) {
        details.mpolygon_color = fields.fill_color;
        details.mpolygon_vector = fields.x_direction;
        details.mpolygon_count = fields.mpolygon_count;
    }
    // Most hatches carry none of these; the box then stays empty and reads as the defaults.
    if (details != HatchDetails{}) hatch.details = std::move(details);

    hatch.boundary_paths.reserve(fields.paths.size());
    for (HatchPath& decoded : fields.paths) {
        HatchBoundaryPath path;
        path.flags = decoded.flags;
        // The model keeps a polyline path as one edge holding all the vertices, whereas an edge
        // path hands over its list unchanged.
        if ((decoded.flags & 0x02) != 0) {
            HatchPolylineEdge polyline;
            polyline.vertices = std::move(decoded.vertices);
            polyline.closed = decoded.closed;
            path.edges.emplace_back(std::move(polyline));
        } else {
            path.edges = std::move(decoded.edges);
        }
        // The path's handles, in path order; a stream that runs out gives handles of 0, which are
        // dropped, so the reads stop there.
        for (std::uint32_t i = 0; i < decoded.boundary_object_count && dwg_handle_bits_left(streams) > 0; ++i)
            if (const Handle handle = read_handle_reference(streams); handle != 0)
                path.boundary_handles.push_back(handle);
        hatch.boundary_paths.push_back(std::move(path));
    }
    return hatch;
}

// Decoding has to finish before building, since the path counts it yields tell how many handles to
// read. When decoding fails, the error is returned and the common data is not moved.
Result<Entity> dwg_hatch_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context) {
    auto fields = decode_hatch(streams, context.family, false);
    if (!fields) return std::move(fields).error();
    return Entity(dwg_build_hatch(streams, std::move(*fields), std::move(common)));
}

Result<Entity> dwg_mpolygon_arm(DwgStreamSet& streams, EntityCommon&& common,
                                const DwgEntityArmContext& context) {
    auto fields = decode_hatch(streams, context.family, true);
    if (!fields) return std::move(fields).error();
    return Entity(dwg_build_hatch(streams, std::move(*fields), std::move(common)));
}

}  // namespace cad
