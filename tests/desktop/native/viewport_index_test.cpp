/*
 * Checks the grid index that finds the drawing items whose boxes meet a view rectangle.
 * build_viewport_index puts items into grid cells, an oversize list for boxes spanning too many
 * cells, or an unindexed list for unusable boxes; query_viewport_index then answers with ascending
 * item numbers. Marks and a query stamp kept in the index stop an item met in several cells from
 * being reported twice, so a query can change the index. Answers are compared with a full scan,
 * brute_force, and with cases worked out by hand.
 */
#include "desktop/canvas/viewport_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/desktop/native/non_finite.h"

namespace cad::desktop {
namespace {

using test::INF;
using test::NaN;

ItemBox point_box(double x, double y) {
    return {x, y, x, y};
}

// n tiny boxes spread over the rectangle (0, 0)–(w, h), with two at its corners.
std::vector<ItemBox> spread_boxes(std::size_t n, double w, double h) {
    // The two corner points fix the bounds at exactly w by h, which the expected grid shapes
    // depend on. The seed is constant, so the points repeat from run to run.
    std::vector<ItemBox> boxes;
    boxes.push_back(point_box(0, 0));
    boxes.push_back(point_box(w, h));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> ux(0, w);
    std::uniform_real_distribution<double> uy(0, h);
    while (boxes.size() < n)
        boxes.push_back(point_box(ux(rng), uy(rng)));
    return boxes;
}

std::vector<std::uint32_t> all_items(std::uint32_t n) {
    std::vector<std::uint32_t> v(n);
    for (std::uint32_t i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

// What a query must answer, by scanning every box.
std::vector<std::uint32_t> brute_force(const std::vector<ItemBox>& boxes, const ItemBox& rect) {
    std::vector<std::uint32_t> out;
    if (boxes.empty() || !box_is_indexable(rect)) return out;
    // Starts inverted and infinite, so if no usable box widens it the bounds stay unindexable and
    // valid is false.
    ItemBox b{INF, INF, -INF, -INF};
    for (const auto& box : boxes) {
        if (!box_is_indexable(box)) continue;
        b = {std::min(b.min_x, box.min_x), std::min(b.min_y, box.min_y), std::max(b.max_x, box.max_x),
             std::max(b.max_y, box.max_y)};
    }
    const bool valid = box_is_indexable(b);
    // A rectangle that covers the bounds returns the whole range of items, unusable boxes
    // included.
    if (valid && rect.min_x <= b.min_x && rect.min_y <= b.min_y && rect.max_x >= b.max_x &&
        rect.max_y >= b.max_y) {
        return all_items(static_cast<std::uint32_t>(boxes.size()));
    }
    const auto meets = [](const ItemBox& p, const ItemBox& q) {
        return p.max_x >= q.min_x && q.max_x >= p.min_x && p.max_y >= q.min_y && q.max_y >= p.min_y;
    };
    const bool meets_bounds = valid && meets(rect, b);
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        // An unusable box cannot be ruled out by its position, so it is reported even when the
        // rectangle misses the bounds; the index has to agree.
        if (!box_is_indexable(boxes[i])) {
            out.push_back(i);
        } else if (meets_bounds && meets(boxes[i], rect)) {
            out.push_back(i);
        }
    }
    return out;
}

TEST(ViewportIndex, GridShape) {
    struct Case {
        const char* name;
        std::vector<ItemBox> boxes;
        std::uint32_t columns;
        std::uint32_t rows;
    };
    std::vector<ItemBox> line;
    // The last box ends at 990 + 10 = 1000 and the height is zero, so width against height is
    // extreme and the columns stop at 512.
    for (int i = 0; i < 65; ++i)
        line.push_back({i * 990.0 / 64, 3.0, i * 990.0 / 64 + 10.0, 3.0});
    // The expected shapes fit one cell per 64 items, rounded up and shared out by aspect ratio.
    // For 6400 items that is 100 cells; the square root of 100 × 10000 / 120 is about 91.3, giving
    // 92 columns, and 100 / 92 rounds up to 2 rows.
    const Case cases[] = {
        {"64 items, one cell", spread_boxes(64, 100, 100), 1, 1},
        {"65 items over a square", spread_boxes(65, 100, 100), 2, 1},
        {"65 items on a 1000-unit line", line, 512, 1},
        {"1280 items over a square", spread_boxes(1280, 1000, 1000), 5, 4},
        {"6400 items, wide", spread_boxes(6400, 10000, 120), 92, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewportIndex index;
        build_viewport_index(index, static_cast<std::uint32_t>(c.boxes.size()), c.boxes);
        EXPECT_EQ(index.columns, c.columns);
        EXPECT_EQ(index.rows, c.rows);
        EXPECT_EQ(index.cell_offsets.size(), std::size_t{c.columns} * c.rows + 1);
        EXPECT_EQ(index.marks.size(), c.boxes.size());
        EXPECT_EQ(index.query_stamp, 0u);
    }
}

TEST(ViewportIndex, MostItemsGiveTheLargestGrid) {
    // 4,194,241 items ask for more than 65536 cells; a wide drawing then gets 512 × 128.
    const std::uint32_t n = 4194241;
    std::vector<ItemBox> boxes(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double x = (i % 1000003) * 1.0;
        boxes[i] = point_box(x, (i % 7) * 0.1);
    }
    ViewportIndex index;
    build_viewport_index(index, n, boxes);
    EXPECT_EQ(index.columns, 512u);
    EXPECT_EQ(index.rows, 128u);
    EXPECT_EQ(index.cell_items.size(), n);
}

TEST(ViewportIndex, OversizeItems) {
    // Over 1280 items in a 1000 × 1000 square the grid is 5 × 4 (cells 200 × 250); over the wide
    // 10000 × 120 strip it is 92 × 2.
    struct Case {
        const char* name;
        double w, h;
        std::size_t n;
        ItemBox box;
        bool oversize;
    };
    // The limit lies at 16 cells. On the strip a cell is 10000 / 92, about 108.7 wide: a box
    // ending at 1700 reaches column 15 and covers 16 cells, one ending at 1800 reaches column 16
    // and covers 17. In the square, 4 × 4 makes 16 and 5 × 4 makes 20.
    const Case cases[] = {
        {"4 x 4 cells stay in the grid", 1000, 1000, 1280, {10, 10, 790, 990}, false},
        {"5 x 4 cells are oversize", 1000, 1000, 1280, {10, 10, 990, 990}, true},
        {"16 x 1 cells stay in the grid", 10000, 120, 6400, {0, 1, 1700, 2}, false},
        {"17 x 1 cells are oversize", 10000, 120, 6400, {0, 1, 1800, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ItemBox> boxes = spread_boxes(c.n, c.w, c.h);
        boxes[5] = c.box;
        ViewportIndex index;
        build_viewport_index(index, static_cast<std::uint32_t>(boxes.size()), boxes);
        const bool in_oversize = std::find(index.oversize_items.begin(), index.oversize_items.end(), 5u) !=
                                 index.oversize_items.end();
        const bool in_cells =
            std::find(index.cell_items.begin(), index.cell_items.end(), 5u) != index.cell_items.end();
        EXPECT_EQ(in_oversize, c.oversize);
        EXPECT_EQ(in_cells, !c.oversize);
        // Every query that meets the box finds it either way.
        const auto found =
            query_viewport_index(index, {c.box.max_x - 1, c.box.max_y - 1, c.box.max_x, c.box.max_y}, boxes);
        EXPECT_TRUE(std::binary_search(found.begin(), found.end(), 5u));
    }
}

TEST(ViewportIndex, UnusableBoxesAreInEveryAnswer) {
    std::vector<ItemBox> boxes = spread_boxes(300, 100, 100);
    boxes[3] = {NaN, 0, 1, 1};
    boxes[17] = {INF, INF, -INF, -INF};
    boxes[40] = {5, 5, 4, 6};  // inverted
    ViewportIndex index;
    build_viewport_index(index, 300, boxes);
    EXPECT_EQ(index.unindexed_items, (std::vector<std::uint32_t>{3, 17, 40}));
    const ItemBox rects[] = {
        {10, 10, 20, 20},          // inside
        {1000, 1000, 2000, 2000},  // outside the bounds
        {-1e9, -1e9, 1e9, 1e9},    // the full view
        {100, 100, 200, 200},      // touching a corner
    };
    for (const auto& r : rects) {
        const auto found = query_viewport_index(index, r, boxes);
        for (const std::uint32_t item : {3u, 17u, 40u})
            EXPECT_TRUE(std::binary_search(found.begin(), found.end(), item));
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    }
}

TEST(ViewportIndex, AnswersWithoutTesting) {
    struct Case {
        const char* name;
        std::vector<ItemBox> boxes;
        ItemBox rect;
        std::vector<std::uint32_t> expected;
        std::uint8_t full_view;
    };
    // The unusable middle item tells the cases apart: it appears in a full view and outside the
    // bounds, yet an unusable rectangle returns nothing, even the infinite one that would cover
    // the drawing.
    const std::vector<ItemBox> three = {{0, 0, 10, 10}, {NaN, NaN, NaN, NaN}, {20, 20, 30, 30}};
    const std::vector<ItemBox> unusable = {{NaN, 0, 0, 0}, {1, 1, 0, 0}};
    const Case cases[] = {
        {"no items", {}, {0, 0, 1, 1}, {}, 0},
        {"invalid rectangle", three, {0, 0, NaN, 1}, {}, 0},
        {"inverted rectangle", three, {5, 5, 4, 4}, {}, 0},
        {"infinite rectangle", three, {-INF, -INF, INF, INF}, {}, 0},
        {"full view", three, {-1, -1, 31, 31}, {0, 1, 2}, 1},
        {"exactly the bounds", three, {0, 0, 30, 30}, {0, 1, 2}, 1},
        {"outside the bounds", three, {40, 40, 50, 50}, {1}, 0},
        {"no usable box", unusable, {0, 0, 1, 1}, {0, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewportIndex index;
        build_viewport_index(index, static_cast<std::uint32_t>(c.boxes.size()), c.boxes);
        // The nines show that the query writes the statistics itself even when it answers early.
        ViewportQueryStats stats{9, 9, 9, 9};
        EXPECT_EQ(query_viewport_index(index, c.rect, c.boxes, &stats), c.expected);
        EXPECT_EQ(stats.full_view, c.full_view);
        EXPECT_EQ(stats.tested, 0u);
        EXPECT_EQ(index.query_stamp, 0u);
    }
}

TEST(ViewportIndex, TouchingEdgesMeet) {
    // Item 2 is unusable and so belongs to the four answers below; the usable bounds are (0,
    // 0)–(30, 10).
    const std::vector<ItemBox> boxes = {{0, 0, 10, 10}, {20, 0, 30, 10}, {NaN, 0, 0, 0}};
    ViewportIndex index;
    build_viewport_index(index, 3, boxes);
    struct Case {
        ItemBox rect;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {{10, 0, 15, 10}, {0, 2}},   // touches item 0 on its right edge
        {{15, 10, 20, 12}, {1, 2}},  // touches item 1 at its top-left corner
        {{30, -5, 40, 0}, {1, 2}},   // touches the bounds at a corner
        {{11, 0, 19, 10}, {2}},      // between the two
    };
    for (const auto& c : cases)
        EXPECT_EQ(query_viewport_index(index, c.rect, boxes), c.expected);
}

TEST(ViewportIndex, StampWrapClearsMarks) {
    std::vector<ItemBox> boxes = spread_boxes(500, 100, 100);
    boxes[10] = {0, 0, 100, 100};  // oversize, met in many cells
    ViewportIndex index;
    build_viewport_index(index, 500, boxes);
    // The next query advances the stamp past the largest 32-bit value. Restarting at 1 while the
    // marks still hold 1 would make items look already seen and drop them from the answer, so the
    // marks must be cleared first.
    index.query_stamp = 0xffffffffu;
    std::fill(index.marks.begin(), index.marks.end(), 1u);  // as if the stamp 1 had been used
    const ItemBox rect{10, 10, 60, 60};
    ViewportQueryStats stats;
    const auto found = query_viewport_index(index, rect, boxes, &stats);
    EXPECT_EQ(index.query_stamp, 1u);
    EXPECT_EQ(found, brute_force(boxes, rect));
    EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
    EXPECT_EQ(stats.oversize_entries, index.oversize_items.size());
    EXPECT_GE(stats.cell_entries, stats.tested - stats.oversize_entries);
}

TEST(ViewportIndex, MatchesBruteForceOverMixedBoxes) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick_box = [&](int kind) -> ItemBox {
        const double x = unit(rng) * 1000 - 500;
        const double y = unit(rng) * 1000 - 500;
        switch (kind) {
            case 0:
                return {x, y, x + unit(rng) * 1e-9, y + unit(rng) * 1e-9};  // tiny
            case 1:
                return {x, y, x + unit(rng) * 50, y + unit(rng) * 50};  // ordinary
            case 2:
                // The width, 2e308, overflows a double, so cell arithmetic that simply subtracts
                // the ends would yield infinity.
                return {-1e308, y, 1e308, y + 1};  // immensely wide
            case 3:
                return {x + 5, y, x, y + 5};  // inverted
            case 4:
                return {-INF, y, x, y + 1};  // infinite
            case 5:
                return {x, NaN, x + 1, y};  // NaN
            default:
                return {x, y, x + unit(rng) * 600, y + unit(rng) * 3};  // long line
        }
    };
    for (int round = 0; round < 20; ++round) {
        const std::size_t n = 1 + static_cast<std::size_t>(unit(rng) * 3000);
        std::vector<ItemBox> boxes;
        const bool with_huge = round % 2 == 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Of the numbers 0 to 19, those from 7 up fold onto tiny boxes when odd and ordinary
            // ones when even, which keeps the awkward kinds at about one in twenty.
            int kind = static_cast<int>(unit(rng) * 20);
            if (kind >= 7) kind = kind % 2 == 0 ? 1 : 0;
            // An immense box stretches the bounds until the ordinary ones share a column, so odd
            // rounds use long lines in its place to exercise a useful grid.
            if (kind == 2 && !with_huge) kind = 6;
            boxes.push_back(pick_box(kind));
        }
        ViewportIndex index;
        build_viewport_index(index, static_cast<std::uint32_t>(n), boxes);
        for (int q = 0; q < 50; ++q) {
            const double x = unit(rng) * 1400 - 700;
            const double y = unit(rng) * 1400 - 700;
            // Every fifth query is 1e300 wide: far beyond the ordinary items, yet too narrow to
            // cover a box that reaches 1e308.
            const double s = q % 5 == 0 ? 1e300 : unit(rng) * 300;
            const ItemBox rect{x, y, x + s, y + s * unit(rng)};
            ASSERT_EQ(query_viewport_index(index, rect, boxes), brute_force(boxes, rect))
                << "round " << round;
        }
    }
}

TEST(ViewportIndex, HelperFunctions) {
    // The position is scaled to the cell count and clamped: 5 in 0 to 10 over 4 cells gives 2, and
    // the end value 10 would give 4 but stays in cell 3. NaN, a value before the start and an
    // empty extent give cell 0.
    EXPECT_EQ(grid_cell_of(5, 0, 10, 1), 0u);
    EXPECT_EQ(grid_cell_of(5, 10, 10, 4), 0u);
    EXPECT_EQ(grid_cell_of(-1, 0, 10, 4), 0u);
    EXPECT_EQ(grid_cell_of(10, 0, 10, 4), 3u);
    EXPECT_EQ(grid_cell_of(NaN, 0, 10, 4), 0u);
    EXPECT_EQ(grid_cell_of(5, 0, 10, 4), 2u);
    // The extent 2e308 does not fit in a double, yet the fraction must come out as 0.75, which
    // times 4 is cell 3.
    EXPECT_EQ(grid_cell_of(0.5e308, -1e308, 1e308, 4), 3u);
    EXPECT_EQ(grid_cell_of(0, -1e308, 1e308, 512), 256u);
    // A zero extent counts as 1e-12 so that its logarithm stays finite. The immense extent is
    // expected as a sum of two logarithms, because 2e308 itself cannot be written as a double.
    EXPECT_NEAR(log_extent(0, 0), std::log(1e-12), 1e-12);
    EXPECT_NEAR(log_extent(-1e308, 1e308), std::log(2.0) + std::log(1e308), 1e-9);
}

}  // namespace
}  // namespace cad::desktop
