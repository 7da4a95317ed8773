#include "core/project/project_engine.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <type_traits>
#include <utility>

#include "core/platform/mapped_file.h"
#include "core/platform/utf8.h"
#include "core/platform/work_pool.h"
#include "core/preview/build.h"
#include "core/preview/external_references.h"
#include "core/preview/search_entry.h"
#include "core/preview/worker.h"
#include "core/search/free_search.h"

namespace cad::project {

namespace {

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::uint16_t> utf16_terminated(std::string_view text) {
    std::vector<std::uint16_t> units;
    platform::utf16_append(units, text);
    units.push_back(0);
    return units;
}

std::uint32_t to_u32(std::size_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

// A piece of UTF-8 appended to a pool of UTF-16 units: (start, length).
std::pair<std::uint32_t, std::uint32_t> append_units(std::vector<std::uint16_t>& pool,
                                                     std::string_view text) {
    const std::size_t start = pool.size();
    platform::utf16_append(pool, text, true);
    return {to_u32(start), to_u32(pool.size() - start)};
}

std::mutex settings_mutex;
ProjectIndexSettings settings;

}  // namespace

bool is_drawing_path(const std::filesystem::path& path) {
    const std::string extension = file_extension_lower(utf8_of(path.filename()));
    return extension == "dwg" || extension == "dxf";
}

std::optional<std::string> list_project_drawings(const std::filesystem::path& folder, bool subfolders,
                                                 std::vector<std::filesystem::path>& out) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return error ? error.message() : std::string("不是文件夹");
    }
    // Folders still to list, with their depth below the one searched; links to folders are not
    // followed, so that no loop of links is walked.
    std::vector<std::pair<std::filesystem::path, std::size_t>> pending{{folder, 0}};
    while (!pending.empty() && out.size() < PROJECT_FILE_LIMIT) {
        auto [current, depth] = std::move(pending.back());
        pending.pop_back();
        std::filesystem::directory_iterator it(current, error), end;
        if (error) {
            if (depth == 0) return error.message();
            continue;
        }
        for (; it != end && out.size() < PROJECT_FILE_LIMIT; it.increment(error)) {
            std::error_code kind_error;
            if (it->is_symlink(kind_error) && it->is_directory(kind_error)) continue;
            if (it->is_directory(kind_error)) {
                if (subfolders && depth + 1 <= PROJECT_FOLDER_DEPTH)
                    pending.emplace_back(it->path(), depth + 1);
            } else if (it->is_regular_file(kind_error) && is_drawing_path(it->path())) {
                out.push_back(it->path());
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return utf8_of(a) < utf8_of(b);
    });
    return std::nullopt;
}

std::optional<std::string> make_project_query(const std::uint16_t* keyword, std::uint32_t category,
                                              std::uint32_t mode, ProjectQuery& out) {
    if (keyword == nullptr) return std::string(SEARCH_ARGUMENT_TEXT);
    if (std::optional<std::string> message = keyword_to_utf8(keyword, out.keyword)) return message;
    const std::optional<std::uint8_t> filter = search_category_filter(category);
    if (!filter) return std::string(CATEGORY_TEXT);
    if (mode > 2) return std::string(MODE_TEXT);
    out.category = category;
    out.filter = *filter;
    out.mode = mode;
    return std::nullopt;
}

namespace {

// Each of the first `count` records' place among their distinct keys, in key order.
std::vector<std::uint32_t> key_orders(const std::vector<SearchRecord>& records, std::size_t count) {
    // The keys are sorted as views beside their records' positions: the records themselves are
    // large and scattered, and a comparison would reach each through its record. Beside each view lie
    // its first sixteen bytes as two numbers, most significant first and padded with zeros, which order
    // most pairs without reading the keys (keys of one kind share their first eight bytes or more,
    // "attribute:"). Numbers that differ order their keys as the keys order (a padding zero stands
    // where the shorter key ended); equal ones leave it to the keys.
    struct ByKey {
        std::uint64_t head;
        std::uint64_t next;
        std::string_view key;
        std::uint32_t record;
    };
    const auto bytes_at = [](std::string_view key, std::size_t from) {
        std::uint64_t value = 0;
        for (std::size_t k = from; k < from + 8; ++k)
            value = (value << 8) | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
        return value;
    };
    std::vector<ByKey> by_key(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key = records[i].key;
        by_key[i] = ByKey{bytes_at(key, 0), bytes_at(key, 8), key, static_cast<std::uint32_t>(i)};
    }
    std::sort(by_key.begin(), by_key.end(), [](const ByKey& a, const ByKey& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        if (const int c = a.key.compare(b.key); c != 0) return c < 0;
        return a.record < b.record;
    });
    std::vector<std::uint32_t> orders(count);
    std::uint32_t order = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0 && by_key[i].key != by_key[i - 1].key) ++order;
        orders[by_key[i].record] = order;
    }
    return orders;
}

// Whether the build noted a damaged read or skipped items.
bool entry_damaged(const SearchState& state) {
    return (state.load_summary.flags & 3u) != 0;
}

// A key that sorts and compares among others as its key order does: the order's bytes, most
// significant first.
std::string key_of_order(std::uint32_t order) {
    std::string key(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        key[i] = static_cast<char>(order >> (8 * (3 - i)));
    return key;
}

// The entry of a state without its records: the drawing's key, whether it is damaged, its layouts.
ProjectEntry entry_head(const SearchState& state, std::vector<std::string> layout_names, std::string path,
                        const platform::FileStamp& stamp) {
    ProjectEntry entry;
    entry.path = std::move(path);
    entry.stamp = stamp;
    entry.flags = entry_damaged(state) ? PROJECT_ENTRY_DAMAGED : 0;
    entry.layout_names = std::move(layout_names);
    return entry;
}

// What an entry keeps of a state's records: record i with result i's handles and box. Records past
// the result cap have no result and are left out, as the drawing search leaves them out.
class StateRecords final : public ProjectRecordList {
public:
    explicit StateRecords(const SearchState& state)
        : records_(state.index.records),
          results_(state.results),
          orders_(key_orders(records_, std::min(records_.size(), results_.size()))) {}
    std::size_t size() const override { return orders_.size(); }
    ProjectRecordView record(std::size_t i) const override {
        const SearchRecord& record = records_[i];
        const SearchResult& result = results_[i];
        ProjectRecordView view;
        view.kind = record.kind;
        view.key_order = orders_[i];
        view.layout_index = record.layout_index;
        view.source_file = record.source_file;
        view.first_handle = result.first_handle;
        view.second_handle = result.second_handle;
        view.min_x = result.min_x;
        view.min_y = result.min_y;
        view.max_x = result.max_x;
        view.max_y = result.max_y;
        view.text = record.text;
        view.detail = record.detail();
        view.alias_count = record.more.alias_count();
        return view;
    }
    std::string_view alias(std::size_t i, std::size_t k) const override { return records_[i].more.alias(k); }

private:
    const std::vector<SearchRecord>& records_;
    const std::vector<SearchResult>& results_;
    const std::vector<std::uint32_t> orders_;
};

// The entry of a state that is read (`State` const) or given up (its texts moved into the entry).
template <class State>
ProjectEntry entry_of_state(State& state, std::vector<std::string> layout_names, std::string path,
                            const platform::FileStamp& stamp) {
    ProjectEntry entry = entry_head(state, std::move(layout_names), std::move(path), stamp);
    const StateRecords list(state);
    entry.records.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ProjectRecordView view = list.record(i);
        ProjectRecord& out = entry.records.emplace_back();
        static_cast<ProjectRecordFields&>(out) = view;
        out.detail = std::string(view.detail);
        out.more_aliases = state.index.records[i].more.aliases();
        // A state that is given up gives up its texts; a read one has them copied.
        if constexpr (std::is_const_v<State>) {
            out.text = view.text;
        } else {
            out.text = std::move(state.index.records[i].text);
        }
    }
    return entry;
}

}  // namespace

ProjectEntry project_entry_of(const SearchState& state, std::vector<std::string> layout_names,
                              std::string path, const platform::FileStamp& stamp) {
    return entry_of_state(state, std::move(layout_names), std::move(path), stamp);
}

ProjectEntry project_entry_of(SearchState&& state, std::vector<std::string> layout_names, std::string path,
                              const platform::FileStamp& stamp) {
    return entry_of_state(state, std::move(layout_names), std::move(path), stamp);
}

namespace {

// The ranked hits of `index`, whose records carry what the query compares, grouped by layout with
// the rank kept inside each; `place(position, result)` fills a hit's handles and box and gives its
// detail.
template <class Place>
ProjectHits ranked_hits(const DrawingSearchIndex& index, SearchQueryTexts lowered, const ProjectQuery& query,
                        Place place) {
    const SearchQueryTexts texts = search_query_texts(index, std::move(lowered));
    const std::vector<std::size_t> hits = search_query(index, texts, query.filter, query.keyword, query.mode);
    ProjectHits out;
    out.exact = to_u32(count_exact_term_hits(texts, hits, split_query_terms(query.keyword)));
    std::vector<std::pair<std::size_t, bool>> ranked;
    ranked.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i)
        ranked.emplace_back(hits[i], i < out.exact);
    std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
        return index.records[a.first].layout_index < index.records[b.first].layout_index;
    });
    out.results.reserve(ranked.size());
    for (const auto& [position, exact] : ranked) {
        const SearchRecord& record = index.records[position];
        PreviewProjectResult& result = out.results.emplace_back();
        result.kind_code = search_kind_code(record.kind);
        result.layout_index = record.layout_index;
        result.source_file = record.source_file;
        result.exact = exact ? 1 : 0;
        const std::string_view detail = place(position, result);
        std::tie(result.text_start, result.text_length) = append_units(out.chars, record.text);
        std::tie(result.detail_start, result.detail_length) = append_units(out.chars, detail);
    }
    return out;
}

template <class Fields>
void place_result(const Fields& fields, PreviewProjectResult& result) {
    result.first_handle = fields.first_handle;
    result.second_handle = fields.second_handle;
    result.min_x = fields.min_x;
    result.min_y = fields.min_y;
    result.max_x = fields.max_x;
    result.max_y = fields.max_y;
}

}  // namespace

ProjectHits query_project_entry(ProjectEntry entry, const ProjectQuery& query) {
    // The drawing search's own query over records that carry what it compares (the query reads no
    // key map, so none is made); the entry's texts move into them.
    DrawingSearchIndex index = drawing_search_index_empty();
    index.records.reserve(entry.records.size());
    for (ProjectRecord& kept : entry.records) {
        SearchRecord& record = index.records.emplace_back();
        record.key = key_of_order(kept.key_order);
        record.text = std::move(kept.text);
        record.more = RecordTexts({}, kept.more_aliases);
        record.kind = kept.kind;
        record.layout_index = kept.layout_index;
        record.source_file = kept.source_file;
    }
    SearchQueryTexts lowered;
    lower_record_texts(index.records, lowered);
    return ranked_hits(index, std::move(lowered), query,
                       [&](std::size_t position, PreviewProjectResult& result) {
                           const ProjectRecord& record = entry.records[position];
                           place_result(record, result);
                           return std::string_view(record.detail);
                       });
}

ProjectHits query_project_state(SearchState& state, const ProjectQuery& query) {
    // The keys compare among themselves as their key orders do, so the hits and their rank are those
    // of the entry made from this state.
    std::vector<SearchRecord>& records = state.index.records;
    if (records.size() > state.results.size())
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(state.results.size()), records.end());
    SearchQueryTexts lowered = std::move(state.query_texts);
    state.query_texts = SearchQueryTexts{};
    if (lowered.lowered.size() < records.size()) {
        // A state built without its lower-cased texts.
        lowered = SearchQueryTexts{};
        lower_record_texts(records, lowered);
    }
    return ranked_hits(state.index, std::move(lowered), query,
                       [&](std::size_t position, PreviewProjectResult& result) {
                           place_result(state.results[position], result);
                           return records[position].detail();
                       });
}

OpenedSheet::~OpenedSheet() {
    if (snapshot != nullptr) preview_release_snapshot(snapshot);
}

SearchState& OpenedSheet::state() const {
    return *snapshot->search_state;
}

const ExternalReferences* OpenedSheet::references() const {
    return snapshot->references.get();
}

OpenedSheetPtr open_project_sheet(const std::string& path, const std::atomic<bool>* stop,
                                  std::string& error) {
    // The open every drawing takes, with its guards, on the calling thread of the search (whose
    // stack is the worker's) and with a pool of one thread: the search runs one drawing per thread.
    platform::WorkPool single(1);
    PreviewBuildOptions options;
    options.pool = &single;
    options.search_only = true;
    options.stop = stop;
    options.reference_folders = external_reference_folders();
    auto sheet = std::make_unique<OpenedSheet>();
    sheet->path = path;
    const std::int32_t status = run_preview_job_here(
        [&](PreviewProgressCallback progress) { return build_preview_with(path, progress, options); },
        &sheet->snapshot);
    if (status != PREVIEW_OK || sheet->snapshot == nullptr) {
        const std::uint16_t* text = last_error_text();
        std::size_t length = 0;
        while (text[length] != 0)
            ++length;
        error = utf16_to_utf8(text, length);
        return nullptr;
    }
    if (sheet->snapshot->search_state == nullptr) {
        error = NO_SEARCH_DATA_TEXT;
        return nullptr;
    }
    sheet->layout_names.reserve(sheet->snapshot->layout_names.size());
    for (const std::u16string& name : sheet->snapshot->layout_names)
        sheet->layout_names.push_back(
            utf16_to_utf8(reinterpret_cast<const std::uint16_t*>(name.data()), name.size()));
    return sheet;
}

ProjectEntry project_entry_of(OpenedSheet& sheet, const platform::FileStamp& stamp) {
    // The state is this open's alone: its texts move into the entry.
    ProjectEntry entry = project_entry_of(std::move(sheet.state()), sheet.layout_names, sheet.path, stamp);
    if (const ExternalReferences* references = sheet.references()) add_entry_references(entry, *references);
    return entry;
}

ProjectIndex::EntryFile project_entry_file(const SearchState& state, std::vector<std::string> layout_names,
                                           std::string path, const platform::FileStamp& stamp,
                                           const ExternalReferences* references, const ProjectIndex& index) {
    ProjectEntry head = entry_head(state, std::move(layout_names), std::move(path), stamp);
    if (references != nullptr) add_entry_references(head, *references);
    return index.entry_file(head, StateRecords(state));
}

ProjectIndex::EntryFile project_entry_file(const OpenedSheet& sheet, const platform::FileStamp& stamp,
                                           const ProjectIndex& index) {
    return project_entry_file(sheet.state(), sheet.layout_names, sheet.path, stamp, sheet.references(),
                              index);
}

std::optional<ProjectEntry> open_project_entry(const std::string& path, const platform::FileStamp& stamp,
                                               const std::atomic<bool>* stop, std::string& error) {
    const OpenedSheetPtr sheet = open_project_sheet(path, stop, error);
    if (!sheet) return std::nullopt;
    return project_entry_of(*sheet, stamp);
}

void add_entry_references(ProjectEntry& entry, const ExternalReferences& references) {
    for (const ExternalReference& reference : references.references) {
        // Those not looked for (overlays not shown, references past the depth) depend on no file.
        if (reference.status == ExternalReferenceStatus::Overlay ||
            reference.status == ExternalReferenceStatus::TooDeep)
            continue;
        ProjectReference& kept = entry.references.emplace_back();
        kept.owner_path = reference.owner < 0 ? entry.path : references.drawings[reference.owner]->path;
        kept.written_path = reference.written_path;
        kept.found_path = reference.found_path;
        if (!kept.found_path.empty())
            kept.stamp = platform::file_stamp(platform::path_from_utf8(kept.found_path))
                             .value_or(platform::FileStamp{});
    }
    for (const auto& drawing : references.drawings)
        entry.source_files.push_back(drawing->path);
}

bool entry_references_current(const ProjectEntry& entry, std::span<const std::string> folders) {
    for (const ProjectReference& reference : entry.references) {
        const ExternalReferenceLocation located =
            locate_external_reference(reference.written_path, reference.owner_path, folders);
        if (located.found_path != reference.found_path) return false;
        if (reference.found_path.empty()) continue;
        const std::optional<platform::FileStamp> stamp =
            platform::file_stamp(platform::path_from_utf8(reference.found_path));
        if (!stamp || *stamp != reference.stamp) return false;
    }
    return true;
}

namespace {

// What an outcome tells of its drawing beside the hits and the referenced drawings: damaged or not,
// and its layouts.
void describe_drawing(ProjectDrawingOutcome& outcome, bool damaged, std::span<const std::string> layouts) {
    if (damaged) outcome.drawing.flags |= PREVIEW_PROJECT_DAMAGED;
    outcome.drawing.layout_count = to_u32(layouts.size());
    for (const std::string& name : layouts)
        outcome.layouts.push_back(utf16_terminated(name));
}

}  // namespace

ProjectDrawingOutcome search_project_drawing(const std::string& path, std::uint32_t file_index,
                                             const ProjectQuery& query, const ProjectIndex* index,
                                             const std::atomic<bool>* stop,
                                             std::optional<ProjectIndex::EntryFile>* later) {
    ProjectDrawingOutcome outcome;
    outcome.drawing.file_index = file_index;
    outcome.path = utf16_terminated(path);
    const auto fail = [&](std::string_view text) {
        outcome.drawing.status = PREVIEW_PROJECT_FAILED;
        outcome.error = utf16_terminated(text);
        return std::move(outcome);
    };
    if (!is_drawing_path(platform::path_from_utf8(path))) return fail(NOT_A_DRAWING_TEXT);
    const std::optional<platform::FileStamp> stamp = platform::file_stamp(platform::path_from_utf8(path));
    std::optional<ProjectEntry> entry;
    if (stamp && index != nullptr) entry = index->find(path, *stamp);
    // An entry made through references holds only while each finds the same file, unchanged.
    if (entry && !entry_references_current(*entry, external_reference_folders())) entry.reset();
    if (stamp) {
        outcome.drawing.file_size = stamp->size;
        outcome.drawing.modified = stamp->modified_ns;
    }
    if (entry) {
        outcome.drawing.flags |= PREVIEW_PROJECT_FROM_INDEX;
        describe_drawing(outcome, (entry->flags & PROJECT_ENTRY_DAMAGED) != 0, entry->layout_names);
        for (const std::string& file : entry->source_files)
            outcome.source_files.push_back(utf16_terminated(file));
        outcome.hits = query_project_entry(std::move(*entry), query);
    } else {
        std::string error;
        OpenedSheetPtr sheet = open_project_sheet(path, stop, error);
        if (!sheet) return fail(error);
        // A file that changed while it was read is not kept under either stamp.
        const bool keep =
            stamp && index != nullptr && platform::file_stamp(platform::path_from_utf8(path)) == stamp;
        SearchState& state = sheet->state();
        describe_drawing(outcome, entry_damaged(state), sheet->layout_names);
        if (const ExternalReferences* references = sheet->references()) {
            for (const auto& drawing : references->drawings)
                outcome.source_files.push_back(utf16_terminated(drawing->path));
        }
        // The hits first; the entry's file is made from what the query leaves of the state.
        outcome.hits = query_project_state(state, query);
        if (keep) {
            ProjectIndex::EntryFile file = project_entry_file(*sheet, *stamp, *index);
            sheet.reset();
            if (later != nullptr) {
                *later = std::move(file);
            } else {
                (void)index->write(file);
            }
        }
    }
    outcome.drawing.result_count = to_u32(outcome.hits.results.size());
    outcome.drawing.exact_count = outcome.hits.exact;
    outcome.error.push_back(0);
    return outcome;
}

ProjectIndexSettings project_index_settings() {
    std::lock_guard lock(settings_mutex);
    return settings;
}

void set_project_index_folder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(settings_mutex);
    settings.folder = std::move(folder);
}

void set_project_index_limit(std::uint64_t limit) {
    std::lock_guard lock(settings_mutex);
    settings.limit = limit == 0 ? PROJECT_INDEX_DEFAULT_LIMIT : limit;
}

std::optional<ProjectIndex> current_project_index() {
    const ProjectIndexSettings now = project_index_settings();
    std::optional<std::filesystem::path> folder = now.folder ? now.folder : default_project_index_folder();
    if (!folder) return std::nullopt;
    return ProjectIndex(std::move(*folder));
}

}  // namespace cad::project

using cad::project::ProjectDrawingOutcome;

namespace {
// The writer only creates, writes and renames files.
constexpr std::uint64_t WRITER_STACK_BYTES = std::uint64_t{1} << 20;
}  // namespace

PreviewProject::PreviewProject(std::vector<std::string> files, cad::project::ProjectQuery query,
                               std::size_t threads, std::optional<cad::project::ProjectIndex> index,
                               std::uint64_t index_limit, PreviewProjectNotify notify, void* notify_context)
    : files_(std::move(files)),
      query_(std::move(query)),
      threads_(std::max<std::size_t>(1, threads)),
      index_(std::move(index)),
      index_limit_(index_limit),
      notify_(notify),
      notify_context_(notify_context),
      slots_(files_.size()) {}

PreviewProject::~PreviewProject() {
    cancel();
    try {
        thread_.finish();
    } catch (...) {
        // `run` lets nothing escape.
    }
}

void PreviewProject::start() {
    if (!thread_.start([this] { run(); }, cad::PREVIEW_WORKER_STACK_BYTES))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

void PreviewProject::run() {
    try {
        // The search's threads open their drawings on themselves, with the stack an open needs,
        // each one drawing at a time; none is started per drawing.
        const std::size_t count = std::min(threads_, files_.size());
        std::vector<std::unique_ptr<cad::platform::ThreadBeside>> helpers;
        helpers.reserve(count > 0 ? count - 1 : 0);
        for (std::size_t k = 1; k < count; ++k) {
            auto helper = std::make_unique<cad::platform::ThreadBeside>();
            // A thread that cannot be had leaves the search fewer threads.
            if (!helper->start([this] { search_files(); }, cad::PREVIEW_WORKER_STACK_BYTES)) break;
            helpers.push_back(std::move(helper));
        }
        // The writer of the entry files: the opening threads hand it each file made in memory. A
        // search that cannot have it writes on the opening threads.
        cad::platform::ThreadBeside writer;
        if (count > 0 && index_) {
            std::lock_guard lock(work_mutex_);
            writer_running_ = writer.start([this] { write_entries(); }, WRITER_STACK_BYTES);
        }
        search_files();
        for (const auto& helper : helpers)
            helper->finish();
        {
            std::lock_guard lock(work_mutex_);
            work_closed_ = true;
        }
        work_changed_.notify_all();
        if (writer.started()) writer.finish();
        if (index_ && !stop_.load()) index_->trim(index_limit_);
    } catch (...) {
        // A failure of the search itself (no memory): it ends with what it has.
    }
    finish();
}

void PreviewProject::search_files() {
    const cad::project::ProjectIndex* index = index_ ? &*index_ : nullptr;
    for (;;) {
        const std::size_t i = next_file_.fetch_add(1);
        if (i >= files_.size() || stop_.load()) return;
        {
            std::lock_guard lock(mutex_);
            current_ = files_[i];
        }
        std::optional<cad::project::ProjectIndex::EntryFile> later;
        try {
            publish(std::make_unique<ProjectDrawingOutcome>(cad::project::search_project_drawing(
                files_[i], static_cast<std::uint32_t>(i), query_, index, &stop_, &later)));
        } catch (...) {
            // No memory for this drawing's outcome: it goes unpublished, the others go on.
        }
        try {
            if (later) hand_over(std::move(*later));
        } catch (...) {
            // No memory to hand the file over: the entry is only missing from the index.
        }
    }
}

void PreviewProject::hand_over(cad::project::ProjectIndex::EntryFile file) {
    {
        std::unique_lock lock(work_mutex_);
        work_changed_.wait(
            lock, [this] { return !writer_running_ || work_.size() < cad::project::PROJECT_WRITER_QUEUE; });
        if (writer_running_) {
            work_.push_back(std::move(file));
            lock.unlock();
            work_changed_.notify_all();
            return;
        }
    }
    // An entry that cannot be written is only missing from the index.
    (void)index_->write(file);
}

void PreviewProject::write_entries() {
    for (;;) {
        std::optional<cad::project::ProjectIndex::EntryFile> file;
        {
            std::unique_lock lock(work_mutex_);
            work_changed_.wait(lock, [this] { return work_closed_ || !work_.empty(); });
            if (work_.empty()) {
                writer_running_ = false;
                return;
            }
            file.emplace(std::move(work_.front()));
            work_.pop_front();
        }
        work_changed_.notify_all();
        try {
            (void)index_->write(*file);
        } catch (...) {
            // As in `hand_over`; the writer goes on, or the opening threads would wait for it.
        }
    }
}

void PreviewProject::publish(std::unique_ptr<ProjectDrawingOutcome> outcome) {
    {
        std::lock_guard lock(mutex_);
        if (stop_.load()) return;
        const std::uint32_t at = published_.load(std::memory_order_relaxed);
        ++done_;
        if (outcome->drawing.status == PREVIEW_PROJECT_FAILED) ++failed_;
        if ((outcome->drawing.flags & PREVIEW_PROJECT_FROM_INDEX) != 0) ++from_index_;
        hits_ += outcome->drawing.result_count;
        slots_[at] = std::move(outcome);
        published_.store(at + 1, std::memory_order_release);
    }
    if (notify_ != nullptr) notify_(notify_context_);
}

bool PreviewProject::mark_finished() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return false;
        finished_ = true;
        current_.clear();
    }
    ended_.notify_all();
    return true;
}

void PreviewProject::finish() {
    mark_finished();
    // Once, from the search's own thread, when its pool has let go of every drawing: after a
    // cancel too, which has marked the search finished for its caller already.
    if (notify_ != nullptr) notify_(notify_context_);
}

void PreviewProject::cancel() {
    {
        std::lock_guard lock(mutex_);
        stop_.store(true);
        if (finished_) return;
        // Nothing is published from here on, so the search has ended for its caller; its threads
        // leave the drawings they were opening at the open's next step (a block of a DXF file, a
        // step of the DWG reader), and the search's thread then tells the end through the notify.
        cancelled_ = true;
    }
    mark_finished();
}

bool PreviewProject::wait_for(std::uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return finished_; });
}

PreviewProjectProgress PreviewProject::progress() const {
    std::lock_guard lock(mutex_);
    PreviewProjectProgress out{};
    out.total = static_cast<std::uint32_t>(files_.size());
    out.done = done_;
    out.published = published_.load(std::memory_order_acquire);
    out.failed = failed_;
    out.from_index = from_index_;
    out.finished = finished_ ? 1 : 0;
    out.cancelled = cancelled_ ? 1 : 0;
    out.hits = hits_;
    return out;
}

std::vector<std::uint16_t> PreviewProject::current_file() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint16_t> units;
    cad::platform::utf16_append(units, current_);
    return units;
}

const ProjectDrawingOutcome* PreviewProject::drawing(std::uint32_t index) const {
    if (index >= published_.load(std::memory_order_acquire)) return nullptr;
    return slots_[index].get();
}
