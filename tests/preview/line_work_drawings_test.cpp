// Polylines with widths as a drawing shows them: the outline of each wide piece ends square at its
// vertices, wide pieces join mitred, tapered pieces taper, and a copy of a block draws its
// polylines' widths scaled with the copy (nested copies multiply). The real drawings' named
// entities show the same; the tests over them skip when the fixtures folder is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/preview/build.h"
#include "core/preview/preview.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/line_work.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using namespace testing_preview;

// The rings of the scene's fills, each without its separator.
std::vector<std::vector<Point2>> fill_rings(std::span<const SceneFill> fills,
                                            std::span<const SceneFillVertex> vertices) {
    std::vector<std::vector<Point2>> rings;
    for (const SceneFill& fill : fills) {
        std::vector<Point2> ring;
        for (std::uint32_t i = 0; i < fill.vertex_count; ++i) {
            const SceneFillVertex& v = vertices[fill.first_vertex + i];
            if (std::isnan(v.x)) {
                if (!ring.empty()) rings.push_back(ring);
                ring.clear();
            } else {
                ring.push_back({v.x, v.y});
            }
        }
        if (!ring.empty()) rings.push_back(ring);
    }
    return rings;
}

std::vector<std::vector<Point2>> fill_rings(const DisplayScene& scene) {
    return fill_rings(scene.fills, scene.fill_vertices);
}

bool ring_has(const std::vector<Point2>& ring, double x, double y) {
    return std::any_of(ring.begin(), ring.end(), [&](const Point2& p) {
        return std::fabs(p.x - x) < 1e-9 && std::fabs(p.y - y) < 1e-9;
    });
}

LwPolyline wide_lwpolyline(std::vector<LwVertex> vertices, double constant_width, bool closed = false) {
    LwPolyline polyline = default_lwpolyline();
    polyline.vertices = std::move(vertices);
    polyline.constant_width = constant_width;
    polyline.closed = closed;
    return polyline;
}

// Each case: the polyline, the transform it is drawn under, and the corners its outline must have
// (every corner listed is one of the outline's, ring by ring).
TEST(WidePolylines, OutlinesEndSquareJoinMitredAndTaper) {
    Polyline2D tapered_2d = default_polyline_2d();
    tapered_2d.start_width = 1.0;
    tapered_2d.end_width = 3.0;
    tapered_2d.vertices = {Polyline2DVertex{{0, 0, 0}, 1.0, 3.0, 0, 0, 0, 0},
                           Polyline2DVertex{{4, 0, 0}, 1.0, 3.0, 0, 0, 0, 0}};
    struct Case {
        const char* name;
        Entity polyline;
        SceneTransform transform;
        std::vector<std::vector<Point2>> rings;
    };
    const std::vector<Case> cases = {
        // Start 0 takes the constant width 1, the end its own 2: a band from half width 0.5 to 1,
        // doubled by the transform, ending exactly at both vertices.
        {"tapered piece, scaled",
         Entity{wide_lwpolyline({LwVertex{0, 0, 0, 0.0, 2.0, 0}, LwVertex{1, 0, 0, 0, 0, 0}}, 1.0)},
         SceneTransform{2.0, 0.0, 0.0, 2.0, 0.0, 0.0},
         {{{0, 1}, {2, 2}, {2, -2}, {0, -1}}}},
        {"2D polyline tapering 1 to 3", Entity{tapered_2d}, {}, {{{0, 0.5}, {4, 1.5}, {4, -1.5}, {0, -0.5}}}},
        // A right-angle turn of width 2: the outer edges meet at (11, -1), the inner at (9, 1).
        {"mitred corner",
         Entity{wide_lwpolyline(
             {LwVertex{0, 0, 0, 0, 0, 0}, LwVertex{10, 0, 0, 0, 0, 0}, LwVertex{10, 10, 0, 0, 0, 0}}, 2.0)},
         {},
         {{{0, 1}, {9, 1}, {11, -1}, {0, -1}}, {{9, 1}, {9, 10}, {11, 10}, {11, -1}}}},
        // A closed square of width 2 is mitred at all four corners, the first included.
        {"closed square",
         Entity{wide_lwpolyline({LwVertex{0, 0, 0, 0, 0, 0}, LwVertex{10, 0, 0, 0, 0, 0},
                                 LwVertex{10, 10, 0, 0, 0, 0}, LwVertex{0, 10, 0, 0, 0, 0}},
                                2.0, true)},
         {},
         {{{1, 1}, {9, 1}, {11, -1}, {-1, -1}},
          {{9, 1}, {9, 9}, {11, 11}, {11, -1}},
          {{9, 9}, {1, 9}, {-1, 11}, {11, 11}},
          {{1, 9}, {1, 1}, {-1, -1}, {-1, 11}}}},
        // Only the second piece is wide: the first stays a hairline and the second ends square at
        // the vertex they share.
        {"one wide piece",
         Entity{wide_lwpolyline(
             {LwVertex{0, 0, 0, 0, 0, 0}, LwVertex{10, 0, 0, 2, 2, 0}, LwVertex{10, 10, 0, 0, 0, 0}}, 0.0)},
         {},
         {{{9, 0}, {9, 10}, {11, 10}, {11, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = drawing();
        DisplayScene scene = scene_over(document);
        emit_line_work(scene, c.transform, c.polyline);
        // The centre line stays, as hairlines.
        ASSERT_FALSE(scene.segments.empty());
        for (const SceneSegment& s : scene.segments)
            EXPECT_EQ(s.width, 0.0);
        const std::vector<std::vector<Point2>> rings = fill_rings(scene);
        ASSERT_EQ(rings.size(), c.rings.size());
        for (std::size_t r = 0; r < rings.size(); ++r) {
            ASSERT_EQ(rings[r].size(), 4u) << "ring " << r;
            for (const Point2& corner : c.rings[r])
                EXPECT_TRUE(ring_has(rings[r], corner.x, corner.y))
                    << "ring " << r << " lacks (" << corner.x << ", " << corner.y << ")";
        }
        EXPECT_EQ(scene.fills.front().fill_rule, 1u);
    }
}

// A wide arc piece (the half of a donut) is a band of mitred pieces between the radii r ± w/2 (its
// inner edge along the chords), and
// the drawn extents hold its outer edge.
TEST(WidePolylines, WideArcIsABandBetweenItsRadii) {
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    emit_line_work(scene, {},
                   Entity{wide_lwpolyline({LwVertex{-2, 0, 1.0, 0, 0, 0}, LwVertex{2, 0, 0, 0, 0, 0}}, 1.0)});
    const std::vector<std::vector<Point2>> rings = fill_rings(scene);
    ASSERT_EQ(rings.size(), scene.segments.size());
    for (const std::vector<Point2>& ring : rings) {
        for (const Point2& p : ring) {
            const double r = std::hypot(p.x, p.y);
            EXPECT_GT(r, 1.5 * 0.995);
            EXPECT_LT(r, 2.5 * 1.01);
        }
    }
    EXPECT_LT(scene.drawn.min_y, -2.5 + 1e-9);
}

// The half width of the band of a block's wide polyline, drawn through references of the given
// scales (the outermost first): the largest distance of an outline corner from the line y = 0,
// along which the piece runs.
double copy_half_width(const Entity& polyline, const std::vector<std::pair<double, double>>& scales) {
    Document document = drawing();
    const Handle inner = new_block(document, "INNER");
    Entity copy = polyline;
    entity_common(copy).owner = inner;
    add(document, copy);
    std::string name = "INNER";
    for (std::size_t level = scales.size(); level-- > 0;) {
        Insert insert = reference(name, 0.0, 0.0);
        insert.scale_x = scales[level].first;
        insert.scale_y = scales[level].second;
        if (level == 0) {
            add(document, insert);
        } else {
            name = "LEVEL" + std::to_string(level);
            add_to(document, new_block(document, name), insert);
        }
    }
    const DisplayScene scene = draw_model_space(document);
    double half = 0.0;
    for (const std::vector<Point2>& ring : fill_rings(scene)) {
        for (const Point2& p : ring)
            half = std::max(half, std::fabs(p.y));
    }
    return half;
}

TEST(WidePolylines, CopiesScaleTheirWidths) {
    const Entity constant{wide_lwpolyline({LwVertex{0, 0, 0, 0, 0, 0}, LwVertex{1, 0, 0, 0, 0, 0}}, 0.5)};
    const Entity per_vertex{
        wide_lwpolyline({LwVertex{0, 0, 0, 0.25, 0.5, 0}, LwVertex{1, 0, 0, 0, 0, 0}}, 0.0)};
    Polyline2D defaults = default_polyline_2d();
    defaults.start_width = 0.5;
    defaults.end_width = 0.5;
    defaults.vertices = {Polyline2DVertex{{0, 0, 0}, 0.0, 0.0, 0, 0, 0, 0},
                         Polyline2DVertex{{1, 0, 0}, 0.0, 0.0, 0, 0, 0, 0}};
    struct Case {
        const char* name;
        Entity polyline;
        std::vector<std::pair<double, double>> scales;
        double half_width;
    };
    const std::vector<Case> cases = {
        {"constant width, x4", constant, {{4, 4}}, 1.0},
        {"per-vertex width, x4", per_vertex, {{4, 4}}, 1.0},
        {"2D polyline defaults, x4", Entity{defaults}, {{4, 4}}, 1.0},
        {"mirrored x4", constant, {{-4, 4}}, 1.0},
        // An uneven scale: the band of a piece along x takes the scale across it, that of y.
        {"uneven 4 by 2", constant, {{4, 2}}, 0.5},
        {"uneven 2 by 4", constant, {{2, 4}}, 1.0},
        {"nested x2 in x3", constant, {{3, 3}, {2, 2}}, 1.5},
        {"unscaled", constant, {{1, 1}}, 0.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(copy_half_width(c.polyline, c.scales), c.half_width, 1e-9) << c.name;
}

// tarch_gh109_1: every dimension tick is the block _ArchTick, a polyline of width 0.4, placed at scale
// 100: a band 40 wide in both the DXF and its DWG twin. There are 24 ticks on PUB_DIM and 8 on AXIS,
// where the axis proxies draw theirs as polylines of their graphics at the same scale.
TEST(WidePolylines, ArchitecturalTicksScaleWithTheirDimensions) {
    const std::filesystem::path folder = test::fixtures_root() / "other_writers";
    if (!std::filesystem::is_regular_file(folder / "tarch_gh109_1.dxf")) GTEST_SKIP() << "fixtures absent";
    for (const char* name : {"tarch_gh109_1.dxf", "tarch_gh109_1.dwg"}) {
        SCOPED_TRACE(name);
        const OpenedDrawing opened(folder / name);
        ASSERT_EQ(opened.status, 0) << opened.message;
        const PreviewSnapshot& s = *opened.snapshot;
        std::size_t ticks = 0;
        for (const std::vector<Point2>& ring : fill_rings(s.fills, s.fill_vertices)) {
            if (ring.size() != 4) continue;
            const double across = std::hypot(ring[0].x - ring[3].x, ring[0].y - ring[3].y);
            if (std::fabs(across - 40.0) < 1e-6) ++ticks;
        }
        EXPECT_EQ(ticks, 32u);
    }
}

// The sprinkler sheet's Layout1: the HIDDEN arcs of the detail callout (linetype scale 20) are each
// one curve record, none drawn in segments, that starts the pattern of the callout's lines (5 on, 2.5
// off) and runs it along the whole arc. Whether they show dashed then rests on the front end running
// the pattern along the curve in the layout it shows.
TEST(LinePatternDrawings, SprinklerCalloutArcsCarryTheirPatternThroughTheirPieces) {
    const std::filesystem::path path = test::fixtures_root() / "other_writers" / "sprinkler_sheet.dwg";
    if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "fixtures absent";
    OpenedDrawing opened(path);
    ASSERT_EQ(opened.status, 0) << opened.message;
    ASSERT_EQ(preview_open_layout(opened.snapshot, 1, &opened.layout, nullptr), 0) << last_error_utf8();
    const PreviewSnapshot& s = *opened.layout;
    struct Arc {
        const char* handle;
        double cx, cy, r;
    };
    for (const Arc& arc : {Arc{"7FA1", 269.645, 543.779, 32.4667}, Arc{"7FA2", 298.34, 534.317, 41.928},
                           Arc{"7F8E", 283.003, 516.697, 4.91895}, Arc{"7F95", 294.141, 525.0, 3.38386}}) {
        SCOPED_TRACE(arc.handle);
        const auto on = [&](double x, double y) {
            return std::fabs(std::hypot(x - arc.cx, y - arc.cy) - arc.r) < 1e-3;
        };
        for (const SceneSegment& segment : s.segments)
            EXPECT_FALSE(on(segment.x1, segment.y1) && on(segment.x2, segment.y2));
        std::size_t records = 0;
        for (const SceneCurve& curve : s.curves) {
            if (!on(curve.cx + arc.r, curve.cy) || std::fabs(std::hypot(curve.ux, curve.uy) - arc.r) > 1e-3 ||
                std::fabs(std::hypot(curve.vx, curve.vy) - arc.r) > 1e-3)
                continue;
            ++records;
            EXPECT_GT(curve.sweep, 0.0);
            EXPECT_EQ(curve.pattern & SCENE_PATTERN_CONTINUES, 0u);
            const std::uint32_t number = curve.pattern & SCENE_PATTERN_INDEX_MASK;
            ASSERT_NE(number, 0u);
            ASSERT_LE(number, s.line_patterns.size());
            const SceneLinePattern& pattern = s.line_patterns[number - 1];
            ASSERT_EQ(pattern.element_count, 2u);
            EXPECT_NEAR(s.line_pattern_elements[pattern.first_element], 5.0, 1e-9);
            EXPECT_NEAR(s.line_pattern_elements[pattern.first_element + 1], -2.5, 1e-9);
        }
        EXPECT_EQ(records, 1u);
    }
}

// A spline leader is drawn as the scene draws a SPLINE through its vertices: kinds/leader.dxf 8B and the
// corpus 2018/Leader.dwg 72E draw exactly the segments of that SPLINE, as smooth as a circle: no piece
// turns from the one before by more than a circle's step (a 96th of a turn). The zigzag of 8B bends
// by 234 degrees over three fit points' spans; drawn in 11.25-degree steps its corners showed.
TEST(LeaderDrawings, SplineLeadersAreDrawnAsSplines) {
    const std::filesystem::path root = test::fixtures_root();
    if (!std::filesystem::is_regular_file(root / "kinds" / "leader.dxf") ||
        !std::filesystem::is_regular_file(root / "corpus" / "2018" / "Leader.dwg")) {
        GTEST_SKIP() << "fixtures absent";
    }
    struct Case {
        std::filesystem::path path;
        Handle handle;
    };
    for (const Case& c :
         {Case{root / "kinds" / "leader.dxf", 0x8B}, Case{root / "corpus" / "2018" / "Leader.dwg", 0x72E}}) {
        SCOPED_TRACE(c.path.filename().string());
        const std::string path = c.path.string();
        const Result<DrawingReadResult> read =
            c.path.extension() == ".dwg" ? read_dwg_drawing(path, {}, 0) : read_dxf_drawing(path);
        ASSERT_TRUE(read);
        const Document& document = read->document;
        const Entity* entity = entity_by_handle(document, c.handle);
        ASSERT_NE(entity, nullptr);
        const Leader& leader = std::get<Leader>(*entity);
        ASSERT_TRUE(leader.is_spline);
        DisplayScene drawn = scene_over(document);
        emit_scene_entity(drawn, *entity, {}, 0);
        Spline spline = default_spline();
        spline.degree = 3;
        spline.fit_points = leader.vertices;
        DisplayScene expected = scene_over(document);
        emit_line_work(expected, {}, Entity{spline});
        ASSERT_GE(drawn.segments.size(), expected.segments.size());
        for (std::size_t i = 0; i < expected.segments.size(); ++i) {
            EXPECT_EQ(drawn.segments[i].x1, expected.segments[i].x1) << i;
            EXPECT_EQ(drawn.segments[i].y1, expected.segments[i].y1) << i;
            EXPECT_EQ(drawn.segments[i].x2, expected.segments[i].x2) << i;
            EXPECT_EQ(drawn.segments[i].y2, expected.segments[i].y2) << i;
        }
        constexpr double CIRCLE_STEP = 2.0 * 3.141592653589793 / 96.0;
        for (std::size_t i = 1; i < expected.segments.size(); ++i) {
            const SceneSegment& a = drawn.segments[i - 1];
            const SceneSegment& b = drawn.segments[i];
            const double turn = std::fabs(
                std::remainder(std::atan2(b.y2 - b.y1, b.x2 - b.x1) - std::atan2(a.y2 - a.y1, a.x2 - a.x1),
                               2.0 * 3.141592653589793));
            EXPECT_LE(turn, CIRCLE_STEP) << i;
        }
    }
}

}  // namespace
}  // namespace cad
