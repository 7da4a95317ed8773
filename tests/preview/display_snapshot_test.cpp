#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/preview/scene/display_snapshot.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace {

using namespace testing_preview;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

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

}  // namespace
}  // namespace cad
