// The check word that follows each object record of AC1012, AC1014 and AC1015 files.

#include "core/dwg/record_check.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_build_state.h"
#include "core/dwg/handle_reader.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;

// The CRC-16 one bit at a time, as the format defines it.
std::uint16_t bitwise_crc16(const Bytes& bytes, std::uint16_t seed) {
    std::uint16_t crc = seed;
    for (const std::uint8_t b : bytes) {
        // The register is reflected: a byte enters at the low end, and each step shifts right and
        // folds in 0xA001 when the bit shifted out is 1. From seed 0, the single byte 0x01 gives
        // 0xA001 after the first step and 0xC0C1 after the eighth.
        crc = static_cast<std::uint16_t>(crc ^ b);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

// Compares the library's CRC with the bitwise one above on random input. The generator's seed is
// fixed, so a failing round, printed by its number, comes back with the same bytes on the next
// run.
TEST(DwgRecordCheck, Crc16OfEveryByteAndSeed) {
    std::mt19937 random(23);
    for (int round = 0; round < 400; ++round) {
        Bytes bytes(random() % 70);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // Round 0 uses seed 0 and round 1 the seed of the records; later rounds keep the low 16
        // bits of a random number.
        const auto seed = static_cast<std::uint16_t>(round < 2 ? DWG_RECORD_CRC_SEED * round : random());
        ASSERT_EQ(dwg_crc16(bytes, seed), bitwise_crc16(bytes, seed)) << round;
    }
}

// A record of `data` framed as the files frame it: MS size, the data, the check word low byte first.
Bytes framed_record(const Bytes& data, DwgFormatFamily family = DwgFormatFamily::R2000) {
    Bytes out = test::dwg_modular_short(data.size());
    // From AC1024 on the handle stream's size in bits follows, one byte here.
    if (family == DwgFormatFamily::R2010Plus) out.push_back(0x28);
    out.insert(out.end(), data.begin(), data.end());
    // The sum covers everything written so far, the size included, so a damaged size is caught as
    // well as damaged data.
    const std::uint16_t crc = bitwise_crc16(out, 0xC0C1);
    out.push_back(static_cast<std::uint8_t>(crc));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

Bytes record_data(std::size_t size) {
    Bytes data(size);
    // Neighbouring bytes differ, and the last byte of 40 is 39 * 7 + 3 = 276, cut to 0x14, so the
    // case that zeroes it does change the record.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return data;
}

TEST(DwgRecordCheck, EachRecordAgainstItsCheckWord) {
    // Each section holds 3 bytes before the record, which starts at offset 3, and 4 after it
    // unless the case cuts the section.
    struct Case {
        const char* name;
        std::size_t data_size;
        std::function<void(Bytes& record)> damage;
        std::int64_t offset;
        std::size_t cut_after;  // bytes of the record kept; all when 0
        DwgRecordCheck expected;
    };
    const auto none = [](Bytes&) {};
    // A record of 40 data bytes takes 2 + 40 + 2 = 44 and fills offsets 3 to 46 of a 51-byte
    // section. Keeping 43 or 42 bytes leaves the data whole but not the check word, which is
    // PastSectionEnd; keeping 30 cuts the data, which is Unchecked. 0x8005 exceeds the 15 bits one
    // size word holds; flipping r[2] turns the second word from 1 to 0, so the size reads as 5.
    const std::vector<Case> cases = {
        {"sound", 40, none, 3, 0, DwgRecordCheck::Passed},
        {"sound, two-word size", 0x8005, none, 3, 0, DwgRecordCheck::Passed},
        {"sound, empty", 0, none, 3, 0, DwgRecordCheck::Passed},
        {"one data bit flipped", 40, [](Bytes& r) { r[20] ^= 0x10; }, 3, 0, DwgRecordCheck::Failed},
        {"last data byte zeroed", 40, [](Bytes& r) { r[r.size() - 3] = 0; }, 3, 0, DwgRecordCheck::Failed},
        {"check word stored high byte first", 40,
         [](Bytes& r) { std::swap(r[r.size() - 1], r[r.size() - 2]); }, 3, 0, DwgRecordCheck::Failed},
        {"check word zeroed", 40, [](Bytes& r) { r[r.size() - 1] = r[r.size() - 2] = 0; }, 3, 0,
         DwgRecordCheck::Failed},
        {"second size word damaged", 0x8005, [](Bytes& r) { r[2] ^= 0x01; }, 3, 0, DwgRecordCheck::Failed},
        {"size one smaller", 40, [](Bytes& r) { r[0] = 39; }, 3, 0, DwgRecordCheck::Failed},
        {"check word cut by the section end", 40, none, 3, 2 + 40 + 1, DwgRecordCheck::PastSectionEnd},
        {"check word wholly past the section end", 40, none, 3, 2 + 40, DwgRecordCheck::PastSectionEnd},
        {"data cut by the section end", 40, none, 3, 30, DwgRecordCheck::Unchecked},
        {"overlong size", 40,
         [](Bytes& r) {
             // Four words with their continuation bit set now stand before the real size, so the
             // size runs on past the words a sound one takes.
             r.insert(r.begin(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
         },
         3, 0, DwgRecordCheck::Unchecked},
        {"negative offset", 40, none, -1, 0, DwgRecordCheck::Unchecked},
        {"offset at the section end", 40, none, 3 + 44 + 4, 0, DwgRecordCheck::Unchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record = framed_record(record_data(c.data_size));
        c.damage(record);
        if (c.cut_after != 0) record.resize(c.cut_after);
        Bytes section{0xAA, 0xBB, 0xCC};
        section.insert(section.end(), record.begin(), record.end());
        // A cut record must be the last thing in the section, or these bytes would stand in for
        // the ones it lost.
        if (c.cut_after == 0) section.insert(section.end(), {1, 2, 3, 4});
        EXPECT_EQ(dwg_check_record_word(section, c.offset), c.expected);
    }
}

std::vector<std::string> warnings_of(const DwgBuildState& state) {
    std::vector<std::string> out;
    for (const auto& note : state.notifications.entries)
        if (note.kind == NOTIFICATION_FAILURE) out.push_back(note.message);
    return out;
}

TEST(DwgRecordCheck, WarnsOfEachFailingRecord) {
    // 24 records of handles 0x100 up; the listed ones damaged. Failing records are named one by
    // one up to the limit, in catalogue order whatever the threads; the rest come as one summary.
    struct Case {
        const char* name;
        DwgFormatFamily family;
        // Indexes into the 24 records. {17, 2} is listed out of order, yet the warnings are
        // expected as 0x102, then 0x111.
        std::vector<std::size_t> damaged;
        std::vector<std::string> expected;
    };
    const std::string tail = " fails its check word: its data is damaged and what it shows may be wrong";
    std::vector<std::size_t> all(24);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    std::vector<std::string> all_named;
    for (std::size_t i = 0; i < DWG_RECORD_CHECK_NAMED_LIMIT; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%zX", 0x100 + i);
        all_named.push_back("Record at handle 0x" + std::string(text) + tail);
    }
    // 24 damaged records less the 16 named leave 8, starting at 0x100 + 16 = 0x110. Both numbers
    // are fixed text, so a change of DWG_RECORD_CHECK_NAMED_LIMIT needs a change here.
    all_named.push_back(
        "8 more records fail their check words, the first at handle 0x110: their data is damaged and what "
        "they show may be wrong");
    const std::vector<Case> cases = {
        {"sound AC15", DwgFormatFamily::R2000, {}, {}},
        {"two damaged AC15",
         DwgFormatFamily::R2000,
         {17, 2},
         {"Record at handle 0x102" + tail, "Record at handle 0x111" + tail}},
        {"one damaged AC12", DwgFormatFamily::R13R14, {23}, {"Record at handle 0x117" + tail}},
        {"all damaged AC15", DwgFormatFamily::R2000, all, all_named},
        {"two damaged AC18",
         DwgFormatFamily::R2004,
         {0, 5},
         {"Record at handle 0x100" + tail, "Record at handle 0x105" + tail}},
        {"one damaged AC21", DwgFormatFamily::R2007, {0}, {"Record at handle 0x100" + tail}},
        {"one damaged AC24, whose check covers the handle stream's size too",
         DwgFormatFamily::R2010Plus,
         {3},
         {"Record at handle 0x103" + tail}},
        {"sound AC24", DwgFormatFamily::R2010Plus, {}, {}},
    };
    platform::WorkPool pool(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgObjectReader reader;
        reader.family = c.family;
        DwgBuildState state;
        for (std::size_t i = 0; i < all.size(); ++i) {
            Bytes record = framed_record(record_data(10 + i), c.family);
            // Byte 5 lies in the data in both framings: it is data byte 3 after a two-byte size,
            // or data byte 2 when the handle stream's size comes between. The shortest record has
            // 10 data bytes.
            if (std::find(c.damaged.begin(), c.damaged.end(), i) != c.damaged.end()) record[5] ^= 0x80;
            // The offset is the section's length before the record is appended, so the entry has
            // to be made first.
            state.catalogue.push_back(
                DwgRecordCatalogEntry{0x100 + i, static_cast<std::int64_t>(reader.section.size()), 0, 1});
            reader.section.insert(reader.section.end(), record.begin(), record.end());
        }
        state.reader = &reader;
        dwg_report_record_checks(state, pool);
        EXPECT_EQ(warnings_of(state), c.expected);
        // The summary counts as one diagnostic too, and like the named ones it must carry a handle
        // and the offset of that handle's record.
        ASSERT_EQ(state.diagnostics.entries.size(), c.expected.size());
        for (const ReaderDiagnostic& diagnostic : state.diagnostics.entries) {
            EXPECT_EQ(diagnostic.code, "record-check-failed");
            ASSERT_TRUE(diagnostic.handle && diagnostic.byte_offset);
            EXPECT_EQ(*diagnostic.byte_offset,
                      static_cast<std::uint64_t>(state.catalogue[*diagnostic.handle - 0x100].offset));
        }
    }
}

}  // namespace
}  // namespace cad
