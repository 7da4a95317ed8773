#pragma once
// The preview build: the file type by extension, the DWG route (signature probe and the read with
// one recovery attempt), the DXF route (ASCII or binary), the usable test and the display scene;
// picture files take the routes of core/preview/raster.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dwg/load_diagnostics.h"
#include "core/model/document.h"
#include "core/model/drawing_layouts.h"
#include "core/model/notifications.h"
#include "core/model/read_error.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/worker.h"
#include "core/search/free_search.h"
#include "core/search/item_text_links.h"

namespace cad::platform {
class WorkPool;
}

namespace cad {

struct ExternalReferences;

// What a drawing reader hands to the build: the document and the parts of its load summary that
// the build reads. A DWG read fills the summary from its own: `warning_count` is its error count,
// `failed_sections` 2 less the object sections read, `ended_at_eof` whether the objects were read,
// no source state, and `lenient` set as for DXF.
struct DrawingReadResult {
    Document document;
    ReaderDiagnostics diagnostics;
    bool records_reached = false;
    std::uint64_t source_records = 0;
    std::uint64_t records_read = 0;
    std::string version_name;  // "AC1015", or "Unknown"
    std::uint64_t failed_sections = 0;
    std::uint64_t warning_count = 0;
    bool lenient = false;
    bool ended_at_eof = false;
    std::optional<bool> source_state;
};

// The load-summary fields of a DWG read, from the reader's summary: the version name, the error
// count as warnings, 2 less the object sections read as failed sections (never below 0), whether
// the objects were read as the end reached, no source state, lenient.
void fill_dwg_read_summary(DrawingReadResult& result, const DwgLoadSummary& summary);

// The counters of the read that the search state's load summary keeps.
DrawingReadCounters drawing_read_counters(const DrawingReadResult& result);

// The records-reached flag set and both counters non-zero.
bool drawing_is_usable(const DrawingReadResult& result);

inline constexpr const char* NO_USABLE_RECORDS_TEXT = "The file contains no usable source drawing records";
// An error message longer than this many characters is cut in the recovery diagnostic.
inline constexpr std::size_t RECOVERY_MESSAGE_LIMIT = 2000;

// The extension of a path's file name, ASCII letters lower-cased; empty without one.
std::string file_extension_lower(std::string_view path);

// The route a file takes.
enum class PreviewRoute : std::uint8_t { Raster, Psd, Dwg, Dxf, Unsupported };
PreviewRoute preview_route_of(std::string_view extension);

// One DWG read attempt (0 first, 1 recovery) with the reader's progress (attempt, per mille).
using DwgProgress = std::function<void(std::uint8_t attempt, std::uint16_t value)>;
using DwgAttemptReader = std::function<Result<DrawingReadResult>(
    const std::string& path, const DwgProgress& progress, std::uint8_t attempt)>;

// Runs the first attempt and, when it fails, the recovery attempt; notes the first failure as the
// recovery result's first diagnostic.
Result<DrawingReadResult> read_dwg_with_recovery(const std::string& path, PreviewProgressCallback progress,
                                                 const DwgAttemptReader& reader);

// One attempt of the DWG reader (attempt 1 reads fail-safe), with the load summary's counts.
Result<DrawingReadResult> read_dwg_drawing(const std::string& path, const DwgProgress& progress,
                                           std::uint8_t attempt);
// The same with the records decoded on `pool` (a shared pool of the default size when null).
Result<DrawingReadResult> read_dwg_drawing_on(const std::string& path, const DwgProgress& progress,
                                              std::uint8_t attempt, platform::WorkPool* pool);

// The diagnostic that records a failed first attempt.
ReaderDiagnostic initial_read_failed_diagnostic(const ReadError& first);

// The signature probe of a DWG file: the file opens, holds 6 bytes, and they read "AC" and four
// ASCII digits.
Result<void> probe_dwg_file(const std::string& path);

// Reads a DXF file (ASCII or binary) leniently into a drawing, its sections on `pool` (the
// process's shared pool when null). With `stop`, the read looks at the flag at each block of the
// file it takes and, once it is set, ends there as at a failed read (`dxf_open_file_reader`).
Result<DrawingReadResult> read_dxf_drawing(const std::string& path, platform::WorkPool* pool = nullptr,
                                           const std::atomic<bool>* stop = nullptr);

// The I/O error of a failed open, its text ending in " (os error N)".
ReadError io_error_of(int os_code, std::string system_text);

struct PreviewBuildOptions {
    // The DWG reader; `read_dwg_drawing` when none is given.
    DwgAttemptReader dwg_reader;
    // The scene's budget (bytes of arrays and pools per walk); 0 for the budget of the file's size.
    std::uint64_t scene_budget_bytes = 0;
    // The pool the read and the scene build run on; the process's shared pool when null.
    platform::WorkPool* pool = nullptr;
    // Only the search data: the drawing is read and its search state built, but no scene is drawn;
    // the snapshot carries the search state (its records with their results' own fields, no result
    // texts, items or anchors: `SearchStateScope::Records`), the read report and the layout names,
    // nothing to show.
    bool search_only = false;
    // Set by another thread to stop the open: looked at between the steps, at each progress step of
    // the DWG reader and at each block of a DXF file the DXF reader takes, and the open then fails
    // with BUILD_STOPPED_TEXT.
    const std::atomic<bool>* stop = nullptr;
    // The folders the settings list for external references (UTF-8), looked in, in order, after the
    // host drawing's own folder.
    std::vector<std::string> reference_folders;
};

inline constexpr const char* BUILD_STOPPED_TEXT = "The open was stopped";

// A read drawing kept behind its snapshots, so that another layout is built without reading the
// file again. Its document is only read from the time it is shared (its block base points are
// normalised by the first snapshot's build).
struct OpenDrawing {
    Document document;
    std::vector<DrawingLayout> layouts;
    std::string path;
    std::uint64_t budget_bytes = 0;
    DrawingReadCounters counters;
    // What the read told, handed to every snapshot built from the drawing.
    std::shared_ptr<const DrawingReadReport> read;
    // The drawing's search data (the records of every layout), built once with the open and shared
    // by the snapshots of all its layouts; absent when the open built none.
    std::shared_ptr<SearchState> search;
    // The drawings its external references read, and each reference's status; absent when it has none.
    std::shared_ptr<const ExternalReferences> references;
};

// The read report of a drawing just read: the load summary of its counters and the notifications
// its document holds.
std::shared_ptr<const DrawingReadReport> drawing_read_report(const Document& document,
                                                             const DrawingReadCounters& counters);

// The layout names of a snapshot, in UTF-16.
std::vector<std::u16string> layout_names_of(const std::vector<DrawingLayout>& layouts);

// The snapshot of layout `index` of an open drawing: model space (index 0) as the open builds it, a
// paper-space layout from its block record. Each carries the drawing's read report and shares the
// drawing's search state (model space builds one when the drawing holds none). The error text when
// the layout names no block record or model space shows nothing.
PreviewBuildResult build_layout_preview(const std::shared_ptr<const OpenDrawing>& drawing,
                                        std::uint32_t index, PreviewProgressCallback progress,
                                        platform::WorkPool* pool = nullptr);

inline constexpr const char* LAYOUT_WITHOUT_BLOCK_TEXT =
    "The layout names no block of the drawing and cannot be shown: ";
inline constexpr const char* NO_LAYOUTS_TEXT = "The snapshot has no other layout to open";

// The whole build of one file.
PreviewBuildResult build_preview(const std::string& path, PreviewProgressCallback progress);
PreviewBuildResult build_preview_with(const std::string& path, PreviewProgressCallback progress,
                                      const PreviewBuildOptions& options);

}  // namespace cad
