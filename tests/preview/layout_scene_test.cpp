// Paper-space layouts: the layout list in tab order, the scene of a layout (its own entities and
// model space through its viewports: scale, centre, twist, rectangle and boundary clipping, layers
// frozen in one viewport, viewports that are off, damaged or too many), and the small layout
// drawing of ../shared/fixtures/kinds/ as DXF and DWG through the interface.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <malloc.h>
#endif

#include "core/model/drawing_layouts.h"
#include "core/model/entities/block_refs.h"
#include "core/model/handle_text.h"
#include "core/model/model_space.h"
#include "core/model/objects/layout.h"
#include "core/preview/build.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/layout_scene.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using namespace testing_preview;

Handle paper_space(const Document& document) {
    return block_record_by_name(document.block_records, "*Paper_Space")->handle;
}

// A viewport of `width` × `height` centred at (cx, cy) on paper, showing model space around
// (vx, vy) with the view height `view_height`.
Viewport viewport(double cx, double cy, double width, double height, double vx, double vy, double view_height,
                  std::int16_t id = 2) {
    Viewport v = default_viewport();
    v.center = {cx, cy, 0.0};
    v.width = width;
    v.height = height;
    v.view->view_center = {vx, vy};
    v.view->view_height = view_height;
    v.viewport_id = id;
    v.common.layer = "VIEWPORTS";
    return v;
}

// Model space holds one line from (0, 0) to (100, 0) on layer "PIPES" and the text "M" at (0, 0).
Document model_line_drawing() {
    Document document = drawing();
    document.layers.insert_new(layer("PIPES"));
    Line pipe = line(0, 0, 100, 0);
    pipe.common.layer = "PIPES";
    add(document, pipe);
    add(document, text("M", 0, 0, 2.0));
    return document;
}

std::shared_ptr<const OpenDrawing> kept(Document document) {
    auto drawing = std::make_shared<OpenDrawing>();
    drawing->document = std::move(document);
    drawing->layouts = drawing_layouts(drawing->document);
    drawing->budget_bytes = SCENE_BUDGET_FLOOR_BYTES;
    return drawing;
}

PreviewSnapshot layout_scene(Document document, std::uint32_t index = 1) {
    PreviewBuildResult built = build_layout_preview(kept(std::move(document)), index, nullptr);
    EXPECT_TRUE(std::holds_alternative<PreviewSnapshot>(built)) << std::get<std::string>(built);
    return std::holds_alternative<PreviewSnapshot>(built) ? std::move(std::get<PreviewSnapshot>(built))
                                                          : PreviewSnapshot{};
}

bool has_segment(const PreviewSnapshot& s, double x1, double y1, double x2, double y2,
                 double tolerance = 1e-9) {
    const auto near = [&](double a, double b) { return std::fabs(a - b) <= tolerance; };
    for (const SceneSegment& g : s.segments) {
        if ((near(g.x1, x1) && near(g.y1, y1) && near(g.x2, x2) && near(g.y2, y2)) ||
            (near(g.x1, x2) && near(g.y1, y2) && near(g.x2, x1) && near(g.y2, y1)))
            return true;
    }
    return false;
}

// The segments of a layout scene but for the viewports' frames (drawn on layer "VIEWPORTS").
std::vector<SceneSegment> content_segments(const PreviewSnapshot& s) {
    std::vector<SceneSegment> out;
    for (const SceneSegment& g : s.segments) {
        const SceneLayer& row = s.layers[g.layer];
        const std::u16string_view name(
            reinterpret_cast<const char16_t*>(s.layer_names.data()) + row.name_start, row.name_length);
        if (name != u"VIEWPORTS") out.push_back(g);
    }
    return out;
}

bool notified(const PreviewSnapshot& s, const std::string& part) {
    for (const Notification& n : s.notifications.entries) {
        if (n.message.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(LayoutList, ModelFirstThenTabOrderTiesByHandle) {
    Document document = drawing();
    // The default drawing has "Model" and "Layout1" (tab 1); three more layouts, two of them with
    // the same tab order, and one that names no block record.
    const auto add_layout = [&](const std::string& name, std::int16_t tab, Handle block) {
        Layout layout = default_layout_object(name);
        layout.common.handle = take_handles(document, 1);
        layout.settings->tab_order = tab;
        layout.settings->block_record_handle = block;
        const Handle handle = layout.common.handle;
        document.objects.insert(handle, DocObject{std::move(layout)});
    };
    const Handle b1 = new_block(document, "*Paper_Space0");
    const Handle b2 = new_block(document, "*Paper_Space1");
    add_layout("Zweite", 3, b1);
    add_layout("Erste", 2, b2);
    add_layout("Lost", 2, 0xFFFFF);
    const std::vector<DrawingLayout> layouts = drawing_layouts(document);
    std::vector<std::string> names;
    for (const DrawingLayout& layout : layouts)
        names.push_back(layout.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Model", "Layout1", "Erste", "Lost", "Zweite"}));
    EXPECT_EQ(layouts[3].block_record_handle, 0u);
    EXPECT_EQ(layout_names_of(layouts)[2], u"Erste");
}

// Model space whose record lost its name is found as the format names it: by the header's handle
// (DWG), else by the Model layout and by the owner of the entities outside block definitions (DXF,
// whose reader starts from an empty record of the name). The record takes the name back, the
// damage is told, and the tabs list model space once.
TEST(LayoutList, ModelSpaceFoundByItsEvidenceWhenItsNameIsDamaged) {
    enum class Evidence { Header, ModelLayout, LayoutAgainstEntities, SoundName };
    struct Case {
        const char* name;
        Evidence evidence;
    };
    for (const Case& c : {Case{"header", Evidence::Header}, Case{"Model layout", Evidence::ModelLayout},
                          Case{"Model layout against the entities", Evidence::LayoutAgainstEntities},
                          Case{"sound", Evidence::SoundName}}) {
        SCOPED_TRACE(c.name);
        Document document = model_line_drawing();
        const Handle model = document.header.model_space_block_handle;
        const Handle paper = paper_space(document);
        if (c.evidence != Evidence::SoundName) {
            const std::optional<std::size_t> position =
                document.block_records.first_position_with_handle(model);
            ASSERT_TRUE(position);
            ASSERT_TRUE(document.block_records.rename(*position, "*Model_Sxace"));
        }
        if (c.evidence == Evidence::ModelLayout || c.evidence == Evidence::LayoutAgainstEntities) {
            // The reader's own empty record of the name.
            new_block(document, "*Model_Space");
        }
        if (c.evidence == Evidence::LayoutAgainstEntities) {
            // The Model layout draws a block that the entities outside block definitions do not
            // name: nothing is settled on that.
            const Handle other = new_block(document, "OTHER");
            for (auto& [handle, object] : document.objects.all_mut())
                if (auto* layout = std::get_if<Layout>(&object); layout && layout->name == "Model")
                    layout->settings->block_record_handle = other;
            EXPECT_FALSE(settle_model_space(document));
            continue;
        }
        const std::optional<std::string> told = settle_model_space(
            document, c.evidence == Evidence::Header ? std::optional<Handle>(model) : std::nullopt);
        if (c.evidence == Evidence::SoundName) {
            EXPECT_FALSE(told);
        } else {
            ASSERT_TRUE(told);
            EXPECT_EQ(*told, "Damaged name '*Model_Sxace' of the model-space block record (handle " +
                                 handle_hex_text(model) + "): read as model space");
        }
        const BlockRecord* found = block_record_by_name(document.block_records, "*Model_Space");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->handle, model);
        EXPECT_EQ(document.header.model_space_block_handle, model);
        EXPECT_EQ(paper_space(document), paper);
        const std::vector<DrawingLayout> layouts = drawing_layouts(document);
        ASSERT_EQ(layouts.size(), 2u);
        EXPECT_EQ(layouts[0].block_record_handle, model);
        EXPECT_EQ(layouts[1].name, "Layout1");
    }
    // A record named as paper space is never taken for model space.
    Document document = model_line_drawing();
    add_to(document, paper_space(document), line(0, 0, 1, 1));
    EXPECT_FALSE(settle_model_space(document, paper_space(document)));
    EXPECT_EQ(block_record_by_name(document.block_records, "*Paper_Space")->handle, paper_space(document));
}

TEST(LayoutScene, ViewportPlacesScalesTurnsAndClipsModelSpace) {
    struct Case {
        const char* name;
        double twist;
        double view_x;
        // The line's piece inside the viewport and the text's place, on paper.
        double x1, y1, x2, y2;
        double text_x, text_y;
    };
    // A 100 × 100 viewport at (200, 100) with view height 50 (scale 2).
    const Case cases[] = {
        // The line maps to (100 + 2·0 .. , 100): from x 100 to 300, cut at 150 and 250.
        {"plan", 0.0, 50.0, 150, 100, 250, 100, 100, 100},
        // View centre at the origin, turned a quarter: the line runs up from the centre to the top.
        {"twist", 3.14159265358979323846 / 2, 0.0, 200, 100, 200, 150, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = model_line_drawing();
        Viewport v = viewport(200, 100, 100, 100, c.view_x, 0, 50);
        v.view->twist_angle = c.twist;
        add_to(document, paper_space(document), v);
        const PreviewSnapshot s = layout_scene(std::move(document));
        const std::vector<SceneSegment> content = content_segments(s);
        ASSERT_EQ(content.size(), 1u);
        EXPECT_TRUE(has_segment(s, c.x1, c.y1, c.x2, c.y2, 1e-9))
            << content[0].x1 << " " << content[0].y1 << " " << content[0].x2 << " " << content[0].y2;
        // The text keeps its anchor's place, twice its height and turns with the view; one at
        // the cut-off left end would not be kept.
        if (c.twist == 0.0) {
            EXPECT_TRUE(s.texts.empty());
            continue;
        }
        ASSERT_EQ(s.texts.size(), 1u);
        EXPECT_NEAR(s.texts[0].x, c.text_x, 1e-9);
        EXPECT_NEAR(s.texts[0].y, c.text_y, 1e-9);
        EXPECT_NEAR(s.texts[0].height, 4.0, 1e-12);
        EXPECT_NEAR(s.texts[0].rotation, c.twist, 1e-12);
        EXPECT_EQ(s.layout_index, 1u);
        EXPECT_EQ(s.search_state, nullptr);
    }
}

// A dashed model-space line seen through a viewport at scale 2: with paper-space linetype scaling
// (the default) its dashes keep their length on the sheet; without it they grow with the view.
TEST(LayoutScene, ViewportPatternsFollowPaperSpaceLinetypeScaling) {
    for (const bool paper_scaling : {true, false}) {
        SCOPED_TRACE(paper_scaling);
        Document document = model_line_drawing();
        document.header.psltscale = paper_scaling;
        document.linetypes.insert_or_replace(linetype("DASHED", {1.0, -0.5}));
        document.layers.find_mut("PIPES")->linetype_name = "DASHED";
        add_to(document, paper_space(document), viewport(200, 100, 100, 100, 50, 0, 50));
        const PreviewSnapshot s = layout_scene(std::move(document));
        const std::vector<SceneSegment> content = content_segments(s);
        ASSERT_EQ(content.size(), 1u);
        const std::uint32_t number = content[0].pattern & SCENE_PATTERN_INDEX_MASK;
        ASSERT_GE(number, 1u);
        ASSERT_LE(number, s.line_patterns.size());
        const SceneLinePattern& pattern = s.line_patterns[number - 1];
        ASSERT_EQ(pattern.element_count, 2u);
        const double factor = paper_scaling ? 1.0 : 2.0;
        EXPECT_DOUBLE_EQ(s.line_pattern_elements[pattern.first_element], 1.0 * factor);
        EXPECT_DOUBLE_EQ(s.line_pattern_elements[pattern.first_element + 1], -0.5 * factor);
        EXPECT_DOUBLE_EQ(pattern.period, 1.5 * factor);
    }
}

TEST(LayoutScene, BoundaryEntityClipsWhenClippingIsOn) {
    // A triangle (150, 50), (250, 50), (150, 150) inside the 100 × 100 viewport at (200, 100);
    // the line runs along y = 100 from x 100 to 300 (scale 2, view centre (50, 0)).
    for (const bool clipping : {true, false}) {
        SCOPED_TRACE(clipping);
        Document document = model_line_drawing();
        LwPolyline triangle = default_lwpolyline();
        triangle.vertices = {LwVertex{150, 50}, LwVertex{250, 50}, LwVertex{150, 150}};
        triangle.closed = true;
        const Handle boundary = add_to(document, paper_space(document), triangle);
        Viewport v = viewport(200, 100, 100, 100, 50, 0, 50);
        v.view->clip_boundary = boundary;
        v.status_flags = clipping ? VIEWPORT_CLIPS_TO_BOUNDARY : 0;
        add_to(document, paper_space(document), v);
        const PreviewSnapshot s = layout_scene(std::move(document));
        // The triangle's own three sides, then the line's piece; with its boundary clipping, the
        // viewport's frame is the triangle.
        ASSERT_EQ(content_segments(s).size(), 4u);
        EXPECT_EQ(s.segments.size(), clipping ? 4u : 8u);
        if (clipping) {
            EXPECT_TRUE(has_segment(s, 150, 100, 200, 100, 1e-9));
        } else {
            EXPECT_TRUE(has_segment(s, 150, 100, 250, 100, 1e-9));
        }
    }
}

// A viewport onto model space shows its rectangle as a frame on its own layer; the overall viewport
// and one that is off show none.
TEST(LayoutScene, ViewportsShowTheirFrame) {
    for (const std::int16_t id : {2, 1}) {
        SCOPED_TRACE(id);
        Document document = model_line_drawing();
        add_to(document, paper_space(document), viewport(200, 100, 100, 60, 50, 0, 50, id));
        Viewport off = viewport(500, 100, 100, 60, 50, 0, 50);
        off.status_flags = VIEWPORT_IS_OFF;
        add_to(document, paper_space(document), off);
        const PreviewSnapshot s = layout_scene(std::move(document));
        const std::size_t frame = s.segments.size() - content_segments(s).size();
        EXPECT_EQ(frame, id == 1 ? 0u : 4u);
        if (id == 1) continue;
        EXPECT_TRUE(has_segment(s, 150, 70, 250, 70));
        EXPECT_TRUE(has_segment(s, 250, 70, 250, 130));
        EXPECT_TRUE(has_segment(s, 250, 130, 150, 130));
        EXPECT_TRUE(has_segment(s, 150, 130, 150, 70));
    }
}

// A drawing whose model space draws nothing opens on the first layout that shows something, rather
// than on the entities of its other blocks; without such a layout the other blocks are shown.
TEST(LayoutOpen, EmptyModelSpaceOpensOnALayoutBeforeOtherBlocks) {
    for (const bool paper_drawn : {true, false}) {
        SCOPED_TRACE(paper_drawn);
        TempFolder folder;
        const std::string path = utf8_of(folder.write("sheet.dwg", "AC1032 and more"));
        PreviewBuildOptions options;
        options.dwg_reader = [paper_drawn](const std::string&, const DwgProgress&,
                                           std::uint8_t) -> Result<DrawingReadResult> {
            DrawingReadResult result;
            result.document = drawing();
            add_to(result.document, new_block(result.document, "PART"), line(0, 0, 5, 5));
            if (paper_drawn) add_to(result.document, paper_space(result.document), line(0, 0, 420, 0));
            result.records_reached = true;
            result.source_records = result.records_read = 2;
            return result;
        };
        PreviewBuildResult built = build_preview_with(path, nullptr, options);
        ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(built)) << std::get<std::string>(built);
        const PreviewSnapshot& s = std::get<PreviewSnapshot>(built);
        EXPECT_EQ(s.layout_index, paper_drawn ? 1u : 0u);
        EXPECT_EQ(s.layout_names.size(), 2u);
        EXPECT_TRUE(has_segment(s, paper_drawn ? 420 : 5, paper_drawn ? 0 : 5, 0, 0));
        EXPECT_EQ(s.segments.size(), 1u);
    }
}

// A drawing that opens on a layout has the search data of every layout: its paper-space text is
// found on the snapshot it opened with, as a result of that layout, and marked there.
TEST(LayoutOpen, ADrawingThatOpensOnALayoutHasItsRecords) {
    TempFolder folder;
    const std::string path = utf8_of(folder.write("sheet.dwg", "AC1032 and more"));
    PreviewBuildOptions options;
    options.dwg_reader = [](const std::string&, const DwgProgress&,
                            std::uint8_t) -> Result<DrawingReadResult> {
        DrawingReadResult result;
        result.document = drawing();
        add_to(result.document, paper_space(result.document), line(0, 0, 420, 0));
        add_to(result.document, paper_space(result.document), text("FOR APPROVAL", 300, 10, 5));
        result.records_reached = true;
        result.source_records = result.records_read = 3;
        return result;
    };
    PreviewBuildResult built = build_preview_with(path, nullptr, options);
    ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(built)) << std::get<std::string>(built);
    PreviewSnapshot& s = std::get<PreviewSnapshot>(built);
    ASSERT_EQ(s.layout_index, 1u);
    ASSERT_NE(s.search_state, nullptr);
    std::uint32_t id = 0;
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    ASSERT_EQ(preview_search_texts(&s, reinterpret_cast<const uint16_t*>(u"approval"), 0, 0, &id, 1, &total,
                                   &exact),
              0);
    ASSERT_EQ(total, 1u);
    EXPECT_EQ(preview_get_search_results(&s)[id].layout_index, 1u);
    ASSERT_EQ(preview_select_results(&s, &id, 1), 0);
    EXPECT_EQ(preview_count_markers(&s), 1u);
    EXPECT_EQ(preview_count_result_texts(&s, preview_get_search_results(&s)[id].first_item), 1u);
    ReadSummary summary{};
    ASSERT_EQ(preview_get_read_summary(&s, &summary), 0);
    EXPECT_EQ(summary.filled, 1u);
}

TEST(LayoutScene, LayerFrozenInOneViewportOnly) {
    // The line on "PIPES" drawn directly, or placed by a reference on "PIPES" while the line itself
    // lies on a layer of its own: freezing "PIPES" hides it either way.
    for (const bool through_reference : {false, true}) {
        SCOPED_TRACE(through_reference);
        Document document = drawing();
        document.layers.insert_new(layer("PIPES"));
        if (through_reference) {
            document.layers.insert_new(layer("WIRES"));
            Line wire = line(0, 0, 100, 0);
            wire.common.layer = "WIRES";
            add_to(document, new_block(document, "VALVE"), wire);
            Insert placed = reference("VALVE", 0, 0);
            placed.common.layer = "PIPES";
            add(document, placed);
        } else {
            Line pipe = line(0, 0, 100, 0);
            pipe.common.layer = "PIPES";
            add(document, pipe);
        }
        add(document, text("M", 0, 0, 2.0));
        const Handle pipes = document.layers.find_mut("PIPES")->handle = take_handles(document, 1);
        // The two viewports show the same view side by side; the second freezes "PIPES".
        add_to(document, paper_space(document), viewport(100, 100, 100, 100, 50, 0, 100));
        Viewport frozen = viewport(300, 100, 100, 100, 50, 0, 100);
        frozen.frozen_layers = {pipes};
        add_to(document, paper_space(document), frozen);
        const PreviewSnapshot s = layout_scene(std::move(document));
        ASSERT_EQ(content_segments(s).size(), 1u);
        EXPECT_TRUE(has_segment(s, 50, 100, 150, 100));
        // The text on layer "0" shows in both.
        EXPECT_EQ(s.texts.size(), 2u);
    }
}

TEST(LayoutScene, ViewportsThatAreOffOverallOrDamagedDrawNothing) {
    struct Case {
        const char* name;
        std::function<void(Viewport&)> change;
        bool damaged;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"off by status word", [](Viewport& v) { v.status_flags = VIEWPORT_IS_OFF; }, false},
        {"off by status field", [](Viewport& v) { v.status_field = 0; }, false},
        {"overall viewport", [](Viewport& v) { v.viewport_id = 1; }, false},
        {"zero width", [](Viewport& v) { v.width = 0.0; }, true},
        {"height not finite", [nan](Viewport& v) { v.height = nan; }, true},
        {"view height zero", [](Viewport& v) { v.view->view_height = 0.0; }, true},
        {"absurd scale", [](Viewport& v) { v.view->view_height = 1e-300; }, true},
        {"centre infinite", [](Viewport& v) { v.center.x = std::numeric_limits<double>::infinity(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = model_line_drawing();
        add_to(document, paper_space(document), line(0, 0, 10, 0));
        Viewport v = viewport(200, 100, 100, 100, 50, 0, 50);
        c.change(v);
        add_to(document, paper_space(document), v);
        const PreviewSnapshot s = layout_scene(std::move(document));
        // The paper's own line alone.
        ASSERT_EQ(s.segments.size(), 1u);
        EXPECT_TRUE(s.texts.empty());
        EXPECT_EQ(notified(s, VIEWPORT_DAMAGED_MESSAGE), c.damaged);
        EXPECT_NEAR(s.max_x, 10.0, 1e-12);
    }
}

TEST(LayoutScene, NestedAndSelfReferringBlocksOnPaper) {
    Document document = drawing();
    const Handle inner = new_block(document, "INNER");
    add_to(document, inner, line(0, 0, 1, 0));
    const Handle outer = new_block(document, "OUTER");
    add_to(document, outer, reference("INNER", 10, 0));
    const Handle loop = new_block(document, "LOOP");
    add_to(document, loop, line(0, 0, 0, 1));
    add_to(document, loop, reference("LOOP", 5, 5));
    add_to(document, paper_space(document), reference("OUTER", 100, 0));
    add_to(document, paper_space(document), reference("LOOP", 0, 0));
    // A layout with no viewport: its own entities alone.
    const PreviewSnapshot s = layout_scene(std::move(document));
    EXPECT_TRUE(has_segment(s, 110, 0, 111, 0));
    EXPECT_TRUE(has_segment(s, 0, 0, 0, 1));
    EXPECT_EQ(s.segments.size(), 2u);
    EXPECT_TRUE(notified(s, "inside the block they name"));
}

TEST(LayoutScene, DamagedLayoutsLeaveTheOthersOpen) {
    Document document = model_line_drawing();
    Layout lost = default_layout_object("Lost");
    lost.common.handle = take_handles(document, 1);
    lost.settings->tab_order = 2;
    lost.settings->block_record_handle = 0xABCDEF;
    const Handle lost_handle = lost.common.handle;
    document.objects.insert(lost_handle, DocObject{std::move(lost)});
    // 10^5 viewports, each showing the line.
    for (int i = 0; i < 100000; ++i)
        add_to(document, paper_space(document), viewport(200, 100, 100, 100, 50, 0, 50, 0));
    const std::shared_ptr<const OpenDrawing> open = kept(std::move(document));
    ASSERT_EQ(open->layouts.size(), 3u);
    const auto start = std::chrono::steady_clock::now();
    PreviewBuildResult many = build_layout_preview(open, 1, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(many));
    const PreviewSnapshot& s = std::get<PreviewSnapshot>(many);
    // The first one is taken for the overall viewport; the next 1024 are drawn, each with its frame.
    EXPECT_EQ(content_segments(s).size(), LAYOUT_VIEWPORT_LIMIT);
    EXPECT_EQ(s.segments.size(), 5 * LAYOUT_VIEWPORT_LIMIT);
    EXPECT_TRUE(notified(s, VIEWPORT_LIMIT_MESSAGE));
    PreviewBuildResult lost_scene = build_layout_preview(open, 2, nullptr);
    ASSERT_TRUE(std::holds_alternative<std::string>(lost_scene));
    EXPECT_EQ(std::get<std::string>(lost_scene), std::string(LAYOUT_WITHOUT_BLOCK_TEXT) + "Lost");
    PreviewBuildResult model = build_layout_preview(open, 0, nullptr);
    ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(model));
    EXPECT_NE(std::get<PreviewSnapshot>(model).search_state, nullptr);
    EXPECT_EQ(std::get<PreviewSnapshot>(model).segments.size(), 1u);
}

std::u16string snapshot_text(const PreviewSnapshot& s, const SceneText& t) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.text_pool.data()) + t.first_unit, t.unit_count);
}

TEST(LayoutFixtures, LayoutDrawingAsDxfAndDwg) {
    const std::filesystem::path folder = test::fixtures_root() / "kinds";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "kinds folder absent: " << folder;
    OpenedDrawing dxf(folder / "layout.dxf");
    OpenedDrawing dwg(folder / "layout_r2000.dwg");
    for (OpenedDrawing* opened : {&dxf, &dwg}) {
        ASSERT_EQ(opened->status, 0) << opened->message;
        PreviewSnapshot* model = opened->snapshot;
        ASSERT_EQ(preview_count_layouts(model), 2u);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(preview_get_layout_name(model, 0))),
                  u"Model");
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(preview_get_layout_name(model, 1))),
                  u"Layout1");
        EXPECT_EQ(preview_get_layout_index(model), 0u);
        ASSERT_EQ(preview_open_layout(model, 1, &opened->layout, nullptr), 0) << last_error_utf8();
        const PreviewSnapshot& s = *opened->layout;
        EXPECT_EQ(preview_get_layout_index(opened->layout), 1u);
        // The frame, 420 × 297.
        EXPECT_TRUE(has_segment(s, 0, 0, 420, 0));
        EXPECT_TRUE(has_segment(s, 420, 297, 0, 297));
        // The circle of radius 50 at the origin, seen at 200 / 120 around the viewport's centre.
        std::size_t circle = 0;
        for (const SceneSegment& g : s.segments) {
            if (std::fabs(std::hypot(g.x1 - 210, g.y1 - 150) - 50.0 * 200 / 120) < 1e-6) ++circle;
        }
        // The viewport's frame, 200 × 200 around (210, 150); the paper's frame, the viewport's and
        // the circle are all there is.
        EXPECT_TRUE(has_segment(s, 110, 50, 310, 50));
        EXPECT_TRUE(has_segment(s, 110, 250, 110, 50));
        EXPECT_EQ(circle + 8, s.segments.size());
        ASSERT_EQ(s.texts.size(), 2u);
        for (const SceneText& t : s.texts) {
            if (snapshot_text(s, t) == u"TITLE BLOCK") {
                EXPECT_NEAR(t.x, 300, 1e-9);
                EXPECT_NEAR(t.y, 10, 1e-9);
                EXPECT_NEAR(t.height, 5, 1e-9);
            } else {
                EXPECT_EQ(snapshot_text(s, t), u"MODEL");
                EXPECT_NEAR(t.x, 210 - 10.0 * 200 / 120, 1e-9);
                EXPECT_NEAR(t.y, 150, 1e-9);
                EXPECT_NEAR(t.height, 5.0 * 200 / 120, 1e-9);
            }
        }
        EXPECT_NEAR(s.min_x, 0, 1e-9);
        EXPECT_NEAR(s.max_x, 420, 1e-9);
        // Every layout's snapshot shares the drawing's search data: the paper-space title block is a
        // record of Layout1 at its place on paper, model space's text one of Model, found from either
        // snapshot; a selection marks a result only on the snapshot of its own layout, where its item
        // is linked to the scene text that shows it.
        EXPECT_EQ(preview_get_search_results(opened->layout), preview_get_search_results(model));
        struct Case {
            const char16_t* keyword;
            std::uint32_t layout;
        };
        for (PreviewSnapshot* on : {model, opened->layout}) {
            for (const Case& c : {Case{u"title block", 1}, Case{u"MODEL", 0}}) {
                std::uint32_t ids[4] = {};
                std::uint32_t total = 0;
                std::uint32_t exact = 0;
                ASSERT_EQ(preview_search_texts(on, reinterpret_cast<const uint16_t*>(c.keyword), 0, 0, ids, 4,
                                               &total, &exact),
                          0);
                ASSERT_EQ(total, 1u);
                const SearchResult& result = preview_get_search_results(on)[ids[0]];
                EXPECT_EQ(result.layout_index, c.layout);
                EXPECT_EQ(result.source_file, 0u);
                if (c.layout == 1) {
                    EXPECT_LT(result.min_x, 300.0);
                    EXPECT_GT(result.max_x, 300.0);
                }
                ASSERT_EQ(preview_select_results(on, ids, 1), 0);
                const bool shown = preview_get_layout_index(on) == c.layout;
                EXPECT_EQ(preview_count_markers(on), shown ? 1u : 0u);
                if (c.layout == 1) {
                    EXPECT_EQ(preview_count_result_texts(on, result.first_item), shown ? 1u : 0u);
                }
            }
        }
        // The read summary is the drawing's, on every layout.
        ReadSummary layout_summary{};
        ReadSummary model_summary{};
        ASSERT_EQ(preview_get_read_summary(opened->layout, &layout_summary), 0);
        ASSERT_EQ(preview_get_read_summary(model, &model_summary), 0);
        EXPECT_EQ(layout_summary.filled, 1u);
        EXPECT_EQ(layout_summary.version_number, model_summary.version_number);
        EXPECT_EQ(layout_summary.flags, model_summary.flags);
        EXPECT_EQ(layout_summary.first_value, model_summary.first_value);
        EXPECT_EQ(layout_summary.second_value, model_summary.second_value);
    }
    // The two files give the same layout scene.
    const PreviewSnapshot& a = *dxf.layout;
    const PreviewSnapshot& b = *dwg.layout;
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        EXPECT_NEAR(a.segments[i].x1, b.segments[i].x1, 1e-9);
        EXPECT_NEAR(a.segments[i].y2, b.segments[i].y2, 1e-9);
    }
    ASSERT_EQ(a.texts.size(), b.texts.size());
}

// The sprinkler sheet's Layout1 opened from its model space and both snapshots released, as the
// viewer does when its tab is chosen: the worker thread that built the layout ends and leaves the
// C runtime's heap whole. (The Windows build's runtime frees a thread's thread_local objects before
// their destructors run; a thread_local array of the viewport clipping then freed a pointer read
// from released memory as the worker ended, and a later allocation crashed in the heap.)
TEST(LayoutFixtures, ALayoutOpenLeavesTheHeapWhole) {
    const std::filesystem::path path = test::fixtures_root() / "other_writers" / "sprinkler_sheet.dwg";
    if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "fixtures absent";
    {
        OpenedDrawing opened(path);
        ASSERT_EQ(opened.status, 0) << opened.message;
        ASSERT_EQ(preview_open_layout(opened.snapshot, 1, &opened.layout, nullptr), 0) << last_error_utf8();
        EXPECT_FALSE(opened.layout->fills.empty());
    }
#if defined(_WIN32)
    EXPECT_EQ(_heapchk(), _HEAPOK);
#endif
}

}  // namespace
}  // namespace cad
