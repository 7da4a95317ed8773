/*
 * Checks the steps that turn a drawing into a display snapshot: the clip box taken from the
 * header, its margins, the repeated walks over the entities, and the byte budget that limits what
 * a walk may keep. The first tests call the small functions directly with tables of boundary
 * values, and the later ones build a document in memory and run build_display_snapshot over it.
 * There the header extents must be set before the build, because they decide what is culled. The
 * results are read back as counts of segments, curves, texts and fills, as extents, and as
 * notifications.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/preview/scene/display_snapshot.h"
#include "tests/preview/hatch_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using namespace testing_preview;

using test_values::INF;
using test_values::NaN;

// A header box counts only when both sides are positive, finite and shorter than 1e15. The limit
// itself is refused: 1e15 fails while 1e15 - 1 passes, and doubles of that size still tell the two
// apart. The default corners are reversed (1e20 down to -1e20), so a header that was not filled in
// yields no box.
TEST(PreviewDisplaySnapshot, HeaderBoxValidity) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"defaults", 1e20, 1e20, -1e20, -1e20, false}, {"zero width", 0, 0, 0, 10, false},
        {"y reversed", 0, 10, 10, 0, false},           {"NaN", 0, 0, NaN, 10, false},
        {"infinite", -INF, 0, 10, 10, false},          {"exactly 1e15 wide", 0, 0, 1e15, 10, false},
        {"just below 1e15", 0, 0, 1e15 - 1, 10, true}, {"ordinary", 0, 0, 100, 50, true},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        document.header.extmin = {c.x0, c.y0, 0};
        document.header.extmax = {c.x1, c.y1, 0};
        EXPECT_EQ(header_clip_of(document).has_value(), c.valid) << c.name;
    }
}

// A margin of 3 survives only on a side that the content does not cross. The content reaches x =
// 500, past the header's 100, so the right side stays at 100, while the top at 99 is inside and
// moves out to 103. Empty extents give the header box without margins.
TEST(PreviewDisplaySnapshot, AdjustedBoxKeepsMarginsWhereContentStaysInside) {
    const HeaderClip header{0, 0, 100, 100, 3, 3};
    const SceneClipBox stray = adjusted_clip_box(header, SceneExtents{1, 1, 500, 99});
    EXPECT_EQ(stray.min_x, -3.0);
    EXPECT_EQ(stray.min_y, -3.0);
    EXPECT_EQ(stray.max_x, 100.0);
    EXPECT_EQ(stray.max_y, 103.0);
    const SceneClipBox nothing = adjusted_clip_box(header, SceneExtents{});
    EXPECT_EQ(nothing.min_x, 0.0);
    EXPECT_EQ(nothing.max_y, 100.0);
}

// The header box is 0 to 100, so a line at x = 1000 is culled as long as something else is drawn.
// When it is the only content, culling would leave an empty picture, and the result must show it
// with extents 1000 to 1001. A drawing with no lines gets extents 0 to 1, which keeps the width
// above zero.
TEST(PreviewDisplaySnapshot, WalksAndExtents) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::size_t segments;
        double min_x, max_x;
    };
    const std::vector<Case> cases = {
        {"inside: drawn extents", {line(10, 10, 20, 20)}, 1, 10, 20},
        {"stray line culled", {line(10, 10, 20, 20), line(1000, 10, 1001, 10)}, 1, 10, 20},
        {"everything outside: third walk unclipped", {line(1000, 10, 1001, 10)}, 1, 1000, 1001},
        {"nothing: unit extents", {}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Document document = drawing();
        document.header.extmin = {0, 0, 0};
        document.header.extmax = {100, 100, 0};
        for (const Line& l : c.lines)
            add(document, l);
        const PreviewSnapshot snapshot = build_display_snapshot(document);
        EXPECT_EQ(snapshot.segments.size(), c.segments) << c.name;
        EXPECT_EQ(snapshot.min_x, c.min_x) << c.name;
        EXPECT_EQ(snapshot.max_x, c.max_x) << c.name;
        EXPECT_EQ(empty_drawing_message(snapshot).has_value(), c.segments == 0) << c.name;
    }
}

TEST(PreviewDisplaySnapshot, OnlyTextsShowSomething) {
    Document document = drawing();
    add(document, text("hello", 0, 0));
    const PreviewSnapshot snapshot = build_display_snapshot(document);
    EXPECT_TRUE(snapshot.segments.empty());
    ASSERT_EQ(snapshot.texts.size(), 1u);
    EXPECT_NE(snapshot.text_anchors[0].entity_handle, 0u);
    EXPECT_FALSE(empty_drawing_message(snapshot).has_value());
}

TEST(PreviewDisplaySnapshot, BudgetOfAFileGrowsWithItsSize) {
    // The budget is the floor plus 128 bytes for each byte of the file, held at the ceiling: 1000
    // bytes add 128000, and 5 MiB add 640 MiB. The last row guards the multiplication, since 2^62
    // times 128 does not fit in 64 bits and a wrapped product would come out as a small budget.
    struct Case {
        std::uint64_t file_bytes;
        std::uint64_t budget;
    };
    const std::vector<Case> cases = {
        {0, SCENE_BUDGET_FLOOR_BYTES},
        {1000, SCENE_BUDGET_FLOOR_BYTES + 128000},
        {5u << 20, SCENE_BUDGET_FLOOR_BYTES + (640u << 20)},
        {60u << 20, SCENE_BUDGET_BYTES},
        {std::uint64_t{1} << 62, SCENE_BUDGET_BYTES},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene_budget_for_file(c.file_bytes), c.budget) << c.file_bytes;
}

// The copies a walk may make follow its byte budget, up to the fixed ceiling.
TEST(PreviewDisplaySnapshot, BlockCopiesFollowTheBudget) {
    // The expected counts follow one copy per 256 bytes, rounded down, so 255 bytes allow none. A
    // file of 1 MiB adds 128 MiB to the floor, and 2^27 / 2^8 gives the extra 2^19 copies.
    struct Case {
        std::uint64_t budget_bytes;
        std::uint64_t copies;
    };
    const std::vector<Case> cases = {
        {0, 0},
        {255, 0},
        {SCENE_BUDGET_FLOOR_BYTES, 262144},
        {scene_budget_for_file(1u << 20), 262144 + (1u << 19)},
        {SCENE_BUDGET_BYTES, BLOCK_EXPANSION_BUDGET},
        {std::uint64_t{1} << 62, BLOCK_EXPANSION_BUDGET},
    };
    for (const Case& c : cases)
        EXPECT_EQ(block_copies_for_budget(c.budget_bytes), c.copies) << c.budget_bytes;
}

TEST(PreviewDisplaySnapshot, DrawingOverTheBudgetIsDrawnAgainWithBoundedArcs) {
    // 1000 unit semicircles in a drawing a million units wide. Dashed, they are drawn as segments: 24
    // pieces each by the step rule, one each within a chord error of 1e-5 of the drawing's size. Plain,
    // each is one curve record, whatever the budget that holds them.
    struct Case {
        const char* name;
        bool dashed;
        // Counted in segments even for the curve cases, so that both kinds are tried against the
        // same number of bytes. With room for 5000, the 24000 pieces of the step rule do not fit
        // but 1000 single chords do; with room for 500, the list is cut at 500.
        std::uint64_t budget_segments;
        std::size_t segments;
        std::size_t curves;
        bool budget_noted;
    };
    const std::vector<Case> cases = {
        {"fits with the step rule", true, 30000, 24000, 0, false},
        {"fits once the arcs are bounded", true, 5000, 1000, 0, false},
        {"does not fit even then: cut short and noted", true, 500, 500, 0, true},
        {"curves in the room of the step rule", false, 30000, 0, 1000, false},
        {"curves in the room of bounded arcs", false, 5000, 0, 1000, false},
        {"curves cut short and noted", false, 500, 0, 500 * sizeof(SceneSegment) / sizeof(SceneCurve), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        document.header.extmin = {0, 0, 0};
        document.header.extmax = {1e6, 1e6, 0};
        document.linetypes.insert_or_replace(linetype("DASHED", {1.0, -0.5}));
        for (int i = 0; i < 1000; ++i) {
            LwPolyline p = default_lwpolyline();
            const double x = 1000.0 * i;
            // A bulge is the tangent of a quarter of the arc's angle, so 1 makes a semicircle,
            // here of radius 1 over a chord of 2. The permitted chord error is 1e-5 of 1e6, or 10
            // units, more than the arc's height of 1, which is why one chord is enough.
            p.vertices = {LwVertex{x, 10, 1, 0, 0, 0}, LwVertex{x + 2, 10, 0, 0, 0, 0}};
            if (c.dashed) p.common.linetype = "DASHED";
            add(document, p);
        }
        // Room for the layer row as well.
        const std::uint64_t budget = c.budget_segments * sizeof(SceneSegment) + 64;
        const PreviewSnapshot snapshot = build_display_snapshot(document, budget);
        EXPECT_EQ(snapshot.segments.size(), c.segments);
        EXPECT_EQ(snapshot.curves.size(), c.curves);
        bool noted = false;
        for (const Notification& n : snapshot.notifications.entries)
            noted = noted || n.message == SCENE_BUDGET_MESSAGE;
        EXPECT_EQ(noted, c.budget_noted);
        // Drawing again must not repeat the note: one entry when the scene is cut short, and none
        // when the second attempt fits.
        EXPECT_EQ(snapshot.notifications.entries.size(), c.budget_noted ? 1u : 0u);
    }
}

TEST(PreviewDisplaySnapshot, ExtentsStayFiniteWhateverTheCoordinates) {
    // Each drawing holds one sound line and one hostile record; the hostile one is left out with a
    // notification, or drawn as its chord, and the extents keep a finite width and height.
    const double big = 1e308;
    struct Case {
        const char* name;
        Entity hostile;
        std::size_t segments;
        std::size_t texts;
    };
    LwPolyline bulged = default_lwpolyline();
    bulged.vertices = {LwVertex{0, 0, big, 0, 0, 0}, LwVertex{4, 0, 0, 0, 0, 0}};
    // Hatches with one corner of their square out of range: left out whole, solid or patterned.
    const auto hatch = [](double corner, bool solid) {
        Hatch h = default_hatch();
        h.solid_fill = solid;
        h.pattern_name = solid ? "SOLID" : "USER";
        if (!solid) h.pattern_lines = {pattern_line(0.0, 0.0, 0.0, 0.0, 0.5)};
        // The moved corner ends one edge and starts the next, so the loop stays closed and the
        // coordinate's value is the only thing wrong with it. With corner = 4 the path is a plain
        // 4 by 4 square.
        h.boundary_paths = {boundary_path({line_edge(0, 0, 4, 0), line_edge(4, 0, corner, 4),
                                           line_edge(corner, 4, 0, 4), line_edge(0, 4, 0, 0)})};
        return Entity{std::move(h)};
    };
    const std::vector<Case> cases = {
        {"lines at -1e308 and 1e308", Entity{line(-big, 0, big, 0)}, 1, 0},
        {"text of height 1e308", Entity{text("AB", 0, 0, big)}, 1, 0},
        {"text at 1e308", Entity{text("AB", big, big)}, 1, 0},
        {"bulge 1e308", Entity{bulged}, 2, 0},
        {"solid hatch with a corner at 1e308", hatch(big, true), 1, 0},
        {"solid hatch with a corner at -1e308", hatch(-big, true), 1, 0},
        {"solid hatch with a NaN corner", hatch(NaN, true), 1, 0},
        {"pattern hatch with a corner at 1e308", hatch(big, false), 1, 0},
        {"pattern hatch with an infinite corner", hatch(INF, false), 1, 0},
    };
    for (const bool with_header : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (with_header ? ", with header extents" : ""));
            Document document = drawing();
            if (with_header) {
                document.header.extmin = {-10, -10, 0};
                document.header.extmax = {10, 10, 0};
            }
            add(document, line(1, 1, 2, 2));
            add(document, c.hostile);
            const PreviewSnapshot snapshot = build_display_snapshot(document);
            EXPECT_EQ(snapshot.segments.size(), c.segments);
            EXPECT_EQ(snapshot.texts.size(), c.texts);
            EXPECT_TRUE(snapshot.fills.empty());
            // The difference is tested, not the two ends. Both -1e308 and 1e308 are finite, yet
            // their distance of 2e308 is beyond the range of a double and becomes infinite.
            EXPECT_TRUE(std::isfinite(snapshot.max_x - snapshot.min_x))
                << snapshot.min_x << " " << snapshot.max_x;
            EXPECT_TRUE(std::isfinite(snapshot.max_y - snapshot.min_y))
                << snapshot.min_y << " " << snapshot.max_y;
            ASSERT_EQ(snapshot.notifications.entries.size(), 1u);
            EXPECT_EQ(snapshot.notifications.entries[0].kind, NOTIFICATION_FAILURE);
        }
    }
    // The same square with its corner in range is drawn, solid and patterned.
    for (const bool solid : {true, false}) {
        // Without this control, a build that dropped all hatches would pass the cases above. The
        // solid square must give one fill and no segments, and the patterned one segments and no
        // fill.
        Document document = drawing();
        add(document, std::get<Hatch>(hatch(4.0, solid)));
        const PreviewSnapshot snapshot = build_display_snapshot(document);
        EXPECT_EQ(snapshot.fills.size(), solid ? 1u : 0u);
        EXPECT_EQ(snapshot.segments.empty(), solid);
        EXPECT_TRUE(snapshot.notifications.entries.empty());
    }
}

}  // namespace
}  // namespace cad
