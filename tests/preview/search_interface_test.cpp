// The search and selection entry points through the C interface, on search states put together in
// memory: keyword and argument checks in their order, counts and ids, markers, route segments and
// highlight lines, the all-or-nothing commit and the caps.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/search_entry.h"
#include "core/preview/worker.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/selection_support.h"

namespace cad {
namespace {

using namespace testing_selection;
using testing_preview::last_error_utf8;

// A small wiring state:
//   0 wire "101" over the wires 100 (0,0)-(100,0) and 101 (100.5,0)-(200,0), at terminals 256 and 272;
//   1 baseline "B1" over wire 101 and a route path (0,0)-(0,10)-(10,10), at terminals 272 and 288;
//   2 clip "C1" with its own terminal 288, reaching terminals 272 and 288, with a route path;
//   3 sheath "S1" over wire 102, standing at terminal 304;
//   4 text "k1 101" and 5 attribute "k1", markers only;
//   6 clip "C2" without a terminal of its own, with the same route path as record 1.
std::shared_ptr<SearchState> search_interface_wiring_state() {
    using K = SearchRecordKind;
    // The position of a record in this vector is the id that the tests pass to the selection
    // calls, so inserting or reordering records changes the expected values throughout.
    std::vector<SearchRecord> records;
    SearchRecord wire = selection_record(K::Wire, "wire:101", "101",
                                         {selection_terminal(256, 0, 0), selection_terminal(272, 200, 0)});
    // Handle 101 is listed twice and out of order on purpose: choosing this record must still give
    // wire 100 and then wire 101, once each.
    wire.wire_part_to_fill().entity_handles = {101, 100, 101};
    records.push_back(wire);
    SearchRecord baseline = selection_record(
        K::Baseline, "baseline:B1", "B1", {selection_terminal(272, 200, 0), selection_terminal(288, 10, 10)});
    baseline.wire_part_to_fill().entity_handles = {101};
    // One path of three points, so it counts as two route segments: up from (0,0) to (0,10), then
    // across to (10,10).
    baseline.wire_part_to_fill().routes = {{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}}};
    records.push_back(baseline);
    SearchRecord clip = selection_record(K::Clip, "clip:C1", "C1",
                                         {selection_terminal(272, 200, 0), selection_terminal(288, 10, 10)});
    // A clip's marker stands on this terminal alone. Terminal 272, which the clip also reaches,
    // gets no marker when only the clip is chosen.
    clip.wire_part_to_fill().anchor_terminal = selection_terminal(288, 10, 10, K::Clip);
    clip.wire_part_to_fill().routes = {{{0, 0, 0}, {0, 10, 0}}};
    records.push_back(clip);
    SearchRecord sheath = selection_record(K::Sheath, "sheath:S1", "S1", {selection_terminal(256, 0, 0)});
    sheath.wire_part_to_fill().anchor_terminal = selection_terminal(304, 50, 50, K::Sheath);
    // Wire 102 exists in the drawing, yet choosing the sheath is expected to light no line; it
    // gives just the marker at 304.
    sheath.wire_part_to_fill().entity_handles = {102};
    records.push_back(sheath);
    // Four empty entries stand for records 0 to 3, so the places of the text and the attribute
    // fall at indexes 4 and 5, matching their records.
    std::vector<std::optional<SearchRecordSource>> sources(records.size());
    records.push_back(selection_record(K::Text, "text:7:7:0", "k1 101"));
    sources.emplace_back(selection_text_place(7, 7, 5, 5));
    records.push_back(selection_record(K::Attribute, "attribute:9:8:1", "k1"));
    sources.emplace_back(selection_text_place(9, 8, 6, 6));
    SearchRecord orphan_clip = selection_record(K::Clip, "clip:C2", "C2", {selection_terminal(288, 10, 10)});
    // The path is copied point for point from the baseline, so choosing records 1 and 6 together
    // tests that equal paths are drawn once.
    orphan_clip.wire_part_to_fill().routes = baseline.wire_part().routes;
    records.push_back(orphan_clip);
    return selection_state(
        std::move(records),
        {selection_wire(100, {{0, 0, 0}, {100, 0, 0}}), selection_wire(101, {{100.5, 0, 0}, {200, 0, 0}}),
         selection_wire(102, {{0, 50, 0}, {0, 60, 0}})},
        std::move(sources));
}

// The four selection lists as read through the getters.
struct SearchInterfaceLists {
    // The lists are copies, so a selection read earlier can be compared with the snapshot after
    // further calls have changed it.
    std::vector<HighlightLine> lines;
    std::vector<RouteSegment> segments;
    std::vector<SearchMarker> markers;
    std::vector<std::uint32_t> marker_items;

    // Compares element bytes, padding included, so two selections are equal only when their stored
    // data is identical. The empty check comes before memcmp because data() of an empty vector may
    // be null.
    bool operator==(const SearchInterfaceLists& other) const {
        const auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() &&
                   (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
        };
        return same(lines, other.lines) && same(segments, other.segments) && same(markers, other.markers) &&
               same(marker_items, other.marker_items);
    }
};

SearchInterfaceLists search_interface_read_selection(const PreviewSnapshot* snapshot) {
    SearchInterfaceLists out;
    const HighlightLine* lines = preview_get_highlight_lines(snapshot);
    out.lines.assign(lines, lines + preview_count_highlight_lines(snapshot));
    const RouteSegment* segments = preview_get_route_segments(snapshot);
    out.segments.assign(segments, segments + preview_count_route_segments(snapshot));
    const SearchMarker* markers = preview_get_markers(snapshot);
    out.markers.assign(markers, markers + preview_count_markers(snapshot));
    // The number of marker items is worked out as the sum of the markers' link counts, so the
    // markers have to be read first.
    std::size_t links = 0;
    for (const SearchMarker& marker : out.markers)
        links += marker.link_count;
    const std::uint32_t* items = preview_get_marker_items(snapshot);
    out.marker_items.assign(items, items + links);
    return out;
}

// The handle of the item each marker stands on.
std::vector<Handle> search_interface_marker_handles(const PreviewSnapshot* snapshot,
                                                    const SearchInterfaceLists& selection) {
    std::vector<Handle> handles;
    // A marker's item is an index into the snapshot's search items, and the handle is looked up
    // there.
    for (const SearchMarker& marker : selection.markers)
        handles.push_back(preview_get_search_items(snapshot)[marker.item].handle);
    return handles;
}

// Each row breaks one rule, or several at once to show which check comes first. The order that the
// rows fix is: total output, exact output, null keyword or ids, the keyword's content, category,
// mode. Within the content, bad encoding is reported before a control character.
TEST(SearchInterface, KeywordAndArgumentChecksInOrder) {
    const std::unique_ptr<PreviewSnapshot> snapshot = snapshot_with(search_interface_wiring_state());
    // The two lengths sit on either side of the limit: 2048 units pass and 2049 are refused.
    const std::u16string long_ok(2048, u'a');
    const std::u16string too_long(2049, u'a');
    struct Case {
        const char* name;
        std::u16string keyword;
        // The rows fill these fields by position, so a new field belongs at the end or every row
        // has to change. The defaults describe a valid call with room for four ids and no hits.
        bool null_keyword = false;
        std::uint32_t category = 0;
        std::uint32_t mode = 0;
        bool null_ids = false;
        std::uint32_t capacity = 4;
        bool null_total = false;
        bool null_exact = false;
        const char* message = nullptr;  // none for success
        std::uint32_t total = 0;        // after the call
        std::uint32_t exact = 0;
    };
    // Tab, line feed and carriage return pass as separators; the other C0 codes tested, U+007F and
    // the C1 range up to U+009F give this message. With the tab, "k1" and "101" match separately:
    // records 0, 4 and 5 make a total of 3, and 0 and 5 are whole matches, so exact is 2.
    const char* CONTROL = "查找关键词含无效控制字符";
    // Given when a UTF-16 surrogate has no partner: a high one followed by an ordinary unit or by
    // the end of the keyword, or a low one by itself.
    const char* ENCODING = "查找关键词编码无效";
    const std::vector<Case> cases = {
        {"2048 units", long_ok},
        {"2049 units", too_long, false, 0, 0, false, 4, false, false, "查找关键词超过 2048 个字符"},
        {"TAB", u"k1\t101", false, 0, 0, false, 4, false, false, nullptr, 3, 2},
        {"LF", u"k1\n", false, 0, 0, false, 4, false, false, nullptr, 2, 1},
        {"CR", u"\rk1", false, 0, 0, false, 4, false, false, nullptr, 2, 1},
        {"U+0007", u"k\u0007", false, 0, 0, false, 4, false, false, CONTROL},
        {"U+001F", u"\u001F", false, 0, 0, false, 4, false, false, CONTROL},
        {"U+007F", u"k\u007F", false, 0, 0, false, 4, false, false, CONTROL},
        {"U+0085", u"\u0085", false, 0, 0, false, 4, false, false, CONTROL},
        {"U+009F", u"\u009F", false, 0, 0, false, 4, false, false, CONTROL},
        {"U+00A0 passes", u"k1\u00A0", false, 0, 0, false, 4, false, false, nullptr, 2, 1},
        {"a surrogate pair passes", u"\U0001F600", false, 0, 0, false, 4, false, false, nullptr, 0, 0},
        {"a lone high surrogate", std::u16string{u'k', char16_t(0xD800), u'1'}, false, 0, 0, false, 4, false,
         false, ENCODING},
        {"a high surrogate last", std::u16string{u'k', char16_t(0xDBFF)}, false, 0, 0, false, 4, false, false,
         ENCODING},
        {"a lone low surrogate", std::u16string{char16_t(0xDC00)}, false, 0, 0, false, 4, false, false,
         ENCODING},
        {"encoding before control", std::u16string{u'\u0007', char16_t(0xD800)}, false, 0, 0, false, 4, false,
         false, ENCODING},
        {"category 7", u"k1", false, 7, 0, false, 4, false, false, "查找类别无效"},
        {"mode 3", u"k1", false, 0, 3, false, 4, false, false, "查找匹配方式无效"},
        {"category before mode", u"k1", false, 7, 3, false, 4, false, false, "查找类别无效"},
        {"keyword before category", too_long, false, 7, 3, false, 4, false, false,
         "查找关键词超过 2048 个字符"},
        {"null total", u"k1", true, 7, 3, true, 4, true, false, "查找数量输出无效"},
        {"null exact", u"k1", true, 7, 3, true, 4, false, true, "精确查找数量输出无效"},
        {"null keyword", u"", true, 7, 3, false, 4, false, false, "查找参数无效"},
        {"null ids with a capacity", too_long, false, 7, 3, true, 4, false, false, "查找参数无效"},
        {"null ids without a capacity", u"k1", false, 0, 0, true, 0, false, false, nullptr, 2, 1},
        {"category 6 and mode 2", u"C", false, 6, 2, false, 4, false, false, nullptr, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t ids[4] = {99, 99, 99, 99};
        // The starting value 9 differs from every expected count, so it shows whether the call
        // wrote to an output at all.
        std::uint32_t total = 9, exact = 9;
        const std::int32_t status = preview_search_texts(
            snapshot.get(), c.null_keyword ? nullptr : testing_preview::units_of(c.keyword), c.category,
            c.mode, c.null_ids ? nullptr : ids, c.capacity, c.null_total ? nullptr : &total,
            c.null_exact ? nullptr : &exact);
        // Failure is reported as -1 with the text left in the last error, so the message is
        // compared only for rows that expect one.
        EXPECT_EQ(status, c.message ? -1 : 0);
        if (c.message) {
            EXPECT_EQ(last_error_utf8(), c.message);
        }
        // A refused call still sets the total to 0 when it was given a place for it, so callers do
        // not see a stale count.
        EXPECT_EQ(total, c.null_total ? 9u : c.total);
        // With a null total the exact count is left alone as well, because that check ends the
        // call before either output is written.
        EXPECT_EQ(exact, c.null_total || c.null_exact ? 9u : c.exact);
    }
    // No unit past index 2048 is read: a buffer of 2049 units without a terminator.
    const std::vector<std::uint16_t> unterminated(2049, 'a');
    std::uint32_t total = 9, exact = 9;
    // The unit at index 2048 is not zero, which is enough to refuse the keyword; looking on for a
    // terminator would run past the buffer.
    EXPECT_EQ(preview_search_texts(snapshot.get(), unterminated.data(), 0, 0, nullptr, 0, &total, &exact),
              -1);
    EXPECT_EQ(last_error_utf8(), "查找关键词超过 2048 个字符");
}

// Follows the way a caller sizes its buffer: one call with no buffer for the counts, then a second
// with room for exactly that many ids. Both calls must agree.
TEST(SearchInterface, CountsAndIds) {
    const std::unique_ptr<PreviewSnapshot> snapshot = snapshot_with(search_interface_wiring_state());
    struct Case {
        std::uint32_t category;
        std::uint32_t mode;
        const char16_t* keyword;
        std::vector<std::uint32_t> ids;
        std::uint32_t exact;
    };
    // Whole matches lead: "k1" gives the attribute, record 5, before the text "k1 101", record 4.
    // In mode 2 "1" matches inside six of the seven texts, all but "C2", and none is a whole
    // match, so exact is 0. A lower case "b" finds "B1". An empty keyword, or one of separators
    // alone, lists a whole category, as categories 5 and 6 show.
    const std::vector<Case> cases = {
        {2, 1, u"101", {0}, 1},    {0, 0, u"101", {0, 4}, 1}, {0, 2, u"1", {0, 1, 3, 2, 4, 5}, 0},
        {1, 0, u"k1", {5, 4}, 1},  {3, 2, u"b", {1}, 0},      {5, 0, u"", {3}, 0},
        {6, 0, u" ,;", {2, 6}, 0}, {0, 1, u" ,;", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.category << " " << c.mode);
        const std::u16string keyword = c.keyword;
        const std::uint16_t* units = testing_preview::units_of(keyword);
        // The counting call, then the full call.
        std::uint32_t total = 9, exact = 9;
        // Null ids are accepted here because the capacity is 0; with a capacity above 0 the same
        // call would be refused.
        ASSERT_EQ(preview_search_texts(snapshot.get(), units, c.category, c.mode, nullptr, 0, &total, &exact),
                  0);
        EXPECT_EQ(total, c.ids.size());
        EXPECT_EQ(exact, c.exact);
        // One slot more than needed, filled with 77. The call is told about total slots, so the
        // last must still hold 77 afterwards.
        std::vector<std::uint32_t> ids(total + 1, 77);
        std::uint32_t full_total = 0, full_exact = 0;
        ASSERT_EQ(preview_search_texts(snapshot.get(), units, c.category, c.mode, ids.data(), total,
                                       &full_total, &full_exact),
                  0);
        EXPECT_EQ(full_total, total);
        EXPECT_EQ(full_exact, exact);
        EXPECT_EQ(std::vector<std::uint32_t>(ids.begin(), ids.begin() + total), c.ids);
        EXPECT_EQ(ids[total], 77u);
        // A smaller buffer gets the first ids and the call still succeeds.
        if (total < 2) continue;
        std::uint32_t first = 77, small_total = 0, small_exact = 0;
        ASSERT_EQ(preview_search_texts(snapshot.get(), units, c.category, c.mode, &first, 1, &small_total,
                                       &small_exact),
                  0);
        EXPECT_EQ(first, c.ids[0]);
        // The total reports every match and not the number of ids written, so a caller can tell
        // that its buffer was too small.
        EXPECT_EQ(small_total, total);
    }
}

// The last error is set by a failure and not cleared by a later success, so callers must test the
// status and not the message.
TEST(SearchInterface, SuccessLeavesTheLastErrorAlone) {
    const std::unique_ptr<PreviewSnapshot> snapshot = snapshot_with(search_interface_wiring_state());
    std::uint32_t total = 0, exact = 0;
    // The null keyword puts a known message in place for the two successful calls that follow.
    ASSERT_EQ(preview_search_texts(snapshot.get(), nullptr, 0, 0, nullptr, 0, &total, &exact), -1);
    const std::u16string keyword = u"k1";
    EXPECT_EQ(preview_search_texts(snapshot.get(), testing_preview::units_of(keyword), 0, 0, nullptr, 0,
                                   &total, &exact),
              0);
    EXPECT_EQ(last_error_utf8(), "查找参数无效");
    const std::uint32_t id = 0;
    EXPECT_EQ(preview_select_results(snapshot.get(), &id, 1), 0);
    EXPECT_EQ(last_error_utf8(), "查找参数无效");
}

TEST(SearchInterface, HitsWriteTheirOwnPositionsUnderSharedKeys) {
    // Two records under one key: the key map names the second, yet each hit gives its own id.
    const std::unique_ptr<PreviewSnapshot> snapshot =
        snapshot_with(selection_state({selection_record(SearchRecordKind::Text, "text:1:1:0", "k1"),
                                       selection_record(SearchRecordKind::Text, "text:1:1:0", "k1 more")}));
    const std::u16string keyword = u"k1";
    // Neither starting value is a valid id here, so a hit that was not written would show.
    std::uint32_t ids[2] = {9, 9};
    std::uint32_t total = 0, exact = 0;
    ASSERT_EQ(preview_search_texts(snapshot.get(), testing_preview::units_of(keyword), 0, 2, ids, 2, &total,
                                   &exact),
              0);
    EXPECT_EQ(total, 2u);
    // "k1" equals the keyword while "k1 more" merely contains it, so one of the two hits is exact.
    EXPECT_EQ(exact, 1u);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 1u);
    // A key that the map lacks ends the call once ids are asked for; the counts stay.
    snapshot->search_state->result_ids.erase("text:1:1:0");
    // Without an id buffer the missing key goes unnoticed, since keys are checked when ids are
    // written.
    EXPECT_EQ(preview_search_texts(snapshot.get(), testing_preview::units_of(keyword), 0, 2, nullptr, 0,
                                   &total, &exact),
              0);
    EXPECT_EQ(preview_search_texts(snapshot.get(), testing_preview::units_of(keyword), 0, 2, ids, 2, &total,
                                   &exact),
              -1);
    EXPECT_EQ(last_error_utf8(), "查找对象已失效");
    // The counts are set before the ids are resolved, so they hold the full result even though the
    // call failed.
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(exact, 1u);
}

// Runs each choice of ids on one snapshot, so every call also has to replace what the call before
// it left behind, down to the empty choice at the end.
TEST(SearchInterface, SelectionOfWiresRoutesAndMarkers) {
    const std::unique_ptr<PreviewSnapshot> snapshot = snapshot_with(search_interface_wiring_state());
    const PreviewSnapshot* s = snapshot.get();
    struct Case {
        const char* name;
        std::vector<std::uint32_t> ids;
        // Four glow lines are drawn per route segment. Records 0 and 1 give two wires and two path
        // segments, so 4 segments and 16 lines; wire 101 belongs to both records but is counted
        // once.
        std::size_t lines;
        std::vector<RouteSegment> segments;
        std::vector<Handle> search_interface_marker_handles;
        std::vector<std::uint32_t> first_results;
        std::vector<std::uint32_t> kinds;
        // The record ids of all markers, joined in marker order. For records 0 and 1, terminal 256
        // links to 0, terminal 272 to 0 and 1, and terminal 288 to 1, which gives 0, 0, 1, 1 with
        // runs starting at 0, 1 and 3.
        std::vector<std::uint32_t> marker_items;
    };
    // Wire 100 ends at x 100 and wire 101 starts at 100.5. The gap is expected to stay, so the two
    // are separate segments.
    const RouteSegment w1{0, 0, 100, 0}, w2{100.5, 0, 200, 0}, up{0, 0, 0, 10}, across{0, 10, 10, 10};
    const std::vector<Case> cases = {
        {"the wire", {0}, 8, {w1, w2}, {256, 272}, {0, 0}, {4, 4}, {0, 0}},
        {"wire and baseline",
         {0, 1},
         16,
         {w1, w2, up, across},
         {256, 272, 288},
         {0, 0, 1},
         {4, 4, 4},
         {0, 0, 1, 1}},
        {"repeated and unordered ids",
         {1, 0, 1},
         16,
         {w1, w2, up, across},
         {256, 272, 288},
         {0, 0, 1},
         {4, 4, 4},
         {0, 0, 1, 1}},
        {"a clip stands on its own terminal", {2}, 4, {up}, {288}, {2}, {4}, {2}},
        {"a clip without one has no marker", {6}, 8, {up, across}, {}, {}, {}, {}},
        {"a shared path once", {1, 6}, 12, {w2, up, across}, {272, 288}, {1, 1}, {4, 4}, {1, 1}},
        {"a sheath gives markers only", {3}, 0, {}, {304}, {3}, {7}, {3}},
        {"text and attribute markers", {4, 5}, 0, {}, {9, 7}, {5, 4}, {3, 1}, {5, 4}},
        {"nothing chosen", {}, 0, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty choice data() may be null; with a count of 0 that is a valid call which
        // empties the selection.
        ASSERT_EQ(
            preview_select_results(snapshot.get(), c.ids.data(), static_cast<std::uint32_t>(c.ids.size())), 0)
            << last_error_utf8();
        const SearchInterfaceLists selection = search_interface_read_selection(s);
        EXPECT_EQ(selection.lines.size(), c.lines);
        // The sizes have to agree before the loop indexes both lists.
        ASSERT_EQ(selection.segments.size(), c.segments.size());
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(selection.segments[i].x1, c.segments[i].x1) << i;
            EXPECT_EQ(selection.segments[i].y1, c.segments[i].y1) << i;
            EXPECT_EQ(selection.segments[i].x2, c.segments[i].x2) << i;
            EXPECT_EQ(selection.segments[i].y2, c.segments[i].y2) << i;
        }
        EXPECT_EQ(search_interface_marker_handles(s, selection), c.search_interface_marker_handles);
        std::vector<std::uint32_t> first_results, kinds;
        // Adds up the link counts so far. Each marker's run must begin where the last one ended,
        // with no gap or overlap.
        std::uint32_t next_link = 0;
        for (const SearchMarker& marker : selection.markers) {
            first_results.push_back(marker.first_result);
            kinds.push_back(marker.kind_code);
            EXPECT_EQ(marker.first_link, next_link);  // the runs tile the marker items
            next_link += marker.link_count;
        }
        EXPECT_EQ(first_results, c.first_results);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(selection.marker_items, c.marker_items);
    }
}

TEST(SearchInterface, GlowLinesOfOneWire) {
    const std::unique_ptr<PreviewSnapshot> snapshot = snapshot_with(search_interface_wiring_state());
    const std::uint32_t id = 0;
    ASSERT_EQ(preview_select_results(snapshot.get(), &id, 1), 0);
    const SearchInterfaceLists selection = search_interface_read_selection(snapshot.get());
    ASSERT_EQ(selection.lines.size(), 8u);
    // Widths fall while opacity rises, so the wide faint lines come first and the narrow opaque
    // core is drawn over them. The order of the lines therefore matters.
    const float widths[4] = {28.0f, 21.0f, 15.0f, 10.0f};
    const float alphas[4] = {0.10f, 0.18f, 0.32f, 1.0f};
    for (std::size_t i = 0; i < 8; ++i) {
        const HighlightLine& line = selection.lines[i];
        EXPECT_EQ(line.width, widths[i % 4]) << i;
        EXPECT_EQ(line.alpha, alphas[i % 4]) << i;
        EXPECT_EQ(line.red, 0.0f);
        EXPECT_EQ(line.green, 1.0f);
        EXPECT_EQ(line.blue, 0.0f);
        EXPECT_EQ(line.x1, i < 4 ? 0.0 : 100.5) << i;
        EXPECT_EQ(line.x2, i < 4 ? 100.0 : 200.0) << i;
        // The bytewise comparison of selections covers this field too, so it needs a fixed value.
        EXPECT_EQ(line.padding, 0u);
    }
}

// A selection call either replaces all the lists or leaves them all as they were. Each failing
// call is checked against a copy taken before the loop.
TEST(SearchInterface, FailedSelectionsKeepThePreviousOne) {
    const std::unique_ptr<PreviewSnapshot> snapshot = snapshot_with(search_interface_wiring_state());
    const std::uint32_t chosen[2] = {0, 1};
    ASSERT_EQ(preview_select_results(snapshot.get(), chosen, 2), 0);
    const SearchInterfaceLists before = search_interface_read_selection(snapshot.get());
    ASSERT_FALSE(before.lines.empty());
    // Ids run from 0 to 6 for the seven records, so 7 is the first one out of range. A record
    // added to the shared state has to be counted here too.
    const std::uint32_t record_count = 7;
    // Every id in this list is the valid id 0, so the number of ids alone causes the refusal.
    const std::vector<std::uint32_t> too_many(200'001, 0);
    struct Case {
        const char* name;
        const std::uint32_t* ids;
        std::uint32_t count;
        const char* message;
    };
    // The valid id comes first, so the call fails after it has already met a usable record, and
    // nothing of that record may show.
    const std::uint32_t stale[2] = {0, record_count};
    const std::vector<Case> cases = {
        {"an id equal to the record count", stale, 2, "查找结果已失效"},
        {"200001 ids", too_many.data(), 200'001, "选中查找结果超过安全范围"},
        {"null ids with a count", nullptr, 1, "查找选择参数无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preview_select_results(snapshot.get(), c.ids, c.count), -1);
        EXPECT_EQ(last_error_utf8(), c.message);
        EXPECT_TRUE(search_interface_read_selection(snapshot.get()) == before);
    }
    // 200000 ids are accepted; count 0 empties the lists and keeps their storage.
    const std::vector<std::uint32_t> many(200'000, 1);
    ASSERT_EQ(preview_select_results(snapshot.get(), many.data(), 200'000), 0);
    // Two hundred thousand copies of id 1 act like a single one: the baseline's terminals 272 and
    // 288 get one marker each.
    EXPECT_EQ(preview_count_markers(snapshot.get()), 2u);
    preview_clear_selection(snapshot.get());
    EXPECT_EQ(preview_count_highlight_lines(snapshot.get()), 0u);
    EXPECT_EQ(preview_count_route_segments(snapshot.get()), 0u);
    EXPECT_EQ(preview_count_markers(snapshot.get()), 0u);
    EXPECT_EQ(snapshot->search_selection.marker_items.size(), 0u);
    // Clearing keeps the vector's capacity, so the next selection can reuse the memory.
    EXPECT_GT(snapshot->search_selection.highlight_lines.capacity(), 0u);
    // Fills the lists again, so that the null pointer with count 0 on the next call has something
    // to clear.
    ASSERT_EQ(preview_select_results(snapshot.get(), chosen, 2), 0);
    ASSERT_EQ(preview_select_results(snapshot.get(), nullptr, 0), 0);
    EXPECT_TRUE(search_interface_read_selection(snapshot.get()) == SearchInterfaceLists{});
}

// Sets each cap to exactly what the choice needs, then lowers one at a time by one. A value equal
// to its cap passes and one above it is refused with that cap's own message.
TEST(SearchInterface, EachCapWithItsMessage) {
    const std::shared_ptr<SearchState> state = search_interface_wiring_state();
    // Ids 0 and 1 need 16 lines, 4 segments, 3 markers and 4 links.
    const std::uint32_t chosen[2] = {0, 1};
    // The clip yields 4 lines, 1 segment, 1 marker and 1 link. Each number differs from what the
    // new choice needs, so comparing sizes is enough to notice a partly replaced selection.
    const std::uint32_t previous = 2;
    struct Case {
        const char* name;
        SelectionLimits limits;
        const char* message;
    };
    // Takes the caps in the order lines, segments, markers, links, which is the order of the
    // numbers in the rows below.
    const auto with = [](std::size_t lines, std::size_t segments, std::size_t markers, std::size_t links) {
        SelectionLimits limits;
        limits.highlight_lines = lines;
        limits.route_segments = segments;
        limits.markers = markers;
        limits.marker_links = links;
        return limits;
    };
    const std::vector<Case> cases = {
        {"every cap just met", with(16, 4, 3, 4), nullptr},
        {"lines", with(15, 4, 3, 4), "关联路径亮显超过安全范围"},
        {"segments", with(16, 3, 3, 4), "关联路径超过安全范围"},
        {"markers", with(16, 4, 2, 4), "查找标记超过安全范围"},
        {"links", with(16, 4, 3, 3), "查找标记关联超过安全范围"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchSelection selection;
        // The function returns a message on failure and nothing on success, so false here means
        // that the earlier selection is in place.
        ASSERT_FALSE(select_search_results(*state, selection, 0, &previous, 1));
        const SearchSelection before = selection;
        const std::optional<std::string> message =
            select_search_results(*state, selection, 0, chosen, 2, c.limits);
        // A missing message and a null expectation both become an empty string, so one comparison
        // serves success and failure.
        EXPECT_EQ(message.value_or(""), c.message ? c.message : "");
        if (!c.message) {
            EXPECT_EQ(selection.highlight_lines.size(), 16u);
            continue;
        }
        EXPECT_EQ(selection.markers.size(), before.markers.size());
        EXPECT_EQ(selection.marker_items, before.marker_items);
        EXPECT_EQ(selection.highlight_lines.size(), before.highlight_lines.size());
        EXPECT_EQ(selection.route_segments.size(), before.route_segments.size());
    }
}

// Checks the overlays built before they become lines: four for each source, first the wires by
// handle and then the paths. Paths are numbered in the order of the chosen records, after repeated
// ones are dropped.
TEST(SearchInterface, OverlaySourcesOfChosenRecords) {
    const std::shared_ptr<SearchState> state = search_interface_wiring_state();
    const std::vector<SearchRecord>& records = state->index.records;
    struct Case {
        const char* name;
        std::vector<std::size_t> records;
        std::vector<std::string> sources;  // the name of every fourth item, without its suffix
    };
    const std::vector<Case> cases = {
        {"handles joined, sorted and unique",
         {0, 1},
         {"halvet-highlight-100", "halvet-highlight-101", "halvet-fitted-circuit-0"}},
        {"a repeated path once", {1, 6}, {"halvet-highlight-101", "halvet-fitted-circuit-0"}},
        {"paths in record order",
         {2, 1},
         {"halvet-highlight-101", "halvet-fitted-circuit-0", "halvet-fitted-circuit-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These pointers refer into the state's record vector, so that vector must not grow while
        // they are in use.
        std::vector<const SearchRecord*> chosen;
        for (const std::size_t r : c.records)
            chosen.push_back(&records[r]);
        const std::vector<HighlightOverlay> overlays = build_search_selection(*state, chosen);
        // The loop below steps by four and reads the first layer of each source, so the total has
        // to be a multiple that matches the expected sources.
        ASSERT_EQ(overlays.size(), 4 * c.sources.size());
        for (std::size_t i = 0; i < overlays.size(); i += 4)
            EXPECT_EQ(overlays[i].name, c.sources[i / 4] + "-glow-0");
    }
    // The path of record 2 comes first when record 2 does.
    const std::vector<HighlightOverlay> clip_first =
        build_search_selection(*state, {&records[2], &records[1]});
    // Overlays 0 to 3 are wire 101, 4 to 7 the clip's path of two points and 8 to 11 the
    // baseline's path of three. The point counts show which path came first.
    EXPECT_EQ(clip_first[4].points_high.size(), 2u);
    EXPECT_EQ(clip_first[8].points_high.size(), 3u);
}

// The job of the override seam: a snapshot without search data.
PreviewBuildResult search_interface_bare_job(const std::string&, PreviewProgressCallback) {
    // A default snapshot has no search state, which is what the test after this needs from an
    // opened drawing.
    return PreviewSnapshot{};
}

TEST(SearchInterface, SnapshotsWithoutSearchState) {
    set_preview_job_override_for_testing(&search_interface_bare_job);
    PreviewSnapshot* opened = nullptr;
    const std::u16string path = u"bare.dxf";
    const std::int32_t status = preview_open_drawing(testing_preview::units_of(path), &opened, nullptr);
    // The override is removed before the status is asserted, so a failed open cannot leave it set
    // for other tests.
    set_preview_job_override_for_testing(nullptr);
    ASSERT_EQ(status, 0);
    PreviewSnapshot made;
    // One snapshot comes from the open call and the other is built directly; both have to behave
    // alike.
    for (PreviewSnapshot* s : {opened, &made}) {
        std::uint32_t total = 9, exact = 9, ids[1] = {9};
        const std::u16string keyword = u"k1";
        EXPECT_EQ(preview_search_texts(s, testing_preview::units_of(keyword), 0, 0, ids, 1, &total, &exact),
                  -1);
        EXPECT_EQ(last_error_utf8(), "当前快照没有原图查找数据，请重新打开 DWG/DXF");
        // The missing search data is noticed before the outputs are touched, unlike a refused
        // keyword, which sets the counts to 0.
        EXPECT_EQ(total, 9u);
        EXPECT_EQ(preview_select_results(s, ids, 1), -1);
        EXPECT_EQ(last_error_utf8(), "当前图纸没有查找数据");
        // Clearing returns no status; without search data it has to be harmless, and the getters
        // below still report empty lists.
        preview_clear_selection(s);
        EXPECT_EQ(preview_get_search_results(s), nullptr);
        EXPECT_EQ(preview_get_result_chars(s), nullptr);
        EXPECT_EQ(preview_get_search_items(s), nullptr);
        EXPECT_EQ(preview_count_result_texts(s, 0), 0u);
        EXPECT_EQ(preview_get_result_texts(s, 0), nullptr);
        EXPECT_EQ(preview_count_markers(s), 0u);
        EXPECT_EQ(preview_get_markers(s), nullptr);
        EXPECT_EQ(preview_get_marker_items(s), nullptr);
        EXPECT_EQ(preview_count_route_segments(s), 0u);
        EXPECT_EQ(preview_get_route_segments(s), nullptr);
        EXPECT_EQ(preview_count_highlight_lines(s), 0u);
        EXPECT_EQ(preview_get_highlight_lines(s), nullptr);
        ReadSummary summary{};
        // The code -2 means that there is no summary to give; a null output on a snapshot that has
        // one gives -1 instead.
        EXPECT_EQ(preview_get_read_summary(s, &summary), -2);
    }
    // The opened snapshot belongs to the caller and must be released once, while the other one is
    // a local object and must not be passed here.
    preview_release_snapshot(opened);
    std::uint32_t total = 0, exact = 0;
    // A null snapshot is refused even with a count of 0, which on a real snapshot with search data
    // would clear the selection.
    EXPECT_EQ(preview_select_results(nullptr, nullptr, 0), -1);
    EXPECT_EQ(last_error_utf8(), "图纸查找数据无效");
    // The keyword is null as well, and the message shows that the snapshot is checked first.
    EXPECT_EQ(preview_search_texts(nullptr, nullptr, 0, 0, nullptr, 0, &total, &exact), -1);
    EXPECT_EQ(last_error_utf8(), "图纸查找数据无效");
}

TEST(SearchInterface, StateGetters) {
    const std::shared_ptr<SearchState> state = search_interface_wiring_state();
    state->load_summary.version_number = 1015;
    state->load_summary.reader_count = 3;
    const std::unique_ptr<PreviewSnapshot> snapshot = snapshot_with(state);
    // The texts of each item are replaced by known ones: item 1 gets 4 and 2, the others none. The
    // list needs one entry per item, since the getters look it up by item index.
    snapshot->search_item_texts.clear();
    for (std::size_t item = 0; item < state->items.size(); ++item)
        snapshot->search_item_texts.push_back(item == 1 ? std::vector<std::uint32_t>{4, 2}
                                                        : std::vector<std::uint32_t>{});
    const PreviewSnapshot* s = snapshot.get();
    // The getters hand out the state's own storage without copying, so the pointers are good only
    // as long as that state and its vectors stay as they are.
    EXPECT_EQ(preview_get_search_results(s), state->results.data());
    EXPECT_EQ(preview_get_result_chars(s), state->result_text.data());
    EXPECT_EQ(preview_get_search_items(s), state->items.data());
    struct Case {
        std::uint32_t item;
        std::vector<std::uint32_t> texts;
    };
    const std::uint32_t item_count = static_cast<std::uint32_t>(state->items.size());
    // Besides an item with texts and one without, the rows try the first index past the end and
    // the largest possible one; both must give a count of 0 and a null pointer.
    for (const Case& c : std::vector<Case>{{0, {}}, {1, {4, 2}}, {item_count, {}}, {UINT32_MAX, {}}}) {
        EXPECT_EQ(preview_count_result_texts(s, c.item), c.texts.size()) << c.item;
        const std::uint32_t* texts = preview_get_result_texts(s, c.item);
        if (c.texts.empty()) {
            EXPECT_EQ(texts, nullptr) << c.item;
        } else {
            ASSERT_NE(texts, nullptr);
            EXPECT_EQ(std::vector<std::uint32_t>(texts, texts + c.texts.size()), c.texts);
        }
    }
    ReadSummary summary;
    // Every byte starts as 0xAB, so any byte the call failed to write would show up in the
    // comparison with the state's summary.
    std::memset(&summary, 0xAB, sizeof(summary));
    ASSERT_EQ(preview_get_read_summary(s, &summary), 0);
    EXPECT_EQ(std::memcmp(&summary, &state->load_summary, sizeof(summary)), 0);
    EXPECT_EQ(preview_get_read_summary(s, nullptr), -1);
}

}  // namespace
}  // namespace cad
