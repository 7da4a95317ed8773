#pragma once
// The project search behind the flat interface: the drawings of a folder, the open of one drawing
// for its search records alone (or its entry in the index), the query of those records and the
// search that runs them on a pool of its own and publishes each drawing as it finishes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/platform/native_thread.h"
#include "core/project/project_index.h"
#include "core/project/project_search.h"

struct PreviewSnapshot;

namespace cad {
struct SearchState;
struct ExternalReferences;
}  // namespace cad

namespace cad::project {

// Folders below the one searched that a search goes into at most.
inline constexpr std::size_t PROJECT_FOLDER_DEPTH = 64;
// Drawings one search takes at most.
inline constexpr std::size_t PROJECT_FILE_LIMIT = 100'000;
// Threads of a search's pool by default.
inline constexpr std::size_t PROJECT_DEFAULT_THREADS = 4;
// Entry files that wait for the search's writer at most, beside the one it writes; an opening
// thread that would pass this waits.
inline constexpr std::size_t PROJECT_WRITER_QUEUE = 8;

inline constexpr const char* NOT_A_DRAWING_TEXT = "不是 DWG 或 DXF 图纸文件";
inline constexpr const char* NO_SEARCH_DATA_TEXT = "图纸没有可查找的数据";

// Whether a path names a drawing by its extension: .dwg or .dxf (binary DXF included), any case.
bool is_drawing_path(const std::filesystem::path& path);

// The drawings of a folder (and of its subfolders when asked, to PROJECT_FOLDER_DEPTH), sorted by
// their UTF-8 paths; the error's text when the folder cannot be listed.
std::optional<std::string> list_project_drawings(const std::filesystem::path& folder, bool subfolders,
                                                 std::vector<std::filesystem::path>& out);

// A keyword, category and mode checked as the drawing search checks them.
struct ProjectQuery {
    std::string keyword;  // UTF-8
    std::uint32_t category = 0;
    std::uint8_t filter = 0;
    std::uint32_t mode = 0;
};
// The query, or the message of the first failed check.
std::optional<std::string> make_project_query(const std::uint16_t* keyword, std::uint32_t category,
                                              std::uint32_t mode, ProjectQuery& out);

// What the index keeps of a drawing's search state: each record that has a result, with that
// result's handles and box.
ProjectEntry project_entry_of(const SearchState& state, std::vector<std::string> layout_names,
                              std::string path, const platform::FileStamp& stamp);
// The same from a state that is given up: its record texts are moved into the entry.
ProjectEntry project_entry_of(SearchState&& state, std::vector<std::string> layout_names, std::string path,
                              const platform::FileStamp& stamp);

// The hits of one drawing: grouped by layout (ascending), ranked within each as the search ranks.
struct ProjectHits {
    std::vector<PreviewProjectResult> results;
    std::vector<std::uint16_t> chars;
    std::uint32_t exact = 0;
};
ProjectHits query_project_entry(ProjectEntry entry, const ProjectQuery& query);
// The same hits from the state an open has just built, before its entry is made: the records past
// the result cap go (the entry leaves them out too), and the lower-cased texts the build kept are
// used as they are.
ProjectHits query_project_state(SearchState& state, const ProjectQuery& query);

// One drawing as a search publishes it.
struct ProjectDrawingOutcome {
    PreviewProjectDrawing drawing{};
    std::vector<std::uint16_t> path;                       // NUL-ended
    std::vector<std::uint16_t> error;                      // NUL-ended
    std::vector<std::vector<std::uint16_t>> layouts;       // each NUL-ended
    std::vector<std::vector<std::uint16_t>> source_files;  // the referenced drawings, each NUL-ended
    ProjectHits hits;
};

// A drawing opened for its search data alone: its search state, layout names and references, and
// the rest of the open, all given back at once when it is released.
class OpenedSheet {
public:
    OpenedSheet() = default;
    ~OpenedSheet();
    OpenedSheet(const OpenedSheet&) = delete;
    OpenedSheet& operator=(const OpenedSheet&) = delete;

    SearchState& state() const;
    // The drawings the open read for its references; null when it had none.
    const ExternalReferences* references() const;

    std::string path;                       // UTF-8
    std::vector<std::string> layout_names;  // UTF-8, tab order
    PreviewSnapshot* snapshot = nullptr;    // owned
};
using OpenedSheetPtr = std::unique_ptr<OpenedSheet>;

// Opens a drawing through the preview's open for its search data alone, on the calling thread,
// which needs the stack of the preview's worker (PREVIEW_WORKER_STACK_BYTES); null with the open's
// error text. `stop` ends the open early (with an error).
OpenedSheetPtr open_project_sheet(const std::string& path, const std::atomic<bool>* stop, std::string& error);
// The entry of an opened drawing under `stamp`; the state's texts move into it.
ProjectEntry project_entry_of(OpenedSheet& sheet, const platform::FileStamp& stamp);

// The file of that entry in `index`, written straight from the state's records: the bytes of
// `project_entry_of`'s entry, without its copy of every text.
ProjectIndex::EntryFile project_entry_file(const OpenedSheet& sheet, const platform::FileStamp& stamp,
                                           const ProjectIndex& index);
// The same from a state, with the references its open read (null for none).
ProjectIndex::EntryFile project_entry_file(const SearchState& state, std::vector<std::string> layout_names,
                                           std::string path, const platform::FileStamp& stamp,
                                           const ExternalReferences* references, const ProjectIndex& index);

// The same open made into its entry at once; the entry, or the open's error text.
std::optional<ProjectEntry> open_project_entry(const std::string& path, const platform::FileStamp& stamp,
                                               const std::atomic<bool>* stop, std::string& error);

// The references of an open kept in its entry: each that was looked for, with the file found then and
// that file's stamp, and the paths of the drawings read (the records' source files).
void add_entry_references(ProjectEntry& entry, const ExternalReferences& references);
// Whether the entry's references find the same files under the same stamps now, looked for with the
// settings' folders `folders`: a reference file changed, added or removed makes the entry stale.
bool entry_references_current(const ProjectEntry& entry, std::span<const std::string> folders);

// One drawing searched: its entry from the index when the index holds one under its present stamp,
// else opened and stored in the index (when there is one). An opened drawing's hits come straight
// from its open, before its entry is made. With `later`, the entry's file is made in memory and left
// there for the caller to write; without, it is written before this returns.
ProjectDrawingOutcome search_project_drawing(const std::string& path, std::uint32_t file_index,
                                             const ProjectQuery& query, const ProjectIndex* index,
                                             const std::atomic<bool>* stop,
                                             std::optional<ProjectIndex::EntryFile>* later = nullptr);

// The settings of the index for the searches started from now on.
struct ProjectIndexSettings {
    std::optional<std::filesystem::path> folder;  // none: the default folder
    std::uint64_t limit = PROJECT_INDEX_DEFAULT_LIMIT;
};
ProjectIndexSettings project_index_settings();
void set_project_index_folder(std::optional<std::filesystem::path> folder);
void set_project_index_limit(std::uint64_t limit);
// The index of the present settings; none when no folder can be had.
std::optional<ProjectIndex> current_project_index();

}  // namespace cad::project

// A running search; the handle of the flat interface.
struct PreviewProject {
    PreviewProject(std::vector<std::string> files, cad::project::ProjectQuery query, std::size_t threads,
                   std::optional<cad::project::ProjectIndex> index, std::uint64_t index_limit,
                   PreviewProjectNotify notify, void* notify_context);
    ~PreviewProject();
    PreviewProject(const PreviewProject&) = delete;
    PreviewProject& operator=(const PreviewProject&) = delete;

    void start();
    void cancel();
    bool wait_for(std::uint32_t milliseconds);
    PreviewProjectProgress progress() const;
    const cad::project::ProjectQuery& query() const { return query_; }
    std::vector<std::uint16_t> current_file() const;
    // Drawing `index` once published; null before.
    const cad::project::ProjectDrawingOutcome* drawing(std::uint32_t index) const;

private:
    void run();
    // The loop of each of the search's threads: the next drawing not yet taken, until none is left
    // or the search is stopped.
    void search_files();
    void publish(std::unique_ptr<cad::project::ProjectDrawingOutcome> outcome);
    // The entry file of a drawing just published, handed to the writer (waiting while
    // PROJECT_WRITER_QUEUE files wait for it), or written here when the search has no writer.
    void hand_over(cad::project::ProjectIndex::EntryFile file);
    // The writer's loop: the files handed over, in turn, until the search's threads have ended.
    void write_entries();
    // Marks the search ended for its caller and wakes the waiters; false when it was already.
    bool mark_finished();
    // The end of `run`: marked ended, and the notify told.
    void finish();

    const std::vector<std::string> files_;
    const cad::project::ProjectQuery query_;
    const std::size_t threads_;
    const std::optional<cad::project::ProjectIndex> index_;
    const std::uint64_t index_limit_;
    const PreviewProjectNotify notify_;
    void* const notify_context_;

    std::atomic<bool> stop_{false};
    // Published drawings: slots [0, published_) are written once and never change.
    std::vector<std::unique_ptr<cad::project::ProjectDrawingOutcome>> slots_;
    std::atomic<std::uint32_t> published_{0};
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::uint32_t done_ = 0;
    std::uint32_t failed_ = 0;
    std::uint32_t from_index_ = 0;
    std::uint64_t hits_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
    std::string current_;
    // The next drawing of files_ a thread takes.
    std::atomic<std::size_t> next_file_{0};
    // The entry files still to write: the system's file creation and renaming, off the threads
    // that open.
    std::mutex work_mutex_;
    std::condition_variable work_changed_;
    std::deque<cad::project::ProjectIndex::EntryFile> work_;
    bool work_closed_ = false;
    bool writer_running_ = false;
    // The search's own thread, which is also the first of its pool.
    cad::platform::ThreadBeside thread_;
};
