/*
 * Checks the bounding box that the shape view returns for an entity against literal expected
 * boxes. The group functions build lists of Case records, BoxesByKind joins the lists and measures
 * each entity through entity_as_shape, and SharedHelpers calls the corner, clip and image helpers
 * directly. The groups edit a local entity and push a copy after a change, so the order of lines
 * matters: a case inherits the fields set for earlier ones. Fields that must stay out of a box
 * often get far-off values, so that reading them would show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/shape/entity_shape.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_box;

using test_values::INF;
using test_values::NaN;
constexpr double MAX = std::numeric_limits<double>::max();
using test_values::PI;
// Expected where an entity has nothing to box.
constexpr BoundingBox ZERO{};
// The inverted box a minimum and maximum search starts from. It survives when no coordinate
// replaces the starting values, for instance because they are all NaN, and so differs from ZERO.
constexpr BoundingBox EXTREMES{{MAX, MAX, MAX}, {-MAX, -MAX, -MAX}};

// A box of no size, for entities that are measured as a single point.
BoundingBox at(const Point3& p) {
    return {p, p};
}

ModelerWire wire_of(std::vector<Point3> points) {
    ModelerWire w;
    w.points = std::move(points);
    return w;
}

// Builds a hatch with one boundary path. Edges are two-dimensional; the elevation supplies their z
// in the frame of the normal, before the change to world coordinates.
Entity hatch_with(std::vector<HatchEdge> edges, double elevation = 0.0, Vector3 normal = {0, 0, 1}) {
    Hatch h = default_hatch();
    HatchBoundaryPath path;
    path.edges = std::move(edges);
    h.boundary_paths = {path};
    h.elevation = elevation;
    h.normal = normal;
    return h;
}

// Fills a dimension from a flat list whose order is set by the branch for its kind. The text
// midpoint defaults to a far-off point, so a box that took it in would reach 99 and fail.
Entity dimension_of(DimensionKind kind, const std::vector<Point3>& points,
                    const Point3& text_midpoint = {99, 99, 99}) {
    Dimension d = new_dimension_of_kind(kind);
    d.base().text_midpoint = text_midpoint;
    std::size_t i = 0;
    // Hands out the points one by one; at() throws when the list is too short for the kind, while
    // surplus points are ignored.
    auto next = [&]() { return points.at(i++); };
    std::visit(
        [&](auto& k) {
            using K = std::remove_cvref_t<decltype(k)>;
            // A kind without a branch here keeps its default points and reads nothing from the
            // list, so a test of another kind needs its own branch first.
            if constexpr (std::is_same_v<K, LinearDimension>) {
                k.first_point = next();
                k.second_point = next();
                k.definition_point = next();
                // The definition point is stored both in the kind and in its base, and the two are
                // kept equal.
                k.base.definition_point = k.definition_point;
            } else if constexpr (std::is_same_v<K, Angular2LineDimension>) {
                k.arc_point = next();
                k.first_line_start = next();
                k.first_line_end = next();
                k.second_line_start = next();
                k.base.definition_point = next();
            } else if constexpr (std::is_same_v<K, ArcDimension>) {
                k.base.definition_point = next();
                k.first_point = next();
                k.second_point = next();
                k.arc_center = next();
                k.leader_point_1 = next();
                k.leader_point_2 = next();
            } else if constexpr (std::is_same_v<K, RadiusDimension>) {
                k.center = next();
                k.chord_point = next();
                // The centre doubles as the base definition point, so the list for a radius holds
                // two points, not three.
                k.base.definition_point = k.center;
            }
        },
        *d.kind);
    return d;
}

// The tolerance is 0 unless the expected numbers cannot be met exactly because of rounding.
struct Case {
    std::string name;
    Entity entity;
    BoundingBox expected;
    double tolerance = 0.0;
};

std::vector<Case> point_and_curve_cases() {
    std::vector<Case> cases;
    Point point = default_point();
    point.location = {1, 2, 3};
    cases.push_back({"point", point, at({1, 2, 3})});

    Line line = default_line();
    // A NaN coordinate is skipped on its own axis without discarding the point: y comes from the
    // other end as 2..2, while x and z still use both ends.
    line.start = {0, NaN, 0};
    line.end = {1, 2, 3};
    cases.push_back({"line with a NaN coordinate", line, {{0, 2, 0}, {1, 2, 3}}});
    // Unlike NaN, an infinity is kept and becomes the bound of the box.
    line.start = {-INF, 0, 0};
    line.end = {1, NaN, 3};
    cases.push_back({"line with an infinite coordinate", line, {{-INF, 0, 0}, {1, 0, 3}}});

    Circle circle = default_circle();
    circle.center = {1, 0, 0};
    circle.radius = 1;
    // The centre is in the frame of the normal. For (0, 0, -1) x changes sign, so the centre (1,
    // 0, 0) becomes (-1, 0, 0) and radius 1 gives x from -2 to 0.
    circle.normal = {0, 0, -1};
    cases.push_back({"circle with normal (0, 0, -1)", circle, {{-2, -1, 0}, {0, 1, 0}}});
    circle.normal = {0, 0, 1};
    circle.center = {1, 2, 3};
    cases.push_back({"circle", circle, {{0, 1, 3}, {2, 3, 3}}});

    Arc arc = default_arc();
    arc.radius = 2;
    arc.start_angle = 0;
    // The angles do not narrow the box: a quarter arc of radius 2 still gives -2..2 on both axes,
    // not 0..2.
    arc.end_angle = PI / 2;
    cases.push_back({"arc: the whole circle", arc, {{-2, -2, 0}, {2, 2, 0}}});

    Ellipse ellipse = default_ellipse();
    ellipse.center = {1, 1, 1};
    // The major axis has length 5, and the box is the centre plus or minus that length in x and y,
    // whatever the direction of the axis: 1 - 5 = -4 and 1 + 5 = 6. It may be larger than the
    // tight extent.
    ellipse.major_axis = {3, 4, 0};
    ellipse.ratio = 0.5;
    cases.push_back({"ellipse ratio 0.5", ellipse, {{-4, -4, 1}, {6, 6, 1}}});
    // With a ratio above 1 the other axis is the longer one: 5 * 2 = 10, so the box runs from -9
    // to 11.
    ellipse.ratio = 2;
    cases.push_back({"ellipse ratio 2", ellipse, {{-9, -9, 1}, {11, 11, 1}}});
    // A NaN ratio falls back to the major length 5, as a ratio below 1 does.
    ellipse.ratio = NaN;
    cases.push_back({"ellipse ratio NaN", ellipse, {{-4, -4, 1}, {6, 6, 1}}});

    Spline spline = default_spline();
    cases.push_back({"spline without points", spline, ZERO});
    // Fit points count only while there are no control points; once control points are added
    // below, the fit points drop out of the box entirely.
    spline.fit_points = {{1, 1, 1}, {-1, 2, 0}};
    cases.push_back({"spline with fit points only", spline, {{-1, 1, 0}, {1, 2, 1}}});
    spline.control_points = {{5, 5, 5}, {6, 4, 5}};
    cases.push_back({"spline: control points win", spline, {{5, 4, 5}, {6, 5, 5}}});
    Helix helix = default_helix();
    helix.spline = spline;
    // The axis base point lies far away to show that a helix is measured by its spline alone.
    helix.axis_base_point = {100, 100, 100};
    cases.push_back({"helix: its spline", helix, {{5, 4, 5}, {6, 5, 5}}});

    // Infinite lines are cut at 1e10 along their direction: a ray on one side of its base point,
    // an xline on both.
    cases.push_back({"ray", Ray{new_ray_or_xline({0, 0, 0}, {1, 0, 0})}, {{0, 0, 0}, {1e10, 0, 0}}});
    cases.push_back({"xline", XLine{new_ray_or_xline({0, 0, 0}, {0, 1, 0})}, {{0, -1e10, 0}, {0, 1e10, 0}}});
    return cases;
}

std::vector<Case> polyline_cases() {
    std::vector<Case> cases;
    LwPolyline lw = default_lwpolyline();
    // The empty cases set a tilted normal first, to show that the result is the zero box in any
    // frame.
    lw.normal = {0, 1, 0};
    cases.push_back({"lwpolyline without vertices, tilted", lw, ZERO});
    lw.normal = {0, 0, 1};
    lw.elevation = 5;
    // The bulge of 1 on the first vertex would bend the segment into a half circle reaching
    // outside its end points, yet the box holds just the vertices.
    lw.vertices = {{0, 0, 1, 0, 0, 0}, {2, 3, 0, 0, 0, 0}};
    cases.push_back({"lwpolyline: bulges ignored", lw, {{0, 0, 5}, {2, 3, 5}}});
    // Vertices and elevation go through the frame together: (2, 3, 5) becomes (-2, 3, -5).
    lw.normal = {0, 0, -1};
    cases.push_back({"lwpolyline with normal (0, 0, -1)", lw, {{-2, 0, -5}, {0, 3, -5}}});

    Polyline2D p2 = default_polyline_2d();
    p2.normal = {1, 0, 0};
    cases.push_back({"2D polyline without vertices", p2, ZERO});
    // The z of a box comes from the vertices themselves here, 3 for both, unlike the lightweight
    // polyline with its single elevation.
    p2.vertices = {{{1, 2, 3}, 0, 0, 5, 0, 0, 0}, {{4, 0, 3}, 0, 0, 0, 0, 0, 0}};
    p2.normal = {0, 0, 1};
    cases.push_back({"2D polyline", p2, {{1, 0, 3}, {4, 2, 3}}});

    Polyline plain = default_polyline();
    cases.push_back({"plain polyline without vertices", plain, ZERO});
    plain.vertices = {{{1, 2, 3}, 0}, {{-1, 5, 0}, 0}};
    cases.push_back({"plain polyline", plain, {{-1, 2, 0}, {1, 5, 3}}});

    Polyline3D p3 = default_polyline_3d();
    cases.push_back({"3D polyline without vertices", p3, ZERO});
    p3.vertices = {{"", 0, {1, 2, 3}, 0}, {"", 0, {0, 0, 9}, 0}};
    cases.push_back({"3D polyline", p3, {{0, 0, 3}, {1, 2, 9}}});

    PolygonMesh grid = default_polygon_mesh();
    cases.push_back({"polygon mesh without vertices", grid, ZERO});
    MeshVertex mv;
    mv.location = {3, 3, 3};
    grid.vertices = {mv};
    cases.push_back({"polygon mesh", grid, at({3, 3, 3})});

    PolyfaceMesh face_mesh = default_polyface_mesh();
    cases.push_back({"polyface mesh without vertices", face_mesh, ZERO});
    PolyfaceVertex pv;
    pv.location = {1, 1, 1};
    face_mesh.vertices = {pv};
    // The vertex was copied into the list, so the same variable can be changed and added again.
    pv.location = {2, 0, 1};
    face_mesh.vertices.push_back(pv);
    cases.push_back({"polyface mesh", face_mesh, {{1, 0, 1}, {2, 1, 1}}});

    Mesh mesh = default_mesh();
    cases.push_back({"mesh without vertices", mesh, ZERO});
    mesh.vertices = {{0, 0, 0}, {1, 1, 1}};
    cases.push_back({"mesh", mesh, {{0, 0, 0}, {1, 1, 1}}});
    return cases;
}

std::vector<Case> text_cases() {
    std::vector<Case> cases;
    Text text = default_text();
    // The width is estimated as bytes * height * 0.6 * width factor, without font metrics: 2 * 2.5
    // * 0.6 = 3, so x runs from 10 to 13.
    text.text.value = "AB";
    text.text.height = 2.5;
    text.text.insertion = {10, 20, 0};
    text.text.rotation = 1.0;  // not used
    cases.push_back({"text AB", text, {{10, 20, 0}, {13, 22.5, 0}}});
    // Six bytes give 6 * 2.5 * 0.6 = 9, so the estimate counts bytes and not characters.
    text.text.value = "\xE4\xB8\xAD\xE6\x96\x87";  // two CJK characters, six bytes
    cases.push_back({"text of two CJK characters", text, {{10, 20, 0}, {19, 22.5, 0}}});
    text.text.value = "AB";
    text.text.width_factor = 2;
    cases.push_back({"text with width factor 2", text, {{10, 20, 0}, {16, 22.5, 0}}});

    Attribute attribute = new_attribute("TAG", "ABC");
    // Three letters of height 1 give 3 * 0.6 = 1.8, which binary arithmetic need not hit exactly,
    // hence the tolerance.
    attribute.text.height = 1;
    cases.push_back({"attribute", attribute, {{0, 0, 0}, {1.8, 1, 0}}, 1e-15});
    AttributeDefinition definition = new_attribute_definition("TAG", "prompt", "ABCDE");
    definition.text.height = 1;
    // The five letters span 0..3 in the text's own frame, and the reversed normal turns that into
    // -3..0.
    definition.text.normal = {0, 0, -1};
    cases.push_back(
        {"attribute definition with normal (0, 0, -1)", definition, {{-3, 0, 0}, {0, 1, 0}}, 1e-15});

    MText mtext = default_mtext();
    // Without a defined height the box is twice the text height here, 2 * 2.5 = 5; a defined
    // height replaces that estimate. The reference width gives the x extent in both cases.
    mtext.height = 2.5;
    mtext.reference_width = 10;
    cases.push_back({"mtext without a defined height", mtext, {{0, 0, 0}, {10, 5, 0}}});
    mtext.frame->defined_height = 3;
    cases.push_back({"mtext with a defined height", mtext, {{0, 0, 0}, {10, 3, 0}}});

    Tolerance tolerance = default_tolerance();
    // The width is 4 * 0.6 = 2.4, the left side sticks out by a tenth of it, 0.24, and the height
    // is centred on the insertion point.
    tolerance.text_height = 1;
    tolerance.text = "abcd";
    cases.push_back({"tolerance of one line", tolerance, {{-0.24, -0.5, 0}, {2.4, 0.5, 0}}, 1e-15});
    // The caret pair starts a second line, which doubles the height to -1..1, but the width still
    // counts the whole string: 6 * 0.6 = 3.6 and not the longer line's 1.2.
    tolerance.text = "ab^Jcd";
    cases.push_back({"tolerance with ^J: two lines", tolerance, {{-0.36, -1, 0}, {3.6, 1, 0}}, 1e-15});

    Shape shape = default_shape();
    // The box is centred on the insertion point in x and y: half the width is 2 * 3 / 2 = 3,
    // giving -2..4, and half the height is 1, giving 0..2. In z it rises from the insertion by the
    // thickness.
    shape.insertion = {1, 1, 0};
    shape.size = 2;
    shape.x_scale = 3;
    shape.thickness = 0.5;
    cases.push_back({"shape", shape, {{-2, 0, 0}, {4, 2, 0.5}}});
    return cases;
}

std::vector<Case> area_and_block_cases() {
    std::vector<Case> cases;
    // As with the arc entity, the angles are ignored: centre 5 and radius 2 give 3..7, at the
    // elevation 3.
    cases.push_back({"hatch arc: the whole circle",
                     hatch_with({HatchArcEdge{{5, 5}, 2, 0, PI / 2, true}}, 3),
                     {{3, 3, 3}, {7, 7, 3}}});
    // The major axis (3, 4) has length 5, which is used in both directions; the ratio 0.1 does not
    // flatten the box.
    cases.push_back({"hatch elliptic arc",
                     hatch_with({HatchEllipseEdge{{0, 0}, {3, 4}, 0.1, 0, 1, true}}, 2),
                     {{-5, -5, 2}, {5, 5, 2}}});
    cases.push_back({"hatch polyline with bulges",
                     hatch_with({HatchPolylineEdge{{{0, 0, 1}, {2, 1, -1}}, true}}),
                     {{0, 0, 0}, {2, 1, 0}}});
    HatchSplineEdge spline_edge;
    // The third number of a control point is not a height: 5 and 1 leave no trace, and z is the
    // elevation 0.
    spline_edge.control_points = {{1, 1, 5}, {3, 2, 1}};
    spline_edge.fit_points = {{100, 100}};
    cases.push_back({"hatch spline: control points only", hatch_with({spline_edge}), {{1, 1, 0}, {3, 2, 0}}});
    // In the reversed frame x from 1 to 3 becomes -3 to -1, and the elevation 1 becomes z = -1.
    cases.push_back({"hatch line with normal (0, 0, -1)",
                     hatch_with({HatchLineEdge{{1, 2}, {3, 4}}}, 1, {0, 0, -1}),
                     {{-3, 2, -1}, {-1, 4, -1}}});
    Hatch empty_paths = default_hatch();
    // Paths without edges count as no geometry, and the seed point does not stand in for them.
    empty_paths.boundary_paths = {HatchBoundaryPath{}, HatchBoundaryPath{}};
    empty_paths.seed_points = {{5, 5}};
    empty_paths.normal = {1, 0, 0};
    cases.push_back({"hatch with empty paths", empty_paths, ZERO});

    Solid triangle = new_solid({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 2, 0});
    triangle.normal = {0, 0, -1};
    cases.push_back({"solid triangle with normal (0, 0, -1)", triangle, {{-1, 0, 0}, {0, 2, 0}}});
    // The fourth corner is 5e-11 from the third, so it is dropped and the box ends at exactly 1.
    // In the next case the distance is 2e-10 and the corner widens the box.
    cases.push_back({"3dface: fourth corner within 1e-10 of the third",
                     new_face_3d({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1 + 5e-11, 1, 0}),
                     {{0, 0, 0}, {1, 1, 0}}});
    cases.push_back({"3dface: four corners",
                     new_face_3d({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1 + 2e-10, 1, 0}),
                     {{0, 0, 0}, {1 + 2e-10, 1, 0}}});
    // A distance that is NaN does not compare as close, so the fourth corner stays and brings x up
    // to 2.
    cases.push_back({"3dface: NaN distance keeps four",
                     new_face_3d({0, 0, 0}, {1, 0, 0}, {NaN, 1, 0}, {2, 1, 0}),
                     {{0, 0, 0}, {2, 1, 0}}});

    RasterImage image = new_raster_image("a.png", {1, 1, 0}, 100, 50);
    // The vectors are the size of one pixel: 100 * 0.5 = 50 and 50 * 0.5 = 25 are added to the
    // insertion (1, 1).
    image.u_vector = {0.5, 0, 0};
    image.v_vector = {0, 0.5, 0};
    cases.push_back({"image", image, {{1, 1, 0}, {51, 26, 0}}});
    Wipeout wipeout = default_wipeout();
    wipeout.insertion = {1, 1, 0};
    // For a wipeout the vectors are the full sides, so the box ends at 1 + 2 and 1 + 3 and the
    // width of 100 is not multiplied in.
    wipeout.u_vector = {2, 0, 0};
    wipeout.v_vector = {0, 3, 0};
    wipeout.width = 100;
    cases.push_back({"wipeout: pixel size not used", wipeout, {{1, 1, 0}, {3, 4, 0}}});

    Underlay underlay = new_underlay(0);
    underlay.insertion = {10, 0, 5};
    cases.push_back({"underlay without clip points", underlay, at({10, 0, 5})});
    // The clip point (1, 1) is scaled to (2, 3), turned a quarter to (-3, 2) and moved to (7, 2);
    // z stays at the insertion's 5. Neither the z scale nor the normal takes part. The sine and
    // cosine of PI / 2 are inexact, hence the tolerance.
    underlay.clip_boundary = {{0, 0}, {1, 1}};
    underlay.scale = {2, 3, 100};
    underlay.rotation = PI / 2;
    underlay.normal = {1, 0, 0};
    cases.push_back({"underlay rotated a quarter turn", underlay, {{7, 0, 5}, {10, 2, 5}}, 1e-12});

    Ole2FrameEntity ole = default_ole2frame();
    // The upper left corner has the larger y, so neither corner is the minimum by itself; the box
    // sorts them axis by axis.
    ole.upper_left = {1, 5, 0};
    ole.lower_right = {4, 2, 0};
    cases.push_back({"ole2frame", ole, {{1, 2, 0}, {4, 5, 0}}});

    // An insert is measured as its insertion point taken through the normal's frame, not by the
    // contents of the block.
    Insert insert = new_insert("B", {1, 2, 3});
    insert.normal = {0, 0, -1};
    cases.push_back({"insert with normal (0, 0, -1)", insert, at({-1, 2, -3})});
    insert.normal = {0, 0, 1};
    cases.push_back({"insert", insert, at({1, 2, 3})});

    cases.push_back({"block: its base point", new_block_entity("B", {4, 5, 6}), at({4, 5, 6})});
    cases.push_back({"endblk", default_block_end(), ZERO});
    cases.push_back({"seqend", default_seqend(), ZERO});
    cases.push_back({"unknown", default_unknown_entity("X"), ZERO});

    Viewport viewport = default_viewport();
    // The box is the centre plus or minus half the size: 10 - 2 = 8 and 20 - 1 = 19.
    viewport.center = {10, 20, 5};
    viewport.width = 4;
    viewport.height = 2;
    cases.push_back({"viewport: the centre's z is not used", viewport, {{8, 19, 0}, {12, 21, 0}}});

    // Three rows and two columns: the widths add up to 5 and the heights to 3, and the box grows
    // from the insertion towards larger y.
    Table table = new_table_grid({10, 20, 0}, 3, 2);
    table.columns[0].width = 2;
    table.columns[1].width = 3;
    for (TableRow& row : table.rows)
        row.height = 1;
    cases.push_back({"table", table, {{10, 20, 0}, {15, 23, 0}}});
    cases.push_back({"table without rows or columns", new_table_grid({10, 20, 0}, 0, 0), at({10, 20, 0})});
    return cases;
}

std::vector<Case> leader_and_modeler_cases() {
    std::vector<Case> cases;
    Leader leader = default_leader();
    cases.push_back({"leader without vertices", leader, ZERO});
    leader.vertices = {{0, 0, 0}, {5, 5, 0}};
    // The offset is far away to show that the leader's vertices alone make the box.
    leader.block_offset = {100, 100, 100};
    cases.push_back({"leader", leader, {{0, 0, 0}, {5, 5, 0}}});

    MultiLeader ml = default_multileader();
    ml.context->content_base_point = {1, 2, 3};
    cases.push_back({"multileader without roots", ml, at({1, 2, 3})});
    MLeaderRoot root;
    MLeaderLine line;
    // Leader line vertices join the content base point in the box. The root's connection point
    // does not, or the box would reach 100.
    line.vertices = {{5, -1, 3}, {0, 2, 4}};
    root.lines = {line};
    root.connection_point = {100, 100, 100};
    ml.context->roots = {root};
    cases.push_back({"multileader with a leader line", ml, {{0, -1, 3}, {5, 2, 4}}});
    // The base point is present but has no usable coordinate and there are no lines, so the
    // starting values are returned untouched.
    ml.context->content_base_point = {NaN, NaN, NaN};
    ml.context->roots.clear();
    cases.push_back({"multileader with a NaN base point", ml, EXTREMES});
    ml.context->roots = {root};
    // The NaN x leaves 0..5 from the line's vertices, and z = 1 lowers the minimum that was 3.
    ml.context->content_base_point = {NaN, INF, 1};
    // +inf starts the minimum at +MAX but is itself the start of the maximum.
    cases.push_back({"multileader with NaN and infinite base coordinates", ml, {{0, -1, 1}, {5, INF, 4}}});

    MLine mline = default_mline();
    mline.base_point = {50, 50, 50};
    cases.push_back({"mline without vertices", mline, ZERO});
    MLineVertex mv;
    mv.position = {1, 1, 1};
    mline.vertices = {mv};
    cases.push_back({"mline: the base point is not boxed", mline, at({1, 1, 1})});

    Solid3D solid;
    solid.reference_point = {9, 9, 9};
    cases.push_back({"3dsolid without wires", solid, ZERO});
    // A solid whose wires hold no point gives the zero box, while the surface further down returns
    // the starting values for the same input.
    solid.wires = {wire_of({})};
    cases.push_back({"3dsolid whose wires hold no point", solid, ZERO});
    // The axes are gathered separately over all wires: x from 1 and -1, y from 4 and 5, z from 2
    // and 0, so a partly NaN point still contributes.
    solid.wires = {wire_of({{1, NaN, 2}}), wire_of({{NaN, 4, NaN}, {-1, 5, 0}})};
    cases.push_back({"3dsolid with NaN wire points", solid, {{-1, 4, 0}, {1, 5, 2}}});
    Region region;
    region.wires = solid.wires;
    cases.push_back({"region", region, {{-1, 4, 0}, {1, 5, 2}}});
    Body body;
    // A wire with a point in it is not empty, even if the point is all NaN, so the zero box does
    // not apply.
    body.wires = {wire_of({{NaN, NaN, NaN}})};
    cases.push_back({"body with one NaN point", body, EXTREMES});

    Surface surface = new_surface(0);
    cases.push_back({"surface without wires", surface, ZERO});
    // One empty wire is enough to leave the zero-box case for a surface, unlike for a solid.
    surface.wires = {wire_of({})};
    cases.push_back({"surface with an empty wire", surface, EXTREMES});
    surface.wires = {wire_of({{1, 2, 3}})};
    ModelerSilhouette silhouette;
    silhouette.wires = {wire_of({{100, 100, 100}})};
    surface.silhouettes = {silhouette};
    cases.push_back({"surface: silhouettes not used", surface, at({1, 2, 3})});

    Light light = default_light();
    light.position = {1, 2, 3};
    // The target is set apart from the position to show that it is not boxed.
    light.target = {9, 9, 9};
    cases.push_back({"light: its position", light, at({1, 2, 3})});

    SectionLine section = default_section_line();
    // Without labels the two end points are sorted axis by axis and placed at z = 0. Once labels
    // exist their positions replace the end points, so x = 5 disappears from the box.
    section.first_point = {5, 1};
    section.last_point = {1, 3};
    cases.push_back({"section line without vertices", section, {{1, 1, 0}, {5, 3, 0}}});
    section.labels = {{{1, 1, 1}, "A", 0, 0, {}}, {{2, 0, 4}, "B", 0, 0, {}}};
    cases.push_back({"section line with vertices", section, {{1, 0, 1}, {2, 1, 4}}});

    DrawingView view = default_drawing_view();
    // Corner 1 is taken as the minimum and corner 2 as the maximum as they are, so this box has
    // its minimum above its maximum; callers cannot rely on the order here.
    view.corner_1 = {5, 5};
    view.corner_2 = {1, 1};
    cases.push_back({"drawing view left unsorted", view, {{5, 5, 0}, {1, 1, 0}}});

    PointCloudEntity cloud;
    cloud.origin = {-100, -100, -100};
    // The stored extents are returned as they stand, without the origin being added or enclosed.
    cloud.extents_min = {1, 2, 3};
    cloud.extents_max = {4, 5, 6};
    cases.push_back(
        {"point cloud: the origin is not boxed", new_extended_entity(cloud), {{1, 2, 3}, {4, 5, 6}}});
    cases.push_back({"section object without vertices", new_extended_entity(SectionObjectEntity{}), ZERO});
    SectionObjectEntity section_object;
    section_object.vertices = {{1, 1, 1}};
    // Front and back vertices are boxed together; x = 0 and y = 3 come from the back line.
    section_object.back_line_vertices = {{0, 3, 0}};
    cases.push_back({"section object", new_extended_entity(section_object), {{0, 1, 0}, {1, 3, 1}}});
    RTextEntity rtext;
    rtext.insertion = {7, 8, 9};
    cases.push_back({"rtext", new_extended_entity(rtext), at({7, 8, 9})});
    CameraEntity camera;
    camera.view_points = {{1, 1, 1}};
    cases.push_back({"camera: no geometry", new_extended_entity(camera), ZERO});
    return cases;
}

// Point lists follow the order in which dimension_of reads them for the kind, not the order of the
// fields in the model.
std::vector<Case> dimension_cases() {
    std::vector<Case> cases;
    cases.push_back({"linear: 13, 14 and 10, not the text midpoint",
                     dimension_of(DimensionKind::Linear, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}),
                     {{0, 0, 0}, {10, 5, 0}}});
    // The first point of this list is the arc point, set to 1000 so that including it would be
    // obvious.
    cases.push_back({"angular two-line: the arc point is not boxed",
                     dimension_of(DimensionKind::Angular2Line,
                                  {{1000, 1000, 1000}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}}),
                     {{0, 0, 0}, {1, 2, 0}}});
    // All six points count; the two leader points supply the lowest y, -1, and the highest x and
    // z, 5 and 6.
    cases.push_back({"arc dimension: six points",
                     dimension_of(DimensionKind::ArcDimension,
                                  {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, -1, 0}, {5, 0, 6}}),
                     {{0, -1, 0}, {5, 0, 6}}});
    cases.push_back({"radius: centre and chord point",
                     dimension_of(DimensionKind::Radius, {{1, 1, 0}, {3, -1, 0}}),
                     {{1, -1, 0}, {3, 1, 0}}});
    return cases;
}

TEST(ShapeBoundingBoxTest, BoxesByKind) {
    std::vector<Case> cases;
    // The braced list holds the groups as constants, so the cases are copied out of it, not moved.
    for (auto&& group : {point_and_curve_cases(), polyline_cases(), text_cases(), area_and_block_cases(),
                         leader_and_modeler_cases(), dimension_cases()}) {
        cases.insert(cases.end(), group.begin(), group.end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view refers to the entity, which lives in the list for the whole loop.
        expect_box(entity_as_shape(c.entity).bounding_box(), c.expected, c.tolerance);
    }
}

TEST(ShapeBoundingBoxTest, SharedHelpers) {
    // solid_corner_points: three corners when the last two coincide within 1e-10.
    EXPECT_EQ(solid_corner_points(new_solid({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0})).size(), 3u);
    // A gap of 1e-10 already keeps the fourth corner, so the comparison excludes the limit itself;
    // 9e-11 is below it and gives three.
    EXPECT_EQ(solid_corner_points(new_solid({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1e-10})).size(), 4u);
    EXPECT_EQ(solid_corner_points(new_face_3d({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 9e-11})).size(), 3u);

    Underlay underlay = new_underlay(2);
    underlay.insertion = {1, 2, 3};
    // The points keep their order and are scaled before the move: (2, 2) becomes (4, 8) and then
    // (5, 10). Any z comes from the insertion.
    underlay.clip_boundary = {{1, 0}, {0, 1}, {2, 2}};
    underlay.scale = {2, 4, 8};
    const std::vector<Point3> points = transform_underlay_clip_points(underlay);
    // Stops the test when the count is wrong, since the indexing below would otherwise read past
    // the end.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (Point3{3, 2, 3}));
    EXPECT_EQ(points[1], (Point3{1, 6, 3}));
    EXPECT_EQ(points[2], (Point3{5, 10, 3}));

    RasterImage image = new_raster_image("a", {0, 0, 0}, 2, 3);
    // With slanted vectors the corners are (0, 0), (2, 2), (-3, 3) and (-1, 5), so the box needs
    // all four and not just the two on one diagonal.
    image.u_vector = {1, 1, 0};
    image.v_vector = {-1, 1, 0};
    expect_box(image_bounding_box(image), {{-3, 0, 0}, {2, 5, 0}}, 0.0);
}

}  // namespace
}  // namespace cad
