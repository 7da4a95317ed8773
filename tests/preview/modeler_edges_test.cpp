// 3DSOLID, REGION, BODY and surfaces in the scene: their ACIS edges projected on the drawing plane, in
// model space and through block references, with the colour and layer rules of every kind, and what
// bodies that cannot be drawn leave in the notifications.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/space/nurbs.h"
#include "core/platform/work_pool.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/modeler_edges.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace {

using namespace testing_preview;

// Each string in the second line is preceded by its length: 16 characters, then 19, then an empty
// one of length 0. A changed string needs a changed count, or the reader would split the line in
// the wrong place.
constexpr std::string_view MODELER_HEADER =
    "400 0 1 0\n16 Autodesk AutoCAD 19 ASM 223.0.1.1930 NT 0\n1 1e-06 1e-10\n";

// A legacy SAT body whose edges are straight between the given point pairs, then one circle of radius
// `radius` about the origin in the plane of `normal` (none when the radius is 0).
std::string modeler_sat(const std::vector<std::pair<Point3, Point3>>& lines, double radius = 0.0,
                        const Vector3& normal = {0, 0, 1}) {
    // A record is named by its position, with the body at 0, and `$-1` points at nothing. `next`
    // is the position of the record about to be written, so it has to keep step with the records
    // in the text.
    std::string text(MODELER_HEADER);
    text += "body $-1 $-1 $-1 $-1 #\n";
    std::size_t next = 1;
    // Seventeen significant digits bring a double back unchanged, which lets tests compare
    // straight ends exactly. The longest such number takes 24 characters, so three of them and the
    // fixed text fit into 96.
    const auto point = [](const Point3& p) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "point $-1 %.17g %.17g %.17g #\n", p.x, p.y, p.z);
        return std::string(buffer);
    };
    for (const auto& [a, b] : lines) {
        // Each line takes six records in this order: edge, two vertices, two points, curve. The
        // first edge is record 1, with vertices 2 and 3, points 4 and 5 and curve 6; the next edge
        // is record 7.
        const std::size_t edge = next;
        text += "edge $-1 $" + std::to_string(edge + 1) + " $" + std::to_string(edge + 2) + " $-1 $" +
                std::to_string(edge + 5) + " forward #\n";
        text += "vertex $-1 $" + std::to_string(edge) + " $" + std::to_string(edge + 3) + " #\n";
        text += "vertex $-1 $" + std::to_string(edge) + " $" + std::to_string(edge + 4) + " #\n";
        text += point(a) + point(b);
        // The same line along x is written for each edge, whatever way the edge runs. The tests
        // expect the drawn ends at the points of the vertices, so these numbers do not place the
        // edge.
        text += "straight-curve $-1 0 0 0 1 0 0 I I #\n";
        next += 6;
    }
    if (radius > 0.0) {
        // The circle closes on itself, so one vertex serves as both ends and four records are
        // enough: edge, vertex, point, curve. The axis chosen below is perpendicular only if the
        // normal has no x part when its z exceeds 0.5 in size, and no z part otherwise; (0, 0, 1)
        // and (1, 0, 0) both meet this.
        const std::size_t edge = next;
        // A major axis perpendicular to the normal.
        const Vector3 major = std::fabs(normal.z) > 0.5 ? Vector3{radius, 0, 0} : Vector3{0, 0, radius};
        text += "edge $-1 $" + std::to_string(edge + 1) + " $" + std::to_string(edge + 1) + " $-1 $" +
                std::to_string(edge + 3) + " forward #\n";
        text += "vertex $-1 $" + std::to_string(edge) + " $" + std::to_string(edge + 2) + " #\n";
        // The tip of the major axis lies on the circle, which makes it a valid point for the edge
        // to start and end at.
        text += point(Point3{major.x, major.y, major.z});
        char buffer[256];
        // The 1 after the two vectors is the ratio of the axes, which makes the ellipse a circle.
        std::snprintf(buffer, sizeof buffer,
                      "ellipse-curve $-1 0 0 0 %.17g %.17g %.17g %.17g %.17g %.17g 1 I I #\n", normal.x,
                      normal.y, normal.z, major.x, major.y, major.z);
        text += buffer;
    }
    return text;
}

// A modeler entity of `kind` (3DSOLID, REGION, BODY or a surface) holding `sat`.
Entity modeler_entity(EntityKind kind, const std::string& sat) {
    AcisBody body;
    body.sat_text.assign(sat);
    switch (kind) {
        case EntityKind::Region: {
            Region region;
            region.acis = body;
            return Entity{region};
        }
        case EntityKind::Body: {
            Body value;
            value.acis = body;
            return Entity{value};
        }
        case EntityKind::Surface: {
            Surface surface = new_surface(2);
            surface.acis = body;
            return Entity{surface};
        }
        // Solid3D comes here, as does any kind without a branch of its own.
        default: {
            Solid3D solid;
            solid.acis = body;
            return Entity{solid};
        }
    }
}

// A part of the text is enough, so a test can look for the fixed words of a message that also
// carries other details.
bool has_message(const PreviewSnapshot& snapshot, std::string_view part) {
    for (const Notification& n : snapshot.notifications.entries)
        if (n.message.find(part) != std::string::npos) return true;
    return false;
}

// In this version a string is written as @ and its length: 4 for "Test", 8 for "ACIS 7.0", 0 for
// the empty one. The "@7 unknown" in the edges of spline_sat follows the same rule.
constexpr std::string_view MODELER_HEADER_7 = "700 0 1 0\n@4 Test @8 ACIS 7.0 @0 \n1 1e-06 1e-10\n";

// A version 7 SAT body of `count` B-spline edges: each the curve of `degree` through `points` (ACIS's
// knots: 0 and 1 of multiplicity `degree`), moved up by its index, over its whole range.
std::string spline_sat(std::size_t count, std::uint64_t degree, const std::vector<Point3>& points) {
    // `points` must hold degree + 1 entries, because two knots of multiplicity `degree` describe a
    // single span: four points for degree 3, 41 for degree 40. The text states no number of
    // points, so a wrong count would shift what is read after them.
    std::string text(MODELER_HEADER_7);
    text += "body $-1 -1 $-1 $-1 $-1 $-1 #\n";
    char buffer[128];
    for (std::size_t i = 0; i < count; ++i) {
        // Each edge takes two records after the body at 0: edge i is at 1 + 2i and its curve
        // directly behind it, so edge 2 is record 5 with curve 6.
        const std::size_t edge = 1 + 2 * i;
        // Both vertices are `$-1`. The 0 and 1 beside them are the parameters where the edge
        // starts and ends, so its ends can come only from the curve.
        text += "edge $-1 -1 $-1 $-1 0 $-1 1 $-1 $" + std::to_string(edge + 1) + " forward @7 unknown #\n";
        text += "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs " + std::to_string(degree) +
                " open 2 0 " + std::to_string(degree) + " 1 " + std::to_string(degree);
        for (const Point3& p : points) {
            std::snprintf(buffer, sizeof buffer, " %.17g %.17g %.17g", p.x, p.y + static_cast<double>(i),
                          p.z);
            text += buffer;
        }
        text += " 0 } I I #\n";
    }
    return text;
}

TEST(ModelerScene, EveryKindDrawsItsEdgesInModelSpaceAndInABlock) {
    const std::string sat = modeler_sat({{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {10, 5, 2}}}, 2.0);
    for (const EntityKind kind :
         {EntityKind::Solid3D, EntityKind::Region, EntityKind::Body, EntityKind::Surface}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Model space: two straight edges and the circle in the arcs' steps (48), at their places.
        {
            Document document = drawing();
            Entity entity = modeler_entity(kind, sat);
            entity_common(entity).color = EntityColor::index(1);
            add_entity(document, std::move(entity));
            const DisplayScene scene = draw_model_space(document);
            // Segments come in the order of the body's edges: 0 and 1 are straight, 2 to 49 are
            // the circle. A quarter of its 48 pieces is 12, so the quarter turn ends with segment
            // 2 + 11 = 13.
            ASSERT_EQ(scene.segments.size(), 2u + 48u);
            EXPECT_EQ(scene.segments[0].x2, 10.0);
            EXPECT_EQ(scene.segments[1].y2, 5.0);
            EXPECT_NEAR(scene.segments[2].x1, 2.0, 1e-12);
            EXPECT_NEAR(scene.segments[13].x2, 0.0, 1e-9);  // a quarter turn on: (0, 2)
            EXPECT_NEAR(scene.segments[13].y2, 2.0, 1e-9);
            // Colour index 1 is red, and a segment keeps red in the lowest byte of its colour.
            EXPECT_EQ(scene.segments[0].colour, 0x0000FFu);
        }
        // A block on layer "0", colour by block, placed at (100, 50) twice as large on layer "WALLS" in
        // green: the reference's colour and layer.
        {
            Document document = drawing();
            document.layers.insert_new(layer("WALLS"));
            const Handle block = new_block(document, "B");
            Entity entity = modeler_entity(kind, sat);
            // The owner makes the body part of the block, so that it is drawn through the
            // reference. The model space branch above leaves the owner as it is.
            entity_common(entity).owner = block;
            entity_common(entity).color = EntityColor::by_block();
            add_entity(document, std::move(entity));
            Insert insert;
            insert.block_name = "B";
            insert.insertion = {100, 50, 0};
            insert.scale_x = insert.scale_y = insert.scale_z = 2;
            insert.common.layer = "WALLS";
            insert.common.color = EntityColor::index(3);
            add(document, insert);
            const DisplayScene scene = draw_model_space(document);
            ASSERT_EQ(scene.segments.size(), 2u + 48u);
            // A point p lands at 2p + (100, 50): x = 10 goes to 120, y = 5 to 60, and the start of
            // the circle from x = 2 to 104. The circle keeps its 48 pieces at twice the size.
            EXPECT_NEAR(scene.segments[0].x1, 100.0, 1e-9);
            EXPECT_NEAR(scene.segments[0].x2, 120.0, 1e-9);
            EXPECT_NEAR(scene.segments[1].y2, 60.0, 1e-9);
            EXPECT_NEAR(scene.segments[2].x1, 104.0, 1e-9);
            EXPECT_EQ(scene.segments[0].colour, 0x00FF00u);
            EXPECT_EQ(scene_layer_name(scene, scene.segments[0].layer), "WALLS");
        }
    }
}

TEST(ModelerScene, EdgesSeenEndOnDrawNothingAndArcsSeenEdgeOnAreStraight) {
    Document document = drawing();
    // A vertical edge projects on one point; a circle standing in the x = 0 plane on its diameter.
    add_entity(document,
               modeler_entity(EntityKind::Solid3D, modeler_sat({{{1, 1, 0}, {1, 1, 5}}}, 3.0, {1, 0, 0})));
    const DisplayScene scene = draw_model_space(document);
    // Seen from the side, the circle of radius 3 runs forth and back over one line of length 6 on
    // the y axis. A single segment has to stand for it, and the vertical edge must not add one of
    // zero length.
    ASSERT_EQ(scene.segments.size(), 1u);
    const SceneSegment& s = scene.segments[0];
    // Either end of the diameter may come first, hence the absolute value.
    EXPECT_NEAR(std::fabs(s.y2 - s.y1), 6.0, 1e-9);
    EXPECT_NEAR(s.x1, 0.0, 1e-12);
    EXPECT_NEAR(s.x2, 0.0, 1e-12);
}

TEST(ModelerScene, AModelSpaceOfSolidsAloneIsDrawable) {
    Document document = drawing();
    add_entity(document, modeler_entity(EntityKind::Solid3D, modeler_sat({{{0, 0, 0}, {4, 3, 0}}})));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    EXPECT_TRUE(snapshot_shows_something(snapshot));
    ASSERT_EQ(snapshot.segments.size(), 1u);
    // The far end of the edge is (4, 3), so this shows that the edges of a body also reach the
    // extents of the snapshot.
    EXPECT_EQ(snapshot.max_x, 4.0);
}

TEST(ModelerScene, BodiesThatCannotBeDrawnAreTold) {
    struct Case {
        std::string name;
        // A function rather than a string, so that the text larger than the limit is built only
        // when its case runs and is freed after use.
        std::function<std::string()> sat;
        std::string told;  // empty: nothing told
    };
    const Case cases[] = {
        {"no data: nothing drawn, nothing told", [] { return std::string(); }, ""},
        {"data that do not read", [] { return std::string("no ACIS here"); }, "could not be read"},
        {"data beyond the limit, never read",
         [] { return std::string(MODELER_HEADER) + std::string(MODELER_DRAW_BYTES_LIMIT, ' '); },
         "more modeler data than the display reads"},
        {"an edge on a curve not drawn",
         [] {
             // Records 0 to 2 are the body, the edge and the curve it names as `$2`. The text
             // itself can be read; it is the kind of curve that keeps the edge from being drawn,
             // so the message counts edges instead of calling the data unreadable.
             return std::string(MODELER_HEADER) +
                    "body $-1 $-1 $-1 $-1 #\nedge $-1 $-1 $-1 $-1 $2 forward #\nhelix-curve $-1 0 0 0 0 0 1 "
                    "I I #\n";
         },
         "1 edge(s) of solids"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        add_entity(document, modeler_entity(EntityKind::Solid3D, c.sat()));
        // The plain line shows that a failing body does not stop the rest of the drawing: it is
        // the one segment expected in each case.
        add(document, line(0, 0, 1, 1));
        const PreviewSnapshot snapshot = build_display_snapshot(document);
        EXPECT_EQ(snapshot.segments.size(), 1u);
        if (c.told.empty()) {
            EXPECT_TRUE(snapshot.notifications.entries.empty());
        } else {
            EXPECT_TRUE(has_message(snapshot, c.told));
            // One cause gives one entry, with no second message for what follows from it.
            EXPECT_EQ(snapshot.notifications.entries.size(), 1u);
        }
    }
}

TEST(ModelerScene, ABodyOfManyEdgesStaysWithinTheSceneBudget) {
    // 25,000 straight edges under a budget of 512 KiB: the scene stops, says so, and keeps what fits.
    std::vector<std::pair<Point3, Point3>> lines;
    for (int i = 0; i < 25000; ++i)
        lines.push_back({{0, static_cast<double>(i), 0}, {1, static_cast<double>(i), 0}});
    Document document = drawing();
    add_entity(document, modeler_entity(EntityKind::Solid3D, modeler_sat(lines)));
    const std::uint64_t budget = std::uint64_t{1} << 19;
    const PreviewSnapshot snapshot = build_display_snapshot(document, budget);
    // The budget cuts the body short but must not reject it as a whole.
    EXPECT_GT(snapshot.segments.size(), 0u);
    EXPECT_LE(snapshot.segments.size() * sizeof(SceneSegment), budget);
    EXPECT_TRUE(has_message(snapshot, SCENE_BUDGET_MESSAGE));
}

TEST(ModelerScene, BlockCopiesOfABodySpendTheExpansionBudgetByItsSize) {
    // A body of about 2 KB in a block placed by a 1000 x 1000 grid, under an expansion budget of
    // 100,000 units: the copies stop after about 400, and the walk says so.
    std::vector<std::pair<Point3, Point3>> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back({{0, static_cast<double>(i), 0}, {1, static_cast<double>(i), 0}});
    const std::string sat = modeler_sat(lines);
    Document document = drawing();
    const Handle block = new_block(document, "B");
    Entity entity = modeler_entity(EntityKind::Solid3D, sat);
    entity_common(entity).owner = block;
    add_entity(document, std::move(entity));
    Insert grid;
    grid.block_name = "B";
    // One reference stands for a million copies of ten edges each, ten million segments if nothing
    // stopped the walk.
    grid.is_minsert = true;
    grid.row_count = 1000;
    grid.column_count = 1000;
    grid.row_spacing = 20;
    grid.column_spacing = 20;
    add(document, grid);
    SceneWalkOptions options;
    options.expansion_budget = 100000;
    SceneBuildResult result = build_display_scene(document, SceneClipBox{}, options);
    // A copy is charged by the bytes of its body's text, not as one entity, so a large body uses
    // up the budget in fewer copies.
    const std::uint64_t units_per_copy = sat.size() / MODELER_BYTES_PER_EXPANSION_UNIT;
    // Each copy draws its ten straight edges as ten segments, so a tenth of the segments is the
    // number of copies.
    const std::uint64_t copies = result.snapshot.segments.size() / 10;
    EXPECT_GT(copies, 0u);
    // The extra one leaves room for a copy at the very edge of the budget, which the rounded-down
    // division does not count.
    EXPECT_LE(copies, options.expansion_budget / units_per_copy + 1);
    EXPECT_TRUE(has_message(result.snapshot, BLOCK_EXPANSION_MESSAGE));
}

TEST(ModelerScene, BSplineEdgesAreSampledThroughTheKernelInModelSpaceAndInABlock) {
    const std::vector<Point3> points{{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}};
    const std::string sat = spline_sat(1, 3, points);
    // The curve to compare with repeats each end knot degree + 1 times, one more than the SAT text
    // does: 4 points + 3 + 1 = 8 knots.
    const NurbsCurve curve = *nurbs_curve_new(3, points, {0, 0, 0, 0, 1, 1, 1, 1});
    // Offset 0 stands for a body in model space and 100 for one in a block inserted there, so the
    // same checks serve both.
    for (const double offset : {0.0, 100.0}) {
        SCOPED_TRACE(offset);
        Document document = drawing();
        if (offset == 0.0) {
            add_entity(document, modeler_entity(EntityKind::Solid3D, sat));
        } else {
            const Handle block = new_block(document, "B");
            Entity entity = modeler_entity(EntityKind::Solid3D, sat);
            entity_common(entity).owner = block;
            add_entity(document, std::move(entity));
            Insert insert;
            insert.block_name = "B";
            insert.insertion = {offset, 0, 0};
            add(document, insert);
        }
        const DisplayScene scene = draw_model_space(document);
        // A single chord from (0, 0) to (3, 0) would pass the checks of the ends below; several
        // pieces show that the curve was sampled.
        ASSERT_GE(scene.segments.size(), 4u);
        EXPECT_NEAR(scene.segments.front().x1, offset, 1e-9);
        EXPECT_NEAR(scene.segments.back().x2, offset + 3.0, 1e-9);
        EXPECT_NEAR(scene.segments.back().y2, 0.0, 1e-9);
        // Every sampled point lies on the curve: its height is that of the curve at its x.
        for (const SceneSegment& s : scene.segments) {
            // The control points step evenly in x, so x = 3t rises steadily and a bisection finds
            // the parameter that belongs to the end of a piece. Sixty halvings narrow the interval
            // to about the precision of a double.
            double low = 0.0;
            double high = 1.0;
            for (int i = 0; i < 60; ++i) {
                // The conditional selects which bound moves: `low` while the curve is still left
                // of the point, `high` otherwise. The offset is taken off first because the curve
                // itself was not moved.
                const double middle = (low + high) / 2;
                (nurbs_point_at(curve, middle).x < s.x2 - offset ? low : high) = middle;
            }
            EXPECT_NEAR(nurbs_point_at(curve, low).y, s.y2, 1e-6);
        }
    }
}

TEST(ModelerScene, SplineWorkIsBoundedAndTold) {
    // 500 edges of degree 40 over zigzagging control points: more work than a walk spends on curves.
    std::vector<Point3> zigzag;
    // Degree 40 needs exactly 41 points. Their heights jump between 0 and 50, so the curve is far
    // from a straight line.
    for (int i = 0; i < 41; ++i)
        zigzag.push_back({static_cast<double>(i), i % 2 == 0 ? 0.0 : 50.0, 0});
    Document document = drawing();
    add_entity(document, modeler_entity(EntityKind::Solid3D, spline_sat(500, 40, zigzag)));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    // The limit on curve work shortens the drawing but must not empty it.
    EXPECT_GT(snapshot.segments.size(), 0u);
    EXPECT_TRUE(has_message(snapshot, "beyond the work it spends on curves"));
}

TEST(ModelerScene, APoolDrawsSplineBodiesAsTheWalkDoes) {
    const std::vector<Point3> points{{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}};
    Document document = drawing();
    for (int i = 0; i < 300; ++i) {
        add(document, line(0, i, 10, i));
        if (i % 100 == 0) add_entity(document, modeler_entity(EntityKind::Region, spline_sat(3, 3, points)));
    }
    const PreviewSnapshot alone = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr);
    platform::WorkPool pool(4);
    const PreviewSnapshot pooled = build_display_snapshot(document, SCENE_BUDGET_BYTES, &pool, 1);
    ASSERT_EQ(pooled.segments.size(), alone.segments.size());
    // Compared by index and without tolerance: with a pool the segments must be the same numbers
    // in the same order as without one.
    for (std::size_t i = 0; i < alone.segments.size(); ++i) {
        EXPECT_EQ(pooled.segments[i].x1, alone.segments[i].x1) << i;
        EXPECT_EQ(pooled.segments[i].y2, alone.segments[i].y2) << i;
    }
}

}  // namespace
}  // namespace cad
