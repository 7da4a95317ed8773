/*
 * Runs the case mapping, trimming and ASCII case functions over UTF-8 text and compares the
 * results with literal tables, with a sweep of the code points, or with a slower reference walk
 * written in the test. The tables hold the special cases: mappings that change length, the final
 * sigma, malformed bytes and the edges of the letter ranges. The sweeps encode one code point at a
 * time and check properties that need no table, such as a second mapping changing nothing. The
 * trim tests also check that the result is a view into the caller's text, not just equal text.
 */
#include "core/platform/unicode.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/utf8.h"

namespace cad::platform {
namespace {

// A macro rather than a constant, so that it joins with neighbouring string literals, as in "A"
// REP "B".
#define REP "\xEF\xBF\xBD"  // U+FFFD

// The views point at string literals, which live as long as the program. A view built from a plain
// literal ends at its first NUL, so a case with an embedded zero byte would need an explicit
// length.
struct MappingCase {
    std::string_view input;
    std::string_view expected;
};

std::string utf8_of(char32_t cp) {
    std::string out;
    utf8_append(out, cp);
    return out;
}

// Full mappings can lengthen the text: ß gives two letters, ﬃ three, and ΐ a capital iota with two
// combining marks. In "@AZ[`az{" each letter range is framed by the characters just outside it.
// The piece is eight bytes long, so twice that plus "~" makes two full blocks and one byte over.
TEST(UnicodeCase, UpperCasesWithFullMappings) {
    const std::vector<MappingCase> cases = {
        {"", ""},
        {"hello, World 123", "HELLO, WORLD 123"},
        {"@AZ[`az{@AZ[`az{~", "@AZ[`AZ{@AZ[`AZ{~"},
        {"straße", "STRASSE"},
        {"ﬁ", "FI"},
        {"ﬃx", "FFIX"},
        {"ŉ", "ʼN"},
        {"ı", "I"},
        {"ǅ", "Ǆ"},
        {"ǆ", "Ǆ"},
        {"ΐ", "\u0399\u0308\u0301"},
        {"ᾳ", "ΑΙ"},
        {"\u0345", "Ι"},
        {"ς", "Σ"},
        {"ÿ", "Ÿ"},
        {"ꭰ", "Ꭰ"},
        {"\U00010428", "\U00010400"},
        {"中文字符，图层一", "中文字符，图层一"},
        {"abc中def", "ABC中DEF"},
        {"αβγ δέλτα Ωμέγα", "ΑΒΓ ΔΈΛΤΑ ΩΜΈΓΑ"},
        {"layer_0 straße électrique", "LAYER_0 STRASSE ÉLECTRIQUE"},
    };
    for (const MappingCase& c : cases) {
        EXPECT_EQ(to_upper(c.input), c.expected) << c.input;
    }
}

// Lower-casing does not undo upper-casing: "STRASSE" gives "strasse", not ß. The length can change
// here too, as İ becomes i with a combining dot and the three-byte U+212A becomes the single byte
// k.
TEST(UnicodeCase, LowerCasesWithFullMappings) {
    const std::vector<MappingCase> cases = {
        {"", ""},
        {"HELLO, World 123", "hello, world 123"},
        {"@AZ[`az{@AZ[`az{~", "@az[`az{@az[`az{~"},
        {"STRASSE", "strasse"},
        {"İ", "i̇"},
        {"ǅ", "ǆ"},
        {"Ǆ", "ǆ"},
        {"ẞ", "ß"},
        {"\u212A", "k"},
        {"\u2126", "ω"},
        {"ﬁ", "ﬁ"},
        {"\U00010400", "\U00010428"},
        {"中文字符，图层一", "中文字符，图层一"},
        {"ÉLECTRIQUE", "électrique"},
    };
    for (const MappingCase& c : cases) {
        EXPECT_EQ(to_lower(c.input), c.expected) << c.input;
    }
}

// Σ becomes ς when a cased letter stands before it and none follows, looking past case-ignorable
// characters on both sides; otherwise it becomes σ. In "ΣΣ" the first has nothing before it and
// gives σ, the second has the first before it and gives ς. In "A.......Σ" the A and seven dots
// fill one eight-byte block, while with eight dots the last one falls into the next block, so the
// memory of the A must outlive a block without letters. A space is not ignorable and ends that
// memory.
TEST(UnicodeCase, LowerCasingAppliesFinalSigma) {
    const std::vector<MappingCase> cases = {
        {"ΟΔΟΣ", "οδος"},
        {"Σ", "σ"},
        {"ΑΣ", "ας"},
        {"ΑΣΑ", "ασα"},
        {"ΣΣ", "σς"},
        {"ΑΣ ΑΣ", "ας ας"},
        {"Α Σ", "α σ"},
        {"1Σ", "1σ"},
        {"ΑΣ.", "ας."},
        {"Α.Σ", "α.ς"},    // the full stop is case-ignorable
        {"ΑΣ'Α", "ασ'α"},  // so is the apostrophe: a cased letter follows
        {"ΑΣ\u0301", "ας\u0301"},
        {"ΑΣ\u0301Α", "ασ\u0301α"},
        {"Α\u00ADΣ", "α\u00ADς"},
        {"ΑΣ\xFF", "ας" REP},  // U+FFFD is neither cased nor case-ignorable
        {"Α\xFFΣ", "α" REP "σ"},
        {"ABCDEFGHΣ", "abcdefghς"},  // context carried over the eight-byte ASCII path
        {"ABCDEFG.Σ", "abcdefg.ς"},
        {"A.......Σ", "a.......ς"},
        {"A........Σ", "a........ς"},
        {"ABCDEFG Σ", "abcdefg σ"},
        {"12345678Σ", "12345678σ"},
    };
    for (const MappingCase& c : cases) {
        EXPECT_EQ(to_lower(c.input), c.expected) << c.input;
    }
}

TEST(UnicodeCase, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
    // A truncated but so far valid sequence such as E2 82 counts as one error. In F0 80 80 the
    // second byte can never follow F0, so each of the three bytes is replaced by itself; the
    // surrogate ED A0 80 and the too large F4 90 80 80 go the same way. The literal "a\xFF" is
    // split from "b" because a hex escape would take the b as a further digit.
    const std::vector<MappingCase> cases = {
        {"\xC3", REP},
        {"a\xFF"
         "b",
         "A" REP "B"},
        {"\xE2\x82", REP},
        {"\xE2\x82"
         "a",
         REP "A"},
        {"\xF0\x80\x80", REP REP REP},
        {"\xED\xA0\x80", REP REP REP},
        {"\xC0\xAF", REP REP},
        {"\xF4\x90\x80\x80", REP REP REP REP},
        {"\xC3\xA9", "É"},
        {REP, REP},
        {"abcdefg\x80hijklmnop", "ABCDEFG" REP "HIJKLMNOP"},
    };
    for (const MappingCase& c : cases) {
        EXPECT_EQ(to_upper(c.input), c.expected) << c.input;
        // The table holds only upper-case results, so the lower-case one is derived from them.
        // This needs rows whose capitals lower back to the same letters, as É does to é; a row
        // with ß would fail.
        EXPECT_EQ(to_lower(c.input), to_lower(c.expected)) << c.input;
    }
}

TEST(UnicodeCase, AppendKeepsWhatIsInTheBuffer) {
    std::string out = "x:";
    append_upper(out, "straße");
    EXPECT_EQ(out, "x:STRASSE");
    // The earlier "STRASSE" stays in capitals, which shows that only the added text is mapped and
    // not the whole buffer.
    append_lower(out, "ΟΔΟΣ");
    EXPECT_EQ(out, "x:STRASSEοδος");
}

TEST(UnicodeCase, MappingIsStableForEveryCodePoint) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not characters and have no valid UTF-8 form, so the round trip below has
        // no meaning for them.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string text = utf8_of(cp);
        const std::string upper = to_upper(text);
        const std::string lower = to_lower(text);
        // ASSERT ends the sweep at the first bad code point instead of reporting possibly
        // thousands. The cast prints the code point as a hex number.
        ASSERT_EQ(to_upper(upper), upper) << std::hex << static_cast<unsigned>(cp);
        ASSERT_EQ(to_lower(lower), lower) << std::hex << static_cast<unsigned>(cp);
        // Sanitizing must leave the mapped text as it is, so a mapping that gave out malformed
        // bytes would show here.
        ASSERT_EQ(utf8_sanitize(upper), upper) << std::hex << static_cast<unsigned>(cp);
        ASSERT_EQ(utf8_sanitize(lower), lower) << std::hex << static_cast<unsigned>(cp);
    }
}

TEST(UnicodeWhiteSpace, IsExactlyTheWhiteSpaceProperty) {
    // The list must stay in ascending order without duplicates: the sweep below compares only with
    // the entry at next, and an entry out of order would never be reached and would block those
    // after it.
    const std::vector<char32_t> white_space = {
        0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
        0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
        0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
    };
    std::size_t next = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const bool expected = next < white_space.size() && white_space[next] == cp;
        if (expected) ++next;
        ASSERT_EQ(is_white_space(cp), expected) << std::hex << static_cast<unsigned>(cp);
    }
    // Values above the last code point must give false too, not reach beyond some lookup table.
    EXPECT_FALSE(is_white_space(0x110000));
    EXPECT_FALSE(is_white_space(0xFFFFFFFF));
}

TEST(UnicodeWhiteSpace, TrimRemovesWhiteSpaceAtBothEnds) {
    // Malformed bytes are never white space, so they stay and stop the trim: in "x\x80\xC2\xA0"
    // the no-break space goes and the stray 80 remains. A last byte alone decides nothing, since
    // C2 85 is white space and C3 85 is a letter. U+200B and U+FEFF look blank but lack the
    // property.
    const std::vector<MappingCase> cases = {
        {"", ""},
        {"   ", ""},
        {"  a b  ", "a b"},
        {"\t\n\v\f\r x \r\n", "x"},
        {"\u3000图层\u3000", "图层"},
        {"\u00A0x\u0085", "x"},
        {"\u2028x\u2029\u202F\u205F\u1680\u2000\u200A", "x"},
        {"\u3000\u3000", ""},
        {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},
        {"\xC2", "\xC2"},
        {"\xA0x", "\xA0x"},
        {"x\xE3\x80", "x\xE3\x80"},
        {"x\x80\xC2\xA0", "x\x80"},
        {"\xF0\xE3\x80\x80", "\xF0"},  // U+3000 after a broken lead byte is its own character
        {"\xE0\x80\x80", "\xE0\x80\x80"},
        {"x\xC2\x85", "x"},
        {"x\xC3\x85", "x\xC3\x85"},
        {" \u00A0 x \u3000 ", "x"},
        {" x\u00A0 ", "x"},
        {"\t\u00A0x", "x"},
        {" \xC2", "\xC2"},
        {"\xA0x ", "\xA0x"},
    };
    for (const MappingCase& c : cases) {
        const std::string_view trimmed = trim_white_space(c.input);
        EXPECT_EQ(trimmed, c.expected) << c.input;
        // The result must lie inside the input's own bytes. An empty result is exempt, as its
        // pointer carries no meaning.
        EXPECT_TRUE(trimmed.empty() || (trimmed.data() >= c.input.data() &&
                                        trimmed.data() + trimmed.size() <= c.input.data() + c.input.size()));
    }
}

// The trim decodes only texts whose ends may be white space beyond ASCII; CJK texts, whose lead
// bytes are never those of white space, take the short way. Every white-space character and its
// near neighbours, at either end of CJK, ASCII and empty middles, trim as a walk over the decoded
// characters trims them.
TEST(UnicodeWhiteSpace, TrimAsTheDecodedCharactersTrim) {
    const auto decoded_trim = [](std::string_view text) {
        std::vector<std::size_t> starts;
        std::vector<bool> white;
        for (std::size_t at = 0; at < text.size();) {
            starts.push_back(at);
            // utf8_next moves at past the character it reads, so the start has to be stored before
            // this call.
            white.push_back(is_white_space(utf8_next(text, at)));
        }
        // The closing entry makes starts one longer than white, so starts[last] is the end of the
        // last kept character. For " x\t" starts is 0, 1, 2, 3, first is 1 and last is 2, giving
        // one byte from offset 1.
        starts.push_back(text.size());
        std::size_t first = 0;
        std::size_t last = white.size();
        while (first < last && white[first])
            ++first;
        while (last > first && white[last - 1])
            --last;
        return text.substr(starts[first], starts[last] - starts[first]);
    };
    std::vector<std::string> ends{"", " ", "\t\r\n", "x"};
    for (const char32_t cp : {0x85, 0xA0, 0xA1, 0x1680, 0x1681, 0x2000, 0x200A, 0x200B, 0x2028, 0x2029,
                              0x202F, 0x205F, 0x2060, 0x3000, 0x3001, 0x53F7, 0xFEFF, 0x10000}) {
        std::string text;
        utf8_append(text, cp);
        ends.push_back(text);
        ends.push_back(" " + text + "\t");
    }
    // The list holds 40 ends, 4 plain ones and two for each of 18 code points, so with five
    // middles the loops try 8000 texts.
    for (const std::string& front : ends) {
        for (const std::string middle : {"", "\u7EBF\u53F7", "a", "1 2", "\u00E9"}) {
            for (const std::string& back : ends) {
                const std::string text = front + middle + back;
                const std::string_view expected = decoded_trim(text);
                const std::string_view trimmed = trim_white_space(text);
                EXPECT_EQ(trimmed, expected) << text;
                // Both views point into text, so equal pointers show that the same stretch was
                // kept and not merely the same characters.
                EXPECT_TRUE(trimmed.empty() || trimmed.data() == expected.data()) << text;
            }
        }
    }
}

TEST(AsciiCase, EqualIgnoringAsciiCaseFoldsOnlyAToZ) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    // "@" and "`", like "[" and "{", differ only in the bit 0x20 that separates the cases of a
    // letter, so ignoring that bit without checking the range would wrongly match them. Bytes of ß
    // must match exactly.
    const std::vector<Case> cases = {
        {"", "", true},        {"ABC", "abc", true}, {"Straße", "STRAßE", true}, {"Module1", "MODULE1", true},
        {"abc", "abd", false}, {"ab", "abc", false}, {"É", "é", false},          {"@", "`", false},
        {"[", "{", false},     {"Z", "z", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eq_ignore_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

TEST(AsciiCase, MapsOnlyAsciiLetters) {
    struct Case {
        std::string_view input;
        std::string_view lower;
        std::string_view upper;
    };
    // Letters beyond ASCII keep their case in both directions: in "ÀBC déF" lowering changes B, C
    // and F, raising changes only d.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"ÀBC déF", "Àbc déf", "ÀBC DéF"},
        {"@AZ[`az{@AZ[`az{~", "@az[`az{@az[`az{~", "@AZ[`AZ{@AZ[`AZ{~"},
        // Bytes with the top bit set whose low seven bits are letters stay as they are.
        {"\xC1\xDA\xE1\xFA\xC1\xDA\xE1\xFA\xC1", "\xC1\xDA\xE1\xFA\xC1\xDA\xE1\xFA\xC1",
         "\xC1\xDA\xE1\xFA\xC1\xDA\xE1\xFA\xC1"},
        {"ANSI_936 Gb2312", "ansi_936 gb2312", "ANSI_936 GB2312"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_ascii_lower(c.input), c.lower) << c.input;
        EXPECT_EQ(to_ascii_upper(c.input), c.upper) << c.input;
    }
}

}  // namespace
}  // namespace cad::platform
