#pragma once
// The advance widths of the face the viewer draws texts with, and the breaking of a multi-line
// text into the lines that fit its reference width. The scene, the search and any other writer of
// the lines take them from here, so that they all break a text at the same places.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/model/generated/text_advances.h"

namespace cad {

// Text heights are cap heights: the viewer sizes its font so that the ink of "H" is the height, which
// makes one em this many text heights.
inline constexpr double TEXT_EM_PER_HEIGHT =
    static_cast<double>(ADVANCE_UNITS_PER_EM) / static_cast<double>(ADVANCE_CAP_HEIGHT);

// The advance of one character, in ems: the face's own advance; one em for the ideographs, kana,
// hangul and full-width forms, and for any character the face has no glyph for; the advance of a
// space for the control characters (a line break, a carriage return and a tab show as a space).
double character_advance_em(char32_t c);

// The advance of a UTF-8 text, in text heights, at width factor 1.
double text_advance_width(std::string_view utf8);

// One line of a broken text: bytes [begin, end) of the text, `width` their advance in text heights
// at width factor 1.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    double width = 0.0;
};

// How many text heights a multi-line text's lines may take: its reference width over its height
// times its width factor; 0 (no breaking) when any of them is not a finite number above 0.
double text_wrap_limit(double reference_width, double height, double width_factor);

// Breaks `text` into `lines` (cleared first). Every line feed ends a line (a text ending in one ends
// with an empty line). With a limit above 0 a line that would be wider is broken: Latin text at its
// spaces, which the break swallows; an ideograph (or any other wide character) on either side of
// it; never before closing punctuation or after opening punctuation. A word wider than the limit
// stands whole on a line of its own. Without a limit the lines are the text's own.
void wrap_text_lines(std::string_view text, double limit, std::vector<TextLine>& lines);

}  // namespace cad
