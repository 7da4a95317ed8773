// Block references drawn through placed copies of their blocks, the conic rule, the expansion budget,
// and the image walk's order and limits.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/ocs_frame.h"
#include "core/model/sort_entities_table.h"
#include "core/preview/scene/block_expansion.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_walk.h"
#include "core/shape/insert_transform.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace {

using namespace testing_preview;

// Builds small drawings and checks how block references turn into drawn copies, by three routes
// that look at the same nesting. Emission fills a scene with placed copies, the image walk visits
// references in search of OLE frames, and the capacity estimate counts records before anything is
// drawn. A block that contains itself and grids or fan-outs of enormous size are put through all
// three, which are bounded by an expansion budget, a visit count and a saturating total. The
// tables of cases build a fresh document per row, so handles, layers and blocks do not carry over.
constexpr double PI_VALUE = 3.14159265358979323846;

// Colour numbers 1, 3 and 5 are red, green and blue. The scene packs red in the low byte, so the
// checks below expect 0x0000FF, 0x00FF00 and 0xFF0000 for them.
LayerRecord coloured_layer(const std::string& name, std::uint8_t index) {
    LayerRecord record = layer(name);
    record.color = EntityColor::index(index);
    return record;
}

// A grid of `columns` x `rows` copies of a block "B" that holds only a reference to block `inner`
// (missing or empty): every cell is walked, and none draws anything.
void add_empty_handed_grid(Document& d, std::uint32_t columns, std::uint32_t rows,
                           const std::string& inner = "MISSING") {
    // The reference to `inner` is what makes a cell cost something without leaving a trace in the
    // scene. Limits that counted drawn records alone would not notice such a grid.
    const Handle b = new_block(d, "B");
    add_to(d, b, reference(inner, 0, 0));
    Insert insert = reference("B", 0, 0);
    insert.column_count = columns;
    insert.row_count = rows;
    add(d, insert);
}

// `build` fills an empty drawing and `check` looks at the scene drawn from its model space. As
// both are separate functions, a failed ASSERT inside `check` leaves only that function, and the
// remaining cases still run.
struct ExpansionCase {
    const char* name;
    std::function<void(Document&)> build;
    std::function<void(const DisplayScene&)> check;
};

TEST(PreviewBlockExpansion, ReferencesDrawPlacedCopies) {
    const ExpansionCase cases[] = {
        {"missing block draws its attributes only",
         [](Document& d) {
             // Attributes belong to the reference and not to the block, so the text at (3, 4) is
             // drawn although there is no block to copy.
             Insert insert = reference("NOPE", 0, 0);
             Attribute attribute = new_attribute("TAG", "value");
             attribute.text.insertion = {3, 4, 0};
             insert.attributes.push_back(attribute);
             add(d, insert);
         },
         [](const DisplayScene& s) {
             EXPECT_TRUE(s.segments.empty());
             ASSERT_EQ(s.texts.size(), 1u);
             EXPECT_EQ(s.texts[0].x, 3.0);
         }},
        {"MINSERT 3x2 at 90 degrees: cells in row-major order, offsets in object coordinates",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             add_to(d, b, line(0, 0, 1, 0));
             Insert insert = reference("B", 0, 0);
             insert.column_count = 3;
             insert.row_count = 2;
             insert.column_spacing = 10;
             insert.row_spacing = 5;
             insert.rotation = PI_VALUE / 2;
             add(d, insert);
         },
         [](const DisplayScene& s) {
             // The rotation turns the content of a cell but not the grid: the second copy starts
             // at (10, 0) and not at (0, 10). For i = 4, row 1 and column 1, the line starts at
             // (10, 5) and, being turned upright, ends at (10, 6).
             const double starts[6][2] = {{0, 0}, {10, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}};
             ASSERT_EQ(s.segments.size(), 6u);
             for (int i = 0; i < 6; ++i) {
                 EXPECT_NEAR(s.segments[i].x1, starts[i][0], 1e-12) << i;
                 EXPECT_NEAR(s.segments[i].y1, starts[i][1], 1e-12) << i;
                 EXPECT_NEAR(s.segments[i].x2, starts[i][0], 1e-12) << i;
                 EXPECT_NEAR(s.segments[i].y2, starts[i][1] + 1, 1e-12) << i;
             }
         }},
        {"a grid with no rows draws nothing from the block",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             add_to(d, b, line(0, 0, 1, 0));
             Insert insert = reference("B", 0, 0);
             insert.column_count = 3;
             // A count of 0 is taken literally and not raised to 1, so 3 columns by 0 rows make no
             // cells.
             insert.row_count = 0;
             add(d, insert);
         },
         [](const DisplayScene& s) { EXPECT_TRUE(s.segments.empty()); }},
        {"layer 0 takes the reference's layer, 0x keeps its own",
         [](Document& d) {
             d.layers.insert_new(coloured_layer("R", 1));
             // The name begins with 0 but is an ordinary layer. Only the exact name "0" takes on
             // the reference's layer, so a comparison by prefix would fail here.
             d.layers.insert_new(coloured_layer("0x", 3));
             const Handle b = new_block(d, "B");
             add_to(d, b, line(0, 0, 1, 0));
             Line other = line(0, 1, 1, 1);
             other.common.layer = "0x";
             add_to(d, b, other);
             Insert insert = reference("B", 0, 0);
             insert.common.layer = "R";
             add(d, insert);
         },
         [](const DisplayScene& s) {
             ASSERT_EQ(s.segments.size(), 2u);
             EXPECT_EQ(scene_layer_name(s, s.segments[0].layer), "R");
             EXPECT_EQ(s.segments[0].colour, 0x0000FFu);
             EXPECT_EQ(scene_layer_name(s, s.segments[1].layer), "0x");
             EXPECT_EQ(s.segments[1].colour, 0x00FF00u);
         }},
        {"by-block colour and line weight take a red reference's",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             Line l = line(0, 0, 1, 0);
             l.common.color = EntityColor::by_block();
             // The weight follows the same path as the colour: the line stores no value of its
             // own, and the 70 expected below can only come from the reference.
             l.common.line_weight = {LineWeightKind::ByBlock, 0};
             add_to(d, b, l);
             Insert insert = reference("B", 0, 0);
             insert.common.color = EntityColor::index(1);
             insert.common.line_weight = {LineWeightKind::Value, 70};
             add(d, insert);
         },
         [](const DisplayScene& s) {
             ASSERT_EQ(s.segments.size(), 1u);
             EXPECT_EQ(s.segments[0].colour, 0x0000FFu);
             EXPECT_EQ(s.segments[0].line_weight, 70);
         }},
        {"by-block inside a by-layer reference resolves on the copy's own layer",
         [](Document& d) {
             d.layers.insert_new(coloured_layer("G", 3));
             d.layers.insert_new(coloured_layer("Blue", 5));
             const Handle b = new_block(d, "B");
             Line on_zero = line(0, 0, 1, 0);
             // By-block asks the reference for its colour, and the reference itself says by-layer.
             // The copy then takes the colour of the layer it ends up on: G, green, for the line
             // that was on layer 0, and Blue for the other one. Using the reference's layer for
             // both would turn the second line green.
             on_zero.common.color = EntityColor::by_block();
             add_to(d, b, on_zero);
             Line on_blue = line(0, 1, 1, 1);
             on_blue.common.color = EntityColor::by_block();
             on_blue.common.layer = "Blue";
             add_to(d, b, on_blue);
             Insert insert = reference("B", 0, 0);
             insert.common.layer = "G";
             add(d, insert);
         },
         [](const DisplayScene& s) {
             ASSERT_EQ(s.segments.size(), 2u);
             EXPECT_EQ(s.segments[0].colour, 0x00FF00u);
             EXPECT_EQ(s.segments[1].colour, 0xFF0000u);
         }},
        {"a circle under scale (2, 1, 1) is an ellipse of 48 pieces with axes 2r and r",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             Circle circle = default_circle();
             circle.radius = 3;
             add_to(d, b, circle);
             Insert insert = reference("B", 100, 0);
             // Radius 3 becomes a half axis of 6 along X and stays 3 along Y. About the insertion
             // at x = 100 the drawn box runs from 94 to 106 and from -3 to 3.
             insert.scale_x = 2;
             add(d, insert);
         },
         [](const DisplayScene& s) {
             ASSERT_EQ(s.segments.size(), 48u);
             EXPECT_NEAR(s.drawn.min_x, 94, 1e-9);
             EXPECT_NEAR(s.drawn.max_x, 106, 1e-9);
             EXPECT_NEAR(s.drawn.min_y, -3, 1e-9);
             EXPECT_NEAR(s.drawn.max_y, 3, 1e-9);
         }},
        {"a block that inserts itself draws its other contents once, and tells of the reference inside",
         [](Document& d) {
             const Handle b = new_block(d, "SELF");
             add_to(d, b, line(0, 0, 1, 0));
             // Offset by 1 in Y so that a second round would be visible as a segment at y = 1. The
             // check on y1 and the single self reference counted show that it was stopped at the
             // first nested level.
             add_to(d, b, reference("SELF", 0, 1));
             add(d, reference("SELF", 0, 0));
         },
         [](const DisplayScene& s) {
             ASSERT_EQ(s.segments.size(), 1u);
             EXPECT_EQ(s.segments.back().y1, 0.0);
             EXPECT_EQ(s.losses.self_references, 1u);
         }},
        {"a block met again through another block is not drawn inside itself",
         [](Document& d) {
             const Handle a = new_block(d, "A");
             const Handle b = new_block(d, "B");
             add_to(d, a, line(0, 0, 1, 0));
             add_to(d, a, reference("B", 0, 1));
             add_to(d, b, line(0, 0, 2, 0));
             add_to(d, b, reference("A", 0, 1));
             add(d, reference("A", 0, 0));
             add(d, reference("B", 10, 0));
         },
         [](const DisplayScene& s) {
             // A, then B inside it; B, then A inside it.
             ASSERT_EQ(s.segments.size(), 4u);
             // Segment 1 is B's line drawn inside A and so moved up by 1. Segment 3 is A's line
             // inside the B placed at x = 10, ending at 10 + 1 = 11. Each outer reference stops
             // once, where its own block comes round again, which makes two self references.
             EXPECT_EQ(s.segments[1].x2, 2.0);
             EXPECT_EQ(s.segments[1].y1, 1.0);
             EXPECT_EQ(s.segments[3].x2, 11.0);
             EXPECT_EQ(s.losses.self_references, 2u);
         }},
        {"references naming model space or a layout's block draw nothing, and tell",
         [](Document& d) {
             // Paper space gets a line of length 1 so that drawing it by mistake would add a
             // segment. The expected ends, 3.0 and 4.0, belong to the other two lines.
             add_to(d, d.header.paper_space_block_handle, line(0, 0, 1, 0));
             const Handle layout = new_block(d, "*Paper_Space0");
             add_to(d, layout, line(0, 0, 2, 0));
             add(d, line(0, 0, 3, 0));
             add(d, reference("*Paper_Space", 0, 5));
             // Differs from the stored block name in case, and names a numbered layout block. The
             // test for a layout's name must ignore case and accept the number behind it.
             add(d, reference("*paper_space0", 0, 6));
             add(d, reference("*MODEL_SPACE", 0, 7));
             // One letter short of a layout's name, hence an ordinary block that must be drawn. It
             // guards against a check that is content with a partial match.
             const Handle named = new_block(d, "*Paper_Spac");
             add_to(d, named, line(0, 0, 4, 0));
             add(d, reference("*Paper_Spac", 0, 8));
         },
         [](const DisplayScene& s) {
             // The line of model space and the block whose name only resembles a layout's.
             ASSERT_EQ(s.segments.size(), 2u);
             EXPECT_EQ(s.segments[0].x2, 3.0);
             EXPECT_EQ(s.segments[1].x2, 4.0);
             EXPECT_EQ(s.losses.layout_references, 3u);
             EXPECT_EQ(s.losses.self_references, 0u);
         }},
        {"an ATTDEF is never drawn through a reference",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             // The definition is a template for the attributes that references carry. The
             // reference below has none, so not even the default text appears.
             AttributeDefinition definition = new_attribute_definition("TAG", "prompt", "default");
             add_to(d, b, definition);
             add(d, reference("B", 0, 0));
         },
         [](const DisplayScene& s) { EXPECT_TRUE(s.texts.empty()); }},
        {"attributes are drawn as stored, without the reference's transform",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             add_to(d, b, text("inside", 1, 1));
             Insert insert = reference("B", 100, 200);
             // The text inside the block is placed: (1, 1) is doubled and moved to (102, 202). The
             // attribute already holds final coordinates, so applying the transform to it again
             // would move it away from (5, 6). The block's contents come first in the scene, the
             // attributes after them.
             insert.scale_x = insert.scale_y = 2;
             Attribute attribute = new_attribute("TAG", "outside");
             attribute.text.insertion = {5, 6, 0};
             attribute.text.height = 1;
             insert.attributes.push_back(attribute);
             add(d, insert);
         },
         [](const DisplayScene& s) {
             ASSERT_EQ(s.texts.size(), 2u);
             EXPECT_EQ(s.texts[0].x, 102.0);
             EXPECT_EQ(s.texts[0].y, 202.0);
             EXPECT_EQ(s.texts[1].x, 5.0);
             EXPECT_EQ(s.texts[1].y, 6.0);
         }},
    };
    for (const ExpansionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        c.build(document);
        c.check(draw_model_space(document));
    }
}

// An anchor carries two handles: the entity that holds the text, deep in the nesting, and the
// reference in model space through which it is seen. The intermediate reference to INNER appears
// in neither. The anchor's x adds up the levels: 1 + 10 + 100 = 111.
TEST(PreviewBlockExpansion, NestedTextsCarryTheOutermostReference) {
    Document document = drawing();
    const Handle inner = new_block(document, "INNER");
    const Handle text_handle = add_to(document, inner, text("deep", 1, 2));
    const Handle outer = new_block(document, "OUTER");
    add_to(document, outer, reference("INNER", 10, 0));
    const Handle top = add(document, reference("OUTER", 100, 0));
    const DisplayScene scene = draw_model_space(document);
    ASSERT_EQ(scene.text_anchors.size(), 1u);
    EXPECT_EQ(scene.text_anchors[0].owner_handle, top);
    EXPECT_EQ(scene.text_anchors[0].entity_handle, text_handle);
    EXPECT_EQ(scene.text_anchors[0].anchor_x, 111.0);
    EXPECT_EQ(scene.text_anchors[0].anchor_y, 2.0);
}

// A point of an ELLIPSE record at parameter t.
Point3 ellipse_point(const Ellipse& e, double t) {
    const Vector3 n = vector3_normalized(e.normal);
    // The minor axis is not stored but derived from the normal, so the sign of the normal decides
    // which way the parameter runs. The normal has to be of unit length, or the minor axis would
    // be scaled with it. A major axis (4, 0, 0) with ratio 0.5 and normal +Z gives (0, 2, 0).
    const Vector3 minor = e.ratio * vector3_cross(n, e.major_axis);
    return e.center + std::cos(t) * e.major_axis + std::sin(t) * minor;
}

TEST(PreviewBlockExpansion, ArcsFollowTheReferenceScale) {
    Arc arc = default_arc();
    arc.center = {1, 2, 0};
    arc.radius = 2;
    arc.start_angle = 0.25;
    arc.end_angle = 2.0;
    const Entity source{arc};
    struct Row {
        double sx, sy;
        EntityKind kind;
    };
    // The rows cover a mirror image, unequal factors and equal ones. What counts for staying an
    // arc is that the factors have the same magnitude, so (-1, 1) still gives an ARC and (1, 2)
    // has to become an ELLIPSE.
    for (const Row row :
         {Row{-1, 1, EntityKind::Arc}, Row{1, 2, EntityKind::Ellipse}, Row{2, 2, EntityKind::Arc}}) {
        SCOPED_TRACE(row.sx);
        Insert insert = reference("B", 0, 0);
        insert.scale_x = row.sx;
        insert.scale_y = row.sy;
        // The insertion is at the origin, so the matrix is the scale alone. The same matrix gives
        // the expected points below, which ties the conversion to the way ordinary points are
        // placed.
        const Matrix4 m = insert_transform_matrix(insert);
        const std::optional<Entity> placed = transform_block_entity(source, insert, m);
        ASSERT_TRUE(placed.has_value());
        ASSERT_EQ(placed->kind(), row.kind);
        if (row.kind == EntityKind::Arc) {
            // The ends are the original ends mapped by the matrix, and the arc still runs
            // counter-clockwise about its new normal through the same sweep.
            const Arc& result = std::get<Arc>(*placed);
            // A mirror image reverses the sense of rotation. Arcs run counter-clockwise about
            // their normal, so the normal has to flip to -Z for the same piece of the circle to be
            // covered.
            EXPECT_EQ(result.normal.z, row.sx * row.sy < 0 ? -1.0 : 1.0);
            EXPECT_NEAR(result.radius, 2 * std::fabs(row.sy), 1e-12);
            const OcsFrame frame = ocs_frame_from_normal(result.normal);
            for (const auto& [angle, placed_angle] : {std::pair{arc.start_angle, result.start_angle},
                                                      std::pair{arc.end_angle, result.end_angle}}) {
                const Point3 expected =
                    matrix4_transform_point(m, {1 + 2 * std::cos(angle), 2 + 2 * std::sin(angle), 0});
                // Centre and angles are stored in the arc's object coordinates and must be brought
                // back to world coordinates before comparing. In the mirrored row the X axis there
                // is (-1, 0, 0): the world centre (-1, 2) is stored as (1, 2).
                const Point3 got = ocs_to_wcs(
                    frame, Point3{result.center.x + result.radius * std::cos(placed_angle),
                                  result.center.y + result.radius * std::sin(placed_angle), result.center.z});
                EXPECT_NEAR(got.x, expected.x, 1e-9);
                EXPECT_NEAR(got.y, expected.y, 1e-9);
            }
            // The sweep is 2.0 - 0.25 = 1.75 and must survive the mirror. It is compared modulo a
            // full turn, as either angle may have been moved by one.
            EXPECT_NEAR(std::remainder(result.end_angle - result.start_angle - 1.75, 2 * PI_VALUE), 0.0,
                        1e-12);
        } else {
            const Ellipse& result = std::get<Ellipse>(*placed);
            // Steps of 0.25 are exact in binary, so the loop really reaches 2.0 and checks both
            // ends of the arc.
            for (double t = 0.25; t <= 2.0; t += 0.25) {
                const Point3 expected =
                    matrix4_transform_point(m, {1 + 2 * std::cos(t), 2 + 2 * std::sin(t), 0});
                // With factors (1, 2) the longer axis lies along Y, and an ellipse record measures
                // its parameter from the major axis. A parameter t of the arc then corresponds to
                // t - pi / 2. The condition also accepts a result that kept the original start.
                const double u = t - (result.start_parameter == 0.25 ? 0.0 : PI_VALUE / 2);
                const Point3 got = ellipse_point(result, u);
                EXPECT_NEAR(got.x, expected.x, 1e-9) << t;
                EXPECT_NEAR(got.y, expected.y, 1e-9) << t;
            }
        }
    }
}

// Scaling by (-1, 3) turns half axes of 4 and 2 into 4 and 6, so the former minor axis becomes the
// major one. The record must exchange them, since its ratio may not exceed 1, and shift its
// parameters by a quarter turn to keep describing the same points.
TEST(PreviewBlockExpansion, ConicKeepsItsPointsWhenTheAxesSwap) {
    Ellipse ellipse;
    ellipse.center = {3, -1, 0};
    ellipse.major_axis = {4, 0, 0};
    ellipse.ratio = 0.5;
    ellipse.start_parameter = 0.3;
    ellipse.end_parameter = 2.5;
    // The entity is changed in place below, so the untouched copy is needed to work out the
    // expected points.
    const Ellipse original = ellipse;
    const Matrix4 m = matrix4_multiply(matrix4_translation({7, 8, 0}), matrix4_scale(-1, 3, 1));
    transform_conic_entity(ellipse, m);
    EXPECT_NEAR(ellipse.start_parameter, 0.3 - PI_VALUE / 2, 1e-15);
    // New minor over new major: 4 / 6. Without the exchange the ratio would be 1.5.
    EXPECT_NEAR(ellipse.ratio, 2.0 / 3.0, 1e-12);
    // Seventeen samples, both ends included. Comparing at matching parameters also catches a curve
    // of the right shape that is run through backwards, which a wrong sign of the normal would
    // cause.
    for (int i = 0; i <= 16; ++i) {
        const double t = 0.3 + (2.5 - 0.3) * i / 16.0;
        const Point3 expected = matrix4_transform_point(m, ellipse_point(original, t));
        const Point3 got = ellipse_point(ellipse, t - PI_VALUE / 2);
        EXPECT_NEAR(got.x, expected.x, 1e-9) << i;
        EXPECT_NEAR(got.y, expected.y, 1e-9) << i;
    }
}

TEST(PreviewBlockExpansion, HostileNestingStopsAtTheBudget) {
    struct Row {
        const char* name;
        std::function<void(Document&)> build;
    };
    const Row rows[] = {
        {"fan-out of two references per level over 32 levels",
         [](Document& d) {
             // Every level doubles the copies of the next one, so the line at level 31 would be
             // drawn 2^31 times, over two thousand million. Neither a depth limit nor the check
             // for self-reference helps here, because no block contains itself.
             for (int level = 0; level < 32; ++level) {
                 const Handle b = new_block(d, "L" + std::to_string(level));
                 if (level == 31) {
                     add_to(d, b, line(0, 0, 1, 1));
                 } else {
                     add_to(d, b, reference("L" + std::to_string(level + 1), 0, 0));
                     add_to(d, b, reference("L" + std::to_string(level + 1), 1, 0));
                 }
             }
             add(d, reference("L0", 0, 0));
         }},
        {"a 65535 x 65535 grid",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             add_to(d, b, line(0, 0, 1, 1));
             Insert insert = reference("B", 0, 0);
             // 65535 * 65535 is 4,294,836,225 cells. It just fits into 32 unsigned bits, but it is
             // far too many to walk.
             insert.column_count = 65535;
             insert.row_count = 65535;
             insert.column_spacing = insert.row_spacing = 2;
             add(d, insert);
         }},
        {"a 65535 x 65535 grid of an empty-handed block",
         [](Document& d) { add_empty_handed_grid(d, 65535, 65535); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document = drawing();
        row.build(document);
        DisplayScene scene = scene_over(document);
        // Lowered from the normal budget so that the test is quick. It has to be set after the
        // scene is made and before emission starts to spend it.
        scene.expansion_budget = 5000;
        emit_model_space(scene);
        // The budget is used up to exactly 0. Since it is unsigned, taking more than is left would
        // wrap round to a huge number and lift the limit, which this check would reveal. The
        // empty-handed grid must also get here, so cells are charged even when they draw nothing.
        EXPECT_EQ(scene.expansion_budget, 0u);
        EXPECT_LE(scene.segments.size(), 5000u);
        // The cut is noted for the snapshot.
        const NotificationList notes = scene_loss_notifications(scene);
        ASSERT_FALSE(notes.entries.empty());
        EXPECT_EQ(notes.entries.back().message, BLOCK_EXPANSION_MESSAGE);
    }
}

// The image walk from model space, as the scene walk starts it.
struct ImageWalk {
    explicit ImageWalk(const Document& document) : scene(scene_over(document)) {
        tables = build_block_sort_tables(document);
        context.document = &document;
        // The context keeps pointers to the document and to the `tables` member. The document must
        // therefore outlive this object, and a copy of it would still point to the tables of the
        // original.
        context.sort_tables = &tables;
        const BlockRecord* model = block_record_by_name(document.block_records, "*Model_Space");
        // The top level is put in order here by hand; the walk is expected to do the same for the
        // contents of the blocks it enters.
        const std::vector<Handle> ordered = order_by_sort_table(context, model->entity_handles);
        walk_block_images(context, ordered, matrix4_identity(), std::nullopt, 0, scene);
    }
    // A layer gets its row in the scene when it is first used, so the list shows which frames were
    // accepted and in what order. Several frames on one layer leave a single name.
    std::vector<std::string> layer_rows() const {
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < scene.layers.size(); ++i)
            names.push_back(scene_layer_name(scene, i));
        return names;
    }
    BlockSortTables tables;
    SortWalkContext context;
    DisplayScene scene;
};

Ole2FrameEntity frame_on(const std::string& layer_name) {
    Ole2FrameEntity frame = default_ole2frame();
    frame.common.layer = layer_name;
    return frame;
}

TEST(PreviewImageWalk, OrderAndLimits) {
    struct Row {
        const char* name;
        std::function<void(Document&)> build;
        // Counts what the walk looks at and not just what it accepts: references and skipped
        // frames are included, and so are the cells of a grid.
        std::uint64_t visits;
        std::uint64_t frames;
        bool stopped;
        std::vector<std::string> rows;  // layer rows the frames interned, in order
    };
    const Row rows[] = {
        {"a block that contains itself is entered once",
         [](Document& d) {
             // Three visits: the reference in model space, then the nested reference and the frame
             // inside the block. The nested one is counted but not entered, so the frame is found
             // once.
             const Handle b = new_block(d, "SELF");
             add_to(d, b, reference("SELF", 0, 0));
             add_to(d, b, frame_on("F"));
             add(d, reference("SELF", 0, 0));
         },
         3,
         1,
         false,
         {"F"}},
        {"the sort table orders every level",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             const Handle first = add_to(d, b, frame_on("first"));
             const Handle second = add_to(d, b, frame_on("second"));
             SortEntitiesTable table = new_sort_entities_table();
             // The table needs a handle of its own, because it is stored among the document's
             // objects under that handle. It names the block whose contents it orders.
             table.common.handle = take_handles(d, 1);
             table.block_handle = b;
             (void)sort_entities_insert(table, first, 9);
             (void)sort_entities_insert(table, second, 4);
             d.objects.insert(table.common.handle, DocObject{table});
             // The sort keys 9 and 4 reverse the order in which the frames were added, so "second"
             // has to be met before "first". The visits are the reference and the two frames.
             add(d, reference("B", 0, 0));
         },
         3,
         2,
         false,
         {"second", "first"}},
        {"grid cells count as visits",
         [](Document& d) {
             const Handle b = new_block(d, "B");
             add_to(d, b, frame_on("F"));
             Insert insert = reference("B", 0, 0);
             // One visit for the reference, one for each of the 3 * 2 = 6 cells and one for the
             // frame met in each cell: 1 + 6 + 6 = 13.
             insert.column_count = 3;
             insert.row_count = 2;
             add(d, insert);
         },
         13,
         6,
         false,
         {"F"}},
        {"a frame on layer 0 takes the reference's layer; a frame on a frozen layer is skipped",
         [](Document& d) {
             LayerRecord frozen = layer("FROZEN");
             // The frame on this layer is still visited, which brings the count to 3, but it is
             // not counted as a frame and leaves no layer row behind.
             frozen.is_frozen = true;
             d.layers.insert_new(frozen);
             const Handle b = new_block(d, "B");
             add_to(d, b, frame_on("0"));
             add_to(d, b, frame_on("FROZEN"));
             Insert insert = reference("B", 0, 0);
             insert.common.layer = "OUTER";
             add(d, insert);
         },
         3,
         1,
         false,
         {"OUTER"}},
        {"one million visits stop the walk",
         [](Document& d) { add_empty_handed_grid(d, 1000, 1000); },
         1000000,
         0,
         true,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document = drawing();
        row.build(document);
        const ImageWalk walk(document);
        EXPECT_EQ(walk.context.visit_count, row.visits);
        EXPECT_EQ(walk.context.ole_frame_count, row.frames);
        EXPECT_EQ(walk.context.stopped, row.stopped);
        // The stack holds the blocks being walked and is what detects a block inside itself. It
        // must be unwound even when the visit limit ends the walk in the middle of a grid.
        EXPECT_TRUE(walk.context.block_stack.empty());
        std::vector<std::string> interned = walk.layer_rows();
        EXPECT_EQ(interned, row.rows);
    }
}

// A drawing without OLE frames has no picture to place: however long its walk would be, no
// picture is counted as not shown.
TEST(PreviewImageWalk, DrawingWithoutFramesCountsNoImageNotShown) {
    Document document = drawing();
    new_block(document, "EMPTY");
    // 1001 * 1000 cells exceed the limit of one million visits, so a full walk would be cut short.
    // With no frame in the document that cut must not be reported as a missing picture. Unlike the
    // default of the helper, the inner block here exists and is empty.
    add_empty_handed_grid(document, 1001, 1000, "EMPTY");
    add(document, line(0, 0, 1, 1));
    const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
    EXPECT_EQ(result.snapshot.images_not_shown, 0u);
}

TEST(PreviewImageWalk, FrameLimitCountsOneImageNotShown) {
    Document document = drawing();
    // One frame more than the 100000 the walk places, so that the limit is crossed by the smallest
    // possible amount.
    for (int i = 0; i < 100001; ++i)
        add(document, frame_on("0"));
    add(document, line(0, 0, 1, 1));
    const SceneBuildResult result = build_display_scene(document, SceneClipBox{});
    // Each of the 100000 frames placed holds no picture and counts one; the frame beyond the limit
    // adds one more.
    EXPECT_EQ(result.snapshot.images_not_shown, 100001u);
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

using namespace testing_preview;

TEST(PreviewSceneCapacity, EstimatesThroughReferencesStayBounded) {
    struct Row {
        const char* name;
        std::function<void(Document&)> build;
        std::uint64_t segments;
    };
    const Row rows[] = {
        {"a block that inserts itself is estimated once",
         [](Document& d) {
             const Handle b = new_block(d, "SELF");
             add_to(d, b, line(0, 0, 1, 0));
             // Followed without a guard, this reference would make the estimate recurse for ever.
             // It adds nothing, which leaves the one line.
             add_to(d, b, reference("SELF", 0, 1));
             add(d, reference("SELF", 0, 0));
         },
         1},
        {"a fan-out multiplies per level",
         [](Document& d) {
             // Level 0 is met once and each further level twice as often as the one before, so the
             // line at level 19 counts 2^19 = 524,288 times. The estimate has to give this number
             // exactly, since it lies below the point of saturation.
             for (int level = 0; level < 20; ++level) {
                 const Handle b = new_block(d, "L" + std::to_string(level));
                 if (level == 19) {
                     add_to(d, b, line(0, 0, 1, 1));
                 } else {
                     add_to(d, b, reference("L" + std::to_string(level + 1), 0, 0));
                     add_to(d, b, reference("L" + std::to_string(level + 1), 1, 0));
                 }
             }
             add(d, reference("L0", 0, 0));
         },
         std::uint64_t{1} << 19},
        {"grids of grids saturate",
         [](Document& d) {
             const Handle one = new_block(d, "ONE");
             add_to(d, one, line(0, 0, 1, 1));
             for (int level = 0; level < 4; ++level) {
                 const Handle b = new_block(d, "G" + std::to_string(level));
                 // Level 0 repeats ONE, and each later level repeats the grid below it: level 2
                 // refers to G1. Every level multiplies by nearly 2^32, so four of them come close
                 // to 2^128 and would overflow 64 bits. The total has to stop at 2^40 instead of
                 // wrapping round to a small number.
                 Insert inner = reference(level == 0 ? "ONE" : "G" + std::to_string(level - 1), 0, 0);
                 inner.column_count = inner.row_count = 65535;
                 add_to(d, b, inner);
             }
             add(d, reference("G3", 0, 0));
         },
         std::uint64_t{1} << 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document = drawing();
        row.build(document);
        const BlockRecord* model = block_record_by_name(document.block_records, "*Model_Space");
        const SceneCapacity capacity = estimate_scene_capacity(document, model->entity_handles);
        EXPECT_EQ(capacity.segments, row.segments);
        DisplayScene scene = scene_over(document);
        reserve_scene_capacity(scene, capacity);
        // An estimate is not a permission to allocate: for the saturated row of 2^40 segments the
        // reservation must stay within half of the scene's budget. One extra segment is allowed
        // for rounding.
        EXPECT_LE(scene.segments.capacity() * sizeof(SceneSegment),
                  scene.budget_bytes / 2 + sizeof(SceneSegment));
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

using namespace testing_preview;

// The estimate that sizes the arrays counts what the walk draws: each line of an MTEXT is a text,
// a circle is one curve record, and where curves are drawn as segments (as under a line pattern with
// texts) a circle in a block is drawn in the arcs' 48 steps (96 on its own), so that the arrays are
// sized once and not twice the records they hold.
TEST(PreviewSceneCapacity, EstimateCountsTheTextsAndSegmentsDrawn) {
    struct Row {
        const char* name;
        std::function<void(Document&)> build;
        std::uint64_t segments;  // drawn as segments
        std::uint64_t texts;
        std::uint64_t curves;  // with curve records
    };
    const auto note = [](std::string contents) {
        MText mtext = default_mtext();
        mtext.contents = std::move(contents);
        mtext.height = 1.0;
        return mtext;
    };
    // In the source, two backslashes stand for one in the text. The code \P ends a paragraph, so
    // the two of them in the second row give three texts, and the height code between the braces
    // adds none. In the last text row an escaped backslash stands before "Panel": the scan has to
    // take both backslashes together, or it would read the second one with the P as a break.
    const std::vector<Row> rows = {
        {"one line", [&](Document& d) { add(d, note("terminal X1")); }, 0, 1, 0},
        {"three paragraphs", [&](Document& d) { add(d, note("X1:1\\P{\\H2;24V}\\PL1")); }, 0, 3, 0},
        {"a column break", [&](Document& d) { add(d, note("A\\XB")); }, 0, 2, 0},
        {"an escaped backslash", [&](Document& d) { add(d, note("C:\\\\Panel")); }, 0, 1, 0},
        {"a circle", [](Document& d) { add(d, default_circle()); }, 96, 0, 1},
        {"a circle in a block",
         [](Document& d) {
             const Handle terminal = new_block(d, "TERMINAL");
             add_to(d, terminal, default_circle());
             add(d, reference("TERMINAL", 5, 0));
         },
         48, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document = drawing();
        row.build(document);
        const BlockRecord* model = block_record_by_name(document.block_records, "*Model_Space");
        // The same document is measured in both modes. With curve records a circle counts as one
        // curve and no segments; without them it counts as segments only. The number of texts must
        // not depend on the mode.
        for (const bool curves : {false, true}) {
            SCOPED_TRACE(curves ? "curve records" : "segments");
            const SceneCapacity capacity = estimate_scene_capacity(document, model->entity_handles, curves);
            const std::uint64_t segments = curves ? 0 : row.segments;
            const std::uint64_t curve_records = curves ? row.curves : 0;
            EXPECT_EQ(capacity.segments, segments);
            EXPECT_EQ(capacity.texts, row.texts);
            EXPECT_EQ(capacity.curves, curve_records);
            SceneWalkOptions options;
            // Has to match the flag given to the estimate, otherwise the two would describe
            // different kinds of records. The checks below hold the built snapshot to the same
            // numbers as the estimate, so a change to how curves or texts are drawn must be made
            // in both.
            options.curves = curves;
            const SceneBuildResult result = build_display_scene(document, SceneClipBox{}, options);
            EXPECT_EQ(result.snapshot.segments.size(), segments);
            EXPECT_EQ(result.snapshot.texts.size(), row.texts);
            EXPECT_EQ(result.snapshot.curves.size(), curve_records);
        }
    }
}

}  // namespace
}  // namespace cad
