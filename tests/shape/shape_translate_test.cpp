/*
 * Checks how entities move by an offset, both through properties over generated lists of entities
 * and through a table of hand-worked cases that feeds the round-trip test as well. The translate
 * road is compared with its own reverse, with transform_entity, with the bounding box and with
 * EntityShape::translate. A circle, arc or insert stores its point in the frame of its normal, so
 * the world offset has to be expressed in that frame, while dimension points take it unchanged.
 * Where rounding enters or two roads differ by rule, the field is checked alone and then copied
 * across, so that the rest of the record can still be compared exactly. Embedded ACIS bodies are
 * followed through a call counter read before and after each move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/geometry/ocs_frame.h"
#include "core/model/entities/acis_body_data.h"
#include "core/shape/acis_body_transform.h"
#include "core/shape/entity_shape.h"
#include "tests/geometry/geometry_expect.h"
#include "tests/shape/shape_test_entities.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::expect_point;

using test::ALL_DIMENSION_KINDS;
using test::AXIS_NORMAL;
using test_values::INF;
using test_values::NaN;

// The kinds and dimension kinds as built (normals tilted and of other than unit length), and the
// same with every normal set to the axis normal.
std::vector<Entity> tilted_and_axis_entities() {
    return test::with_axis_twins(test::all_kinds_and_dimensions());
}

// The round-trip test takes this as the expected answer for the generated kinds, so a further kind
// whose translate does nothing has to be listed here.
bool never_moves(const Entity& entity) {
    const EntityKind kind = entity.kind();
    return kind == EntityKind::BlockEnd || kind == EntityKind::Seqend || kind == EntityKind::UnknownEntity;
}

// These numbers are all exact in binary. That matters because the round trip is compared with ==,
// which holds only while adding and then subtracting the offset loses no bits of the stored
// coordinates, even beside 1e6.
const Vector3 OFFSETS[] = {{1, 2, 3}, {-0.5, 0.25, 1e6}};

Vector3 negated(const Vector3& v) {
    return {-v.x, -v.y, -v.z};
}

// The edge tables' entities (translate_edge_cases below) join the kinds for the properties.
struct TranslateCase {
    std::string name;
    Entity entity;
    Vector3 offset;
    // The whole record is compared, so a field left equal to the input is a claim that it must not
    // move.
    Entity expected;
};
// Declared ahead of its definition because the round-trip test below already uses the table.
std::vector<TranslateCase> translate_edge_cases();

TEST(ShapeTranslateTest, TranslateThenTranslateBackRestoresEveryStoredPoint) {
    std::vector<Entity> entities = tilted_and_axis_entities();
    // Taken before the edge cases are appended, so that an index below it marks an entity from the
    // generated lists.
    const std::size_t kinds = entities.size();
    for (const TranslateCase& c : translate_edge_cases()) {
        // An insert with a zero normal collapses onto the origin: its move cannot be undone.
        const auto* insert = std::get_if<Insert>(&c.entity.as_variant());
        if (insert == nullptr || insert->normal != Vector3{0, 0, 0}) entities.push_back(c.entity);
    }
    for (const Vector3& v : OFFSETS) {
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const Entity& original = entities[i];
            SCOPED_TRACE(entity_dxf_name(original));
            Entity moved = original;
            translate_entity(moved, v);
            // Every kind but the three that never move changes (the edge tables hold entities that
            // stay by their rules).
            if (i < kinds) {
                // This works in both directions: it fails when a kind that should move stays put
                // and also when one of the still kinds changes.
                EXPECT_EQ(moved == original, never_moves(original));
            }
            translate_entity(moved, negated(v));
            if (auto* insert = std::get_if<Insert>(&moved.as_variant())) {
                // Through world coordinates and back in a tilted frame: equal up to rounding.
                const Insert& before = std::get<Insert>(original.as_variant());
                expect_point(insert->insertion, before.insertion, 1e-9);
                // Once the point has passed with its tolerance, the original value is put back so
                // that the exact comparison below judges only the other fields.
                insert->insertion = before.insertion;
            }
            EXPECT_TRUE(moved == original);
        }
    }
}

// A translation by v is the transform by the translation matrix of v. The translated record goes
// through the identity transform, which does to it what any transform does (normals made unit,
// angles recomputed), before the two compare. The object-coordinate kinds take the axis normals, on
// which both roads round alike. Two kinds keep more in place under `translate` than the transform
// moves, by their rules: a hatch's pattern base points, and a viewport's view target and UCS origin;
// those fields are checked apart.
TEST(ShapeTranslateTest, TranslateIsTheTransformByTheTranslationMatrix) {
    std::vector<Entity> entities;
    for (Entity& e : tilted_and_axis_entities()) {
        // The normal may sit on the entity itself, in its text part or in the dimension base. Each
        // requires test compiles its branch only for types that have the member, and a kind with
        // no normal at all stays untilted and is kept.
        bool tilted = false;
        std::visit(
            [&tilted](const auto& k) {
                if constexpr (requires { k.normal; }) tilted = k.normal != AXIS_NORMAL;
                if constexpr (requires { k.text.normal; }) tilted = k.text.normal != AXIS_NORMAL;
                if constexpr (requires { k.base().normal; }) tilted = k.base().normal != AXIS_NORMAL;
            },
            e.as_variant());
        // Moving out is fine here: the temporary vector lives until the loop ends and is not read
        // again.
        if (!tilted) entities.push_back(std::move(e));
    }
    for (const Vector3& v : OFFSETS) {
        for (const Entity& original : entities) {
            SCOPED_TRACE(entity_dxf_name(original));
            Entity translated = original;
            translate_entity(translated, v);
            transform_entity(translated, matrix4_identity());
            Entity transformed = original;
            transform_entity(transformed, matrix4_translation(v));
            if (auto* hatch = std::get_if<Hatch>(&translated.as_variant())) {
                const Hatch& t = std::get<Hatch>(transformed.as_variant());
                // Pattern base points are plan points in the hatch's own frame, so the world
                // offset is turned into that frame and only its x and y are added. The transform
                // must have moved each base point by exactly this much from where translate left
                // it.
                const Vector3 o = wcs_to_ocs(ocs_frame_from_normal(hatch->normal), v);
                // An assertion that stops the test, since the loop indexes both lists with one
                // counter.
                ASSERT_EQ(hatch->pattern_lines.size(), t.pattern_lines.size());
                for (std::size_t i = 0; i < t.pattern_lines.size(); ++i) {
                    const Point2 kept = hatch->pattern_lines[i].base_point;
                    EXPECT_EQ(t.pattern_lines[i].base_point, (Point2{kept.x + o.x, kept.y + o.y}));
                    // Taking over the transformed value removes the one permitted difference, so
                    // the full comparison further down still covers the rest of the hatch.
                    hatch->pattern_lines[i].base_point = t.pattern_lines[i].base_point;
                }
            }
            if (auto* viewport = std::get_if<Viewport>(&translated.as_variant())) {
                const ViewportView& t = *std::get<Viewport>(transformed.as_variant()).view;
                // The transform has to carry both view points by v while translate leaves them
                // alone. They are then made equal for the final comparison, as with the hatch.
                EXPECT_EQ(t.view_target, viewport->view->view_target + v);
                EXPECT_EQ(t.ucs_origin, viewport->view->ucs_origin + v);
                viewport->view->view_target = t.view_target;
                viewport->view->ucs_origin = t.ucs_origin;
            }
            EXPECT_TRUE(translated == transformed);
        }
    }
}

// The world box of every kind moves by the offset; a kind without geometry keeps its all-zero box,
// and the two kinds whose box is a plan box at Z 0 (viewport, drawing view) move it by the offset's
// X and Y.
TEST(ShapeTranslateTest, TheBoxMovesByTheOffset) {
    for (const Vector3& v : OFFSETS) {
        for (const Entity& original : tilted_and_axis_entities()) {
            SCOPED_TRACE(entity_dxf_name(original));
            Entity moved = original;
            translate_entity(moved, v);
            const BoundingBox before = entity_as_shape(original).bounding_box();
            const BoundingBox after = entity_as_shape(moved).bounding_box();
            // An all-zero box stands for no geometry, so it has to stay exactly zero after the
            // move; testing it against a shift would fail for each offset.
            if (before == BoundingBox{}) {
                EXPECT_EQ(after, BoundingBox{});
                continue;
            }
            const EntityKind kind = original.kind();
            const bool plan = kind == EntityKind::Viewport || kind == EntityKind::DrawingView;
            // A plan box has no height to move, so the Z part of the offset is dropped: (1, 2, 3)
            // shifts it by (1, 2, 0).
            const Vector3 shift = plan ? Vector3{v.x, v.y, 0} : v;
            // Rounding error grows with the size of the numbers, so the tolerance follows the
            // offset length plus the box diagonal and never falls below 1e-12. For the offset with
            // Z 1e6 and a small box it is about 1e-6.
            const double size =
                1e-12 * std::max(1.0, vector3_length(v) + vector3_length(before.max - before.min));
            expect_point(after.min, before.min + shift, size, "min");
            expect_point(after.max, before.max + shift, size, "max");
        }
    }
}

// The free function and the shape method must leave identical records, for a zero offset too.
TEST(ShapeTranslateTest, TranslateEntityIsTheKindsTranslate) {
    for (const Vector3& v : {Vector3{1, 2, 3}, Vector3{-0.5, 0, 1e6}, Vector3{0, 0, 0}}) {
        for (const Entity& original : test::all_kinds_and_dimensions()) {
            SCOPED_TRACE(entity_dxf_name(original));
            Entity a = original;
            translate_entity(a, v);
            Entity b = original;
            // The temporary shape writes through to b, so b holds the result after this statement.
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

std::vector<TranslateCase> translate_edge_cases() {
    using Case = TranslateCase;
    // Apart from the cases where nothing moves, the expected record is a copy of the input with
    // only the moving fields overwritten. Each push copies its entities, so a variable such as
    // circle can be changed and used again for the next case.
    std::vector<Case> cases;

    Circle circle = default_circle();
    circle.center = {1, 2, 3};
    // With normal (0, 0, -1) the frame's axes are world -X, +Y and -Z. The offset (1, 0, 0) is
    // therefore (-1, 0, 0) in the frame, and the center goes from x 1 to x 0.
    circle.normal = {0, 0, -1};
    Circle circle_moved = circle;
    circle_moved.center = {0, 2, 3};
    cases.push_back({"OCS circle: its X axis is world -X", circle, {1, 0, 0}, circle_moved});
    circle.normal = {0, 0, 1};
    circle_moved = circle;
    circle_moved.center = {2, 4, 6};
    cases.push_back({"circle with normal (0, 0, 1)", circle, {1, 2, 3}, circle_moved});
    // A zero normal gives a frame of zero axes. The offset turned into it is zero, so adding it
    // leaves the center where it was.
    circle.normal = {0, 0, 0};
    cases.push_back({"zero normal: no move", circle, {1, 2, 3}, circle});
    Arc arc = default_arc();
    arc.center = {1, 2, 3};
    arc.normal = {0, 0, -1};
    Arc arc_moved = arc;
    // The same flipped frame as for the circle: 5 along world X is -5 in the frame, and 1 - 5 =
    // -4.
    arc_moved.center = {-4, 2, 3};
    cases.push_back({"OCS arc", arc, {5, 0, 0}, arc_moved});

    LwPolyline lw = default_lwpolyline();
    lw.elevation = 5;
    lw.vertices = {{0, 0, 0.5, 0, 0, 0}, {3, 4, 0, 1, 2, 0}};
    LwPolyline lw_moved = lw;
    // The offset is split: its Z goes to the single elevation, its X and Y to each vertex. The
    // other four values of a vertex are no positions and stay.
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
    // Each attribute is moved in the frame of its own normal, not that of the insert. For this one
    // the offset (1, 2, 3) reads (-1, 2, -3), so (1, 1, 1) becomes (0, 3, -2) and the alignment
    // point (2, 2, 2) becomes (1, 4, -1).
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
    // Here the insert's own normal is flipped, so (1, 2, 3) plus (-1, 2, -3) gives (0, 4, 0).
    flipped_moved.insertion = {0, 4, 0};
    cases.push_back({"insert with normal (0, 0, -1)", flipped, {1, 2, 3}, flipped_moved});
    Insert zero_normal = new_insert("B", {5, 5, 5});
    zero_normal.normal = {0, 0, 0};
    Insert zero_normal_moved = zero_normal;
    // Unlike the circle, an insert takes its whole point to world coordinates and back, not just
    // the offset. With zero axes both ways yield zero, so the old position is lost instead of
    // kept.
    zero_normal_moved.insertion = {0, 0, 0};
    cases.push_back(
        {"insert with a zero normal lands at the origin", zero_normal, {1, 2, 3}, zero_normal_moved});

    DrawingView view = default_drawing_view();
    view.corner_1 = {0, 0};
    view.corner_2 = {4, 4};
    view.corner_3 = {2, 2};
    DrawingView view_moved = view;
    // The corners have no Z, so the offset's 3 has nowhere to go and the view moves by (1, 2)
    // alone.
    view_moved.corner_1 = {1, 2};
    view_moved.corner_2 = {5, 6};
    view_moved.corner_3 = {3, 4};
    cases.push_back({"drawing view moves its plan points by (1, 2)", view, {1, 2, 3}, view_moved});

    SectionLine section = default_section_line();
    section.labels = {{{1, 1, 1}, "A", 2, 0, {}}};
    section.first_point = {1, 1};
    section.last_point = {5, 5};
    SectionLine section_moved = section;
    // One entity mixes both sorts of point: the label position is spatial and takes all three
    // parts, while the first and last points are planar and take only X and Y.
    section_moved.labels[0].position = {2, 3, 4};
    section_moved.first_point = {2, 3};
    section_moved.last_point = {6, 7};
    cases.push_back({"section line", section, {1, 2, 3}, section_moved});

    Dimension angular = new_dimension_of_kind(DimensionKind::Angular2Line);
    // A value away from the origin makes it visible that this point is left out of the move.
    std::get<Angular2LineDimension>(*angular.kind).arc_point = {7, 7, 7};
    // The flipped normal is set to show that it has no effect: the points below move by (1, 2, 3),
    // not by (-1, 2, -3) as a circle's center would.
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
    // The extents must travel with the origin, or the cloud would no longer lie inside its own
    // box.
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
    // The list is filled so that there is a point which could move; an empty one would pass
    // without proving anything.
    camera.view_points = {{1, 1, 1}};
    cases.push_back(
        {"camera does not move", new_extended_entity(camera), {1, 2, 3}, new_extended_entity(camera)});

    // The same three kinds as in never_moves, here checked against the complete record.
    for (const Entity& still :
         {Entity(default_block_end()), Entity(default_seqend()), Entity(default_unknown_entity("LINE"))}) {
        cases.push_back({std::string(entity_dxf_name(still)) + " never moves", still, {1, 2, 3}, still});
    }

    return cases;
}

// Both entry points run on fresh copies, so a fault in one road cannot be hidden by the other.
TEST(ShapeTranslateTest, EdgeCases) {
    for (const TranslateCase& c : translate_edge_cases()) {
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
        // The tolerance is 0, so the midpoint has to be the plain sum of the old point and the
        // offset. A trip through another frame could already fail this by rounding.
        expect_point(m.base().text_midpoint, d.base().text_midpoint + v, 0.0, "text midpoint");
        // The box follows the definition points exactly.
        const BoundingBox before = entity_as_shape(Entity(d)).bounding_box();
        const BoundingBox after = entity_as_shape(moved).bounding_box();
        expect_point(after.min, before.min + v, 1e-12, "min");
        expect_point(after.max, before.max + v, 1e-12, "max");
        // A translation turns nothing, so the normal must be carried over bit for bit, without
        // being made unit.
        EXPECT_EQ(m.base().normal, d.base().normal);
    }
}

// Non-finite values follow ordinary floating-point addition, with no check that rejects them. A
// NaN on either side gives NaN, and a finite coordinate plus infinity gives infinity.
TEST(ShapeTranslateTest, NonFiniteValuesMove) {
    Line line = default_line();
    line.start = {NaN, INF, -INF};
    Entity e(line);
    translate_entity(e, {1, NaN, INF});
    const Line& moved = std::get<Line>(e.as_variant());
    EXPECT_TRUE(std::isnan(moved.start.x));
    EXPECT_TRUE(std::isnan(moved.start.y));
    EXPECT_TRUE(std::isnan(moved.start.z));  // -inf + inf
    // The default end is at the origin, so its coordinates show the offset itself: 1, NaN and
    // infinity.
    EXPECT_EQ(moved.end.x, 1);
    EXPECT_TRUE(std::isnan(moved.end.y));
    EXPECT_EQ(moved.end.z, INF);

    Circle circle = default_circle();
    circle.normal = {NaN, 0, 1};
    Entity c(circle);
    translate_entity(c, {1, 2, 3});  // a NaN frame: NaN offsets, no failure
    EXPECT_TRUE(std::isnan(std::get<Circle>(c.as_variant()).center.x));
}

// Returns a reference into the entity, so the entity must outlive it. What is none of the first
// three kinds is taken to be a Body, and std::get throws std::bad_variant_access if it is not.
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
    // Bodies that stay as they are: unparsable SAB bytes, no data.
    Surface surface = new_surface(1);
    surface.acis.is_binary = true;
    surface.acis.is_text = false;
    // Three bytes flagged as binary are too few to parse, which puts the body on the road where it
    // is left alone.
    surface.acis.sab_bytes.assign({1, 2, 3});
    Region region;  // no data
    const std::vector<Case> cases = {{"surface", surface}, {"region without data", region}};
    for (const Case& c : cases) {
        for (const Vector3& v : {Vector3{1, 2, 3}, Vector3{0, 0, 0}}) {
            SCOPED_TRACE(c.name);
            Entity e = c.entity;
            // The counter keeps running across calls, so the test reads it first and looks at the
            // difference; calls made by earlier tests do not matter.
            const std::uint64_t calls = acis_body_transform_call_count();
            translate_entity(e, v);
            // One call is due even for a zero offset or a body without data: translate does not
            // skip the body, and the decision to leave it alone falls inside acis_body_transform.
            EXPECT_EQ(acis_body_transform_call_count(), calls + 1);
            const AcisBody& before = acis_of(c.entity);
            const AcisBody& after = acis_of(e);
            EXPECT_TRUE(after == before);
            // Equal text alone would also pass for a fresh copy. Sharing the storage shows that an
            // untouched body was not rebuilt.
            EXPECT_TRUE(after.sat_text.shares_with(before.sat_text));
        }
    }
    // A body that parses is rewritten as SAT text whose transform record holds the offset, the zero
    // offset included.
    Solid3D solid;
    // A header and a single body record, with no transform record, so the one found after the move
    // must have been added by the rewrite.
    solid.acis.sat_text.assign("700 0 1 0\nbody $-1 -1 $-1 $1 $-1 $-1 #\n");
    for (const Vector3& v : {Vector3{1, 2, 3}, Vector3{0, 0, 0}}) {
        Entity e(solid);
        const std::uint64_t calls = acis_body_transform_call_count();
        translate_entity(e, v);
        EXPECT_EQ(acis_body_transform_call_count(), calls + 1);
        const AcisBody& after = acis_of(e);
        // The result is optional, so this also requires that a translation can be read at all; for
        // the zero offset it must be (0, 0, 0) and not empty.
        EXPECT_EQ(acis_body_translation(after), std::optional<Vector3>(v));
        // The nine numbers after the references are the rows of an identity matrix: a translation
        // must not bring in rotation or scale.
        EXPECT_NE(after.sat_text.value().find("transform $-1 -1 $-1 1 0 0 0 1 0 0 0 1"), std::string::npos);
    }
    // The three outcomes are asked for directly, on copies so that solid and surface stay as they
    // were. Unparsed must leave the body equal to its source, and a body without data reports
    // NoData.
    AcisBody body = solid.acis;
    EXPECT_EQ(acis_body_transform(body, matrix4_scale(2, 2, 2)), AcisTransformOutcome::Rewritten);
    AcisBody unparsed = surface.acis;
    EXPECT_EQ(acis_body_transform(unparsed, matrix4_scale(2, 2, 2)), AcisTransformOutcome::Unparsed);
    EXPECT_TRUE(unparsed == surface.acis);
    AcisBody empty;
    EXPECT_EQ(acis_body_transform(empty, matrix4_identity()), AcisTransformOutcome::NoData);
}

}  // namespace
}  // namespace cad
