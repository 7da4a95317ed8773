#include "core/preview/build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/embedded_entity.h"
#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/platform/environment.h"
#include "core/platform/handle_hash.h"
#include "core/platform/mapped_file.h"
#include "core/platform/native_thread.h"
#include "core/platform/utf8.h"
#include "core/platform/work_pool.h"
#include "core/preview/external_references.h"
#include "core/preview/raster.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/layout_scene.h"
#include "core/preview/scene/scene_walk.h"
#include "core/shape/normalize_block_base_points.h"

namespace cad {

namespace {

using Clock = platform::Stopwatch::Clock;

std::chrono::nanoseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
}

// The first `limit` characters (code points) of a UTF-8 text, and whether it was longer.
std::pair<std::string, bool> cut_characters(const std::string& text, std::size_t limit) {
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < limit) {
        const unsigned char lead = static_cast<unsigned char>(text[pos]);
        std::size_t step = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (pos + step > text.size()) step = text.size() - pos;
        pos += step;
        ++count;
    }
    return {text.substr(0, pos), pos < text.size()};
}

// Whether the scene's first step moves any block to its base point.
bool blocks_to_rebase(const Document& document) {
    std::size_t position = 0;
    return next_block_to_rebase(position, document).has_value();
}

// Each search item's scene texts in this snapshot (past the link cap later items keep none); the
// snapshot shares the drawing's search state from here on, and only reads it.
void attach_search_state(PreviewSnapshot& snapshot, std::shared_ptr<SearchState> state) {
    snapshot.read_summary = state->load_summary;
    if (std::optional<std::string> message = finish_preview_snapshot(
            state->item_text_anchors, snapshot.search_item_texts, snapshot.text_anchors)) {
        push_notification(snapshot.notifications, NOTIFICATION_FAILURE, std::move(*message));
        snapshot.read_summary.flags |= 2;
    }
    snapshot.search_state = std::move(state);
}

// The drawing's read report and external references on a snapshot built from it; the model-space snapshot's
// summary is its search state's (see `attach_search_state`).
void attach_read_report(PreviewSnapshot& snapshot, const OpenDrawing& drawing) {
    snapshot.read_report = drawing.read;
    snapshot.references = drawing.references;
    if (snapshot.search_state == nullptr && drawing.read != nullptr)
        snapshot.read_summary = drawing.read->summary;
}

// The search walk's limits for a drawing whose scene may hold `budget_bytes`: its visits held to one
// per BLOCK_COPY_BUDGET_BYTES bytes of that budget, the rule of the scene's block copies (see
// `block_copies_for_budget`), where a visit is what a copy's unit is (an entity placed, a cell
// entered), so that a small file whose blocks, dimensions, tables or multileaders nest each other many
// times stops within a fraction of a second in both walks, and the search does not walk on through
// copies the display stopped short of; from a budget of 1 GiB the limit is the fixed one.
SearchLimits search_limits_for_budget(std::uint64_t budget_bytes) {
    SearchLimits limits;
    limits.walk_visits = std::min(limits.walk_visits, budget_bytes / BLOCK_COPY_BUDGET_BYTES);
    return limits;
}

// The search data of a drawing read, the texts of the drawings its references read included.
std::shared_ptr<SearchState> drawing_search_state(const OpenDrawing& drawing, NotificationList& notifications,
                                                  std::uint64_t budget, platform::WorkPool* pool,
                                                  SearchStateScope scope = SearchStateScope::Whole) {
    std::optional<SearchReferences> references;
    if (drawing.references != nullptr) references = search_references_of(*drawing.references);
    return build_search_state(drawing.document, notifications, drawing.counters,
                              search_limits_for_budget(budget), pool, SEARCH_POOL_MIN_ITEMS, scope,
                              references ? &*references : nullptr);
}

}  // namespace

void fill_dwg_read_summary(DrawingReadResult& result, const DwgLoadSummary& summary) {
    result.version_name = summary.version_name;
    result.warning_count = summary.error_count;
    result.failed_sections = summary.object_sections_read >= 2 ? 0 : 2 - summary.object_sections_read;
    result.ended_at_eof = summary.objects_read;
    result.source_state = std::nullopt;
    result.lenient = true;
}

DrawingReadCounters drawing_read_counters(const DrawingReadResult& result) {
    DrawingReadCounters counters;
    counters.version_name = result.version_name;
    counters.items_and_failures = result.source_records;
    counters.items_read = result.records_read;
    counters.failed_sections = result.failed_sections;
    counters.warning_count = result.warning_count;
    counters.lenient = result.lenient;
    counters.ended_at_eof = result.ended_at_eof;
    counters.source_state = result.source_state;
    counters.has_diagnostics = !result.diagnostics.entries.empty();
    return counters;
}

std::shared_ptr<const DrawingReadReport> drawing_read_report(const Document& document,
                                                             const DrawingReadCounters& counters) {
    auto report = std::make_shared<DrawingReadReport>();
    report->summary = search_load_summary(document, counters);
    report->notifications = document.notifications;
    return report;
}

bool drawing_is_usable(const DrawingReadResult& result) {
    return result.records_reached && result.source_records != 0 && result.records_read != 0;
}

std::string file_extension_lower(std::string_view path) {
    // The file name: after the last separator.
    const std::size_t separator = path.find_last_of("/\\");
    const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

PreviewRoute preview_route_of(std::string_view e) {
    if (e == "bmp" || e == "gif" || e == "jpg" || e == "jpe" || e == "jpeg" || e == "jfif" || e == "png" ||
        e == "tif" || e == "tiff") {
        return PreviewRoute::Raster;
    }
    if (e == "psd") return PreviewRoute::Psd;
    if (e == "dwg") return PreviewRoute::Dwg;
    if (e == "dxf") return PreviewRoute::Dxf;
    return PreviewRoute::Unsupported;
}

ReadError io_error_of(int os_code, std::string system_text) {
    system_text += " (os error ";
    system_text += std::to_string(os_code);
    system_text += ')';
    return ReadError::io(os_code, std::move(system_text));
}

ReaderDiagnostic initial_read_failed_diagnostic(const ReadError& first) {
    const std::string display = display_read_error(first);
    auto [message, cut] = cut_characters(display, RECOVERY_MESSAGE_LIMIT);
    if (cut) message += "\xE2\x80\xA6 [message truncated]";
    ReaderDiagnostic diagnostic;
    diagnostic.code = "initial-read-failed";
    diagnostic.message = std::move(message);
    const bool header_kind =
        first.kind == ReadErrorKind::UnsupportedVersion || first.kind == ReadErrorKind::InvalidFileHeader;
    diagnostic.severity = header_kind ? 0 : 5;
    return diagnostic;
}

Result<DrawingReadResult> read_dwg_with_recovery(const std::string& path, PreviewProgressCallback progress,
                                                 const DwgAttemptReader& reader) {
    // The adapter exists only with a callback.
    DwgProgress adapter;
    if (progress != nullptr) {
        adapter = [progress](std::uint8_t attempt, std::uint16_t value) {
            progress_stage_adapter(progress, attempt, value);
        };
    }
    // d.-e. First attempt.
    Result<DrawingReadResult> first = reader(path, adapter, 0);
    if (first) return first;
    const ReadError e1 = std::move(first).error();
    // f. Recovery attempt.
    Result<DrawingReadResult> second = reader(path, adapter, 1);
    if (!second) {
        return ReadError::parse("initial read failed: " + display_read_error(e1) +
                                "; recovery: " + display_read_error(second.error()));
    }
    if (!drawing_is_usable(*second)) {
        return ReadError::parse("initial read failed: " + display_read_error(e1) +
                                "; recovery found no usable source drawing records");
    }
    // The first failure leads the recovery's diagnostics.
    DrawingReadResult result = std::move(second).value();
    ReaderDiagnostics taken = std::move(result.diagnostics);
    result.diagnostics = ReaderDiagnostics{};
    push_diagnostic(result.diagnostics, initial_read_failed_diagnostic(e1));
    for (ReaderDiagnostic& diagnostic : taken.entries)
        push_diagnostic(result.diagnostics, std::move(diagnostic));
    return result;
}

Result<void> probe_dwg_file(const std::string& path) {
    // a. Open; b. the first 6 bytes; c. the signature.
    platform::MappedFileResult mapped = platform::MappedFile::open(platform::path_from_utf8(path));
    if (const auto* error = std::get_if<platform::MappedFileError>(&mapped)) {
        return io_error_of(error->os_code, error->message);
    }
    const std::span<const std::uint8_t> bytes = std::get<platform::MappedFile>(mapped).bytes();
    if (bytes.size() < 6) return dwg_invalid_header_error();
    return dwg_check_signature(bytes.first(6));
}

Result<DrawingReadResult> read_dxf_drawing(const std::string& path, platform::WorkPool* pool,
                                           const std::atomic<bool>* stop) {
    // a. Open: the read hands back the pages of a mapping it has gone past, so that the file is not
    // held beside the document; a sequential read needs no mapping. c.-e. Binary when the first 18
    // bytes say so, else ASCII.
    Result<DxfFileReader> opened =
        dxf_open_file_reader(platform::path_from_utf8(path), pool, DXF_PARALLEL_CHUNK_BYTES, stop);
    if (!opened) return std::move(opened).error();
    platform::MappedPages pages = opened->pages;
    // b. Capacity hint from the size.
    const std::uint64_t hint = std::min(dxf_capacity_hint(opened->size), DXF_CAPACITY_HINT_LIMIT);
    std::unique_ptr<DxfPairReader> reader = std::move(opened->reader);
    // g. The document, read leniently.
    DxfReadOptions options;
    options.lenient = true;
    options.reader = std::move(reader);
    options.capacity_hint = hint;
    options.pool = pool;
    options.file_pages = &pages;
    options.embedded_entity_decoder = &dwg_embedded_entity_decoder;
    Result<DxfReadResult> read = dxf_read_document(std::move(options));
    if (!read) return std::move(read).error();
    DxfReadResult& dxf = read.value();
    DrawingReadResult result;
    result.document = std::move(dxf.document);
    result.diagnostics = std::move(dxf.diagnostics);
    result.records_reached = dxf.any_section_read;
    result.source_records = dxf.items_and_failures;
    result.records_read = dxf.items_read;
    result.version_name = std::move(dxf.version_name);
    result.failed_sections = dxf.failed_sections;
    result.warning_count = dxf.warning_count;
    result.lenient = dxf.lenient;
    result.ended_at_eof = dxf.ended_at_eof;
    result.source_state = dxf.source_state;
    return result;
}

Result<DrawingReadResult> read_dwg_drawing(const std::string& path, const DwgProgress& progress,
                                           std::uint8_t attempt) {
    return read_dwg_drawing_on(path, progress, attempt, nullptr);
}

Result<DrawingReadResult> read_dwg_drawing_on(const std::string& path, const DwgProgress& progress,
                                              std::uint8_t attempt, platform::WorkPool* pool) {
    Result<DwgReadOutput> read = read_dwg_file(platform::path_from_utf8(path), progress, attempt == 1, pool);
    if (!read) return std::move(read).error();
    DwgReadOutput& output = read.value();
    DrawingReadResult result;
    result.document = std::move(output.document);
    fill_dwg_read_summary(result, output.summary);
    for (ReaderDiagnostic& diagnostic : output.summary.diagnostics)
        push_diagnostic(result.diagnostics, std::move(diagnostic));
    // A fail-safe read that found no file header reached nothing.
    result.records_reached = output.summary.objects_read;
    result.source_records = output.summary.object_map_handles;
    result.records_read = output.summary.decoded_records;
    return result;
}

PreviewBuildResult build_preview(const std::string& path, PreviewProgressCallback progress) {
    return build_preview_with(path, progress, PreviewBuildOptions{});
}

namespace {

// Thrown where an open finds its stop flag set; caught by `build_preview_with` alone. It derives
// from no standard exception, so that no reader's per-record containment takes it for a failure of
// the record.
struct BuildStopped {};

void throw_if_stopped(const PreviewBuildOptions& options) {
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) throw BuildStopped{};
}

// The search state, read report and layout names of a drawing opened for its search data alone.
PreviewSnapshot search_only_snapshot(std::shared_ptr<SearchState> state, const OpenDrawing& drawing) {
    PreviewSnapshot snapshot;
    snapshot.read_summary = state->load_summary;
    snapshot.search_state = std::move(state);
    attach_read_report(snapshot, drawing);
    snapshot.layout_names = layout_names_of(drawing.layouts);
    return snapshot;
}

// The read of a DWG file (the probe, then the first attempt and the recovery) or a DXF file, the
// host's and each referenced drawing's alike.
Result<DrawingReadResult> read_drawing_file(const std::string& path, PreviewProgressCallback progress,
                                            const PreviewBuildOptions& options) {
    if (preview_route_of(file_extension_lower(path)) == PreviewRoute::Dxf) {
        // 6. DXF.
        Result<DrawingReadResult> read = read_dxf_drawing(path, options.pool, options.stop);
        throw_if_stopped(options);
        return read;
    }
    // 5. DWG: the probe, then the reader (first attempt and recovery).
    Result<void> probe = probe_dwg_file(path);
    if (!probe) return std::move(probe).error();
    DwgAttemptReader reader = options.dwg_reader;
    if (!reader) {
        reader = [pool = options.pool](const std::string& file, const DwgProgress& dwg_progress,
                                       std::uint8_t attempt) {
            return read_dwg_drawing_on(file, dwg_progress, attempt, pool);
        };
    }
    if (options.stop != nullptr) {
        // The reader's progress steps are where a stopped open leaves the read.
        reader = [inner = std::move(reader), &options](
                     const std::string& file, const DwgProgress& dwg_progress, std::uint8_t attempt) {
            const DwgProgress checked = [&](std::uint8_t step, std::uint16_t value) {
                throw_if_stopped(options);
                if (dwg_progress) dwg_progress(step, value);
            };
            return inner(file, checked, attempt);
        };
    }
    return read_dwg_with_recovery(path, progress, reader);
}

// The external references of a drawing just read, each referenced drawing read as the host was.
std::shared_ptr<const ExternalReferences> read_external_references(const Document& document,
                                                                   const std::string& path,
                                                                   const PreviewBuildOptions& options) {
    ExternalReferenceOptions references;
    references.host_path = path;
    references.search_folders = options.reference_folders;
    references.reader = [&options](const std::string& file) -> std::variant<Document, std::string> {
        if (const PreviewRoute route = preview_route_of(file_extension_lower(file));
            route != PreviewRoute::Dwg && route != PreviewRoute::Dxf) {
            return std::string("not a drawing file");
        }
        Result<DrawingReadResult> read = read_drawing_file(file, nullptr, options);
        if (!read) return display_read_error(read.error());
        if (!drawing_is_usable(*read)) return std::string(NO_USABLE_RECORDS_TEXT);
        return std::move(read->document);
    };
    return resolve_external_references(document, references);
}

PreviewBuildResult build_preview_steps(const std::string& path, PreviewProgressCallback progress,
                                       const PreviewBuildOptions& options);

}  // namespace

PreviewBuildResult build_preview_with(const std::string& path, PreviewProgressCallback progress,
                                      const PreviewBuildOptions& options) {
    if (options.stop == nullptr) return build_preview_steps(path, progress, options);
    try {
        throw_if_stopped(options);
        return build_preview_steps(path, progress, options);
    } catch (const BuildStopped&) {
        return std::string(BUILD_STOPPED_TEXT);
    }
}

namespace {

PreviewBuildResult build_preview_steps(const std::string& path, PreviewProgressCallback progress,
                                       const PreviewBuildOptions& options) {
    // 1. Start of the "read" step; 2. the extension; 3. first progress.
    const Clock::time_point read_start = Clock::now();
    const std::string extension = file_extension_lower(path);
    report_progress(progress, PREVIEW_STAGE_READ, -1);

    // 4. Dispatch.
    std::optional<DrawingReadResult> drawing;
    switch (preview_route_of(extension)) {
        case PreviewRoute::Raster:
            return build_raster_preview(path, progress);
        case PreviewRoute::Psd:
            return build_psd_preview(path, progress);
        case PreviewRoute::Unsupported:
            return "Unsupported file format: ." + extension;
        case PreviewRoute::Dwg:
        case PreviewRoute::Dxf: {
            Result<DrawingReadResult> read = read_drawing_file(path, progress, options);
            if (!read) return display_read_error(read.error());
            drawing = std::move(read).value();
            break;
        }
    }

    // 7. Usable test; 8. progress.
    throw_if_stopped(options);
    if (!drawing_is_usable(*drawing)) return std::string(NO_USABLE_RECORDS_TEXT);
    report_progress(progress, PREVIEW_STAGE_SEARCH_INDEX, -1);
    // 9. The search index; the diagnostics end here, their count lives on in the load summary.
    const DrawingReadCounters counters = drawing_read_counters(*drawing);
    drawing->diagnostics = ReaderDiagnostics{};
    // The document lives in the holder that the snapshots keep: the other layouts are built from it,
    // and an entity's properties and measures are read from it.
    auto kept = std::make_shared<OpenDrawing>();
    kept->document = std::move(drawing->document);
    drawing.reset();
    Document& document = kept->document;
    kept->layouts = drawing_layouts(document);
    kept->path = path;
    kept->counters = counters;
    // The drawings it references, read once each; what could not be loaded is told in one notification.
    // An open for the search data alone reads them too: their texts are found as the host's are.
    const Clock::time_point references_start = Clock::now();
    kept->references = read_external_references(document, path, options);
    throw_if_stopped(options);
    if (kept->references != nullptr) {
        // Timed as a step of its own only for a drawing that has references.
        write_perf_log_line("references", since(references_start));
        if (std::optional<std::string> message = unresolved_references_message(*kept->references))
            push_notification(document.notifications, NOTIFICATION_FAILURE, std::move(*message));
    }
    // What the read told, before the search index adds its own notifications to the document's.
    kept->read = drawing_read_report(document, counters);
    platform::WorkPool& pool = options.pool != nullptr ? *options.pool : platform::shared_work_pool();
    // The scene may hold a share of memory proportional to the files read (with a floor).
    std::uint64_t budget = options.scene_budget_bytes;
    if (budget == 0) {
        std::error_code size_error;
        const std::uintmax_t file_bytes =
            std::filesystem::file_size(platform::path_from_utf8(path), size_error);
        // The drawings it references are read as it is, and drawn within its scene.
        const std::uint64_t referenced = kept->references != nullptr ? kept->references->bytes_read : 0;
        budget = size_error ? SCENE_BUDGET_BYTES : scene_budget_for_file(file_bytes + referenced);
    }
    kept->budget_bytes = budget;
    // Both the search index and the scene only read the document, so with more than one thread
    // they are built at the same time; the search index comes first, as the order of the steps
    // has it, when the scene moves blocks to their base points (which the index must not see) or
    // when the index cannot be given a thread of its own.
    // The index's thread only reads the document (its notifications aside, which the scene does not
    // read). It is no job of the pool, so its own parallel calls go to the open's pool beside the
    // scene's; it is joined before this ends, also when the scene fails.
    Clock::time_point search_end{};
    std::shared_ptr<SearchState> state;
    if (options.search_only) {
        state = drawing_search_state(*kept, document.notifications, budget, &pool, SearchStateScope::Records);
        throw_if_stopped(options);
        write_perf_log_line("read", since(read_start));
        report_progress(progress, PREVIEW_STAGE_DONE, 1000);
        return search_only_snapshot(std::move(state), *kept);
    }
    platform::ThreadBeside beside;
    if (pool.thread_count() > 1 && !blocks_to_rebase(document)) {
        beside.start(
            [&] {
                state = drawing_search_state(*kept, document.notifications, budget, &pool);
                search_end = Clock::now();
            },
            PREVIEW_WORKER_STACK_BYTES);
    }
    if (!beside.started()) {
        state = drawing_search_state(*kept, document.notifications, budget, &pool);
        search_end = Clock::now();
        // 10. "read"; 11. "retain_model": the stage-4 report alone.
        write_perf_log_line("read", search_end - read_start);
    }
    const Clock::time_point retain_start = Clock::now();
    report_progress(progress, PREVIEW_STAGE_SCENE, -1);
    const std::chrono::nanoseconds retain = since(retain_start);
    if (!beside.started()) write_perf_log_line("retain_model", retain);
    // 12. The scene.
    const Clock::time_point scene_start = Clock::now();
    PreviewSnapshot snapshot = build_display_snapshot(document, budget, &pool, path, kept->references.get());
    // The snapshot is handed out only with its search state: the index built beside it is waited for
    // (and its failure, if it had one, goes on from here).
    if (beside.started()) {
        beside.finish();
        write_perf_log_line("read", search_end - read_start);
        write_perf_log_line("retain_model", retain);
    }
    // 13. When model space draws nothing, the first layout in tab order that shows something is
    // shown (with the drawing's search data, which every layout's snapshot shares) rather than the
    // other blocks' entities; with neither, a scene that shows nothing fails the open.
    kept->search = state;
    const std::shared_ptr<const OpenDrawing> shared = kept;
    const std::optional<std::string> empty = empty_drawing_message(snapshot);
    if (empty || snapshot.shows_other_blocks) {
        for (std::uint32_t index = 1; index < kept->layouts.size(); ++index) {
            PreviewBuildResult layout = build_layout_preview(shared, index, nullptr, &pool);
            auto* built = std::get_if<PreviewSnapshot>(&layout);
            if (built == nullptr || !snapshot_shows_something(*built)) continue;
            write_perf_log_line("build_preview", since(scene_start));
            report_progress(progress, PREVIEW_STAGE_DONE, 1000);
            return std::move(*built);
        }
        if (empty) return std::move(*empty);
    }
    // 14. Each search item's scene texts; 15. the snapshot owns the search state from here on.
    attach_search_state(snapshot, std::move(state));
    attach_read_report(snapshot, *kept);
    // The layouts, and the drawing kept for them and for the properties of its entities.
    snapshot.layout_names = layout_names_of(kept->layouts);
    snapshot.layout_index = 0;
    snapshot.drawing = shared;
    // 16. "build_preview"; 17. done.
    write_perf_log_line("build_preview", since(scene_start));
    report_progress(progress, PREVIEW_STAGE_DONE, 1000);
    // 18. The document goes with the last snapshot that keeps it.
    return snapshot;
}

}  // namespace

std::vector<std::u16string> layout_names_of(const std::vector<DrawingLayout>& layouts) {
    std::vector<std::u16string> names;
    names.reserve(layouts.size());
    for (const DrawingLayout& layout : layouts) {
        std::vector<std::uint16_t> units;
        platform::utf16_append(units, layout.name);
        names.emplace_back(units.begin(), units.end());
    }
    return names;
}

PreviewBuildResult build_layout_preview(const std::shared_ptr<const OpenDrawing>& drawing,
                                        std::uint32_t index, PreviewProgressCallback progress,
                                        platform::WorkPool* pool) {
    if (drawing == nullptr || index >= drawing->layouts.size()) return std::string(NO_LAYOUTS_TEXT);
    const Document& document = drawing->document;
    platform::WorkPool& work_pool = pool != nullptr ? *pool : platform::shared_work_pool();
    const DrawingLayout& layout = drawing->layouts[index];
    report_progress(progress, PREVIEW_STAGE_SCENE, -1);
    PreviewSnapshot snapshot;
    std::shared_ptr<SearchState> state = drawing->search;
    if (index == 0) {
        // Model space as the open builds it. A drawing kept without search data gets its own here (the
        // notifications of the index go to a list of this build: the shared document is not changed).
        if (state == nullptr) {
            report_progress(progress, PREVIEW_STAGE_SEARCH_INDEX, -1);
            NotificationList notifications;
            state = drawing_search_state(*drawing, notifications, drawing->budget_bytes, &work_pool);
            report_progress(progress, PREVIEW_STAGE_SCENE, -1);
        }
        snapshot = build_normalized_display_snapshot(document, drawing->budget_bytes, &work_pool,
                                                     SceneWalkOptions{}.pool_min_weight, drawing->path,
                                                     drawing->references.get());
        if (std::optional<std::string> message = empty_drawing_message(snapshot)) return std::move(*message);
    } else {
        const BlockRecord* block = layout_block_record(document, layout.block_record_handle);
        if (block == nullptr) return LAYOUT_WITHOUT_BLOCK_TEXT + layout.name;
        LayoutSceneOptions options;
        options.budget_bytes = drawing->budget_bytes;
        options.pool = &work_pool;
        options.drawing_path = drawing->path;
        options.references = drawing->references.get();
        snapshot = build_layout_snapshot(document, *block, options);
    }
    if (state != nullptr) attach_search_state(snapshot, std::move(state));
    attach_read_report(snapshot, *drawing);
    snapshot.layout_names = layout_names_of(drawing->layouts);
    snapshot.layout_index = index;
    snapshot.drawing = drawing;
    report_progress(progress, PREVIEW_STAGE_DONE, 1000);
    return snapshot;
}

}  // namespace cad
