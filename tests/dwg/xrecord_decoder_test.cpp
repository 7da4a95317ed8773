// The XRECORD decoder: the data size bound, the parse of each value kind, the stops, the object
// references and their rebinding to the object-id codes.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/objects/xrecord.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgStreamWriter;
using test::record_frame;

// Little-endian builders of the data block.
struct Data {
    Bytes bytes;
    // The code goes in as its two's complement bit pattern: code(-1) appends FF FF, and the parser
    // has to bring the sign back.
    Data& code(std::int16_t c) { return u16(static_cast<std::uint16_t>(c)); }
    Data& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // The low byte goes first, so u16(0xFFFE) appends FE and then FF. Each builder returns the
    // same object, which lets a chain of calls append in reading order.
    Data& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Data& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Data& u64(std::uint64_t v) {
        return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32));
    }
    // The bits are copied with memcpy because reading a double through an integer pointer is
    // undefined behaviour in C++.
    Data& f64(double d) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, 8);
        return u64(bits);
    }
    // An 8-bit text: length, code-page byte, bytes.
    Data& text8(std::string_view text, std::uint8_t code_page = 30) {
        // The length counts bytes, not characters, and covers neither itself nor the code-page
        // byte.
        u16(static_cast<std::uint16_t>(text.size())).u8(code_page);
        for (char c : text)
            u8(static_cast<std::uint8_t>(c));
        return *this;
    }
    // A UTF-16 text: unit count, units.
    Data& text16(std::u16string_view text) {
        // There is no code-page byte here, and a surrogate counts as one unit even when it is
        // unpaired.
        u16(static_cast<std::uint16_t>(text.size()));
        for (char16_t c : text)
            u16(c);
        return *this;
    }
};

// The size field is kept apart from the data because the frame writes it as given and does not
// derive it from the bytes.
struct WrittenXrecord {
    std::int32_t size_field;  // the BL
    Bytes data;
    std::uint16_t cloning = 1;
    std::vector<std::pair<std::uint8_t, Handle>> references;  // (code, handle)
};

// The order is fixed: size, data, the cloning flag from AC1015 on, then the handles in list order,
// which decides the entry each one is bound to.
test::RecordFrame xrecord_frame(DwgVersion v, const WrittenXrecord& w) {
    return record_frame(v, [&](DwgStreamWriter& s) {
        s.main.bls(w.size_field).raw(w.data);
        if (v >= DwgVersion::AC1015) s.main.bs(w.cloning);
        for (const auto& [code, handle] : w.references)
            s.h(code, handle);
    });
}

TEST(DwgXRecordDecoder, ParsesEveryKind) {
    Data d;
    d.code(1).text8("hello");
    // Several values sit on an edge of their type: 0xFFFE must come back as -2, 0x80000000 as
    // INT32_MIN, 0xC8 as an unsigned 200, and the byte 2 under code 290 as true.
    d.code(70).u16(0xFFFE);
    d.code(90).u32(0x80000000u);
    d.code(160).u64(0x0102030405060708ULL);
    d.code(280).u8(0xC8);
    d.code(290).u8(2);
    d.code(40).f64(2.5);
    d.code(10).f64(1).f64(2).f64(3);
    d.code(310).u8(3).u8(0xDE).u8(0xAD).u8(0xBE);
    d.code(320).u64(0x1234);
    d.code(-1).u64(0x77);
    auto f = xrecord_frame(DwgVersion::AC1018, {static_cast<std::int32_t>(d.bytes.size()), d.bytes, 3, {}});
    const DecodedXRecord r = decode_xrecord(f.streams()).value();
    EXPECT_EQ(r.raw_data, d.bytes);
    EXPECT_EQ(r.data_size, d.bytes.size());
    EXPECT_EQ(r.cloning, 3);
    EXPECT_TRUE(r.fully_parsed);
    // This assertion ends the test on a wrong count, since the checks below index the entries
    // without a bound.
    ASSERT_EQ(r.entries.size(), 11u);
    EXPECT_EQ(std::get<std::string>(r.entries[0].value), "hello");
    EXPECT_EQ(std::get<std::int16_t>(r.entries[1].value), -2);
    EXPECT_EQ(std::get<std::int32_t>(r.entries[2].value), INT32_MIN);
    EXPECT_EQ(std::get<std::int64_t>(r.entries[3].value), 0x0102030405060708LL);
    EXPECT_EQ(std::get<std::uint8_t>(r.entries[4].value), 0xC8);
    EXPECT_EQ(std::get<bool>(r.entries[5].value), true);
    EXPECT_EQ(std::get<double>(r.entries[6].value), 2.5);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(std::get<Point3>(r.entries[7].value), (Point3{1, 2, 3}));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(r.entries[8].value), (Bytes{0xDE, 0xAD, 0xBE}));
    EXPECT_EQ(std::get<Handle>(r.entries[9].value), 0x1234u);
    // Code 0xFFFF is -1, a handle of 8 bytes.
    EXPECT_EQ(r.entries[10].code, -1);
    EXPECT_EQ(r.entries[10].kind, XRecordValueKind::Handle);
    EXPECT_EQ(std::get<Handle>(r.entries[10].value), 0x77u);
}

TEST(DwgXRecordDecoder, ParseStops) {
    struct Case {
        const char* name;
        DwgVersion version;
        Data data;
        std::size_t entries;
        bool fully_parsed;
    };
    // The first case fills its block exactly: 2 + 2 + 1 + 5 bytes for the text and 2 + 2 for the
    // integer make 14. In the stopped cases the entries read before the stop are kept. A lone byte
    // cannot hold a code, the 4 bytes after code 40 cannot hold a double of 8, and a text claiming
    // 50 bytes over 1 gives no entry at all.
    const Case cases[] = {
        {"a text and an integer in 14 bytes", DwgVersion::AC1018,
         Data().code(1).text8("abcde").code(70).u16(1), 2, true},
        {"a stray byte at the end", DwgVersion::AC1018, Data().code(70).u16(1).u8(9), 1, false},
        {"code 104 stops the parse", DwgVersion::AC1018, Data().code(70).u16(1).code(104).u16(1), 1, false},
        {"a value past the data", DwgVersion::AC1018, Data().code(70).u16(1).code(40).u32(0), 1, false},
        {"a text longer than the data", DwgVersion::AC1015, Data().code(1).u16(50).u8(30).u8('a'), 0, false},
        {"an empty block", DwgVersion::AC1018, Data(), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XRecordParse parse = parse_xrecord_data(c.data.bytes, c.version);
        EXPECT_EQ(parse.entries.size(), c.entries);
        EXPECT_EQ(parse.fully_parsed, c.fully_parsed);
    }
}

TEST(DwgXRecordDecoder, TextsByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        Data data;
        std::string text;
    };
    // The expected texts are UTF-8: E9 in code page 1252 becomes C3 A9, and an unpaired D800
    // becomes EF BF BD, the replacement character. A leading mark decides the encoding and is
    // dropped from the text. The UTF-16LE literal is split because "A" would otherwise continue
    // the hex escape before it, and it is given the length 4 because it holds a zero byte.
    const Case cases[] = {
        {"code page 30 (1252)", DwgVersion::AC1018, Data().code(1).text8("caf\xE9"), "caf\xC3\xA9"},
        {"a UTF-8 mark wins over the code page", DwgVersion::AC1018,
         Data().code(1).text8("\xEF\xBB\xBF\xC3\xA9", 30), "\xC3\xA9"},
        {"a UTF-16LE mark", DwgVersion::AC1015,
         Data().code(1).text8(std::string("\xFF\xFE"
                                          "A\0",
                                          4)),
         "A"},
        {"AC1024 counts UTF-16 units", DwgVersion::AC1024, Data().code(1).text16(u"\u00e9t\u00e9"),
         "\xC3\xA9t\xC3\xA9"},
        {"AC1021 unpaired surrogate", DwgVersion::AC1021, Data().code(1).text16(u"a\xD800"), "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XRecordParse parse = parse_xrecord_data(c.data.bytes, c.version);
        ASSERT_EQ(parse.entries.size(), 1u);
        EXPECT_TRUE(parse.fully_parsed);
        EXPECT_EQ(std::get<std::string>(parse.entries[0].value), c.text);
    }
}

TEST(DwgXRecordDecoder, DataSizeBoundAndCloning) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::int32_t size_field;
        std::size_t written;
        std::size_t expected;
        // The record is told as cut short: it claims more data than it holds.
        bool told;
    };
    // A positive claim larger than the record is cut to what is held, 1000 to 40, and told. A
    // negative size field gives no data and is not told, and INT32_MIN, the bit pattern of 2^31,
    // counts as negative.
    const Case cases[] = {
        {"1000 claimed, 40 held", DwgVersion::AC1018, 1000, 40, 40, true},
        {"1000 claimed, 40 held, AC1032", DwgVersion::AC1032, 1000, 40, 40, true},
        {"2^31 claimed, 40 held", DwgVersion::AC1018, INT32_MIN, 40, 0, false},
        {"a negative size", DwgVersion::AC1024, -7, 10, 0, false},
        {"AC1014 no cloning flag", DwgVersion::AC1014, 4, 4, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks look at sizes alone, so zeros will do as content.
        Bytes data(c.written, 0);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bls(c.size_field).raw(data);
            if (c.version >= DwgVersion::AC1015 && c.size_field == static_cast<std::int32_t>(c.written))
                s.main.bs(5);
        });
        const DecodedXRecord r = decode_xrecord(f.streams()).value();
        EXPECT_EQ(r.data_size, c.expected);
        EXPECT_EQ(r.raw_data.size(), c.expected);
        EXPECT_EQ(dwg_record_overrun(f.streams()).has_value(), c.told);
        if (c.version < DwgVersion::AC1015) {
            EXPECT_EQ(r.cloning, 0);
        }
    }
}

TEST(DwgXRecordDecoder, ReferencesRebindObjectIds) {
    struct Case {
        const char* name;
        Data data;
        std::vector<std::pair<std::uint8_t, Handle>> references;
        std::vector<Handle> entry_handles;
        // The second number is the written handle code less one: codes 2, 3, 4 and 5 are expected
        // back as 1, 2, 3 and 4.
        std::vector<XRecordReference> expected_references;
    };
    // References are dealt out in order to the entries with object-id codes. In the first case 0x1
    // becomes 0xA0 and 0x2 becomes 0xB0, while 0xC0 has no entry and stays in the list. Code 1005
    // takes no reference, so 0xA0 goes to the 340 after it. The null handle is not listed and
    // hides the 0xB0 behind it.
    const Case cases[] = {
        {"two 330 entries and three references",
         Data().code(330).u64(0x1).code(330).u64(0x2),
         {{2, 0xA0}, {4, 0xB0}, {5, 0xC0}},
         {0xA0, 0xB0},
         {{0xA0, 1}, {0xB0, 3}, {0xC0, 4}}},
        {"more 360 entries than references keep their data",
         Data().code(360).u64(0x1).code(360).u64(0x2),
         {{3, 0xA0}},
         {0xA0, 0x2},
         {{0xA0, 2}}},
        {"a 1005 entry keeps its data handle",
         Data().code(1005).u64(0x55).code(340).u64(0x2),
         {{4, 0xA0}},
         {0x55, 0xA0},
         {{0xA0, 3}}},
        {"a null handle ends the references", Data().code(330).u64(0x1), {{4, 0}, {4, 0xB0}}, {0x1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = xrecord_frame(DwgVersion::AC1018, {static_cast<std::int32_t>(c.data.bytes.size()),
                                                    c.data.bytes, 1, c.references});
        const DecodedXRecord r = decode_xrecord(f.streams()).value();
        std::vector<Handle> handles;
        // The cases hold handle entries alone; std::get throws on an entry of another kind.
        for (const XRecordValue& entry : r.entries)
            handles.push_back(std::get<Handle>(entry.value));
        EXPECT_EQ(handles, c.entry_handles);
        EXPECT_EQ(r.references, c.expected_references);
    }
}

}  // namespace
}  // namespace cad
