/*
 * Reads a DWG drawing, from bytes or a mapped file, into a document with a load summary and the
 * raw details of the read. Both entry points fill a context and pass it to `dwg_read_document`.
 * The file header comes first, because it gives the version, the code page and the section
 * locations that the later steps use; the object map must precede the objects, since it says where
 * each record lies. The context carries the cursor, the notifications and the damaged pages from
 * step to step. A part that cannot be read mostly becomes a warning and leaves defaults in the
 * document; the fail-safe mode turns even a failed file header into an empty document.
 */
#include "core/dwg/dwg_reader.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include "core/dwg/classes_reader.h"
#include "core/dwg/data_storage.h"
#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/header_reader.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/reed_solomon.h"
#include "core/dwg/summary.h"
#include "core/model/entity.h"
#include "core/model/post_read_passes.h"
#include "core/platform/environment.h"
#include "core/platform/utf8.h"

namespace cad {

namespace {

// These names are the look-up keys for `dwg_extract_section` as well as the section named in
// diagnostics. For the AC15 layout they must match the texts of `locator_name` letter for letter,
// since that function writes the keys of `ac15_locators`. The objects have no locator number, so
// their entry is worked out and added separately.
constexpr std::string_view SECTION_CLASSES = "AcDb:Classes";
constexpr std::string_view SECTION_HEADER = "AcDb:Header";
constexpr std::string_view SECTION_HANDLES = "AcDb:Handles";
constexpr std::string_view SECTION_OBJECTS = "AcDb:AcDbObjects";
constexpr std::string_view SECTION_DATA_STORAGE = "AcDb:AcDsPrototype_1b";
constexpr std::string_view SECTION_SUMMARY = "AcDb:SummaryInfo";

// Turns the number of an AC15 locator record into its section name. All numbers above 5 share the
// key "Unknown", so of several such records the last one read is the one that stays in the map.
std::string_view locator_name(std::uint8_t number) {
    switch (number) {
        case 0:
            return "AcDb:Header";
        case 1:
            return "AcDb:Classes";
        case 2:
            return "AcDb:Handles";
        case 3:
            return "AcDb:ObjFreeSpace";
        case 4:
            return "AcDb:Template";
        case 5:
            return "AcDb:AuxHeader";
        default:
            return "Unknown";
    }
}

// Passes on a per mille value; without a callback the call does nothing, so callers need no check
// of their own.
void report_progress(const DwgReadContext& context, std::uint16_t value) {
    if (context.progress) context.progress(value);
}

// Counts for the timing lines. Empty nodes are passed over, and the Block and BlockEnd markers are
// left out because they delimit a block's content.
std::uint64_t entity_count(const Document& document) {
    std::uint64_t count = 0;
    for (const auto& node : document.entities) {
        const Entity* entity = node.get();
        if (entity && entity->kind() != EntityKind::Block && entity->kind() != EntityKind::BlockEnd) ++count;
    }
    return count;
}

// Reads the six-byte version text, maps it to a format family and lets that family's reader fill
// the rest of the header. The version notice is pushed before the family's reader runs, so a
// fail-safe document still tells which version was found when that reader fails.
Result<DwgFileHeader> read_file_header(DwgReadContext& context) {
    context.cursor = 0;
    auto version = dwg_read_bytes(context, 6);
    if (!version) return std::move(version).error();
    DwgFileHeader header;
    // The six bytes come straight from the file and may not be valid UTF-8, yet the text goes into
    // notices and errors, so it is sanitized first.
    header.version_text =
        platform::utf8_sanitize(std::string_view(reinterpret_cast<const char*>(version->data()), 6));
    const auto family = dwg_family_of_version_text(header.version_text);
    if (!family) return ReadError::unsupported_version(header.version_text);
    header.family = *family;
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "Reading DWG file version: " + header.version_text + " (" +
                          std::string(dwg_family_name(*family)) + ")");
    Result<void> read;
    switch (*family) {
        case DwgFormatFamily::R13R14:
        case DwgFormatFamily::R2000:
            read = dwg_read_ac15_file_header(context, header);
            break;
        case DwgFormatFamily::R2004:
        case DwgFormatFamily::R2010Plus:
            read = dwg_read_r2004_file_header(context, header);
            // The inner header is read only after the outer one succeeded; its result then
            // replaces the first, so one check below covers both steps.
            if (read) read = dwg_read_ac18_inner_header(context, header);
            break;
        case DwgFormatFamily::R2007:
            read = dwg_read_ac21_file_header(context, header);
            break;
    }
    if (!read) return std::move(read).error();
    return header;
}

}  // namespace

// Two look-ups in a row, code to version and version to family. Either one failing gives no
// family, which `read_file_header` reports as an unsupported version.
std::optional<DwgFormatFamily> dwg_family_of_version_text(std::string_view version_text) {
    const auto version = dwg_version_from_code(version_text);
    if (!version) return std::nullopt;
    auto family = dwg_format_family(*version);
    if (!family) return std::nullopt;
    return *family;
}

// The label shown in brackets in the version notice; one label stands for a whole family, not for
// the exact version. The return after the switch covers a value outside the enumerators.
std::string_view dwg_family_name(DwgFormatFamily family) {
    switch (family) {
        case DwgFormatFamily::R13R14:
            return "AC12";
        case DwgFormatFamily::R2000:
            return "AC15";
        case DwgFormatFamily::R2004:
            return "AC18";
        case DwgFormatFamily::R2007:
            return "AC21";
        case DwgFormatFamily::R2010Plus:
            return "AC24";
    }
    return "AC24";
}

ReadError dwg_invalid_header_error() {
    return ReadError::invalid_file_header("Invalid or damaged DWG file header");
}

// Accepts "AC" followed by four ASCII digits and checks the shape alone: "AC1015" passes, and so
// would "AC9999", while "AC10.5" fails. Whether the version is supported is decided by
// `dwg_family_of_version_text`. The size test comes first, so shorter input is never indexed.
Result<void> dwg_check_signature(std::span<const std::uint8_t> first_bytes) {
    if (first_bytes.size() < 6 || first_bytes[0] != 'A' || first_bytes[1] != 'C')
        return dwg_invalid_header_error();
    for (std::size_t i = 2; i < 6; ++i)
        if (first_bytes[i] < '0' || first_bytes[i] > '9') return dwg_invalid_header_error();
    return {};
}

void dwg_push_warning(NotificationList& notifications, ReaderDiagnostics& diagnostics, std::string_view code,
                      std::uint8_t stage, std::optional<std::string_view> section, std::string message) {
    // The diagnostic is built before the message is moved into the notification, so both carry the
    // same text. A warning without a section leaves the diagnostic's section as `new_diagnostic`
    // set it.
    ReaderDiagnostic diagnostic = new_diagnostic(code, stage, message);
    if (section) diagnostic.section = std::string(*section);
    push_notification(notifications, NOTIFICATION_FAILURE, std::move(message));
    push_diagnostic(diagnostics, std::move(diagnostic));
}

// Fills the header from the fixed fields at 0x06 to 0x18 and from the locator records behind them,
// then works out where the objects lie, as no locator states it.
Result<void> dwg_read_ac15_file_header(DwgReadContext& context, DwgFileHeader& header) {
    context.cursor = 0x06;
    // The buffer holds 19 bytes and starts at file offset 6, so each index below is written as
    // file offset minus 6. The last field, four bytes at 0x15, ends exactly at the buffer's end.
    auto fixed = dwg_read_bytes(context, 0x19 - 0x06);
    if (!fixed) return std::move(fixed).error();
    const auto& b = *fixed;
    header.maintenance_version = b[0x0B - 6];
    header.preview_address = static_cast<std::int32_t>(dwg_le32(b, 0x0D - 6));
    header.code_page = dwg_le16(b, 0x13 - 6);
    const auto count = static_cast<std::int32_t>(dwg_le32(b, 0x15 - 6));
    // The stored count steers the loop, so it is bounded: 0xFFFFFFFF reads as -1 and gives 0
    // records, and 40 gives 6. The notice at the end shows the stored count, not this one.
    const std::int32_t records = std::clamp(count, 0, 6);
    std::optional<std::int64_t> objects_start;
    std::int64_t handles_offset = 0;
    for (std::int32_t i = 0; i < records; ++i) {
        // Each record takes nine bytes: the number, then offset and size with four bytes each. The
        // loop relies on `dwg_read_bytes` moving the cursor on from the fixed part.
        auto record = dwg_read_bytes(context, 9);
        if (!record) return std::move(record).error();
        const std::uint8_t number = (*record)[0];
        // Both values are read as signed 32-bit numbers and widened before use, so the sum of
        // offset and size below cannot overflow.
        const std::int64_t offset = static_cast<std::int32_t>(dwg_le32(*record, 1));
        const std::int64_t size = static_cast<std::int32_t>(dwg_le32(*record, 5));
        header.ac15_locators[std::string(locator_name(number))] = DwgSectionLocator{offset, size};
        // The objects are taken to begin where section 5 ends and to run up to the object map,
        // section 2. Both edges are noted here, as the records may come in any order.
        if (number == 5) objects_start = offset + size;
        if (number == 2) handles_offset = offset;
    }
    std::int64_t start = objects_start.value_or(0);
    // Without a usable end of section 5, the start is estimated by adding the sizes of the listed
    // sections to 0x61. With sizes of 500 and 300 and no others, it is 97 + 800 = 897.
    if (start == 0) {
        start = 0x61;
        for (std::string_view name :
             {"AcDb:Header", "AcDb:Classes", "AcDb:ObjFreeSpace", "AcDb:Template", "AcDb:AuxHeader"}) {
            const auto found = header.ac15_locators.find(std::string(name));
            if (found != header.ac15_locators.end()) start += found->second.size;
        }
    }
    const std::int64_t objects_size = handles_offset - start;
    // For a start of 16384 and a map at 90000 the size is 73616. Without a locator for the map the
    // offset stays 0 and the size is not positive; then neither the entry nor `objects_offset` is
    // written, which lets `dwg_locate_ac15_objects_by_map` try later.
    if (objects_size >= 1) {
        header.ac15_locators[std::string(SECTION_OBJECTS)] = DwgSectionLocator{start, objects_size};
        header.objects_offset = static_cast<std::uint64_t>(start);
    }
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "AC15 file header: " + std::to_string(static_cast<std::uint32_t>(count)) +
                          " locator records, objects at offset " + std::to_string(start) + ", size " +
                          std::to_string(objects_size));
    return {};
}

std::optional<std::string> dwg_locate_ac15_objects_by_map(DwgFileHeader& header, const DwgObjectMap& map,
                                                          std::uint64_t file_size) {
    // The fallback applies only to a header with locators whose objects are still unplaced. The
    // map must not be empty, or the search for its lowest offset would have nothing to find. When
    // no area is found the header stays untouched and no notice text is returned.
    if (header.ac15_locators.empty() || header.objects_offset != 0 || map.empty()) return std::nullopt;
    if (header.ac15_locators.contains(std::string(SECTION_OBJECTS))) return std::nullopt;
    const auto handles = header.ac15_locators.find(std::string(SECTION_HANDLES));
    if (handles == header.ac15_locators.end()) return std::nullopt;
    // In these versions the map's offsets count from the start of the file: its lowest one is where
    // the objects begin, and they run to the object map, or to the end of the file before it.
    std::int64_t start = std::numeric_limits<std::int64_t>::max();
    for (const auto& [handle, offset] : map)
        start = std::min(start, offset);
    constexpr std::int64_t FIRST_SECTION = 0x61;
    // Capped before the cast, so a very large size cannot turn negative.
    const auto size = static_cast<std::int64_t>(std::min<std::uint64_t>(file_size, INT64_MAX));
    // With the lowest record at 30000, a map at 90000 and a file of 100000 bytes, the size is
    // 60000. If the map lies at 20000, before the objects, they run to the end of the file and the
    // size is 70000.
    const std::int64_t end = handles->second.offset > start ? handles->second.offset : size;
    // A start below 0x61 would fall into the file header, and one at or past the end would give an
    // empty area. Past this test the start is positive, so the cast below keeps its value.
    if (start < FIRST_SECTION || start >= end) return std::nullopt;
    header.ac15_locators[std::string(SECTION_OBJECTS)] = DwgSectionLocator{start, end - start};
    // A nonzero value here also makes the caller turn the map's offsets into offsets within the
    // objects area.
    header.objects_offset = static_cast<std::uint64_t>(start);
    return "The locators give no objects area; the objects are located through the object map at offset " +
           std::to_string(start) + ", size " + std::to_string(end - start);
}

namespace {

// The own handle the record at `offset` of the objects states; none when it cannot be read.
std::optional<Handle> stated_handle(const DwgObjectReader& reader, std::int64_t offset) {
    // A negative offset would become a huge position in the unsigned conversion below, so it is
    // turned away first.
    if (offset < 0) return std::nullopt;
    auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(offset));
    if (!record) return std::nullopt;
    // Decoding a damaged record may throw. Giving no handle makes the caller's comparison fail, so
    // the record counts as one that does not state the expected handle.
    try {
        return dwg_read_record_handle_and_eed(record->streams, record->type_code).own_handle;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A handle listed again for a later copy of its record is a note; one whose other records state
// other handles (or none) lost them, and is a warning. At most `NAMED` are looked at one by one.
void note_repeated_handles(DwgReadContext& context, ReaderDiagnostics& diagnostics,
                           const DwgObjectReader& reader, const std::vector<DwgRepeatedHandle>& repeated,
                           std::int64_t objects_offset) {
    constexpr std::size_t NAMED = 16;
    for (std::size_t i = 0; i < repeated.size(); ++i) {
        const DwgRepeatedHandle& entry = repeated[i];
        // The limit bounds the number of entries whose records are read. From the seventeenth
        // entry on, `copies` starts false, so no record is read and the entry is reported as a
        // warning.
        bool copies = i < NAMED;
        // Stops at the first record that states another handle. The entries hold offsets as the
        // map stored them, so the start of the objects is taken off here: 5000 with objects at
        // 3000 gives 2000. The subtraction is unsigned because damaged offsets could overflow a
        // signed one; a result below zero is refused by `stated_handle`.
        for (std::size_t k = 0; copies && k < entry.offsets.size(); ++k)
            copies = stated_handle(reader, static_cast<std::int64_t>(
                                               static_cast<std::uint64_t>(entry.offsets[k]) -
                                               static_cast<std::uint64_t>(objects_offset))) == entry.handle;
        if (copies) {
            push_notification(context.notifications, NOTIFICATION_INFO,
                              dwg_repeated_handle_text(entry, true));
        } else {
            dwg_push_warning(context.notifications, diagnostics, "handles-damaged", DWG_STAGE_HANDLES,
                             SECTION_HANDLES, dwg_repeated_handle_text(entry, false));
        }
    }
}

}  // namespace

// Runs the numbered steps in order and collects warnings on the way. An error is returned in two
// cases, both outside the fail-safe mode: the file header cannot be read, or the classes, the
// header variables and the object map are all unreadable.
Result<DwgReadOutput> dwg_read_document(DwgReadContext& context) {
    // 1. Timing, diagnostics, progress 0.
    const bool perf = platform::perf_enabled();
    const platform::Stopwatch t0;
    ReaderDiagnostics diagnostics;
    report_progress(context, 0);
    const platform::Stopwatch t1;

    // 2.-5. Version and file header.
    auto file_header = read_file_header(context);
    // The details are shared with the output, so the file header, the object map and the object
    // reader stay available to the caller after this function returns.
    auto details = std::make_shared<DwgReadDetails>();
    details->source_path = context.source_path;
    if (!file_header) {
        // 6. File header failure.
        if (!context.failsafe) return std::move(file_header).error();
        dwg_push_warning(context.notifications, diagnostics, "file-header-read-failed", DWG_STAGE_FILE_HEADER,
                         std::nullopt,
                         "Failsafe: file header read failed, returning partial document: " +
                             display_read_error(file_header.error()));
        DwgReadOutput output{dwg_failsafe_empty_document(), {}, details};
        // The context's notices would be lost with the context, so they move into the empty
        // document before the summary is made. The diagnostics go into the summary instead.
        dwg_merge_diagnostics(output.document.notifications, std::move(context.notifications));
        DwgLoadCounts counts;
        counts.failsafe_mode = true;
        output.summary = dwg_load_summary(output.document, counts, std::move(diagnostics));
        return output;
    }
    details->file_header = std::move(*file_header);
    // A reference, not a copy: when step 12 places the objects through `details->file_header`, the
    // new locator and offset are seen by the later uses of `header`.
    const DwgFileHeader& header = details->file_header;

    // 7. Header timing line.
    if (perf)
        platform::write_perf_line("[perf] dwg-read header=" + platform::format_ms(t1.elapsed_ms()) +
                                  "ms sections=" + std::to_string(header.sections.size()) +
                                  " pages=" + std::to_string(header.page_map.size()));

    // 8. The document.
    const DwgVersion version = dwg_version_from_code(header.version_text).value_or(DwgVersion::Unknown);
    report_progress(context, 20);
    DwgReadOutput output{new_document_with_version(version), {}, details};
    Document& document = output.document;
    const platform::TextEncoding encoding = code_page_by_dwg_index(header.code_page);
    const int maintenance = header.maintenance_version;

    // 9. Classes. Each of the three parts that locate and describe the drawing's records keeps the
    // reason it could not be read, for the rule after step 12.
    std::optional<std::string> classes_missing;
    // The section from the first condition stays in scope for the second, so extraction and
    // decoding fail with different codes. In both cases `document.classes` keeps what the new
    // document came with.
    if (auto section = dwg_extract_section(context, SECTION_CLASSES, header); !section) {
        classes_missing = display_read_error(section.error());
        dwg_push_warning(context.notifications, diagnostics, "classes-extract-failed", DWG_STAGE_CLASSES,
                         SECTION_CLASSES, "Failed to extract classes section: " + *classes_missing);
    } else if (auto classes = dwg_read_classes_section(*section, version, maintenance, encoding); !classes) {
        classes_missing = display_read_error(classes.error());
        dwg_push_warning(context.notifications, diagnostics, "classes-decode-failed", DWG_STAGE_CLASSES,
                         SECTION_CLASSES, "Failed to read classes: " + *classes_missing);
    } else {
        document.classes = std::move(*classes);
    }
    report_progress(context, 30);

    // 10.-11. Header variables, then the code page of the file header.
    std::optional<std::string> header_missing;
    if (auto section = dwg_extract_section(context, SECTION_HEADER, header); !section) {
        header_missing = display_read_error(section.error());
        dwg_push_warning(context.notifications, diagnostics, "header-extract-failed", DWG_STAGE_HEADER,
                         SECTION_HEADER, "Failed to extract header section: " + *header_missing);
    } else if (auto variables = dwg_read_header_section(*section, version, maintenance, encoding);
               !variables) {
        header_missing = display_read_error(variables.error());
        dwg_push_warning(context.notifications, diagnostics, "header-decode-failed", DWG_STAGE_HEADER,
                         SECTION_HEADER, "Failed to read header: " + *header_missing);
    } else {
        // Only the `HeaderVariables` part of the result is taken over. The assignment replaces the
        // whole header, so a value set before it would be lost.
        document.header = std::move(static_cast<HeaderVariables&>(*variables));
    }
    // Set after the assignment above, which would overwrite it, and outside the branches, so it
    // also holds when the variables could not be read.
    document.header.dwgcodepage = std::string(dwg_code_page_name(header.code_page));
    report_progress(context, 40);

    // 12. Object map. Its faults are warnings that name the section offset; a map that yields no
    // handle because of them counts as unreadable.
    std::optional<std::string> map_missing;
    std::vector<DwgRepeatedHandle> repeated;
    std::uint64_t object_sections_read = 0;
    if (auto section = dwg_extract_section(context, SECTION_HANDLES, header); !section) {
        map_missing = display_read_error(section.error());
        dwg_push_warning(context.notifications, diagnostics, "handles-extract-failed", DWG_STAGE_HANDLES,
                         SECTION_HANDLES, "Failed to extract handles section: " + *map_missing);
    } else {
        ++object_sections_read;
        DwgObjectMapReading reading = dwg_read_object_map_checked(*section);
        // Moved out before the map's offsets are shifted, so these entries keep their stored
        // offsets; `note_repeated_handles` does its own subtraction.
        repeated = std::move(reading.repeated);
        for (std::string& fault : reading.faults)
            dwg_push_warning(context.notifications, diagnostics, "handles-damaged", DWG_STAGE_HANDLES,
                             SECTION_HANDLES, std::move(fault));
        // An empty map without faults is accepted as a drawing that lists no objects. Only an
        // empty map with faults counts as missing.
        if (reading.map.empty() && !reading.faults.empty()) map_missing = "no handle read before the damage";
        // Must come before the subtraction below, because it compares the map's offsets with
        // positions in the file. It may also set `objects_offset`, which that subtraction then
        // uses.
        if (std::optional<std::string> located =
                dwg_locate_ac15_objects_by_map(details->file_header, reading.map, context.bytes.size()))
            push_notification(context.notifications, NOTIFICATION_INFO, std::move(*located));
        // Makes the offsets relative to the extracted objects section: a record at 30450 with
        // objects at 30000 is found at 450. With `objects_offset` at 0 the offsets are left as
        // they are.
        if (header.objects_offset != 0)
            reading.map.subtract_from_offsets(static_cast<std::int64_t>(header.objects_offset));
        details->object_map = std::move(reading.map);
    }

    // A drawing with none of the three is not a drawing that was read: outside the fail-safe read
    // that is an error naming what is missing. Otherwise each missing part is a warning of its own.
    if (classes_missing && header_missing && map_missing && !context.failsafe) {
        // The test above guarantees that all three reasons are set, so they can be read here
        // without a check.
        return ReadError::parse(
            "Damaged DWG file: the header variables, the classes and the object map are all unreadable "
            "(header variables: " +
            *header_missing + "; classes: " + *classes_missing + "; object map: " + *map_missing + ")");
    }
    // These three warnings come on top of the extract or decode warnings: the earlier ones give
    // the cause, these give the consequence for the document.
    if (classes_missing)
        dwg_push_warning(context.notifications, diagnostics, "classes-missing", DWG_STAGE_CLASSES,
                         SECTION_CLASSES, "Classes unreadable: the default class list is used");
    if (header_missing)
        dwg_push_warning(context.notifications, diagnostics, "header-missing", DWG_STAGE_HEADER,
                         SECTION_HEADER, "Header variables unreadable: default values are used");
    if (map_missing)
        dwg_push_warning(context.notifications, diagnostics, "handles-missing", DWG_STAGE_HANDLES,
                         SECTION_HANDLES, "Object map unreadable: no object of the drawing can be located");
    report_progress(context, 50);
    const platform::Stopwatch t2;
    // Without objects to look at, each repeated handle of the map may have lost a record.
    const auto warn_of_repeats = [&] {
        for (const DwgRepeatedHandle& entry : repeated)
            dwg_push_warning(context.notifications, diagnostics, "handles-damaged", DWG_STAGE_HANDLES,
                             SECTION_HANDLES, dwg_repeated_handle_text(entry, false));
    };

    // 13. Objects.
    DwgBuildResult build;
    bool objects_read = false;
    // With no handles there is nothing to look up, so the objects section is not even extracted
    // and `build` keeps its zero counts.
    if (!details->object_map.empty()) {
        if (auto section = dwg_extract_section(context, SECTION_OBJECTS, header); !section) {
            dwg_push_warning(context.notifications, diagnostics, "objects-extract-failed", DWG_STAGE_OBJECTS,
                             SECTION_OBJECTS,
                             "Failed to extract objects section: " + display_read_error(section.error()));
        } else {
            ++object_sections_read;
            auto reader = dwg_object_reader_new(std::move(*section), version, details->object_map, encoding);
            if (reader) {
                objects_read = true;
                // The reader moves into the shared details before the build, so it outlives this
                // call along with the output.
                details->object_reader = std::move(*reader);
                note_repeated_handles(context, diagnostics, *details->object_reader, repeated,
                                      static_cast<std::int64_t>(header.objects_offset));
                // Emptied because each entry has just been reported; otherwise `warn_of_repeats`
                // below would report it a second time.
                repeated.clear();
                build = dwg_build_document(*details->object_reader, document, context.progress, context.pool);
                // The record diagnostics and the notices are moved out of `build`; its counters
                // remain valid and go into the summary at the end.
                for (ReaderDiagnostic& diagnostic : build.record_diagnostics)
                    push_diagnostic(diagnostics, std::move(diagnostic));
                dwg_merge_diagnostics(context.notifications, std::move(build.notifications));
            }
        }
        report_progress(context, 930);
    } else {
        report_progress(context, 930);
    }

    warn_of_repeats();

    // 14. Objects timing line.
    if (perf)
        platform::write_perf_line("[perf] dwg-read objects=" + platform::format_ms(t2.elapsed_ms()) +
                                  "ms handles=" + std::to_string(details->object_map.size()) +
                                  " entities=" + std::to_string(entity_count(document)) +
                                  " objects=" + std::to_string(document.objects.size()));

    // 15. Data storage.
    if (auto section = dwg_extract_section(context, SECTION_DATA_STORAGE, header))
        dwg_attach_data_storage(document, *section, context.notifications);
    report_progress(context, 970);

    // 16.-17. Preview image and source path.
    details->preview_image = dwg_read_preview_at(context.bytes, header.preview_address);

    // 18. Summary information.
    if (auto section = dwg_extract_section(context, SECTION_SUMMARY, header)) {
        // Tells the summary reader how text is stored: for R2007 and later as UTF-16, for the
        // older families not.
        const bool utf16 =
            header.family == DwgFormatFamily::R2007 || header.family == DwgFormatFamily::R2010Plus;
        document.summary_info = dwg_read_summary_info(*section, utf16);
    }

    // 19. Post-read passes.
    if (header.family == DwgFormatFamily::R13R14 || header.family == DwgFormatFamily::R2000) {
        // Both passes work on the finished entities, so they cannot run before the objects are
        // built.
        apply_hatch_gradient_xdata(document);
        apply_mtext_background_xdata(document);
    }

    // Pages that failed their checksums or parity: their sections were read as they are.
    {
        // Damaged pages gather in the context while sections are extracted, so this block has to
        // stay behind the last extraction. The first 16 pages get a warning each and the rest
        // share one: 20 pages give 17 warnings, the last of them speaking of 4 more.
        constexpr std::size_t NAMED = 16;
        const std::vector<DwgDamagedPage>& pages = context.damaged_pages;
        // Picks the stage a page's warning is filed under. Damage to the container belongs to the
        // file header whatever section is named; sections without a stage of their own here, such
        // as the summary information, count under the objects.
        const auto stage = [](const DwgDamagedPage& page) {
            const std::string_view section = page.section;
            if (page.container) return DWG_STAGE_FILE_HEADER;
            if (section == SECTION_CLASSES) return DWG_STAGE_CLASSES;
            if (section == SECTION_HEADER) return DWG_STAGE_HEADER;
            if (section == SECTION_HANDLES) return DWG_STAGE_HANDLES;
            return DWG_STAGE_OBJECTS;
        };
        for (std::size_t i = 0; i < pages.size() && i < NAMED; ++i)
            dwg_push_warning(context.notifications, diagnostics, "page-check-failed", stage(pages[i]),
                             pages[i].section, pages[i].message);
        if (pages.size() > NAMED) {
            // Index 16 exists because the size is greater than 16; it is the first page without a
            // warning of its own.
            const DwgDamagedPage& first = pages[NAMED];
            dwg_push_warning(
                context.notifications, diagnostics, "page-check-failed", stage(first), first.section,
                std::to_string(pages.size() - NAMED) + " more pages fail their checks, the first page " +
                    std::to_string(first.page) + " of section '" + first.section + "'");
        }
    }

    // 20. Notifications into the document.
    dwg_merge_diagnostics(document.notifications, std::move(context.notifications));

    // 21. Total timing line, progress 1000.
    if (perf)
        platform::write_perf_line("[perf] dwg-read total=" + platform::format_ms(t0.elapsed_ms()) +
                                  "ms entities=" + std::to_string(entity_count(document)) +
                                  " objects=" + std::to_string(document.objects.size()) +
                                  " classes=" + std::to_string(document.classes.records.size()));
    report_progress(context, 1000);

    // 22. The summary.
    DwgLoadCounts counts;
    // Counts the object map and the objects section, so it is 0, 1 or 2.
    counts.object_sections_read = object_sections_read;
    counts.object_map_handles = details->object_map.size();
    counts.decoded_records = build.decoded_records;
    counts.skipped_records = build.skipped_records;
    // True once the object reader was set up; it does not say that each record was decoded, which
    // the skipped count shows.
    counts.objects_read = objects_read;
    counts.failsafe_mode = context.failsafe;
    counts.file_header_read = true;
    // Made after the notices were merged into the document, so the summary is given the document
    // in its final state.
    output.summary = dwg_load_summary(document, counts, std::move(diagnostics));
    return output;
}

namespace {

DwgReadContext new_context(DwgProgressCallback progress, bool failsafe,
                           std::optional<std::string> source_path) {
    DwgReadContext context;
    context.failsafe = failsafe;
    context.source_path = std::move(source_path);
    // An empty callback is not wrapped: the wrapper itself would look set, and `report_progress`
    // would then call through to nothing.
    if (progress) {
        // The caller gets the attempt along with each value, so one callback can tell the two
        // kinds of read apart: 20 arrives as (0, 20) from a normal read and as (1, 20) from a
        // fail-safe one.
        const std::uint8_t attempt = failsafe ? 1 : 0;
        context.progress = [progress = std::move(progress), attempt](std::uint16_t value) {
            progress(attempt, value);
        };
    }
    return context;
}

}  // namespace

// The bytes are not copied here, so the caller must keep them alive until the call returns. `pool`
// may be null; the document builder then uses a shared one.
Result<DwgReadOutput> read_dwg_bytes(std::span<const std::uint8_t> bytes, DwgProgressCallback progress,
                                     bool failsafe, std::optional<std::string> source_path,
                                     platform::WorkPool* pool) {
    DwgReadContext context = new_context(std::move(progress), failsafe, std::move(source_path));
    context.pool = pool;
    context.bytes = bytes;
    return dwg_read_document(context);
}

// Maps the file and reads from the mapping. A file that cannot be opened is an error even in the
// fail-safe mode, as that mode takes effect only inside `dwg_read_document`.
Result<DwgReadOutput> read_dwg_file(const std::filesystem::path& path, DwgProgressCallback progress,
                                    bool failsafe, platform::WorkPool* pool) {
    auto mapped = platform::MappedFile::open(path);
    if (auto* error = std::get_if<platform::MappedFileError>(&mapped))
        return ReadError::io(error->os_code, error->message);
    std::optional<std::string> path_text;
    try {
        // The conversion can throw for a path that has no UTF-8 form. The text only serves as the
        // recorded source path, so the read goes on with a replacement character instead.
        const std::u8string u8 = path.u8string();
        path_text =
            platform::utf8_sanitize(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
    } catch (const std::exception&) {
        path_text = std::string("\xEF\xBF\xBD");
    }
    DwgReadContext context = new_context(std::move(progress), failsafe, std::move(path_text));
    context.pool = pool;
    context.file = std::move(std::get<platform::MappedFile>(mapped));
    // Taken from the mapping the context now owns, after the move, so the view and its owner live
    // equally long.
    context.bytes = context.file.bytes();
    return dwg_read_document(context);
}

}  // namespace cad
