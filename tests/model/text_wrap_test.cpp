// The advance model of the viewer's face and the breaking of multi-line texts into lines.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/text_wrap.h"

namespace cad {
namespace {

// Returns the wrapped lines as strings. A line is a range of byte offsets into the text, with the
// end exclusive, so spaces swallowed at a break and line feeds lie in no range and are missing
// from the result.
std::vector<std::string> wrapped_line_texts(const std::string& text, double limit) {
    std::vector<TextLine> lines;
    wrap_text_lines(text, limit, lines);
    std::vector<std::string> out;
    for (const TextLine& line : lines)
        out.push_back(text.substr(line.begin, line.end - line.begin));
    return out;
}

// Advances are in ems, with 2048 face units to the em. Wide characters and those without a glyph
// take a full em; the others take their width from the face.
TEST(TextWrap, AdvancesModelTheViewersFace) {
    struct Case {
        char32_t c;
        double ems;
    };
    const Case cases[] = {
        {U'\u4E2D', 1.0},         // an ideograph: one em
        {U'\uFF0C', 1.0},         // a full-width comma
        {U'\uAC00', 1.0},         // hangul
        {U'\U00020000', 1.0},     // beyond the basic plane
        {U'W', 1810.0 / 2048.0},  // Latin from the face's table
        {U'i', 530.0 / 2048.0},
        {U' ', 532.0 / 2048.0},
        {U'\t', 532.0 / 2048.0},       // a control character shows as a space
        {U'\u00D8', 1520.0 / 2048.0},  // the diameter sign of "%%c"
        {U'\u0416', 1669.0 / 2048.0},  // Cyrillic, from the exceptions
        {U'\uFF61', 0.5},              // a half-width form, from the exceptions
        {U'\u0250', 1.0},              // no glyph in the face: one em
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(character_advance_em(c.c), c.ems) << static_cast<std::uint32_t>(c.c);
    // Heights are cap heights: "H" is 1462 of the face's 2048 units tall.
    EXPECT_DOUBLE_EQ(text_advance_width("\xE4\xB8\xAD"), 2048.0 / 1462.0);
    // Text widths are in cap heights, not ems, so the divisor is 1462 instead of 2048: "Wi" is
    // 2340 / 1462, about 1.6 heights.
    EXPECT_DOUBLE_EQ(text_advance_width("Wi"), (1810.0 + 530.0) / 1462.0);
}

// The limit is the width divided by the sizes of height and factor: 10 / (2 * 0.5) = 10. The
// result 0 means that lines are not broken, and it also stands for every input that gives no
// usable positive number.
TEST(TextWrap, LimitIsTheReferenceWidthInStretchedHeights) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double width, height, factor, limit;
    };
    // In the last row the divisor 1e-300 * 1e-300 is too small for a double, so no finite limit
    // comes out and the answer is 0 rather than infinity.
    const Case cases[] = {
        {"plain", 10.0, 2.0, 1.0, 5.0},
        {"narrow letters fit more", 10.0, 2.0, 0.5, 10.0},
        {"a negative height or factor counts by its size", 10.0, -2.0, -0.5, 10.0},
        {"zero width: no breaking", 0.0, 2.0, 1.0, 0.0},
        {"negative width", -10.0, 2.0, 1.0, 0.0},
        {"NaN width", nan, 2.0, 1.0, 0.0},
        {"infinite width", inf, 2.0, 1.0, 0.0},
        {"zero height", 10.0, 0.0, 1.0, 0.0},
        {"NaN factor", 10.0, 2.0, nan, 0.0},
        {"a limit beyond any number", 1e300, 1e-300, 1e-300, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_wrap_limit(c.width, c.height, c.factor), c.limit) << c.name;
}

TEST(TextWrap, BreaksLinesAtTheLimit) {
    using Lines = std::vector<std::string>;
    // Limits are measured with the same advance model as the wrapping, so the cases state which
    // text just fits and do not depend on the face's numbers.
    const auto w = [](const char* text) { return text_advance_width(text); };
    struct Case {
        const char* name;
        std::string text;
        double limit;
        Lines lines;
    };
    // Where no break is allowed, a line either gives up a character or runs over the limit. With
    // room for two ideographs, the comma as third would start a line, so the break moves back
    // before the second ideograph. The bracketed group offers no break inside and stands three ems
    // wide in a limit of two. Likewise "bbb " keeps its trailing space although the limit is only
    // as wide as "aaa".
    const Case cases[] = {
        {"Latin at spaces", "aaa bbb ccc", w("aaa bbb"), {"aaa bbb", "ccc"}},
        {"a line exactly as wide as the limit", "aaa bbb ccc", w("aaa bbb ccc"), {"aaa bbb ccc"}},
        {"a hair narrower", "aaa bbb ccc", w("aaa bbb ccc") * 0.999, {"aaa bbb", "ccc"}},
        {"the spaces of a break are swallowed", "aaa    bbb", w("aaa  "), {"aaa", "bbb"}},
        {"a word is never cut", "abcdefgh", w("abc"), {"abcdefgh"}},
        {"a long word stands on a line of its own", "a bbbbbbbbbb c", w("a b"), {"a", "bbbbbbbbbb", "c"}},
        {"a long first word", "bbbbbbbbbb cc dd", w("cc dd"), {"bbbbbbbbbb", "cc dd"}},
        {"CJK between any two characters",
         "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE6\xB5\x8B",
         w("\xE4\xB8\xAD\xE6\x96\x87"),
         {"\xE4\xB8\xAD\xE6\x96\x87", "\xE5\xAD\x97\xE7\xAC\xA6", "\xE6\xB5\x8B"}},
        // "中文，字符": the full-width comma never begins a line.
        {"closing punctuation stays with the character before it",
         "\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C\xE5\xAD\x97\xE7\xAC\xA6",
         w("\xE4\xB8\xAD\xE6\x96\x87"),
         {"\xE4\xB8\xAD", "\xE6\x96\x87\xEF\xBC\x8C", "\xE5\xAD\x97\xE7\xAC\xA6"}},
        // "（中）文": the opening bracket never ends a line.
        {"opening punctuation stays with the character after it",
         "\xE6\x96\x87\xEF\xBC\x88\xE4\xB8\xAD\xEF\xBC\x89",
         w("\xE6\x96\x87\xEF\xBC\x88"),
         {"\xE6\x96\x87", "\xEF\xBC\x88\xE4\xB8\xAD\xEF\xBC\x89"}},
        // "接线端子 X1 to X2"
        {"mixed: CJK, then Latin at spaces",
         "\xE6\x8E\xA5\xE7\xBA\xBF\xE7\xAB\xAF\xE5\xAD\x90 X1 to X2",
         w("\xE6\x8E\xA5\xE7\xBA\xBF\xE7\xAB\xAF\xE5\xAD\x90 X1"),
         {"\xE6\x8E\xA5\xE7\xBA\xBF\xE7\xAB\xAF\xE5\xAD\x90 X1", "to X2"}},
        {"Latin after CJK breaks without a space",
         "\xE4\xB8\xAD\xE6\x96\x87"
         "abc",
         w("\xE4\xB8\xAD\xE6\x96\x87"
           "ab"),
         {"\xE4\xB8\xAD\xE6\x96\x87", "abc"}},
        {"paragraphs break first", "aaa bbb\nccc", 1000.0, {"aaa bbb", "ccc"}},
        {"paragraphs are broken each", "aaa bbb\nccc ddd", w("aaa"), {"aaa", "bbb", "ccc", "ddd"}},
        {"a final line feed ends with an empty line", "a\n", 1000.0, {"a", ""}},
        {"empty paragraphs keep their lines", "a\n\nb", w("a"), {"a", "", "b"}},
        {"no limit: the text's own lines", "aaa bbb ccc\nd", 0.0, {"aaa bbb ccc", "d"}},
        {"leading spaces of a paragraph stay", "  aaa bbb", w("  aaa"), {"  aaa", "bbb"}},
        {"trailing spaces of the last line stay", "aaa bbb ", w("aaa"), {"aaa", "bbb "}},
        {"a text of spaces", "   ", w("a"), {"   "}},
        {"an empty text is one empty line", "", 5.0, {""}},
        {"a non-breaking space joins",
         "aaa\xC2\xA0"
         "bbb ccc",
         w("aaa bbb"),
         {"aaa\xC2\xA0"
          "bbb",
          "ccc"}},
        {"invalid bytes count as characters", "ab \xFF\xFE cd", w("ab"), {"ab", "\xFF\xFE", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapped_line_texts(c.text, c.limit), c.lines);
        // Each line's width is its text's advance, except the spaces a break swallowed.
        std::vector<TextLine> lines;
        // The second pass looks at the stored widths. A width that still included the swallowed
        // spaces would be larger than the advance of the cut-out text.
        wrap_text_lines(c.text, c.limit, lines);
        for (const TextLine& line : lines)
            EXPECT_DOUBLE_EQ(line.width,
                             text_advance_width(c.text.substr(line.begin, line.end - line.begin)));
    }
}

}  // namespace
}  // namespace cad
