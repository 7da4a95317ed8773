// The field walker: every bit code into every kind of member it can fill, read and dropped, in
// every version form and stream routing, and the version range of a row at each edge.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/object_record.h"
#include "tests/dwg/record_frame.h"
#include "tests/model/record_layout_sample.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgRecordWriter;
using test::DwgStreamWriter;

using test::ALL_DWG_VERSIONS;

using test::OWN_HANDLE;

// A record with a member of every kind the walker fills, each away from its zero value so that a
// store shows.
struct Probe {
    // Starts false, so the bool cases write a value that must read back as true; a false result
    // could not be told from a row that stored nothing.
    bool flag = false;
    // The integer members share the start value 99, which no integer case writes. The version
    // range test relies on it too: a row left out for a version has to leave 99 behind.
    std::uint8_t u8 = 99;
    std::int16_t i16 = 99;
    std::uint16_t u16 = 99;
    std::int32_t i32 = 99;
    std::uint32_t u32 = 99;
    std::int64_t i64 = 99;
    std::uint64_t u64 = 99;
    // Doubles as the default the DD cases are written against. The writer encodes the value
    // relative to 1.0 and the walker takes the member's current value as the default, so changing
    // this number breaks those cases.
    double real = 1.0;
    std::string text = "?";
    EntityColor color = EntityColor::index(99);
    // The 2DD case encodes its coordinates against 1.0 and 2.0, so these values have to stay equal
    // to the defaults given there.
    Point2 p2{1.0, 2.0};
    Point3 p3{1.0, 2.0, 3.0};
    Vector3 v3{1.0, 2.0, 3.0};
    // Empty is a different state from handle 0. It lets a test tell a row that was not stored from
    // one that read a zero handle.
    std::optional<Handle> handle;
};

// A record of the version: the common object data, the fields the case writes, then one main
// value, one text and one handle that must read back after the walk.
using Frame = test::RecordFrame;

// The case writes first and the tail follows, one value each for the main data, the text and the
// handles. A row that takes too many or too few bits from one of them therefore shifts what the
// tail check reads there.
Frame frame(DwgVersion v, const std::function<void(DwgStreamWriter&)>& write) {
    return test::record_frame(v, [&](DwgStreamWriter& s) {
        write(s);
        s.main.rl(0x5A5A5A5A);
        s.t("end");
        s.handles.h(5, 0x77);
    });
}

// Reads the tail in the order frame() wrote it. Call it once, after the walk, because the reads
// move the streams forward.
void expect_tail(DwgStreamSet& streams) {
    EXPECT_EQ(dwg_read_raw_long(streams.main), 0x5A5A5A5Au);
    EXPECT_EQ(dwg_read_set_text(streams), "end");
    EXPECT_EQ(read_handle_reference(streams), 0x77u);
}

// Strict comparison: the version given as `w` already counts as the newer side, so AC1018 is not
// before AC1018.
bool before(DwgVersion v, DwgVersion w) {
    return v < w;
}

// One value carried through writer and reader. `write` has to emit exactly what `row` consumes,
// and `check` also gets the version because the expected colour depends on it.
struct CodeCase {
    const char* name;
    DwgField<Probe> row;
    std::function<void(DwgStreamWriter&)> write;
    std::function<void(const Probe&, DwgVersion)> check;
};

// The member type decides how a number is widened. The 16 bits 0x8001 read as RS into a signed
// member give 32769 - 65536 = -32767, while RC 0xF0 stays 240 even in a signed member. A Date is a
// day count plus milliseconds: 43200000 of the 86400000 in a day add 0.5, which gives 2451545.5.
// Both table tests run each entry, so a new code needs just one entry here.
const CodeCase CODE_CASES[] = {
    {"B into bool",
     {DwgCode::B, DWG_EVERY_VERSION, &Probe::flag},
     [](auto& s) { s.main.b(true); },
     [](const Probe& p, DwgVersion) { EXPECT_TRUE(p.flag); }},
    {"B 0 into an integer",
     {DwgCode::B, DWG_EVERY_VERSION, &Probe::u8},
     [](auto& s) { s.main.b(false); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.u8, 0); }},
    {"BB",
     {DwgCode::BB, DWG_EVERY_VERSION, &Probe::u8},
     [](auto& s) { s.main.bb(3); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.u8, 3); }},
    {"3B",
     {DwgCode::B3, DWG_EVERY_VERSION, &Probe::i32},
     [](auto& s) { s.main.b3(5); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.i32, 5); }},
    {"BS signed",
     {DwgCode::BS, DWG_EVERY_VERSION, &Probe::i16},
     [](auto& s) { s.main.bss(-2); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.i16, -2); }},
    {"BS widened keeps its sign",
     {DwgCode::BS, DWG_EVERY_VERSION, &Probe::i32},
     [](auto& s) { s.main.bss(-2); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.i32, -2); }},
    {"BS unsigned keeps its bits",
     {DwgCode::BS, DWG_EVERY_VERSION, &Probe::u16},
     [](auto& s) { s.main.bs(0xFFFE); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.u16, 0xFFFE); }},
    {"BS 256 and bool",
     {DwgCode::BS, DWG_EVERY_VERSION, &Probe::flag},
     [](auto& s) { s.main.bs(256); },
     [](const Probe& p, DwgVersion) { EXPECT_TRUE(p.flag); }},
    {"BL signed into 64 bits",
     {DwgCode::BL, DWG_EVERY_VERSION, &Probe::i64},
     [](auto& s) { s.main.bls(-70000); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.i64, -70000); }},
    {"BL unsigned",
     {DwgCode::BL, DWG_EVERY_VERSION, &Probe::u32},
     [](auto& s) { s.main.bl(0xFFFFFFFF); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.u32, 0xFFFFFFFFu); }},
    {"BLL",
     {DwgCode::BLL, DWG_EVERY_VERSION, &Probe::u64},
     [](auto& s) { s.main.bll(0x123456789AULL); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.u64, 0x123456789AULL); }},
    // BLL holds at most 7 bytes (a 3-bit count).
    {"BLL into a signed member",
     {DwgCode::BLL, DWG_EVERY_VERSION, &Probe::i64},
     [](auto& s) { s.main.bll(0x01020304050607ULL); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.i64, 0x01020304050607LL); }},
    {"BD",
     {DwgCode::BD, DWG_EVERY_VERSION, &Probe::real},
     [](auto& s) { s.main.bd(-2.5); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.real, -2.5); }},
    {"DD against the member",
     {DwgCode::DD, DWG_EVERY_VERSION, &Probe::real},
     [](auto& s) { s.main.dd(1.0 + 1.0 / 1024, 1.0); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.real, 1.0 + 1.0 / 1024); }},
    {"DD equal to the member",
     {DwgCode::DD, DWG_EVERY_VERSION, &Probe::real},
     [](auto& s) { s.main.dd(1.0, 1.0); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.real, 1.0); }},
    {"RC",
     {DwgCode::RC, DWG_EVERY_VERSION, &Probe::i16},
     [](auto& s) { s.main.rc(0xF0); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.i16, 240); }},
    {"RS signed",
     {DwgCode::RS, DWG_EVERY_VERSION, &Probe::i32},
     [](auto& s) { s.main.rs(0x8001); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.i32, -32767); }},
    {"RL unsigned",
     {DwgCode::RL, DWG_EVERY_VERSION, &Probe::u32},
     [](auto& s) { s.main.rl(0x80000000u); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.u32, 0x80000000u); }},
    {"RL signed",
     {DwgCode::RL, DWG_EVERY_VERSION, &Probe::i64},
     [](auto& s) { s.main.rl(0x80000000u); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.i64, std::numeric_limits<std::int32_t>::min()); }},
    {"RD",
     {DwgCode::RD, DWG_EVERY_VERSION, &Probe::real},
     [](auto& s) { s.main.rd(-1.5e300); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.real, -1.5e300); }},
    {"2RD",
     {DwgCode::RD2, DWG_EVERY_VERSION, &Probe::p2},
     [](auto& s) { s.main.rd2(4.0, -5.0); },
     [](const Probe& p, DwgVersion) {
         // The inner parentheses are required: the preprocessor does not treat braces as grouping,
         // so the comma in the initializer would otherwise split the macro argument.
         EXPECT_EQ(p.p2, (Point2{4.0, -5.0}));
     }},
    {"3RD",
     {DwgCode::RD3, DWG_EVERY_VERSION, &Probe::p3},
     [](auto& s) { s.main.rd3(4.0, -5.0, 6.0); },
     [](const Probe& p, DwgVersion) {
         EXPECT_EQ(p.p3, (Point3{4.0, -5.0, 6.0}));
     }},
    {"2BD",
     {DwgCode::BD2, DWG_EVERY_VERSION, &Probe::p2},
     [](auto& s) { s.main.bd2(0.0, 7.25); },
     [](const Probe& p, DwgVersion) {
         EXPECT_EQ(p.p2, (Point2{0.0, 7.25}));
     }},
    {"3BD into a vector",
     {DwgCode::BD3, DWG_EVERY_VERSION, &Probe::v3},
     [](auto& s) { s.main.bd3(1.0, 0.0, 8.5); },
     [](const Probe& p, DwgVersion) {
         EXPECT_EQ(p.v3, (Vector3{1.0, 0.0, 8.5}));
     }},
    {"2DD against the member",
     {DwgCode::DD2, DWG_EVERY_VERSION, &Probe::p2},
     [](auto& s) { s.main.dd(1.0, 1.0).dd(2.0 + 1.0 / 256, 2.0); },
     [](const Probe& p, DwgVersion) {
         // Each coordinate has its own default. The first equals its default of 1.0, the second
         // differs from 2.0 by 1/256, so a reader that used one default for both would fail.
         EXPECT_EQ(p.p2, (Point2{1.0, 2.0 + 1.0 / 256}));
     }},
    {"BE default",
     {DwgCode::BE, DWG_EVERY_VERSION, &Probe::v3},
     [](auto& s) { s.main.be(0.0, 0.0, 1.0); },
     [](const Probe& p, DwgVersion) {
         // The member starts at (1, 2, 3), so the default direction has to be stored in full;
         // leaving the member alone would not pass.
         EXPECT_EQ(p.v3, (Vector3{0.0, 0.0, 1.0}));
     }},
    {"BE given",
     {DwgCode::BE, DWG_EVERY_VERSION, &Probe::p3},
     [](auto& s) { s.main.be(0.6, 0.0, 0.8); },
     [](const Probe& p, DwgVersion) {
         // A direction other than (0, 0, 1) takes the form that spells the coordinates out, here
         // into a point instead of a vector.
         EXPECT_EQ(p.p3, (Point3{0.6, 0.0, 0.8}));
     }},
    {"BT zero",
     {DwgCode::BT, DWG_EVERY_VERSION, &Probe::real},
     [](auto& s) { s.main.bt(0.0); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.real, 0.0); }},
    {"BT given",
     {DwgCode::BT, DWG_EVERY_VERSION, &Probe::real},
     [](auto& s) { s.main.bt(4.5); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.real, 4.5); }},
    {"H from the handle stream",
     {DwgCode::H, DWG_EVERY_VERSION, &Probe::handle},
     [](auto& s) { s.handles.h(5, 0x2A); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.handle, std::optional<Handle>(0x2A)); }},
    {"H relative to the own handle",
     {DwgCode::H, DWG_EVERY_VERSION, &Probe::u64},
     [](auto& s) { s.handles.h_bytes(8, 0, {}); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.u64, OWN_HANDLE - 1); }},
    {"H from the main stream",
     {DwgCode::HMain, DWG_EVERY_VERSION, &Probe::u64},
     [](auto& s) { s.main.h(4, 0x1234); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.u64, 0x1234u); }},
    {"T by the reading rules",
     {DwgCode::T, DWG_EVERY_VERSION, &Probe::text},
     [](auto& s) { s.t("abc"); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.text, "abc"); }},
    {"TV from the main stream",
     {DwgCode::TV, DWG_EVERY_VERSION, &Probe::text},
     [](auto& s) { s.main.tv("xyz"); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.text, "xyz"); }},
    {"TU by the reading rules",
     {DwgCode::TU, DWG_EVERY_VERSION, &Probe::text},
     [](auto& s) {
         // From AC1021 on the UTF-16 text lies in the string stream, before that among the main
         // data. The case picks the stream itself because TU fixes the encoding, whereas s.t()
         // would choose it by version. U+00E9 comes back as the two UTF-8 bytes C3 A9.
         if (s.version >= DwgVersion::AC1021) {
             s.strings.tu(u"w\u00e9");
         } else {
             s.main.tu(u"w\u00e9");
         }
     },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.text, "w\xC3\xA9"); }},
    {"CMC in the form of the version",
     {DwgCode::CMC, DWG_EVERY_VERSION, &Probe::color},
     [](auto& s) {
         // Before AC1018 the colour is a plain index. Later versions write a short, a long, a flag
         // byte and, when the flag asks for it, a text.
         if (s.version < DwgVersion::AC1018) {
             s.main.cmc_index(5);
         } else {
             s.main.bs(0).bl(0xC2102030).rc(1);  // a true colour with a name, read by the T rule
             // The name has no place in the expected colour but must still be consumed. Left
             // unread, it would turn up in expect_tail() where "end" is due.
             s.t("ink");
         }
     },
     [](const Probe& p, DwgVersion v) {
         // The low three bytes of 0xC2102030 are the channels: 0x10 red, 0x20 green and 0x30 blue.
         EXPECT_EQ(p.color, before(v, DwgVersion::AC1018) ? EntityColor::index(5)
                                                          : EntityColor::rgb(0x10, 0x20, 0x30));
     }},
    {"Date",
     {DwgCode::Date, DWG_EVERY_VERSION, &Probe::real},
     [](auto& s) { s.main.bl(2451545).bl(43200000); },
     [](const Probe& p, DwgVersion) { EXPECT_EQ(p.real, 2451545.5); }},
};

TEST(DwgFields, EveryCodeIntoItsMemberInEveryVersion) {
    for (const CodeCase& c : CODE_CASES) {
        // An invalid row ends the whole test here, before the walker is run on a code that does
        // not fit its member.
        ASSERT_TRUE(dwg_field_valid(c.row)) << c.name;
        for (DwgVersion v : ALL_DWG_VERSIONS) {
            SCOPED_TRACE(testing::Message() << c.name << " " << dwg_version_name(v));
            // Reading uses up the streams, and DD depends on the member's start value, so each
            // version gets a new record and a new Probe.
            Frame f = frame(v, c.write);
            Probe probe;
            const DwgField<Probe> rows[] = {c.row};
            dwg_read_fields(f.record.streams, rows, probe);
            c.check(probe, v);
            // The value alone does not prove the row right: a reader may store the correct number
            // and still stop at the wrong bit.
            expect_tail(f.record.streams);
        }
    }
}

// A row without a member reads exactly the bits of its code and stores nothing.
TEST(DwgFields, EveryCodeReadAndDropped) {
    for (const CodeCase& c : CODE_CASES) {
        for (DwgVersion v : ALL_DWG_VERSIONS) {
            SCOPED_TRACE(testing::Message() << c.name << " " << dwg_version_name(v));
            Frame f = frame(v, c.write);
            Probe probe;
            // The member is left out of the initializer, so the row keeps the code and the range
            // and has nowhere to store. For DD this means there is no member value to serve as the
            // default, yet the width must come out the same.
            const DwgField<Probe> rows[] = {{c.row.code, DWG_EVERY_VERSION}};
            dwg_read_fields(f.record.streams, rows, probe);
            EXPECT_EQ(probe.u64, 99u);
            EXPECT_EQ(probe.text, "?");
            EXPECT_EQ(probe.handle, std::nullopt);
            // The main proof of this test: the dropped value, including the name of a colour, took
            // the same bits as a stored one.
            expect_tail(f.record.streams);
        }
    }
}

// Each row is read exactly by the versions of its range: both ends are included.
TEST(DwgFields, VersionRangesAtTheirEdges) {
    using V = DwgVersion;
    // Each row fills a different member, and the position in the table is the row's number in the
    // checks below. For AC1012 rows 0, 4 and 5 apply, giving i16 = 1, i64 = 5 and u8 = 6; for
    // AC1018 rows 1, 2 and 5 apply, giving u16 = 2, i32 = 3 and u8 = 6.
    const DwgField<Probe> table[] = {
        {DwgCode::BS, dwg_until(V::AC1014), &Probe::i16},   {DwgCode::BS, dwg_from(V::AC1015), &Probe::u16},
        {DwgCode::BS, {V::AC1018, V::AC1021}, &Probe::i32}, {DwgCode::BS, dwg_from(V::AC1032), &Probe::u32},
        {DwgCode::BS, {V::AC1012, V::AC1012}, &Probe::i64}, {DwgCode::BS, DWG_EVERY_VERSION, &Probe::u8},
    };
    for (V v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        // Filled by the lambda while frame() builds the record, so it holds no usable values
        // before that call returns.
        std::int64_t expected[std::size(table)];
        Frame f = frame(v, [&](DwgStreamWriter& s) {
            for (std::size_t i = 0; i < std::size(table); ++i) {
                expected[i] = table[i].versions.contains(v) ? static_cast<std::int64_t>(i + 1) : 99;
                // A row outside the version has no bits in the record at all. Writing it anyway
                // would shift each later row by one value. The numbers run from 1 to 6 and so
                // cannot be mistaken for the 99 of an unread member.
                if (table[i].versions.contains(v)) s.main.bs(static_cast<std::uint16_t>(i + 1));
            }
        });
        Probe probe;
        dwg_read_fields(f.record.streams, table, probe);
        EXPECT_EQ(probe.i16, expected[0]);
        EXPECT_EQ(probe.u16, expected[1]);
        EXPECT_EQ(probe.i32, expected[2]);
        EXPECT_EQ(probe.u32, expected[3]);
        EXPECT_EQ(probe.i64, expected[4]);
        EXPECT_EQ(probe.u8, expected[5]);
        expect_tail(f.record.streams);
    }
}

// Past the end of the data every code reads zeros and the walk ends without fault.
TEST(DwgFields, PastTheEndReadsZeros) {
    const DwgField<Probe> table[] = {
        {DwgCode::BD, DWG_EVERY_VERSION, &Probe::real}, {DwgCode::BL, DWG_EVERY_VERSION, &Probe::i32},
        {DwgCode::T, DWG_EVERY_VERSION, &Probe::text},  {DwgCode::H, DWG_EVERY_VERSION, &Probe::handle},
        {DwgCode::BD3, DWG_EVERY_VERSION, &Probe::p3},
    };
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        DwgStreamSet streams;
        // The view holds no bytes, so the first read is already past the end. The code page has no
        // effect because there is no text to decode.
        streams.main = dwg_bit_reader_view({}, v, platform::TextEncoding::Windows1252);
        // The version is set in the stream set's header as well as in the bit reader, so both
        // describe the same file.
        streams.header.version = v;
        Probe probe;
        dwg_read_fields(streams, table, probe);
        EXPECT_EQ(probe.real, 0.0);
        EXPECT_EQ(probe.i32, 0);
        EXPECT_EQ(probe.text, "");
        // The handle is present and zero, not empty: the row was read and stored even though no
        // data was left.
        EXPECT_EQ(probe.handle, std::optional<Handle>(0));
        EXPECT_EQ(probe.p3, (Point3{0.0, 0.0, 0.0}));
    }
}

// A layout the DXF reader reads too (tests/dxf/dxf_fields_test.cpp reads the same values from
// pairs): every version gives the record the DXF groups give.
TEST(DwgFields, ASharedLayoutGivesTheRecordItsDxfTwinGives) {
    // Source of the written record and expected result at once, so the test holds for whatever
    // values the shared sample carries.
    const test::LayoutSample values = test::layout_sample_values();
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        // The writes have to follow the order of LAYOUT_SAMPLE_ROWS, since nothing in the record
        // names a field.
        Frame f = frame(v, [&](DwgStreamWriter& s) {
            s.t(values.name);
            s.main.bss(values.mode);
            // Up to AC1015 the count takes 16 bits, later 32. The sample's count must therefore
            // fit a signed 16-bit number, or the older versions could not give back an equal
            // record.
            if (v <= DwgVersion::AC1015) {
                s.main.bss(static_cast<std::int16_t>(values.count));
            } else {
                s.main.bls(values.count);
            }
            s.main.bd(values.scale).bd(values.angle).b(values.visible).b(values.locked);
            // This long comes from no member of `values`. The layout has to read past it, or the
            // base point after it would start at the wrong bit.
            s.main.bl(0xDEAD);
            s.main.bd3(values.base.x, values.base.y, values.base.z).rd2(values.corner.x, values.corner.y);
            s.main.be(values.normal.x, values.normal.y, values.normal.z);
            s.main.rc(values.dwg_only);
            s.h(5, values.style);
            // Dereferenced without a check, so the sample values must have an owner reference set.
            s.h(5, *values.owner_ref);
        });
        test::LayoutSample sample;
        dwg_read_fields(f.record.streams, test::LAYOUT_SAMPLE_ROWS, sample);
        EXPECT_EQ(sample, values);
        expect_tail(f.record.streams);
    }
}

// The compile-time check refuses a code that cannot fill its member.
TEST(DwgFields, RowsCheckTheirMembers) {
    constexpr DwgField<Probe> good[] = {{DwgCode::BD, DWG_EVERY_VERSION, &Probe::real},
                                        {DwgCode::H, DWG_EVERY_VERSION, &Probe::u64},
                                        {DwgCode::BLL, DWG_EVERY_VERSION, &Probe::u64},
                                        {DwgCode::BE, DWG_EVERY_VERSION, &Probe::v3},
                                        {DwgCode::T, DWG_EVERY_VERSION}};
    // A wrong verdict on these rows stops the build. The last row shows that a code without a
    // member is accepted.
    static_assert(dwg_fields_valid(good));
    // Each row pairs a code with a member of the wrong kind: a real into an integer, a 2D point
    // into a 3D one. A handle is refused for the signed 64-bit member although the unsigned one
    // above takes it.
    constexpr DwgField<Probe> bad[] = {
        {DwgCode::BD, DWG_EVERY_VERSION, &Probe::i32},   {DwgCode::BS, DWG_EVERY_VERSION, &Probe::real},
        {DwgCode::T, DWG_EVERY_VERSION, &Probe::handle}, {DwgCode::H, DWG_EVERY_VERSION, &Probe::i64},
        {DwgCode::RD2, DWG_EVERY_VERSION, &Probe::p3},   {DwgCode::CMC, DWG_EVERY_VERSION, &Probe::u8},
    };
    // Checked one by one, because a verdict on the whole table would already be false with a
    // single bad row and hide the others.
    for (const DwgField<Probe>& row : bad)
        EXPECT_FALSE(dwg_field_valid(row)) << static_cast<int>(row.code);
}

}  // namespace
}  // namespace cad
