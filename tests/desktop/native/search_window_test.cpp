#include "desktop/search_window.h"

#include <gtest/gtest.h>

namespace cad::desktop {
namespace {

TEST(SearchWindowGeometry, Placement) {
    const struct {
        SearchEdges owner, work;
        std::uint32_t dpi;
        SearchRect at;
    } cases[] = {
        // Near the owner's top right corner: 28 (scaled) in from its right edge, 70 below its top.
        {{0, 0, 2560, 1600}, {0, 0, 3840, 2400}, 96, {1922, 70, 610, 650}},
        {{100, 50, 3000, 2000}, {0, 0, 3840, 2400}, 144, {3000 - 915 - 42, 155, 915, 975}},
        // A small work area bounds the size and the position.
        {{0, 0, 800, 600}, {0, 0, 800, 600}, 96, {162, 24, 610, 576}},
        {{0, 0, 400, 300}, {0, 0, 400, 300}, 96, {0, 24, 376, 276}},
        // The owner far right of the work area: the window stays inside it.
        {{3000, 2200, 5000, 2400}, {0, 0, 3840, 2400}, 96, {3230, 1750, 610, 650}},
        // The owner left of the work area: at least its left edge.
        {{-900, 0, 100, 600}, {0, 0, 1920, 1080}, 96, {0, 70, 610, 650}},
        // A degenerate work area still gives one pixel.
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 96, {0, 9, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_window_placement(c.owner, c.work, c.dpi), c.at) << c.owner.right << " " << c.dpi;
}

TEST(SearchWindowGeometry, Layout) {
    const SearchLayout plain = compute_search_layout(610, 650, 96, false);
    const SearchLayout fuzzy = compute_search_layout(610, 650, 96, true);
    const struct {
        const SearchRect& got;
        SearchRect want;
    } cases[] = {
        {plain.close, {556, 12, 42, 36}},       {plain.category, {24, 98, 562, 240}},
        {plain.search, {544, 147, 42, 40}},     {plain.query, {38, 155, 473, 25}},
        {fuzzy.query, {38, 155, 423, 25}},      {fuzzy.fuzzy, {494, 147, 42, 40}},
        {plain.actions[0], {24, 225, 42, 36}},  {plain.actions[1], {74, 225, 42, 36}},
        {plain.actions[2], {124, 225, 42, 36}}, {plain.actions[3], {174, 225, 42, 36}},
        {plain.list, {24, 275, 562, 317}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.want.x << "," << c.want.y;
    // Narrow and short windows keep their minimum content width, edit width and list height.
    const SearchLayout tiny = compute_search_layout(100, 100, 96, true);
    EXPECT_EQ(tiny.category.width, 280);
    EXPECT_EQ(tiny.query.width, 141);
    EXPECT_EQ(tiny.list.height, 68);
    const SearchLayout big = compute_search_layout(915, 975, 144, false);
    EXPECT_EQ(big.list, (SearchRect{36, 413, 843, 975 - 87 - 413}));
    EXPECT_EQ(search_window_minimum(144), (SearchRect{0, 0, 720, 690}));
}

TEST(SearchWindowGeometry, HitTest) {
    const SearchEdges w{100, 200, 710, 850};
    const struct {
        std::int32_t x, y;
        std::uint32_t dpi;
        bool over_control;
        SearchHit hit;
    } cases[] = {
        {100, 200, 96, false, SearchHit::TopLeft},
        {709, 205, 96, false, SearchHit::TopRight},
        {105, 849, 96, false, SearchHit::BottomLeft},
        {704, 844, 96, false, SearchHit::BottomRight},
        {105, 500, 96, true, SearchHit::Left},
        {704, 500, 96, true, SearchHit::Right},
        {400, 205, 96, true, SearchHit::Top},
        {400, 844, 96, true, SearchHit::Bottom},
        {106, 206, 96, false, SearchHit::Caption},
        {400, 287, 96, false, SearchHit::Caption},
        {400, 288, 96, false, SearchHit::Client},
        {400, 250, 96, true, SearchHit::Client},
        {400, 500, 96, false, SearchHit::Client},
        // At 192 dpi the bands are 12 and the header 176.
        {111, 500, 192, false, SearchHit::Left},
        {112, 500, 192, false, SearchHit::Client},
        {400, 375, 192, false, SearchHit::Caption},
        {400, 376, 192, false, SearchHit::Client},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_hit_test(w, c.x, c.y, c.dpi, c.over_control), c.hit)
            << c.x << "," << c.y << " " << c.dpi;
}

}  // namespace
}  // namespace cad::desktop
