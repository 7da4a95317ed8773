// Properties of the matrix transform over all 48 kinds: which fields a transform may change, which
// kinds repair under `transform_mirrored`, curves checked against the images of their points,
// hostile matrices and fields, and allocation.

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

namespace cad {
namespace {

using test::expect_point;
using test::same_double;

constexpr double PI = 3.141592653589793;

// --- the three matrices of the coverage table ---

Matrix4 generic_matrix() {
    const Matrix4 rotation = rotation_matrix({0.3, -1.1, 0.7}, 0.9);
    return matrix4_multiply(rotation,
                            matrix4_multiply(matrix4_scale(2, 3, 0.5), matrix4_translation({1.5, -2, 4})));
}

Matrix4 reflection_matrix() {
    return mirror_about_plane_matrix({1, -2, 0.5}, {0.4, 1, -0.3});
}

Matrix4 projective_matrix() {
    Matrix4 m = generic_matrix();
    m(3, 0) = 0.01;
    m(3, 1) = -0.02;
    m(3, 2) = 0.015;
    m(3, 3) = 1.1;
    return m;
}

// --- grafting: copy into `base` exactly the fields a kind's transform may change ---

template <class Record>
void graft_modeler(Record& base, const Record& after) {
    base.reference_point = after.reference_point;
    base.acis = after.acis;
    for (std::size_t i = 0; i < base.wires.size(); ++i)
        base.wires[i].points = after.wires[i].points;
    for (std::size_t i = 0; i < base.silhouettes.size(); ++i) {
        ModelerSilhouette& s = base.silhouettes[i];
        const ModelerSilhouette& t = after.silhouettes[i];
        s.target = t.target;
        s.direction_from_target = t.direction_from_target;
        s.up_direction = t.up_direction;
        for (std::size_t j = 0; j < s.wires.size(); ++j)
            s.wires[j].points = t.wires[j].points;
    }
}

template <class Record>
void graft_attribute(Record& base, const Record& after) {
    base.text.insertion = after.text.insertion;
    base.alignment_point = after.alignment_point;
    base.text.height = after.text.height;
    base.text.rotation = after.text.rotation;
    base.text.normal = after.text.normal;
}

void graft_edge(HatchEdge& base, const HatchEdge& after) {
    if (base.index() != after.index()) {
        // Only a circular arc may change its kind, into an elliptic arc.
        if (std::holds_alternative<HatchArcEdge>(base) && std::holds_alternative<HatchEllipseEdge>(after))
            base = after;
        return;
    }
    std::visit(
        [&after](auto& e) {
            using E = std::remove_cvref_t<decltype(e)>;
            const E& t = std::get<E>(after);
            if constexpr (std::is_same_v<E, HatchLineEdge>) {
                e = t;
            } else if constexpr (std::is_same_v<E, HatchArcEdge> || std::is_same_v<E, HatchEllipseEdge>) {
                e = t;
            } else if constexpr (std::is_same_v<E, HatchPolylineEdge>) {
                for (std::size_t i = 0; i < e.vertices.size(); ++i)
                    e.vertices[i] = t.vertices[i];
            } else {
                for (std::size_t i = 0; i < e.control_points.size(); ++i) {
                    e.control_points[i].x = t.control_points[i].x;
                    e.control_points[i].y = t.control_points[i].y;
                }
                e.fit_points = t.fit_points;
                e.start_tangent = t.start_tangent;
                e.end_tangent = t.end_tangent;
            }
        },
        base);
}

template <class K>
void graft(K& base, const K& after) {
    if constexpr (std::is_same_v<K, Point>) {
        base.location = after.location;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Line>) {
        base.start = after.start;
        base.end = after.end;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Circle>) {
        base.center = after.center;
        base.radius = after.radius;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Arc>) {
        base.center = after.center;
        base.radius = after.radius;
        base.start_angle = after.start_angle;
        base.end_angle = after.end_angle;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Ellipse>) {
        base.center = after.center;
        base.major_axis = after.major_axis;
        base.normal = after.normal;
        base.start_parameter = after.start_parameter;
        base.end_parameter = after.end_parameter;
    } else if constexpr (std::is_same_v<K, Polyline> || std::is_same_v<K, Polyline3D> ||
                         std::is_same_v<K, PolygonMesh>) {
        for (std::size_t i = 0; i < base.vertices.size(); ++i)
            base.vertices[i].location = after.vertices[i].location;
    } else if constexpr (std::is_same_v<K, Polyline2D>) {
        for (std::size_t i = 0; i < base.vertices.size(); ++i) {
            base.vertices[i].location = after.vertices[i].location;
            base.vertices[i].bulge = after.vertices[i].bulge;
        }
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, LwPolyline>) {
        for (std::size_t i = 0; i < base.vertices.size(); ++i) {
            base.vertices[i].x = after.vertices[i].x;
            base.vertices[i].y = after.vertices[i].y;
            base.vertices[i].bulge = after.vertices[i].bulge;
        }
        base.elevation = after.elevation;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Text>) {
        base.text.insertion = after.text.insertion;
        base.alignment_point = after.alignment_point;
        base.text.height = after.text.height;
        base.text.rotation = after.text.rotation;
        base.text.oblique = after.text.oblique;
        base.text.normal = after.text.normal;
    } else if constexpr (std::is_same_v<K, MText>) {
        base.insertion = after.insertion;
        base.height = after.height;
        base.reference_width = after.reference_width;
        base.defined_height = after.defined_height;
        base.rotation = after.rotation;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Spline>) {
        base.control_points = after.control_points;
        base.fit_points = after.fit_points;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Helix>) {
        graft(*base.spline, *after.spline);
        base.axis_base_point = after.axis_base_point;
        base.start_point = after.start_point;
        base.axis_vector = after.axis_vector;
    } else if constexpr (std::is_same_v<K, Hatch>) {
        for (std::size_t p = 0; p < base.boundary_paths.size(); ++p) {
            for (std::size_t e = 0; e < base.boundary_paths[p].edges.size(); ++e)
                graft_edge(base.boundary_paths[p].edges[e], after.boundary_paths[p].edges[e]);
        }
        base.seed_points = after.seed_points;
        base.pattern_angle = after.pattern_angle;
        base.pattern_scale = after.pattern_scale;
        for (std::size_t i = 0; i < base.pattern_lines.size(); ++i) {
            base.pattern_lines[i].angle = after.pattern_lines[i].angle;
            base.pattern_lines[i].base_point = after.pattern_lines[i].base_point;
            base.pattern_lines[i].offset = after.pattern_lines[i].offset;
            base.pattern_lines[i].dash_lengths = after.pattern_lines[i].dash_lengths;
        }
        base.gradient_angle = after.gradient_angle;
        base.elevation = after.elevation;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Solid> || std::is_same_v<K, Face3D>) {
        base.corner_1 = after.corner_1;
        base.corner_2 = after.corner_2;
        base.corner_3 = after.corner_3;
        base.corner_4 = after.corner_4;
        if constexpr (std::is_same_v<K, Solid>) base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Insert>) {
        base.insertion = after.insertion;
        base.scale_x = after.scale_x;
        base.scale_y = after.scale_y;
        base.scale_z = after.scale_z;
        base.rotation = after.rotation;
        base.normal = after.normal;
        for (std::size_t i = 0; i < base.attributes.size(); ++i)
            graft_attribute(base.attributes[i], after.attributes[i]);
    } else if constexpr (std::is_same_v<K, Block>) {
        base.base_point = after.base_point;
    } else if constexpr (std::is_same_v<K, Ray> || std::is_same_v<K, XLine>) {
        base.base_point = after.base_point;
        base.direction = after.direction;
    } else if constexpr (std::is_same_v<K, Viewport>) {
        base.center = after.center;
        base.width = after.width;
        base.height = after.height;
        base.view->view_direction = after.view->view_direction;
        base.view->view_target = after.view->view_target;
        base.view->ucs_origin = after.view->ucs_origin;
        base.view->ucs_x_axis = after.view->ucs_x_axis;
        base.view->ucs_y_axis = after.view->ucs_y_axis;
    } else if constexpr (std::is_same_v<K, Attribute> || std::is_same_v<K, AttributeDefinition>) {
        graft_attribute(base, after);
    } else if constexpr (std::is_same_v<K, Leader>) {
        base.vertices = after.vertices;
        base.block_offset = after.block_offset;
        base.annotation_offset = after.annotation_offset;
        base.normal = after.normal;
        base.horizontal_direction = after.horizontal_direction;
    } else if constexpr (std::is_same_v<K, MultiLeader>) {
        MLeaderContext& c = *base.context;
        const MLeaderContext& t = *after.context;
        c.content_base_point = t.content_base_point;
        c.text_location = t.text_location;
        c.block_location = t.block_location;
        c.plane_origin = t.plane_origin;
        c.text_normal = t.text_normal;
        c.text_direction = t.text_direction;
        c.plane_x_axis = t.plane_x_axis;
        c.plane_y_axis = t.plane_y_axis;
        c.text_height = t.text_height;
        c.arrowhead_size = t.arrowhead_size;
        c.landing_gap = t.landing_gap;
        for (std::size_t r = 0; r < c.roots.size(); ++r) {
            c.roots[r].connection_point = t.roots[r].connection_point;
            c.roots[r].breaks = t.roots[r].breaks;
            for (std::size_t l = 0; l < c.roots[r].lines.size(); ++l) {
                c.roots[r].lines[l].vertices = t.roots[r].lines[l].vertices;
                c.roots[r].lines[l].breaks = t.roots[r].lines[l].breaks;
                c.roots[r].lines[l].break_groups = t.roots[r].lines[l].break_groups;
            }
        }
        base.dogleg_length = after.dogleg_length;
        base.arrowhead_size = after.arrowhead_size;
        base.attribute_width = after.attribute_width;
    } else if constexpr (std::is_same_v<K, MLine>) {
        base.base_point = after.base_point;
        base.normal = after.normal;
        for (std::size_t i = 0; i < base.vertices.size(); ++i) {
            base.vertices[i].position = after.vertices[i].position;
            base.vertices[i].direction = after.vertices[i].direction;
            base.vertices[i].miter_direction = after.vertices[i].miter_direction;
        }
    } else if constexpr (std::is_same_v<K, Mesh>) {
        base.vertices = after.vertices;
        base.faces = after.faces;
    } else if constexpr (std::is_same_v<K, RasterImage> || std::is_same_v<K, Wipeout>) {
        base.insertion = after.insertion;
        base.u_vector = after.u_vector;
        base.v_vector = after.v_vector;
    } else if constexpr (std::is_base_of_v<ModelerGeometry, K> || std::is_same_v<K, Surface>) {
        graft_modeler(base, after);
    } else if constexpr (std::is_same_v<K, Table>) {
        base.insertion = after.insertion;
        base.horizontal_direction = after.horizontal_direction;
        base.normal = after.normal;
        for (std::size_t i = 0; i < base.rows.size(); ++i)
            base.rows[i].height = after.rows[i].height;
        for (std::size_t i = 0; i < base.columns.size(); ++i)
            base.columns[i].width = after.columns[i].width;
    } else if constexpr (std::is_same_v<K, Tolerance>) {
        base.insertion = after.insertion;
        base.x_direction = after.x_direction;
        base.normal = after.normal;
        base.text_height = after.text_height;
        base.gap = after.gap;
    } else if constexpr (std::is_same_v<K, PolyfaceMesh>) {
        for (std::size_t i = 0; i < base.vertices.size(); ++i)
            base.vertices[i].location = after.vertices[i].location;
        for (std::size_t i = 0; i < base.faces.size(); ++i)
            base.faces[i].indices = after.faces[i].indices;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Shape>) {
        base.insertion = after.insertion;
        base.size = after.size;
        base.rotation = after.rotation;
        base.x_scale = after.x_scale;
        base.oblique = after.oblique;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Underlay>) {
        base.insertion = after.insertion;
        base.scale = after.scale;
        base.normal = after.normal;
    } else if constexpr (std::is_same_v<K, Ole2FrameEntity>) {
        base.upper_left = after.upper_left;
        base.lower_right = after.lower_right;
    } else if constexpr (std::is_same_v<K, Light>) {
        base.position = after.position;
        base.target = after.target;
    } else if constexpr (std::is_same_v<K, SectionLine>) {
        for (std::size_t i = 0; i < base.labels.size(); ++i) {
            base.labels[i].position = after.labels[i].position;
            base.labels[i].offset = after.labels[i].offset;
        }
        base.first_point = after.first_point;
        base.last_point = after.last_point;
    } else if constexpr (std::is_same_v<K, DrawingView>) {
        base.corner_1 = after.corner_1;
        base.corner_2 = after.corner_2;
        base.corner_3 = after.corner_3;
    } else {
        // ENDBLK, SEQEND and unknown entities never change; dimensions and extended entities only
        // move and are checked against their translation.
        static_assert(std::is_same_v<K, BlockEnd> || std::is_same_v<K, Seqend> ||
                      std::is_same_v<K, UnknownEntity> || std::is_same_v<K, Dimension> ||
                      std::is_same_v<K, ExtendedEntity>);
    }
}

// The entities of every kind, with the fields a transform reads set so that a lost field shows.
std::vector<Entity> populated_entities() {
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
                    auto& spline = std::get<HatchSplineEdge>(k.boundary_paths[0].edges[4]);
                    spline.end_tangent = {0.5, -1.5};
                    spline.degree = 2;
                    k.boundary_paths[0].flags = 5;
                } else if constexpr (std::is_same_v<K, Viewport>) {
                    k.view->view_direction = {1, 2, 3};
                    k.view->ucs_x_axis = {2, 0.5, 0};
                    k.view->ucs_y_axis = {-0.5, 2, 0.25};
                    k.view->twist_angle = 0.3;
                } else if constexpr (std::is_same_v<K, SectionLine>) {
                    k.labels[0].offset = {0.5, 1.5, -1};
                    k.labels[1].offset = {-2, 0.25, 0};
                } else if constexpr (std::is_same_v<K, Insert>) {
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
                    k.start_parameter = 0.3;
                    k.end_parameter = 2.1;
                } else if constexpr (std::is_same_v<K, Mesh>) {
                    k.faces = {{0, 1, 2}, {2, 0}};
                }
            },
            entity.as_variant());
    }
    return entities;
}

// The translation a move-only kind gets: the image of the origin.
Vector3 origin_image(const Matrix4& m) {
    return vector3_from_point(matrix4_transform_point(m, Point3{}));
}

TEST(ShapeTransformCoverage, OnlyTheNamedFieldsChange) {
    struct Case {
        const char* name;
        Matrix4 m;
        bool mirrored;
    };
    const std::vector<Case> cases = {
        {"generic", generic_matrix(), false},
        {"reflection through transform", reflection_matrix(), false},
        {"reflection through transform_mirrored", reflection_matrix(), true},
        {"projective", projective_matrix(), false},
    };
    for (const Case& c : cases) {
        for (const Entity& entity : populated_entities()) {
            SCOPED_TRACE(testing::Message() << c.name << ": " << entity_dxf_name(entity));
            Entity after = entity;
            if (c.mirrored) {
                transform_entity_mirrored(after, c.m);
            } else {
                transform_entity(after, c.m);
            }
            Entity expected = entity;
            const EntityKind kind = entity.kind();
            if (kind == EntityKind::Dimension || kind == EntityKind::ExtendedEntity) {
                translate_entity(expected, origin_image(c.m));
            } else {
                std::visit(
                    [&after](auto& base) {
                        using K = std::remove_cvref_t<decltype(base)>;
                        graft(base, std::get<K>(after.as_variant()));
                    },
                    expected.as_variant());
            }
            EXPECT_EQ(after, expected);
            // The transform is not a no-op: something of the kind moved.
            const bool still = kind == EntityKind::BlockEnd || kind == EntityKind::Seqend ||
                               kind == EntityKind::UnknownEntity;
            EXPECT_EQ(after == entity, still);
        }
    }
}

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
    const std::vector<Case> cases = {
        {"reflection", reflection_matrix()},
        {"identity from a line of equal points", mirror_about_line_matrix({1, 2, 3}, {1, 2, 3})},
        {"identity from a zero plane normal", mirror_about_plane_matrix({1, 2, 3}, {0, 0, 0})},
        {"rotation", rotation_matrix({1, 2, 3}, 0.4)},
    };
    std::vector<Entity> entities = populated_entities();
    // A polyface whose faces all change under the repair.
    std::get<PolyfaceMesh>(entities[static_cast<std::size_t>(EntityKind::PolyfaceMesh)].as_variant())
        .faces[0]
        .indices = {1, 2, 3, 4};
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

std::vector<Matrix4> conformal_maps() {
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

const std::vector<Vector3>& test_normals() {
    static const std::vector<Vector3> normals = {{0, 0, 1}, {0, 0, -1}, {0.3, -0.5, 0.8}, {0.01, 0.005, 2}};
    return normals;
}

double relative_gap(const Point3& a, const Point3& b, double size) {
    return vector3_length(a - b) / size;
}

// A point of a circle given in the OCS of `normal`, in WCS.
Point3 circle_point(const Vector3& normal, const Point3& center, double radius, double angle) {
    const OcsFrame f = ocs_frame_from_normal(normal);
    const Point3 c = ocs_to_wcs(f, center);
    return c + (radius * std::cos(angle)) * f.x_axis() + (radius * std::sin(angle)) * f.y_axis();
}

// How far a world point is from a circle of the OCS of `normal`, relative to the radius.
double off_circle(const Vector3& normal, const Point3& center, double radius, const Point3& p) {
    const OcsFrame f = ocs_frame_from_normal(normal);
    const Vector3 d = p - ocs_to_wcs(f, center);
    const double along = vector3_dot(d, f.normal());
    const double in_plane = std::sqrt(std::fabs(vector3_length_squared(d) - along * along));
    return std::hypot(along, in_plane - radius) / radius;
}

TEST(ShapeTransformCoverage, CirclesArcsAndEllipsesFollowThePointImages) {
    for (const Vector3& normal : test_normals()) {
        for (const Matrix4& m : conformal_maps()) {
            SCOPED_TRACE(testing::Message() << "normal " << normal.x << "," << normal.y << "," << normal.z);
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
                const double a = 0.4 + 2.5 * i / 8;
                const Point3 image = matrix4_transform_point(m, circle_point(normal, arc.center, 1.5, a));
                EXPECT_LT(off_circle(r.normal, r.center, r.radius, image), 1e-9);
            }
            // The end points are the images of the old ones, exchanged by a reflection.
            const Point3 start_image = matrix4_transform_point(m, circle_point(normal, arc.center, 1.5, 0.4));
            const Point3 end_image = matrix4_transform_point(m, circle_point(normal, arc.center, 1.5, 2.9));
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
            for (int i = 0; i < 8; ++i) {
                const Point3 image =
                    matrix4_transform_point(m, circle_point(normal, circle.center, 1.5, i * PI / 4));
                EXPECT_LT(off_circle(rc.normal, rc.center, rc.radius, image), 1e-9);
            }

            // A partial ellipse: c + a cos t + b sin t with b = ratio (n x a).
            Ellipse ellipse;
            ellipse.center = {1, 2, 3};
            ellipse.normal = normal;
            const OcsFrame f = ocs_frame_from_normal(normal);
            ellipse.major_axis = 2.0 * f.x_axis() + 0.5 * f.y_axis();
            ellipse.ratio = 0.4;
            ellipse.start_parameter = 0.3;
            ellipse.end_parameter = 2.2;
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
            lw.vertices = {{1, 0, 0.6, 0, 0, 0}, {-1, 2, -1.5, 0, 0, 0}, {0.5, 3, 0, 0, 0, 0}};
            Polyline2D p2;
            p2.normal = normal;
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
                ASSERT_TRUE(old_arc && lw_arc && p2_arc);
                for (int k = 0; k <= 8; ++k) {
                    const double t = k / 8.0;
                    const Point2 o = bulge_arc_point_at(*old_arc, t);
                    const Point3 image =
                        matrix4_transform_point(m, ocs_to_wcs(before_frame, Point3{o.x, o.y, 0.75}));
                    const Point2 l = bulge_arc_point_at(*lw_arc, t);
                    const Point2 q = bulge_arc_point_at(*p2_arc, t);
                    const Point3 lw_world = ocs_to_wcs(lw_frame, Point3{l.x, l.y, rl.elevation});
                    const Point3 p2_world = ocs_to_wcs(p2_frame, Point3{q.x, q.y, rp.vertices[i].location.z});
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
    for (double v : {nan, inf, -inf, 0.0, 1e308, -1e308, 1e-320, 1e-11}) {
        Matrix4 full;
        full.values.fill(v);
        out.push_back(full);
        Matrix4 w = generic_matrix();
        w(3, 3) = v;  // w towards 0 and beyond
        out.push_back(w);
        out.push_back(matrix4_scale(v, 1, v));
        Matrix4 one = reflection_matrix();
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
    [&out]<std::size_t... I>(std::index_sequence<I...>) {
        (out.emplace_back(std::variant_alternative_t<I, EntityVariant>{}), ...);
    }
    (std::make_index_sequence<std::variant_size_v<EntityVariant>>{});
    return out;
}

TEST(ShapeTransformCoverage, HostileMatricesAndFieldsRunClean) {
    std::vector<Entity> entities = populated_entities();
    for (Entity& e : default_entities())
        entities.push_back(std::move(e));
    // NaN in every field a transform writes: the populated entities through a NaN matrix.
    Matrix4 all_nan;
    all_nan.values.fill(std::numeric_limits<double>::quiet_NaN());
    for (const Entity& e : populated_entities()) {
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
    long_polyline.vertices.resize(1000, LwVertex{1, 2, 0.5, 0, 0, 0});
    entities.emplace_back(long_polyline);
    const std::vector<Matrix4> matrices = {generic_matrix(), reflection_matrix(), projective_matrix(),
                                           matrix4_scale(2, 1, 1)};
    for (Entity& entity : entities) {
        SCOPED_TRACE(entity_dxf_name(entity));
        test::AllocationCounter counter;
        for (const Matrix4& m : matrices) {
            transform_entity(entity, m);
            transform_entity_mirrored(entity, m);
        }
        EXPECT_EQ(counter.count(), 0u);
    }
}

}  // namespace
}  // namespace cad
