#pragma once
// The DWG read driver: recognises the version, reads the file header of its container family,
// extracts the named sections one after another and hands each to its reader. Also the AC12 and
// AC15 file header with its section locators.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dwg/handle_reader.h"
#include "core/dwg/load_diagnostics.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/section_reader.h"
#include "core/dwg/thumbnail.h"
#include "core/model/document.h"

namespace cad {

// Progress of a read: (attempt: the fail-safe flag as 0 or 1, per mille value).
using DwgProgressCallback = std::function<void(std::uint8_t attempt, std::uint16_t value)>;

// What the read learnt beside the document, for the callers that look below it (tests, the bench,
// the document builder): the file header, the object map (offsets from the objects section's
// start), the object reader when the objects section was extracted, the preview image and the
// source path.
struct DwgReadDetails {
    DwgFileHeader file_header;
    // Shared with `object_reader`.
    DwgSharedObjectMap object_map;
    std::optional<DwgObjectReader> object_reader;
    std::optional<DwgPreviewImage> preview_image;
    std::optional<std::string> source_path;
};

struct DwgReadOutput {
    Document document;
    DwgLoadSummary summary;
    std::shared_ptr<DwgReadDetails> details;
};

// The warning stages of the read driver.
inline constexpr std::uint8_t DWG_STAGE_FILE_HEADER = 0;
inline constexpr std::uint8_t DWG_STAGE_CLASSES = 1;
inline constexpr std::uint8_t DWG_STAGE_HEADER = 2;
inline constexpr std::uint8_t DWG_STAGE_HANDLES = 3;
inline constexpr std::uint8_t DWG_STAGE_OBJECTS = 4;

// Opens and maps the file, then reads it with `dwg_read_document`. The records decode on `pool`,
// or on a shared pool of the default size when it is null.
Result<DwgReadOutput> read_dwg_file(const std::filesystem::path& path, DwgProgressCallback progress,
                                    bool failsafe, platform::WorkPool* pool = nullptr);

// The same for bytes already in memory (`source_path` is noted as the file's path).
Result<DwgReadOutput> read_dwg_bytes(std::span<const std::uint8_t> bytes, DwgProgressCallback progress,
                                     bool failsafe, std::optional<std::string> source_path = std::nullopt,
                                     platform::WorkPool* pool = nullptr);

// The read itself, on a prepared context.
Result<DwgReadOutput> dwg_read_document(DwgReadContext& context);

// Pushes `message` as a kind 3 notification and as a reader diagnostic with the code, stage and
// section name.
void dwg_push_warning(NotificationList& notifications, ReaderDiagnostics& diagnostics, std::string_view code,
                      std::uint8_t stage, std::optional<std::string_view> section, std::string message);

// Success when at least 6 bytes are given, the first two are "AC" and the next four ASCII digits.
Result<void> dwg_check_signature(std::span<const std::uint8_t> first_bytes);

// ReadError InvalidFileHeader "Invalid or damaged DWG file header".
ReadError dwg_invalid_header_error();

// The container family of a six-character version text ("AC" or "AD" and the digits).
std::optional<DwgFormatFamily> dwg_family_of_version_text(std::string_view version_text);

// "AC12" ... "AC24".
std::string_view dwg_family_name(DwgFormatFamily family);

// The AC12 and AC15 file header from 0x06: maintenance version, preview address, code page and
// the section locators, with the derived objects section.
Result<void> dwg_read_ac15_file_header(DwgReadContext& context, DwgFileHeader& header);

// An AC12 or AC15 file whose locators give no objects area (its auxiliary header, for one, may lie
// after the objects): the area from the lowest offset of `map`, which counts from the start of the
// file, to the object map (or to the end of the file when the map lies before it) becomes the
// objects section of `header`. Returns the notice that says so; nothing when the locators gave
// an area or the map gives none.
std::optional<std::string> dwg_locate_ac15_objects_by_map(DwgFileHeader& header, const DwgObjectMap& map,
                                                          std::uint64_t file_size);

}  // namespace cad
