// The search over every layout of a drawing: the texts of model space and of each paper-space layout
// shown as a tab, each record naming its layout; wire numbers gathered per layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/model/objects/layout.h"
#include "core/platform/work_pool.h"
#include "core/search/free_search.h"
#include "tests/search/search_support.h"

namespace cad {
namespace layout_search_test {

using namespace testing_search;

// A LAYOUT object named `name` at tab `tab` that shows the block record `block`.
void add_layout(Document& document, const std::string& name, std::int16_t tab, Handle block) {
    Layout layout = default_layout_object(name);
    layout.common.handle = take_handles(document, 1);
    layout.settings->tab_order = tab;
    layout.settings->block_record_handle = block;
    const Handle handle = layout.common.handle;
    document.objects.insert(handle, DocObject{std::move(layout)});
}

// The default drawing's Model and Layout1 (the "*Paper_Space" record), a second layout "Sheet2" at
// tab 2, and a paper-space block that no layout shows.
struct LayoutDrawing {
    Document document = new_document();
    Handle model = document.header.model_space_block_handle;
    Handle layout1 = document.header.paper_space_block_handle;
    Handle sheet2 = new_block(document, "*Paper_Space0");
    Handle unshown = new_block(document, "*Paper_Space7");

    LayoutDrawing() { add_layout(document, "Sheet2", 2, sheet2); }
};

// The layout of each record with the text, in record order.
std::vector<std::uint32_t> layouts_of(const SearchState& state, std::string_view text) {
    std::vector<std::uint32_t> layouts;
    for (std::size_t i = 0; i < state.index.records.size(); ++i) {
        if (state.index.records[i].text != text) continue;
        layouts.push_back(state.index.records[i].layout_index);
        // The result the interface hands out names the same layout.
        EXPECT_EQ(state.results[i].layout_index, state.index.records[i].layout_index) << text;
        EXPECT_EQ(state.results[i].source_file, 0u) << text;
    }
    return layouts;
}

TEST(LayoutSearch, TextsOfEveryLayoutNameTheirLayout) {
    LayoutDrawing d;
    Document& document = d.document;
    const Handle title = new_block(document, "TITLE");
    add_to(document, title, text("FOR APPROVAL", 0, 0));
    add_to(document, d.model, text("PUMP ROOM", 0, 0));
    add_to(document, d.layout1, text("SHEET NOTE", 300, 10));
    Insert block = reference("TITLE", 380, 20);
    block.attributes.push_back(attribute("PROJECT", "5623", 390, 20));
    add_to(document, d.layout1, block);
    add_to(document, d.sheet2, text("SECOND SHEET", 10, 10));
    add_to(document, d.sheet2, text("PUMP ROOM", 50, 50));
    add_to(document, d.unshown, text("NO TAB", 0, 0));
    struct Case {
        const char* text;
        std::vector<std::uint32_t> layouts;
    };
    const Case cases[] = {
        {"PUMP ROOM", {0, 2}},  // model space and a later layout hold the same text
        {"SHEET NOTE", {1}},    // a text of paper space
        {"5623", {1}},          // an attribute of a reference in paper space
        {"FOR APPROVAL", {1}},  // a text of the block that reference places
        {"SECOND SHEET", {2}},  // the layout at tab 2
        {"NO TAB", {}},         // a paper-space block that no layout shows
    };
    NotificationList notes;
    const auto alone = build_search_state(document, notes, DrawingReadCounters{});
    for (const Case& c : cases) {
        std::vector<std::uint32_t> layouts = layouts_of(*alone, c.text);
        std::sort(layouts.begin(), layouts.end());
        EXPECT_EQ(layouts, c.layouts) << c.text;
    }
    // A paper-space text keeps its place on paper.
    const auto note = std::find_if(alone->index.records.begin(), alone->index.records.end(),
                                   [](const SearchRecord& r) { return r.text == "SHEET NOTE"; });
    ASSERT_NE(note, alone->index.records.end());
    const SearchResult& placed =
        alone->results[static_cast<std::size_t>(note - alone->index.records.begin())];
    ASSERT_EQ(placed.item_count, 1u);
    EXPECT_EQ(alone->items[placed.first_item].anchor_x, 300.0);
    EXPECT_EQ(alone->items[placed.first_item].anchor_y, 10.0);
    // The walk shared out over a pool gives the same records.
    platform::WorkPool pool(3);
    NotificationList pool_notes;
    const auto shared =
        build_search_state(document, pool_notes, DrawingReadCounters{}, SearchLimits{}, &pool, 1);
    EXPECT_EQ(record_texts(*shared), record_texts(*alone));
    for (std::size_t i = 0; i < alone->index.records.size(); ++i)
        EXPECT_EQ(shared->index.records[i].layout_index, alone->index.records[i].layout_index) << i;
}

// The caps are the drawing's: the layouts' walk goes on with what model space left of them.
TEST(LayoutSearch, LayoutsShareTheDrawingsCaps) {
    LayoutDrawing d;
    for (int i = 0; i < 3; ++i)
        add_to(d.document, d.model, text("M" + std::to_string(i), i, 0));
    for (int i = 0; i < 3; ++i)
        add_to(d.document, d.layout1, text("P" + std::to_string(i), i, 0));
    SearchLimits limits;
    limits.placed_texts = 4;
    NotificationList notes;
    const auto state = build_search_state(d.document, notes, DrawingReadCounters{}, limits);
    EXPECT_EQ(record_texts(*state), (std::vector<std::string>{"M0", "M1", "M2", "P0"}));
    EXPECT_EQ(state->load_summary.flags & 2u, 2u);
}

// Wire numbers are gathered per layout: the terminals of wire 101 in Layout1 make a record of that
// layout, never joined with those of model space.
TEST(LayoutSearch, WireNumbersOfEachLayout) {
    LayoutDrawing d;
    new_block(d.document, "T");
    const auto terminal = [&](Handle owner, double x) {
        Insert insert = reference("T", x, 0);
        insert.attributes.push_back(attribute("线号", "101", x, 0));
        return add_to(d.document, owner, insert);
    };
    const Handle m1 = terminal(d.model, 0);
    const Handle m2 = terminal(d.model, 100);
    const Handle p1 = terminal(d.layout1, 0);
    const Handle p2 = terminal(d.layout1, 200);
    terminal(d.unshown, 50);
    NotificationList notes;
    const auto state = build_search_state(d.document, notes, DrawingReadCounters{});
    struct Case {
        Handle owner;
        std::uint32_t layout;
        std::vector<Handle> terminals;
    };
    const Case cases[] = {{d.model, 0, {m1, m2}}, {d.layout1, 1, {p1, p2}}};
    std::size_t wires = 0;
    for (const SearchRecord& record : state->index.records)
        wires += record.kind == SearchRecordKind::Wire ? 1 : 0;
    EXPECT_EQ(wires, 2u);
    for (const Case& c : cases) {
        const std::string key = "wire:" + std::to_string(c.owner) + ":101:" + std::to_string(c.terminals[0]) +
                                "-" + std::to_string(c.terminals[1]);
        const auto found = state->index.record_index.find(key);
        ASSERT_NE(found, state->index.record_index.end()) << key;
        const SearchRecord& record = state->index.records[found->second];
        EXPECT_EQ(record.layout_index, c.layout);
        EXPECT_EQ(state->results[found->second].layout_index, c.layout);
        std::vector<Handle> handles;
        for (const WireTerminal& t : record.wire_part().terminals)
            handles.push_back(t.handle);
        EXPECT_EQ(handles, c.terminals);
    }
}

}  // namespace layout_search_test
}  // namespace cad
