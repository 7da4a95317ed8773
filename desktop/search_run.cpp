/*
 * Turns a keyword query into hits, a highlight, status texts and zoom bounds, reaching the core
 * through replaceable function pointers. query_search_hits fetches the hits without touching
 * SearchRunState, so a failed query leaves the stored results as they were. install_search_hits
 * stores the hits as list rows, while select_results_with sends a set of ids to the core and
 * records it as the highlight. selection_source_of gathers the arrays of a snapshot, and
 * results_bounds walks them to find the area that given results cover.
 */
#include "desktop/search_run.h"

#include <algorithm>
#include <cmath>

#include "desktop/canvas/camera.h"
#include "desktop/canvas/markers.h"
#include "desktop/diagnostics.h"

namespace cad::desktop {

namespace {

// A null pointer gives an empty span even when the count is not zero, so loops over the result
// need no null test.
template <typename T>
std::span<const T> span_or_empty(const T* data, std::uint32_t count) {
    return data != nullptr ? std::span<const T>(data, count) : std::span<const T>();
}

SelectionSource snapshot_selection(const PreviewSnapshot* snapshot) {
    return selection_source_of(snapshot);
}

bool finite4(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// A point with one NaN or infinite coordinate is dropped whole; letting an infinity in would leave
// the bounds without a usable extent.
void widen_by_point(WorldBounds& b, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    b.min_x = std::min(b.min_x, x);
    b.min_y = std::min(b.min_y, y);
    b.max_x = std::max(b.max_x, x);
    b.max_y = std::max(b.max_y, y);
}

// Widens by the box of a result (finite and ordered).
void widen_by_result_box(WorldBounds& b, const SearchResult& r) {
    widen_by_box(b, r.min_x, r.min_y, r.max_x, r.max_y, true);
}

}  // namespace

SearchCoreFunctions preview_search_functions() {
    SearchCoreFunctions f;
    f.search_texts = preview_search_texts;
    f.select_results = preview_select_results;
    f.clear_selection = preview_clear_selection;
    f.selection = snapshot_selection;
    return f;
}

SearchCoreFunctions search_core = preview_search_functions();

// Fills the source with pointers and spans, copying no array, so it must not be used after the
// memory behind the getters is gone.
SelectionSource selection_source_of(const PreviewSnapshot* snapshot) {
    SelectionSource s;
    if (snapshot == nullptr) return s;
    s.identity = snapshot;
    s.results = preview_get_search_results(snapshot);
    s.result_chars = preview_get_result_chars(snapshot);
    s.items = preview_get_search_items(snapshot);
    s.markers = span_or_empty(preview_get_markers(snapshot), preview_count_markers(snapshot));
    s.marker_links = preview_get_marker_items(snapshot);
    s.route_segments =
        span_or_empty(preview_get_route_segments(snapshot), preview_count_route_segments(snapshot));
    s.highlight_lines =
        span_or_empty(preview_get_highlight_lines(snapshot), preview_count_highlight_lines(snapshot));
    // Both counts start as UNKNOWN_POOL_SIZE, which would make a null array look readable to a
    // length check; zero marks it as empty.
    if (s.items == nullptr) s.item_count = 0;
    if (s.marker_links == nullptr) s.marker_link_count = 0;
    add_snapshot_text_lookups(s, snapshot);
    return s;
}

std::uint32_t search_mode_of(std::uint32_t category, bool fuzzy_enabled) {
    if (!wire_category(category)) return 0;
    return fuzzy_enabled ? 2 : 1;
}

// Values outside 0..6 fall back to 0: both -1 and 7 give 0, while 6 stays 6.
std::uint32_t category_of_selection(std::int64_t selected) {
    return selected < 0 || selected > 6 ? 0u : static_cast<std::uint32_t>(selected);
}

// Only the sign of step counts, and the list wraps at both ends. With 5 rows, row 4 and step 3
// give (5 + 4 + 1) % 5 = 0; row 0 and step -1 give 4. Without a valid selection a forward step
// starts at the first row, and a backward or zero step at the last.
std::optional<std::uint32_t> stepped_row(std::uint32_t rows, std::int64_t selected, int step) {
    if (rows == 0) return std::nullopt;
    const std::int64_t n = rows;
    if (selected < 0 || selected >= n) return step <= 0 ? rows - 1 : 0u;
    const std::int64_t s = step < 0 ? -1 : (step > 0 ? 1 : 0);
    return static_cast<std::uint32_t>(((n + selected + s) % n + n) % n);
}

// The pool's length is not known here, so the caller must pass a range that lies inside it.
std::wstring format_result_label(const std::uint16_t* pool, std::uint32_t start, std::uint32_t length) {
    std::wstring text;
    if (pool == nullptr) return text;
    text.resize(length);
    // The index is summed in 64 bits, so a large start plus i cannot wrap round to the front of
    // the pool.
    for (std::uint32_t i = 0; i < length; ++i)
        text[i] = static_cast<wchar_t>(pool[static_cast<std::uint64_t>(start) + i]);
    return text;
}

// Calls the core twice: once for the counts, then again with a buffer of exactly that size. Each
// early return sets only failure, so callers must test it before using the ids.
SearchQueryOutcome query_search_hits(const SearchCoreFunctions& core, PreviewSnapshot* snapshot,
                                     const std::uint16_t* keyword, std::uint32_t category,
                                     std::uint32_t mode) {
    SearchQueryOutcome out;
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    if (core.search_texts == nullptr ||
        core.search_texts(snapshot, keyword, category, mode, nullptr, 0, &total, &exact) < 0) {
        out.failure = L"查找未完成，请调整查找内容";
        return out;
    }
    // Checked before the id buffer is allocated, so an oversized result costs only the counting
    // call. Exactly 200000 hits still pass.
    if (total > SEARCH_HIT_LIMIT) {
        out.failure = L"匹配超过 200000 项，请缩小查找范围 · 原有标记保留";
        return out;
    }
    std::vector<std::uint32_t> ids(total, 0u);
    std::uint32_t total2 = 0;
    std::uint32_t exact2 = 0;
    const std::int32_t status =
        core.search_texts(snapshot, keyword, category, mode, ids.data(), total, &total2, &exact2);
    // The second call must report the total the buffer was sized for. Requiring exact2 <= total2
    // also ensures that the resize below can only shorten the highlight, never pad it with zero
    // ids.
    if (status < 0 || exact2 > total2 || total2 != ids.size()) {
        out.failure = L"查询结果未完成 · 原标记保留";
        return out;
    }
    out.total = total2;
    out.exact = exact2;
    out.highlight = ids;
    // Relies on the core placing exact hits first. With mode 2, 5 hits and 2 exact ones, ids keeps
    // all 5 and highlight the first 2; with no exact hit, or in mode 0, every hit is highlighted.
    if (mode != 0 && exact2 > 0) {
        out.highlight.resize(exact2);
        out.reason = "query-exact";
    }
    out.ids = std::move(ids);
    return out;
}

// The state changes only after the core has accepted the ids, so on false the recorded highlight
// still matches the earlier selection. An empty list is a valid request and switches
// selection_active off. The reason pointer is passed on to the state, so callers should hand in a
// string literal.
bool select_results_with(const SearchCoreFunctions& core, PreviewSnapshot* snapshot, SearchRunState& state,
                         std::vector<std::uint32_t> ids, const char* reason) {
    if (core.select_results == nullptr) return false;
    if (core.select_results(snapshot, ids.data(), static_cast<std::uint32_t>(ids.size())) < 0) return false;
    state.selection_active = !ids.empty();
    state.active_results = std::move(ids);
    state.active_selection_reason = reason;
    clear_marker_target_cache();
    return true;
}

// Leaves active_results and selection_active alone; the highlight is set separately by
// select_results_with.
void install_search_hits(SearchRunState& state, std::vector<std::uint32_t> ids, std::uint32_t total,
                         std::uint32_t exact, std::uint32_t category, std::uint32_t mode) {
    state.result_rows = std::move(ids);
    state.search_total = total;
    state.query_category = category;
    state.query_mode = mode;
    state.exact_count = exact;
    state.focused_detail.clear();
    state.row_of_result.clear();
    state.row_of_result.reserve(state.result_rows.size());
    // Positions are stored from 1, leaving 0 free to mean "no row" in listed_row_of_result. Rows
    // {7, 3} give 7 → 1 and 3 → 2.
    for (std::size_t i = 0; i < state.result_rows.size(); ++i)
        state.row_of_result[state.result_rows[i]] = static_cast<std::uint32_t>(i + 1);
}

// Resets the state alone; the core's own selection is not cleared here.
void clear_search_results(SearchRunState& state, std::uint32_t category, std::uint32_t mode) {
    state.result_rows.clear();
    state.active_results.clear();
    state.row_of_result.clear();
    state.exact_count = 0;
    state.search_total = 0;
    state.query_category = category;
    state.query_mode = mode;
    state.active_selection_reason = "none";
    state.focused_detail.clear();
    state.selection_active = false;
}

// Converts the stored 1-based position to a 0-based row: position 10000 gives row 9999, while
// 10001 is past the listed part and gives nothing.
std::optional<std::uint32_t> listed_row_of_result(const SearchRunState& state, std::uint32_t result) {
    const auto found = state.row_of_result.find(result);
    if (found == state.row_of_result.end() || found->second == 0 || found->second > LISTED_RESULT_LIMIT)
        return std::nullopt;
    return found->second - 1;
}

std::optional<std::uint32_t> layout_to_show(const SearchResult& result, std::uint32_t shown,
                                            std::size_t count) {
    if (result.layout_index == shown || result.layout_index >= count) return std::nullopt;
    return result.layout_index;
}

// A detail "x" with the path "refs/base.dwg" becomes "x · 参照 base.dwg"; an empty detail gets no
// leading separator.
std::wstring result_detail_with_source(std::wstring detail, std::wstring_view source_path) {
    if (source_path.empty()) return detail;
    const std::size_t slash = source_path.find_last_of(L"\\/");
    if (!detail.empty()) detail += L" · ";
    detail += L"参照 ";
    detail += slash == std::wstring_view::npos ? source_path : source_path.substr(slash + 1);
    return detail;
}

std::wstring result_layout_label(std::uint32_t layout_index, std::span<const std::wstring> labels) {
    if (labels.size() < 2 || layout_index >= labels.size()) return {};
    return labels[layout_index];
}

// The ids index the array without a range check, so they must be result ids belonging to the same
// results array.
std::vector<std::uint32_t> results_in_layout(const SearchResult* results, std::span<const std::uint32_t> ids,
                                             std::uint32_t layout) {
    std::vector<std::uint32_t> kept;
    if (results == nullptr) return kept;
    for (const std::uint32_t id : ids) {
        if (results[id].layout_index == layout) kept.push_back(id);
    }
    return kept;
}

// The "both ends" wording needs category 2 and exactly two markers; any other case states the
// marker count. Category 2 with 2 markers, 3 segments and 1 active result gives " · 真实两端 · 3
// 段对应线路".
std::wstring route_status_text(std::uint32_t category, std::uint32_t markers, std::uint32_t segments,
                               std::size_t active) {
    std::wstring t;
    if (category == 2 && markers == 2)
        t = L" · 真实两端";
    else
        t = L" · " + std::to_wstring(markers) + L" 个真实端点";
    if (active > 1) t += L"（" + std::to_wstring(active) + L" 组候选）";
    if (segments > 0)
        t += L" · " + std::to_wstring(segments) + L" 段对应线路";
    else
        t += L" · 当前亮显组未找到完整线路";
    return t;
}

std::wstring unresolved_status_note(std::uint32_t unresolved) {
    if (unresolved == 0) return {};
    return L" · " + std::to_wstring(unresolved) + L" 个文字位置未解析，结果与路径已保留";
}

std::wstring search_status_text(const SearchStatusFacts& f) {
    // The guard stops the unsigned subtraction from wrapping: 3 markers with 5 unresolved count as
    // 0 placed.
    const std::uint32_t placed = f.markers > f.unresolved ? f.markers - f.unresolved : 0;
    std::wstring t =
        L"查找到 " + std::to_wstring(f.total) + L" 项 · 已定位 " + std::to_wstring(placed) + L" 个旗标";
    t += unresolved_status_note(f.unresolved);
    if (wire_category(f.category) && f.total > 0) {
        if (f.exact > 0) t += L" · 优先亮显 " + std::to_wstring(f.exact) + L" 组完全匹配";
        t += route_status_text(f.category, f.markers, f.segments, f.active);
        // The hint about switching candidates appears only if fuzzy matching found hits beyond the
        // exact ones, which is when the preferred highlight is smaller than the list.
        if (f.mode == 2 && f.total > f.exact && f.exact > 0) t += L" · 点击候选切换，定位全部为批量亮显";
    }
    if (f.total > LISTED_RESULT_LIMIT) t += L" · 列表显示前 10000 项";
    return t;
}

// The searched category is tested before the result's kind, so in a wire search the route text
// appears even for an object kind; the kind then affects only the opening words.
std::wstring focus_status_text(const FocusStatusFacts& f) {
    const bool object = f.kind >= 4;
    std::wstring t = object ? L"已亮显并聚焦 " : L"已聚焦 ";
    // Row 0 is shown as 1; widening before the addition keeps the largest 32-bit row from wrapping
    // to 0.
    t += std::to_wstring(static_cast<std::uint64_t>(f.row) + 1) + L" / " + std::to_wstring(f.total);
    if (wire_category(f.category)) {
        t += route_status_text(f.category, f.markers, f.segments, f.active);
    } else if (object) {
        t += L" · 当前对象及真实关联范围";
        if ((f.flags & 1u) == 0) t += L" · 当前记录没有完整可高亮路径";
    } else {
        t += L" · 全部文字标记保留";
    }
    t += unresolved_status_note(f.unresolved);
    return t;
}

std::wstring search_window_status_line(std::uint32_t results, std::uint32_t flags, std::uint32_t unresolved) {
    std::wstring t;
    if (results > 0)
        t = std::to_wstring(results) + L" 项结果 · " + std::to_wstring(flags) + L" 个旗标";
    else
        t = L"切换类型或输入内容后按 Enter 查找";
    if (unresolved > 0) t += L" · " + std::to_wstring(unresolved) + L" 个位置未解析";
    return t;
}

// Flattens each marker's link range into (result, marker) pairs, turning the marker → results
// arrays round. Without marker_links the index stays empty and each lookup returns no markers.
MarkerLinkIndex::MarkerLinkIndex(const SelectionSource& source) {
    if (source.marker_links == nullptr) return;
    std::uint64_t links = 0;
    for (const SearchMarker& m : source.markers)
        links += m.link_count;
    links_.reserve(links);
    for (std::size_t i = 0; i < source.markers.size(); ++i) {
        const SearchMarker& m = source.markers[i];
        for (std::uint64_t j = 0; j < m.link_count; ++j)
            links_.emplace_back(source.marker_links[static_cast<std::uint64_t>(m.first_link) + j],
                                static_cast<std::uint32_t>(i));
    }
    // Sorting puts the pairs of one result side by side in marker order, which the binary search
    // in markers_of depends on. It also brings duplicates together, so a marker linking the same
    // result twice is kept once.
    std::sort(links_.begin(), links_.end());
    links_.erase(std::unique(links_.begin(), links_.end()), links_.end());
}

// (result, 0) is the smallest pair a result can have, so the search lands on its first marker.
// With pairs (3,1), (3,4), (5,0), result 3 gives {1, 4} and result 4 gives an empty list.
std::vector<std::uint32_t> MarkerLinkIndex::markers_of(std::uint32_t result) const {
    const auto lo = std::lower_bound(links_.begin(), links_.end(), std::make_pair(result, 0u));
    std::vector<std::uint32_t> out;
    for (auto it = lo; it != links_.end() && it->first == result; ++it)
        out.push_back(it->second);
    return out;
}

// Returns false with the bounds untouched when the box is rejected. Without require_order the
// corners may come in either order: x from 5 to 2 widens to 2..5.
bool widen_by_box(WorldBounds& b, double x0, double y0, double x1, double y1, bool require_order) {
    if (!finite4(x0, y0, x1, y1)) return false;
    if (require_order && (x0 > x1 || y0 > y1)) return false;
    b.min_x = std::min({b.min_x, x0, x1});
    b.min_y = std::min({b.min_y, y0, y1});
    b.max_x = std::max({b.max_x, x0, x1});
    b.max_y = std::max({b.max_y, y0, y1});
    return true;
}

// Marker indices past the span are skipped, but m.item must be a valid item index. With an empty
// resolve only the item boxes count.
void extend_bounds_by_markers(WorldBounds& bounds, const SelectionSource& source,
                              std::span<const std::uint32_t> markers, const MarkerTargetLookup& resolve) {
    if (source.items == nullptr) return;
    for (const std::uint32_t index : markers) {
        if (index >= source.markers.size()) continue;
        const SearchMarker& m = source.markers[index];
        const SearchItem& item = source.items[m.item];
        // An item whose box is not finite is passed over entirely, its target included.
        if (!widen_by_box(bounds, item.min_x, item.min_y, item.max_x, item.max_y, false)) continue;
        const MarkerTarget* target = resolve ? resolve(item, m) : nullptr;
        if (target != nullptr && target->resolved) widen_by_point(bounds, target->world_x, target->world_y);
    }
}

void extend_bounds_by_all_markers(WorldBounds& bounds, const SelectionSource& source,
                                  const MarkerTargetLookup& resolve) {
    std::vector<std::uint32_t> all(source.markers.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint32_t>(i);
    extend_bounds_by_markers(bounds, source, all, resolve);
}

// Chooses the source of the extent by kind: marker text boxes for 1 to 3, items with a matching
// handle for 7, and the result's own box plus markers for the rest. The ids must be valid in
// source.results. If nothing contributes, the bounds come back empty and widened() is false.
WorldBounds results_bounds(const SelectionSource& source, std::span<const std::uint32_t> ids,
                           const MarkerTargetLookup& resolve, const Camera& camera) {
    WorldBounds b;
    if (source.results == nullptr) return b;
    const MarkerLinkIndex links(source);
    bool routes = false;
    for (const std::uint32_t id : ids) {
        const SearchResult& r = source.results[id];
        const std::vector<std::uint32_t> markers = links.markers_of(id);
        if (r.kind_code >= 1 && r.kind_code <= 3) {
            bool contributed = false;
            for (const std::uint32_t index : markers) {
                const SearchMarker& m = source.markers[index];
                const MarkerTarget* t =
                    resolve && source.items != nullptr ? resolve(source.items[m.item], m) : nullptr;
                // Unresolved targets and insertion anchors supply no text box; if no marker
                // supplies one, the result's own box is used below.
                if (t == nullptr || !t->resolved || t->insertion_anchor) continue;
                const double x0 = world_x_of(camera, t->text_min_x);
                const double x1 = world_x_of(camera, t->text_max_x);
                // The y values are crossed over: text_max_y supplies the lower world bound and
                // text_min_y the upper one. Keeping them in their original order would make the
                // ordering check reject the box when the conversion flips the axis.
                const double y0 = world_y_of(camera, t->text_max_y);
                const double y1 = world_y_of(camera, t->text_min_y);
                // widen_by_box stands to the left of || so that it runs for each marker; the other
                // way round, the first success would skip the remaining boxes.
                contributed = widen_by_box(b, x0, y0, x1, y1, true) || contributed;
            }
            if (!contributed) widen_by_result_box(b, r);
        } else if (r.kind_code == 7) {
            bool matched = false;
            if (source.items != nullptr) {
                for (std::uint64_t k = 0; k < r.item_count; ++k) {
                    const SearchItem& item = source.items[static_cast<std::uint64_t>(r.first_item) + k];
                    // Only items carrying the result's second_handle define the extent here. The
                    // result's own box is the fallback when no handle matches.
                    if (item.handle != r.second_handle) continue;
                    matched = true;
                    widen_by_box(b, item.min_x, item.min_y, item.max_x, item.max_y, true);
                }
            }
            if (!matched) widen_by_result_box(b, r);
            extend_bounds_by_markers(b, source, markers, resolve);
        } else {
            widen_by_result_box(b, r);
            extend_bounds_by_markers(b, source, markers, resolve);
            routes = true;
        }
    }
    // Route segments are not tied to single results here, so they are added once after the loop,
    // and only if some result fell into the last branch.
    if (routes) {
        for (const RouteSegment& s : source.route_segments) {
            // A segment with one bad end is dropped whole, since widen_by_point alone would still
            // take its other end.
            if (!finite4(s.x1, s.y1, s.x2, s.y2)) continue;
            widen_by_point(b, s.x1, s.y1);
            widen_by_point(b, s.x2, s.y2);
        }
    }
    return b;
}

}  // namespace cad::desktop
