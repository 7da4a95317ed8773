/*
 * Checks the geometry, labels and lookups behind the search markers drawn on the canvas, and the
 * cache that remembers the ink boxes of glyph runs. Sizes start from values at 100 percent and 96
 * dpi and are scaled to whole pixels, which the flag box and sample point tables pin down. Most
 * tests walk a table and print the case name on failure. The cache tests build their keys with
 * markers_ink_key and depend on the order of insertions and lookups.
 */
#include "desktop/canvas/markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "desktop/canvas/glyph_ink.h"
#include "desktop/canvas/scene_source.h"

namespace cad::desktop {
namespace {

constexpr double MARKERS_NAN = std::numeric_limits<double>::quiet_NaN();
constexpr double MARKERS_INF = std::numeric_limits<double>::infinity();

// The clipped ends keep the direction of the input. For the segment from (-10, 20) to (20, -10), x
// + y is 10, so it cuts the corner and is kept from (0, 10) to (10, 0). From (-10, 5) to (5, -10)
// the sum is -5, so it never meets the rectangle. Touching an edge counts as inside, and an
// infinite or NaN coordinate rejects the segment.
TEST(Markers, ClipSegmentToRect) {
    // Rectangle (0, 0)–(100, 50) in every case.
    const struct {
        const char* name;
        double x1, y1, x2, y2;
        bool kept;
        double ex1, ey1, ex2, ey2;
    } cases[] = {
        {"inside", 10, 10, 90, 40, true, 10, 10, 90, 40},
        {"crosses left and right", -50, 25, 150, 25, true, 0, 25, 100, 25},
        {"reversed direction", 150, 25, -50, 25, true, 100, 25, 0, 25},
        {"crosses top", 50, -50, 50, 20, true, 50, 0, 50, 20},
        {"diagonal through corners", -10, -5, 110, 55, true, 0, 0, 100, 50},
        {"parallel outside above", -10, -1, 110, -1, false, 0, 0, 0, 0},
        {"parallel on the edge", -10, 0, 110, 0, true, 0, 0, 100, 0},
        {"wholly right", 120, 10, 130, 40, false, 0, 0, 0, 0},
        {"misses the corner", -10, 20, 20, -10, true, 0, 10, 10, 0},
        {"passes outside the corner", -10, 5, 5, -10, false, 0, 0, 0, 0},
        {"a point inside", 30, 30, 30, 30, true, 30, 30, 30, 30},
        {"a point outside", 130, 30, 130, 30, false, 0, 0, 0, 0},
        {"infinite end", 0, 10, MARKERS_INF, 10, false, 0, 0, 0, 0},
        {"NaN end", 0, 10, 20, MARKERS_NAN, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // clip_segment_to_rect moves the ends in place, so it works on copies and the table row
        // stays intact.
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(clip_segment_to_rect(x1, y1, x2, y2, 0, 0, 100, 50), c.kept) << c.name;
        // The ends of a rejected segment are not compared; the zeros in those rows are only
        // fillers.
        if (!c.kept) continue;
        EXPECT_NEAR(x1, c.ex1, 1e-12) << c.name;
        EXPECT_NEAR(y1, c.ey1, 1e-12) << c.name;
        EXPECT_NEAR(x2, c.ex2, 1e-12) << c.name;
        EXPECT_NEAR(y2, c.ey2, 1e-12) << c.name;
    }
}

TEST(Markers, LabelOfListedRow) {
    // Maps a result index to its row number in the list. A marker with more than one link adds a
    // plus sign, so result 40 with two links reads 7+. Result 99 has no row, which leaves the
    // number out but keeps the plus sign.
    const std::unordered_map<std::uint32_t, std::uint32_t> rows{{40, 7}, {41, 12}, {5, 10000}};
    const struct {
        std::uint32_t first_result, link_count;
        std::wstring label;
    } cases[] = {
        {40, 1, L"7"}, {40, 2, L"7+"}, {41, 1, L"12"}, {5, 3, L"10000+"},
        {99, 1, L""},  {99, 2, L"+"},  {40, 0, L"7"},
    };
    for (const auto& c : cases) {
        const SearchMarker marker{0, c.first_result, 1, 0, c.link_count};
        EXPECT_EQ(marker_label_of(marker, rows), c.label) << c.first_result << " " << c.link_count;
    }
}

TEST(Markers, FlagBox) {
    // At 100 percent and 96 dpi the right edge lies 49, 57 and 65 pixels from the anchor for zero,
    // one and two label units, so a unit adds 8. Scaling then rounds to whole pixels: one unit at
    // 144 dpi gives 57 × 1.5 = 85.5, expected as 86. The box also reaches 10 to the left of the
    // anchor and 10 below it, so the anchor is inside.
    const struct {
        const char* name;
        double ax, ay;
        std::size_t label_units;
        std::int32_t percent;
        std::uint32_t dpi;
        FlagBox box;
    } cases[] = {
        {"two digits at 100 %", 100, 200, 2, 100, 96, {90, 156, 165, 210}},
        {"no label: minimum chip", 0, 0, 0, 100, 96, {-10, -44, 49, 10}},
        {"one digit at 180 %", 0, 0, 1, 180, 96, {-18, -79, 103, 18}},
        {"one digit at 192 dpi", 0, 0, 1, 100, 192, {-20, -88, 114, 20}},
        {"smallest size", 0, 0, 1, 50, 96, {-5, -22, 29, 5}},
        {"144 dpi rounds half away", 0, 0, 1, 100, 144, {-15, -66, 86, 15}},
    };
    for (const auto& c : cases) {
        const FlagBox b = marker_flag_box(c.ax, c.ay, c.label_units, c.percent, c.dpi);
        EXPECT_EQ(b.min_x, c.box.min_x) << c.name;
        EXPECT_EQ(b.min_y, c.box.min_y) << c.name;
        EXPECT_EQ(b.max_x, c.box.max_x) << c.name;
        EXPECT_EQ(b.max_y, c.box.max_y) << c.name;
    }
}

TEST(Markers, MeasuresAndSamplePoints) {
    // The result is length × percent / 100 × dpi / 96, rounded to the nearest whole pixel: 18 at
    // 144 dpi is 18 × 1.5 = 27.
    EXPECT_EQ(marker_measure(10, 100, 96), 10);
    EXPECT_EQ(marker_measure(10, 180, 96), 18);
    EXPECT_EQ(marker_measure(44, 180, 96), 79);  // 79.2
    EXPECT_EQ(marker_measure(3, 50, 96), 2);     // 1.5 rounds away from zero
    EXPECT_EQ(marker_measure(18, 100, 144), 27);

    // The points are absolute pixels around the anchor (100, 200), and the part called point is
    // the anchor itself.
    const auto points = marker_sample_points(100, 200, 100, 96);
    const struct {
        const char* part;
        std::int32_t x, y;
    } expected[] = {
        {"face", 112, 167}, {"pole", 100, 188}, {"point", 100, 200}, {"chip", 137, 165}, {"glyph", 110, 173}};
    // Must stop the test on a mismatch, because the loop indexes both arrays with the same
    // counter.
    ASSERT_EQ(points.size(), std::size(expected));
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_STREQ(points[i].part, expected[i].part);
        EXPECT_EQ(points[i].x, expected[i].x) << expected[i].part;
        EXPECT_EQ(points[i].y, expected[i].y) << expected[i].part;
    }
}

TEST(Markers, RoutePenColourAndWidth) {
    // Channels are clamped to 0–1, scaled by 255 and rounded, with alpha in the top byte. Alpha
    // 0.32 gives 81.6, so 82 or 0x52, and blue-green 0.5 gives 127.5, so 128 or 0x80. NaN counts
    // as zero.
    const struct {
        const char* name;
        float r, g, b, a;
        std::uint32_t argb;
    } colours[] = {
        {"opaque green", 0, 1, 0, 1, 0xFF00FF00u},
        {"alpha above one is opaque", 0, 1, 0, 1.7f, 0xFF00FF00u},
        {"negative red is zero", -0.2f, 0.5f, 1, 0.32f, 0x520080FFu},
        {"NaN channel is zero", std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 0xFF000000u},
    };
    for (const auto& c : colours) {
        HighlightLine line{};
        line.red = c.r;
        line.green = c.g;
        line.blue = c.b;
        line.alpha = c.a;
        EXPECT_EQ(route_pen_argb(line), c.argb) << c.name;
    }

    // The line's own width is taken relative to the last line's, then multiplied by the route
    // width and dpi / 96. For the halo row that is 10 × 8 / 4 = 20. A zero, negative or infinite
    // input in the table yields 0 pixels.
    const struct {
        const char* name;
        float route_width, last_width, width;
        std::uint32_t dpi;
        float pixels;
    } widths[] = {
        {"last line at 96 dpi", 10, 10, 10, 96, 10},
        {"last line at 192 dpi", 10, 10, 10, 192, 20},
        {"route width 4", 4, 10, 10, 96, 4},
        {"halo line keeps its ratio", 10, 4, 8, 96, 20},
        {"zero route width", 0, 10, 10, 96, 0},
        {"negative last width", 10, -1, 10, 96, 0},
        {"infinite route width", std::numeric_limits<float>::infinity(), 10, 10, 96, 0},
        {"zero line width", 10, 10, 0, 96, 0},
    };
    for (const auto& c : widths)
        EXPECT_FLOAT_EQ(route_line_pixels(c.route_width, c.last_width, c.width, c.dpi), c.pixels) << c.name;
}

TEST(Markers, DecimalDigits) {
    // Zero still takes one digit, and the largest 32-bit value takes ten.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 1}, {1, 1}, {9, 1}, {10, 2}, {10000, 5}, {99999, 5}, {4294967295u, 10}};
    for (const auto& [value, digits] : cases)
        EXPECT_EQ(decimal_digits(value), digits) << value;
}

TEST(Markers, LinksAndItemsStayInsideKnownPools) {
    // A marker names a slice of this pool by offset and count, its last two fields. Offset 0 with
    // count 3 covers 3, 8 and 12, so 5 is not linked, while offset 3 with count 1 covers just 5.
    const std::vector<std::uint32_t> links{3, 8, 12, 5};
    const std::vector<SearchItem> items(2);
    SelectionSource s;
    s.identity = &links;
    // The source holds raw pointers into the two vectors, which must outlive it and must not be
    // resized.
    s.marker_links = links.data();
    s.marker_link_count = links.size();
    s.items = items.data();
    s.item_count = items.size();
    // A slice that runs past the pool is refused as a whole: offset 3 with count 2 ends at 5,
    // beyond the 4 entries, so even the link 5 at its start is not matched. Offset 0xFFFFFFFF plus
    // 2 wraps to 1 in 32 bits and would then pass a bounds check, so the sum needs a wider type.
    const struct {
        const char* name;
        SearchMarker marker;
        std::uint32_t id;
        bool linked;
        bool has_item;
    } cases[] = {
        {"first of three", {0, 3, 1, 0, 3}, 3, true, true},
        {"last of three", {1, 3, 1, 0, 3}, 12, true, true},
        {"not among them", {1, 3, 1, 0, 3}, 5, false, true},
        {"next marker's link", {0, 5, 1, 3, 1}, 5, true, true},
        {"links past the pool", {0, 5, 1, 3, 2}, 5, false, true},
        {"offset overflow in 32 bits", {0, 5, 1, 0xFFFFFFFFu, 2}, 3, false, true},
        {"item past the array", {2, 3, 1, 0, 3}, 3, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marker_links_result(s, c.marker, c.id), c.linked) << c.name;
        EXPECT_EQ(marker_item(s, c.marker) != nullptr, c.has_item) << c.name;
    }
}

// Builds a key of length filler units plus one unit that depends on n, so keys with different n
// differ and the run has length + 1 units.
GlyphInkKey markers_ink_key(std::uint32_t n, std::size_t length = 1) {
    GlyphInkKey key;
    key.chars = std::u16string(length, u'A') + std::u16string(1, static_cast<char16_t>(0x4e00 + n));
    key.m11 = key.m22 = 1.0f;
    return key;
}

TEST(Markers, GlyphInkCacheKeepsRecentRuns) {
    GlyphInkCache cache;
    // One insertion more than the 64 entries the cache holds, so exactly one run has to go.
    // Storing i as min_x lets a later lookup prove that it got the box of its own key.
    for (std::uint32_t i = 0; i < 65; ++i)
        cache.insert(markers_ink_key(i), InkBox{double(i), 0, 1, 1});
    EXPECT_EQ(cache.size(), 64u);
    EXPECT_EQ(cache.find(markers_ink_key(0)), nullptr);  // the oldest went first
    ASSERT_NE(cache.find(markers_ink_key(64)), nullptr);
    EXPECT_EQ(cache.find(markers_ink_key(64))->min_x, 64.0);

    // A lookup renews an entry: run 1 survives the next insertion, run 2 does not.
    ASSERT_NE(cache.find(markers_ink_key(1)), nullptr);
    cache.insert(markers_ink_key(100), InkBox{});
    EXPECT_NE(cache.find(markers_ink_key(1)), nullptr);
    EXPECT_EQ(cache.find(markers_ink_key(2)), nullptr);

    // Keys differing only in sub-pixel position, matrix or start point are different runs.
    GlyphInkCache variants;
    GlyphInkKey base = markers_ink_key(7);
    variants.insert(base, InkBox{1, 1, 2, 2});
    GlyphInkKey shifted = base;
    shifted.fraction_x = 0.5f;
    GlyphInkKey rotated = base;
    rotated.m12 = 0.25f;
    GlyphInkKey moved = base;
    moved.start_y = -3;
    EXPECT_NE(variants.find(base), nullptr);
    EXPECT_EQ(variants.find(shifted), nullptr);
    EXPECT_EQ(variants.find(rotated), nullptr);
    EXPECT_EQ(variants.find(moved), nullptr);
}

TEST(Markers, GlyphInkCacheCharacterBudget) {
    GlyphInkCache cache;
    // Counted in char16_t units, hence the second division. A key made with half - 1 fillers has
    // half units, and two of them add up to the byte limit.
    const std::size_t half = GlyphInkCache::CHAR_BYTE_LIMIT / 2 / sizeof(char16_t);
    cache.insert(markers_ink_key(1, half - 1), InkBox{});  // half the budget, with its one extra unit
    cache.insert(markers_ink_key(2, half - 1), InkBox{});
    EXPECT_EQ(cache.size(), 2u);
    // The limit is inclusive: both runs stay while the total equals it.
    EXPECT_EQ(cache.char_bytes(), GlyphInkCache::CHAR_BYTE_LIMIT);
    cache.insert(markers_ink_key(3, 0), InkBox{});  // one more unit drops the oldest run
    EXPECT_EQ(cache.size(), 2u);
    // The size is still 2 because run 3 took the place of run 1; run 2 was left alone.
    EXPECT_EQ(cache.find(markers_ink_key(1, half - 1)), nullptr);
    EXPECT_LE(cache.char_bytes(), GlyphInkCache::CHAR_BYTE_LIMIT);

    // A run over the whole budget is not kept, and evicts nothing.
    cache.insert(markers_ink_key(4, GlyphInkCache::CHAR_BYTE_LIMIT), InkBox{});
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.find(markers_ink_key(4, GlyphInkCache::CHAR_BYTE_LIMIT)), nullptr);
}

}  // namespace
}  // namespace cad::desktop
