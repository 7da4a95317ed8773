/*
 * Compares two search builds and answers with a short name for the first part found to differ, or
 * an empty string when no compared part does, so a test expects "" and a failure prints where to
 * look. One comparison takes two whole states, another holds a records-only build against a whole
 * one, and both put pairs of records through the same record check. Counts are compared before
 * elements are indexed, so a size check must stay above its loop.
 */
#pragma once
// The first difference between two search builds, field by field and bit for bit: what the front end
// and the queries read of the state, the records, the report and the notifications of the build.

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/notifications.h"
#include "core/search/free_search.h"

namespace cad::testing_search {

// Raw storage is compared, so padding inside T counts too, and pointers in a T would be compared
// by address.
template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    // The empty test comes before memcmp because data() of an empty vector may be null, which
    // memcmp does not allow even for a length of zero.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Unlike ==, this takes a NaN as equal to the same NaN and tells 0.0 from -0.0.
inline bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

inline bool same_box(const BoundingBox& a, const BoundingBox& b) {
    return same_bits(a.min.x, b.min.x) && same_bits(a.min.y, b.min.y) && same_bits(a.min.z, b.min.z) &&
           same_bits(a.max.x, b.max.x) && same_bits(a.max.y, b.max.y) && same_bits(a.max.z, b.max.z);
}

inline bool same_slices(const std::vector<QueryTextSlice>& a, const std::vector<QueryTextSlice>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].offset != b[i].offset || a[i].length != b[i].length) return false;
    }
    return true;
}

// Names the first group of fields that differs, so "texts" can also stand for a different key,
// kind or `more`.
inline std::string record_difference(const SearchRecord& x, const SearchRecord& y) {
    if (x.key != y.key || x.text != y.text || x.more != y.more || x.kind != y.kind) return "texts";
    if (!same_box(x.wire_part().focus_box, y.wire_part().focus_box)) return "focus box";
    const WireRecordPart& v = x.wire_part();
    const WireRecordPart& w = y.wire_part();
    // The terminal counts are settled here so that the loop below can index both lists with one
    // counter.
    if (v.note != w.note || v.has_route != w.has_route || v.fully_routed != w.fully_routed ||
        v.terminals.size() != w.terminals.size() ||
        v.anchor_terminal.has_value() != w.anchor_terminal.has_value())
        return "wire part";
    for (std::size_t t = 0; t < v.terminals.size(); ++t) {
        if (v.terminals[t].handle != w.terminals[t].handle || v.terminals[t].name != w.terminals[t].name)
            return "terminal " + std::to_string(t);
    }
    return {};
}

inline bool same_query_texts(const SearchQueryTexts& q, const SearchQueryTexts& p) {
    return q.bytes == p.bytes && same_slices(q.lowered, p.lowered) &&
           same_slices(q.normalised, p.normalised) && same_slices(q.alias_texts, p.alias_texts) &&
           q.alias_ends == p.alias_ends;
}

// The order of the checks carries meaning: a part is named only after the checks above it passed.
// The records-scope test relies on this where a cap can be reached: it expects exactly "query
// texts", which tells it that results, items, anchors, records and key maps already agree.
inline std::string search_state_difference(const SearchState& e, const SearchState& a) {
    if (!same_bytes(e.results, a.results)) return "results";
    if (e.result_text != a.result_text) return "result text";
    if (!same_bytes(e.items, a.items)) return "items";
    if (e.item_text_anchors.size() != a.item_text_anchors.size()) return "item text anchors";
    for (std::size_t i = 0; i < e.item_text_anchors.size(); ++i) {
        const ItemTextAnchor& x = e.item_text_anchors[i];
        const ItemTextAnchor& y = a.item_text_anchors[i];
        if (x.present != y.present || !same_bits(x.x, y.x) || !same_bits(x.y, y.y) || x.handle != y.handle ||
            x.root_handle != y.root_handle)
            return "item text anchor " + std::to_string(i);
    }
    if (e.result_anchors.size() != a.result_anchors.size()) return "result anchors";
    for (std::size_t r = 0; r < e.result_anchors.size(); ++r) {
        const auto x = e.result_anchors[r];
        const auto y = a.result_anchors[r];
        if (x.size() != y.size()) return "anchors of result " + std::to_string(r);
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].item != y[i].item || x[i].kind != y[i].kind)
                return "anchors of result " + std::to_string(r);
        }
    }
    if (e.index.records.size() != a.index.records.size()) return "record count";
    for (std::size_t i = 0; i < e.index.records.size(); ++i) {
        if (const std::string d = record_difference(e.index.records[i], a.index.records[i]); !d.empty())
            return "record " + std::to_string(i) + ": " + d;
    }
    // The loop below looks up the keys of the records alone, so an extra key in one map would go
    // unseen without this size check.
    if (e.result_ids.size() != a.result_ids.size() ||
        e.index.record_index.size() != a.index.record_index.size())
        return "key maps";
    for (const SearchRecord& record : e.index.records) {
        if (e.result_ids.at(record.key) != a.result_ids.at(record.key) ||
            e.index.record_index.at(record.key) != a.index.record_index.at(record.key))
            return "key maps at " + record.key;
    }
    if (!same_query_texts(e.query_texts, a.query_texts)) return "query texts";
    if (std::memcmp(&e.load_summary, &a.load_summary, sizeof(ReadSummary)) != 0) return "load summary";
    if (e.report.walk_visits != a.report.walk_visits || e.report.placed_texts != a.report.placed_texts)
        return "walk counts";
    if (e.report.failure_messages != a.report.failure_messages) return "failure messages";
    return {};
}

// A result without the fields of its texts and items, which a build of the records alone does not
// make.
inline SearchResult result_own_fields(SearchResult result) {
    // The argument is a copy, so the caller's result keeps its fields. Both sides get the same
    // zeros, which lets one memcmp of the whole struct in records_scope_difference ignore them.
    result.text_start = result.text_length = result.detail_start = result.detail_length = 0;
    result.first_item = result.item_count = 0;
    return result;
}

// What a build of the records alone (`SearchStateScope::Records`) keeps of the whole build `e`:
// the records, each result's own fields, the result every key names (the whole build's key maps give
// each key the position of its record in `a`, and so do `a`'s own maps where it made them), the load
// summary and the walk's counts and failures.
inline std::string records_scope_difference(const SearchState& e, const SearchState& a) {
    if (e.index.records.size() != a.index.records.size()) return "record count";
    // A records-only build still needs one anchor list per result, but what the lists hold is not
    // compared. The loop below counts on result i belonging to record i.
    if (e.results.size() != a.results.size() || a.result_anchors.size() != a.results.size())
        return "result count";
    // One filled map is enough to have both checked, so a build that filled one and left the other
    // empty is reported.
    const bool own_maps = !a.result_ids.empty() || !a.index.record_index.empty();
    for (std::size_t i = 0; i < e.index.records.size(); ++i) {
        if (const std::string d = record_difference(e.index.records[i], a.index.records[i]); !d.empty())
            return "record " + std::to_string(i) + ": " + d;
        const SearchResult x = result_own_fields(e.results[i]);
        const SearchResult y = result_own_fields(a.results[i]);
        if (std::memcmp(&x, &y, sizeof(SearchResult)) != 0) return "result " + std::to_string(i);
        const std::string& key = a.index.records[i].key;
        // A missing key counts as a mismatch. The position must be i itself: if records 3 and 9
        // shared a key and the map gave 3, the check would fail at 9.
        const auto names_record = [&](const KeyPositionMap& map) {
            const auto found = map.find(key);
            return found != map.end() && found->second == i;
        };
        if (!names_record(e.result_ids) || !names_record(e.index.record_index)) return "key maps at " + key;
        if (own_maps && (!names_record(a.result_ids) || !names_record(a.index.record_index)))
            return "own key maps at " + key;
    }
    if (std::memcmp(&e.load_summary, &a.load_summary, sizeof(ReadSummary)) != 0) return "load summary";
    if (e.report.walk_visits != a.report.walk_visits || e.report.placed_texts != a.report.placed_texts)
        return "walk counts";
    if (e.report.failure_messages != a.report.failure_messages) return "failure messages";
    return {};
}

inline std::string notifications_difference(const NotificationList& e, const NotificationList& a) {
    if (e.entries != a.entries) return "notifications";
    // Two full lists can hold the same entries and still have dropped different numbers, so the
    // counters are compared as well.
    if (e.dropped != a.dropped || e.dropped_failures != a.dropped_failures) return "dropped notifications";
    return {};
}

}  // namespace cad::testing_search
