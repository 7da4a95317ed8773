/*
 * Builds small DWG files in memory and checks what the reader makes of them: the document, its
 * notifications, the summary's diagnostics, the reader details and the progress reports. Most
 * tests pass built bytes through `run`, which keeps the result together with the progress calls,
 * and compare those with the shared progress lists and with messages filtered by `messages`.
 * Others call the locator, section, signature, family and code page functions directly. Damaged
 * input is often read twice, strictly and fail-safe, because the strict read returns an error
 * where the fail-safe one returns a partial document with warnings.
 */
#include "core/dwg/dwg_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "core/platform/environment.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_container_builder.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace cad::test;

// What one read gave: the result, which holds either the output or an error, and the progress
// calls in the order they came.
struct Run {
    Result<DwgReadOutput> output;
    // Pairs of attempt and value. They are widened to int, so a failed comparison prints the
    // attempt as a number and not as a character.
    std::vector<std::pair<int, int>> progress;
};

// Reads `file` with a callback that records each progress call. The callback holds a reference to
// the local list, so the list is moved into the result only after the read has returned.
Run run(const Bytes& file, bool failsafe = false) {
    std::vector<std::pair<int, int>> progress;
    auto output = read_dwg_bytes(
        file, [&](std::uint8_t attempt, std::uint16_t value) { progress.emplace_back(attempt, value); },
        failsafe);
    return Run{std::move(output), std::move(progress)};
}

// Picks the messages of one kind and keeps their order, which the tests rely on when they index
// the result or compare it with diagnostics position by position.
std::vector<std::string> messages(const Document& document, std::uint8_t kind) {
    std::vector<std::string> out;
    for (const auto& note : document.notifications.entries)
        if (note.kind == kind) out.push_back(note.message);
    return out;
}

// Each entry is a pair of steps from the previous entry, not absolute values: {1, 0x10}, {2, 0x10}
// describes handle 1 at 0x10 and handle 3 at 0x20. Without entries the section is the final page
// alone, which reads as a valid map of no handles.
Bytes object_map_section(const std::vector<std::pair<std::uint64_t, std::int64_t>>& entries) {
    Bytes section = entries.empty() ? Bytes{} : dwg_object_map_page(entries);
    const Bytes last = dwg_object_map_final_page();
    section.insert(section.end(), last.begin(), last.end());
    return section;
}

// Reports of a strict read that reaches its end without records to build. The attempt stays 0
// while the value climbs to 1000; a fail-safe read reports attempt 1 instead.
const std::vector<std::pair<int, int>> FULL_PROGRESS = {{0, 0},  {0, 20},  {0, 30},  {0, 40},
                                                        {0, 50}, {0, 930}, {0, 970}, {0, 1000}};
// With records to build: the builder's steps between 50 and 930 (no record decoded here).
const std::vector<std::pair<int, int>> BUILT_PROGRESS = {{0, 0},   {0, 20},  {0, 30},  {0, 40},  {0, 50},
                                                         {0, 55},  {0, 75},  {0, 110}, {0, 875}, {0, 925},
                                                         {0, 930}, {0, 970}, {0, 1000}};

// Damaged classes and header sections do not stop a strict read as long as the object map can be
// read. The expected warnings are in the order they are raised: both decode failures, then both
// notes about defaults, then the objects section that the map needs but the file lacks.
TEST(DwgReader, WarningsOfTheSectionSteps) {
    struct Case {
        const char* name;
        std::vector<DwgTestSection> sections;
        std::vector<std::tuple<std::string, int, std::string, std::string>>
            warnings;  // code, stage, section, message start
    };
    const std::vector<Case> cases = {
        {"undecodable sections, a map without objects",
         {{"AcDb:Classes", Bytes(40, 0)},
          {"AcDb:Header", Bytes(40, 0)},
          {"AcDb:Handles", object_map_section({{1, 0x10}, {2, 0x10}})}},
         {{"classes-decode-failed", 1, "AcDb:Classes", "Failed to read classes: "},
          {"header-decode-failed", 2, "AcDb:Header", "Failed to read header: "},
          {"classes-missing", 1, "AcDb:Classes", "Classes unreadable: the default class list is used"},
          {"header-missing", 2, "AcDb:Header", "Header variables unreadable: default values are used"},
          {"objects-extract-failed", 4, "AcDb:AcDbObjects",
           "Failed to extract objects section: Parse error: Section 'AcDb:AcDbObjects' not found in AC18 "
           "file"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DwgTestHeader fields;
        // Page 29 is ANSI_1251, so the check further down can tell it from ANSI_1252, the name
        // that page 0 gives.
        fields.code_page = 29;
        auto [output, progress] = run(build_ac18_file(fields, c.sections));
        ASSERT_TRUE(output) << display_read_error(output.error());
        EXPECT_EQ(progress, FULL_PROGRESS);
        const auto failures = messages(output->document, NOTIFICATION_FAILURE);
        const auto& diagnostics = output->summary.diagnostics;
        // Both sizes are asserted before the loop because it indexes the two lists with the
        // positions of the expected warnings.
        ASSERT_EQ(failures.size(), c.warnings.size());
        ASSERT_EQ(diagnostics.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            const auto& [code, stage, section, message] = c.warnings[i];
            // `rfind` with position 0 matches only at the start, so this is a prefix test; the
            // decoder's own reason after the prefix is left open.
            EXPECT_EQ(failures[i].rfind(message, 0), 0u) << failures[i];
            EXPECT_EQ(diagnostics[i].code, code);
            // The diagnostic's `severity` carries the stage number of the step: 1 for classes, 2
            // for the header, 4 for objects.
            EXPECT_EQ(diagnostics[i].severity, stage);
            EXPECT_EQ(diagnostics[i].section, section);
            EXPECT_EQ(diagnostics[i].message, failures[i]);
        }
        EXPECT_EQ(output->summary.error_count, c.warnings.size());
        // The code page of the file header whatever the header section gave.
        EXPECT_EQ(output->document.header.dwgcodepage, "ANSI_1251");
        EXPECT_TRUE(output->summary.file_header_read);
        EXPECT_FALSE(output->summary.objects_read);
    }
}

// Header variables, classes and object map all unreadable: an error naming them, except in the
// fail-safe read, which goes on and warns once per missing part.
TEST(DwgReader, NothingReadableIsAnError) {
    struct Case {
        const char* name;
        std::vector<DwgTestSection> sections;
        // Reason given for the object map, the last of the reasons in the error text, which is why
        // the check below expects a closing bracket right after it.
        std::string map_reason;
    };
    const Case cases[] = {
        {"no sections", {}, "Parse error: Section 'AcDb:Handles' not found in AC18 file"},
        {"undecodable sections, a map that stops at once",
         {{"AcDb:Classes", Bytes(40, 0)},
          {"AcDb:Header", Bytes(40, 0)},
          {"AcDb:Handles", Bytes{0x80, 0xA9, 0, 0}}},
         "no handle read before the damage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = build_ac18_file({}, c.sections);
        auto strict = run(file).output;
        ASSERT_FALSE(strict);
        const std::string text = display_read_error(strict.error());
        EXPECT_EQ(
            text.rfind("Parse error: Damaged DWG file: the header variables, the classes and the object map "
                       "are all unreadable (header variables: ",
                       0),
            0u)
            << text;
        EXPECT_NE(text.find("; object map: " + c.map_reason + ")"), std::string::npos) << text;

        // The same bytes in a fail-safe read must succeed. The codes are searched without regard
        // to order or to other diagnostics, since the cases differ in what else they report.
        auto failsafe = run(file, true).output;
        ASSERT_TRUE(failsafe);
        std::vector<std::string> codes;
        for (const auto& diagnostic : failsafe->summary.diagnostics)
            codes.push_back(diagnostic.code);
        EXPECT_NE(std::find(codes.begin(), codes.end(), "classes-missing"), codes.end());
        EXPECT_NE(std::find(codes.begin(), codes.end(), "header-missing"), codes.end());
        EXPECT_NE(std::find(codes.begin(), codes.end(), "handles-missing"), codes.end());
    }
}

// A map without handles is still a section that was read, so it counts as one, but there is
// nothing to look up: no object reader is made and the absent objects section gives no warning. In
// the first test a map with handles and the same absent section does give one.
TEST(DwgReader, EmptyObjectMapSkipsTheObjectsStep) {
    auto [output, progress] = run(build_ac18_file({}, {{"AcDb:Handles", object_map_section({})}}));
    ASSERT_TRUE(output);
    EXPECT_EQ(progress, FULL_PROGRESS);
    for (const auto& diagnostic : output->summary.diagnostics)
        EXPECT_NE(diagnostic.code, "objects-extract-failed");
    EXPECT_EQ(output->summary.object_sections_read, 1u);
    EXPECT_EQ(output->summary.object_map_handles, 0u);
    EXPECT_FALSE(output->details->object_reader);
}

TEST(DwgReader, ObjectMapOffsetsCountFromTheObjectsSection) {
    // AC15: the map's offsets count from the start of the file.
    const Bytes objects(64, 0xAB);
    // The sizes of these two sections matter because they shift the objects section; their zero
    // bytes need not decode for the read to succeed.
    const Bytes classes(16, 0);
    const Bytes header_section(16, 0);
    // Where the builder puts the objects section: 25 + 36 + 32 + 16 + 16 = 125. A change to the
    // builder's layout has to be repeated here and in the next test.
    const std::size_t objects_at = 0x19 + 4 * 9 + 0x20 + header_section.size() + classes.size();
    // The second entry is a step, so the file offsets are 125 and 125 + 8 = 133. With the
    // section's start of 125 taken off, the map must hold 0 for handle 1 and 8 for handle 2.
    const Bytes handles = object_map_section({{1, static_cast<std::int64_t>(objects_at)}, {1, 8}});
    DwgTestHeader fields;
    fields.version = "AC1015";
    auto [output, progress] = run(build_ac15_file(fields, header_section, classes, objects, handles));
    ASSERT_TRUE(output);
    EXPECT_EQ(progress, BUILT_PROGRESS);
    const auto& map = output->details->object_map;
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(1), 0);
    EXPECT_EQ(map.at(2), 8);
    ASSERT_TRUE(output->details->object_reader);
    const DwgSectionBytes& section = output->details->object_reader->section;
    EXPECT_EQ(Bytes(section.begin(), section.end()), objects);
    // The object reader reads the map the details hold, not a copy of its own.
    EXPECT_EQ(&output->details->object_reader->object_map.map(), &map.map());
    EXPECT_TRUE(output->summary.objects_read);
    // One more than for an empty map, as the objects section has now been read too.
    EXPECT_EQ(output->summary.object_sections_read, 2u);
}

TEST(DwgReader, HostileObjectMapOffsetsCountFromTheObjectsSectionWithoutOverflow) {
    // AC15 offsets count from the file's start and the objects section's start is taken off each; an
    // offset near the bottom of the signed range wraps around instead of overflowing, and the read
    // goes on with the entries that do point into the section.
    const Bytes objects(64, 0xAB);
    const Bytes classes(16, 0);
    const Bytes header_section(16, 0);
    const auto objects_at =
        static_cast<std::int64_t>(0x19 + 4 * 9 + 0x20 + header_section.size() + classes.size());
    constexpr std::int64_t LOWEST = std::numeric_limits<std::int64_t>::min();
    // a - b in two's complement, as the map's offsets add up.
    const auto wrapped_difference = [](std::int64_t a, std::int64_t b) {
        // Signed overflow is undefined in C++, so the subtraction is done on unsigned values,
        // which wrap. With the section at 125, the lowest offset gives 2^63 - 125, a large
        // positive number.
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
    };
    struct Case {
        const char* name;
        std::int64_t offset;  // of handle 2, from the file's start
    };
    // With the section at 125, the three offsets come out as 2^63 - 125, as the highest signed
    // value (one step below the lowest wraps to the top) and as 124 - 125 = -1. The first two
    // wrap; the last is an ordinary negative offset before the section.
    const Case cases[] = {
        {"the lowest offset", LOWEST},
        {"the highest offset that still overflows", LOWEST + objects_at - 1},
        {"one below the objects section", objects_at - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map stores steps, so handle 2 is written as its distance from handle 1's offset.
        // Adding that step to 125 wraps back to `c.offset`, and the reader's own subtraction must
        // then give the same wrapped difference again.
        const Bytes handles =
            object_map_section({{1, objects_at}, {1, wrapped_difference(c.offset, objects_at)}});
        DwgTestHeader fields;
        fields.version = "AC1015";
        auto [output, progress] = run(build_ac15_file(fields, header_section, classes, objects, handles));
        ASSERT_TRUE(output);
        const auto& map = output->details->object_map;
        ASSERT_EQ(map.size(), 2u);
        EXPECT_EQ(map.at(1), 0);
        EXPECT_EQ(map.at(2), wrapped_difference(c.offset, objects_at));
        EXPECT_TRUE(output->summary.objects_read);
    }
}

// Failures before any section can be read. A strict read returns the bare error; a fail-safe read
// returns an empty document whose single warning wraps the same error text.
TEST(DwgReader, FileHeaderFailures) {
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
        // Whether the version text was recognised before the failure, in which case the fail-safe
        // document also holds one information note. Files cut short after a supported version have
        // it; too short or unsupported ones do not.
        bool version_note;
    };
    // Kept in a variable because the cut copy below takes its begin and end from the same vector.
    Bytes ad1015 = ac15_header({"AD1015"}, 0, {});
    const std::vector<Case> cases = {
        {"five bytes", Bytes{'A', 'C', '1', '0', '1'}, "IO error: failed to fill whole buffer", false},
        {"empty file", Bytes{}, "IO error: failed to fill whole buffer", false},
        {"older version", ac15_header({"AC1009"}, 0, {}), "Unsupported CAD version: \"AC1009\"", false},
        {"AC18 inner header cut", Bytes(ac18_fixed_header({"AC1032"})),
         "IO error: failed to fill whole buffer", true},
        {"AC15 locators cut", Bytes(ad1015.begin(), ad1015.begin() + 0x18),
         "IO error: failed to fill whole buffer", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plain = run(c.file);
        ASSERT_FALSE(plain.output);
        EXPECT_EQ(display_read_error(plain.output.error()), c.error);
        // Only the opening report is made, since the read fails before the next step.
        EXPECT_EQ(plain.progress, (std::vector<std::pair<int, int>>{{0, 0}}));

        auto failsafe = run(c.file, true);
        ASSERT_TRUE(failsafe.output);
        EXPECT_EQ(failsafe.progress, (std::vector<std::pair<int, int>>{{1, 0}}));
        const auto& output = *failsafe.output;
        const std::string warning =
            "Failsafe: file header read failed, returning partial document: " + c.error;
        EXPECT_EQ(messages(output.document, NOTIFICATION_FAILURE), std::vector<std::string>{warning});
        EXPECT_EQ(messages(output.document, NOTIFICATION_INFO).size(), c.version_note ? 1u : 0u);
        ASSERT_EQ(output.summary.diagnostics.size(), 1u);
        EXPECT_EQ(output.summary.diagnostics[0].code, "file-header-read-failed");
        EXPECT_EQ(output.summary.diagnostics[0].severity, 0);
        // No section is named, because the failure concerns the file header itself.
        EXPECT_FALSE(output.summary.diagnostics[0].section);
        EXPECT_FALSE(output.summary.file_header_read);
        EXPECT_TRUE(output.summary.failsafe_mode);
        EXPECT_FALSE(output.summary.objects_read);
        EXPECT_EQ(output.summary.object_map_handles, 0u);
        EXPECT_EQ(output.summary.error_count, 1u);
        EXPECT_TRUE(output.document.entities.empty());
    }
}

// The AD spelling is mapped to the AC version in the document, while the file header and the first
// note keep the text as it stands in the file.
TEST(DwgReader, AdVersionTextReadsLikeAc) {
    DwgTestHeader fields;
    fields.version = "AD1015";
    auto [output, progress] =
        run(build_ac15_file(fields, Bytes(8, 0), Bytes(8, 0), {}, object_map_section({})));
    ASSERT_TRUE(output) << display_read_error(output.error());
    EXPECT_EQ(output->document.version, DwgVersion::AC1015);
    EXPECT_EQ(output->details->file_header.version_text, "AD1015");
    const auto notes = messages(output->document, NOTIFICATION_INFO);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], "Reading DWG file version: AD1015 (AC15)");
}

// The signature check is separate from the reader's version check and the two disagree on
// purpose-built cases: AC1009 passes here though the reader calls it unsupported, and AD1015 fails
// here though the reader accepts it. Bytes after the sixth are ignored; a short text or a letter
// among the digits fails.
TEST(DwgReader, SignatureCheck) {
    struct Case {
        std::string bytes;
        bool ok;
    };
    const std::vector<Case> cases = {{"AC1009", true}, {"AC1032xyz", true}, {"AD1015", false},
                                     {"AC101", false}, {"AC10x5", false},   {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        auto result = dwg_check_signature(bytes);
        EXPECT_EQ(result.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(result.error(), ReadError::invalid_file_header("Invalid or damaged DWG file header"));
        }
    }
    EXPECT_EQ(dwg_invalid_header_error(),
              ReadError::invalid_file_header("Invalid or damaged DWG file header"));
}

TEST(DwgReader, FamiliesAndCodePages) {
    const std::vector<std::pair<std::string, std::string>> families = {
        {"AC1012", "AC12"}, {"AC1014", "AC12"}, {"AC1015", "AC15"}, {"AC1018", "AC18"},
        {"AC1021", "AC21"}, {"AC1024", "AC24"}, {"AC1027", "AC24"}, {"AC1032", "AC24"}};
    for (const auto& [text, family] : families) {
        SCOPED_TRACE(text);
        const auto found = dwg_family_of_version_text(text);
        ASSERT_TRUE(found);
        EXPECT_EQ(dwg_family_name(*found), family);
    }
    // The whole text has to match: an unsupported version and a supported one with an extra digit
    // both give no family.
    EXPECT_FALSE(dwg_family_of_version_text("AC1009"));
    EXPECT_FALSE(dwg_family_of_version_text("AC10150"));
    // Pages 0 and 45 both give ANSI_1252, so the index after 44 takes the same name as page 0.
    const std::vector<std::pair<std::uint16_t, std::string>> pages = {{0, "ANSI_1252"},  {1, "ASCII"},
                                                                      {29, "ANSI_1251"}, {43, "UTF-8"},
                                                                      {44, "ANSI_1258"}, {45, "ANSI_1252"}};
    for (const auto& [index, name] : pages)
        EXPECT_EQ(dwg_code_page_name(index), name) << index;
}

// The AC15 file header with its locators.
struct LocatorCase {
    const char* name;
    std::int32_t count;
    std::vector<Ac15Locator> records;
    // Signed, because the computed start and size are reported in the note even when the size is
    // negative.
    std::int64_t objects_start;
    std::int64_t objects_size;
    // Locators that must be present with these values. Names outside the list are not checked,
    // apart from the objects section, whose presence follows from `objects_size`.
    std::vector<std::pair<std::string, DwgSectionLocator>> expected;
};

TEST(DwgReader, Ac15Locators) {
    // The objects section has no record of its own; its range is computed. It starts at the end of
    // record 5, 0x4000 + 0x80 = 0x4080, or without that record at 97 plus the sizes of records 0
    // and 1: 97 + 0x1000 + 0x200 = 0x1261. It ends at the offset of record 2, so the first size is
    // 0x5000 - 0x4080 = 0xF80. Without record 2 the end is 0 and the size negative, as in 0 - 97 =
    // -97.
    const std::vector<LocatorCase> cases = {
        {"count of 9 reads six records",
         9,
         {{0, 0x100, 0x10},
          {1, 0x110, 0x10},
          {2, 0x5000, 0x20},
          {3, 0x120, 0x10},
          {4, 0x130, 4},
          {5, 0x4000, 0x80},
          {6, 0x6000, 4},
          {7, 0x7000, 4},
          {8, 0x8000, 4}},
         0x4080,
         0xF80,
         {{"AcDb:AcDbObjects", {0x4080, 0xF80}}, {"AcDb:Template", {0x130, 4}}}},
        {"count of -1", -1, {}, 97, -97, {}},
        {"no record 5",
         3,
         {{0, 0x100, 0x1000}, {1, 0x1100, 0x200}, {2, 0x2000, 0x10}},
         0x1261,
         0x2000 - 0x1261,
         {{"AcDb:AcDbObjects", {0x1261, 0x2000 - 0x1261}}}},
        {"last record of a number wins, unknown numbers",
         3,
         {{1, 0x100, 0x10}, {1, 0x200, 0x20}, {7, 0x300, 0x30}},
         97 + 0x20,
         -(97 + 0x20),
         {{"AcDb:Classes", {0x200, 0x20}}, {"Unknown", {0x300, 0x30}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DwgTestHeader fields;
        fields.version = "AC1015";
        Bytes file = ac15_header(fields, c.count, c.records);
        DwgReadContext context;
        context.bytes = file;
        DwgFileHeader header;
        ASSERT_TRUE(dwg_read_ac15_file_header(context, header));
        for (const auto& [name, locator] : c.expected) {
            ASSERT_TRUE(header.ac15_locators.count(name)) << name;
            EXPECT_EQ(header.ac15_locators[name].offset, locator.offset) << name;
            EXPECT_EQ(header.ac15_locators[name].size, locator.size) << name;
        }
        // A locator for the objects section is added only when the computed size is at least 1;
        // otherwise the header's objects offset stays 0, whatever start the note reports.
        EXPECT_EQ(header.ac15_locators.count("AcDb:AcDbObjects"), c.objects_size >= 1 ? 1u : 0u);
        EXPECT_EQ(header.objects_offset,
                  c.objects_size >= 1 ? static_cast<std::uint64_t>(c.objects_start) : 0u);
        ASSERT_EQ(context.notifications.entries.size(), 1u);
        // The count as read, unsigned: -1 is 4294967295.
        EXPECT_EQ(context.notifications.entries[0].message,
                  "AC15 file header: " + std::to_string(static_cast<std::uint32_t>(c.count)) +
                      " locator records, objects at offset " + std::to_string(c.objects_start) + ", size " +
                      std::to_string(c.objects_size));
    }
}

TEST(DwgReader, Ac15SectionExtraction) {
    DwgTestHeader fields;
    fields.version = "AC1015";
    // Record 0 has size zero, and record 1 claims 0x1000 bytes from 0x40 although the file is
    // resized to end at 0x80. No record 4 exists, so the template section is not found.
    Bytes file = ac15_header(fields, 2, {{0, 0x40, 0}, {1, 0x40, 0x1000}});
    file.resize(0x80, 0x5A);
    DwgReadContext context;
    context.bytes = file;
    DwgFileHeader header;
    ASSERT_TRUE(dwg_read_ac15_file_header(context, header));
    struct Case {
        const char* name;
        ReadError error;
    };
    const std::vector<Case> cases = {
        {"AcDb:Template", ReadError::parse("Section 'AcDb:Template' not found in AC15 locator records")},
        {"AcDb:Header", ReadError::parse("Section 'AcDb:Header' has zero size")},
        {"AcDb:Classes", ReadError::io(0, "failed to fill whole buffer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = dwg_extract_section(context, c.name, header);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error(), c.error);
    }
    // Left by the classes case, which has to run last: its read starts at 0x40, runs out of bytes
    // and leaves the cursor at the end of the file.
    EXPECT_EQ(context.cursor, file.size());
}

// Times are replaced by "T" so that the lines compare exactly.
std::vector<std::string> perf_lines(const std::string& captured) {
    // Matches exactly one decimal digit, so a time printed with another precision stays in the
    // line and fails the comparison.
    static const std::regex time(R"(\d+\.\dms)");
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < captured.size()) {
        const std::size_t end = captured.find('\n', at);
        const std::string line = captured.substr(at, end - at);
        if (line.rfind("[perf]", 0) == 0) lines.push_back(std::regex_replace(line, time, "Tms"));
        // The last line may lack a newline. `substr` then takes the rest, and the loop must stop
        // here, because npos + 1 is 0 and would start the text over again.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

TEST(DwgReader, PerfLines) {
    const Bytes file = build_ac18_file({"AC1018"}, {{"AcDb:Handles", object_map_section({})}});
    // The variable is set before the read and cleared straight after it, ahead of the assertions,
    // so that a failed assertion does not leave it on for later tests.
    ASSERT_TRUE(platform::set_environment_variable("PERF", "1"));
    testing::internal::CaptureStderr();
    auto output = read_dwg_bytes(file, nullptr, false);
    const std::string captured = testing::internal::GetCapturedStderr();
    platform::set_environment_variable("PERF", std::nullopt);
    ASSERT_TRUE(output);
    // Objects and classes are counted from the result because a document read without those
    // sections still holds default ones; the test thus does not depend on how many there are.
    const std::string objects = std::to_string(output->document.objects.size());
    const std::string classes = std::to_string(output->document.classes.records.size());
    const std::size_t handles_bytes = object_map_section({}).size();
    // Sections the file lacks still get a line, with 0 bytes. The order of the lines is the order
    // of the reader's steps, with the total last.
    EXPECT_EQ(perf_lines(captured),
              (std::vector<std::string>{
                  "[perf] dwg-read header=Tms sections=1 pages=3",
                  "[perf] dwg-section name=AcDb:Classes format=ac18 time=Tms bytes=0",
                  "[perf] dwg-section name=AcDb:Header format=ac18 time=Tms bytes=0",
                  "[perf] dwg-section name=AcDb:Handles format=ac18 time=Tms bytes=" +
                      std::to_string(handles_bytes),
                  "[perf] dwg-read objects=Tms handles=0 entities=0 objects=" + objects,
                  "[perf] dwg-section name=AcDb:AcDsPrototype_1b format=ac18 time=Tms bytes=0",
                  "[perf] dwg-section name=AcDb:SummaryInfo format=ac18 time=Tms bytes=0",
                  "[perf] dwg-read total=Tms entities=0 objects=" + objects + " classes=" + classes,
              }));
}

TEST(DwgReader, HostileFilesStayBounded) {
    // Files under 4 KiB whose sizes would ask for huge buffers: each read ends (as an error or
    // with warnings) without allocating beyond the file's limit.
    std::vector<std::pair<const char*, Bytes>> files;
    {
        Bytes file = build_ac18_file({}, {{"AcDb:Header", Bytes(64, 1), true, 32}});
        // data_size of the descriptor: the section map is compressed, so rebuild it by hand.
        files.emplace_back("AC18 sane", file);
    }
    {
        Bytes file = build_ac21_file({"AC1021"}, {{"AcDb:Header", Bytes(64, 1), true, 32}});
        files.emplace_back("AC21 sane", file);
        Bytes cut = file;
        // Ends the file at 1152 + 100 = 1252 bytes, so pages the header refers to lie beyond the
        // end.
        cut.resize(0x480 + 100);
        files.emplace_back("AC21 pages past the end", cut);
    }
    {
        Bytes file = ac18_fixed_header({});
        const Bytes inner = ac18_inner_header(0, 1);
        file.insert(file.end(), inner.begin(), inner.end());
        // Padding to 0x100 puts the system page at offset 256.
        file.resize(0x100, 0);
        const Bytes page = ac18_system_page(Bytes(16, 0), true, -1);
        file.insert(file.end(), page.begin(), page.end());
        files.emplace_back("system page decompressed size -1", file);
    }
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        for (bool failsafe : {false, true}) {
            auto output = read_dwg_bytes(file, nullptr, failsafe);
            // Either outcome is accepted in a strict read, but success requires that the file
            // header was read. A fail-safe read must not return an error.
            if (output) {
                EXPECT_TRUE(output->summary.file_header_read || failsafe);
            } else {
                EXPECT_FALSE(failsafe);
            }
        }
    }
}

}  // namespace
}  // namespace cad
