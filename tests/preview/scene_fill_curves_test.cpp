// Filled curves: a solid hatch bounded by one whole circle or ellipse (a terminal dot) kept as the
// ellipse it fills instead of the rings of one fixed tessellation, in model space, in even and uneven
// block copies and through turned layout viewports, where a border cuts it exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/scene/clip_region.h"
#include "core/preview/scene/layout_scene.h"
#include "core/preview/scene/scene_curves.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/hatch_support.h"
#include "tests/preview/polygon_support.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace scene_fill_curves_test {

using namespace testing_preview;

constexpr double TURN = 2.0 * std::numbers::pi;

Hatch dot(double cx, double cy, double radius) {
    Hatch hatch = default_hatch();
    hatch.solid_fill = true;
    hatch.boundary_paths = {boundary_path({arc_edge(cx, cy, radius, 0.0, TURN)})};
    return hatch;
}

Hatch oval(double cx, double cy, double major_x, double major_y, double ratio) {
    Hatch hatch = default_hatch();
    hatch.solid_fill = true;
    HatchEllipseEdge edge;
    edge.center = {cx, cy};
    edge.major_axis = {major_x, major_y};
    edge.ratio = ratio;
    edge.start_angle = 0.0;
    edge.end_angle = TURN;
    hatch.boundary_paths = {boundary_path({edge})};
    return hatch;
}

SceneWalkOptions with_curves(bool curves) {
    SceneWalkOptions options;
    options.curves = curves;
    return options;
}

// The curve of a filled-curve record; fails the test when the fill is none.
SceneFillCurve curve_of(const PreviewSnapshot& s, const SceneFill& fill) {
    SceneFillCurve curve{};
    EXPECT_EQ(preview_get_fill_curve(&fill, &s.fill_vertices[fill.first_vertex].x, &curve), 1);
    return curve;
}

// Where a point lies against the ellipse of a filled curve: 1 on it, less inside, more outside.
double ellipse_radius(const SceneFillCurve& f, double x, double y) {
    const double det = f.ux * f.vy - f.uy * f.vx;
    const double a = ((x - f.cx) * f.vy - (y - f.cy) * f.vx) / det;
    const double b = (f.ux * (y - f.cy) - f.uy * (x - f.cx)) / det;
    return std::sqrt(a * a + b * b);
}

// The rings of a fill as polygons.
std::vector<std::vector<Point2>> rings_of(const PreviewSnapshot& s, const SceneFill& fill) {
    std::vector<std::vector<Point2>> rings(1);
    for (std::uint32_t i = 0; i < fill.vertex_count; ++i) {
        const SceneFillVertex& v = s.fill_vertices[fill.first_vertex + i];
        if (std::isnan(v.x)) {
            rings.emplace_back();
        } else {
            rings.back().push_back({v.x, v.y});
        }
    }
    rings.pop_back();
    return rings;
}

// Even-odd over rings.
bool inside_rings(const std::vector<std::vector<Point2>>& rings, Point2 p) {
    bool inside = false;
    for (const std::vector<Point2>& ring : rings)
        inside = inside != inside_polygon(ring, p);
    return inside;
}

// A dot placed in model space, by an even copy (turned and scaled, drawn from the block's geometry),
// by an uneven one (an ellipse), and an elliptical hatch: with curves kept each is one filled-curve
// record on whose ellipse every ring point of the walk without curves lies, with the true extent.
TEST(FillCurves, DotsAreKeptAsFilledCurvesWherePlaced) {
    struct Case {
        const char* name;
        double x_scale;
        double y_scale;
        double rotation;
        bool ellipse;
    };
    const Case cases[] = {
        {"model space", 0, 0, 0, false},
        {"even copy", 2.5, 2.5, 0.7, false},
        {"uneven copy", 3.0, 1.0, 0.3, false},
        {"elliptical hatch", 0, 0, 0, true},
        {"elliptical hatch in an uneven copy", 1.0, 2.0, 1.1, true},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        const Hatch shape = c.ellipse ? oval(1, 2, 3, 1, 0.4) : dot(1, 2, 0.5);
        if (c.x_scale == 0) {
            add(document, shape);
        } else {
            const Handle block = new_block(document, "DOT");
            add_to(document, block, shape);
            Insert placed = reference("DOT", 40, -10);
            placed.scale_x = c.x_scale;
            placed.scale_y = c.y_scale;
            placed.rotation = c.rotation;
            add(document, placed);
        }
        const SceneBuildResult off = build_display_scene(document, SceneClipBox{}, with_curves(false));
        const SceneBuildResult on = build_display_scene(document, SceneClipBox{}, with_curves(true));
        ASSERT_EQ(on.snapshot.fills.size(), 1u) << c.name;
        ASSERT_EQ(off.snapshot.fills.size(), 1u) << c.name;
        const SceneFill& fill = on.snapshot.fills[0];
        EXPECT_EQ(fill.fill_rule, static_cast<std::uint32_t>(PREVIEW_FILL_CURVE)) << c.name;
        EXPECT_EQ(fill.vertex_count, static_cast<std::uint32_t>(PREVIEW_FILL_CURVE_VERTICES)) << c.name;
        EXPECT_EQ(on.snapshot.fill_vertices.size(), static_cast<std::size_t>(PREVIEW_FILL_CURVE_VERTICES));
        EXPECT_EQ(fill.colour, off.snapshot.fills[0].colour) << c.name;
        EXPECT_EQ(fill.layer, off.snapshot.fills[0].layer) << c.name;
        const SceneFillCurve curve = curve_of(on.snapshot, fill);
        EXPECT_EQ(curve.inner, 0.0) << c.name;
        for (const std::vector<Point2>& ring : rings_of(off.snapshot, off.snapshot.fills[0])) {
            for (const Point2& p : ring)
                EXPECT_NEAR(ellipse_radius(curve, p.x, p.y), 1.0, 1e-12) << c.name;
        }
        // The true extent holds every ring point and lies within the rings' sagitta of theirs.
        const SceneExtents& e = on.content_extents;
        const SceneExtents& r = off.content_extents;
        const double sagitta = 0.01 * std::max(r.max_x - r.min_x, r.max_y - r.min_y);
        EXPECT_LE(e.min_x, r.min_x + 1e-12) << c.name;
        EXPECT_GE(e.max_y, r.max_y - 1e-12) << c.name;
        EXPECT_NEAR(e.min_x, r.min_x, sagitta) << c.name;
        EXPECT_NEAR(e.max_x, r.max_x, sagitta) << c.name;
        EXPECT_NEAR(e.min_y, r.min_y, sagitta) << c.name;
        EXPECT_NEAR(e.max_y, r.max_y, sagitta) << c.name;
        const SceneExtents exact = scene_curve_extents(scene_fill_curve_outline(curve));
        // (The record keeps corners, from which the axes are read back to within an ulp or two.)
        const double ulps = 1e-13 * (std::fabs(e.max_x) + std::fabs(e.max_y) + 1.0);
        EXPECT_NEAR(e.min_x, exact.min_x, ulps) << c.name;
        EXPECT_NEAR(e.min_y, exact.min_y, ulps) << c.name;
        EXPECT_NEAR(e.max_x, exact.max_x, ulps) << c.name;
        EXPECT_NEAR(e.max_y, exact.max_y, ulps) << c.name;
    }
}

LwPolyline donut(double x, double y, double radius, double width, double bulge = 1.0) {
    LwPolyline polyline = default_lwpolyline();
    polyline.vertices = {LwVertex{}, LwVertex{}};
    polyline.vertices[0].x = x - radius;
    polyline.vertices[0].y = y;
    polyline.vertices[0].bulge = bulge;
    polyline.vertices[1].x = x + radius;
    polyline.vertices[1].y = y;
    polyline.vertices[1].bulge = bulge;
    polyline.closed = true;
    polyline.constant_width = width;
    return polyline;
}

// A donut (a closed polyline of two half turns and one width) is the ring its width covers: a filled
// curve whose hole is the circle less half the width, in model space and in a turned copy; the
// outline the walk without curves fills lies between its two edges. A width past the centre fills
// a disc.
TEST(FillCurves, DonutsAreKeptAsFilledRings) {
    struct Case {
        const char* name;
        LwPolyline polyline;
        bool copy;
        double inner;
    };
    const Case cases[] = {
        {"donut", donut(5, 5, 2, 1), false, 1.5 / 2.5},
        {"clockwise donut in a turned copy", donut(5, 5, 2, 1, -1.0), true, 1.5 / 2.5},
        {"solid donut", donut(0, 0, 1, 3), false, 0.0},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        if (c.copy) {
            const Handle block = new_block(document, "RING");
            add_to(document, block, c.polyline);
            Insert placed = reference("RING", 10, 20);
            placed.scale_x = placed.scale_y = 2.0;
            placed.rotation = 0.4;
            add(document, placed);
        } else {
            add(document, c.polyline);
        }
        const PreviewSnapshot on = build_display_scene(document, SceneClipBox{}, with_curves(true)).snapshot;
        const PreviewSnapshot off =
            build_display_scene(document, SceneClipBox{}, with_curves(false)).snapshot;
        ASSERT_EQ(on.fills.size(), 1u) << c.name;
        ASSERT_FALSE(off.fills.empty()) << c.name;
        const SceneFillCurve curve = curve_of(on, on.fills[0]);
        EXPECT_NEAR(curve.inner, c.inner, 1e-12) << c.name;
        // The centre line is drawn as before.
        EXPECT_EQ(on.segments.size(), off.segments.size()) << c.name;
        for (const SceneFill& fill : off.fills) {
            for (const std::vector<Point2>& ring : rings_of(off, fill)) {
                for (const Point2& p : ring) {
                    const double r = ellipse_radius(curve, p.x, p.y);
                    EXPECT_LE(r, 1.0 + 1e-2) << c.name;
                    EXPECT_GE(r, c.inner - 1e-2) << c.name;
                }
            }
        }
    }
}

// What is not a whole circle or ellipse, or cannot be kept, is filled as rings as before.
TEST(FillCurves, OtherHatchesStayRings) {
    struct Case {
        const char* name;
        Hatch hatch;
    };
    Hatch two_paths = dot(0, 0, 2);
    two_paths.boundary_paths.push_back(boundary_path({arc_edge(0, 0, 1, 0, TURN)}));
    Hatch half = default_hatch();
    half.boundary_paths = {boundary_path({arc_edge(0, 0, 1, 0, std::numbers::pi), line_edge(-1, 0, 1, 0)})};
    Hatch patterned = dot(0, 0, 1);
    patterned.solid_fill = false;
    patterned.pattern_lines = {pattern_line(0, 0, 0, 0, 0.25)};
    const Case cases[] = {
        {"a ring of two circles", two_paths},
        {"a half disc", half},
        {"a patterned dot", patterned},
        {"a dot beyond the coordinate limit", dot(0, 0, 1e301)},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        add(document, c.hatch);
        const PreviewSnapshot on = build_display_scene(document, SceneClipBox{}, with_curves(true)).snapshot;
        const PreviewSnapshot off =
            build_display_scene(document, SceneClipBox{}, with_curves(false)).snapshot;
        for (const SceneFill& fill : on.fills)
            EXPECT_NE(fill.fill_rule, static_cast<std::uint32_t>(PREVIEW_FILL_CURVE)) << c.name;
        EXPECT_EQ(on.fills.size(), off.fills.size()) << c.name;
        EXPECT_EQ(on.fill_vertices.size(), off.fill_vertices.size()) << c.name;
        EXPECT_EQ(on.segments.size(), off.segments.size()) << c.name;
    }
}

// The record's own reading: what preview_get_fill_curve refuses, and the rings of a donut.
TEST(FillCurves, RecordsAreReadOnlyWhenWhole) {
    const SceneFillCurve donut{10, -5, 2, 0, 0, 1, 0.5};
    const auto vertices = scene_fill_curve_vertices(donut);
    const SceneFill fill{0, PREVIEW_FILL_CURVE_VERTICES, 0, 0, PREVIEW_FILL_CURVE};
    SceneFillCurve read{};
    ASSERT_EQ(preview_get_fill_curve(&fill, &vertices[0].x, &read), 1);
    EXPECT_EQ(read.cx, 10.0);
    EXPECT_EQ(read.cy, -5.0);
    EXPECT_EQ(read.ux, 2.0);
    EXPECT_EQ(read.vy, 1.0);
    EXPECT_EQ(read.inner, 0.5);
    struct Bad {
        const char* name;
        SceneFill fill;
        double inner;
    };
    const Bad bad[] = {
        {"even-odd rings", {0, PREVIEW_FILL_CURVE_VERTICES, 0, 0, 0}, 0.5},
        {"too few vertices", {0, PREVIEW_FILL_CURVE_VERTICES - 1, 0, 0, PREVIEW_FILL_CURVE}, 0.5},
        {"a hole as large as the curve", fill, 1.0},
        {"a hole of no number", fill, std::nan("")},
    };
    for (const Bad& b : bad) {
        auto copy = vertices;
        copy[4].y = b.inner;
        SceneFillCurve untouched{1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(preview_get_fill_curve(&b.fill, &copy[0].x, &untouched), 0) << b.name;
        EXPECT_EQ(untouched.cx, 1.0) << b.name;
    }
    // The donut's rings: the outer one on the ellipse, the hole's on the ellipse of half its size;
    // too little room writes nothing.
    const std::uint32_t need = preview_get_fill_curve_rings(&donut, 16, nullptr, 0);
    EXPECT_EQ(need, 2u * (16 + 2));
    std::vector<SceneFillVertex> out(need, SceneFillVertex{7, 7});
    EXPECT_EQ(preview_get_fill_curve_rings(&donut, 16, &out[0].x, need - 1), need);
    EXPECT_EQ(out[0].x, 7.0);
    ASSERT_EQ(preview_get_fill_curve_rings(&donut, 16, &out[0].x, need), need);
    for (std::uint32_t i = 0; i < need; ++i) {
        if (i == 17 || i == need - 1) {
            EXPECT_TRUE(std::isnan(out[i].x)) << i;
            continue;
        }
        EXPECT_NEAR(ellipse_radius(donut, out[i].x, out[i].y), i < 17 ? 1.0 : 0.5, 1e-12) << i;
    }
    EXPECT_TRUE(scene_fill_curve_holds(donut, 10 + 1.5, -5));
    EXPECT_FALSE(scene_fill_curve_holds(donut, 10 + 0.5, -5));
    EXPECT_FALSE(scene_fill_curve_holds(donut, 10 + 2.5, -5));
}

// Dots of model space seen through a turned viewport at scale 2, whose border is a rectangle, a
// triangle or an L: a dot wholly inside stays a filled curve, mapped exactly; one across the border
// is cut to it (no point outside, every point of the dot well inside the border covered); one wholly
// outside, even within the L's box, leaves nothing.
TEST(FillCurves, ViewportsTurnDotsAndCutThemAtTheirBorders) {
    // Model (0, 0) maps to paper (100, 100); a model unit is 2 paper units, turned by 0.5.
    const double k = 2 * std::cos(0.5);
    const double z = 2 * std::sin(0.5);
    const auto to_model = [&](double x, double y) {
        return Point2{(k * (x - 100) + z * (y - 100)) / 4, (-z * (x - 100) + k * (y - 100)) / 4};
    };
    struct Dot {
        Point2 paper;
        double radius;  // on paper
    };
    const Dot inside{{90, 90}, 4};   // wholly inside each border
    const Dot across{{118, 93}, 4};  // across each border
    const Dot apart{{112, 112}, 3};  // inside the rectangle, outside the triangle and the L
    Document document = drawing();
    for (const Dot& d : {inside, across, apart}) {
        const Point2 m = to_model(d.paper.x, d.paper.y);
        add(document, dot(m.x, m.y, d.radius / 2));
    }
    const PreviewSnapshot model = build_display_scene(document, SceneClipBox{}, with_curves(true)).snapshot;
    ASSERT_EQ(model.fills.size(), 3u);
    const std::vector<Point2> rectangle{{80, 80}, {120, 80}, {120, 120}, {80, 120}};
    const std::vector<Point2> triangle{{80, 80}, {130, 80}, {80, 130}};
    const std::vector<Point2> ell{{80, 80}, {125, 80}, {125, 95}, {95, 95}, {95, 125}, {80, 125}};
    struct Case {
        const char* name;
        const std::vector<Point2>* border;
        std::size_t fills;
    };
    const Case cases[] = {{"rectangle", &rectangle, 3}, {"triangle", &triangle, 2}, {"L", &ell, 2}};
    for (const Case& c : cases) {
        const LayoutViewport viewport = turned_viewport(c.border != &rectangle ? c.border : nullptr);
        PreviewSnapshot out;
        std::uint64_t work = 1u << 20;
        SceneExtents drawn;
        ASSERT_TRUE(map_viewport_scene(model, viewport, LayerKeySet{}, document, out, SCENE_BUDGET_BYTES,
                                       work, drawn));
        ASSERT_EQ(out.fills.size(), c.fills) << c.name;
        // The dot inside: a filled curve of its radius around its place, turned with the view.
        const SceneFillCurve kept = curve_of(out, out.fills[0]);
        EXPECT_NEAR(kept.cx, inside.paper.x, 1e-12) << c.name;
        EXPECT_NEAR(kept.cy, inside.paper.y, 1e-12) << c.name;
        EXPECT_NEAR(std::hypot(kept.ux, kept.uy), inside.radius, 1e-12) << c.name;
        EXPECT_NEAR(std::atan2(kept.uy, kept.ux), 0.5, 1e-12) << c.name;
        // The dot across: rings within the border that cover the dot's part well inside it.
        const SceneFill& cut = out.fills[1];
        EXPECT_NE(cut.fill_rule, static_cast<std::uint32_t>(PREVIEW_FILL_CURVE)) << c.name;
        const std::vector<std::vector<Point2>> rings = rings_of(out, cut);
        // (A ring is clipped against the box of a border that is not convex.)
        if (c.border != &ell) {
            for (const std::vector<Point2>& ring : rings) {
                for (const Point2& p : ring) {
                    EXPECT_TRUE(inside_rings({*c.border}, p) || distance_to_outline(*c.border, p) < 1e-9)
                        << c.name << ": " << p.x << ", " << p.y;
                }
            }
        }
        const Point2 centre = across.paper;
        const double radius = across.radius;
        bool any_inside = false;
        for (int i = 0; i <= 40; ++i) {
            for (int j = 0; j <= 40; ++j) {
                const Point2 p{centre.x - radius + radius * i / 20.0, centre.y - radius + radius * j / 20.0};
                const double from_centre = std::hypot(p.x - centre.x, p.y - centre.y);
                const bool well_inside = from_centre < radius * 0.99 && inside_rings({*c.border}, p) &&
                                         distance_to_outline(*c.border, p) > 1e-6;
                if (well_inside) {
                    any_inside = true;
                    EXPECT_TRUE(inside_rings(rings, p)) << c.name << ": " << p.x << ", " << p.y;
                }
                if (from_centre > radius * 1.001) {
                    EXPECT_FALSE(inside_rings(rings, p)) << c.name;
                }
            }
        }
        EXPECT_TRUE(any_inside) << c.name;
        // The extents of what was drawn hold the curve's true extent, not its corners'.
        EXPECT_NEAR(drawn.min_x, inside.paper.x - inside.radius, 1e-9) << c.name;
        EXPECT_NEAR(drawn.min_y, inside.paper.y - inside.radius, 1e-9) << c.name;
    }
}

// The side of a region a filled curve lies on, a hole inside the curve counting as across.
TEST(FillCurves, RegionsTellWhichSideACurveLiesOn) {
    const ClipRegion square({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const ClipRegion rectangle = ClipRegion::rectangle(0, 0, 10, 10);
    struct Case {
        const char* name;
        SceneFillCurve curve;
        ClipRegion::Side side;
    };
    const Case cases[] = {
        {"inside", {5, 5, 2, 0, 0, 2, 0}, ClipRegion::Side::Inside},
        {"across an edge", {9, 5, 2, 0, 0, 2, 0}, ClipRegion::Side::Across},
        {"outside", {20, 5, 2, 0, 0, 2, 0}, ClipRegion::Side::Outside},
        {"around the whole region", {5, 5, 20, 0, 0, 20, 0}, ClipRegion::Side::Across},
        {"a donut whose hole holds the region", {5, 5, 40, 0, 0, 40, 0.5}, ClipRegion::Side::Across},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(square.side_of(c.curve), c.side) << c.name;
        EXPECT_EQ(rectangle.side_of(c.curve), c.side) << c.name;
    }
}

}  // namespace scene_fill_curves_test
}  // namespace cad
