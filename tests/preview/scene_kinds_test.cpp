// The kinds drawn beyond line work, texts and hatches: points by the point style, infinite lines
// clipped to what else is drawn, filled solids, multilines, mesh edges, helices, wipeout frames and
// tolerance frames, in model space, inside blocks, and on hostile values.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/objects/dictionary.h"
#include "core/model/objects/simple_objects.h"
#include "core/model/objects/styles.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/infinite_lines.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/point_marks.h"
#include "core/preview/scene/scene_kinds.h"
#include "core/preview/scene/scene_walk.h"
#include "core/preview/scene/tolerance_frames.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace {

using namespace testing_preview;

constexpr double KINDS_PI = 3.14159265358979323846;
// Absolute, per coordinate and in drawing units. It absorbs the rounding of square roots, sines
// and transforms; values expected to come through untouched are compared with EXPECT_EQ instead.
constexpr double KINDS_TOLERANCE = 1e-9;

// One entity drawn on its own at model level.
DisplayScene kinds_draw(const Document& document, const Entity& entity, SceneClipBox clip = {}) {
    // The entity goes straight into the scene without a snapshot being built, so callers read the
    // raw segments, fills, texts and losses. The default transform leaves coordinates as they are,
    // which lets the tests expect positions in the entity's own numbers.
    DisplayScene scene = scene_over(document, clip);
    emit_scene_entity(scene, entity, SceneTransform{}, 0);
    return scene;
}

// Grows over segment ends only; fills, texts and infinite lines do not count. With no segments the
// box stays as constructed, so a caller that may have drawn nothing has to test the segment count
// before it reads a side.
SceneExtents kinds_box_of(const DisplayScene& scene) {
    SceneExtents box;
    for (const SceneSegment& s : scene.segments) {
        box.grow(s.x1, s.y1);
        box.grow(s.x2, s.y2);
    }
    return box;
}

// Matches a segment in either direction, so the tests fix where a line lies but not which end is
// drawn first. The tolerance holds for each coordinate by itself, and a NaN coordinate matches
// nothing because its comparisons are false.
bool kinds_has_segment(const DisplayScene& scene, double x1, double y1, double x2, double y2,
                       double tolerance = KINDS_TOLERANCE) {
    for (const SceneSegment& s : scene.segments) {
        const bool forward = std::fabs(s.x1 - x1) <= tolerance && std::fabs(s.y1 - y1) <= tolerance &&
                             std::fabs(s.x2 - x2) <= tolerance && std::fabs(s.y2 - y2) <= tolerance;
        const bool backward = std::fabs(s.x1 - x2) <= tolerance && std::fabs(s.y1 - y2) <= tolerance &&
                              std::fabs(s.x2 - x1) <= tolerance && std::fabs(s.y2 - y1) <= tolerance;
        if (forward || backward) return true;
    }
    return false;
}

Point kinds_point(double x, double y) {
    Point point = default_point();
    point.location = {x, y, 0.0};
    return point;
}

// A drawing with a valid header box of the given height (x from 0 to 100).
Document kinds_drawing_of_height(double height) {
    Document document = drawing();
    // The width stays 100 whatever the height is, so a size wrongly taken from the width shows up:
    // 5 % of a height of 200 is 10, of the width it would be 5.
    document.header.extmin = {0.0, 0.0, 0.0};
    document.header.extmax = {100.0, height, 0.0};
    return document;
}

// ---- POINT ---------------------------------------------------------------------------------------

TEST(SceneKindsPoint, MarksByMode) {
    struct Case {
        std::int16_t mode;
        std::size_t segments;
        // The box of the marks around (10, 20) with size 2 (none for the dot alone).
        double half;
    };
    // A mode is a base mark plus 32 for a circle and 64 for a square, and the counts add up: the
    // circle is 32 segments, the square 4, the dot 1, the plus and the cross 2 each, the tick 1,
    // and base 1 draws nothing. So 97 = 64 + 32 + 1 gives 4 + 32 + 0 = 36, and 66 = 64 + 2 gives 4
    // + 2 = 6. The unknown modes 5 and -3 fall back to the dot.
    const Case cases[] = {
        {0, 1, 0.0},   {1, 0, 0.0},   {2, 2, 1.0},  {3, 2, 1.0},  {4, 1, 1.0},   {5, 1, 0.0},  {32, 33, 1.0},
        {33, 32, 1.0}, {34, 34, 1.0}, {64, 5, 1.0}, {66, 6, 1.0}, {97, 36, 1.0}, {-3, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Document document = drawing();
        document.header.pdmode = c.mode;
        document.header.pdsize = 2.0;
        const DisplayScene scene = kinds_draw(document, Entity{kinds_point(10.0, 20.0)});
        EXPECT_EQ(scene.segments.size(), c.segments);
        // The counting function is held to the same number as the drawing, so a new or changed
        // mark has to be entered in both.
        EXPECT_EQ(point_mark_segments(c.mode), c.segments);
        // Mode 1 draws nothing, which leaves no box to compare.
        if (c.segments == 0) continue;
        const SceneExtents box = kinds_box_of(scene);
        if (c.half == 0.0) {
            // The dot: a segment of the least length that keeps its ends apart.
            EXPECT_EQ(box.min_x, 10.0);
            // The dot is stretched in x alone, hence the exact comparison of both y sides and the
            // open range for the right one.
            EXPECT_GT(box.max_x, 10.0);
            EXPECT_LT(box.max_x - 10.0, 1e-9);
            EXPECT_EQ(box.min_y, 20.0);
            EXPECT_EQ(box.max_y, 20.0);
        } else {
            // The tick of mode 4 runs straight up from the point, so its box keeps the right side
            // at 10 while the top reaches 21. The other marks of size 2 reach 1 to each side. With
            // a circle or a square added the box would be wide again, hence the condition that the
            // mode is below 32.
            EXPECT_NEAR(box.max_x, 10.0 + (c.mode % 32 == 4 && c.mode < 32 ? 0.0 : c.half), KINDS_TOLERANCE);
            EXPECT_NEAR(box.max_y, 20.0 + c.half, KINDS_TOLERANCE);
        }
    }
}

TEST(SceneKindsPoint, ShapesInPlace) {
    // A size of 4 reaches 2 from the point on each side, so around (1, 1) the marks span -1 to 3
    // in both axes. A mark placed around the origin or drawn with the size as its half width would
    // miss these coordinates.
    Document document = drawing();
    document.header.pdsize = 4.0;
    document.header.pdmode = 2;
    DisplayScene plus = kinds_draw(document, Entity{kinds_point(1.0, 1.0)});
    EXPECT_TRUE(kinds_has_segment(plus, -1.0, 1.0, 3.0, 1.0));
    EXPECT_TRUE(kinds_has_segment(plus, 1.0, -1.0, 1.0, 3.0));
    document.header.pdmode = 3;
    DisplayScene cross = kinds_draw(document, Entity{kinds_point(1.0, 1.0)});
    EXPECT_TRUE(kinds_has_segment(cross, -1.0, -1.0, 3.0, 3.0));
    EXPECT_TRUE(kinds_has_segment(cross, -1.0, 3.0, 3.0, -1.0));
    document.header.pdmode = 4;
    DisplayScene tick = kinds_draw(document, Entity{kinds_point(1.0, 1.0)});
    EXPECT_TRUE(kinds_has_segment(tick, 1.0, 1.0, 1.0, 3.0));
    // 65 is 64 + 1: the square around an empty base mark, so the sides found here cannot come from
    // another mark.
    document.header.pdmode = 65;
    DisplayScene square = kinds_draw(document, Entity{kinds_point(1.0, 1.0)});
    EXPECT_TRUE(kinds_has_segment(square, -1.0, -1.0, 3.0, -1.0));
    EXPECT_TRUE(kinds_has_segment(square, -1.0, 3.0, -1.0, -1.0));
    // The x-axis angle turns the marks.
    document.header.pdmode = 2;
    Point turned = kinds_point(0.0, 0.0);
    // The arm from (-2, 0) to (2, 0) keeps its half length of 2 when turned by 45 degrees, so its
    // ends land at 2 × cos 45° = √2 in both coordinates.
    turned.x_axis_angle = KINDS_PI / 4;
    DisplayScene diagonal = kinds_draw(document, Entity{turned});
    const double r = std::sqrt(2.0);
    EXPECT_TRUE(kinds_has_segment(diagonal, -r, -r, r, r));
}

TEST(SceneKindsPoint, SizeRules) {
    struct Case {
        const char* name;
        double pdsize;
        double header_height;  // 0: no valid header box
        double limits_height;  // 0: limits of no height
        double size;
    };
    // A positive size is taken as it is, a negative one is a percentage of the drawing height, and
    // zero means 5 %. The height comes from the header box, else from the limits, else from the
    // default. So -10 at a height of 200 gives 20, and 0 with limits 300 high gives 15.
    const Case cases[] = {
        {"absolute", 3.0, 200.0, 0.0, 3.0},
        {"0: 5 % of the header height", 0.0, 200.0, 0.0, 10.0},
        {"-10: 10 % of the header height", -10.0, 200.0, 0.0, 20.0},
        {"0 without header box: 5 % of the limits", 0.0, 0.0, 300.0, 15.0},
        {"0 without header box or limits: 5 % of the default height", 0.0, 0.0, 0.0,
         POINT_DEFAULT_SHARE * POINT_DEFAULT_DRAWING_HEIGHT},
        {"not a number: as 0", std::numeric_limits<double>::quiet_NaN(), 200.0, 0.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain drawing stands for the missing header box, which is what makes the later
        // fallbacks, limits and default height, come into play.
        Document document = c.header_height > 0.0 ? kinds_drawing_of_height(c.header_height) : drawing();
        document.header.pdsize = c.pdsize;
        document.header.limmin = {0.0, 0.0};
        document.header.limmax = {1.0, c.limits_height};
        EXPECT_NEAR(point_mark_size(document), c.size, KINDS_TOLERANCE);
        document.header.pdmode = 2;
        const DisplayScene scene = kinds_draw(document, Entity{kinds_point(0.0, 0.0)});
        // The plus is centred on the origin, so its right end lies at half the size: 5 for a size
        // of 10. This ties the size function to what is drawn, not just to its own result.
        EXPECT_NEAR(kinds_box_of(scene).max_x, c.size / 2.0, KINDS_TOLERANCE);
    }
}

TEST(SceneKindsPoint, HostileSizesDrawNothingBeyondTheLimit) {
    // 1e300 still fits (the marks reach ±5e299); the others are left out and counted.
    for (const double size : {1e300, -1e303, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(size);
        // The height of 10 matters for the negative size: 1e303 % of 10 is 1e302, so the marks
        // would reach 5e301, past the range. The positive sizes do not depend on it.
        Document document = kinds_drawing_of_height(10.0);
        document.header.pdsize = size;
        document.header.pdmode = 98;  // a cross, a circle and a square
        const DisplayScene scene = kinds_draw(document, Entity{kinds_point(0.0, 0.0)});
        for (const SceneSegment& s : scene.segments) {
            EXPECT_TRUE(scene_point_in_range(s.x1, s.y1));
            EXPECT_TRUE(scene_point_in_range(s.x2, s.y2));
        }
        // Both checks compare truth values, so they work in both directions: 1e300 has to draw
        // with no loss, and the other two have to draw nothing and report a loss. A mark drawn in
        // part would fail one of them.
        EXPECT_EQ(scene.losses.segments_out_of_range > 0, size != 1e300);
        EXPECT_EQ(scene.segments.empty(), size != 1e300);
    }
}

// ---- XLINE and RAY -------------------------------------------------------------------------------

XLine kinds_xline(double x, double y, double dx, double dy) {
    XLine line;
    // The builder returns the base type shared by both kinds, so the result is assigned through a
    // reference to that base. The derived object's remaining members keep what its own
    // construction gave them.
    static_cast<RayLine&>(line) = new_ray_or_xline({x, y, 0.0}, {dx, dy, 0.0});
    return line;
}

Ray kinds_ray(double x, double y, double dx, double dy) {
    Ray ray;
    // Built exactly like the XLINE above; the type of the entity alone makes the drawn line
    // one-sided.
    static_cast<RayLine&>(ray) = new_ray_or_xline({x, y, 0.0}, {dx, dy, 0.0});
    return ray;
}

TEST(SceneKindsInfiniteLines, ClippedToABox) {
    const SceneExtents box{0.0, 0.0, 100.0, 100.0};
    struct Case {
        const char* name;
        double x, y, dx, dy;
        bool ray;
        bool drawn;
        ClippedLine expected;
    };
    const double d = std::sqrt(0.5);
    // Expected ends are in the order of the direction, from entry to exit. A ray that starts
    // inside begins at its base, (50, 50), and one that starts outside begins where it enters.
    // Touching is not enough to draw: the line x + y = 200 meets the box only at (100, 100), and
    // the ray from (100, 50) leaves at once, so both would have no length.
    const Case cases[] = {
        {"diagonal line", 50, 50, d, d, false, true, {0, 0, 100, 100}},
        {"horizontal line", -500, 30, 1, 0, false, true, {0, 30, 100, 30}},
        {"vertical line outside", 150, 0, 0, 1, false, false, {}},
        {"ray from the centre", 50, 50, 1, 0, true, true, {50, 50, 100, 50}},
        {"ray from outside towards the box", -50, 50, 1, 0, true, true, {0, 50, 100, 50}},
        {"ray from outside away from the box", -50, 50, -1, 0, true, false, {}},
        {"ray from the edge away from the box", 100, 50, 1, 0, true, false, {}},
        {"line touching a corner", 0, 200, d, -d, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ClippedLine> s = clip_infinite_line(c.x, c.y, c.dx, c.dy, c.ray, box);
        ASSERT_EQ(s.has_value(), c.drawn);
        // A line that misses the box has no ends to compare.
        if (!s) continue;
        EXPECT_NEAR(s->x1, c.expected.x1, KINDS_TOLERANCE);
        EXPECT_NEAR(s->y1, c.expected.y1, KINDS_TOLERANCE);
        EXPECT_NEAR(s->x2, c.expected.x2, KINDS_TOLERANCE);
        EXPECT_NEAR(s->y2, c.expected.y2, KINDS_TOLERANCE);
    }
}

TEST(SceneKindsInfiniteLines, KeptAsLinesThatNeverWidenTheExtents) {
    Document document = drawing();
    add(document, line(0, 0, 100, 0));
    // The direction has length 3, so the stored value of exactly 1 further down shows that it was
    // normalised. The line also sits between ordinary ones in the drawing, to test that its place
    // among the other entities costs nothing.
    add(document, kinds_xline(50, 50, 0, 3));
    add(document, line(0, 100, 100, 100));
    add(document, kinds_ray(20, 50, -1, 0));
    add(document, line(100, 0, 100, 100));
    const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
    // The three lines as segments; the XLINE and the RAY as lines of their own, in stored order,
    // their directions made unit.
    EXPECT_EQ(result.snapshot.segments.size(), 3u);
    const std::vector<SceneInfiniteLine>& lines = result.snapshot.infinite_lines;
    // A count of two has to hold before the entries are read by index.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x, 50.0);
    EXPECT_EQ(lines[0].y, 50.0);
    EXPECT_EQ(lines[0].dx, 0.0);
    EXPECT_EQ(lines[0].dy, 1.0);
    EXPECT_EQ(lines[0].ray, 0u);
    EXPECT_EQ(lines[1].x, 20.0);
    EXPECT_EQ(lines[1].dx, -1.0);
    EXPECT_EQ(lines[1].ray, 1u);
    // The box is that of the three lines alone. The vertical line at x = 50 and the ray running
    // left from x = 20 have no end, so letting either count would push the extents out past 0 to
    // 100.
    EXPECT_EQ(result.snapshot.min_x, 0.0);
    EXPECT_EQ(result.snapshot.max_x, 100.0);
    EXPECT_EQ(result.snapshot.min_y, 0.0);
    EXPECT_EQ(result.snapshot.max_y, 100.0);
}

TEST(SceneKindsInfiniteLines, AloneTheExtentsSurroundTheirBasePoints) {
    Document document = drawing();
    add(document, kinds_xline(10, 20, 1, 0));
    const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
    EXPECT_TRUE(result.snapshot.segments.empty());
    ASSERT_EQ(result.snapshot.infinite_lines.size(), 1u);
    EXPECT_TRUE(snapshot_shows_something(result.snapshot));
    // The reach is added on all four sides although the line is horizontal. Taking only the line's
    // own course would leave a box of no height, which could not be fitted to a view.
    EXPECT_NEAR(result.snapshot.min_x, 10.0 - INFINITE_LINE_LONE_REACH, KINDS_TOLERANCE);
    EXPECT_NEAR(result.snapshot.max_x, 10.0 + INFINITE_LINE_LONE_REACH, KINDS_TOLERANCE);
    EXPECT_NEAR(result.snapshot.min_y, 20.0 - INFINITE_LINE_LONE_REACH, KINDS_TOLERANCE);
    EXPECT_NEAR(result.snapshot.max_y, 20.0 + INFINITE_LINE_LONE_REACH, KINDS_TOLERANCE);
}

TEST(SceneKindsInfiniteLines, AttributesAndNoCulling) {
    Document document = drawing();
    LayerRecord green = layer("Green");
    green.color = EntityColor::index(3);
    document.layers.insert_new(green);
    // A positive length is a dash and a negative one a gap, and both count towards the repeat: 5 +
    // 2.5 = 7.5, the period checked below.
    document.linetypes.insert_or_replace(linetype("DASHED", {5.0, -2.5}));
    add(document, line(0, 0, 10, 10));
    XLine coloured = kinds_xline(5, 5, 1, 0);
    coloured.common.layer = "Green";
    coloured.common.line_weight = LineWeight{LineWeightKind::Value, 50};
    coloured.common.linetype = "DASHED";
    add(document, coloured);
    // A line wholly outside the clip box is kept all the same: the view it is drawn in may be anywhere.
    add(document, kinds_xline(0, 10, 1, 0));
    // The box ends at y = 8, so the line at y = 10 lies outside it and the coloured one at y = 5
    // inside. Both have to be in the result.
    const SceneBuildResult result = build_display_scene(document, SceneClipBox{true, -1, -1, 10, 8});
    ASSERT_EQ(result.snapshot.infinite_lines.size(), 2u);
    const SceneInfiniteLine& s = result.snapshot.infinite_lines[0];
    EXPECT_EQ(s.colour, 0x00FF00u);
    EXPECT_EQ(s.line_weight, 50);
    EXPECT_EQ(s.y, 5.0);
    // Patterns are numbered from 1, and 0 means a continuous line. The two assertions come first
    // because the index below is the number less one, which would wrap around for 0.
    ASSERT_NE(s.pattern, 0u);
    ASSERT_LE(s.pattern, result.snapshot.line_patterns.size());
    EXPECT_EQ(result.snapshot.line_patterns[s.pattern - 1].period, 7.5);
    EXPECT_EQ(result.snapshot.infinite_lines[1].pattern, 0u);
}

TEST(SceneKindsInfiniteLines, ModelSpaceOfInfiniteLinesIsDrawable) {
    Document document = drawing();
    const Handle block = new_block(document, "Other");
    // This line is the bait: if the ray did not count as something to draw in model space, the
    // block would be shown instead and its segment would appear in the result.
    add_to(document, block, line(0, 0, 1, 1));
    add(document, kinds_ray(0, 0, 1, 1));
    const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
    // The ray alone: the block is not drawn in its place.
    EXPECT_TRUE(result.snapshot.segments.empty());
    ASSERT_EQ(result.snapshot.infinite_lines.size(), 1u);
    EXPECT_EQ(result.snapshot.infinite_lines[0].x, 0.0);
}

TEST(SceneKindsInfiniteLines, HostileValuesKeepNothing) {
    Document document = drawing();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Point3 base;
        Vector3 direction;
        std::uint64_t out_of_range;  // told as a segment not drawn
    };
    // The first, second and fourth values cannot be placed and are reported as one loss each. The
    // direction along z is a valid line that has no length in the plan view, so it is dropped
    // without being counted.
    const Case cases[] = {
        {"base not a number", {nan, 0, 0}, {1, 0, 0}, 1},
        {"direction not a number", {0, 0, 0}, {nan, 0, 0}, 1},
        {"direction along z: a point from above", {0, 0, 0}, {0, 0, 1}, 0},
        {"base beyond the coordinate limit", {1e301, 0, 0}, {1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are set directly, without the builder used by the other tests, so the bad
        // values reach the drawing code as they are written here.
        XLine bad;
        bad.base_point = c.base;
        bad.direction = c.direction;
        DisplayScene scene = scene_over(document);
        emit_scene_entity(scene, Entity{bad}, SceneTransform{}, 0);
        EXPECT_TRUE(scene.infinite_lines.empty());
        EXPECT_TRUE(scene.segments.empty());
        EXPECT_EQ(scene.losses.segments_out_of_range, c.out_of_range);
    }
}

// ---- SOLID and TRACE -----------------------------------------------------------------------------

std::vector<Point2> kinds_fill_ring(const DisplayScene& scene, std::size_t fill) {
    std::vector<Point2> ring;
    // All fills share one vertex array, and each names its part of it by a first index and a
    // count. The copy keeps the closing separator, so callers see one entry more than the ring has
    // points. The checked access throws when a fill points past the array.
    const SceneFill& f = scene.fills.at(fill);
    for (std::uint32_t i = 0; i < f.vertex_count; ++i) {
        const SceneFillVertex& v = scene.fill_vertices.at(f.first_vertex + i);
        ring.push_back({v.x, v.y});
    }
    return ring;
}

TEST(SceneKindsSolid, FilledInCornerOrderWithItsOutline) {
    struct Case {
        const char* name;
        Solid solid;
        std::vector<Point2> ring;  // without the separator
    };
    // The corners are stored in a zigzag: the third lies above the first and the fourth above the
    // second. Joined in stored order they would cross like a bow tie, so the ring has to run 1, 2,
    // 4, 3 and back to 1.
    Solid square = new_solid({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0});
    // The fourth corner repeats the third, which is how a triangle is stored. The repeat must not
    // appear in the ring: it has three points and the closing one.
    Solid triangle = new_solid({0, 0, 0}, {10, 0, 0}, {5, 8, 0}, {5, 8, 0});
    Solid mirrored = square;
    // The corners are in the plane of the normal. For a normal pointing straight down, the
    // arbitrary axis rule of DXF gives an x axis of (-1, 0, 0) and leaves y as it is, so (10, 0)
    // is drawn at (-10, 0).
    mirrored.normal = {0, 0, -1};
    const Case cases[] = {
        {"four corners: 1, 2, 4, 3", square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"three corners", triangle, {{0, 0}, {10, 0}, {5, 8}, {0, 0}}},
        {"normal down: x mirrored", mirrored, {{0, 0}, {-10, 0}, {-10, 10}, {0, 10}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        Solid solid = c.solid;
        solid.common.color = EntityColor::index(1);
        const DisplayScene scene = kinds_draw(document, Entity{solid});
        ASSERT_EQ(scene.fills.size(), 1u);
        // Colours hold red in the lowest byte: index 1, red, is 0x0000FF, and blue in the
        // multiline tests is 0xFF0000.
        EXPECT_EQ(scene.fills[0].colour, 0x0000FFu);
        EXPECT_EQ(scene.fills[0].fill_rule, 1u);
        const std::vector<Point2> ring = kinds_fill_ring(scene, 0);
        // The extra entry is the separator that ends a ring: five points and one separator for the
        // square, four and one for the triangle. It is a vertex with NaN for x, checked after the
        // loop.
        ASSERT_EQ(ring.size(), c.ring.size() + 1);
        for (std::size_t i = 0; i < c.ring.size(); ++i) {
            EXPECT_NEAR(ring[i].x, c.ring[i].x, KINDS_TOLERANCE) << i;
            EXPECT_NEAR(ring[i].y, c.ring[i].y, KINDS_TOLERANCE) << i;
        }
        EXPECT_TRUE(std::isnan(ring.back().x));
        // The outline has four segments for the triangle too, although its fill ring has only
        // three sides.
        ASSERT_EQ(scene.segments.size(), 4u);
        EXPECT_EQ(scene.segments[0].colour, 0x0000FFu);
        // The second side has to end at the ring's third point, so the outline follows the same
        // corner order as the fill. For the square that is x = 10, the fourth corner; in stored
        // order it would be 0.
        EXPECT_NEAR(scene.segments[1].x2, c.ring[2].x, KINDS_TOLERANCE);
    }
}

TEST(SceneKindsSolid, CornersOutOfRangeLeaveTheFillOut) {
    Document document = drawing();
    const DisplayScene scene =
        kinds_draw(document, Entity{new_solid({0, 0, 0}, {1e301, 0, 0}, {0, 1, 0}, {1, 1, 0})});
    EXPECT_TRUE(scene.fills.empty());
    // A fill that is given up must also take back the vertices it had already added, since the
    // array is shared with the fills that follow.
    EXPECT_TRUE(scene.fill_vertices.empty());
}

// ---- MLINE ---------------------------------------------------------------------------------------

MLineVertex kinds_mline_vertex(double x, double y, double dx, double dy, double mx, double my) {
    MLineVertex v;
    v.position = {x, y, 0.0};
    // The direction of the segment that leaves this vertex. The last vertex of an open multiline
    // has none, and the L below repeats the direction of the segment that arrives there.
    v.direction = {dx, dy, 0.0};
    // The line on which the elements cross this vertex: square to the segment at an end, on the
    // bisector at a corner.
    v.miter_direction = {mx, my, 0.0};
    return v;
}

// An L of two segments: (0, 0) → (10, 0) → (10, 10), miters square at the ends, bisecting the corner.
MLine kinds_mline_l() {
    // Both parts of the unit bisector. At the corner (10, 0) an element 0.5 to the left has to lie
    // 0.5 / d = 0.707 along it to stay 0.5 away from both segments, and (10, 0) + 0.707 × (-d, d)
    // is (9.5, 0.5).
    const double d = std::sqrt(0.5);
    MLine mline = default_mline();
    mline.vertices = {kinds_mline_vertex(0, 0, 1, 0, 0, 1), kinds_mline_vertex(10, 0, 0, 1, -d, d),
                      kinds_mline_vertex(10, 10, 0, 1, -1, 0)};
    return mline;
}

TEST(SceneKindsMLine, StandardStyleByJustificationAndScale) {
    struct Case {
        const char* name;
        std::uint16_t justification;
        double scale;
        double left;   // offset of the element of style offset 0.5
        double right;  // of -0.5
    };
    // The justification first shifts the style's offsets so that the middle (1), the topmost
    // element (0) or the lowest (2) lies on the vertices, then the scale multiplies them. For top,
    // 0.5 and -0.5 become 0 and -1; a scale of -2 then gives 0 and 2, which puts the second
    // element on the other side.
    const Case cases[] = {
        {"zero", 1, 1.0, 0.5, -0.5},          {"top", 0, 1.0, 0.0, -1.0},
        {"bottom", 2, 1.0, 1.0, 0.0},         {"zero, scale 4", 1, 4.0, 2.0, -2.0},
        {"top, scale -2", 0, -2.0, 0.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        MLine mline = kinds_mline_l();
        mline.justification = c.justification;
        mline.scale = c.scale;
        const DisplayScene scene = kinds_draw(document, Entity{mline});
        // Two elements with two segments each, with no caps and no joint from the standard style.
        ASSERT_EQ(scene.segments.size(), 4u);
        // Element of offset a: (0, a) → (10 − a, a) → (10 − a, 10).
        for (const double a : {c.left, c.right}) {
            EXPECT_TRUE(kinds_has_segment(scene, 0, a, 10 - a, a)) << a;
            EXPECT_TRUE(kinds_has_segment(scene, 10 - a, a, 10 - a, 10)) << a;
        }
    }
}

TEST(SceneKindsMLine, StyleElementsColoursCapsAndClosing) {
    Document document = drawing();
    LayerRecord blue = layer("Blue");
    blue.color = EntityColor::index(5);
    document.layers.insert_new(blue);
    MLineStyle style = default_mline_style("Walls");
    style.common.handle = 0x500;
    style.flags = 16 | 256 | 2;  // line caps at both ends, joints
    // Colours are held in a list of their own, matched to these elements by position, so both
    // lists need the same order and length.
    style.elements = {{"BYLAYER", 1.0, 0}, {"BYLAYER", 0.0, 0}, {"BYLAYER", -1.0, 0}};
    *style.element_colors = {EntityColor::by_layer(), EntityColor::index(1), EntityColor::by_block()};
    document.objects.insert(0x500, DocObject{style});
    MLine mline = kinds_mline_l();
    mline.common.layer = "Blue";
    mline.common.color = EntityColor::index(3);
    mline.style_handle = 0x500;

    const DisplayScene scene = kinds_draw(document, Entity{mline});
    // Three elements of two segments, a cap at each end and one joint.
    ASSERT_EQ(scene.segments.size(), 9u);
    // Elements are drawn one after the other and each has two segments here, so segments 0, 2 and
    // 4 are the first of each element. Caps and joints have to come later for these positions to
    // hold.
    EXPECT_EQ(scene.segments[0].colour, 0xFF0000u);        // by layer: blue
    EXPECT_EQ(scene.segments[2].colour, 0x0000FFu);        // index 1: red
    EXPECT_EQ(scene.segments[4].colour, 0x00FF00u);        // by block: the multiline's own green
    EXPECT_TRUE(kinds_has_segment(scene, 0, -1, 0, 1));    // start cap
    // The last vertex is (10, 10) with its miter along x, so the outer elements at 1 and -1 end at
    // x = 9 and x = 11. The joint below joins the same two elements on the bisector of the corner.
    EXPECT_TRUE(kinds_has_segment(scene, 9, 10, 11, 10));  // end cap
    EXPECT_TRUE(kinds_has_segment(scene, 9, 1, 11, -1));   // joint

    // Found by name when the handle names nothing; closed: a third segment per element, no caps.
    mline.style_handle = 0x999;
    // The style was stored as "Walls", so this is found only if names are compared without regard
    // to case.
    mline.style_name = "WALLS";
    // The 2 closes the multiline; with 1 alone, as in the last case, it stays open. Closing adds a
    // segment from the last vertex to the first, and with no free ends there is nothing for the
    // style's caps to go on.
    mline.flags = 1 | 2;
    const DisplayScene closed = kinds_draw(document, Entity{mline});
    EXPECT_EQ(closed.segments.size(), 3u * 3u + 3u);  // three joints when closed
    // Without a style of that name: the standard two lines.
    mline.style_name = "NONE";
    mline.flags = 1;
    // Two elements and two open segments, with neither the caps nor the joints of the other style.
    EXPECT_EQ(kinds_draw(document, Entity{mline}).segments.size(), 4u);
}

TEST(SceneKindsMLine, FillAndRoundCaps) {
    Document document = drawing();
    MLineStyle style = default_mline_style("Filled");
    style.common.handle = 0x600;
    style.flags = 1 | 64;  // fill, round start cap
    // The fill has a colour of its own, index 4, cyan. The elements are by layer, so a fill that
    // took their colour would not come out as 0xFFFF00.
    style.fill_entity_color = EntityColor::index(4);
    style.elements = {{"BYLAYER", 0.5, 0}, {"BYLAYER", -0.5, 0}};
    *style.element_colors = {EntityColor::by_layer(), EntityColor::by_layer()};
    document.objects.insert(0x600, DocObject{style});
    MLine mline = kinds_mline_l();
    // The elements start at (0, 0.5) and (0, -0.5), so the round start cap is a half circle of
    // radius 0.5 about the origin. Its outermost point is (-0.5, 0), and an end of one of its
    // pieces has to fall there for the box to reach -0.5.
    mline.style_handle = 0x600;
    const DisplayScene scene = kinds_draw(document, Entity{mline});
    ASSERT_EQ(scene.fills.size(), 1u);
    EXPECT_EQ(scene.fills[0].colour, 0xFFFF00u);
    EXPECT_EQ(scene.fills[0].vertex_count, 12u);  // two rings of five points and a separator each
    // The round cap bulges backwards from the start: its points reach x = -0.5.
    EXPECT_NEAR(kinds_box_of(scene).min_x, -0.5, 1e-6);
}

TEST(SceneKindsMLine, BreaksOfTheVertexParameters) {
    Document document = drawing();
    MLine mline = kinds_mline_l();
    // Leaves one segment, from (0, 0) to (10, 0). The second vertex keeps its bisecting miter, so
    // the element at 0.5 ends at x = 9.5, not at 10.
    mline.vertices.resize(2);
    // The first element: dashes from 1 to 3 and from 5 to the end; the second: whole.
    mline.vertices[0].parameters = {{0.5, 1.0, 3.0, 5.0}, {-0.5, 0.0}};
    const DisplayScene scene = kinds_draw(document, Entity{mline});
    // Two dashes of the first element and the one unbroken line of the second.
    ASSERT_EQ(scene.segments.size(), 3u);
    EXPECT_TRUE(kinds_has_segment(scene, 1, 0.5, 3, 0.5));
    EXPECT_TRUE(kinds_has_segment(scene, 5, 0.5, 9.5, 0.5));
}

TEST(SceneKindsMLine, HostileValues) {
    Document document = drawing();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A scale that leaves the elements' offsets not finite: each element's two pieces are told as
    // not finite.
    for (const double scale : {nan, std::numeric_limits<double>::infinity(), 1e308}) {
        SCOPED_TRACE(scale);
        MLine huge = kinds_mline_l();
        // 1e308 is itself a finite number, but half of it is still far beyond the range of
        // coordinates that are drawn, so it has to end like the other two.
        huge.scale = scale;
        const DisplayScene drawn = kinds_draw(document, Entity{huge});
        EXPECT_TRUE(drawn.segments.empty());
        EXPECT_GE(drawn.losses.segments_out_of_range, 4u);
    }
    MLine nan_miter = kinds_mline_l();
    nan_miter.vertices[1].miter_direction = {nan, nan, 0};
    // The corner is the vertex shared by both segments, so a NaN here reaches the pieces on either
    // side of it. Nothing that is not finite may be left among the segments.
    nan_miter.vertices[1].position = {nan, 0, 0};
    const DisplayScene scene = kinds_draw(document, Entity{nan_miter});
    for (const SceneSegment& s : scene.segments)
        EXPECT_TRUE(std::isfinite(s.x1) && std::isfinite(s.x2));
    // A miter along its segment sets the element off square to the segment.
    MLine flat = kinds_mline_l();
    // This miter runs along the segment and has no part across it, so no distance along it,
    // however long, would reach an offset of 0.5. The element has to start at (0, 0.5) instead,
    // while the corner still ends it at x = 9.5.
    flat.vertices[0].miter_direction = {1, 0, 0};
    EXPECT_TRUE(kinds_has_segment(kinds_draw(document, Entity{flat}), 0, 0.5, 9.5, 0.5));
}

TEST(SceneKindsMLine, PiecesLeftOutStillEndTheLoops) {
    // 100,000 vertices that map to no point, under a style of 5,000 elements: the multiline stops
    // once it has tried as many pieces as the budget holds segments.
    Document document = drawing();
    MLineStyle style = default_mline_style("Many");
    style.common.handle = 0x800;
    for (int i = 0; i < 5000; ++i)
        style.elements.push_back({"BYLAYER", 0.001 * i, 0});
    document.objects.insert(0x800, DocObject{style});
    MLine mline = default_mline();
    mline.style_handle = 0x800;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Tried in full, 100,000 vertices under 5,000 elements would be about 500 million pieces. None
    // of them can be drawn, so the budget never fills, and the loops cannot rely on it alone to
    // end them.
    mline.vertices.assign(100000, kinds_mline_vertex(nan, 0, 1, 0, 0, 1));
    DisplayScene scene = scene_over(document);
    scene.budget_bytes = 64 * 1024;
    const auto start = std::chrono::steady_clock::now();
    emit_scene_entity(scene, Entity{mline}, SceneTransform{}, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(scene.segments.empty());
    EXPECT_GT(scene.losses.segments_out_of_range, 0u);
    // The losses stand for the pieces tried. The budget of 65,536 bytes divided by the size of a
    // segment is the number allowed, plus one for the attempt that finds the limit reached.
    EXPECT_LE(scene.losses.segments_out_of_range, scene.budget_bytes / sizeof(SceneSegment) + 1);
    // The count alone would not notice loops that stop reporting but keep running through the
    // remaining pieces; the time does. The limit is wide so that a slow machine still passes.
    EXPECT_LT(seconds, 2.0);
}

// ---- Meshes --------------------------------------------------------------------------------------

PolyfaceMesh kinds_polyface(const std::vector<Point3>& points,
                            const std::vector<std::array<std::int16_t, 4>>& faces) {
    PolyfaceMesh mesh = default_polyface_mesh();
    for (const Point3& p : points) {
        PolyfaceVertex v;
        v.location = p;
        mesh.vertices.push_back(v);
    }
    // Indices count from 1. A negative one hides the edge that starts at that corner, and 0 marks
    // a corner not used, which is how a triangle or a single edge fits in four places.
    for (const auto& indices : faces) {
        PolyfaceFace face;
        face.indices = indices;
        mesh.faces.push_back(face);
    }
    return mesh;
}

TEST(SceneKindsMeshes, PolyfaceVisibleEdges) {
    // The fifth point is raised to z = 5 and serves the case of a face that does not lie flat; its
    // edges are drawn as seen from above.
    const std::vector<Point3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {20, 0, 5}};
    struct Case {
        const char* name;
        std::vector<std::array<std::int16_t, 4>> faces;
        std::size_t segments;
        std::uint64_t faces_out_of_range;  // told
    };
    // Traced for the least index: face 1, -32768, 3 loses both edges at its bad corner and keeps 3
    // to 1; face -32768, 2 has no other edge to keep; the quadrilateral adds its four sides, so 5
    // in all. Each bad face is counted once, however many of its edges fail. -32768 is tested
    // because its positive counterpart does not fit in 16 bits.
    const Case cases[] = {
        {"one quadrilateral", {{1, 2, 3, 4}}, 4, 0},
        {"a hidden edge from vertex 2", {{1, -2, 3, 4}}, 3, 0},
        {"every edge hidden", {{-1, -2, -3, -4}}, 0, 0},
        {"two triangles sharing an edge: drawn once", {{1, 2, 3, 0}, {1, 3, 4, 0}}, 5, 0},
        {"a triangle with a raised corner", {{2, 5, 3, 0}}, 3, 0},
        {"an index past the vertices", {{1, 2, 9, 0}}, 1, 1},
        {"a hidden index past the vertices", {{1, 2, -9, 0}}, 1, 1},
        {"the least index, in two faces", {{1, -32768, 3, 0}, {-32768, 2, 0, 0}, {1, 2, 3, 4}}, 5, 2},
        {"two corners: one edge", {{1, 2, 0, 0}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        const DisplayScene scene = kinds_draw(document, Entity{kinds_polyface(square, c.faces)});
        EXPECT_EQ(scene.segments.size(), c.segments);
        EXPECT_EQ(scene.losses.faces_out_of_range, c.faces_out_of_range);
    }
}

TEST(SceneKindsMeshes, PolygonMeshGrid) {
    struct Case {
        std::uint16_t flags;
        std::size_t segments;
    };
    // 3 × 4: 3 rows of 3 edges, 4 columns of 2; closing N adds 3, closing M adds 4.
    const Case cases[] = {{16, 17}, {16 | 32, 20}, {16 | 1, 21}, {16 | 1 | 32, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        PolygonMesh mesh = default_polygon_mesh();
        mesh.m_count = 3;
        mesh.n_count = 4;
        mesh.flags = c.flags;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) {
                MeshVertex v;
                // The vertices are stored row by row, with the N index j running fastest. x grows
                // by 10 along a row and y by 5 from row to row, plus j, so neighbours in a row and
                // in a column differ visibly. The edge from (30, 3) to (30, 8) joins rows 0 and 1
                // in the last column.
                v.location = {static_cast<double>(j * 10), static_cast<double>(i * 5 + j), 0.0};
                mesh.vertices.push_back(v);
            }
        }
        Document document = drawing();
        const DisplayScene scene = kinds_draw(document, Entity{mesh});
        EXPECT_EQ(scene.segments.size(), c.segments);
        EXPECT_TRUE(kinds_has_segment(scene, 0, 0, 10, 1));
        EXPECT_TRUE(kinds_has_segment(scene, 30, 3, 30, 8));
    }
    // Counts the vertices do not fill: nothing drawn, and told; a mesh without vertices loses nothing.
    struct Counts {
        const char* name;
        std::uint16_t m;
        std::uint16_t n;
        std::size_t vertices;
        std::uint64_t told;
    };
    // The product of the counts is what the vertices have to fill: 100 × 100 needs 10,000 and
    // finds 10, and -1 read as unsigned 65535 would need 196,605 and finds 9. A count of 0 with
    // vertices present is a loss as well.
    const Counts counts[] = {
        {"fewer vertices than the grid", 100, 100, 10, 1},
        {"M stored as -1", 65535, 3, 9, 1},
        {"N of 0", 3, 0, 9, 1},
        {"no vertices and no grid", 0, 0, 0, 0},
    };
    for (const Counts& c : counts) {
        SCOPED_TRACE(c.name);
        PolygonMesh mesh = default_polygon_mesh();
        mesh.m_count = c.m;
        mesh.n_count = c.n;
        mesh.vertices.resize(c.vertices);
        Document document = drawing();
        const DisplayScene scene = kinds_draw(document, Entity{mesh});
        EXPECT_TRUE(scene.segments.empty());
        EXPECT_EQ(scene.losses.meshes_without_grid, c.told);
    }
}

TEST(SceneKindsMeshes, SubdivisionMeshEdgesSeenFromAbove) {
    Mesh cube = default_mesh();
    // The faces of this kind count their vertices from 0, unlike those of the polyface mesh.
    cube.vertices = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                     {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    // Each edge of the cube belongs to two of the six sides, so 24 sides of faces have to come
    // down to 12 edges. The last face is a triangle with one corner that does not exist.
    cube.faces = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5},
                  {2, 3, 7, 6}, {3, 0, 4, 7}, {0, 99, 1}};
    Document document = drawing();
    const DisplayScene scene = kinds_draw(document, Entity{cube});
    // Twelve edges drawn once each; the four upright ones are points from above; the edges of the
    // face naming vertex 99 are left out but its edge 1 → 0, already drawn.
    EXPECT_EQ(scene.segments.size(), 8u);
    EXPECT_TRUE(kinds_has_segment(scene, 0, 0, 10, 0));
}

TEST(SceneKindsMeshes, HugeMeshesStopWithTheBudget) {
    // Meshes of more edges than are compared for repeats, drawn into a budget of 64 KiB.
    Mesh mesh = default_mesh();
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // 300,000 faces of four edges are 1.2 million, and the polyface below has as many. They all
    // lie on the same few edges, so if repeats were still removed at this size only a handful of
    // segments would remain and the budget would not be tested.
    mesh.faces.assign(300000, std::vector<std::uint64_t>{0, 1, 2, 3});
    PolyfaceMesh polyface = kinds_polyface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {});
    PolyfaceFace face;
    face.indices = {1, 2, 3, 0};
    polyface.faces.assign(400000, face);
    PolygonMesh grid = default_polygon_mesh();
    // 300 rows of 299 edges and as many in the columns, 179,400 in all, and none of them repeats
    // another.
    grid.m_count = 300;
    grid.n_count = 300;
    grid.vertices.resize(90000);
    for (std::size_t i = 0; i < grid.vertices.size(); ++i)
        grid.vertices[i].location = {static_cast<double>(i % 300), static_cast<double>(i / 300), 0.0};
    for (const Entity& entity : {Entity{mesh}, Entity{polyface}, Entity{grid}}) {
        Document document = drawing();
        DisplayScene scene = scene_over(document);
        scene.budget_bytes = 64 * 1024;
        const auto start = std::chrono::steady_clock::now();
        emit_scene_entity(scene, entity, SceneTransform{}, 0);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The limit holds for everything the scene keeps, not only for its segments.
        EXPECT_LE(scene_bytes_held(scene), scene.budget_bytes);
        EXPECT_LT(seconds, 5.0);
        // Running out of room ends the drawing but does not undo it: what fitted before stays.
        EXPECT_FALSE(scene.segments.empty());
    }
}

// ---- HELIX ---------------------------------------------------------------------------------------

TEST(SceneKindsHelix, DrawsItsCurveAsASpline) {
    Helix helix = default_helix();
    Spline curve = default_spline();
    curve.degree = 3;
    curve.control_points = {{0, 0, 0}, {5, 10, 1}, {10, -10, 2}, {15, 0, 3}};
    // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. Repeating the end knots four times
    // makes the curve start and end exactly at the first and last control point.
    curve.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    helix.spline = curve;
    Document document = drawing();
    const DisplayScene drawn = kinds_draw(document, Entity{helix});
    DisplayScene expected = scene_over(document);
    // The reference is the same curve drawn directly as a spline under the same transform. Both go
    // through the same arithmetic, so the coordinates can be compared without a tolerance. The
    // helix's own measures stay at their defaults, as only its stored curve decides what is drawn.
    emit_spline(expected, SceneTransform{}, curve);
    ASSERT_FALSE(drawn.segments.empty());
    ASSERT_EQ(drawn.segments.size(), expected.segments.size());
    for (std::size_t i = 0; i < drawn.segments.size(); ++i) {
        EXPECT_EQ(drawn.segments[i].x1, expected.segments[i].x1);
        EXPECT_EQ(drawn.segments[i].y2, expected.segments[i].y2);
    }
}

// ---- WIPEOUT -------------------------------------------------------------------------------------

Wipeout kinds_wipeout() {
    Wipeout wipeout = default_wipeout();
    // The insertion is the lower left corner and the two vectors are the sides of the image, so
    // the frame covers x from 10 to 30 and y from 0 to 10.
    wipeout.insertion = {10, 0, 0};
    wipeout.u_vector = {20, 0, 0};
    wipeout.v_vector = {0, 10, 0};
    return wipeout;
}

TEST(SceneKindsWipeout, FrameByTheDrawingsSetting) {
    struct Case {
        const char* name;
        bool variables;
        bool named;          // named "ACAD_WIPEOUT_VARS" in the named-object dictionary
        std::int16_t frame;  // of the named (or only) object
        std::size_t segments;
    };
    const Case cases[] = {
        {"no variables: frames shown", false, false, 0, 4},
        {"frames off", true, false, 0, 0},
        {"frames on", true, false, 1, 4},
        {"frames shown, not plotted", true, false, 2, 4},
        {"the named object decides over one of a smaller handle", true, true, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        if (c.variables) {
            WipeoutVariables variables;
            variables.common.handle = 0x700;
            variables.display_frame = c.frame;
            document.objects.insert(0x700, DocObject{variables});
            // The second object has the smaller handle and turns the frames off, so taking the
            // first one found would draw nothing. The dictionary entry points to 0x700, which
            // turns them on.
            if (c.named) {
                WipeoutVariables other;
                other.common.handle = 0x600;
                other.display_frame = 0;
                document.objects.insert(0x600, DocObject{other});
                Dictionary root;
                root.common.handle = 0x650;
                root.entries = {{"ACAD_WIPEOUT_VARS", 0x700}};
                document.objects.insert(0x650, DocObject{root});
                // Without this handle the dictionary is just another object, and nothing would
                // lead from the header to the named entry.
                document.header.named_objects_dictionary_handle = 0x650;
            }
        }
        const DisplayScene scene = kinds_draw(document, Entity{kinds_wipeout()});
        EXPECT_EQ(scene.segments.size(), c.segments);
        if (c.segments == 0) continue;
        EXPECT_TRUE(kinds_has_segment(scene, 10, 0, 30, 0));
        EXPECT_TRUE(kinds_has_segment(scene, 30, 0, 30, 10));
        EXPECT_TRUE(kinds_has_segment(scene, 10, 10, 10, 0));
    }
}

TEST(SceneKindsWipeout, PolygonBoundaryInImageCoordinates) {
    // Image rows run downward: (-0.5, -0.5) is the top-left corner of the image.
    Wipeout wipeout = kinds_wipeout();
    wipeout.clip_boundary_type = 2;
    // A boundary point (u, v) is drawn at x = 10 + 20 × (u + 0.5) and y = 10 × (0.5 - v). So (0.5,
    // -0.5) becomes (30, 10) and (-0.5, 0.5) becomes (10, 0), the lower left corner.
    wipeout.clip_boundary = {{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}, {-0.5, -0.5}};
    Document document = drawing();
    const DisplayScene scene = kinds_draw(document, Entity{wipeout});
    // Four points give three sides because the last repeats the first. Closing the polygon once
    // more would add a side of no length.
    ASSERT_EQ(scene.segments.size(), 3u);
    EXPECT_TRUE(kinds_has_segment(scene, 10, 10, 30, 10));
    EXPECT_TRUE(kinds_has_segment(scene, 30, 10, 10, 0));
}

// ---- TOLERANCE -----------------------------------------------------------------------------------

TEST(SceneKindsTolerance, RowsAndFields) {
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> rows;
    };
    // %%v or %%V ends a field and ^J ends a row; a letter in the gdt font becomes its symbol, and
    // font options after a bar are skipped. The first text has five separators in its first row
    // and so six fields, the last three empty. Empty fields are kept beside filled ones, but rows
    // with nothing in them vanish, so the fourth text yields no rows.
    const Case cases[] = {
        {"{\\Fgdt;r}%%v1%%v2%%v%%v%%v^J10", {{"\u25CE", "1", "2", "", "", ""}, {"10"}}},
        {"{\\Fgdt;j}%%v{\\Fgdt;n}0.5{\\Fgdt;m}%%vA%%vB", {{"\u2316", "\u23000.5\u24C2", "A", "B"}}},
        {"{\\fgdt|b0|i0;b}%%V0.1", {{"\u22A5", "0.1"}}},
        {"%%v%%v^J^J", {}},
        {"%%c5", {{"\u00D85"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tolerance_rows(c.text), c.rows);
    }
}

TEST(SceneKindsTolerance, FrameBoxesAndTexts) {
    Document document = drawing();
    DimStyleRecord iso;
    iso.name = "ISO-25";
    iso.handle = 0x80;
    // The text height is the style's height times its scale, 2.5 × 2 = 5, which the first two
    // cases expect. The third finds no style and falls back to the header's 0.18.
    iso.dimtxt = 2.5;
    iso.dimscale = 2.0;
    document.dim_styles.insert_new(iso);
    Tolerance tolerance = default_tolerance();
    tolerance.text = "{\\Fgdt;r}%%v1%%v22%%v%%v%%v^J10";
    tolerance.insertion = {100, 50, 0};
    struct Case {
        const char* name;
        std::string style;
        std::optional<std::uint64_t> style_handle;
        double height;
    };
    // In the second case the handle leads to the style although the name says something else, so
    // the handle has to be followed before the name.
    const Case cases[] = {
        {"by name", "ISO-25", std::nullopt, 5.0},
        {"by handle (as DWG files name it)", "Standard", 0x80, 5.0},
        {"no such style: the header's", "Nothing", std::nullopt, 0.18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tolerance.dimension_style = c.style;
        tolerance.dwg_value = c.style_handle;
        const DisplayScene scene = kinds_draw(document, Entity{tolerance});
        const double h = c.height;
        // Row 1: ◎ (square, 2h), "1" (square), "22" (2.5h); row 2: "10" (2.5h).
        ASSERT_EQ(scene.texts.size(), 4u);
        EXPECT_EQ(text_of(scene, 0), u"\u25CE");
        // Texts come row by row and from left to right, so the second row's only text is the last
        // one.
        EXPECT_EQ(text_of(scene, 3), u"10");
        for (const SceneText& t : scene.texts)
            EXPECT_NEAR(t.height, h, KINDS_TOLERANCE);
        // Row 1: its left side, three box ends, its top and bottom; row 2: its left side, one box
        // end and its bottom (its top is row 1's bottom).
        EXPECT_EQ(scene.segments.size(), 6u + 3u);
        // The insertion is the middle of the first row's left side, and a row is 2h high. With h =
        // 5 the first row runs from y = 55 to 45 and the second from 45 to 35.
        EXPECT_TRUE(kinds_has_segment(scene, 100, 50 + h, 100, 50 - h));
        // The widths of the first row add up to 2h + 2h + 2.5h = 6.5h, so with h = 5 its top side
        // runs from x = 100 to 132.5.
        EXPECT_TRUE(kinds_has_segment(scene, 100, 50 + h, 100 + 6.5 * h, 50 + h));
        // The second row is only as wide as its own text, 2.5h, and does not stretch to the width
        // of the row above.
        EXPECT_TRUE(kinds_has_segment(scene, 100 + 2.5 * h, 50 - h, 100 + 2.5 * h, 50 - 3 * h));
        EXPECT_TRUE(kinds_has_segment(scene, 100, 50 - 3 * h, 100 + 2.5 * h, 50 - 3 * h));
    }
}

TEST(SceneKindsTolerance, DirectionTurnsTheFrame) {
    Document document = drawing();
    Tolerance tolerance = default_tolerance();
    // One letter makes a square box, 2 by 2 at a height of 1, which before turning spans x from 0
    // to 2 and y from -1 to 1.
    tolerance.text = "A";
    tolerance.dimension_style = "None";  // no such style: the header's height
    tolerance.x_direction = {0, 3, 0};   // in model space a direction only
    document.header.dimtxt = 1.0;
    const DisplayScene scene = kinds_draw(document, Entity{tolerance});
    ASSERT_EQ(scene.texts.size(), 1u);
    EXPECT_NEAR(scene.texts[0].rotation, KINDS_PI / 2, KINDS_TOLERANCE);
    // The direction is 3 long, but the height stays that of the header, so the length does not act
    // as a scale.
    EXPECT_NEAR(scene.texts[0].height, 1.0, KINDS_TOLERANCE);
    // The frame turned a quarter: its bottom line runs up x = 1, its top line up x = -1.
    EXPECT_TRUE(kinds_has_segment(scene, 1, 0, 1, 2));
    EXPECT_TRUE(kinds_has_segment(scene, -1, 0, -1, 2));
}

// ---- Inside blocks -------------------------------------------------------------------------------

// Each kind drawn in model space and through a reference of a block that holds it, placed at
// (100, 50): the same records, moved.
TEST(SceneKindsBlocks, EachKindMovesWithItsReference) {
    Document base = drawing();
    // 35 is 32 + 3, a cross with a circle. The size is absolute, so the marks do not depend on the
    // height of either drawing and can be compared directly.
    base.header.pdmode = 35;
    base.header.pdsize = 1.0;
    Tolerance tolerance = default_tolerance();
    tolerance.text = "{\\Fgdt;j}%%v0.1";
    PolygonMesh grid = default_polygon_mesh();
    grid.m_count = 2;
    grid.n_count = 2;
    // The last corner is raised to z = 1, so the grid is not flat and the plan view has to drop
    // the height in both drawings alike.
    for (const Point3& p : {Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{0, 1, 0}, Point3{1, 1, 1}}) {
        MeshVertex v;
        v.location = p;
        grid.vertices.push_back(v);
    }
    Mesh mesh = default_mesh();
    mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}};
    mesh.faces = {{0, 1, 2}};
    Helix helix = default_helix();
    Spline curve = default_spline();
    curve.control_points = {{0, 0, 0}, {1, 2, 0}, {2, -2, 1}, {3, 0, 2}};
    curve.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    helix.spline = curve;
    const std::vector<std::pair<const char*, Entity>> kinds = {
        {"point", Entity{kinds_point(1, 2)}},
        {"solid", Entity{new_solid({0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 3, 0})}},
        {"mline", Entity{kinds_mline_l()}},
        {"polyface", Entity{kinds_polyface({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{1, 2, -3, 0}})}},
        {"polygon mesh", Entity{grid}},
        {"mesh", Entity{mesh}},
        {"helix", Entity{helix}},
        {"wipeout", Entity{kinds_wipeout()}},
        {"tolerance", Entity{tolerance}},
    };
    for (const auto& [name, entity] : kinds) {
        SCOPED_TRACE(name);
        Document model = base;
        add_entity(model, entity);
        Document placed = base;
        const Handle block = new_block(placed, "K");
        Entity inside = entity;
        // The owner decides where an entity belongs. It has to be set before the entity is added,
        // so that it is held by the block and reaches model space only through the reference.
        entity_common(inside).owner = block;
        add_entity(placed, inside);
        add(placed, new_insert("K", {100, 50, 0}));
        const SceneBuildResult a = build_display_scene(model, SceneClipBox{});
        const SceneBuildResult b = build_display_scene(placed, SceneClipBox{});
        ASSERT_FALSE(a.snapshot.segments.empty());
        // The loop below pairs the segments by index, so the counts have to agree first, and the
        // reference has to draw the block's content in the same order as model space does.
        ASSERT_EQ(a.snapshot.segments.size(), b.snapshot.segments.size());
        for (std::size_t i = 0; i < a.snapshot.segments.size(); ++i) {
            const SceneSegment& s = a.snapshot.segments[i];
            const SceneSegment& t = b.snapshot.segments[i];
            EXPECT_NEAR(t.x1, s.x1 + 100, 1e-9) << i;
            EXPECT_NEAR(t.y1, s.y1 + 50, 1e-9) << i;
            EXPECT_NEAR(t.x2, s.x2 + 100, 1e-9) << i;
            EXPECT_NEAR(t.y2, s.y2 + 50, 1e-9) << i;
        }
        ASSERT_EQ(a.snapshot.fills.size(), b.snapshot.fills.size());
        ASSERT_EQ(a.snapshot.texts.size(), b.snapshot.texts.size());
        for (std::size_t i = 0; i < a.snapshot.texts.size(); ++i) {
            EXPECT_NEAR(b.snapshot.texts[i].x, a.snapshot.texts[i].x + 100, 1e-9);
            // A reference without scale moves a text and leaves its height alone.
            EXPECT_NEAR(b.snapshot.texts[i].height, a.snapshot.texts[i].height, 1e-12);
        }
    }
}

TEST(SceneKindsBlocks, InfiniteLinesInABlock) {
    Document document = drawing();
    const Handle block = new_block(document, "K");
    add_to(document, block, kinds_xline(0, 0, 1, 0));
    add(document, line(0, 0, 200, 100));
    Insert insert = new_insert("K", {50, 20, 0});
    insert.rotation = KINDS_PI / 2;  // the line runs up x = 50
    add(document, insert);
    const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
    // The single segment is the ordinary line; the infinite one stays infinite inside a block and
    // is not cut into a segment.
    EXPECT_EQ(result.snapshot.segments.size(), 1u);
    ASSERT_EQ(result.snapshot.infinite_lines.size(), 1u);
    const SceneInfiniteLine& placed = result.snapshot.infinite_lines[0];
    // The base point (0, 0) of the block lands on the insertion, (50, 20), and the direction (1,
    // 0) turned by a quarter becomes (0, 1). The direction is turned but not moved.
    EXPECT_NEAR(placed.x, 50.0, 1e-9);
    EXPECT_NEAR(placed.y, 20.0, 1e-9);
    EXPECT_NEAR(placed.dx, 0.0, 1e-12);
    EXPECT_NEAR(placed.dy, 1.0, 1e-12);
}

TEST(SceneKindsBlocks, ScaledRotatedAndMirroredReferencesCarryMultilinesAndTolerances) {
    struct Case {
        const char* name;
        double scale_x;
        double scale_y;
        double rotation;
    };
    const Case cases[] = {
        {"scale 2", 2, 2, 0},
        {"scale 3, a quarter turn", 3, 3, KINDS_PI / 2},
        {"mirrored in x", -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        document.header.dimtxt = 1.0;
        const Handle block = new_block(document, "K");
        MLine mline = kinds_mline_l();
        // The multiline is added before the tolerance, so its four segments come first in the
        // result and can be taken from the front below; the tolerance frame follows.
        add_to(document, block, mline);
        Tolerance tolerance = default_tolerance();
        tolerance.text = "A";
        tolerance.dimension_style = "None";
        tolerance.insertion = {-20, 0, 0};
        add_to(document, block, tolerance);
        Insert insert = new_insert("K", {0, 0, 0});
        insert.scale_x = c.scale_x;
        insert.scale_y = c.scale_y;
        insert.rotation = c.rotation;
        add(document, insert);
        const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
        const SceneSegments& s = result.snapshot.segments;
        ASSERT_GE(s.size(), 4u);
        // The model-space drawing of the same multiline, mapped point by point.
        Document model = drawing();
        // Drawn without a reference to get the unplaced segments; the scale and the turn are then
        // applied to them by hand and compared with what the reference produced.
        const DisplayScene expected = kinds_draw(model, Entity{mline});
        const double cr = std::cos(c.rotation);
        const double sr = std::sin(c.rotation);
        // A scene made only to hold the first four segments, so that the search helper can be used
        // on a snapshot's data.
        DisplayScene actual;
        actual.segments.assign(s.begin(), s.begin() + 4);
        for (const SceneSegment& e : expected.segments) {
            // The scale comes first and the rotation second, as a reference applies them. With a
            // scale of 3 and a quarter turn, (10, 0) becomes (30, 0) and then (0, 30).
            const auto mx = [&](double x, double y) { return cr * c.scale_x * x - sr * c.scale_y * y; };
            const auto my = [&](double x, double y) { return sr * c.scale_x * x + cr * c.scale_y * y; };
            EXPECT_TRUE(kinds_has_segment(actual, mx(e.x1, e.y1), my(e.x1, e.y1), mx(e.x2, e.y2),
                                          my(e.x2, e.y2), 1e-9))
                << e.x1 << " " << e.y1 << " " << e.x2 << " " << e.y2;
        }
        ASSERT_EQ(result.snapshot.texts.size(), 1u);
        // The header's height of 1 grows with the scale. The mirrored reference has a scale of -1,
        // and a height cannot be negative, so its size without the sign is expected.
        EXPECT_NEAR(result.snapshot.texts[0].height, std::fabs(c.scale_x), 1e-9);
    }
}

// ---- Capacity ------------------------------------------------------------------------------------

TEST(SceneKindsCapacity, EstimatesCoverTheDrawnSegments) {
    Document document = drawing();
    // 98 is 64 + 32 + 2, a plus mark with a circle and a square: 2 + 32 + 4 = 38 segments from a
    // single point, so an estimate of one per entity would fail.
    document.header.pdmode = 98;
    document.header.pdsize = 1.0;
    Tolerance tolerance = default_tolerance();
    tolerance.text = "{\\Fgdt;r}%%v1%%v2%%v%%v%%v^J10";
    const std::vector<Entity> entities = {
        Entity{kinds_point(0, 0)}, Entity{kinds_xline(0, 0, 1, 0)},
        Entity{kinds_mline_l()},   Entity{kinds_polyface({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{1, 2, 3, 0}})},
        Entity{kinds_wipeout()},   Entity{tolerance}};
    for (const Entity& entity : entities) {
        SCOPED_TRACE(entity_dxf_name(entity));
        SceneCapacityEstimator estimator(document);
        const SceneCapacity capacity = estimator.of_entity(entity);
        DisplayScene scene = scene_over(document);
        scene.drawn = SceneExtents{-10, -10, 10, 10};
        emit_scene_entity(scene, entity, SceneTransform{}, 0);
        // The estimate may be too high but not too low, because room is set aside from it before
        // anything is drawn. The infinite line adds no segment, so any estimate covers it.
        EXPECT_GE(capacity.segments, scene.segments.size());
        EXPECT_GE(capacity.texts, scene.texts.size());
    }
}

// Draws `entity` alone and checks its segment estimate against what it drew: equal when `exact`, else
// not below. Returns the estimate.
std::uint64_t expect_estimated_segments(const Document& document, const Entity& entity, bool exact) {
    SCOPED_TRACE(entity_dxf_name(entity));
    SceneCapacityEstimator estimator(document);
    const SceneCapacity capacity = estimator.of_entity(entity);
    DisplayScene scene = scene_over(document);
    emit_scene_entity(scene, entity, SceneTransform{}, 0);
    // Both branches report the same entity against its own drawing. The exact one also catches an
    // estimate that is too generous.
    if (exact) {
        EXPECT_EQ(capacity.segments, scene.segments.size());
    } else {
        EXPECT_GE(capacity.segments, scene.segments.size());
    }
    // The value goes back to the caller so that it can be held to an upper limit too, which the
    // comparison with the drawing does not give when the curve draws nothing.
    return capacity.segments;
}

// A polyline's estimate is the pieces it draws: an open one draws one fewer than its vertices, and
// the bulge of its last vertex starts no piece. The pool draws each run in room of its estimate, so
// one segment too many per wire left every run's segments to be moved down after it.
TEST(SceneKindsCapacity, PolylinesAreEstimatedAtThePiecesTheyDraw) {
    struct Case {
        const char* name;
        std::vector<double> bulges;  // one vertex per bulge, along the x axis
        bool closed;
        bool exact;  // every piece straight: the estimate is the drawn count itself
    };
    // Five vertices are four pieces when open and five when closed. The bulge on the third vertex
    // would curve the piece after it: open, there is no such piece and two straight ones are
    // expected exactly; closed, it curves the closing piece, which may be estimated higher than it
    // is drawn.
    const std::vector<Case> cases{
        {"no vertex", {}, false, true},
        {"one vertex", {0}, false, true},
        {"one vertex, closed", {0}, true, true},
        {"two vertices", {0, 0}, false, true},
        {"two vertices, closed", {0, 0}, true, true},
        {"five vertices", {0, 0, 0, 0, 0}, false, true},
        {"five vertices, closed", {0, 0, 0, 0, 0}, true, true},
        {"bulge on the last vertex of an open one", {0, 0, 0.5}, false, true},
        {"bulge on the last vertex of a closed one", {0, 0, 0.5}, true, false},
        {"bulge inside", {0, 1, 0}, false, false},
    };
    const Document document = drawing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is built as both kinds of polyline, so the two have to follow the same
        // rule about the last vertex and closing.
        LwPolyline light;
        light.closed = c.closed;
        Polyline2D heavy;
        heavy.flags = c.closed ? 1 : 0;
        for (std::size_t i = 0; i < c.bulges.size(); ++i) {
            // A zigzag, so that a closed one's last piece is not drawn over its first.
            const double x = static_cast<double>(i);
            const double y = static_cast<double>(i % 2);
            light.vertices.push_back(LwVertex{x, y, c.bulges[i]});
            Polyline2DVertex vertex;
            vertex.location = Point3{x, y, 0};
            vertex.bulge = c.bulges[i];
            heavy.vertices.push_back(vertex);
        }
        for (const Entity& entity : {Entity{light}, Entity{heavy}})
            expect_estimated_segments(document, entity, c.exact);
    }
}

// An arc's or an ellipse's estimate is the pieces its sweep is drawn in, not a fixed count: a short
// arc of a symbol drawn in a few pieces would otherwise leave room for dozens, and every run of the
// pool after it would be moved down. A sweep past any piece count is held to the most drawn.
TEST(SceneKindsCapacity, CurvesAreEstimatedAtThePiecesTheyDraw) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double start;
        double end;
        bool drawn;  // the curve's points are finite, so every piece is drawn
    };
    // An end below the start runs on through zero: from 5.5 to 1.3 the sweep is 1.3 + 2π - 5.5 =
    // 2.08, about a third of a turn, and from 0.1 to 0.09 it is almost a whole one. The NaN end
    // gives no points to draw, so its estimate is only required not to be below the count.
    const std::vector<Case> cases{
        {"a sliver", 0.0, 1e-9, true},
        {"a quarter", 0.0, HALF_PI, true},
        {"a third, across the start of the turn", 5.5, 1.3, true},
        {"almost a whole turn", 0.1, 0.09, true},
        {"a whole turn", 0.0, TWO_PI, true},
        {"many turns", 0.0, 1e6, true},
        {"a start past the end by more than a turn", 100.0, 1.0, true},
        {"a NaN end", 0.0, nan, false},
    };
    const Document document = drawing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arc arc;
        arc.radius = 2.0;
        arc.start_angle = c.start;
        arc.end_angle = c.end;
        Ellipse ellipse;
        // The axis is as long as the arc's radius and both curves get the same start and end, so
        // each sweep is checked for the two kinds under like conditions.
        ellipse.major_axis = Vector3{2.0, 0.0, 0.0};
        ellipse.start_parameter = c.start;
        ellipse.end_parameter = c.end;
        // 192 is the most that either curve may ask for, whatever its sweep: 1e6 radians are about
        // 159,000 turns and still have to stay within it, and so does the sweep that is not a
        // number.
        for (const Entity& entity : {Entity{arc}, Entity{ellipse}})
            EXPECT_LE(expect_estimated_segments(document, entity, c.drawn), 192u);
    }
}

}  // namespace
}  // namespace cad
