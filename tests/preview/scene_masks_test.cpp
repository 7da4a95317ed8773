// Wipeouts' masks in the draw order (what each counts as drawn before it, in model space, in block
// copies and in a layout, its own and through a viewport), the frame of a wipeout of an unknown
// boundary type, the corpus drawings' wipeouts, and the extents of a drawing of one point.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/dwg/dwg_reader.h"
#include "core/model/drawing_layouts.h"
#include "core/model/entities/block_refs.h"
#include "core/model/objects/layout.h"
#include "core/preview/build.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using namespace testing_preview;

// A wipeout over 10 to 30 by 0 to 10 (a one-pixel image, the default boundary of its two corners).
Wipeout masks_wipeout(double x = 10, double y = 0) {
    Wipeout wipeout = default_wipeout();
    wipeout.insertion = {x, y, 0};
    wipeout.u_vector = {20, 0, 0};
    wipeout.v_vector = {0, 10, 0};
    return wipeout;
}

// The ring of a mask without its separator.
std::vector<Point2> masks_ring(const PreviewSnapshot& s, const SceneMask& mask) {
    std::vector<Point2> ring;
    for (std::uint32_t v = 0; v < mask.vertex_count; ++v) {
        const SceneFillVertex& p = s.fill_vertices.at(mask.first_vertex + v);
        if (std::isnan(p.x)) break;
        ring.push_back({p.x, p.y});
    }
    return ring;
}

// The least and largest x and y of a ring.
SceneExtents masks_box(const std::vector<Point2>& ring) {
    SceneExtents box;
    for (const Point2& p : ring)
        box.grow(p.x, p.y);
    return box;
}

void masks_set_frames(Document& document, bool shown) {
    WipeoutVariables variables;
    variables.common.handle = 0x700;
    variables.display_frame = shown ? 1 : 0;
    document.objects.insert(0x700, DocObject{variables});
}

TEST(SceneMasks, EachCountsWhatIsDrawnBeforeIt) {
    for (const bool frames : {true, false}) {
        SCOPED_TRACE(frames ? "frames shown" : "frames hidden");
        Document document = drawing();
        masks_set_frames(document, frames);
        add(document, line(0, 5, 40, 5));
        add(document, text("UNDER", 12, 2));
        add(document, new_solid({11, 1, 0}, {12, 1, 0}, {11, 2, 0}, {12, 2, 0}));
        add(document, masks_wipeout());
        add(document, line(0, 8, 40, 8));
        add(document, text("OVER", 12, 7));
        add(document, masks_wipeout(50, 0));
        const PreviewSnapshot s = build_display_scene(document, SceneClipBox{}).snapshot;
        ASSERT_EQ(s.masks.size(), 2u);
        // Before the first: the line, the solid's outline, the text and the solid's fill.
        const SceneMask& first = s.masks[0];
        EXPECT_EQ(first.segment_count, 1u + 4u);
        EXPECT_EQ(first.text_count, 1u);
        EXPECT_EQ(first.fill_count, 1u);
        EXPECT_EQ(first.image_count, 0u);
        EXPECT_EQ(first.infinite_line_count, 0u);
        const SceneExtents box = masks_box(masks_ring(s, first));
        EXPECT_EQ(masks_ring(s, first).size(), 4u);
        EXPECT_NEAR(box.min_x, 10.0, 1e-9);
        EXPECT_NEAR(box.max_x, 30.0, 1e-9);
        EXPECT_NEAR(box.min_y, 0.0, 1e-9);
        EXPECT_NEAR(box.max_y, 10.0, 1e-9);
        // The first's frame is drawn after it, over it; then the second line and text.
        const SceneMask& second = s.masks[1];
        EXPECT_EQ(second.segment_count, first.segment_count + (frames ? 4u : 0u) + 1u);
        EXPECT_EQ(second.text_count, 2u);
        EXPECT_EQ(s.segments.size(), second.segment_count + (frames ? 4u : 0u));
        // The masks' rings are no filled areas and leave the extents alone when no frame is drawn.
        EXPECT_EQ(s.fills.size(), 1u);
        EXPECT_NEAR(s.max_x, frames ? 70.0 : 40.0, 1e-9);
    }
}

TEST(SceneMasks, InBlockCopiesInTheirPlaces) {
    Document document = drawing();
    const Handle block = new_block(document, "W");
    add_to(document, block, line(0, 5, 40, 5));
    add_to(document, block, masks_wipeout());
    Insert a = new_insert("W", {0, 100, 0});
    Insert b = new_insert("W", {200, 0, 0});
    b.scale_x = 2.0;
    b.scale_y = 2.0;
    add(document, a);
    add(document, line(0, 0, 1, 1));
    add(document, b);
    const PreviewSnapshot s = build_display_scene(document, SceneClipBox{}).snapshot;
    ASSERT_EQ(s.masks.size(), 2u);
    EXPECT_EQ(s.masks[0].segment_count, 1u);
    // The first copy's frame and line, the model-space line, the second copy's line.
    EXPECT_EQ(s.masks[1].segment_count, 1u + 4u + 1u + 1u);
    const SceneExtents first = masks_box(masks_ring(s, s.masks[0]));
    EXPECT_NEAR(first.min_x, 10.0, 1e-9);
    EXPECT_NEAR(first.min_y, 100.0, 1e-9);
    EXPECT_NEAR(first.max_x, 30.0, 1e-9);
    EXPECT_NEAR(first.max_y, 110.0, 1e-9);
    const SceneExtents second = masks_box(masks_ring(s, s.masks[1]));
    EXPECT_NEAR(second.min_x, 220.0, 1e-9);
    EXPECT_NEAR(second.min_y, 0.0, 1e-9);
    EXPECT_NEAR(second.max_x, 260.0, 1e-9);
    EXPECT_NEAR(second.max_y, 20.0, 1e-9);
}

// A boundary of four points (a triangle and its first point again) under each boundary type.
TEST(SceneMasks, UnknownBoundaryTypeKeepsItsFrameAndIsTold) {
    struct Case {
        const char* name;
        std::uint16_t type;
        std::vector<Point2> boundary;
        std::size_t sides;  // of the frame and the mask's ring
        bool told;
    };
    const std::vector<Point2> triangle{{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}, {-0.5, -0.5}};
    const Case cases[] = {
        {"polygon", 2, triangle, 3, false},
        {"rectangle of the first two points", 1, {{-0.5, -0.5}, {0.5, 0.5}, {0.0, 0.5}}, 4, false},
        {"type 0: its points", 0, triangle, 3, true},
        {"type 7: its points", 7, triangle, 3, true},
        {"type 0 with two points: the image", 0, {{-0.5, -0.5}, {0.0, 0.0}}, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        Wipeout wipeout = masks_wipeout();
        wipeout.clip_boundary_type = c.type;
        wipeout.clip_boundary = c.boundary;
        add(document, wipeout);
        const PreviewSnapshot s = build_display_scene(document, SceneClipBox{}).snapshot;
        EXPECT_EQ(s.segments.size(), c.sides);
        ASSERT_EQ(s.masks.size(), 1u);
        EXPECT_EQ(masks_ring(s, s.masks[0]).size(), c.sides);
        std::size_t told = 0;
        for (const Notification& n : s.notifications.entries)
            told += n.message.find("wipeout(s) of an unknown clip boundary type") != std::string::npos;
        EXPECT_EQ(told, c.told ? 1u : 0u);
    }
}

TEST(SceneMasks, LayoutMasksOfItsOwnAndThroughAViewport) {
    Document document = drawing();
    // Model space: a line under a wipeout over 10 to 30 by 0 to 10.
    add(document, line(0, 5, 40, 5));
    add(document, masks_wipeout());
    // Paper: a wipeout of its own, then a viewport of 100 × 100 at (200, 100) showing model space
    // around (20, 5) at scale 2 (view height 50).
    const Handle paper = block_record_by_name(document.block_records, "*Paper_Space")->handle;
    add_to(document, paper, line(0, 0, 5, 0));
    add_to(document, paper, masks_wipeout(0, 20));
    Viewport v = default_viewport();
    v.center = {200, 100, 0};
    v.width = 100;
    v.height = 100;
    v.view->view_center = {20, 5};
    v.view->view_height = 50;
    v.viewport_id = 2;
    add_to(document, paper, v);
    auto open = std::make_shared<OpenDrawing>();
    open->document = std::move(document);
    open->layouts = drawing_layouts(open->document);
    open->budget_bytes = SCENE_BUDGET_FLOOR_BYTES;
    PreviewBuildResult built = build_layout_preview(open, 1, nullptr);
    ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(built));
    const PreviewSnapshot& s = std::get<PreviewSnapshot>(built);
    ASSERT_EQ(s.masks.size(), 2u);
    // The paper's own mask, after the paper's line.
    EXPECT_EQ(s.masks[0].segment_count, 1u);
    const SceneExtents own = masks_box(masks_ring(s, s.masks[0]));
    EXPECT_NEAR(own.min_y, 20.0, 1e-9);
    // The model's mask mapped onto paper (x 10..30 → 180..220, y 0..10 → 90..110), after the model
    // line mapped before it and before anything the viewport draws after it.
    const SceneMask& seen = s.masks[1];
    ASSERT_GE(seen.segment_count, 1u);
    const SceneSegment& under = s.segments[seen.segment_count - 1];
    EXPECT_NEAR(under.y1, 100.0, 1e-9);
    EXPECT_NEAR(under.y2, 100.0, 1e-9);
    const SceneExtents mapped = masks_box(masks_ring(s, seen));
    EXPECT_NEAR(mapped.min_x, 180.0, 1e-9);
    EXPECT_NEAR(mapped.max_x, 220.0, 1e-9);
    EXPECT_NEAR(mapped.min_y, 90.0, 1e-9);
    EXPECT_NEAR(mapped.max_y, 110.0, 1e-9);
    EXPECT_GE(seen.segment_count, s.masks[0].segment_count);
}

TEST(SceneMasks, CorpusWipeoutsMask) {
    CAD_REQUIRE_CORPUS(root);
    // WIPEOUT 258 (a polygon of 12 corners) and 75A (4 corners) in model space, drawn in stored
    // order: each masks what is drawn before it.
    for (const char* name :
         {"example_2000.dxf", "example_2018.dxf", "example_2004.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(name);
        const OpenedDrawing opened(root / name);
        ASSERT_EQ(opened.status, 0) << opened.message;
        const PreviewSnapshot& s = *opened.snapshot;
        ASSERT_EQ(s.masks.size(), 2u);
        EXPECT_EQ(masks_ring(s, s.masks[0]).size(), 12u);
        EXPECT_EQ(masks_ring(s, s.masks[1]).size(), 4u);
        EXPECT_GT(s.masks[0].segment_count, 0u);
        EXPECT_GE(s.masks[1].segment_count, s.masks[0].segment_count);
        // 258: insertion (2788.2, -762.1), 1757.9 across.
        const SceneExtents box = masks_box(masks_ring(s, s.masks[0]));
        EXPECT_GT(box.min_x, 2788.0);
        EXPECT_LT(box.max_x, 2788.3 + 1758.0);
    }
}

// ---- Extents of no size --------------------------------------------------------------------------

TEST(SceneExtentsOfOnePoint, AViewOfTwentyTextHeights) {
    struct Case {
        const char* name;
        double x, y;
        double text_size;
        double half;  // of the view
    };
    const Case cases[] = {
        {"the default text height", 3.0, 4.0, 2.5, 25.0},
        {"a text height of 0.2", -7.0, 100.0, 0.2, 2.0},
        {"no usable text height", 0.0, 0.0, -1.0, 25.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        document.header.textsize = c.text_size;
        Point point = default_point();
        point.location = {c.x, c.y, 0};
        add(document, point);
        const PreviewSnapshot s = build_display_snapshot(document);
        EXPECT_NEAR(s.min_x, c.x - c.half, 1e-9);
        EXPECT_NEAR(s.max_x, c.x + c.half, 1e-9);
        EXPECT_NEAR(s.min_y, c.y - c.half, 1e-9);
        EXPECT_NEAR(s.max_y, c.y + c.half, 1e-9);
        // The dot is still drawn where the point is.
        ASSERT_EQ(s.segments.size(), 1u);
        EXPECT_EQ(s.segments[0].x1, c.x);
    }
    // A line beside the point: its extents as drawn.
    Document document = drawing();
    add(document, default_point());
    add(document, line(0, 0, 10, 0));
    const PreviewSnapshot s = build_display_snapshot(document);
    EXPECT_EQ(s.min_x, 0.0);
    EXPECT_EQ(s.max_x, 10.0);
    EXPECT_EQ(s.min_y, 0.0);
    EXPECT_EQ(s.max_y, 0.0);
}

TEST(SceneExtentsOfOnePoint, CorpusPointDrawings) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"2000/Point.dwg", "2007/Point.dwg", "2018/Point.dwg"}) {
        SCOPED_TRACE(name);
        const OpenedDrawing opened(root / name);
        ASSERT_EQ(opened.status, 0) << opened.message;
        const PreviewSnapshot& s = *opened.snapshot;
        Result<DrawingReadResult> read = read_dwg_drawing(utf8_of(root / name), DwgProgress{}, 0);
        ASSERT_TRUE(read.has_value());
        const double text_size = read->document.header.textsize;
        ASSERT_GT(text_size, 0.0);
        EXPECT_NEAR(s.max_x - s.min_x, 20.0 * text_size, 1e-9 * text_size);
        EXPECT_NEAR(s.max_y - s.min_y, 20.0 * text_size, 1e-9 * text_size);
    }
}

}  // namespace
}  // namespace cad
