// Whole DWG files of the shared corpus: container, classes, header variables, object map and
// object records, checked against the manifest's independent reader; preview images, summary
// information and data-storage blobs of chosen files; the refused older version.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/data_storage.h"
#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/record_check.h"
#include "core/dwg/reed_solomon.h"
#include "core/dwg/section_reader.h"
#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"
#include "core/platform/mapped_file.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"
#include "tests/support/unknown_records.h"

namespace cad {
namespace {

using test::Json;
using test::load_manifest;

// Equal within 1e-9 relative; the manifest writes values with 14 decimals, so tiny values also
// match within 1e-14 absolute (1e-20 is written as 0.0).
bool near(double a, double b) {
    // Both bounds are inclusive. For 1000000 and 1000000.0005 the difference of 0.0005 is within
    // 1e-9 × 1000000 = 0.001, so they match. A NaN on either side makes both comparisons false, so
    // it never matches, not even with another NaN.
    const double difference = std::fabs(a - b);
    return difference <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) || difference <= 1e-14;
}

// Failsafe is off by default, so a file that can't be read comes back as an error the test can
// assert on. OlderVersionIsRefused is the one caller that turns it on.
Result<DwgReadOutput> read(const std::filesystem::path& path, bool failsafe = false) {
    return read_dwg_file(path, nullptr, failsafe);
}

// The manifest entry of each file holds what another reader found in it. ASSERT lines end the
// whole test at the first file that can't be opened or looked up, while EXPECT lines let the
// remaining checks and files run.
TEST(DwgCorpus, EverySupportedFileReadsAsTheIndependentReaderSays) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = load_manifest(root);
    const Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    const auto dwgs = test::supported_corpus_dwgs(root);
    // Pins the size of the corpus: a file that drops out of the list would otherwise just go
    // unchecked. Change the number together with the corpus.
    EXPECT_EQ(dwgs.size(), 122u);
    for (const auto& relative : dwgs) {
        SCOPED_TRACE(relative);
        auto output = read(root / relative);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const Document& document = output->document;
        const DwgReadDetails& details = *output->details;
        // A drawing may open and still carry a failure notification, so success of the read alone
        // isn't enough here.
        for (const auto& note : document.notifications.entries)
            EXPECT_NE(note.kind, NOTIFICATION_FAILURE) << note.message;
        EXPECT_EQ(output->summary.error_count, 0u);
        const Json* entry = files->get(relative);
        ASSERT_NE(entry, nullptr);
        // The version is held twice, in the file header details and in the summary, and both must
        // equal the manifest's signature.
        EXPECT_EQ(details.file_header.version_text, *entry->get("signature")->text());
        EXPECT_EQ(output->summary.version_name, *entry->get("signature")->text());
        EXPECT_TRUE(details.object_reader.has_value());
        EXPECT_EQ(output->summary.object_sections_read, 2u);
        const Json* independent = entry->get("independent_reader");
        ASSERT_NE(independent, nullptr);
        EXPECT_EQ(details.object_map.size(),
                  static_cast<std::size_t>(*independent->get("records")->number()));

        const Json* header = independent->get("header");
        // The manifest keeps the seed as hexadecimal text, hence base 16; "2E1" becomes 737. Text
        // that doesn't start with a hex digit makes stoull throw and fails the test.
        const Handle seed = std::stoull(*header->get("$HANDSEED")->text(), nullptr, 16);
        // The document builder raises the seed past the handles it gives out (block begin and end
        // markers the file lacks, space block records it makes), never lowers it.
        EXPECT_GE(document.header.handseed, seed);
        // The upper bound keeps the builder's own handles few: with a file seed of 0x100, the
        // document may end with anything from 0x100 to 0x108.
        EXPECT_LE(document.header.handseed, seed + 8);
        // Starts at 0, so an empty object map would leave 0 and still compare. The seed is the
        // next handle to give out, so it must lie above each handle in use; the file's own seed is
        // compared, not the raised one.
        Handle highest = 0;
        for (const auto& [handle, offset] : details.object_map)
            highest = std::max(highest, handle);
        EXPECT_GT(seed, highest);
        // Captures the header by reference and expects the variable as a list of at least three
        // numbers. A variable of another kind makes std::get throw, which fails the test instead
        // of comparing garbage.
        auto point = [&](const char* name, const Point3& value) {
            const auto& list = std::get<std::vector<Json>>(header->get(name)->value);
            EXPECT_TRUE(near(value.x, *list[0].number())) << name << " x " << value.x;
            EXPECT_TRUE(near(value.y, *list[1].number())) << name << " y " << value.y;
            EXPECT_TRUE(near(value.z, *list[2].number())) << name << " z " << value.z;
        };
        point("$EXTMIN", document.header.extmin);
        point("$EXTMAX", document.header.extmax);
        point("$INSBASE", document.header.insbase);
        // The manifest's number is cast to the 16-bit type of the field, so the two sides compare
        // as like integers and not through a tolerance.
        EXPECT_EQ(document.header.lunits, static_cast<std::int16_t>(*header->get("$LUNITS")->number()));
        EXPECT_TRUE(near(document.header.textsize, *header->get("$TEXTSIZE")->number()))
            << document.header.textsize;
        EXPECT_EQ(details.file_header.code_page,
                  static_cast<std::uint16_t>(*header->get("codepage_index")->number()));

        // The two name lists are compared as vectors, so order and repeated names count as well as
        // the names themselves.
        std::vector<std::string> classes;
        for (const auto& record : document.classes.records)
            classes.push_back(record.dxf_name);
        std::vector<std::string> expected_classes;
        for (const auto& name : std::get<std::vector<Json>>(independent->get("classes")->value))
            expected_classes.push_back(*name.text());
        EXPECT_EQ(classes, expected_classes);
        test::report_unknown_records(relative, document);
    }
}

// Reads each record at its mapped offset and checks that the handle stored in the record is the
// one the map filed it under. A wrong offset that happens to decode is caught this way.
TEST(DwgCorpus, EveryMapHandleFramesItsOwnRecord) {
    CAD_REQUIRE_CORPUS(root);
    for (const auto& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read(root / relative);
        ASSERT_TRUE(output);
        const DwgReadDetails& details = *output->details;
        ASSERT_TRUE(details.object_reader);
        const DwgObjectReader& reader = *details.object_reader;
        // Counts the unreadable records and the mismatched handles found in the second branch
        // below. Messages stop after the fourth, so one broken file can't flood the log, but the
        // count goes on and the final check reports the total.
        std::size_t failures = 0;
        for (const auto& [handle, offset] : details.object_map) {
            // An unreadable record is counted and skipped, so one bad record doesn't hide the
            // state of those after it.
            auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(offset));
            if (!record) {
                if (++failures < 5)
                    ADD_FAILURE() << "handle " << std::hex << handle << ": "
                                  << display_read_error(record.error());
                continue;
            }
            const std::uint16_t type = record->type_code;
            // Records of these two type codes go through the common object reader, which also
            // yields the owner. The others are read just far enough to get their own handle.
            if (type == 42 || type == 49) {
                const ObjectCommon common = dwg_read_object_common(record->streams, type).common;
                EXPECT_EQ(common.handle, handle);
                // Owner 0 means the record has no owner and is accepted. Another value must itself
                // be a key of the object map, or the ownership chain would lead nowhere.
                EXPECT_TRUE(common.owner == 0 || details.object_map.count(common.owner))
                    << std::hex << handle << " owner " << common.owner;
            } else {
                // The streams are consumed from the start of the record, and the type code is
                // passed along because the reader needs it to find where the handle lies.
                const auto start = dwg_read_record_handle_and_eed(record->streams, type);
                if (start.own_handle != handle && ++failures < 5)
                    ADD_FAILURE() << "handle " << std::hex << handle << " reads " << start.own_handle;
            }
        }
        // Catches the failures whose messages were held back: with nine bad records, four are
        // described and this line reports 9.
        EXPECT_EQ(failures, 0u);
    }
}

TEST(DwgCorpus, EveryRecordPassesItsCheckWord) {
    // The check word the builder checks is the CRC-16 of the record's size prefixes and data, seed
    // 0xC0C1, low byte first: every record of every sound file of every family says so.
    CAD_REQUIRE_CORPUS(root);
    // Keyed by container family and filled as files are met. Reading a family that was never
    // counted gives 0 through operator[], which is what makes the closing loop fail for it.
    std::map<DwgFormatFamily, std::size_t> checked_files;
    for (const auto& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read(root / relative);
        ASSERT_TRUE(output);
        const DwgReadDetails& details = *output->details;
        ASSERT_TRUE(details.object_reader);
        const DwgObjectReader& reader = *details.object_reader;
        // Families without check words are left out before the counter is raised, so the counts
        // stand for files whose records were really checked.
        if (!dwg_records_carry_check_words(reader.family)) continue;
        ++checked_files[reader.family];
        std::size_t failures = 0;
        for (const auto& [handle, offset] : details.object_map) {
            // The check works on the raw section bytes at the map's offset and doesn't decode the
            // record, so it tests the check word apart from the record readers.
            const DwgRecordCheck check = dwg_check_record_word(reader.section, offset, reader.family);
            // Any result other than Passed counts as a failure, including one that says the check
            // could not be made. The result is printed as its enumerator's number.
            if (check != DwgRecordCheck::Passed && ++failures < 5)
                ADD_FAILURE() << "handle " << std::hex << handle << ": " << static_cast<int>(check);
        }
        EXPECT_EQ(failures, 0u);
        // The ordinary read does the same check on its own and reports through diagnostics. Sound
        // files must not raise that diagnostic, or users would be warned about good drawings.
        for (const auto& diagnostic : output->summary.diagnostics)
            EXPECT_NE(diagnostic.code, "record-check-failed") << diagnostic.message;
    }
    // Without this loop the test would pass with nothing checked if the corpus lost a family or
    // the skip above grew too wide.
    for (const DwgFormatFamily family :
         {DwgFormatFamily::R13R14, DwgFormatFamily::R2000, DwgFormatFamily::R2004, DwgFormatFamily::R2007,
          DwgFormatFamily::R2010Plus})
        EXPECT_GT(checked_files[family], 0u) << dwg_family_name(family);
}

TEST(DwgCorpus, ADamagedRecordThatStillDecodesIsNamed) {
    // Damage inside example_2000.dwg's 53 KB LWPOLYLINE (handle 0x75B) that leaves it decodable:
    // the open kept a sliver of the drawing's line work without a word until the check words
    // were read.
    CAD_REQUIRE_CORPUS(root);
    // Each case edits a private copy of the file's bytes in place and must keep the length, since
    // the offsets in the file have to go on pointing at the same places.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"bytes 65536 to 69631 zeroed",
         [](std::vector<std::uint8_t>& bytes) {
             // The end of the range is exclusive: 69632 − 65536 = 4096 bytes are cleared, the last
             // of them at 69631.
             std::fill(bytes.begin() + 65536, bytes.begin() + 69632, 0);
         }},
        {"one bit of byte 70000 flipped", [](std::vector<std::uint8_t>& bytes) { bytes[70000] ^= 0x04; }},
    };
    platform::MappedFileResult mapped = platform::MappedFile::open(root / "example_2000.dwg");
    ASSERT_TRUE(std::holds_alternative<platform::MappedFile>(mapped));
    // A view into the mapping, not a copy, so the mapped file has to outlive the loop below.
    const auto whole = std::get<platform::MappedFile>(mapped).bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so the damage of one doesn't carry over into the next and
        // the mapping stays untouched.
        std::vector<std::uint8_t> bytes(whole.begin(), whole.end());
        c.damage(bytes);
        // Reads from memory, since the damaged bytes exist in no file. The local result hides the
        // helper of the same name for the rest of the loop body.
        auto read = read_dwg_bytes(bytes, nullptr, false);
        ASSERT_TRUE(read) << display_read_error(read.error());
        // Gathers the handles named by the check diagnostics. Comparing with a one-element list
        // asks for three things at once: the damaged record is named, it is named once, and no
        // neighbour is blamed.
        std::vector<Handle> failing;
        for (const auto& diagnostic : read->summary.diagnostics)
            if (diagnostic.code == "record-check-failed" && diagnostic.handle)
                failing.push_back(*diagnostic.handle);
        EXPECT_EQ(failing, std::vector<Handle>{0x75B});
        const std::string message =
            "Record at handle 0x75B fails its check word: its data is damaged and what it shows may be wrong";
        // Diagnostics are for the caller and notifications travel with the document, so the same
        // fact is looked for in both places. The text is compared whole, so a change of wording
        // has to be made here too.
        const auto& notes = read->document.notifications.entries;
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const Notification& note) {
            return note.kind == NOTIFICATION_FAILURE && note.message == message;
        }));
        // The record stays.
        EXPECT_TRUE(entity_by_handle(read->document, 0x75B));
    }
}

TEST(DwgCorpus, DamagedAc1021PagesAreNamed) {
    // The parity bytes of example_2007.dwg's code blocks: a changed byte, of data or of parity,
    // makes its page fail, and the read goes on with what the page decodes to.
    CAD_REQUIRE_CORPUS(root);
    platform::MappedFileResult mapped = platform::MappedFile::open(root / "example_2007.dwg");
    ASSERT_TRUE(std::holds_alternative<platform::MappedFile>(mapped));
    const auto whole = std::get<platform::MappedFile>(mapped).bytes();
    // The undamaged bytes serve three ends: the page positions are worked out from them, the
    // reference read uses them, and each case starts from a copy of them.
    const std::vector<std::uint8_t> sound(whole.begin(), whole.end());

    // Where the pages lie, from the file's own maps.
    DwgReadContext context;
    context.bytes = sound;
    // Puts the cursor just past the six characters of the version text, \"AC1021\", where the file
    // header reader takes over.
    context.cursor = 0x06;
    DwgFileHeader header;
    ASSERT_TRUE(dwg_read_ac21_file_header(context, header));
    const DwgAc21Metadata& metadata = *header.ac21_metadata;
    // Gives the number of interleaved code blocks in a page, where k is the count of data bytes
    // per block. The two maps use 239 and the data page uses 251, so a wrong k would put the
    // damage at the wrong byte.
    const auto blocks_of = [](std::uint64_t compressed, std::uint64_t factor, std::uint64_t k) {
        return static_cast<std::size_t>(dwg_ac21_page_geometry(compressed, factor, k)->blocks);
    };
    // Offsets kept in the metadata and in the page map count from 0x480, so that base is added to
    // reach a position in the file. The other two pages below are located the same way.
    const std::size_t pages_map = 0x480 + metadata.pages_map_offset();
    const std::size_t pages_map_blocks =
        blocks_of(metadata.pages_map_size_compressed(), metadata.pages_map_factor(), 239);
    // The sections map is known by its page number, so its offset comes from the page map that the
    // header reader has already filled. The lookup throws if the page isn't there.
    const std::size_t sections_map =
        0x480 + header.page_map.at(static_cast<std::int32_t>(metadata.sections_map_id())).offset;
    const std::size_t sections_map_blocks =
        blocks_of(metadata.sections_map_size_compressed(), metadata.sections_map_factor(), 239);
    const auto objects =
        std::find_if(header.sections.begin(), header.sections.end(),
                     [](const DwgSectionDescriptor& d) { return d.name == "AcDb:AcDbObjects"; });
    ASSERT_NE(objects, header.sections.end());
    const DwgSectionPage& page = objects->pages.front();
    // The expected message names page 9 and the offset is looked up under 9, so the test stops
    // here if the first objects page of the file is another one.
    ASSERT_EQ(page.page_number, 9);
    const std::size_t data_page = 0x480 + header.page_map.at(9).offset;
    const std::size_t data_blocks = blocks_of(page.compressed_size, 1, 251);

    // Read before any damage, to have the entity and object counts that the cases with untouched
    // data must reproduce.
    auto reference = read_dwg_bytes(sound, nullptr, false);
    ASSERT_TRUE(reference);
    const std::string data_message =
        "AC21 page 9 of section 'AcDb:AcDbObjects' fails its parity check: its data is damaged and what it "
        "holds may be wrong";
    struct Case {
        const char* name;
        // With four blocks in a data page, position 1 + 251 × 4 = 1005 is the first parity byte of
        // block 1, and 254 × 4 = 1016 is the last parity byte of block 0. Multiples of the block
        // count step through a block; the small addend picks the block.
        std::size_t at;  // the byte whose low bit is flipped
        std::string message;
        bool same_content;  // the data bytes are untouched
    };
    // Byte m of block j of a page of b blocks lies at j + m b; parity bytes start at m = k.
    const Case cases[] = {
        {"a parity byte of a data page", data_page + 1 + 251 * data_blocks, data_message, true},
        {"the last parity byte of a data page", data_page + 254 * data_blocks, data_message, true},
        {"a data byte of a data page", data_page + 2 + 100 * data_blocks, data_message, false},
        {"a parity byte of the pages map", pages_map + 239 * pages_map_blocks,
         "AC1021 pages map fails its parity check: it is damaged and what it holds may be wrong", true},
        {"a parity byte of the sections map", sections_map + 239 * sections_map_blocks,
         "AC1021 sections map fails its parity check: it is damaged and what it holds may be wrong", true},
        {"a parity byte of the file header", 0x80 + 2 + 3 * 250,
         "AC1021 file header fails its parity check: it is damaged and what it holds may be wrong", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = sound;
        // Flipping a bit changes the byte whatever it held before. Writing a fixed value could
        // match the byte already there and leave the page sound.
        bytes[c.at] ^= 0x01;
        auto read = read_dwg_bytes(bytes, nullptr, false);
        ASSERT_TRUE(read) << display_read_error(read.error());
        // Messages of the page check alone are collected, so other diagnostics that damage may
        // cause don't matter. The one-element comparison demands that no second page is reported.
        std::vector<std::string> told;
        for (const auto& diagnostic : read->summary.diagnostics)
            if (diagnostic.code == "page-check-failed") told.push_back(diagnostic.message);
        EXPECT_EQ(told, std::vector<std::string>{c.message});
        const auto& notes = read->document.notifications.entries;
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const Notification& note) {
            return note.kind == NOTIFICATION_FAILURE && note.message == c.message;
        }));
        // Parity bytes carry no drawing content, so damage there must leave the counts as they
        // were. The case with a changed data byte is exempt because its content may decode
        // differently.
        if (c.same_content) {
            EXPECT_EQ(read->document.entities.size(), reference->document.entities.size());
            EXPECT_EQ(read->document.objects.size(), reference->document.objects.size());
        }
    }
}

// Opens a DXF file and reads it to a document, turning a mapping failure into the same error type
// as a read failure, so the caller has one kind of error to print.
Result<DxfReadResult> read_twin(const std::filesystem::path& path) {
    auto mapped = platform::MappedFile::open(path);
    if (auto* error = std::get_if<platform::MappedFileError>(&mapped))
        return ReadError::io(error->os_code, error->message);
    auto file = std::move(std::get<platform::MappedFile>(mapped));
    // The size is taken before the file is moved into the pair reader; after the move the local
    // object is no longer good to ask.
    const std::uint64_t size = file.size();
    auto reader = dxf_open_pair_reader(std::move(file));
    if (!reader) return std::move(reader).error();
    DxfReadOptions options;
    // The reader is handed over to the options, and these are moved into the call, so the reader
    // lives as long as the read does.
    options.reader = std::move(*reader);
    options.capacity_hint = dxf_capacity_hint(size);
    return dxf_read_document(std::move(options));
}

// The (code, value) pairs of an ASCII DXF file, codes without their padding.
std::vector<std::pair<std::string, std::string>> twin_pairs(const std::filesystem::path& path) {
    // Stays empty if the file can't be mapped; the caller then sees no classes and no tables
    // rather than an error.
    std::vector<std::pair<std::string, std::string>> pairs;
    auto mapped = platform::MappedFile::open(path);
    auto* file = std::get_if<platform::MappedFile>(&mapped);
    if (!file) return pairs;
    // The views made from this text point into the mapping, which ends with this function. That is
    // why the pairs are copied to strings before they are returned.
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    std::vector<std::string_view> lines;
    // A file that ends in a newline gives no extra empty line, and one without it still gives its
    // last line. \"0\\r\\nEOF\\r\\n\" yields \"0\" and \"EOF\", then the position equals the size
    // of 8 and the loop ends.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Drops the carriage return of a CRLF ending, so the comparisons with plain names below
        // work for both kinds of line ending.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    // Steps by two because codes and values alternate line by line. An unpaired last line is left
    // out by the i + 1 bound.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        // ASCII DXF pads group codes on the left, so \"  0\" becomes \"0\". Values keep their
        // blanks, which may belong to the text.
        std::string_view code = lines[i];
        while (!code.empty() && code.front() == ' ')
            code.remove_prefix(1);
        pairs.emplace_back(std::string(code), std::string(lines[i + 1]));
    }
    return pairs;
}

// The DXF names of the CLASS records, in order.
std::vector<std::string> twin_classes(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> names;
    // Two states drive the scan: inside the CLASSES section, and inside a CLASS record whose name
    // hasn't come yet. For 0/CLASS, 1/LAYOUT, 2/AcDbLayout the result gains \"LAYOUT\", and the
    // group 2 pair is passed over.
    bool in_classes = false;
    bool in_class = false;
    for (const auto& [code, value] : pairs) {
        if (code == "2" && value == "CLASSES") in_classes = true;
        if (!in_classes) continue;
        if (code == "0") {
            // The first ENDSEC after the section's start ends the scan, so group 1 values of later
            // sections can't be taken for class names.
            if (value == "ENDSEC") break;
            in_class = value == "CLASS";
        } else if (code == "1" && in_class) {
            names.push_back(value);
            // Closes the record for naming, so a further group 1 value before the next CLASS
            // wouldn't be added.
            in_class = false;
        }
    }
    return names;
}

// The TABLES section: each table's own handle, and each record's handle by (table, upper-cased
// name); DIMSTYLE records carry theirs in group 105.
struct TwinTables {
    // Keyed by the table name as the file writes it, for example \"LAYER\".
    std::map<std::string, Handle> controls;
    // Names are upper-cased because symbol names in a drawing don't depend on case: a header may
    // say \"ByLayer\" where the table says \"BYLAYER\".
    std::map<std::pair<std::string, std::string>, Handle> records;
};

// Declared ahead of its definition because twin_tables below already calls it.
std::string upper(std::string text);

Handle hex_handle(const std::string& text) {
    // Builds the value digit by digit: \"2E1\" goes 2, 2 × 16 + 14 = 46, 46 × 16 + 1 = 737. Empty
    // text gives 0, the same as a null handle.
    Handle value = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                                      : -1;
        // If any of the top four bits is already set, multiplying by 16 would push it out, so the
        // text is refused with 0. Leading zeros don't count against this, since they leave the
        // value at 0.
        if (digit < 0 || value >> 60) return 0;
        value = value * 16 + static_cast<Handle>(digit);
    }
    return value;
}

// Walks the pairs once. From 0/TABLE, 2/LAYER, 5/2, 0/LAYER, 5/10, 2/0, 0/ENDTAB it gets
// controls[\"LAYER\"] = 2 and records[{\"LAYER\", \"0\"}] = 0x10.
TwinTables twin_tables(const std::vector<std::pair<std::string, std::string>>& pairs) {
    TwinTables tables;
    bool in_tables = false;
    std::string table;
    std::string record;
    // True from a TABLE pair to the next group 0, so that groups 2 and 5 are taken as the table's
    // own name and handle there and as a record's afterwards.
    bool table_head = false;
    Handle handle = 0;
    std::string name;
    // Stores the record just finished and clears its fields, so nothing leaks into the next one. A
    // record without a name is dropped, and of two with the same table and name the later one
    // stays.
    auto flush = [&] {
        if (!record.empty() && !name.empty()) tables.records[{record, upper(name)}] = handle;
        record.clear();
        name.clear();
        handle = 0;
    };
    for (const auto& [code, value] : pairs) {
        if (code == "2" && value == "TABLES") in_tables = true;
        if (!in_tables) continue;
        if (code == "0") {
            // Each group 0 pair ends what came before it, so storing has to come first, before the
            // new type overwrites the old one.
            flush();
            if (value == "ENDSEC") break;
            table_head = value == "TABLE";
            // TABLE and ENDTAB frame the records and aren't records themselves. The type is left
            // empty for them, which also switches off the two record branches below.
            if (value != "TABLE" && value != "ENDTAB") record = value;
        } else if (table_head && code == "2") {
            table = value;
        } else if (table_head && code == "5") {
            // Relies on the table's name coming before its handle, as it does in the head of a DXF
            // table; otherwise the handle would be filed under the previous table.
            tables.controls[table] = hex_handle(value);
        } else if (!record.empty() && code == (record == "DIMSTYLE" ? "105" : "5")) {
            handle = hex_handle(value);
        } else if (!record.empty() && code == "2") {
            name = value;
        }
    }
    return tables;
}

std::string upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F would give where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(DwgCorpus, AgreesWithTheDxfTwins) {
    CAD_REQUIRE_CORPUS(root);
    // Counts the files really compared. Files without a twin are skipped silently, so the check at
    // the end is what notices a twin that went missing.
    std::size_t pairs = 0;
    for (const auto& relative : test::supported_corpus_dwgs(root)) {
        if (relative == "sample_2000.dwg") continue;  // its twin was saved by a later release
        const auto twin_path = (root / relative).replace_extension(".dxf");
        if (!std::filesystem::exists(twin_path)) continue;
        SCOPED_TRACE(relative);
        ++pairs;
        auto output = read(root / relative);
        ASSERT_TRUE(output);
        auto twin = read_twin(twin_path);
        ASSERT_TRUE(twin) << display_read_error(twin.error());
        const HeaderVariables& ours = output->document.header;
        const HeaderVariables& theirs = twin->document.header;
        EXPECT_EQ(output->summary.version_name, twin->version_name);
        EXPECT_TRUE(near(ours.insbase.x, theirs.insbase.x) && near(ours.insbase.y, theirs.insbase.y) &&
                    near(ours.insbase.z, theirs.insbase.z));
        EXPECT_EQ(ours.lunits, theirs.lunits);
        EXPECT_EQ(ours.insunits, theirs.insunits);
        // Each variable travels with its name in a tuple, so a mismatch reports which one it was
        // and both values.
        for (auto [name, a, b] : {std::tuple{"$LTSCALE", ours.ltscale, theirs.ltscale},
                                  std::tuple{"$TEXTSIZE", ours.textsize, theirs.textsize},
                                  std::tuple{"$DIMSCALE", ours.dimscale, theirs.dimscale},
                                  std::tuple{"$DIMASZ", ours.dimasz, theirs.dimasz},
                                  std::tuple{"$DIMTXT", ours.dimtxt, theirs.dimtxt},
                                  std::tuple{"$DIMGAP", ours.dimgap, theirs.dimgap}})
            EXPECT_TRUE(near(a, b)) << name << " " << a << " vs " << b;
        // Angles and scales: one unit in the header whichever file it came from.
        for (auto [name, a, b] : {std::tuple{"$ANGBASE", ours.angbase, theirs.angbase},
                                  std::tuple{"$CHAMFERD", ours.chamferd, theirs.chamferd},
                                  std::tuple{"$LOFTANG1", ours.loftang1, theirs.loftang1},
                                  std::tuple{"$LOFTANG2", ours.loftang2, theirs.loftang2},
                                  std::tuple{"$NORTHDIRECTION", ours.northdirection, theirs.northdirection},
                                  std::tuple{"$CELTSCALE", ours.celtscale, theirs.celtscale},
                                  std::tuple{"$CMLSCALE", ours.cmlscale, theirs.cmlscale},
                                  std::tuple{"$PSVPSCALE", ours.psvpscale, theirs.psvpscale},
                                  std::tuple{"$DIMLFAC", ours.dimlfac, theirs.dimlfac},
                                  std::tuple{"$DIMTFAC", ours.dimtfac, theirs.dimtfac}})
            EXPECT_TRUE(near(a, b)) << name << " " << a << " vs " << b;
        // Some drawings keep $DIMALTF at single precision, which their DXF prints rounded.
        EXPECT_NEAR(ours.dimaltf, theirs.dimaltf, 1e-6);
        EXPECT_EQ(ours.celweight, theirs.celweight);  // a DWG file keeps a line-weight index
        EXPECT_EQ(ours.fingerprintguid, theirs.fingerprintguid);
        EXPECT_EQ(ours.menu, theirs.menu);
        // The two formats may spell the code page in different case, so both are upper-cased
        // before comparing.
        EXPECT_EQ(upper(ours.dwgcodepage), upper(theirs.dwgcodepage));
        // rfind with position 0 is a test for a prefix. Extents are compared for the example_
        // files alone, and without z.
        if (relative.rfind("example_", 0) == 0) {
            EXPECT_TRUE(near(ours.extmin.x, theirs.extmin.x) && near(ours.extmin.y, theirs.extmin.y));
            EXPECT_TRUE(near(ours.extmax.x, theirs.extmax.x) && near(ours.extmax.y, theirs.extmax.y));
        }

        // Classes: twins from AC1018 on omit ACDBPLACEHOLDER and LAYOUT; the data-table class has
        // two names.
        const bool omits = output->document.version >= DwgVersion::AC1018;
        // Applied to the DWG side: it settles the two names of the data-table class on one, and
        // with drop set leaves out the names the twin doesn't list. Order is kept, since the lists
        // are compared in order.
        auto names = [&](const ClassRegistry& registry, bool drop) {
            std::vector<std::string> out;
            for (const auto& record : registry.records) {
                std::string name = record.dxf_name;
                if (name == "ACDBDATATABLE") name = "DATATABLE";
                if (drop && (name == "ACDBPLACEHOLDER" || name == "LAYOUT")) continue;
                out.push_back(name);
            }
            return out;
        };
        std::vector<std::string> expected;
        const auto pairs_of_twin = twin_pairs(twin_path);
        // Taken by value because the name may be replaced. The twin's list gets the same renaming
        // but no dropping.
        for (std::string name : twin_classes(pairs_of_twin))
            expected.push_back(name == "ACDBDATATABLE" ? "DATATABLE" : name);
        EXPECT_EQ(names(output->document.classes, omits), expected);

        // Table handles.
        const TwinTables tables = twin_tables(pairs_of_twin);
        // The DWG header names each table by handle, and the twin gives that handle in the table's
        // head, so the two files must agree on it without any name being decoded.
        for (const auto& [table, handle] :
             {std::pair{"BLOCK_RECORD", ours.block_control_handle},
              std::pair{"LAYER", ours.layer_control_handle}, std::pair{"STYLE", ours.style_control_handle},
              std::pair{"LTYPE", ours.linetype_control_handle}, std::pair{"VIEW", ours.view_control_handle},
              std::pair{"UCS", ours.ucs_control_handle}, std::pair{"VPORT", ours.vport_control_handle},
              std::pair{"APPID", ours.appid_control_handle},
              std::pair{"DIMSTYLE", ours.dimstyle_control_handle}}) {
            const auto found = tables.controls.find(table);
            if (found == tables.controls.end()) continue;  // older twins without the table
            EXPECT_EQ(handle, found->second) << table;
        }
        // An absent name gives nullopt and not 0, so the caller can tell a missing table record
        // from one whose handle is null.
        auto record = [&](const char* table, const std::string& name) -> std::optional<Handle> {
            const auto found = tables.records.find({table, upper(name)});
            if (found == tables.records.end()) return std::nullopt;
            return found->second;
        };
        // A DXF header gives the current layer and its like by name, a DWG header by handle. The
        // twin's own tables bridge the two: its $CLAYER \"0\" is looked up as {\"LAYER\", \"0\"},
        // and the handle found there must be the one in the DWG header.
        for (const auto& [what, table, name, handle] :
             {std::tuple{"current layer", "LAYER", theirs.clayer, ours.current_layer_handle},
              std::tuple{"current text style", "STYLE", theirs.textstyle, ours.current_text_style_handle},
              std::tuple{"current linetype", "LTYPE", theirs.celtype, ours.current_linetype_handle},
              std::tuple{"current dimension style", "DIMSTYLE", theirs.dimstyle,
                         ours.current_dim_style_handle},
              std::tuple{"ByLayer", "LTYPE", std::string("ByLayer"), ours.bylayer_linetype_handle},
              std::tuple{"ByBlock", "LTYPE", std::string("ByBlock"), ours.byblock_linetype_handle},
              std::tuple{"Continuous", "LTYPE", std::string("Continuous"),
                         ours.continuous_linetype_handle}}) {
            const auto expected = record(table, name);
            // Stops before the optional is dereferenced; an absent name would otherwise be read as
            // a handle.
            ASSERT_TRUE(expected) << what << " " << name << " not in the twin's " << table << " table";
            EXPECT_EQ(handle, *expected) << what << " " << name;
        }

        // Checks one direction: what the twin draws must exist in the DWG file. Two files are left
        // out of this check.
        if (relative != "example_r13.dwg" && relative != "example_r14.dwg") {
            std::size_t missing = 0;
            for (const auto& node : twin->document.entities) {
                const Entity* entity = node.get();
                // Slots of the entity list can be empty and are passed over.
                if (!entity) continue;
                const Handle handle = entity_common_of(*entity).handle;
                // The order of the conditions matters: the counter goes up for a non-zero handle
                // that the map lacks, and then the first three are printed. Handle 0 means the
                // entity has none.
                if (handle != 0 && !output->details->object_map.count(handle) && ++missing < 4)
                    ADD_FAILURE() << "twin handle " << std::hex << handle << " not in the object map";
            }
            EXPECT_EQ(missing, 0u);
        }
    }
    // If a twin is added to or removed from the corpus, this number changes with it.
    EXPECT_EQ(pairs, 38u);
}

TEST(DwgCorpus, PreviewImages) {
    CAD_REQUIRE_CORPUS(root);
    const std::vector<std::byte> none;
    struct Case {
        const char* file;
        // Empty when the file should have no preview; the size and prefix of such a case aren't
        // looked at.
        std::optional<DwgPreviewImageKind> kind;
        std::size_t size;
        // The first bytes the image must have. An empty list leaves just the kind and the size to
        // be checked.
        std::vector<std::uint8_t> prefix;
    };
    const std::vector<Case> cases = {
        {"example_2000.dwg", DwgPreviewImageKind::Bmp, 24248, {0x28, 0x00, 0x00, 0x00}},
        {"example_2007.dwg", DwgPreviewImageKind::Bmp, 302120, {}},
        {"example_2013.dwg", DwgPreviewImageKind::Png, 5351, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        {"example_2018.dwg", DwgPreviewImageKind::Png, 5665, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        {"2018/Arc.dwg", std::nullopt, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto output = read(root / c.file);
        ASSERT_TRUE(output);
        const auto& preview = output->details->preview_image;
        // A missing preview is an expected result here, not an error, and there is nothing further
        // to compare.
        if (!c.kind) {
            EXPECT_FALSE(preview.has_value());
            continue;
        }
        ASSERT_TRUE(preview.has_value());
        EXPECT_EQ(preview->kind, *c.kind);
        EXPECT_EQ(preview->bytes.size(), c.size);
        // Has to come before the comparison, which reads as many bytes from the preview as the
        // prefix holds and would run past the end of a shorter one.
        ASSERT_GE(preview->bytes.size(), c.prefix.size());
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), preview->bytes.begin()));
    }
}

// The header variable $LASTSAVEDBY of a DXF file.
std::string dxf_last_saved_by(const std::filesystem::path& path) {
    auto mapped = platform::MappedFile::open(path);
    auto* file = std::get_if<platform::MappedFile>(&mapped);
    // The question mark stands in for a file that can't be mapped or lacks the variable, so the
    // comparison with the DWG value fails visibly instead of matching an empty string.
    if (!file) return "?";
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    const std::size_t at = text.find("$LASTSAVEDBY");
    if (at == std::string_view::npos) return "?";
    // The name, then a group code line and the value line.
    std::size_t line = text.find('\n', at);
    // After this step the position is at the newline that ends the group code line. In
    // \"$LASTSAVEDBY\\n  1\\nabc\\n\" it moves from 12 to 16, the end is found at 20, and the
    // three characters from 17 are the result.
    line = text.find('\n', line + 1);
    // Stops at either character, so a CRLF file doesn't leave a carriage return on the name.
    const std::size_t end = text.find_first_of("\r\n", line + 1);
    return std::string(text.substr(line + 1, end - line - 1));
}

TEST(DwgCorpus, SummaryInformation) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_2004", "example_2007", "example_2018"}) {
        SCOPED_TRACE(name);
        auto output = read(root / (std::string(name) + ".dwg"));
        ASSERT_TRUE(output);
        const SummaryInfo& summary = output->document.summary_info;
        // Takes the expected value from the DXF twin, so no user name has to be written into the
        // test.
        EXPECT_EQ(summary.last_saved_by, dxf_last_saved_by(root / (std::string(name) + ".dxf")));
        // Two empty strings would pass the comparison above, so this makes sure that a name was
        // really read.
        EXPECT_FALSE(summary.last_saved_by.empty());
        for (const std::string* text : {&summary.title, &summary.subject, &summary.author, &summary.keywords,
                                        &summary.comments, &summary.revision_number, &summary.hyperlink_base})
            EXPECT_EQ(*text, "");
        EXPECT_TRUE(summary.custom_properties.empty());
    }
}

TEST(DwgCorpus, DataStorageBlobs) {
    CAD_REQUIRE_CORPUS(root);
    // The literal stays in pieces because a hex escape takes in every hex digit after it:
    // \"\\x03End\" in one piece would swallow the E, and \"\\x04data\" the d and a. The pieces add
    // up to 5 + 4 + 5 + 6 = 20 characters, the length given.
    const std::string sab_end(
        "\x0E\x03"
        "End\x0E\x02"
        "of\x0E\x03"
        "ASM\x0D\x04"
        "data",
        20);
    for (const auto& [name, header] : {std::pair{"example_2013.dwg", std::string("ACIS BinaryFile")},
                                       std::pair{"example_2018.dwg", std::string("ASM BinaryFile")}}) {
        SCOPED_TRACE(name);
        auto mapped = platform::MappedFile::open(root / name);
        auto& file = std::get<platform::MappedFile>(mapped);
        // Needs just the bytes; where the section lies comes from the file header of the full read
        // below.
        DwgReadContext context;
        context.bytes = file.bytes();
        auto output = read(root / name);
        ASSERT_TRUE(output);
        auto section = dwg_extract_section(context, "AcDb:AcDsPrototype_1b", output->details->file_header);
        ASSERT_TRUE(section) << display_read_error(section.error());
        const auto pairs = dwg_scan_acds_segments(*section, {});
        // Must hold before the loop further down, which indexes the first three pairs directly.
        ASSERT_EQ(pairs.size(), 3u);
        // The entry tables list them in file order, which is not handle order.
        std::vector<Handle> handles;
        for (const auto& pair : pairs)
            handles.push_back(pair.first);
        // Sorting makes the check independent of the order in the file while still demanding
        // exactly these three handles.
        std::sort(handles.begin(), handles.end());
        EXPECT_EQ(handles, (std::vector<Handle>{0x176, 0x2E1, 0x37D}));
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string blob(pairs[i].second.begin(), pairs[i].second.end());
            EXPECT_EQ(blob.rfind(header, 0), 0u);
            // Guards the subtraction in the next check: sizes are unsigned, so a blob under 20
            // bytes would wrap to a huge position.
            ASSERT_GE(blob.size(), 20u);
            EXPECT_EQ(blob.substr(blob.size() - 20), sab_end);
        }
    }
}

// Cuts of two files of each container family with sections past their locators (AC15) or past the
// file header and the first pages (AC1021): each cut read either fails (for cuts that leave none of
// header variables, classes and object map, with the error naming all three) or succeeds with a
// warning for every part that differs from the whole file's.
TEST(DwgCorpus, CutsFailOrSayWhatIsMissing) {
    CAD_REQUIRE_CORPUS(root);
    struct Family {
        std::vector<std::string> files;
        std::size_t first_cut;  // cuts from here on follow the rule
    };
    // The first group starts cutting at 25 + 54 = 79 bytes and the second at 1152. The value 0x480
    // is also used further down to tell the second group from the first.
    const Family families[] = {
        {{"sample_2000.dwg", "example_2000.dwg"}, 0x19 + 6 * 9},
        {{"example_2007.dwg", "2007/Line.dwg"}, 0x480},
    };
    // Compared as a prefix, so the error may go on with further detail after this text.
    const std::string all_missing =
        "Parse error: Damaged DWG file: the header variables, the classes and the object map are all "
        "unreadable";
    for (const Family& family : families) {
        for (const std::string& name : family.files) {
            SCOPED_TRACE(name);
            platform::MappedFileResult mapped = platform::MappedFile::open(root / name);
            ASSERT_TRUE(std::holds_alternative<platform::MappedFile>(mapped));
            const auto whole = std::get<platform::MappedFile>(mapped).bytes();
            // The uncut file read in the same way is the yardstick: a part counts as lost when it
            // differs from this result, not from fixed numbers.
            auto reference = read_dwg_bytes(whole, nullptr, false);
            ASSERT_TRUE(reference);
            const Document& sound = reference->document;
            std::vector<std::string> sound_classes;
            for (const auto& record : sound.classes.records)
                sound_classes.push_back(record.dxf_name);

            // Evenly spaced cuts, and for AC15 files each locator's start, middle and end.
            std::vector<std::size_t> cuts;
            // Multiplies before dividing, to keep the spacing even. With 100079 bytes and a first
            // cut at 79, the cuts run 79, 860 and on to 99297; since i stays below 128, the last
            // one still removes something.
            for (std::size_t i = 0; i < 128; ++i)
                cuts.push_back(family.first_cut + (whole.size() - family.first_cut) * i / 128);
            // Cuts at a section's edges and middle hit the cases even spacing could miss.
            // Positions of 0 or at or beyond the file's end are left out, the first being no
            // section and the others no cut.
            for (const auto& [locator, where] : reference->details->file_header.ac15_locators) {
                for (const std::int64_t at :
                     {where.offset, where.offset + where.size / 2, where.offset + where.size})
                    if (at > 0 && static_cast<std::size_t>(at) < whole.size())
                        cuts.push_back(static_cast<std::size_t>(at));
            }
            std::size_t failed = 0;
            std::size_t partial = 0;
            for (const std::size_t cut : cuts) {
                SCOPED_TRACE("cut at " + std::to_string(cut));
                // A shortened view of the mapping, so no bytes are copied for the many cuts.
                auto read = read_dwg_bytes(whole.first(cut), nullptr, false);
                if (!read) {
                    // Counted before the message is looked at, so the exempt errors below still
                    // count as failed reads.
                    ++failed;
                    const std::string text = display_read_error(read.error());
                    // AC1021 cuts inside the page and section maps fail in the file header.
                    if (family.first_cut == 0x480 && text.rfind(all_missing, 0) != 0) continue;
                    EXPECT_EQ(text.rfind(all_missing, 0), 0u) << text;
                    continue;
                }
                ++partial;
                std::vector<std::string> codes;
                for (const auto& diagnostic : read->summary.diagnostics)
                    codes.push_back(diagnostic.code);
                // Looks for a diagnostic code among those of this cut; the list is rebuilt for
                // each cut.
                const auto has = [&](std::string_view code) {
                    return std::find(codes.begin(), codes.end(), code) != codes.end();
                };
                std::vector<std::string> classes;
                for (const auto& record : read->document.classes.records)
                    classes.push_back(record.dxf_name);
                // The rule runs one way: a difference needs its warning, but a warning without a
                // difference isn't held against the read here.
                if (classes != sound_classes) {
                    EXPECT_TRUE(has("classes-missing"));
                }
                // The handle seed stands in for the header variables as a whole: if it differs
                // from the sound file's, the header must have been reported as missing.
                if (read->document.header.handseed != sound.header.handseed) {
                    EXPECT_TRUE(has("header-missing"));
                }
                // The map can be lost whole or in part, so either code is accepted as the
                // explanation for a different number of entries.
                if (read->details->object_map.size() != reference->details->object_map.size()) {
                    EXPECT_TRUE(has("handles-missing") || has("handles-damaged"));
                }
                // A read that lost all three parts should have ended as an error, so their
                // warnings may not appear together on a successful one.
                EXPECT_FALSE(has("classes-missing") && has("header-missing") && has("handles-missing"));
            }
            // The cuts reach both outcomes.
            EXPECT_GT(failed, 0u);
            // Partial reads are demanded of the first group alone; for the AC1021 files a run
            // where each cut fails is accepted.
            if (family.first_cut != 0x480) {
                EXPECT_GT(partial, 0u);
            }
        }
    }
}

TEST(DwgCorpus, OlderVersionIsRefused) {
    CAD_REQUIRE_CORPUS(root);
    const auto path = root / "r11" / "entities-2d.dwg";
    // The same file is read twice, first strictly and then in failsafe mode, to show that the
    // refusal turns from an error into a reported, nearly empty result.
    auto refused = read(path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(display_read_error(refused.error()), "Unsupported CAD version: \"AC1009\"");
    auto failsafe = read(path, true);
    ASSERT_TRUE(failsafe);
    const auto& notes = failsafe->document.notifications.entries;
    // The assertion protects the indexing that follows and also says that the refusal is told
    // once, not repeated by later steps.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, NOTIFICATION_FAILURE);
    EXPECT_EQ(
        notes[0].message,
        "Failsafe: file header read failed, returning partial document: Unsupported CAD version: \"AC1009\"");
    // The diagnostic list must hold one entry too, with a code that callers can test without
    // parsing the message.
    ASSERT_EQ(failsafe->summary.diagnostics.size(), 1u);
    EXPECT_EQ(failsafe->summary.diagnostics[0].code, "file-header-read-failed");
    EXPECT_EQ(failsafe->summary.diagnostics[0].severity, 0);
    // Success in failsafe mode doesn't mean the file was understood; these two flags are how a
    // caller tells such a result from an ordinary read.
    EXPECT_FALSE(failsafe->summary.file_header_read);
    EXPECT_TRUE(failsafe->summary.failsafe_mode);
}

}  // namespace
}  // namespace cad
