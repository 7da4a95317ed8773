// The annotation kinds in the scene, over drawings made in memory: DIMENSION and ACAD_TABLE through
// their blocks (a table without one through its rows and columns), LEADER and MULTILEADER through
// their own data; each in model space and inside a placed block, with the budgets that bound them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/model/generated/aci_palette.h"
#include "core/platform/work_pool.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_annotations.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace annotation_scene_test {

using namespace testing_preview;

// Draws annotation entities built in memory and compares the resulting segments, texts and fills
// with coordinates worked out by hand. The small builders make an entity and its block; a test
// then takes one of two routes. With draw, a single entity is emitted straight into a scene, so it
// need not belong to the model space, but the blocks, layers and dimension styles it names must be
// in the document beforehand. With build_display_snapshot, the whole model space is walked, and
// that is the route the tests use to read notifications. Results are addressed by index, so the
// order in which an entity emits its parts is checked along with the geometry.
constexpr double NEAR = 1e-9;

// Adds `entity` to the block `block` (0: model space).
Handle add_in(Document& document, Handle block, Entity entity) {
    // The owner has to be written before the move in the next statement, because `entity` gives up
    // its value there. With handle 0 the owner stays as the entity's builder left it.
    if (block != 0) entity_common(entity).owner = block;
    return add_entity(document, std::move(entity));
}

MText mtext(std::string contents, double x, double y, double height = 1.0) {
    MText m = default_mtext();
    m.contents = std::move(contents);
    m.insertion = {x, y, 0.0};
    m.height = height;
    return m;
}

// The dimension refers to its block by name alone and nothing here checks that the block exists.
// That is why the same helper serves for a drawable dimension, for one whose block is missing and
// for one placed inside the very block it names.
Dimension dimension_of(const std::string& block) {
    Dimension dimension = new_dimension_of_kind(DimensionKind::Linear);
    dimension.base().block_name = block;
    return dimension;
}

// A dimension block "*D1": a by-block line on layer 0 from (0, 0) to (10, 0) and its text.
void add_dimension_block(Document& document, const std::string& name = "*D1") {
    const Handle block = new_block(document, name);
    Line l = line(0, 0, 10, 0);
    l.common.color = EntityColor::by_block();
    add_in(document, block, Entity{l});
    add_in(document, block, Entity{mtext("10", 5, 1)});
}

// The grid hangs from its insertion point: columns run along X and rows go down. With the
// insertion at the origin, 2 rows of height 5 and 2 columns of width 10 cover x from 0 to 20 and y
// from 0 to -10. A test that wants another place sets `insertion` afterwards.
Table table_of(std::uint32_t rows, std::uint32_t columns, double width, double height) {
    Table table = new_table_grid(Point3{0.0, 0.0, 0.0}, rows, columns);
    for (TableColumn& column : table.columns)
        column.width = width;
    for (TableRow& row : table.rows)
        row.height = height;
    return table;
}

// Replaces whatever the cell held with one text content. Row and column count from 0 and are not
// range checked, so the table must already have that cell. The text height of 0.5 is part of the
// baselines expected below, such as 8 - 0.06 - 0.5.
void set_cell_text(Table& table, std::size_t row, std::size_t column, std::string text,
                   std::uint32_t alignment) {
    CellContent content;
    content.value.text = std::move(text);
    content.text_height = 0.5;
    content.alignment = alignment;
    TableCell& cell = table.rows[row].cells[column];
    cell.contents.clear();
    cell.contents.push_back(std::move(content));
}

// The order of the vertices matters: the arrowhead sits at the first one and points away from the
// second, while a hook line belongs to the last.
Leader leader_through(std::vector<Point3> vertices) {
    Leader leader = default_leader();
    leader.vertices = std::move(vertices);
    return leader;
}

// A multileader from (0, 0) to the connection point (10, 10) with a dogleg of 8 along X and the
// text "W-101" at (20, 12), 2.5 high, attached at its top left.
MultiLeader text_multileader() {
    MultiLeader multileader = default_multileader();
    // The context is dereferenced without a check, so this depends on default_multileader
    // supplying one. The reference points into `multileader`, so what is set through it is part of
    // the returned value.
    MLeaderContext& context = *multileader.context;
    MLeaderRoot root;
    root.connection_point = {10.0, 10.0, 0.0};
    root.direction = {1.0, 0.0, 0.0};
    root.landing_distance = 8.0;
    MLeaderLine leader_line;
    // A line lists only the points before the connection point, which the root adds as the end.
    // This single vertex therefore gives one segment, from (0, 0) to (10, 10).
    leader_line.vertices = {Point3{0.0, 0.0, 0.0}};
    root.lines.push_back(leader_line);
    context.roots.push_back(root);
    context.arrowhead_size = 4.0;
    context.has_text_contents = true;
    context.text_contents = "W-101";
    context.text_location = {20.0, 12.0, 0.0};
    context.text_height = 2.5;
    context.text_attachment = 1;
    return multileader;
}

// Emits one entity with an identity placement, without walking the model space. What comes back is
// in the entity's own drawing coordinates, in emission order, and holds what the entity's blocks
// add as well.
DisplayScene draw(const Document& document, const Entity& entity, std::uint64_t depth = 0) {
    DisplayScene scene = scene_over(document);
    emit_scene_entity(scene, entity, SceneTransform{}, depth);
    return scene;
}

// The characters of a text lie in a pool shared by the whole scene, so the text is cut out by its
// start and length. Narrowing a unit to char keeps ASCII only, which is enough for the strings
// these tests compare. A bad index throws from `at` and fails the test instead of reading past the
// end.
std::string text_at(const DisplayScene& scene, std::size_t index) {
    const SceneText& t = scene.texts.at(index);
    std::string out;
    for (std::uint32_t i = 0; i < t.unit_count; ++i)
        out.push_back(static_cast<char>(scene.text_pool[t.first_unit + i]));
    return out;
}

// Vertices with a non-finite x are left out because they are not corners. The count of points is
// then the count of real corners, 3 for a triangle, whatever else the fill stores among its
// vertices.
std::vector<Point2> fill_points(const DisplayScene& scene, std::size_t index) {
    const SceneFill& fill = scene.fills.at(index);
    std::vector<Point2> points;
    for (std::uint32_t i = 0; i < fill.vertex_count; ++i) {
        const SceneFillVertex& v = scene.fill_vertices[fill.first_vertex + i];
        if (std::isfinite(v.x)) points.push_back({v.x, v.y});
    }
    return points;
}

// The ends are compared in order, so a segment drawn backwards fails even though it would look the
// same. The tests rely on this to tell which way a line or an arrow block was turned.
void expect_segment(const SceneSegment& s, double x1, double y1, double x2, double y2,
                    const std::string& what) {
    EXPECT_NEAR(s.x1, x1, 1e-9) << what;
    EXPECT_NEAR(s.y1, y1, 1e-9) << what;
    EXPECT_NEAR(s.x2, x2, 1e-9) << what;
    EXPECT_NEAR(s.y2, y2, 1e-9) << what;
}

// ---- Dimensions ---------------------------------------------------------------------------------

TEST(AnnotationScene, DimensionDrawsItsBlockWherePlaced) {
    struct Case {
        const char* name;
        std::function<void(DimensionBase&)> set;
        // Where the block's line from (0, 0) to (10, 0) must end up once the dimension has placed
        // it.
        double x1, y1, x2, y2;
    };
    const std::vector<Case> cases = {
        {"at the origin", [](DimensionBase&) {}, 0, 0, 10, 0},
        {"at its insertion point",
         [](DimensionBase& b) {
             // The insertion point is added to the block's own coordinates: (0, 0) becomes (5, 5)
             // and (10, 0) becomes (15, 5).
             b.clone_insertion_point = {5, 5, 0};
         },
         5, 5, 15, 5},
        {"a zero scale counts as 1",
         [](DimensionBase& b) {
             // Taken literally, zero factors would collapse the line into a point. The expected
             // line keeps its full length of 10.
             b.insertion_scale = {0, 0, 0};
         },
         0, 0, 10, 0},
        {"scaled and turned",
         [](DimensionBase& b) {
             // The scale acts first and the quarter turn after it: (10, 0) becomes (20, 0) and
             // then (0, 20).
             b.insertion_scale = {2, 2, 1};
             b.insertion_rotation = std::numbers::pi / 2;
         },
         0, 0, 0, 20},
        {"in the plane of its normal",
         [](DimensionBase& b) {
             // For a normal of (0, 0, -1) the object coordinate system has its X axis along (-1,
             // 0, 0), so the end at (10, 0) lands on (-10, 0). A drawing that ignored the normal
             // would leave it at 10.
             b.normal = {0, 0, -1};
         },
         0, 0, -10, 0},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        add_dimension_block(document);
        Dimension dimension = dimension_of("*D1");
        c.set(dimension.base());
        const DisplayScene scene = draw(document, Entity{dimension});
        // Exactly one segment also shows that the block is the whole picture: no extension or
        // dimension lines are made up from the dimension's own data. The assertion has to come
        // before the index below, and when it fails it ends the test, leaving the later cases
        // unrun.
        ASSERT_EQ(scene.segments.size(), 1u) << c.name;
        expect_segment(scene.segments[0], c.x1, c.y1, c.x2, c.y2, c.name);
        ASSERT_EQ(scene.texts.size(), 1u) << c.name;
        EXPECT_EQ(text_at(scene, 0), "10") << c.name;
    }
}

// Three colours keep the possible sources apart: 3 from the dimension's layer, 5 from the block
// entity's own layer and 1 from the dimension itself. The by-block line must come out as 1, the
// dimension's explicit colour, and move from layer 0 to DIMS. The line on OWN keeps its layer and
// so gets 5.
TEST(AnnotationScene, DimensionBlockTakesTheDimensionsLayerAndColour) {
    Document document = drawing();
    LayerRecord dims = layer("DIMS");
    dims.color = EntityColor::index(3);
    document.layers.insert_new(dims);
    LayerRecord own = layer("OWN");
    own.color = EntityColor::index(5);
    document.layers.insert_new(own);
    const Handle block = new_block(document, "*D1");
    Line by_block = line(0, 0, 1, 0);
    by_block.common.color = EntityColor::by_block();
    add_in(document, block, Entity{by_block});
    Line on_own_layer = line(0, 1, 1, 1);
    on_own_layer.common.layer = "OWN";
    add_in(document, block, Entity{on_own_layer});
    Dimension dimension = dimension_of("*D1");
    dimension.base().common.layer = "DIMS";
    dimension.base().common.color = EntityColor::index(1);
    const DisplayScene scene = draw(document, Entity{dimension});
    ASSERT_EQ(scene.segments.size(), 2u);
    EXPECT_EQ(scene.segments[0].colour, ACI_PALETTE[1]);
    EXPECT_EQ(scene.segments[1].colour, ACI_PALETTE[5]);
    // Layer names are stored end to end in one array without terminators, so a name is the range
    // of name_length units from name_start.
    const auto row_name = [&](std::uint32_t row) {
        const SceneLayer& l = scene.layers.at(row);
        return std::u16string(scene.layer_names.begin() + l.name_start,
                              scene.layer_names.begin() + l.name_start + l.name_length);
    };
    EXPECT_EQ(row_name(scene.segments[0].layer), u"DIMS");
    EXPECT_EQ(row_name(scene.segments[1].layer), u"OWN");
}

TEST(AnnotationScene, DimensionsWithoutTheirBlockAreCountedInOneNotification) {
    Document document = drawing();
    add(document, line(0, 0, 1, 1));
    for (int i = 0; i < 3; ++i)
        add(document, dimension_of("*MISSING"));
    platform::WorkPool pool(4);
    // The walk runs once without a pool and once with four workers, and both must give the same
    // snapshot. In the threaded run the three missing blocks have to be added up to one message,
    // however the work was divided. The cast is needed because a braced list of nullptr and a
    // WorkPool pointer has no common type to deduce.
    for (platform::WorkPool* walk_pool : {static_cast<platform::WorkPool*>(nullptr), &pool}) {
        const PreviewSnapshot snapshot = build_display_snapshot(document, SCENE_BUDGET_BYTES, walk_pool, 0);
        EXPECT_EQ(snapshot.segments.size(), 1u);
        std::vector<std::string> messages;
        for (const Notification& n : snapshot.notifications.entries)
            messages.push_back(n.message);
        // Comparing the whole list, and not searching it, also rules out a message per dimension
        // and any other notification.
        EXPECT_EQ(messages, std::vector<std::string>{"3 dimension(s) whose block is missing were not drawn"});
    }
}

// A damaged drawing whose dimension block holds two dimensions of itself: the block is drawn once,
// not once per level of a tree of two to the depth limit, and the drawing says what it left out.
TEST(AnnotationScene, DimensionBlockHoldingItsOwnDimensionsIsDrawnOnce) {
    Document document = drawing();
    const Handle block = new_block(document, "*D1");
    add_in(document, block, Entity{line(0, 0, 1, 0)});
    add_in(document, block, Entity{dimension_of("*D1")});
    add_in(document, block, Entity{dimension_of("*D1")});
    // This is the one dimension in model space. It draws the block's line; the two dimensions
    // inside name the block already being drawn and are stopped there.
    add(document, dimension_of("*D1"));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    // The block is drawn once; the dimensions inside it, which would draw it again, are told.
    EXPECT_EQ(snapshot.segments.size(), 1u);
    bool noted = false;
    // Only part of the message is matched, so the test does not fix the wording or the number in
    // front of it.
    for (const Notification& n : snapshot.notifications.entries)
        noted = noted || n.message.find("inside the block they name were not drawn") != std::string::npos;
    EXPECT_TRUE(noted);
}

// ---- Tables -------------------------------------------------------------------------------------

TEST(AnnotationScene, TableDrawsItsBlockAtItsInsertionPointAndDirection) {
    Document document = drawing();
    const Handle block = new_block(document, "*T1");
    add_in(document, block, Entity{line(0, 0, 10, 0)});
    Table table = table_of(1, 1, 10, 5);
    table.details->block_name = "*T1";
    table.insertion = {5, 5, 0};
    // The direction is the table's X axis, so this is a quarter turn. The block's end at (10, 0)
    // becomes (0, 10), and the insertion point carries it to (5, 15).
    table.horizontal_direction = {0, 1, 0};
    const DisplayScene scene = draw(document, Entity{table});
    // The table's own 1 by 1 grid would take two horizontal and two vertical lines. One segment
    // shows that the block is drawn in place of the grid and not on top of it.
    ASSERT_EQ(scene.segments.size(), 1u);
    expect_segment(scene.segments[0], 5, 5, 5, 15, "turned to its direction");
}

TEST(AnnotationScene, TableWithoutABlockDrawsItsGridAndCellTexts) {
    struct Case {
        const char* name;
        const char* block;  // named but absent, or none
        bool merged;        // the first row's cells merged into one
        std::size_t segments;
    };
    // Two rows of three columns 10, 10, 10 wide and 4 high: three horizontal and four vertical lines;
    // with the first row merged, the two inner vertical lines only cross the second row.
    const std::vector<Case> cases = {
        {"no block", "", false, 7},
        {"a block that does not exist", "*T9", false, 7},
        {"merged first row", "", true, 7},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        Table table = table_of(2, 3, 10, 4);
        table.details->block_name = c.block;
        // The insertion is the top left corner. Two rows of 4 put the top line at y = 8, the line
        // between the rows at y = 4 and the bottom at y = 0.
        table.insertion = {0, 8, 0};
        set_cell_text(table, 0, 0, "TITLE", 2);  // top centre
        set_cell_text(table, 1, 2, "C", 1);      // top left
        // The first cell now spans columns 0 to 2. The two inner vertical lines lose their upper
        // half but are still drawn once each, so the number of segments stays 7 and only their
        // starting height tells the cases apart.
        if (c.merged) table.rows[0].cells[0].merged_width = 3;
        const DisplayScene scene = draw(document, Entity{table});
        ASSERT_EQ(scene.segments.size(), c.segments) << c.name;
        // The top line, then the inner vertical lines as far down as they go.
        expect_segment(scene.segments[0], 0, 8, 30, 8, c.name);
        // Index 4 is the first inner vertical line, after three horizontal lines and the left
        // border. It runs down from y = 8, or from y = 4 when the merged title row is above it.
        expect_segment(scene.segments[4], 10, c.merged ? 4 : 8, 10, 0, c.name);
        ASSERT_EQ(scene.texts.size(), 2u) << c.name;
        EXPECT_EQ(text_at(scene, 0), "TITLE") << c.name;
        // Top centre of the first cell (or of the merged row), below the margin by the height.
        EXPECT_NEAR(scene.texts[0].x, c.merged ? 15.0 : 5.0, NEAR) << c.name;
        // The table's top is at 8. Taking off the margin of 0.06 and the text height of 0.5 gives
        // a baseline at 7.44.
        EXPECT_NEAR(scene.texts[0].y, 8.0 - 0.06 - 0.5, NEAR) << c.name;
        EXPECT_EQ(text_at(scene, 1), "C") << c.name;
        // The third column starts at 20, the sum of two widths of 10, and a top left text begins
        // one margin further in, at 20.06. Its row starts at y = 4, which puts the baseline at
        // 3.44.
        EXPECT_NEAR(scene.texts[1].x, 20.0 + 0.06, NEAR) << c.name;
        EXPECT_NEAR(scene.texts[1].y, 4.0 - 0.06 - 0.5, NEAR) << c.name;
    }
}

// A table of a million cells and more draws the rows the block expansion budget holds and says
// that part is not shown.
TEST(AnnotationScene, LargeTableStaysWithinTheExpansionBudget) {
    Document document = drawing();
    Table table;
    // 5000 rows of 1000 columns make 5,000,000 cells, more than the budget covers, so the table
    // has to be cut at the end of some row.
    table.columns.resize(1000);
    table.rows.resize(5000);
    for (TableColumn& column : table.columns)
        column.width = 1.0;
    for (TableRow& row : table.rows)
        row.height = 1.0;
    add(document, std::move(table));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    // The rows of 4194 whole rows of 1000 cells: 4195 horizontal lines and 1001 vertical ones.
    const std::uint64_t rows = BLOCK_EXPANSION_BUDGET / 1000;
    // The cut table is still a closed grid: 4194 rows need 4195 horizontal lines, and with the
    // 1001 vertical ones that makes 5196. The whole table would have taken 5001 + 1001 = 6002.
    EXPECT_EQ(snapshot.segments.size(), (rows + 1) + 1001);
    bool noted = false;
    for (const Notification& n : snapshot.notifications.entries)
        noted = noted || n.message == BLOCK_EXPANSION_MESSAGE;
    EXPECT_TRUE(noted);
}

// ---- Leaders ------------------------------------------------------------------------------------

TEST(AnnotationScene, LeaderDrawsItsVerticesAndItsArrowhead) {
    struct Case {
        const char* name;
        // Runs before drawing and may change the document's dimension style, the leader or both,
        // which are the two places an arrowhead size can come from.
        std::function<void(Document&, Leader&)> set;
        std::size_t fills;
        double size;  // of the arrowhead, along the first segment
    };
    const std::vector<Case> cases = {
        {"the style's size times its scale",
         [](Document& d, Leader&) {
             // The lookup is dereferenced without a check, so a new document has to contain the
             // style "Standard". The size is the product of the two values set here: 2.0 * 1.5 =
             // 3.0.
             DimStyleRecord& standard = *d.dim_styles.find_mut("Standard");
             standard.dimasz = 2.0;
             standard.dimscale = 1.5;
         },
         1, 3.0},
        {"a scale of 0 counts as 1",
         [](Document& d, Leader&) {
             // Multiplying by the stored 0 would shrink the arrowhead to nothing. With the factor
             // taken as 1 the size stays 2.0.
             DimStyleRecord& standard = *d.dim_styles.find_mut("Standard");
             standard.dimasz = 2.0;
             standard.dimscale = 0.0;
         },
         1, 2.0},
        {"the leader's own overrides",
         [](Document&, Leader& l) {
             // The overrides are extended data of application ACAD: the word DSTYLE, then pairs of
             // a variable's group code and its value between braces. Code 41 is DIMASZ and 40 is
             // DIMSCALE, so the size is 4.0 * 0.5 = 2.0. The style is left alone in this case, so
             // its own DIMASZ of 0.18 would show if the overrides were missed.
             l.common.extras.edit().extended_data = ExtendedData{
                 {XDataApplication{"ACAD",
                                   {XDataItem::text(XDataItemKind::Text, "DSTYLE"),
                                    XDataItem::text(XDataItemKind::ControlString, "{"), XDataItem::int16(41),
                                    XDataItem::real(XDataItemKind::Real, 4.0), XDataItem::int16(40),
                                    XDataItem::real(XDataItemKind::Real, 0.5),
                                    XDataItem::text(XDataItemKind::ControlString, "}")}}},
                 {}};
         },
         1, 2.0},
        {"no arrowhead when the flag is off", [](Document&, Leader& l) { l.has_arrowhead = false; }, 0, 0.0},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        Leader leader = leader_through({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}});
        c.set(document, leader);
        const DisplayScene scene = draw(document, Entity{leader});
        ASSERT_EQ(scene.segments.size(), 2u) << c.name;
        // The line starts at the vertex itself and is not shortened to make room for the
        // arrowhead.
        expect_segment(scene.segments[0], 0, 0, 20, 0, c.name);
        expect_segment(scene.segments[1], 20, 0, 20, 10, c.name);
        ASSERT_EQ(scene.fills.size(), c.fills) << c.name;
        if (c.fills == 0) continue;
        // A closed filled triangle: its tip at the first vertex, its base c.size along the line and
        // a third of that wide.
        const std::vector<Point2> points = fill_points(scene, 0);
        ASSERT_EQ(points.size(), 3u) << c.name;
        EXPECT_NEAR(points[0].x, 0.0, NEAR) << c.name;
        EXPECT_NEAR(points[0].y, 0.0, NEAR) << c.name;
        EXPECT_NEAR(points[1].x, c.size, NEAR) << c.name;
        EXPECT_NEAR(points[2].x, c.size, NEAR) << c.name;
        // For a size of 3.0 the base is 1.0 wide. The absolute value leaves open which of the two
        // base corners comes first.
        EXPECT_NEAR(std::fabs(points[1].y - points[2].y), c.size / 3.0, NEAR) << c.name;
    }
}

TEST(AnnotationScene, LeaderArrowheadIsTheStylesArrowBlock) {
    Document document = new_document();
    // An arrow block pointing at its origin from the left, one unit long.
    const Handle arrow = new_block(document, "_ARROW");
    // The tip is at the block's origin, since that is the point placed on the leader's first
    // vertex. The tail lies at x = -1, so after scaling by DIMASZ the arrow is 2 units long.
    add_in(document, arrow, Entity{line(-1, 0, 0, 0)});
    DimStyleRecord& standard = *document.dim_styles.find_mut("Standard");
    standard.dimasz = 2.0;
    standard.dimldrblk_handle = arrow;
    // The leader starts at (5, 5) and goes up: the arrow points down at its first vertex.
    const DisplayScene scene = draw(document, Entity{leader_through({{5, 5, 0}, {5, 15, 0}})});
    // Segment 0 is the leader's line and segment 1 comes from the arrow block. The fills must be
    // empty because the block replaces the filled triangle and is not added to it.
    ASSERT_EQ(scene.segments.size(), 2u);
    EXPECT_TRUE(scene.fills.empty());
    // The arrow's +X direction is turned to point down. The tail (-1, 0) is scaled to (-2, 0) and
    // turned to (0, 2), which gives (5, 7) at the first vertex, while the tip stays on (5, 5).
    expect_segment(scene.segments[1], 5, 7, 5, 5, "the arrow block, turned and scaled");
}

TEST(AnnotationScene, SplineLeaderRunsThroughItsVertices) {
    Document document = new_document();
    Leader leader = leader_through({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}});
    leader.has_arrowhead = false;
    leader.is_spline = true;
    const DisplayScene scene = draw(document, Entity{leader});
    // Straight lines through four vertices would give exactly 3 segments, so a larger number means
    // that the curve was broken into pieces.
    ASSERT_GT(scene.segments.size(), 3u);
    EXPECT_NEAR(scene.segments.front().x1, 0.0, NEAR);
    EXPECT_NEAR(scene.segments.back().x2, 30.0, NEAR);
    EXPECT_NEAR(scene.segments.back().y2, 10.0, NEAR);
    // The curve must pass through the second vertex and not merely near it, as it would if the
    // vertices were control points. A start point is enough to look for, because the piece that
    // leaves the vertex begins there.
    bool through = false;
    for (const SceneSegment& s : scene.segments)
        through = through || (std::hypot(s.x1 - 10.0, s.y1 - 10.0) < 1e-6);
    EXPECT_TRUE(through);
}

// A DWG leader record with an annotation leaves the hook line out of its vertices (the DXF form
// lists its start): the scene adds it where the last segment does not run along the horizontal.
TEST(AnnotationScene, DwgLeaderDrawsTheHookLineItLeavesOut) {
    struct Case {
        const char* name;
        bool from_dwg;
        std::uint8_t annotation;
        bool hook_along;
        std::size_t segments;
    };
    const std::vector<Case> cases = {
        {"DWG record, text annotation", true, 0, false, 3},
        {"DWG record, hook along the direction", true, 0, true, 3},
        {"DWG record without annotation", true, 3, false, 2},
        {"DXF record", false, 0, false, 2},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        Leader leader = leader_through({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}});
        leader.has_arrowhead = false;
        // The annotation kind decides whether a hook exists at all: 3 stands for no annotation,
        // and that case expects only the two segments of the vertices.
        leader.value_73 = c.annotation;
        leader.hookline_direction = c.hook_along;
        // Having this field set is what marks the record as coming from a DWG file. The stored
        // value 0 still counts as present, and the DXF case leaves the field unset.
        if (c.from_dwg) leader.details.edit().dwg_flags = 0;
        const DisplayScene scene = draw(document, Entity{leader});
        ASSERT_EQ(scene.segments.size(), c.segments) << c.name;
        if (c.segments != 3) continue;
        // The hook, DIMASZ (0.18) long, ends at the last vertex.
        const double start = c.hook_along ? 20.18 : 19.82;
        // The flag chooses the side from which the hook comes. Along the direction it starts at 20
        // + 0.18 = 20.18, otherwise at 20 - 0.18 = 19.82, and in both cases it runs towards the
        // vertex (20, 0).
        expect_segment(scene.segments[2], start, 0, 20, 0, c.name);
    }
}

// ---- Multileaders -------------------------------------------------------------------------------

TEST(AnnotationScene, MultileaderDrawsLinesArrowheadDoglegAndText) {
    Document document = new_document();
    const DisplayScene scene = draw(document, Entity{text_multileader()});
    ASSERT_EQ(scene.segments.size(), 2u);
    expect_segment(scene.segments[0], 0, 0, 10, 10, "the leader line");
    // The dogleg leaves the connection point along the root's direction for the landing distance:
    // 10 + 8 = 18.
    expect_segment(scene.segments[1], 10, 10, 18, 10, "the dogleg");
    ASSERT_EQ(scene.fills.size(), 1u);
    const std::vector<Point2> arrow = fill_points(scene, 0);
    ASSERT_EQ(arrow.size(), 3u);
    EXPECT_NEAR(arrow[0].x, 0.0, NEAR);
    // The tip is at the line's start and the line climbs at 45 degrees. The middle of the base is
    // 4 units along it, so its x is 4 / sqrt(2), about 2.83.
    EXPECT_NEAR((arrow[1].x + arrow[2].x) / 2.0, 4.0 / std::numbers::sqrt2, NEAR);
    ASSERT_EQ(scene.texts.size(), 1u);
    EXPECT_EQ(text_at(scene, 0), "W-101");
    // Attached at its top left: the baseline a height below the location.
    EXPECT_NEAR(scene.texts[0].x, 20.0, NEAR);
    EXPECT_NEAR(scene.texts[0].y, 12.0 - 2.5, NEAR);
    EXPECT_NEAR(scene.texts[0].height, 2.5, NEAR);
}

TEST(AnnotationScene, MultileaderDrawsItsBlockContent) {
    Document document = new_document();
    const Handle term = new_block(document, "TERM");
    Line l = line(-2, 0, 2, 0);
    l.common.color = EntityColor::by_block();
    add_in(document, term, Entity{l});
    MultiLeader multileader = text_multileader();
    MLeaderContext& context = *multileader.context;
    // The text string stays in the context; only the flags change. The check for no texts below
    // therefore shows that the flag decides and not whether a string is present.
    context.has_text_contents = false;
    context.has_block_contents = true;
    context.block_content_handle = term;
    context.block_location = {70, 10, 0};
    context.block_scale = {2, 2, 1};
    context.block_rotation = std::numbers::pi / 2;
    context.block_color = EntityColor::index(2);
    const DisplayScene scene = draw(document, Entity{multileader});
    ASSERT_EQ(scene.segments.size(), 3u);
    // The line from (-2, 0) to (2, 0) is doubled to reach 4 each way, turned upright and moved to
    // (70, 10), so it runs from y = 6 to y = 14. Segments 0 and 1 are the leader line and the
    // dogleg. Its by-block colour comes from the context's block_color.
    expect_segment(scene.segments[2], 70, 6, 70, 14, "the block, scaled and turned");
    EXPECT_EQ(scene.segments[2].colour, ACI_PALETTE[2]);
    EXPECT_TRUE(scene.texts.empty());
}

// A multileader of a million leader lines draws within the scene's budget and says what it left
// out.
TEST(AnnotationScene, MultileaderOfAMillionLinesStaysWithinTheBudgets) {
    Document document = new_document();
    MultiLeader multileader = text_multileader();
    MLeaderRoot& root = multileader.context->roots[0];
    root.lines.resize(1000000);
    for (std::size_t i = 0; i < root.lines.size(); ++i)
        root.lines[i].vertices = {Point3{static_cast<double>(i % 1000), static_cast<double>(i / 1000), 0.0}};
    add(document, std::move(multileader));
    const std::uint64_t budget = std::uint64_t{16} << 20;
    const PreviewSnapshot snapshot = build_display_snapshot(document, budget);
    // Both bounds are needed: something must still be drawn, and less than one segment per line.
    // The exact number is left open, since it depends on how the limits are charged.
    EXPECT_GT(snapshot.segments.size(), 0u);
    EXPECT_LT(snapshot.segments.size(), 1000000u);
    // Each line is charged to the copies as a block copy is; with this budget they run out first.
    bool noted = false;
    for (const Notification& n : snapshot.notifications.entries)
        noted = noted || n.message == SCENE_BUDGET_MESSAGE || n.message == BLOCK_EXPANSION_MESSAGE;
    EXPECT_TRUE(noted);
}

// ---- In a placed block --------------------------------------------------------------------------

// Each kind inside a block placed at (100, 50), twice as large and a quarter turn round, draws
// what it draws in model space, carried by that placement.
TEST(AnnotationScene, EachKindDrawsInAPlacedBlockAsInModelSpace) {
    struct Case {
        const char* name;
        // May add blocks or change a style in the document before returning the entity. It runs as
        // an argument of add_in, so whatever the entity refers to exists by the time the entity is
        // stored.
        std::function<Entity(Document&)> make;
    };
    const std::vector<Case> cases = {
        {"dimension",
         [](Document& d) {
             add_dimension_block(d);
             return Entity{dimension_of("*D1")};
         }},
        {"table with its block",
         [](Document& d) {
             const Handle block = new_block(d, "*T1");
             add_in(d, block, Entity{line(0, 0, 10, -5)});
             add_in(d, block, Entity{mtext("cell", 1, -1)});
             Table table = table_of(1, 1, 10, 5);
             table.details->block_name = "*T1";
             table.insertion = {1, 2, 0};
             return Entity{table};
         }},
        {"table without a block",
         [](Document&) {
             Table table = table_of(2, 2, 10, 5);
             set_cell_text(table, 1, 1, "x", 5);
             return Entity{table};
         }},
        {"leader",
         [](Document& d) {
             d.dim_styles.find_mut("Standard")->dimasz = 1.0;
             return Entity{leader_through({{0, 0, 0}, {10, 5, 0}, {20, 5, 0}})};
         }},
        {"multileader with text", [](Document&) { return Entity{text_multileader()}; }},
        {"multileader with a block",
         [](Document& d) {
             const Handle term = new_block(d, "TERM");
             add_in(d, term, Entity{line(-2, 0, 2, 1)});
             MultiLeader multileader = text_multileader();
             MLeaderContext& context = *multileader.context;
             context.has_text_contents = false;
             context.has_block_contents = true;
             context.block_content_handle = term;
             context.block_location = {20, 10, 0};
             return Entity{multileader};
         }},
    };
    // The placement worked out by hand: doubling gives (2x, 2y), the quarter turn (-2y, 2x) and
    // the insertion (100 - 2y, 50 + 2x). The point (10, 5) lands on (90, 70). The terms multiplied
    // by 0.0 change nothing in the result and only make use of the other parameter.
    const auto map_x = [](double x, double y) { return 100.0 - 2.0 * y + 0.0 * x; };
    const auto map_y = [](double x, double y) { return 50.0 + 2.0 * x + 0.0 * y; };
    for (const Case& c : cases) {
        Document document = new_document();
        const Handle holder = new_block(document, "HOLDER");
        const Handle handle = add_in(document, holder, c.make(document));
        // The reference result is the stored entity drawn on its own. The expected values thus
        // come from the same code without a placement, and only the mapping is independent.
        const DisplayScene own = draw(document, *entity_by_handle(document, handle));
        Insert reference = new_insert("HOLDER", Point3{100, 50, 0});
        reference.scale_x = 2.0;
        reference.scale_y = 2.0;
        reference.rotation = std::numbers::pi / 2;
        const DisplayScene placed = draw(document, Entity{reference});
        // Without this, a kind that drew nothing in either place would pass all the comparisons
        // that follow.
        ASSERT_GT(own.segments.size() + own.texts.size(), 0u) << c.name;
        ASSERT_EQ(placed.segments.size(), own.segments.size()) << c.name;
        for (std::size_t i = 0; i < own.segments.size(); ++i) {
            const SceneSegment& s = own.segments[i];
            expect_segment(placed.segments[i], map_x(s.x1, s.y1), map_y(s.x1, s.y1), map_x(s.x2, s.y2),
                           map_y(s.x2, s.y2), std::string(c.name) + " segment " + std::to_string(i));
        }
        ASSERT_EQ(placed.texts.size(), own.texts.size()) << c.name;
        for (std::size_t i = 0; i < own.texts.size(); ++i) {
            const SceneText& t = own.texts[i];
            EXPECT_NEAR(placed.texts[i].x, map_x(t.x, t.y), 1e-9) << c.name;
            EXPECT_NEAR(placed.texts[i].y, map_y(t.x, t.y), 1e-9) << c.name;
            EXPECT_NEAR(placed.texts[i].height, 2.0 * t.height, 1e-9) << c.name;
            // Angles are compared modulo a full turn, because a rotation may come back as an
            // equivalent angle. The remainder lies nearest to 0, so a difference of 2 pi counts as
            // none.
            EXPECT_NEAR(std::remainder(placed.texts[i].rotation - t.rotation - std::numbers::pi / 2,
                                       2 * std::numbers::pi),
                        0.0, 1e-9)
                << c.name;
        }
        ASSERT_EQ(placed.fills.size(), own.fills.size()) << c.name;
        for (std::size_t i = 0; i < own.fills.size(); ++i) {
            const std::vector<Point2> a = fill_points(own, i);
            const std::vector<Point2> b = fill_points(placed, i);
            ASSERT_EQ(a.size(), b.size()) << c.name;
            for (std::size_t k = 0; k < a.size(); ++k) {
                EXPECT_NEAR(b[k].x, map_x(a[k].x, a[k].y), 1e-9) << c.name;
                EXPECT_NEAR(b[k].y, map_y(a[k].x, a[k].y), 1e-9) << c.name;
            }
        }
    }
}

// ---- The walk -----------------------------------------------------------------------------------

// A model space that holds only annotations is drawn: the other blocks do not stand in for it.
TEST(AnnotationScene, ModelSpaceOfAnnotationsAloneIsDrawn) {
    Document document = new_document();
    add_dimension_block(document);
    const Handle other = new_block(document, "OTHER");
    // Far from the dimension on purpose: were this block drawn in place of the model space, the
    // segment's end would be at 600 and not at 10.
    add_in(document, other, Entity{line(500, 500, 600, 600)});
    add(document, dimension_of("*D1"));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    ASSERT_EQ(snapshot.segments.size(), 1u);
    EXPECT_NEAR(snapshot.segments[0].x2, 10.0, NEAR);
    EXPECT_TRUE(snapshot_shows_something(snapshot));
}

TEST(AnnotationScene, CapacityEstimateCountsADimensionsBlockLikeAReference) {
    Document document = new_document();
    add_dimension_block(document);
    const Handle dimension = add(document, dimension_of("*D1"));
    const Handle reference = add(document, new_insert("*D1", Point3{}));
    const Handle dimension_list[] = {dimension};
    const Handle reference_list[] = {reference};
    // The estimate works on a list of handles and draws nothing, so the dimension and the
    // reference can be measured separately in one document. Both name the same block, whose single
    // line gives the 1 segment.
    const SceneCapacity of_dimension = estimate_scene_capacity(document, dimension_list);
    const SceneCapacity of_reference = estimate_scene_capacity(document, reference_list);
    EXPECT_EQ(of_dimension.segments, 1u);
    EXPECT_EQ(of_dimension.segments, of_reference.segments);
    EXPECT_EQ(of_dimension.texts, of_reference.texts);
}

}  // namespace annotation_scene_test
}  // namespace cad
