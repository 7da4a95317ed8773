// Overlay items of a result selection: the glow and core copies, the overlays of wires and route
// paths, and their conversion into highlight lines and route segments.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/preview/highlight_overlay.h"
#include "core/preview/search_entry.h"
#include "tests/preview/selection_support.h"

namespace cad {
namespace {

using namespace testing_selection;

// NaN compares unequal even to itself, so it serves here only as an input and never as an expected
// value.
constexpr float OVERLAY_NAN = std::numeric_limits<float>::quiet_NaN();

// Keeps the item order, so one comparison of the result checks the count, the names and their
// sequence together.
std::vector<std::string> highlight_overlay_names(const std::vector<HighlightOverlay>& items) {
    std::vector<std::string> names;
    for (const HighlightOverlay& item : items)
        names.push_back(item.name);
    return names;
}

TEST(HighlightOverlay, GlowAndCoreCopies) {
    struct Case {
        const char* name;
        float width;
        float widths[4];
    };
    // The four copies are 2.8, 2.1, 1.5 and 1 times the width, widest first: 10 gives 28, 21, 15
    // and 10. A width that is zero, negative, NaN or infinite is replaced by 1 before the scaling,
    // hence the same four numbers in the other rows.
    const std::vector<Case> cases = {
        {"width 10", 10.0f, {28.0f, 21.0f, 15.0f, 10.0f}},
        {"width 0", 0.0f, {2.8f, 2.1f, 1.5f, 1.0f}},
        {"width -5", -5.0f, {2.8f, 2.1f, 1.5f, 1.0f}},
        {"width NaN", OVERLAY_NAN, {2.8f, 2.1f, 1.5f, 1.0f}},
        {"width inf", std::numeric_limits<float>::infinity(), {2.8f, 2.1f, 1.5f, 1.0f}},
    };
    const float alphas[4] = {0.10f, 0.18f, 0.32f, 0.75f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HighlightOverlay> out;
        // The item starts out white, so the colours checked below can only come from the colour
        // passed to build_primitive_buffers.
        HighlightOverlay item = new_highlight_overlay("route-3", {{0, 0, 0}, {5, 0, 0}}, {1, 1, 1, 1}, 1);
        build_primitive_buffers(out, std::move(item), {0.0f, 1.0f, 0.5f, 0.75f}, c.width);
        // Must stop the test on a mismatch, because the loop below indexes four items.
        ASSERT_EQ(highlight_overlay_names(out), (std::vector<std::string>{"route-3-glow-0", "route-3-glow-1",
                                                                          "route-3-glow-2", "route-3-core"}));
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i].width, c.widths[i]) << i;
            EXPECT_EQ(out[i].alpha, alphas[i]) << i;
            EXPECT_EQ(out[i].red, 0.0f);
            EXPECT_EQ(out[i].green, 1.0f);
            EXPECT_EQ(out[i].blue, 0.5f);
            EXPECT_EQ(out[i].points_high.size(), 2u);
            EXPECT_EQ(out[i].tag, 1);
        }
    }
}

TEST(HighlightOverlay, SplitsPointsIntoHighAndLowParts) {
    // Floats near 1e8 are 8 apart, so 1e8 + 0.3 has the high part 1e8 and leaves about 0.3 for the
    // low part. The value -2.5 is exact in single precision and leaves 0.
    const HighlightOverlay item =
        new_highlight_overlay("p", {{1e8 + 0.3, -2.5, 0.1}, {1.0 / 3.0, 0.0, 0.0}}, {0, 1, 0, 1}, 7);
    ASSERT_EQ(item.points_high.size(), 2u);
    ASSERT_EQ(item.points_low.size(), 2u);
    EXPECT_EQ(item.points_high[0].x, 1e8f);
    // Compared with a tolerance: doubles near 1e8 are about 1.5e-8 apart, so the remainder is not
    // exactly the float 0.3.
    EXPECT_FLOAT_EQ(item.points_low[0].x, 0.3f);
    EXPECT_EQ(item.points_high[0].y, -2.5f);
    EXPECT_EQ(item.points_low[0].y, 0.0f);
    // High plus low gives back more than single precision holds.
    EXPECT_NEAR(double(item.points_high[1].x) + double(item.points_low[1].x), 1.0 / 3.0, 1e-14);
    // A new item has width 1 and infinite bounds until a caller sets them; the conversion helper
    // below therefore assigns its width afterwards.
    EXPECT_EQ(item.width, 1.0f);
    EXPECT_EQ(item.tag, 7);
    EXPECT_EQ(item.bounds_min.x, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(item.bounds_max.y, std::numeric_limits<float>::infinity());
}

TEST(HighlightOverlay, WireTargetsAndRoutePaths) {
    // Wire 7 has a point with one NaN coordinate, and handle 9 occurs twice with different point
    // counts, so that the bounds and the choice between duplicates can be told apart. No wire has
    // handle 6 or 8.
    const std::shared_ptr<SearchState> state = selection_state(
        {},
        {selection_wire(5, {{0, 0, 0}, {10, 0, 0}}), selection_wire(7, {{1, 2, 0}, {3, -4, 0}, {NAN, 9, 0}}),
         selection_wire(9, {{0, 0, 0}, {1, 1, 0}}), selection_wire(9, {{2, 2, 0}, {3, 3, 0}, {4, 4, 0}})});
    struct Case {
        const char* name;
        std::vector<Handle> targets;
        std::vector<std::vector<Point3>> paths;
        std::vector<std::string> sources;  // the name of every fourth item
    };
    const std::vector<Point3> two = {{0, 0, 0}, {1, 0, 0}};
    // A route path is named by its index in the input, not by its place among the results. The
    // one-point path at index 0 yields nothing yet still uses up its number, so the next two are
    // circuits 1 and 2.
    const std::vector<Case> cases = {
        {"targets keep their order", {7, 5}, {}, {"halvet-highlight-7", "halvet-highlight-5"}},
        {"a non-wire target gives nothing", {6}, {}, {}},
        {"skipped targets", {6, 5, 8}, {}, {"halvet-highlight-5"}},
        {"paths of 1, 3 and 2 points",
         {},
         {{{0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, two},
         {"halvet-fitted-circuit-1", "halvet-fitted-circuit-2"}},
        {"wires first, then paths", {5}, {two}, {"halvet-highlight-5", "halvet-fitted-circuit-0"}},
        {"no sources", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wire overlays create the list and the route call appends to it, which fixes the
        // order of wires first, then paths.
        std::vector<HighlightOverlay> out =
            build_highlight_overlays(*state, c.targets, 10.0f, SELECTION_OVERLAY_COLOUR);
        build_highlight_overlay(out, c.paths, 10.0f, SELECTION_OVERLAY_COLOUR);
        // Each source gives four items; this check also keeps i / 4 within the sources in the loop
        // below.
        ASSERT_EQ(out.size(), 4 * c.sources.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Item 5, for example, belongs to source 5 / 4 = 1 and is its copy 5 % 4 = 1, so its
            // name ends in "-glow-1".
            const std::string suffix = i % 4 == 3 ? "-core" : "-glow-" + std::to_string(i % 4);
            EXPECT_EQ(out[i].name, c.sources[i / 4] + suffix);
            EXPECT_EQ(out[i].tag, 1);
        }
    }
    // A wire's bounds come from its finite points; the later of two wires with one handle counts.
    const std::vector<HighlightOverlay> seven =
        build_highlight_overlays(*state, {7, 9}, 10.0f, SELECTION_OVERLAY_COLOUR);
    // Items 0 to 3 belong to wire 7 and items 4 to 7 to wire 9.
    ASSERT_EQ(seven.size(), 8u);
    EXPECT_EQ(seven[0].bounds_min.x, 1.0f);
    // The finite points (1, 2) and (3, -4) give the corners (1, -4) and (3, 2). The point (NaN, 9)
    // is dropped whole: had its y counted, the upper bound would be 9.
    EXPECT_EQ(seven[0].bounds_min.y, -4.0f);
    EXPECT_EQ(seven[3].bounds_max.x, 3.0f);
    EXPECT_EQ(seven[3].bounds_max.y, 2.0f);
    // Three points and a right edge of 4 identify the second wire of handle 9; the first has two
    // points and ends at 1.
    EXPECT_EQ(seven[4].points_high.size(), 3u);
    EXPECT_EQ(seven[7].bounds_max.x, 4.0f);
    // Route overlays keep the unbounded corners.
    std::vector<HighlightOverlay> route;
    build_highlight_overlay(route, {two}, 10.0f, SELECTION_OVERLAY_COLOUR);
    EXPECT_EQ(route[0].bounds_min.x, -std::numeric_limits<float>::infinity());
}

// An overlay item of one colour and width through the points given as (x, y) pairs.
HighlightOverlay highlight_conversion_item(std::vector<Point3> points, float red = 0.0f, float alpha = 1.0f,
                                           float width = 10.0f) {
    HighlightOverlay item = new_highlight_overlay("item", std::move(points), {red, 1.0f, 0.0f, alpha}, 1);
    // Set directly on the item, so zero and NaN widths reach the conversion as given instead of
    // being replaced by 1 as in the glow and core copies.
    item.width = width;
    return item;
}

TEST(HighlightOverlay, ConversionIntoLinesAndSegments) {
    // The points given here are overwritten. With two high parts and one low part, the first end
    // becomes (1 + 0.5, 2 + 0.25) = (1.5, 2.25), and the second stays (3, 4).
    HighlightOverlay short_low = highlight_conversion_item({{0.5, 0.25, 0}, {4, 0, 0}});
    short_low.points_high = {{1.0f, 2.0f, 0.0f}, {3.0f, 4.0f, 0.0f}};
    short_low.points_low = {{0.5f, 0.25f, 0.0f}};
    // Negative zeros survive only without low parts (a high part plus a low +0.0 is +0.0).
    HighlightOverlay negative_zeros = highlight_conversion_item({{-0.0, 0, 0}, {5, -0.0, 0}});
    negative_zeros.points_low.clear();
    // A null message means that the conversion must succeed. In rows with a message, the line and
    // segment entries are placeholders that are not compared.
    struct Case {
        const char* name;
        std::vector<HighlightOverlay> items;
        std::size_t lines;
        std::vector<RouteSegment> segments;
        const char* message;
    };
    // Lines are merged when both their ends, in either direction, and their style agree, while
    // segments ignore the style. Two colours on one stretch therefore give 2 lines but 1 segment.
    // A merged segment keeps the direction of its first occurrence, and zeros of either sign count
    // as equal when merging.
    const std::vector<Case> cases = {
        {"opposite directions",
         {highlight_conversion_item({{0, 0, 0}, {5, 1, 0}}),
          highlight_conversion_item({{5, 1, 0}, {0, 0, 0}})},
         1,
         {{0, 0, 5, 1}},
         nullptr},
        {"two colours",
         {highlight_conversion_item({{0, 0, 0}, {5, 1, 0}}),
          highlight_conversion_item({{5, 1, 0}, {0, 0, 0}}, 0.5f)},
         2,
         {{0, 0, 5, 1}},
         nullptr},
        {"two widths",
         {highlight_conversion_item({{0, 0, 0}, {5, 1, 0}}),
          highlight_conversion_item({{0, 0, 0}, {5, 1, 0}}, 0, 1, 3)},
         2,
         {{0, 0, 5, 1}},
         nullptr},
        {"a -0.0 twin",
         {negative_zeros, highlight_conversion_item({{5, 0, 0}, {0, 0, 0}})},
         1,
         {{-0.0, 0, 5, -0.0}},
         nullptr},
        {"a path of three points",
         {highlight_conversion_item({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})},
         2,
         {{0, 0, 1, 0}, {1, 0, 1, 1}},
         nullptr},
        {"a point alone", {highlight_conversion_item({{0, 0, 0}})}, 0, {}, nullptr},
        {"missing low parts count as 0", {short_low}, 1, {{1.5, 2.25, 3, 4}}, nullptr},
        {"NaN", {highlight_conversion_item({{0, 0, 0}, {NAN, 1, 0}})}, 0, {}, "关联路径坐标无效"},
        {"infinity after a good segment",
         {highlight_conversion_item({{0, 0, 0}, {1, 0, 0}, {INFINITY, 0, 0}})},
         0,
         {},
         "关联路径坐标无效"},
        {"alpha 1.5",
         {highlight_conversion_item({{0, 0, 0}, {1, 0, 0}}, 0, 1.5f)},
         0,
         {},
         "关联路径样式无效"},
        {"red NaN",
         {highlight_conversion_item({{0, 0, 0}, {1, 0, 0}}, OVERLAY_NAN)},
         0,
         {},
         "关联路径样式无效"},
        {"red below 0",
         {highlight_conversion_item({{0, 0, 0}, {1, 0, 0}}, -0.5f)},
         0,
         {},
         "关联路径样式无效"},
        {"width 0", {highlight_conversion_item({{0, 0, 0}, {1, 0, 0}}, 0, 1, 0)}, 0, {}, "关联路径样式无效"},
        {"width NaN, even on a lone point",
         {highlight_conversion_item({{0, 0, 0}}, 0, 1, OVERLAY_NAN)},
         0,
         {},
         "关联路径样式无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HighlightLine> lines;
        std::vector<RouteSegment> segments;
        const std::optional<std::string> message =
            append_overlay_lines(c.items, SelectionLimits{}, lines, segments);
        // An absent message is compared as an empty string, so an unexpected failure shows its
        // text in the test output.
        EXPECT_EQ(message.value_or(""), c.message ? c.message : "");
        // After a refusal nothing is asserted about the contents of the two output lists.
        if (message) continue;
        ASSERT_EQ(lines.size(), c.lines);
        ASSERT_EQ(segments.size(), c.segments.size());
        // The comparison is made on bit patterns because -0.0 == 0.0 holds for doubles; plain
        // equality would pass the "-0.0 twin" row even if the signs were lost.
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // Endpoints in the item's own direction, the signs of zeros kept.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(segments[i].x1),
                      std::bit_cast<std::uint64_t>(c.segments[i].x1));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(segments[i].y1),
                      std::bit_cast<std::uint64_t>(c.segments[i].y1));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(segments[i].x2),
                      std::bit_cast<std::uint64_t>(c.segments[i].x2));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(segments[i].y2),
                      std::bit_cast<std::uint64_t>(c.segments[i].y2));
        }
        for (const HighlightLine& line : lines)
            EXPECT_EQ(line.padding, 0u);
    }
}

TEST(HighlightOverlay, LinesCarryTheItemsStyleInFirstOccurrenceOrder) {
    // Both items cover the same stretch in opposite directions but differ in style, so neither
    // line absorbs the other.
    const std::vector<HighlightOverlay> items = {
        highlight_conversion_item({{0, 0, 0}, {1, 0, 0}}, 0.25f, 0.5f, 3.0f),
        highlight_conversion_item({{1, 0, 0}, {0, 0, 0}}, 0.0f, 1.0f, 10.0f)};
    std::vector<HighlightLine> lines;
    std::vector<RouteSegment> segments;
    // The returned optional holds a message only on failure, so an empty one is success.
    ASSERT_FALSE(append_overlay_lines(items, SelectionLimits{}, lines, segments));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].red, 0.25f);
    EXPECT_EQ(lines[0].alpha, 0.5f);
    EXPECT_EQ(lines[0].width, 3.0f);
    EXPECT_EQ(lines[0].x1, 0.0);
    EXPECT_EQ(lines[1].x1, 1.0);  // the second item's own direction
    EXPECT_EQ(lines[1].width, 10.0f);
    // The route segment is shared although two lines are drawn over it.
    EXPECT_EQ(segments.size(), 1u);
}

}  // namespace
}  // namespace cad
