/*
 * Runs a drawing search and keeps search_run, the snapshot's selection, the result list and the
 * status text in step. A search reads the query and category controls, selects the hits in the
 * snapshot and, once that succeeds, stores the new rows, refills the list and zooms. Stepping
 * through rows or picking a marker ends in focus_result_candidate, which may first have to switch
 * layout and is then finished by search_layout_shown. The search window reads counts and row texts
 * back through the callbacks handed out here, so the rows must be stored before the list is
 * refilled.
 */
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/marker_targets.h"
#include "desktop/canvas/markers.h"
#include "desktop/diagnostics.h"
#include "desktop/layout_tabs.h"
#include "desktop/search_run.h"
#include "desktop/search_window.h"

namespace cad::desktop {

namespace {

std::uint32_t selected_search_category() {
    if (app.search_category == nullptr) return 0;
    return category_of_selection(SendMessageW(app.search_category, CB_GETCURSEL, 0, 0));
}

std::int64_t selected_list_row() {
    if (app.search_results == nullptr) return -1;
    const LRESULT row = SendMessageW(app.search_results, LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : static_cast<std::int64_t>(row);
}

std::uint32_t list_row_count() {
    if (app.search_results == nullptr) return 0;
    const LRESULT n = SendMessageW(app.search_results, LB_GETCOUNT, 0, 0);
    return n == LB_ERR || n < 0 ? 0u : static_cast<std::uint32_t>(n);
}

void empty_result_list() {
    if (app.search_results != nullptr) SendMessageW(app.search_results, LB_RESETCONTENT, 0, 0);
}

// The query edit's text, null-terminated, at most the edit's limit.
std::vector<std::uint16_t> query_text() {
    std::vector<std::uint16_t> text;
    if (app.search_query != nullptr) {
        const int length =
            std::clamp(GetWindowTextLengthW(app.search_query), 0, static_cast<int>(QUERY_TEXT_LIMIT));
        // The extra element is for the terminator GetWindowTextW writes: 5 characters need a
        // buffer of 6. The returned count leaves the terminator out, so the loop copies text only.
        std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
        const int read = GetWindowTextW(app.search_query, buffer.data(), length + 1);
        for (int i = 0; i < read; ++i)
            text.push_back(static_cast<std::uint16_t>(buffer[static_cast<std::size_t>(i)]));
    }
    text.push_back(0);
    return text;
}

std::wstring label_of(const SelectionSource& s, std::uint32_t start, std::uint32_t length) {
    return format_result_label(s.result_chars, start, length);
}

// The list holds no data of its own (owner-data rows): one count for all rows, each row's text read
// through the window's row callbacks when it is painted. Adding 10 000 strings one message at a time
// took seconds under Wine.
void fill_result_list() {
    HWND list = app.search_results;
    if (list == nullptr) return;
    // Drawing stays off while the rows are replaced. LB_RESETCONTENT also drops the selection, so
    // a caller that wants a current row sets it afterwards.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const std::size_t listed = std::min<std::size_t>(search_run.result_rows.size(), LISTED_RESULT_LIMIT);
    SendMessageW(list, LB_SETCOUNT, listed, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Resolves through the canvas's marker targets (references into its cache).
MarkerTargetLookup target_lookup() {
    return [](const SearchItem& item, const SearchMarker& marker) -> const MarkerTarget* {
        return &resolve_marker_target(item, marker);
    };
}

void set_status(std::wstring text) {
    app.status_text = std::move(text);
    request_redraw();
}

std::uint32_t result_count_callback() {
    return search_run.search_total;
}

// Markers less those place_markers_on_screen reports as unresolved: 12 markers with 3 unresolved
// give 9. The comparison keeps the unsigned subtraction from wrapping when the unresolved count is
// larger.
std::uint32_t flag_count_callback() {
    if (app.current_snapshot == nullptr) return 0;
    const std::uint32_t markers = preview_count_markers(app.current_snapshot);
    const std::uint32_t unresolved = place_markers_on_screen();
    return markers > unresolved ? markers - unresolved : 0;
}

// Two lookups lead from a list row to its text: result_rows[row] gives a result id, and the id
// indexes the snapshot's results. With result_rows {7, 2}, row 0 reads results[7]. Only the row is
// range-checked, so the stored ids must belong to the current drawing's search data.
std::wstring row_label(std::uint32_t row, bool detail) {
    if (app.current_snapshot == nullptr || row >= search_run.result_rows.size()) return {};
    const SelectionSource s = search_core.selection(app.current_snapshot);
    if (s.results == nullptr) return {};
    const SearchResult& r = s.results[search_run.result_rows[row]];
    if (!detail) return label_of(s, r.text_start, r.text_length);
    // A hit inside a referenced drawing names its file.
    std::wstring source;
    if (const std::uint16_t* path = preview_get_source_file(app.current_snapshot, r.source_file))
        for (; *path != 0; ++path)
            source.push_back(static_cast<wchar_t>(*path));
    return result_detail_with_source(label_of(s, r.detail_start, r.detail_length), source);
}

std::wstring row_text_callback(std::uint32_t row) {
    return row_label(row, false);
}

std::wstring row_detail_callback(std::uint32_t row) {
    return row_label(row, true);
}

std::wstring row_layout_callback(std::uint32_t row) {
    if (app.current_snapshot == nullptr || row >= search_run.result_rows.size()) return {};
    const SelectionSource s = search_core.selection(app.current_snapshot);
    if (s.results == nullptr) return {};
    return result_layout_label(s.results[search_run.result_rows[row]].layout_index, layout_session.labels());
}

// The layout shown: its snapshot marks and zooms to the results it holds only.
std::uint32_t shown_layout() {
    // The snapshot is not tested here; both callers return early when none is loaded.
    return preview_get_layout_index(app.current_snapshot);
}

std::uint32_t unresolved_callback() {
    return place_markers_on_screen();
}

}  // namespace

// True for combo rows 2 and 3, which are 线号 and 基线号 in SEARCH_CATEGORY_LABELS. CB_ERR is neither,
// so no selection gives false.
bool fuzzy_search_applicable() {
    if (app.search_category == nullptr) return false;
    const LRESULT c = SendMessageW(app.search_category, CB_GETCURSEL, 0, 0);
    return c == 2 || c == 3;
}

// The stored switch counts only while the chosen category allows fuzzy matching: with
// fuzzy_enabled set, combo row 2 gives true and row 1 gives false.
bool fuzzy_search_active() {
    return fuzzy_search_applicable() && search_run.fuzzy_enabled;
}

SearchWindowCallbacks search_window_callbacks() {
    SearchWindowCallbacks c;
    c.result_count = result_count_callback;
    c.flag_count = flag_count_callback;
    c.row_text = row_text_callback;
    c.row_detail = row_detail_callback;
    c.row_layout = row_layout_callback;
    c.unresolved_count = unresolved_callback;
    c.fuzzy_active = fuzzy_search_active;
    c.fuzzy_applicable = fuzzy_search_applicable;
    return c;
}

// A failed query or a failed selection returns before install_search_hits, so the earlier rows and
// list stay in place and still belong together.
void run_search() {
    // Every layout's snapshot shares the drawing's search data: the search runs on the layout shown.
    search_run.pending_focus.reset();
    PreviewSnapshot* snapshot = app.current_snapshot;
    if (snapshot == nullptr) return;
    const std::vector<std::uint16_t> keyword = query_text();
    const std::uint32_t category = selected_search_category();
    const std::uint32_t mode = search_mode_of(category, search_run.fuzzy_enabled);
    SearchQueryOutcome hits = query_search_hits(search_core, snapshot, keyword.data(), category, mode);
    if (hits.failure != nullptr) {
        set_status(hits.failure);
        return;
    }
    if (!select_results_with(search_core, snapshot, search_run, std::move(hits.highlight), hits.reason)) {
        set_status(L"标记未完成，请缩小查找范围 · 原有标记保留");
        return;
    }
    install_search_hits(search_run, std::move(hits.ids), hits.total, hits.exact, category, mode);
    const SelectionSource source = search_core.selection(snapshot);
    fill_result_list();
    if (hits.total > 0) {
        // LB_SETCURSEL sends no LBN_SELCHANGE, so marking the first row does not start
        // focus_result_candidate; the view goes to the active results as a group.
        if (wire_category(category) && app.search_results != nullptr)
            SendMessageW(app.search_results, LB_SETCURSEL, 0, 0);
        zoom_to_results(search_run.active_results);
    }
    SearchStatusFacts facts;
    facts.total = hits.total;
    facts.exact = hits.exact;
    facts.category = category;
    facts.mode = mode;
    facts.markers = static_cast<std::uint32_t>(source.markers.size());
    facts.unresolved = place_markers_on_screen();
    facts.segments = static_cast<std::uint32_t>(source.route_segments.size());
    facts.active = search_run.active_results.size();
    set_status(search_status_text(facts));
}

// Forgets the search altogether, rows and list included, where clear_search_markers keeps both.
// clear_selection is an optional entry of search_core, hence the test.
void reset_search_state() {
    search_run.pending_focus.reset();
    if (app.current_snapshot != nullptr && search_core.clear_selection != nullptr)
        search_core.clear_selection(app.current_snapshot);
    const std::uint32_t category = selected_search_category();
    clear_search_results(search_run, category, search_mode_of(category, search_run.fuzzy_enabled));
    clear_marker_target_cache();
    empty_result_list();
}

void focus_result_candidate() {
    PreviewSnapshot* snapshot = app.current_snapshot;
    if (snapshot == nullptr) return;
    const std::int64_t row = selected_list_row();
    if (row < 0 || static_cast<std::uint64_t>(row) >= search_run.result_rows.size()) return;
    const std::uint32_t id = search_run.result_rows[static_cast<std::size_t>(row)];
    SelectionSource source = search_core.selection(snapshot);
    if (source.results == nullptr) return;
    // A copy, because source may be fetched again below while the record is still needed for the
    // detail text and status.
    const SearchResult record = source.results[id];
    // A result of another layout: its tab comes on display (at once when its snapshot is held, else
    // when it is built), and the result is focused there (see search_layout_shown).
    search_run.pending_focus.reset();
    if (const std::optional<std::uint32_t> layout =
            layout_to_show(record, shown_layout(), layout_session.count())) {
        if (layout_session.building) {
            set_status(L"布局正在生成，请稍候");
            return;
        }
        // Must be set before show_layout: when the layout's snapshot is already held, the switch
        // can finish inside the call, and search_layout_shown looks for the id there.
        search_run.pending_focus = id;
        show_layout(*layout);
        return;
    }
    // Kinds from 4 up replace the snapshot's selection with this one result; lower kinds keep the
    // present selection and only move the view. A failure stops before zooming.
    if (record.kind_code >= 4) {
        if (!select_results_with(search_core, snapshot, search_run, {id}, "candidate")) {
            set_status(L"候选亮显未完成 · 原标记保留");
            return;
        }
        source = search_core.selection(snapshot);
    }
    const std::uint32_t single[1] = {id};
    zoom_to_results(single);
    search_run.focused_detail = label_of(source, record.detail_start, record.detail_length);
    FocusStatusFacts facts;
    facts.kind = record.kind_code;
    facts.flags = record.flags;
    facts.row = static_cast<std::uint32_t>(row);
    facts.total = search_run.search_total;
    facts.category = search_run.query_category;
    facts.markers = static_cast<std::uint32_t>(source.markers.size());
    facts.unresolved = place_markers_on_screen();
    facts.segments = static_cast<std::uint32_t>(source.route_segments.size());
    facts.active = search_run.active_results.size();
    set_status(focus_status_text(facts));
}

void step_result(int step) {
    if (app.current_snapshot == nullptr) return;
    const std::optional<std::uint32_t> row = stepped_row(list_row_count(), selected_list_row(), step);
    if (!row) return;
    SendMessageW(app.search_results, LB_SETCURSEL, *row, 0);
    focus_result_candidate();
}

// Selects the whole of result_rows, also those past the list's LISTED_RESULT_LIMIT, while the zoom
// covers only results of the layout shown.
void highlight_all_results() {
    PreviewSnapshot* snapshot = app.current_snapshot;
    if (snapshot == nullptr || search_run.result_rows.empty()) return;
    if (select_results_with(search_core, snapshot, search_run, search_run.result_rows, "all-results")) {
        zoom_to_results(search_run.result_rows);
        app.status_text =
            L"已批量亮显并定位全部结果 · 点击单项切换" + unresolved_status_note(place_markers_on_screen());
    } else {
        app.status_text = L"批量亮显未完成 · 原标记保留";
    }
    request_redraw();
}

// Removes the marks but keeps result_rows and the list, so a row can still be focused afterwards.
// With selection_active false, search_layout_shown clears the next layout's snapshot instead of
// marking it again.
void clear_search_markers() {
    search_run.pending_focus.reset();
    if (app.current_snapshot != nullptr && search_core.clear_selection != nullptr)
        search_core.clear_selection(app.current_snapshot);
    search_run.active_results.clear();
    search_run.active_selection_reason = "none";
    search_run.selection_active = false;
    clear_marker_target_cache();
    set_status(L"查找标记已清除 · 原始图纸保留");
}

// Flips the switch without searching again, so the listed rows remain those of the last search.
// layout_search_window is called because it also sets the fuzzy button's caption.
void toggle_fuzzy_search() {
    if (app.current_snapshot == nullptr || !fuzzy_search_applicable()) return;
    search_run.fuzzy_enabled = !search_run.fuzzy_enabled;
    layout_search_window();
    set_status(search_run.fuzzy_enabled ? L"模糊查询已开启 · 精确结果优先 · 按 Enter 查找"
                                        : L"已切换精确查询 · 按 Enter 查找");
}

void focus_marker_result(std::uint32_t first_result) {
    const std::optional<std::uint32_t> row = listed_row_of_result(search_run, first_result);
    if (!row || app.search_results == nullptr) return;
    SendMessageW(app.search_results, LB_SETCURSEL, *row, 0);
    focus_result_candidate();
}

// Carries the search over to the snapshot now on display. Selections are held per snapshot, so the
// active results are selected again in this one or, when nothing is active, whatever selection it
// still has is cleared.
void search_layout_shown() {
    PreviewSnapshot* snapshot = app.current_snapshot;
    if (snapshot == nullptr || search_core.select_results == nullptr) return;
    if (search_run.selection_active && !search_run.active_results.empty()) {
        select_results_with(search_core, snapshot, search_run, search_run.active_results,
                            search_run.active_selection_reason);
    } else if (search_core.clear_selection != nullptr) {
        search_core.clear_selection(snapshot);
    }
    // Taken and emptied in one step, so a request is honoured at most once. It runs only if the
    // selected row still holds the same result: with 7 pending and the user now on a row holding
    // 2, it is dropped.
    const std::optional<std::uint32_t> pending = std::exchange(search_run.pending_focus, std::nullopt);
    const std::int64_t row = selected_list_row();
    if (pending && row >= 0 && static_cast<std::uint64_t>(row) < search_run.result_rows.size() &&
        search_run.result_rows[static_cast<std::size_t>(row)] == *pending)
        focus_result_candidate();
}

// The ids may mix several layouts. Returns false without moving the view when no id lies in the
// layout shown or when the bounds were not widened.
bool zoom_to_results(std::span<const std::uint32_t> all_ids) {
    if (all_ids.empty() || app.current_snapshot == nullptr) return false;
    const SelectionSource source = search_core.selection(app.current_snapshot);
    // Only the results of the layout shown have their places in its snapshot.
    const std::vector<std::uint32_t> ids = results_in_layout(source.results, all_ids, shown_layout());
    if (ids.empty()) return false;
    const WorldBounds b = results_bounds(source, ids, target_lookup(), app.camera);
    if (!b.widened()) return false;
    return zoom_to_world_rect(b.min_x, b.min_y, b.max_x, b.max_y, 1.0, true);
}

// The four doubles are input and output: the box starts from the caller's values and is written
// back after growing. A negative id takes in all markers, any other id only the markers linked to
// that result.
void extend_bounds_by_results(double& min_x, double& min_y, double& max_x, double& max_y, std::int64_t id) {
    if (app.current_snapshot == nullptr) return;
    const SelectionSource source = search_core.selection(app.current_snapshot);
    WorldBounds b{min_x, min_y, max_x, max_y};
    if (id < 0) {
        extend_bounds_by_all_markers(b, source, target_lookup());
    } else {
        const MarkerLinkIndex links(source);
        extend_bounds_by_markers(b, source, links.markers_of(static_cast<std::uint32_t>(id)),
                                 target_lookup());
    }
    min_x = b.min_x;
    min_y = b.min_y;
    max_x = b.max_x;
    max_y = b.max_y;
}

}  // namespace cad::desktop
