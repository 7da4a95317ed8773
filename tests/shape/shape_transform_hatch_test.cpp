// Matrix transform of hatches: edges, seed points, pattern and gradient, the arc that becomes an
// elliptic arc, the sense of turn under reflections, and the curves checked against the images of
// their points.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/geometry/bulge_arc.h"
#include "core/geometry/ocs_frame.h"
#include "core/shape/hatch_transform.h"
#include "core/shape/provided_transforms.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/shape/shape_allocation_counter.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_plan;
using test::expect_point;
using test::expect_vector;
using test::same_double;

using test_values::PI;
using test_values::TOL;

// Wraps one edge in a single boundary path of a default hatch. The edge is taken by value and
// moved in, so a caller's own copy stays usable for comparison after the transform. The path flags
// get the non-zero value 7 so that a test can see whether they survive.
Hatch hatch_with_edge(HatchEdge edge) {
    Hatch hatch = default_hatch();
    HatchBoundaryPath path;
    path.flags = 7;
    path.edges.push_back(std::move(edge));
    hatch.boundary_paths.push_back(std::move(path));
    return hatch;
}

// Unit circle about the origin from angle 0 to pi/2, counter-clockwise: it runs from (1, 0) to (0,
// 1). The expected angles in the arc cases follow from where a matrix sends these two points.
HatchArcEdge quarter_arc() {
    return HatchArcEdge{{0, 0}, 1.0, 0.0, PI / 2, true};
}

// Returns a reference into the hatch, so the hatch must outlive it and its paths must not be
// rebuilt while it is in use. A missing path or edge throws through at() and fails the test.
const HatchEdge& only_edge(const Hatch& hatch) {
    return hatch.boundary_paths.at(0).edges.at(0);
}

TEST(ShapeTransformHatch, ArcEdgeStaysArcOrBecomesEllipticArc) {
    struct Case {
        const char* name;
        Matrix4 m;
        // Selects the entry point: transform_entity_mirrored when true, transform_entity
        // otherwise. Only the reflecting case sets it.
        bool mirrored;
        bool ellipse;
        Point2 center;
        // The radius when the edge stays an arc, the minor to major ratio when it becomes
        // elliptic.
        double radius_or_ratio;
        Point2 major_axis;  // elliptic results only
        double start;
        double end;
        bool ccw;
    };
    // Worked case (1,3,1): the unit axes map to (1, 0) and (0, 3), and the longer image becomes
    // the major axis, which gives ratio 1/3 and minor axis (-1, 0). The start point (1, 0) is then
    // minus the minor axis, angle 3pi/2, and the end point (0, 3) is the major axis itself, angle
    // 2pi. In mirror_x the result is clockwise, so its angles are read negated: the stored pi
    // gives (-1, 0) and the stored 3pi/2 gives (0, 1), the images of the old ends.
    const std::vector<Case> cases = {
        {"scale 2", matrix4_scale(2, 2, 2), false, false, {0, 0}, 2.0, {}, 0.0, PI / 2, true},
        {"(2,1,1)", matrix4_scale(2, 1, 1), false, true, {0, 0}, 0.5, {2, 0}, 0.0, PI / 2, true},
        {"(1,3,1)", matrix4_scale(1, 3, 1), false, true, {0, 0}, 1.0 / 3, {0, 3}, 3 * PI / 2, 2 * PI, true},
        {"mirror_x", matrix4_scale(-1, 1, 1), true, false, {0, 0}, 1.0, {}, PI, 3 * PI / 2, false},
        {"rotate pi/2", matrix4_rotation_z(PI / 2), false, false, {0, 0}, 1.0, {}, PI / 2, PI, true},
        {"moved", matrix4_translation({1, 2, 0}), false, false, {1, 2}, 1.0, {}, 0.0, PI / 2, true},
        // |U| = |V| but U.V is not zero: not conformal.
        {"shear",
         [] {
             // The two axis images are (1, 1e-6) and (1e-6, 1), with dot product 2e-6. Comparing
             // their lengths alone would keep the arc, so this case shows that the angle between
             // them counts too, even when it is this close to a right angle.
             Matrix4 m;
             m(0, 1) = 1e-6;
             m(1, 0) = 1e-6;
             return m;
         }(),
         false,
         true,
         {0, 0},
         1.0,
         {1, 1e-6},
         0.0,
         PI / 2,
         true},
        // kx = 0 and ky not 0: a zero major axis with ratio 0.
        {"kx = 0", matrix4_scale(0, 1, 1), false, true, {0, 0}, 0.0, {0, 0}, 3 * PI / 2, 2 * PI, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity e = hatch_with_edge(quarter_arc());
        if (c.mirrored) {
            transform_entity_mirrored(e, c.m);
        } else {
            transform_entity(e, c.m);
        }
        const Hatch& hatch = std::get<Hatch>(e);
        // The transform changes geometry only; the path flags have to come through as set by
        // hatch_with_edge.
        EXPECT_EQ(hatch.boundary_paths[0].flags, 7u);
        const HatchEdge& edge = only_edge(hatch);
        // ASSERT rather than EXPECT, because std::get below throws when the variant holds the
        // other alternative. Index 1 is the circular arc and index 2 the elliptic one, so
        // reordering the variant's alternatives breaks this line.
        ASSERT_EQ(edge.index(), c.ellipse ? 2u : 1u);
        if (c.ellipse) {
            const auto& ellipse = std::get<HatchEllipseEdge>(edge);
            expect_plan(ellipse.center, c.center, TOL, "center");
            expect_plan(ellipse.major_axis, c.major_axis, 1e-9, "major axis");
            EXPECT_TRUE(same_double(ellipse.ratio, c.radius_or_ratio, 1e-9));
            EXPECT_TRUE(same_double(ellipse.start_angle, c.start, TOL));
            EXPECT_TRUE(same_double(ellipse.end_angle, c.end, TOL));
            EXPECT_EQ(ellipse.counter_clockwise, c.ccw);
        } else {
            const auto& arc = std::get<HatchArcEdge>(edge);
            expect_plan(arc.center, c.center, TOL, "center");
            EXPECT_TRUE(same_double(arc.radius, c.radius_or_ratio, TOL));
            EXPECT_TRUE(same_double(arc.start_angle, c.start, TOL));
            EXPECT_TRUE(same_double(arc.end_angle, c.end, TOL));
            EXPECT_EQ(arc.counter_clockwise, c.ccw);
        }
    }
}

TEST(ShapeTransformHatch, EllipseEdgeCases) {
    struct Case {
        const char* name;
        HatchEllipseEdge edge;
        Matrix4 m;
        // From here on the fields are expected results; the edge and matrix above are the input.
        Point2 major_axis;
        double ratio;
        double start;
        double end;
        bool ccw;
    };
    // Worked case (1,5,1): the major axis (2, 0) stays, while the minor axis (0, 1) grows to (0,
    // 5) and takes over as major, with ratio 2/5 = 0.4. The old start (2, 0) is minus the new
    // minor axis (-2, 0), so its angle is 3pi/2. In (-1,5,1) the start becomes 0.3 - pi/2, which
    // is negative, and 2pi brings it to about 5.012. The end moves by the same amount, so the
    // sweep stays 1 even though the end passes 2pi.
    const std::vector<Case> cases = {
        {"scale 2", {{1, 0}, {2, 0}, 0.5, 0.0, PI, true}, matrix4_scale(2, 2, 2), {4, 0}, 0.5, 0.0, PI, true},
        // The minor axis grows past the major one: axes exchange, start shifts by -pi/2.
        {"(1,5,1)",
         {{0, 0}, {2, 0}, 0.5, 0.0, PI, true},
         matrix4_scale(1, 5, 1),
         {0, 5},
         0.4,
         3 * PI / 2,
         5 * PI / 2,
         true},
        // A reflection toggles the sense, which alone reads the parameters mirrored.
        {"mirror_x",
         {{0, 0}, {2, 0}, 0.5, 0.5, 1.5, true},
         matrix4_scale(-1, 1, 1),
         {-2, 0},
         0.5,
         0.5,
         1.5,
         false},
        // Reflected with exchanged axes: the quarter turn follows the sense the edge had.
        {"(-1,5,1)",
         {{0, 0}, {2, 0}, 0.5, 0.3, 1.3, true},
         matrix4_scale(-1, 5, 1),
         {0, 5},
         0.4,
         0.3 - PI / 2 + 2 * PI,
         1.3 - PI / 2 + 2 * PI,
         false},
        // A zero major axis keeps ratio 1.
        {"zero axis",
         {{0, 0}, {0, 0}, 0.5, 0.25, 1.0, true},
         matrix4_scale(3, 3, 3),
         {0, 0},
         1.0,
         0.25,
         1.0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hatch hatch = hatch_with_edge(c.edge);
        // Calls the hatch's own transform directly, without going through the Entity variant. The
        // matrices here include reflections, so this overload must detect them by itself.
        kind_transform(hatch, c.m);
        const auto& ellipse = std::get<HatchEllipseEdge>(only_edge(hatch));
        expect_plan(ellipse.major_axis, c.major_axis, TOL, "major axis");
        EXPECT_TRUE(same_double(ellipse.ratio, c.ratio, TOL));
        EXPECT_TRUE(same_double(ellipse.start_angle, c.start, TOL));
        EXPECT_TRUE(same_double(ellipse.end_angle, c.end, TOL));
        EXPECT_EQ(ellipse.counter_clockwise, c.ccw);
    }
}

TEST(ShapeTransformHatch, PatternSeedsGradientAndElevation) {
    Hatch base = default_hatch();
    // Chosen so that a quarter turn leads past pi: 3pi/4 + pi/2 = 5pi/4, which the rotate cases
    // expect back as -3pi/4. The pattern line angle and the gradient angle start small and do not
    // reach pi in those cases.
    base.pattern_angle = 3 * PI / 4;
    base.pattern_scale = 1.5;
    HatchPatternLine line;
    line.angle = 0.25;
    line.base_point = {1, 1};
    line.offset = {0, 2};
    line.dash_lengths = {1.0, -0.5};
    base.pattern_lines = {line};
    base.seed_points = {{3, 4}};
    base.gradient_angle = 0.5;
    base.elevation = 2.0;
    HatchSplineEdge spline;
    // The third number of a control point is its weight. The weights 2.0 and 0.5 differ from each
    // other and from 1, so a scaled, swapped or reset weight shows up.
    spline.control_points = {{1, 0, 2.0}, {2, 1, 0.5}};
    spline.fit_points = {{1, 1}};
    spline.start_tangent = {1, 0};
    spline.end_tangent = {0, 1};
    spline.knots = {0, 0, 1, 1};
    HatchBoundaryPath path;
    // The order matters: the checks below fetch the line, the polyline and the spline by index 0,
    // 1 and 2. The polyline's second bulge is 0.0 on purpose, for the sign check on a zero.
    path.edges = {HatchLineEdge{{0, 0}, {1, 0}}, HatchPolylineEdge{{{0, 0, 1.0}, {2, 0, 0.0}}, true}, spline};
    base.boundary_paths = {path};

    struct Case {
        const char* name;
        // The gradient angle turns with the hatch only when this flag is set; with it clear, the
        // stored 0.5 must stay as it is.
        bool gradient;
        Matrix4 m;
        double pattern_angle;
        double line_angle;
        double gradient_angle;
        double scale;  // pattern scale and dashes multiplied by it
        double elevation;
        Point2 seed;
        Point2 base_point;
        // A direction, not a position, as are the spline tangents: moving by (1,2,0) takes the
        // base point (1, 1) to (2, 3) but leaves the offset at (0, 2). Scaling by 2 does lengthen
        // it, to (0, 4).
        Point2 offset;
        Point2 start_tangent;
        Point2 line_end;
        double bulge;
        Vector3 normal;
    };
    // Both reflections turn an angle a into pi - a, so the pattern angle goes from 3pi/4 to pi/4,
    // and both negate the bulge. They differ in the normal: mirror_x keeps (0, 0, 1), while
    // mirror_z flips it. In the flipped frame the X axis is world -X and the Y axis is still world
    // Y, so the seed (3, 4), which does not move in the world, is stored as (-3, 4).
    const std::vector<Case> cases = {
        {"rotate pi/2",
         true,
         matrix4_rotation_z(PI / 2),
         -3 * PI / 4,
         0.25 + PI / 2,
         0.5 + PI / 2,
         1.0,
         2.0,
         {-4, 3},
         {-1, 1},
         {-2, 0},
         {0, 1},
         {0, 1},
         1.0,
         {0, 0, 1}},
        {"gradient flag clear",
         false,
         matrix4_rotation_z(PI / 2),
         -3 * PI / 4,
         0.25 + PI / 2,
         0.5,
         1.0,
         2.0,
         {-4, 3},
         {-1, 1},
         {-2, 0},
         {0, 1},
         {0, 1},
         1.0,
         {0, 0, 1}},
        {"up by 3",
         true,
         matrix4_translation({0, 0, 3}),
         3 * PI / 4,
         0.25,
         0.5,
         1.0,
         5.0,
         {3, 4},
         {1, 1},
         {0, 2},
         {1, 0},
         {1, 0},
         1.0,
         {0, 0, 1}},
        {"moved by (1,2,0)",
         true,
         matrix4_translation({1, 2, 0}),
         3 * PI / 4,
         0.25,
         0.5,
         1.0,
         2.0,
         {4, 6},
         {2, 3},
         {0, 2},
         {1, 0},
         {2, 2},
         1.0,
         {0, 0, 1}},
        {"scale 2",
         true,
         matrix4_scale(2, 2, 2),
         3 * PI / 4,
         0.25,
         0.5,
         2.0,
         4.0,
         {6, 8},
         {2, 2},
         {0, 4},
         {2, 0},
         {2, 0},
         1.0,
         {0, 0, 1}},
        {"mirror_x",
         true,
         matrix4_scale(-1, 1, 1),
         PI / 4,
         PI - 0.25,
         PI - 0.5,
         1.0,
         2.0,
         {-3, 4},
         {-1, 1},
         {0, 2},
         {-1, 0},
         {-1, 0},
         -1.0,
         {0, 0, 1}},
        // The new OCS of (0, 0, -1) has world -X as its X axis.
        {"mirror_z",
         true,
         matrix4_scale(1, 1, -1),
         PI / 4,
         PI - 0.25,
         PI - 0.5,
         1.0,
         2.0,
         {-3, 4},
         {-1, 1},
         {0, 2},
         {-1, 0},
         {-1, 0},
         -1.0,
         {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hatch hatch = base;
        hatch.gradient = c.gradient;
        Entity e = hatch;
        // The mirrored entry point is used for rotations, moves and scales as well, so it must
        // give the ordinary result when the matrix does not reflect.
        transform_entity_mirrored(e, c.m);
        const Hatch& r = std::get<Hatch>(e);
        EXPECT_TRUE(same_double(r.pattern_angle, c.pattern_angle, TOL));
        EXPECT_TRUE(same_double(r.pattern_lines[0].angle, c.line_angle, TOL));
        EXPECT_TRUE(same_double(r.gradient_angle, c.gradient_angle, TOL));
        EXPECT_TRUE(same_double(r.pattern_scale, 1.5 * c.scale, TOL));
        // The first dash starts at 1.0, so its expected length is the scale itself. The second
        // starts at -0.5 and must keep its negative sign.
        EXPECT_TRUE(same_double(r.pattern_lines[0].dash_lengths[0], c.scale, TOL));
        EXPECT_TRUE(same_double(r.pattern_lines[0].dash_lengths[1], -0.5 * c.scale, TOL));
        // Elevation is measured along the normal. Under mirror_z the plane moves from world z = 2
        // to z = -2, but the normal flips as well, so the stored value is still 2.
        EXPECT_TRUE(same_double(r.elevation, c.elevation, TOL));
        expect_vector(r.normal, c.normal, TOL);
        expect_plan(r.seed_points[0], c.seed, TOL, "seed");
        expect_plan(r.pattern_lines[0].base_point, c.base_point, TOL, "base point");
        expect_plan(r.pattern_lines[0].offset, c.offset, TOL, "offset");
        const auto& spline_edge = std::get<HatchSplineEdge>(r.boundary_paths[0].edges[2]);
        expect_plan(spline_edge.start_tangent, c.start_tangent, TOL, "start tangent");
        EXPECT_EQ(spline_edge.control_points[0].weight, 2.0);
        EXPECT_EQ(spline_edge.control_points[1].weight, 0.5);
        EXPECT_EQ(spline_edge.knots, (std::vector<double>{0, 0, 1, 1}));
        expect_plan(std::get<HatchLineEdge>(r.boundary_paths[0].edges[0]).end, c.line_end, TOL, "line end");
        const auto& polyline = std::get<HatchPolylineEdge>(r.boundary_paths[0].edges[1]);
        // Compared exactly: a bulge does not depend on size, so these maps may change its sign but
        // not its magnitude, not even by rounding.
        EXPECT_EQ(polyline.vertices[0].bulge, c.bulge);
        // The second bulge is zero, and an ordinary comparison cannot tell 0.0 from -0.0. The sign
        // bit shows that each bulge is negated under a reflection and left alone otherwise.
        EXPECT_EQ(std::signbit(polyline.vertices[1].bulge), c.bulge < 0);
        EXPECT_TRUE(polyline.closed);
    }
}

// --- geometric cross-checks: points of the old edges, mapped by m, lie on the new edges ---

struct HatchPlane {
    // The plane a hatch is drawn in, held as a frame and a height along its normal. It turns
    // stored 2D coordinates into world points and back, so that old and new edges can be compared
    // in world space although each has its own OCS.
    OcsFrame frame;
    double elevation;

    Point3 world(const Point2& p) const { return ocs_to_wcs(frame, Point3{p.x, p.y, elevation}); }
    // Drops the height above the frame's origin, so a point off the hatch plane still gets plan
    // coordinates. Checks must therefore compare height() with the elevation separately.
    Point2 plan(const Point3& q) const {
        const Point3 o = wcs_to_ocs(frame, q);
        return {o.x, o.y};
    }
    double height(const Point3& q) const { return wcs_to_ocs(frame, q).z; }
};

HatchPlane plane_of(const Hatch& hatch) {
    return {ocs_frame_from_normal(hatch.normal), hatch.elevation};
}

// The point of an arc or ellipse edge at a stored angle; a clockwise edge is read at the negated angle.
Point2 conic_point(const Point2& center, const Point2& major, double ratio, bool ccw, double angle) {
    const double a = ccw ? angle : -angle;
    // The minor axis is the major axis turned a quarter turn counter-clockwise and scaled by the
    // ratio: major (3, 1) with ratio 0.4 gives (-0.4, 1.2). The expected angles of the elliptic
    // cases rest on this direction.
    const Point2 minor{-ratio * major.y, ratio * major.x};
    return {center.x + major.x * std::cos(a) + minor.x * std::sin(a),
            center.y + major.y * std::cos(a) + minor.y * std::sin(a)};
}

// Point at fraction t of an edge, with t = 0 at the stored start and t = 1 at the stored end.
// Angles are interpolated as stored, and conic_point applies the sense afterwards. An edge that is
// none of the first three kinds is taken as a polyline, so a spline edge makes std::get throw.
Point2 edge_point(const HatchEdge& edge, double t) {
    if (const auto* arc = std::get_if<HatchArcEdge>(&edge)) {
        const double a = arc->start_angle + t * (arc->end_angle - arc->start_angle);
        // A circle is treated as an ellipse whose major axis is (radius, 0) with ratio 1, so both
        // kinds of arc share one formula.
        return conic_point(arc->center, {arc->radius, 0}, 1.0, arc->counter_clockwise, a);
    }
    if (const auto* ellipse = std::get_if<HatchEllipseEdge>(&edge)) {
        const double a = ellipse->start_angle + t * (ellipse->end_angle - ellipse->start_angle);
        return conic_point(ellipse->center, ellipse->major_axis, ellipse->ratio, ellipse->counter_clockwise,
                           a);
    }
    if (const auto* line = std::get_if<HatchLineEdge>(&edge)) {
        return {line->start.x + t * (line->end.x - line->start.x),
                line->start.y + t * (line->end.y - line->start.y)};
    }
    const auto& polyline = std::get<HatchPolylineEdge>(edge);
    const HatchPolylineVertex& a = polyline.vertices[0];
    const HatchPolylineVertex& b = polyline.vertices[1];
    // Only the segment from vertex 0 to vertex 1 is followed. The result is dereferenced, so those
    // two vertices must describe an arc; the test uses bulge 0.7 between (1, 0) and (-1, 2).
    const auto arc = bulge_arc_from_points({a.x, a.y}, {b.x, b.y}, a.bulge);
    return bulge_arc_point_at(*arc, t);
}

// How far a plan point is from the edge's curve, relative to its size.
double distance_from_edge(const HatchEdge& edge, const Point2& p) {
    if (const auto* line = std::get_if<HatchLineEdge>(&edge)) {
        const double dx = line->end.x - line->start.x;
        const double dy = line->end.y - line->start.y;
        const double cross = (p.x - line->start.x) * dy - (p.y - line->start.y) * dx;
        // The cross product divided by the length is the distance to the infinite line; dividing
        // by the length once more makes it relative to the segment's size. Points beyond the ends
        // also give 0.
        return std::fabs(cross) / (dx * dx + dy * dy);
    }
    Point2 center;
    Point2 major;
    double ratio = 1.0;
    if (const auto* arc = std::get_if<HatchArcEdge>(&edge)) {
        center = arc->center;
        major = {arc->radius, 0};
    } else if (const auto* ellipse = std::get_if<HatchEllipseEdge>(&edge)) {
        center = ellipse->center;
        major = ellipse->major_axis;
        ratio = ellipse->ratio;
    } else {
        const auto& polyline = std::get<HatchPolylineEdge>(edge);
        const HatchPolylineVertex& a = polyline.vertices[0];
        const HatchPolylineVertex& b = polyline.vertices[1];
        // The bulge segment is reduced to its full circle, so it goes through the same test as an
        // arc edge.
        const auto circle = bulge_arc_center_radius(*bulge_arc_from_points({a.x, a.y}, {b.x, b.y}, a.bulge));
        center = circle->center;
        major = {circle->radius, 0};
    }
    // Coordinates along the major and minor axes, each divided by that axis length.
    const double major_squared = major.x * major.x + major.y * major.y;
    const double dx = p.x - center.x;
    const double dy = p.y - center.y;
    // Gives 1 at the tip of the major axis, and v gives 1 at the tip of the minor one. The radius,
    // major axis and ratio must be non-zero, since both lines divide by them.
    const double u = (dx * major.x + dy * major.y) / major_squared;
    const double v = (-dx * major.y + dy * major.x) / (major_squared * ratio);
    // On the curve u*u + v*v is 1, so the result is 0. A point 1% outside the curve, measured from
    // the centre, gives 0.01. The whole ellipse counts, not just the part between the stored
    // angles.
    return std::fabs(std::sqrt(u * u + v * v) - 1.0);
}

// Maps that keep shapes up to one common scale factor, applied by the test below to every edge
// kind and normal. A non-uniform map must not be added here, because ellipse and bulge edges would
// then miss the images of their points; the test appends those itself and limits them to arcs.
std::vector<Matrix4> uniform_maps() {
    Matrix4 moved =
        matrix4_multiply(matrix4_translation({4, -5, 6}),
                         matrix4_multiply(rotation_matrix({1, 2, 3}, 0.8), matrix4_scale(2, 2, 2)));
    return {
        rotation_matrix({0.3, -1, 2}, 2.1),
        moved,
        matrix4_translation({-7, 1, 0.5}),
        matrix4_scale(-1, 1, 1),
        mirror_about_plane_matrix({1, 2, 3}, {1, -2, 0.5}),
        mirror_about_line_matrix({0, 1, 0}, {3, 4, 9}),
    };
}

TEST(ShapeTransformHatch, EdgesFollowTheImagesOfTheirPoints) {
    const std::vector<HatchEdge> edges = {
        HatchLineEdge{{1, 2}, {-3, 0.5}},
        HatchArcEdge{{1, -1}, 2.0, 0.3, 2.0, true},
        HatchArcEdge{{1, -1}, 2.0, 0.3, 2.0, false},
        HatchEllipseEdge{{0.5, 2}, {3, 1}, 0.4, 0.2, 2.5, true},
        HatchEllipseEdge{{0.5, 2}, {3, 1}, 0.4, 0.2, 2.5, false},
        HatchPolylineEdge{{{1, 0, 0.7}, {-1, 2, 0}}, false},
    };
    // With the second and third normals the plan axes are no longer the world axes, so a transform
    // that works on plan coordinates without changing frames fails there.
    const std::vector<Vector3> normals = {{0, 0, 1}, {0, 0, -1}, {0.3, -0.5, 0.8}};
    // The four scales appended below must stay the last four entries, because the loop recognises
    // them by position: with six uniform maps they are indices 6 to 9. Adding another means
    // changing the 4 in that test.
    std::vector<Matrix4> maps = uniform_maps();
    // Non-uniform scales along the OCS axes, two of them reflecting, turn a circular arc into an
    // elliptic one.
    maps.push_back(matrix4_scale(-2, 1, 1));
    maps.push_back(matrix4_scale(2, 1, 1));
    maps.push_back(matrix4_scale(1, 3, 1));
    maps.push_back(matrix4_scale(-1, 3, 1));
    for (const Vector3& normal : normals) {
        for (std::size_t mi = 0; mi < maps.size(); ++mi) {
            const Matrix4& m = maps[mi];
            for (std::size_t ei = 0; ei < edges.size(); ++ei) {
                // The non-uniform scales: only for arcs (an ellipse or a bulge arc is not mapped exactly by
                // a non-uniform scale) of the world-Z hatch, whose OCS axes lie along the scale axes.
                const bool non_uniform = mi >= maps.size() - 4;
                const bool arc = std::holds_alternative<HatchArcEdge>(edges[ei]);
                // The +Z normal runs 6 maps on 6 edges plus 4 scales on 2 arcs, 44 combinations;
                // the other two normals run 36 each. The exact comparison with 1.0 works because
                // the normal is written as that literal.
                if (non_uniform && (normal.z != 1.0 || !arc)) continue;
                SCOPED_TRACE(testing::Message() << "normal " << normal.z << " map " << mi << " edge " << ei);
                Hatch hatch = hatch_with_edge(edges[ei]);
                hatch.normal = normal;
                // A non-zero elevation, so that a transform which ignores the height of the plane
                // is noticed.
                hatch.elevation = 1.5;
                const HatchPlane before = plane_of(hatch);
                // Works on a copy. The plane before the map is taken from the original hatch once
                // its normal and elevation are set, and it stays valid for mapping the old points.
                Entity e = hatch;
                transform_entity_mirrored(e, m);
                const Hatch& after_hatch = std::get<Hatch>(e);
                const HatchPlane after = plane_of(after_hatch);
                const HatchEdge& after_edge = only_edge(after_hatch);
                for (int i = 0; i <= 8; ++i) {
                    const double t = i / 8.0;
                    // Takes a point of the old edge to the world through the old plane, then maps
                    // it with m. This route uses none of the hatch transform, so it is an
                    // independent reference.
                    const Point3 image = matrix4_transform_point(m, before.world(edge_point(edges[ei], t)));
                    EXPECT_NEAR(after.height(image), after.elevation, 1e-9);
                    // Asks only that the image lies somewhere on the new curve, not at the same t.
                    // The curve test ignores the stored angle range, which is why the ends are
                    // compared separately below.
                    EXPECT_LT(distance_from_edge(after_edge, after.plan(image)), 1e-9) << "t " << t;
                }
                // The end points are the images of the old ones.
                for (double t : {0.0, 1.0}) {
                    const Point3 image = matrix4_transform_point(m, before.world(edge_point(edges[ei], t)));
                    // Start must map to start and end to end, also under reflections. Swapped ends
                    // or angles read in the wrong sense would pass the curve test above but fail
                    // here.
                    expect_point(after.world(edge_point(after_edge, t)), image, 1e-9, "end point");
                }
            }
        }
    }
}

TEST(ShapeTransformHatch, ArcsBecomingEllipticArcsKeepTheirStorage) {
    Hatch hatch = default_hatch();
    HatchBoundaryPath path;
    // Twenty arcs, alternating between counter-clockwise for even i and clockwise for odd i, so
    // both senses go through the conversion.
    for (int i = 0; i < 20; ++i)
        path.edges.push_back(HatchArcEdge{{1.0 * i, 0}, 1.0, 0.0, PI / 2, i % 2 == 0});
    hatch.boundary_paths = {path, path};
    hatch.seed_points = {{1, 1}};
    hatch.pattern_lines.resize(3);
    // Taken before the transforms and compared afterwards: an unchanged address shows that the
    // edges were rewritten in place and not moved to a new buffer.
    const HatchEdge* storage = hatch.boundary_paths[0].edges.data();
    const Matrix4 m = matrix4_scale(2, 1, 1);
    {
        // The hatch and the scale matrix are built before the counter starts, so their allocations
        // are not counted. The mirror matrix is built inside the scope and must therefore not
        // allocate either.
        test::AllocationCounter counter;
        // Turns each circular arc into an elliptic one inside its existing variant slot. The next
        // call then transforms edges that are already elliptic, this time with a reflection.
        kind_transform(hatch, m);
        kind_transform(hatch, mirror_about_plane_matrix({1, 2, 3}, {1, 1, 0}));
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(hatch.boundary_paths[0].edges.data(), storage);
    // The last edge of the second path stands for the conversion having taken place; without it, a
    // transform that left the arcs alone would also show zero allocations.
    EXPECT_TRUE(std::holds_alternative<HatchEllipseEdge>(hatch.boundary_paths[1].edges[19]));
}

}  // namespace
}  // namespace cad
