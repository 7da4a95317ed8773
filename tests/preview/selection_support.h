#pragma once
// Search states put together in memory for the selection tests: records with their terminals,
// wires and route paths, assembled into results, items and anchors as the index build does.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/preview/preview_snapshot.h"
#include "core/search/free_search.h"

namespace cad::testing_selection {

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

inline SearchRecord selection_record(SearchRecordKind kind, std::string key, std::string text,
                                     std::vector<WireTerminal> terminals = {}) {
    SearchRecord record;
    record.kind = kind;
    record.key = std::move(key);
    record.text = std::move(text);
    record.aliases = {record.text};
    record.terminals = std::move(terminals);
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
inline std::shared_ptr<SearchState> selection_state(std::vector<SearchRecord> records,
                                                    std::vector<CircuitWire> wires = {}) {
    auto state = std::make_shared<SearchState>();
    state->index.records = std::move(records);
    state->index.plan.wires = std::move(wires);
    rebuild_record_index(state->index);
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
    snapshot->search_state = std::move(state);
    return snapshot;
}

}  // namespace cad::testing_selection
