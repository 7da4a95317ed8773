/*
 * Turns the bits of simple geometry records into plain decoded structs. Records with a fixed
 * layout are described by a constexpr field table that one generic reader walks, while lines,
 * faces and splines are read by hand where a leading bit, the file version or a stored count
 * changes what follows. The decoders share the position of the main stream, so each read must
 * happen in stored order, and a skipped or extra one shifts everything behind it. None raises an
 * error of its own: short data yields zeros, and the helix merely forwards the result of its
 * spline.
 */
#include "core/dwg/object_reader/entities/geometry.h"

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// The smallest 3BD: three doubles of two bits each.
constexpr std::uint64_t MIN_BITS_3BD = 3 * DWG_MIN_BITS_BD;

// Rows stand in stream order, so reordering them changes what is decoded. The Degrees mark
// concerns the DXF group only; the decoded member holds radians.
constexpr DwgField<DecodedPoint> POINT_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedPoint::point, 10},
    {DwgCode::BT, DWG_EVERY_VERSION, &DecodedPoint::thickness, 39},
    {DwgCode::BE, DWG_EVERY_VERSION, &DecodedPoint::extrusion, 210},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPoint::x_axis_angle, 50, DxfGroupForm::Degrees},
};
// Checked while compiling, so a table that breaks the field rules stops the build instead of
// misreading records.
static_assert(dwg_fields_valid(POINT_ROWS));

// What follows the end points of a LINE.
constexpr DwgField<DecodedLine> LINE_TAIL_ROWS[] = {
    {DwgCode::BT, DWG_EVERY_VERSION, &DecodedLine::thickness, 39},
    {DwgCode::BE, DWG_EVERY_VERSION, &DecodedLine::extrusion, 210},
};
static_assert(dwg_fields_valid(LINE_TAIL_ROWS));

constexpr DwgField<DecodedCircle> CIRCLE_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedCircle::center, 10},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedCircle::radius, 40},
    {DwgCode::BT, DWG_EVERY_VERSION, &DecodedCircle::thickness, 39},
    {DwgCode::BE, DWG_EVERY_VERSION, &DecodedCircle::extrusion, 210},
};
static_assert(dwg_fields_valid(CIRCLE_ROWS));

// Starts with the same four rows as the circle; the two angles come behind the extrusion, not next
// to the radius.
constexpr DwgField<DecodedArc> ARC_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedArc::center, 10},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedArc::radius, 40},
    {DwgCode::BT, DWG_EVERY_VERSION, &DecodedArc::thickness, 39},
    {DwgCode::BE, DWG_EVERY_VERSION, &DecodedArc::extrusion, 210},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedArc::start_angle, 50, DxfGroupForm::Degrees},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedArc::end_angle, 51, DxfGroupForm::Degrees},
};
static_assert(dwg_fields_valid(ARC_ROWS));

// The extrusion of an ELLIPSE is three plain BD in every version, not BE.
constexpr DwgField<DecodedEllipse> ELLIPSE_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedEllipse::center, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedEllipse::major_axis, 11},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedEllipse::extrusion, 210},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedEllipse::axis_ratio, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedEllipse::start_parameter, 41},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedEllipse::end_parameter, 42},
};
static_assert(dwg_fields_valid(ELLIPSE_ROWS));

constexpr DwgField<DecodedRay> RAY_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedRay::base_point, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedRay::direction, 11},
};
static_assert(dwg_fields_valid(RAY_ROWS));

// The corners are stored as x and y only. Their common z is the elevation, which is read before
// them and kept as its own member.
constexpr DwgField<DecodedSolid> SOLID_ROWS[] = {
    {DwgCode::BT, DWG_EVERY_VERSION, &DecodedSolid::thickness, 39},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedSolid::elevation},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedSolid::corner_1},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedSolid::corner_2},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedSolid::corner_3},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedSolid::corner_4},
    {DwgCode::BE, DWG_EVERY_VERSION, &DecodedSolid::extrusion, 210},
};
static_assert(dwg_fields_valid(SOLID_ROWS));

// Thickness is a plain BD and the extrusion three plain BD here, unlike the BT and BE of the
// point, line, circle, arc and solid tables. Using those codes would misalign the rows that
// follow.
constexpr DwgField<DecodedShape> SHAPE_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedShape::insertion, 10},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedShape::scale, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedShape::rotation, 50, DxfGroupForm::Degrees},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedShape::width_factor, 41},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedShape::oblique, 51, DxfGroupForm::Degrees},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedShape::thickness, 39},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedShape::shape_number},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedShape::extrusion, 210},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedShape::style},
};
static_assert(dwg_fields_valid(SHAPE_ROWS));

// The helix's own fields behind its spline.
constexpr DwgField<DecodedHelix> HELIX_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &DecodedHelix::major_version, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &DecodedHelix::maintenance_version, 91},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedHelix::axis_base_point, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedHelix::start_point, 11},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedHelix::axis_vector, 12},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedHelix::radius, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedHelix::turns, 41},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedHelix::turn_height, 42},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedHelix::handedness, 290},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedHelix::constraint, 280},
};
static_assert(dwg_fields_valid(HELIX_ROWS));

// A count read as BL, clamped to the cap; the room left is checked when its items are read.
std::uint32_t read_geometry_count(DwgBitReader& m) {
    // The signed view makes a stored value such as 0xFFFFFFFF a -1, which clamps to 0 instead of
    // to the cap. The last two arguments switch the room test off at this stage.
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(m));
    return dwg_bounded_count(count, DWG_MAX_GEOMETRY_ITEMS, UINT64_MAX, 0);
}

// `count` items of at least `item_bits` each, as many as the main data still holds.
std::uint32_t room_for(const DwgStreamSet& streams, std::uint32_t count, std::uint64_t item_bits) {
    // Call it only when the stream stands at the first item, since the bits left are measured at
    // the moment of the call. With 40 bits left and 2 bits per item, a count of 100000 becomes 20.
    return dwg_bounded_count(count, DWG_MAX_GEOMETRY_ITEMS, dwg_main_bits_left(streams), item_bits);
}

}  // namespace

Result<DecodedPoint> decode_point(DwgStreamSet& streams) {
    DecodedPoint r;
    dwg_read_fields(streams, POINT_ROWS, r);
    return r;
}

// From AC1015 on the coordinates are interleaved (start x, end x, start y, end y, then the z pair)
// behind one bit that tells whether the z pair is absent. Earlier files hold two complete points.
// Thickness and extrusion follow in both layouts.
Result<DecodedLine> decode_line(DwgStreamSet& streams, bool from_r2000) {
    DecodedLine r;
    DwgBitReader& m = streams.main;
    if (from_r2000) {
        // Each end value defaults to the start value just read.
        const bool z_is_zero = dwg_read_bit(m) != 0;
        r.start.x = dwg_read_raw_double(m);
        r.end.x = dwg_read_bit_double_default(m, r.start.x);
        r.start.y = dwg_read_raw_double(m);
        r.end.y = dwg_read_bit_double_default(m, r.start.y);
        // With the bit set no z is in the stream, so reading one would consume the thickness; both
        // z values keep their initial state.
        if (!z_is_zero) {
            r.start.z = dwg_read_raw_double(m);
            r.end.z = dwg_read_bit_double_default(m, r.start.z);
        }
    } else {
        r.start = dwg_read_3bd(m);
        r.end = dwg_read_3bd(m);
    }
    dwg_read_fields(streams, LINE_TAIL_ROWS, r);
    return r;
}

Result<DecodedCircle> decode_circle(DwgStreamSet& streams) {
    DecodedCircle r;
    dwg_read_fields(streams, CIRCLE_ROWS, r);
    return r;
}

Result<DecodedArc> decode_arc(DwgStreamSet& streams) {
    DecodedArc r;
    dwg_read_fields(streams, ARC_ROWS, r);
    return r;
}

Result<DecodedEllipse> decode_ellipse(DwgStreamSet& streams) {
    DecodedEllipse r;
    dwg_read_fields(streams, ELLIPSE_ROWS, r);
    return r;
}

Result<DecodedRay> decode_ray(DwgStreamSet& streams) {
    DecodedRay r;
    dwg_read_fields(streams, RAY_ROWS, r);
    return r;
}

Result<DecodedSolid> decode_solid(DwgStreamSet& streams) {
    DecodedSolid r;
    dwg_read_fields(streams, SOLID_ROWS, r);
    return r;
}

// The older layout is four full points and an edge word that is present in each record. The newer
// one opens with two bits that say whether the edge word and the first z are left out.
Result<DecodedFace3D> decode_3dface(DwgStreamSet& streams, bool from_r2000) {
    DecodedFace3D r;
    DwgBitReader& m = streams.main;
    if (!from_r2000) {
        r.corner_1 = dwg_read_3bd(m);
        r.corner_2 = dwg_read_3bd(m);
        r.corner_3 = dwg_read_3bd(m);
        r.corner_4 = dwg_read_3bd(m);
        r.invisible_edges = dwg_read_bit_short(m);
        return r;
    }
    const bool has_no_flags = dwg_read_bit(m) != 0;
    const bool z_is_zero = dwg_read_bit(m) != 0;
    r.corner_1.x = dwg_read_raw_double(m);
    r.corner_1.y = dwg_read_raw_double(m);
    // The bit covers the first corner alone. The later corners still read a z each, so a face
    // whose first z is omitted can leave the plane z = 0.
    if (!z_is_zero) r.corner_1.z = dwg_read_raw_double(m);
    // Each corner defaults to the one before it, value by value.
    const auto next = [&m](const Point3& previous) {
        Point3 p;
        p.x = dwg_read_bit_double_default(m, previous.x);
        p.y = dwg_read_bit_double_default(m, previous.y);
        p.z = dwg_read_bit_double_default(m, previous.z);
        return p;
    };
    // The calls form a chain: corner 3 defaults to corner 2, not to corner 1, so each corner must
    // be complete before the next is read.
    r.corner_2 = next(r.corner_1);
    r.corner_3 = next(r.corner_2);
    r.corner_4 = next(r.corner_3);
    // When the word is absent the mask stays 0, meaning no edge is hidden.
    if (!has_no_flags) r.invisible_edges = dwg_read_bit_short(m);
    return r;
}

Result<DecodedShape> decode_shape(DwgStreamSet& streams) {
    DecodedShape r;
    dwg_read_fields(streams, SHAPE_ROWS, r);
    return r;
}

// Reads a common head, then one of two bodies: knots and control points for scenario 1, tangents
// and fit points for any other value. Members of the body not taken keep their defaults, so their
// vectors stay empty.
Result<DecodedSpline> decode_spline(DwgStreamSet& streams, DwgVersion version) {
    DecodedSpline r;
    DwgBitReader& m = streams.main;
    // Read in every version, even though AC1027 and later replace the value below, because it
    // occupies bits in the stream.
    r.scenario = static_cast<std::int32_t>(dwg_read_bit_long(m));
    if (version >= DwgVersion::AC1027) {
        r.spline_flags = dwg_read_bit_long(m);
        r.knot_parameterization = dwg_read_bit_long(m);
        // Fit points need flag 8 and a parameterization other than 15. Flags 9 with
        // parameterization 0 give scenario 2; flags 9 with 15, or flags 1 with 0, give 1.
        r.scenario = (r.spline_flags & 8) != 0 && r.knot_parameterization != 15 ? 2 : 1;
    }
    r.degree = dwg_read_bit_long(m);
    if (r.scenario == 1) {
        r.rational = dwg_read_bit(m) != 0;
        r.closed = dwg_read_bit(m) != 0;
        r.periodic = dwg_read_bit(m) != 0;
        r.knot_tolerance = dwg_read_bit_double(m);
        r.control_point_tolerance = dwg_read_bit_double(m);
        // Both counts precede the weighted bit and the arrays, so they are only capped here and
        // measured against the remaining data later.
        const std::uint32_t knot_count = read_geometry_count(m);
        const std::uint32_t control_count = read_geometry_count(m);
        r.weighted = dwg_read_bit(m) != 0;
        // Bounding comes before the reserve, so a damaged count can't request more memory than the
        // record could fill.
        const std::uint32_t knots = room_for(streams, knot_count, DWG_MIN_BITS_BD);
        r.knots.reserve(knots);
        for (std::uint32_t i = 0; i < knots; ++i)
            r.knots.push_back(dwg_read_bit_double(m));
        // A weight follows its own point, so a weighted item takes at least 8 bits instead of 6:
        // with 100 bits left at most 12 weighted or 16 unweighted points are accepted.
        const std::uint64_t control_bits = MIN_BITS_3BD + (r.weighted ? DWG_MIN_BITS_BD : 0);
        const std::uint32_t controls = room_for(streams, control_count, control_bits);
        r.control_points.reserve(controls);
        if (r.weighted) r.weights.reserve(controls);
        // Point and weight are appended in the same pass, which keeps the two vectors equally long
        // even when the count was cut.
        for (std::uint32_t i = 0; i < controls; ++i) {
            r.control_points.push_back(dwg_read_3bd(m));
            if (r.weighted) r.weights.push_back(dwg_read_bit_double(m));
        }
        return r;
    }
    r.fit_tolerance = dwg_read_bit_double(m);
    const Point3 begin = dwg_read_3bd(m);
    const Point3 end = dwg_read_3bd(m);
    r.begin_tangent = Vector3{begin.x, begin.y, begin.z};
    r.end_tangent = Vector3{end.x, end.y, end.z};
    // The count is consumed before room_for measures what is left, because its argument is
    // evaluated before its body runs.
    const std::uint32_t fits = room_for(streams, read_geometry_count(m), MIN_BITS_3BD);
    r.fit_points.reserve(fits);
    for (std::uint32_t i = 0; i < fits; ++i)
        r.fit_points.push_back(dwg_read_3bd(m));
    // This body stores no closed bit; flag 4 supplies it. Flags 12 select fit points and mark the
    // curve closed. Before AC1027 the flags are 0, so a fit spline comes out open.
    r.closed = (r.spline_flags & 4) != 0;
    return r;
}

// The spline must be decoded first, and with the right version: it has no stored length, so the
// helix fields begin wherever its last read ended.
Result<DecodedHelix> decode_helix(DwgStreamSet& streams, DwgVersion version) {
    DecodedHelix r;
    auto spline = decode_spline(streams, version);
    if (!spline) return std::move(spline).error();
    r.spline = std::move(*spline);
    dwg_read_fields(streams, HELIX_ROWS, r);
    // The table stores the raw byte, so the value is normalized only after the read; a stored 7
    // becomes 0.
    if (r.constraint != 1 && r.constraint != 2) r.constraint = 0;
    return r;
}

}  // namespace cad
