/*
 * Checks the conversion of text between UTF-8 and the other encodings in both directions, and the
 * lookup of encodings by name. The tables hold bytes as hex and text as code points; small helpers
 * turn these into real input and expected text, and turn results back into hex so that a mismatch
 * prints readably. Fixed vectors pin edge cases such as errors, truncated ends and duplicate
 * mappings, while loops over the encodings and over lead and trail bytes check broad ranges. The
 * tests share no changing state, so they can run in any order.
 */
#include "core/platform/text_codecs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/text_encoding.h"
#include "core/platform/utf8.h"

namespace cad::platform {
namespace {

using E = TextEncoding;

// Bytes from space-separated hex pairs ("D6 D0").
std::string hex(std::string_view text) {
    std::string out;
    // Setting bit 0x20 turns an upper-case letter into lower case: 'D' becomes 'd', which gives
    // 13, so "D6" is 13 * 16 + 6 = 214. Input is not checked, so a character that is no hex digit
    // gives a wrong byte without an error.
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Steps over two digits and one separator, so pairs must be exactly one space apart. A single
    // digit left at the end is dropped.
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1])));
    return out;
}

// Lets expected text be listed as code points, whatever the source file's own encoding is.
std::string utf8(const std::vector<char32_t>& code_points) {
    std::string out;
    for (const char32_t cp : code_points)
        utf8_append(out, cp);
    return out;
}

// The reverse of hex(), always in upper case with single spaces, since its result is also compared
// directly with the hex written in the encode table.
std::string show(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // A plain char may be signed; without the cast a byte from 0x80 up could become a negative
        // index into DIGITS.
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

// Relies on the enumerators running from 0 to TEXT_ENCODING_COUNT - 1 without gaps. An encoding
// outside that range would miss every loop built on this list.
std::vector<E> all_encodings() {
    std::vector<E> out;
    for (int i = 0; i < TEXT_ENCODING_COUNT; ++i)
        out.push_back(static_cast<E>(i));
    return out;
}

// These two take two bytes for an ASCII character, so the tests that feed single bytes leave them
// out.
bool is_utf16(E e) {
    return e == E::Utf16Le || e == E::Utf16Be;
}

constexpr char32_t FFFD = REPLACEMENT_CHARACTER;

struct DecodeCase {
    E encoding;
    std::string_view bytes;  // hex
    std::vector<char32_t> expected;
};

// A worked UTF-16 case: "3D D8 00 DE" read little-endian is the units D83D and DE00, a surrogate
// pair, giving 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Where a bad sequence is followed by more
// code points, the expected list also fixes how many bytes the error consumes.
TEST(TextCodecs, DecodesVectors) {
    const DecodeCase cases[] = {
        // Single-byte tables.
        {E::Windows1252, "80 81 E9", {0x20AC, 0x0081, 0x00E9}},
        {E::Windows1253, "AA", {FFFD}},  // unmapped
        {E::Windows874, "A1 DB", {0x0E01, FFFD}},
        {E::Windows1251, "C0 FF B9", {0x0410, 0x044F, 0x2116}},
        {E::Iso8859_2, "A1 FF", {0x0104, 0x02D9}},
        {E::Iso8859_8, "A1 E0", {FFFD, 0x05D0}},
        {E::Iso8859_15, "A4", {0x20AC}},
        {E::Ibm866, "80 FF", {0x0410, 0x00A0}},
        {E::Koi8R, "A4 C1", {0x2553, 0x0430}},
        {E::Koi8U, "A4", {0x0454}},
        // GBK reads with the gb18030 decoder.
        {E::Gbk, "D6 D0 CE C4", {0x4E2D, 0x6587}},
        {E::Gbk, "80", {0x20AC}},
        {E::Gbk, "81 30 81 30", {0x0080}},
        {E::Gbk, "81 35 F4 37", {0xE7C7}},
        {E::Gbk, "84 31 A4 39 90 30 81 30 E3 32 9A 35", {0xFFFF, 0x10000, 0x10FFFF}},
        {E::Gbk, "A3 A0", {0x3000}},
        {E::Gbk, "81 20", {FFFD, 0x20}},  // an ASCII trail is read again
        {E::Gbk, "81 FF", {FFFD}},        // a non-ASCII trail goes with its lead
        {E::Gbk, "FF 41", {FFFD, 0x41}},
        {E::Gbk, "E3 32 9A 36", {FFFD}},           // a four-byte pointer past the ranges
        {E::Gbk, "84 31 A5 30", {FFFD}},           // a pointer in the gap of the ranges
        {E::Gbk, "81 30 20", {FFFD, 0x30, 0x20}},  // a bad third byte: the second is read again
        {E::Gbk, "81 30 81 20", {FFFD, 0x30, FFFD, 0x20}},
        {E::Gbk, "D6", {FFFD}},
        {E::Gbk, "81 30 81", {FFFD}},  // a truncated end gives one U+FFFD
        // Big5.
        {E::Big5, "A4 A4", {0x4E2D}},
        {E::Big5,
         "88 62 88 64 88 A3 88 A5",
         {0x00CA, 0x0304, 0x00CA, 0x030C, 0x00EA, 0x0304, 0x00EA, 0x030C}},
        {E::Big5, "87 40 F9 FE", {0x43F0, 0xFFED}},
        {E::Big5, "87 45 C8 7A", {0x27267, 0x200CC}},  // plane 2
        {E::Big5, "A4 30", {FFFD, 0x30}},
        {E::Big5, "A4 80", {FFFD}},
        {E::Big5, "80 FF A4", {FFFD, FFFD, FFFD}},
        // Shift_JIS.
        {E::ShiftJis, "82 A0", {0x3042}},
        {E::ShiftJis, "A1 DF 80 5C 7E", {0xFF61, 0xFF9F, 0x0080, 0x5C, 0x7E}},
        {E::ShiftJis, "ED 40 FA 40", {0x7E8A, 0x2170}},
        {E::ShiftJis, "F0 40 F9 FC", {0xE000, 0xE757}},  // the user-defined area
        {E::ShiftJis, "A0 FD 82", {FFFD, FFFD, FFFD}},
        {E::ShiftJis, "82 31 82 7F", {FFFD, 0x31, FFFD, 0x7F}},
        // EUC-KR.
        {E::EucKr, "B0 A1", {0xAC00}},
        {E::EucKr, "81 41", {0xAC02}},
        {E::EucKr, "C7 41", {FFFD, 0x41}},  // no code point: the ASCII trail is read again
        {E::EucKr, "80 B0", {FFFD, FFFD}},
        // UTF-8: one U+FFFD per maximal subpart, no BOM removal.
        {E::Utf8, "C0 80", {FFFD, FFFD}},
        {E::Utf8, "ED A0 80", {FFFD, FFFD, FFFD}},
        {E::Utf8, "F0 9F 98 80 E2 82", {0x1F600, FFFD}},
        {E::Utf8, "E2 41 F4 90 80 80", {FFFD, 0x41, FFFD, FFFD, FFFD, FFFD}},
        {E::Utf8, "EF BB BF 41", {0xFEFF, 0x41}},
        // UTF-16: unpaired surrogates and an odd last byte give U+FFFD, no BOM removal.
        {E::Utf16Le, "FF FE 41 00 3D D8 00 DE", {0xFEFF, 0x41, 0x1F600}},
        {E::Utf16Be, "00 41 D8 3D DE 00", {0x41, 0x1F600}},
        {E::Utf16Le, "00 DC 41", {FFFD, FFFD}},
        {E::Utf16Le, "3D D8 41 00", {FFFD, 0x41}},
        {E::Utf16Le, "3D D8 3D D8 00 DE", {FFFD, 0x1F600}},
        {E::Utf16Be, "D8 3D 00", {FFFD}},
        {E::Utf16Be, "D8 3D", {FFFD}},
    };
    // Both sides are compared as hex, so control characters and broken UTF-8 stay visible in a
    // failure.
    for (const auto& c : cases) {
        EXPECT_EQ(show(decode_to_utf8(c.encoding, hex(c.bytes))), show(utf8(c.expected)))
            << text_encoding_name(c.encoding) << " " << c.bytes;
    }
}

TEST(TextCodecs, DecodesAsciiAsItselfInEveryAsciiCompatibleEncoding) {
    std::string ascii;
    for (int b = 0; b < 0x80; ++b)
        ascii.push_back(static_cast<char>(b));
    for (const E e : all_encodings()) {
        // Decoding would pair these bytes into 64 code units instead of 128 characters.
        if (is_utf16(e)) continue;
        EXPECT_EQ(decode_to_utf8(e, ascii), ascii) << text_encoding_name(e);
        EXPECT_EQ(encode_from_utf8(e, ascii), ascii) << text_encoding_name(e);
    }
}

TEST(TextCodecs, DecodesLongInputsAcrossInternalChunks) {
    // A character that straddles the decoder's 16 KiB chunks, and output that outgrows its estimate.
    const std::string straddling = std::string(16383, 'a') + hex("D6 D0") + "z";
    // The letters fill offsets 0 to 16382, so D6 is the last byte of the first 16384 and D0 the
    // first of the next chunk. The lead must be carried over, and the "z" shows that decoding goes
    // on properly after it.
    EXPECT_EQ(decode_to_utf8(E::Gbk, straddling), std::string(16383, 'a') + utf8({0x4E2D}) + "z");

    // Each input byte 0x80 becomes the three bytes of U+20AC, so 100000 bytes give 300000.
    std::string euro_expected;
    for (int i = 0; i < 100000; ++i)
        utf8_append(euro_expected, 0x20AC);
    EXPECT_EQ(decode_to_utf8(E::Windows1252, std::string(100000, '\x80')), euro_expected);

    // The same growth on the error path: each FF is an error of its own and gives a three-byte
    // U+FFFD.
    std::string errors_expected;
    for (int i = 0; i < 70000; ++i)
        utf8_append(errors_expected, FFFD);
    EXPECT_EQ(decode_to_utf8(E::Utf8, std::string(70000, '\xFF')), errors_expected);
}

// Decoding adds to what the string already holds, across calls with different encodings, and empty
// input adds nothing.
TEST(TextCodecs, AppendsToExistingText) {
    std::string out = "x";
    append_decoded_utf8(E::Windows1252, hex("80"), out);
    append_decoded_utf8(E::ShiftJis, hex("82 A0"), out);
    append_decoded_utf8(E::Gbk, "", out);
    EXPECT_EQ(out, "x" + utf8({0x20AC, 0x3042}));
}

// Unlike the bytes of a DecodeCase, the expected hex is never parsed, so it must be spelled
// exactly as show() writes it.
struct EncodeCase {
    E encoding;
    std::vector<char32_t> text;
    std::string_view expected;  // hex
};

// A code point the encoding cannot hold becomes a decimal character reference. In Big5, 0x27267
// decodes from 87 45, but leads before A1 are not used for encoding, so it comes out as
// "&#160359;", while 0x200CC still gives C8 7A.
TEST(TextCodecs, EncodesVectors) {
    const EncodeCase cases[] = {
        {E::Windows1252, {0x20AC, 0xE9, 0x81}, "80 E9 81"},
        {E::Windows1252, {0x1D11E}, "26 23 31 31 39 30 37 30 3B"},  // "&#119070;"
        {E::Windows1252, {0x0100}, "26 23 32 35 36 3B"},            // "&#256;"
        {E::Koi8U, {0x0454, 0x0430}, "A4 C1"},
        {E::Ibm866, {0x0410}, "80"},
        {E::Iso8859_8, {0x05D0, 0x20AC}, "E0 26 23 38 33 36 34 3B"},
        // GBK: the gb18030 encoder with the GBK flag.
        {E::Gbk, {0x20AC, 0x4E2D, 0x6587}, "80 D6 D0 CE C4"},
        {E::Gbk, {0x3000, 0x00B7}, "A1 A1 A1 A4"},  // the first of two pointers
        {E::Gbk, {0x1D11E}, "26 23 31 31 39 30 37 30 3B"},
        {E::Gbk, {0x0080}, "26 23 31 32 38 3B"},        // four-byte only
        {E::Gbk, {0xE5E5}, "26 23 35 38 38 35 33 3B"},  // excluded
        // Big5: no pointers before lead A1; the last pointer of six code points.
        {E::Big5, {0x4E2D}, "A4 A4"},
        {E::Big5, {0x2550, 0x255E, 0x2561, 0x256A}, "F9 F9 F9 E9 F9 EB F9 EA"},
        {E::Big5, {0x5341, 0x5345}, "A4 51 A4 CA"},
        {E::Big5, {0x00CA}, "26 23 32 30 32 3B"},
        {E::Big5, {0x200CC, 0x27267}, "C8 7A 26 23 31 36 30 33 35 39 3B"},
        // Shift_JIS: its own mappings, and no pointers 8272 to 8835.
        {E::ShiftJis, {0x3042, 0x0080}, "82 A0 80"},
        {E::ShiftJis, {0x00A5, 0x203E, 0x2212, 0xFF61, 0xFF9F}, "5C 7E 81 7C A1 DF"},
        {E::ShiftJis, {0x2170, 0x2252}, "FA 40 81 E0"},
        {E::ShiftJis, {0xE000}, "26 23 35 37 33 34 34 3B"},
        // EUC-KR.
        {E::EucKr, {0xAC00, 0xAC02}, "B0 A1 81 41"},
        // UTF-8 and UTF-16 give UTF-8.
        {E::Utf8, {0x41, 0x1F600}, "41 F0 9F 98 80"},
        {E::Utf16Le, {0xE9}, "C3 A9"},
        {E::Utf16Be, {0xE9}, "C3 A9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(encode_from_utf8(c.encoding, utf8(c.text))), c.expected)
            << text_encoding_name(c.encoding) << " " << show(utf8(c.text));
    }
}

TEST(TextCodecs, EncodesInvalidUtf8AsReplacementCharacters) {
    // C0 can start no valid sequence and 80 is then a stray continuation byte, so two replacement
    // characters stand between "A" and "B".
    const std::string bad = hex("41 C0 80 42");
    EXPECT_EQ(encode_from_utf8(E::Utf8, bad), utf8({0x41, FFFD, FFFD, 0x42}));
    // U+FFFD has no byte in this encoding, so it is written as a reference in turn: 0xFFFD is
    // 65533.
    EXPECT_EQ(encode_from_utf8(E::Windows1252, bad), "A&#65533;&#65533;B");
    // E4 B8 is the start of a three-byte character cut short; the whole start counts as one error,
    // not two.
    EXPECT_EQ(encode_from_utf8(E::Gbk, hex("E4 B8")), "&#65533;");
}

// Every byte and every two-byte sequence that decodes to text encodes back to bytes that decode
// to the same text, over the ranges where the encoders cover the decoders.
TEST(TextCodecs, RoundTripsEveryMappedSequence) {
    for (const E e : all_encodings()) {
        // A single byte from 0x80 up is never a whole character in these, so nothing would be
        // checked and the count below would fail.
        if (e == E::Utf8 || is_utf16(e)) continue;
        const bool multi_byte = e == E::Gbk || e == E::Big5 || e == E::ShiftJis || e == E::EucKr;
        // Counts the sequences really compared, so that a decoder giving only U+FFFD cannot pass
        // by having everything skipped.
        int checked = 0;
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            // Not encodable by design: Big5 rows before A1, the Shift_JIS user-defined area.
            if (e == E::Big5 && lead < 0xA1) continue;
            if (e == E::ShiftJis && lead >= 0xF0 && lead <= 0xF9) continue;
            // A trail of -1 means no second byte, so a single-byte encoding runs this loop once
            // per lead. The range from 0x40 leaves out the four-byte GBK forms, whose second byte
            // is a digit.
            for (int trail = multi_byte ? 0x40 : -1; trail <= (multi_byte ? 0xFE : -1); ++trail) {
                std::string bytes(1, static_cast<char>(lead));
                if (trail >= 0) bytes.push_back(static_cast<char>(trail));
                const std::string text = decode_to_utf8(e, bytes);
                // Unmapped or malformed input has no text to bring back.
                if (text.find(utf8({FFFD})) != std::string::npos) continue;
                const std::string encoded = encode_from_utf8(e, text);
                // Texts are compared, not bytes, because several sequences can decode to one
                // character: in GBK, A3 A0 decodes to U+3000, which encodes as A1 A1.
                ASSERT_EQ(decode_to_utf8(e, encoded), text) << text_encoding_name(e) << " " << show(bytes);
                // For single-byte encodings the stricter check holds: the very same byte must come
                // back.
                if (!multi_byte) {
                    EXPECT_EQ(encoded, bytes) << text_encoding_name(e) << " " << show(bytes);
                }
                ++checked;
            }
        }
        EXPECT_GT(checked, 0) << text_encoding_name(e);
    }
}

TEST(TextEncodingNames, RoundTripAndIgnoreAsciiCase) {
    for (const E e : all_encodings()) {
        const std::string_view name = text_encoding_name(e);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(text_encoding_from_name(name), e) << name;
    }
    // Only an encoding's own name is accepted, in any ASCII case: aliases such as "latin1" and
    // names with a leading space give nothing. The explicit length of 6 keeps the NUL inside the
    // view, so a lookup that stopped at the NUL would wrongly find UTF-8.
    const struct {
        std::string_view name;
        std::optional<E> expected;
    } cases[] = {
        {"windows-1252", E::Windows1252},
        {"WINDOWS-1252", E::Windows1252},
        {"gbk", E::Gbk},
        {"shift_jis", E::ShiftJis},
        {"utf-16le", E::Utf16Le},
        {"Iso-8859-10", E::Iso8859_10},
        {"koi8-u", E::Koi8U},
        {"latin1", std::nullopt},
        {"gb2312", std::nullopt},
        {"", std::nullopt},
        {" GBK", std::nullopt},
        {std::string_view("UTF-8\0", 6), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_encoding_from_name(c.name), c.expected) << c.name;
    // The exact spelling is pinned here, since the lookup ignores case and the round trip above
    // would accept a name in the wrong case.
    EXPECT_EQ(text_encoding_name(E::ShiftJis), "Shift_JIS");
    EXPECT_EQ(text_encoding_name(E::Big5), "Big5");
    EXPECT_EQ(text_encoding_name(E::Iso8859_13), "ISO-8859-13");
}

}  // namespace
}  // namespace cad::platform
