/*
 * Checks the bounding boxes computed for segments, fills, texts and curves, and the spatial
 * indexes built over them. Single boxes are tested first, including how non-finite input ends in a
 * box of NaN values or an empty one. Then whole scenes go through prepare_scene_indexes, which
 * fills a SceneBoxes with one box per item and an index for each kind. Queries take an index
 * together with the boxes it was built from. Items without a usable box keep their place in the
 * numbering, so box positions match item positions.
 */
#include "desktop/canvas/item_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/desktop/native/non_finite.h"

namespace cad::desktop {
namespace {

using test::INF;
using test::NaN;

// NaN is unequal to itself, so such a box cannot be checked by comparing it with an expected one.
bool all_nan(const ItemBox& b) {
    return std::isnan(b.min_x) && std::isnan(b.min_y) && std::isnan(b.max_x) && std::isnan(b.max_y);
}

SceneSegment segment(double x1, double y1, double x2, double y2, double width) {
    return SceneSegment{x1, y1, x2, y2, 0xffffff, 0, 25, 0, width};
}

// Half the width is added on all four sides, past the ends too: a width of 2 on x 0 to 10 gives -1
// to 11. A negative width counts by its size, and one that is not finite counts as zero. A
// coordinate that is not finite spoils the whole box.
TEST(ItemBoxes, Segments) {
    struct Case {
        SceneSegment s;
        // When set, the row's box is a filler and is not compared.
        bool nan;
        ItemBox box;
    };
    const Case cases[] = {
        {segment(5, 1, 2, 3, 0), false, {2, 1, 5, 3}},
        {segment(0, 0, 10, 0, 2), false, {-1, -1, 11, 1}},
        {segment(0, 0, 10, 0, -4), false, {-2, -2, 12, 2}},
        {segment(0, 0, 10, 0, INF), false, {0, 0, 10, 0}},
        {segment(0, 0, 10, 0, NaN), false, {0, 0, 10, 0}},
        {segment(NaN, 0, 10, 0, 0), true, {}},
        {segment(0, 0, 10, INF, 0), true, {}},
    };
    for (const Case& c : cases) {
        const ItemBox b = segment_item_box(c.s);
        if (c.nan) {
            EXPECT_TRUE(all_nan(b));
            continue;
        }
        EXPECT_EQ(b.min_x, c.box.min_x);
        EXPECT_EQ(b.min_y, c.box.min_y);
        EXPECT_EQ(b.max_x, c.box.max_x);
        EXPECT_EQ(b.max_y, c.box.max_y);
    }
}

// A vertex counts only if both its coordinates are finite, so separators between rings do not
// disturb the extent.
TEST(ItemBoxes, Fills) {
    const std::vector<SceneFillVertex> mixed{{1, 2}, {NaN, NaN}, {-3, 8}, {INF, 0}, {4, -1}};
    ItemBox b = fill_item_box(mixed.data(), static_cast<std::uint32_t>(mixed.size()));
    EXPECT_EQ(b.min_x, -3);
    EXPECT_EQ(b.min_y, -1);
    EXPECT_EQ(b.max_x, 4);
    EXPECT_EQ(b.max_y, 8);
    // The first and last vertices each have one finite coordinate. Using it would give a real x or
    // y bound instead of the empty box.
    const std::vector<SceneFillVertex> none{{NaN, 1}, {INF, -INF}, {2, NaN}};
    b = fill_item_box(none.data(), 3);
    // The empty box is inverted, with its minimum at plus infinity and its maximum at minus
    // infinity, so it contains nothing and box_is_indexable refuses it.
    EXPECT_EQ(b.min_x, INF);
    EXPECT_EQ(b.min_y, INF);
    EXPECT_EQ(b.max_x, -INF);
    EXPECT_EQ(b.max_y, -INF);
    EXPECT_FALSE(box_is_indexable(b));
}

// A text's box is a square around its insertion point, with a radius wide enough for any rotation.
// The radius grows with the character count and the style's alignment, width factor and slant. The
// fourth value of a text does not enter the radius, yet it must be finite.
TEST(ItemBoxes, Texts) {
    struct Case {
        SceneText t;
        SceneTextStyle style;
        double r;  // NaN: the box is four NaN values
    };
    const SceneTextStyle plain = default_text_style();
    // The slant enters the radius by its tangent, so atan(0.25) gives the 0.25 in the sum below.
    const SceneTextStyle aligned{0.5, 1.0, 0.8, std::atan(0.25), 0, 0};
    const Case cases[] = {
        // 2 × ((0 + 1) × 4 + 1 × (3 × 5 + 4) × 1) = 2 × 23
        {SceneText{10, 20, 2, 0, 0, 5, 0, 0}, plain, 46},
        // 1 × ((0.25 + 1) × 5 + 1.5 × (3 × 2 + 4) × 0.8) = 6.25 + 12
        {SceneText{0, 0, -1, 1, 0, 2, 0, 0}, aligned, 18.25},
        {SceneText{0, 0, INF, 0, 0, 2, 0, 0}, plain, NaN},
        {SceneText{0, NaN, 1, 0, 0, 2, 0, 0}, plain, NaN},
        {SceneText{0, 0, 1, INF, 0, 2, 0, 0}, plain, NaN},
        {SceneText{0, 0, 1, 0, 0, 2, 0, 0}, SceneTextStyle{0, 0, NaN, 0, 0, 0}, NaN},
    };
    for (const Case& c : cases) {
        const ItemBox b = text_item_box(c.t, c.style);
        // A radius of NaN marks rows that expect a spoiled box; comparing it with == would never
        // match.
        if (std::isnan(c.r)) {
            EXPECT_TRUE(all_nan(b));
            continue;
        }
        EXPECT_DOUBLE_EQ(b.min_x, c.t.x - c.r);
        EXPECT_DOUBLE_EQ(b.max_x, c.t.x + c.r);
        EXPECT_DOUBLE_EQ(b.min_y, c.t.y - c.r);
        EXPECT_DOUBLE_EQ(b.max_y, c.t.y + c.r);
    }
}

// A curve's box is its true extent: an arc's reaches its farthest point, not only its ends, and a view
// that meets only the side of a circle finds it.
TEST(ItemBoxes, Curves) {
    const double pi = 3.14159265358979323846;
    // The last two angles are a start and a sweep, not a start and an end: this arc runs from -45
    // to +45 degrees. Both ends have x = √2, and the farthest point, x = 2, lies between them.
    const SceneCurve arc{0, 0, 2, 0, 0, 2, -pi / 4, pi / 2, 0xffffff, 0, 25, 0};
    const ItemBox box = curve_item_box(arc);
    EXPECT_DOUBLE_EQ(box.max_x, 2.0);
    EXPECT_NEAR(box.min_x, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(box.min_y, -std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(box.max_y, std::sqrt(2.0), 1e-12);
    SceneCurve broken = arc;
    broken.cx = NaN;
    EXPECT_TRUE(all_nan(curve_item_box(broken)));

    // The first circle has its centre at x 100 and radius 99, so its nearest point to the origin
    // is (1, 0), inside the small view queried below. The second is far away and must not be
    // found.
    const std::vector<SceneCurve> curves{SceneCurve{100, 0, 99, 0, 0, 99, 0, 2 * pi, 0, 0, 25, 0},
                                         SceneCurve{500, 500, 1, 0, 0, 1, 0, 2 * pi, 0, 0, 25, 0}};
    SceneSource source;
    source.curves = curves;
    SceneBoxes boxes;
    prepare_scene_indexes(boxes, &source);
    ASSERT_EQ(boxes.curve_boxes.size(), 2u);
    EXPECT_EQ(boxes.curve_index.item_count, 2u);
    EXPECT_TRUE(query_viewport_index(boxes.curve_index, ItemBox{-2, -2, 2, 2}, boxes.curve_boxes) ==
                std::vector<std::uint32_t>{0});
}

// A filled curve's box is its ellipse's true extent, not that of the parallelogram its record holds;
// a fill of rings keeps the box of its points.
TEST(ItemBoxes, FilledCurves) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The oval (3, 4) + (2, 0) cos t + (1, 1) sin t, and a square of rings.
    const std::vector<SceneFillVertex> vertices{{6, 5}, {2, 5}, {0, 3}, {4, 3},    {nan, 0.0},
                                                {0, 0}, {1, 0}, {1, 1}, {nan, nan}};
    const std::vector<SceneFill> fills{
        SceneFill{0, PREVIEW_FILL_CURVE_VERTICES, 0xffffff, 0, PREVIEW_FILL_CURVE},
        SceneFill{5, 4, 0xffffff, 0, 0}};
    // The pointer passed is the fill's own first vertex, so the second fill below needs the offset
    // 5. The curve flag decides whether the vertices are read as a parallelogram around an ellipse
    // or as rings.
    const ItemBox oval = fill_item_box(fills[0], vertices.data());
    // The half extent along an axis is the root of the two half axes' squared parts: √(2² + 1²) =
    // √5 in x and √(0² + 1²) = 1 in y. The parallelogram itself would reach from 0 to 6 in x. The
    // oval ends near 5.236, short of the view that starts at 5.5.
    EXPECT_NEAR(oval.min_x, 3 - std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(oval.max_x, 3 + std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(oval.min_y, 3.0, 1e-12);
    EXPECT_NEAR(oval.max_y, 5.0, 1e-12);
    const ItemBox square = fill_item_box(fills[1], vertices.data() + 5);
    EXPECT_EQ(square.min_x, 0.0);
    EXPECT_EQ(square.max_y, 1.0);

    SceneSource source;
    source.fills = fills;
    // The vertices go in as a plain pointer and count, so the vector must outlive the preparation.
    source.fill_vertices = vertices.data();
    source.fill_vertex_count = vertices.size();
    SceneBoxes boxes;
    prepare_scene_indexes(boxes, &source);
    ASSERT_EQ(boxes.fill_boxes.size(), 2u);
    // Compared exactly, because the preparation is expected to take the same path as the single
    // call above.
    EXPECT_EQ(boxes.fill_boxes[0].min_x, oval.min_x);
    // A view that meets the parallelogram's corner but not the oval finds nothing.
    EXPECT_TRUE(query_viewport_index(boxes.fill_index, ItemBox{5.5, 4.6, 7, 6}, boxes.fill_boxes).empty());
}

// The whole preparation over a hand-made scene: one box per item, styles read per text, and the
// unusable boxes out of every positional answer.
TEST(ItemBoxes, PrepareSceneIndexes) {
    const std::vector<SceneSegment> segments{segment(0, 0, 10, 10, 0), segment(NaN, 0, 1, 1, 0)};
    const std::vector<SceneFillVertex> vertices{{0, 0}, {4, 0}, {4, 4}, {NaN, NaN}, {NaN, 0}, {INF, 1}};
    // The first fill is a ring closed by a NaN vertex and the second has no finite vertex. The
    // third asks for nine vertices from position 5 in a pool of six.
    const std::vector<SceneFill> fills{{0, 4, 0, 0, 1}, {4, 2, 0, 0, 0}, {5, 9, 0, 0, 0}};
    const std::vector<SceneText> texts{{1, 1, 1, 0, 0, 1, 0, 0}, {1, 1, INF, 0, 0, 1, 0, 0}};
    const std::vector<SceneTextStyle> styles{SceneTextStyle{1.0, 0.0, 2.0, 0.0, 0, 0}, default_text_style()};
    const std::vector<std::uint16_t> chars{u'H'};
    SceneSource source;
    source.segments = segments;
    source.fills = fills;
    source.fill_vertices = vertices.data();
    source.fill_vertex_count = vertices.size();
    source.texts = texts;
    source.text_chars = chars.data();
    source.text_char_count = chars.size();
    source.context = &styles;
    // The lambda captures nothing and reaches the styles through the context pointer, so that
    // vector must stay alive during the preparation. Zero means the style was written, and -1 that
    // the index has none.
    source.text_style = [](const void* context, std::uint32_t i, SceneTextStyle* out) -> std::int32_t {
        const auto& s = *static_cast<const std::vector<SceneTextStyle>*>(context);
        if (i >= s.size()) return -1;
        *out = s[i];
        return 0;
    };
    SceneBoxes boxes;
    prepare_scene_indexes(boxes, &source);
    ASSERT_EQ(boxes.segment_boxes.size(), 2u);
    ASSERT_EQ(boxes.fill_boxes.size(), 3u);
    ASSERT_EQ(boxes.text_boxes.size(), 2u);
    EXPECT_EQ(boxes.fill_boxes[0].max_x, 4);
    // The third fill reaches past the vertex pool: no vertices, an empty box.
    EXPECT_EQ(boxes.fill_boxes[2].min_x, INF);
    // Text 0 with right alignment and width factor 2: 1 × (1 × 4 + 2 × 7 × 2) = 32.
    EXPECT_DOUBLE_EQ(boxes.text_boxes[0].max_x, 33);
    // The infinite height of the second text spoils its own box and leaves its neighbour's intact.
    EXPECT_TRUE(all_nan(boxes.text_boxes[1]));
    // The count includes the segment with a NaN box; it is carried along as unindexed, not
    // dropped.
    EXPECT_EQ(boxes.segment_index.item_count, 2u);
    EXPECT_EQ(boxes.text_index.item_count, 2u);

    const ItemBox distant{1000, 1000, 2000, 2000};
    const std::vector<std::uint32_t> seen =
        query_viewport_index(boxes.segment_index, ItemBox{0, 0, 10, 10}, boxes.segment_boxes);
    // Only the front is checked, as the NaN segment comes back too.
    EXPECT_EQ(seen.front(), 0u);
    // NaN boxes come back among the unindexed items whatever the view; none is found by position.
    EXPECT_TRUE(query_viewport_index(boxes.segment_index, distant, boxes.segment_boxes) ==
                std::vector<std::uint32_t>{1});

    // A null source must clear what the earlier call left, so that a reused SceneBoxes does not
    // answer for the old scene.
    prepare_scene_indexes(boxes, nullptr);
    EXPECT_TRUE(boxes.segment_boxes.empty());
    EXPECT_EQ(boxes.segment_index.item_count, 0u);
}

}  // namespace
}  // namespace cad::desktop
