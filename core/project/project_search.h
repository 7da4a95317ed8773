// The flat interface of the project search: one keyword searched through every drawing of a folder
// (or of a caller's list), and the per-user index on disk that answers a second search of unchanged
// drawings without reading them.
//
// A search runs on a work pool of its own. Each of its threads opens one drawing at a time through
// the same open as preview_open_drawing, keeps only the drawing's search records, releases the
// document, queries the records and publishes the drawing's results; the records also go to the
// index, keyed by the file's full path, size and modification time. The caller polls (or is told
// through the notify callback) and reads what has been published so far: drawings appear in the
// order they finish, and a drawing once published never changes until the search is released.
//
// Like preview.h: plain records with fixed little-endian layouts (padding written as zero), texts
// in UTF-16 units (uint16_t; wchar_t on Windows), no failure unwinds into the caller, and the
// text of the calling thread's last failure is preview_get_last_error's.
#ifndef CAD_PROJECT_PROJECT_SEARCH_H
#define CAD_PROJECT_PROJECT_SEARCH_H

#include <stddef.h>
#include <stdint.h>

#include "core/preview/preview.h"

#ifdef __cplusplus
extern "C" {
#endif

// One project search; opaque to the caller.
typedef struct PreviewProject PreviewProject;

// Called on a thread of the search (never on the caller's) each time a drawing is published, and
// once when the search's threads have ended: after the last drawing, or after a cancel once they
// have let go of the drawings they were opening. It must return quickly and must not call back into
// the search's functions other than the getters; a window posts itself a message and drains on its
// own thread.
typedef void (*PreviewProjectNotify)(void* context);

// PreviewProjectOptions.flags.
enum {
    // With a folder: the drawings of its subfolders too (depth-first, at most 64 levels deep).
    PREVIEW_PROJECT_SUBFOLDERS = 1,
    // Neither read nor write the index: every drawing is opened (for measurements).
    PREVIEW_PROJECT_NO_INDEX = 2
};

typedef struct PreviewProjectOptions {
    uint32_t category;            // as preview_search_texts: 0 all, 1 texts, 2..6 one kind
    uint32_t mode;                // as preview_search_texts: 0 any alias contains, 1 equals, 2 contains
    uint32_t threads;             // threads of the search's pool; 0 for the default (hardware, at most 4)
    uint32_t flags;               // PREVIEW_PROJECT_*
    PreviewProjectNotify notify;  // may be null
    void* notify_context;
} PreviewProjectOptions;

// Statuses besides the PREVIEW_* ones of preview.h.
enum {
    PREVIEW_PROJECT_NO_DRAWINGS = -20,    // the folder or list holds no drawing (search not started)
    PREVIEW_PROJECT_FOLDER_FAILED = -21,  // the folder cannot be listed
    PREVIEW_PROJECT_INDEX_FAILED = -22    // the index folder cannot be made or emptied
};

// Starts a search of every .dwg and .dxf file (binary DXF included) of `folder`, sorted by path
// (code units, folders before their subfolders' files). The keyword, category and mode are checked
// as preview_search_texts checks them before anything starts. On PREVIEW_OK `*out` is the running
// search, released with preview_project_release.
int32_t preview_project_search_folder(const uint16_t* folder, const uint16_t* keyword,
                                      const PreviewProjectOptions* options, PreviewProject** out);

// The same over a caller's list of files (for example the open drawings), in the list's order.
// Repeats of one path are searched once. Files of other kinds are listed as failed.
int32_t preview_project_search_files(const uint16_t* const* paths, uint32_t count, const uint16_t* keyword,
                                     const PreviewProjectOptions* options, PreviewProject** out);

// Asks the search to stop and returns at once: no drawing is published after this returns, the
// search reports itself finished and cancelled within 100 ms, and its threads let go of the drawing
// they were opening. What was published stays readable.
void preview_project_cancel(PreviewProject* project);

// Waits until the search has ended or `milliseconds` have passed; 1 when it has ended, else 0.
int32_t preview_project_wait(PreviewProject* project, uint32_t milliseconds);

// Cancels the search if it runs, waits for its threads and frees everything it handed out.
void preview_project_release(PreviewProject* project);

typedef struct PreviewProjectProgress {
    uint32_t total;       // drawings in the search
    uint32_t done;        // drawings finished: searched, answered from the index or failed
    uint32_t published;   // drawings readable through preview_project_get_drawing (0..published-1)
    uint32_t failed;      // of those, the ones that could not be opened
    uint32_t from_index;  // of those, the ones answered from the index without reading the file
    uint32_t finished;    // 1 once the search has ended (every drawing done, or cancelled)
    uint32_t cancelled;   // 1 when it ended by preview_project_cancel
    uint32_t reserved;    // 0
    uint64_t hits;        // results of all published drawings
} PreviewProjectProgress;

int32_t preview_project_get_progress(const PreviewProject* project, PreviewProjectProgress* out);

// The file most recently begun (a full path, NUL-ended), copied into `buffer` of `capacity` units
// and cut to fit; the units the whole path needs (without the NUL) are returned. Empty before the
// first drawing begins and after the search has ended.
uint32_t preview_project_get_current_file(const PreviewProject* project, uint16_t* buffer, uint32_t capacity);

// PreviewProjectDrawing.status.
enum {
    PREVIEW_PROJECT_SEARCHED = 0,  // opened (or taken from the index) and searched
    PREVIEW_PROJECT_FAILED = 1     // could not be opened: see the error text
};

// PreviewProjectDrawing.flags.
enum {
    PREVIEW_PROJECT_DAMAGED = 1,    // the drawing is damaged and was searched as far as it opened
    PREVIEW_PROJECT_FROM_INDEX = 2  // answered from the index without reading the file
};

// One published drawing.
typedef struct PreviewProjectDrawing {
    uint32_t status;        // PREVIEW_PROJECT_SEARCHED or PREVIEW_PROJECT_FAILED
    uint32_t flags;         // PREVIEW_PROJECT_DAMAGED | PREVIEW_PROJECT_FROM_INDEX
    uint32_t file_index;    // the drawing's place in the search's sorted file list
    uint32_t result_count;  // its hits
    uint32_t exact_count;   // of those, the ones whose text equals a keyword term
    uint32_t layout_count;  // its layouts in tab order, model space first (0 when it failed)
    uint64_t file_size;     // bytes, as the key of its index entry
    int64_t modified;       // modification time, nanoseconds since 1970 (finest the system keeps)
} PreviewProjectDrawing;

// Drawing `index` (0..published-1) in the order published; null past that. Valid until release.
const PreviewProjectDrawing* preview_project_get_drawing(const PreviewProject* project, uint32_t index);
// Its full path and, for a failed one, the error text (empty otherwise); NUL-ended, valid until
// release; null for an index not yet published.
const uint16_t* preview_project_get_drawing_path(const PreviewProject* project, uint32_t index);
const uint16_t* preview_project_get_drawing_error(const PreviewProject* project, uint32_t index);
// Layout `layout` of drawing `index` as the file names it ("Model" for model space); NUL-ended.
const uint16_t* preview_project_get_layout_name(const PreviewProject* project, uint32_t index,
                                                uint32_t layout);

// The referenced drawing that results of drawing `index` with source file `source_file` (1 or more)
// come from: its full path, NUL-ended, valid until release; null for 0, past the drawing's source
// files, or an index not yet published.
const uint16_t* preview_project_get_source_file(const PreviewProject* project, uint32_t index,
                                                uint32_t source_file);

// One hit. The results of a drawing are grouped by layout (model space first, then tab order) and,
// within a layout, ranked as the drawing search ranks them: exact matches first.
typedef struct PreviewProjectResult {
    uint32_t kind_code;     // as SearchResult: text 1, mtext 2, attribute 3, wire 4, ..., annotation 9
    uint32_t layout_index;  // 0 model space, then the layouts in tab order
    uint32_t source_file;   // 0: the drawing itself; otherwise the referenced file it comes from
    uint32_t exact;         // 1 when the text equals a keyword term
    uint32_t text_start;    // the text in the drawing's pool (preview_project_get_result_chars)
    uint32_t text_length;
    uint32_t detail_start;  // the detail line in the same pool
    uint32_t detail_length;
    uint64_t first_handle;   // as SearchResult: the text entity (or the terminal) behind the hit
    uint64_t second_handle;  // as SearchResult: the entity it was reached through
    double min_x;            // the box to zoom to, in the layout's coordinates
    double min_y;
    double max_x;
    double max_y;
} PreviewProjectResult;

// Drawing `index`'s results (result_count of them) and their text pool; null for an index not
// yet published or a drawing without hits. Valid until release.
const PreviewProjectResult* preview_project_get_results(const PreviewProject* project, uint32_t index);
const uint16_t* preview_project_get_result_chars(const PreviewProject* project, uint32_t index);

// The search as far as it has published, as one JSON document in UTF-8, copied into `buffer` of
// `capacity` bytes (cut to fit, no NUL added); the bytes the whole document needs are returned (0
// for a null search). The same search gives the same text whichever thread finished first:
//   {"keyword":K,"category":N,"mode":N,"drawings":TOTAL,"done":N,"failed":N,"from_index":N,
//    "hits":N,"finished":B,"cancelled":B,
//    "files":[{"file":PATH,"hits":N,"exact":N,"damaged":B,"from_index":B},...],
//    "results":[{"file":PATH,"layout":NAME,"layout_index":N,"kind":"text"|"mtext"|"attribute"|
//                "wire"|...,"text":T,"detail":T,"exact":B,"position":[X,Y],"box":[X0,Y0,X1,Y1],
//                "handle":"1A2","through_handle":"0"[,"source_file":N,"source":PATH]},...],
//    "failures":[{"file":PATH,"error":TEXT},...]}
// followed by a line break. Files, results and failures follow the search's file list; each
// drawing's results are in the order of preview_project_get_results. Handles are hexadecimal as
// the drawing files write them; the position is the middle of the box, in its layout's
// coordinates.
uint64_t preview_project_get_json(const PreviewProject* project, char* buffer, uint64_t capacity);

// The index on disk. Its folder is %LOCALAPPDATA%\Brenlow\project-index on Windows and
// $XDG_CACHE_HOME/brenlow/project-index (or ~/.cache/brenlow/project-index) elsewhere, unless set
// here (null sets the default back). The setting holds for searches started after it.
int32_t preview_project_index_set_folder(const uint16_t* folder);
// The bound of the index's size in bytes (1 GiB by default; 0 sets it back). When a search has
// written its entries, the least recently used ones are dropped until the index fits.
int32_t preview_project_index_set_limit(uint64_t bytes);
uint64_t preview_project_index_get_limit(void);
// The bytes and entries the index holds now (for the settings window).
int32_t preview_project_index_get_size(uint64_t* bytes, uint64_t* entries);
// Empties the index: every entry removed.
int32_t preview_project_index_clear(void);

#ifdef __cplusplus
}  // extern "C"
#define CAD_PROJECT_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define CAD_PROJECT_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

// The byte layouts are part of the interface.
CAD_PROJECT_STATIC_ASSERT(sizeof(PreviewProjectProgress) == 40);
CAD_PROJECT_STATIC_ASSERT(offsetof(PreviewProjectProgress, hits) == 32);
CAD_PROJECT_STATIC_ASSERT(sizeof(PreviewProjectDrawing) == 40);
CAD_PROJECT_STATIC_ASSERT(offsetof(PreviewProjectDrawing, file_size) == 24);
CAD_PROJECT_STATIC_ASSERT(offsetof(PreviewProjectDrawing, modified) == 32);
CAD_PROJECT_STATIC_ASSERT(sizeof(PreviewProjectResult) == 80);
CAD_PROJECT_STATIC_ASSERT(offsetof(PreviewProjectResult, text_start) == 16);
CAD_PROJECT_STATIC_ASSERT(offsetof(PreviewProjectResult, first_handle) == 32);
CAD_PROJECT_STATIC_ASSERT(offsetof(PreviewProjectResult, min_x) == 48);
CAD_PROJECT_STATIC_ASSERT(offsetof(PreviewProjectResult, max_y) == 72);

#undef CAD_PROJECT_STATIC_ASSERT

#endif
