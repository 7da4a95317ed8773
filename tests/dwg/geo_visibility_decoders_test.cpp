// The geographic data decoder (its version-1 layout against the current one, the mesh caps) and
// the block visibility parameter decoder (value types, lists and states).

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/objects/block_visibility_parameter.h"
#include "core/dwg/object_reader/objects/geo_data.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::MARKER;
using test::record_frame;

// Writes both lists with their counts. Point i holds i, i + 0.25, i + 0.5 and i + 0.75, which
// doubles represent exactly, so point 1 can be compared with {1, 1.25, 1.5, 1.75} without a
// tolerance.
void write_mesh(DwgStreamWriter& s, std::int32_t points, std::int32_t faces) {
    s.main.bls(points);
    for (std::int32_t i = 0; i < points; ++i)
        s.main.rd(i).rd(i + 0.25).rd(i + 0.5).rd(i + 0.75);
    s.main.bls(faces);
    for (std::int32_t i = 0; i < faces; ++i)
        s.main.bl(0).bl(1).bl(2);
}

// The same logical values are written in two field orders, and most of the checks are shared. A
// field taken from the wrong place therefore fails in one layout even if it passes in the other.
TEST(DwgGeoDataDecoder, Version1AndCurrentLayouts) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::int32_t record_version;
        double north_angle;  // version 1
    };
    // The record's own version number selects the layout, not the drawing version. Only 1 means
    // the old one; 0 and 3 are read like 2.
    const Case cases[] = {
        {"version 1, north angle 0", DwgVersion::AC1021, 1, 0.0},
        {"version 1, north angle pi/2", DwgVersion::AC1018, 1, std::numbers::pi / 2},
        {"version 2", DwgVersion::AC1024, 2, 0.0},
        {"version 3 reads the current layout", DwgVersion::AC1032, 3, 0.0},
        {"version 0 reads the current layout", DwgVersion::AC1027, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool v1 = c.record_version == 1;
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bls(c.record_version);
            s.h(5, 0x1F);
            s.main.bs(2);
            if (v1) {
                // The old order puts the reference point (1, 2, 3) ahead of the design point (4,
                // 5, 6). The points (7, 8, 9) and (2, 2, 2) have no counterpart in the current
                // layout and are kept among the version-1 values.
                s.main.bd3(1, 2, 3)
                    .bl(7)
                    .bd3(4, 5, 6)
                    .bd3(7, 8, 9)
                    .bd3(0, 0, 1)
                    .bd(c.north_angle)
                    .bd3(2, 2, 2);
                s.t("csdef");
                s.t("rss");
                s.main.bd(0.3048);
                s.t("WGS84");
                s.t("GEOGCS[]");
            } else {
                // Here the design point comes first. Each unit scale is followed by its own unit,
                // so 0.5 goes with 7 and 0.25 with 8, and north is stored as a direction in two
                // raw doubles instead of an angle.
                s.main.bd3(4, 5, 6).bd3(1, 2, 3).bd(0.5).bl(7).bd(0.25).bl(8).bd3(0, 0, 1).rd(0.6).rd(0.8);
                // The scale estimation and sea level values stand before the texts in this layout.
                // In version 1 the same group is the last thing in the record.
                s.main.bl(2).bd(1.5).b(true).bd(10.0).bd(6378137.0);
                s.t("csdef");
                s.t("rss");
            }
            s.t("from");
            s.t("to");
            s.t("coverage");
            write_mesh(s, 2, 1);
            if (v1) {
                // The version-1 tail scatters its four flags: two at the start, one after the
                // longs 5 and 6, and one after the second run of raw doubles. Collected in order
                // they are true, false, true, true.
                s.main.b(true).b(false).rd(1).rd(2).rd(3).rd(4).bl(5).bl(6).b(true);
                // These are the third and fourth points, following the two in the statement above,
                // which is why points[3] is (9, 10).
                s.main.rd(7).rd(8).rd(9).rd(10).b(true).bd(11).bd(12);
                s.main.bl(2).bd(1.5).b(true).bd(10.0).bd(6378137.0);
            }
            s.main.rl(MARKER);
        });
        const GeoData geo = decode_geo_data(f.streams()).value();
        // g refers to data reached through geo, so geo has to stay a named object for as long as g
        // is used.
        const GeoDataValues& g = *geo.values;
        EXPECT_EQ(g.version, c.record_version);
        EXPECT_EQ(geo.host_block, 0x1Fu);
        EXPECT_EQ(g.design_coordinates_type, 2);
        EXPECT_EQ(g.design_point, (Point3{4, 5, 6}));
        EXPECT_EQ(g.reference_point, (Point3{1, 2, 3}));
        EXPECT_EQ(g.up_direction, (Point3{0, 0, 1}));
        EXPECT_EQ(g.coordinate_system_definition, "csdef");
        EXPECT_EQ(g.geo_rss_tag, "rss");
        EXPECT_EQ(g.observation_from_tag, "from");
        EXPECT_EQ(g.observation_coverage_tag, "coverage");
        ASSERT_EQ(g.mesh_points.size(), 2u);
        EXPECT_EQ(g.mesh_points[1], (GeoMeshPoint{1, 1.25, 1.5, 1.75}));
        ASSERT_EQ(g.mesh_faces.size(), 1u);
        EXPECT_EQ(g.mesh_faces[0], (GeoMeshFace{0, 1, 2}));
        EXPECT_EQ(g.scale_estimation_method, 2);
        EXPECT_EQ(g.user_scale_factor, 1.5);
        EXPECT_TRUE(g.sea_level_correction);
        EXPECT_EQ(g.projection_radius, 6378137.0);
        if (v1) {
            // One BL for both units, one BD for both scales.
            EXPECT_EQ(g.horizontal_units, 7);
            EXPECT_EQ(g.vertical_units, 7);
            EXPECT_EQ(g.horizontal_unit_scale, 0.3048);
            EXPECT_EQ(g.vertical_unit_scale, 0.3048);
            const double a = c.north_angle;
            // The angle is turned into the direction (sin a, cos a), measured from the y axis: 0
            // gives (0, 1) and pi/2 gives (1, 0). The cosine of the double nearest pi/2 is about
            // 6e-17 and not zero, hence the small tolerance.
            EXPECT_NEAR(g.north_direction.x, a == 0.0 ? 0.0 : 1.0, 1e-15);
            EXPECT_NEAR(g.north_direction.y, a == 0.0 ? 1.0 : 0.0, 1e-15);
            EXPECT_EQ(g.version1.first_point, (Point3{7, 8, 9}));
            EXPECT_EQ(g.version1.second_point, (Point3{2, 2, 2}));
            EXPECT_EQ(g.version1.datum_name, "WGS84");
            EXPECT_EQ(g.coordinate_system_text_v1, "GEOGCS[]");
            EXPECT_EQ(g.version1.flags, (std::array<bool, 4>{true, false, true, true}));
            EXPECT_EQ(g.version1.points[3], (Point2{9, 10}));
            EXPECT_EQ(g.version1.values, (std::array<std::uint32_t, 2>{5, 6}));
            EXPECT_EQ(g.version1.reals, (std::array<double, 2>{11, 12}));
        } else {
            EXPECT_EQ(g.horizontal_unit_scale, 0.5);
            EXPECT_EQ(g.horizontal_units, 7);
            EXPECT_EQ(g.vertical_unit_scale, 0.25);
            EXPECT_EQ(g.vertical_units, 8);
            EXPECT_EQ(g.north_direction, (Point2{0.6, 0.8}));
            // The version-1 values must stay at their defaults when the record has none, so that
            // they cannot be mistaken for data.
            EXPECT_EQ(g.version1, GeoDataVersion1Values{});
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// Neither a negative point count nor one far beyond the record's end may produce points or make
// the decoding fail.
TEST(DwgGeoDataDecoder, MeshCounts) {
    struct Case {
        const char* name;
        std::int32_t points;
        std::size_t expected;
    };
    const Case cases[] = {
        {"a negative count reads none", -1, 0},
        {"60000 claimed in a short record", 60000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1024, [&](DwgStreamWriter& s) {
            s.main.bl(2);
            s.h(5, 0);
            // All fixed fields of the current layout must be present, even as zeros, or the mesh
            // count would be read from the wrong place. The five empty texts below are the two
            // definition texts and the three tags.
            s.main.bs(0).bd3(0, 0, 0).bd3(0, 0, 0).bd(1).bl(0).bd(1).bl(0).bd3(0, 0, 1).rd(0).rd(1);
            s.main.bl(0).bd(1).b(false).bd(0).bd(0);
            for (int i = 0; i < 5; ++i)
                s.t("");
            // Nothing but the face count follows. At four raw doubles of 8 bytes, 60000 points
            // would need 1,920,000 bytes, so the claim cannot be met and the expected list is
            // empty, not partly filled.
            s.main.bls(c.points).bl(0);
        });
        const GeoData geo = decode_geo_data(f.streams()).value();
        EXPECT_EQ(geo.values->mesh_points.size(), c.expected);
    }
}

// ---- Block visibility parameters ----

void write_parameter_parts(DwgStreamWriter& s, std::int16_t value_type) {
    // Writes everything up to the entity count, which the caller must add along with the state
    // count. The value type is signed, and the cast passes its bits unchanged to the unsigned
    // writer.
    s.main.bl(1).bl(2).bl(3).bs(static_cast<std::uint16_t>(value_type));
    // The type decides both the form of the value and whether there is one at all. Types 10 and 11
    // share the point form; an unlisted type such as 2 writes nothing, and the next field follows
    // at once.
    switch (value_type) {
        case 1:
            s.t("value");
            break;
        case 10:
        case 11:
            s.main.rd(1.5).rd(2.5);
            break;
        case 40:
            s.main.bd(4.5);
            break;
        case 70:
            s.main.bs(7);
            break;
        case 90:
            s.main.bl(9);
            break;
        case 91:
            s.h(5, 0x91);
            break;
        default:
            break;
    }
    s.main.bl(4);
    s.t("Visibility1");
    s.main.bl(5).bl(6).bl(7).b(true).b(false).bd3(1, 2, 3);
    // The first connection list has one entry, made of the number 1 and the text "updated". The 0
    // after it is the count of the second list, which stays empty.
    s.main.bl(1).bl(1);
    s.t("updated");
    s.main.bl(0);
    s.main.bl(8).b(true);
    s.t("Visibility State");
    s.t("");
    s.main.b(false);
}

// Runs the same record through every value form. Since the value sits near the start, reading a
// wrong width or kind also upsets the names, points and marker checked after it.
TEST(DwgBlockVisibilityParameterDecoder, ValueTypes) {
    using Value = decltype(DecodedBlockVisibilityParameter::value);
    // Comparing whole values checks the held type as well as the content: 70 must give a 16-bit 7
    // and 90 a 32-bit 9. Type 2 must leave the value in its default state.
    const std::pair<std::int16_t, Value> cases[] = {
        {1, Value(std::string("value"))}, {10, Value(Point2{1.5, 2.5})},
        {11, Value(Point2{1.5, 2.5})},    {40, Value(4.5)},
        {70, Value(std::int16_t{7})},     {90, Value(std::int32_t{9})},
        {91, Value(Handle{0x91})},        {2, Value()},
    };
    for (const auto& [type, expected] : cases) {
        SCOPED_TRACE(type);
        const std::int16_t value_type = type;
        auto f = record_frame(DwgVersion::AC1024, [&](DwgStreamWriter& s) {
            write_parameter_parts(s, value_type);
            // No entities and no states, so the marker comes directly after the two counts.
            s.main.bl(0).bl(0);
            s.main.rl(MARKER);
        });
        const DecodedBlockVisibilityParameter r = decode_block_visibility_parameter(f.streams()).value();
        EXPECT_EQ(r.value_type, type);
        EXPECT_EQ(r.value, expected);
        EXPECT_EQ(r.expression_values, (std::array<std::uint32_t, 3>{1, 2, 3}));
        EXPECT_EQ(r.element_name, "Visibility1");
        EXPECT_EQ(r.element_values, (std::array<std::uint32_t, 3>{5, 6, 7}));
        EXPECT_EQ(r.definition_point, (Point3{1, 2, 3}));
        ASSERT_EQ(r.connections[0].size(), 1u);
        EXPECT_EQ(r.connections[0][0], (std::pair<std::uint32_t, std::string>{1, "updated"}));
        EXPECT_TRUE(r.connections[1].empty());
        EXPECT_EQ(r.point_value, 8u);
        EXPECT_EQ(r.name, "Visibility State");
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// Entity handles and state handles are read one after another, so a wrong count in one list would
// shift every handle behind it. The distinct handle values make such a shift visible.
TEST(DwgBlockVisibilityParameterDecoder, EntitiesAndStates) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::int32_t entity_count;
        std::vector<Handle> entities;
        std::int32_t state_count;
    };
    const Case cases[] = {
        {"AC1018, two entities and two states", DwgVersion::AC1018, 2, {0x50, 0x51}, 2},
        {"AC1032, no states", DwgVersion::AC1032, 1, {0x50}, 0},
        {"an entity count of -1 is empty and the state count follows", DwgVersion::AC1024, -1, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            write_parameter_parts(s, 2);
            // For -1 the count is written but no handles are. The decoder must take it as an empty
            // list and go on to the state count, not stop there.
            s.main.bls(c.entity_count);
            for (Handle h : c.entities)
                s.h(4, h);
            s.main.bls(c.state_count);
            for (std::int32_t i = 0; i < c.state_count; ++i) {
                s.t("State" + std::to_string(i));
                s.main.bl(3);
                // 0x52 is not among the block's entities in any case. The state must still keep
                // it, since its list is returned as stored.
                s.h(4, 0x50).h(4, 0x51).h(4, 0x52);
                // The first state has no parameters and a later one has a single parameter, so
                // both an empty and a filled list are followed by more data in the two-state case.
                s.main.bl(i == 0 ? 0 : 1);
                if (i != 0) s.h(4, 0x60);
            }
            s.main.rl(MARKER);
        });
        DecodedBlockVisibilityParameter r = decode_block_visibility_parameter(f.streams()).value();
        EXPECT_EQ(r.entities, c.entities);
        ASSERT_EQ(r.states.size(), static_cast<std::size_t>(c.state_count));
        for (std::size_t i = 0; i < r.states.size(); ++i) {
            EXPECT_EQ(r.states[i].name, "State" + std::to_string(i));
            EXPECT_EQ(r.states[i].entities, (std::vector<Handle>{0x50, 0x51, 0x52}));
            EXPECT_EQ(r.states[i].parameters, i == 0 ? std::vector<Handle>{} : std::vector<Handle>{0x60});
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        // r is moved from here, so its own checks come first and the converted object is compared
        // with the case data instead.
        const BlockVisibilityParameter o = block_visibility_parameter_of(std::move(r));
        EXPECT_EQ(o.visibility_name, "Visibility State");
        EXPECT_EQ(o.entities, c.entities);
        EXPECT_EQ(o.states.size(), static_cast<std::size_t>(c.state_count));
    }
}

// Entity, state and nested counts all claim 100000 while no handles are written for them. Decoding
// must still succeed, with lists far smaller than claimed.
TEST(DwgBlockVisibilityParameterDecoder, HostileCountsStayBounded) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        write_parameter_parts(s, 2);
        s.main.bl(100000);
        s.main.bl(100000);
        // After the entity and state counts, these longs fall where the first states would be
        // read, so nested list counts may be just as oversized.
        for (int i = 0; i < 4; ++i)
            s.main.bl(100000).bl(100000);
    });
    const DecodedBlockVisibilityParameter r = decode_block_visibility_parameter(f.streams()).value();
    // Adds up the handles of all lists, because many states with a moderate list each could grow
    // large even if no single list did.
    std::size_t handles = r.entities.size();
    for (const BlockVisibilityState& state : r.states)
        handles += state.entities.size() + state.parameters.size();
    EXPECT_LT(r.states.size(), 1000u);
    EXPECT_LT(handles, 1000u);
}

}  // namespace
}  // namespace cad
