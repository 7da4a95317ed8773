// Block copies drawn from their block's geometry: the records match those of copies transformed and
// drawn anew, which copies qualify, and the scene budget ending the copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/preview/scene/block_expansion.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/scene_walk.h"
#include "core/shape/insert_transform.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace block_geometry_test {

using namespace testing_preview;

constexpr double PI_VALUE = 3.14159265358979323846;

Circle circle(double x, double y, double r) {
    Circle value;
    value.center = {x, y, 0.0};
    value.radius = r;
    return value;
}

Hatch solid_disc(double x, double y, double r) {
    Hatch hatch;
    hatch.solid_fill = true;
    HatchBoundaryPath path;
    path.flags = 1;
    HatchArcEdge edge;
    edge.center = {x, y};
    edge.radius = r;
    edge.start_angle = 0.0;
    edge.end_angle = 2.0 * PI_VALUE;
    path.edges.push_back(edge);
    hatch.boundary_paths.push_back(path);
    return hatch;
}

Hatch solid_square(double x, double y, double side) {
    Hatch hatch;
    hatch.solid_fill = true;
    HatchBoundaryPath path;
    path.flags = 1;
    const Point2 corners[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    for (int i = 0; i < 4; ++i)
        path.edges.push_back(HatchLineEdge{corners[i], corners[(i + 1) % 4]});
    hatch.boundary_paths.push_back(path);
    return hatch;
}

// A block "B" of every kind that copies draw from the block's geometry, one entity on layer "0" in
// a by-block colour, and a text (always drawn anew).
void symbol_block(Document& d) {
    d.layers.insert_new(layer("R"));
    const Handle b = new_block(d, "B");
    Line on_zero = line(-4, 0, -1.5, 0);
    on_zero.common.color = EntityColor::by_block();
    add_to(d, b, on_zero);
    add_to(d, b, circle(0, 0, 1.5));
    Arc arc;
    arc.center = {0, 0, 0};
    arc.radius = 2.5;
    // A sweep away from a whole number of steps: a sweep of exactly so many steps is drawn in one more
    // or one fewer piece as the rounding of a copy's turned angles falls, and from the block's
    // geometry in the block's own number.
    arc.start_angle = 0.5;
    arc.end_angle = 2.3;
    add_to(d, b, arc);
    Ellipse ellipse;
    ellipse.center = {5, 1, 0};
    ellipse.major_axis = {2, 1, 0};
    ellipse.ratio = 0.4;
    ellipse.start_parameter = 0.3;
    ellipse.end_parameter = 4.0;
    add_to(d, b, ellipse);
    LwPolyline polyline;
    polyline.vertices = {{0, -3, 0.4}, {3, -3, 0}, {3, -5, -1.0}, {0, -5, 0}};
    polyline.closed = true;
    add_to(d, b, polyline);
    // A spline is sampled to a tolerance in drawing units, so each copy samples its own.
    Spline spline;
    spline.degree = 2;
    spline.control_points = {{0, 4, 0}, {2, 6, 0}, {4, 4, 0}};
    spline.knots = {0, 0, 0, 1, 1, 1};
    add_to(d, b, spline);
    add_to(d, b, solid_disc(8, 0, 1));
    add_to(d, b, solid_square(-9, -1, 2));
    Text label = text("T1", 0, 3);
    add_to(d, b, label);
}

void expect_same_scene(const DisplayScene& fresh, const DisplayScene& mapped) {
    ASSERT_EQ(fresh.segments.size(), mapped.segments.size());
    const double size =
        std::fmax(fresh.drawn.max_x - fresh.drawn.min_x, fresh.drawn.max_y - fresh.drawn.min_y);
    const double tolerance = 1e-12 * std::fmax(size, 1.0);
    for (std::size_t i = 0; i < fresh.segments.size(); ++i) {
        const SceneSegment& a = fresh.segments[i];
        const SceneSegment& b = mapped.segments[i];
        EXPECT_NEAR(a.x1, b.x1, tolerance) << i;
        EXPECT_NEAR(a.y1, b.y1, tolerance) << i;
        EXPECT_NEAR(a.x2, b.x2, tolerance) << i;
        EXPECT_NEAR(a.y2, b.y2, tolerance) << i;
        EXPECT_EQ(a.colour, b.colour) << i;
        EXPECT_EQ(a.layer, b.layer) << i;
        EXPECT_EQ(a.line_weight, b.line_weight) << i;
        EXPECT_EQ(a.width, b.width) << i;
    }
    ASSERT_EQ(fresh.fills.size(), mapped.fills.size());
    for (std::size_t i = 0; i < fresh.fills.size(); ++i) {
        EXPECT_EQ(fresh.fills[i].first_vertex, mapped.fills[i].first_vertex);
        EXPECT_EQ(fresh.fills[i].vertex_count, mapped.fills[i].vertex_count);
        EXPECT_EQ(fresh.fills[i].colour, mapped.fills[i].colour);
        EXPECT_EQ(fresh.fills[i].layer, mapped.fills[i].layer);
        EXPECT_EQ(fresh.fills[i].fill_rule, mapped.fills[i].fill_rule);
    }
    ASSERT_EQ(fresh.fill_vertices.size(), mapped.fill_vertices.size());
    for (std::size_t i = 0; i < fresh.fill_vertices.size(); ++i) {
        const SceneFillVertex& a = fresh.fill_vertices[i];
        const SceneFillVertex& b = mapped.fill_vertices[i];
        EXPECT_EQ(std::isnan(a.x), std::isnan(b.x)) << i;
        if (!std::isnan(a.x)) {
            EXPECT_NEAR(a.x, b.x, tolerance) << i;
            EXPECT_NEAR(a.y, b.y, tolerance) << i;
        }
    }
    EXPECT_EQ(fresh.texts.size(), mapped.texts.size());
    EXPECT_NEAR(fresh.drawn.min_x, mapped.drawn.min_x, tolerance);
    EXPECT_NEAR(fresh.drawn.min_y, mapped.drawn.min_y, tolerance);
    EXPECT_NEAR(fresh.drawn.max_x, mapped.drawn.max_x, tolerance);
    EXPECT_NEAR(fresh.drawn.max_y, mapped.drawn.max_y, tolerance);
    EXPECT_EQ(fresh.losses.segments_out_of_range, mapped.losses.segments_out_of_range);
    EXPECT_EQ(fresh.losses.fills_out_of_range, mapped.losses.fills_out_of_range);
    EXPECT_EQ(fresh.expansion_budget, mapped.expansion_budget);
}

DisplayScene draw(const Document& document, BlockGeometryCache* cache, SceneClipBox clip = {}) {
    DisplayScene scene = scene_over(document, clip);
    scene.block_geometry = cache;
    emit_model_space(scene);
    return scene;
}

// Whatever the reference, its copies come out as they do when each is transformed and drawn anew:
// from the block's geometry where the copy only turns, moves and scales evenly, anew otherwise.
TEST(PreviewBlockGeometry, CopiesMatchCopiesDrawnAnew) {
    struct Case {
        const char* name;
        std::function<void(Document&)> build;
        SceneClipBox clip;
        bool from_geometry;
    };
    const std::vector<Case> cases = {
        {"moved", [](Document& d) { add(d, reference("B", 100, -40)); }, {}, true},
        {"turned and scaled evenly, on a layer with a colour",
         [](Document& d) {
             Insert insert = reference("B", 12.5, 7.25);
             insert.rotation = 0.61;
             insert.scale_x = insert.scale_y = 2.5;
             insert.common.layer = "R";
             insert.common.color = EntityColor::index(3);
             add(d, insert);
         },
         {},
         true},
        {"a turned 3 x 2 grid",
         [](Document& d) {
             Insert insert = reference("B", 0, 0);
             insert.column_count = 3;
             insert.row_count = 2;
             insert.column_spacing = 20;
             insert.row_spacing = 15;
             insert.rotation = PI_VALUE / 2;
             add(d, insert);
         },
         {},
         true},
        {"nested: a turned reference to a block that holds a scaled reference",
         [](Document& d) {
             const Handle outer = new_block(d, "OUTER");
             Insert inner = reference("B", 3, 4);
             inner.scale_x = inner.scale_y = 0.5;
             inner.rotation = -1.2;
             add_to(d, outer, inner);
             Insert insert = reference("OUTER", -7, 2);
             insert.rotation = 2.0;
             add(d, insert);
         },
         {},
         true},
        {"culled by the clip box, one copy in and one out",
         [](Document& d) {
             add(d, reference("B", 0, 0));
             add(d, reference("B", 1000, 1000));
         },
         SceneClipBox{true, -20, -20, 20, 20}, true},
        {"mirrored: drawn anew",
         [](Document& d) {
             Insert insert = reference("B", 5, 5);
             insert.scale_x = -1;
             add(d, insert);
         },
         {},
         false},
        {"scaled unevenly: drawn anew",
         [](Document& d) {
             Insert insert = reference("B", 5, 5);
             insert.scale_y = 3;
             add(d, insert);
         },
         {},
         false},
        {"off the drawing plane: drawn anew",
         [](Document& d) {
             Insert insert = reference("B", 5, 5);
             insert.normal = {0.0, 0.6, 0.8};
             add(d, insert);
         },
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        symbol_block(document);
        c.build(document);
        const DisplayScene fresh = draw(document, nullptr, c.clip);
        BlockGeometryCache cache;
        const DisplayScene mapped = draw(document, &cache, c.clip);
        ASSERT_FALSE(fresh.segments.empty());
        expect_same_scene(fresh, mapped);
        // The block's line work and fills (all but the spline and the text) were drawn once, into the
        // cache, or not at all.
        std::size_t usable = 0;
        for (const auto& [entity, geometry] : cache.entries)
            usable += geometry.usable ? 1 : 0;
        EXPECT_EQ(usable, c.from_geometry ? 7u : 0u);
    }
}

TEST(PreviewBlockGeometry, OnlyEvenTurnsAndMovesInThePlaneHaveAPlaneMap) {
    struct Case {
        const char* name;
        std::function<void(Insert&)> change;
        bool has_map;
    };
    const std::vector<Case> cases = {
        {"moved",
         [](Insert& i) {
             i.insertion = {3, 4, 5};
         },
         true},
        {"turned and scaled", [](Insert& i) { i.rotation = 1.0, i.scale_x = i.scale_y = 7.0; }, true},
        {"scale z alone", [](Insert& i) { i.scale_z = -2.0; }, true},
        {"mirrored in x", [](Insert& i) { i.scale_x = -1.0; }, false},
        {"mirrored in both", [](Insert& i) { i.scale_x = i.scale_y = -1.0; }, false},
        {"uneven", [](Insert& i) { i.scale_x = 1.0 + 1e-6; }, false},
        {"normal pointing down",
         [](Insert& i) {
             i.normal = {0, 0, -1};
         },
         false},
        {"tilted normal",
         [](Insert& i) {
             i.normal = {0.6, 0, 0.8};
         },
         false},
        {"not finite", [](Insert& i) { i.insertion.x = std::nan(""); }, false},
    };
    for (const Case& c : cases) {
        Insert insert = reference("B", 0, 0);
        c.change(insert);
        EXPECT_EQ(block_copy_plane_map(insert, insert_transform_matrix(insert)).has_value(), c.has_map)
            << c.name;
    }
}

// A solid hatch in a block is tessellated once, whatever the number of copies: its hatch work is
// spent once.
TEST(PreviewBlockGeometry, HatchWorkIsSpentOncePerBlockEntity) {
    Document document = drawing();
    const Handle b = new_block(document, "DOT");
    add_to(document, b, solid_square(0, 0, 1));
    add(document, reference("DOT", 0, 0));
    DisplayScene one = draw(document, nullptr);
    const std::uint64_t per_copy = HATCH_WORK_BUDGET - one.hatch_work_left;
    ASSERT_GT(per_copy, 0u);
    for (int i = 1; i < 100; ++i)
        add(document, reference("DOT", 3.0 * i, 0));
    BlockGeometryCache cache;
    const DisplayScene many = draw(document, &cache);
    EXPECT_EQ(many.fills.size(), 100u);
    EXPECT_EQ(HATCH_WORK_BUDGET - many.hatch_work_left, per_copy);
}

// Once the scene can hold nothing more, no further copy is made: a reference of a million cells
// stops within the copies the budget can hold, and says that part of its contents is not shown.
TEST(PreviewBlockGeometry, SpentSceneBudgetEndsTheCopies) {
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "from the block's geometry" : "drawn anew");
        Document document = drawing();
        const Handle b = new_block(document, "B");
        add_to(document, b, line(0, 0, 1, 0));
        add_to(document, b, line(0, 0, 0, 1));
        Insert grid = reference("B", 0, 0);
        grid.column_count = grid.row_count = 1000;
        grid.column_spacing = grid.row_spacing = 2;
        add(document, grid);
        BlockGeometryCache cache;
        DisplayScene scene = scene_over(document);
        scene.block_geometry = cached ? &cache : nullptr;
        scene.budget_bytes = 1000 * sizeof(SceneSegment);
        const BlockRecord* model = block_record_by_name(document.block_records, "*Model_Space");
        emit_scene_entity(scene, *entity_by_handle(document, model->entity_handles.front()), {}, 0);
        EXPECT_GT(scene.segments.size(), 900u);
        EXPECT_LE(scene.segments.size(), 1000u);
        EXPECT_TRUE(scene.losses.budget_spent);
        EXPECT_LT(BLOCK_EXPANSION_BUDGET - scene.expansion_budget, 2000u);
        const NotificationList notes = scene_loss_notifications(scene);
        std::vector<std::string> messages;
        for (const Notification& note : notes.entries)
            messages.push_back(note.message);
        EXPECT_NE(std::find(messages.begin(), messages.end(), SCENE_BUDGET_MESSAGE), messages.end());
        EXPECT_NE(std::find(messages.begin(), messages.end(), BLOCK_EXPANSION_MESSAGE), messages.end());
    }
}

// A copy of a solid triangle turned an eighth of a turn and scaled to near the coordinate limit:
// the corner of the triangle's box that the triangle leaves out maps out of range while the
// triangle itself stays in range, so the fill is drawn, from the block's geometry as anew; scaled
// further, a point of the triangle leaves the range and the fill is a loss.
TEST(PreviewBlockGeometry, FillsNearTheCoordinateLimitAreTestedPointByPoint) {
    struct Case {
        double scale;
        std::size_t fills;
    };
    for (const Case c : {Case{0.8e300, 1}, Case{1.5e300, 0}}) {
        SCOPED_TRACE(c.scale);
        Document document = drawing();
        const Handle b = new_block(document, "TRI");
        Hatch triangle;
        triangle.solid_fill = true;
        HatchBoundaryPath path;
        path.flags = 1;
        const Point2 corners[3] = {{0, 0}, {1, 0}, {0, 1}};
        for (int i = 0; i < 3; ++i)
            path.edges.push_back(HatchLineEdge{corners[i], corners[(i + 1) % 3]});
        triangle.boundary_paths.push_back(path);
        add_to(document, b, triangle);
        Insert copy = reference("TRI", 0, 0);
        copy.scale_x = copy.scale_y = copy.scale_z = c.scale;
        copy.rotation = PI_VALUE / 4.0;
        add(document, copy);
        BlockGeometryCache cache;
        const DisplayScene mapped = draw(document, &cache);
        EXPECT_EQ(mapped.fills.size(), c.fills);
        EXPECT_EQ(mapped.losses.fills_out_of_range, 1 - c.fills);
        if (c.fills == 1) {
            const DisplayScene fresh = draw(document, nullptr);
            EXPECT_EQ(fresh.fill_vertices.size(), mapped.fill_vertices.size());
        }
    }
}

// A file of a few kilobytes whose blocks each place the next twice, 22 deep, asks for four million
// copies that draw one segment each at the bottom: the walk stops at the copies its byte budget
// allows, well before its bytes are spent, and says so.
TEST(PreviewBlockGeometry, NestedDoublingIsHeldToTheCopiesOfTheBudget) {
    constexpr int DEPTH = 22;
    Document document = drawing();
    for (int level = 0; level <= DEPTH; ++level) {
        const Handle block = new_block(document, "B" + std::to_string(level));
        if (level == DEPTH) {
            add_to(document, block, line(0, 0, 0.1, 0.1));
            continue;
        }
        const std::string next = "B" + std::to_string(level + 1);
        add_to(document, block, reference(next, 0, 0));
        add_to(document, block, reference(next, 0.5, 0.25));
    }
    add(document, reference("B0", 0, 0));
    SceneWalkOptions options;
    options.budget_bytes = SCENE_BUDGET_FLOOR_BYTES;
    const SceneBuildResult built = build_display_scene(document, SceneClipBox{}, options);
    const std::uint64_t copies = block_copies_for_budget(SCENE_BUDGET_FLOOR_BYTES);
    EXPECT_GT(built.snapshot.segments.size(), copies / 8);
    EXPECT_LE(built.snapshot.segments.size(), copies);
    EXPECT_FALSE(built.budget_spent);
    std::vector<std::string> messages;
    for (const Notification& note : built.snapshot.notifications.entries)
        messages.push_back(note.message);
    EXPECT_NE(std::find(messages.begin(), messages.end(), BLOCK_EXPANSION_MESSAGE), messages.end());
}

}  // namespace block_geometry_test
}  // namespace cad
