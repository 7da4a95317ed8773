// Damaged copies of real drawings: a read either fails with an error naming what is missing or
// succeeds with a warning for each part it could not read, never as a sound drawing.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> warnings(const Document& document) {
    std::vector<std::string> out;
    for (const auto& note : document.notifications.entries)
        if (note.kind == NOTIFICATION_FAILURE) out.push_back(note.message);
    return out;
}

std::vector<std::string> codes(const DwgLoadSummary& summary) {
    std::vector<std::string> out;
    for (const auto& diagnostic : summary.diagnostics)
        out.push_back(diagnostic.code);
    return out;
}

TEST(DwgDamagedFiles, CutBeforeTheSectionsFails) {
    CAD_REQUIRE_HOSTILE(hostile);
    const Bytes file = file_bytes(hostile / "dwg_cut_before_sections.dwg");
    ASSERT_EQ(file.size(), 98u);
    auto strict = read_dwg_bytes(file, nullptr, false);
    ASSERT_FALSE(strict);
    EXPECT_EQ(
        display_read_error(strict.error()),
        "Parse error: Damaged DWG file: the header variables, the classes and the object map are all "
        "unreadable (header variables: IO error: failed to fill whole buffer; classes: IO error: failed "
        "to fill whole buffer; object map: IO error: failed to fill whole buffer)");

    // The fail-safe read goes on and says what is missing.
    auto failsafe = read_dwg_bytes(file, nullptr, true);
    ASSERT_TRUE(failsafe);
    EXPECT_EQ(warnings(failsafe->document),
              (std::vector<std::string>{
                  "Failed to extract classes section: IO error: failed to fill whole buffer",
                  "Failed to extract header section: IO error: failed to fill whole buffer",
                  "Failed to extract handles section: IO error: failed to fill whole buffer",
                  "Classes unreadable: the default class list is used",
                  "Header variables unreadable: default values are used",
                  "Object map unreadable: no object of the drawing can be located",
              }));
}

TEST(DwgDamagedFiles, ObjectMapDamage) {
    CAD_REQUIRE_HOSTILE(hostile);
    CAD_REQUIRE_CORPUS(corpus);
    const Bytes sound = file_bytes(corpus / "sample_2000.dwg");
    auto reference = read_dwg_bytes(sound, nullptr, false);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->details->object_map.size(), 61u);
    EXPECT_TRUE(warnings(reference->document).empty());

    // The first page's size with a flipped bit: the map stops at once, and says so.
    auto flipped = read_dwg_bytes(file_bytes(hostile / "dwg_objmap_bitflip.dwg"), nullptr, false);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->details->object_map.size(), 0u);
    EXPECT_EQ(warnings(flipped->document),
              (std::vector<std::string>{
                  "Object map stopped early at offset 0: page size 32937 is outside 3..2048",
                  "Object map unreadable: no object of the drawing can be located",
              }));
    EXPECT_EQ(codes(flipped->summary), (std::vector<std::string>{"handles-damaged", "handles-missing"}));
    EXPECT_EQ(flipped->document.classes.records.size(), reference->document.classes.records.size());
    EXPECT_EQ(flipped->document.header.handseed, reference->document.header.handseed);

    // A flipped bit in an offset of the first page: the CRC says so and the records stay.
    constexpr std::size_t MAP_AT = 21705;  // the handles locator of sample_2000.dwg
    Bytes damaged = sound;
    damaged[MAP_AT + 11] ^= 0x01;
    auto crc = read_dwg_bytes(damaged, nullptr, false);
    ASSERT_TRUE(crc);
    EXPECT_EQ(crc->details->object_map.size(), 61u);
    // The offsets are stored as differences: from the flipped one on, the records are looked for
    // in the wrong places, and the document builder notes each record it cannot read.
    const auto crc_warnings = warnings(crc->document);
    ASSERT_GE(crc_warnings.size(), 2u);
    EXPECT_EQ(crc_warnings[0].rfind("Object map page at offset 0 has CRC ", 0), 0u) << crc_warnings[0];
    EXPECT_NE(crc_warnings[0].find("; its "), std::string::npos);
    const std::vector<std::string> crc_codes = codes(crc->summary);
    ASSERT_EQ(crc_codes.size(), crc_warnings.size());
    EXPECT_EQ(crc_codes[0], "handles-damaged");
    for (std::size_t i = 1; i < crc_codes.size(); ++i)
        EXPECT_EQ(crc_codes[i].rfind("record-", 0), 0u) << crc_codes[i];
}

}  // namespace
}  // namespace cad
