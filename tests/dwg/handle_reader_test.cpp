// The object map section and the modular numbers.

#include "core/dwg/handle_reader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::concat;

// Copies the entries into a std::map so that a comparison does not depend on iteration order. A
// std::map would also swallow a repeated handle, so the test of order and uniqueness further down
// compares a vector instead.
std::map<Handle, std::int64_t> ordered(const DwgObjectMap& map) {
    return {map.begin(), map.end()};
}

// A page is a big-endian size word, then records of a handle delta and a signed offset delta, then
// a two-byte check word. The size counts itself and the records but not the check word: 00 06
// covers four record bytes. Both sums start at zero in a new page, so {5, 1000} followed by a page
// with {3, 20} gives handle 3, not 8.
TEST(DwgObjectMap, Pages) {
    using test::dwg_object_map_final_page;
    using test::dwg_object_map_page;
    struct Case {
        const char* name;
        Bytes section;
        std::map<Handle, std::int64_t> expected;
    };
    // In the last byte of a signed number 0x40 is the sign and the six bits below it are
    // magnitude, so 0x41 is -1 and offset 10 becomes 9. In 81 41 the first byte gives 1 and goes
    // on, the second adds 1 << 7 and the sign: -129. The bytes 08 01 are size 2049, over the
    // limit, so the page with handle 2 behind it is not reached. In the overlong case the record
    // 01 05 is complete before the run of 0x81 starts, so it stays.
    const Case cases[] = {
        {"final page only", dwg_object_map_final_page(), {}},
        {"empty section", {}, {}},
        {"running sums",
         concat({dwg_object_map_page({{1, 100}, {1, 50}}), dwg_object_map_final_page()}),
         {{1, 100}, {2, 150}}},
        {"each page starts afresh",
         concat(
             {dwg_object_map_page({{5, 1000}}), dwg_object_map_page({{3, 20}}), dwg_object_map_final_page()}),
         {{5, 1000}, {3, 20}}},
        {"negative delta 0x41",
         concat({Bytes{0x00, 0x06, 0x01, 0x0A, 0x01, 0x41, 0x00, 0x00}}),
         {{1, 10}, {2, 9}}},
        {"0x81 0x41 is -129", concat({Bytes{0x00, 0x05, 0x01, 0x81, 0x41, 0x00, 0x00}}), {{1, -129}}},
        {"later page wins",
         concat(
             {dwg_object_map_page({{7, 100}}), dwg_object_map_page({{7, 300}}), dwg_object_map_final_page()}),
         {{7, 300}}},
        {"page size 2049 ends the map",
         concat({dwg_object_map_page({{1, 10}}), Bytes{0x08, 0x01, 0x01, 0x05, 0, 0},
                 dwg_object_map_page({{2, 20}})}),
         {{1, 10}}},
        {"entries cut off by the section end keep the value so far", Bytes{0x00, 0x10, 0x02, 0x85}, {{2, 5}}},
        {"large deltas",
         concat({dwg_object_map_page({{0x123456789, 1LL << 40}, {1, -(1LL << 40)}})}),
         {{0x123456789, 1LL << 40}, {0x12345678A, 0}}},
        {"an overlong MC ends the map",
         concat({Bytes{0x00, 0x10, 0x01, 0x05}, Bytes(12, 0x81), Bytes{0x00, 0x00}}),
         {{1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ordered(dwg_read_object_map(c.section)), c.expected);
    }
}

std::string hex4(std::uint16_t v) {
    char buffer[8];
    // The result is six characters and a terminator, which fits the eight-byte buffer. The cast
    // matches %X, which takes an unsigned int, while a uint16_t passed as a variadic argument
    // would be promoted to int.
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(v));
    return buffer;
}

// A page whose check word is replaced by `crc`.
Bytes with_crc(Bytes page, std::uint16_t crc) {
    // The check word is stored high byte first, so 0x1234 becomes 12 34. The page is taken by
    // value, which leaves the caller's copy as it was, and it must hold at least two bytes or the
    // indexes wrap.
    page[page.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
    page[page.size() - 1] = static_cast<std::uint8_t>(crc);
    return page;
}

// Faults fall into two groups. A check word that differs or a page longer than the section is
// reported and leaves stopped_early false; an overlong number or a size outside 3..2048, other
// than the final page's 2, ends the reading and sets it. Records completed before the fault stay
// in the map either way.
TEST(DwgObjectMap, FaultsNameTheirOffsetAndKeepWhatWasRead) {
    using test::dwg_object_map_final_page;
    using test::dwg_object_map_page;
    const Bytes first = dwg_object_map_page({{1, 100}, {1, 50}});
    // The check word does not cover itself, so its two bytes are left off before the expected CRC
    // is computed.
    const Bytes first_body(first.begin(), first.end() - 2);
    const std::uint16_t first_crc = test::dwg_object_map_crc(first_body);
    struct Case {
        const char* name;
        Bytes section;
        std::map<Handle, std::int64_t> expected;
        std::vector<std::string> faults;
        bool stopped_early;
    };
    // Setting 0x80 in the high size byte adds 32768 to the size. A fault in the second page is
    // reported at first.size(), since a page's bytes include its check word. The overlong number
    // is reported where it begins, offset 4: two size bytes and the record 01 05 come before it.
    const Case cases[] = {
        {"sound pages",
         concat({first, dwg_object_map_page({{3, 7}}), dwg_object_map_final_page()}),
         {{1, 100}, {2, 150}, {3, 7}},
         {},
         false},
        {"a wrong CRC keeps the page's records and reading goes on",
         concat({with_crc(first, 0x1234), dwg_object_map_page({{3, 7}}), dwg_object_map_final_page()}),
         {{1, 100}, {2, 150}, {3, 7}},
         {"Object map page at offset 0 has CRC 0x1234, its bytes give " + hex4(first_crc) +
          "; its 2 records are kept"},
         false},
        {"the first page's size with its top bit flipped",
         concat({Bytes{static_cast<std::uint8_t>(first[0] | 0x80)}, Bytes(first.begin() + 1, first.end()),
                 dwg_object_map_final_page()}),
         {},
         {"Object map stopped early at offset 0: page size " +
          std::to_string(((first[0] | 0x80) << 8) | first[1]) + " is outside 3..2048"},
         true},
        {"page size 2049 after a sound page",
         concat({first, Bytes{0x08, 0x01, 0x01, 0x05, 0, 0}}),
         {{1, 100}, {2, 150}},
         {"Object map stopped early at offset " + std::to_string(first.size()) +
          ": page size 2049 is outside 3..2048"},
         true},
        {"page size 1",
         Bytes{0x00, 0x01},
         {},
         {"Object map stopped early at offset 0: page size 1 is outside 3..2048"},
         true},
        {"an overlong number",
         concat({Bytes{0x00, 0x10, 0x01, 0x05}, Bytes(12, 0x81), Bytes{0x00, 0x00}}),
         {{1, 5}},
         {"Object map stopped early at offset 4: overlong number in the page at offset 0"},
         true},
        {"a page cut by the end of the section",
         Bytes{0x00, 0x10, 0x02, 0x85},
         {{2, 5}},
         {"Object map page at offset 0 of size 16 runs past the end of the section (4 bytes left)"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgObjectMapReading reading = dwg_read_object_map_checked(c.section);
        EXPECT_EQ(ordered(reading.map), c.expected);
        // The texts are compared whole and in order, so a change of wording in the reader has to
        // be made here too.
        EXPECT_EQ(reading.faults, c.faults);
        EXPECT_EQ(reading.stopped_early, c.stopped_early);
    }
}

TEST(DwgObjectMap, FaultListIsBounded) {
    Bytes section;
    for (int i = 0; i < 20; ++i) {
        const Bytes page = with_crc(test::dwg_object_map_page({{1, i}}), 0);
        section.insert(section.end(), page.begin(), page.end());
    }
    const DwgObjectMapReading reading = dwg_read_object_map_checked(section);
    // Sixteen faults are listed and one closing line counts the rest: 20 - 16 = 4. The expected
    // size follows the constant but the text below does not, so changing the limit means changing
    // the 4 as well.
    ASSERT_EQ(reading.faults.size(), DWG_OBJECT_MAP_FAULT_LIMIT + 1);
    EXPECT_EQ(reading.faults.back(), "Object map: 4 further faults not listed");
    // All twenty pages set handle 1, so their records fall on one entry.
    EXPECT_EQ(reading.map.size(), 1u);
}

TEST(DwgObjectMap, Crc16) {
    // The final page of every map in the corpus: size word 00 02, check word 01 D0.
    EXPECT_EQ(dwg_crc16(Bytes{0x00, 0x02}, DWG_OBJECT_MAP_CRC_SEED), 0x01D0);
    // With no bytes to process the seed comes back unchanged.
    EXPECT_EQ(dwg_crc16(Bytes{}, 0xC0C1), 0xC0C1);
    const Bytes page = test::dwg_object_map_page({{5, 1000}, {2, -3}});
    const Bytes body(page.begin(), page.end() - 2);
    // The CRC is held against two references: the test support function, and the word the page
    // writer stored, high byte first.
    EXPECT_EQ(dwg_crc16(body, DWG_OBJECT_MAP_CRC_SEED), test::dwg_object_map_crc(body));
    EXPECT_EQ(dwg_crc16(body, DWG_OBJECT_MAP_CRC_SEED), (page[page.size() - 2] << 8) | page.back());
}

TEST(DwgObjectMap, SortedHandlesAndLookup) {
    // Handle deltas are unsigned, so going back is done by wrapping: 9, then 9 + 1000 = 1009, then
    // adding 2^64 - 1009 gives 0. Offsets run 1, 3, 6, which is why 1009 is found at 3, and handle
    // 0 leads the sorted list although it was read last.
    const DwgObjectMap map = dwg_read_object_map(
        test::dwg_object_map_page({{9, 1}, {1000, 2}, {static_cast<std::uint64_t>(-1009), 3}}));
    EXPECT_EQ(dwg_object_map_sorted_handles(map), (std::vector<Handle>{0, 9, 1009}));
    EXPECT_EQ(dwg_object_map_find(map, 1009), std::optional<std::int64_t>(3));
    EXPECT_EQ(dwg_object_map_find(map, 10), std::nullopt);
}

// The map holds one entry per handle, ascending, whatever order the pages give them in; the last
// entry read for a handle is the one kept, and every entry is found by its handle.
TEST(DwgObjectMap, EntriesAscendOnePerHandle) {
    using test::dwg_object_map_final_page;
    using test::dwg_object_map_page;
    using Entries = std::vector<std::pair<Handle, std::int64_t>>;
    struct Case {
        const char* name;
        DwgObjectMap map;
        Entries expected;
    };
    DwgObjectMap set_out_of_order;
    // Assigning through operator[] has to insert at the sorted place, not append, and the second
    // write to 0x10 has to replace 1 with 4 instead of adding an entry.
    set_out_of_order[0x30] = 3;
    set_out_of_order[0x10] = 1;
    set_out_of_order[0x20] = 2;
    set_out_of_order[0x10] = 4;
    // Offsets keep accumulating when a handle repeats: {7, 100}, {0, 5}, {1, 5} gives 100, then
    // 105 for the same handle, then 110 for handle 8. The initializer list also lets the last
    // duplicate win, so handle 5 ends at 3, where a std::map would keep the first.
    const Case cases[] = {
        {"ascending pages",
         dwg_read_object_map(concat({dwg_object_map_page({{1, 10}, {2, 20}}), dwg_object_map_page({{5, 30}}),
                                     dwg_object_map_final_page()})),
         {{1, 10}, {3, 30}, {5, 30}}},
        {"pages out of order",
         dwg_read_object_map(concat({dwg_object_map_page({{0x40, 400}, {1, 10}}),
                                     dwg_object_map_page({{0x10, 100}, {0x20, 50}}),
                                     dwg_object_map_page({{0x35, 350}}), dwg_object_map_final_page()})),
         {{0x10, 100}, {0x30, 150}, {0x35, 350}, {0x40, 400}, {0x41, 410}}},
        {"a zero handle delta repeats the handle: the later offset is kept",
         dwg_read_object_map(
             concat({dwg_object_map_page({{7, 100}, {0, 5}, {1, 5}}), dwg_object_map_final_page()})),
         {{7, 105}, {8, 110}}},
        {"a handle repeated by a later page after others",
         dwg_read_object_map(
             concat({dwg_object_map_page({{2, 20}, {1, 10}, {1, 10}}), dwg_object_map_page({{3, 99}}),
                     dwg_object_map_page({{1, 7}}), dwg_object_map_final_page()})),
         {{1, 7}, {2, 20}, {3, 99}, {4, 40}}},
        {"three entries of one handle", DwgObjectMap{{5, 1}, {3, 0}, {5, 2}, {5, 3}}, {{3, 0}, {5, 3}}},
        {"set by handle out of order", set_out_of_order, {{0x10, 4}, {0x20, 2}, {0x30, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A vector keeps the map's own order and would show a duplicate, which a comparison
        // through ordered() would hide.
        EXPECT_EQ(Entries(c.map.begin(), c.map.end()), c.expected);
        EXPECT_EQ(c.map.size(), c.expected.size());
        for (const auto& [handle, offset] : c.expected) {
            SCOPED_TRACE(handle);
            const auto found = c.map.find(handle);
            // Leaves the test before the iterator is dereferenced when the handle is missing.
            ASSERT_NE(found, c.map.end());
            EXPECT_EQ(found->second, offset);
            EXPECT_EQ(c.map.at(handle), offset);
            // The handles around an entry are absent unless they are entries too.
            for (const Handle near : {handle - 1, handle + 1}) {
                // Handles 0x40 and 0x41 are neighbours in one case, so the expected answer is
                // worked out from the list. A search that settled for the nearest entry would fail
                // here.
                const bool listed = std::any_of(c.expected.begin(), c.expected.end(),
                                                [&](const auto& entry) { return entry.first == near; });
                EXPECT_EQ(c.map.contains(near), listed);
                if (!listed) {
                    EXPECT_THROW((void)c.map.at(near), std::out_of_range);
                }
            }
        }
    }
}

// The read details and the object reader look at one map: a copy reads the map it was copied
// from, not a map of its own; without a map both read an empty one.
TEST(DwgObjectMap, SharedMapCopiesReadOneMap) {
    struct Case {
        const char* name;
        // With nullopt the shared map comes from the default constructor; an engaged but empty map
        // goes through the constructor that takes one over. Both have to behave as empty.
        std::optional<DwgObjectMap> taken_over;
        std::map<Handle, std::int64_t> entries;
    };
    const Case cases[] = {
        {"nothing taken over", std::nullopt, {}},
        {"empty map", DwgObjectMap{}, {}},
        {"entries", DwgObjectMap{{0x10, 0}, {0x2A, 96}, {0x1F, -5}}, {{0x10, 0}, {0x1F, -5}, {0x2A, 96}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgSharedObjectMap original =
            c.taken_over ? DwgSharedObjectMap(*c.taken_over) : DwgSharedObjectMap();
        const DwgSharedObjectMap copy = original;
        // Addresses are compared because two separate maps with equal entries would pass the
        // checks that follow.
        EXPECT_EQ(&copy.map(), &original.map());
        EXPECT_EQ(ordered(copy.map()), c.entries);
        EXPECT_EQ(copy.size(), c.entries.size());
        EXPECT_EQ(copy.empty(), c.entries.empty());
        for (const auto& [handle, offset] : c.entries) {
            EXPECT_TRUE(copy.contains(handle));
            EXPECT_EQ(copy.count(handle), 1u);
            EXPECT_EQ(copy.at(handle), offset);
            ASSERT_NE(copy.find(handle), copy.end());
        }
        EXPECT_FALSE(copy.contains(0x99));
        EXPECT_EQ(copy.find(0x99), copy.end());
        EXPECT_THROW((void)copy.at(0x99), std::out_of_range);
    }
}

TEST(DwgModularNumbers, LimitsAndTruncation) {
    struct Case {
        const char* name;
        Bytes bytes;
        int kind;  // 0 MS, 1 MC, 2 signed MC
        // Held unsigned for all three kinds, so a negative signed result appears as its two's
        // complement: -1 is 2^64 - 1.
        std::uint64_t value;
        // Index of the first byte not consumed; as reading starts at 0, it is also the number of
        // bytes used.
        std::size_t next;
        bool overlong;
    };
    // A modular short is little-endian words of 15 value bits whose top bit says another follows:
    // 05 80 02 00 is 5 + (2 << 15) = 65541. Four words, 60 bits, are the limit, so a set top bit
    // in the fourth is overlong and next stays 8. A modular char carries 7 bits a byte up to ten
    // bytes: nine give 63 bits and the tenth has room for one more. Running out of bytes is not
    // overlong: 85 alone gives 5.
    const Case cases[] = {
        {"MS one word", {0x34, 0x12}, 0, 0x1234, 2, false},
        {"MS two words", {0x05, 0x80, 0x02, 0x00}, 0, 5 + 2 * 32768, 4, false},
        {"MS four words",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00},
         0,
         (1ULL << 45) - 1 + (1ULL << 45),
         8,
         false},
        {"MS fifth word is damage", Bytes(10, 0xFF), 0, (1ULL << 60) - 1, 8, true},
        {"MS with one byte left", {0x05}, 0, 0, 0, false},
        {"MC ten bytes", concat({Bytes(9, 0xFF), Bytes{0x01}}), 1, 0xFFFFFFFFFFFFFFFFULL, 10, false},
        {"MC eleventh byte is damage", Bytes(11, 0xFF), 1, 0xFFFFFFFFFFFFFFFFULL, 10, true},
        {"MC cut off", {0x85}, 1, 5, 1, false},
        {"signed MC 0x41", {0x41}, 2, static_cast<std::uint64_t>(-1), 1, false},
        {"signed MC 0x81 0x41", {0x81, 0x41}, 2, static_cast<std::uint64_t>(-129), 2, false},
        {"signed MC tenth byte continuing is damage", Bytes(10, 0x80), 2, 0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgModularValue v = c.kind == 0   ? dwg_read_modular_short(c.bytes, 0)
                                  : c.kind == 1 ? dwg_read_modular_char(c.bytes, 0)
                                                : dwg_read_modular_char_signed(c.bytes, 0);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.next, c.next);
        EXPECT_EQ(v.overlong, c.overlong);
    }
}

// 1,000 pairs of FF FF and 1,000 FF bytes: bounded runs, no wide shifts.
TEST(DwgModularNumbers, HostileRuns) {
    const Bytes ff(2000, 0xFF);
    EXPECT_TRUE(dwg_read_modular_short(ff, 0).overlong);
    EXPECT_EQ(dwg_read_modular_short(ff, 0).next, 8u);
    EXPECT_TRUE(dwg_read_modular_char(Bytes(1000, 0xFF), 0).overlong);
    EXPECT_TRUE(dwg_read_modular_char_signed(Bytes(1000, 0xFF), 0).overlong);
    // 07 FF is size 2047, just within the limit of 2048, so the page is entered and the run of FF
    // is read as a handle delta. A size above the limit would be refused before any number was
    // read, and the run would go untested. The number is overlong before a record completes, so
    // the map stays empty.
    Bytes section{0x07, 0xFF};
    for (int i = 0; i < 1000; ++i)
        section.push_back(0xFF);
    EXPECT_TRUE(dwg_read_object_map(section).empty());
}

}  // namespace
}  // namespace cad
