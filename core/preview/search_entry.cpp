/*
 * Runs a keyword query over the record index of a search state, and turns chosen results into the
 * lines, route segments and markers that show them as selected. The ids a query hands out are
 * positions in the state's records, and a selection reads them back as such, so they mean
 * something only for the index that produced them. A selection is built in stages, overlays first,
 * then lines and segments, then markers, and replaces the caller's one only when each stage has
 * succeeded. The functions that can refuse return a message text, or nothing on success.
 */
#include "core/preview/search_entry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "core/platform/utf8.h"

namespace cad {

namespace {

// Clamps instead of wrapping: a size of 4294967296 gives 4294967295, where a bare cast would give
// 0.
std::uint32_t to_u32(std::size_t value) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(value, UINT32_MAX));
}

// --- keyword ---

bool is_high_surrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Tab, line feed and carriage return are the only controls let through. The second range takes in
// DEL and the C1 controls, so 0x9F is refused and 0xA0, the no-break space, passes.
bool is_refused_control(char32_t cp) {
    if (cp < 0x20) return cp != U'\t' && cp != U'\n' && cp != U'\r';
    return cp >= 0x7F && cp <= 0x9F;
}

// The query texts follow the index; a state put together by hand may lack them.
const SearchQueryTexts& query_texts_of(SearchState& state) {
    const std::size_t records = state.index.records.size();
    SearchQueryTexts& texts = state.query_texts;
    // Only the counts are compared, so records replaced one for one keep the earlier texts; code
    // that edits records in place has to refresh query_texts itself.
    if (texts.normalised.size() != records || texts.lowered.size() != records ||
        texts.alias_ends.size() != records)
        texts = search_query_texts(state.index);
    return texts;
}

// --- selection ---

bool takes_part_in_routes(SearchRecordKind kind) {
    // The kinds left out here add nothing to the overlay, but their ids still reach
    // build_selection_markers, so they can carry markers.
    return kind != SearchRecordKind::Sheath && kind != SearchRecordKind::Text &&
           kind != SearchRecordKind::Mtext && kind != SearchRecordKind::Attribute;
}

// Paths ordered by length, then by the bits of their coordinates.
struct PathBitsLess {
    // Comparing bits keeps this a strict ordering even when a coordinate is NaN, which a set needs
    // and a plain comparison of doubles would not give. The order has no numeric meaning and
    // serves only to find equal paths. Here -0.0 and +0.0 differ, unlike in coordinate_bits.
    bool operator()(const std::vector<Point3>* a, const std::vector<Point3>* b) const {
        // Settling the length first lets the loop index both paths with one counter.
        if (a->size() != b->size()) return a->size() < b->size();
        for (std::size_t i = 0; i < a->size(); ++i) {
            const std::array<std::uint64_t, 3> pa{std::bit_cast<std::uint64_t>((*a)[i].x),
                                                  std::bit_cast<std::uint64_t>((*a)[i].y),
                                                  std::bit_cast<std::uint64_t>((*a)[i].z)};
            const std::array<std::uint64_t, 3> pb{std::bit_cast<std::uint64_t>((*b)[i].x),
                                                  std::bit_cast<std::uint64_t>((*b)[i].y),
                                                  std::bit_cast<std::uint64_t>((*b)[i].z)};
            if (pa != pb) return pa < pb;
        }
        return false;
    }
};

// A coordinate's bits, with -0.0 taken as +0.0.
std::uint64_t coordinate_bits(double value) {
    // Both zeros compare equal but differ in their sign bit; without this, one segment could get
    // two keys.
    return std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value);
}

// An undirected segment: the smaller endpoint (x bits, then y bits) first.
using SegmentKey = std::array<std::uint64_t, 4>;

// Sorting the endpoints makes the key the same in both directions: (3,1) to (2,7) and (2,7) to
// (3,1) both give the bits of 2, 7, 3, 1. Negative numbers sort after positive ones by their bits,
// which does no harm, as the order only has to be consistent.
SegmentKey segment_key(double x1, double y1, double x2, double y2) {
    std::array<std::uint64_t, 2> a{coordinate_bits(x1), coordinate_bits(y1)};
    std::array<std::uint64_t, 2> b{coordinate_bits(x2), coordinate_bits(y2)};
    if (b < a) std::swap(a, b);
    return {a[0], a[1], b[0], b[1]};
}

// Bits of red, green, blue, alpha and width.
using StyleKey = std::array<std::uint32_t, 5>;

bool unit_value(float value) {
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

struct XY {
    double x;
    double y;
};

// A point in double precision: the high part plus the low part; a point without a low part takes
// its high part alone.
XY overlay_point(const HighlightOverlay& item, std::size_t i) {
    const OverlayPoint& high = item.points_high[i];
    if (i >= item.points_low.size()) return {static_cast<double>(high.x), static_cast<double>(high.y)};
    const OverlayPoint& low = item.points_low[i];
    // Each part is widened before the addition, so the sum is made in double: 16777216 plus 0.5
    // stays 16777216.5, which a float cannot hold.
    return {static_cast<double>(high.x) + static_cast<double>(low.x),
            static_cast<double>(high.y) + static_cast<double>(low.y)};
}

// A marker while its results are gathered. The item, first result and kind come from the anchor
// that opens it; later results with the same key only add their ids.
struct MarkerBuild {
    std::uint32_t item = 0;
    std::uint32_t first_result = 0;
    std::uint32_t kind = 0;
    std::vector<std::uint32_t> ids;  // ascending, as the ids come in ascending order
};

}  // namespace

// Expects a non-null keyword that is readable up to its terminator or, without one, for the whole
// limit plus one unit. The output is written only after every check has passed, so a refused
// keyword leaves it as it was. An empty keyword succeeds with an empty text.
std::optional<std::string> keyword_to_utf8(const std::uint16_t* keyword, std::string& utf8) {
    // 4. The terminator within the first 2049 units.
    std::size_t length = KEYWORD_UNIT_LIMIT + 1;
    // The bound is inclusive so that a keyword of exactly the limit still has its terminator
    // found. Reading stops at the terminator; when there is none, length keeps its starting value,
    // one above the limit, which the test below refuses.
    for (std::size_t i = 0; i <= KEYWORD_UNIT_LIMIT; ++i) {
        if (keyword[i] == 0) {
            length = i;
            break;
        }
    }
    if (length > KEYWORD_UNIT_LIMIT) return KEYWORD_LENGTH_TEXT;
    // 5. Code points; an unpaired surrogate fails.
    std::vector<char32_t> code_points;
    // Units are an upper bound for code points, since a surrogate pair takes two units for one.
    code_points.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint16_t unit = keyword[i];
        if (is_high_surrogate(unit)) {
            if (i + 1 >= length || !is_low_surrogate(keyword[i + 1])) return KEYWORD_ENCODING_TEXT;
            // Each half gives ten bits on top of 0x10000: D83D DE00 becomes 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            code_points.push_back(0x10000 + ((char32_t{unit} - 0xD800) << 10) +
                                  (char32_t{keyword[i + 1]} - 0xDC00));
            // Steps over the low half just used, which the next turn would otherwise refuse as
            // unpaired.
            ++i;
        } else if (is_low_surrogate(unit)) {
            return KEYWORD_ENCODING_TEXT;
        } else {
            code_points.push_back(unit);
        }
    }
    // 6. Control characters.
    for (const char32_t cp : code_points) {
        if (is_refused_control(cp)) return KEYWORD_CONTROL_TEXT;
    }
    utf8.clear();
    for (const char32_t cp : code_points)
        platform::utf8_append(utf8, cp);
    return std::nullopt;
}

// The total counts all hits, not just those written, so a call with a capacity of 0 and null ids
// can ask for the size first. The checks run in a fixed order, and the first that fails decides
// the message.
std::optional<std::string> search_state_texts(SearchState& state, const std::uint16_t* keyword,
                                              std::uint32_t category, std::uint32_t mode, std::uint32_t* ids,
                                              std::uint32_t capacity, std::uint32_t* total,
                                              std::uint32_t* exact) {
    // 2. The outputs, zeroed.
    if (total == nullptr) return TOTAL_OUTPUT_TEXT;
    *total = 0;
    // The total is already zeroed by now, so a caller that passes only a null exact still reads 0
    // there.
    if (exact == nullptr) return EXACT_OUTPUT_TEXT;
    *exact = 0;
    // 3. The arguments.
    if (keyword == nullptr || (capacity > 0 && ids == nullptr)) return SEARCH_ARGUMENT_TEXT;
    // 4.-6. The keyword.
    std::string utf8;
    if (std::optional<std::string> message = keyword_to_utf8(keyword, utf8)) return message;
    // 7. Category and mode; 8. the filter.
    const std::optional<std::uint8_t> filter = search_category_filter(category);
    if (!filter) return CATEGORY_TEXT;
    if (mode > 2) return MODE_TEXT;
    // 8.-9. The query and its counts.
    const SearchQueryTexts& texts = query_texts_of(state);
    const std::vector<std::size_t> hits = search_query(state.index, texts, *filter, utf8, mode);
    *total = to_u32(hits.size());
    *exact = to_u32(count_exact_term_hits(texts, hits, split_query_terms(utf8)));
    // 10. The ids: each hit's own position, once its key is known to the key map.
    const std::size_t count = std::min<std::size_t>(capacity, hits.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Only the hits that fit the capacity are looked up. A missing key stops the loop partway,
        // with the counts and the earlier ids already written, so a caller must not use the
        // outputs when a message comes back.
        if (state.result_ids.find(state.index.records[hits[i]].key) == state.result_ids.end())
            return STALE_OBJECT_TEXT;
        ids[i] = to_u32(hits[i]);
    }
    return std::nullopt;
}

std::vector<HighlightOverlay> build_search_selection(const SearchState& state,
                                                     const std::vector<const SearchRecord*>& records) {
    // 1. Handles.
    std::vector<Handle> handles;
    for (const SearchRecord* record : records)
        handles.insert(handles.end(), record->wire_part().entity_handles.begin(),
                       record->wire_part().entity_handles.end());
    // Records can share entities; sorting brings equal handles together, which unique needs, as it
    // drops only neighbouring duplicates.
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    // 2. Routes, first occurrences only.
    std::set<const std::vector<Point3>*, PathBitsLess> seen;
    std::vector<std::vector<Point3>> routes;
    for (const SearchRecord* record : records) {
        for (const std::vector<Point3>& path : record->wire_part().routes) {
            // The set keeps pointers into the records' own paths, not into the copies, because the
            // copies move when the list grows.
            if (seen.insert(&path).second) routes.push_back(path);
        }
    }
    // 3.
    return build_selection_overlay(state, handles, routes);
}

std::vector<HighlightOverlay> build_selection_overlay(const SearchState& state,
                                                      const std::vector<Handle>& handles,
                                                      const std::vector<std::vector<Point3>>& routes) {
    std::vector<HighlightOverlay> out =
        build_highlight_overlays(state, handles, SELECTION_OVERLAY_WIDTH, SELECTION_OVERLAY_COLOUR);
    build_highlight_overlay(out, routes, SELECTION_OVERLAY_WIDTH, SELECTION_OVERLAY_COLOUR);
    return out;
}

// Removes duplicates at two levels: a highlight line is kept once per segment and style, a route
// segment once per segment. A segment met in both directions in each of two widths is four visits,
// two lines and one route segment. The limits count what the lists already hold, and a failed call
// leaves them partly filled.
std::optional<std::string> append_overlay_lines(const std::vector<HighlightOverlay>& overlays,
                                                const SelectionLimits& limits,
                                                std::vector<HighlightLine>& lines,
                                                std::vector<RouteSegment>& segments) {
    // Each undirected segment seen, with the styles of its highlight lines (a handful at most: the
    // overlays of one selection share one colour and four widths).
    std::map<SegmentKey, std::vector<StyleKey>> seen;
    for (const HighlightOverlay& item : overlays) {
        // a. Style.
        if (!unit_value(item.red) || !unit_value(item.green) || !unit_value(item.blue) ||
            !unit_value(item.alpha) || !std::isfinite(item.width) || !(item.width > 0.0f)) {
            return OVERLAY_STYLE_TEXT;
        }
        const StyleKey style{std::bit_cast<std::uint32_t>(item.red), std::bit_cast<std::uint32_t>(item.green),
                             std::bit_cast<std::uint32_t>(item.blue),
                             std::bit_cast<std::uint32_t>(item.alpha),
                             std::bit_cast<std::uint32_t>(item.width)};
        // The style is checked before this, so a bad style fails even an overlay too short to
        // draw. The test also ensures that point 0 exists for the read below.
        if (item.points_high.size() < 2) continue;
        // b.-c. Points and segments.
        XY from = overlay_point(item, 0);
        for (std::size_t i = 1; i < item.points_high.size(); ++i) {
            const XY to = overlay_point(item, i);
            if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
                !std::isfinite(to.y))
                return OVERLAY_COORDINATE_TEXT;
            const SegmentKey key = segment_key(from.x, from.y, to.x, to.y);
            // The flag is true only at the first sighting of the segment, whatever its style; the
            // style list is then empty, so that sighting adds both a line and a route segment.
            auto [entry, new_segment] = seen.try_emplace(key);
            // e. The highlight line.
            std::vector<StyleKey>& styles = entry->second;
            if (std::find(styles.begin(), styles.end(), style) == styles.end()) {
                // A failed call discards the map with the lists.
                if (lines.size() >= limits.highlight_lines) return HIGHLIGHT_LIMIT_TEXT;
                styles.push_back(style);
                // The line keeps the direction in which the segment was first met, not the sorted
                // order of its key.
                lines.push_back(HighlightLine{from.x, from.y, to.x, to.y, item.red, item.green, item.blue,
                                              item.alpha, item.width, 0});
            }
            // f. The route segment.
            if (new_segment) {
                if (segments.size() >= limits.route_segments) return SEGMENT_LIMIT_TEXT;
                segments.push_back(RouteSegment{from.x, from.y, to.x, to.y});
            }
            // Moves on even when the segment was a duplicate; otherwise the next one would start
            // at the wrong point.
            from = to;
        }
    }
    return std::nullopt;
}

// The ids must be ascending and below the record count, as they index the records unchecked;
// select_search_results sees to both.
std::optional<std::string> build_selection_markers(const SearchState& state,
                                                   const std::vector<std::uint32_t>& ids,
                                                   const SelectionLimits& limits,
                                                   std::vector<SearchMarker>& markers,
                                                   std::vector<std::uint32_t>& marker_items) {
    // Ordered by key, so the order of the markers does not depend on which result opened them.
    std::map<std::string, MarkerBuild> built;
    std::size_t links = 0;
    for (const std::uint32_t id : ids) {
        const SearchRecord& record = state.index.records[id];
        const bool clip = record.kind == SearchRecordKind::Clip;
        const std::optional<WireTerminal>& own_terminal = record.wire_part().anchor_terminal;
        // a. A clip uses only the anchors on its own terminal, and none without one.
        if (id < state.result_anchors.size() && (!clip || own_terminal)) {
            for (const ResultAnchor& anchor : state.result_anchors[id]) {
                if (anchor.item >= state.items.size()) continue;
                // The condition around the loop requires an own terminal for a clip, so it can be
                // dereferenced here.
                if (clip && state.items[anchor.item].handle != own_terminal->handle) continue;
                // b. The marker of the key.
                MarkerBuild& marker =
                    built
                        .try_emplace(result_anchor_key(record, state.items[anchor.item].handle),
                                     MarkerBuild{anchor.item, id, anchor.kind, {}})
                        .first->second;
                // c. The link.
                if (!marker.ids.empty() && marker.ids.back() == id) continue;
                // The test above compares only the last id, which is enough because ids ascend:
                // results 3, 7 and 7 again on one key give the run 3, 7 and two links. A repeated
                // link is skipped before the limit is looked at, so it never counts towards it.
                if (links >= limits.marker_links) return MARKER_LINK_LIMIT_TEXT;
                ++links;
                marker.ids.push_back(id);
            }
        }
        // d.
        if (built.size() > limits.markers) return MARKER_LIMIT_TEXT;
    }
    // 6. Key order; each marker's run of ids.
    markers.reserve(built.size());
    marker_items.reserve(links);
    for (const auto& [key, marker] : built) {
        // The start of the run is taken before its ids are appended: starting from an empty list,
        // runs of 2 and 3 ids get start 0 with count 2, then start 2 with count 3.
        markers.push_back(SearchMarker{marker.item, marker.first_result, marker.kind,
                                       to_u32(marker_items.size()), to_u32(marker.ids.size())});
        marker_items.insert(marker_items.end(), marker.ids.begin(), marker.ids.end());
    }
    return std::nullopt;
}

std::optional<std::string> select_search_results(const SearchState& state, SearchSelection& selection,
                                                 std::uint32_t layout_index, const std::uint32_t* ids,
                                                 std::size_t count, const SelectionLimits& limits) {
    // 2. The ids, ascending and distinct, each below the record count; those of the results of other
    // layouts are left out, as this snapshot does not show them.
    std::vector<std::uint32_t> chosen(ids, ids + count);
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // After sorting, the last id is the largest, so one test covers them all: 9, 4, 4 becomes 4, 9
    // and is refused with 8 records. It has to come before the layout filter, which indexes the
    // records with these ids.
    if (!chosen.empty() && chosen.back() >= state.index.records.size()) return STALE_RESULT_TEXT;
    std::erase_if(chosen,
                  [&](std::uint32_t id) { return state.index.records[id].layout_index != layout_index; });
    // 3. The overlay of the records that take part in routes.
    std::vector<const SearchRecord*> sources;
    for (const std::uint32_t id : chosen) {
        const SearchRecord& record = state.index.records[id];
        if (takes_part_in_routes(record.kind)) sources.push_back(&record);
    }
    // Everything is gathered here, so a message from any later step leaves the caller's selection
    // as it was.
    SearchSelection next;
    {
        // The inner block frees the overlays before the markers are built, as only the lines and
        // segments made from them are still needed.
        const std::vector<HighlightOverlay> overlays = build_search_selection(state, sources);
        // 4. Lines and segments.
        if (std::optional<std::string> message =
                append_overlay_lines(overlays, limits, next.highlight_lines, next.route_segments))
            return message;
    }
    // 5.-6. Markers.
    if (std::optional<std::string> message =
            build_selection_markers(state, chosen, limits, next.markers, next.marker_items))
        return message;
    // 7. Commit; the old lists go.
    selection = std::move(next);
    return std::nullopt;
}

}  // namespace cad
