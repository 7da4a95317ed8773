/*
 * Checks reading and writing of OLE property sets against streams built byte by byte. pset_value
 * and pset_lpstr make a typed value, pset_section places values and fills in their offsets, and
 * pset_stream puts the header and section table in front. Tests then overwrite single words at
 * fixed positions to get damaged input: with one section, 44 holds the section offset, 48 its
 * size, 52 its property count, and the id and offset pairs start at 56. Parse tests compare with
 * an expected model; write tests compare bytes, then parse, write and parse again.
 */
#include "core/embedded/property_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_values.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The span only points into the vector, which must outlive its use; a temporary passed in a call
// lasts until the end of that full expression.
std::span<const std::uint8_t> pset_span(const Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// Numbers go out low byte first, whatever the host's own order: 0xFFFE becomes FE FF.
void pset_put_u16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void pset_put_u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void pset_put_u64(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes in place and never grows the vector, so at + 4 must not exceed its size.
// The builders use it for sizes and offsets known only later, the tests to change one field of a
// finished stream.
void pset_set_u32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A typed value: the type word, then the payload bytes.
Bytes pset_value(std::uint32_t vt, const Bytes& payload) {
    Bytes out;
    pset_put_u32(out, vt);
    // No padding is added here: an I2 value stays 6 bytes long, and pset_section brings the next
    // value to a multiple of 4.
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
Bytes pset_u16(std::uint16_t v) {
    Bytes out;
    pset_put_u16(out, v);
    return out;
}
Bytes pset_u32(std::uint32_t v) {
    Bytes out;
    pset_put_u32(out, v);
    return out;
}
// Joins the parts with nothing between them, so padding inside a value has to be passed as a part
// of its own.
Bytes pset_cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One property as pset_section lays it out. The value normally begins with its type word, but the
// dictionary of property 0 is given without one.
struct PsetProperty {
    std::uint32_t id;
    Bytes value;  // stored as given, at the next multiple of 4
};

// A section laid out byte by byte: size, count, pairs, then the values in order.
Bytes pset_section(const std::vector<PsetProperty>& properties) {
    // The size, the count and 8 bytes per pair are reserved first, so that values can be appended
    // while their pairs are filled in. With two properties the values start at 8 + 16 = 24.
    Bytes out(8 + 8 * properties.size(), 0);
    pset_set_u32(out, 4, static_cast<std::uint32_t>(properties.size()));
    for (std::size_t k = 0; k < properties.size(); ++k) {
        // Padding goes in before the offset is taken, so the offset recorded is where the value
        // really starts. It counts from the start of the section, not of the stream.
        while (out.size() % 4 != 0)
            out.push_back(0);
        pset_set_u32(out, 8 + 8 * k, properties[k].id);
        pset_set_u32(out, 12 + 8 * k, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), properties[k].value.begin(), properties[k].value.end());
    }
    // The size is written after this because it covers the final padding too. The padding also
    // keeps a following section on a multiple of 4.
    while (out.size() % 4 != 0)
        out.push_back(0);
    pset_set_u32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

// A stream of the given sections, each with FMTID bytes j + 1.
Bytes pset_stream(const std::vector<Bytes>& sections) {
    // The header takes 2 + 2 + 4 + 16 + 4 = 28 bytes, so the section count is at 24 and the table
    // starts at 28. With one section the table ends at 48, where that section begins.
    Bytes out{0xFE, 0xFF};
    pset_put_u16(out, 1);
    pset_put_u32(out, 0x00020006);
    for (int i = 0; i < 16; ++i)
        out.push_back(static_cast<std::uint8_t>(0xA0 + i));
    pset_put_u32(out, static_cast<std::uint32_t>(sections.size()));
    const std::size_t table = out.size();
    // The table is reserved whole before the first section is appended; otherwise the entries
    // would end up between the sections.
    out.resize(table + 20 * sections.size(), 0);
    for (std::size_t j = 0; j < sections.size(); ++j) {
        for (std::size_t i = 0; i < 16; ++i)
            out[table + 20 * j + i] = static_cast<std::uint8_t>(j + 1);
        // The current length is the offset of the section about to be appended, so this must run
        // before the insert.
        pset_set_u32(out, table + 20 * j + 16, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), sections[j].begin(), sections[j].end());
    }
    return out;
}

// The count is the number of bytes passed in. It includes a closing zero only if the caller gave
// one, since none is added here.
Bytes pset_lpstr(const Bytes& bytes) {
    return pset_value(0x1E, pset_cat({pset_u32(static_cast<std::uint32_t>(bytes.size())), bytes}));
}

// The value of property `id` in the only section of `stream`.
std::optional<PropertyValue> pset_value_of(const Bytes& stream, std::uint32_t id) {
    // A failed parse, a stream without sections and a missing id all give nullopt, so a comparison
    // with an expected value simply fails.
    const std::optional<OlePropertySet> set = property_set_parse(pset_span(stream));
    if (!set || set->sections.empty()) return std::nullopt;
    for (const OleProperty& property : set->sections[0].properties)
        if (property.id == id) return property.value;
    return std::nullopt;
}

// The expected result for a value the reader cannot interpret: its type word, with the bytes
// behind it kept as they are.
PropertyValue pset_unparsed(std::uint32_t vt, const Bytes& bytes) {
    return PropertyValue{PropertyUnparsed{vt, split_into_chunks(pset_span(bytes))}};
}

// Both texts are the same and so are both code pages, which the Layout cases call an unchanged
// string; a changed one has two different texts. A closing zero belongs in raw, not in text.
PropertyLpstr pset_text(std::string text, const Bytes& raw, std::uint16_t code_page) {
    return PropertyLpstr{text, text, split_into_chunks(pset_span(raw)), code_page, code_page};
}

TEST(PropertySetParse, StreamAndSectionAcceptance) {
    // One section with one I4: 48 bytes of header and table, then 8 + 8 + 8 = 24 bytes of section,
    // 72 in all. The variants up to short_section each change one word of it, so a refusal can be
    // traced to that word.
    const Bytes one = pset_stream({pset_section({{2, pset_value(3, pset_u32(7))}})});
    Bytes long_section = one;
    pset_set_u32(long_section, 48, 0x10000);
    Bytes huge_count = one;
    pset_set_u32(huge_count, 52, 1'000'001);
    Bytes pair_outside = one;
    // Three pairs would need 8 + 24 = 32 bytes, and the section has 24.
    pset_set_u32(pair_outside, 52, 3);
    Bytes value_outside = one;
    pset_set_u32(value_outside, 60, 0x100);
    Bytes section_outside = one;
    // Only three bytes remain from this offset, too few for the size and count words.
    pset_set_u32(section_outside, 44, static_cast<std::uint32_t>(one.size() - 3));
    Bytes section_near_2_32 = one;
    // Tests the bounds arithmetic: 0xFFFFFFFC + 8 wraps to 4 in 32 bits, and the section would
    // then seem to lie inside the stream.
    pset_set_u32(section_near_2_32, 44, 0xFFFFFFFC);
    Bytes value_near_2_32 = one;
    pset_set_u32(value_near_2_32, 60, 0xFFFFFFFC);
    Bytes short_section = one;
    pset_set_u32(short_section, 48, 7);
    // The table has room for all 65 entries, so the refusal comes from the count itself and not
    // from a short table.
    Bytes sixty_five(28, 0);
    sixty_five[0] = 0xFE;
    sixty_five[1] = 0xFF;
    pset_set_u32(sixty_five, 24, 65);
    sixty_five.resize(28 + 20 * 65, 0);
    Bytes table_cut = pset_stream({});
    pset_set_u32(table_cut, 24, 1);
    // A table of one entry ends at 28 + 20 = 48, so this stream is one byte short.
    table_cut.resize(47, 0);

    // For sections, nullopt means that the parse must fail, while 0 means that it succeeds and
    // finds none.
    struct Case {
        const char* name;
        Bytes stream;
        std::optional<std::size_t> sections;
    };
    const Case cases[] = {
        {"27 bytes", Bytes(one.begin(), one.begin() + 27), std::nullopt},
        {"byte order FF FE", pset_cat({{0xFF, 0xFE}, Bytes(one.begin() + 2, one.end())}), std::nullopt},
        {"no sections", pset_stream({}), 0},
        {"65 sections", sixty_five, std::nullopt},
        {"section table cut short", table_cut, std::nullopt},
        {"one section", one, 1},
        {"section size past the stream is cut there", long_section, 1},
        {"more than a million properties", huge_count, std::nullopt},
        {"property pair outside the section", pair_outside, std::nullopt},
        {"value past the section", value_outside, std::nullopt},
        {"section header outside the stream", section_outside, std::nullopt},
        {"section shorter than 8 bytes", short_section, std::nullopt},
        {"section offset near 2^32", section_near_2_32, std::nullopt},
        {"value offset near 2^32", value_near_2_32, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<OlePropertySet> set = property_set_parse(pset_span(c.stream));
        // ASSERT_EQ leaves the test on a mismatch, so the expected number below is read only when
        // there is one.
        ASSERT_EQ(set.has_value(), c.sections.has_value());
        if (set) {
            EXPECT_EQ(set->sections.size(), *c.sections);
        }
    }
    const std::optional<OlePropertySet> set = property_set_parse(pset_span(one));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->version, 1);
    EXPECT_EQ(set->system_identifier, 0x00020006u);
    // pset_stream fills the class id with A0 to AF and the FMTID of section j with j + 1, so a
    // field read one byte off shows up at its first or last byte.
    EXPECT_EQ(set->clsid[0], 0xA0);
    EXPECT_EQ(set->sections[0].fmtid[15], 1);
}

TEST(PropertySetParse, EveryScalarKind) {
    Bytes clsid(16);
    for (std::size_t i = 0; i < 16; ++i)
        clsid[i] = static_cast<std::uint8_t>(i);
    Bytes r8;
    pset_put_u64(r8, std::bit_cast<std::uint64_t>(2.5));
    Bytes i8;
    pset_put_u64(i8, static_cast<std::uint64_t>(-5));
    const auto blob = [](const Bytes& b) { return PropertyBlob{split_into_chunks(pset_span(b))}; };
    struct Case {
        const char* name;
        Bytes value;
        PropertyValue expected;
    };
    // A length may promise more than follows: a blob of 9 with 3 bytes present yields those 3.
    // Clipboard data counts its 4-byte format word, so a size of 6 leaves 2 data bytes, and a size
    // of 3 leaves none although the format is still read. The lpwstr count of 3 is in characters
    // and includes the zero. An unknown type, or a payload too short for its type, keeps its bytes
    // as unparsed.
    const Case cases[] = {
        {"empty", pset_value(0x00, {}), {PropertyEmpty{}}},
        {"null", pset_value(0x01, {}), {PropertyNull{}}},
        {"i2", pset_value(0x02, pset_u16(0xFFFE)), {PropertyI2{-2}}},
        {"i4", pset_value(0x03, pset_u32(0xFFFFFFFD)), {PropertyI4{-3}}},
        {"error as i4",
         pset_value(0x0A, pset_u32(0x80004005)),
         {PropertyI4{static_cast<std::int32_t>(0x80004005)}}},
        {"i8", pset_value(0x14, i8), {PropertyI8{-5}}},
        {"ui2", pset_value(0x12, pset_u16(0xFFFE)), {PropertyUI2{0xFFFE}}},
        {"ui4", pset_value(0x13, pset_u32(0xFFFFFFFD)), {PropertyUI4{0xFFFFFFFD}}},
        {"ui8", pset_value(0x15, Bytes(8, 0xFF)), {PropertyUI8{~std::uint64_t{0}}}},
        {"r4", pset_value(0x04, {1, 2, 3, 4}), {PropertyR4{{1, 2, 3, 4}}}},
        {"r8", pset_value(0x05, r8), {PropertyR8{2.5}}},
        {"date as r8", pset_value(0x07, r8), {PropertyR8{2.5}}},
        {"bool 0xFFFF", pset_value(0x0B, pset_u16(0xFFFF)), {PropertyBool{true}}},
        {"bool 0", pset_value(0x0B, pset_u16(0)), {PropertyBool{false}}},
        {"lpwstr", pset_value(0x1F, pset_cat({pset_u32(3), {'H', 0, 'i', 0, 0, 0}})), {PropertyLpwstr{"Hi"}}},
        {"filetime", pset_value(0x40, Bytes(8, 1)), {PropertyFileTime{0x0101010101010101}}},
        {"clsid",
         pset_value(0x48, clsid),
         {PropertyClsid{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}}},
        {"blob", pset_value(0x41, pset_cat({pset_u32(3), {7, 8, 9}})), {blob({7, 8, 9})}},
        {"blob longer than its value",
         pset_value(0x41, pset_cat({pset_u32(9), {7, 8, 9}})),
         {blob({7, 8, 9})}},
        {"clipboard data",
         pset_value(0x47, pset_cat({pset_u32(6), pset_u32(3), {5, 6}})),
         {PropertyClipboardData{3, split_into_chunks(pset_span(Bytes{5, 6}))}}},
        {"clipboard data of 3 bytes",
         pset_value(0x47, pset_cat({pset_u32(3), pset_u32(3)})),
         {PropertyClipboardData{3, {}}}},
        {"unknown type", pset_value(0x08, {1, 2, 3, 4}), pset_unparsed(0x08, {1, 2, 3, 4})},
        {"padding word not zero", pset_value(0x00010003, pset_u32(1)),
         pset_unparsed(0x00010003, pset_u32(1))},
        {"too short for its type", pset_value(0x14, {1, 2, 3, 4}), pset_unparsed(0x14, {1, 2, 3, 4})},
        {"type word cut short", {3, 0}, pset_unparsed(0, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = pset_stream({pset_section({{2, c.value}})});
        // The section pads the value, so compare the value read from its own bytes too.
        EXPECT_EQ(property_set_read_vector(pset_span(c.value)), c.expected);
        // Only a length that is a multiple of 4 passes through the section without padding. The
        // blob that declares 9 is 11 bytes long as a value, so in a stream a padding zero could be
        // taken for its fourth data byte.
        if (c.value.size() % 4 == 0) {
            EXPECT_EQ(pset_value_of(stream, 2), c.expected);
        }
    }
}

TEST(PropertySetParse, OffsetsOrderAndCodePages) {
    // Two values at one offset: the first in offset order is empty.
    Bytes shared =
        pset_stream({pset_section({{7, pset_value(3, pset_u32(1))}, {9, pset_value(3, pset_u32(2))}})});
    // For a section at 48, the offsets of the first two pairs are at 60 and 68. Both now say 24,
    // where the I4 with 1 lies, and the I4 with 2 at offset 32 is no longer referred to.
    pset_set_u32(shared, 48 + 12, 24);
    pset_set_u32(shared, 48 + 20, 24);
    const std::optional<OlePropertySet> same = property_set_parse(pset_span(shared));
    ASSERT_TRUE(same);
    // A value without bytes does not fail the parse: it becomes unparsed with type 0.
    EXPECT_EQ(same->sections[0].properties[0].value, pset_unparsed(0, {}));
    EXPECT_EQ(same->sections[0].properties[1].value, PropertyValue{PropertyI4{1}});

    // Ids come back in ascending order whatever the order of the pairs. They compare as unsigned
    // numbers; as a signed one, 0x80000000 would come first.
    const Bytes ordered = pset_stream({pset_section({{5, pset_value(3, pset_u32(5))},
                                                     {2, pset_value(3, pset_u32(2))},
                                                     {0x80000000u, pset_value(3, pset_u32(8))}})});
    const std::optional<OlePropertySet> set = property_set_parse(pset_span(ordered));
    ASSERT_TRUE(set);
    std::vector<std::uint32_t> ids;
    for (const OleProperty& p : set->sections[0].properties)
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 5, 0x80000000u}));

    struct Case {
        const char* name;
        Bytes code_page_value;
        Bytes string;
        PropertyLpstr expected;
    };
    // 0xFDE9 is 65001, but as an I2 it is -535, so the reader falls back to 1252 and three bytes
    // give three characters; as UI4 the same number gives one UTF-8 character. 65536 does not fit
    // in 16 bits and falls back too. A UTF-8 byte-order mark decides the decoding and is dropped
    // from the text, while the recorded code page stays 1251.
    const Case cases[] = {
        {"1251 as I2",
         pset_value(2, pset_u16(1251)),
         {0xCF, 0xF0, 0xE8, 0x00},
         pset_text("\u041F\u0440\u0438", {0xCF, 0xF0, 0xE8, 0x00}, 1251)},
        {"0xFDE9 as I2 is not accepted",
         pset_value(2, pset_u16(0xFDE9)),
         {0xE4, 0xB8, 0xAD, 0x00},
         pset_text("\u00E4\u00B8\u00AD", {0xE4, 0xB8, 0xAD, 0x00}, 1252)},
        {"65001 as UI4",
         pset_value(0x13, pset_u32(65001)),
         {0xE4, 0xB8, 0xAD, 0x00},
         pset_text("\u4E2D", {0xE4, 0xB8, 0xAD, 0x00}, 65001)},
        {"65536 as I4 is not accepted",
         pset_value(3, pset_u32(65536)),
         {0x80, 0x00},
         pset_text("\u20AC", {0x80, 0x00}, 1252)},
        {"1200: UTF-16LE without its zero unit",
         pset_value(2, pset_u16(1200)),
         {0x41, 0, 0x42, 0, 0, 0},
         pset_text("AB", {0x41, 0, 0x42, 0, 0, 0}, 1200)},
        {"936",
         pset_value(0x12, pset_u16(936)),
         {0xD6, 0xD0, 0x00},
         pset_text("\u4E2D", {0xD6, 0xD0, 0x00}, 936)},
        {"a byte-order mark overrides",
         pset_value(2, pset_u16(1251)),
         {0xEF, 0xBB, 0xBF, 0x41, 0x00},
         pset_text("A", {0xEF, 0xBB, 0xBF, 0x41, 0x00}, 1251)},
        {"no code page: 1252",
         pset_value(0x1E, pset_cat({pset_u32(1), {0}})),
         {0x80, 0x00},
         pset_text("\u20AC", {0x80, 0x00}, 1252)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = pset_stream({pset_section({{1, c.code_page_value}, {4, pset_lpstr(c.string)}})});
        EXPECT_EQ(pset_value_of(stream, 4), PropertyValue{c.expected});
    }
}

TEST(PropertySetParse, VectorsAreBoundedByTheirBytes) {
    // A string inside a vector is a byte count and its bytes, with no type word of its own,
    // because the vector's type word covers the elements.
    const auto lpstr_element = [](const Bytes& text) {
        return pset_cat({pset_u32(static_cast<std::uint32_t>(text.size())), text});
    };
    struct Case {
        const char* name;
        Bytes value;
        std::vector<PropertyValue> elements;
    };
    // The count is only an upper limit: reading stops when the bytes run out, and what was read is
    // kept. The string ab with its zero takes 3 bytes, so one byte of padding comes before the
    // next count. In the blob row the first element promises 100 bytes and gets the 4 that exist,
    // which leaves nothing for the second.
    const Case cases[] = {
        {"three I2, each padded to 4",
         pset_value(0x1002, pset_cat({pset_u32(3), {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}})),
         {{PropertyI2{1}}, {PropertyI2{2}}, {PropertyI2{3}}}},
        {"count 3 with two strings gives two",
         pset_value(0x101E,
                    pset_cat({pset_u32(3), lpstr_element({'a', 'b', 0}), {0}, lpstr_element({'c', 0})})),
         {{pset_text("ab", {'a', 'b', 0}, 1252)}, {pset_text("c", {'c', 0}, 1252)}}},
        {"count 4 000 000 gives what the bytes hold",
         pset_value(0x1003, pset_cat({pset_u32(4'000'000), pset_u32(9)})),
         {{PropertyI4{9}}}},
        {"no count", pset_value(0x1003, {}), {}},
        {"element past the bytes declared",
         pset_value(0x1041, pset_cat({pset_u32(2), pset_u32(100), {1, 2, 3, 4}})),
         {{PropertyBlob{split_into_chunks(pset_span(Bytes{1, 2, 3, 4}))}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyValue value = property_set_read_vector(pset_span(c.value));
        const auto* vector = std::get_if<PropertyVector>(&value.kind);
        // Even without a count the value must come back as a vector with no elements, not as
        // unparsed. The assertion also guards the dereferences below.
        ASSERT_NE(vector, nullptr);
        // Keeps the low 12 bits of the type word, which drops the vector bit 0x1000: 0x101E gives
        // 0x1E.
        EXPECT_EQ(vector->element_type, static_cast<std::uint16_t>(c.value[0] | (c.value[1] & 0x0F) << 8));
        EXPECT_EQ(vector->elements, c.elements);
    }

    // 500 vectors, each declaring a million elements, in a stream of a few kilobytes.
    std::vector<PsetProperty> properties;
    // Ids start at 2 because 0 is read as the dictionary and 1 as the code page. The section takes
    // 8 + 500 * 8 + 500 * 8 = 8008 bytes while its counts add up to 500 million elements, so
    // making room by the declared count would cost far more memory than the input justifies.
    for (std::uint32_t i = 0; i < 500; ++i)
        properties.push_back({i + 2, pset_value(0x1003, pset_u32(1'000'000))});
    const std::optional<OlePropertySet> set =
        property_set_parse(pset_span(pset_stream({pset_section(properties)})));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->sections[0].properties.size(), 500u);
    for (const OleProperty& p : set->sections[0].properties)
        EXPECT_TRUE(std::get<PropertyVector>(p.value.kind).elements.empty());
}

TEST(PropertySetParse, Dictionaries) {
    const Bytes entry_name{'N', 'a', 'm', 'e', 0x00};
    // The count is followed by id, length and name for each entry. The first name ends at 4 + 8 +
    // 5 = 17, so three zeros bring the next id to 20. Lengths include the closing zero, which the
    // names read back do not have.
    const Bytes dictionary = pset_cat(
        {pset_u32(2), pset_u32(5), pset_u32(5), entry_name, {0, 0, 0}, pset_u32(6), pset_u32(2), {'X', 0}});
    EXPECT_EQ(property_set_read_dictionary(pset_span(dictionary)),
              (PropertyDictionary{{{5, "Name"}, {6, "X"}}}));
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint16_t code_page;
        std::vector<PropertyDictionaryEntry> entries;
    };
    // A broken entry ends the list but does not void it: the second name claims 9 bytes and has 1,
    // so the first entry alone is kept. Lengths count bytes, except with code page 1200, where 3
    // means three UTF-16 units, or 6 bytes.
    const Case cases[] = {
        {"fewer than 4 bytes", {1, 0}, 1252, {}},
        {"name past the end keeps the entries before it",
         pset_cat({pset_u32(2), pset_u32(1), pset_u32(2), {'A', 0, 0, 0}, pset_u32(2), pset_u32(9), {'B'}}),
         1252,
         {{1, "A"}}},
        {"names are UTF-8 whatever the code page",
         pset_cat({pset_u32(1), pset_u32(3), pset_u32(4), {0xE2, 0x82, 0xAC, 0}}),
         1251,
         {{3, "\u20AC"}}},
        {"code page 1200: UTF-16LE, length in characters",
         pset_cat({pset_u32(1), pset_u32(3), pset_u32(3), {'A', 0, 'B', 0, 0, 0}}),
         1200,
         {{3, "AB"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(property_set_read_dictionary(pset_span(c.bytes), c.code_page).entries, c.entries);
    }
    // In a stream, property 0 holds the dictionary and has no type word.
    const Bytes stream = pset_stream({pset_section({{0, dictionary}})});
    // The first word is the entry count 2, which would mean I2 if taken for a type word, so id 0
    // has to be recognised before a type is read.
    EXPECT_EQ(pset_value_of(stream, 0), PropertyValue{(PropertyDictionary{{{5, "Name"}, {6, "X"}}})});
}

TEST(PropertySetWrite, Layout) {
    OlePropertySet empty_section;
    empty_section.sections.push_back(PropertySection{});
    // 28 bytes of header, 20 of table and 8 for the section's size and count make 56. Byte 44 is
    // the low byte of the section offset, and byte 48 that of the section size.
    const Bytes written = property_set_to_bytes(empty_section);
    ASSERT_EQ(written.size(), 56u);
    EXPECT_EQ(written[44], 48);
    EXPECT_EQ(written[48], 8);

    struct Case {
        const char* name;
        PropertyValue value;
        std::uint32_t vt;
        Bytes payload;
    };
    // Payloads come without type word or final padding. String counts include the closing zero but
    // differ in unit: AB as an lpstr in 1200 counts 6 bytes, Hi as an lpwstr counts 3 characters.
    // The reference for a character that 1251 lacks takes 6 bytes and the zero makes 7. An I4 goes
    // out as type 3, so a value read as type 0x0A does not get that type back.
    const Case cases[] = {
        {"bool true", {PropertyBool{true}}, 0x0B, {0xFF, 0xFF}},
        {"bool false", {PropertyBool{false}}, 0x0B, {0, 0}},
        {"i4 from an error code", {PropertyI4{-1}}, 0x03, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"vector of three I2",
         {PropertyVector{2, {{PropertyI2{1}}, {PropertyI2{2}}, {PropertyI2{3}}}}},
         0x1002,
         {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
        {"unchanged lpstr without its zero gets one",
         {pset_text("ab", {'a', 'b'}, 1252)},
         0x1E,
         {3, 0, 0, 0, 'a', 'b', 0}},
        {"changed lpstr in 1252",
         {PropertyLpstr{"\u20AC", "x", {}, 1252, 1252}},
         0x1E,
         {2, 0, 0, 0, 0x80, 0}},
        {"changed lpstr in 1251 with a character reference",
         {PropertyLpstr{"\u00E9", "x", {}, 1251, 1251}},
         0x1E,
         {7, 0, 0, 0, '&', '#', '2', '3', '3', ';', 0}},
        {"changed lpstr in 1200 as UTF-16LE",
         {PropertyLpstr{"AB", "x", {}, 1200, 1200}},
         0x1E,
         {6, 0, 0, 0, 'A', 0, 'B', 0, 0, 0}},
        {"lpwstr", {PropertyLpwstr{"Hi"}}, 0x1F, {3, 0, 0, 0, 'H', 0, 'i', 0, 0, 0}},
        {"clipboard data",
         {PropertyClipboardData{-1, split_into_chunks(pset_span(Bytes{9}))}},
         0x47,
         {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9}},
        {"dictionary",
         {PropertyDictionary{{{5, "abc"}}}},
         0,
         {1, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"unparsed", pset_unparsed(0x99, {1, 2, 3}), 0x99, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [vt, payload] = property_value_to_bytes(c.value);
        EXPECT_EQ(vt, c.vt);
        EXPECT_EQ(payload, c.payload);
    }

    // Odd-length values are padded so that the next starts at a multiple of 4.
    OlePropertySet odd;
    // The pairs end at 24. The I2 takes 6 bytes, padded to 8, so the string starts at 32; it takes
    // 4 + 4 + 5 = 13 bytes, padded to 16, and the section ends at 48.
    odd.sections.push_back(
        PropertySection{{}, {{2, {PropertyI2{1}}}, {3, {pset_text("abcd", {'a', 'b', 'c', 'd', 0}, 1252)}}}});
    const Bytes odd_bytes = property_set_to_bytes(odd);
    const Bytes expected_section = pset_cat({pset_u32(48),
                                             pset_u32(2),
                                             pset_u32(2),
                                             pset_u32(24),
                                             pset_u32(3),
                                             pset_u32(32),
                                             pset_u32(2),
                                             {1, 0, 0, 0},
                                             pset_u32(0x1E),
                                             pset_u32(5),
                                             {'a', 'b', 'c', 'd', 0, 0, 0, 0}});
    EXPECT_EQ(Bytes(odd_bytes.begin() + 48, odd_bytes.end()), expected_section);
}

TEST(PropertySetWrite, ReadWriteReadIsEqual) {
    Bytes r8;
    // A NaN is not equal to itself under ==, so the comparison of the two sets below holds only if
    // PropertyR8 compares in another way than plain doubles.
    pset_put_u64(r8, std::bit_cast<std::uint64_t>(test_values::NaN));
    struct Case {
        const char* name;
        Bytes stream;
    };
    // Each section must be decoded by its own code page, or D6 D0 in the second would be read as
    // 1251. In the last stream the dictionary, id 0, comes before the code page, id 1, so the
    // reader needs the code page first to read the name N as UTF-16.
    const Case cases[] = {
        {"every kind in code page 1252",
         pset_stream({pset_section({
             {0, pset_cat({pset_u32(1), pset_u32(2), pset_u32(4), {'T', 'w', 'o', 0}})},
             {1, pset_value(2, pset_u16(1252))},
             {2, pset_value(0x14, Bytes(8, 0x80))},
             {3, pset_value(0x05, r8)},
             {4, pset_lpstr({'a', 0x80, 0})},
             {5, pset_value(0x1F, pset_cat({pset_u32(2), {'z', 0, 0, 0}}))},
             {6, pset_value(0x41, pset_cat({pset_u32(2), {1, 2}}))},
             {7, pset_value(0x47, pset_cat({pset_u32(5), pset_u32(8), {3}}))},
             {8, pset_value(0x101E, pset_cat({pset_u32(1), pset_u32(2), {'q', 0}}))},
             {9, pset_value(0x77, {1, 2, 3, 4})},
             {10, pset_value(0x48, Bytes(16, 5))},
             {11, pset_value(0x04, {1, 2, 3, 4})},
         })})},
        {"two sections, 1251 and 936",
         pset_stream({pset_section({{1, pset_value(2, pset_u16(1251))}, {2, pset_lpstr({0xCF, 0})}}),
                      pset_section({{1, pset_value(2, pset_u16(936))}, {2, pset_lpstr({0xD6, 0xD0, 0})}})})},
        {"code page 1200 with a dictionary",
         pset_stream({pset_section({{0, pset_cat({pset_u32(1), pset_u32(2), pset_u32(2), {'N', 0, 0, 0}})},
                                    {1, pset_value(2, pset_u16(1200))},
                                    {2, pset_lpstr({'A', 0, 0, 0})}})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<OlePropertySet> first = property_set_parse(pset_span(c.stream));
        ASSERT_TRUE(first);
        const Bytes written = property_set_to_bytes(*first);
        const std::optional<OlePropertySet> second = property_set_parse(pset_span(written));
        ASSERT_TRUE(second);
        // The parsed sets are compared, not the bytes, so the writer stays free to choose its own
        // offsets and padding.
        EXPECT_EQ(*second, *first);
    }

    // A changed string in 1200 reads back as the new text.
    const std::optional<OlePropertySet> wide = property_set_parse(pset_span(cases[2].stream));
    ASSERT_TRUE(wide);
    OlePropertySet changed = *wide;
    // Only text changes, while the original text and the raw bytes still say A. The writer has to
    // notice the difference and encode again, or the old string would come back. Ids are sorted,
    // so index 2 is property 2 and index 0 the dictionary.
    std::get<PropertyLpstr>(changed.sections[0].properties[2].value.kind).text = "\u4E2D";
    const std::optional<OlePropertySet> back = property_set_parse(pset_span(property_set_to_bytes(changed)));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<PropertyLpstr>(back->sections[0].properties[2].value.kind).text, "\u4E2D");
    EXPECT_EQ(std::get<PropertyDictionary>(back->sections[0].properties[0].value.kind).entries[0].name, "N");
}

}  // namespace
}  // namespace cad
