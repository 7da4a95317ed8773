// The flat preview_project_* interface: argument checks, the last-error text and the guard that
// keeps every failure inside.
#include "core/project/project_search.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/platform/mapped_file.h"
#include "core/preview/worker.h"
#include "core/project/project_engine.h"
#include "core/project/project_json.h"

namespace {

using cad::project::ProjectDrawingOutcome;

// The first text is stored by the catch handlers, whatever was thrown; the other two belong to
// outcomes the code tests for.
constexpr const char* PROJECT_FAILURE_TEXT = "项目查找失败";
constexpr const char* NO_DRAWINGS_TEXT = "没有可查找的图纸";
constexpr const char* INDEX_FOLDER_TEXT = "查找索引文件夹不可用";

// A NUL-ended path of at most PREVIEW_PATH_LIMIT units in UTF-8; none when it is longer.
std::optional<std::string> path_utf8(const std::uint16_t* path) {
    // The scan reads at most PREVIEW_PATH_LIMIT + 1 units, so a path without a NUL cannot run on.
    // A path of exactly the limit has its NUL at that index and is accepted; one unit more leaves
    // length at limit + 1 and is refused. The pointer itself must not be null, which the callers
    // test first.
    std::size_t length = 0;
    while (length <= cad::PREVIEW_PATH_LIMIT && path[length] != 0)
        ++length;
    if (length > cad::PREVIEW_PATH_LIMIT) return std::nullopt;
    return cad::utf16_to_utf8(path, length);
}

// Stores the text and hands the status back, so that an error exit is a single return statement
// and no status leaves without its text.
std::int32_t fail(std::int32_t status, const char* text) {
    cad::store_last_error(text);
    return status;
}

// The search made and started over `files`, after the arguments are checked.
std::int32_t start_search(std::vector<std::string> files, const std::uint16_t* keyword,
                          const PreviewProjectOptions* options, PreviewProject** out) {
    // The query is built before the list is looked at, so a bad keyword is reported even when
    // there are no files.
    cad::project::ProjectQuery query;
    if (std::optional<std::string> message =
            cad::project::make_project_query(keyword, options->category, options->mode, query)) {
        cad::store_last_error(*message);
        return PREVIEW_INVALID_ARGUMENT;
    }
    if (files.empty()) return fail(PREVIEW_PROJECT_NO_DRAWINGS, NO_DRAWINGS_TEXT);
    std::optional<cad::project::ProjectIndex> index;
    // The index stays empty when the flag forbids it or when no index is available; the search
    // starts in both cases.
    if ((options->flags & PREVIEW_PROJECT_NO_INDEX) == 0) index = cad::project::current_project_index();
    const std::size_t threads =
        options->threads == 0 ? cad::project::PROJECT_DEFAULT_THREADS : options->threads;
    // The index limit is read once here and handed over with the query, the files and the caller's
    // callback.
    auto project = std::make_unique<PreviewProject>(
        std::move(files), std::move(query), threads, std::move(index),
        cad::project::project_index_settings().limit, options->notify, options->notify_context);
    // Started while the unique_ptr still owns it: if start throws, the search is destroyed and the
    // caller's pointer stays null.
    project->start();
    *out = project.release();
    return PREVIEW_OK;
}

// Folds a null search and a drawing that is not there into one null, so each getter below needs a
// single test.
const ProjectDrawingOutcome* outcome_of(const PreviewProject* project, std::uint32_t index) {
    return project == nullptr ? nullptr : project->drawing(index);
}

}  // namespace

extern "C" {

// Checks the arguments, lists the folder and passes the UTF-8 paths to start_search. The try block
// spans the whole body because an exception must not cross the C boundary.
int32_t preview_project_search_folder(const uint16_t* folder, const uint16_t* keyword,
                                      const PreviewProjectOptions* options, PreviewProject** out) {
    try {
        // Tested on its own first, because the next statement writes through it. From there on
        // every error return leaves the caller with a null search.
        if (out == nullptr) return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
        *out = nullptr;
        if (folder == nullptr || options == nullptr)
            return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
        const std::optional<std::string> utf8 = path_utf8(folder);
        if (!utf8) return fail(PREVIEW_PATH_TOO_LONG, cad::PATH_TOO_LONG_TEXT);
        // A trial run: a bad keyword or option is refused before the folder is walked, which can
        // take long. The result is dropped, and start_search builds its own query.
        cad::project::ProjectQuery checked;
        if (std::optional<std::string> message =
                cad::project::make_project_query(keyword, options->category, options->mode, checked)) {
            cad::store_last_error(*message);
            return PREVIEW_INVALID_ARGUMENT;
        }
        std::vector<std::filesystem::path> found;
        // The returned text is the error; without one, the paths are in `found`.
        if (std::optional<std::string> error = cad::project::list_project_drawings(
                cad::platform::path_from_utf8(*utf8), (options->flags & PREVIEW_PROJECT_SUBFOLDERS) != 0,
                found)) {
            cad::store_last_error(*error);
            return PREVIEW_PROJECT_FOLDER_FAILED;
        }
        std::vector<std::string> files;
        files.reserve(found.size());
        for (const std::filesystem::path& path : found) {
            // u8string yields char8_t units, which do not convert to std::string, so the bytes are
            // copied one by one.
            const std::u8string text = path.u8string();
            files.emplace_back(text.begin(), text.end());
        }
        return start_search(std::move(files), keyword, options, out);
    } catch (...) {
        return fail(PREVIEW_OPEN_FAILED, PROJECT_FAILURE_TEXT);
    }
}

int32_t preview_project_search_files(const uint16_t* const* paths, uint32_t count, const uint16_t* keyword,
                                     const PreviewProjectOptions* options, PreviewProject** out) {
    try {
        if (out == nullptr) return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
        *out = nullptr;
        // A null array is accepted with a count of 0; such a call goes on to start_search and ends
        // there as a search without drawings.
        if ((paths == nullptr && count > 0) || options == nullptr)
            return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
        // Refused before the loop, so an oversized count never leads to reading the array.
        if (count > cad::project::PROJECT_FILE_LIMIT)
            return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
        std::vector<std::string> files;
        // Paths are compared as UTF-8 bytes, so two spellings of one file count as two files.
        std::set<std::string> seen;
        for (std::uint32_t i = 0; i < count; ++i) {
            // One null or overlong entry refuses the whole list; nothing has been started at this
            // point.
            if (paths[i] == nullptr) return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
            std::optional<std::string> utf8 = path_utf8(paths[i]);
            if (!utf8) return fail(PREVIEW_PATH_TOO_LONG, cad::PATH_TOO_LONG_TEXT);
            // Keeps the first of equal paths in its place: A, B, A becomes A, B. The set takes a
            // copy, so the string can still be moved into the list.
            if (seen.insert(*utf8).second) files.push_back(std::move(*utf8));
        }
        return start_search(std::move(files), keyword, options, out);
    } catch (...) {
        return fail(PREVIEW_OPEN_FAILED, PROJECT_FAILURE_TEXT);
    }
}

// There is no status to return, so an exception ends here without a trace.
void preview_project_cancel(PreviewProject* project) {
    if (project == nullptr) return;
    try {
        project->cancel();
    } catch (...) {
    }
}

int32_t preview_project_wait(PreviewProject* project, uint32_t milliseconds) {
    // A null search counts as ended, so a caller looping until 1 does not hang.
    if (project == nullptr) return 1;
    try {
        return project->wait_for(milliseconds) ? 1 : 0;
    } catch (...) {
        // An exception reads as not ended yet, the same answer as a timeout.
        return 0;
    }
}

// Deleting null does nothing, so no test is needed. Pointers obtained from the getters die with
// the search.
void preview_project_release(PreviewProject* project) {
    try {
        delete project;
    } catch (...) {
    }
}

int32_t preview_project_get_progress(const PreviewProject* project, PreviewProjectProgress* out) {
    // Both pointers are tested before the try block, so a bad call changes nothing in `out`.
    if (project == nullptr || out == nullptr)
        return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
    try {
        *out = project->progress();
        return PREVIEW_OK;
    } catch (...) {
        return fail(PREVIEW_OPEN_FAILED, PROJECT_FAILURE_TEXT);
    }
}

uint32_t preview_project_get_current_file(const PreviewProject* project, uint16_t* buffer,
                                          uint32_t capacity) {
    if (project == nullptr) return 0;
    try {
        // The copied units and the returned length come from this one local vector, so they agree
        // even if the search moves on to another file meanwhile.
        const std::vector<std::uint16_t> units = project->current_file();
        if (buffer != nullptr && capacity > 0) {
            // One unit is kept for the NUL: a path of 20 units with capacity 8 copies 7 units and
            // returns 20. The capacity test above keeps the subtraction from wrapping at 0.
            const std::size_t copied = std::min<std::size_t>(units.size(), capacity - 1);
            std::copy_n(units.begin(), copied, buffer);
            buffer[copied] = 0;
        }
        return static_cast<std::uint32_t>(units.size());
    } catch (...) {
        // The buffer is made an empty string here too, so the caller never reads stale units.
        if (buffer != nullptr && capacity > 0) buffer[0] = 0;
        return 0;
    }
}

const PreviewProjectDrawing* preview_project_get_drawing(const PreviewProject* project, uint32_t index) {
    const ProjectDrawingOutcome* outcome = outcome_of(project, index);
    // Points into the outcome the search owns; nothing is copied, and the caller must not free it.
    return outcome == nullptr ? nullptr : &outcome->drawing;
}

const uint16_t* preview_project_get_drawing_path(const PreviewProject* project, uint32_t index) {
    const ProjectDrawingOutcome* outcome = outcome_of(project, index);
    // Hands out the vector's storage as it is, so the closing NUL has to be stored in the vector
    // already. The error, layout and source getters rely on the same rule.
    return outcome == nullptr ? nullptr : outcome->path.data();
}

const uint16_t* preview_project_get_drawing_error(const PreviewProject* project, uint32_t index) {
    const ProjectDrawingOutcome* outcome = outcome_of(project, index);
    return outcome == nullptr ? nullptr : outcome->error.data();
}

const uint16_t* preview_project_get_layout_name(const PreviewProject* project, uint32_t index,
                                                uint32_t layout) {
    const ProjectDrawingOutcome* outcome = outcome_of(project, index);
    // The layout number comes from the caller and is checked against this drawing's own list.
    if (outcome == nullptr || layout >= outcome->layouts.size()) return nullptr;
    return outcome->layouts[layout].data();
}

const uint16_t* preview_project_get_source_file(const PreviewProject* project, uint32_t index,
                                                uint32_t source_file) {
    const ProjectDrawingOutcome* outcome = outcome_of(project, index);
    // Source files count from 1, with 0 standing for the drawing itself; number 1 therefore reads
    // element 0.
    if (outcome == nullptr || source_file == 0 || source_file > outcome->source_files.size()) return nullptr;
    return outcome->source_files[source_file - 1].data();
}

const PreviewProjectResult* preview_project_get_results(const PreviewProject* project, uint32_t index) {
    const ProjectDrawingOutcome* outcome = outcome_of(project, index);
    // data() of an empty vector need not be null, so the case without hits is answered explicitly.
    if (outcome == nullptr || outcome->hits.results.empty()) return nullptr;
    return outcome->hits.results.data();
}

const uint16_t* preview_project_get_result_chars(const PreviewProject* project, uint32_t index) {
    const ProjectDrawingOutcome* outcome = outcome_of(project, index);
    // Tests the results and not the pool, so this getter and the one above report a drawing
    // without hits alike.
    if (outcome == nullptr || outcome->hits.results.empty()) return nullptr;
    return outcome->hits.chars.data();
}

uint64_t preview_project_get_json(const PreviewProject* project, char* buffer, uint64_t capacity) {
    if (project == nullptr) return 0;
    try {
        // The document is built anew on each call. While the search runs, a size asked for with a
        // null buffer can be too small for the next call.
        const std::string text = cad::project::project_results_json(*project);
        if (buffer != nullptr)
            std::copy_n(text.data(), std::min<std::uint64_t>(text.size(), capacity), buffer);
        // The full size is returned even when the copy was cut, so a value above `capacity` tells
        // the caller to retry with more room.
        return text.size();
    } catch (...) {
        return 0;
    }
}

int32_t preview_project_index_set_folder(const uint16_t* folder) {
    try {
        if (folder == nullptr) {
            cad::project::set_project_index_folder(std::nullopt);
            return PREVIEW_OK;
        }
        const std::optional<std::string> utf8 = path_utf8(folder);
        if (!utf8) return fail(PREVIEW_PATH_TOO_LONG, cad::PATH_TOO_LONG_TEXT);
        // An empty path is an error and not a way back to the default; only null does that.
        if (utf8->empty()) return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
        cad::project::set_project_index_folder(cad::platform::path_from_utf8(*utf8));
        return PREVIEW_OK;
    } catch (...) {
        return fail(PREVIEW_OPEN_FAILED, PROJECT_FAILURE_TEXT);
    }
}

int32_t preview_project_index_set_limit(uint64_t bytes) {
    try {
        // The value is passed on unchanged, 0 included.
        cad::project::set_project_index_limit(bytes);
        return PREVIEW_OK;
    } catch (...) {
        return fail(PREVIEW_OPEN_FAILED, PROJECT_FAILURE_TEXT);
    }
}

uint64_t preview_project_index_get_limit(void) {
    try {
        return cad::project::project_index_settings().limit;
    } catch (...) {
        // With no status to return, a failure is answered with the default limit.
        return cad::project::PROJECT_INDEX_DEFAULT_LIMIT;
    }
}

int32_t preview_project_index_get_size(uint64_t* bytes, uint64_t* entries) {
    if (bytes == nullptr || entries == nullptr)
        return fail(PREVIEW_INVALID_ARGUMENT, cad::INVALID_ARGUMENT_TEXT);
    *bytes = 0;
    *entries = 0;
    // Both outputs are already 0 here, so each failure below leaves defined values behind.
    try {
        const std::optional<cad::project::ProjectIndex> index = cad::project::current_project_index();
        if (!index) return fail(PREVIEW_PROJECT_INDEX_FAILED, INDEX_FOLDER_TEXT);
        const cad::project::ProjectIndex::Size size = index->size();
        *bytes = size.bytes;
        *entries = size.entries;
        return PREVIEW_OK;
    } catch (...) {
        return fail(PREVIEW_OPEN_FAILED, PROJECT_FAILURE_TEXT);
    }
}

int32_t preview_project_index_clear(void) {
    try {
        const std::optional<cad::project::ProjectIndex> index = cad::project::current_project_index();
        if (!index) return fail(PREVIEW_PROJECT_INDEX_FAILED, INDEX_FOLDER_TEXT);
        // A clear that fails gives the same status and text as an index that is not available, so
        // the caller cannot tell them apart.
        if (!index->clear()) return fail(PREVIEW_PROJECT_INDEX_FAILED, INDEX_FOLDER_TEXT);
        return PREVIEW_OK;
    } catch (...) {
        return fail(PREVIEW_OPEN_FAILED, PROJECT_FAILURE_TEXT);
    }
}

}  // extern "C"
