// The window-free arithmetic of a run's ink taken from its characters' ink.
#include "desktop/canvas/glyph_ink.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace cad::desktop {
namespace {

// Makes a character with ink that is not cut off. The box is relative to the pen on the baseline,
// with y growing downwards, so -8 lies above the baseline. The right and lower edges are
// exclusive.
GlyphInk glyph_ink_of(std::int32_t advance, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1) {
    return GlyphInk{advance, true, true, x0, y0, x1, y1};
}

// A pen moves right by each character's advance, and each ink box is shifted to the pen and joined
// to the result. For "advances place the next", the pen goes from 20 to 30, the second box covers
// 31 to 34, and the union is 20 to 34. Two leading spaces of 5 also move the pen to 30 but add no
// box, so the dot starts at 31.
TEST(GlyphInkRun, UnionOfPlacedCharacters) {
    const GlyphInk w = glyph_ink_of(10, 0, -8, 10, 0);
    const GlyphInk one = glyph_ink_of(6, 1, -8, 4, 0);
    const GlyphInk dot = glyph_ink_of(3, 1, -2, 2, 0);
    const GlyphInk low = glyph_ink_of(6, 0, -3, 5, 3);  // below the baseline
    const GlyphInk space{5, false, true, 0, 0, 0, 0};
    // Its true extent is unknown, so a run that holds it cannot be decided from the stored boxes.
    const GlyphInk cut{7, true, false, 0, -8, 7, 0};  // touched its own picture's border
    const struct {
        const char* name;
        // The run holds pointers, and a null one stands for a character whose ink is not known.
        std::vector<const GlyphInk*> run;
        std::int32_t pen_x, pen_y, width, height;
        // NoInk is a definite answer, while NotDecided says that the sum of characters cannot
        // tell. The ink box is meaningful for Ink alone.
        GlyphRunInk result;
        InkBox box;
    } cases[] = {
        {"one character", {&w}, 20, 30, 100, 60, GlyphRunInk::Ink, {20, 22, 30, 30}},
        {"advances place the next", {&w, &one}, 20, 30, 100, 60, GlyphRunInk::Ink, {20, 22, 34, 30}},
        {"a descender widens down", {&one, &low}, 20, 30, 100, 60, GlyphRunInk::Ink, {21, 22, 31, 33}},
        {"leading spaces move the pen only",
         {&space, &space, &dot},
         20,
         30,
         100,
         60,
         GlyphRunInk::Ink,
         {31, 28, 32, 30}},
        {"trailing spaces leave the box",
         {&dot, &space},
         20,
         30,
         100,
         60,
         GlyphRunInk::Ink,
         {21, 28, 22, 30}},
        {"only spaces", {&space, &space}, 20, 30, 100, 60, GlyphRunInk::NoInk, {}},
        {"a character cut off alone", {&w, &cut}, 20, 30, 100, 60, GlyphRunInk::NotDecided, {}},
        {"an unknown character", {&w, nullptr}, 20, 30, 100, 60, GlyphRunInk::NotDecided, {}},
        // The whole-run scan refuses ink on its outermost rows and columns.
        {"first column", {&w}, 0, 30, 100, 60, GlyphRunInk::NotDecided, {}},
        {"second column", {&w}, 1, 30, 100, 60, GlyphRunInk::Ink, {1, 22, 11, 30}},
        {"last column", {&w}, 90, 30, 100, 60, GlyphRunInk::NotDecided, {}},
        {"one before the last column", {&w}, 89, 30, 100, 60, GlyphRunInk::Ink, {89, 22, 99, 30}},
        {"first row", {&w}, 20, 8, 100, 60, GlyphRunInk::NotDecided, {}},
        {"second row", {&w}, 20, 9, 100, 60, GlyphRunInk::Ink, {20, 1, 30, 9}},
        {"last row", {&low}, 20, 57, 100, 60, GlyphRunInk::NotDecided, {}},
        {"one before the last row", {&low}, 20, 56, 100, 60, GlyphRunInk::Ink, {20, 53, 25, 59}},
        {"an inkless character beyond the picture",
         {&dot, &space},
         96,
         30,
         100,
         60,
         GlyphRunInk::Ink,
         {97, 28, 98, 30}},
    };
    for (const auto& c : cases) {
        // Starts from values that no row expects, so returning Ink without filling the box fails.
        InkBox box{-1, -1, -1, -1};
        EXPECT_EQ(glyph_run_ink(c.run, c.pen_x, c.pen_y, c.width, c.height, box), c.result) << c.name;
        if (c.result != GlyphRunInk::Ink) continue;
        EXPECT_EQ(box.min_x, c.box.min_x) << c.name;
        EXPECT_EQ(box.min_y, c.box.min_y) << c.name;
        EXPECT_EQ(box.max_x, c.box.max_x) << c.name;
        EXPECT_EQ(box.max_y, c.box.max_y) << c.name;
    }
}

// The corners are ordered and rounded outwards, and 4 pixels are added to each side length. From
// -10.5 to 30.25 the range becomes -11 to 31, which is 42 wide and 46 with the margin. A side may
// reach 4096 with the margin included, so an extent of 4092 passes and 4093 does not. 3000 by 2000
// keeps within the side limit but is refused for its total area.
TEST(GlyphInkRun, PictureFrameLimits) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double left, top, right, bottom;
        bool ok;
        double x0, y0;
        std::int32_t width, height;
    } cases[] = {
        {"whole pixels", -10, -20, 30, 5, true, -10, -20, 44, 29},
        {"fractions round outwards", -10.5, -20.25, 30.25, 5.5, true, -11, -21, 46, 31},
        {"corners given in any order", 30, 5, -10, -20, true, -10, -20, 44, 29},
        {"widest side", 0, 0, 4092, 10, true, 0, 0, 4096, 14},
        {"one past the widest side", 0, 0, 4093, 10, false, 0, 0, 0, 0},
        {"too many pixels", 0, 0, 3000, 2000, false, 0, 0, 0, 0},
        {"not finite", 0, nan, 10, 10, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        InkPictureFrame frame;
        // Stops the test on a wrong answer, since the frame checked below would then be
        // meaningless.
        ASSERT_EQ(ink_picture_frame(c.left, c.top, c.right, c.bottom, frame), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(frame.x0, c.x0) << c.name;
        EXPECT_EQ(frame.y0, c.y0) << c.name;
        EXPECT_EQ(frame.width, c.width) << c.name;
        EXPECT_EQ(frame.height, c.height) << c.name;
    }
}

// The map does not evict single entries: a new character arriving at the limit empties it and is
// stored alone. The generation goes up at that point, which tells a holder of earlier results that
// those entries are gone.
TEST(GlyphInkRun, CharacterMapEmptiesWhenFull) {
    GlyphInkMap map;
    // The advance is set to the loop index, so the first character starts with advance 0 and its
    // later replacement by 99 can be seen.
    for (std::uint32_t i = 0; i < GlyphInkMap::ENTRY_LIMIT; ++i)
        map.insert(static_cast<char16_t>(0x4E00 + i), glyph_ink_of(static_cast<std::int32_t>(i), 0, 0, 1, 1));
    EXPECT_EQ(map.size(), GlyphInkMap::ENTRY_LIMIT);
    EXPECT_EQ(map.generation(), 0u);
    map.insert(u'\x4E00', glyph_ink_of(99, 0, 0, 1, 1));  // a stored character is replaced in place
    EXPECT_EQ(map.size(), GlyphInkMap::ENTRY_LIMIT);
    ASSERT_NE(map.find(u'\x4E00'), nullptr);
    EXPECT_EQ(map.find(u'\x4E00')->advance, 99);
    map.insert(u'W', glyph_ink_of(7, 0, 0, 1, 1));
    EXPECT_EQ(map.size(), 1u);
    // The count is 1 after both inserts, so replacing a stored character at the limit did not
    // empty the map.
    EXPECT_EQ(map.generation(), 1u);
    EXPECT_EQ(map.find(u'\x4E00'), nullptr);
    ASSERT_NE(map.find(u'W'), nullptr);
    EXPECT_EQ(map.find(u'W')->advance, 7);
}

// Adding advances works for characters that stand alone from left to right. Controls, the soft
// hyphen, zero-width and direction marks, combining marks such as U+0301 and U+3099, and
// right-to-left letters are refused. So is U+D83D, which is half of a pair and no character by
// itself. Latin, dashes, Chinese characters and fullwidth forms pass.
TEST(GlyphInkRun, CharactersDrawnSideBySide) {
    const struct {
        char16_t c;
        bool side_by_side;
    } cases[] = {
        {u'W', true},       {u' ', true},       {u'~', true},       {u'\x7F', false},   {u'\t', false},
        {u'\xAD', false},   {u'\xE9', true},    {u'\x0301', false}, {u'\x05D0', false}, {u'\x0627', false},
        {u'\x200B', false}, {u'\x202E', false}, {u'\x2014', true},  {u'\x7EBF', true},  {u'\x3099', false},
        {u'\xD83D', false}, {u'\xFF08', true},  {u'\xFFFD', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glyph_union_character(c.c), c.side_by_side) << static_cast<unsigned>(c.c);
}

}  // namespace
}  // namespace cad::desktop
