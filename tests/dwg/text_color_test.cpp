// Texts (TV, TU, the string stream and its locate operation) and colours (CMC, ENC).

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/dwg/bit_reader.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgBitWriter;

// Makes a reader over the given bytes for one version. The encoding matters for 8-bit texts, so
// tests of other values can leave it at the default.
DwgBitReader text_reader_over(const Bytes& bytes, DwgVersion v,
                              platform::TextEncoding encoding = platform::TextEncoding::Windows1252) {
    return dwg_bit_reader_new(dwg_share_bytes(bytes), v, encoding);
}

// Copies the bytes by iterator range, which keeps embedded NULs. A string made from a plain
// literal would stop at the first one.
std::string raw(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(DwgText, EightBitTexts) {
    // The bytes are the stored form of a text, the expected string is its UTF-8 form, and the
    // encoding is the code page used when no byte order mark decides otherwise.
    struct Case {
        const char* name;
        std::string bytes;
        platform::TextEncoding encoding;
        std::string expected;
    };
    // A full mark selects the encoding and is itself dropped, while EF BB alone is ordinary text:
    // in Windows-1252 these are U+00EF and U+00BB, or C3 AF C2 BB in UTF-8. After FF FE, the bytes
    // 2C 01 form U+012C, which is C4 AC. The single 0x81 begins a two-byte GBK character that
    // never ends, hence U+FFFD.
    const Case cases[] = {
        {"plain code page text", "Abc", platform::TextEncoding::Windows1252, "Abc"},
        {"EF BB BF alone is empty", raw({0xEF, 0xBB, 0xBF}), platform::TextEncoding::Windows1252, ""},
        {"EF BB BF then UTF-8", raw({0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), platform::TextEncoding::Windows1252,
         "\xC3\xA9"},
        {"EF BB uses the code page", raw({0xEF, 0xBB}), platform::TextEncoding::Windows1252,
         "\xC3\xAF\xC2\xBB"},
        {"FF FE is UTF-16LE in an 8-bit drawing", raw({0xFF, 0xFE, 0x41, 0x00, 0x2C, 0x01}),
         platform::TextEncoding::Windows1252, "A\xC4\xAC"},
        {"FE FF is UTF-16BE", raw({0xFE, 0xFF, 0x00, 0x41}), platform::TextEncoding::Windows1252, "A"},
        {"every NUL is removed", raw({'A', 0, 'B', 0, 0}), platform::TextEncoding::Windows1252, "AB"},
        {"GBK under code page index 31", raw({0xD6, 0xD0, 0xCE, 0xC4}), code_page_by_dwg_index(31),
         "\xE4\xB8\xAD\xE6\x96\x87"},
        {"malformed bytes become U+FFFD", raw({0x81}), code_page_by_dwg_index(31), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitWriter w(DwgVersion::AC1018);
        // The byte after the text shows that the whole stored length was consumed, even where the
        // mark and the NULs make the result shorter.
        w.tv(c.bytes).rc(0x77);
        DwgBitReader r = text_reader_over(w.bytes(), DwgVersion::AC1018, c.encoding);
        EXPECT_EQ(dwg_read_variable_text(r), c.expected);
        EXPECT_EQ(dwg_read_raw_char(r), 0x77);
    }
}

TEST(DwgText, NonPositiveLengthsReadNothingMore) {
    // The length is a signed 16-bit number, so the cases are zero, the first value below it and
    // the lowest possible one. No text bytes are stored, and the very next byte has to be 0x77.
    for (std::int16_t n : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768}}) {
        SCOPED_TRACE(n);
        DwgBitWriter w(DwgVersion::AC1015);
        w.bss(n).rc(0x77);
        DwgBitReader r = text_reader_over(w.bytes(), DwgVersion::AC1015);
        EXPECT_EQ(dwg_read_variable_text(r), "");
        EXPECT_EQ(dwg_read_raw_char(r), 0x77);
    }
}

// A length beyond the data reads what is there; the missing bytes would be U+0000 and removed.
TEST(DwgText, LengthsBeyondTheData) {
    // The version chooses the kind of text: up to AC1018 the length counts bytes, from AC1021 on
    // it counts 16-bit units.
    struct Case {
        const char* name;
        DwgVersion version;
        Bytes bytes;
        std::string expected;
    };
    // In the cut cases the last unit has only its low byte. The missing high byte counts as 0, so
    // 'b' and 'y' still come out as whole characters.
    const Case cases[] = {
        {"TV of 30000 bytes with 3 present", DwgVersion::AC1015,
         DwgBitWriter().bs_full(30000).raw({'a', 'b', 'c'}).bytes(), "abc"},
        {"TV in UTF-16 cut inside a unit", DwgVersion::AC1015,
         DwgBitWriter().bs_full(30000).raw({0xFF, 0xFE, 'a', 0, 'b'}).bytes(), "ab"},
        {"TU of 30000 units with 2 present", DwgVersion::AC1021,
         DwgBitWriter().bs_full(30000).raw({'x', 0, 'y', 0}).bytes(), "xy"},
        {"TU cut inside a unit", DwgVersion::AC1021, DwgBitWriter().bs_full(30000).raw({'x', 0, 'y'}).bytes(),
         "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitReader r = text_reader_over(c.bytes, c.version);
        EXPECT_EQ(dwg_read_variable_text(r), c.expected);
        // The reader stops exactly at the end of the data, however much more the length claimed.
        EXPECT_EQ(r.next_byte_index, r.length);
    }
}

// Removing NULs belongs to reading a text, not to decoding its bytes. The reader has no data
// because the bytes are passed separately.
TEST(DwgText, DecodeTextBytesKeepsNuls) {
    DwgBitReader r = text_reader_over({}, DwgVersion::AC1015);
    const Bytes bytes{'A', 0, 'B'};
    // The explicit length of 3 is needed, as the literal would otherwise end at its embedded NUL.
    EXPECT_EQ(dwg_decode_text_bytes(r, bytes), std::string("A\0B", 3));
}

// A data area of `main`, then the string stream (when given) and its size and flag.
DwgBitReader located(const DwgBitWriter& main, const DwgBitWriter* strings, std::int64_t& start) {
    const DwgBitWriter all = test::dwg_with_string_stream(main, strings);
    // The flag that announces a string stream is the final bit, and the locate operation works
    // backwards from it: flag, size, then the strings.
    const std::int64_t last_bit = static_cast<std::int64_t>(all.bit_size()) - 1;
    DwgBitReader r = text_reader_over(all.bytes(), DwgVersion::AC1021);
    // Locating also sets the reader's text cursor, so later texts come from the string stream
    // while other values come from the reader's own position.
    start = dwg_locate_text_stream(r, last_bit);
    return r;
}

// Reads UTF-16 texts in both ways: from the reader's own position when no stream was located, and
// from the string stream when one was.
TEST(DwgText, Utf16TextsInPlaceAndThroughTheCursor) {
    const std::u16string abc{u'A', u'B', u'\0', u'C'};
    {
        SCOPED_TRACE("in place");
        DwgBitWriter w(DwgVersion::AC1021);
        // The second text begins with a high surrogate that has no partner. It turns into U+FFFD
        // and the x after it is kept.
        w.tu(abc).tu(u"\xD800x").rc(0x77);
        DwgBitReader r = text_reader_over(w.bytes(), DwgVersion::AC1021);
        EXPECT_EQ(dwg_read_variable_text(r), "ABC");
        EXPECT_EQ(dwg_read_variable_text(r), "\xEF\xBF\xBDx");
        EXPECT_EQ(dwg_read_raw_char(r), 0x77);
    }
    {
        SCOPED_TRACE("through the cursor");
        DwgBitWriter main(DwgVersion::AC1021);
        main.rl(0x11223344);
        DwgBitWriter strings(DwgVersion::AC1021);
        // The empty text in the middle checks that its length is still stepped over; otherwise the
        // last text would not read as "Z".
        strings.tu(abc).tu(u"").tu(u"Z");
        std::int64_t start = 0;
        DwgBitReader r = located(main, &strings, start);
        // The main data is one 32-bit value, so the strings begin at bit 32.
        EXPECT_EQ(start, 32);
        EXPECT_EQ(r.text_bit_cursor, 32);
        EXPECT_EQ(r.string_stream_end_bit, 32 + static_cast<std::int64_t>(strings.bit_size()));
        dwg_seek_bit(r, 0);  // the main reader's own position is independent of the cursor
        EXPECT_EQ(dwg_read_variable_text(r), "ABC");
        EXPECT_EQ(dwg_bit_position(r), 0u);
        const std::int64_t before_empty = r.text_bit_cursor;
        EXPECT_EQ(dwg_read_variable_text(r), "");
        EXPECT_EQ(r.text_bit_cursor, before_empty + 2);  // prefix 10 still moves the cursor
        EXPECT_EQ(dwg_read_variable_text(r), "Z");
        // Three texts have been read by now, and the main value still comes from bit 0 because
        // they moved just the cursor.
        EXPECT_EQ(dwg_read_raw_long(r), 0x11223344u);
    }
}

TEST(DwgText, LocatingTheStringStream) {
    // The main size sets where the strings begin, and two_words asks for the longer form of the
    // size even if one word would do.
    struct Case {
        const char* name;
        std::size_t main_bits;
        std::size_t string_bits;  // 0: no string stream
        bool two_words;
        std::int64_t expected_start;  // -1: no string stream
    };
    // A size of up to 32767 bits fits in one word. In the second case 5 + 2 * 32768 is 65541: the
    // first word is 0x8005, low part 5 plus the bit that announces another word, and the second
    // word 2 counts units of 32768.
    const Case cases[] = {
        {"one size word", 40, 100, false, 40},
        {"two size words (0x8005 then 2)", 8, 5 + 2 * 32768, true, 8},
        {"two size words for a small size", 3, 20, true, 3},
        {"flag bit 0", 40, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitWriter main(DwgVersion::AC1021);
        // The bits left over from whole bytes go first, so 3 main bits make a string stream that
        // does not start on a byte boundary.
        main.bits(0, static_cast<int>(c.main_bits % 8)).raw(Bytes(c.main_bits / 8, 0xAA));
        DwgBitWriter strings(DwgVersion::AC1021);
        strings.tu(u"Q");
        // Zero bits pad the stream up to the wanted size. The text alone takes 26 bits, more than
        // the 20 of the third case, so the end is checked against the real size and not against
        // string_bits.
        while (strings.bit_size() < c.string_bits)
            strings.b(false);
        const DwgBitWriter all =
            test::dwg_with_string_stream(main, c.string_bits ? &strings : nullptr, c.two_words);
        const std::int64_t last_bit = static_cast<std::int64_t>(all.bit_size()) - 1;
        DwgBitReader r = text_reader_over(all.bytes(), DwgVersion::AC1021);
        const std::int64_t start = dwg_locate_text_stream(r, last_bit);
        if (c.expected_start < 0) {
            EXPECT_EQ(start, last_bit);
            // With the cursor at -1 texts are read from the reader's own position, which has been
            // moved to the end of the data.
            EXPECT_EQ(r.text_bit_cursor, -1);
            EXPECT_EQ(r.string_stream_end_bit, last_bit);
            EXPECT_EQ(r.next_byte_index, r.length);
            EXPECT_EQ(dwg_read_variable_text(r), "");  // every T reads empty at the end
        } else {
            EXPECT_EQ(start, c.expected_start);
            EXPECT_EQ(r.text_bit_cursor, c.expected_start);
            EXPECT_EQ(r.string_stream_end_bit,
                      c.expected_start + static_cast<std::int64_t>(strings.bit_size()));
            EXPECT_EQ(dwg_read_variable_text(r), "Q");
        }
    }
}

TEST(DwgText, ImpossibleStringStreamsMeanNone) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::int64_t last_bit;
    };
    // In the last two cases the flag is bit 24 and the size word fills bits 8 to 23. The word
    // 0x8001 calls for a second one, but only 8 bits are left before it; a size of 100 does not
    // fit in those 8 bits either.
    const Case cases[] = {
        {"last bit -1 (empty main data)", {0xFF}, -1},
        {"flag set but fewer than 16 bits before it", {0xFF, 0xFF}, 10},
        {"two words but fewer than 32 bits before the flag", DwgBitWriter().rc(0).rs(0x8001).b(true).bytes(),
         24},
        {"size larger than the data before it", DwgBitWriter().rc(0).rs(100).b(true).bytes(), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitReader r = text_reader_over(c.bytes, DwgVersion::AC1021);
        // The result is the same as for a clear flag: the given last bit comes back unchanged, -1
        // included.
        EXPECT_EQ(dwg_locate_text_stream(r, c.last_bit), c.last_bit);
        EXPECT_EQ(r.text_bit_cursor, -1);
        EXPECT_EQ(r.next_byte_index, r.length);
    }
}

TEST(DwgColor, CmcColours) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::function<void(DwgBitWriter&)> write;
        EntityColor expected;
    };
    // In AC1015 the colour is an index, with 0, 256 and 257 as special values; one below the range
    // gives 255, one above gives 7. From AC1018 on the top byte of a word gives the kind:
    // 0xC2112233 is the RGB colour 0x11, 0x22, 0x33.
    const Case cases[] = {
        {"AC1015 index 5", DwgVersion::AC1015, [](auto& w) { w.cmc_index(5); }, EntityColor::index(5)},
        {"AC1015 index 0 is ByBlock", DwgVersion::AC1015, [](auto& w) { w.cmc_index(0); },
         EntityColor::by_block()},
        {"AC1015 index 256 is ByLayer", DwgVersion::AC1015, [](auto& w) { w.cmc_index(256); },
         EntityColor::by_layer()},
        {"AC1015 index 257 is ByEntity", DwgVersion::AC1015, [](auto& w) { w.cmc_index(257); },
         EntityColor::by_entity()},
        {"AC1015 index -300 is 255", DwgVersion::AC1015, [](auto& w) { w.cmc_index(-300); },
         EntityColor::index(255)},
        {"AC1015 index 300 is 7", DwgVersion::AC1015, [](auto& w) { w.cmc_index(300); },
         EntityColor::index(7)},
        {"AC1018 0xC3 low 0 is ByBlock", DwgVersion::AC1018, [](auto& w) { w.cmc_word(0xC3000000); },
         EntityColor::by_block()},
        {"AC1018 0xC3 low 5 is index 5", DwgVersion::AC1018, [](auto& w) { w.cmc_word(0xC3000005); },
         EntityColor::index(5)},
        {"AC1018 0xC2 is RGB", DwgVersion::AC1018, [](auto& w) { w.cmc_word(0xC2112233); },
         EntityColor::rgb(0x11, 0x22, 0x33)},
        {"AC1018 ByLayer word", DwgVersion::AC1018, [](auto& w) { w.cmc_word(0xC0000000); },
         EntityColor::by_layer()},
        {"AC1018 ByEntity word", DwgVersion::AC1018, [](auto& w) { w.cmc_word(0xC8000000); },
         EntityColor::by_entity()},
        {"AC1018 names are read and dropped", DwgVersion::AC1018,
         [](auto& w) { w.cmc_word(0xC2010203, "RED", "BOOK"); }, EntityColor::rgb(1, 2, 3)},
        {"AC1021 names as TU in place", DwgVersion::AC1021, [](auto& w) { w.cmc_word(0xC3000009, "N"); },
         EntityColor::index(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitWriter w(c.version);
        c.write(w);
        w.rc(0x77);
        DwgBitReader r = text_reader_over(w.bytes(), c.version);
        EXPECT_EQ(dwg_read_cmc_color(r), c.expected);
        // Names are not part of the result, so this byte is what proves that they were read past.
        EXPECT_EQ(dwg_read_raw_char(r), 0x77);
    }
}

TEST(DwgColor, EncColours) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::function<void(DwgBitWriter&)> write;
        // The expected values are the colour, the transparency and whether the flag for a colour
        // handle was set.
        DwgEntityColor expected;
    };
    // In AC1015 the whole value is an index, so 0x4005 is too large and gives 7. In AC1018 the
    // same value is index 5 with the handle flag 0x4000. Flag 0x8000 adds a colour word and 0x2000
    // a transparency word after it, so 0xA000 has both. For 0x03000040 the result is 255 - 64 =
    // 191; a word with 0x01 on top is consumed but gives 0.
    const Case cases[] = {
        {"AC1015 plain index",
         DwgVersion::AC1015,
         [](auto& w) { w.bs(0x4005); },
         {EntityColor::index(7), 0, false}},
        {"AC1015 small index",
         DwgVersion::AC1015,
         [](auto& w) { w.bs(3); },
         {EntityColor::index(3), 0, false}},
        {"flags 0 is ByBlock",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0); },
         {EntityColor::by_block(), 0, false}},
        {"0xA000 RGB with opaque transparency",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0xA000).bl(0xC2FF0000).bl(0x020000FF); },
         {EntityColor::rgb(255, 0, 0), 0, false}},
        {"0xA000 with transparency 0x40",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0xA000).bl(0xC2000080).bl(0x03000040); },
         {EntityColor::rgb(0, 0, 0x80), 191, false}},
        {"transparency word of another kind",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0x2005).bl(0x01000040); },
         {EntityColor::index(5), 0, false}},
        {"0x4005 index 5 with the handle flag",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0x4005); },
         {EntityColor::index(5), 0, true}},
        {"index 256 is ByLayer",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0x0100); },
         {EntityColor::by_layer(), 0, false}},
        {"index 257 is ByEntity",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0x0101); },
         {EntityColor::by_entity(), 0, false}},
        {"index 768 is 7",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0x0300); },
         {EntityColor::index(7), 0, false}},
        {"index 0 with other flags is ByBlock",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0x1000); },
         {EntityColor::by_block(), 0, false}},
        {"colour word ByLayer",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0x8000).bl(0xC0000000); },
         {EntityColor::by_layer(), 0, false}},
        {"colour word index",
         DwgVersion::AC1018,
         [](auto& w) { w.bs(0x8000).bl(0xC1000007); },
         {EntityColor::index(7), 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitWriter w(c.version);
        c.write(w);
        w.rc(0x77);
        DwgBitReader r = text_reader_over(w.bytes(), c.version);
        EXPECT_EQ(dwg_read_enc_color(r), c.expected);
        // With the handle flag set the marker byte still comes next in the data, so reading the
        // colour reports the handle without reading it.
        EXPECT_EQ(dwg_read_raw_char(r), 0x77);
    }
}

// Bits beyond the end count as zeros. An index or flag value of 0 is ByBlock, while a zero AC1018
// colour word has neither the ByLayer nor the ByBlock kind and gives black.
TEST(DwgColor, TruncatedColours) {
    DwgBitReader r15 = text_reader_over({}, DwgVersion::AC1015);
    EXPECT_EQ(dwg_read_cmc_color(r15), EntityColor::by_block());
    EXPECT_EQ(dwg_read_enc_color(r15).color, EntityColor::by_block());
    DwgBitReader r18 = text_reader_over({}, DwgVersion::AC1018);
    EXPECT_EQ(dwg_read_cmc_color(r18), EntityColor::rgb(0, 0, 0));
    EXPECT_EQ(dwg_read_enc_color(r18).color, EntityColor::by_block());
}

}  // namespace
}  // namespace cad
