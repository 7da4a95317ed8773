#pragma once
// MTEXT inline formatting and the control codes of single-line texts: contents in, paragraphs of
// runs that share one formatting state out, and the plain text of such a result.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/entities/value_box.h"

namespace cad {

// A face name shared between the style copies that carry it; compared by value.
using MTextFaceName = SharedValue<std::string>;

struct MTextFont {
    MTextFaceName face_name;
    std::string alternate_name;  // never set by the parser
    bool bold = false;
    bool italic = false;

    bool operator==(const MTextFont&) const = default;
};

enum class MTextColorForm : std::uint8_t { None = 0, Index = 1, Value = 2 };

// A colour of the inline format: no value, a colour index or a 32-bit colour value. The parser
// produces only indices.
struct MTextColor {
    MTextColorForm form = MTextColorForm::None;
    std::uint32_t value = 0;

    static MTextColor index(std::uint16_t n) { return {MTextColorForm::Index, n}; }

    bool operator==(const MTextColor&) const = default;
};

// Height kinds: 0 relative factor, 1 absolute height, 2 not set.
struct MTextHeight {
    std::uint8_t kind = 2;
    double value = 0.0;

    bool operator==(const MTextHeight&) const = default;
};

inline constexpr std::uint8_t MTEXT_UNDERLINE = 1;
inline constexpr std::uint8_t MTEXT_STRIKE_THROUGH = 2;
inline constexpr std::uint8_t MTEXT_OVERLINE = 4;
inline constexpr std::uint8_t MTEXT_NOT_SET = 255;

// The inline formatting state.
struct MTextStyle {
    std::optional<double> tracking;
    std::optional<double> width_factor;
    std::optional<double> oblique_angle;
    MTextHeight height;
    std::optional<MTextFont> font;
    std::optional<MTextColor> color;
    std::optional<MTextColor> second_color;
    std::optional<std::array<std::uint8_t, 3>> true_color;
    std::uint8_t vertical_alignment = MTEXT_NOT_SET;
    std::uint8_t flags = 0;  // bit 0 underline, bit 1 strike-through, bit 2 overline

    bool operator==(const MTextStyle&) const = default;
};

// A stacked fraction or tolerance; kind 0 "/", 1 "#", 2 "^".
struct MTextStack {
    std::string upper;
    std::string lower;
    std::uint8_t kind = 0;

    bool operator==(const MTextStack&) const = default;
};

struct MTextRun {
    MTextStyle style;
    std::string text;  // empty for a stacked run
    std::optional<MTextStack> stack;

    bool operator==(const MTextRun&) const = default;
};

// kind 0 left, 1 centre, 2 right, 3 decimal.
struct MTextTabStop {
    std::uint8_t kind = 0;
    double position = 0.0;

    bool operator==(const MTextTabStop&) const = default;
};

// Line spacing kinds: 0 default, 1 exact, 2 multiple.
struct MTextLineSpacing {
    std::uint8_t kind = 0;
    double value = 0.0;

    bool operator==(const MTextLineSpacing&) const = default;
};

struct MTextParagraph {
    std::optional<double> first_line_indent;
    std::optional<double> left_indent;
    std::optional<double> right_indent;
    std::optional<double> space_before;
    std::optional<double> space_after;
    std::optional<MTextLineSpacing> line_spacing;
    std::vector<MTextTabStop> tab_stops;
    // 1 left, 2 right, 3 centre, 4 justified, 5 distributed, 0 other letter, 255 not set.
    std::uint8_t alignment = MTEXT_NOT_SET;
    std::vector<MTextRun> runs;
    bool starts_new_column = false;  // the paragraph follows a "\N"

    bool operator==(const MTextParagraph&) const = default;
};

// Deepest style stack: a "{" beyond it is only counted, and its "}" uncounts instead of popping.
inline constexpr std::size_t MTEXT_STYLE_STACK_CAP = 256;

// Parses MTEXT contents into paragraphs. With `merge_runs` a run joins the previous run of its
// paragraph when neither is stacked and their styles are equal. Never fails; contents that are not
// valid UTF-8 are decoded with U+FFFD.
std::vector<MTextParagraph> parse_mtext_runs(std::string_view contents, bool merge_runs);

// True when two styles allow their runs to merge (NaN values never match).
bool mtext_styles_merge(const MTextStyle& a, const MTextStyle& b);

// Appends one Unicode scalar value to a UTF-8 text (U+FFFD for a surrogate or a value above
// U+10FFFF).
void push_char_utf8(std::string& text, char32_t cp);

// Parses a single-line text (TEXT, ATTRIB, ATTDEF values) with its "%%", "\P" and "\U+nnnn"
// codes into the same structure; runs are never merged. An empty text gives no paragraph.
std::vector<MTextParagraph> parse_text_control_codes(std::string_view text);

// The plain text of one paragraph: its runs' texts, a stacked run as upper "/" lower (or upper,
// a space and lower for a tolerance).
std::string paragraph_text(const MTextParagraph& paragraph);

// The plain text of a parse result: the paragraphs' texts joined with line feeds.
std::string join_text_fragments(const std::vector<MTextParagraph>& paragraphs);

}  // namespace cad
