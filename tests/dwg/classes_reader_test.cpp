// The classes section: frame errors, the class list of each layout, its ends and the index.

#include "core/dwg/classes_reader.h"

#include <gtest/gtest.h>

#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgBitWriter;
using test::DwgStreamWriter;

// Builds class sections in memory and checks what the section reader makes of them. A list of
// these entries goes through classes_section, which writes the version's head, the entries and the
// frame; read then decodes the bytes, and the tests compare the records, their order and the name
// index. The tests for frame errors and for the two head bytes skip the entry list and put their
// sections together by hand. Each test builds its own input, so they can run in any order.
struct EntrySpec {
    std::int16_t number;
    std::string dxf_name;
    // The reader's is_entity follows this value: 498 gives true, while 499 and 4 give false.
    std::uint16_t item_class_id = 499;
};

// The section head of the version (AC1018 and later: maximum class number, two bytes and a bit)
// and one entry per listed class; `in_place` writes the names into the main stream from AC1021 on.
Bytes classes_section(DwgVersion v, std::int16_t maximum, const std::vector<EntrySpec>& entries,
                      bool in_place = false, int maintenance = 0) {
    DwgStreamWriter s(v);
    // Versions before AC1018 have no head, so `maximum` never reaches their sections and the
    // callers pass 0.
    if (v >= DwgVersion::AC1018) s.main.bss(maximum).rc(0x11).rc(0x22).b(true);
    for (const EntrySpec& e : entries) {
        s.main.bss(e.number).bs(0x0481);
        // The order is part of the layout: application name, class name, DXF name. The number
        // inside the first two, as in App501, shows which entry a text was taken from.
        const std::string names[] = {"App" + std::to_string(e.number), "Cls" + std::to_string(e.number),
                                     e.dxf_name};
        for (const std::string& name : names) {
            if (in_place) {
                s.main.t(name);
            } else {
                s.t(name);
            }
        }
        s.main.b(true).bs(e.item_class_id);
        // Mostly distinct values tell the five fields apart: instance count 7, version 31,
        // maintenance version 2, then the reserved fields 0 and 1000.
        if (v >= DwgVersion::AC1018) s.main.bl(7).bl(31).bl(2).bl(0).bl(1000);
    }
    return test::dwg_classes_section(v, maintenance, test::dwg_classes_data(s));
}

Result<ClassRegistry> read(const Bytes& section, DwgVersion v, int maintenance = 0) {
    return dwg_read_classes_section(section, v, maintenance, platform::TextEncoding::Windows1252);
}

std::vector<std::int16_t> numbers(const ClassRegistry& registry) {
    std::vector<std::int16_t> out;
    // Keeps the order of the records, so a comparison with {32767, 500} also proves that nothing
    // was sorted.
    for (const ClassRecord& r : registry.records)
        out.push_back(r.class_number);
    return out;
}

TEST(DwgClasses, EveryVersionReadsItsEntries) {
    for (DwgVersion v : {DwgVersion::AC1012, DwgVersion::AC1014, DwgVersion::AC1015, DwgVersion::AC1018,
                         DwgVersion::AC1021, DwgVersion::AC1024, DwgVersion::AC1027, DwgVersion::AC1032}) {
        for (int maintenance : {0, 4}) {
            SCOPED_TRACE(testing::Message() << dwg_version_name(v) << " " << maintenance);
            // One entry for each kind of item class: the default 499, the entity value 498, and 4,
            // which is neither. The maintenance value goes to the builder and the reader alike, so
            // that both work on the same frame.
            const Bytes section = classes_section(
                v, 600, {{500, "ACDBDICTIONARYWDFLT"}, {501, "WIPEOUT", 498}, {502, "MYTHING", 4}}, false,
                maintenance);
            const Result<ClassRegistry> registry = read(section, v, maintenance);
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a success.
            ASSERT_TRUE(registry.has_value()) << registry.error().text;
            ASSERT_EQ(registry->records.size(), 3u);
            // The middle record is the telling one: its fields come out right only if every field
            // of the first entry was consumed at its exact width.
            const ClassRecord& wipeout = registry->records[1];
            EXPECT_EQ(wipeout.class_number, 501);
            EXPECT_EQ(wipeout.proxy_flags, 0x0481);
            EXPECT_EQ(wipeout.application_name, "App501");
            EXPECT_EQ(wipeout.class_name, "Cls501");
            EXPECT_EQ(wipeout.dxf_name, "WIPEOUT");
            EXPECT_TRUE(wipeout.was_proxy);
            EXPECT_EQ(wipeout.item_class_id, 498);
            EXPECT_TRUE(wipeout.is_entity);
            EXPECT_FALSE(registry->records[0].is_entity);
            EXPECT_EQ(registry->records[0].item_class_id, 499);
            EXPECT_FALSE(registry->records[2].is_entity);
            EXPECT_EQ(registry->records[2].item_class_id, 4);
            // The count is not stored before AC1018, and the record must then show 0 rather than a
            // leftover value.
            const std::int32_t counts = v >= DwgVersion::AC1018 ? 7 : 0;
            EXPECT_EQ(wipeout.instance_count, counts);
            if (v >= DwgVersion::AC1018) {
                EXPECT_EQ(wipeout.dwg_version, 31);
                EXPECT_EQ(wipeout.maintenance_version, 2);
                EXPECT_EQ(wipeout.reserved_1, 0);
                EXPECT_EQ(wipeout.reserved_2, 1000);
            }
            // The lookup ignores case and returns a pointer into `records`, hence the comparison
            // of addresses.
            EXPECT_EQ(find_class(*registry, "wipeout"), &registry->records[1]);
        }
    }
}

TEST(DwgClasses, TheListEnds) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::int16_t maximum;
        std::vector<EntrySpec> entries;
        std::vector<std::int16_t> expected;
    };
    // Reaching an end is a success that keeps the entries before it. With a maximum of 510, 509
    // and 510 are kept, 511 ends the list, and 505 is not picked up although it is in range. The
    // value -32768 has the bits of 32768 and ends the list at its first entry.
    const Case cases[] = {
        {"AC1015 accepts 32767", DwgVersion::AC1015, 0, {{32767, "A"}, {500, "B"}}, {32767, 500}},
        {"AC1015 stops at 32768", DwgVersion::AC1015, 0, {{-32768, "A"}, {500, "B"}}, {}},
        {"AC1018 stops above the maximum",
         DwgVersion::AC1018,
         510,
         {{509, "A"}, {510, "B"}, {511, "C"}, {505, "D"}},
         {509, 510}},
        {"a number below 500 ends the list",
         DwgVersion::AC1021,
         600,
         {{500, "A"}, {499, "B"}, {501, "C"}},
         {500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<ClassRegistry> registry =
            read(classes_section(c.version, c.maximum, c.entries), c.version);
        ASSERT_TRUE(registry.has_value());
        EXPECT_EQ(numbers(*registry), c.expected);
    }
}

TEST(DwgClasses, TextsWithAndWithoutAStringStream) {
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place);
        const Result<ClassRegistry> registry =
            read(classes_section(DwgVersion::AC1024, 600, {{500, "FIRST"}, {501, "SECOND"}}, in_place),
                 DwgVersion::AC1024);
        ASSERT_TRUE(registry.has_value());
        ASSERT_EQ(registry->records.size(), 2u);
        EXPECT_EQ(registry->records[0].dxf_name, "FIRST");
        EXPECT_EQ(registry->records[1].dxf_name, "SECOND");
        // The first text of the second entry is right only if all three texts of the first were
        // taken from the stream that holds them.
        EXPECT_EQ(registry->records[1].application_name, "App501");
    }
}

TEST(DwgClasses, SameNameInAnotherCaseIndexesTheLaterClass) {
    const Result<ClassRegistry> registry =
        read(classes_section(DwgVersion::AC1015, 0, {{500, "Thing"}, {501, "THING"}}), DwgVersion::AC1015);
    ASSERT_TRUE(registry.has_value());
    ASSERT_EQ(registry->records.size(), 2u);
    // Both records stay in the list; only the index folds the two spellings into one key, and the
    // later entry replaces the earlier.
    EXPECT_EQ(registry->index_by_name.size(), 1u);
    EXPECT_EQ(find_class(*registry, "thing"), &registry->records[1]);
}

TEST(DwgClasses, FrameErrors) {
    const Bytes empty_data = test::dwg_classes_section(DwgVersion::AC1015, 0, {});
    ASSERT_EQ(empty_data.size(), 38u);
    Bytes bad_sentinel = empty_data;
    // Damages the last of the 16 sentinel bytes, so a comparison that stops early would miss it.
    bad_sentinel[15] ^= 0x80;
    Bytes negative = empty_data;
    // Bytes 16 to 19 hold the data size; all ones read as -1, which must be refused before it is
    // used as a length.
    negative[16] = negative[17] = negative[18] = negative[19] = 0xFF;
    struct Case {
        const char* name;
        Bytes section;
        DwgVersion version;
        // Empty when the section must be read successfully.
        std::optional<ReadError> error;
    };
    // Two limits show here: below 34 bytes the section is too short, and from 34 to 37 it is
    // truncated, since even empty data needs 38.
    const Case cases[] = {
        {"33 bytes", Bytes(empty_data.begin(), empty_data.begin() + 33), DwgVersion::AC1015,
         ReadError::parse("Classes section too short")},
        {"34 bytes", Bytes(empty_data.begin(), empty_data.begin() + 34), DwgVersion::AC1015,
         ReadError::parse("Classes section data truncated")},
        {"37 bytes", Bytes(empty_data.begin(), empty_data.begin() + 37), DwgVersion::AC1015,
         ReadError::parse("Classes section data truncated")},
        {"38 bytes", empty_data, DwgVersion::AC1015, std::nullopt},
        {"38 bytes with the gap", empty_data, DwgVersion::AC1032,
         ReadError::parse("Classes section data truncated")},
        {"sentinel", bad_sentinel, DwgVersion::AC1015,
         ReadError::invalid_sentinel("Classes section start sentinel mismatch")},
        {"m = -1", negative, DwgVersion::AC1015, ReadError::parse("Classes section data truncated")},
        {"unknown version", empty_data, DwgVersion::Unknown, ReadError::unsupported_version("Unknown")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<ClassRegistry> registry = read(c.section, c.version);
        if (c.error) {
            ASSERT_FALSE(registry.has_value());
            EXPECT_EQ(registry.error(), *c.error);
        } else {
            ASSERT_TRUE(registry.has_value());
            EXPECT_TRUE(registry->records.empty());
        }
    }
}

// The layout from AC1018 on has two bytes between the maximum and the bit: with one, the first
// class number would start eight bits early.
TEST(DwgClasses, TwoBytesBeforeTheBit) {
    DwgBitWriter w(DwgVersion::AC1018);
    // A reader that skipped only 0xF4 would take its bit and the next number from 0x03 onward and
    // get 0xF418, outside 500 to 600, so the list would be empty.
    w.bs(600).rc(0xF4).rc(0x03).b(false);
    w.bs(500).bs(0).tv("A").tv("B").tv("ONE").b(false).bs(499).bl(0).bl(0).bl(0).bl(0).bl(0);
    const Result<ClassRegistry> registry =
        read(test::dwg_classes_section(DwgVersion::AC1018, 0, w.bytes()), DwgVersion::AC1018);
    ASSERT_TRUE(registry.has_value());
    ASSERT_EQ(registry->records.size(), 1u);
    EXPECT_EQ(registry->records[0].dxf_name, "ONE");
}

}  // namespace
}  // namespace cad
