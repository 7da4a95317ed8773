// MTEXT inline formatting, text control codes and plain-text assembly.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/mtext_format.h"

namespace cad {
namespace {

// A compact view of a parse result: per paragraph its run texts; stacked runs as "[upper|lower|kind]".
std::vector<std::vector<std::string>> run_texts(const std::vector<MTextParagraph>& paragraphs) {
    // A paragraph without runs becomes an empty inner list, so an expected {} means no paragraph
    // at all, while {{}} means one empty paragraph.
    std::vector<std::vector<std::string>> out;
    for (const MTextParagraph& p : paragraphs) {
        std::vector<std::string> runs;
        for (const MTextRun& r : p.runs) {
            // A stacked run is shown through its parts and kind number, which keeps it distinct
            // from a plain run with similar text.
            if (r.stack) {
                runs.push_back("[" + r.stack->upper + "|" + r.stack->lower + "|" +
                               std::to_string(r.stack->kind) + "]");
            } else {
                runs.push_back(r.text);
            }
        }
        out.push_back(runs);
    }
    return out;
}

using Runs = std::vector<std::vector<std::string>>;

struct RunCase {
    const char* contents;
    // Passed on to the parser: when true, neighbouring text runs with equal styles are joined.
    bool merge;
    Runs runs;
};

// A final \P adds no empty paragraph, but two in a row leave one between them. Without merging, a
// closing brace cuts a run and an opening one does not, so A{B}C gives AB and C. Stacks split at
// the first separator, with kind 0 for a slash, 1 for # and 2 for ^; one space after ^ is dropped,
// and a stack without a separator puts everything in the upper part.
TEST(MTextFormat, ParagraphsAndRunTexts) {
    // Here \U+ takes as many hex digits as follow: \U+41b is the one character U+041B, not A and
    // b. Surrogates and values above 10FFFF vanish. An unknown %% code stays as text together with
    // the character after it, so in %%{a} the brace opens no group and the closing brace is
    // dropped. A \C without an integer disappears and its argument is read as text. A byte that is
    // not valid UTF-8 becomes U+FFFD.
    const RunCase cases[] = {
        {"", true, {}},
        {"A\\PB", true, {{"A"}, {"B"}}},
        {"A\\P", true, {{"A"}}},
        {"A\\P\\PB", true, {{"A"}, {}, {"B"}}},
        {"\\LAB\\lC", true, {{"AB", "C"}}},
        {"\\LAB\\lC", false, {{"AB", "C"}}},
        {"{\\H2x;A}{\\H2x;B}", true, {{"AB"}}},
        {"{\\H2x;A}{\\H2x;B}", false, {{"A", "B"}}},
        {"A{B}C", true, {{"ABC"}}},
        {"A{B}C", false, {{"AB", "C"}}},
        {"\\S1/2;", true, {{"[1|2|0]"}}},
        {"\\S1^ 2;", true, {{"[1|2|2]"}}},
        {"\\S1^  2;", true, {{"[1| 2|2]"}}},
        {"\\S12;", true, {{"[12||0]"}}},
        {"\\S1#2/3;", true, {{"[1|2/3|1]"}}},
        {"\\s 1 / 2 ;", true, {{"[ 1 | 2 |0]"}}},
        {"a\\S1/2;\\S3/4;b", true, {{"a", "[1|2|0]", "[3|4|0]", "b"}}},
        {"50%%d", true, {{"50\u00B0"}}},
        {"%%c%%C%%p%%P%%D", true, {{"\u00D8\u00D8\u00B1\u00B1\u00B0"}}},
        {"%%%%", true, {{"%"}}},
        {"%%%x", true, {{"%x"}}},
        {"%%%", true, {{"%"}}},
        {"a%%", true, {{"a"}}},
        {"%%x", true, {{"%%x"}}},
        {"%%\\P", true, {{"%%\\P"}}},
        {"%%{a}", true, {{"%%{a"}}},
        {"5%", true, {{"5%"}}},
        {"\\U+4E2D", true, {{"\u4E2D"}}},
        {"a\\U+D800z", true, {{"az"}}},
        {"a\\U+41b", true, {{"a\u041B"}}},
        {"a\\U+110000z", true, {{"az"}}},
        {"\\U+41;", true, {{"A;"}}},
        {"\\U+", true, {}},
        {"\\Ux", true, {{"\\Ux"}}},
        {"a\rb", true, {{"a b"}}},
        {"a\tb", true, {{"a\tb"}}},
        {"a\nb", true, {{"a"}, {"b"}}},
        {"^Ia", true, {{"\ta"}}},
        {"a^Jb", true, {{"a"}, {"b"}}},
        {"a^Mb", true, {{"ab"}}},
        {"a^xb^", true, {{"a^xb^"}}},
        {"}}}A", true, {{"A"}}},
        {"A\\", true, {{"A\\"}}},
        {"\\;\\\\\\{\\}", true, {{";\\{}"}}},
        {"a\\~b", true, {{"a\u00A0b"}}},
        {"a\\Xb", true, {{"ab"}}},
        {"a\\Bx;b", true, {{"ab"}}},
        {"a\\tx;b", true, {{"ab"}}},
        {"a\\zb", true, {{"a\\zb"}}},
        {"\\Cx;", true, {{"x;"}}},
        {"\\C1;5;x", true, {{"x"}}},
        {"\\p;", true, {{}}},
        {"A\\p;B", true, {{"A"}, {"B"}}},
        {"A\\NB", true, {{"A"}, {"B"}}},
        {"\\Fname;x", true, {{"x"}}},
        {"\\H", true, {}},
        {"\xFF"
         "a",
         true,
         {{"\uFFFD"
           "a"}}},
    };
    // The literal with the FF byte is split in two because a hex escape takes all hex digits after
    // it and would swallow the letter a.
    for (const RunCase& c : cases) {
        EXPECT_EQ(run_texts(parse_mtext_runs(c.contents, c.merge)), c.runs)
            << "'" << c.contents << "' merge " << c.merge;
    }
}

// Runs carry the style that was current when they were cut.
struct StyleCase {
    const char* contents;
    // Together with run, selects the one run whose style is compared; the others in the result are
    // ignored.
    std::size_t paragraph;
    std::size_t run;
    std::function<void(MTextStyle&)> expect;  // changes the initial style into the expected one
};

// Signs are treated differently by each code. Tracking keeps -1 as a plain value but turns -2x
// into the factor 2, width -1 becomes 1, and an oblique angle of -15 stays. An alignment outside
// the known values gives 0. The flags are bits, so \L\K\O adds up to 7, and the lower-case letters
// clear them one by one.
TEST(MTextFormat, StyleFields) {
    const auto font = [](const char* name, bool bold, bool italic) {
        return MTextFont{MTextFaceName(std::string(name)), {}, bold, italic};
    };
    // Negative color indices lose their sign and stop at 255: -7 gives 7 and -300 gives 255. A
    // positive 257, as well as 0 and 256, leaves the initial color. In the font cases, an N right
    // after \F makes the rest the name, so |b1 is part of it and sets no bold.
    const StyleCase cases[] = {
        {"x", 0, 0, [](MTextStyle&) {}},
        {"\\C1;x", 0, 0, [](MTextStyle& s) { s.color = MTextColor::index(1); }},
        {"\\C256;x", 0, 0, [](MTextStyle&) {}},
        {"\\C0;x", 0, 0, [](MTextStyle&) {}},
        {"\\C257;x", 0, 0, [](MTextStyle&) {}},
        {"\\C-7;x", 0, 0, [](MTextStyle& s) { s.color = MTextColor::index(7); }},
        {"\\C255;x", 0, 0, [](MTextStyle& s) { s.color = MTextColor::index(255); }},
        {"\\C-300;x", 0, 0, [](MTextStyle& s) { s.color = MTextColor::index(255); }},
        {"\\C1;5;x", 0, 0,
         [](MTextStyle& s) {
             // A second number after the first semicolon belongs to the same code and sets the
             // second color; with the first number empty, neither color changes.
             s.color = MTextColor::index(1);
             s.second_color = MTextColor::index(5);
         }},
        {"\\C;5;x", 0, 0, [](MTextStyle&) {}},
        {"\\c255;\\C;x", 0, 0, [](MTextStyle&) {}},
        {"\\C2;\\c66051;x", 0, 0,
         [](MTextStyle& s) {
             // The low byte comes first: 66051 is 1 * 65536 + 2 * 256 + 3, giving {3, 2, 1}. The
             // index set by \C2 is gone afterwards, whereas a malformed number or one of 2^32
             // leaves that index in place.
             s.true_color = std::array<std::uint8_t, 3>{3, 2, 1};
         }},
        {"\\C2;\\c abc;x", 0, 0, [](MTextStyle& s) { s.color = MTextColor::index(2); }},
        {"\\C2;\\c4294967296;x", 0, 0, [](MTextStyle& s) { s.color = MTextColor::index(2); }},
        {"\\H2.5;x", 0, 0,
         [](MTextStyle& s) {
             // The first member tells an absolute height (1) from a factor (0).
             s.height = {1, 2.5};
         }},
        {"\\H2.5;\\H2x;x", 0, 0,
         [](MTextStyle& s) {
             // A factor multiplies the height already in force and keeps it absolute: 2.5 * 2 = 5.
             s.height = {1, 5.0};
         }},
        {"\\H2x;x", 0, 0,
         [](MTextStyle& s) {
             s.height = {0, 2.0};
         }},
        {"\\H2x\\H3X;x", 0, 0,
         [](MTextStyle& s) {
             // Without an absolute height the factors multiply among themselves, 2 * 3 = 6, and
             // the result stays a factor. After the x no semicolon is needed before the next code.
             s.height = {0, 6.0};
         }},
        {"\\H-2;x", 0, 0,
         [](MTextStyle& s) {
             s.height = {1, 2.0};
         }},
        {"\\H 1e1 ;x", 0, 0,
         [](MTextStyle& s) {
             s.height = {1, 10.0};
         }},
        {"\\H+.5;x", 0, 0,
         [](MTextStyle& s) {
             s.height = {1, 0.5};
         }},
        {"\\Hinf;x", 0, 0,
         [](MTextStyle& s) {
             // Infinity is accepted as a number, while text that does not parse in full, such as
             // 1,5, leaves the height alone.
             s.height = {1, INFINITY};
         }},
        {"\\Hbad;x", 0, 0, [](MTextStyle&) {}},
        {"\\H1,5;x", 0, 0, [](MTextStyle&) {}},
        {"\\T-1;x", 0, 0, [](MTextStyle& s) { s.tracking = -1.0; }},
        {"\\T-2x;x", 0, 0, [](MTextStyle& s) { s.tracking = 2.0; }},
        {"\\T3;\\T2x;x", 0, 0, [](MTextStyle& s) { s.tracking = 6.0; }},
        {"\\W-1;x", 0, 0, [](MTextStyle& s) { s.width_factor = 1.0; }},
        {"\\w0.5x;x", 0, 0, [](MTextStyle& s) { s.width_factor = 0.5; }},
        {"\\Q-15;x", 0, 0, [](MTextStyle& s) { s.oblique_angle = -15.0; }},
        {"\\A1;x", 0, 0, [](MTextStyle& s) { s.vertical_alignment = 1; }},
        {"\\A2;x", 0, 0, [](MTextStyle& s) { s.vertical_alignment = 2; }},
        {"\\A+2;x", 0, 0, [](MTextStyle& s) { s.vertical_alignment = 2; }},
        {"\\A7;x", 0, 0, [](MTextStyle& s) { s.vertical_alignment = 0; }},
        {"\\A;x", 0, 0, [](MTextStyle& s) { s.vertical_alignment = 0; }},
        {"\\Ab;x", 0, 0, [](MTextStyle& s) { s.vertical_alignment = 0; }},
        {"\\Lx", 0, 0, [](MTextStyle& s) { s.flags = MTEXT_UNDERLINE; }},
        {"\\L\\K\\Ox", 0, 0, [](MTextStyle& s) { s.flags = 7; }},
        {"\\L\\K\\O\\l\\k\\ox", 0, 0, [](MTextStyle&) {}},
        {"\\b1;x", 0, 0, [](MTextStyle& s) { s.flags = MTEXT_STRIKE_THROUGH; }},
        {"\\K\\b0;x", 0, 0, [](MTextStyle&) {}},
        {"\\K\\b+;x", 0, 0, [](MTextStyle& s) { s.flags = MTEXT_STRIKE_THROUGH; }},
        {"\\K\\b-1;x", 0, 0, [](MTextStyle& s) { s.flags = MTEXT_STRIKE_THROUGH; }},
        {"\\b 1 ;x", 0, 0, [](MTextStyle& s) { s.flags = MTEXT_STRIKE_THROUGH; }},
        {"\\fArial|b1|i0;x", 0, 0, [&](MTextStyle& s) { s.font = font("Arial", true, false); }},
        {"\\f Times New Roman |i1,b1;x", 0, 0,
         [&](MTextStyle& s) { s.font = font("Times New Roman", true, true); }},
        {"\\f|b1;x", 0, 0, [](MTextStyle&) {}},
        {"\\FArial|b1;x", 0, 0, [&](MTextStyle& s) { s.font = font("Arial", true, false); }},
        {"\\FNsimplex|b1;x", 0, 0, [&](MTextStyle& s) { s.font = font("simplex|b1", false, false); }},
        {"\\FN ;x", 0, 0, [](MTextStyle&) {}},
        {"{\\H2;\\C3;a}b", 0, 1, [](MTextStyle&) {}},
        {"\\H2;{\\H3;a}b", 0, 1,
         [](MTextStyle& s) {
             // Closing the group brings back the height in force when it was opened, not the
             // initial one.
             s.height = {1, 2.0};
         }},
        {"{\\H2;\\p;x}", 1, 0, [](MTextStyle&) {}},
        {"\\S1/2;", 0, 0, [](MTextStyle&) {}},
        {"\\L\\S1/2;", 0, 0, [](MTextStyle& s) { s.flags = MTEXT_UNDERLINE; }},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.contents);
        const auto paragraphs = parse_mtext_runs(c.contents, true);
        // Both sizes are checked with the fatal form because the lines below index into the lists.
        ASSERT_GT(paragraphs.size(), c.paragraph);
        ASSERT_GT(paragraphs[c.paragraph].runs.size(), c.run);
        // Each case changes just the fields it expects to differ from the initial style, and the
        // whole style is compared, so a code that also touches another field fails.
        MTextStyle expected;
        c.expect(expected);
        EXPECT_EQ(paragraphs[c.paragraph].runs[c.run].style, expected);
    }
}

TEST(MTextFormat, MergingComparesStylesByValue) {
    // NaN never merges; equal values do.
    EXPECT_EQ(run_texts(parse_mtext_runs("\\Hnan;a\\Hnan;b", true)), (Runs{{"a", "b"}}));
    // A repeated code does not force a cut; what counts is whether the resulting styles are equal.
    EXPECT_EQ(run_texts(parse_mtext_runs("\\H2;a\\H2;b", true)), (Runs{{"ab"}}));
    EXPECT_EQ(run_texts(parse_mtext_runs("\\fA;a\\fA;b", true)), (Runs{{"ab"}}));
    // The face name is the same, but the bold flag differs, and that is enough to keep the runs
    // apart.
    EXPECT_EQ(run_texts(parse_mtext_runs("\\fA;a\\fA|b1;b", true)), (Runs{{"a", "b"}}));
    // Plain and factor notation end in the same width value, so these runs join.
    EXPECT_EQ(run_texts(parse_mtext_runs("\\W1;a\\W1x;b", true)), (Runs{{"ab"}}));
    // An explicit width of 1 is not equal to a width that was not set, so the text is cut here.
    EXPECT_EQ(run_texts(parse_mtext_runs("a\\W1;b", true)), (Runs{{"a", "b"}}));
}

struct ParagraphCase {
    const char* contents;
    std::function<void(MTextParagraph&)> expect;  // changes an initial paragraph into the expected one
};

// The properties come as a comma-separated list, and a leading x in it is skipped. A negative
// first-line indent is valid, but a negative left indent or a malformed number is ignored.
// Alignment letters map to 1 for l, 2 for r, 3 for c, 4 for j or *, and 5 for d; an unknown letter
// gives 0.
TEST(MTextFormat, ParagraphProperties) {
    const ParagraphCase cases[] = {
        {"\\pi-3,l5,r2,b1,a4;x",
         [](MTextParagraph& p) {
             p.first_line_indent = -3;
             p.left_indent = 5;
             p.right_indent = 2;
             p.space_before = 1;
             p.space_after = 4;
         }},
        {"\\pxi1.5;x", [](MTextParagraph& p) { p.first_line_indent = 1.5; }},
        {"\\pl-1;x", [](MTextParagraph&) {}},
        {"\\pi1-2;x", [](MTextParagraph&) {}},
        {"\\pqc;x", [](MTextParagraph& p) { p.alignment = 3; }},
        {"\\pqL;x", [](MTextParagraph& p) { p.alignment = 1; }},
        {"\\pqr;x", [](MTextParagraph& p) { p.alignment = 2; }},
        {"\\pqj;x", [](MTextParagraph& p) { p.alignment = 4; }},
        {"\\pq*;x", [](MTextParagraph& p) { p.alignment = 4; }},
        {"\\pqd;x", [](MTextParagraph& p) { p.alignment = 5; }},
        {"\\pqz;x", [](MTextParagraph& p) { p.alignment = 0; }},
        {"\\pse1.5;x",
         [](MTextParagraph& p) {
             p.line_spacing = MTextLineSpacing{1, 1.5};
         }},
        {"\\psm2;x",
         [](MTextParagraph& p) {
             p.line_spacing = MTextLineSpacing{2, 2.0};
         }},
        {"\\psm2,s*;x",
         [](MTextParagraph& p) {
             // The star changes the mode to 0 but keeps the value 2.0 from the earlier item.
             p.line_spacing = MTextLineSpacing{0, 2.0};
         }},
        {"\\ps*;x",
         [](MTextParagraph& p) {
             p.line_spacing = MTextLineSpacing{0, 0.0};
         }},
        {"\\pt4,c8,r12,d.16,D20.5;x",
         [](MTextParagraph& p) {
             // The letter before a number sets the kind of the tab stop: none is 0, c is 1, r is
             // 2, and d in either case is 3. Numbers after the t item go on adding stops.
             p.tab_stops = {{0, 4}, {1, 8}, {2, 12}, {3, 16}, {3, 20.5}};
         }},
        {"\\pt1,x;x",
         [](MTextParagraph& p) {
             // An item that is not a number adds no stop, and neither does an empty item or a
             // letter without a number.
             p.tab_stops = {{0, 1}};
         }},
        {"\\pt1,,c;x",
         [](MTextParagraph& p) {
             p.tab_stops = {{0, 1}};
         }},
        {"\\pt1;\\pt2;x",
         [](MTextParagraph& p) {
             // A second \p code extends the tab list of the paragraph and does not replace it.
             p.tab_stops = {{0, 1}, {0, 2}};
         }},
        {"\\pxqc,i2,t3;x",
         [](MTextParagraph& p) {
             p.alignment = 3;
             p.first_line_indent = 2;
             p.tab_stops = {{0, 3}};
         }},
    };
    for (const ParagraphCase& c : cases) {
        SCOPED_TRACE(c.contents);
        const auto paragraphs = parse_mtext_runs(c.contents, true);
        // A \p code at the very start applies to the first paragraph. After text it begins a new
        // one, as A\p;B shows in the run table.
        ASSERT_EQ(paragraphs.size(), 1U);
        MTextParagraph expected;
        c.expect(expected);
        // The runs are copied from the result so that the comparison covers the paragraph
        // properties alone.
        expected.runs = paragraphs[0].runs;
        EXPECT_EQ(paragraphs[0], expected);
    }
    // Properties belong to their paragraph; "\N" marks a new column.
    const auto paragraphs = parse_mtext_runs("\\pi2;a\\Pb\\Nc", true);
    ASSERT_EQ(paragraphs.size(), 3U);
    EXPECT_EQ(paragraphs[0].first_line_indent, 2.0);
    // The indent is empty again after \P, so a new paragraph does not inherit it.
    EXPECT_FALSE(paragraphs[1].first_line_indent.has_value());
    EXPECT_FALSE(paragraphs[1].starts_new_column);
    EXPECT_TRUE(paragraphs[2].starts_new_column);
}

// --- single-line text codes and plain text ---

struct TextCase {
    const char* text;
    // Number of paragraphs, which the joined text alone would not pin down for an empty input.
    std::size_t paragraphs;
    const char* plain;
};

// Single-line text follows other rules than MTEXT. A final %% and an unknown code stay as written,
// a carriage return is kept, and \P at the end does count as a second, empty paragraph. \U+ takes
// exactly four hex digits, so \U+4E2Db is one character followed by b, and an invalid code or a
// surrogate stays visible as text.
TEST(TextControlCodes, PlainText) {
    // A numeric code takes three decimal digits: %%065 is character 65, the letter A, and in
    // %%0651 the last digit is ordinary text.
    const TextCase cases[] = {
        {"", 0, ""},
        {"%%uABC%%u", 1, "ABC"},
        {"45%%d", 1, "45\u00B0"},
        {"%%p0.5", 1, "\u00B10.5"},
        {"%%c20", 1, "\u00D820"},
        {"%%065", 1, "A"},
        {"%%0651", 1, "A1"},
        {"%%%%", 1, "%"},
        {"100%", 1, "100%"},
        {"%%x", 1, "%%x"},
        {"a%%", 1, "a%%"},
        {"%%%x", 1, "%%%x"},
        {"AB\\PCD", 2, "AB\nCD"},
        {"AB\\pCD", 2, "AB\nCD"},
        {"AB\\P", 2, "AB\n"},
        {"A\\B", 1, "A\\B"},
        {"a\rb", 1, "a\rb"},
        {"%%oO%%o", 1, "O"},
        // Characters outside the code page of files before the 2007 format.
        {"\\U+65AD\\U+8DEF\\U+5668 QF1", 1, "\u65AD\u8DEF\u5668 QF1"},
        {"\\U+00b0", 1, "\u00B0"},
        {"a\\U+4E2Db", 1, "a\u4E2Db"},
        {"\\U+D800", 1, "\\U+D800"},
        {"\\U+DFFF", 1, "\\U+DFFF"},
        {"\\U+XYZW", 1, "\\U+XYZW"},
        {"\\U+4E2G", 1, "\\U+4E2G"},
        {"\\u+4E2D", 1, "\\u+4E2D"},
        {"\\U4E2D", 1, "\\U4E2D"},
        {"x\\U+12", 1, "x\\U+12"},
        {"\\U+0041\\P%%d", 2, "A\n\u00B0"},
    };
    for (const TextCase& c : cases) {
        const auto paragraphs = parse_text_control_codes(c.text);
        EXPECT_EQ(paragraphs.size(), c.paragraphs) << c.text;
        // Joining puts a newline between paragraphs, so two paragraphs with an empty second one
        // give AB and a newline.
        EXPECT_EQ(join_text_fragments(paragraphs), c.plain) << c.text;
    }
}

TEST(TextControlCodes, UnderlineAndOverlineSwitchesCutRuns) {
    const auto paragraphs = parse_text_control_codes("a%%ub%%oc%%ud");
    ASSERT_EQ(paragraphs.size(), 1U);
    const auto& runs = paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 4U);
    // The switches toggle bits, 1 for underline and 4 for overline: 0, then 1, then 1 + 4 = 5, and
    // the second %%u takes the 1 away again, leaving 4.
    const std::uint8_t flags[] = {0, 1, 5, 4};
    const char* texts[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(runs[i].text, texts[i]);
        MTextStyle expected;
        expected.flags = flags[i];
        EXPECT_EQ(runs[i].style, expected);
    }
    // Runs are never merged.
    EXPECT_EQ(parse_text_control_codes("%%ua%%u%%ub%%u")[0].runs.size(), 2U);
}

TEST(TextControlCodes, MTextPlainText) {
    // Stacks of kind slash and # both read as 1/2 in plain text, while the ^ kind joins its parts
    // with a space. Group braces and font codes leave nothing behind.
    const struct {
        const char* contents;
        const char* plain;
    } cases[] = {
        {"\\S1/2;", "1/2"}, {"\\S1#2;", "1/2"},     {"\\S+0.1^-0.1;", "+0.1 -0.1"}, {"A\\PB\\PC", "A\nB\nC"},
        {"", ""},           {"A\\P\\PB", "A\n\nB"}, {"{\\fArial;x}y", "xy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_text_fragments(parse_mtext_runs(c.contents, true)), c.plain);
    EXPECT_EQ(paragraph_text(MTextParagraph{}), "");
}

// --- adversarial contents ---

TEST(MTextAdversarial, LongInputsFinish) {
    // Groups without text create no paragraph, however many are opened.
    const std::string braces(1'000'000, '{');
    EXPECT_TRUE(parse_mtext_runs(braces, true).empty());

    const std::string name(500'000, 'n');
    // The font is set before the groups open, so the style of x must still carry the whole name
    // after 250,000 openings.
    const std::string face_then_groups = "\\F" + name + ";" + std::string(250'000, '{') + "x";
    const auto groups = parse_mtext_runs(face_then_groups, true);
    ASSERT_EQ(groups.size(), 1U);
    ASSERT_EQ(groups[0].runs.size(), 1U);
    ASSERT_TRUE(groups[0].runs[0].style.font.has_value());
    EXPECT_EQ(groups[0].runs[0].style.font->face_name->size(), 500'000U);

    // Each added piece is six characters and yields two runs that cannot merge, as one is
    // underlined. That makes about 166,000 runs; with a private copy of the 500,000-byte name in
    // each, they would need some 83 GB.
    std::string alternating = "\\F" + name + ";";
    while (alternating.size() < 1'000'000)
        alternating += "\\LA\\lB";
    const auto alternated = parse_mtext_runs(alternating, true);
    ASSERT_EQ(alternated.size(), 1U);
    const auto& runs = alternated[0].runs;
    ASSERT_GT(runs.size(), 2U);
    // Every run's style copy shares the one face-name buffer.
    for (const MTextRun& run : runs)
        EXPECT_TRUE(run.style.font->face_name.shares_with(runs[0].style.font->face_name));

    // All the digits belong to one code whose value is far beyond Unicode and would overflow an
    // integer if simply accumulated. It is dropped whole, and z, not being a hex digit, ends it.
    const std::string hex = "\\U+" + std::string(200'000, 'F') + "z";
    EXPECT_EQ(join_text_fragments(parse_mtext_runs(hex, true)), "z");

    // Closing braces with no open group are ignored and must not take the initial style off the
    // stack.
    EXPECT_TRUE(parse_mtext_runs(std::string(1'000'000, '}'), true).empty());

    // "\C" arguments that are not integers are re-read as text, without reading ahead each time.
    std::string codes;
    std::string colors;
    // The condition looks at colors, so codes ends up with two thirds of its length.
    while (colors.size() < 1'000'000) {
        codes += "\\C";
        colors += "\\Cx";
    }
    EXPECT_TRUE(parse_mtext_runs(codes, true).empty());
    // Each group of three characters, \Cx, leaves a single x, hence the division by three.
    EXPECT_EQ(join_text_fragments(parse_mtext_runs(colors, true)), std::string(colors.size() / 3, 'x'));
}

TEST(MTextAdversarial, StyleStackCap) {
    // 300 nested groups with a height change inside close back to the initial style.
    const std::string nested = std::string(300, '{') + "\\H2;a" + std::string(300, '}') + "b";
    const auto paragraphs = parse_mtext_runs(nested, true);
    ASSERT_EQ(paragraphs.size(), 1U);
    ASSERT_EQ(paragraphs[0].runs.size(), 2U);
    // The change was made at the innermost level, and b has the initial style once all 300 closing
    // braces are handled, counted ones included.
    EXPECT_EQ(paragraphs[0].runs[0].style.height, (MTextHeight{1, 2.0}));
    EXPECT_EQ(paragraphs[0].runs[1].style, MTextStyle{});

    // Beyond the cap a "{" is only counted: 300 groups, a change at depth 300, then 45 closing
    // braces still leave the change in place (they uncount), and the remaining ones pop it.
    const std::string deep =
        std::string(300, '{') + "\\H3;" + std::string(45, '}') + "a" + std::string(255, '}') + "b";
    // Merging is off here, yet closing braces without text between them add no runs, so just a and
    // b remain.
    const auto deep_result = parse_mtext_runs(deep, false);
    ASSERT_EQ(deep_result.size(), 1U);
    ASSERT_EQ(deep_result[0].runs.size(), 2U);
    // Of the 300 openings 45 were merely counted, so the first 45 closing braces use up that count
    // and a still has height 3. The other 255 close the saved groups, which gives b the initial
    // style.
    EXPECT_EQ(deep_result[0].runs[0].style.height, (MTextHeight{1, 3.0}));
    EXPECT_EQ(deep_result[0].runs[1].style, MTextStyle{});
    // The split into 45 and 255 above depends on this cap, so a new value means recomputing those
    // numbers.
    EXPECT_EQ(MTEXT_STYLE_STACK_CAP, 256U);
}

}  // namespace
}  // namespace cad
