// VIEWPORT per version with its handle tail, LIGHT with and without its photometric group, CAMERA,
// SECTIONOBJECT, COORDINATION_MODEL, MESH's face loop and crease folding, the point clouds' "a count
// above 0 means only the list", and the hostile counts of these records.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/mesh_point_cloud.h"
#include "core/dwg/object_reader/entities/viewport_light.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// A handle written behind a record's handles, read back to show where the reading stopped.
constexpr Handle VPL_HANDLE_MARKER = 0x7A5;

// Every VIEWPORT value before the handles; the versions' own fields where they store them.
void vpl_write_viewport(DwgStreamWriter& s, std::uint32_t frozen_count, std::uint8_t render_mode) {
    // The order below has to follow the decoder's exactly. The bit stream carries no field names
    // or separators, so one value too many or too few shifts everything after it.
    const DwgVersion v = s.version;
    s.main.bd3(133.35, 101.6, 0.0).bd(428.29).bd(228.42);
    if (v <= DwgVersion::AC1014) {
        // The marker directly follows the last value of the record. A test that reads it back
        // intact knows the decoder consumed neither more nor less than was written.
        s.main.rl(MARKER);
        return;
    }
    s.main.bd3(1.0, 2.0, 3.0).bd3(0.0, 0.0, 1.0);
    // Neighbouring fields get different values, so two fields read in swapped order would fail the
    // comparison.
    s.main.bd(0.25).bd(228.0).bd(50.0).bd(-1.0).bd(1.0).bd(0.5);
    s.main.rd2(2.0, 3.0).rd2(0.5, 0.75).rd2(10.0, 20.0).rd2(5.0, 6.0);
    s.main.bs(100);
    // This field sits between the zoom percentage and the frozen layer count. Read in the wrong
    // version, it would turn the count that follows into nonsense.
    if (v >= DwgVersion::AC1021) s.main.bs(7);
    s.main.bl(frozen_count).bl(32800);
    // Texts go through s.t and not s.main, because from AC1021 on a record keeps its texts in a
    // stream of their own.
    s.t("plot.ctb");
    s.main.rc(render_mode);
    s.main.b(true).b(true);
    s.main.bd3(4.0, 5.0, 6.0).bd3(0.0, 1.0, 0.0).bd3(-1.0, 0.0, 0.0).bd(12.5).bs(3);
    if (v >= DwgVersion::AC1018) s.main.bs(2);
    // The low byte of the colour word is the colour index, so 0xC3000005 is expected back as index
    // 5.
    if (v >= DwgVersion::AC1021) s.main.b(false).rc(2).bd(0.3).bd(0.4).cmc_word(0xC3000005u);
    s.main.rl(MARKER);
}

TEST(DwgViewportDecoder, EveryVersionBranchAndTheHandleTail) {
    struct Case {
        const char* name;
        DwgVersion version;
    };
    // Each version branch is entered at the version where it starts; the later versions show that
    // the fields stay in place afterwards.
    const Case cases[] = {
        {"AC1015: one extra handle after the clip boundary", DwgVersion::AC1015},
        {"AC1018: the shade plot mode", DwgVersion::AC1018},
        {"AC1021: grid major, lighting values and four more handles", DwgVersion::AC1021},
        {"AC1024", DwgVersion::AC1024},
        {"AC1032", DwgVersion::AC1032},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgVersion v = c.version;
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            vpl_write_viewport(s, 3, 4);
            // Three frozen layers to match the count of 3 above. The middle one is null, and the
            // built viewport must leave it out.
            s.h(5, 0x10).h(5, 0).h(5, 0x12);
            s.h(5, 0x20);
            // Only AC1015 has this handle, and no field receives it. If it were not skipped, 0x99
            // would end up as the named UCS and the handles behind it would move by one.
            if (v == DwgVersion::AC1015) s.h(5, 0x99);
            s.h(5, 0x21).h(5, 0);
            // Background, visual style, shade plot and sun, in this order. The null in third place
            // checks that an empty handle still takes up its position.
            if (v >= DwgVersion::AC1021) s.h(5, 0x23).h(5, 0x24).h(5, 0).h(5, 0x26);
            s.h(5, VPL_HANDLE_MARKER);
        });
        const DecodedViewport d = decode_viewport(f.streams(), family_of(v)).value();
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        // Has to run after decode_viewport, which supplies the number of frozen layers. Nothing in
        // the handle data itself tells where the layers end and the clip boundary begins.
        const DecodedViewportHandles h = dwg_read_viewport_handles(f.streams(), v, d.frozen_layer_count);
        // The handle data has its own marker, since the one in the main stream cannot show whether
        // too many or too few handles were read.
        EXPECT_EQ(read_handle_reference(f.streams()), VPL_HANDLE_MARKER);

        EntityCommon common;
        common.handle = 0x84;
        DecodedViewportHandles moved = h;
        const Viewport vp = dwg_build_viewport(d, std::move(moved), v, std::move(common));
        EXPECT_EQ(vp.common.handle, 0x84u);
        EXPECT_EQ(vp.center, (Point3{133.35, 101.6, 0.0}));
        EXPECT_DOUBLE_EQ(vp.width, 428.29);
        EXPECT_DOUBLE_EQ(vp.height, 228.42);
        EXPECT_EQ(vp.status, viewport_flag_bits(32800));
        EXPECT_EQ(vp.dwg_text, "plot.ctb");
        // Written as 0x10, 0, 0x12: the null is dropped and the order of the others is kept.
        EXPECT_EQ(vp.frozen_layers, (std::vector<Handle>{0x10, 0x12}));
        const ViewportView& view = *vp.view;
        EXPECT_EQ(view.view_target, (Point3{1.0, 2.0, 3.0}));
        EXPECT_EQ(view.view_direction, (Vector3{0.0, 0.0, 1.0}));
        EXPECT_DOUBLE_EQ(view.twist_angle, 0.25);
        EXPECT_DOUBLE_EQ(view.view_height, 228.0);
        EXPECT_DOUBLE_EQ(view.lens_length, 50.0);
        EXPECT_DOUBLE_EQ(view.front_clip, -1.0);
        EXPECT_DOUBLE_EQ(view.back_clip, 1.0);
        EXPECT_DOUBLE_EQ(view.snap_angle, 0.5);
        EXPECT_EQ(view.view_center, (Point2{2.0, 3.0}));
        EXPECT_EQ(view.snap_base, (Point2{0.5, 0.75}));
        EXPECT_EQ(view.snap_spacing, (Point2{10.0, 20.0}));
        EXPECT_EQ(view.grid_spacing, (Point2{5.0, 6.0}));
        EXPECT_EQ(view.circle_zoom_percent, 100);
        EXPECT_EQ(view.render_mode, 4);
        EXPECT_TRUE(view.ucs_at_origin);
        EXPECT_TRUE(view.ucs_per_viewport);
        EXPECT_EQ(view.ucs_origin, (Point3{4.0, 5.0, 6.0}));
        EXPECT_EQ(view.ucs_x_axis, (Vector3{0.0, 1.0, 0.0}));
        EXPECT_EQ(view.ucs_y_axis, (Vector3{-1.0, 0.0, 0.0}));
        EXPECT_DOUBLE_EQ(view.elevation, 12.5);
        EXPECT_EQ(view.ucs_ortho_view_type, 3);
        EXPECT_EQ(view.clip_boundary, std::optional<Handle>(0x20));
        EXPECT_EQ(view.named_ucs, std::optional<Handle>(0x21));
        // A null handle becomes an empty optional, not an optional holding 0.
        EXPECT_FALSE(view.base_ucs);
        // Gives the expected values for fields that versions before AC1021 do not store. They must
        // keep their defaults instead of picking up bits from a neighbouring field.
        const ViewportView defaults;
        EXPECT_EQ(view.shade_plot_mode, v >= DwgVersion::AC1018 ? 2 : 0);
        if (v >= DwgVersion::AC1021) {
            EXPECT_EQ(view.grid_major, 7);
            EXPECT_FALSE(view.default_lighting);
            EXPECT_EQ(view.default_lighting_type, 2);
            EXPECT_DOUBLE_EQ(view.value_141, 0.3);
            EXPECT_DOUBLE_EQ(view.value_142, 0.4);
            EXPECT_EQ(view.ambient_light_color, EntityColor::index(5));
            EXPECT_EQ(view.background, std::optional<Handle>(0x23));
            EXPECT_EQ(view.visual_style, std::optional<Handle>(0x24));
            EXPECT_FALSE(view.shade_plot);
            EXPECT_EQ(view.sun, std::optional<Handle>(0x26));
        } else {
            EXPECT_EQ(view.grid_major, defaults.grid_major);
            EXPECT_EQ(view.default_lighting, defaults.default_lighting);
            EXPECT_EQ(view.default_lighting_type, defaults.default_lighting_type);
            EXPECT_FALSE(view.background);
            EXPECT_FALSE(view.sun);
        }
    }
}

// Records of AC1014 and older end after the height; one handle follows, read and dropped.
TEST(DwgViewportDecoder, AC1014AndOlderHoldCentreWidthAndHeight) {
    for (const DwgVersion v : {DwgVersion::AC1012, DwgVersion::AC1014}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            // The count and render mode passed here have no effect, because the writer returns
            // after the height for these versions.
            vpl_write_viewport(s, 0, 0);
            s.h(5, 0x2D3).h(5, VPL_HANDLE_MARKER);
        });
        const DecodedViewport d = decode_viewport(f.streams(), family_of(v)).value();
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        DecodedViewportHandles h = dwg_read_viewport_handles(f.streams(), v, d.frozen_layer_count);
        EXPECT_EQ(read_handle_reference(f.streams()), VPL_HANDLE_MARKER);
        const Viewport vp = dwg_build_viewport(d, std::move(h), v, EntityCommon{});
        EXPECT_EQ(vp.center, (Point3{133.35, 101.6, 0.0}));
        EXPECT_DOUBLE_EQ(vp.width, 428.29);
        EXPECT_DOUBLE_EQ(vp.height, 228.42);
        // Starts from the default viewport and copies in just the three stored values checked
        // above. Comparing whole viewports then shows that no other field was touched.
        Viewport expected = default_viewport();
        expected.center = vp.center;
        expected.width = vp.width;
        expected.height = vp.height;
        EXPECT_EQ(vp, expected);
    }
}

TEST(DwgViewportDecoder, RenderModeAndFrozenLayerCounts) {
    struct Case {
        const char* name;
        std::uint8_t render_mode;
        std::uint32_t frozen_count;
        std::vector<Handle> written;  // the frozen layers in the handle stream
        std::uint8_t expected_render_mode;
        std::vector<Handle> expected_layers;
        bool clip_follows;  // the clip boundary handle 0x20 follows the frozen layers
    };
    // Counts are written unsigned but taken as signed: 0xFFFFFFFE is -2 and 0x80000000 is
    // -2147483648, and both read no layer. 0x7FFFFFFF stays positive, so there it is the end of
    // the handle data that stops the reading.
    const Case cases[] = {
        {"render mode 6 stays", 6, 1, {0x10}, 6, {0x10}, true},
        {"render mode 9 becomes 0", 9, 1, {0x10}, 0, {0x10}, true},
        {"a count of 0 reads no layer", 0, 0, {}, 0, {}, true},
        {"a negative count reads no layer", 0, 0xFFFFFFFEu, {}, 0, {}, true},
        // Far more layers than the handle data holds: the handles present, then the data ends.
        {"2^31 - 1 frozen layers stop with the handle data",
         0,
         0x7FFFFFFFu,
         {0x10, 0x11},
         0,
         {0x10, 0x11},
         false},
        {"2^31 frozen layers are a negative count", 0, 0x80000000u, {}, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These versions differ in what surrounds the count: AC1015 has the extra handle, AC1018
        // the shade plot mode, and AC1032 the added fields and handles.
        for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1032}) {
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                vpl_write_viewport(s, c.frozen_count, c.render_mode);
                for (const Handle layer : c.written)
                    s.h(5, layer);
                // Left out for the huge count, as the reader would still be collecting layers and
                // would take 0x20 as one of them.
                if (c.clip_follows) s.h(5, 0x20);
            });
            const DecodedViewport d = decode_viewport(f.streams(), family_of(v)).value();
            // The handles are read while the arguments are evaluated, after d has been decoded in
            // the statement before. That order matters because d holds the layer count.
            const Viewport vp = dwg_build_viewport(
                d, dwg_read_viewport_handles(f.streams(), v, d.frozen_layer_count), v, EntityCommon{});
            EXPECT_EQ(vp.view->render_mode, c.expected_render_mode);
            EXPECT_EQ(vp.frozen_layers, c.expected_layers);
            if (c.clip_follows) {
                // Where no layer is read, the clip boundary is the first handle in the stream.
                // Finding 0x20 here proves that a zero or negative count consumed nothing.
                EXPECT_EQ(vp.view->clip_boundary, std::optional<Handle>(0x20));
            }
        }
    }
}

// LIGHT up to the shadow map softness: "Spotlight1", type 3, on, colour 5, intensity 2.
void vpl_write_light(DwgStreamWriter& s) {
    // Stops just before the photometric bit, because whether that bit is there depends on the case
    // and not on the record so far.
    s.main.bl(1);
    s.t("Spotlight1");
    s.main.bl(3).b(true).cmc_word(0xC3000005u).b(true).bd(2.0);
    s.main.bd3(1861.5, 2318.25, 0.0).bd3(10.0, 20.0, 0.0);
    // Attenuation type, the switch for its limits, the two limits 1 and 9, then the hotspot and
    // falloff angles.
    s.main.bl(2).b(true).bd(1.0).bd(9.0).bd(0.7).bd(0.8);
    s.main.b(true).bl(1).bs(256).rc(3);
}

TEST(DwgLightDecoder, PhotometricGroupByFlagAndBit) {
    struct Case {
        const char* name;
        // Comes from the caller and is not stored in the record. It decides whether the decoder
        // looks for the photometric bit at all.
        bool dispatcher_flag;
        bool write_bit;  // the photometric bit is written
        bool bit;
        bool expect_group;
    };
    const Case cases[] = {
        {"no photometric lighting: no bit is read", false, false, false, false},
        {"photometric lighting and a clear bit: nothing after the bit", true, true, false, false},
        {"photometric lighting and a set bit: the web file and 23 values", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1032}) {
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                vpl_write_light(s);
                // Without the flag the marker follows the softness directly, so a decoder that
                // read the bit anyway would lose one bit of the marker.
                if (c.write_bit) s.main.b(c.bit);
                if (c.bit) {
                    s.main.b(true);
                    s.t("lamp.ies");
                    double real = 1.0;
                    std::uint16_t number = 1;
                    // Spells out the field order: S is a short and D a double, 8 shorts and 15
                    // doubles in all. Each kind counts up from 1 on its own, so a value names its
                    // place: the triple follows three doubles and must be 4, 5, 6, and the last
                    // double is 15.
                    for (const char code : std::string_view("SDDSDSDDDSDDDSSSDDDDDDS")) {
                        if (code == 'S') {
                            s.main.bs(number++);
                        } else {
                            s.main.bd(real);
                            real += 1.0;
                        }
                    }
                }
                s.main.rl(MARKER);
            });
            DecodedLight d = decode_light(f.streams(), c.dispatcher_flag).value();
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
            EXPECT_EQ(d.photometry.has_value(), c.expect_group);
            const Light light = dwg_build_light(std::move(d), EntityCommon{});
            EXPECT_EQ(light.name, "Spotlight1");
            EXPECT_EQ(light.version, 1);
            EXPECT_EQ(light.light_type, 3u);
            EXPECT_TRUE(light.is_on);
            EXPECT_EQ(light.color, EntityColor::index(5));
            EXPECT_TRUE(light.plot_glyph);
            EXPECT_DOUBLE_EQ(light.intensity, 2.0);
            EXPECT_EQ(light.position, (Point3{1861.5, 2318.25, 0.0}));
            EXPECT_EQ(light.target, (Point3{10.0, 20.0, 0.0}));
            EXPECT_EQ(light.attenuation_type, 2);
            EXPECT_TRUE(light.use_attenuation_limits);
            EXPECT_DOUBLE_EQ(light.attenuation_values[0], 1.0);
            EXPECT_DOUBLE_EQ(light.attenuation_values[1], 9.0);
            EXPECT_DOUBLE_EQ(light.hotspot_angle, 0.7);
            EXPECT_DOUBLE_EQ(light.falloff_angle, 0.8);
            EXPECT_TRUE(light.cast_shadows);
            EXPECT_EQ(light.shadow_type, 1);
            EXPECT_EQ(light.shadow_map_size, 256);
            EXPECT_EQ(light.shadow_softness, 3);
            // Follows the caller's flag and not the bit: with the flag set and the bit clear it is
            // true although there is no photometry.
            EXPECT_EQ(light.has_photometric_data, c.dispatcher_flag);
            // An ASSERT, because the block below dereferences the optional.
            ASSERT_EQ(light.photometry.has_value(), c.expect_group);
            if (c.expect_group) {
                const LightPhotometry& p = *light.photometry;
                EXPECT_TRUE(p.flag);
                EXPECT_EQ(p.text, "lamp.ies");
                EXPECT_DOUBLE_EQ(p.value_40, 1.0);
                EXPECT_EQ(p.triple, (Point3{4.0, 5.0, 6.0}));
                EXPECT_DOUBLE_EQ(p.value_49, 10.0);
                EXPECT_DOUBLE_EQ(p.value_54, 15.0);
                EXPECT_EQ(p.integers, (std::array<std::int16_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
            }
        }
    }
}

TEST(DwgSceneDecoders, CameraSectionObjectAndCoordinationModel) {
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1032}) {
        SCOPED_TRACE(static_cast<int>(v));
        {
            // The record has no values of its own in the main stream, just the view handle, so a
            // marker in the handle data is enough.
            auto f = record_frame(v, [](DwgStreamWriter& s) { s.h(5, 0x3C1).h(5, VPL_HANDLE_MARKER); });
            EXPECT_EQ(decode_camera(f.streams()).value().view_handle, 0x3C1u);
            EXPECT_EQ(read_handle_reference(f.streams()), VPL_HANDLE_MARKER);
        }
        struct SectionCase {
            const char* name;
            std::int32_t count;
            std::vector<Point3> vertices;
        };
        // The second case writes a count of -2 and no vertex. The decoder must go straight on to
        // the back-line count, which it finds as 1.
        const SectionCase sections[] = {
            {"two vertices", 2, {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}}},
            {"a count of -2 reads no vertex and the back-line count next", -2, {}},
        };
        for (const SectionCase& c : sections) {
            SCOPED_TRACE(c.name);
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                s.main.bl(1).bl(0x20);
                s.t("Section A");
                s.main.bd3(0.0, 1.0, 0.0).bd(10.0).bd(-5.0).bs(40).cmc_word(0xC3000003u);
                // Written with bls, as the count may be negative.
                s.main.bls(c.count);
                for (const Point3& p : c.vertices)
                    s.main.bd3(p.x, p.y, p.z);
                s.main.bl(1).bd3(7.0, 8.0, 9.0).rl(MARKER);
                s.h(5, 0x3D0);
            });
            const SectionObjectEntity section = decode_section_object(f.streams()).value();
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
            EXPECT_EQ(section.state, 1);
            EXPECT_EQ(section.flags, 0x20);
            EXPECT_EQ(section.name, "Section A");
            EXPECT_EQ(section.vertical_direction, (Vector3{0.0, 1.0, 0.0}));
            EXPECT_DOUBLE_EQ(section.top_height, 10.0);
            EXPECT_DOUBLE_EQ(section.bottom_height, -5.0);
            EXPECT_EQ(section.indicator_transparency, 40);
            EXPECT_EQ(section.color, EntityColor::index(3));
            // The stored count is kept as it was, so -2 stays -2 while the list is empty. The two
            // fields can therefore disagree, and code that walks the vertices has to use the size
            // of the list.
            EXPECT_EQ(section.vertex_count, c.count);
            EXPECT_EQ(section.vertices, c.vertices);
            EXPECT_EQ(section.back_line_vertices, (std::vector<Point3>{{7.0, 8.0, 9.0}}));
            EXPECT_EQ(section.settings, 0x3D0u);
        }
        {
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                s.main.bs(4);
                s.h(5, 0x3E0);
                // Each element holds its position in the stream. The checks on (0, 1) and (3, 3)
                // expect 1 and 15, which means row by row; column by column would put 4 at (0, 1).
                for (int i = 0; i < 16; ++i)
                    s.main.bd(static_cast<double>(i));
                s.main.bd(0.001).rl(MARKER);
            });
            const NavisworksModelEntity model = decode_coordination_model(f.streams()).value();
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
            EXPECT_EQ(model.flags, 4);
            EXPECT_EQ(model.definition, std::optional<Handle>(0x3E0));
            EXPECT_DOUBLE_EQ(model.transform(0, 1), 1.0);
            EXPECT_DOUBLE_EQ(model.transform(3, 3), 15.0);
            EXPECT_DOUBLE_EQ(model.unit_factor, 0.001);
        }
    }
}

// MESH up to the face data size: version 2, blend crease, level 3, `vertices` vertices.
void vpl_write_mesh_head(DwgStreamWriter& s, std::uint32_t vertices) {
    // Vertex i is placed at (i, 0, 0), so its position in the list can be read from its x value.
    s.main.bs(2).b(true).bl(3).bl(vertices);
    for (std::uint32_t i = 0; i < vertices; ++i)
        s.main.bd3(static_cast<double>(i), 0.0, 0.0);
}

TEST(DwgMeshDecoder, FaceLoopOnTheFaceDataSize) {
    struct Case {
        const char* name;
        // Counts stored numbers and not faces: a face takes one for its size and one for each
        // index.
        std::uint32_t face_data;  // T
        std::vector<std::vector<std::int32_t>> faces;
        std::int32_t edge_count;
        std::vector<std::pair<std::int32_t, std::int32_t>> edges;
        // Paired with the edges by position, though the two lists may differ in length. A crease
        // of 0.0 or a missing one leaves the edge without a value, and surplus creases are
        // dropped: {1.0, 2.0} for one edge keeps just 1.0.
        std::vector<double> creases;
        std::vector<MeshEdge> expected_edges;
    };
    // With T = 8 two triangles take 4 + 4 numbers and end exactly at the limit. With T = 3 the
    // single triangle takes j from 0 to 4, so its last index lies past T but is still read, and no
    // second face is started.
    const Case cases[] = {
        {"T = 8: two triangles, then the edge count",
         8,
         {{0, 1, 2}, {2, 1, 3}},
         3,
         {{0, 1}, {1, 2}, {2, 0}},
         {0.5, 0.0},
         {{0.5, 0, 1}, {std::nullopt, 1, 2}, {std::nullopt, 2, 0}}},
        {"T = 0: the first value is the edge count", 0, {}, 1, {{0, 1}}, {}, {{std::nullopt, 0, 1}}},
        {"a face index of -1 widens with its sign", 4, {{0, -1, 2}}, 0, {}, {2.0}, {}},
        {"face sizes past T: the loop stops once j reaches T",
         3,
         {{0, 1, 2}},
         1,
         {{0, 2}},
         {1.0, 2.0},
         {{1.0, 0, 2}}},
        {"a negative edge count reads no edge", 0, {}, -4, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1032}) {
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                vpl_write_mesh_head(s, 4);
                s.main.bl(c.face_data);
                for (const auto& face : c.faces) {
                    s.main.bl(static_cast<std::uint32_t>(face.size()));
                    for (const std::int32_t index : face)
                        s.main.bls(index);
                }
                s.main.bls(c.edge_count);
                for (const auto& [a, b] : c.edges)
                    s.main.bls(a).bls(b);
                s.main.bl(static_cast<std::uint32_t>(c.creases.size()));
                for (const double crease : c.creases)
                    s.main.bd(crease);
                // The trailing value comes after the creases, so reading 77 back also shows that
                // surplus creases were consumed from the stream and not left there.
                s.main.bl(77).rl(MARKER);
            });
            DecodedMesh d = decode_mesh(f.streams()).value();
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
            // Checked before the build, because d is moved from further down.
            EXPECT_EQ(d.faces, c.faces);
            EXPECT_EQ(d.edges, c.edges);
            const Mesh mesh = dwg_build_mesh(std::move(d), EntityCommon{});
            EXPECT_EQ(mesh.version, 2);
            EXPECT_TRUE(mesh.blend_crease);
            EXPECT_EQ(mesh.subdivision_level, 3u);
            EXPECT_EQ(mesh.vertices.size(), 4u);
            EXPECT_EQ(mesh.vertices[3], (Point3{3.0, 0.0, 0.0}));
            ASSERT_EQ(mesh.faces.size(), c.faces.size());
            for (std::size_t i = 0; i < c.faces.size(); ++i) {
                ASSERT_EQ(mesh.faces[i].size(), c.faces[i].size());
                // The cast gives -1 only if the index was widened with its sign. Widened as an
                // unsigned number it would come out as 4294967295.
                for (std::size_t k = 0; k < c.faces[i].size(); ++k)
                    EXPECT_EQ(static_cast<std::int64_t>(mesh.faces[i][k]), c.faces[i][k]);
            }
            EXPECT_EQ(mesh.edges, c.expected_edges);
            EXPECT_EQ(mesh.trailing_value, 77);
        }
    }
}

// POINTCLOUD up to the file count: version 1, origin (1, 2, 3), name "scan".
void vpl_write_cloud_head(DwgStreamWriter& s, std::int32_t file_count) {
    s.main.bs(1).bd3(1.0, 2.0, 3.0);
    s.t("scan");
    s.main.bls(file_count);
}

TEST(DwgPointCloudDecoder, FileCountAboveZeroMeansOnlyTheList) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::int32_t file_count;
        // The frame is the block from the extents to the axes; it is stored when there are no
        // files.
        bool frame_read;
        bool late_fields_read;  // from AC1027 on
    };
    // The file count alone decides between the two forms of the record, and the version matters
    // only in the form without files. A count of -3 must behave like 0 and read no name.
    const Case cases[] = {
        {"two file names and nothing else", DwgVersion::AC1032, 2, false, false},
        {"AC1024 with no files reads the frame and stops", DwgVersion::AC1024, 0, true, false},
        {"AC1027 with no files reads the frame, handles and boundaries", DwgVersion::AC1027, 0, true, true},
        {"a negative file count is no files", DwgVersion::AC1032, -3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            vpl_write_cloud_head(s, c.file_count);
            if (c.file_count > 0) {
                s.t("a.rcs");
                s.t("b.rcs");
            }
            if (c.frame_read) {
                // The 64-bit number is larger than 32 bits can hold, so a reader that cuts it
                // short is caught.
                s.main.bd3(-1.0, -2.0, -3.0).bd3(4.0, 5.0, 6.0).bll(123456789012ULL);
                s.t("frame");
                s.main.bd3(7.0, 8.0, 9.0).bd3(0.0, 1.0, 0.0).bd3(-1.0, 0.0, 0.0).bd3(0.0, 0.0, 1.0);
            }
            if (c.late_fields_read) {
                // Two handles with different codes, 5 for the definition and 4 for the reactor;
                // the decoder takes both by their order.
                s.h(5, 0x500).h(4, 0x501);
                s.main.b(true).bs(9).bd(0.1).bd(0.2).bd(0.3).bd(0.4).b(true).bl(3);
                // Type 3 with four points, type 1 with two points and two values, type 2 with two.
                s.main.b(true).bs(3).bl(4).rd2(0, 0).rd2(1, 0).rd2(1, 1).rd2(0, 1);
                s.main.b(false).bs(1).rd2(0, 0).rd2(2, 2).bd(-0.5).bd(0.5);
                s.main.b(false).bs(2).rd2(0, 0).rd2(3, 3);
            }
            s.main.rl(MARKER);
        });
        const PointCloudEntity cloud = decode_point_cloud(f.streams(), c.version).value();
        if (c.file_count > 0 || c.late_fields_read || c.frame_read) {
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        }
        const PointCloudDetails& details = *cloud.details;
        EXPECT_EQ(details.value_70, 1);
        EXPECT_EQ(cloud.origin, (Point3{1.0, 2.0, 3.0}));
        EXPECT_EQ(cloud.source, "scan");
        if (c.file_count > 0) {
            EXPECT_EQ(details.texts, (std::vector<std::string>{"a.rcs", "b.rcs"}));
            // Details holding nothing but the names and the leading number. Equality with them
            // shows that every other field kept its default when a list is present.
            PointCloudDetails only_names;
            only_names.texts = details.texts;
            only_names.value_70 = 1;
            EXPECT_EQ(details, only_names);
            EXPECT_EQ(cloud.extents_min, Point3{});
            EXPECT_EQ(cloud.definition, 0u);
            continue;
        }
        EXPECT_TRUE(details.texts.empty());
        EXPECT_EQ(cloud.extents_min, (Point3{-1.0, -2.0, -3.0}));
        EXPECT_EQ(cloud.extents_max, (Point3{4.0, 5.0, 6.0}));
        EXPECT_EQ(details.value_92, 123456789012LL);
        EXPECT_EQ(details.text_3, "frame");
        EXPECT_EQ(details.point_13, (Point3{7.0, 8.0, 9.0}));
        EXPECT_EQ(details.axes.x, (Vector3{0.0, 1.0, 0.0}));
        EXPECT_EQ(details.axes.y, (Vector3{-1.0, 0.0, 0.0}));
        // AC1024 ends after the frame. The definition, the boundaries and the flags behind it must
        // still be at their defaults.
        if (!c.late_fields_read) {
            EXPECT_EQ(cloud.definition, 0u);
            EXPECT_TRUE(details.boundaries.empty());
            EXPECT_FALSE(details.flag_2);
            continue;
        }
        EXPECT_EQ(cloud.definition, 0x500u);
        EXPECT_EQ(cloud.reactor, 0x501u);
        EXPECT_TRUE(details.flag_290);
        EXPECT_EQ(details.value_71, 9);
        EXPECT_EQ(details.values, (std::array<double, 4>{0.1, 0.2, 0.3, 0.4}));
        EXPECT_TRUE(details.flag_2);
        // Asserted first, since the checks below index three boundaries.
        ASSERT_EQ(details.boundaries.size(), 3u);
        EXPECT_TRUE(details.boundaries[0].flag);
        EXPECT_EQ(details.boundaries[0].points.size(), 4u);
        // Type 3 stores no limits, so lower stays 0; of the three boundaries written, the one of
        // type 1 has them.
        EXPECT_EQ(details.boundaries[0].lower, 0.0);
        EXPECT_EQ(details.boundaries[1].points, (std::vector<Point2>{{0, 0}, {2, 2}}));
        EXPECT_DOUBLE_EQ(details.boundaries[1].lower, -0.5);
        EXPECT_DOUBLE_EQ(details.boundaries[1].upper, 0.5);
        EXPECT_EQ(details.boundaries[2].points, (std::vector<Point2>{{0, 0}, {3, 3}}));
        EXPECT_EQ(details.boundaries[2].upper, 0.0);
    }
}

// POINTCLOUDEX up to the item count.
void vpl_write_cloud_ex_head(DwgStreamWriter& s, std::int32_t item_count) {
    s.main.bs(2);
    // Eighteen doubles form six triples, numbered from 0. The first point must therefore be (0, 1,
    // 2) and the last axis (15, 16, 17).
    for (int i = 0; i < 18; ++i)
        s.main.bd(static_cast<double>(i));
    s.main.b(true);
    s.h(5, 0x600).h(4, 0x601);
    s.t("cloud");
    // Two more flags, then the signed item count, which decides what follows: items, or the long
    // tail of single values.
    s.main.b(false).b(true).bls(item_count);
}

TEST(DwgPointCloudExDecoder, ItemCountAboveZeroMeansOnlyTheItems) {
    for (const DwgVersion v : {DwgVersion::AC1024, DwgVersion::AC1032}) {
        SCOPED_TRACE(static_cast<int>(v));
        {
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                vpl_write_cloud_ex_head(s, 1);
                s.main.bs(3).b(true).b(false);
                // Numbered from 10, apart from the 0 to 17 of the head, so a value read from the
                // wrong place can be told at once.
                for (int i = 0; i < 9; ++i)
                    s.main.bd(static_cast<double>(10 + i));
                s.main.bl(2).bd3(1, 1, 1).bd3(2, 2, 2).rl(MARKER);
            });
            const PointCloudExEntity cloud = decode_point_cloud_ex(f.streams()).value();
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
            EXPECT_EQ(cloud.name, "cloud");
            EXPECT_EQ(cloud.definition, 0x600u);
            EXPECT_EQ(cloud.reactor, 0x601u);
            const PointCloudExDetails& details = *cloud.details;
            EXPECT_EQ(details.value_70, 2);
            EXPECT_EQ(details.point_a, (Point3{0, 1, 2}));
            EXPECT_EQ(details.axes.z, (Vector3{15, 16, 17}));
            // The first three flags come from the head. The last three belong to the tail, which a
            // record with items does not have, so they stay false.
            EXPECT_EQ(details.flags, (std::array<bool, 6>{true, false, true, false, false, false}));
            EXPECT_EQ(details.texts, (std::array<std::string, 3>{}));
            EXPECT_EQ(details.value_90, 0);
            ASSERT_EQ(cloud.boundaries.size(), 1u);
            const PointCloudClipBoundary& item = cloud.boundaries[0];
            EXPECT_EQ(item.type, 3);
            EXPECT_TRUE(item.flag_1);
            EXPECT_FALSE(item.flag_2);
            EXPECT_EQ(item.point, (Point3{10, 11, 12}));
            EXPECT_EQ(item.first_direction, (Vector3{13, 14, 15}));
            EXPECT_EQ(item.second_direction, (Vector3{16, 17, 18}));
            EXPECT_EQ(item.vertices, (std::vector<Point3>{{1, 1, 1}, {2, 2, 2}}));
        }
        {
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                vpl_write_cloud_ex_head(s, 0);
                // No items, so the tail is present. Most values repeat the number in their field's
                // name, which makes a swapped read easy to see.
                s.main.bl(90).bl(91).bs(71);
                s.t("t1");
                s.t("t2");
                s.t("t3");
                s.main.bd(4.0).bd(4.1).bl(92).bl(93).bs(72).bs(73).b(true).b(false).b(true).rl(MARKER);
            });
            const PointCloudExEntity cloud = decode_point_cloud_ex(f.streams()).value();
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
            const PointCloudExDetails& details = *cloud.details;
            EXPECT_TRUE(cloud.boundaries.empty());
            EXPECT_EQ(details.value_90, 90);
            EXPECT_EQ(details.value_91, 91);
            EXPECT_EQ(details.value_71_first, 71);
            EXPECT_EQ(details.texts, (std::array<std::string, 3>{"t1", "t2", "t3"}));
            EXPECT_DOUBLE_EQ(details.value_40, 4.0);
            EXPECT_DOUBLE_EQ(details.value_41, 4.1);
            EXPECT_EQ(details.third_number, 92);
            EXPECT_EQ(details.fourth_number, 93);
            EXPECT_EQ(details.value_71_later, 72);
            EXPECT_EQ(details.value_72, 73);
            // Here the head's true, false, true is followed by the tail's own three flags, also
            // true, false, true.
            EXPECT_EQ(details.flags, (std::array<bool, 6>{true, false, true, true, false, true}));
        }
    }
}

// Counts at and beyond their caps in records of a few hundred bytes: every list stays within what
// the record holds.
TEST(DwgMeshPointCloudHostile, CountsAtTheirCapsStayBounded) {
    struct Case {
        const char* name;
        // Writes a record whose counts promise far more than it contains.
        std::function<void(DwgStreamWriter&)> write;
        // Decodes the record and returns how many elements were really stored, adding up nested
        // lists as well. Each version calls value() on the decoder's result, so excessive counts
        // have to be cut down and not turned into a failed decode.
        std::function<std::size_t(DwgStreamSet&)> items;
    };
    const Case cases[] = {
        {"MESH: 100000 vertices, face data and edges",
         [](DwgStreamWriter& s) { s.main.bs(2).b(true).bl(0).bl(100000).bd3(1, 2, 3).bl(0xFFFFFFF0u); },
         [](DwgStreamSet& set) {
             const Mesh mesh = dwg_build_mesh(decode_mesh(set).value(), EntityCommon{});
             return mesh.vertices.size() + mesh.faces.size() + mesh.edges.size();
         }},
        {"MESH: T = 100000 and every face of 100000 indices",
         [](DwgStreamWriter& s) {
             s.main.bs(2).b(true).bl(0).bl(0).bl(100000);
             // Each of the 40 faces claims 100000 indices. Limiting the number of faces is not
             // enough here; the index list within a face needs its own limit.
             for (int i = 0; i < 40; ++i)
                 s.main.bl(100000);
         },
         [](DwgStreamSet& set) {
             // Counts on the decoded form, because the built mesh folds the creases into its edges
             // and surplus ones would go unseen.
             const DecodedMesh mesh = decode_mesh(set).value();
             std::size_t n = mesh.faces.size() + mesh.edges.size() + mesh.creases.size();
             for (const auto& face : mesh.faces)
                 n += face.size();
             return n;
         }},
        {"MESH: 2^31 - 1 edges and creases",
         [](DwgStreamWriter& s) { s.main.bs(2).b(true).bl(0).bl(0).bl(0).bl(0x7FFFFFFF).bl(1).bl(2); },
         [](DwgStreamSet& set) {
             const DecodedMesh mesh = decode_mesh(set).value();
             return mesh.edges.size() + mesh.creases.size();
         }},
        {"POINTCLOUD: 100000 file names", [](DwgStreamWriter& s) { vpl_write_cloud_head(s, 100000); },
         [](DwgStreamSet& set) {
             return decode_point_cloud(set, DwgVersion::AC1032).value().details->texts.size();
         }},
        {"POINTCLOUD: 100000 boundaries of 100000 points",
         [](DwgStreamWriter& s) {
             vpl_write_cloud_head(s, 0);
             // With no files the frame has to be written in full, or the decoder would never get
             // as far as the boundary count at the end.
             s.main.bd3(0, 0, 0).bd3(0, 0, 0).bll(0);
             s.t("");
             s.main.bd3(0, 0, 0).bd3(1, 0, 0).bd3(0, 1, 0).bd3(0, 0, 1);
             s.main.b(false).bs(0).bd(0).bd(0).bd(0).bd(0).b(false).bl(100000);
             // Type 3 is the kind that stores its own point count, so both the outer list and each
             // inner one are put under pressure.
             for (int i = 0; i < 20; ++i)
                 s.main.b(false).bs(3).bl(100000);
         },
         [](DwgStreamSet& set) {
             // The decoder is told AC1032 in both frames, so the boundaries are read even where
             // the frame itself was written as AC1018.
             const PointCloudEntity cloud = decode_point_cloud(set, DwgVersion::AC1032).value();
             std::size_t n = cloud.details->boundaries.size();
             for (const auto& b : cloud.details->boundaries)
                 n += b.points.size();
             return n;
         }},
        {"POINTCLOUDEX: 100000 items of 100000 points",
         [](DwgStreamWriter& s) {
             vpl_write_cloud_ex_head(s, 100000);
             // Twenty complete items, each ending in a count of 100000 vertices that are not
             // there. The next item's bits are then taken for vertices, which is harmless to this
             // test as it checks sizes and not values.
             for (int i = 0; i < 20; ++i) {
                 s.main.bs(1).b(false).b(false);
                 for (int k = 0; k < 9; ++k)
                     s.main.bd(0.0);
                 s.main.bl(100000);
             }
         },
         [](DwgStreamSet& set) {
             const PointCloudExEntity cloud = decode_point_cloud_ex(set).value();
             std::size_t n = cloud.boundaries.size();
             for (const auto& b : cloud.boundaries)
                 n += b.vertices.size();
             return n;
         }},
        {"SECTIONOBJECT: 100000 vertices twice",
         [](DwgStreamWriter& s) {
             s.main.bl(0).bl(0);
             s.t("");
             // Both vertex lists claim 100000 entries and a single vertex lies between the two
             // counts, so the first list uses up the data meant for the second.
             s.main.bd3(0, 0, 1).bd(0).bd(0).bs(0).cmc_word(0xC3000001u).bl(100000).bd3(1, 1, 1).bl(100000);
         },
         [](DwgStreamSet& set) {
             const SectionObjectEntity section = decode_section_object(set).value();
             return section.vertices.size() + section.back_line_vertices.size();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1032}) {
            auto f = record_frame(v, c.write);
            // Taken before decoding, which moves the reader forward and would leave too small a
            // number to compare with.
            const std::uint64_t bits = dwg_bits_left(f.streams().main);
            // Far below the caps: never more items than the record has bits.
            EXPECT_LE(c.items(f.streams()), bits);
        }
    }
}

}  // namespace
}  // namespace cad
