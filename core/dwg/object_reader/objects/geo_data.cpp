/*
 * Decodes geographic location data in two layouts chosen by the stored version. Version 1 is read
 * by hand in a head and a tail placed around the shared observation tags and mesh; any other
 * version uses a field table ahead of those same two parts. Both layouts fill the same values
 * object, so a consumer finds units, scales and directions in the same members either way, while
 * values found just in version 1 go to a separate group.
 */
#include "core/dwg/object_reader/objects/geo_data.h"

#include <cmath>
#include <numbers>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

using G = GeoDataValues;
// After the version, the host block and the coordinate type: the current layout.
constexpr DwgField<G> CURRENT_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &G::design_point, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &G::reference_point, 11},
    {DwgCode::BD, DWG_EVERY_VERSION, &G::horizontal_unit_scale, 40},
    {DwgCode::BL, DWG_EVERY_VERSION, &G::horizontal_units, 91},
    {DwgCode::BD, DWG_EVERY_VERSION, &G::vertical_unit_scale, 41},
    {DwgCode::BL, DWG_EVERY_VERSION, &G::vertical_units, 92},
    {DwgCode::BD3, DWG_EVERY_VERSION, &G::up_direction, 210},
    {DwgCode::RD2, DWG_EVERY_VERSION, &G::north_direction, 12},
    {DwgCode::BL, DWG_EVERY_VERSION, &G::scale_estimation_method, 95},
    {DwgCode::BD, DWG_EVERY_VERSION, &G::user_scale_factor, 141},
    {DwgCode::B, DWG_EVERY_VERSION, &G::sea_level_correction, 294},
    {DwgCode::BD, DWG_EVERY_VERSION, &G::sea_level_elevation, 142},
    {DwgCode::BD, DWG_EVERY_VERSION, &G::projection_radius, 143},
    {DwgCode::T, DWG_EVERY_VERSION, &G::coordinate_system_definition, 301},
    {DwgCode::T, DWG_EVERY_VERSION, &G::geo_rss_tag, 302},
};
// The tables are read from top to bottom, so row order is the stored order. The assertion checks
// the rows at compile time.
static_assert(dwg_fields_valid(CURRENT_ROWS));

// The tail of both layouts before the mesh.
constexpr DwgField<G> TAG_ROWS[] = {
    {DwgCode::T, DWG_EVERY_VERSION, &G::observation_from_tag, 305},
    {DwgCode::T, DWG_EVERY_VERSION, &G::observation_to_tag, 306},
    {DwgCode::T, DWG_EVERY_VERSION, &G::observation_coverage_tag, 307},
};
static_assert(dwg_fields_valid(TAG_ROWS));

// The tail of the version-1 layout after the mesh, from its fifth value on.
constexpr DwgField<G> VERSION1_TAIL_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &G::scale_estimation_method, 95},
    {DwgCode::BD, DWG_EVERY_VERSION, &G::user_scale_factor, 141},
    {DwgCode::B, DWG_EVERY_VERSION, &G::sea_level_correction, 294},
    {DwgCode::BD, DWG_EVERY_VERSION, &G::sea_level_elevation, 142},
    {DwgCode::BD, DWG_EVERY_VERSION, &G::projection_radius, 143},
};
static_assert(dwg_fields_valid(VERSION1_TAIL_ROWS));

// Reads the version 1 fields up to the tags. The reference point comes before the design point
// here, the reverse of the table above.
void read_version1_head(DwgStreamSet& set, GeoDataValues& g) {
    g.reference_point = dwg_read_3bd(set.main);
    g.horizontal_units = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // This layout stores one unit for both directions, so it is copied to the vertical member; the
    // unit scale below is treated alike.
    g.vertical_units = g.horizontal_units;
    g.design_point = dwg_read_3bd(set.main);
    g.version1.first_point = dwg_read_3bd(set.main);
    g.up_direction = dwg_read_3bd(set.main);
    const double angle = dwg_read_bit_double(set.main);
    // The stored angle is turned into a direction vector, measured clockwise from the Y axis: 0
    // gives (0, 1) and pi/2 gives (1, 0).
    g.north_direction =
        Point2{std::cos(std::numbers::pi / 2 - angle), std::sin(std::numbers::pi / 2 - angle)};
    g.version1.second_point = dwg_read_3bd(set.main);
    g.coordinate_system_definition = dwg_read_set_text(set);
    g.geo_rss_tag = dwg_read_set_text(set);
    g.horizontal_unit_scale = dwg_read_bit_double(set.main);
    g.vertical_unit_scale = g.horizontal_unit_scale;
    g.version1.datum_name = dwg_read_set_text(set);
    g.coordinate_system_text_v1 = dwg_read_set_text(set);
}

void read_mesh(DwgStreamSet& set, GeoDataValues& g) {
    const auto points = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // A point is four raw doubles of 64 bits, so 1000 remaining bits allow 3 points whatever count
    // is stored.
    const std::uint32_t n =
        dwg_bounded_count(points, DWG_MAX_GEO_MESH, dwg_main_bits_left(set), 4 * DWG_MIN_BITS_RD);
    g.mesh_points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        GeoMeshPoint point;
        for (double& value : point)
            value = dwg_read_raw_double(set.main);
        g.mesh_points.push_back(point);
    }
    // The face count stands behind the points, so it can be read, and its room measured, after the
    // point loop has consumed them.
    const auto faces = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // A BL takes at least two bits.
    const std::uint32_t m = dwg_bounded_count(faces, DWG_MAX_GEO_MESH, dwg_main_bits_left(set), 3 * 2);
    g.mesh_faces.reserve(m);
    for (std::uint32_t i = 0; i < m; ++i) {
        GeoMeshFace face;
        for (std::int32_t& index : face)
            index = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
        g.mesh_faces.push_back(face);
    }
}

// Reads what version 1 stores behind the mesh. The flags, points, integers and reals are
// interleaved, so the statements follow the stored order and not the order of the arrays they
// fill.
void read_version1_tail(DwgStreamSet& set, GeoDataValues& g) {
    GeoDataVersion1Values& v = g.version1;
    v.flags[0] = dwg_read_bit(set.main) != 0;
    v.flags[1] = dwg_read_bit(set.main) != 0;
    v.points[0] = dwg_read_2rd(set.main);
    v.points[1] = dwg_read_2rd(set.main);
    v.values[0] = dwg_read_bit_long(set.main);
    v.values[1] = dwg_read_bit_long(set.main);
    v.flags[2] = dwg_read_bit(set.main) != 0;
    v.points[2] = dwg_read_2rd(set.main);
    v.points[3] = dwg_read_2rd(set.main);
    v.flags[3] = dwg_read_bit(set.main) != 0;
    v.reals[0] = dwg_read_bit_double(set.main);
    v.reals[1] = dwg_read_bit_double(set.main);
    // These last five values go to the shared members that the current layout fills before its
    // tags.
    dwg_read_fields(set, VERSION1_TAIL_ROWS, g);
}

}  // namespace

Result<GeoData> decode_geo_data(DwgStreamSet& set) {
    GeoData geo;
    // A reference into geo, so everything the helpers write lands in the returned object.
    GeoDataValues& g = *geo.values;
    g.version = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    geo.host_block = read_handle_reference(set);
    g.design_coordinates_type = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
    // Any version other than 1, including zero or an unknown number, takes the current layout.
    if (g.version == 1) {
        read_version1_head(set, g);
    } else {
        dwg_read_fields(set, CURRENT_ROWS, g);
    }
    dwg_read_fields(set, TAG_ROWS, g);
    read_mesh(set, g);
    // Must follow the mesh, whose stored counts determine where the tail begins.
    if (g.version == 1) read_version1_tail(set, g);
    return geo;
}

}  // namespace cad
