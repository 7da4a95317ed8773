/*
 * Turns the inline codes of MTEXT contents, and the simpler "%%" codes of plain text, into
 * paragraphs of styled runs. Both readers first decode the UTF-8 into code points and then walk
 * them by position, collecting text that is cut into a run before a style change or a paragraph
 * end. The MTEXT parser keeps its styles on a stack that follows the braces, while the plain text
 * reader needs only two toggles. Further helpers compare styles, so that equal neighbours can
 * merge, and flatten paragraphs back to plain text.
 */
#include "core/model/mtext_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "core/platform/unicode.h"
#include "core/platform/utf8.h"

namespace cad {

namespace {

using Chars = std::u32string_view;

constexpr char32_t NO_BREAK_SPACE = 0x00A0;
constexpr char32_t DIAMETER_SIGN = 0x00D8;
constexpr char32_t DEGREE_SIGN = 0x00B0;
constexpr char32_t PLUS_MINUS_SIGN = 0x00B1;

// One element per decoded character lets the readers look ahead and step back by index without
// landing inside a multi-byte sequence.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        out.push_back(platform::utf8_next(text, pos));
    return out;
}

std::string encode_utf8(Chars chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t cp : chars)
        platform::utf8_append(out, cp);
    return out;
}

// The result is a view into the same characters, so it lives no longer than they do; input of
// white space only gives an empty view.
Chars trim(Chars chars) {
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && platform::is_white_space(chars[begin]))
        ++begin;
    while (end > begin && platform::is_white_space(chars[end - 1]))
        --end;
    return chars.substr(begin, end - begin);
}

constexpr bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

using platform::ascii_lower;

// `word` must be given in lower case, since only `chars` is lowered before comparing.
bool equals_ascii_ignore_case(Chars chars, std::string_view word) {
    if (chars.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(chars[i]) != static_cast<char32_t>(word[i])) return false;
    return true;
}

// A decimal floating-point number filling all of `chars`: optional sign, digits with an optional
// point, an optional exponent; "inf", "infinity" and "nan" in any case. Locale-independent.
std::optional<double> parse_number(Chars chars) {
    if (chars.empty()) return std::nullopt;
    bool negative = false;
    // The sign is taken off here and applied to the result at the end, because from_chars does not
    // accept a leading "+".
    if (chars[0] == U'+' || chars[0] == U'-') {
        negative = chars[0] == U'-';
        chars.remove_prefix(1);
    }
    if (equals_ascii_ignore_case(chars, "inf") || equals_ascii_ignore_case(chars, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (equals_ascii_ignore_case(chars, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // Check the shape before converting: from_chars accepts forms the format does not.
    std::size_t i = 0;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." alone
    // fails.
    std::size_t mantissa_digits = 0;
    while (i < chars.size() && is_digit(chars[i]))
        ++i, ++mantissa_digits;
    if (i < chars.size() && chars[i] == U'.') {
        ++i;
        while (i < chars.size() && is_digit(chars[i]))
            ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return std::nullopt;
    bool negative_exponent = false;
    if (i < chars.size() && (chars[i] == U'e' || chars[i] == U'E')) {
        ++i;
        if (i < chars.size() && (chars[i] == U'+' || chars[i] == U'-'))
            negative_exponent = chars[i++] == U'-';
        std::size_t exponent_digits = 0;
        while (i < chars.size() && is_digit(chars[i]))
            ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != chars.size()) return std::nullopt;
    std::string ascii;
    ascii.reserve(chars.size());
    // The shape check has left only ASCII digits, a point, an exponent letter and its sign, so
    // narrowing to char loses nothing.
    for (char32_t c : chars)
        ascii.push_back(static_cast<char>(c));
    double value = 0.0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars leaves `value` untouched when the number is out of range, so the exponent's sign
    // picks the result: "1e999" becomes infinity and "1e-999" becomes 0.
    if (error == std::errc::result_out_of_range) {
        value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc{} || end != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// An unsigned decimal number with an optional "+", at most `max`.
std::optional<std::uint32_t> parse_unsigned(Chars chars, std::uint32_t max) {
    if (!chars.empty() && chars[0] == U'+') chars.remove_prefix(1);
    if (chars.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char32_t c : chars) {
        if (!is_digit(c)) return std::nullopt;
        // `value` is at most `max` before each step, so the 64-bit product cannot wrap, and an
        // endless row of digits is rejected as soon as it passes `max`.
        value = value * 10 + (c - U'0');
        if (value > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// A signed 32-bit decimal integer: optional sign, digits only.
std::optional<std::int32_t> parse_int32(Chars chars) {
    bool negative = false;
    if (!chars.empty() && (chars[0] == U'+' || chars[0] == U'-')) {
        negative = chars[0] == U'-';
        chars.remove_prefix(1);
    }
    if (chars.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char32_t c : chars) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - U'0');
        // The bound is one above the largest positive value, so that 2147483648 survives until the
        // sign is applied: with "-" it is the smallest 32-bit integer, without it the range check
        // below rejects it.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Two unset values are equal, and set values compare exactly; a NaN differs even from itself.
bool optional_doubles_equal(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

// The index colour of a "\C" integer, when the integer sets one.
std::optional<MTextColor> color_from_code(std::int32_t n) {
    // 0, 256 and anything above set no index colour. Negative numbers count by magnitude, capped
    // at 255: -7 gives 7 and -300 gives 255. Widening before the negation keeps the smallest
    // 32-bit integer from overflowing.
    if (n == 0 || n == 256 || n > 256) return std::nullopt;
    const std::int64_t magnitude = n < 0 ? -std::int64_t{n} : std::int64_t{n};
    return MTextColor::index(static_cast<std::uint16_t>(magnitude >= 255 ? 255 : magnitude));
}

// Reads the contents once from front to back. Text gathers in `pending_` and gets its style only
// when it is flushed, so each code that changes the style or ends the paragraph must have the text
// flushed first. The object serves for one run, which moves its results out.
class MTextParser {
public:
    MTextParser(std::string_view contents, bool merge_runs)
        : input_(decode_utf8(contents)), merge_(merge_runs) {
        stack_.push_back(MTextStyle{});
    }

    // Each step moves `pos_` forward by at least one character, which ends the loop. A last
    // paragraph without runs is dropped, so "a\P" gives one paragraph, while empty paragraphs
    // ended by a code are kept.
    std::vector<MTextParagraph> run() {
        while (pos_ < input_.size())
            step();
        flush_run();
        if (!current_.runs.empty()) done_.push_back(std::move(current_));
        return std::move(done_);
    }

private:
    // The reference holds only until the stack next grows or shrinks.
    MTextStyle& style() { return stack_.back(); }
    std::size_t size() const { return input_.size(); }
    // Past the end this gives 0, which a real NUL character gives too, so the size must be checked
    // where the difference matters.
    char32_t at(std::size_t i) const { return i < input_.size() ? input_[i] : char32_t{0}; }

    void append(char32_t cp) { push_char_utf8(pending_, cp); }

    // Makes a run of the pending text with the style on top of the stack at this moment. Calling
    // it after a style change would give the earlier text the new style; with no pending text it
    // does nothing, so repeated codes leave no empty runs.
    void flush_run() {
        if (pending_.empty()) return;
        MTextRun run{style(), std::move(pending_), std::nullopt};
        // A moved-from string has unspecified contents, so it is cleared before more text is
        // added.
        pending_.clear();
        if (merge_) {
            merge_or_push_run(std::move(run));
        } else {
            current_.runs.push_back(std::move(run));
        }
    }

    // Rejoins text that was cut by codes without lasting effect: "ab\L\lcd" is flushed as "ab" and
    // "cd" with equal styles and becomes "abcd". Runs that hold a stack are never joined.
    void merge_or_push_run(MTextRun run) {
        if (!current_.runs.empty()) {
            MTextRun& last = current_.runs.back();
            if (!last.stack && !run.stack && mtext_styles_merge(last.style, run.style)) {
                last.text += run.text;
                return;
            }
        }
        current_.runs.push_back(std::move(run));
    }

    // Pending text is not flushed here, so callers do it first, or that text would land in the
    // next paragraph. The new paragraph starts with default properties: indents, alignment and tab
    // stops do not carry over.
    void end_paragraph(bool new_column) {
        done_.push_back(std::move(current_));
        current_ = MTextParagraph{};
        current_.starts_new_column = new_column;
    }

    // The characters up to the next ";" (consumed) or the end.
    Chars argument_to_semicolon() {
        const std::size_t start = pos_;
        while (pos_ < size() && input_[pos_] != U';')
            ++pos_;
        // The view points into `input_`, which does not change after construction. Without a ";"
        // the argument is all the remaining text.
        const Chars argument = Chars(input_).substr(start, pos_ - start);
        if (pos_ < size()) ++pos_;
        return argument;
    }

    // Like the argument to ";", but an "x" or "X" also ends it (kept in it), and a ";" right after
    // that letter is consumed too.
    Chars scale_argument() {
        // Ending at the letter keeps text that follows without a ";": "\H2xabc" yields "2x" and
        // leaves "abc" to be read as text, while "\H2x;abc" gives the same result.
        const std::size_t start = pos_;
        while (pos_ < size()) {
            const char32_t c = input_[pos_];
            if (c == U';') {
                const Chars argument = Chars(input_).substr(start, pos_ - start);
                ++pos_;
                return argument;
            }
            ++pos_;
            if (c == U'x' || c == U'X') {
                const Chars argument = Chars(input_).substr(start, pos_ - start);
                if (pos_ < size() && input_[pos_] == U';') ++pos_;
                return argument;
            }
        }
        return Chars(input_).substr(start);
    }

    // `relative` is set for a number written with a final "x", which multiplies the value in force
    // instead of replacing it.
    struct ScaleNumber {
        double value = 0.0;
        bool relative = false;
    };

    // The argument is consumed even when it holds no number, so a malformed one disappears from
    // the text and leaves the style as it was. "2.5x" gives 2.5 and relative.
    std::optional<ScaleNumber> scale_number() {
        Chars argument = trim(scale_argument());
        bool relative = false;
        if (!argument.empty() && (argument.back() == U'x' || argument.back() == U'X')) {
            relative = true;
            argument.remove_suffix(1);
            argument = trim(argument);
        }
        const std::optional<double> value = parse_number(argument);
        if (!value) return std::nullopt;
        return ScaleNumber{*value, relative};
    }

    // None means that a ";" stood in place of the number and was consumed; NotInteger means that
    // nothing was consumed and the characters will be read as text.
    enum class IntegerArgument { None, Read, NotInteger };

    // The "\C" integer: a ";" at the position is consumed and gives none; otherwise the argument to
    // ";" must be a 32-bit integer, or the position goes back to where it was. A 32-bit integer
    // has at most 11 characters, so a longer argument is known not to be one without reading on.
    IntegerArgument integer_argument(std::int32_t& value) {
        if (pos_ < size() && input_[pos_] == U';') {
            ++pos_;
            return IntegerArgument::None;
        }
        const std::size_t start = pos_;
        constexpr std::size_t MAX_INTEGER_CHARS = 11;
        std::size_t end = start;
        // The test lets `end` run to 12 characters, one more than allowed, so that the 11
        // characters of "-2147483648" still pass below and a longer argument is recognised as too
        // long.
        while (end < size() && input_[end] != U';' && end - start <= MAX_INTEGER_CHARS)
            ++end;
        if (end - start <= MAX_INTEGER_CHARS) {
            if (const std::optional<std::int32_t> n = parse_int32(Chars(input_).substr(start, end - start))) {
                pos_ = end < size() ? end + 1 : end;
                value = *n;
                return IntegerArgument::Read;
            }
        }
        pos_ = start;
        return IntegerArgument::NotInteger;
    }

    void step() {
        const char32_t c = input_[pos_];
        switch (c) {
            case U'\t':
                append(c);
                ++pos_;
                return;
            case U'\n':
                ++pos_;
                flush_run();
                end_paragraph(false);
                return;
            case U'%':
                percent();
                return;
            case U'^':
                caret();
                return;
            case U'{':
                ++pos_;
                // Beyond the cap, groups are only counted, which bounds memory for deeply nested
                // braces while each "}" still meets its own "{". Style changes inside such a group
                // act on the top style directly and outlast it. No flush is needed, since the
                // pushed copy equals the style already in force.
                if (stack_.size() < MTEXT_STYLE_STACK_CAP) {
                    stack_.push_back(style());
                } else {
                    ++uncounted_;
                }
                return;
            case U'}':
                ++pos_;
                // The text of the group must be cut before the pop, while its own style is still
                // on top.
                flush_run();
                if (uncounted_ > 0) {
                    --uncounted_;
                } else if (stack_.size() > 1) {
                    stack_.pop_back();
                }
                return;
            case U'\\':
                backslash();
                return;
            default:
                // Control characters without a case of their own, such as a carriage return,
                // become spaces.
                append(c < 0x20 ? U' ' : c);
                ++pos_;
                return;
        }
    }

    // These codes only add characters, so nothing is flushed. An unknown code is kept as written
    // together with its third character, which is therefore plain text even when it is a "\" or a
    // brace.
    void percent() {
        if (at(pos_ + 1) != U'%' || pos_ + 1 >= size()) {
            append(U'%');
            ++pos_;
            return;
        }
        if (pos_ + 2 >= size()) {  // "%%" at the very end
            pos_ += 2;
            return;
        }
        const char32_t code = input_[pos_ + 2];
        switch (ascii_lower(code)) {
            case U'c':
                append(DIAMETER_SIGN);
                pos_ += 3;
                return;
            case U'd':
                append(DEGREE_SIGN);
                pos_ += 3;
                return;
            case U'p':
                append(PLUS_MINUS_SIGN);
                pos_ += 3;
                return;
            case U'%':
                append(U'%');
                // Either three or four percent signs stand for one: "%%%%c" and "%%%c" both give
                // "%c".
                pos_ += (pos_ + 3 < size() && input_[pos_ + 3] == U'%') ? 4 : 3;
                return;
            default:
                append(U'%');
                append(U'%');
                append(code);
                pos_ += 3;
                return;
        }
    }

    // Only upper-case I, J and M are codes: a tab, a paragraph end and nothing. Since "^M"
    // vanishes, "^M^J" ends one paragraph, not two. Before any other character the "^" is text,
    // and that character is read by the next step, so it can still start a code.
    void caret() {
        const char32_t next = pos_ + 1 < size() ? input_[pos_ + 1] : char32_t{0};
        if (pos_ + 1 < size()) {
            if (next == U'I') {
                append(U'\t');
                pos_ += 2;
                return;
            }
            if (next == U'J') {
                pos_ += 2;
                flush_run();
                end_paragraph(false);
                return;
            }
            if (next == U'M') {
                pos_ += 2;
                return;
            }
        }
        append(U'^');
        ++pos_;
    }

    void backslash() {
        // Flushing before looking at the code lets the cases below change the style or end the
        // paragraph at once. It also cuts where the style stays the same, as in "a\\b", which
        // gives the runs "a" and "\b" unless merging is on.
        flush_run();
        if (pos_ + 1 >= size()) {
            append(U'\\');
            ++pos_;
            return;
        }
        const char32_t code = input_[pos_ + 1];
        // Both characters are passed before the switch, so the argument readers start right after
        // the code letter.
        pos_ += 2;
        switch (code) {
            case U';':
            case U'\\':
            case U'{':
            case U'}':
                append(code);
                return;
            case U'~':
                append(NO_BREAK_SPACE);
                return;
            case U'P':
                end_paragraph(false);
                return;
            case U'N':
                end_paragraph(true);
                return;
            case U'X':
                return;
            case U'B':
            case U't':
                // The argument is read only to keep it out of the text; its value is dropped.
                argument_to_semicolon();
                return;
            case U'L':
                style().flags |= MTEXT_UNDERLINE;
                return;
            case U'l':
                style().flags &= static_cast<std::uint8_t>(~MTEXT_UNDERLINE);
                return;
            case U'K':
                style().flags |= MTEXT_STRIKE_THROUGH;
                return;
            case U'k':
                style().flags &= static_cast<std::uint8_t>(~MTEXT_STRIKE_THROUGH);
                return;
            case U'O':
                style().flags |= MTEXT_OVERLINE;
                return;
            case U'o':
                style().flags &= static_cast<std::uint8_t>(~MTEXT_OVERLINE);
                return;
            case U'b':
                // 1 strikes the text through and any other number up to 255 ends that; an argument
                // that is no such number changes nothing.
                if (const auto n = parse_unsigned(trim(argument_to_semicolon()), 255)) {
                    if (*n == 1) {
                        style().flags |= MTEXT_STRIKE_THROUGH;
                    } else {
                        style().flags &= static_cast<std::uint8_t>(~MTEXT_STRIKE_THROUGH);
                    }
                }
                return;
            case U'A': {
                // Unlike the code above, a bad or missing number is not ignored: anything but 1 or
                // 2 sets the alignment back to 0. The argument is not trimmed, so spaces make it
                // bad too.
                const auto n = parse_unsigned(argument_to_semicolon(), 255);
                style().vertical_alignment = (n && (*n == 1 || *n == 2)) ? static_cast<std::uint8_t>(*n) : 0;
                return;
            }
            case U'C':
                color_code();
                return;
            case U'c':
                if (const auto n = parse_unsigned(trim(argument_to_semicolon()), 0xFFFFFFFFU)) {
                    // The lowest byte comes first: 0x112233, written in decimal, is stored as
                    // 0x33, 0x22, 0x11. The index colour is cleared so that it does not compete
                    // with the true colour.
                    style().true_color = std::array<std::uint8_t, 3>{
                        static_cast<std::uint8_t>(*n & 0xFFU), static_cast<std::uint8_t>((*n >> 8) & 0xFFU),
                        static_cast<std::uint8_t>((*n >> 16) & 0xFFU)};
                    style().color.reset();
                }
                return;
            case U'F':
                if (pos_ < size() && input_[pos_] == U'N') {
                    ++pos_;
                    // In this form the whole argument is the face name, not split at "|" or ",",
                    // and bold and italic are off.
                    const Chars name = trim(argument_to_semicolon());
                    if (!name.empty())
                        style().font = MTextFont{MTextFaceName(encode_utf8(name)), {}, false, false};
                    return;
                }
                font_code();
                return;
            case U'f':
                font_code();
                return;
            case U'H':
                if (const auto v = scale_number()) {
                    // Kind 1 holds an absolute height and kind 0 a bare factor. A relative number
                    // multiplies either and keeps its kind: after "\H3;", "\H2x;" gives 6 of kind
                    // 1. From another kind there is nothing to multiply, so "\H2x;" starts a
                    // factor of 2, and a following "\H1.5x;" makes it 3. Signs are dropped.
                    MTextHeight& height = style().height;
                    const double magnitude = std::fabs(v->value);
                    if (!v->relative) {
                        height = MTextHeight{1, magnitude};
                    } else if (height.kind == 0 || height.kind == 1) {
                        height.value = magnitude * height.value;
                    } else {
                        height = MTextHeight{0, magnitude};
                    }
                }
                return;
            case U'W':
            case U'w':
                if (const auto v = scale_number()) {
                    // An unset width counts as 1, so "\W2x;" and then "\W.5x;" come back to 1. The
                    // sign is dropped in both forms.
                    const double magnitude = std::fabs(v->value);
                    style().width_factor =
                        v->relative ? magnitude * style().width_factor.value_or(1.0) : magnitude;
                }
                return;
            case U'T':
                if (const auto v = scale_number()) {
                    // An absolute tracking value keeps its sign; only the relative factor is taken
                    // without it.
                    style().tracking =
                        v->relative ? std::fabs(v->value) * style().tracking.value_or(1.0) : v->value;
                }
                return;
            case U'Q':
                if (const auto v = parse_number(trim(argument_to_semicolon()))) style().oblique_angle = *v;
                return;
            case U'U':
                unicode_code();
                return;
            case U'S':
            case U's':
                stacked_run();
                return;
            case U'p':
                paragraph_code();
                return;
            default:
                append(U'\\');
                append(code);
                return;
        }
    }

    // All three colours are cleared first, so "\C;" or a malformed number leaves the style without
    // any. After "\C1;" a second integer is tried: "\C1;3;" sets both colours, whereas in
    // "\C1;Text" the attempt fails, the position goes back and "Text" stays text.
    void color_code() {
        MTextStyle& s = style();
        s.color.reset();
        s.second_color.reset();
        s.true_color.reset();
        std::int32_t value = 0;
        if (integer_argument(value) != IntegerArgument::Read) return;
        s.color = color_from_code(value);
        if (integer_argument(value) == IntegerArgument::Read) s.second_color = color_from_code(value);
    }

    // Splits the argument at "|" or ",": the first piece is the face name, and of the others only
    // "b1" and "i1" count, so "Name|b1|i0" is bold and not italic. The new font replaces the old
    // one whole, so flags not given are off.
    void font_code() {
        const Chars argument = argument_to_semicolon();
        std::size_t piece_start = 0;
        bool first = true;
        MTextFont font;
        // The loop runs one index past the end so that the last piece, which no separator follows,
        // is handled as well.
        for (std::size_t i = 0; i <= argument.size(); ++i) {
            if (i < argument.size() && argument[i] != U'|' && argument[i] != U',') continue;
            const Chars piece = trim(argument.substr(piece_start, i - piece_start));
            piece_start = i + 1;
            if (first) {
                // The style is not touched yet, so an argument without a name keeps the font in
                // force.
                if (piece.empty()) return;
                font.face_name = MTextFaceName(encode_utf8(piece));
                first = false;
            } else if (piece == U"b1") {
                font.bold = true;
            } else if (piece == U"i1") {
                font.italic = true;
            }
        }
        style().font = std::move(font);
    }

    // "\U+" and hexadecimal digits: the code point, saturating, so any number of digits is read.
    void unicode_code() {
        // Without the "+" this is no character code, and the two characters already passed go back
        // into the text.
        if (pos_ >= size() || input_[pos_] != U'+') {
            append(U'\\');
            append(U'U');
            return;
        }
        ++pos_;
        // One above the last Unicode code point. Once reached it stays, so further digits are
        // consumed without overflowing the 32-bit value.
        constexpr std::uint32_t SATURATED = 0x110000;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (pos_ < size()) {
            const char32_t c = input_[pos_];
            std::uint32_t digit = 0;
            if (c >= U'0' && c <= U'9') {
                digit = c - U'0';
            } else if (c >= U'a' && c <= U'f') {
                digit = c - U'a' + 10;
            } else if (c >= U'A' && c <= U'F') {
                digit = c - U'A' + 10;
            } else {
                break;
            }
            value = value >= SATURATED ? SATURATED : value * 16 + digit;
            ++digits;
            ++pos_;
        }
        // Surrogates, numbers beyond Unicode and a missing number add nothing, though their
        // characters have been consumed.
        if (digits == 0 || value >= SATURATED || (value >= 0xD800 && value <= 0xDFFF)) return;
        append(static_cast<char32_t>(value));
    }

    void stacked_run() {
        const Chars argument = argument_to_semicolon();
        MTextStack stack;
        std::size_t split = 0;
        // Only the first separator splits: "1/2/3" gives "1" above and "2/3" below.
        while (split < argument.size() && argument[split] != U'/' && argument[split] != U'#' &&
               argument[split] != U'^')
            ++split;
        if (split == argument.size()) {
            stack.upper = encode_utf8(argument);
        } else {
            const char32_t separator = argument[split];
            stack.upper = encode_utf8(argument.substr(0, split));
            Chars lower = argument.substr(split + 1);
            // One space after "^" belongs to the notation, not to the lower text: "+0.1^ -0.2"
            // gives "+0.1" and "-0.2".
            if (separator == U'^' && !lower.empty() && lower[0] == U' ') lower.remove_prefix(1);
            stack.lower = encode_utf8(lower);
            stack.kind = separator == U'/' ? 0 : separator == U'#' ? 1 : 2;
        }
        // The text before the code was flushed on entry to `backslash`, so the runs stay in
        // reading order.
        current_.runs.push_back(MTextRun{style(), std::string{}, std::move(stack)});
    }

    // A blank argument ends the paragraph and resets the top style, leaving the styles of outer
    // groups alone. Any other argument sets properties of the paragraph being built, including the
    // text already in it.
    void paragraph_code() {
        const Chars argument = argument_to_semicolon();
        if (trim(argument).empty()) {
            end_paragraph(false);
            style() = MTextStyle{};
            return;
        }
        set_paragraph_properties(argument);
    }

    // The characters from `i` on while they are digits, "-" or ".", read as a number; `i` moves past
    // them, and past a "," right after them.
    static std::optional<double> property_number(Chars a, std::size_t& i) {
        const std::size_t start = i;
        while (i < a.size() && (is_digit(a[i]) || a[i] == U'-' || a[i] == U'.'))
            ++i;
        const std::size_t end = i;
        // The comma is passed only after a number, so that the caller finds the next property
        // letter at `i`. Characters that form no number, as in "1-2", are passed all the same.
        if (end > start && i < a.size() && a[i] == U',') ++i;
        return parse_number(a.substr(start, end - start));
    }

    // Walks the properties by their lower-case letters: "i-2,l4,t4,8" sets a first-line indent of
    // -2, a left indent of 4 and tab stops at 4 and 8. Each case moves `i` by at least one, and
    // unknown characters are skipped singly, so a malformed list still comes to its end.
    void set_paragraph_properties(Chars a) {
        MTextParagraph& p = current_;
        std::size_t i = 0;
        while (i < a.size()) {
            const char32_t c = a[i];
            switch (c) {
                case U'i':
                case U'b':
                case U'a': {
                    ++i;
                    const std::optional<double> v = property_number(a, i);
                    if (!v) break;
                    if (c == U'i') p.first_line_indent = *v;
                    if (c == U'b') p.space_before = *v;
                    if (c == U'a') p.space_after = *v;
                    break;
                }
                case U'l':
                case U'r': {
                    ++i;
                    // A value must start with a digit here, so a negative one is not taken; its
                    // characters are then skipped one by one as unknown.
                    if (i >= a.size() || !is_digit(a[i])) break;
                    const std::optional<double> v = property_number(a, i);
                    if (!v) break;
                    (c == U'l' ? p.left_indent : p.right_indent) = *v;
                    break;
                }
                case U'q': {
                    ++i;
                    if (i >= a.size()) break;
                    switch (ascii_lower(a[i])) {
                        case U'l':
                            p.alignment = 1;
                            break;
                        case U'r':
                            p.alignment = 2;
                            break;
                        case U'c':
                            p.alignment = 3;
                            break;
                        case U'j':
                        case U'*':
                            p.alignment = 4;
                            break;
                        case U'd':
                            p.alignment = 5;
                            break;
                        // An unknown letter is consumed too and sets the alignment to 0.
                        default:
                            p.alignment = 0;
                            break;
                    }
                    ++i;
                    break;
                }
                case U's': {
                    ++i;
                    if (i >= a.size()) break;
                    if (a[i] == U'*') {
                        ++i;
                        // The value given earlier in this paragraph is kept and only the kind goes
                        // back to 0.
                        const double value = p.line_spacing ? p.line_spacing->value : 0.0;
                        p.line_spacing = MTextLineSpacing{0, value};
                    } else if (a[i] == U'e' || a[i] == U'm') {
                        const std::uint8_t kind = a[i] == U'e' ? 1 : 2;
                        ++i;
                        if (const std::optional<double> v = property_number(a, i))
                            p.line_spacing = MTextLineSpacing{kind, *v};
                    }
                    break;
                }
                case U't':
                    ++i;
                    tab_list(a, i);
                    break;
                default:
                    ++i;
                    break;
            }
        }
    }

    // An optional letter gives the kind: none 0, "c" 1, "r" 2, "d" 3. "c10" is a stop of kind 1 at
    // 10. A piece without a number, such as the empty one between two commas, adds no stop.
    static void tab_list_piece(Chars piece, std::vector<MTextTabStop>& stops) {
        std::uint8_t kind = 0;
        if (!piece.empty()) {
            const char32_t first = ascii_lower(piece[0]);
            if (first == U'c' || first == U'r' || first == U'd') {
                kind = first == U'c' ? 1 : first == U'r' ? 2 : 3;
                piece.remove_prefix(1);
                // The point after "d" is part of the prefix and not of the number: "d.12.5" gives
                // 12.5.
                if (kind == 3 && !piece.empty() && piece[0] == U'.') piece.remove_prefix(1);
            }
        }
        if (const std::optional<double> position = parse_number(trim(piece)))
            stops.push_back(MTextTabStop{kind, *position});
    }

    // The list reaches to the first character that cannot belong to it. From "4,c8,qc" it takes
    // "4,c8,", adds stops at 4 and 8, and leaves `i` on "q" for the caller.
    void tab_list(Chars a, std::size_t& i) {
        const auto in_list = [](char32_t c) {
            return is_digit(c) || c == U',' || c == U'-' || c == U'.' || c == U'c' || c == U'C' ||
                   c == U'd' || c == U'D' || c == U'r' || c == U'R';
        };
        const std::size_t start = i;
        while (i < a.size() && in_list(a[i]))
            ++i;
        const Chars list = a.substr(start, i - start);
        std::size_t piece_start = 0;
        for (std::size_t k = 0; k <= list.size(); ++k) {
            if (k < list.size() && list[k] != U',') continue;
            tab_list_piece(list.substr(piece_start, k - piece_start), current_.tab_stops);
            piece_start = k + 1;
        }
    }

    std::u32string input_;
    std::size_t pos_ = 0;
    bool merge_ = false;
    // Holds at least the bottom style from construction on; the last element is the style in
    // force.
    std::vector<MTextStyle> stack_;
    // Open groups beyond the stack's cap; closing braces use these up before they pop a style.
    std::size_t uncounted_ = 0;
    // UTF-8 text read since the last flush, not yet in any run.
    std::string pending_;
    MTextParagraph current_;
    std::vector<MTextParagraph> done_;
};

}  // namespace

void push_char_utf8(std::string& text, char32_t cp) {
    platform::utf8_append(text, cp);
}

// Styles merge only when each property compared here is equal, so that joining two runs loses
// nothing of them. A new style property has to be compared here too.
bool mtext_styles_merge(const MTextStyle& a, const MTextStyle& b) {
    if (a.color != b.color || a.second_color != b.second_color || a.true_color != b.true_color) return false;
    if (a.font != b.font) return false;
    if (a.height.kind != b.height.kind) return false;
    // For kind 2 the height value is not looked at, so differing leftovers there do not keep runs
    // apart.
    if (a.height.kind != 2 && !(a.height.value == b.height.value)) return false;
    if (a.flags != b.flags || a.vertical_alignment != b.vertical_alignment) return false;
    return optional_doubles_equal(a.tracking, b.tracking) &&
           optional_doubles_equal(a.width_factor, b.width_factor) &&
           optional_doubles_equal(a.oblique_angle, b.oblique_angle);
}

std::vector<MTextParagraph> parse_mtext_runs(std::string_view contents, bool merge_runs) {
    return MTextParser(contents, merge_runs).run();
}

namespace {

std::optional<std::uint32_t> hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return c - U'0';
    if (c >= U'a' && c <= U'f') return c - U'a' + 10;
    if (c >= U'A' && c <= U'F') return c - U'A' + 10;
    return std::nullopt;
}

// "\U+" followed by exactly four hexadecimal digits at the start of `chars`: the character they
// name, unless it is a surrogate.
std::optional<char32_t> four_digit_unicode_escape(Chars chars) {
    // A fifth digit is not looked at: "\U+00B0C" gives the degree sign and leaves "C" as text,
    // unlike the MTEXT form, which reads on through all hexadecimal digits.
    if (chars.size() < 7 || chars[0] != U'\\' || chars[1] != U'U' || chars[2] != U'+') return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 3; i < 7; ++i) {
        const auto digit = hex_digit(chars[i]);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace

// Underline and overline are toggles that stay on across paragraph ends. Empty text gives no
// paragraph, but otherwise the last one is kept even when it is empty, so "a\P" gives two.
std::vector<MTextParagraph> parse_text_control_codes(std::string_view text) {
    std::vector<MTextParagraph> paragraphs;
    if (text.empty()) return paragraphs;
    const std::u32string input = decode_utf8(text);
    const std::size_t n = input.size();
    MTextParagraph current;
    std::string pending;
    bool underline = false;
    bool overline = false;
    // Has to run before a toggle flips, since the run takes the flags as they stand when it is
    // cut.
    const auto cut_run = [&] {
        if (pending.empty()) return;
        MTextRun run;
        run.style.flags =
            static_cast<std::uint8_t>((underline ? MTEXT_UNDERLINE : 0) | (overline ? MTEXT_OVERLINE : 0));
        run.text = std::move(pending);
        pending.clear();
        current.runs.push_back(std::move(run));
    };
    std::size_t pos = 0;
    while (pos < n) {
        const char32_t c = input[pos];
        if (c == U'%' && pos + 1 < n && input[pos + 1] == U'%') {
            const char32_t code = pos + 2 < n ? input[pos + 2] : char32_t{0};
            // Only four signs in a row shorten to one here; with three, the code below writes two
            // and the third is read again, so "%%%c" stays as it is.
            if (pos + 3 < n && code == U'%' && input[pos + 3] == U'%') {
                push_char_utf8(pending, U'%');
                pos += 4;
                continue;
            }
            if (pos + 2 < n) {
                switch (ascii_lower(code)) {
                    case U'c':
                        push_char_utf8(pending, DIAMETER_SIGN);
                        pos += 3;
                        continue;
                    case U'd':
                        push_char_utf8(pending, DEGREE_SIGN);
                        pos += 3;
                        continue;
                    case U'p':
                        push_char_utf8(pending, PLUS_MINUS_SIGN);
                        pos += 3;
                        continue;
                    case U'o':
                        cut_run();
                        overline = !overline;
                        pos += 3;
                        continue;
                    case U'u':
                        cut_run();
                        underline = !underline;
                        pos += 3;
                        continue;
                    default:
                        break;
                }
                if (is_digit(code)) {
                    // At most three decimal digits name a character: "%%065" gives "A", and
                    // "%%1234" gives character 123 followed by the text "4". The largest value,
                    // 999, lies below the surrogates.
                    std::uint32_t value = 0;
                    std::size_t k = pos + 2;
                    while (k < n && k < pos + 5 && is_digit(input[k]))
                        value = value * 10 + (input[k++] - U'0');
                    push_char_utf8(pending, static_cast<char32_t>(value));
                    pos = k;
                    continue;
                }
            }
            // Only the two signs are consumed, so a code right after them still works: "%%\P"
            // gives "%%" and ends the paragraph.
            push_char_utf8(pending, U'%');
            push_char_utf8(pending, U'%');
            pos += 2;
            continue;
        }
        if (c == U'\\' && pos + 1 < n && (input[pos + 1] == U'P' || input[pos + 1] == U'p')) {
            cut_run();
            paragraphs.push_back(std::move(current));
            current = MTextParagraph{};
            pos += 2;
            continue;
        }
        if (c == U'\\') {
            // Files before the 2007 format write characters outside their code page as "\U+" and
            // exactly four hexadecimal digits; any other form stays as written.
            if (const auto unit = four_digit_unicode_escape(Chars(input).substr(pos))) {
                push_char_utf8(pending, *unit);
                pos += 7;
                continue;
            }
        }
        push_char_utf8(pending, c);
        ++pos;
    }
    cut_run();
    paragraphs.push_back(std::move(current));
    return paragraphs;
}

// Styles are dropped. A stack is written on one line, with a space between its parts for kind 2
// and "/" for the other kinds: upper "1" and lower "2" of kind 0 give "1/2".
std::string paragraph_text(const MTextParagraph& paragraph) {
    std::string out;
    for (const MTextRun& run : paragraph.runs) {
        out += run.text;
        if (run.stack) {
            out += run.stack->upper;
            out += run.stack->kind == 2 ? " " : "/";
            out += run.stack->lower;
        }
    }
    return out;
}

// Line breaks stand between paragraphs only, so an empty paragraph in the middle shows as an empty
// line and no break follows the last one. A column start looks like any other paragraph here.
std::string join_text_fragments(const std::vector<MTextParagraph>& paragraphs) {
    std::string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += paragraph_text(paragraphs[i]);
    }
    return out;
}

}  // namespace cad
