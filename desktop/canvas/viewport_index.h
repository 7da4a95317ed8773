// A uniform grid over the boxes of one kind of scene item, queried with the world rectangle in view.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cad::desktop {

// One item box in drawing units: minimum x, minimum y, maximum x, maximum y.
struct ItemBox {
    double min_x;
    double min_y;
    double max_x;
    double max_y;
};

struct ViewportIndex {
    std::uint32_t item_count = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    // Kept unsigned so that it wraps without overflow; the wrap clears the marks.
    std::uint32_t query_stamp = 0;
    ItemBox bounds{0.0, 0.0, 0.0, 0.0};
    std::vector<std::uint64_t> cell_offsets;
    std::vector<std::uint32_t> cell_items;
    std::vector<std::uint32_t> oversize_items;
    std::vector<std::uint32_t> unindexed_items;
    std::vector<std::uint32_t> marks;
};

struct ViewportQueryStats {
    std::uint64_t tested = 0;
    std::uint64_t cell_entries = 0;
    std::uint64_t oversize_entries = 0;
    std::uint8_t full_view = 0;
};

constexpr std::uint32_t VIEWPORT_MAX_AXIS_CELLS = 512;
constexpr std::uint32_t VIEWPORT_MAX_CELLS = 65536;
constexpr std::uint32_t VIEWPORT_ITEMS_PER_CELL = 64;
constexpr std::uint64_t VIEWPORT_OVERSIZE_CELLS = 16;

// True when all four values are finite and the box is not inverted.
bool box_is_indexable(const ItemBox& box);

double log_extent(double low, double high);
std::uint32_t grid_cell_of(double value, double low, double high, std::uint32_t cells);

// Builds over the first item_count boxes; throws std::length_error or std::bad_alloc on failure.
void build_viewport_index(ViewportIndex& index, std::uint32_t item_count, std::span<const ItemBox> boxes);

// The items to draw for a world rectangle, ascending; updates the stamp and the marks.
std::vector<std::uint32_t> query_viewport_index(ViewportIndex& index, const ItemBox& rect,
                                                std::span<const ItemBox> boxes,
                                                ViewportQueryStats* stats = nullptr);

// Bytes the index holds in its arrays (capacity).
std::uint64_t viewport_index_bytes(const ViewportIndex& index);

}  // namespace cad::desktop
