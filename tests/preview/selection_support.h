/*
 * Builds small search states by hand and checks any snapshot, built here or opened from a drawing,
 * after a full selection. Terminals, records, wires and places go into selection_state, which runs
 * the index, assembly and query text calls in that order; snapshot_with then wraps the state for
 * the preview interface. The invariant check reads the unselected arrays first, then selects every
 * record, so the snapshot is left holding that selection.
 */
#pragma once
// Search states put together in memory for the selection tests: records with their terminals,
// wires and route paths, assembled into results, items and anchors as the index build does; and the
// invariants every state must hold after selecting all its results.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/search/free_search.h"
#include "tests/preview/preview_support.h"

namespace cad::testing_selection {

// The name and box follow from the arguments: handle 7 at (10, 20) gives "T7" and a flat box from
// (9, 19) to (11, 21).
inline WireTerminal selection_terminal(Handle handle, double x, double y,
                                       SearchRecordKind kind = SearchRecordKind::Wire) {
    WireTerminal terminal;
    terminal.name = "T" + std::to_string(handle);
    terminal.handle = handle;
    terminal.position = {x, y, 0.0};
    terminal.bounds.min = {x - 1.0, y - 1.0, 0.0};
    terminal.bounds.max = {x + 1.0, y + 1.0, 0.0};
    terminal.kind = kind;
    return terminal;
}

// The place of a text record: its text entity, the model-space entity, and a 2 by 2 box about (x, y).
inline SearchRecordSource selection_text_place(Handle handle, Handle root, double x, double y) {
    return SearchRecordSource{handle, root, {x, y, 0.0}, {{x - 1.0, y - 1.0, 0.0}, {x + 1.0, y + 1.0, 0.0}}};
}

inline SearchRecord selection_record(SearchRecordKind kind, std::string key, std::string text,
                                     std::vector<WireTerminal> terminals = {}) {
    SearchRecord record;
    record.kind = kind;
    record.key = std::move(key);
    record.text = std::move(text);
    record.wire_part_to_fill().terminals = std::move(terminals);
    return record;
}

inline CircuitWire selection_wire(Handle handle, std::vector<Point3> points) {
    CircuitWire wire;
    wire.handle = handle;
    wire.points = std::move(points);
    return wire;
}

// The state of `records` over a plan holding `wires`, with results, items, anchors, key map and
// query texts as the build makes them.
inline std::shared_ptr<SearchState> selection_state(
    std::vector<SearchRecord> records, std::vector<CircuitWire> wires = {},
    std::vector<std::optional<SearchRecordSource>> sources = {}) {
    auto state = std::make_shared<SearchState>();
    state->index.records = std::move(records);
    // With the default argument the index gets no sources; an empty optional still keeps its
    // position in the list.
    state->index.sources.assign(sources.begin(), sources.end());
    state->index.plan.wires = std::move(wires);
    // Records, sources and wires must be in place before this call, and assembly comes after it.
    rebuild_record_index(state->index);
    // The notifications and the skipped flag end with this call, so a test sees the outcome of
    // assembly only in the returned state.
    NotificationList notifications;
    bool skipped = false;
    assemble_search_results(*state, {}, SearchLimits{}, notifications, skipped);
    state->query_texts = search_query_texts(state->index);
    state->load_summary.filled = 1;
    return state;
}

// A snapshot that owns `state`.
inline std::unique_ptr<PreviewSnapshot> snapshot_with(std::shared_ptr<SearchState> state) {
    auto snapshot = std::make_unique<PreviewSnapshot>();
    // The summary and the item count are read through `state`, so the move into the snapshot has
    // to come last; moved earlier, the pointer would be null here.
    snapshot->read_summary = state->load_summary;
    snapshot->search_item_texts.resize(state->items.size());
    snapshot->search_state = std::move(state);
    return snapshot;
}

// The invariants the front end relies on, as it indexes the arrays without counts.
inline void expect_selection_invariants(PreviewSnapshot* s, const std::string& name) {
    SCOPED_TRACE(name);
    // The state is dereferenced unchecked, so callers must pass a snapshot that has one.
    const SearchState& state = *s->search_state;
    const std::size_t pool = state.result_text.size();
    const std::size_t item_count = state.items.size();
    // The sum is taken in 64 bits: start 4294967295 with length 2 would wrap to 1 in 32 bits and
    // pass. A range ending exactly at the pool's end is allowed.
    const auto inside = [pool](std::uint32_t start, std::uint32_t length) {
        return std::uint64_t{start} + length <= pool;
    };
    const SearchResult* results = preview_get_search_results(s);
    for (std::size_t r = 0; r < state.results.size(); ++r) {
        EXPECT_TRUE(inside(results[r].text_start, results[r].text_length)) << r;
        EXPECT_TRUE(inside(results[r].detail_start, results[r].detail_length)) << r;
        EXPECT_LE(std::uint64_t{results[r].first_item} + results[r].item_count, item_count) << r;
    }
    const SearchItem* items = preview_get_search_items(s);
    for (std::size_t i = 0; i < item_count; ++i) {
        EXPECT_TRUE(inside(items[i].text_start, items[i].text_length)) << i;
        const std::uint32_t texts = preview_count_result_texts(s, static_cast<std::uint32_t>(i));
        for (std::uint32_t t = 0; t < texts; ++t)
            EXPECT_LT(preview_get_result_texts(s, static_cast<std::uint32_t>(i))[t], preview_count_texts(s));
    }
    // Select everything.
    std::vector<std::uint32_t> all(state.index.records.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint32_t>(i);
    // A failed ASSERT leaves only this helper, and the calling test goes on. An empty state passes
    // a count of 0 and must still succeed.
    ASSERT_EQ(preview_select_results(s, all.data(), static_cast<std::uint32_t>(all.size())), 0)
        << testing_preview::last_error_utf8();
    const SearchMarker* markers = preview_get_markers(s);
    const std::uint32_t* links = preview_get_marker_items(s);
    // Running sum proving that the markers' link ranges follow each other without gap or overlap:
    // link counts 2, 1 and 3 must start at 0, 2 and 3 and end at 6.
    std::uint32_t next_link = 0;
    for (std::uint32_t m = 0; m < preview_count_markers(s); ++m) {
        EXPECT_LT(markers[m].item, item_count) << m;
        EXPECT_EQ(markers[m].first_link, next_link) << m;
        // Fatal because the next check reads the marker's first link, which a marker without links
        // would not own.
        ASSERT_GT(markers[m].link_count, 0u) << m;
        EXPECT_EQ(links[markers[m].first_link], markers[m].first_result) << m;
        for (std::uint32_t k = 0; k < markers[m].link_count; ++k) {
            EXPECT_LT(links[next_link + k], all.size());
            // Links rise strictly within one marker, which rules out duplicates and makes
            // first_result the smallest; order between markers is not compared.
            if (k > 0) {
                EXPECT_LT(links[next_link + k - 1], links[next_link + k]);
            }
        }
        next_link += markers[m].link_count;
    }
    // Catches links left at the end that no marker claims.
    EXPECT_EQ(next_link, s->search_selection.marker_items.size());
    const HighlightLine* lines = preview_get_highlight_lines(s);
    for (std::uint32_t l = 0; l < preview_count_highlight_lines(s); ++l) {
        EXPECT_EQ(lines[l].padding, 0u) << l;
        EXPECT_TRUE(std::isfinite(lines[l].x1) && std::isfinite(lines[l].y1) && std::isfinite(lines[l].x2) &&
                    std::isfinite(lines[l].y2))
            << l;
        // A NaN width fails as well, since it compares false.
        EXPECT_GT(lines[l].width, 0.0f) << l;
    }
    const RouteSegment* segments = preview_get_route_segments(s);
    // A selection may yield no route at all, in which case nothing is checked here.
    for (std::uint32_t g = 0; g < preview_count_route_segments(s); ++g) {
        EXPECT_TRUE(std::isfinite(segments[g].x1) && std::isfinite(segments[g].y1) &&
                    std::isfinite(segments[g].x2) && std::isfinite(segments[g].y2))
            << g;
    }
}

}  // namespace cad::testing_selection
