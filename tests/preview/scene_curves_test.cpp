// Circles, arcs and ellipses kept as curve records: their true extents, the pieces that keep a chord
// within an error, and the records a walk keeps in model space and in even and uneven block copies,
// each lying on the curve the same walk draws as segments without curve records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/scene/layout_scene.h"
#include "core/preview/scene/scene_curves.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/polygon_support.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace scene_curves_test {

using namespace testing_preview;

constexpr double PI_VALUE = 3.14159265358979323846;

SceneCurve curve_of(double cx, double cy, double ux, double uy, double vx, double vy, double start,
                    double sweep) {
    SceneCurve curve{};
    curve.cx = cx;
    curve.cy = cy;
    curve.ux = ux;
    curve.uy = uy;
    curve.vx = vx;
    curve.vy = vy;
    curve.start = start;
    curve.sweep = sweep;
    return curve;
}

// The point of the curve at t.
Point2 point_at(const SceneCurve& c, double t) {
    return Point2{scene_curve_x(c, std::cos(t), std::sin(t)), scene_curve_y(c, std::cos(t), std::sin(t))};
}

struct CurveCase {
    const char* name;
    SceneCurve curve;
};

const CurveCase CURVE_CASES[] = {
    {"circle", curve_of(3, -2, 5, 0, 0, 5, 0, 2 * PI_VALUE)},
    {"quarter arc", curve_of(0, 0, 2, 0, 0, 2, 0, PI_VALUE / 2)},
    {"arc over the zero angle", curve_of(1, 1, 4, 0, 0, 4, 7 * PI_VALUE / 4, PI_VALUE / 2)},
    {"arc of three quarters", curve_of(0, 0, 1, 0, 0, 1, PI_VALUE / 3, 1.5 * PI_VALUE)},
    {"turned ellipse", curve_of(10, 20, 6 * std::cos(0.5), 6 * std::sin(0.5), -2 * std::sin(0.5),
                                2 * std::cos(0.5), 0, 2 * PI_VALUE)},
    {"elliptical arc", curve_of(-4, 7, 0, 3, -1, 0, 1.0, 2.5)},
    {"skewed copy (conjugate axes)", curve_of(0, 0, 3, 1, 1, 2, 0.25, 4.0)},
    {"far from the origin", curve_of(1e7 + 0.125, -1e7 + 0.25, 0.5, 0, 0, 0.5, 0, 2 * PI_VALUE)},
};

// The box of many points of the curve.
SceneExtents sampled_box(const SceneCurve& c, int samples) {
    SceneExtents box;
    for (int i = 0; i <= samples; ++i) {
        const Point2 p = point_at(c, c.start + c.sweep * i / samples);
        box.grow(p.x, p.y);
    }
    return box;
}

TEST(SceneCurves, ExtentsAreTheCurvesOwn) {
    for (const CurveCase& c : CURVE_CASES) {
        const SceneExtents box = scene_curve_extents(c.curve);
        const SceneExtents samples = sampled_box(c.curve, 200000);
        ASSERT_TRUE(box.all_finite()) << c.name;
        const double reach = scene_curve_largest_radius(c.curve);
        // Every point inside, and each side met by the curve to within the sampling's sagitta.
        const double slack = 1e-12 * (reach + std::fabs(c.curve.cx) + std::fabs(c.curve.cy));
        const double sagitta = reach * 1e-9;
        EXPECT_LE(box.min_x, samples.min_x + slack) << c.name;
        EXPECT_LE(box.min_y, samples.min_y + slack) << c.name;
        EXPECT_GE(box.max_x, samples.max_x - slack) << c.name;
        EXPECT_GE(box.max_y, samples.max_y - slack) << c.name;
        EXPECT_NEAR(box.min_x, samples.min_x, sagitta + slack) << c.name;
        EXPECT_NEAR(box.min_y, samples.min_y, sagitta + slack) << c.name;
        EXPECT_NEAR(box.max_x, samples.max_x, sagitta + slack) << c.name;
        EXPECT_NEAR(box.max_y, samples.max_y, sagitta + slack) << c.name;
    }
    // A whole circle's box is its centre plus and minus its radius, to the bit.
    const SceneExtents circle = scene_curve_extents(CURVE_CASES[0].curve);
    EXPECT_EQ(circle.min_x, -2.0);
    EXPECT_EQ(circle.max_x, 8.0);
    EXPECT_EQ(circle.min_y, -7.0);
    EXPECT_EQ(circle.max_y, 3.0);
    // A value that is not finite gives no box, through the interface four NaN values.
    SceneCurve broken = CURVE_CASES[0].curve;
    broken.vx = std::nan("");
    EXPECT_FALSE(scene_curve_extents(broken).all_finite());
    double box[4] = {0, 0, 0, 0};
    preview_get_curve_extent(&broken, &box[0], &box[1], &box[2], &box[3]);
    for (const double value : box)
        EXPECT_TRUE(std::isnan(value));
    preview_get_curve_extent(&CURVE_CASES[0].curve, &box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(box[0], -2.0);
    EXPECT_EQ(box[3], 3.0);
}

TEST(SceneCurves, PiecesKeepEveryChordWithinTheError) {
    for (const CurveCase& c : CURVE_CASES) {
        for (const double error : {1e-3, 0.05, 0.5, 10.0}) {
            const std::uint32_t pieces = scene_curve_pieces(c.curve, error, 1u << 20);
            ASSERT_GE(pieces, 1u) << c.name;
            // At least one piece per quarter turn.
            EXPECT_GE(pieces, static_cast<std::uint32_t>(std::ceil(c.curve.sweep / (PI_VALUE / 2) - 1e-9)))
                << c.name;
            // Each chord against points of the curve between its ends.
            double worst = 0.0;
            const double step = c.curve.sweep / pieces;
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(pieces, 2000); ++i) {
                const double t0 = c.curve.start + step * i;
                const Point2 a = point_at(c.curve, t0);
                const Point2 b = point_at(c.curve, t0 + step);
                for (int k = 1; k < 16; ++k)
                    worst = std::max(worst, distance_to_segment(point_at(c.curve, t0 + step * k / 16), a, b));
            }
            EXPECT_LE(worst, error * (1 + 1e-9) + 1e-9) << c.name << " at " << error;
            // And not many more pieces than needed: half as many would break the rule somewhere,
            // unless the quarter-turn floor sets the count.
            if (pieces > 8) {
                const std::uint32_t fewer = pieces / 2;
                const double wide = c.curve.sweep / fewer;
                double broken = 0.0;
                for (std::uint32_t i = 0; i < std::min<std::uint32_t>(fewer, 2000); ++i) {
                    const double t0 = c.curve.start + wide * i;
                    for (int k = 1; k < 16; ++k)
                        broken = std::max(
                            broken, distance_to_segment(point_at(c.curve, t0 + wide * k / 16),
                                                        point_at(c.curve, t0), point_at(c.curve, t0 + wide)));
                }
                EXPECT_GT(broken, error) << c.name << " at " << error;
            }
        }
    }
    // The cap, and what gives no pieces.
    EXPECT_EQ(scene_curve_pieces(CURVE_CASES[0].curve, 1e-12, 4096), 4096u);
    EXPECT_EQ(scene_curve_pieces(CURVE_CASES[0].curve, 1e-12, 0), 1u);
    EXPECT_EQ(scene_curve_pieces(CURVE_CASES[0].curve, 0.0, 4096), 0u);
    EXPECT_EQ(scene_curve_pieces(CURVE_CASES[0].curve, std::nan(""), 4096), 0u);
    SceneCurve broken = CURVE_CASES[0].curve;
    broken.cx = std::numeric_limits<double>::infinity();
    EXPECT_EQ(preview_count_curve_pieces(&broken, 0.5, 4096), 0u);
    EXPECT_EQ(preview_count_curve_pieces(nullptr, 0.5, 4096), 0u);
    // A curve of no size: the floor of a piece per quarter turn.
    EXPECT_EQ(scene_curve_pieces(curve_of(1, 1, 0, 0, 0, 0, 0, 2 * PI_VALUE), 0.5, 4096), 4u);
}

// Whether p lies on the curve: the parameter (cos t, sin t) that the axes give for it is of length 1,
// and t lies on the sweep.
bool on_curve(const SceneCurve& c, Point2 p, double tolerance) {
    const double det = c.ux * c.vy - c.vx * c.uy;
    if (det == 0.0) return false;
    const double dx = p.x - c.cx;
    const double dy = p.y - c.cy;
    const double cosine = (dx * c.vy - dy * c.vx) / det;
    const double sine = (c.ux * dy - c.uy * dx) / det;
    if (std::fabs(std::hypot(cosine, sine) - 1.0) > tolerance) return false;
    double d = std::fmod(std::atan2(sine, cosine) - c.start, 2 * PI_VALUE);
    if (d < 0) d += 2 * PI_VALUE;
    return d <= c.sweep + tolerance || d >= 2 * PI_VALUE - tolerance;
}

LinetypeRecord dashes() {
    return linetype("DASHED", {1.0, -0.5});
}

// A drawing of a circle, an arc and an ellipse in model space, the circle in DASHED and colour 1, and
// references to a block "B" of a circle and an arc: plain, turned and scaled evenly, scaled unevenly
// and skewed by a tilted normal.
Document curve_drawing() {
    Document document = drawing();
    document.linetypes.insert_or_replace(dashes());
    Circle circle = default_circle();
    circle.center = {5, 6, 0};
    circle.radius = 2;
    circle.common.linetype = "DASHED";
    add(document, circle);
    Arc arc = default_arc();
    arc.center = {-3, 1, 0};
    arc.radius = 4;
    arc.start_angle = 0.25;
    arc.end_angle = 2.0;
    add(document, arc);
    Ellipse ellipse = default_ellipse();
    ellipse.center = {0, -8, 0};
    ellipse.major_axis = {3, 4, 0};
    ellipse.ratio = 0.4;
    ellipse.start_parameter = 1.0;
    ellipse.end_parameter = 0.5;
    add(document, ellipse);
    const Handle block = new_block(document, "B");
    Circle inner = default_circle();
    inner.center = {1, 0, 0};
    inner.radius = 0.5;
    add_to(document, block, inner);
    Arc part = default_arc();
    part.center = {0, 1, 0};
    part.radius = 1.5;
    part.start_angle = 3.0;
    part.end_angle = 1.0;
    add_to(document, block, part);
    add(document, reference("B", 20, 0));
    Insert turned = reference("B", 30, 0);
    turned.rotation = 0.7;
    turned.scale_x = turned.scale_y = 2.5;
    add(document, turned);
    Insert uneven = reference("B", 40, 0);
    uneven.scale_x = 3.0;
    uneven.scale_y = 1.0;
    uneven.rotation = 0.3;
    add(document, uneven);
    return document;
}

SceneWalkOptions with_curves(bool curves) {
    SceneWalkOptions options;
    options.curves = curves;
    return options;
}

TEST(SceneCurves, ModelSpaceAndBlockCopiesKeepCurvesOnTheSegmentsCurves) {
    const Document document = curve_drawing();
    const SceneBuildResult segments = build_display_scene(document, SceneClipBox{}, with_curves(false));
    const SceneBuildResult curves = build_display_scene(document, SceneClipBox{}, with_curves(true));
    const PreviewSnapshot& s = segments.snapshot;
    const PreviewSnapshot& c = curves.snapshot;
    // Three curves of model space and two of each of the three copies; no segment of any.
    ASSERT_EQ(c.curves.size(), 9u);
    EXPECT_TRUE(c.segments.empty());
    EXPECT_TRUE(s.curves.empty());
    ASSERT_FALSE(s.segments.empty());
    // Each segment end of the walk without curves lies on one of the curves.
    for (const SceneSegment& segment : s.segments) {
        for (const Point2 end : {Point2{segment.x1, segment.y1}, Point2{segment.x2, segment.y2}}) {
            const bool found = std::any_of(c.curves.begin(), c.curves.end(), [&](const SceneCurve& curve) {
                return on_curve(curve, end, 1e-9);
            });
            EXPECT_TRUE(found) << end.x << ", " << end.y;
        }
    }
    // The model-space circle: centre, radius, colour, layer and pattern as its segments have them.
    const SceneCurve& circle = c.curves[0];
    EXPECT_EQ(circle.cx, 5.0);
    EXPECT_EQ(circle.cy, 6.0);
    EXPECT_EQ(std::hypot(circle.ux, circle.uy), 2.0);
    EXPECT_EQ(circle.ux * circle.vx + circle.uy * circle.vy, 0.0);
    EXPECT_DOUBLE_EQ(circle.sweep, 2 * PI_VALUE);
    EXPECT_EQ(circle.colour, s.segments[0].colour);
    EXPECT_EQ(circle.layer, s.segments[0].layer);
    EXPECT_EQ(circle.line_weight, s.segments[0].line_weight);
    EXPECT_EQ(circle.pattern, s.segments[0].pattern & SCENE_PATTERN_INDEX_MASK);
    EXPECT_NE(circle.pattern, 0u);
    // The ellipse runs from parameter 1 over the turn to 0.5.
    EXPECT_DOUBLE_EQ(c.curves[2].start, 1.0);
    EXPECT_DOUBLE_EQ(c.curves[2].sweep, 2 * PI_VALUE - 0.5);
    // The copies: plain and turned evenly stay circles (axes at right angles, of one length); the
    // uneven copy is an ellipse.
    const auto radii = [](const SceneCurve& curve) {
        return std::pair{std::hypot(curve.ux, curve.uy), std::hypot(curve.vx, curve.vy)};
    };
    for (const std::size_t i : {3u, 5u}) {
        const auto [u, v] = radii(c.curves[i]);
        EXPECT_NEAR(u, v, 1e-12 * u) << i;
        EXPECT_NEAR(c.curves[i].ux * c.curves[i].vx + c.curves[i].uy * c.curves[i].vy, 0.0, 1e-12) << i;
    }
    EXPECT_NEAR(radii(c.curves[5]).first, 0.5 * 2.5, 1e-12);
    const auto [u, v] = radii(c.curves[7]);
    EXPECT_GT(std::fabs(u - v), 0.1);
    // The same extents to within the sagitta of the segments: a whole circle's exactly.
    EXPECT_TRUE(curves.content_extents.all_finite());
    // (A point of the segments may stand an ulp past the curve's own box.)
    EXPECT_LE(curves.content_extents.min_x, segments.content_extents.min_x + 1e-12);
    EXPECT_GE(curves.content_extents.max_x, segments.content_extents.max_x - 1e-12);
    EXPECT_LE(curves.content_extents.min_y, segments.content_extents.min_y + 1e-12);
    EXPECT_GE(curves.content_extents.max_y, segments.content_extents.max_y - 1e-12);
    EXPECT_NEAR(curves.content_extents.min_y, segments.content_extents.min_y, 0.05);
    EXPECT_NEAR(curves.content_extents.max_x, segments.content_extents.max_x, 0.05);
}

LwPolyline bulged(double first_bulge, double second_bulge) {
    LwPolyline polyline = default_lwpolyline();
    const double corners[4][2] = {{0, 0}, {2, 0}, {2, 3}, {0, 3}};
    for (int i = 0; i < 4; ++i) {
        LwVertex v;
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.bulge = i == 0 ? first_bulge : i == 2 ? second_bulge : 0.0;
        polyline.vertices.push_back(v);
    }
    polyline.closed = true;
    return polyline;
}

// A closed LWPOLYLINE of two bulged pieces (one each way) and two straight ones: the arcs become
// curves through the points their segments had, the straight pieces stay segments; with a line
// pattern or a width the arcs stay segments.
TEST(SceneCurves, BulgeArcsOfPolylinesBecomeCurves) {
    Document document = drawing();
    add(document, bulged(1.0, -0.5));
    const PreviewSnapshot off = build_display_scene(document, SceneClipBox{}, with_curves(false)).snapshot;
    const PreviewSnapshot on = build_display_scene(document, SceneClipBox{}, with_curves(true)).snapshot;
    ASSERT_EQ(on.curves.size(), 2u);
    EXPECT_EQ(on.segments.size(), 2u);
    for (const SceneSegment& segment : off.segments) {
        const bool straight = std::any_of(on.segments.begin(), on.segments.end(), [&](const SceneSegment& s) {
            return s.x1 == segment.x1 && s.y1 == segment.y1 && s.x2 == segment.x2 && s.y2 == segment.y2;
        });
        if (straight) continue;
        for (const Point2 end : {Point2{segment.x1, segment.y1}, Point2{segment.x2, segment.y2}}) {
            EXPECT_TRUE(on_curve(on.curves[0], end, 1e-9) || on_curve(on.curves[1], end, 1e-9))
                << end.x << ", " << end.y;
        }
    }
    // The semicircle of bulge 1 from (0, 0) to (2, 0): centre (1, 0), radius 1, below the chord.
    EXPECT_NEAR(on.curves[0].cx, 1.0, 1e-15);
    EXPECT_NEAR(on.curves[0].cy, 0.0, 1e-15);
    EXPECT_NEAR(std::hypot(on.curves[0].ux, on.curves[0].uy), 1.0, 1e-15);
    EXPECT_NEAR(on.curves[0].sweep, PI_VALUE, 1e-12);
    EXPECT_NEAR(on.min_y, -1.0, 1e-12);

    Document patterned = drawing();
    patterned.linetypes.insert_or_replace(dashes());
    LwPolyline dashed = bulged(1.0, -0.5);
    dashed.common.linetype = "DASHED";
    add(patterned, dashed);
    LwPolyline wide = bulged(1.0, 0.0);
    wide.constant_width = 0.2;
    add(patterned, wide);
    EXPECT_TRUE(build_display_scene(patterned, SceneClipBox{}, with_curves(true)).snapshot.curves.empty());
}

// A circle and an arc of model space seen through a turned viewport at scale 2, cut by its rectangle,
// by a triangle and by an L-shaped boundary: every part is a curve of the mapped circle, its ends on
// the outline, its points inside; every point of the mapped curve well inside is on a part.
TEST(SceneCurves, ViewportsTurnCurvesAndCutThemExactly) {
    Document document = drawing();
    Circle circle = default_circle();
    circle.radius = 12;
    add(document, circle);
    Arc arc = default_arc();
    arc.center = {1, 1, 0};
    arc.radius = 9;
    arc.start_angle = 0.3;
    arc.end_angle = 4.0;
    add(document, arc);
    const PreviewSnapshot model = build_display_scene(document, SceneClipBox{}, with_curves(true)).snapshot;
    ASSERT_EQ(model.curves.size(), 2u);
    const std::vector<Point2> rectangle{{80, 80}, {120, 80}, {120, 120}, {80, 120}};
    const std::vector<Point2> triangle{{80, 80}, {130, 80}, {80, 130}};
    const std::vector<Point2> ell{{80, 80}, {125, 80}, {125, 95}, {95, 95}, {95, 125}, {80, 125}};
    for (const auto* outline : {&rectangle, &triangle, &ell}) {
        const LayoutViewport viewport = turned_viewport(outline != &rectangle ? outline : nullptr);
        PreviewSnapshot out;
        std::uint64_t work = 1u << 20;
        SceneExtents drawn;
        ASSERT_TRUE(map_viewport_scene(model, viewport, LayerKeySet{}, document, out, SCENE_BUDGET_BYTES,
                                       work, drawn));
        ASSERT_FALSE(out.curves.empty());
        EXPECT_TRUE(out.segments.empty());
        for (std::size_t m = 0; m < model.curves.size(); ++m) {
            // The model curve as the viewport maps it: centre (100, 100) plus twice its turned place.
            const SceneCurve& own = model.curves[m];
            const double c = 2 * std::cos(0.5);
            const double z = 2 * std::sin(0.5);
            const SceneCurve mapped =
                curve_of(100 + c * own.cx - z * own.cy, 100 + z * own.cx + c * own.cy,
                         c * own.ux - z * own.uy, z * own.ux + c * own.uy, c * own.vx - z * own.vy,
                         z * own.vx + c * own.vy, own.start, own.sweep);
            std::vector<const SceneCurve*> parts;
            for (const SceneCurve& part : out.curves) {
                if (std::fabs(part.cx - mapped.cx) < 1e-9 && std::fabs(part.cy - mapped.cy) < 1e-9 &&
                    std::fabs(part.ux - mapped.ux) < 1e-9)
                    parts.push_back(&part);
            }
            ASSERT_FALSE(parts.empty()) << m;
            for (const SceneCurve* part : parts) {
                for (int k = 1; k < 64; ++k) {
                    const Point2 p = point_at(*part, part->start + part->sweep * k / 64);
                    EXPECT_TRUE(inside_polygon(*outline, p) || distance_to_outline(*outline, p) < 1e-9)
                        << p.x << ", " << p.y;
                }
                for (const double t : {part->start, part->start + part->sweep}) {
                    const Point2 end = point_at(*part, t);
                    const bool curve_end =
                        std::fabs(std::remainder(t - mapped.start, 2 * PI_VALUE)) < 1e-9 ||
                        std::fabs(std::remainder(t - mapped.start - mapped.sweep, 2 * PI_VALUE)) < 1e-9;
                    EXPECT_TRUE(curve_end || distance_to_outline(*outline, end) < 1e-9)
                        << end.x << ", " << end.y;
                }
            }
            for (int k = 0; k <= 4000; ++k) {
                const double t = mapped.start + mapped.sweep * k / 4000;
                const Point2 p = point_at(mapped, t);
                if (!inside_polygon(*outline, p) || distance_to_outline(*outline, p) < 1e-6) continue;
                const bool covered = std::any_of(parts.begin(), parts.end(), [&](const SceneCurve* part) {
                    double d = std::fmod(t - part->start, 2 * PI_VALUE);
                    if (d < 0) d += 2 * PI_VALUE;
                    return d <= part->sweep + 1e-12;
                });
                EXPECT_TRUE(covered) << m << " at " << t;
            }
        }
    }
}

TEST(SceneCurves, CurvesAreCulledByTheirTrueExtents) {
    Document document = drawing();
    Circle inside = default_circle();
    inside.center = {0, 0, 0};
    inside.radius = 1;
    add(document, inside);
    // Its centre far outside the box, its side reaching in.
    Circle reaching = default_circle();
    reaching.center = {10, 0, 0};
    reaching.radius = 9.5;
    add(document, reaching);
    Circle outside = default_circle();
    outside.center = {100, 100, 0};
    outside.radius = 1;
    add(document, outside);
    const SceneClipBox clip{true, -2, -2, 2, 2};
    const PreviewSnapshot kept = build_display_scene(document, clip, with_curves(true)).snapshot;
    ASSERT_EQ(kept.curves.size(), 2u);
    EXPECT_EQ(kept.curves[0].cx, 0.0);
    EXPECT_EQ(kept.curves[1].cx, 10.0);
}

TEST(SceneCurves, CurvesFarFromTheOriginKeepTheirPlace) {
    // 10^7 units from the origin a float would move a point by about half a unit; the record keeps
    // every digit of the drawing's.
    Document document = drawing();
    Circle circle = default_circle();
    circle.center = {1e7 + 0.123456789, -1e7 - 0.987654321, 0};
    circle.radius = 0.01;
    add(document, circle);
    const PreviewSnapshot s = build_display_scene(document, SceneClipBox{}, with_curves(true)).snapshot;
    ASSERT_EQ(s.curves.size(), 1u);
    EXPECT_EQ(s.curves[0].cx, 1e7 + 0.123456789);
    EXPECT_EQ(s.curves[0].cy, -1e7 - 0.987654321);
    EXPECT_EQ(s.curves[0].ux, 0.01);
    EXPECT_EQ(s.min_x, 1e7 + 0.123456789 - 0.01);
}

TEST(SceneCurves, CurvesThatCannotBeKeptAreDrawnAsSegments) {
    Document document = drawing();
    Arc empty = default_arc();
    empty.start_angle = empty.end_angle = 1.0;  // a sweep of nothing
    add(document, empty);
    Circle huge = default_circle();
    huge.radius = 1e301;  // its box beyond the coordinate limit
    add(document, huge);
    const SceneBuildResult with = build_display_scene(document, SceneClipBox{}, with_curves(true));
    const SceneBuildResult without = build_display_scene(document, SceneClipBox{}, with_curves(false));
    EXPECT_TRUE(with.snapshot.curves.empty());
    EXPECT_EQ(with.snapshot.segments.size(), without.snapshot.segments.size());
}

TEST(SceneCurves, MasksCountTheCurvesDrawnBeforeThem) {
    Document document = drawing();
    add(document, default_circle());
    Wipeout wipeout = default_wipeout();
    wipeout.insertion = {-1, -1, 0};
    wipeout.u_vector = {2, 0, 0};
    wipeout.v_vector = {0, 2, 0};
    add(document, wipeout);
    add(document, default_circle());
    const PreviewSnapshot s = build_display_scene(document, SceneClipBox{}, with_curves(true)).snapshot;
    ASSERT_EQ(s.masks.size(), 1u);
    EXPECT_EQ(s.masks[0].curve_count, 1u);
    EXPECT_EQ(s.curves.size(), 2u);
}

}  // namespace scene_curves_test
}  // namespace cad
