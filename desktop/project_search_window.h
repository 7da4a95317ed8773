// The project search window (在文件夹中查找): one keyword searched through every drawing of a folder,
// the hits listed by drawing and layout as each drawing finishes, and a chosen hit opened in the
// viewer. What needs no window is here and builds everywhere: the scope, the run's phases, the rows of
// the result list and the texts. The window itself is in project_search_window_win.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/project_search.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace cad::desktop {

// Control ids of the window.
constexpr std::uint16_t CONTROL_PROJECT_SCOPE = 601;
constexpr std::uint16_t CONTROL_PROJECT_CATEGORY = 602;
constexpr std::uint16_t CONTROL_PROJECT_QUERY = 603;
constexpr std::uint16_t CONTROL_PROJECT_RUN = 604;  // 查找, or 停止 while a search runs
constexpr std::uint16_t CONTROL_PROJECT_SUBFOLDERS = 605;
constexpr std::uint16_t CONTROL_PROJECT_FOLDER = 606;  // picks the other folder
constexpr std::uint16_t CONTROL_PROJECT_RESULTS = 607;
constexpr std::uint16_t CONTROL_PROJECT_FUZZY = 608;
constexpr std::uint16_t CONTROL_PROJECT_CLOSE = 609;

// What is searched, in the order of the scope list.
enum class ProjectScope : std::uint32_t {
    DrawingFolder = 0,  // the folder of the drawing on display
    OtherFolder = 1,    // a folder the user picks
    OpenDrawings = 2,   // the drawing on display alone
};
inline constexpr const wchar_t* PROJECT_SCOPE_LABELS[] = {L"当前图纸所在文件夹", L"其他文件夹",
                                                          L"已打开的图纸"};

// The scope of a list selection: DrawingFolder without a selection or past the list.
ProjectScope scope_of_selection(std::int64_t selected);

// The folder part of a full path (without its trailing separator); empty when the path has none.
std::wstring folder_of_path(std::wstring_view path);
// The name part of a path.
std::wstring name_of_path(std::wstring_view path);
// Two paths name one file: equal ignoring the case of A–Z and the kind of separator.
bool same_drawing_path(std::wstring_view a, std::wstring_view b);

// What a search is started over: a folder or a list of files, or why it cannot start.
struct ProjectTarget {
    const wchar_t* failure = nullptr;  // set when nothing can be searched; the rest is then empty
    std::wstring folder;               // searched when files is empty
    std::vector<std::wstring> files;
    std::uint32_t flags = 0;  // PREVIEW_PROJECT_SUBFOLDERS with a folder
};
ProjectTarget project_target(ProjectScope scope, bool subfolders, std::wstring_view drawing_path,
                             std::wstring_view chosen_folder);

// The phases of a search as the window sees them.
enum class ProjectPhase { Idle, Running, Done, Cancelled, Failed };
// What Esc does: stop a running search, else hide the window (as the drawing search's Esc does).
enum class ProjectEscape { Cancel, Hide };

class ProjectSearchFlow {
public:
    ProjectPhase phase() const { return phase_; }
    bool running() const { return phase_ == ProjectPhase::Running; }
    // A search started; false (nothing changes) while one runs.
    bool start();
    // The user stops the running search: it ends at once as cancelled; false when none runs.
    bool cancel();
    // The engine reports the end; ignored unless running (a cancel already ended it).
    void finished(bool cancelled);
    // A search could not start (no drawings, unreadable folder, bad keyword).
    void failed();
    ProjectEscape escape() const { return running() ? ProjectEscape::Cancel : ProjectEscape::Hide; }
    // The run button's text.
    const wchar_t* run_label() const { return running() ? L"停止" : L"查找"; }

private:
    ProjectPhase phase_ = ProjectPhase::Idle;
};

// One hit of a drawing, copied out of the search so that the list outlives it.
struct ProjectHit {
    PreviewProjectResult result{};
    std::wstring text;
    std::wstring detail;
};

// One drawing as the search published it.
struct ProjectDrawingEntry {
    std::uint32_t file_index = 0;
    std::wstring path;
    std::wstring error;  // why it failed
    bool failed = false;
    bool damaged = false;
    bool from_index = false;
    std::vector<std::wstring> layout_names;  // as the file names them, model space first
    std::vector<ProjectHit> hits;            // grouped by layout, exact first within each
    std::uint32_t exact_count = 0;
};

// Copies drawing `index` of a search (published) into an entry; texts bounded by the pools.
ProjectDrawingEntry project_drawing_entry(const PreviewProject* project, std::uint32_t index);

enum class ProjectRowKind { Drawing, Layout, Hit };
struct ProjectRow {
    ProjectRowKind kind = ProjectRowKind::Drawing;
    std::uint32_t drawing = 0;  // index into drawings()
    std::uint32_t layout = 0;   // layout index of a Layout or Hit row
    std::uint32_t hit = 0;      // index into the drawing's hits (Hit rows)
    bool operator==(const ProjectRow&) const = default;
};

// Hit rows listed over all drawings; the counts go on past it.
constexpr std::uint32_t PROJECT_LISTED_HIT_LIMIT = 10000;

// The result list: drawings in the order of the search's file list, each with a row of its own (when
// it has hits, failed or is damaged), then per layout that has hits a layout row and its hits.
class ProjectResultModel {
public:
    void clear();
    // Adds a published drawing; the rows are laid out again.
    void add(ProjectDrawingEntry entry);
    const std::vector<ProjectDrawingEntry>& drawings() const { return drawings_; }
    const std::vector<ProjectRow>& rows() const { return rows_; }
    std::uint64_t hit_count() const { return hits_; }
    std::uint32_t drawings_with_hits() const { return with_hits_; }
    std::uint32_t failed_count() const { return failed_; }
    // The row of a hit, if it is listed.
    std::optional<std::size_t> row_of_hit(std::uint32_t drawing, std::uint32_t hit) const;

    std::wstring row_text(std::size_t row) const;
    std::wstring row_detail(std::size_t row) const;

private:
    void lay_out();
    std::vector<ProjectDrawingEntry> drawings_;
    std::vector<ProjectRow> rows_;
    std::uint64_t hits_ = 0;
    std::uint32_t with_hits_ = 0;
    std::uint32_t failed_ = 0;
};

// The line under the query: progress while running ("正在查找 3 / 10 · a.dxf"), the outcome after.
std::wstring project_status_line(ProjectPhase phase, const PreviewProjectProgress& progress,
                                 std::wstring_view current_file, const ProjectResultModel& model,
                                 std::wstring_view failure);

// The settings window's line on the index: "查找索引 12.5 MB · 40 张图纸".
std::wstring index_size_text(std::uint64_t bytes, std::uint64_t entries);

// A chosen row to show once its drawing is on display: a hit, or a drawing or layout row alone.
struct ProjectJump {
    std::wstring path;
    std::wstring keyword;
    std::uint32_t category = 0;
    bool fuzzy = false;
    bool hit = false;
    std::uint32_t layout_index = 0;
    // The hit as the project search gave it.
    std::uint32_t kind_code = 0;
    std::uint64_t first_handle = 0;
    std::uint64_t second_handle = 0;
    double box[4] = {0.0, 0.0, 0.0, 0.0};  // min x, min y, max x, max y
    std::wstring text;
};

// One row of the drawing search's result list as a hit is matched against it.
struct ResultKey {
    std::uint32_t kind_code = 0;
    // The layout of the result, in tab order (0 for model space).
    std::uint32_t layout_index = 0;
    std::uint64_t first_handle = 0;
    std::uint64_t second_handle = 0;
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    std::wstring text;
};

// The drawing search's row that stands for a project hit: of the rows of its kind, layout and text,
// the one with its handles and box, else its handles, else (a hit reached through no entity has no
// handle) its box. None when no row matches.
std::optional<std::uint32_t> matching_result_row(std::span<const ResultKey> rows_in_order,
                                                 const ProjectJump& jump);

#ifdef _WIN32
// Creates the window hidden, once; true when it exists.
bool create_project_search_window(HINSTANCE instance, HWND owner, std::int32_t dpi);
HWND project_search_window_handle();
// Command 242: shows the window with the focus in its query.
void show_project_search_window();
void hide_project_search_window();
// Before the main window goes: stops the search and destroys the window.
void destroy_project_search_window();
// The main window installed a drawing (or failed to): a pending jump is carried out.
void project_search_drawing_installed();
void project_search_drawing_failed();
// The report's fields of the project search (an object), for the UI diagnostics.
std::string project_search_report();
#endif

}  // namespace cad::desktop
