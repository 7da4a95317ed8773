#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/geometry/ocs_frame.h"
#include "core/shape/acis_body_transform.h"
#include "core/shape/entity_shape.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/shape/shape_test_entities.h"

namespace cad {
namespace {

using test::expect_point;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr DimensionKind ALL_DIMENSION_KINDS[] = {
    DimensionKind::Aligned,  DimensionKind::Linear,       DimensionKind::Radius,
    DimensionKind::Diameter, DimensionKind::Angular2Line, DimensionKind::Angular3Point,
    DimensionKind::Ordinate, DimensionKind::ArcDimension, DimensionKind::LargeRadial,
};

std::vector<Entity> all_kinds_and_dimensions() {
    std::vector<Entity> entities = test::one_entity_of_each_kind();
    test::DistinctValues values;
    for (const DimensionKind kind : ALL_DIMENSION_KINDS)
        entities.emplace_back(test::distinct_dimension(kind, values));
    return entities;
}

// --- the moves of the translation table, done by hand ---

void m1(Point3& p, const Vector3& v) {
    p = {p.x + v.x, p.y + v.y, p.z + v.z};
}
void m3(Point2& p, const Vector3& v) {
    p = {p.x + v.x, p.y + v.y};
}
// The offset in the object coordinates of the normal (rule M2).
Vector3 m2(const Vector3& normal, const Vector3& v) {
    return wcs_to_ocs(ocs_frame_from_normal(normal), v);
}
void m2_xy(Point2& p, const Vector3& o) {
    p = {p.x + o.x, p.y + o.y};
}

void move_attribute_by_hand(Attribute& a, const Vector3& v) {
    const Vector3 o = m2(a.text.normal, v);
    m1(a.text.insertion, o);
    m1(a.alignment_point, o);
}

void move_modeler_by_hand(Point3& reference, std::vector<ModelerWire>& wires,
                          std::vector<ModelerSilhouette>& silhouettes, const Vector3& v) {
    m1(reference, v);
    for (ModelerWire& w : wires)
        for (Point3& p : w.points)
            m1(p, v);
    for (ModelerSilhouette& s : silhouettes) {
        m1(s.target, v);
        for (ModelerWire& w : s.wires)
            for (Point3& p : w.points)
                m1(p, v);
    }
}

void move_dimension_by_hand(Dimension& d, const Vector3& v) {
    m1(d.base().text_midpoint, v);
    m1(d.base().definition_point, v);
    std::visit(
        [&v](auto& k) {
            using K = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<K, AlignedDimension> || std::is_same_v<K, LinearDimension>) {
                m1(k.first_point, v);
                m1(k.second_point, v);
                m1(k.definition_point, v);
            } else if constexpr (std::is_same_v<K, RadiusDimension>) {
                m1(k.center, v);
                m1(k.chord_point, v);
            } else if constexpr (std::is_same_v<K, DiameterDimension>) {
                m1(k.far_chord_point, v);
                m1(k.chord_point, v);
            } else if constexpr (std::is_same_v<K, Angular2LineDimension>) {
                m1(k.first_line_start, v);  // not the arc point
                m1(k.first_line_end, v);
                m1(k.second_line_start, v);
            } else if constexpr (std::is_same_v<K, Angular3PointDimension>) {
                m1(k.first_point, v);
                m1(k.second_point, v);
                m1(k.vertex, v);
            } else if constexpr (std::is_same_v<K, OrdinateDimension>) {
                m1(k.feature_point, v);
                m1(k.leader_end, v);
            } else if constexpr (std::is_same_v<K, ArcDimension>) {
                m1(k.first_point, v);
                m1(k.second_point, v);
                m1(k.arc_center, v);
                m1(k.leader_point_1, v);
                m1(k.leader_point_2, v);
            } else {
                m1(k.center, v);
                m1(k.chord_point, v);
                m1(k.override_center, v);
                m1(k.jog_point, v);
            }
        },
        *d.kind);
}

// Moves exactly the fields the translation table names for the kind.
void move_by_hand(Entity& entity, const Vector3& v) {
    std::visit(
        [&v](auto& e) {
            using K = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::is_same_v<K, Point>) {
                m1(e.location, v);
            } else if constexpr (std::is_same_v<K, Line>) {
                m1(e.start, v);
                m1(e.end, v);
            } else if constexpr (std::is_same_v<K, Circle> || std::is_same_v<K, Arc>) {
                m1(e.center, m2(e.normal, v));
            } else if constexpr (std::is_same_v<K, Ellipse>) {
                m1(e.center, v);
            } else if constexpr (std::is_same_v<K, Ray> || std::is_same_v<K, XLine>) {
                m1(e.base_point, v);
            } else if constexpr (std::is_same_v<K, Polyline>) {
                for (auto& x : e.vertices)
                    m1(x.location, v);
            } else if constexpr (std::is_same_v<K, Polyline2D>) {
                const Vector3 o = m2(e.normal, v);
                for (auto& x : e.vertices)
                    m1(x.location, o);
            } else if constexpr (std::is_same_v<K, Polyline3D> || std::is_same_v<K, PolyfaceMesh> ||
                                 std::is_same_v<K, PolygonMesh>) {
                for (auto& x : e.vertices)
                    m1(x.location, v);
            } else if constexpr (std::is_same_v<K, LwPolyline>) {
                const Vector3 o = m2(e.normal, v);
                for (auto& x : e.vertices) {
                    x.x += o.x;
                    x.y += o.y;
                }
                e.elevation += o.z;
            } else if constexpr (std::is_same_v<K, Text>) {
                const Vector3 o = m2(e.text.normal, v);
                m1(e.text.insertion, o);
                if (e.alignment_point) m1(*e.alignment_point, o);
            } else if constexpr (std::is_same_v<K, MText> || std::is_same_v<K, Tolerance> ||
                                 std::is_same_v<K, RasterImage> || std::is_same_v<K, Wipeout> ||
                                 std::is_same_v<K, Underlay> || std::is_same_v<K, Table>) {
                m1(e.insertion, v);
            } else if constexpr (std::is_same_v<K, Spline>) {
                for (Point3& p : e.control_points)
                    m1(p, v);
                for (Point3& p : e.fit_points)
                    m1(p, v);
            } else if constexpr (std::is_same_v<K, Helix>) {
                for (Point3& p : e.spline->control_points)
                    m1(p, v);
                for (Point3& p : e.spline->fit_points)
                    m1(p, v);
                m1(e.axis_base_point, v);
                m1(e.start_point, v);
            } else if constexpr (std::is_same_v<K, Dimension>) {
                move_dimension_by_hand(e, v);
            } else if constexpr (std::is_same_v<K, Hatch>) {
                const Vector3 o = m2(e.normal, v);
                e.elevation += o.z;
                for (HatchBoundaryPath& path : e.boundary_paths) {
                    for (HatchEdge& edge : path.edges) {
                        if (auto* l = std::get_if<HatchLineEdge>(&edge)) {
                            m2_xy(l->start, o);
                            m2_xy(l->end, o);
                        } else if (auto* a = std::get_if<HatchArcEdge>(&edge)) {
                            m2_xy(a->center, o);
                        } else if (auto* el = std::get_if<HatchEllipseEdge>(&edge)) {
                            m2_xy(el->center, o);
                        } else if (auto* pl = std::get_if<HatchPolylineEdge>(&edge)) {
                            for (auto& x : pl->vertices) {
                                x.x += o.x;
                                x.y += o.y;
                            }
                        } else if (auto* s = std::get_if<HatchSplineEdge>(&edge)) {
                            for (auto& c : s->control_points) {
                                c.x += o.x;
                                c.y += o.y;
                            }
                            for (Point2& f : s->fit_points)
                                m2_xy(f, o);
                        }
                    }
                }
                for (Point2& seed : e.seed_points)
                    m2_xy(seed, o);
            } else if constexpr (std::is_same_v<K, Solid>) {
                const Vector3 o = m2(e.normal, v);
                m1(e.corner_1, o);
                m1(e.corner_2, o);
                m1(e.corner_3, o);
                m1(e.corner_4, o);
            } else if constexpr (std::is_same_v<K, Face3D>) {
                m1(e.corner_1, v);
                m1(e.corner_2, v);
                m1(e.corner_3, v);
                m1(e.corner_4, v);
            } else if constexpr (std::is_same_v<K, Insert>) {
                const OcsFrame f = ocs_frame_from_normal(e.normal);
                e.insertion = wcs_to_ocs(f, ocs_to_wcs(f, e.insertion) + v);
                for (Attribute& a : e.attributes)
                    move_attribute_by_hand(a, v);
            } else if constexpr (std::is_same_v<K, Block>) {
                m1(e.base_point, v);
            } else if constexpr (std::is_same_v<K, Viewport>) {
                m1(e.center, v);
            } else if constexpr (std::is_same_v<K, Attribute>) {
                move_attribute_by_hand(e, v);
            } else if constexpr (std::is_same_v<K, AttributeDefinition>) {
                const Vector3 o = m2(e.text.normal, v);
                m1(e.text.insertion, o);
                m1(e.alignment_point, o);
            } else if constexpr (std::is_same_v<K, Leader>) {
                for (Point3& p : e.vertices)
                    m1(p, v);
                m1(e.block_offset, v);
                m1(e.annotation_offset, v);
            } else if constexpr (std::is_same_v<K, MultiLeader>) {
                MLeaderContext& c = *e.context;
                m1(c.content_base_point, v);
                m1(c.text_location, v);
                m1(c.block_location, v);
                m1(c.plane_origin, v);
                for (MLeaderRoot& r : c.roots) {
                    m1(r.connection_point, v);
                    for (MLeaderBreak& b : r.breaks) {
                        m1(b.start, v);
                        m1(b.end, v);
                    }
                    for (MLeaderLine& l : r.lines) {
                        for (Point3& p : l.vertices)
                            m1(p, v);
                        for (MLeaderBreak& b : l.breaks) {
                            m1(b.start, v);
                            m1(b.end, v);
                        }
                        for (MLeaderBreakGroup& g : l.break_groups) {
                            for (MLeaderBreak& b : g.pairs) {
                                m1(b.start, v);
                                m1(b.end, v);
                            }
                        }
                    }
                }
            } else if constexpr (std::is_same_v<K, MLine>) {
                m1(e.base_point, v);
                for (MLineVertex& x : e.vertices)
                    m1(x.position, v);
            } else if constexpr (std::is_same_v<K, Mesh>) {
                for (Point3& p : e.vertices)
                    m1(p, v);
            } else if constexpr (std::is_base_of_v<ModelerGeometry, K> || std::is_same_v<K, Surface>) {
                move_modeler_by_hand(e.reference_point, e.wires, e.silhouettes, v);
            } else if constexpr (std::is_same_v<K, Shape>) {
                m1(e.insertion, m2(e.normal, v));
            } else if constexpr (std::is_same_v<K, Ole2FrameEntity>) {
                m1(e.upper_left, v);
                m1(e.lower_right, v);
            } else if constexpr (std::is_same_v<K, Light>) {
                m1(e.position, v);
                m1(e.target, v);
            } else if constexpr (std::is_same_v<K, SectionLine>) {
                for (SectionLabel& l : e.labels)
                    m1(l.position, v);
                m3(e.first_point, v);
                m3(e.last_point, v);
            } else if constexpr (std::is_same_v<K, DrawingView>) {
                m3(e.corner_1, v);
                m3(e.corner_2, v);
                m3(e.corner_3, v);
            } else if constexpr (std::is_same_v<K, ExtendedEntity>) {
                if (auto* s = std::get_if<SectionObjectEntity>(&e.data)) {
                    for (Point3& p : s->vertices)
                        m1(p, v);
                    for (Point3& p : s->back_line_vertices)
                        m1(p, v);
                }
            } else {
                static_assert(std::is_same_v<K, BlockEnd> || std::is_same_v<K, Seqend> ||
                              std::is_same_v<K, UnknownEntity>);
            }
        },
        entity.as_variant());
}

TEST(ShapeTranslateTest, FieldCoverageOfEveryKind) {
    const Vector3 v{1, 2, 3};
    for (const Entity& original : all_kinds_and_dimensions()) {
        SCOPED_TRACE(entity_dxf_name(original));
        Entity moved = original;
        entity_as_shape(moved).translate(v);
        Entity expected = original;
        move_by_hand(expected, v);
        EXPECT_TRUE(moved == expected);
        EXPECT_FALSE(moved == original && entity_dxf_name(original) != "ENDBLK" &&
                     entity_dxf_name(original) != "SEQEND" && entity_dxf_name(original) != "UNKNOWN");
    }
}

TEST(ShapeTranslateTest, TranslateEntityIsTheKindsTranslate) {
    for (const Vector3& v : {Vector3{1, 2, 3}, Vector3{-0.5, 0, 1e6}, Vector3{0, 0, 0}}) {
        for (const Entity& original : all_kinds_and_dimensions()) {
            SCOPED_TRACE(entity_dxf_name(original));
            Entity a = original;
            translate_entity(a, v);
            Entity b = original;
            entity_as_shape(b).translate(v);
            EXPECT_TRUE(a == b);
            if (v == Vector3{0, 0, 0}) {
                // The zero offset changes nothing; an insert's point makes a round trip through world
                // coordinates, exact up to rounding.
                if (const auto* insert = std::get_if<Insert>(&a.as_variant())) {
                    expect_point(insert->insertion, std::get<Insert>(original.as_variant()).insertion, 1e-12);
                } else {
                    EXPECT_TRUE(a == original);
                }
            }
        }
    }
}

TEST(ShapeTranslateTest, EdgeCases) {
    struct Case {
        std::string name;
        Entity entity;
        Vector3 offset;
        Entity expected;
    };
    std::vector<Case> cases;

    Circle circle = default_circle();
    circle.center = {1, 2, 3};
    circle.normal = {0, 0, -1};
    Circle circle_moved = circle;
    circle_moved.center = {0, 2, 3};
    cases.push_back({"OCS circle: its X axis is world -X", circle, {1, 0, 0}, circle_moved});
    circle.normal = {0, 0, 1};
    circle_moved = circle;
    circle_moved.center = {2, 4, 6};
    cases.push_back({"circle with normal (0, 0, 1)", circle, {1, 2, 3}, circle_moved});
    circle.normal = {0, 0, 0};
    cases.push_back({"zero normal: no move", circle, {1, 2, 3}, circle});
    Arc arc = default_arc();
    arc.center = {1, 2, 3};
    arc.normal = {0, 0, -1};
    Arc arc_moved = arc;
    arc_moved.center = {-4, 2, 3};
    cases.push_back({"OCS arc", arc, {5, 0, 0}, arc_moved});

    LwPolyline lw = default_lwpolyline();
    lw.elevation = 5;
    lw.vertices = {{0, 0, 0.5, 0, 0, 0}, {3, 4, 0, 1, 2, 0}};
    LwPolyline lw_moved = lw;
    lw_moved.elevation = 6;
    lw_moved.vertices[0].x = 1;
    lw_moved.vertices[0].y = 1;
    lw_moved.vertices[1].x = 4;
    lw_moved.vertices[1].y = 5;
    cases.push_back({"lwpolyline elevation 5 to 6", lw, {1, 1, 1}, lw_moved});

    Text text = default_text();
    text.text.insertion = {1, 1, 1};
    Text text_moved = text;
    text_moved.text.insertion = {2, 3, 4};
    cases.push_back({"text without an alignment point keeps none", text, {1, 2, 3}, text_moved});

    Insert insert = new_insert("B", {1, 1, 1});
    Attribute up = new_attribute("A", "a");
    up.text.insertion = {1, 1, 1};
    up.alignment_point = {2, 2, 2};
    Attribute down = up;
    down.text.normal = {0, 0, -1};
    insert.attributes = {up, down};
    Insert insert_moved = insert;
    insert_moved.insertion = {2, 3, 4};
    insert_moved.attributes[0].text.insertion = {2, 3, 4};
    insert_moved.attributes[0].alignment_point = {3, 4, 5};
    insert_moved.attributes[1].text.insertion = {0, 3, -2};
    insert_moved.attributes[1].alignment_point = {1, 4, -1};
    cases.push_back({"insert with attributes of different normals", insert, {1, 2, 3}, insert_moved});
    Insert flipped = new_insert("B", {1, 2, 3});
    flipped.normal = {0, 0, -1};
    Insert flipped_moved = flipped;
    flipped_moved.insertion = {0, 4, 0};
    cases.push_back({"insert with normal (0, 0, -1)", flipped, {1, 2, 3}, flipped_moved});
    Insert zero_normal = new_insert("B", {5, 5, 5});
    zero_normal.normal = {0, 0, 0};
    Insert zero_normal_moved = zero_normal;
    zero_normal_moved.insertion = {0, 0, 0};
    cases.push_back(
        {"insert with a zero normal lands at the origin", zero_normal, {1, 2, 3}, zero_normal_moved});

    DrawingView view = default_drawing_view();
    view.corner_1 = {0, 0};
    view.corner_2 = {4, 4};
    view.corner_3 = {2, 2};
    DrawingView view_moved = view;
    view_moved.corner_1 = {1, 2};
    view_moved.corner_2 = {5, 6};
    view_moved.corner_3 = {3, 4};
    cases.push_back({"drawing view moves its plan points by (1, 2)", view, {1, 2, 3}, view_moved});

    SectionLine section = default_section_line();
    section.labels = {{{1, 1, 1}, "A", 2, 0, {}}};
    section.first_point = {1, 1};
    section.last_point = {5, 5};
    SectionLine section_moved = section;
    section_moved.labels[0].position = {2, 3, 4};
    section_moved.first_point = {2, 3};
    section_moved.last_point = {6, 7};
    cases.push_back({"section line", section, {1, 2, 3}, section_moved});

    Dimension angular = new_dimension_of_kind(DimensionKind::Angular2Line);
    std::get<Angular2LineDimension>(*angular.kind).arc_point = {7, 7, 7};
    angular.base().normal = {0, 0, -1};
    Dimension angular_moved = angular;
    std::get<Angular2LineDimension>(*angular_moved.kind).first_line_start = {1, 2, 3};
    std::get<Angular2LineDimension>(*angular_moved.kind).first_line_end = {1, 2, 3};
    std::get<Angular2LineDimension>(*angular_moved.kind).second_line_start = {1, 2, 3};
    angular_moved.base().definition_point = {1, 2, 3};
    angular_moved.base().text_midpoint = {1, 2, 3};
    cases.push_back({"two-line angular: the arc point stays, no OCS", angular, {1, 2, 3}, angular_moved});

    PointCloudEntity cloud;
    cloud.origin = {1, 1, 1};
    cloud.extents_min = {0, 0, 0};
    cloud.extents_max = {2, 2, 2};
    PointCloudEntity cloud_moved = cloud;
    cloud_moved.origin = {2, 3, 4};
    cloud_moved.extents_min = {1, 2, 3};
    cloud_moved.extents_max = {3, 4, 5};
    cases.push_back({"point cloud moves its origin",
                     new_extended_entity(cloud),
                     {1, 2, 3},
                     new_extended_entity(cloud_moved)});
    GeoPositionMarkerEntity marker;
    marker.position = {1, 1, 1};
    GeoPositionMarkerEntity marker_moved = marker;
    marker_moved.position = {2, 3, 4};
    cases.push_back(
        {"geo position marker", new_extended_entity(marker), {1, 2, 3}, new_extended_entity(marker_moved)});
    CameraEntity camera;
    camera.view_points = {{1, 1, 1}};
    cases.push_back(
        {"camera does not move", new_extended_entity(camera), {1, 2, 3}, new_extended_entity(camera)});

    for (const Entity& still :
         {Entity(default_block_end()), Entity(default_seqend()), Entity(default_unknown_entity("LINE"))}) {
        cases.push_back({std::string(entity_dxf_name(still)) + " never moves", still, {1, 2, 3}, still});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity a = c.entity;
        entity_as_shape(a).translate(c.offset);
        EXPECT_TRUE(a == c.expected);
        Entity b = c.entity;
        translate_entity(b, c.offset);
        EXPECT_TRUE(b == c.expected);
    }
}

TEST(ShapeTranslateTest, EveryDimensionKindMovesByTheOffset) {
    test::DistinctValues values;
    const Vector3 v{-3, 0.5, 7};
    for (const DimensionKind kind : ALL_DIMENSION_KINDS) {
        const Dimension d = test::distinct_dimension(kind, values);
        SCOPED_TRACE(entity_dxf_name(Entity(d)));
        Entity moved(d);
        translate_entity(moved, v);
        const Dimension& m = std::get<Dimension>(moved.as_variant());
        expect_point(m.base().text_midpoint, d.base().text_midpoint + v, 0.0, "text midpoint");
        // The box follows the definition points exactly.
        const BoundingBox before = entity_as_shape(Entity(d)).bounding_box();
        const BoundingBox after = entity_as_shape(moved).bounding_box();
        expect_point(after.min, before.min + v, 1e-12, "min");
        expect_point(after.max, before.max + v, 1e-12, "max");
        EXPECT_EQ(m.base().normal, d.base().normal);
    }
}

TEST(ShapeTranslateTest, NonFiniteValuesMove) {
    Line line = default_line();
    line.start = {NaN, INF, -INF};
    Entity e(line);
    translate_entity(e, {1, NaN, INF});
    const Line& moved = std::get<Line>(e.as_variant());
    EXPECT_TRUE(std::isnan(moved.start.x));
    EXPECT_TRUE(std::isnan(moved.start.y));
    EXPECT_TRUE(std::isnan(moved.start.z));  // -inf + inf
    EXPECT_EQ(moved.end.x, 1);
    EXPECT_TRUE(std::isnan(moved.end.y));
    EXPECT_EQ(moved.end.z, INF);

    Circle circle = default_circle();
    circle.normal = {NaN, 0, 1};
    Entity c(circle);
    translate_entity(c, {1, 2, 3});  // a NaN frame: NaN offsets, no failure
    EXPECT_TRUE(std::isnan(std::get<Circle>(c.as_variant()).center.x));
}

const AcisBody& acis_of(const Entity& entity) {
    if (const auto* surface = std::get_if<Surface>(&entity.as_variant())) return surface->acis;
    if (const auto* solid = std::get_if<Solid3D>(&entity.as_variant())) return solid->acis;
    if (const auto* region = std::get_if<Region>(&entity.as_variant())) return region->acis;
    return std::get<Body>(entity.as_variant()).acis;
}

TEST(ShapeTranslateTest, AcisBodyPassesThroughItsTransform) {
    struct Case {
        std::string name;
        Entity entity;
    };
    Solid3D solid;
    solid.acis.sat_text.assign("700 0 1 0\nbody $-1 -1 $-1 $1 $-1 $-1 #\n");
    Surface surface = new_surface(1);
    surface.acis.is_binary = true;
    surface.acis.is_text = false;
    surface.acis.sab_bytes.assign({1, 2, 3});
    Region region;  // no data
    const std::vector<Case> cases = {
        {"3dsolid", solid}, {"surface", surface}, {"region without data", region}};
    for (const Case& c : cases) {
        for (const Vector3& v : {Vector3{1, 2, 3}, Vector3{0, 0, 0}}) {
            SCOPED_TRACE(c.name);
            Entity e = c.entity;
            const std::uint64_t calls = acis_body_transform_call_count();
            translate_entity(e, v);
            EXPECT_EQ(acis_body_transform_call_count(), calls + 1);
            const AcisBody& before = acis_of(c.entity);
            const AcisBody& after = acis_of(e);
            EXPECT_TRUE(after == before);
            EXPECT_TRUE(after.sat_text.shares_with(before.sat_text));
        }
    }
    // The pending branch names its outcome.
    AcisBody body = solid.acis;
    EXPECT_EQ(acis_body_transform(body, matrix4_scale(2, 2, 2)), AcisTransformOutcome::Unparsed);
    EXPECT_TRUE(body == solid.acis);
    AcisBody empty;
    EXPECT_EQ(acis_body_transform(empty, matrix4_identity()), AcisTransformOutcome::NoData);
}

}  // namespace
}  // namespace cad
