// Properties of the matrix transform over all 48 kinds and every dimension kind: every kind moves
// and keeps its common part, the identity is a no-op, transforms compose and undo, boxes follow,
// which kinds repair under `transform_mirrored`, curves checked against the images of their
// points, hostile matrices and fields, and allocation.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/geometry/bulge_arc.h"
#include "core/geometry/ocs_frame.h"
#include "core/shape/entity_shape.h"
#include "core/shape/provided_transforms.h"
#include "core/shape/transform_rules.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/shape/shape_allocation_counter.h"
#include "tests/shape/shape_test_entities.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_point;
using test::same_double;

using test_values::PI;
// --- the three matrices of the coverage table ---

Matrix4 generic_matrix() {
    // The rightmost factor acts first: translate, then scale, then rotate. The origin goes to
    // (1.5, -2, 4), then to (3, -6, 2), and the rotation keeps its length of 7. The unequal
    // factors 2, 3 and 0.5 mean that circles do not stay circles.
    const Matrix4 rotation = rotation_matrix({0.3, -1.1, 0.7}, 0.9);
    return matrix4_multiply(rotation,
                            matrix4_multiply(matrix4_scale(2, 3, 0.5), matrix4_translation({1.5, -2, 4})));
}

Matrix4 reflection_matrix() {
    // The first argument is a point of the plane and the second its normal. The plane misses the
    // origin, which is mapped to (-1.12, -2.8, 0.84). Were it to pass through the origin, the
    // kinds that only move would stay put and the first test would fail for them.
    return mirror_about_plane_matrix({1, -2, 0.5}, {0.4, 1, -0.3});
}

// The bottom row makes w depend on the point: it is 1.1 at the origin and 1.1 + 0.1 - 0.2 + 0.15 =
// 1.15 at (10, 10, 10).
Matrix4 projective_matrix() {
    Matrix4 m = generic_matrix();
    m(3, 0) = 0.01;
    m(3, 1) = -0.02;
    m(3, 2) = 0.015;
    m(3, 3) = 1.1;
    return m;
}

// The entities of every kind, with the fields a transform reads set so that a lost field shows.
std::vector<Entity> populated_entities() {
    // Builds on the shared list and sets what that one leaves at its defaults. A new branch is
    // needed here when a transform starts to read another field, otherwise the loss of that field
    // goes unnoticed.
    std::vector<Entity> entities = test::one_entity_of_each_kind();
    for (Entity& entity : entities) {
        std::visit(
            [](auto& k) {
                using K = std::remove_cvref_t<decltype(k)>;
                if constexpr (std::is_same_v<K, Hatch>) {
                    k.gradient = true;
                    k.gradient_angle = 0.4;
                    k.pattern_angle = 1.1;
                    k.pattern_scale = 2.5;
                    k.pattern_lines[0].angle = -0.7;
                    k.pattern_lines[0].dash_lengths = {1.5, -0.25};
                    // Index 4 is the position at which the shared builder adds the spline edge. If
                    // the edges are reordered there, `std::get` throws here.
                    auto& spline = std::get<HatchSplineEdge>(k.boundary_paths[0].edges[4]);
                    spline.end_tangent = {0.5, -1.5};
                    spline.degree = 2;
                    k.boundary_paths[0].flags = 5;
                } else if constexpr (std::is_same_v<K, Viewport>) {
                    k.view->view_direction = {1, 2, 3};
                    // The two axes are perpendicular, since 2 * -0.5 + 0.5 * 2 + 0 * 0.25 = 0, but
                    // not of unit length, so a transform that assumes unit axes is noticed.
                    k.view->ucs_x_axis = {2, 0.5, 0};
                    k.view->ucs_y_axis = {-0.5, 2, 0.25};
                    k.view->twist_angle = 0.3;
                } else if constexpr (std::is_same_v<K, SectionLine>) {
                    k.labels[0].offset = {0.5, 1.5, -1};
                    k.labels[1].offset = {-2, 0.25, 0};
                } else if constexpr (std::is_same_v<K, Insert>) {
                    // A grid of three columns and two rows with different spacings, so a swap of
                    // the two directions shows. Together with the drawn `scale_x`, the three
                    // scales differ as well.
                    k.column_count = 3;
                    k.row_count = 2;
                    k.column_spacing = 4.5;
                    k.row_spacing = 6.5;
                    k.scale_y = 1.5;
                    k.scale_z = 0.75;
                } else if constexpr (std::is_same_v<K, MultiLeader>) {
                    k.context->plane_y_axis = {0.1, 1, 0.2};
                    k.context->text_rotation = 0.6;
                    k.context->block_rotation = 0.2;
                } else if constexpr (std::is_same_v<K, Text>) {
                    k.text.oblique = 0.2;
                    k.text.width_factor = 0.8;
                    k.text.rotation = 0.9;
                } else if constexpr (std::is_same_v<K, Ellipse>) {
                    // A part of the ellipse has two distinct ends, so a change of direction can be
                    // seen in the parameters.
                    k.start_parameter = 0.3;
                    k.end_parameter = 2.1;
                } else if constexpr (std::is_same_v<K, Mesh>) {
                    // Faces of different length, the second with just two indices, cover lists
                    // that are not triangles.
                    k.faces = {{0, 1, 2}, {2, 0}};
                }
            },
            entity.as_variant());
    }
    return entities;
}

using test::ALL_DIMENSION_KINDS;
using test::AXIS_NORMAL;

// The populated kinds and every dimension kind, as built (normals tilted and of other than unit
// length) and with every normal set to the axis normal.
std::vector<Entity> populated_tilted_and_axis_entities() {
    // The dimensions are added before the twins, so they get twins too: 48 + 9 = 57 entities,
    // doubled to 114.
    return test::with_axis_twins(test::with_every_dimension_kind(populated_entities()));
}

// The expected answer is checked in both directions by the first test: these three must compare
// equal after a transform, and all other kinds must not.
bool never_changes(EntityKind kind) {
    return kind == EntityKind::BlockEnd || kind == EntityKind::Seqend || kind == EntityKind::UnknownEntity;
}

// Dimensions and extended entities only move under a transform: by the image of the origin.
bool moves_only(EntityKind kind) {
    return kind == EntityKind::Dimension || kind == EntityKind::ExtendedEntity;
}

// The kinds whose transforms compose: all but those that only move, and the drawing view, whose
// corners become the plan box of their images (a box that grows under every turn).
bool composes(EntityKind kind) {
    // For a drawing view, two turns in a row would take the box of a box, which is larger than the
    // box after a single turn by the sum of the angles.
    return !moves_only(kind) && kind != EntityKind::DrawingView;
}

// The translation a move-only kind gets: the image of the origin.
Vector3 origin_image(const Matrix4& m) {
    // A pure translation gives its own vector here. A rotation about the origin gives zero, so a
    // kind that only moves is left where it is.
    return vector3_from_point(matrix4_transform_point(m, Point3{}));
}

// Similarity maps: rotations, uniform scales, translations and reflections.
std::vector<Matrix4> conformal_maps() {
    // Uniform scale is what makes these maps usable for the curve checks, as a circle stays a
    // circle. Some of them reflect, so taking them in pairs also covers two reflections in a row,
    // whose product does not reflect.
    return {
        rotation_matrix({0.3, -1, 2}, 2.1),
        matrix4_multiply(matrix4_translation({4, -5, 6}),
                         matrix4_multiply(rotation_matrix({1, 2, 3}, 0.8), matrix4_scale(2, 2, 2))),
        matrix4_translation({-7, 1, 0.5}),
        matrix4_scale(0.5, 0.5, 0.5),
        matrix4_scale(-1, 1, 1),
        mirror_about_plane_matrix({1, 2, 3}, {1, -2, 0.5}),
        mirror_about_line_matrix({0, 1, 0}, {3, 4, 9}),
    };
}

struct CoverageMatrix {
    const char* name;
    Matrix4 m;
    // Selects the function `apply` calls. It is kept apart from the matrix so that the same
    // reflection can be sent through both.
    bool mirrored;
};

const std::vector<CoverageMatrix>& coverage_matrices() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<CoverageMatrix> matrices = {
        {"generic", generic_matrix(), false},
        {"reflection through transform", reflection_matrix(), false},
        {"reflection through transform_mirrored", reflection_matrix(), true},
        {"projective", projective_matrix(), false},
    };
    return matrices;
}

void apply(Entity& entity, const CoverageMatrix& c) {
    if (c.mirrored) {
        transform_entity_mirrored(entity, c.m);
    } else {
        transform_entity(entity, c.m);
    }
}

// Every kind but the three that never change moves under every matrix; the entity's common part
// (handle, layer, colour, line weight, ...) and its kind stay as they were.
TEST(ShapeTransformCoverage, EveryKindMovesAndKeepsItsCommonPart) {
    for (const CoverageMatrix& c : coverage_matrices()) {
        for (const Entity& entity : populated_tilted_and_axis_entities()) {
            SCOPED_TRACE(testing::Message() << c.name << ": " << entity_dxf_name(entity));
            Entity after = entity;
            apply(after, c);
            EXPECT_EQ(after.kind(), entity.kind());
            // This works in both directions: it also fails when a kind that should stay changes.
            // For kinds that only move it depends on each matrix of the table moving the origin.
            EXPECT_EQ(after == entity, never_changes(entity.kind()));
            EXPECT_TRUE(entity_common_of(after) == entity_common_of(entity));
        }
    }
}

TEST(ShapeTransformCoverage, MoveOnlyKindsMoveByTheImageOfTheOrigin) {
    for (const CoverageMatrix& c : coverage_matrices()) {
        for (const Entity& entity : populated_tilted_and_axis_entities()) {
            if (!moves_only(entity.kind())) continue;
            SCOPED_TRACE(testing::Message() << c.name << ": " << entity_dxf_name(entity));
            Entity after = entity;
            apply(after, c);
            // The expected entity is built by a different function, and the comparison is `==` on
            // the whole record, with no tolerance. Any other field that changed, such as a rotated
            // normal, fails as well.
            Entity expected = entity;
            translate_entity(expected, origin_image(c.m));
            EXPECT_EQ(after, expected);
        }
    }
}

// The two boxes agree up to rounding relative to their size.
void expect_same_box(const BoundingBox& a, const BoundingBox& b) {
    // The tolerance grows with the extent of the second box and with its distance from the origin,
    // where rounding is coarser. A box from (0, 0, 0) to (3, 4, 0) gives 1e-9 * (5 + 0 + 1) =
    // 6e-9. The 1 keeps it above zero for a box without extent.
    const double size =
        1e-9 * (vector3_length(b.max - b.min) + vector3_length(vector3_from_point(b.min)) + 1.0);
    expect_point(a.min, b.min, size, "min");
    expect_point(a.max, b.max, size, "max");
}

BoundingBox box_of(const Entity& entity) {
    return entity_as_shape(entity).bounding_box();
}

// The identity moves nothing: the box of every kind stays, and a second pass through it keeps the
// record a first pass made (normals made unit, angles recomputed) up to rounding.
TEST(ShapeTransformCoverage, TheIdentityIsANoOpUpToNormalisation) {
    for (const Entity& entity : populated_tilted_and_axis_entities()) {
        SCOPED_TRACE(entity_dxf_name(entity));
        // The first pass rewrites normals that are not of unit length, so `once` and `entity`
        // cannot be compared field by field. Boxes can, because they describe the same geometry.
        Entity once = entity;
        transform_entity(once, matrix4_identity());
        expect_same_box(box_of(once), box_of(entity));
        Entity twice = once;
        transform_entity(twice, matrix4_identity());
        expect_same_box(box_of(twice), box_of(once));
        EXPECT_TRUE(entity_common_of(twice) == entity_common_of(entity));
    }
}

// Two similarity maps in turn are the map by their product: the boxes agree for every kind that
// composes.
TEST(ShapeTransformCoverage, TwoTransformsAreTheTransformByTheirProduct) {
    const std::vector<Matrix4> maps = conformal_maps();
    const std::vector<Entity> entities = populated_tilted_and_axis_entities();
    for (const Matrix4& a : maps) {
        // Each ordered pair is tried, also a map with itself: 7 * 7 = 49 pairs for each entity.
        for (const Matrix4& b : maps) {
            for (const Entity& entity : entities) {
                if (!composes(entity.kind())) continue;
                SCOPED_TRACE(entity_dxf_name(entity));
                Entity in_turn = entity;
                transform_entity_mirrored(in_turn, a);
                transform_entity_mirrored(in_turn, b);
                Entity at_once = entity;
                // The map applied first stands on the right, so "a, then b" is the product b * a.
                // With the factors exchanged, the test would hold just for pairs that commute.
                transform_entity_mirrored(at_once, matrix4_multiply(b, a));
                expect_same_box(box_of(in_turn), box_of(at_once));
            }
        }
    }
}

// A similarity map followed by its inverse gives every kind that composes its box back.
TEST(ShapeTransformCoverage, TheInverseUndoesATransform) {
    const Matrix4 a =
        matrix4_multiply(matrix4_translation({1.5, -2, 4}),
                         matrix4_multiply(rotation_matrix({1, 2, 3}, 0.8), matrix4_scale(2, 2, 2)));
    // The inverse takes the steps back in reverse order: first the translation, then the rotation,
    // then the scale. The origin, for example, goes to (1.5, -2, 4) under `a`, and the first step
    // here returns it to zero.
    const Matrix4 inverse = matrix4_multiply(
        matrix4_scale(0.5, 0.5, 0.5),
        matrix4_multiply(rotation_matrix({1, 2, 3}, -0.8), matrix4_translation({-1.5, 2, -4})));
    for (const Entity& entity : populated_tilted_and_axis_entities()) {
        if (!composes(entity.kind())) continue;
        SCOPED_TRACE(entity_dxf_name(entity));
        Entity there_and_back = entity;
        transform_entity(there_and_back, a);
        transform_entity(there_and_back, inverse);
        expect_same_box(box_of(there_and_back), box_of(entity));
    }
}

// The box of a record moved by the translation matrix of v is its box moved by v.
TEST(ShapeTransformCoverage, TheBoxMovesByTheTranslation) {
    const Vector3 v{-3, 0.5, 7};
    for (const Entity& entity : populated_tilted_and_axis_entities()) {
        SCOPED_TRACE(entity_dxf_name(entity));
        Entity moved = entity;
        transform_entity(moved, matrix4_translation(v));
        // The reference also passes through a transform, so both records have been normalised
        // alike and the difference left is the move itself. That permits the tighter factor of
        // 1e-12 below.
        Entity normalised = entity;
        transform_entity(normalised, matrix4_identity());
        const BoundingBox before = entity_as_shape(normalised).bounding_box();
        const BoundingBox after = entity_as_shape(moved).bounding_box();
        // A default box means that the entity has no extent. It must stay the default box;
        // shifting it would turn "nothing" into a point at `v`.
        if (before == BoundingBox{}) {
            EXPECT_EQ(after, BoundingBox{});
            continue;
        }
        const EntityKind kind = entity.kind();
        // The boxes of these two kinds lie in the plan, so the height is dropped from the expected
        // shift: (-3, 0.5, 7) becomes (-3, 0.5, 0).
        const bool plan = kind == EntityKind::Viewport || kind == EntityKind::DrawingView;
        const Vector3 shift = plan ? Vector3{v.x, v.y, 0} : v;
        const double size = 1e-12 * (vector3_length(v) + vector3_length(before.max - before.min) + 1.0);
        expect_point(after.min, before.min + shift, size, "min");
        expect_point(after.max, before.max + shift, size, "max");
    }
}

// The single list of kinds that `transform_entity_mirrored` treats differently from
// `transform_entity`. Two tests compare against it in both directions, so a kind that gains or
// loses a repair fails until it is changed here.
bool repairs(EntityKind kind) {
    switch (kind) {
        case EntityKind::Ellipse:
        case EntityKind::Text:
        case EntityKind::Shape:
        case EntityKind::Solid:
        case EntityKind::Face3D:
        case EntityKind::Mesh:
        case EntityKind::PolyfaceMesh:
            return true;
        default:
            return false;
    }
}

TEST(ShapeTransformCoverage, MirroredDiffersFromTransformOnlyForTheSevenRepairingKinds) {
    struct Case {
        const char* name;
        Matrix4 m;
    };
    // Only the first map reflects. The repair is expected under the other three as well, since it
    // follows from the function called and not from the determinant. With the two degenerate
    // mirrors, which yield the identity, the repair is the whole difference.
    const std::vector<Case> cases = {
        {"reflection", reflection_matrix()},
        {"identity from a line of equal points", mirror_about_line_matrix({1, 2, 3}, {1, 2, 3})},
        {"identity from a zero plane normal", mirror_about_plane_matrix({1, 2, 3}, {0, 0, 0})},
        {"rotation", rotation_matrix({1, 2, 3}, 0.4)},
    };
    // A copy of its own, since one face is replaced below. That entry is found by using its
    // EntityKind as an index, which relies on the list being in union order.
    std::vector<Entity> entities = populated_entities();
    // A polyface whose faces all change under the repair.
    std::get<PolyfaceMesh>(entities[static_cast<std::size_t>(EntityKind::PolyfaceMesh)].as_variant())
        .faces[0]
        .indices = {1, 2, 3, 4};
    // A fixed count, so a kind added to the builder fails here until the number, and with it the
    // expectation in `repairs`, has been looked at again.
    ASSERT_EQ(entities.size(), 48u);
    for (const Case& c : cases) {
        for (const Entity& entity : entities) {
            SCOPED_TRACE(testing::Message() << c.name << ": " << entity_dxf_name(entity));
            Entity a = entity;
            Entity b = entity;
            transform_entity(a, c.m);
            transform_entity_mirrored(b, c.m);
            EXPECT_EQ(a != b, repairs(entity.kind()));
        }
    }
}

TEST(ShapeTransformCoverage, NegativeScaleDoesNotRepair) {
    for (const Entity& entity : populated_entities()) {
        SCOPED_TRACE(entity_dxf_name(entity));
        Entity scaled = entity;
        // A scale by -1 turns everything through the origin and has determinant -1, so it does
        // reflect. Even so, it must equal the plain transform exactly, as the repair is left to
        // the mirrored function.
        scale_entity(scaled, -1.0);
        Entity plain = entity;
        transform_entity(plain, matrix4_scale(-1, -1, -1));
        EXPECT_EQ(scaled, plain);
        Entity mirrored = entity;
        transform_entity_mirrored(mirrored, matrix4_scale(-1, -1, -1));
        EXPECT_EQ(scaled != mirrored, repairs(entity.kind()));
    }
}

// --- curves: points of the old entity mapped by m lie on the new one ---

const std::vector<Vector3>& test_normals() {
    // Covers both branches of the DXF rule that derives the x axis from the normal. It depends on
    // whether x and y of the unit normal are below 1/64: the last one, about (0.005, 0.0025, 1),
    // is close to Z but not equal to it, while the third is clearly tilted.
    static const std::vector<Vector3> normals = {{0, 0, 1}, {0, 0, -1}, {0.3, -0.5, 0.8}, {0.01, 0.005, 2}};
    return normals;
}

double relative_gap(const Point3& a, const Point3& b, double size) {
    return vector3_length(a - b) / size;
}

// A point of a circle given in the OCS of `normal`, in WCS.
Point3 circle_point(const Vector3& normal, const Point3& center, double radius, double angle) {
    // The centre is stored in object coordinates and has to be converted. The two axes of the
    // frame are already world vectors, so the offset is added in world space. The angle is in
    // radians from the x axis of the frame.
    const OcsFrame f = ocs_frame_from_normal(normal);
    const Point3 c = ocs_to_wcs(f, center);
    return c + (radius * std::cos(angle)) * f.x_axis() + (radius * std::sin(angle)) * f.y_axis();
}

// How far a world point is from a circle of the OCS of `normal`, relative to the radius.
double off_circle(const Vector3& normal, const Point3& center, double radius, const Point3& p) {
    // Splits the distance from the centre into a part along the normal, which should be 0, and a
    // part in the plane, which should equal the radius. With radius 5, 3 along the normal and 9 in
    // the plane, the result is hypot(3, 4) / 5 = 1.
    const OcsFrame f = ocs_frame_from_normal(normal);
    const Vector3 d = p - ocs_to_wcs(f, center);
    const double along = vector3_dot(d, f.normal());
    // For a point almost straight above the centre, rounding can make the difference slightly
    // negative. Without `fabs` the root would be NaN.
    const double in_plane = std::sqrt(std::fabs(vector3_length_squared(d) - along * along));
    return std::hypot(along, in_plane - radius) / radius;
}

TEST(ShapeTransformCoverage, CirclesArcsAndEllipsesFollowThePointImages) {
    for (const Vector3& normal : test_normals()) {
        for (const Matrix4& m : conformal_maps()) {
            SCOPED_TRACE(testing::Message() << "normal " << normal.x << "," << normal.y << "," << normal.z);
            // The sign of the upper 3 by 3 part tells whether the map turns a right-handed frame
            // into a left-handed one. The checks below choose their expectation by it.
            const bool reflects = matrix3_determinant(m) < 0;
            Arc arc;
            arc.center = {1, -2, 0.5};
            arc.radius = 1.5;
            arc.start_angle = 0.4;
            arc.end_angle = 2.9;
            arc.normal = normal;
            Entity e = arc;
            transform_entity_mirrored(e, m);
            const Arc& r = std::get<Arc>(e);
            for (int i = 0; i <= 8; ++i) {
                // Nine angles from 0.4 to 0.4 + 2.5 = 2.9, both ends included. These checks show
                // that the images are on the new circle, but not which part of it the arc covers;
                // the end points are compared for that.
                const double a = 0.4 + 2.5 * i / 8;
                const Point3 image = matrix4_transform_point(m, circle_point(normal, arc.center, 1.5, a));
                EXPECT_LT(off_circle(r.normal, r.center, r.radius, image), 1e-9);
            }
            // The end points are the images of the old ones, exchanged by a reflection.
            const Point3 start_image = matrix4_transform_point(m, circle_point(normal, arc.center, 1.5, 0.4));
            const Point3 end_image = matrix4_transform_point(m, circle_point(normal, arc.center, 1.5, 2.9));
            // Points are compared rather than angles, so an angle that differs by a full turn
            // still counts as equal. An arc runs counter-clockwise from start to end, and a
            // reflection reverses that sense, hence the exchange.
            const Point3 new_start = circle_point(r.normal, r.center, r.radius, r.start_angle);
            const Point3 new_end = circle_point(r.normal, r.center, r.radius, r.end_angle);
            EXPECT_LT(relative_gap(new_start, reflects ? end_image : start_image, r.radius), 1e-9);
            EXPECT_LT(relative_gap(new_end, reflects ? start_image : end_image, r.radius), 1e-9);

            Circle circle;
            circle.center = {1, -2, 0.5};
            circle.radius = 1.5;
            circle.normal = normal;
            Entity ce = circle;
            transform_entity_mirrored(ce, m);
            const Circle& rc = std::get<Circle>(ce);
            // Eight steps of 45 degrees. The ninth would repeat the first, unlike on the arc,
            // where both ends are needed.
            for (int i = 0; i < 8; ++i) {
                const Point3 image =
                    matrix4_transform_point(m, circle_point(normal, circle.center, 1.5, i * PI / 4));
                EXPECT_LT(off_circle(rc.normal, rc.center, rc.radius, image), 1e-9);
            }

            // A partial ellipse: c + a cos t + b sin t with b = ratio (n x a).
            Ellipse ellipse;
            // The centre of an ellipse is used in world coordinates, without the conversion that
            // the arc needs.
            ellipse.center = {1, 2, 3};
            ellipse.normal = normal;
            const OcsFrame f = ocs_frame_from_normal(normal);
            // Built from the two axes of the frame, so it is perpendicular to the normal, as the
            // cross product for the minor axis requires. Its length is sqrt(4 + 0.25), about 2.06.
            ellipse.major_axis = 2.0 * f.x_axis() + 0.5 * f.y_axis();
            ellipse.ratio = 0.4;
            ellipse.start_parameter = 0.3;
            ellipse.end_parameter = 2.2;
            // Serves the old and the new ellipse alike. The normal is made unit first, since the
            // test normals are not all of unit length and the minor axis would otherwise be scaled
            // by it.
            auto ellipse_point = [](const Ellipse& el, double t) {
                const Vector3 n = vector3_normalized(el.normal);
                const Vector3 minor = el.ratio * vector3_cross(n, el.major_axis);
                return el.center + std::cos(t) * el.major_axis + std::sin(t) * minor;
            };
            Entity ee = ellipse;
            // The parameter repair belongs to reflections only.
            if (reflects) {
                transform_entity_mirrored(ee, m);
            } else {
                transform_entity(ee, m);
            }
            const Ellipse& re = std::get<Ellipse>(ee);
            const double size = vector3_length(re.major_axis);
            for (int i = 0; i <= 8; ++i) {
                const double t = 0.3 + 1.9 * i / 8;
                const Point3 image = matrix4_transform_point(m, ellipse_point(ellipse, t));
                // After a reflection the image of parameter t sits at -t.
                EXPECT_LT(relative_gap(ellipse_point(re, reflects ? -t : t), image, size), 1e-9);
            }
            // Under a reflection the range 0.3 to 2.2 becomes -2.2 to -0.3, so the new start has
            // to be the image of the old end at 2.2.
            EXPECT_LT(
                relative_gap(ellipse_point(re, re.start_parameter),
                             matrix4_transform_point(m, ellipse_point(ellipse, reflects ? 2.2 : 0.3)), size),
                1e-9);
        }
    }
}

TEST(ShapeTransformCoverage, PolylineArcsFollowThePointImages) {
    for (const Vector3& normal : test_normals()) {
        for (const Matrix4& m : conformal_maps()) {
            SCOPED_TRACE(testing::Message() << "normal " << normal.x << "," << normal.y << "," << normal.z);
            const OcsFrame before_frame = ocs_frame_from_normal(normal);
            LwPolyline lw;
            lw.normal = normal;
            lw.elevation = 0.75;
            // The bulge is the tangent of a quarter of the arc's angle: 0.6 is about 124 degrees
            // counter-clockwise, and -1.5 about 225 degrees clockwise, so both directions and an
            // arc beyond a half circle occur. The last bulge has no segment to act on in an open
            // polyline.
            lw.vertices = {{1, 0, 0.6, 0, 0, 0}, {-1, 2, -1.5, 0, 0, 0}, {0.5, 3, 0, 0, 0, 0}};
            Polyline2D p2;
            p2.normal = normal;
            // Writes the same curve in the second representation. The elevation of the light
            // polyline goes into the z of each vertex, so both must give the same world points.
            for (const LwVertex& v : lw.vertices) {
                Polyline2DVertex vertex;
                vertex.location = {v.x, v.y, 0.75};
                vertex.bulge = v.bulge;
                p2.vertices.push_back(vertex);
            }
            Entity lwe = lw;
            Entity p2e = p2;
            transform_entity_mirrored(lwe, m);
            transform_entity_mirrored(p2e, m);
            const LwPolyline& rl = std::get<LwPolyline>(lwe);
            const Polyline2D& rp = std::get<Polyline2D>(p2e);
            // The transform may change the normal, so the new coordinates need the frame of the
            // new normal. Using `before_frame` for them would be wrong for any map that tilts the
            // plane.
            const OcsFrame lw_frame = ocs_frame_from_normal(rl.normal);
            const OcsFrame p2_frame = ocs_frame_from_normal(rp.normal);
            for (std::size_t i = 0; i + 1 < lw.vertices.size(); ++i) {
                const auto old_arc =
                    bulge_arc_from_points({lw.vertices[i].x, lw.vertices[i].y},
                                          {lw.vertices[i + 1].x, lw.vertices[i + 1].y}, lw.vertices[i].bulge);
                const auto lw_arc =
                    bulge_arc_from_points({rl.vertices[i].x, rl.vertices[i].y},
                                          {rl.vertices[i + 1].x, rl.vertices[i + 1].y}, rl.vertices[i].bulge);
                const auto p2_arc = bulge_arc_from_points(
                    {rp.vertices[i].location.x, rp.vertices[i].location.y},
                    {rp.vertices[i + 1].location.x, rp.vertices[i + 1].location.y}, rp.vertices[i].bulge);
                // Checked before the three results are dereferenced below, so a segment without an
                // arc ends the test with a message.
                ASSERT_TRUE(old_arc && lw_arc && p2_arc);
                for (int k = 0; k <= 8; ++k) {
                    // The same t is used on both sides, even for reflections: the vertices keep
                    // their order and the bulge carries the change of direction. For the arc
                    // above, start and end had to be exchanged.
                    const double t = k / 8.0;
                    const Point2 o = bulge_arc_point_at(*old_arc, t);
                    const Point3 image =
                        matrix4_transform_point(m, ocs_to_wcs(before_frame, Point3{o.x, o.y, 0.75}));
                    const Point2 l = bulge_arc_point_at(*lw_arc, t);
                    const Point2 q = bulge_arc_point_at(*p2_arc, t);
                    const Point3 lw_world = ocs_to_wcs(lw_frame, Point3{l.x, l.y, rl.elevation});
                    const Point3 p2_world = ocs_to_wcs(p2_frame, Point3{q.x, q.y, rp.vertices[i].location.z});
                    // The distance from the origin sets the scale for rounding, and the 1 avoids a
                    // division by zero for an image at the origin.
                    const double size = vector3_length(image - Point3{}) + 1.0;
                    EXPECT_LT(relative_gap(lw_world, image, size), 1e-9) << "t " << t;
                    EXPECT_LT(relative_gap(p2_world, image, size), 1e-9) << "t " << t;
                }
            }
        }
    }
}

// --- hostile input ---

std::vector<Matrix4> hostile_matrices() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Matrix4> out;
    // Besides NaN and the infinities, 1e308 overflows when doubled or squared, 1e-320 is below the
    // normal range of a double, and 1e-11 is small but not zero. Each value gives four matrices,
    // and with the two flat ones below that makes 34.
    for (double v : {nan, inf, -inf, 0.0, 1e308, -1e308, 1e-320, 1e-11}) {
        Matrix4 full;
        full.values.fill(v);
        out.push_back(full);
        Matrix4 w = generic_matrix();
        w(3, 3) = v;  // w towards 0 and beyond
        out.push_back(w);
        out.push_back(matrix4_scale(v, 1, v));
        Matrix4 one = reflection_matrix();
        // One bad entry in an otherwise good matrix: just the points with a z other than zero
        // bring a finite value of it into their y.
        one(1, 2) = v;
        out.push_back(one);
    }
    out.push_back(matrix4_scale(1, 1, 0));  // det 0
    out.push_back(matrix4_scale(0, 1, 1));
    return out;
}

// One default entity of every kind: empty lists everywhere.
std::vector<Entity> default_entities() {
    std::vector<Entity> out;
    // Unfolds the indices of the variant at compile time and adds one value-initialised entity for
    // each alternative, in union order. A new kind is included by itself, provided it has a
    // default constructor.
    [&out]<std::size_t... I>(std::index_sequence<I...>) {
        (out.emplace_back(std::variant_alternative_t<I, EntityVariant>{}), ...);
    }
    (std::make_index_sequence<std::variant_size_v<EntityVariant>>{});
    return out;
}

// The check is that the calls return for each pair of 144 entities and 34 matrices. Results are
// not compared beyond the kind, as with such input there is no right value to compare with.
TEST(ShapeTransformCoverage, HostileMatricesAndFieldsRunClean) {
    std::vector<Entity> entities = populated_entities();
    for (Entity& e : default_entities())
        entities.push_back(std::move(e));
    // NaN in every field a transform writes: the populated entities through a NaN matrix.
    Matrix4 all_nan;
    all_nan.values.fill(std::numeric_limits<double>::quiet_NaN());
    for (const Entity& e : populated_entities()) {
        // Works on a copy and keeps the result, so bad numbers reach the transform through the
        // entity as well, and not through the matrix alone.
        Entity poisoned = e;
        transform_entity(poisoned, all_nan);
        entities.push_back(std::move(poisoned));
    }
    const std::vector<Matrix4> matrices = hostile_matrices();
    for (const Entity& entity : entities) {
        for (const Matrix4& m : matrices) {
            Entity a = entity;
            transform_entity(a, m);
            Entity b = entity;
            transform_entity_mirrored(b, m);
            EXPECT_EQ(a.kind(), entity.kind());
        }
    }
}

TEST(ShapeTransformCoverage, NoKindAllocates) {
    std::vector<Entity> entities = populated_entities();
    LwPolyline long_polyline;
    // With 1000 vertices, a transform that built a new list instead of writing in place would have
    // to allocate.
    long_polyline.vertices.resize(1000, LwVertex{1, 2, 0.5, 0, 0, 0});
    entities.emplace_back(long_polyline);
    // Built ahead of the counter, so that this allocation is not counted. The last matrix
    // stretches one axis, which adds a plain uneven scale to the general, reflecting and
    // projective ones.
    const std::vector<Matrix4> matrices = {generic_matrix(), reflection_matrix(), projective_matrix(),
                                           matrix4_scale(2, 1, 1)};
    for (Entity& entity : entities) {
        SCOPED_TRACE(entity_dxf_name(entity));
        // The body transform is the one step that allocates (it parses and writes the ACIS data):
        // the bodies here hold none.
        std::visit(
            [](auto& k) {
                // Chosen by the presence of the member, so it reaches the solids, regions, bodies
                // and surfaces without naming them.
                if constexpr (requires { k.acis; }) k.acis = AcisBody{};
            },
            entity.as_variant());
        // Created after the trace message and the reset above, both of which may use the heap, so
        // that the loop below is what gets measured.
        test::AllocationCounter counter;
        for (const Matrix4& m : matrices) {
            // The entity is changed in place and each call continues from the last result. Copying
            // it for each matrix would allocate and spoil the count.
            transform_entity(entity, m);
            transform_entity_mirrored(entity, m);
        }
        EXPECT_EQ(counter.count(), 0u);
    }
}

}  // namespace
}  // namespace cad
