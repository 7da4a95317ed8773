/*
 * Answers which items may be visible in a rectangle, using a uniform grid over the items' boxes.
 * build_viewport_index sizes the grid, counts the entries of each cell and then fills one shared
 * array; query_viewport_index walks the cells under the rectangle and tests the boxes found there.
 * Items spanning too many cells and items without a usable box sit in lists of their own. A query
 * needs the same boxes as the build, and it writes marks and a stamp into the index, so two
 * queries must not run on one index at the same time.
 */
#include "desktop/canvas/viewport_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace cad::desktop {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Edges count: boxes that merely touch meet, so a box of zero width can still be found.
bool boxes_meet(const ItemBox& a, const ItemBox& b) {
    return a.max_x >= b.min_x && b.max_x >= a.min_x && a.max_y >= b.min_y && b.max_y >= a.min_y;
}

struct CellRange {
    std::uint32_t c0, c1, r0, r1;
    std::uint64_t count() const { return std::uint64_t{c1 - c0 + 1} * (r1 - r0 + 1); }
};

// Values beyond the bounds fall into the border cells, so a rectangle that sticks out still gives
// a valid range.
CellRange cell_range(const ViewportIndex& index, const ItemBox& box) {
    const ItemBox& b = index.bounds;
    return {grid_cell_of(box.min_x, b.min_x, b.max_x, index.columns),
            grid_cell_of(box.max_x, b.min_x, b.max_x, index.columns),
            grid_cell_of(box.min_y, b.min_y, b.max_y, index.rows),
            grid_cell_of(box.max_y, b.min_y, b.max_y, index.rows)};
}

}  // namespace

bool box_is_indexable(const ItemBox& box) {
    return std::isfinite(box.min_x) && std::isfinite(box.min_y) && std::isfinite(box.max_x) &&
           std::isfinite(box.max_y) && box.min_x <= box.max_x && box.min_y <= box.max_y;
}

// Works in logarithms so that an extent too large for a double still has a value: for -1.5e308 to
// 1.5e308 it is log(2) + log(1.5e308). The floor of 1e-12 keeps the log of a zero length finite.
double log_extent(double low, double high) {
    const double length = high - low;
    if (std::isfinite(length)) return std::log(std::max(length, 1e-12));
    const double m = std::max(std::fabs(low), std::fabs(high));
    return std::log(high / m - low / m) + std::log(m);
}

// Maps a value to its cell: 7 between 0 and 10 with 4 cells gives t = 0.7, then floor(2.8) = 2.
// Values at or past an end take the first or last cell, and a range without length has just cell
// 0.
std::uint32_t grid_cell_of(double value, double low, double high, std::uint32_t cells) {
    if (cells < 2 || !(low < high) || value <= low) return 0;
    if (value >= high) return cells - 1;
    double t = (value - low) / (high - low);
    if (!std::isfinite(high - low)) {
        const double m = std::max(std::fabs(low), std::fabs(high));
        t = (value / m - low / m) / (high / m - low / m);
    }
    if (!std::isfinite(t)) return 0;
    const double cell = std::floor(std::max(std::min(t, 1.0), 0.0) * cells);
    if (!(cell >= 0.0)) return 0;
    if (cell >= double(cells - 1)) return cells - 1;
    return static_cast<std::uint32_t>(cell);
}

void build_viewport_index(ViewportIndex& index, std::uint32_t n, std::span<const ItemBox> boxes) {
    index.item_count = 0;
    index.columns = 0;
    index.rows = 0;
    index.query_stamp = 0;
    index.bounds = {0.0, 0.0, 0.0, 0.0};
    index.cell_offsets.clear();
    index.cell_items.clear();
    index.oversize_items.clear();
    index.unindexed_items.clear();
    index.marks.clear();
    if (boxes.size() < n) throw std::length_error("Viewport index needs one box per item");
    index.item_count = n;
    if (n == 0) return;

    ItemBox& b = index.bounds;
    // If no box is usable the bounds stay inverted, which the check after the loop and later
    // queries recognise as having no grid.
    b = {INF, INF, -INF, -INF};
    for (std::uint32_t i = 0; i < n; ++i) {
        const ItemBox& box = boxes[i];
        if (box_is_indexable(box)) {
            b.min_x = std::min(b.min_x, box.min_x);
            b.min_y = std::min(b.min_y, box.min_y);
            b.max_x = std::max(b.max_x, box.max_x);
            b.max_y = std::max(b.max_y, box.max_y);
        } else {
            index.unindexed_items.push_back(i);
        }
    }
    if (!box_is_indexable(b)) {
        index.marks.assign(n, 0);
        return;
    }

    const std::uint64_t target = std::clamp<std::uint64_t>(
        (std::uint64_t{n} + VIEWPORT_ITEMS_PER_CELL - 1) / VIEWPORT_ITEMS_PER_CELL, 1, VIEWPORT_MAX_CELLS);
    // d is the logarithm of the column count that makes cells roughly square, sqrt(target * width
    // / height). A target of 64 over 400 by 100 gives 16 columns and then 64 / 16 = 4 rows.
    const double d =
        (log_extent(b.min_x, b.max_x) + std::log(double(target)) - log_extent(b.min_y, b.max_y)) / 2.0;
    if (d >= std::log(double(VIEWPORT_MAX_AXIS_CELLS))) {
        index.columns = VIEWPORT_MAX_AXIS_CELLS;
    } else if (!(d > 0.0)) {
        index.columns = 1;
    } else {
        index.columns = static_cast<std::uint32_t>(std::clamp(std::ceil(std::exp(d)), 1.0, 512.0));
    }
    index.rows = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>((target + index.columns - 1) / index.columns, 1, VIEWPORT_MAX_AXIS_CELLS));

    const std::uint64_t cells = std::uint64_t{index.columns} * index.rows;
    std::vector<std::uint64_t> counts(cells, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!box_is_indexable(boxes[i])) continue;
        const CellRange r = cell_range(index, boxes[i]);
        // Listed once instead of in each cell it covers, which bounds the entries one item can
        // add; queries test these items outside the grid.
        if (r.count() > VIEWPORT_OVERSIZE_CELLS) {
            index.oversize_items.push_back(i);
            continue;
        }
        for (std::uint32_t row = r.r0; row <= r.r1; ++row) {
            for (std::uint32_t col = r.c0; col <= r.c1; ++col)
                ++counts[col + std::uint64_t{row} * index.columns];
        }
    }

    // Running sums: counts 2, 0, 3 give offsets 0, 2, 2, 5, and cell c owns the entries from
    // offset c up to but excluding offset c + 1.
    index.cell_offsets.resize(cells + 1);
    index.cell_offsets[0] = 0;
    for (std::uint64_t c = 0; c < cells; ++c) {
        if (counts[c] > std::numeric_limits<std::uint64_t>::max() - index.cell_offsets[c]) {
            throw std::length_error("Viewport index exceeds addressable size");
        }
        index.cell_offsets[c + 1] = index.cell_offsets[c] + counts[c];
    }
    const std::uint64_t total = index.cell_offsets[cells];
    if (total > index.cell_items.max_size())
        throw std::length_error("Viewport index exceeds addressable size");
    index.cell_items.resize(static_cast<std::size_t>(total));

    // Second pass: the next free slot of each cell, items in ascending order.
    std::copy(index.cell_offsets.begin(), index.cell_offsets.end() - 1, counts.begin());
    // The counting pass has filled this list already. Both passes must skip the same items, or the
    // slots would no longer match the counts.
    index.oversize_items.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!box_is_indexable(boxes[i])) continue;
        const CellRange r = cell_range(index, boxes[i]);
        if (r.count() > VIEWPORT_OVERSIZE_CELLS) {
            index.oversize_items.push_back(i);
            continue;
        }
        for (std::uint32_t row = r.r0; row <= r.r1; ++row) {
            for (std::uint32_t col = r.c0; col <= r.c1; ++col) {
                index.cell_items[counts[col + std::uint64_t{row} * index.columns]++] = i;
            }
        }
    }
    index.marks.assign(n, 0);
}

std::vector<std::uint32_t> query_viewport_index(ViewportIndex& index, const ItemBox& rect,
                                                std::span<const ItemBox> boxes, ViewportQueryStats* stats) {
    if (stats != nullptr) *stats = {};
    std::vector<std::uint32_t> result;
    if (index.item_count == 0 || !box_is_indexable(rect)) return result;
    const ItemBox& b = index.bounds;
    const bool bounds_valid = box_is_indexable(b);
    // No box needs testing when the rectangle covers the bounds; the unindexed items are part of
    // this result too.
    if (bounds_valid && rect.min_x <= b.min_x && rect.min_y <= b.min_y && rect.max_x >= b.max_x &&
        rect.max_y >= b.max_y) {
        result.resize(index.item_count);
        for (std::uint32_t i = 0; i < index.item_count; ++i)
            result[i] = i;
        if (stats != nullptr) stats->full_view = 1;
        return result;
    }
    if (!bounds_valid || !boxes_meet(rect, b)) return index.unindexed_items;

    ++index.query_stamp;
    // After a wrap, old marks could equal a new stamp and hide items, so they are cleared; 0 stays
    // reserved for items not visited.
    if (index.query_stamp == 0) {
        std::fill(index.marks.begin(), index.marks.end(), 0u);
        index.query_stamp = 1;
    }
    const std::uint32_t stamp = index.query_stamp;
    std::uint64_t tested = 0;
    auto visit = [&](std::uint32_t item) {
        // An item over 2 by 2 cells can turn up four times but is tested and returned once.
        if (index.marks[item] == stamp) return;
        index.marks[item] = stamp;
        ++tested;
        const ItemBox& box = boxes[item];
        // Sharing a cell does not mean overlap, so the box decides. Items without a usable box are
        // kept wherever the rectangle lies.
        if (!box_is_indexable(box) || boxes_meet(box, rect)) result.push_back(item);
    };

    const CellRange r = cell_range(index, rect);
    std::uint64_t cell_entries = 0;
    for (std::uint32_t row = r.r0; row <= r.r1; ++row) {
        for (std::uint32_t col = r.c0; col <= r.c1; ++col) {
            const std::uint64_t cell = col + std::uint64_t{row} * index.columns;
            for (std::uint64_t k = index.cell_offsets[cell]; k < index.cell_offsets[cell + 1]; ++k) {
                ++cell_entries;
                visit(index.cell_items[k]);
            }
        }
    }
    for (const std::uint32_t item : index.oversize_items)
        visit(item);
    for (const std::uint32_t item : index.unindexed_items)
        visit(item);
    std::sort(result.begin(), result.end());
    if (stats != nullptr) {
        stats->tested = tested;
        stats->cell_entries = cell_entries;
        stats->oversize_entries = index.oversize_items.size();
    }
    return result;
}

// Counts capacity rather than size, since that is what the vectors hold allocated.
std::uint64_t viewport_index_bytes(const ViewportIndex& index) {
    return sizeof(ViewportIndex) + index.cell_offsets.capacity() * sizeof(std::uint64_t) +
           (index.cell_items.capacity() + index.oversize_items.capacity() + index.unindexed_items.capacity() +
            index.marks.capacity()) *
               sizeof(std::uint32_t);
}

}  // namespace cad::desktop
