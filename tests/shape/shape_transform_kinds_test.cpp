// Matrix transforms of the point, curve, text, face and polyline kinds, the no-op and move-only kinds,
// and the modeler kinds' call of the body transform.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "core/shape/acis_body_transform.h"
#include "core/shape/entity_shape.h"
#include "core/shape/kind_transform_dispatch.h"
#include "core/shape/polyline_transform.h"
#include "core/shape/provided_transforms.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/shape/shape_allocation_counter.h"
#include "tests/shape/shape_test_entities.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_point;
using test::expect_vector;
using test::same_double;

using test_values::PI;
using test_values::TOL;

Arc unit_arc(double start, double end) {
    Arc arc;
    arc.center = {0, 0, 0};
    arc.radius = 1.0;
    arc.start_angle = start;
    arc.end_angle = end;
    return arc;
}

// Start and end angles are measured in the frame of the arc's normal and run counterclockwise, so
// a reversing map has to swap them as well as move them.
TEST(ShapeTransformCurves, ArcCases) {
    struct Case {
        const char* name;
        Arc arc;
        Matrix4 m;
        double start;
        double end;
        Vector3 normal;
        Point3 center;
        double radius;
    };
    // Under mirror_x the ends at 0 and pi/2 land at pi and pi/2; swapped, the arc runs from pi/2
    // to pi. Under mirror_z the normal becomes (0, 0, -1), whose frame has its X axis along world
    // -X, so the unmoved end points read as pi and pi/2 and are swapped too.
    const std::vector<Case> cases = {
        {"identity", unit_arc(0, 3 * PI / 2), Matrix4{}, 0.0, -PI / 2, {0, 0, 1}, {0, 0, 0}, 1.0},
        {"mirror_x", unit_arc(0, PI / 2), matrix4_scale(-1, 1, 1), PI / 2, PI, {0, 0, 1}, {0, 0, 0}, 1.0},
        {"mirror_z", unit_arc(0, PI / 2), matrix4_scale(1, 1, -1), PI / 2, PI, {0, 0, -1}, {0, 0, 0}, 1.0},
        {"rotate", unit_arc(0, PI / 2), matrix4_rotation_z(PI / 2), PI / 2, PI, {0, 0, 1}, {0, 0, 0}, 1.0},
        {"scale 2 moved",
         unit_arc(0, PI / 2),
         matrix4_multiply(matrix4_translation({1, 2, 3}), matrix4_scale(2, 2, 2)),
         0.0,
         PI / 2,
         {0, 0, 1},
         {1, 2, 3},
         2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity e = c.arc;
        transform_entity_mirrored(e, c.m);
        const Arc& a = std::get<Arc>(e);
        EXPECT_TRUE(same_double(a.start_angle, c.start, TOL));
        EXPECT_TRUE(same_double(a.end_angle, c.end, TOL));
        expect_vector(a.normal, c.normal, TOL);
        expect_point(a.center, c.center, TOL);
        EXPECT_TRUE(same_double(a.radius, c.radius, TOL));
    }
}

TEST(ShapeTransformCurves, CircleCases) {
    struct Case {
        Matrix4 m;
        Point3 center;
        double radius;
        Vector3 normal;
    };
    // The radius follows the X factor: (2,1,1) gives 2, while the 3 in (1,3,1) reaches the center
    // but not the radius. The zero matrix must give a zero normal, not the NaN that dividing by a
    // zero length would produce.
    const std::vector<Case> cases = {
        {matrix4_scale(2, 1, 1), {2, 1, 0}, 2.0, {0, 0, 1}},
        {matrix4_scale(1, 3, 1), {1, 3, 0}, 1.0, {0, 0, 1}},
        {matrix4_scale(0, 0, 0), {0, 0, 0}, 0.0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Circle circle;
        circle.center = {1, 1, 0};
        circle.radius = 1.0;
        kind_transform(circle, c.m);
        expect_point(circle.center, c.center, TOL);
        EXPECT_TRUE(same_double(circle.radius, c.radius, TOL));
        expect_vector(circle.normal, c.normal, TOL);
    }
}

TEST(ShapeTransformCurves, EllipseParametersUnderMirrors) {
    struct Case {
        double start;
        double end;
        bool mirrored;
        double new_start;
        double new_end;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Along the mirrored major axis a point at parameter t sits at -t, so the pair (start, end)
    // becomes (-end, -start): (0, pi/2) turns into (-pi/2, -0). A closed ellipse keeps its pair,
    // and a span 1e-11 short of a full turn still counts as closed.
    const std::vector<Case> cases = {
        {0.0, TWO_PI, true, 0.0, TWO_PI},
        {0.0, PI / 2, true, -PI / 2, -0.0},
        {0.5, 0.5 + TWO_PI - 1e-11, true, 0.5, 0.5 + TWO_PI - 1e-11},
        {0.0, PI / 2, false, 0.0, PI / 2},  // transform alone keeps them
        {nan, 1.0, true, -1.0, -nan},       // a NaN difference is not closed
    };
    for (const Case& c : cases) {
        Ellipse ellipse;
        ellipse.major_axis = {2, 0, 0};
        ellipse.start_parameter = c.start;
        ellipse.end_parameter = c.end;
        Entity e = ellipse;
        // Both branches apply the same X mirror and give the same major axis; they differ in the
        // parameter repair, which belongs to the mirror call and not to transform_entity.
        if (c.mirrored) {
            mirror_x_entity(e);
        } else {
            transform_entity(e, matrix4_scale(-1, 1, 1));
        }
        const Ellipse& r = std::get<Ellipse>(e);
        // The row with a NaN start expects a NaN end, so same_double has to accept two NaN values
        // as equal, which == would not.
        EXPECT_TRUE(same_double(r.start_parameter, c.new_start, 1e-10));
        EXPECT_TRUE(same_double(r.end_parameter, c.new_end, 1e-10));
        expect_vector(r.major_axis, {-2, 0, 0}, TOL);
    }
}

// Points are scaled while directions keep their length: under factor 2 the control point (0, 1, 1)
// goes to (0, 2, 2) and the axis stays (0, 0, 1). The radius and turn height are expected to stay
// at 1.0.
TEST(ShapeTransformCurves, SplineHelixRay) {
    Helix helix;
    helix.spline->control_points = {{1, 0, 0}, {0, 1, 1}};
    helix.spline->fit_points = {{2, 0, 0}};
    helix.spline->start_tangent = {1, 0, 0};
    helix.axis_base_point = {1, 2, 3};
    helix.start_point = {2, 2, 3};
    helix.axis_vector = {0, 0, 1};
    kind_transform(helix, matrix4_scale(2, 2, 2));
    expect_point(helix.spline->control_points[1], {0, 2, 2}, TOL);
    expect_point(helix.spline->fit_points[0], {4, 0, 0}, TOL);
    expect_point(helix.axis_base_point, {2, 4, 6}, TOL);
    expect_point(helix.start_point, {4, 4, 6}, TOL);
    expect_vector(helix.axis_vector, {0, 0, 1}, TOL);
    expect_vector(helix.spline->start_tangent, {1, 0, 0}, 0.0);
    EXPECT_EQ(helix.radius, 1.0);
    EXPECT_EQ(helix.turn_height, 1.0);

    Ray ray;
    ray.direction = {1, 0, 0};
    // The image (5, 0, 0) is brought back to unit length.
    kind_transform(ray, matrix4_scale(5, 1, 1));
    expect_vector(ray.direction, {1, 0, 0}, TOL);
    // The direction collapses to zero length here; the tolerance of 0.0 demands an exact zero
    // vector, so normalizing must not divide by that length.
    kind_transform(ray, matrix4_scale(0, 1, 1));
    expect_vector(ray.direction, {0, 0, 0}, 0.0);
}

TEST(ShapeTransformTexts, TextAttributeShape) {
    Text text;
    text.text.height = 2.5;
    text.text.insertion = {1, 0, 0};
    text.text.oblique = 0.2;
    kind_transform(text, matrix4_rotation_z(PI / 2));
    EXPECT_TRUE(same_double(text.text.rotation, PI / 2, TOL));
    expect_point(text.text.insertion, {0, 1, 0}, TOL);
    EXPECT_FALSE(text.alignment_point.has_value());

    // A mirrored text gets a half turn and the opposite oblique angle. The sign change comes with
    // the mirror call; the attribute below goes through the same call and keeps its oblique.
    Text mirrored;
    mirrored.text.oblique = 0.2;
    Entity te = mirrored;
    mirror_x_entity(te);
    EXPECT_EQ(std::get<Text>(te).text.oblique, -0.2);
    EXPECT_TRUE(same_double(std::get<Text>(te).text.rotation, PI, TOL));
    // The oblique is negated without a test for zero, so 0.0 becomes -0.0. An == comparison cannot
    // tell the two apart, hence signbit.
    Entity zero_oblique = Text{};
    mirror_x_entity(zero_oblique);
    EXPECT_TRUE(std::signbit(std::get<Text>(zero_oblique).text.oblique));

    Attribute attribute;
    attribute.text.oblique = 0.2;
    Entity ae = attribute;
    mirror_x_entity(ae);
    EXPECT_EQ(std::get<Attribute>(ae).text.oblique, 0.2);
    EXPECT_TRUE(same_double(std::get<Attribute>(ae).text.rotation, PI, TOL));

    // A shape takes the Y mirror as a negative x_scale with its rotation left at 0, where the
    // texts above take the X mirror as a rotation of pi.
    Entity se = Shape{};
    mirror_y_entity(se);
    const Shape& shape = std::get<Shape>(se);
    EXPECT_EQ(shape.x_scale, -1.0);
    EXPECT_TRUE(std::signbit(shape.oblique));
    EXPECT_EQ(shape.rotation, 0.0);

    struct HeightCase {
        Matrix4 m;
        double height;
    };
    // The text height follows the X factor of the matrix, even though the letters stand along Y:
    // (1,3,1) leaves the height at 1.
    for (const HeightCase& c :
         std::vector<HeightCase>{{matrix4_scale(3, 1, 1), 3.0}, {matrix4_scale(1, 3, 1), 1.0}}) {
        Text t;
        kind_transform(t, c.m);
        EXPECT_TRUE(same_double(t.text.height, c.height, TOL));
    }

    MText mtext;
    kind_transform(mtext, matrix4_scale(2, 2, 2));
    // Without a defined height the transform leaves the frame unallocated.
    EXPECT_FALSE(mtext.frame.stored());
    // Asked after stored(), so that this access through the frame can have no part in that answer.
    EXPECT_FALSE(mtext.frame->defined_height.has_value());
    EXPECT_EQ(mtext.height, 2.0);
    EXPECT_EQ(mtext.reference_width, 20.0);

    // With everything scaled to zero the sizes become 0 and the direction an exact zero vector,
    // without a NaN from normalizing.
    Tolerance tolerance;
    kind_transform(tolerance, matrix4_scale(0, 0, 0));
    EXPECT_EQ(tolerance.text_height, 0.0);
    EXPECT_EQ(tolerance.gap, 0.0);
    expect_vector(tolerance.x_direction, {0, 0, 0}, 0.0);
}

// Mirroring reverses the winding of a face, and the mirror calls restore it by exchanging corners
// 2 and 4. The old corner 4 at (1, 1, 0) maps to (-1, 1, 0) and is then found in corner_2.
TEST(ShapeTransformFaces, CornersAndFaces) {
    Solid solid;
    solid.corner_1 = {0, 0, 0};
    solid.corner_2 = {1, 0, 0};
    solid.corner_3 = {0, 1, 0};
    solid.corner_4 = {1, 1, 0};
    Entity mirrored = solid;
    mirror_x_entity(mirrored);
    const Solid& m = std::get<Solid>(mirrored);
    expect_point(m.corner_2, {-1, 1, 0}, TOL);
    expect_point(m.corner_4, {-1, 0, 0}, TOL);
    // The same matrix through transform_entity moves the corners without the exchange, so corner_2
    // is the plain image of (1, 0, 0).
    Entity plain = solid;
    transform_entity(plain, matrix4_scale(-1, 1, 1));
    expect_point(std::get<Solid>(plain).corner_2, {-1, 0, 0}, TOL);

    Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}};
    // The odd faces are deliberate: an empty one, and one whose index 7 lies beyond the five
    // vertices. Reversing a face must work on the index list alone, without looking up vertices.
    mesh.faces = {{0, 1, 2}, {0, 2, 3, 4}, {}, {7}};
    Entity me = mesh;
    mirror_about_plane_entity(me, {0, 0, 0}, {1, 0, 0});
    const Mesh& r = std::get<Mesh>(me);
    EXPECT_EQ(r.faces[0], (std::vector<std::uint64_t>{2, 1, 0}));
    EXPECT_EQ(r.faces[1], (std::vector<std::uint64_t>{4, 3, 2, 0}));
    EXPECT_TRUE(r.faces[2].empty());
    EXPECT_EQ(r.faces[3], (std::vector<std::uint64_t>{7}));
    expect_point(r.vertices[1], {-1, 0, 0}, TOL);

    // Equal points build the identity; the repairs still run.
    Entity face = Face3D{{}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 5};
    mirror_about_line_entity(face, {1, 1, 1}, {1, 1, 1});
    // No coordinate moves, yet corners 2 and 4 trade (1, 0, 0) and (3, 0, 0). The value of
    // invisible_edges is not rearranged along with them.
    EXPECT_EQ(std::get<Face3D>(face).corner_2, (Point3{3, 0, 0}));
    EXPECT_EQ(std::get<Face3D>(face).corner_4, (Point3{1, 0, 0}));
    EXPECT_EQ(std::get<Face3D>(face).invisible_edges, 5);
}

// Four slots hold either a quad, which is fully reversed, or a triangle, where slots one and three
// are exchanged and the fourth stays put.
TEST(ShapeTransformPolylines, PolyfaceFaceOrder) {
    using Indices = std::array<std::int16_t, 4>;
    struct Case {
        Indices in;
        Indices out;
    };
    // A fourth index of 0, or one equal to the third apart from its sign, marks a triangle. Signs
    // travel with their index: (1, -2, 3, -3) gives (3, -2, 1, -3). The value -32768 has no
    // positive counterpart in 16 bits, so comparing magnitudes needs a wider type or some other
    // care.
    const std::vector<Case> cases = {
        {{1, 2, 3, 0}, {3, 2, 1, 0}},           {{1, 2, 3, 4}, {4, 3, 2, 1}},
        {{1, -2, 3, -3}, {3, -2, 1, -3}},  // fourth repeats the third: a triangle
        {{-1, 2, 3, -4}, {-4, 3, 2, -1}},       {{1, 2, -32768, -32768}, {-32768, 2, 1, -32768}},
        {{1, 2, 3, -32768}, {-32768, 3, 2, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(polyface_mirrored_indices(c.in), c.out);
}

TEST(ShapeTransformPolylines, LwPolylineCases) {
    LwPolyline poly;
    poly.vertices = {{1, 0, 1.0, 0.5, 0.25, 7}, {0, 1, 0.0, 0, 0, 8}};
    poly.elevation = 2.0;
    Entity e = poly;
    mirror_x_entity(e);
    const LwPolyline& r = std::get<LwPolyline>(e);
    // The bulge changes sign once in the whole mirror call; a second flip in the repair step would
    // bring back 1.0. A straight segment's 0.0 turns into -0.0, and the widths are left as they
    // are.
    EXPECT_EQ(r.vertices[0].bulge, -1.0);
    EXPECT_TRUE(std::signbit(r.vertices[1].bulge));
    EXPECT_EQ(r.vertices[0].x, -1.0);
    EXPECT_EQ(r.vertices[0].start_width, 0.5);
    EXPECT_EQ(r.elevation, 2.0);

    // The elevation has to be carried by the transform itself, since there is no vertex to take it
    // from: 5 + 3 = 8.
    LwPolyline empty;
    empty.elevation = 5.0;
    kind_transform(empty, matrix4_translation({0, 0, 3}));
    EXPECT_EQ(empty.elevation, 8.0);

    // A quarter turn about X: the plane y = 0 of the new normal (0, -1, 0).
    LwPolyline tilted;
    tilted.vertices = {{1, 2, 0, 0, 0, 0}};
    tilted.elevation = 3.0;
    // The vertex (1, 2) at elevation 3 is the world point (1, 2, 3), and a quarter turn about X
    // takes it to (1, -3, 2).
    kind_transform(tilted, rotation_matrix({1, 0, 0}, PI / 2));
    expect_vector(tilted.normal, {0, -1, 0}, TOL);
    // Comparing in world space through the new normal's frame checks normal, vertex and elevation
    // together; each stored number alone depends on how that frame picks its axes.
    const OcsFrame frame = ocs_frame_from_normal(tilted.normal);
    const Point3 world =
        ocs_to_wcs(frame, Point3{tilted.vertices[0].x, tilted.vertices[0].y, tilted.elevation});
    expect_point(world, {1, -3, 2}, TOL);

    Polyline2D poly2d;
    poly2d.vertices.resize(1);
    poly2d.vertices[0].location = {1, 2, 3};
    poly2d.vertices[0].bulge = 0.5;
    poly2d.elevation = 9.0;
    // Here kind_transform negates the bulge on its own, unlike the ellipse parameters and the face
    // corners, which wait for the mirror calls.
    kind_transform(poly2d, matrix4_scale(-1, 1, 1));
    EXPECT_EQ(poly2d.vertices[0].bulge, -0.5);
    expect_point(poly2d.vertices[0].location, {-1, 2, 3}, TOL);
    EXPECT_EQ(poly2d.elevation, 9.0);

    LwPolyline nan_det;
    nan_det.vertices = {{1, 0, 0.5, 0, 0, 0}};
    Matrix4 m;
    // One NaN entry makes the determinant NaN. A test for a negative determinant is then false, so
    // the bulge must keep its sign.
    m(0, 0) = std::numeric_limits<double>::quiet_NaN();
    kind_transform(nan_det, m);
    EXPECT_EQ(nan_det.vertices[0].bulge, 0.5);
}

TEST(ShapeTransformPolylines, BulgeArcFollowsUniformMaps) {
    // A bulge describes a circular arc, so the maps must keep circles round. All three also leave
    // the polyline in the XY plane, which lets the stored x and y be compared directly with world
    // points.
    const std::vector<Matrix4> maps = {
        rotation_matrix({0, 0, 1}, 0.7),
        matrix4_scale(-1, 1, 1),
        matrix4_multiply(matrix4_translation({1, -2, 0}), matrix4_scale(3, 3, 3)),
    };
    for (const Matrix4& m : maps) {
        LwPolyline poly;
        poly.vertices = {{1, 0, 0.4, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
        const LwPolyline before = poly;
        Entity e = poly;
        transform_entity_mirrored(e, m);
        const LwPolyline& after = std::get<LwPolyline>(e);
        // The end points are the images of the old ones.
        for (std::size_t i = 0; i < 2; ++i) {
            const Point3 image = matrix4_transform_point(m, {before.vertices[i].x, before.vertices[i].y, 0});
            EXPECT_TRUE(same_double(after.vertices[i].x, image.x, 1e-9));
            EXPECT_TRUE(same_double(after.vertices[i].y, image.y, 1e-9));
        }
        // The arc midpoint: chord midpoint plus the sagitta along the left normal of the chord.
        auto mid = [](const LwVertex& a, const LwVertex& b) {
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            // The sagitta is the bulge times half the chord length. Since dx and dy are not
            // normalized they already supply that length, and bulge / 2 is enough. For (1, 0) to
            // (0, 2) with bulge 0.4 the offset is (0.4, 0.2) and the midpoint (0.9, 1.2).
            const double sagitta = a.bulge / 2.0;
            return Point3{(a.x + b.x) / 2 + sagitta * dy, (a.y + b.y) / 2 - sagitta * dx, 0};
        };
        // Mapping the old midpoint must agree with rebuilding it from the new vertices and bulge.
        // Under the X mirror both give (-0.9, 1.2); with the bulge still positive the rebuilt
        // point would fall on the other side of the chord.
        const Point3 old_mid = matrix4_transform_point(m, mid(before.vertices[0], before.vertices[1]));
        const Point3 new_mid = mid(after.vertices[0], after.vertices[1]);
        expect_point(new_mid, old_mid, 1e-9);
    }
}

// Two groups are checked: kinds that ignore the matrix, and kinds that take from it nothing but
// the image of the origin. The rotation in the matrix would show up if a kind applied more than
// that.
TEST(ShapeTransformAllKinds, NoOpAndMoveOnlyKinds) {
    Matrix4 m = rotation_matrix({1, 1, 1}, 0.5);
    m(0, 3) = 2;
    m(1, 3) = 3;
    m(2, 3) = 4;
    m(3, 3) = 0.5;  // w = 0.5 doubles the translation... of the origin image: (4, 6, 8)
    for (const Entity& entity : test::one_entity_of_each_kind()) {
        const EntityKind kind = entity.kind();
        if (kind != EntityKind::BlockEnd && kind != EntityKind::Seqend && kind != EntityKind::UnknownEntity &&
            kind != EntityKind::Dimension && kind != EntityKind::ExtendedEntity)
            continue;
        SCOPED_TRACE(entity_dxf_name(entity));
        Entity moved = entity;
        // The offset is the origin's image after the division by w: (2, 3, 4) / 0.5 = (4, 6, 8).
        // Using the raw translation column would give half the move.
        translate_entity(moved, {4, 6, 8});
        const bool only_moves = kind == EntityKind::Dimension || kind == EntityKind::ExtendedEntity;
        const Entity& expected = only_moves ? moved : entity;
        Entity a = entity;
        // The plain and the mirrored entry points must agree for these kinds, which have no
        // winding or angle to repair.
        transform_entity(a, m);
        EXPECT_EQ(a, expected);
        Entity b = entity;
        transform_entity_mirrored(b, m);
        EXPECT_EQ(b, expected);
    }
}

TEST(ShapeTransformAllKinds, ModelerKindsReachTheBodyTransformAndKeepTheirBody) {
    for (const Entity& entity : test::one_entity_of_each_kind()) {
        const EntityKind kind = entity.kind();
        if (kind != EntityKind::Solid3D && kind != EntityKind::Region && kind != EntityKind::Body &&
            kind != EntityKind::Surface)
            continue;
        SCOPED_TRACE(entity_dxf_name(entity));
        Entity e = entity;
        // The counter is read just before the call and compared with calls + 1, so calls made
        // earlier do not matter and a skipped or doubled call is caught.
        const std::uint64_t calls = acis_body_transform_call_count();
        rotate_entity(e, {0, 0, 1}, 0.5);
        EXPECT_EQ(acis_body_transform_call_count(), calls + 1);
        if (kind == EntityKind::Surface) {
            EXPECT_EQ(std::get<Surface>(e).acis, std::get<Surface>(entity).acis);
        } else {
            // The visitor has to compile for every kind in the variant; if constexpr discards the
            // access to acis where the ModelerGeometry base is absent, and those kinds yield
            // nullptr. The pointer refers into e and stays valid while e lives.
            const auto& after = std::visit(
                [](const auto& r) -> const AcisBody* {
                    if constexpr (std::is_base_of_v<ModelerGeometry, std::remove_cvref_t<decltype(r)>>)
                        return &r.acis;
                    return nullptr;
                },
                e.as_variant());
            const auto& before = std::visit(
                [](const auto& r) -> const AcisBody* {
                    if constexpr (std::is_base_of_v<ModelerGeometry, std::remove_cvref_t<decltype(r)>>)
                        return &r.acis;
                    return nullptr;
                },
                entity.as_variant());
            // Stops the test before the dereference below. The pointer taken from entity needs no
            // check of its own, since e is a copy of the same kind.
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(*after, *before);
        }
    }
}

}  // namespace
}  // namespace cad
