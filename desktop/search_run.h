// The search run: queries through the core, the highlight chosen from the hits, the result list's
// contents, the zoom to results and the status texts. The steps that need no window are here and build
// everywhere; the operations on the search window's controls are in search_run_win.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/preview/preview.h"
#include "desktop/canvas/scene_source.h"

namespace cad::desktop {

struct SearchRunState;
struct MarkerTarget;
struct Camera;

// Results whose list row is shown; the rest keep their position in row_of_result only.
constexpr std::uint32_t LISTED_RESULT_LIMIT = 10000;
// Above this many hits a search changes nothing.
constexpr std::uint32_t SEARCH_HIT_LIMIT = 200000;
// Characters the query edit holds.
constexpr std::uint32_t QUERY_TEXT_LIMIT = 2048;

// The selection arrays of a snapshot as the search run reads them: taken from the core's getters or
// filled by tests. Arrays without a reported length are indexed by ids the core handed out.
struct SelectionSource {
    // The drawing the arrays belong to (the snapshot, or a test's own address); null without one.
    const void* identity = nullptr;
    const SearchResult* results = nullptr;        // by result id
    const std::uint16_t* result_chars = nullptr;  // texts and details of results and items
    const SearchItem* items = nullptr;            // by item index
    // Pools whose length the core does not report carry UNKNOWN_POOL_SIZE (scene_source.h).
    std::uint64_t item_count = UNKNOWN_POOL_SIZE;
    std::span<const SearchMarker> markers;
    const std::uint32_t* marker_links = nullptr;  // result ids, first_link .. first_link + link_count
    std::uint64_t marker_link_count = UNKNOWN_POOL_SIZE;
    std::span<const RouteSegment> route_segments;
    std::span<const HighlightLine> highlight_lines;

    // Per-item lookups: the scene texts of an item, and a scene text's handle and top-level handle.
    const void* context = nullptr;
    std::span<const std::uint32_t> (*result_texts)(const void* context, std::uint32_t item) = nullptr;
    std::uint64_t (*text_handle)(const void* context, std::uint32_t text) = nullptr;
    std::uint64_t (*text_owner_handle)(const void* context, std::uint32_t text) = nullptr;
};

// The core's search entries the run calls. Tests replace them (search_core below).
struct SearchCoreFunctions {
    std::int32_t (*search_texts)(PreviewSnapshot* snapshot, const std::uint16_t* keyword,
                                 std::uint32_t category, std::uint32_t mode, std::uint32_t* ids,
                                 std::uint32_t capacity, std::uint32_t* total,
                                 std::uint32_t* exact) = nullptr;
    std::int32_t (*select_results)(PreviewSnapshot* snapshot, const std::uint32_t* ids,
                                   std::uint32_t count) = nullptr;
    void (*clear_selection)(PreviewSnapshot* snapshot) = nullptr;
    SelectionSource (*selection)(const PreviewSnapshot* snapshot) = nullptr;
};

// The entries of the preview interface.
SearchCoreFunctions preview_search_functions();
// What the run calls; preview_search_functions() unless a test put something else here.
extern SearchCoreFunctions search_core;

// The selection arrays of a snapshot through the preview getters (empty for null).
SelectionSource selection_source_of(const PreviewSnapshot* snapshot);

// Match mode of a category: 1 (exact) or 2 (contains, fuzzy on) for wire and base-wire numbers, else 0.
std::uint32_t search_mode_of(std::uint32_t category, bool fuzzy_enabled);
// The category of a combo selection: 0 without a selection or above 6.
std::uint32_t category_of_selection(std::int64_t selected);
// Wire and base-wire numbers: the categories with fuzzy matching and a preselected first row.
inline bool wire_category(std::uint32_t category) {
    return category == 2 || category == 3;
}

// The list row step_result moves to, or nothing with an empty list. selected < 0: no row selected.
std::optional<std::uint32_t> stepped_row(std::uint32_t rows, std::int64_t selected, int step);

// The UTF-16 units [start, start + length) of the result text pool; empty for a null pool.
std::wstring format_result_label(const std::uint16_t* pool, std::uint32_t start, std::uint32_t length);

// The outcome of the two query calls and the choice of highlight.
struct SearchQueryOutcome {
    const wchar_t* failure = nullptr;  // the status text of a failed query; nothing else is set then
    std::vector<std::uint32_t> ids;    // every hit in the core's order
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    std::vector<std::uint32_t> highlight;
    const char* reason = "query-all";
};
// Counts, then ids, then the highlight set: exact-term hits first when the mode matches and some exist.
// keyword is null-terminated.
SearchQueryOutcome query_search_hits(const SearchCoreFunctions& core, PreviewSnapshot* snapshot,
                                     const std::uint16_t* keyword, std::uint32_t category,
                                     std::uint32_t mode);

// Sends ids to the core; on success they become the highlight of state with the reason.
bool select_results_with(const SearchCoreFunctions& core, PreviewSnapshot* snapshot, SearchRunState& state,
                         std::vector<std::uint32_t> ids, const char* reason);

// A successful search replaces the rows, the positions and the counts.
void install_search_hits(SearchRunState& state, std::vector<std::uint32_t> ids, std::uint32_t total,
                         std::uint32_t exact, std::uint32_t category, std::uint32_t mode);
// Empties the results and the highlight; the category and mode become the given ones.
void clear_search_results(SearchRunState& state, std::uint32_t category, std::uint32_t mode);

// The row (0-based) a marker click selects: its first result's row when listed.
std::optional<std::uint32_t> listed_row_of_result(const SearchRunState& state, std::uint32_t result);

// The layout a chosen result is shown in: its own, when that is another one than `shown` among the
// drawing's `count` layouts; none when the result lies in the layout shown or names a layout the
// drawing does not list.
std::optional<std::uint32_t> layout_to_show(const SearchResult& result, std::uint32_t shown,
                                            std::size_t count);

// The result list's layout column: "模型" for model space, the tab label of another layout; empty
// for a drawing of model space alone (it has no tabs) and for a layout past the labels.
std::wstring result_layout_label(std::uint32_t layout_index, std::span<const std::wstring> labels);

// The detail line of a result found in a referenced drawing: the detail, then "参照 " and the file
// name of that drawing's path (either separator); the detail alone for an empty path.
std::wstring result_detail_with_source(std::wstring detail, std::wstring_view source_path);

// The ids among `ids` of results that layout `layout` holds, in their order: the others have no
// marker, item or route in its snapshot to zoom to.
std::vector<std::uint32_t> results_in_layout(const SearchResult* results, std::span<const std::uint32_t> ids,
                                             std::uint32_t layout);

// Status texts.
std::wstring route_status_text(std::uint32_t category, std::uint32_t markers, std::uint32_t segments,
                               std::size_t active);
// " · u 个文字位置未解析，结果与路径已保留", or empty for 0.
std::wstring unresolved_status_note(std::uint32_t unresolved);

struct SearchStatusFacts {
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    std::uint32_t category = 0;
    std::uint32_t mode = 0;
    std::uint32_t markers = 0;     // preview_count_markers
    std::uint32_t unresolved = 0;  // place_markers_on_screen
    std::uint32_t segments = 0;    // preview_count_route_segments
    std::size_t active = 0;        // the highlight's length
};
// The status after a successful search.
std::wstring search_status_text(const SearchStatusFacts& facts);

struct FocusStatusFacts {
    std::uint32_t kind = 0;  // the focused result's kind code
    std::uint32_t flags = 0;
    std::uint32_t row = 0;  // 0-based
    std::uint32_t total = 0;
    std::uint32_t category = 0;  // of the last search
    std::uint32_t markers = 0;
    std::uint32_t unresolved = 0;
    std::uint32_t segments = 0;
    std::size_t active = 0;
};
// The status after a result was focused.
std::wstring focus_status_text(const FocusStatusFacts& facts);

// The search window's status line: with results "n 项结果 · f 个旗标", else the hint; the
// unresolved note follows either.
std::wstring search_window_status_line(std::uint32_t results, std::uint32_t flags, std::uint32_t unresolved);

// Result id → the markers that link it, built once and looked up per id.
class MarkerLinkIndex {
public:
    explicit MarkerLinkIndex(const SelectionSource& source);
    // Marker indices in marker order.
    std::vector<std::uint32_t> markers_of(std::uint32_t result) const;

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links_;  // (result, marker), sorted
};

// Bounds in drawing units, empty until widened.
struct WorldBounds {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
    bool widened() const { return min_x <= max_x && min_y <= max_y; }
};
// Widens by a box when all four values are finite and it is ordered (ordered only when asked).
bool widen_by_box(WorldBounds& b, double x0, double y0, double x1, double y1, bool require_order);

// Resolves the target of a marker (on its item); the reference may be null for "unresolved".
using MarkerTargetLookup =
    std::function<const MarkerTarget*(const SearchItem& item, const SearchMarker& marker)>;

// Widens by the items and resolved targets of the markers listed (all markers when all is true).
void extend_bounds_by_markers(WorldBounds& bounds, const SelectionSource& source,
                              std::span<const std::uint32_t> markers, const MarkerTargetLookup& resolve);
void extend_bounds_by_all_markers(WorldBounds& bounds, const SelectionSource& source,
                                  const MarkerTargetLookup& resolve);

// The bounds zoom_to_results fits: per result kind, through its markers, items and route segments.
WorldBounds results_bounds(const SelectionSource& source, std::span<const std::uint32_t> ids,
                           const MarkerTargetLookup& resolve, const Camera& camera);

#ifdef _WIN32
// The operations on the displayed snapshot and the search window's controls (UI thread).
bool fuzzy_search_applicable();
bool fuzzy_search_active();
void run_search();
void reset_search_state();
void focus_result_candidate();
void step_result(int step);
// Command 205: all results highlighted and zoomed to.
void highlight_all_results();
// Command 208: the markers and routes go, the list stays.
void clear_search_markers();
// Command 232.
void toggle_fuzzy_search();
// A click on a marker: the row of its first result, when listed, is selected and focused.
void focus_marker_result(std::uint32_t first_result);
// Another layout came on display: the highlight is made again on its snapshot (which marks the
// highlighted results it holds), and a result chosen in another layout is focused there.
void search_layout_shown();
// The callbacks the main window hands to the search window.
struct SearchWindowCallbacks;
SearchWindowCallbacks search_window_callbacks();
#endif

}  // namespace cad::desktop
