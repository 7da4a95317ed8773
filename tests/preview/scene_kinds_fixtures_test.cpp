// The drawings of ../shared/fixtures/kinds/ with points, infinite lines, solids and traces, a
// multiline, meshes and a wipeout: each opens through the preview interface with the records its
// kinds should draw, in their places; the R2000 DWG of each drawing opens to the same scene as its
// DXF; and the drawing's model space placed inside a block by a reference draws the same records,
// moved with the reference. The tests skip when the folder is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/preview/build.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using namespace testing_preview;

std::filesystem::path kinds_folder() {
    return test::fixtures_root() / "kinds";
}

// A macro and not a function, because GTEST_SKIP returns from the function it is expanded in:
// inside a helper it would leave only the helper, and the test would go on to open missing files.
// It has to be the first statement of a test.
#define KINDS_REQUIRE_FOLDER()                                     \
    if (!std::filesystem::is_directory(kinds_folder())) {          \
        GTEST_SKIP() << "kinds folder absent: " << kinds_folder(); \
    }

// Looks for a segment anywhere in the list and accepts its ends in either order, so the checks
// depend neither on drawing order nor on the direction an edge was walked. It does not tell how
// often the segment occurs; the fixtures' exact counts cover that.
bool kinds_segment_present(std::span<const SceneSegment> segments, double x1, double y1, double x2,
                           double y2) {
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9; };
    for (const SceneSegment& s : segments) {
        if ((near(s.x1, x1) && near(s.y1, y1) && near(s.x2, x2) && near(s.y2, y2)) ||
            (near(s.x1, x2) && near(s.y1, y2) && near(s.x2, x1) && near(s.y2, y1)))
            return true;
    }
    return false;
}

// Copies one fill's slice out of the vertex array that all fills and masks share. The slice
// includes the NaN vertex that ends a ring, so callers comparing coordinates stop one short of its
// end. A fill index out of range throws from at().
std::vector<SceneFillVertex> kinds_fill_vertices(const PreviewSnapshot& s, std::size_t fill) {
    const SceneFill& f = s.fills.at(fill);
    return std::vector<SceneFillVertex>(s.fill_vertices.begin() + f.first_vertex,
                                        s.fill_vertices.begin() + f.first_vertex + f.vertex_count);
}

// One drawing and what it must give: exact record counts, which the block test uses again, and a
// check of positions that counts alone cannot show.
struct KindsFixture {
    const char* dxf;
    const char* dwg;  // null: the folder holds no DWG of the drawing
    std::uint32_t segments;
    std::uint32_t fills;
    std::uint32_t masks;
    std::uint32_t infinite_lines;
    std::function<void(const PreviewSnapshot&)> check;
};

// The table is built on the first call and shared by the tests through the reference. An ASSERT
// inside a check leaves only that lambda, so the calling loop goes on to the next drawing.
const std::vector<KindsFixture>& kinds_fixtures() {
    static const std::vector<KindsFixture> fixtures = {
        // Five points of style 34 (a plus in a circle) and size 2, and a line.
        {"points.dxf", "points_r2000.dwg", 5 * 34 + 1, 0, 0, 0,
         [](const PreviewSnapshot& s) {
             // The 34 in the segment count is the number of segments a point draws, not its style.
             // Size 2 gives the plus arms of 1 to each side, here 19 to 21 around x = 20; these
             // two strokes leave 32 segments for the circle.
             EXPECT_TRUE(kinds_segment_present(s.segments, 19, 0, 21, 0));
             EXPECT_TRUE(kinds_segment_present(s.segments, 20, -1, 20, 1));
             EXPECT_TRUE(kinds_segment_present(s.segments, 0, 10, 40, 10));
             // The extents hold the drawn symbols and not just the points' positions: the line
             // spans 0 to 40, and the symbols at its two ends in x add 1 on each side, giving -1
             // and 41.
             EXPECT_NEAR(s.min_x, -1.0, 1e-9);
             EXPECT_NEAR(s.max_x, 41.0, 1e-9);
             EXPECT_NEAR(s.min_y, -1.0, 1e-9);
         }},
        // A 100 × 100 square, an XLINE through its centre at 45 degrees and a RAY from its centre
        // down to the right: lines of their own, which the square's sides do not stop and which
        // leave the square the extents.
        {"xray.dxf", "xray_r2000.dwg", 4, 0, 0, 2,
         [](const PreviewSnapshot& s) {
             ASSERT_EQ(s.infinite_lines.size(), 2u);
             const SceneInfiniteLine& xline = s.infinite_lines[0];
             const SceneInfiniteLine& ray = s.infinite_lines[1];
             EXPECT_EQ(xline.ray, 0u);
             EXPECT_NEAR(xline.x, 50.0, 1e-9);
             EXPECT_NEAR(xline.y, 50.0, 1e-9);
             // Directions are stored at unit length: 45 degrees gives the square root of 0.5
             // twice, and the ray's direction (2, -1) is divided by its length, the square root of
             // 5.
             EXPECT_NEAR(xline.dx, std::sqrt(0.5), 1e-9);
             EXPECT_NEAR(xline.dy, std::sqrt(0.5), 1e-9);
             EXPECT_EQ(ray.ray, 1u);
             EXPECT_NEAR(ray.x, 50.0, 1e-9);
             EXPECT_NEAR(ray.dx, 2.0 / std::sqrt(5.0), 1e-9);
             EXPECT_NEAR(ray.dy, -1.0 / std::sqrt(5.0), 1e-9);
             EXPECT_EQ(s.min_x, 0.0);
             EXPECT_EQ(s.min_y, 0.0);
             EXPECT_EQ(s.max_x, 100.0);
             EXPECT_EQ(s.max_y, 100.0);
         }},
        // A red SOLID, a green TRACE and a blue three-corner SOLID: filled and outlined.
        {"solids.dxf", "solids_r2000.dwg", 12, 3, 0, 0,
         [](const PreviewSnapshot& s) {
             const std::uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
             // A fill's vertices are its corners, the first corner again and a closing NaN: 4 + 1
             // + 1 = 6 for the four-cornered shapes and 3 + 1 + 1 = 5 for the triangle.
             const std::uint32_t counts[] = {6, 6, 5};
             for (std::size_t i = 0; i < 3; ++i) {
                 EXPECT_EQ(s.fills[i].colour, colours[i]) << i;
                 EXPECT_EQ(s.fills[i].vertex_count, counts[i]) << i;
             }
             const std::vector<SceneFillVertex> square = kinds_fill_vertices(s, 0);
             const double expected[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
             for (std::size_t i = 0; i < 5; ++i) {
                 EXPECT_EQ(square[i].x, expected[i][0]) << i;
                 EXPECT_EQ(square[i].y, expected[i][1]) << i;
             }
             EXPECT_TRUE(std::isnan(square[5].x));
             const std::vector<SceneFillVertex> triangle = kinds_fill_vertices(s, 2);
             EXPECT_EQ(triangle[2].x, 45.0);
             EXPECT_EQ(triangle[2].y, 8.0);
         }},
        // The standard style's two lines, top-justified at scale 4: the vertices' line and one 4
        // below it, mitred at the corners.
        {"mline.dxf", "mline_r2000.dwg", 6, 0, 0, 0,
         [](const PreviewSnapshot& s) {
             EXPECT_TRUE(kinds_segment_present(s.segments, 0, 0, 40, 0));
             EXPECT_TRUE(kinds_segment_present(s.segments, 40, 30, 80, 30));
             // The vertices run (0, 0), (40, 0), (40, 30), (80, 30). The second line keeps 4 to
             // the right of that path, so its corners move along the mitre to (44, -4) and (44,
             // 26), while its ends stay at x = 0 and x = 80. Three segments a line make the 6
             // expected.
             EXPECT_TRUE(kinds_segment_present(s.segments, 0, -4, 44, -4));
             EXPECT_TRUE(kinds_segment_present(s.segments, 44, -4, 44, 26));
             EXPECT_TRUE(kinds_segment_present(s.segments, 44, 26, 80, 26));
         }},
        // A MESH cube (its top and bottom squares; the upright edges are points from above), a
        // polyface of a quadrilateral and a triangle, and a 3 × 3 polygon mesh.
        {"meshes.dxf", nullptr, 8 + 7 + 12, 0, 0, 0,
         [](const PreviewSnapshot& s) {
             // The sum is the cube's two squares (2 * 4), the polyface's quadrilateral and
             // triangle (4 + 3), and the polygon mesh's grid of three rows and three columns with
             // two edges each (6 + 6). The cube's upright edges must add nothing, not even
             // segments of no length.
             EXPECT_TRUE(kinds_segment_present(s.segments, 0, 0, 10, 0));
             EXPECT_TRUE(kinds_segment_present(s.segments, 30, 0, 40, 0));
             EXPECT_TRUE(kinds_segment_present(s.segments, 40, 10, 30, 0));
             EXPECT_TRUE(kinds_segment_present(s.segments, 50, 5, 55, 5));
             EXPECT_TRUE(kinds_segment_present(s.segments, 60, 5, 60, 10));
         }},
        // A LINE under a WIPEOUT whose frame the drawing shows: the wipeout's mask covers 10 to 20
        // by 0 to 10 and hides the line drawn before it; its frame is drawn after it.
        {"wipeout.dxf", "wipeout_r2000.dwg", 5, 0, 1, 0,
         [](const PreviewSnapshot& s) {
             ASSERT_EQ(s.masks.size(), 1u);
             const SceneMask& mask = s.masks[0];
             // A mask stores how many segments, fills and texts were drawn before it, and those
             // are the ones it covers. Here that is the first segment alone; the four frame edges
             // that complete the count of 5 come later and stay visible.
             EXPECT_EQ(mask.segment_count, 1u);
             EXPECT_TRUE(kinds_segment_present(std::span(s.segments).first(1), 0, 5, 30, 5));
             EXPECT_EQ(mask.fill_count, 0u);
             EXPECT_EQ(mask.text_count, 0u);
             // A mask's ring does not repeat its first corner as a fill's ring does: four corners
             // and the NaN make 5. Stopping here on any other count keeps the reads up to ring[4]
             // inside the mask's own vertices.
             ASSERT_EQ(mask.vertex_count, 5u);
             const SceneFillVertex* ring = s.fill_vertices.data() + mask.first_vertex;
             const double corners[4][2] = {{10, 0}, {20, 0}, {20, 10}, {10, 10}};
             // Corners are looked up in any order, since neither the starting corner nor the
             // turning direction of the ring matters to what it covers.
             for (const auto& corner : corners) {
                 EXPECT_TRUE(std::any_of(ring, ring + 4,
                                         [&](const SceneFillVertex& v) {
                                             return std::fabs(v.x - corner[0]) <= 1e-9 &&
                                                    std::fabs(v.y - corner[1]) <= 1e-9;
                                         }))
                     << corner[0] << " " << corner[1];
             }
             EXPECT_TRUE(std::isnan(ring[4].x));
             EXPECT_TRUE(kinds_segment_present(s.segments, 10, 0, 20, 0));
             EXPECT_TRUE(kinds_segment_present(s.segments, 20, 0, 20, 10));
             EXPECT_TRUE(kinds_segment_present(s.segments, 20, 10, 10, 10));
             EXPECT_TRUE(kinds_segment_present(s.segments, 10, 10, 10, 0));
         }},
    };
    return fixtures;
}

TEST(SceneKindsFixtures, EachDrawingDrawsItsKinds) {
    KINDS_REQUIRE_FOLDER();
    for (const KindsFixture& f : kinds_fixtures()) {
        SCOPED_TRACE(f.dxf);
        // The opened drawing has to outlive the checks, because the snapshot reference below
        // points into what it holds.
        const OpenedDrawing opened(kinds_folder() / f.dxf);
        ASSERT_EQ(opened.status, 0) << opened.message;
        const PreviewSnapshot& s = *opened.snapshot;
        EXPECT_EQ(preview_count_segments(opened.snapshot), f.segments);
        EXPECT_EQ(preview_count_fills(opened.snapshot), f.fills);
        EXPECT_EQ(preview_count_masks(opened.snapshot), f.masks);
        EXPECT_EQ(preview_count_infinite_lines(opened.snapshot), f.infinite_lines);
        // The interface must hand out the snapshot's own array and not a copy, hence the
        // comparison of pointers. It is made only when there are records, as nothing is asked of
        // the pointer for an empty list.
        if (f.masks != 0) {
            EXPECT_EQ(preview_get_masks(opened.snapshot), s.masks.data());
        }
        if (f.infinite_lines != 0) {
            EXPECT_EQ(preview_get_infinite_lines(opened.snapshot), s.infinite_lines.data());
        }
        f.check(s);
    }
}

TEST(SceneKindsFixtures, DwgAndDxfGiveTheSameScene) {
    KINDS_REQUIRE_FOLDER();
    for (const KindsFixture& f : kinds_fixtures()) {
        if (f.dwg == nullptr) continue;
        SCOPED_TRACE(f.dwg);
        const OpenedDrawing dxf(kinds_folder() / f.dxf);
        const OpenedDrawing dwg(kinds_folder() / f.dwg);
        ASSERT_EQ(dxf.status, 0) << dxf.message;
        ASSERT_EQ(dwg.status, 0) << dwg.message;
        const PreviewSnapshot& a = *dwg.snapshot;
        const PreviewSnapshot& b = *dxf.snapshot;
        // The tolerance grows with the longer side of the drawing: 1e-7 for the square of 100
        // units in xray.dxf. The DXF scene, b, is the measure and the DWG scene, a, is compared
        // with it.
        const double tolerance = 1e-9 * std::fmax(b.max_x - b.min_x, b.max_y - b.min_y);
        // Records are compared index by index, so both readers must also deliver the entities in
        // the same order. The sizes are asserted first because the loops index both lists by the
        // length of one.
        ASSERT_EQ(a.segments.size(), b.segments.size());
        for (std::size_t i = 0; i < a.segments.size(); ++i) {
            const SceneSegment& p = a.segments[i];
            const SceneSegment& q = b.segments[i];
            EXPECT_NEAR(p.x1, q.x1, tolerance) << i;
            EXPECT_NEAR(p.y1, q.y1, tolerance) << i;
            EXPECT_NEAR(p.x2, q.x2, tolerance) << i;
            EXPECT_NEAR(p.y2, q.y2, tolerance) << i;
            EXPECT_EQ(p.colour, q.colour) << i;
            EXPECT_EQ(p.line_weight, q.line_weight) << i;
        }
        ASSERT_EQ(a.fills.size(), b.fills.size());
        for (std::size_t i = 0; i < a.fills.size(); ++i) {
            EXPECT_EQ(a.fills[i].colour, b.fills[i].colour);
            EXPECT_EQ(a.fills[i].fill_rule, b.fills[i].fill_rule);
            const std::vector<SceneFillVertex> p = kinds_fill_vertices(a, i);
            const std::vector<SceneFillVertex> q = kinds_fill_vertices(b, i);
            ASSERT_EQ(p.size(), q.size());
            // The last vertex is left out because it is the NaN ending the ring, and EXPECT_NEAR
            // fails on NaN even when both sides are NaN. Writing v + 1 < size() instead of v <
            // size() - 1 also keeps an empty list from wrapping round.
            for (std::size_t v = 0; v + 1 < p.size(); ++v) {
                EXPECT_NEAR(p[v].x, q[v].x, tolerance);
                EXPECT_NEAR(p[v].y, q[v].y, tolerance);
            }
        }
        ASSERT_EQ(a.masks.size(), b.masks.size());
        for (std::size_t i = 0; i < a.masks.size(); ++i) {
            const SceneMask& p = a.masks[i];
            const SceneMask& q = b.masks[i];
            // Equal counts mean that the mask stands at the same place in the drawing order and so
            // hides the same segments in both scenes.
            EXPECT_EQ(p.segment_count, q.segment_count);
            ASSERT_EQ(p.vertex_count, q.vertex_count);
            for (std::uint32_t v = 0; v + 1 < p.vertex_count; ++v) {
                EXPECT_NEAR(a.fill_vertices[p.first_vertex + v].x, b.fill_vertices[q.first_vertex + v].x,
                            tolerance);
                EXPECT_NEAR(a.fill_vertices[p.first_vertex + v].y, b.fill_vertices[q.first_vertex + v].y,
                            tolerance);
            }
        }
        ASSERT_EQ(a.infinite_lines.size(), b.infinite_lines.size());
        for (std::size_t i = 0; i < a.infinite_lines.size(); ++i) {
            const SceneInfiniteLine& p = a.infinite_lines[i];
            const SceneInfiniteLine& q = b.infinite_lines[i];
            EXPECT_NEAR(p.x, q.x, tolerance);
            EXPECT_NEAR(p.y, q.y, tolerance);
            // Directions have unit length whatever the drawing's size, so they get a fixed and
            // tighter tolerance than positions.
            EXPECT_NEAR(p.dx, q.dx, 1e-12);
            EXPECT_NEAR(p.dy, q.dy, 1e-12);
            EXPECT_EQ(p.ray, q.ray);
        }
        EXPECT_EQ(a.texts.size(), b.texts.size());
        EXPECT_NEAR(a.min_x, b.min_x, tolerance);
        EXPECT_NEAR(a.max_y, b.max_y, tolerance);
    }
}

// The drawing's model space moved into a block "KINDS", drawn through one reference at (100, 50).
Document kinds_in_a_block(const Document& source) {
    Document document = source;
    const BlockRecord* model = block_record_by_name(document.block_records, "*Model_Space");
    // The handles are copied and the model's own handle is kept by value before new_block adds to
    // the block records, after which the pointer to the record may no longer hold.
    const std::vector<Handle> handles = model->entity_handles;
    const Handle model_handle = model->handle;
    const Handle block = new_block(document, "KINDS");
    for (const Handle handle : handles) {
        Entity copy = *entity_by_handle(document, handle);
        // The copy gives up the source's handle, because the original entity stays in the document
        // under it, and takes the block as its owner so that it is drawn only through a reference.
        entity_common(copy).handle = 0;
        entity_common(copy).owner = block;
        add_entity(document, copy);
    }
    // Only the model space's list is emptied, not the entities themselves; otherwise each drawing
    // would appear twice, once in place and once through the block. This has to happen before the
    // reference is added, or the reference would be dropped from the list too.
    const std::optional<std::size_t> position = document.block_records.position_of("*Model_Space");
    document.block_records.at_mut_same_handle(*position).entity_handles.clear();
    Insert insert = new_insert("KINDS", {100, 50, 0});
    // The reference belongs to the model space, which makes it the one thing left to draw there.
    // It sets a position but no scale or rotation, so every record should differ from its original
    // by (100, 50) alone.
    insert.common.owner = model_handle;
    add_entity(document, insert);
    return document;
}

TEST(SceneKindsFixtures, InsideABlockTheSameRecordsMoved) {
    KINDS_REQUIRE_FOLDER();
    for (const KindsFixture& f : kinds_fixtures()) {
        SCOPED_TRACE(f.dxf);
        // Reads the DXF into a document instead of opening it through the preview interface, since
        // the test needs entities it can move into a block. The reference to the model points into
        // this result, which therefore stays alive through the iteration.
        Result<DrawingReadResult> read = read_dxf_drawing(utf8_of(kinds_folder() / f.dxf));
        ASSERT_TRUE(read.has_value());
        const Document& model = read->document;
        const Document placed = kinds_in_a_block(model);
        const SceneBuildResult a = build_display_scene(model, SceneClipBox{});
        const SceneBuildResult b = build_display_scene(placed, SceneClipBox{});
        // Both scenes are held to the fixture's count, so the loop below stays inside both lists
        // and a record lost in both alike is noticed too.
        ASSERT_EQ(a.snapshot.segments.size(), f.segments);
        ASSERT_EQ(b.snapshot.segments.size(), f.segments);
        for (std::size_t i = 0; i < f.segments; ++i) {
            const SceneSegment& p = a.snapshot.segments[i];
            const SceneSegment& q = b.snapshot.segments[i];
            // For example, the multiline's corner at (44, -4) must come out at (144, 46).
            EXPECT_NEAR(q.x1, p.x1 + 100, 1e-9) << i;
            EXPECT_NEAR(q.y1, p.y1 + 50, 1e-9) << i;
            EXPECT_NEAR(q.x2, p.x2 + 100, 1e-9) << i;
            EXPECT_NEAR(q.y2, p.y2 + 50, 1e-9) << i;
            EXPECT_EQ(q.colour, p.colour) << i;
        }
        ASSERT_EQ(b.snapshot.fills.size(), f.fills);
        for (std::size_t i = 0; i < f.fills; ++i) {
            EXPECT_EQ(b.snapshot.fills[i].colour, a.snapshot.fills[i].colour);
            const std::vector<SceneFillVertex> p = kinds_fill_vertices(a.snapshot, i);
            const std::vector<SceneFillVertex> q = kinds_fill_vertices(b.snapshot, i);
            ASSERT_EQ(p.size(), q.size());
            for (std::size_t v = 0; v + 1 < p.size(); ++v) {
                EXPECT_NEAR(q[v].x, p[v].x + 100, 1e-9);
                EXPECT_NEAR(q[v].y, p[v].y + 50, 1e-9);
            }
        }
        ASSERT_EQ(b.snapshot.masks.size(), f.masks);
        for (std::size_t i = 0; i < f.masks; ++i) {
            const SceneMask& p = a.snapshot.masks[i];
            const SceneMask& q = b.snapshot.masks[i];
            // The count is compared without any shift: the wipeout in the block must still come
            // after the same segments as it did in model space, or it would hide others.
            EXPECT_EQ(q.segment_count, p.segment_count);
            ASSERT_EQ(q.vertex_count, p.vertex_count);
            for (std::uint32_t v = 0; v + 1 < p.vertex_count; ++v) {
                EXPECT_NEAR(b.snapshot.fill_vertices[q.first_vertex + v].x,
                            a.snapshot.fill_vertices[p.first_vertex + v].x + 100, 1e-9);
                EXPECT_NEAR(b.snapshot.fill_vertices[q.first_vertex + v].y,
                            a.snapshot.fill_vertices[p.first_vertex + v].y + 50, 1e-9);
            }
        }
        ASSERT_EQ(b.snapshot.infinite_lines.size(), f.infinite_lines);
        for (std::size_t i = 0; i < f.infinite_lines; ++i) {
            const SceneInfiniteLine& p = a.snapshot.infinite_lines[i];
            const SceneInfiniteLine& q = b.snapshot.infinite_lines[i];
            // Only the base point moves with the reference, for the XLINE from (50, 50) to (150,
            // 100). A direction is no position, so adding the shift to it would turn the line.
            EXPECT_NEAR(q.x, p.x + 100, 1e-9);
            EXPECT_NEAR(q.y, p.y + 50, 1e-9);
            EXPECT_NEAR(q.dx, p.dx, 1e-12);
            EXPECT_NEAR(q.dy, p.dy, 1e-12);
        }
    }
}

}  // namespace
}  // namespace cad
