// Search and selection through the C interface on the wiring drawings: the queries of the
// branch-attribute drawing in each of its three forms, the highlight lines, route segments and
// markers of wire, base-wire, clip, sheath and text records, the failed selection that keeps the
// previous one, the routed wire of the node-link drawing, and the select-all invariants.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/search_entry.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/selection_support.h"
#include "tests/support/electrical_drawing.h"

namespace cad {
namespace {

using testing_preview::last_error_utf8;
using testing_preview::TempFolder;

// A wiring drawing written in one form and opened through the interface; released with the object.
struct WiringSelectionOpen {
    // A constructor cannot use ASSERT_*, so a failure is kept in message and each test asserts
    // ok() before it touches the snapshot.
    WiringSelectionOpen(const test::WiringDrawing& drawing, test::ElectricalForm form) {
        std::string error;
        const std::vector<std::uint8_t> bytes = test::write_wiring_drawing(drawing, form, &error);
        if (bytes.empty()) {
            message = error;
            return;
        }
        const std::filesystem::path file =
            folder.write("wiring_selection.dxf", std::string(bytes.begin(), bytes.end()));
        const std::u16string units = testing_preview::utf16_of(testing_preview::utf8_of(file));
        // A nonzero status means the open failed; its reason is fetched at once, before another
        // interface call is made.
        if (preview_open_drawing(testing_preview::units_of(units), &snapshot, nullptr) != 0) {
            message = last_error_utf8();
        } else if (snapshot->search_state == nullptr) {
            message = "no search state";
        }
    }
    // Also runs after a failed open, when the pointer may still be null.
    ~WiringSelectionOpen() { preview_release_snapshot(snapshot); }
    // A copy would hold the same snapshot pointer and release it a second time.
    WiringSelectionOpen(const WiringSelectionOpen&) = delete;
    WiringSelectionOpen& operator=(const WiringSelectionOpen&) = delete;

    // Both parts are needed. A snapshot without a search state is not null but has a message, and
    // a writer that fails without giving a reason leaves the message empty but the snapshot null.
    bool ok() const { return snapshot != nullptr && message.empty(); }

    // Held as a member so that the folder lives as long as the opened drawing. The destructor body
    // releases the snapshot before members are destroyed.
    TempFolder folder;
    // Starts as null because the constructor can return before the open call, and both ok() and
    // the destructor read it.
    PreviewSnapshot* snapshot = nullptr;
    std::string message;
};

// The four selection lists as the front end reads them.
struct WiringSelectionLists {
    std::vector<HighlightLine> lines;
    std::vector<RouteSegment> segments;
    std::vector<SearchMarker> markers;
    // The result ids linked to each marker, one marker's run after another. A marker finds its own
    // run through first_link and link_count.
    std::vector<std::uint32_t> marker_items;
};

// Copies the lists out of the snapshot, so that a selection can be kept and compared with the
// state after a later call.
WiringSelectionLists wiring_selection_read(const PreviewSnapshot* s) {
    WiringSelectionLists out;
    const HighlightLine* lines = preview_get_highlight_lines(s);
    out.lines.assign(lines, lines + preview_count_highlight_lines(s));
    const RouteSegment* segments = preview_get_route_segments(s);
    out.segments.assign(segments, segments + preview_count_route_segments(s));
    const SearchMarker* markers = preview_get_markers(s);
    out.markers.assign(markers, markers + preview_count_markers(s));
    // The length of the item list is not asked for separately: it is the sum of the markers' link
    // counts. Four markers with 2, 2, 1 and 1 links mean six ids to copy.
    std::size_t links = 0;
    for (const SearchMarker& marker : out.markers)
        links += marker.link_count;
    const std::uint32_t* items = preview_get_marker_items(s);
    out.marker_items.assign(items, items + links);
    return out;
}

// Compares raw memory, which is stricter than comparing chosen fields, since padding fields count
// too. It suits plain structs whose bytes are completely set.
template <typename T>
bool wiring_selection_same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    // Sizes are compared first, so memcmp stays within both buffers. Empty vectors skip it,
    // because their data() may be null and memcmp must not be given a null pointer.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool wiring_selection_same(const WiringSelectionLists& a, const WiringSelectionLists& b) {
    return wiring_selection_same_bytes(a.lines, b.lines) &&
           wiring_selection_same_bytes(a.segments, b.segments) &&
           wiring_selection_same_bytes(a.markers, b.markers) &&
           wiring_selection_same_bytes(a.marker_items, b.marker_items);
}

// Returns the interface's status, 0 for success. An empty list goes through as count 0, which
// clears the selection.
std::int32_t wiring_select(PreviewSnapshot* s, const std::vector<std::uint32_t>& ids) {
    return preview_select_results(s, ids.data(), static_cast<std::uint32_t>(ids.size()));
}

struct WiringSearch {
    // Anything but 0 is a failure, so a search that has not run does not look successful.
    std::int32_t status = -1;
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    std::vector<std::uint32_t> ids;
};

// The counting call, then the full call into a buffer of that size.
WiringSearch wiring_search(PreviewSnapshot* s, std::uint32_t category, std::uint32_t mode,
                           const std::u16string& keyword) {
    WiringSearch out;
    const std::uint16_t* units = testing_preview::units_of(keyword);
    // With no buffer and a capacity of 0, this call delivers just the two totals.
    out.status = preview_search_texts(s, units, category, mode, nullptr, 0, &out.total, &out.exact);
    if (out.status != 0) return out;
    // Filled with a value that is no record id here, so a slot left unwritten shows up. Zero would
    // not do, because record 0 is a real hit in these tests.
    out.ids.assign(out.total, 0xFFFFFFFFu);
    std::uint32_t total = 0, exact = 0;
    out.status = preview_search_texts(s, units, category, mode, out.ids.data(), out.total, &total, &exact);
    // Both calls must report the same totals. The -9 is this helper's own code and makes the
    // caller's check for status 0 fail.
    if (total != out.total || exact != out.exact) out.status = -9;
    return out;
}

// Segments written as "x1,y1-x2,y2".
std::vector<std::string> wiring_segment_texts(const std::vector<RouteSegment>& segments) {
    std::vector<std::string> out;
    for (const RouteSegment& g : segments) {
        std::ostringstream text;
        // Relies on the default stream format, which writes 100.0 as 100 and keeps 100.5, so the
        // expected strings can stay short.
        text << g.x1 << ',' << g.y1 << '-' << g.x2 << ',' << g.y2;
        out.push_back(text.str());
    }
    return out;
}

// A marker refers to an item by index. Going on to the item's handle lets the tests name the
// drawing's blocks without depending on how items are numbered.
std::vector<Handle> wiring_marker_handles(const PreviewSnapshot* s, const WiringSelectionLists& selection) {
    std::vector<Handle> handles;
    for (const SearchMarker& marker : selection.markers)
        handles.push_back(preview_get_search_items(s)[marker.item].handle);
    return handles;
}

TEST(WiringSelection, BranchAttributeDrawingInEveryForm) {
    // The two wires do not touch: W1 ends at 100 and W2 starts at 100.5. The gap is kept in the
    // segments, not bridged.
    const std::vector<std::string> w1_w2 = {"0,0-100,0", "100.5,0-200,0"};
    // marker_handles, first_results and kinds have one entry for each marker. marker_items holds
    // the link runs of those markers joined together.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> ids;
        std::size_t lines;
        std::vector<std::string> segments;
        std::vector<Handle> marker_handles;
        std::vector<std::uint32_t> first_results;
        std::vector<std::uint32_t> kinds;
        std::vector<std::uint32_t> marker_items;
    };
    // Each segment is drawn in four lines, so two segments give 8 and the clip's one gives 4.
    // Adding base-wire 8 to wire 0 brings no new segments. Markers 256 and 272 then belong to both
    // records and link to 0 and 8, while 288 and 304 link to 8 alone, which gives 0,8,0,8,8,8.
    // Repeating or reordering the ids changes nothing.
    const std::vector<Case> cases = {
        {"the wire 101", {0}, 8, w1_w2, {256, 272}, {0, 0}, {4, 4}, {0, 0}},
        // A base-wire record's anchors are its wires' terminals.
        {"the wire and its base wire",
         {0, 8},
         8,
         w1_w2,
         {256, 272, 288, 304},
         {0, 0, 8, 8},
         {4, 4, 4, 4},
         {0, 8, 0, 8, 8, 8}},
        {"repeated and unordered ids",
         {8, 0, 8},
         8,
         w1_w2,
         {256, 272, 288, 304},
         {0, 0, 8, 8},
         {4, 4, 4, 4},
         {0, 8, 0, 8, 8, 8}},
        // The clip's wire is W4; its one marker stands on the clip itself.
        {"the clip K1", {13}, 4, {"0,100-100,100"}, {528}, {13}, {8}, {13}},
        {"the sheath S1", {12}, 0, {}, {512}, {12}, {7}, {12}},
        {"nothing chosen", {}, 0, {}, {}, {}, {}, {}},
    };
    for (const test::ElectricalForm form : test::ALL_ELECTRICAL_FORMS) {
        SCOPED_TRACE(test::electrical_form_name(form));
        // Opened afresh for each form and released at the end of the round. The object is const,
        // but the snapshot it points to can still take selections.
        const WiringSelectionOpen opened(test::wiring_mode0_drawing(), form);
        ASSERT_TRUE(opened.ok()) << opened.message;
        PreviewSnapshot* s = opened.snapshot;
        // The queries.
        const WiringSearch wire = wiring_search(s, 2, 1, u"101");
        ASSERT_EQ(wire.status, 0) << last_error_utf8();
        EXPECT_EQ(wire.total, 1u);
        EXPECT_EQ(wire.exact, 1u);
        EXPECT_EQ(wire.ids, (std::vector<std::uint32_t>{0}));
        // Category 0 covers every category. The totals match those that the core query gives for
        // the same keyword in BranchAttributeQueries.
        const WiringSearch every = wiring_search(s, 0, 0, u"101");
        ASSERT_EQ(every.status, 0) << last_error_utf8();
        EXPECT_EQ(every.total, 5u);
        EXPECT_EQ(every.exact, 3u);
        // The fixed positions below need all five ids to be there.
        ASSERT_EQ(every.ids.size(), 5u);
        EXPECT_EQ(every.ids[0], 0u);
        EXPECT_EQ(every.ids[3], 8u);
        EXPECT_EQ(every.ids[4], 10u);
        // The selections.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases share one snapshot, so each call has to replace the selection before it.
            // Anything left over would show in the counts, above all in the last case, which
            // expects empty lists.
            ASSERT_EQ(wiring_select(s, c.ids), 0) << last_error_utf8();
            const WiringSelectionLists selection = wiring_selection_read(s);
            EXPECT_EQ(selection.lines.size(), c.lines);
            EXPECT_EQ(wiring_segment_texts(selection.segments), c.segments);
            EXPECT_EQ(wiring_marker_handles(s, selection), c.marker_handles);
            std::vector<std::uint32_t> first_results, kinds;
            // The link runs must follow one another without gaps or overlap. For the wire with its
            // base-wire, the link counts 2, 2, 1 and 1 require first links of 0, 2, 4 and 5.
            std::uint32_t next_link = 0;
            for (const SearchMarker& marker : selection.markers) {
                first_results.push_back(marker.first_result);
                kinds.push_back(marker.kind_code);
                EXPECT_EQ(marker.first_link, next_link);
                next_link += marker.link_count;
            }
            EXPECT_EQ(first_results, c.first_results);
            EXPECT_EQ(kinds, c.kinds);
            EXPECT_EQ(selection.marker_items, c.marker_items);
        }
    }
}

TEST(WiringSelection, GlowAndCoreLinesOfTheWire) {
    const WiringSelectionOpen opened(test::wiring_mode0_drawing(), test::ElectricalForm::AsciiUtf8);
    ASSERT_TRUE(opened.ok()) << opened.message;
    ASSERT_EQ(wiring_select(opened.snapshot, {0}), 0) << last_error_utf8();
    const WiringSelectionLists selection = wiring_selection_read(opened.snapshot);
    ASSERT_EQ(selection.lines.size(), 8u);
    // Four passes are drawn for each segment, from a wide, faint glow to a narrow, opaque core.
    // For line i, i % 4 gives the pass and i / 4 the segment.
    const float widths[4] = {28.0f, 21.0f, 15.0f, 10.0f};
    const float alphas[4] = {0.10f, 0.18f, 0.32f, 1.0f};
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const HighlightLine& line = selection.lines[i];
        EXPECT_EQ(line.width, widths[i % 4]);
        EXPECT_EQ(line.alpha, alphas[i % 4]);
        EXPECT_EQ(line.red, 0.0f);
        EXPECT_EQ(line.green, 1.0f);
        EXPECT_EQ(line.blue, 0.0f);
        // W1 first, then W2, each in its own direction.
        EXPECT_EQ(line.x1, i < 4 ? 0.0 : 100.5);
        EXPECT_EQ(line.x2, i < 4 ? 100.0 : 200.0);
        EXPECT_EQ(line.y1, 0.0);
        EXPECT_EQ(line.y2, 0.0);
        // Must be zero because selections are compared byte by byte, where leftover padding would
        // make equal lines differ.
        EXPECT_EQ(line.padding, 0u);
    }
}

TEST(WiringSelection, TextRecordsGiveMarkersUnderTheirOwnKeys) {
    const WiringSelectionOpen opened(test::wiring_mode0_drawing(), test::ElectricalForm::AsciiUtf8);
    ASSERT_TRUE(opened.ok()) << opened.message;
    PreviewSnapshot* s = opened.snapshot;
    const SearchState& state = *s->search_state;
    std::size_t texts = 0;
    for (std::uint32_t id = 0; id < state.index.records.size(); ++id) {
        const SearchRecord& record = state.index.records[id];
        // Relies on the enum order: the linked kinds come before Text, so this leaves the text and
        // attribute records.
        if (record.kind < SearchRecordKind::Text) continue;
        SCOPED_TRACE(record.key);
        ++texts;
        ASSERT_EQ(wiring_select(s, {id}), 0) << last_error_utf8();
        const WiringSelectionLists selection = wiring_selection_read(s);
        EXPECT_TRUE(selection.lines.empty());
        EXPECT_TRUE(selection.segments.empty());
        // Asserted because the first marker is read below. A text record has no wire to highlight,
        // so this marker is its whole selection.
        ASSERT_EQ(selection.markers.size(), 1u);
        EXPECT_EQ(selection.markers[0].first_result, id);
        EXPECT_EQ(selection.marker_items, (std::vector<std::uint32_t>{id}));
        ASSERT_EQ(state.result_anchors[id].size(), 1u);
        // The key is rebuilt from the handle of the anchor's item. If it equals the record's key,
        // the marker stands on the very entity that the record was made from.
        EXPECT_EQ(result_anchor_key(record, state.items[state.result_anchors[id][0].item].handle),
                  record.key);
        EXPECT_EQ(selection.markers[0].item, state.result_anchors[id][0].item);
    }
    // Fails if the loop skipped every record and so checked nothing.
    EXPECT_GT(texts, 0u);
}

TEST(WiringSelection, AStaleIdKeepsThePreviousSelection) {
    const WiringSelectionOpen opened(test::wiring_mode0_drawing(), test::ElectricalForm::AsciiUtf8);
    ASSERT_TRUE(opened.ok()) << opened.message;
    PreviewSnapshot* s = opened.snapshot;
    ASSERT_EQ(wiring_select(s, {0, 8}), 0) << last_error_utf8();
    const WiringSelectionLists before = wiring_selection_read(s);
    // There has to be a selection to keep, or the comparison after the failed call would prove
    // nothing.
    ASSERT_EQ(before.markers.size(), 4u);
    // Ids run from 0 to the count minus one, so the count itself is the smallest id that is out of
    // range.
    const std::uint32_t record_count = static_cast<std::uint32_t>(s->search_state->index.records.size());
    EXPECT_EQ(wiring_select(s, {record_count}), -1);
    // The message says that the search results are no longer valid.
    EXPECT_EQ(last_error_utf8(), "查找结果已失效");
    // The lists are read again and compared with the earlier copy, which shows that the failed
    // call neither cleared nor partly replaced them.
    EXPECT_TRUE(wiring_selection_same(wiring_selection_read(s), before));
    // Count 0 empties all four lists.
    ASSERT_EQ(preview_select_results(s, nullptr, 0), 0);
    EXPECT_TRUE(wiring_selection_same(wiring_selection_read(s), WiringSelectionLists{}));
}

TEST(WiringSelection, LinkPointWire) {
    const WiringSelectionOpen opened(test::wiring_mode1_drawing(), test::ElectricalForm::AsciiUtf8);
    ASSERT_TRUE(opened.ok()) << opened.message;
    PreviewSnapshot* s = opened.snapshot;
    // The id comes from the search and is not fixed, so this test does not depend on record order;
    // the key then confirms that the right wire was found.
    const WiringSearch found = wiring_search(s, 2, 1, u"201");
    ASSERT_EQ(found.status, 0) << last_error_utf8();
    ASSERT_EQ(found.ids.size(), 1u);
    EXPECT_EQ(s->search_state->index.records[found.ids[0]].key, "wire:31:201:256-272");
    ASSERT_EQ(wiring_select(s, found.ids), 0) << last_error_utf8();
    const WiringSelectionLists selection = wiring_selection_read(s);
    EXPECT_EQ(selection.lines.size(), 8u);
    // Here the two segments meet at x = 100, unlike the branch-attribute drawing with its gap up
    // to 100.5.
    EXPECT_EQ(wiring_segment_texts(selection.segments),
              (std::vector<std::string>{"0,0-100,0", "100,0-200,0"}));
    EXPECT_EQ(wiring_marker_handles(s, selection), (std::vector<Handle>{256, 272}));
}

TEST(WiringSelection, NodeLinkWireHighlightsItsRoute) {
    const WiringSelectionOpen opened(test::wiring_mode2_drawing(), test::ElectricalForm::AsciiUtf8);
    ASSERT_TRUE(opened.ok()) << opened.message;
    PreviewSnapshot* s = opened.snapshot;
    const WiringSearch found = wiring_search(s, 2, 1, u"12.1");
    ASSERT_EQ(found.status, 0) << last_error_utf8();
    ASSERT_EQ(found.ids.size(), 1u);
    // A reference into the state's own records. Its address is passed on below, after the
    // selection has been made.
    const SearchRecord& record = s->search_state->index.records[found.ids[0]];
    EXPECT_EQ(record.key, "wire:31:12.1:256-272");
    ASSERT_EQ(wiring_select(s, found.ids), 0) << last_error_utf8();
    const WiringSelectionLists selection = wiring_selection_read(s);
    // Three route points make two segments, and each is drawn in four passes.
    EXPECT_EQ(selection.lines.size(), 8u);
    EXPECT_EQ(wiring_segment_texts(selection.segments),
              (std::vector<std::string>{"0,0-150,80", "150,80-300,0"}));
    // Every line comes from the route overlay; the wire has no entity overlay.
    const std::vector<HighlightOverlay> overlays = build_search_selection(*s->search_state, {&record});
    std::vector<std::string> names;
    for (const HighlightOverlay& overlay : overlays)
        names.push_back(overlay.name);
    // Glow passes come first and the core last, so the core is drawn over them. Each of the four
    // overlays covers both segments, which accounts for the 8 lines.
    EXPECT_EQ(names,
              (std::vector<std::string>{"halvet-fitted-circuit-0-glow-0", "halvet-fitted-circuit-0-glow-1",
                                        "halvet-fitted-circuit-0-glow-2", "halvet-fitted-circuit-0-core"}));
}

TEST(WiringSelection, SelectAllInvariants) {
    struct Case {
        const char* name;
        test::WiringDrawing drawing;
    };
    // Covers the three link modes, each with and without its optional parts, so that the
    // invariants also meet split pairs, a sheath and a wire without a route.
    const Case cases[] = {
        {"branch attributes", test::wiring_mode0_drawing()},
        {"branch attributes with 106", test::wiring_mode0_drawing(true)},
        {"link points", test::wiring_mode1_drawing()},
        {"link points with a sheath", test::wiring_mode1_drawing(true)},
        {"node links", test::wiring_mode2_drawing(true, true)},
        {"node links without the middle", test::wiring_mode2_drawing(false)},
    };
    for (const Case& c : cases) {
        for (const test::ElectricalForm form : test::ALL_ELECTRICAL_FORMS) {
            SCOPED_TRACE(test::electrical_form_name(form));
            const WiringSelectionOpen opened(c.drawing, form);
            // The trace names just the form, so the drawing's name is added to the message here
            // and passed on to the invariant check.
            ASSERT_TRUE(opened.ok()) << c.name << ": " << opened.message;
            testing_selection::expect_selection_invariants(opened.snapshot, c.name);
        }
    }
}

}  // namespace
}  // namespace cad
