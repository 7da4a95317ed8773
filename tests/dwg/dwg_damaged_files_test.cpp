// Damaged copies of real drawings: a read either fails with an error naming what is missing or
// succeeds with a warning for each part it could not read, never as a sound drawing.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/dwg_reader.h"
#include "core/model/entity.h"
#include "core/platform/work_pool.h"
#include "tests/support/dwg_bit_writer.h"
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

std::vector<std::string> codes_of(const DwgLoadSummary& summary, std::string_view code) {
    std::vector<std::string> out;
    for (const auto& diagnostic : summary.diagnostics)
        if (diagnostic.code == code) out.push_back(diagnostic.message);
    return out;
}

// Each damaged drawing reads (on one thread and on eight alike) with a warning and a diagnostic of
// the damage its records or pages show.
TEST(DwgDamagedFiles, DamageIsTold) {
    CAD_REQUIRE_HOSTILE(hostile);
    struct Case {
        const char* file;
        const char* code;
        // The first warning of that code.
        const char* message;
    };
    const Case cases[] = {
        // The default-dictionaries step once looked for a fresh handle without end.
        {"dwg2013_zeroed_block_never_ends.dwg", "record-catalog-failed",
         "Could not read record type at handle 0xF"},
        {"dwg2013_zeroed_block_never_ends.dwg", "handles-exhausted",
         "No fresh handle is left above 0xFFFFFFFFFFFFFFFF: block begin and end records whose handles "
         "collide keep them"},
        {"dwg2013_bitflip_loses_most.dwg", "record-check-failed",
         "Record at handle 0x75B fails its check word: its data is damaged and what it shows may be wrong"},
        {"dwg2013_bitflip_loses_most.dwg", "page-check-failed",
         "AC18 page 8 of section 'AcDb:AcDbObjects' fails its checksum: its data is damaged and what it "
         "holds may be wrong"},
        {"dwg2010_bitflip_loses_most.dwg", "record-check-failed",
         "Record at handle 0x4F2 fails its check word: its data is damaged and what it shows may be wrong"},
        {"dwg2010_bitflip_loses_most.dwg", "page-check-failed",
         "AC18 page 7 of section 'AcDb:AcDbObjects' fails its checksum: its data is damaged and what it "
         "holds may be wrong"},
        // The size was set to 1 and the check word written after it, over the type's own bytes:
        // the type read on from there is the LWPOLYLINE's class number 526 with damaged bits.
        {"dwg_r14_record_size_too_small.dwg", "record-too-small",
         "Record at handle 0x817 states a size of 1 bytes, too small for its type 16396: it is kept "
         "undecoded, as an unknown record of that type"},
        {"dwg2000_record_size_too_small.dwg", "record-too-small",
         "Record at handle 0x27 states a size of 1 bytes, too small for its type 70: it is kept "
         "undecoded, as an unknown record of that type"},
        {"dwg2000_objmap_repeated_handle.dwg", "handles-damaged",
         "Object map lists handle 0xF twice, at offsets 20702 and 19136; the record at offset 19136 is "
         "kept, the other is not read"},
        // A size cut short, with a valid check word at the new end: the handle stream (AC1024 on)
        // or the data before the handles (AC1018) that the record states no longer fit in it.
        {"dwg2018_record_size_short_check_word_valid.dwg", "record-cut-short",
         "Record at handle 0x8D (offset 5952) states a size of 3 bytes, too few for what it holds: its "
         "reading ran past them; it is cut short or its size is damaged, and what could be read within it "
         "is kept"},
        {"dwg2004_record_size_short_check_word_valid.dwg", "record-cut-short",
         "Record at handle 0x8D (offset 6073) states a size of 8 bytes but data of 1000 bits before its "
         "handles, more than it holds; it is cut short or its size is damaged, and what could be read "
         "within it is kept"},
        // Handle 0x3E6 was given the offset of the record of 0x3E5.
        {"dwg_r14_objmap_shared_offset.dwg", "record-catalog-failed",
         "Record at handle 0x3E6 overlaps other records: the object map gives it offset 149636, as it "
         "does handle 0x3E5, whose record is read there"},
        {"dwg2010_last_record_past_section_end.dwg", "record-past-section-end",
         "Record at handle 0x394 (offset 359740) runs past the end of the objects section (359774 "
         "bytes): its check word cannot be read, so its size is damaged or the section is cut; what lies "
         "within the section is read"},
    };
    for (const std::size_t threads : {1u, 8u}) {
        platform::WorkPool pool(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " on " + std::to_string(threads) + " threads");
            auto output = read_dwg_bytes(file_bytes(hostile / c.file), nullptr, false, std::nullopt, &pool);
            ASSERT_TRUE(output) << display_read_error(output.error());
            const std::vector<std::string> found = codes_of(output->summary, c.code);
            ASSERT_FALSE(found.empty());
            EXPECT_EQ(found[0], c.message);
            const std::vector<std::string> told = warnings(output->document);
            EXPECT_NE(std::find(told.begin(), told.end(), c.message), told.end());
        }
    }
}

// Two handles that the object map places at one offset: the record there is read once, under its
// own handle, and the other handle is told as an overlapping record, not read as a copy of it.
TEST(DwgDamagedFiles, SharedOffsetReadOnce) {
    CAD_REQUIRE_HOSTILE(hostile);
    CAD_REQUIRE_CORPUS(corpus);
    auto damaged = read_dwg_bytes(file_bytes(hostile / "dwg_r14_objmap_shared_offset.dwg"), nullptr, false);
    auto sound = read_dwg_bytes(file_bytes(corpus / "r14/Constraints.dwg"), nullptr, false);
    ASSERT_TRUE(damaged && sound);
    EXPECT_TRUE(warnings(sound->document).empty());
    // Handle 0x3E6 was given the offset of another record: it is lost, and nothing else is.
    EXPECT_EQ(damaged->document.objects.find(0x3E6), nullptr);
    ASSERT_NE(sound->document.objects.find(0x3E6), nullptr);
    EXPECT_EQ(damaged->document.objects.size() + 1, sound->document.objects.size());
    EXPECT_EQ(damaged->document.entities.size(), sound->document.entities.size());
}

// A copy of the objects `bytes` whose record at `offset` (of a two-byte size) states `size` bytes,
// with a valid check word after them.
Bytes cut_record(std::span<const std::uint8_t> bytes, std::int64_t offset, std::size_t size,
                 DwgFormatFamily family) {
    Bytes section(bytes.begin(), bytes.end());
    const auto at = static_cast<std::size_t>(offset);
    const Bytes prefix = test::dwg_modular_short(size);
    EXPECT_EQ(prefix.size(), 2u);
    section[at] = prefix[0];
    section[at + 1] = prefix[1];
    // From AC1024 on the handle-stream size stays between the size and the data.
    const std::size_t data =
        family == DwgFormatFamily::R2010Plus ? dwg_read_modular_char(section, at + 2).next : at + 2;
    const std::size_t end = data + size;
    EXPECT_LE(end + 2, section.size());
    const std::uint16_t crc = dwg_crc16(std::span<const std::uint8_t>(section).subspan(at, end - at), 0xC0C1);
    section[end] = static_cast<std::uint8_t>(crc);
    section[end + 1] = static_cast<std::uint8_t>(crc >> 8);
    return section;
}

// A record of each version family cut to every size from 1 byte to its own, with a valid check word
// after the cut: the build either decodes the same entity or names the record.
TEST(DwgDamagedFiles, RecordCutToEverySizeIsToldOrSame) {
    CAD_REQUIRE_CORPUS(corpus);
    const char* files[] = {"r14/v.dwg", "sample_2000.dwg", "2004/Polyline.dwg", "2007/Polyline.dwg",
                           "2018/Polyline.dwg"};
    platform::WorkPool pool(2);
    for (const char* file : files) {
        SCOPED_TRACE(file);
        auto sound = read_dwg_bytes(file_bytes(corpus / file), nullptr, false, std::nullopt, &pool);
        ASSERT_TRUE(sound) << display_read_error(sound.error());
        ASSERT_TRUE(sound->details->object_reader);
        const DwgObjectReader& reader = *sound->details->object_reader;
        const std::span<const std::uint8_t> bytes(reader.section);
        const auto build = [&](std::span<const std::uint8_t> section, Document& document) {
            document = new_document_with_version(reader.version);
            document.header = sound->document.header;
            document.classes = sound->document.classes;
            auto cut_reader =
                dwg_object_reader_new(section, reader.version, reader.object_map, reader.text_encoding);
            EXPECT_TRUE(cut_reader);
            return dwg_build_document(*cut_reader, document, {}, &pool);
        };
        Document baseline;
        build(bytes, baseline);
        // The entity of the largest record up to 160 bytes.
        Handle handle = 0;
        std::int64_t offset = 0;
        std::size_t true_size = 0;
        for (const EntityNode& node : baseline.entities) {
            const Handle h = entity_common_of(*node).handle;
            if (node->kind() == EntityKind::UnknownEntity || !reader.object_map.contains(h)) continue;
            const std::int64_t at = reader.object_map.at(h);
            const DwgModularValue size = dwg_read_modular_short(bytes, static_cast<std::size_t>(at));
            if (size.value <= 160 && size.value > true_size) {
                handle = h;
                offset = at;
                true_size = static_cast<std::size_t>(size.value);
            }
        }
        ASSERT_NE(handle, 0u);
        const Entity& expected = *baseline.entities[baseline.entity_index.at(handle)];
        for (std::size_t size = 1; size <= true_size; ++size) {
            SCOPED_TRACE("size " + std::to_string(size) + " of " + std::to_string(true_size));
            Document document;
            const DwgBuildResult result = build(cut_record(bytes, offset, size, reader.family), document);
            const bool named = std::any_of(result.record_diagnostics.begin(), result.record_diagnostics.end(),
                                           [&](const ReaderDiagnostic& d) { return d.handle == handle; });
            const auto found = document.entity_index.find(handle);
            const bool equal =
                found != document.entity_index.end() && *document.entities[found->second] == expected;
            EXPECT_TRUE(named || equal);
            // These records take no byte more than their bits need: every cut loses some of them and
            // is told, and the record at its own size is the sound one, untold.
            EXPECT_EQ(named, size < true_size);
            if (size == true_size) {
                EXPECT_TRUE(equal);
            }
        }
    }
}

// An object whose decoder reads counted runs of its data (the embedded profile and path curves of a
// sweep, the entry list of a table control object, the vertices and SEQEND of a polyline, the
// entries of a dictionary, the reactors of any object) or texts (the table records) cut to every size, with a
// valid check word after the cut: a run that the cut record can no longer hold is a read past its data, from
// AC1024 on a handle stream that, read to its stated end, ends inside a reference is cut, and from AC1021 on
// a record that reads texts without a string stream, or past its end, is cut; so every cut is told, and the
// sound size is not.
TEST(DwgDamagedFiles, ObjectCutToEverySizeIsTold) {
    CAD_REQUIRE_CORPUS(corpus);
    struct Case {
        const char* file;
        Handle handle;
    };
    const Case cases[] = {
        {"example_2010.dwg", 0x2E2},     // ACSH_SWEEP_CLASS
        {"2004/Ellipse.dwg", 0x3},       // STYLE_CONTROL
        {"2010/circle.dwg", 0x2},        // LAYER_CONTROL
        {"2010/Line.dwg", 0x8},          // VPORT_CONTROL
        {"2004/PolyLine3D.dwg", 0x1C1},  // POLYLINE_3D
        {"2004/Polygon.dwg", 0xF},       // ACDBPLACEHOLDER
        {"2010/Text.dwg", 0xA},          // DIMSTYLE_CONTROL
        {"2013/Text.dwg", 0x67},         // DICTIONARYVAR
        {"2004/Ellipse.dwg", 0x5},       // LTYPE_CONTROL
        {"2004/Ellipse.dwg", 0xA},       // DIMSTYLE_CONTROL
        {"example_r13.dwg", 0x8E},       // POLYLINE_2D
        {"2018/Spline.dwg", 0x1F},       // BLOCK_HEADER
        {"2018/Spline.dwg", 0x10},       // LAYER
        {"2018/Spline.dwg", 0x11},       // STYLE
        {"2013/Text.dwg", 0x1F},         // BLOCK_HEADER
        {"2010/Text.dwg", 0x10},         // LAYER
        {"2018/Constraints.dwg", 0xF0},  // class 501, an associative object
        {"2018/Polygon.dwg", 0x110},     // DICTIONARY
    };
    platform::WorkPool pool(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto sound = read_dwg_bytes(file_bytes(corpus / c.file), nullptr, false, std::nullopt, &pool);
        ASSERT_TRUE(sound) << display_read_error(sound.error());
        const DwgObjectReader& reader = *sound->details->object_reader;
        const std::span<const std::uint8_t> bytes(reader.section);
        ASSERT_TRUE(reader.object_map.contains(c.handle));
        const std::int64_t offset = reader.object_map.at(c.handle);
        const auto true_size =
            static_cast<std::size_t>(dwg_read_modular_short(bytes, static_cast<std::size_t>(offset)).value);
        for (std::size_t size = 1; size <= true_size; ++size) {
            SCOPED_TRACE("size " + std::to_string(size) + " of " + std::to_string(true_size));
            const Bytes section = cut_record(bytes, offset, size, reader.family);
            auto cut_reader =
                dwg_object_reader_new(section, reader.version, reader.object_map, reader.text_encoding);
            ASSERT_TRUE(cut_reader);
            Document document = new_document_with_version(reader.version);
            document.header = sound->document.header;
            document.classes = sound->document.classes;
            const DwgBuildResult result = dwg_build_document(*cut_reader, document, {}, &pool);
            const bool named = std::any_of(result.record_diagnostics.begin(), result.record_diagnostics.end(),
                                           [&](const ReaderDiagnostic& d) { return d.handle == c.handle; });
            EXPECT_EQ(named, size < true_size);
        }
    }
}

// A record too small for its type stays, undecoded, as an unknown record: the R2000 file keeps its
// 51 records, the R14 file all its records but the LWPOLYLINE's geometry.
TEST(DwgDamagedFiles, RecordTooSmallIsKept) {
    CAD_REQUIRE_HOSTILE(hostile);
    CAD_REQUIRE_CORPUS(corpus);
    struct Case {
        const char* damaged;
        const char* sound;
        Handle handle;
    };
    const Case cases[] = {
        {"dwg2000_record_size_too_small.dwg", "sample_2000.dwg", 0x27},
        {"dwg_r14_record_size_too_small.dwg", "r14/Leader.dwg", 0x817},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged);
        auto damaged = read_dwg_bytes(file_bytes(hostile / c.damaged), nullptr, false);
        auto sound = read_dwg_bytes(file_bytes(corpus / c.sound), nullptr, false);
        ASSERT_TRUE(damaged && sound);
        EXPECT_EQ(damaged->summary.decoded_records + damaged->summary.skipped_records,
                  sound->summary.decoded_records + sound->summary.skipped_records);
        const DocObject* kept = damaged->document.objects.find(c.handle);
        const bool as_entity = damaged->document.entity_index.contains(c.handle);
        EXPECT_TRUE((kept != nullptr && std::holds_alternative<Unknown>(*kept)) || as_entity);
    }
}

// The objects of an R2000 file whose auxiliary header lies after them are found through the
// object map, and a note says so.
TEST(DwgDamagedFiles, ObjectsLocatedThroughTheMap) {
    CAD_REQUIRE_HOSTILE(hostile);
    auto output =
        read_dwg_bytes(file_bytes(hostile / "dwg2000_aux_header_after_objects.dwg"), nullptr, false);
    ASSERT_TRUE(output) << display_read_error(output.error());
    EXPECT_TRUE(warnings(output->document).empty());
    std::vector<std::string> notes;
    for (const auto& note : output->document.notifications.entries)
        if (note.kind == NOTIFICATION_INFO) notes.push_back(note.message);
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "The locators give no objects area; the objects are located through the object "
                        "map at offset 1501, size 3410"),
              notes.end());
    std::size_t lines = 0, circles = 0, texts = 0;
    for (const EntityNode& node : output->document.entities) {
        lines += node->kind() == EntityKind::Line;
        circles += node->kind() == EntityKind::Circle;
        texts += node->kind() == EntityKind::Text;
    }
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(circles, 1u);
    EXPECT_EQ(texts, 1u);
}

}  // namespace
}  // namespace cad
