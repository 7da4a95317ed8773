// Display outlines of lines, curves and polylines, and the boxes of block references.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/search/render_model.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

constexpr double OUTLINE_TEST_PI = 3.141592653589793;

// Collects the index of each separator, so a test can compare the whole layout of an outline: the
// points between two indices form one connected run.
std::vector<std::size_t> outline_separators(const std::vector<Point3>& points) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (is_outline_separator(points[i])) at.push_back(i);
    }
    return at;
}

// The centre and normal keep their defaults, so a test that needs another centre sets it on the
// returned circle.
Circle outline_circle(double radius, double thickness = 0.0) {
    Circle circle;
    circle.radius = radius;
    circle.thickness = thickness;
    return circle;
}

// Takes degrees and stores radians without normalising them. An arc from 350 to 10 therefore keeps
// a start angle greater than its end angle, which is how the tests express an arc crossing the
// zero direction.
Arc outline_arc(double start_degrees, double end_degrees, double thickness = 0.0) {
    Arc arc;
    arc.radius = 1.0;
    arc.start_angle = start_degrees * OUTLINE_TEST_PI / 180.0;
    arc.end_angle = end_degrees * OUTLINE_TEST_PI / 180.0;
    arc.thickness = thickness;
    return arc;
}

// Unit square with straight sides, counter-clockwise from the origin. The closing side is not
// stored as a fifth vertex; it exists only through the closed flag.
LwPolyline outline_square(bool closed, bool plinegen) {
    LwPolyline polyline = default_lwpolyline();
    // Only the first element spells out std::pair. The braced ones after it take their type from
    // it, so it must stay explicit if the list is reordered.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
        polyline.vertices.push_back(LwVertex{x, y});
    polyline.closed = closed;
    polyline.plinegen = plinegen;
    return polyline;
}

TEST(RenderOutline, PointCountsAndSeparators) {
    LwPolyline semicircle = default_lwpolyline();
    // The third vertex value is the bulge, the tangent of a quarter of the swept angle. A bulge of
    // 1 gives 4 * atan(1), or 180 degrees, while the 0.01 used below sweeps only about 2.3
    // degrees.
    semicircle.vertices = {LwVertex{0, 0, 1.0}, LwVertex{2, 0}};
    LwPolyline tiny = default_lwpolyline();
    tiny.vertices = {LwVertex{0, 0, 0.01}, LwVertex{2, 0}};
    LwPolyline one = default_lwpolyline();
    one.vertices = {LwVertex{3, 4}};
    LwPolyline closed_one = one;
    closed_one.closed = true;
    Line thick;
    thick.end = {1, 0, 0};
    thick.thickness = 2.0;
    Line flat = thick;
    // Not zero, but small enough that the outline is expected to collapse to the plain two-point
    // line instead of the four edges of an extruded one.
    flat.thickness = 1e-11;
    Polyline3D fitted = default_polyline_3d();
    fitted.flags = 1;
    // Vertices flagged 16 are expected to be left out and those flagged 8 kept. That leaves x = 1,
    // 3 and 4, and the closed flag set above repeats x = 1 at the end, giving the four points in
    // the table.
    for (const auto& [x, flags] : {std::pair{0.0, 16}, {1.0, 8}, {2.0, 16}, {3.0, 8}, {4.0, 8}})
        fitted.vertices.push_back(Polyline3DVertex{"0", 0, {x, 0, 0}, flags});
    // The outlines are computed while the table is built. The polyline rows dereference an
    // optional, so a row belongs here only if its outline is present. Present but empty is a
    // separate result, as the open single vertex with 0 points shows.
    struct Case {
        const char* name;
        std::vector<Point3> outline;
        std::size_t count;
        std::vector<std::size_t> separators;
    };
    const double step = RENDER_ANGULAR_STEP;
    // A run of n segments has n + 1 points, so 33 points is a circle in 32 segments. A step of 0
    // falls back to 48 segments per turn, hence 13 points for 90 degrees. The extruded circle is
    // two rings of 65 points and four two-point uprights, joined by five separators: 130 + 8 + 5 =
    // 143. The extruded arc has two runs of 33 and two uprights: 66 + 4 + 3 = 73. The unjoined
    // square is four separate sides, 8 points and 3 separators, while plinegen joins them into 5
    // points.
    const Case cases[] = {
        {"circle", circle_render_points(outline_circle(2), step), 33, {}},
        {"circle, step 0", circle_render_points(outline_circle(2), 0.0), 49, {}},
        {"extruded circle", circle_render_points(outline_circle(2, 5), step), 143, {65, 131, 134, 137, 140}},
        {"arc 350 to 10", arc_render_points(outline_arc(350, 10), step), 3, {}},
        {"arc start = end", arc_render_points(outline_arc(30, 30), step), 33, {}},
        {"arc, step 0", arc_render_points(outline_arc(0, 90), 0.0), 13, {}},
        {"extruded arc", arc_render_points(outline_arc(0, 90, 1), step), 73, {33, 67, 70}},
        {"semicircle bulge", *lwpolyline_render_points(semicircle, step), 17, {}},
        {"tiny bulge", *lwpolyline_render_points(tiny, step), 3, {}},
        {"closed square", *lwpolyline_render_points(outline_square(true, false), step), 11, {2, 5, 8}},
        {"closed square, joined", *lwpolyline_render_points(outline_square(true, true), step), 5, {}},
        {"open single vertex", *lwpolyline_render_points(one, step), 0, {}},
        {"closed single vertex", *lwpolyline_render_points(closed_one, step), 2, {}},
        {"thick line", line_render_points(thick), 11, {2, 5, 8}},
        {"flat line", line_render_points(flat), 2, {}},
        {"closed fitted 3D polyline", polyline3d_render_points(fitted), 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outline.size(), c.count);
        EXPECT_EQ(outline_separators(c.outline), c.separators);
    }
}

TEST(RenderOutline, CoordinatesThatMatter) {
    const std::vector<Point3> circle = circle_render_points(outline_circle(2), RENDER_ANGULAR_STEP);
    EXPECT_EQ(circle.front(), (Point3{2, 0, 0}));
    // The last point is evaluated at the full turn and not copied from the first. The sine of the
    // double nearest to 2 pi is about -2.449e-16, which the radius 2 doubles. The comparison is
    // exact, so closing the ring by copying the first point would fail here.
    EXPECT_EQ(circle.back(), (Point3{2, -4.898587196589413e-16, 0}));
    const std::vector<Point3> arc = arc_render_points(outline_arc(350, 10), RENDER_ANGULAR_STEP);
    // atan2 returns angles between -pi and pi, so the start at 350 degrees is read back as -10.
    EXPECT_NEAR(std::atan2(arc.front().y, arc.front().x), -10.0 * OUTLINE_TEST_PI / 180.0, 1e-12);
    Line thick;
    thick.end = {1, 0, 0};
    thick.thickness = 2.0;
    const std::vector<Point3> line = line_render_points(thick);
    // Index 2 is the separator after the base edge, so 3 and 4 are the ends of the same edge
    // raised by the thickness.
    EXPECT_EQ(line[3], (Point3{0, 0, 2}));
    EXPECT_EQ(line[4], (Point3{1, 0, 2}));
    Polyline3D fitted = default_polyline_3d();
    fitted.flags = 1;
    fitted.vertices = {{"0", 0, {0, 0, 0}, 16}, {"0", 0, {1, 0, 0}, 8}, {"0", 0, {2, 0, 0}, 8}};
    // The closing point repeats the first vertex kept, (1, 0, 0), and not the first one stored,
    // which is skipped for its flag 16.
    EXPECT_EQ(polyline3d_render_points(fitted), (std::vector<Point3>{{1, 0, 0}, {2, 0, 0}, {1, 0, 0}}));
}

TEST(RenderOutline, AbsentOutlines) {
    LwPolyline wide = outline_square(false, false);
    // A single non-zero width at one end of one segment is enough to leave the whole polyline
    // without an outline.
    wide.vertices[2].end_width = 0.01;
    LwPolyline thick = outline_square(false, false);
    thick.thickness = 1.0;
    Ellipse along_normal;
    // A major axis parallel to the normal has a zero cross product with it, so no direction for
    // the minor axis can be derived.
    along_normal.major_axis = {0, 0, 1};
    Ellipse not_finite;
    not_finite.ratio = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(lwpolyline_render_points(wide, RENDER_ANGULAR_STEP).has_value());
    EXPECT_FALSE(lwpolyline_render_points(thick, RENDER_ANGULAR_STEP).has_value());
    EXPECT_FALSE(ellipse_render_points(along_normal, RENDER_ANGULAR_STEP).has_value());
    EXPECT_FALSE(ellipse_render_points(not_finite, RENDER_ANGULAR_STEP).has_value());
    // Text yields no primitives at all, which is reported as an absent value and not as an empty
    // list.
    EXPECT_FALSE(entity_to_render_primitives(Entity{text("x", 0, 0)}).has_value());
}

TEST(RenderOutline, EllipseTurnsByAtMostTheStep) {
    Ellipse circle;
    circle.major_axis = {3, 0, 0};
    // With ratio 1 the ellipse is a circle of radius 3, so the polar angle of each point can be
    // compared directly with the step, and its distance from the centre must stay 3.
    circle.ratio = 1.0;
    const std::optional<std::vector<Point3>> points = ellipse_render_points(circle, RENDER_ANGULAR_STEP);
    ASSERT_TRUE(points.has_value());
    ASSERT_GE(points->size(), 33u);
    for (std::size_t i = 1; i < points->size(); ++i) {
        const double a = std::atan2((*points)[i - 1].y, (*points)[i - 1].x);
        const double b = std::atan2((*points)[i].y, (*points)[i].x);
        double turn = std::abs(b - a);
        // Neighbouring points on either side of the negative x axis have angles near pi and -pi.
        // For 3.1 and -3.1 the raw difference is 6.2, and the real turn is 2 pi - 6.2, about 0.08.
        if (turn > OUTLINE_TEST_PI) turn = 2 * OUTLINE_TEST_PI - turn;
        EXPECT_LE(turn, RENDER_ANGULAR_STEP + 1e-12) << i;
        EXPECT_NEAR(std::hypot((*points)[i].x, (*points)[i].y), 3.0, 1e-12);
    }
}

// A drawing with a block "B" holding one line from (0,0) to (1,1).
struct OutlineBoxDrawing {
    // Must be declared before block_owner, whose initialiser adds the block to this document;
    // members are initialised in declaration order.
    Document document = new_document();
    Handle block_owner = new_block(document, "B");

    OutlineBoxDrawing() {
        Line line;
        line.end = {1, 1, 0};
        add_to(document, block_owner, line);
    }
    HandleMap<BoundingBox> boxes(const HandleSet& handles, NotificationList& notes,
                                 std::uint64_t budget = BLOCK_BOX_STEP_BUDGET) {
        return entity_geometry_to_render(document, handles, notes, budget);
    }
};

// Of the seven references and texts requested, four get a box. The reference on a frozen layer,
// the one to an undefined block and the text are left out without a notification, while a layer
// name absent from the table still counts as visible.
TEST(RenderOutline, BlockBoxes) {
    OutlineBoxDrawing d;
    d.document.layers.insert_new(layer("FROZEN", false, true));
    d.document.layers.insert_new(layer("OFF", true, false));
    Insert plain = reference("B", 10, 20);
    Insert array = reference("B", 0, 0);
    // Columns shift the unit line by 0, 10 and 20 in x and rows by 0 and 5 in y, so the far corner
    // of the expected box is (20 + 1, 5 + 1) = (21, 6).
    array.row_count = 2;
    array.column_count = 3;
    array.row_spacing = 5;
    array.column_spacing = 10;
    Insert frozen = reference("B");
    frozen.common.layer = "FROZEN";
    Insert missing = reference("NONE");
    Insert unknown_layer = reference("B", -5, -5);
    unknown_layer.common.layer = "NO SUCH LAYER";
    const Handle h_plain = add(d.document, plain);
    const Handle h_array = add(d.document, array);
    const Handle h_frozen = add(d.document, frozen);
    const Handle h_missing = add(d.document, missing);
    const Handle h_unknown = add(d.document, unknown_layer);
    const Handle h_text = add(d.document, text("x", 0, 0));
    // A block whose line sits on an off layer, and a block that holds itself.
    const Handle hidden_owner = new_block(d.document, "HIDDEN");
    Line hidden_line;
    hidden_line.end = {9, 9, 0};
    // This line would stretch the box to cover (0, 0) to (9, 9). The expected box from (2, 2) to
    // (3, 3) shows that layer visibility is applied inside blocks too.
    hidden_line.common.layer = "OFF";
    add_to(d.document, hidden_owner, hidden_line);
    Line shown_line;
    shown_line.start = {2, 2, 0};
    shown_line.end = {3, 3, 0};
    add_to(d.document, hidden_owner, shown_line);
    // The self-reference contributes nothing: following it even once would extend the box beyond
    // (100, 100). The rest of the block still gets its box.
    add_to(d.document, hidden_owner, reference("HIDDEN", 100, 100));
    const Handle h_hidden = add(d.document, reference("HIDDEN"));
    NotificationList notes;
    const HandleMap<BoundingBox> boxes =
        d.boxes({h_plain, h_array, h_frozen, h_missing, h_unknown, h_text, h_hidden}, notes);
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes.at(h_plain), (BoundingBox{{10, 20, 0}, {11, 21, 0}}));
    EXPECT_EQ(boxes.at(h_array), (BoundingBox{{0, 0, 0}, {21, 6, 0}}));
    EXPECT_EQ(boxes.at(h_unknown), (BoundingBox{{-5, -5, 0}, {-4, -4, 0}}));
    EXPECT_EQ(boxes.at(h_hidden), (BoundingBox{{2, 2, 0}, {3, 3, 0}}));
    EXPECT_TRUE(notes.entries.empty());
    EXPECT_TRUE(d.boxes({}, notes).empty());
}

// Whether two boxes hold the same doubles to the bit (+0 and -0 apart).
bool same_bits(const BoundingBox& a, const BoundingBox& b) {
    // Comparing with == would take +0 and -0 as equal and a NaN as different from itself.
    // Comparing bytes needs a BoundingBox made up of its doubles alone, since padding bytes would
    // be compared as well.
    return std::memcmp(&a, &b, sizeof(BoundingBox)) == 0;
}

// A block placed many times is outlined once and then only placed: each placement's box is, to the
// bit, the one it has when it is the drawing's only reference (where it is worked out point by
// point), and so is that of a block nested in it: turned, mirrored, flattened, raised, with a corner
// that lands on zero, and scaled beyond the range of doubles or below their precision.
TEST(RenderOutline, BlockBoxesOfRepeatedPlacements) {
    // Builds a new document around the same two blocks and appends one handle per placement, in
    // order, so handles[i] belongs to placements[i]. The vector is not cleared here; callers pass
    // an empty one.
    const auto drawing = [](const std::vector<Insert>& placements, std::vector<Handle>& handles) {
        Document document = new_document();
        const Handle inner = new_block(document, "INNER");
        add_to(document, inner, outline_circle(0.5));
        const Handle outer = new_block(document, "B");
        Circle circle = outline_circle(1.5);
        circle.center = {2, 1, 0};
        add_to(document, outer, circle);
        Line line;
        line.start = {-1, -1, 0};
        line.end = {3, 0, 0};
        add_to(document, outer, line);
        add_to(document, outer, reference("INNER", 4, 4));
        for (const Insert& insert : placements)
            handles.push_back(add(document, insert));
        return document;
    };
    std::vector<Insert> placements;
    placements.push_back(reference("B", 10, 0));
    Insert scaled = reference("B", 0, 10);
    scaled.scale_x = 2;
    scaled.scale_y = 3;
    placements.push_back(scaled);
    Insert turned = reference("B", -10, -10);
    turned.rotation = 0.7;
    placements.push_back(turned);
    // INNER is placed directly here as well as nested inside B, so one block is reached along two
    // paths in the same build.
    placements.push_back(reference("INNER", 1, 1));
    struct Placement {
        double x, y, z, scale_x, scale_y, scale_z;
    };
    // Signed zeros are what the flattened rows are about: 0 * -1 + -0.0 is -0, but 0 * 3 + -0.0 is
    // +0, so the order in which points enter the box can decide the sign. In the 1e308 row, an x
    // of 3 already overflows to infinity.
    const Placement cases[] = {
        {5, 5, 0, -1, 1, 1},           // mirrored in x
        {5, 5, 0, 1, -2, 1},           // mirrored in y
        {1, 1, 0, 1, 1, 1},            // the line's start lands on (0, 0)
        {0, 0, 0, 1, 1, 1},            // at the origin
        {3, 3, 2, 1, 1, 1},            // raised
        {3, 3, 0, 1, 1, -1},           // z mirrored: every placed z is a zero
        {3, 3, -2, 1, 1, -1},          // z mirrored and lowered
        {3, 3, 0, 0, 1, 1},            // flattened onto x = 3
        {-0.0, 3, 0, 0, 1, 1},         // flattened onto x = 0
        {3, 3, 0, 1e308, 1, 1},        // beyond the range of doubles in x
        {3, 3, 0, 1e-320, 1e-320, 1},  // below the precision of x and y
        {-1e-300, 7, 0, 1e-300, 1, 1},
    };
    for (const Placement& c : cases) {
        Insert placed = reference("B", c.x, c.y);
        placed.insertion.z = c.z;
        placed.scale_x = c.scale_x;
        placed.scale_y = c.scale_y;
        placed.scale_z = c.scale_z;
        placements.push_back(placed);
    }
    std::vector<Handle> handles;
    const Document together = drawing(placements, handles);
    NotificationList notes;
    const HandleMap<BoundingBox> boxes =
        entity_geometry_to_render(together, HandleSet(handles.begin(), handles.end()), notes);
    // Each placement is rebuilt as the only one in its own document, and that box serves as the
    // reference value. No expected coordinates are written down, so new placements can be added
    // without working out their boxes.
    for (std::size_t i = 0; i < placements.size(); ++i) {
        std::vector<Handle> alone_handles;
        const Document alone = drawing({placements[i]}, alone_handles);
        const HandleMap<BoundingBox> alone_boxes =
            entity_geometry_to_render(alone, {alone_handles[0]}, notes);
        // A placement may have no box, but then it must have none in both documents. This is an
        // ASSERT because the lookups below need both maps to agree.
        ASSERT_EQ(boxes.contains(handles[i]), alone_boxes.contains(alone_handles[0])) << i;
        if (!boxes.contains(handles[i])) continue;
        EXPECT_TRUE(same_bits(boxes.at(handles[i]), alone_boxes.at(alone_handles[0]))) << i;
    }
    // Keeps the loop above from passing merely because boxes are absent on both sides. The next
    // check shows that different placements do not all receive the same box.
    EXPECT_GE(boxes.size(), 4u);
    EXPECT_NE(boxes.at(handles[0]), boxes.at(handles[1]));
    EXPECT_TRUE(notes.entries.empty());
}

TEST(RenderOutline, BlockBoxBudget) {
    OutlineBoxDrawing d;
    Insert huge = reference("B");
    // 65535 * 65535 is 4,294,836,225 copies, more than the default budget allows, although the
    // drawing itself holds just two references.
    huge.row_count = 65535;
    huge.column_count = 65535;
    huge.row_spacing = huge.column_spacing = 1;
    const Handle h_huge = add(d.document, huge);
    // An ordinary reference that would have a box on its own. It gets none here because the budget
    // covers the whole request, not each handle.
    const Handle h_after = add(d.document, reference("B", 5, 5));
    NotificationList notes;
    const HandleMap<BoundingBox> boxes = d.boxes({h_huge, h_after}, notes);
    EXPECT_TRUE(boxes.empty());  // the build stops at the array
    ASSERT_EQ(notes.entries.size(), 1u);
    EXPECT_EQ(notes.entries[0].message, BLOCK_BOX_LIMIT_TEXT);
    EXPECT_EQ(notes.entries[0].kind, NOTIFICATION_FAILURE);
    // A fan of ten references per level over 32 levels runs out of steps too, once.
    Document fan = new_document();
    Handle owner = new_block(fan, "L0");
    Line line;
    line.end = {1, 1, 0};
    add_to(fan, owner, line);
    for (int level = 1; level < 32; ++level) {
        owner = new_block(fan, "L" + std::to_string(level));
        for (int i = 0; i < 10; ++i)
            add_to(fan, owner, reference("L" + std::to_string(level - 1), i, 0));
    }
    const Handle top = add(fan, reference("L31"));
    NotificationList fan_notes;
    const HandleMap<BoundingBox> fan_boxes = entity_geometry_to_render(fan, {top}, fan_notes, 1000);
    // Exactly one notification is expected, however many nested references are cut short. Whether
    // the top reference still gets a box is left open by the check that follows.
    EXPECT_EQ(fan_notes.entries.size(), 1u);
    EXPECT_LE(fan_boxes.size(), 1u);
}

}  // namespace
}  // namespace cad
