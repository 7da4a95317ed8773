// HATCH and MPOLYGON records: the gradient by version, solid and pattern fills, edge and polyline
// paths (spline edges with fit data by version), the pixel size and seed points, the
// boundary-object handles read by the arm, the kept enumerations, and counts bounded by the
// record's bits.

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/hatch.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// The fields before the paths: the gradient values from AC1018 on (none set unless asked), the
// plane, the pattern name and the flags, then the path count.
void hatch_rec_head(DwgStreamWriter& s, bool solid, std::int32_t path_count, const char* name = "ANSI31") {
    // The order is gradient flag, reserved value, angle, shift, single-colour flag, tint and
    // colour count, then the gradient name. The count is 0, so no colour entries stand between it
    // and the name. Before AC1018 nothing is written here, and the record starts at the elevation.
    if (s.version >= DwgVersion::AC1018) {
        s.main.bl(0).bl(0).bd(0.0).bd(0.0).bl(0).bd(0.0).bl(0);
        s.t("");
    }
    s.main.bd(0.0).bd3(0.0, 0.0, 1.0);
    s.t(name);
    // Solid fill comes first, then associative. The count goes through the signed writer, as the
    // path counts in these tests may be given as any int32.
    s.main.b(solid).b(false).bls(path_count);
}

// An edge path of one line edge from (0, 0) to (1, 0) and `handles` boundary objects.
void hatch_rec_line_path(DwgStreamWriter& s, std::uint32_t flags, std::int32_t handles = 0) {
    // The values are flags, edge count 1, edge type 1 for a line, its two points and the
    // boundary-object count. Just the count goes into the main stream; a test that reads the
    // handles has to write them to the handle stream itself. The flags must not contain 0x02,
    // which makes the decoder expect a polyline path instead of edges.
    s.main.bl(flags).bl(1).rc(1).rd2(0.0, 0.0).rd2(1.0, 0.0).bls(handles);
}

// Style and pattern type, then for a patterned fill angle 0.5, scale 2, double, and the lines.
void hatch_rec_pattern(DwgStreamWriter& s, bool solid, std::int16_t style = 0, std::int16_t type = 1) {
    s.main.bss(style).bss(type);
    // A solid fill stops after style and type; further values would be taken for the pixel size or
    // the seed count.
    if (solid) return;
    s.main.bd(0.5).bd(2.0).b(true).bss(1);
    // One line: angle, base point (1, 2), offset (3, 4), then the dash count and that many dashes.
    // The 2 has to match the dashes written, or the fields behind it shift.
    s.main.bd(0.25).bd(1.0).bd(2.0).bd(3.0).bd(4.0).bss(2).bd(10.16).bd(-3.81);
}

TEST(DwgHatchDecoder, FieldsByVersionAndFill) {
    struct Case {
        const char* name;
        DwgVersion version;
        // Chooses the record layout passed to decode_hatch; the writer has to produce the matching
        // one.
        bool mpolygon;
        std::function<void(DwgStreamWriter&)> write;
        std::function<void(const HatchFields&)> check;
    };
    const Case cases[] = {
        {"AC1015 reads no gradient", DwgVersion::AC1015, false,
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, false, 1);
             hatch_rec_line_path(s, 0);
             hatch_rec_pattern(s, false);
             // One seed point: the count, then its coordinates. No path has flag 0x04, so no pixel
             // size stands before the count.
             s.main.bl(1).rd2(3.0, 4.0);
         },
         [](const HatchFields& h) {
             // The AC1015 record holds no gradient fields, so these keep their empty defaults.
             EXPECT_FALSE(h.gradient);
             EXPECT_TRUE(h.gradient_name.empty());
             EXPECT_TRUE(h.gradient_colors.empty());
             EXPECT_EQ(h.pattern_name, "ANSI31");
             EXPECT_DOUBLE_EQ(h.pattern_angle, 0.5);
             EXPECT_DOUBLE_EQ(h.pattern_scale, 2.0);
             EXPECT_TRUE(h.pattern_double);
             ASSERT_EQ(h.pattern_lines.size(), 1u);
             EXPECT_DOUBLE_EQ(h.pattern_lines[0].angle, 0.25);
             EXPECT_EQ(h.pattern_lines[0].base_point, (Point2{1.0, 2.0}));
             EXPECT_EQ(h.pattern_lines[0].offset, (Point2{3.0, 4.0}));
             EXPECT_EQ(h.pattern_lines[0].dash_lengths, (std::vector<double>{10.16, -3.81}));
             EXPECT_EQ(h.seed_points, (std::vector<Point2>{{3.0, 4.0}}));
         }},
        {"AC1018 gradient before the plane", DwgVersion::AC1018, false,
         [](DwgStreamWriter& s) {
             // The closing 2 is the colour count, and the two value and colour pairs have to
             // follow before the name.
             s.main.bl(1).bl(7).bd(0.3).bd(0.5).bl(1).bd(0.2).bl(2);
             // A colour word with high byte C2 carries red, green and blue in its lower three
             // bytes, so C2FF0000 is pure red and C20000FF pure blue.
             s.main.bd(0.0).cmc_word(0xC2FF0000u).bd(1.0).cmc_word(0xC20000FFu);
             s.t("LINEAR");
             s.main.bd(1.5).bd3(0.0, 0.0, -1.0);
             s.t("SOLID");
             s.main.b(true).b(true).bl(0);
             // With no paths and a solid fill this adds just style and pattern type, and the seed
             // count 0 follows directly.
             hatch_rec_pattern(s, true);
             s.main.bl(0);
         },
         [](const HatchFields& h) {
             EXPECT_TRUE(h.gradient);
             // The reserved value is kept as read, not reset to 0.
             EXPECT_EQ(h.gradient_reserved, 7);
             EXPECT_DOUBLE_EQ(h.gradient_angle, 0.3);
             EXPECT_DOUBLE_EQ(h.gradient_shift, 0.5);
             EXPECT_TRUE(h.single_color_gradient);
             EXPECT_DOUBLE_EQ(h.gradient_tint, 0.2);
             ASSERT_EQ(h.gradient_colors.size(), 2u);
             EXPECT_DOUBLE_EQ(h.gradient_colors[1].value, 1.0);
             EXPECT_EQ(h.gradient_colors[0].color, EntityColor::rgb(0xFF, 0, 0));
             EXPECT_EQ(h.gradient_colors[1].color, EntityColor::rgb(0, 0, 0xFF));
             EXPECT_EQ(h.gradient_name, "LINEAR");
             EXPECT_DOUBLE_EQ(h.elevation, 1.5);
             EXPECT_EQ(h.extrusion, (Vector3{0.0, 0.0, -1.0}));
             EXPECT_TRUE(h.solid_fill);
             EXPECT_TRUE(h.associative);
         }},
        {"AC1021 texts from the string stream", DwgVersion::AC1021, false,
         [](DwgStreamWriter& s) {
             // High byte C3 marks an indexed colour whose number is in the low byte, so C3000001
             // is colour 1.
             s.main.bl(1).bl(0).bd(0.0).bd(0.0).bl(0).bd(0.0).bl(1).bd(0.0).cmc_word(0xC3000001u);
             // Texts go to the string stream in this version, so what counts is their order among
             // themselves: the gradient name has to be taken before the pattern name, or the two
             // would be swapped.
             s.t("CYLINDER");
             s.main.bd(0.0).bd3(0.0, 0.0, 1.0);
             s.t("ANSI31");
             s.main.b(false).b(false).bl(1);
             hatch_rec_line_path(s, 0);
             hatch_rec_pattern(s, false);
             s.main.bl(0);
         },
         [](const HatchFields& h) {
             EXPECT_EQ(h.gradient_name, "CYLINDER");
             ASSERT_EQ(h.gradient_colors.size(), 1u);
             EXPECT_EQ(h.gradient_colors[0].color, color_from_aci(1));
             EXPECT_EQ(h.pattern_name, "ANSI31");
             EXPECT_EQ(h.paths.size(), 1u);
             EXPECT_EQ(h.pattern_lines.size(), 1u);
         }},
        {"a solid fill reads no pattern fields", DwgVersion::AC1015, false,
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, true, 1, "SOLID");
             hatch_rec_line_path(s, 0);
             hatch_rec_pattern(s, true);
             s.main.bl(1).rd2(5.0, 6.0);
         },
         [](const HatchFields& h) {
             // Scale 1 and angle 0 are the defaults, since the record stores neither for a solid
             // fill.
             EXPECT_DOUBLE_EQ(h.pattern_scale, 1.0);
             EXPECT_DOUBLE_EQ(h.pattern_angle, 0.0);
             EXPECT_FALSE(h.pattern_double);
             EXPECT_TRUE(h.pattern_lines.empty());
             EXPECT_EQ(h.seed_points, (std::vector<Point2>{{5.0, 6.0}}));
         }},
        {"a path with flag 0x04 makes the pixel size stored", DwgVersion::AC1018, false,
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, true, 2, "SOLID");
             hatch_rec_line_path(s, 0);
             // Just the second of the two paths has the flag, so the decision needs all the paths
             // and not the first alone.
             hatch_rec_line_path(s, 0x04);
             hatch_rec_pattern(s, true);
             // The pixel size stands before the seed count; skipping it would make the decoder
             // take its bits for the count.
             s.main.bd(0.7).bl(0);
         },
         [](const HatchFields& h) { EXPECT_DOUBLE_EQ(h.pixel_size, 0.7); }},
        {"without flag 0x04 no pixel size", DwgVersion::AC1018, false,
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, true, 1, "SOLID");
             hatch_rec_line_path(s, 0x01);
             hatch_rec_pattern(s, true);
             s.main.bl(0);
         },
         [](const HatchFields& h) { EXPECT_DOUBLE_EQ(h.pixel_size, 0.0); }},
        {"MPOLYGON: version first, fill colour and x-direction, no pixel size or seeds", DwgVersion::AC1018,
         true,
         [](DwgStreamWriter& s) {
             // The MPOLYGON version precedes even the gradient fields.
             s.main.bss(1);
             hatch_rec_head(s, false, 1);
             // Flag 0x04 is set on purpose: in an MPOLYGON it does not bring a pixel size, and
             // reading one would eat into the fill colour.
             hatch_rec_line_path(s, 0x04);
             hatch_rec_pattern(s, false);
             s.main.cmc_word(0xC3000005u).rd2(0.0, 1.0).bl(9);
         },
         [](const HatchFields& h) {
             EXPECT_TRUE(h.mpolygon);
             EXPECT_EQ(h.mpolygon_version, 1);
             EXPECT_EQ(h.pattern_name, "ANSI31");
             EXPECT_EQ(h.pattern_lines.size(), 1u);
             EXPECT_EQ(h.fill_color, color_from_aci(5));
             EXPECT_EQ(h.x_direction, (Point2{0.0, 1.0}));
             EXPECT_EQ(h.mpolygon_count, 9);
             EXPECT_DOUBLE_EQ(h.pixel_size, 0.0);
             EXPECT_TRUE(h.seed_points.empty());
         }},
        {"a negative pattern line count reads no lines", DwgVersion::AC1015, false,
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, false, 0);
             // The pattern is complete up to its line count of -3. Converted to an unsigned size,
             // that would be a huge number of lines; it has to count as none, so that the seed
             // count is the next value read.
             s.main.bss(0).bss(1).bd(0.0).bd(1.0).b(false).bss(-3);
             s.main.bl(0);
         },
         [](const HatchFields& h) { EXPECT_TRUE(h.pattern_lines.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            c.write(s);
            // The marker follows the last field of the record. Reading it back after the decode
            // shows that the decoder used up exactly the bits written, which the field checks
            // alone would not show for values at the end.
            s.main.rl(MARKER);
        });
        const HatchFields h = decode_hatch(f.streams(), family_of(c.version), c.mpolygon).value();
        // An ASSERT inside a check leaves the lambda alone, so the marker is still compared after
        // it.
        c.check(h);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgHatchDecoder, BoundaryPaths) {
    // Knots, control points as x, y and weight, then empty fit data, degree 1, rational and not
    // periodic. The knot count is control points + degree + 1 = 2 + 1 + 1 = 4.
    const HatchSplineEdge spline_without_fit{
        {0.0, 0.0, 1.0, 1.0}, {{0.0, 0.0, 1.0}, {2.0, 1.0, 0.5}}, {}, {}, {}, 1, true, false};
    // A copy with just the fit data added, so the two expected edges differ in nothing else.
    HatchSplineEdge spline_with_fit = spline_without_fit;
    spline_with_fit.fit_points = {{0.0, 0.0}, {2.0, 1.0}};
    spline_with_fit.start_tangent = {1.0, 0.0};
    spline_with_fit.end_tangent = {0.0, 1.0};
    // A rational spline of degree 1: two knots each end, two weighted control points; from AC1024
    // the fit points follow.
    const auto write_spline = [](DwgStreamWriter& s, std::int32_t fit_count) {
        s.main.rc(4).bl(1).b(true).b(false).bl(4).bl(2).bd(0.0).bd(0.0).bd(1.0).bd(1.0);
        s.main.rd2(0.0, 0.0).bd(1.0).rd2(2.0, 1.0).bd(0.5);
        // Older versions store no fit count, so fit_count has no effect there: the AC1018 case
        // passes 2 and still expects the edge without fit data.
        if (s.version < DwgVersion::AC1024) return;
        s.main.bls(fit_count);
        // The tangents are stored along with the fit points; a count of 0 stands alone.
        if (fit_count <= 0) return;
        // Two fit points, then the start and end tangents. The points are fixed, so a positive
        // fit_count has to be 2.
        s.main.rd2(0.0, 0.0).rd2(2.0, 1.0).rd2(1.0, 0.0).rd2(0.0, 1.0);
    };
    struct Case {
        const char* name;
        DwgVersion version;
        std::function<void(DwgStreamWriter&)> write;
        HatchPath expected;
    };
    const Case cases[] = {
        {"line, arc and elliptic arc edges",
         DwgVersion::AC1015,
         [](DwgStreamWriter& s) {
             // The path flags, then the number of edges. Each edge below starts with its type
             // byte, which decides how many values follow.
             s.main.bl(0x01).bl(3);
             s.main.rc(1).rd2(0.0, 0.0).rd2(4.0, 0.0);
             // Centre, radius, start and end angle, then the direction flag.
             s.main.rc(2).rd2(4.0, 2.0).bd(2.0).bd(-1.5).bd(1.5).b(true);
             // Centre, major axis end, axis ratio, start and end angle, then the direction flag.
             s.main.rc(3).rd2(0.0, 2.0).rd2(0.0, 2.0).bd(0.5).bd(0.0).bd(3.0).b(false);
             s.main.bl(0);
         },
         {{HatchLineEdge{{0.0, 0.0}, {4.0, 0.0}}, HatchArcEdge{{4.0, 2.0}, 2.0, -1.5, 1.5, true},
           HatchEllipseEdge{{0.0, 2.0}, {0.0, 2.0}, 0.5, 0.0, 3.0, false}},
          {},
          0x01,
          0,
          false,
          false}},
        {"edge type 7 counts as an edge and adds none",
         DwgVersion::AC1015,
         [](DwgStreamWriter& s) {
             s.main.bl(0).bl(3);
             s.main.rc(1).rd2(0.0, 0.0).rd2(1.0, 0.0);
             // A type with no known layout has no values behind it here, yet it uses up one of the
             // three edges. If it were not counted, the decoder would go on to read the boundary
             // count as another edge.
             s.main.rc(7);
             s.main.rc(1).rd2(1.0, 0.0).rd2(1.0, 1.0);
             s.main.bl(0);
         },
         {{HatchLineEdge{{0.0, 0.0}, {1.0, 0.0}}, HatchLineEdge{{1.0, 0.0}, {1.0, 1.0}}},
          {},
          0,
          0,
          false,
          false}},
        {"a polyline path with bulges",
         DwgVersion::AC1015,
         [](DwgStreamWriter& s) {
             // Flag 0x02 within 0x03 selects the polyline layout: has bulges, closed, vertex
             // count. With bulges each vertex is a point and a bulge, so the second vertex is (2,
             // 0) with bulge 1, a half circle.
             s.main.bl(0x03).b(true).b(true).bl(3);
             s.main.rd2(0.0, 0.0).bd(0.0).rd2(2.0, 0.0).bd(1.0).rd2(2.0, 2.0).bd(0.0);
             s.main.bl(1);
             // The handle goes to the handle stream; the decoded path records just the count of 1,
             // and the handles are read when the hatch is built.
             s.handles.h(5, 0x8E);
         },
         {{}, {{0.0, 0.0, 0.0}, {2.0, 0.0, 1.0}, {2.0, 2.0, 0.0}}, 0x03, 1, true, true}},
        {"a polyline path without bulges reads none",
         DwgVersion::AC1015,
         [](DwgStreamWriter& s) {
             // The vertices lie back to back and their bulges come out as 0. Reading a bulge here
             // would take bits from the next point.
             s.main.bl(0x02).b(false).b(false).bl(2).rd2(0.0, 0.0).rd2(2.0, 0.0).bl(0);
         },
         {{}, {{0.0, 0.0, 0.0}, {2.0, 0.0, 0.0}}, 0x02, 0, false, false}},
        {"AC1018 spline edge: no fit-point count",
         DwgVersion::AC1018,
         [&](DwgStreamWriter& s) {
             s.main.bl(0).bl(1);
             write_spline(s, 2);
             s.main.bl(0);
         },
         {{spline_without_fit}, {}, 0, 0, false, false}},
        {"AC1024 spline edge with fit points and tangents",
         DwgVersion::AC1024,
         [&](DwgStreamWriter& s) {
             s.main.bl(0).bl(1);
             write_spline(s, 2);
             s.main.bl(0);
         },
         {{spline_with_fit}, {}, 0, 0, false, false}},
        {"AC1024 spline edge with fit count 0 reads no tangents",
         DwgVersion::AC1024,
         [&](DwgStreamWriter& s) {
             s.main.bl(0).bl(1);
             write_spline(s, 0);
             s.main.bl(0);
         },
         {{spline_without_fit}, {}, 0, 0, false, false}},
        {"a negative edge count reads no edges",
         DwgVersion::AC1015,
         [](DwgStreamWriter& s) { s.main.bl(0).bls(-2).bl(0); },
         {{}, {}, 0, 0, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            c.write(s);
            s.main.rl(MARKER);
        });
        // The record starts at the path's flags with no path count before it, as this entry point
        // decodes a single path.
        const HatchPath path = decode_hatch_paths(f.streams(), family_of(c.version)).value();
        // Whole paths are compared, so an edge, flag or count that should have stayed at its
        // default is caught too.
        EXPECT_EQ(path, c.expected);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The arm's share: kept enumerations, the polyline path as one polyline edge, and the paths'
// boundary handles from the handle stream with handles of 0 dropped.
TEST(DwgHatchDecoder, BuildsTheHatch) {
    struct Case {
        const char* name;
        std::int16_t style;
        std::int16_t type;
        std::uint8_t expected_style;
        std::uint8_t expected_type;
    };
    // Styles 1 and 2 and pattern types 0 and 2 pass through. The unknown 7 and 5, and -1 for both,
    // fall back to style 0 and type 1 instead of being narrowed to uint8_t, which would turn -1
    // into 255.
    const Case cases[] = {
        {"kept values", 1, 0, 1, 0},
        {"style 2, custom pattern", 2, 2, 2, 2},
        {"style 7 and pattern type 5", 7, 5, 0, 1},
        {"negative values", -1, -1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgVersion v = DwgVersion::AC1018;
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            hatch_rec_head(s, false, 2);
            hatch_rec_line_path(s, 0, 3);
            // A polyline path without bulges, closed, with the one vertex (7, 8) and one boundary
            // object.
            s.main.bl(0x02).b(false).b(true).bl(1).rd2(7.0, 8.0).bl(1);
            hatch_rec_pattern(s, false, c.style, c.type);
            s.main.bl(0);
            // The first three handles belong to the first path and the fourth to the second. The 0
            // uses up one of the first path's three places before it is dropped; if it were not
            // counted, 0x91 would move to the first path.
            s.handles.h(5, 0x8E).h(5, 0).h(4, 0x90).h(5, 0x91);
        });
        EntityCommon common;
        common.handle = 0x24F;
        common.layer = "HATCHES";
        // The decode has to come first: the hatch is then built from the same streams, and the
        // boundary counts in the fields say how many handles each path takes.
        HatchFields fields = decode_hatch(f.streams(), family_of(v), false).value();
        const Hatch h = dwg_build_hatch(f.streams(), std::move(fields), std::move(common));
        EXPECT_EQ(h.common.handle, 0x24Fu);
        EXPECT_EQ(h.common.layer, "HATCHES");
        EXPECT_EQ(h.hatch_style, c.expected_style);
        EXPECT_EQ(h.pattern_type, c.expected_type);
        EXPECT_FALSE(h.solid_fill);
        EXPECT_DOUBLE_EQ(h.pattern_scale, 2.0);
        ASSERT_EQ(h.boundary_paths.size(), 2u);
        EXPECT_EQ(h.boundary_paths[0].boundary_handles, (std::vector<Handle>{0x8E, 0x90}));
        EXPECT_EQ(h.boundary_paths[1].boundary_handles, (std::vector<Handle>{0x91}));
        ASSERT_EQ(h.boundary_paths[1].edges.size(), 1u);
        const auto* polyline = std::get_if<HatchPolylineEdge>(&h.boundary_paths[1].edges[0]);
        // get_if gives null when the edge is of another kind, so this guards the accesses below.
        ASSERT_NE(polyline, nullptr);
        EXPECT_TRUE(polyline->closed);
        EXPECT_EQ(polyline->vertices, (std::vector<HatchPolylineVertex>{{7.0, 8.0, 0.0}}));
        EXPECT_FALSE(h.mpolygon);
        // An ordinary hatch stores no such vector, so the default (1, 0) shows.
        EXPECT_EQ(h.details->mpolygon_vector, (Point2{1.0, 0.0}));
    }
}

TEST(DwgHatchDecoder, MpolygonValuesReachTheHatch) {
    const DwgVersion v = DwgVersion::AC1015;
    auto f = record_frame(v, [&](DwgStreamWriter& s) {
        s.main.bss(1);
        hatch_rec_head(s, true, 0, "SOLID");
        hatch_rec_pattern(s, true);
        // AC1015 writes the colour as a plain index where the AC1018 record used a colour word.
        // The x-direction and the trailing count follow.
        s.main.cmc_index(3).rd2(0.0, -1.0).bl(4);
    });
    HatchFields fields = decode_hatch(f.streams(), family_of(v), true).value();
    const Hatch h = dwg_build_hatch(f.streams(), std::move(fields), EntityCommon{});
    EXPECT_TRUE(h.mpolygon);
    EXPECT_EQ(h.details->mpolygon_color, color_from_aci(3));
    EXPECT_EQ(h.details->mpolygon_vector, (Point2{0.0, -1.0}));
    EXPECT_EQ(h.details->mpolygon_count, 4);
}

// Counts far beyond what a short record holds: nothing allocated or read past its bits.
TEST(DwgHatchDecoder, CountsStopAtTheRecordsBits) {
    // The checks are mostly upper bounds, because past the last written value the decoder may
    // still interpret leftover bits. The decode itself has to give a value and not fail.
    struct Case {
        const char* name;
        std::function<void(DwgStreamWriter&)> write;
        std::function<void(const HatchFields&)> check;
    };
    const Case cases[] = {
        {"100000 paths of 100000 edges",
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, true, 100000, "SOLID");
             // Four paths are written, each claiming 100000 edges and holding one. Edges are
             // summed over the paths, since a limit kept per path alone could still let the total
             // grow.
             for (int i = 0; i < 4; ++i)
                 s.main.bl(0).bl(100000).rc(1).rd2(0.0, 0.0).rd2(1.0, 1.0);
         },
         [](const HatchFields& h) {
             std::size_t edges = 0;
             for (const HatchPath& p : h.paths)
                 edges += p.edges.size();
             EXPECT_LE(h.paths.size(), 256u);
             EXPECT_LE(edges, 256u);
         }},
        {"32767 pattern lines of 32767 dashes in 100 bytes",
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, false, 0);
             s.main.bss(0).bss(1).bd(0.0).bd(1.0).b(false).bss(32767);
             // Each line claims 32767 dashes and stores two. The nested counts multiply to over a
             // billion, so both the lines and the sum of their dashes are bounded.
             for (int i = 0; i < 5; ++i)
                 s.main.bd(0.0).bd(0.0).bd(0.0).bd(0.0).bd(0.0).bss(32767).bd(1.0).bd(-1.0);
         },
         [](const HatchFields& h) {
             std::size_t dashes = 0;
             for (const HatchPatternLine& line : h.pattern_lines)
                 dashes += line.dash_lengths.size();
             EXPECT_LE(h.pattern_lines.size(), 100u);
             EXPECT_LE(dashes, 500u);
         }},
        {"100000 seed points and a polyline path of 100000 vertices",
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, true, 1, "SOLID");
             // The path claims 100000 vertices and holds one with its bulge, so whatever follows
             // may be misread as one more vertex at most.
             s.main.bl(0x02).b(true).b(false).bl(100000).rd2(1.0, 2.0).bd(0.0);
             s.main.bl(100000);
             hatch_rec_pattern(s, true);
             s.main.bl(100000).rd2(1.0, 2.0);
         },
         [](const HatchFields& h) {
             ASSERT_EQ(h.paths.size(), 1u);
             EXPECT_LE(h.paths[0].vertices.size(), 2u);
             EXPECT_LE(h.paths[0].boundary_object_count, 40u);
             EXPECT_LE(h.seed_points.size(), 2u);
         }},
        {"a spline edge of 100000 knots and control points",
         [](DwgStreamWriter& s) {
             hatch_rec_head(s, true, 1, "SOLID");
             // Degree 3, with the claimed knots and control points backed by a single value. The
             // edge is still kept, with the lists cut short.
             s.main.bl(0).bl(1).rc(4).bl(3).b(false).b(false).bl(100000).bl(100000).bd(1.0);
         },
         [](const HatchFields& h) {
             ASSERT_EQ(h.paths.size(), 1u);
             ASSERT_EQ(h.paths[0].edges.size(), 1u);
             // std::get throws if the edge is of another kind, so this also checks that the
             // cut-off edge came out as a spline.
             const auto& spline = std::get<HatchSplineEdge>(h.paths[0].edges[0]);
             EXPECT_LE(spline.knots.size(), 100u);
             EXPECT_LE(spline.control_points.size(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both layouts are covered: AC1015 has no gradient, while AC1024 has gradient fields,
        // separate texts and a fit count on spline edges. The head writer adapts to the version by
        // itself.
        for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1024}) {
            // No marker is added, because oversized counts may carry the decoder to the end of the
            // record, and there is no fixed place where it has to stop.
            auto f = record_frame(v, c.write);
            const HatchFields h = decode_hatch(f.streams(), family_of(v), false).value();
            c.check(h);
        }
    }
}

}  // namespace
}  // namespace cad
