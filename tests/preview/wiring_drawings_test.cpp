// Wiring drawings of the three link modes, written in three forms (ASCII UTF-8, binary, ASCII GBK)
// and opened through the preview build: wire-number, base-wire, loop, sheath and clip records with
// their notes, counts, routes, details, aliases, boxes and items, and the queries over them.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/utf8.h"
#include "core/preview/build.h"
#include "core/preview/preview_snapshot.h"
#include "core/search/free_search.h"
#include "tests/preview/preview_support.h"
#include "tests/support/electrical_drawing.h"

namespace cad {
namespace {

using namespace testing_preview;

// The search state of a wiring drawing opened from one form, with the scene texts of its items in
// the snapshot it opened with.
struct WiringOpen {
    // Null when opening failed: open_wiring has then already recorded the failure, so a test
    // checks this pointer before it reads anything else.
    std::shared_ptr<SearchState> state;
    ItemSceneTexts item_texts;
    // Lets a test that needs no scene texts assign the result straight to a shared_ptr. The copied
    // pointer keeps the search state alive after the temporary and its texts are gone.
    operator std::shared_ptr<SearchState>() const { return state; }
};

// Goes through a real file: the drawing is written as bytes in the given form, saved in a
// temporary folder and handed to build_preview. Failures are recorded with ADD_FAILURE because
// ASSERT_* needs a function returning void; the caller sees them as a null state.
WiringOpen open_wiring(const test::WiringDrawing& drawing, test::ElectricalForm form) {
    std::string error;
    const std::vector<std::uint8_t> bytes = test::write_wiring_drawing(drawing, form, &error);
    if (bytes.empty()) {
        ADD_FAILURE() << error;
        return {};
    }
    // Stays in scope until the function returns, so the folder outlives the build that reads the
    // file in it.
    TempFolder folder;
    const std::filesystem::path file = folder.write("wiring.dxf", std::string(bytes.begin(), bytes.end()));
    PreviewBuildResult built = build_preview(utf8_of(file), nullptr);
    // The build gives either an error text or a snapshot. Ruling out the text first keeps std::get
    // below from throwing.
    if (const std::string* failure = std::get_if<std::string>(&built)) {
        ADD_FAILURE() << *failure;
        return {};
    }
    PreviewSnapshot& snapshot = std::get<PreviewSnapshot>(built);
    if (snapshot.search_state == nullptr) ADD_FAILURE() << "no search state";
    // The snapshot ends with this function. The state is shared, so copying its pointer is enough,
    // while the item texts belong to the snapshot and are moved out.
    return WiringOpen{snapshot.search_state, std::move(snapshot.search_item_texts)};
}

// Turns a start and length in the shared result_text pool into UTF-8. A range that runs past the
// pool is cut at its end: start 5 and length 4 in a pool of 7 give entries 5 and 6.
std::string wiring_pool_text(const SearchState& state, std::uint32_t start, std::uint32_t length) {
    std::string text;
    for (std::uint32_t i = start; i < start + length && i < state.result_text.size(); ++i) {
        // Values below 0x80 are the same single byte in UTF-8, so they skip the encoder.
        if (state.result_text[i] < 0x80) {
            text += static_cast<char>(state.result_text[i]);
        } else {
            platform::utf8_append(text, state.result_text[i]);
        }
    }
    return text;
}

// Everything the forms must agree on, as text.
std::string wiring_state_text(const SearchState& state, const ItemSceneTexts& item_texts) {
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart. With the default of six,
    // forms whose coordinates differ slightly would still give equal text.
    out.precision(17);
    for (std::size_t i = 0; i < state.index.records.size(); ++i) {
        const SearchRecord& r = state.index.records[i];
        // The three counts and the two route flags are printed without separators, so counts of 1,
        // 0 and 1 read 101. The text is compared, not parsed, so a fixed order is enough.
        out << r.key << '|' << r.text << '|' << r.detail() << '|' << r.wire_part().note << '|'
            << r.wire_part().association_counts.complete << r.wire_part().association_counts.incomplete
            << r.wire_part().association_counts.located_only << '|' << r.wire_part().has_route
            << r.wire_part().fully_routed << '|';
        // The box a result zooms to.
        if (i < state.results.size()) {
            // A result has the same index as its record. If there are fewer results than records,
            // the box stays blank instead of being read past the end.
            const SearchResult& result = state.results[i];
            out << result.min_x << ',' << result.min_y << ',' << result.max_x << ',' << result.max_y;
        }
        out << '|';
        for (const std::string& alias : r.alias_list())
            out << alias << ';';
        for (const Handle handle : r.wire_part().entity_handles)
            out << handle << ';';
        for (const auto& route : r.wire_part().routes) {
            for (const Point3& p : route)
                out << p.x << ' ' << p.y << ' ' << p.z << ';';
        }
        out << '\n';
    }
    for (std::size_t i = 0; i < state.items.size(); ++i) {
        const SearchItem& item = state.items[i];
        // Scene texts enter the comparison by their number, not their content. They are looked up
        // under the item's own index, so item_texts needs an entry for each item.
        out << item.handle << ' ' << wiring_pool_text(state, item.text_start, item.text_length) << ' '
            << item_texts[i].size() << '\n';
    }
    return out.str();
}

// Opens the drawing in every form; the first form's state, after checking the others agree.
WiringOpen open_wiring_all_forms(const test::WiringDrawing& drawing) {
    // A null state here means that no form has been taken as the reference yet.
    WiringOpen first;
    std::string first_text;
    for (const test::ElectricalForm form : test::ALL_ELECTRICAL_FORMS) {
        SCOPED_TRACE(test::electrical_form_name(form));
        WiringOpen opened = open_wiring(drawing, form);
        // The failure is already recorded in open_wiring. The empty result makes the caller's own
        // null check end the test.
        if (opened.state == nullptr) return {};
        const std::string text = wiring_state_text(*opened.state, opened.item_texts);
        if (first.state == nullptr) {
            // The text was built before this move, because opened no longer holds its state
            // afterwards.
            first = std::move(opened);
            first_text = text;
        } else {
            // A mismatch does not stop the loop, so the remaining forms are still compared with
            // the first.
            EXPECT_EQ(text, first_text);
        }
    }
    return first;
}

// What one record should hold. An unset optional leaves its field unchecked, while an empty value
// is itself an expectation: a note of {} is skipped, a note of "" requires the record to have no
// note.
struct WiringRecordCase {
    // Position in index.records and, when flags are checked, in results too.
    std::size_t id;
    const char* key;
    std::optional<std::string> note;
    std::optional<AssociationCounts> counts;
    std::optional<std::uint32_t> flags;
    std::optional<std::vector<Handle>> handles;
    std::optional<std::string> detail;
};

// Returns void so that ASSERT_LT can be used. A bad id ends this function and skips the cases
// after it, but the calling test carries on and must guard its own indexing. The EXPECT checks let
// one run report several differences.
void check_wiring_records(const SearchState& state, const std::vector<WiringRecordCase>& cases) {
    for (const WiringRecordCase& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_LT(c.id, state.index.records.size());
        const SearchRecord& r = state.index.records[c.id];
        EXPECT_EQ(r.key, c.key);
        if (c.note) {
            EXPECT_EQ(r.wire_part().note, *c.note);
        }
        if (c.counts) {
            EXPECT_EQ(r.wire_part().association_counts.complete, c.counts->complete);
            EXPECT_EQ(r.wire_part().association_counts.incomplete, c.counts->incomplete);
            EXPECT_EQ(r.wire_part().association_counts.located_only, c.counts->located_only);
        }
        // Flags are kept on the result, not on the record, and are read under the same id.
        if (c.flags) {
            EXPECT_EQ(state.results[c.id].flags, *c.flags);
        }
        if (c.handles) {
            EXPECT_EQ(r.wire_part().entity_handles, *c.handles);
        }
        if (c.detail) {
            EXPECT_EQ(r.detail(), *c.detail);
        }
    }
}

// Says that the marks were located but the drawing gives no connection path that can be confirmed.
// Wire 102 has it with counts 0, 0, 1 and no entity handles.
const std::string NOTE_LOCATED = "已定位关联标记；图纸未提供可确认的连接路径。";
// Says that the drawing has one real endpoint and that the other was neither copied nor guessed.
// Wire 103 is such a case: its key ends in the single handle 320.
const std::string NOTE_SINGLE = "图纸仅提供一个真实端点，已定位该端点；没有复制或猜测另一端。";
// Says that there are several real endpoints, that their marks are all shown and that no unique
// pair can be confirmed. Wire A105 has it, with the three handles 416, 432 and 448 in its key.
const std::string NOTE_MANY = "该线号包含多个真实端点，已显示全部关联标记；无法确认唯一两端组合。";

TEST(WiringDrawings, BranchAttributeRecords) {
    const WiringOpen opened = open_wiring_all_forms(test::wiring_mode0_drawing());
    const std::shared_ptr<SearchState>& state = opened.state;
    ASSERT_NE(state, nullptr);
    // The mode is checked first, since the expected records below depend on how the drawing's
    // links are read.
    EXPECT_EQ(state->index.plan.link_mode, 0);
    // The order is part of the expectation: wires, base-wires, loops, sheath, clip. A key holds
    // the number and its endpoint handles, so wire 104 appears twice, as 336-352 with entities and
    // as 336-368 merely located. A105 and a105 differ in case and stay separate. Base-wire 10
    // counts 1, 0, 1 and gets the short note; base-wire 11 has an incomplete path and gets the
    // note with three numbers.
    const std::vector<WiringRecordCase> cases = {
        {0, "wire:31:101:256-272", "", AssociationCounts{1, 0, 0}, 3u, std::vector<Handle>{672, 673},
         "孔 1 / 孔 2"},
        {1, "wire:31:102:288-304", NOTE_LOCATED, AssociationCounts{0, 0, 1}, 0u, std::vector<Handle>{}, ""},
        {2, "wire:31:103:320", NOTE_SINGLE, {}, {}, {}, {}},
        {3, "wire:31:104:336-352", "", {}, {}, std::vector<Handle>{672, 673}, {}},
        {4, "wire:31:104:336-368", NOTE_LOCATED, {}, {}, std::vector<Handle>{}, {}},
        {5, "wire:31:301:384-528", {}, {}, {}, std::vector<Handle>{675}, "卡点 K1"},
        {6, "wire:31:A105:416-432-448", NOTE_MANY, {}, {}, {}, {}},
        {7, "wire:31:a105:400", NOTE_SINGLE, {}, {}, {}, {}},
        {8, "baseline:31:10", "1 条已亮显，1 条仅定位。", AssociationCounts{1, 0, 1}, 1u, {}, {}},
        {9,
         "baseline:31:11",
         "0 条已完整亮显，1 条路径不完整，0 条仅定位。",
         AssociationCounts{0, 1, 0},
         {},
         {},
         {}},
        {10, "circuit:31:L1", "", AssociationCounts{1, 0, 0}, 3u, {}, {}},
        {11, "circuit:31:L9", "", AssociationCounts{1, 0, 0}, 3u, {}, {}},
        {12, "sheath:31:512", NOTE_LOCATED, AssociationCounts{0, 0, 0}, {}, {}, "H-01"},
        {13, "clip:31:528", {}, {}, 3u, std::vector<Handle>{675}, "L9"},
    };
    check_wiring_records(*state, cases);
    // Also protects the fixed indexes used below, because a failed assertion inside
    // check_wiring_records does not end this test.
    ASSERT_GT(state->index.records.size(), 14u);
    EXPECT_EQ(state->index.records[14].kind, SearchRecordKind::Attribute);
    const SearchRecord& wire = state->index.records[0];
    // Aliases keep their order and their repeats: the text, the detail, then the wire number and
    // the caption of each terminal. 101 therefore appears twice.
    EXPECT_EQ(wire.alias_list(), (std::vector<std::string>{"101", "孔 1 / 孔 2", "101", "孔 1", "孔 2"}));
    // The wire runs along y = 0 from x = 0 to x = 200. The box reaches 23.2 beyond each end and
    // 13.2 to either side, and is compared with a tolerance because it is computed.
    EXPECT_NEAR(wire.wire_part().focus_box.min.x, -23.2, 1e-9);
    EXPECT_NEAR(wire.wire_part().focus_box.min.y, -13.2, 1e-9);
    EXPECT_NEAR(wire.wire_part().focus_box.max.x, 223.2, 1e-9);
    EXPECT_NEAR(wire.wire_part().focus_box.max.y, 13.2, 1e-9);
    // Exact equality is meant here: the result carries the record's own value, not a second
    // computation of it.
    EXPECT_EQ(state->results[0].min_x, wire.wire_part().focus_box.min.x);
    // The terminals of its two wires together: 256 and 272 from wire 101, 288 and 304 from wire
    // 102.
    EXPECT_EQ(state->index.records[8].wire_part().terminals.size(), 4u);
    // Sheath and clip carry their own names as text, while the sheath number H-01 and the loop L9
    // are in the detail checked above.
    EXPECT_EQ(state->index.records[12].text, "S1");
    EXPECT_EQ(state->index.records[13].text, "K1");
    // Record 0's items are A and B, each linked to the scene text of its wire-number attribute.
    const SearchResult& result = state->results[0];
    // A result's items are one unbroken run in state.items that starts at first_item, so the count
    // has to be right before the loop walks it.
    ASSERT_EQ(result.item_count, 2u);
    const std::string labels[] = {"101 · 孔 1", "101 · 孔 2"};
    const Handle blocks[] = {256, 272};
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t item = result.first_item + i;
        EXPECT_EQ(state->items[item].handle, blocks[i]);
        EXPECT_EQ(wiring_pool_text(*state, state->items[item].text_start, state->items[item].text_length),
                  labels[i]);
        EXPECT_EQ(opened.item_texts[item].size(), 1u) << i;
    }
    // The sheath record has the sheath's own item only.
    EXPECT_EQ(state->results[12].item_count, 1u);
    EXPECT_EQ(state->items[state->results[12].first_item].handle, 512u);
}

TEST(WiringDrawings, BranchAttributeQueries) {
    // One form is enough here, since BranchAttributeRecords compares the states of the three.
    const std::shared_ptr<SearchState> state =
        open_wiring(test::wiring_mode0_drawing(), test::ElectricalForm::AsciiUtf8);
    ASSERT_NE(state, nullptr);
    struct Case {
        std::uint32_t category;
        std::uint32_t mode;
        const char* keyword;
        std::vector<std::size_t> hits;
        std::size_t exact;
    };
    // Categories 2 to 6 select wire, base-wire, loop, sheath and clip records in turn. Case is
    // ignored, and an exact hit goes by the text: k1 equals the clip's text K1 and counts, while
    // h-01 finds the sheath through its detail H-01 and does not.
    const Case cases[] = {
        {2, 1, "101", {0}, 1},   {3, 1, "10", {8}, 1},  {4, 0, "101", {10}, 0},
        {5, 0, "h-01", {12}, 0}, {6, 0, "k1", {13}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // Stops on a category code without a filter, before the optional is dereferenced.
        const std::optional<std::uint8_t> filter = search_category_filter(c.category);
        ASSERT_TRUE(filter.has_value());
        const std::vector<std::size_t> hits =
            search_query(state->index, state->query_texts, *filter, c.keyword, c.mode);
        EXPECT_EQ(hits, c.hits);
        EXPECT_EQ(count_exact_term_hits(state->query_texts, hits, split_query_terms(c.keyword)), c.exact);
    }
    // Every category: the wire record, the wire-number attributes of A and B, the base-wire and the
    // loop record.
    const std::vector<std::size_t> hits =
        search_query(state->index, state->query_texts, SEARCH_FILTER_ALL, "101", 0);
    // Hits are not in id order. The three exact ones come first, record 0 and two attributes whose
    // ids are 14 or more, followed by records 8 and 10, which match 101 without being equal to it.
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0], 0u);
    EXPECT_EQ(hits[3], 8u);
    EXPECT_EQ(hits[4], 10u);
    for (std::size_t i = 1; i <= 2; ++i) {
        const SearchRecord& attribute = state->index.records[hits[i]];
        EXPECT_EQ(attribute.kind, SearchRecordKind::Attribute);
        EXPECT_EQ(state->results[hits[i]].second_handle, i == 1 ? 256u : 272u);
    }
    EXPECT_EQ(count_exact_term_hits(state->query_texts, hits, {"101"}), 3u);
}

TEST(WiringDrawings, FourUnlinkedTerminalsSplitIntoPairs) {
    // The argument adds wire 106, whose four terminals have no links between them.
    const std::shared_ptr<SearchState> state =
        open_wiring(test::wiring_mode0_drawing(true), test::ElectricalForm::AsciiUtf8);
    ASSERT_NE(state, nullptr);
    std::vector<std::string> details;
    // Stays unset if the record is missing, so the comparison below then fails instead of passing
    // over it.
    std::optional<std::string> baseline;
    for (const SearchRecord& record : state->index.records) {
        // The kind is tested as well, because attribute records can carry the same number as their
        // text.
        if (record.kind == SearchRecordKind::Wire && record.text == "106")
            details.emplace_back(record.detail());
        if (record.key == "baseline:31:12") baseline = std::string(record.detail());
    }
    // The first terminal is paired with each of the others, so four terminals give three records,
    // not the six possible pairs.
    EXPECT_EQ(details, (std::vector<std::string>{"孔 1 / 孔 2", "孔 1 / 孔 3", "孔 1 / 孔 4"}));
    // The base-wire detail names three captions and then gives the total of four.
    EXPECT_EQ(baseline, "孔 1 / 孔 2 / 孔 3 等 4 处");
}

// Finds a record by key, so the tests below do not depend on record order. Returns null for an
// unknown key; otherwise the pointer leads into the state's own list and is valid while the caller
// holds that state unchanged.
const SearchRecord* wiring_record(const SearchState& state, const std::string& key) {
    const auto found = state.index.record_index.find(key);
    return found == state.index.record_index.end() ? nullptr : &state.index.records[found->second];
}

TEST(WiringDrawings, LinkPointRoutes) {
    const std::shared_ptr<SearchState> state = open_wiring_all_forms(test::wiring_mode1_drawing());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->index.plan.link_mode, 1);
    const SearchRecord* wire = wiring_record(*state, "wire:31:201:256-272");
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->wire_part().entity_handles, (std::vector<Handle>{672, 673}));
    EXPECT_EQ(wire->detail(), "X1 · 孔 1 / X2 · 孔 2");
    // The counterpart of LinkPointSheath: without the argument that adds the sheath, no such
    // record may appear.
    EXPECT_EQ(wiring_record(*state, "sheath:31:500"), nullptr);
}

TEST(WiringDrawings, LinkPointSheath) {
    // The same drawing without the sheath, kept to compare the terminal boxes at the end.
    const std::shared_ptr<SearchState> plain =
        open_wiring(test::wiring_mode1_drawing(), test::ElectricalForm::AsciiUtf8);
    const std::shared_ptr<SearchState> state = open_wiring_all_forms(test::wiring_mode1_drawing(true));
    ASSERT_NE(state, nullptr);
    ASSERT_NE(plain, nullptr);
    const SearchRecord* sheath = wiring_record(*state, "sheath:31:500");
    ASSERT_NE(sheath, nullptr);
    EXPECT_EQ(sheath->text, "X1");
    // Without a sheath number the detail lists the captions of its members' terminals.
    EXPECT_EQ(sheath->alias_list(), (std::vector<std::string>{"X1", "X1 · 孔 1 / X2 · 孔 2"}));
    EXPECT_EQ(sheath->wire_part().member_count, 1u);
    EXPECT_EQ(sheath->wire_part().association_counts.complete, 1u);
    EXPECT_TRUE(sheath->wire_part().has_route && sheath->wire_part().fully_routed);
    // Endpoint 100 takes the sheath's box.
    const SearchRecord* wire = wiring_record(*state, "wire:31:201:256-272");
    ASSERT_NE(wire, nullptr);
    // The anchor is optional and is dereferenced in the next check.
    ASSERT_NE(sheath->wire_part().anchor_terminal, std::nullopt);
    EXPECT_EQ(wire->wire_part().terminals[0].bounds, sheath->wire_part().anchor_terminal->bounds);
    const SearchRecord* plain_wire = wiring_record(*plain, "wire:31:201:256-272");
    ASSERT_NE(plain_wire, nullptr);
    // Shows that the equality above comes from the sheath: without it the same terminal has a
    // different box.
    EXPECT_NE(plain_wire->wire_part().terminals[0].bounds, sheath->wire_part().anchor_terminal->bounds);
}

TEST(WiringDrawings, NodeLinkRoutes) {
    const std::shared_ptr<SearchState> state = open_wiring_all_forms(test::wiring_mode2_drawing(true, true));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->index.plan.link_mode, 2);
    const SearchRecord* wire = wiring_record(*state, "wire:31:12.1:256-272");
    ASSERT_NE(wire, nullptr);
    // One route with three points, bending at the middle location (150, 80), not two separate
    // routes.
    EXPECT_EQ(wire->wire_part().routes,
              (std::vector<std::vector<Point3>>{{{0, 0, 0}, {150, 80, 0}, {300, 0, 0}}}));
    // The path is built from node locations, so there are no drawing entities to list and the
    // highlight has to come from routes.
    EXPECT_TRUE(wire->wire_part().entity_handles.empty());
    EXPECT_EQ(state->results[state->index.record_index.at(wire->key)].flags, 3u);
    const SearchRecord* baseline = wiring_record(*state, "baseline:31:12");
    ASSERT_NE(baseline, nullptr);
    EXPECT_EQ(baseline->wire_part().member_count, 1u);
    // ".5" joins no base-wire group.
    for (const SearchRecord& record : state->index.records)
        EXPECT_FALSE(record.kind == SearchRecordKind::Baseline && record.key != "baseline:31:12")
            << record.key;
    EXPECT_NE(wiring_record(*state, "wire:31:.5:288"), nullptr);
}

TEST(WiringDrawings, NodeLinkWithoutTheMiddleLocation) {
    const std::shared_ptr<SearchState> state =
        open_wiring(test::wiring_mode2_drawing(false), test::ElectricalForm::AsciiUtf8);
    ASSERT_NE(state, nullptr);
    const SearchRecord* wire = wiring_record(*state, "wire:31:12.1:256-272");
    ASSERT_NE(wire, nullptr);
    // With the middle location gone, no shortcut from end to end is made up. The wire record
    // remains with both endpoints, but without a route and with the located note.
    EXPECT_TRUE(wire->wire_part().routes.empty());
    EXPECT_EQ(wire->wire_part().note, NOTE_LOCATED);
}

TEST(WiringDrawings, MixedMarksGiveTextRecordsOnly) {
    const std::shared_ptr<SearchState> state = open_wiring_all_forms(test::wiring_mode3_drawing());
    ASSERT_NE(state, nullptr);
    // The loop below would pass without checking anything if there were no records.
    ASSERT_FALSE(state->index.records.empty());
    for (const SearchRecord& record : state->index.records)
        EXPECT_GE(static_cast<int>(record.kind), static_cast<int>(SearchRecordKind::Text)) << record.key;
    // The five categories of linked records, each of which has to come back empty for this
    // drawing.
    for (std::uint32_t category = 2; category <= 6; ++category) {
        EXPECT_TRUE(
            search_query(state->index, state->query_texts, *search_category_filter(category), "", 0).empty())
            << category;
    }
}

TEST(WiringDrawings, TruncatedFilesOpenOrFail) {
    // One drawing for each link mode, so that the cuts fall in different kinds of records.
    const test::WiringDrawing drawings[] = {test::wiring_mode0_drawing(), test::wiring_mode1_drawing(true),
                                            test::wiring_mode2_drawing(true, true)};
    TempFolder folder;
    for (const test::WiringDrawing& drawing : drawings) {
        const std::vector<std::uint8_t> bytes =
            test::write_wiring_drawing(drawing, test::ElectricalForm::AsciiUtf8);
        ASSERT_FALSE(bytes.empty());
        for (std::size_t k = 0; k < 200; ++k) {
            // Multiplies before dividing, as k / 200 alone would be 0 in integers. For 10000
            // bytes, k = 3 cuts at 150. The sizes run from 0 to just under the full file, which is
            // not reached.
            const std::size_t size = bytes.size() * k / 200;
            const std::filesystem::path file = folder.write(
                "cut.dxf", std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
            const PreviewBuildResult built = build_preview(utf8_of(file), nullptr);
            // An error text is an accepted outcome for a cut file. If a snapshot does come back,
            // it must have a search state.
            if (const PreviewSnapshot* snapshot = std::get_if<PreviewSnapshot>(&built)) {
                EXPECT_NE(snapshot->search_state, nullptr) << size;
            }
        }
    }
}

}  // namespace
}  // namespace cad
