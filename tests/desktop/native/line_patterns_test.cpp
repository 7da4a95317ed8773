/*
 * Checks how line patterns become the dashes drawn on screen, and how line weights become pixels.
 * A segment's pattern field is resolved by pattern_of, pattern_phases works out how far into the
 * pattern each segment starts, and visible_pieces cuts the clipped segment into dashes at the
 * current zoom. The phases depend on the order of the segments, since a continued one takes over
 * where the one before it ended. Where a pattern cannot be used, the line is expected to stay
 * solid rather than vanish.
 */
#include "desktop/canvas/line_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/desktop/native/non_finite.h"

namespace cad::desktop {
namespace {

using test::INF;
using test::NaN;

// Large enough that clipping does not touch the segments tested with it, so their spans show the
// pattern alone.
constexpr ClipBox WIDE{-100000, -100000, 100000, 100000, true};

// The pattern argument is a one-based table index, 0 for a continuous line, optionally joined with
// SCENE_PATTERN_CONTINUES.
SceneSegment patterned(double x1, double y1, double x2, double y2, std::uint32_t pattern) {
    return SceneSegment{x1, y1, x2, y2, 0xffffff, 0, 25, pattern, 0.0};
}

// The pieces along the x axis as (from, to) pairs.
std::vector<std::pair<double, double>> spans_of(const std::vector<DashPiece>& pieces) {
    std::vector<std::pair<double, double>> out;
    for (const DashPiece& p : pieces)
        out.emplace_back(p.x1, p.x2);
    return out;
}

void expect_spans(const std::vector<DashPiece>& pieces, const std::vector<std::pair<double, double>>& want) {
    const auto got = spans_of(pieces);
    // A fatal failure leaves only this helper, which keeps the loop from reading past the shorter
    // list; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
}

TEST(LinePatterns, DashesAndGapsAlongALine) {
    // Positive lengths are dashes and negative ones gaps; the period is the sum of their absolute
    // values, here 15.
    const double elements[] = {10.0, -5.0};
    struct Case {
        double scale;  // pixels per world unit
        double phase;
        double to;  // the segment runs from 0 to here in pixels
        std::vector<std::pair<double, double>> spans;
    };
    // With phase 12 the walk starts 2 into the gap, which runs from 10 to 15, so 3 pixels of gap
    // remain and the first dash covers 3 to 13. With phase 4, 6 pixels of the dash are left, and
    // the second dash, 11 to 21, is cut at the segment's end, 20.
    const Case cases[] = {
        {1.0, 0.0, 40.0, {{0, 10}, {15, 25}, {30, 40}}},
        {2.0, 0.0, 40.0, {{0, 20}, {30, 40}}},     // zoomed in: twice the lengths
        {1.0, 12.0, 30.0, {{3, 13}, {18, 28}}},    // starts 12 into the pattern: in its gap
        {1.0, 4.0, 20.0, {{0, 6}, {11, 20}}},      // starts inside a dash
        {1.0, 0.0, 12.0, {{0, 10}}},               // ends in a gap
        {0.1, 0.0, 40.0, {{0, 40}}},               // a period of 1.5 pixels: continuous
        {0.14, 0.0, 4.0, {{0, 1.4}, {2.1, 3.5}}},  // a period of 2.1 pixels: dashed
    };
    for (const Case& c : cases) {
        const PatternAtZoom pattern{elements, 15.0, c.phase, c.scale};
        std::vector<DashPiece> pieces;
        ASSERT_TRUE(visible_pieces(WIDE, 1, 0.0, 0.0, c.to, 0.0, &pattern, pieces));
        SCOPED_TRACE(c.scale);
        expect_spans(pieces, c.spans);
    }
}

TEST(LinePatterns, DotsAreZeroLengthPieces) {
    // The zero is a dot. It must survive as a piece with equal ends, at 8 and 18 here, and not be
    // dropped as empty; the last dash, 20 to 26, is cut at 25.
    const double elements[] = {6.0, -2.0, 0.0, -2.0};
    const PatternAtZoom pattern{elements, 10.0, 0.0, 1.0};
    std::vector<DashPiece> pieces;
    ASSERT_TRUE(visible_pieces(WIDE, 1, 0.0, 5.0, 25.0, 5.0, &pattern, pieces));
    expect_spans(pieces, {{0, 6}, {8, 8}, {10, 16}, {18, 18}, {20, 25}});
    for (const DashPiece& p : pieces) {
        EXPECT_EQ(p.y1, 5.0);
        EXPECT_EQ(p.y2, 5.0);
    }
}

TEST(LinePatterns, DiagonalAndBackwards) {
    const double elements[] = {5.0, -5.0};
    const PatternAtZoom pattern{elements, 10.0, 0.0, 1.0};
    std::vector<DashPiece> pieces;
    // A 3-4-5 line of length 20 from right to left.
    ASSERT_TRUE(visible_pieces(WIDE, 1, 16.0, 12.0, 0.0, 0.0, &pattern, pieces));
    // Dashes cover 0 to 5 and 10 to 15 along the line, measured from its first point. Each 5
    // pixels move x by -4 and y by -3, so the first dash ends at (12, 9). The final gap ends with
    // the line and leaves no third piece.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0].x1, 16.0, 1e-9);
    EXPECT_NEAR(pieces[0].y1, 12.0, 1e-9);
    EXPECT_NEAR(pieces[0].x2, 12.0, 1e-9);
    EXPECT_NEAR(pieces[0].y2, 9.0, 1e-9);
    EXPECT_NEAR(pieces[1].x1, 8.0, 1e-9);
    EXPECT_NEAR(pieces[1].x2, 4.0, 1e-9);
}

TEST(LinePatterns, ClippedSegmentKeepsThePatternOfItsStart) {
    const double elements[] = {10.0, -5.0};
    const PatternAtZoom pattern{elements, 15.0, 0.0, 1.0};
    const ClipBox view{0, 0, 100, 100, true};
    std::vector<DashPiece> pieces;
    // From x = −1000: periods begin at −1000 + 15k, so at −10, 5, 20, ...
    ASSERT_TRUE(visible_pieces(view, 1, -1000.0, 50.0, 1000.0, 50.0, &pattern, pieces));
    // The accesses to front and back below need at least one piece.
    ASSERT_FALSE(pieces.empty());
    EXPECT_NEAR(pieces.front().x1, -0.5, 1e-9);  // the clip box widened by half a pixel
    EXPECT_NEAR(pieces.front().x2, 0.0, 1e-9);
    EXPECT_NEAR(pieces[1].x1, 5.0, 1e-9);
    EXPECT_NEAR(pieces[1].x2, 15.0, 1e-9);
    EXPECT_LE(pieces.back().x2, 99.5 + 1e-9);
    // Dashes start at -10, 5, 20 and so on up to 95, which makes eight that reach into the view.
    EXPECT_LE(pieces.size(), 8u);

    // Zoomed far in, the walk stays bounded by the visible length.
    const PatternAtZoom fine{elements, 15.0, 0.0, 0.2};
    // The period is 3 pixels, so about 34 periods fit in the view. Walking from the segment's
    // start instead would pass some 3.3e11 periods before reaching it.
    ASSERT_TRUE(visible_pieces(view, 1, -1e12, 50.0, 1e12, 50.0, &fine, pieces));
    EXPECT_LE(pieces.size(), 40u);
    // The line lies below the view. The vector still holds the pieces of the last call, so the
    // check that follows shows that it is emptied even when nothing is visible.
    EXPECT_FALSE(visible_pieces(view, 1, -1000.0, 500.0, 1000.0, 500.0, &pattern, pieces));
    EXPECT_TRUE(pieces.empty());
}

TEST(LinePatterns, WholeSegmentWhenThePatternCannotBeWalked) {
    // With one-pixel elements the period of 70000 is long enough to be drawn, so it is the number
    // of elements that rules this pattern out.
    std::vector<double> many(70000, 1.0);
    const double elements[] = {10.0, -5.0};
    struct Case {
        std::vector<double> elements;
        double period;
        double scale;
    };
    const Case cases[] = {
        {many, 70000.0, 1.0},                         // too many steps
        {{}, 15.0, 1.0},                              // no element
        {{elements, elements + 2}, NaN, 1.0},         // no period
        {{elements, elements + 2}, 15.0, INF},        // no scale
        {{elements, elements + 2}, 15.0, 1.0 / 8.0},  // under two pixels
    };
    for (const Case& c : cases) {
        const PatternAtZoom pattern{c.elements, c.period, 0.0, c.scale};
        std::vector<DashPiece> pieces;
        // The call still succeeds and gives one piece from end to end, the same result as for a
        // null pattern below.
        ASSERT_TRUE(visible_pieces(WIDE, 1, 0.0, 0.0, 300.0, 0.0, &pattern, pieces));
        expect_spans(pieces, {{0, 300}});
    }
    std::vector<DashPiece> pieces;
    ASSERT_TRUE(visible_pieces(WIDE, 1, 0.0, 0.0, 300.0, 0.0, nullptr, pieces));
    expect_spans(pieces, {{0, 300}});
}

TEST(LinePatterns, UnusableTableEntries) {
    // The NaN at index 2 spoils only patterns whose range includes it: the second covers indexes 1
    // and 2, while the last uses 3 and 4 and stays usable.
    const double elements[] = {1.0, -1.0, NaN, 2.0, -2.0};
    // Each entry gives the first element, the number of elements and the period. The third asks
    // for indexes 3 to 5 of a list that ends at 4.
    const SceneLinePattern patterns[] = {
        {0, 2, 2.0},  // 1: usable
        {1, 2, 3.0},  // 2: a NaN length
        {3, 3, 4.0},  // 3: past the elements
        {0, 0, 1.0},  // 4: no element
        {3, 2, 0.0},  // 5: no period
        {3, 2, INF},  // 6
        {3, 2, 4.0},  // 7: usable
    };
    const LinePatternTable table{patterns, elements};
    EXPECT_EQ(pattern_of(table, 0), nullptr);
    EXPECT_EQ(pattern_of(table, 1), &patterns[0]);
    // The continue flag is masked off before the lookup and does not change which pattern is
    // found.
    EXPECT_EQ(pattern_of(table, 1 | SCENE_PATTERN_CONTINUES), &patterns[0]);
    // Unusable entries and indexes past the table give null, just as field 0 does, so callers have
    // one case for a solid line.
    for (const std::uint32_t field : {2u, 3u, 4u, 5u, 6u, 8u, 0x7fffffffu})
        EXPECT_EQ(pattern_of(table, field), nullptr) << field;
    EXPECT_EQ(pattern_of(table, 7), &patterns[6]);
}

TEST(LinePatterns, PhasesCarryAlongTheContinuedPieces) {
    const double elements[] = {10.0, -5.0, 2.0, -3.0};
    const SceneLinePattern patterns[] = {{0, 2, 15.0}, {2, 2, 5.0}};
    const LinePatternTable table{patterns, elements};
    constexpr std::uint32_t GO_ON = SCENE_PATTERN_CONTINUES;
    // A phase is the previous phase plus the previous length, modulo the period. Coordinates are
    // not compared: segment 9 starts back at the origin and still continues from segment 8.
    const std::vector<SceneSegment> segments = {
        patterned(0, 0, 7, 0, 1),                // 0: starts afresh
        patterned(7, 0, 7, 13, 1 | GO_ON),       // 1: 7 in
        patterned(7, 13, 7, 23, 1 | GO_ON),      // 2: (7 + 13) mod 15 = 5
        patterned(0, 0, 4, 0, 1),                // 3: no flag, afresh
        patterned(4, 0, 8, 0, 2 | GO_ON),        // 4: another pattern, afresh
        patterned(8, 0, 9, 0, 0 | GO_ON),        // 5: continuous
        patterned(9, 0, 12, 0, 2 | GO_ON),       // 6: after a continuous one, afresh
        patterned(12, 0, 13, 0, 2 | GO_ON),      // 7: 3
        patterned(0, 0, NaN, 0, 2 | GO_ON),      // 8: 4, a length that is not finite counts as 0
        patterned(0, 0, 1, 0, 2 | GO_ON),        // 9: 4
        patterned(0, 0, 1e9 + 3, 0, 2 | GO_ON),  // 10: 0
        patterned(0, 0, 1, 0, 2 | GO_ON),        // 11: 3
    };
    // Segment 10 has length 1e9 + 3, which a float cannot hold exactly, so the sum must be reduced
    // in double before it is stored; (0 + 1e9 + 3) mod 5 leaves 3 for segment 11.
    const std::vector<float> phases = pattern_phases(segments, table);
    const float want[] = {0, 7, 5, 0, 0, 0, 0, 3, 4, 4, 0, 3};
    ASSERT_EQ(phases.size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
        EXPECT_FLOAT_EQ(phases[i], want[i]) << i;

    // Nothing patterned, or no table: nothing is kept.
    EXPECT_TRUE(pattern_phases({segments.data() + 5, 1}, table).empty());
    // An empty result stands for no phases at all, so callers must not index it by segment without
    // checking.
    EXPECT_TRUE(pattern_phases(segments, LinePatternTable{}).empty());
}

TEST(LinePatterns, ChainOfPiecesDashesLikeOneLine) {
    // A line of 40 cut into pieces of 7, 13 and 20, each going on with the pattern: the same dashes.
    const double elements[] = {10.0, -5.0};
    const SceneLinePattern patterns[] = {{0, 2, 15.0}};
    const LinePatternTable table{patterns, elements};
    const std::vector<SceneSegment> pieces_of_line = {
        patterned(0, 0, 7, 0, 1),
        patterned(7, 0, 20, 0, 1 | SCENE_PATTERN_CONTINUES),
        patterned(20, 0, 40, 0, 1 | SCENE_PATTERN_CONTINUES),
    };
    const std::vector<float> phases = pattern_phases(pieces_of_line, table);
    std::vector<DashPiece> all;
    for (std::size_t i = 0; i < pieces_of_line.size(); ++i) {
        const SceneSegment& s = pieces_of_line[i];
        // The phases are 0, 7 and (7 + 13) mod 15 = 5. The third piece thus has 5 pixels of dash
        // left, 20 to 25, then a gap up to 30.
        const PatternAtZoom pattern{elements, 15.0, phases[i], 1.0};
        std::vector<DashPiece> pieces;
        ASSERT_TRUE(visible_pieces(WIDE, 1, s.x1, s.y1, s.x2, s.y2, &pattern, pieces));
        all.insert(all.end(), pieces.begin(), pieces.end());
    }
    // The cuts at 7 and 20 split two dashes, but the halves meet without a gap, so the drawn line
    // matches the uncut one: 0 to 10, 15 to 25, 30 to 40.
    expect_spans(all, {{0, 7}, {7, 10}, {15, 20}, {20, 25}, {30, 40}});
}

TEST(RenderRules, LineWeightPixels) {
    struct Case {
        std::int32_t weight;
        std::uint32_t dpi;
        std::int32_t pixels;
    };
    // The rows agree with weight * dpi / 2540, rounded and at least 1: 200 at 96 is 7.56, so 8.
    // Weight 5000 would give 189 but is held to the result for 211. Negative weights behave like
    // 25: at 192 dpi that is 1.89, so 2. A dpi of 0 still gives one pixel, and a huge dpi is
    // capped, or the last row would be near 198000.
    const Case cases[] = {
        {13, 96, 1}, {25, 96, 1},  {50, 96, 2},          {200, 96, 8}, {200, 192, 15},
        {0, 96, 1},  {-1, 96, 1},  {-3, 192, 2},         {211, 96, 8}, {5000, 96, 8},
        {100, 0, 1}, {-2, 144, 1}, {30, 0xffffffu, 113},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line_weight_pixels(c.weight, c.dpi), c.pixels) << c.weight << " at " << c.dpi;
}

}  // namespace
}  // namespace cad::desktop
