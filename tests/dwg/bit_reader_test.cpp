// The bit reader: every code of the notation in every version form (each written by the test
// writer at every bit shift and read back), the prefix forms that the writer's compact choice
// never produces, handle references, runs at the end of the data and the empty buffer.

#include "core/dwg/bit_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgBitWriter;

using test::ALL_DWG_VERSIONS;

// The version defaults to AC1015, so a test that passes none gets the AC1015 layout of extrusions,
// thicknesses and object types. The text encoding is the same in every test, as the cases here
// check bits and numbers rather than code pages.
DwgBitReader reader_over(const Bytes& bytes, DwgVersion v = DwgVersion::AC1015) {
    return dwg_bit_reader_new(dwg_share_bytes(bytes), v, platform::TextEncoding::Windows1252);
}

// One value in both directions. read_and_check has to take exactly the bits that write put down,
// because the loop below compares the reader's position with the writer's end and then reads a
// marker byte.
struct RoundTripCase {
    const char* name;
    // The cases pass generic lambdas; storing them in std::function with this signature is what
    // fixes their auto& parameter to the writer or to the reader.
    std::function<void(DwgBitWriter&)> write;
    std::function<void(DwgBitReader&)> read_and_check;
};

// Each case is written after 0..7 filler bits, in every version, followed by a marker byte; the
// reader must return the value and stand exactly where the writer ended.
TEST(DwgBitReader, EveryCodeRoundTripsAtEveryShiftAndVersion) {
    // The "BE z" lambda captures this by reference, so it has to be declared before the table and
    // outlive it.
    const Vector3 z_axis{0, 0, 1};
    // The writer picks the prefix form from the value, so each value is chosen to reach one form.
    // For a BS, 0xBEEF needs the full short, 0xF0 fits one byte, and 0 and 256 have prefixes of
    // their own with nothing after them. A new form therefore needs a value that makes the writer
    // choose it.
    const RoundTripCase cases[] = {
        {"B 1", [](auto& w) { w.b(true); }, [](auto& r) { EXPECT_EQ(dwg_read_bit(r), 1); }},
        {"B 0", [](auto& w) { w.b(false); }, [](auto& r) { EXPECT_EQ(dwg_read_bit(r), 0); }},
        {"BB 2", [](auto& w) { w.bb(2); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_pair(r), 2); }},
        {"3B 5", [](auto& w) { w.b3(5); }, [](auto& r) { EXPECT_EQ(dwg_read_bits(r, 3), 5); }},
        {"BS 00 RS", [](auto& w) { w.bs(0xBEEF); },
         [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 0xBEEF); }},
        {"BS 01 RC", [](auto& w) { w.bs(0xF0); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 0xF0); }},
        {"BS 10", [](auto& w) { w.bs(0); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 0); }},
        {"BS 11", [](auto& w) { w.bs(256); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 256); }},
        {"BS full 7", [](auto& w) { w.bs_full(7); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 7); }},
        {"BS signed", [](auto& w) { w.bss(-2); },
         [](auto& r) { EXPECT_EQ(static_cast<std::int16_t>(dwg_read_bit_short(r)), -2); }},
        {"BL 00 RL", [](auto& w) { w.bl(0x12345678); },
         [](auto& r) { EXPECT_EQ(dwg_read_bit_long(r), 0x12345678u); }},
        {"BL 01 RC", [](auto& w) { w.bl(200); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_long(r), 200u); }},
        {"BL 10", [](auto& w) { w.bl(0); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_long(r), 0u); }},
        {"BLL 0", [](auto& w) { w.bll(0); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_long_long(r), 0u); }},
        {"BLL 7 bytes", [](auto& w) { w.bll(0x00AB'CDEF'0123'4567ULL); },
         [](auto& r) { EXPECT_EQ(dwg_read_bit_long_long(r), 0x00AB'CDEF'0123'4567ULL); }},
        {"BD 00 RD", [](auto& w) { w.bd(-12.625); },
         [](auto& r) { EXPECT_EQ(dwg_read_bit_double(r), -12.625); }},
        {"BD 01", [](auto& w) { w.bd(1.0); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_double(r), 1.0); }},
        {"BD 10", [](auto& w) { w.bd(0.0); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_double(r), 0.0); }},
        {"DD 00", [](auto& w) { w.dd(3.5, 3.5); },
         [](auto& r) { EXPECT_EQ(dwg_read_bit_double_default(r, 3.5), 3.5); }},
        {"DD 01", [](auto& w) { w.dd(std::bit_cast<double>(0x4010'0000'1234'5678ULL), 4.0); },
         [](auto& r) {
             // The default 4.0 is 0x4010000000000000, so this value differs from it only in the
             // low 4 bytes, the ones that prefix 01 replaces. Comparing bit patterns makes a wrong
             // byte visible in the failure message, where two such close doubles could print
             // alike.
             EXPECT_EQ(std::bit_cast<std::uint64_t>(dwg_read_bit_double_default(r, 4.0)),
                       0x4010'0000'1234'5678ULL);
         }},
        {"DD 10", [](auto& w) { w.dd(std::bit_cast<double>(0x4010'ABCD'1234'5678ULL), 4.0); },
         [](auto& r) {
             // Here the low 6 bytes differ from 4.0 and only the top two, 0x4010, are shared,
             // which is the case for prefix 10. One more differing byte would force the full
             // double of prefix 11.
             EXPECT_EQ(std::bit_cast<std::uint64_t>(dwg_read_bit_double_default(r, 4.0)),
                       0x4010'ABCD'1234'5678ULL);
         }},
        {"DD 11", [](auto& w) { w.dd(-7.25, 4.0); },
         [](auto& r) { EXPECT_EQ(dwg_read_bit_double_default(r, 4.0), -7.25); }},
        {"RC", [](auto& w) { w.rc(0xA5); }, [](auto& r) { EXPECT_EQ(dwg_read_raw_char(r), 0xA5); }},
        {"RS", [](auto& w) { w.rs(0x1234); }, [](auto& r) { EXPECT_EQ(dwg_read_raw_short(r), 0x1234); }},
        {"RL", [](auto& w) { w.rl(0xDEADBEEF); },
         [](auto& r) { EXPECT_EQ(dwg_read_raw_long(r), 0xDEADBEEFu); }},
        {"RD", [](auto& w) { w.rd(1e300); }, [](auto& r) { EXPECT_EQ(dwg_read_raw_double(r), 1e300); }},
        {"2RD", [](auto& w) { w.rd2(1.5, -2.5); },
         [](auto& r) {
             // The extra parentheses are needed: the preprocessor does not treat braces as
             // grouping, so the comma between the coordinates would otherwise split the macro's
             // arguments.
             EXPECT_EQ(dwg_read_2rd(r), (Point2{1.5, -2.5}));
         }},
        {"3RD", [](auto& w) { w.rd3(1.5, -2.5, 8); },
         [](auto& r) {
             EXPECT_EQ(dwg_read_3rd(r), (Point3{1.5, -2.5, 8}));
         }},
        {"2BD", [](auto& w) { w.bd2(0, 1); },
         [](auto& r) {
             EXPECT_EQ(dwg_read_2bd(r), (Point2{0, 1}));
         }},
        {"3BD", [](auto& w) { w.bd3(2, 0, 1); },
         [](auto& r) {
             // The three coordinates take different forms, 2 as a full double and 0 and 1 as bare
             // prefixes, so the later ones come out right only if each read stops at its own last
             // bit.
             EXPECT_EQ(dwg_read_3bd(r), (Point3{2, 0, 1}));
         }},
        {"BE z", [](auto& w) { w.be(0, 0, 1); },
         [&](auto& r) { EXPECT_EQ(dwg_read_bit_extrusion(r), z_axis); }},
        {"BE other", [](auto& w) { w.be(0.5, 0, -1); },
         [](auto& r) {
             // No component pattern here matches the z axis, so the short one-bit form cannot be
             // used and all three components have to be read.
             EXPECT_EQ(dwg_read_bit_extrusion(r), (Vector3{0.5, 0, -1}));
         }},
        {"BT 0", [](auto& w) { w.bt(0); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_thickness(r), 0.0); }},
        {"BT 2.5", [](auto& w) { w.bt(2.5); }, [](auto& r) { EXPECT_EQ(dwg_read_bit_thickness(r), 2.5); }},
        {"OT small", [](auto& w) { w.ot(0x13); }, [](auto& r) { EXPECT_EQ(dwg_read_object_type(r), 0x13); }},
        {"OT class", [](auto& w) { w.ot(0x1F5); },
         [](auto& r) { EXPECT_EQ(dwg_read_object_type(r), 0x1F5); }},
        {"OT wide", [](auto& w) { w.ot(0x0345); },
         [](auto& r) { EXPECT_EQ(dwg_read_object_type(r), 0x0345); }},
        {"H hard owner", [](auto& w) { w.h(3, 0x1F2E3D); },
         [](auto& r) {
             // Code 3 is an absolute reference, so the result must be the stored value with
             // nothing of the 0x99 mixed in. 0x1F2E3D needs three value bytes, which also checks
             // their order.
             std::uint8_t code = 0;
             EXPECT_EQ(dwg_read_handle_ref(r, 0x99, code), 0x1F2E3Du);
             EXPECT_EQ(code, 3);
         }},
        {"H zero", [](auto& w) { w.h(5, 0); }, [](auto& r) { EXPECT_EQ(dwg_read_handle_ref(r, 0x99), 0u); }},
    };
    // The version goes to both writer and reader because some codes change layout with it. Object
    // type 0x1F5 is one example: at AC1024 it can be prefix 01 and the byte 5, since 0x1F0 + 5 =
    // 0x1F5, while at AC1018 it is an ordinary BS.
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        for (const RoundTripCase& c : cases) {
            // Eight shifts cover every place in a byte where a code can start, so each prefix and
            // each multi-byte value is also read across byte ends.
            for (int shift = 0; shift < 8; ++shift) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " at " << dwg_version_name(v) << " shift " << shift);
                DwgBitWriter w(v);
                // Alternating filler bits make a reader that starts at the wrong bit likely to see
                // a wrong prefix, which all-zero filler could hide.
                w.bits(0x55, shift);
                c.write(w);
                // Taken before the marker is written, so it is the first bit after the value,
                // filler included.
                const std::size_t end = w.bit_size();
                w.rc(0x5A);
                DwgBitReader r = reader_over(w.bytes(), v);
                (void)dwg_read_bits(r, shift);
                c.read_and_check(r);
                // A value can come out right even when too many or too few bits were taken, for
                // instance with zeros behind it. The position catches that, and the marker then
                // shows that the reader can really go on from there.
                EXPECT_EQ(dwg_bit_position(r), end);
                EXPECT_EQ(dwg_read_raw_char(r), 0x5A);
            }
        }
    }
}

// Hand-built bits for the forms and splits that the compact writer never chooses.
TEST(DwgBitReader, HandBuiltForms) {
    // The bits are given literally, so these cases test the reader without relying on the writer's
    // choice of form. Where a DwgBitWriter appears in the table it only packs explicit prefixes
    // and bytes.
    struct Case {
        const char* name;
        Bytes bytes;
        int skip_bits;
        DwgVersion version;
        std::function<void(DwgBitReader&)> check;
        // Counted from the start of the buffer, so it includes skip_bits: 7 skipped bits, a 2-bit
        // prefix and one byte end at 17.
        std::uint64_t end_bit;
    };
    // Several cases differ only in the version and so pin where a layout changes. The bits 01 and
    // 0x05 give object type 501 at AC1024 but 5 at AC1018, and prefix 11 takes a following short
    // at AC1024 but means 256 with nothing after it at AC1018.
    const Case cases[] = {
        // Shift 7: the prefix is the last bit of byte 0 (0) and the top bit of byte 1 (1): 01, one
        // RC from the next 8 bits: 1000000 from byte 1 and 1 from byte 2.
        {"BS prefix split at shift 7, RC",
         {0xFE, 0xC0, 0x80},
         7,
         DwgVersion::AC1015,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 0x81); },
         17},
        // Prefix 00 split at shift 7, then RS 0x1234 (low byte first) from the following 16 bits.
        {"BS prefix split at shift 7, RS",
         {0xFE, 0x1A, 0x09, 0x00},
         7,
         DwgVersion::AC1015,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 0x1234); },
         25},
        {"BD prefix split at shift 7 gives 1.0",
         {0xFE, 0x80},
         7,
         DwgVersion::AC1015,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_double(r), 1.0); },
         9},
        {"BS 11 is 256 with no further bits",
         {0xC0},
         0,
         DwgVersion::AC1015,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 256); },
         2},
        {"BL 11 is 0 with no further bits",
         {0xC0},
         0,
         DwgVersion::AC1015,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_long(r), 0u); },
         2},
        {"BD 01 is exactly 1.0",
         {0x40},
         0,
         DwgVersion::AC1015,
         [](auto& r) {
             // The bit pattern is compared because 1.0 has to come out exactly, with no byte taken
             // from the data.
             EXPECT_EQ(std::bit_cast<std::uint64_t>(dwg_read_bit_double(r)), 0x3FF0'0000'0000'0000ULL);
         },
         2},
        {"BD 11 is 0.0",
         {0xC0},
         0,
         DwgVersion::AC1015,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_double(r), 0.0); },
         2},
        // DD 10 on 1.0 (3F F0 00 ...): bytes 7 and 8 stay, 11 22 go to bits 32..47, 33..66 to 0..31.
        {"DD 10 keeps bytes 7 and 8 of the default",
         DwgBitWriter().bb(2).rc(0x11).rc(0x22).rc(0x33).rc(0x44).rc(0x55).rc(0x66).bytes(), 0,
         DwgVersion::AC1015,
         [](auto& r) {
             // The two bytes for bits 32 to 47 come first in the data and the low four after them,
             // so a plain 6-byte little-endian read would give a different number. With the 2-bit
             // prefix, 48 bits of data end at bit 50.
             EXPECT_EQ(std::bit_cast<std::uint64_t>(dwg_read_bit_double_default(r, 1.0)),
                       0x3FF0'2211'6655'4433ULL);
         },
         50},
        {"OT at AC1024, 01 + 0x05", DwgBitWriter().bb(1).rc(0x05).bytes(), 0, DwgVersion::AC1024,
         [](auto& r) { EXPECT_EQ(dwg_read_object_type(r), 501); }, 10},
        {"the same bits at AC1018 are a BS", DwgBitWriter().bb(1).rc(0x05).bytes(), 0, DwgVersion::AC1018,
         [](auto& r) { EXPECT_EQ(dwg_read_object_type(r), 5); }, 10},
        {"OT at AC1024, 11 reads an RS", DwgBitWriter().bb(3).rs(0x0203).bytes(), 0, DwgVersion::AC1024,
         [](auto& r) { EXPECT_EQ(dwg_read_object_type(r), 0x0203); }, 18},
        {"OT at AC1018, 11 is 256", DwgBitWriter().bb(3).rs(0x0203).bytes(), 0, DwgVersion::AC1018,
         [](auto& r) { EXPECT_EQ(dwg_read_object_type(r), 256); }, 2},
        {"BE at AC1015 with flag 1",
         {0x80},
         0,
         DwgVersion::AC1015,
         [](auto& r) {
             // The single flag bit stands for the whole vector, so the reader has to stop at bit 1
             // and leave the rest of the byte alone.
             EXPECT_EQ(dwg_read_bit_extrusion(r), (Vector3{0, 0, 1}));
         },
         1},
        // At AC1014 the same leading bits are the prefixes of three BD: 10 (0.0), 00 ... .
        {"BE at AC1014 reads three BD", DwgBitWriter().bb(2).bb(1).bb(2).bytes(), 0, DwgVersion::AC1014,
         [](auto& r) {
             // The bits are 10, 01, 10, which give 0.0, 1.0 and 0.0 in 6 bits. An AC1015 reader
             // would take the first 1 as the flag and return the z axis after one bit, so this
             // case fails if the version check is lost.
             EXPECT_EQ(dwg_read_bit_extrusion(r), (Vector3{0, 1, 0}));
         },
         6},
        {"BT at AC1015 with flag 1", DwgBitWriter().b(true).bb(1).bytes(), 0, DwgVersion::AC1015,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_thickness(r), 0.0); }, 1},
        {"BT at AC1014 is a BD", DwgBitWriter().bb(1).bytes(), 0, DwgVersion::AC1014,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_thickness(r), 1.0); }, 2},
        {"BLL of 3 bytes", DwgBitWriter().b3(3).rc(1).rc(2).rc(3).bytes(), 0, DwgVersion::AC1015,
         [](auto& r) { EXPECT_EQ(dwg_read_bit_long_long(r), 0x030201u); }, 27},
    };
    // The skip comes first because the shift cases start inside byte 0; their leading 1 bits are
    // filler and must not reach the prefix.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitReader r = reader_over(c.bytes, c.version);
        (void)dwg_read_bits(r, c.skip_bits);
        c.check(r);
        EXPECT_EQ(dwg_bit_position(r), c.end_bit);
    }
}

// The first byte holds the code in its high half and the number of value bytes in its low half,
// and the value follows with its highest byte first. For 0xA1 0x10 that is code 0xA, one byte,
// value 0x10, so reference 0x100 gives 0x110. The cases cover absolute, relative and unassigned
// codes, and lengths that are too large or cut off.
TEST(DwgBitReader, HandleReferences) {
    struct Case {
        const char* name;
        Bytes bytes;
        // The handle that relative codes count from. Absolute codes must ignore it, which is why
        // it is nonzero in nearly every case.
        Handle reference;
        Handle expected;
        // The code the reader hands back, which is not always the one in the data: codes 4 and 5
        // come back as they are, while 1, 7 and the relative ones are reported as 0.
        std::uint8_t code;
        // The end without the shift, which the loop adds. A 0 turns the position check off and is
        // used for the two cases whose value bytes are cut.
        std::uint64_t end_bit;
    };
    // The counter is capped at 8: 0x0C asks for 12 bytes, but only 8 are taken, ending at 8 + 64 =
    // 72 with the byte 9 unread. In a cut value the missing bytes are the low ones, so AB CD with
    // counter 4 gives 0xABCD0000, and 0x12 with counter 3 gives 0x120000 before 0x100 is added.
    const Case cases[] = {
        {"0x68: reference + 1, no value bytes", {0x68, 0xFF, 0xFF}, 0x100, 0x101, 0, 8},
        {"0x0C: exactly 8 value bytes",
         {0x0C, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         0x100,
         0x0102030405060708ULL,
         0,
         72},
        {"code 1 counter 2", {0x12, 0x01, 0x02}, 0x100, 0x0102, 0, 24},
        {"code 4 is reported", {0x41, 0x2A}, 0x100, 0x2A, 4, 16},
        {"code 7: 0 and the bytes stay unread", {0x72, 0xAA, 0xBB}, 0x100, 0, 0, 8},
        {"code 8: reference - 1", {0x81, 0xAA}, 0x100, 0xFF, 0, 8},
        {"code 8 wraps below 0", {0x80}, 0, ~Handle{0}, 0, 8},
        {"code 0xA: reference + value", {0xA1, 0x10}, 0x100, 0x110, 0, 16},
        {"code 0xC: reference - value", {0xC1, 0x10}, 0x100, 0xF0, 0, 16},
        {"code 0xF: 0", {0xF3, 1, 2, 3}, 0x100, 0, 0, 8},
        {"counter 0: value 0", {0x50}, 0x100, 0, 5, 8},
        // Value bytes cut by the end of the data read as zeros.
        {"counter 4 with 2 bytes left", {0x54, 0xAB, 0xCD}, 0x100, 0xABCD0000, 5, 0},
        {"code 0xA, counter 3 with 1 byte left", {0xA3, 0x12}, 0x100, 0x120100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At every bit offset: the bytes after `shift` set bits, the rest of the last byte clear.
        for (int shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(shift);
            // The bits are rewritten for each shift, so the same reference starts at a different
            // bit each time. The set filler bits differ from the clear padding at the end, which
            // keeps the cut values reading as zeros at every shift.
            DwgBitWriter w;
            for (int i = 0; i < shift; ++i)
                w.b(true);
            for (const std::uint8_t byte : c.bytes)
                w.rc(byte);
            DwgBitReader r = reader_over(w.bytes());
            // ASSERT rather than EXPECT, since a misread filler bit would leave the reader at the
            // wrong place and make the checks after it meaningless.
            for (int i = 0; i < shift; ++i)
                ASSERT_EQ(dwg_read_bit(r), 1);
            // A value that no 4-bit code can have, so the check below also proves that the call
            // sets code, even when it reports 0.
            std::uint8_t code = 0xEE;
            EXPECT_EQ(dwg_read_handle_ref(r, c.reference, code), c.expected);
            EXPECT_EQ(code, c.code);
            if (c.end_bit != 0) {
                EXPECT_EQ(dwg_bit_position(r), c.end_bit + static_cast<std::uint64_t>(shift));
            }
        }
    }
}

// A run of references gives what reading them one by one gives, with the same reader state after:
// every code (those that take no value bytes leave them to be read as the next code) with counters
// up to past 8, at every start bit, in data cut anywhere, and asked for more than the data holds.
TEST(DwgBitReader, HandleReferenceRunsMatchSingleReferences) {
    // Each of the 16 codes appears with 6 counters, giving 96 written references in 448 bytes.
    // Counter 12 gets only 8 value bytes, in line with the cap of the reader.
    Bytes data;
    for (std::uint8_t code = 0; code < 16; ++code)
        for (const std::uint8_t counter : {0, 1, 2, 3, 8, 12}) {
            data.push_back(static_cast<std::uint8_t>(code << 4 | counter));
            const Bytes value =
                test::counting_bytes(0x80u + code * 7u + counter, std::min<std::size_t>(counter, 8));
            data.insert(data.end(), value.begin(), value.end());
        }
    // Nonzero, so a run that confuses relative and absolute codes gives different handles.
    const Handle reference = 0x4000;
    // Every length up to 24 is tried so that cuts fall at each place within the first references;
    // after that the step of 37 (61, 98 and so on) keeps the number of combinations down.
    for (std::size_t size = 0; size <= data.size(); size += size < 24 ? 1 : 37) {
        const Bytes bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
        for (int shift = 0; shift < 8; ++shift) {
            // Count 0 has to leave both list and reader alone. A reference takes at least one
            // byte, so data.size() references are more than the cut data can hold and the run has
            // to go on past its end.
            for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, data.size()}) {
                SCOPED_TRACE(testing::Message()
                             << size << " bytes, shift " << shift << ", " << count << " refs");
                DwgBitReader run = reader_over(bytes);
                (void)dwg_read_bits(run, shift);
                // Copied after the skip, so both readers start from the same state and later
                // differences come from the run alone.
                DwgBitReader single = run;
                // The element already in the list shows that the run appends and does not clear or
                // overwrite what the caller has.
                std::vector<Handle> got = {7};
                dwg_read_handle_refs(run, reference, count, got);
                std::vector<Handle> expected = {7};
                for (std::size_t i = 0; i < count; ++i)
                    expected.push_back(dwg_read_handle_ref(single, reference));
                EXPECT_EQ(got, expected);
                // These three fields are compared directly because equal handles do not prove
                // equal state: a stale current_byte would only spoil the next read at a shifted
                // position. The raw short at the end makes that next read.
                EXPECT_EQ(run.next_byte_index, single.next_byte_index);
                EXPECT_EQ(run.bit_shift, single.bit_shift);
                EXPECT_EQ(run.current_byte, single.current_byte);
                EXPECT_EQ(dwg_read_raw_short(run), dwg_read_raw_short(single));
            }
        }
    }
}

// Raw bytes at a shift are joined from two neighbours. In the first case the low 5 bits of 0xA7,
// 00111, and the top 3 of 0x11, 000, make 0x38. The sixth byte would need a byte after 0x55, so it
// reads as 0 as a whole and the 5 bits that are left do not show up in it.
TEST(DwgBitReader, RunsAtTheEndOfTheData) {
    struct Case {
        const char* name;
        Bytes bytes;
        int skip_bits;
        Bytes expected;
        // In each case this equals the number of data bytes: a read past the end stops the index
        // there instead of counting the bytes it could not get.
        std::uint64_t next_byte_index;
    };
    const Case cases[] = {
        // Shift 3 after byte 0 is fetched: 5 whole bytes remain.
        {"8 bytes at shift 3 with 5 left",
         {0xA7, 0x11, 0x22, 0x33, 0x44, 0x55},
         3,
         {0x38, 0x89, 0x11, 0x9A, 0x22, 0, 0, 0},
         6},
        {"8 bytes at shift 3 with none left", {0xA0}, 3, {0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"8 bytes at shift 0 with 2 left", {0x11, 0x22}, 0, {0x11, 0x22, 0, 0, 0, 0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitReader r = reader_over(c.bytes);
        (void)dwg_read_bits(r, c.skip_bits);
        // Whole bytes leave the bit offset as it was, and that has to hold even when the data runs
        // out in the middle of the run.
        const std::uint8_t shift = r.bit_shift;
        Bytes out(8, 0);
        dwg_read_raw_bytes(r, out.data(), out.size());
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(r.next_byte_index, c.next_byte_index);
        EXPECT_EQ(r.bit_shift, shift);
    }
}

// Runs of up to 8 bits read in one step give what reading them bit by bit gives, with the same
// reader state after, at every start bit, across byte ends and past the end of the data.
TEST(DwgBitReader, BitRunsMatchSingleBits) {
    // The empty buffer and lengths of one to three bytes put the end of the data inside, right
    // after and well before the bits that are asked for.
    const Bytes datas[] = {{}, {0xA5}, {0x96, 0x3C}, {0xFF, 0x01, 0x80}};
    for (const Bytes& data : datas) {
        // Goes two bits past the end on purpose; the seek stops at the end, so those starts repeat
        // the read from there.
        for (std::uint64_t start = 0; start <= data.size() * 8 + 2; ++start) {
            // The counts go beyond the valid 0 to 8. With -1 the loop below does not run, so the
            // expected result is 0 with no bits taken, and 9 and 10 must behave like 8.
            for (int count = -1; count <= 10; ++count) {
                SCOPED_TRACE(testing::Message()
                             << data.size() << " bytes, bit " << start << ", count " << count);
                DwgBitReader fast = reader_over(data);
                dwg_seek_bit(fast, static_cast<std::int64_t>(start));
                DwgBitReader slow = fast;
                const std::uint8_t value = dwg_read_bits(fast, count);
                std::uint8_t expected = 0;
                // The first bit read becomes the highest of the result: 0xA5 starts with 1, 0, 1,
                // so a count of 3 gives 5.
                for (int i = 0; i < std::min(count, 8); ++i)
                    expected = static_cast<std::uint8_t>((expected << 1) | dwg_read_bit(slow));
                EXPECT_EQ(value, expected);
                EXPECT_EQ(fast.next_byte_index, slow.next_byte_index);
                EXPECT_EQ(fast.bit_shift, slow.bit_shift);
                EXPECT_EQ(fast.current_byte, slow.current_byte);
                EXPECT_EQ(dwg_read_raw_short(fast), dwg_read_raw_short(slow));
            }
        }
    }
}

// Raw shorts, longs and doubles give what their bytes read one by one give, with the same reader
// state after, at every start bit, whole in the data or running past its end.
TEST(DwgBitReader, RawNumbersMatchTheirBytes) {
    // Twelve bytes leave room for a whole 8-byte double at many start bits, while the shorter
    // sizes cut it at each possible length.
    const Bytes data = {0x81, 0x7E, 0x00, 0xFF, 0x3C, 0xC3, 0x5A, 0xA5, 0x01, 0x80, 0x40, 0x02};
    for (std::size_t size = 0; size <= data.size(); ++size) {
        const Bytes bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
        for (std::uint64_t start = 0; start <= size * 8 + 1; ++start) {
            SCOPED_TRACE(testing::Message() << size << " bytes, bit " << start);
            DwgBitReader base = reader_over(bytes);
            dwg_seek_bit(base, static_cast<std::int64_t>(start));
            // Puts the bytes together with the first one lowest, so 0x81 0x7E becomes 0x7E81. It
            // goes through dwg_read_raw_bytes, so the number readers are checked against the byte
            // run, whose behaviour at the end of the data has its own test above.
            const auto by_bytes = [&](std::size_t n, DwgBitReader& r) {
                std::uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                dwg_read_raw_bytes(r, b, n);
                std::uint64_t v = 0;
                // Testing before the decrement lets the unsigned index stop at 0 without wrapping.
                for (std::size_t i = n; i-- > 0;)
                    v = (v << 8) | b[i];
                return v;
            };
            const auto same_state = [](const DwgBitReader& a, const DwgBitReader& b) {
                EXPECT_EQ(a.next_byte_index, b.next_byte_index);
                EXPECT_EQ(a.bit_shift, b.bit_shift);
                EXPECT_EQ(a.current_byte, b.current_byte);
            };
            // Both are reset to base before each of the three widths, since the comparison itself
            // moves them.
            DwgBitReader fast = base;
            DwgBitReader slow = base;
            // Both reads happen inside the macro, so the state can be compared only after it.
            EXPECT_EQ(dwg_read_raw_short(fast), by_bytes(2, slow));
            same_state(fast, slow);
            fast = base;
            slow = base;
            EXPECT_EQ(dwg_read_raw_long(fast), by_bytes(4, slow));
            same_state(fast, slow);
            fast = base;
            slow = base;
            // The bytes can form a NaN, which is not equal to itself, so only the bit patterns can
            // be compared.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(dwg_read_raw_double(fast)), by_bytes(8, slow));
            same_state(fast, slow);
        }
    }
}

TEST(DwgBitReader, EmptyBufferYieldsZeros) {
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        const Bytes empty;
        // Past the end each bit reads as 0, so every prefix is 00. For a BD that means a full
        // double made of zeros, while for a DD it means the default unchanged, which is why that
        // read gives 6.5. The extrusion comes out as the zero vector and not the z axis, because
        // its flag reads as 0 too.
        const std::vector<std::function<void(DwgBitReader&)>> reads = {
            [](auto& r) { EXPECT_EQ(dwg_read_bit(r), 0); },
            [](auto& r) { EXPECT_EQ(dwg_read_bit_pair(r), 0); },
            [](auto& r) { EXPECT_EQ(dwg_read_bit_short(r), 0); },
            [](auto& r) { EXPECT_EQ(dwg_read_bit_long(r), 0u); },
            [](auto& r) { EXPECT_EQ(dwg_read_bit_long_long(r), 0u); },
            [](auto& r) { EXPECT_EQ(dwg_read_bit_double(r), 0.0); },
            [](auto& r) { EXPECT_EQ(dwg_read_bit_double_default(r, 6.5), 6.5); },
            [](auto& r) { EXPECT_EQ(dwg_read_raw_char(r), 0); },
            [](auto& r) { EXPECT_EQ(dwg_read_raw_short(r), 0); },
            [](auto& r) { EXPECT_EQ(dwg_read_raw_long(r), 0u); },
            [](auto& r) { EXPECT_EQ(dwg_read_raw_double(r), 0.0); },
            [](auto& r) { EXPECT_EQ(dwg_read_3bd(r), (Point3{})); },
            [](auto& r) { EXPECT_EQ(dwg_read_2rd(r), (Point2{})); },
            [](auto& r) { EXPECT_EQ(dwg_read_bit_extrusion(r), (Vector3{})); },
            [](auto& r) { EXPECT_EQ(dwg_read_bit_thickness(r), 0.0); },
            [](auto& r) { EXPECT_EQ(dwg_read_object_type(r), 0); },
            [](auto& r) {
                // Preset to something other than 0 to prove that the call overwrites it. The
                // missing byte reads as code 0 with counter 0, so the 0x55 must not appear in the
                // result.
                std::uint8_t code = 9;
                EXPECT_EQ(dwg_read_handle_ref(r, 0x55, code), 0u);
                EXPECT_EQ(code, 0);
            },
            [](auto& r) { EXPECT_EQ(dwg_read_variable_text(r), ""); },
            [](auto& r) {
                // The requested length is kept even without data; a caller gets three zeros and
                // not a shorter vector.
                EXPECT_EQ(dwg_read_byte_vector(r, 3), (Bytes{0, 0, 0}));
            },
        };
        for (std::size_t i = 0; i < reads.size(); ++i) {
            SCOPED_TRACE(i);
            // Each read gets a new reader, so none depends on the state that another left.
            DwgBitReader r = reader_over(empty, v);
            reads[i](r);
            // The index may not pass the length, here 0, however much was asked for.
            EXPECT_EQ(r.next_byte_index, 0u);
        }
    }
}

TEST(DwgBitReader, PositionsAndSeeks) {
    const Bytes bytes{0x12, 0x34, 0x56};
    struct Case {
        std::int64_t seek;
        std::uint64_t position;
        std::uint64_t next_byte_index;
        std::uint8_t first_bits;  // the next 4 bits
    };
    // Seeks outside the data are clamped: 1000 goes to the end, bit 24, and -5 to the start. Bit 9
    // is the second bit of 0x34 (00110100), so the next four are 0110, or 6.
    const Case cases[] = {
        {0, 0, 0, 0x1}, {4, 4, 1, 0x2}, {9, 9, 2, 0x6}, {24, 24, 3, 0}, {1000, 24, 3, 0}, {-5, 0, 0, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seek);
        DwgBitReader r = reader_over(bytes);
        dwg_seek_bit(r, c.seek);
        EXPECT_EQ(dwg_bit_position(r), c.position);
        // At a byte boundary the index names the byte still to be fetched, so bit 24 gives 3.
        // Inside a byte that byte has already been fetched and the index is one further: bit 9
        // lies in byte 1 and gives 2.
        EXPECT_EQ(r.next_byte_index, c.next_byte_index);
        EXPECT_LE(r.next_byte_index, r.length);
        EXPECT_EQ(dwg_read_bits(r, 4), c.first_bits);
    }
}

}  // namespace
}  // namespace cad
