// Matrix transforms of tables, viewports, images, wipeouts, underlays, OLE frames, lights, section
// lines, drawing views, multilines, leaders and multileaders.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/shape/block_reference_transform.h"
#include "core/shape/leader_transform.h"
#include "core/shape/modeler_transform.h"
#include "core/shape/provided_transforms.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_plan;
using test::expect_point;
using test::expect_vector;
using test::same_double;

using test_values::PI;
using test_values::TOL;

TEST(ShapeTransformPlaced, TableViewportImageWipeoutUnderlayFrame) {
    // Sizes not set here come from the grid's defaults and are scaled by 3 like the rest: 2.5
    // becomes 7.5 for the first column, and 0.25 becomes 0.75 for the rows. The horizontal
    // direction starts with length 2 to show that it comes back as a unit vector.
    Table table = new_table_grid({1, 2, 0}, 2, 2);
    table.horizontal_direction = {2, 0, 0};
    table.columns[1].width = 4.0;
    kind_transform(table, matrix4_scale(3, 3, 3));
    expect_point(table.insertion, {3, 6, 0}, TOL);
    EXPECT_EQ(table.columns[0].width, 7.5);
    EXPECT_EQ(table.columns[1].width, 12.0);
    EXPECT_EQ(table.rows[0].height, 0.75);
    EXPECT_EQ(table.rows[1].height, 0.75);
    expect_vector(table.horizontal_direction, {1, 0, 0}, TOL);
    expect_vector(table.normal, {0, 0, 1}, TOL);

    // The transform moves the viewport's frame and turns its UCS axes, but leaves what the view
    // shows alone: center, height and twist keep their values. The X axis of length 3 is there to
    // show the normalizing.
    Viewport viewport = default_viewport();
    viewport.center = {10, 20, 0};
    viewport.view->view_center = {5, 5};
    viewport.view->view_height = 7.0;
    viewport.view->twist_angle = 0.3;
    viewport.view->ucs_x_axis = {3, 0, 0};
    kind_transform(viewport, matrix4_scale(1, 4, 1));
    expect_point(viewport.center, {10, 80, 0}, TOL);
    EXPECT_EQ(viewport.width, 297.0);  // lengths follow the X factor
    EXPECT_EQ(viewport.height, 210.0);
    expect_vector(viewport.view->ucs_x_axis, {1, 0, 0}, TOL);
    expect_vector(viewport.view->ucs_y_axis, {0, 1, 0}, TOL);
    EXPECT_EQ(viewport.view->view_center, (Point2{5, 5}));
    EXPECT_EQ(viewport.view->view_height, 7.0);
    EXPECT_EQ(viewport.view->twist_angle, 0.3);

    // The u and v vectors carry the size, so they are scaled and must not be normalized: 0.1
    // becomes 0.2. The width stays at 100; scaling it too would enlarge the image twice.
    RasterImage image = new_raster_image("a.png", {1, 1, 0}, 100, 50);
    image.u_vector = {0.1, 0, 0};
    image.v_vector = {0, 0.1, 0};
    kind_transform(image, matrix4_scale(2, 2, 2));
    expect_point(image.insertion, {2, 2, 0}, TOL);
    expect_vector(image.u_vector, {0.2, 0, 0}, TOL);
    expect_vector(image.v_vector, {0, 0.2, 0}, TOL);
    EXPECT_EQ(image.width, 100.0);

    Wipeout wipeout = default_wipeout();
    wipeout.u_vector = {0.1, 0, 0};
    wipeout.v_vector = {0, 0.1, 0};
    kind_transform(wipeout, matrix4_scale(2, 2, 2));
    expect_vector(wipeout.u_vector, {0.2, 0, 0}, TOL);
    expect_vector(wipeout.v_vector, {0, 0.2, 0}, TOL);

    Underlay underlay = new_underlay(0);
    underlay.insertion = {1, 0, 0};
    underlay.rotation = 0.25;
    underlay.scale = {2, 3, 4};
    // The rotation moves the insertion point but is not added to the stored angle, which stays at
    // 0.25.
    kind_transform(underlay, rotation_matrix({0, 0, 1}, PI / 2));
    expect_point(underlay.insertion, {0, 1, 0}, TOL);
    EXPECT_EQ(underlay.rotation, 0.25);
    expect_vector({underlay.scale[0], underlay.scale[1], underlay.scale[2]}, {2, 3, 4}, TOL);
    // All three scales are multiplied by the X factor: (2, 3, 4) becomes (4, 6, 8), and the
    // factors 5 on Y and Z have no effect.
    kind_transform(underlay, matrix4_scale(2, 5, 5));
    expect_vector({underlay.scale[0], underlay.scale[1], underlay.scale[2]}, {4, 6, 8}, TOL);

    // A projective matrix divides each point by its own w.
    Matrix4 projective;
    // With this entry w = x + 1. The point (1, 4, 0) has w = 2 and maps to (0.5, 2, 0); (3, 6, 9)
    // has w = 4 and maps to (0.75, 1.5, 2.25). One shared divisor would get one of the two wrong.
    projective(3, 0) = 1.0;
    Ole2FrameEntity frame = default_ole2frame();
    frame.upper_left = {1, 4, 0};
    frame.lower_right = {3, 6, 9};
    kind_transform(frame, projective);
    expect_point(frame.upper_left, {0.5, 2, 0}, TOL);
    expect_point(frame.lower_right, {0.75, 1.5, 2.25}, TOL);

    // Position and target are both mapped as points, each with its own w; mapping the target as an
    // offset from the position would give another result.
    Light light = default_light();
    light.position = {1, 4, 0};
    light.target = {3, 6, 9};
    kind_transform(light, projective);
    expect_point(light.position, {0.5, 2, 0}, TOL);
    expect_point(light.target, {0.75, 1.5, 2.25}, TOL);
}

// The cached wires and silhouettes are transformed even though the body text cannot be, so the
// outcome for the body does not decide whether the points around it move.
TEST(ShapeTransformPlaced, ModelerScaleKeepsSilhouetteDirectionsUnit) {
    Solid3D solid;
    solid.reference_point = {1, 2, 3};
    solid.acis.sat_text.assign("not a body\n");
    ModelerWire wire;
    wire.points = {{1, 0, 0}, {0, 1, 0}};
    // The wire's own scale must stay at 2 while its points are multiplied by 5; changing both
    // would count the factor twice.
    wire.scale = {2.0, 2.0, 2.0};
    solid.wires = {wire};
    ModelerSilhouette silhouette;
    silhouette.target = {0, 0, 1};
    // Lengths 2 and 3 are chosen so that a direction that was merely scaled or left alone fails;
    // the expected results have length 1.
    silhouette.direction_from_target = {0, 0, 2};
    silhouette.up_direction = {0, 3, 0};
    // The silhouette holds its own copy of the wire, so its points need transforming separately
    // from those in solid.wires.
    silhouette.wires = {wire};
    solid.silhouettes = {silhouette};
    const AcisBody body = solid.acis;
    kind_transform(solid, matrix4_scale(5, 5, 5));
    expect_point(solid.reference_point, {5, 10, 15}, TOL);
    expect_point(solid.wires[0].points[1], {0, 5, 0}, TOL);
    EXPECT_EQ(solid.wires[0].scale, (Vector3{2.0, 2.0, 2.0}));
    const ModelerSilhouette& r = solid.silhouettes[0];
    expect_point(r.target, {0, 0, 5}, TOL);
    expect_vector(r.direction_from_target, {0, 0, 1}, TOL);
    expect_vector(r.up_direction, {0, 1, 0}, TOL);
    expect_point(r.wires[0].points[0], {5, 0, 0}, TOL);
    // A body that cannot be parsed keeps its text.
    EXPECT_EQ(solid.acis, body);
}

// A label stores an offset relative to its position, so a translation must move the position and
// leave the offset as it was, while scaling and rotation act on both.
TEST(ShapeTransformPlaced, SectionLineLabelsKeepRelativeOffsets) {
    struct Case {
        const char* name;
        Matrix4 m;
        Point3 position;
        Vector3 offset;
        Point2 first;
    };
    // The label starts at (1, 0, 0) with offset (0, 1, 0). A quarter turn sends them to (0, 1, 0)
    // and (-1, 0, 0), and the plan point (1, 2) to (-2, 1). The scale and the translation both
    // happen to take (1, 2) to (2, 4).
    const std::vector<Case> cases = {
        {"scale 2", matrix4_scale(2, 2, 2), {2, 0, 0}, {0, 2, 0}, {2, 4}},
        {"translation", matrix4_translation({1, 2, 3}), {2, 2, 3}, {0, 1, 0}, {2, 4}},
        {"rotate pi/2", rotation_matrix({0, 0, 1}, PI / 2), {0, 1, 0}, {-1, 0, 0}, {-2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionLine section = default_section_line();
        section.labels = {{{1, 0, 0}, "A", 2.5, 3, {0, 1, 0}}};
        section.first_point = {1, 2};
        section.last_point = {1, 2};
        Entity e = section;
        transform_entity(e, c.m);
        const SectionLine& r = std::get<SectionLine>(e);
        expect_point(r.labels[0].position, c.position, TOL);
        expect_vector(r.labels[0].offset, c.offset, TOL);
        EXPECT_EQ(r.labels[0].text, "A");
        // The label height stays at 2.5 even in the row that scales by 2.
        EXPECT_EQ(r.labels[0].height, 2.5);
        expect_plan(r.first_point, c.first, TOL, "first");
        expect_plan(r.last_point, c.first, TOL, "last");
    }
}

// The frame is stored as two opposite corners and has to stay parallel to the axes, so the result
// is the box around the images of all four corners of the old rectangle.
TEST(ShapeTransformPlaced, DrawingViewFrameBecomesTheBoundingRectangle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double h = std::sqrt(2.0) / 2;
    struct Case {
        const char* name;
        Point2 first;
        Point2 second;
        Matrix4 m;
        Point2 low;
        Point2 high;
    };
    Matrix4 all_nan;
    all_nan.values.fill(nan);
    // At pi/4 the two stored corners of the unit square map to (0, 0) and (0, 2h), which alone
    // would give a box without width; the other two, at (h, h) and (-h, h), supply it. When every
    // corner is NaN nothing enters the box, and its starting values remain: plus infinity for the
    // low corner, minus infinity for the high one.
    const std::vector<Case> cases = {
        {"mirror_x", {1, 2}, {3, 5}, matrix4_scale(-1, 1, 1), {-3, 2}, {-1, 5}},
        {"rotate pi/4", {0, 0}, {1, 1}, rotation_matrix({0, 0, 1}, PI / 4), {-h, 0}, {h, 2 * h}},
        // Stored the wrong way round, the corners still come out minimum first.
        {"swapped", {3, 5}, {1, 2}, Matrix4{}, {1, 2}, {3, 5}},
        {"NaN corner skipped", {nan, 0}, {1, 1}, Matrix4{}, {1, 0}, {1, 1}},
        {"all NaN", {0, 0}, {1, 1}, all_nan, {inf, inf}, {-inf, -inf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingView view = default_drawing_view();
        view.corner_1 = c.first;
        view.corner_2 = c.second;
        // The third corner lies outside the minimum and maximum search. Placed at (2, 0), it would
        // widen the expected boxes of several rows if it were included.
        view.corner_3 = {2, 0};
        view.scale = 0.5;
        Entity e = view;
        transform_entity_mirrored(e, c.m);
        const DrawingView& r = std::get<DrawingView>(e);
        expect_plan(r.corner_1, c.low, TOL, "first corner");
        expect_plan(r.corner_2, c.high, TOL, "second corner");
        EXPECT_EQ(r.scale, 0.5);
    }
    DrawingView view = default_drawing_view();
    view.corner_3 = {2, 0};
    // The third corner is mapped as a plain point, so a quarter turn takes (2, 0) to (0, 2).
    kind_transform(view, rotation_matrix({0, 0, 1}, PI / 2));
    expect_plan(view.corner_3, {0, 2}, TOL, "third point");
}

// The multiline's scale and vertex parameters are expected to stay as stored under factor 2, while
// its points double and its two directions remain unit vectors.
TEST(ShapeTransformLeaders, MLineAndLeader) {
    MLine mline = default_mline();
    mline.base_point = {1, 1, 0};
    MLineVertex vertex;
    vertex.position = {2, 3, 0};
    vertex.direction = {1, 0, 0};
    vertex.miter_direction = {0, 1, 0};
    vertex.parameters = {{0.5, 1.5}};
    mline.vertices = {vertex};
    mline.scale = 2.0;
    kind_transform(mline, matrix4_scale(2, 2, 2));
    expect_point(mline.base_point, {2, 2, 0}, TOL);
    expect_point(mline.vertices[0].position, {4, 6, 0}, TOL);
    expect_vector(mline.vertices[0].direction, {1, 0, 0}, TOL);
    expect_vector(mline.vertices[0].miter_direction, {0, 1, 0}, TOL);
    EXPECT_EQ(mline.vertices[0].parameters, (std::vector<std::vector<double>>{{0.5, 1.5}}));
    EXPECT_EQ(mline.scale, 2.0);

    Leader leader = default_leader();
    leader.vertices = {{0, 0, 0}, {2, 1, 0}};
    leader.block_offset = {0.5, 0, 0};
    leader.annotation_offset = {0, 0.5, 0};
    // The leader's two offsets are mapped as points and so pick up the translation, (0.5, 0, 0)
    // becoming (1.5, 0, 0), in contrast to the offsets of section line labels.
    kind_transform(leader, matrix4_translation({1, 0, 0}));
    expect_point(leader.vertices[1], {3, 1, 0}, TOL);
    expect_point(leader.block_offset, {1.5, 0, 0}, TOL);
    expect_point(leader.annotation_offset, {1, 0.5, 0}, TOL);
    // Works on the leader already moved above; the directions checked next do not depend on that
    // move.
    kind_transform(leader, rotation_matrix({0, 0, 1}, PI / 2));
    expect_vector(leader.horizontal_direction, {0, 1, 0}, TOL);
    expect_vector(leader.normal, {0, 0, 1}, TOL);
    EXPECT_EQ(leader.text_height, 2.5);
}

// The points have distinct coordinates, so a field that was skipped or mixed up with another shows
// in the comparison.
MultiLeader sample_multileader() {
    MultiLeader multileader = default_multileader();
    MLeaderContext& context = *multileader.context;
    context.content_base_point = {1, 1, 0};
    context.text_location = {2, 1, 0};
    context.block_location = {3, 1, 0};
    context.plane_origin = {4, 1, 0};
    context.text_rotation = 0.5;
    MLeaderRoot root;
    root.connection_point = {1, 2, 0};
    root.direction = {1, 0, 0};
    root.breaks = {{{1, 3, 0}, {1, 4, 0}}};
    MLeaderLine line;
    line.vertices = {{5, 5, 0}, {6, 5, 0}};
    line.breaks = {{{5, 6, 0}, {5, 7, 0}}};
    // The first group copies line.breaks, so the breaks must be filled in before this line. The
    // same holds further down: the line is copied into the root, and the root into the context, so
    // later edits to the locals would be lost.
    line.break_groups = {{0, line.breaks}, {3, {{{8, 6, 0}, {8, 7, 0}}}}};
    root.lines = {line};
    // A root without lines or breaks checks that empty lists do no harm and that roots after the
    // first are reached.
    MLeaderRoot bare;
    bare.connection_point = {7, 7, 0};
    context.roots = {root, bare};
    return multileader;
}

TEST(ShapeTransformLeaders, MultiLeaderSizesAndPoints) {
    struct Case {
        const char* name;
        Matrix4 m;
        double s;  // the size factor
        Vector3 point_factor;
    };
    // The size factor is the length of the transformed X axis: (1,2,1) leaves sizes alone although
    // the points stretch in Y, and mirror_x gives 1, not -1, so sizes cannot turn negative.
    const std::vector<Case> cases = {
        {"scale 3", matrix4_scale(3, 3, 3), 3.0, {3, 3, 3}},
        {"(1,2,1)", matrix4_scale(1, 2, 1), 1.0, {1, 2, 1}},
        {"mirror_x", matrix4_scale(-1, 1, 1), 1.0, {-1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MultiLeader before = sample_multileader();
        Entity e = before;
        transform_entity_mirrored(e, c.m);
        const MultiLeader& r = std::get<MultiLeader>(e);
        const MLeaderContext& k = *r.context;
        EXPECT_TRUE(same_double(k.text_height, 0.18 * c.s, TOL));
        EXPECT_TRUE(same_double(k.arrowhead_size, 0.18 * c.s, TOL));
        EXPECT_TRUE(same_double(k.landing_gap, 0.09 * c.s, TOL));
        EXPECT_TRUE(same_double(r.dogleg_length, 0.36 * c.s, TOL));
        EXPECT_TRUE(same_double(r.arrowhead_size, 0.18 * c.s, TOL));
        EXPECT_TRUE(same_double(r.attribute_width, 0.18 * c.s, TOL));
        // The text rotation stays at 0.5 even under the mirror, where the turn is carried by
        // text_direction, checked below. The overall scale also stays, since the sizes above have
        // already taken the factor.
        EXPECT_EQ(k.text_rotation, 0.5);
        EXPECT_EQ(k.overall_scale, 1.0);
        const Vector3 f = c.point_factor;
        // Multiplying by components stands in for the matrix, which holds as long as each case is
        // a pure scale about the origin; a row with rotation or translation would need the full
        // product.
        auto scaled = [&f](const Point3& p) { return Point3{p.x * f.x, p.y * f.y, p.z * f.z}; };
        const MLeaderContext& b = *before.context;
        expect_point(k.content_base_point, scaled(b.content_base_point), TOL, "base");
        expect_point(k.text_location, scaled(b.text_location), TOL, "text");
        expect_point(k.block_location, scaled(b.block_location), TOL, "block");
        expect_point(k.plane_origin, scaled(b.plane_origin), TOL, "plane");
        expect_point(k.roots[0].connection_point, scaled(b.roots[0].connection_point), TOL, "connection");
        expect_point(k.roots[0].breaks[0].end, scaled(b.roots[0].breaks[0].end), TOL, "root break");
        expect_point(k.roots[0].lines[0].vertices[1], scaled(b.roots[0].lines[0].vertices[1]), TOL, "vertex");
        expect_point(k.roots[0].lines[0].breaks[0].start, scaled(b.roots[0].lines[0].breaks[0].start), TOL,
                     "line break");
        // Groups keep their own copies of the break points, so they must be mapped separately. The
        // second group holds points that line.breaks does not have.
        const MLeaderBreak& grouped = k.roots[0].lines[0].break_groups[1].pairs[0];
        expect_point(grouped.end, scaled(b.roots[0].lines[0].break_groups[1].pairs[0].end), TOL,
                     "break group");
        expect_point(k.roots[1].connection_point, scaled(b.roots[1].connection_point), TOL, "bare root");
        // Exact equality, also under mirror_x: the root direction (1, 0, 0) is not turned to (-1,
        // 0, 0), unlike the plane and text axes that follow.
        EXPECT_EQ(k.roots[0].direction, b.roots[0].direction);
        EXPECT_EQ(k.block_normal, b.block_normal);
        // The plane axes follow the matrix one by one, left-handed after a mirror.
        expect_vector(k.plane_x_axis, {f.x < 0 ? -1.0 : 1.0, 0, 0}, TOL, "plane x");
        expect_vector(k.plane_y_axis, {0, 1, 0}, TOL, "plane y");
        expect_vector(k.text_direction, {f.x < 0 ? -1.0 : 1.0, 0, 0}, TOL, "text direction");
    }
}

}  // namespace
}  // namespace cad
