// The search index build over drawings made in memory: the walk through block instances, attribute
// visibility, link modes, the text records, the assembled results and anchors, malformed items and
// every cap.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/platform/unicode.h"
#include "core/platform/utf8.h"
#include "core/platform/work_pool.h"
#include "core/search/free_search.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

// The key of anchor `a` of result `id`.
std::string anchor_key(const SearchState& state, std::size_t id, std::size_t a) {
    const ResultAnchor& anchor = state.result_anchors[id][a];
    return result_anchor_key(state.index.records[id], state.items[anchor.item].handle);
}

// A model-space reference to a block holding `contents`.
Handle block_with(Document& document, const std::string& name, const std::vector<Entity>& contents) {
    const Handle block = new_block(document, name);
    for (Entity entity : contents) {
        entity_common(entity).owner = block;
        add_entity(document, std::move(entity));
    }
    return block;
}

TEST(SearchBuild, AttributeVisibilityByAttmode) {
    struct Case {
        std::int16_t attmode;
        bool invisible;
        const char* layer;
        bool placed;
    };
    const Case cases[] = {
        {0, false, "0", false}, {1, false, "0", true},      {1, true, "0", false},
        {2, true, "0", true},   {2, true, "FROZEN", false}, {2, false, "OFF", false},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        document.header.attmode = c.attmode;
        document.layers.insert_new(layer("FROZEN", false, true));
        document.layers.insert_new(layer("OFF", true, false));
        block_with(document, "B", {});
        Insert insert = reference("B");
        Attribute a = attribute("TAG", "value");
        a.invisible = c.invisible;
        a.common.layer = c.layer;
        insert.attributes.push_back(a);
        add(document, insert);
        const SearchIndexBuild built = build(std::move(document));
        EXPECT_EQ(built.state->index.records.size(), c.placed ? 1u : 0u)
            << "attmode " << c.attmode << " invisible " << c.invisible << " layer " << c.layer;
    }
}

TEST(SearchBuild, BlockContents) {
    struct Case {
        const char* name;
        std::function<void(Document&)> make;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"constant ATTDEF placed unless the reference has the tag",
         [](Document& d) {
             AttributeDefinition constant = new_attribute_definition("Tag", "", "const");
             constant.constant = true;
             AttributeDefinition variable = new_attribute_definition("OTHER", "", "variable");
             block_with(d, "B", {Entity{constant}, Entity{variable}});
             add(d, reference("B"));
             Insert tagged = reference("B");
             tagged.attributes.push_back(attribute("TAG", "given"));
             add(d, tagged);
         },
         {"const", "given"}},
        {"ATTDEF in model space placed like a text",
         [](Document& d) { add(d, new_attribute_definition("T", "", "free")); },
         {"free"}},
        {"a block referenced twice side by side expands twice",
         [](Document& d) {
             block_with(d, "B", {Entity{text("inner", 0, 0)}});
             add(d, reference("B"));
             add(d, reference("B", 50, 0));
         },
         {"inner", "inner"}},
        {"missing block skipped", [](Document& d) { add(d, reference("NOPE")); }, {}},
        {"invisible reference hides its contents",
         [](Document& d) {
             block_with(d, "B", {Entity{text("inner", 0, 0)}});
             Insert insert = reference("B");
             insert.common.invisible = true;
             add(d, insert);
         },
         {}},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        c.make(document);
        const SearchIndexBuild built = build(std::move(document));
        EXPECT_EQ(record_texts(*built.state), c.texts) << c.name;
        EXPECT_TRUE(failure_messages(built.document).empty()) << c.name;
    }
}

TEST(SearchBuild, ArrayAttributesMoveWithTheirCell) {
    Document document = new_document();
    block_with(document, "B", {});
    Insert insert = reference("B", 100, 0);
    insert.column_count = 2;
    insert.row_count = 2;
    insert.column_spacing = 10;
    insert.row_spacing = 5;
    insert.attributes.push_back(attribute("T", "cell", 100, 0));
    add(document, insert);
    const SearchIndexBuild built = build(std::move(document));
    const SearchState& state = *built.state;
    std::vector<Point2> origins;
    for (const SearchResult& result : state.results) {
        ASSERT_EQ(result.item_count, 1u);
        const SearchItem& item = state.items[result.first_item];
        origins.push_back(Point2{item.anchor_x, item.anchor_y});
    }
    // Sorted by key, whose last part is the placement order: rows outer, columns inner.
    EXPECT_EQ(origins, (std::vector<Point2>{{100, 0}, {110, 0}, {100, 5}, {110, 5}}));
    // Where the texts stand is in the items now: the sources beside the records are given back.
    EXPECT_EQ(state.index.sources.capacity(), 0u);
}

TEST(SearchBuild, LinkModes) {
    struct Case {
        const char* name;
        std::function<void(Document&)> make;
        DrawingStyle mode;
    };
    auto marked = [](const char* application) {
        Text t = text("x", 0, 0);
        (*t.common.extras).extended_data = ExtendedData{{XDataApplication{application, {}}}, {}};
        return t;
    };
    auto wire_block = [](Document& d, const char* name) {
        Insert insert = reference(name);
        insert.attributes.push_back(attribute(" 线号 ", "W1"));
        insert.attributes.push_back(attribute("位置", "A"));
        add(d, insert);
    };
    const Case cases[] = {
        {"nothing", [](Document& d) { add(d, text("x", 0, 0)); }, 0},
        {"LineLinkBlk, any case", [&](Document& d) { add(d, marked("LineLinkBlk")); }, 1},
        {"llentxtid", [&](Document& d) { add(d, marked("llentxtid")); }, 1},
        {"linkpoint", [&](Document& d) { add(d, marked("LINKPOINT")); }, 1},
        {"node-length block", [](Document& d) { add(d, reference(" 节点长度 ")); }, 2},
        {"wire-number block", [&](Document& d) { wire_block(d, "TB"); }, 2},
        {"branch point is no wire-number block", [&](Document& d) { wire_block(d, "分支点"); }, 0},
        {"both",
         [&](Document& d) {
             add(d, marked("linkpoint"));
             wire_block(d, "TB");
         },
         3},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        c.make(document);
        EXPECT_EQ(detect_link_xdata(document), c.mode) << c.name;
        const SearchIndexBuild built = build(std::move(document));
        // Mode 3 takes the empty index, whose plan keeps mode 0.
        EXPECT_EQ(built.state->index.plan.link_mode, c.mode == 3 ? 0 : c.mode) << c.name;
    }
}

TEST(SearchBuild, RecordsResultsAndSummary) {
    Document document = new_document();
    // Equal texts sort by key bytewise: root 10 before root 9.
    Text nine = text("same", 0, 0);
    nine.common.handle = 9;
    Text ten = text("Same", 5, 0);
    ten.common.handle = 10;
    add(document, nine);
    add(document, ten);
    document.layers.insert_new(layer("BOTH", true, true));
    document.layers.insert_new(layer("OFF", true, false));
    DrawingReadCounters counters;
    counters.version_name = "AC1024";
    counters.lenient = true;
    counters.ended_at_eof = true;
    counters.source_state = false;
    counters.items_and_failures = 12;
    counters.items_read = 11;
    const SearchIndexBuild built = build_drawing_search_index(std::move(document), counters);
    const SearchState& state = *built.state;
    ASSERT_EQ(state.index.records.size(), 2u);
    EXPECT_EQ(state.index.records[0].key, "text:10:10:1");
    EXPECT_EQ(state.index.records[1].key, "text:9:9:0");
    EXPECT_EQ(state.index.record_index.at("text:9:9:0"), 1u);
    // A text result: one item labelled with the text, its handles those of the text.
    const SearchResult& result = state.results[1];
    EXPECT_EQ(result.first_item, 1u);
    EXPECT_EQ(result.item_count, 1u);
    EXPECT_EQ(result.first_handle, 9u);
    EXPECT_EQ(result.second_handle, 9u);
    EXPECT_EQ(state.item_text_anchors[1].present, true);
    EXPECT_EQ(state.item_text_anchors[1].handle, 9u);
    EXPECT_EQ(state.result_anchors[1].size(), 1u);
    EXPECT_EQ(anchor_key(state, 1, 0), "text:9:9:0");
    EXPECT_EQ(state.result_anchors[1][0].kind, 1u);
    // The summary: a lenient read without diagnostics does not show as recovered.
    const ReadSummary& summary = state.load_summary;
    EXPECT_EQ(summary.filled, 1u);
    EXPECT_EQ(summary.source_code, 1u);
    EXPECT_EQ(summary.version_number, 1024u);
    EXPECT_EQ(summary.flags, 4u);
    EXPECT_EQ(summary.flagged_layer_count, 2u);
    EXPECT_EQ(summary.first_value, 12u);
    EXPECT_EQ(summary.second_value, 11u);
}

TEST(SearchBuild, SummaryFlagsFollowTheRead) {
    struct Case {
        bool lenient;
        bool has_diagnostics;
        std::uint64_t failed_sections;
        std::uint64_t warning_count;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {true, false, 0, 0, 0}, {true, true, 0, 0, 1},  {false, true, 0, 0, 0},
        {true, false, 1, 0, 2}, {true, false, 0, 3, 2}, {true, true, 1, 1, 3},
    };
    for (const Case& c : cases) {
        DrawingReadCounters counters;
        counters.lenient = c.lenient;
        counters.has_diagnostics = c.has_diagnostics;
        counters.failed_sections = c.failed_sections;
        counters.warning_count = c.warning_count;
        EXPECT_EQ(search_load_summary(new_document(), counters).flags, c.flags);
    }
    const std::pair<const char*, std::uint32_t> versions[] = {
        {"AC1032", 1032}, {"AC1012", 1012}, {"Unknown", 0}, {"ACAC+1015", 1015}, {"AC10x", 0}, {"", 0}};
    for (const auto& [name, number] : versions)
        EXPECT_EQ(dwg_version_number(name), number) << name;
}

TEST(SearchBuild, ModelSpaceHandleZeroGivesNoTexts) {
    Document document = new_document();
    add(document, text("x", 0, 0));
    document.header.model_space_block_handle = 0;
    EXPECT_TRUE(build(std::move(document)).state->index.records.empty());
}

// Malformed items are skipped with one failure notification and flags bit 1; the rest is kept.
TEST(SearchBuild, MalformedItemsAreSkipped) {
    struct Case {
        const char* name;
        std::function<void(Document&)> make;
        std::string message;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"zero-height TEXT",
         [](Document& d) {
             Text t = text("bad", 0, 0, 0.0);
             t.common.handle = 0x2A;
             add(d, t);
             add(d, text("good", 0, 0));
         },
         "Invalid CAD text placement at handle 42",
         {"good"}},
        {"NaN insertion point",
         [](Document& d) {
             Text t = text("bad", std::numeric_limits<double>::quiet_NaN(), 0);
             t.common.handle = 0x30;
             add(d, t);
             add(d, text("good", 0, 0));
         },
         "Invalid CAD text placement at handle 48",
         {"good"}},
        {"self-referencing block",
         [](Document& d) {
             block_with(d, "SELF", {Entity{text("inside", 0, 0)}, Entity{reference("SELF", 1, 0)}});
             add(d, reference("SELF"));
         },
         "Cyclic or over-deep CAD block cannot be displayed safely",
         {"inside"}},
        {"attribute owned by another INSERT",
         [](Document& d) {
             block_with(d, "B", {});
             Insert insert = reference("B");
             insert.attributes.push_back(attribute("T", "foreign"));
             insert.attributes.push_back(attribute("U", "own"));
             const Handle h = add(d, insert);
             Insert& stored = std::get<Insert>(*entity_by_handle_mut(d, h));
             stored.attributes[0].common.owner = 0x999;
             stored.attributes[0].common.handle = 0x50;
         },
         "CAD attribute 80 belongs to a different INSERT",
         {"own"}},
        {"1,000,001-byte text",
         [](Document& d) {
             add(d, text(std::string(1'000'001, 'x'), 0, 0));
             add(d, text("good", 0, 0));
         },
         "CAD text value limit exceeded",
         {"good"}},
        {"1000 x 1000 array after another placement",
         [](Document& d) {
             add(d, text("first", 0, 0));
             block_with(d, "CELL", {Entity{text("cell", 0, 0)}});
             Insert array = reference("CELL");
             array.column_count = 1000;
             array.row_count = 1000;
             add(d, array);
         },
         "CAD INSERT array limit exceeded",
         {"first"}},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        c.make(document);
        const SearchIndexBuild built = build(std::move(document));
        EXPECT_EQ(record_texts(*built.state), c.texts) << c.name;
        EXPECT_EQ(failure_messages(built.document), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(built.state->load_summary.flags & 2u, 2u) << c.name;
    }
}

// `levels` distinct blocks, each holding a text and a reference to the next, below one reference.
Document nested_drawing(int levels) {
    Document document = new_document();
    for (int level = 1; level <= levels; ++level) {
        const std::string name = "L" + std::to_string(level);
        std::vector<Entity> contents{Entity{text(name, 0, 0)}};
        if (level < levels) contents.push_back(Entity{reference("L" + std::to_string(level + 1))});
        block_with(document, name, contents);
    }
    add(document, reference("L1"));
    return document;
}

TEST(SearchBuild, NestingDepth) {
    // 33 levels below one model-space reference: 32 expand, the 33rd is skipped; with a depth cap
    // of 2 only two expand.
    struct Case {
        std::size_t depth;
        std::size_t records;
    };
    for (const Case& c : {Case{32, 32}, Case{2, 2}}) {
        SearchLimits limits;
        limits.block_depth = c.depth;
        const SearchIndexBuild built = build(nested_drawing(33), limits);
        EXPECT_EQ(built.state->index.records.size(), c.records);
        EXPECT_EQ(failure_messages(built.document),
                  std::vector<std::string>{"Cyclic or over-deep CAD block cannot be displayed safely"});
        EXPECT_EQ(built.state->load_summary.flags & 2u, 2u);
    }
    // 32 levels expand without a notification.
    const SearchIndexBuild built = build(nested_drawing(32));
    EXPECT_EQ(built.state->index.records.size(), 32u);
    EXPECT_TRUE(failure_messages(built.document).empty());
}

// Ten references per level over 32 levels with invisible leaves: only the walk cap ends it.
Document fan_out_drawing() {
    Document document = new_document();
    for (int level = 1; level <= 32; ++level) {
        const std::string name = "F" + std::to_string(level);
        std::vector<Entity> contents;
        if (level < 32) {
            for (int i = 0; i < 10; ++i)
                contents.push_back(Entity{reference("F" + std::to_string(level + 1), i, 0)});
        } else {
            Text leaf = text("leaf", 0, 0);
            leaf.common.invisible = true;
            contents.push_back(Entity{leaf});
        }
        block_with(document, name, contents);
    }
    add(document, reference("F1"));
    return document;
}

TEST(SearchBuild, FanOutStopsAtTheWalkCap) {
    SearchLimits limits;
    limits.walk_visits = 10'000;
    const SearchIndexBuild built = build(fan_out_drawing(), limits);
    EXPECT_TRUE(built.state->index.records.empty());
    EXPECT_EQ(failure_messages(built.document),
              std::vector<std::string>{"CAD display instance limit exceeded"});
    EXPECT_EQ(built.state->load_summary.flags & 2u, 2u);
}

TEST(SearchBuild, FanOutWithTheProductCaps) {
    const auto start = std::chrono::steady_clock::now();
    const SearchIndexBuild built = build(fan_out_drawing());
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(failure_messages(built.document),
              std::vector<std::string>{"CAD display instance limit exceeded"});
    RecordProperty("seconds", std::to_string(seconds));
}

// Entities without text cost a reference a visit each and a placement attempt each that shows,
// whether the block also holds texts or not; where a cap runs out inside such entities the walk
// stops at the entity that spends it.
TEST(SearchBuild, TextlessContentsAreChargedAsWalked) {
    struct Case {
        const char* name;
        std::uint64_t walk_visits;
        std::uint64_t instance_budget;
        std::uint64_t visits;
        std::size_t records;
        bool stopped;
    };
    // Two references to B (each 8 visits: its own, the cell's and six entities; 4 attempts: three
    // shown lines and circles and the text) and one to D (5 visits, 2 attempts).
    const Case cases[] = {
        {"no cap reached", 1000, 1000, 21, 2, false},
        {"caps just reached", 21, 10, 21, 2, false},
        {"visits spent inside the second B", 11, 1000, 11, 1, true},
        {"attempts spent inside the second B", 1000, 5, 14, 1, true},
        {"attempts spent at the second B's text", 1000, 6, 15, 1, true},
        {"visits spent inside D", 19, 1000, 19, 2, true},
        {"visits spent at D's last entity", 20, 1000, 20, 2, true},
        {"attempts spent inside D", 1000, 9, 21, 2, true},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        document.layers.insert_new(layer("OFF", true, false));
        document.layers.insert_new(layer("L"));
        const auto on = [](auto entity, const char* layer_name, bool invisible = false) {
            entity.common.layer = layer_name;
            entity.common.invisible = invisible;
            return Entity{entity};
        };
        Line line;
        line.end = {1, 0, 0};
        Circle circle;
        circle.radius = 1;
        block_with(document, "B",
                   {on(line, "0"), on(line, "OFF"), on(line, "L", true), on(circle, "L"),
                    on(text("t", 0, 0), "L"), on(line, "0")});
        block_with(document, "D", {on(circle, "0"), on(line, "OFF"), on(circle, "L")});
        for (const auto& [block, x] : {std::pair{"B", 0.0}, std::pair{"B", 10.0}, std::pair{"D", 20.0}}) {
            Insert insert = reference(block, x, 0);
            insert.common.layer = "L";
            add(document, insert);
        }
        SearchLimits limits;
        limits.walk_visits = c.walk_visits;
        limits.instance_budget = c.instance_budget;
        const SearchIndexBuild built = build(std::move(document), limits);
        EXPECT_EQ(built.state->report.walk_visits, c.visits) << c.name;
        EXPECT_EQ(built.state->index.records.size(), c.records) << c.name;
        EXPECT_EQ(failure_messages(built.document),
                  c.stopped ? std::vector<std::string>{"CAD display instance limit exceeded"}
                            : std::vector<std::string>{})
            << c.name;
    }
}

// Every cap with a small injected value: the first items stay, one notification, flags bit 1.
TEST(SearchBuild, CapsTruncate) {
    struct Case {
        const char* name;
        std::function<void(SearchLimits&)> set;
        std::vector<std::string> texts;
        std::string message;
        std::size_t items;
    };
    const Case cases[] = {
        {"placed texts",
         [](SearchLimits& l) { l.placed_texts = 2; },
         {"a", "b"},
         "图纸可查找文字超过安全范围",
         2},
        {"instance budget",
         [](SearchLimits& l) { l.instance_budget = 2; },
         {"a", "b"},
         "CAD display instance limit exceeded",
         2},
        {"walk visits",
         [](SearchLimits& l) { l.walk_visits = 1; },
         {"a"},
         "CAD display instance limit exceeded",
         1},
        {"text bytes",
         [](SearchLimits& l) { l.text_bytes = 1; },
         {"a", "b"},
         "CAD text value limit exceeded",
         2},
        {"results", [](SearchLimits& l) { l.results = 1; }, {"a"}, "图纸查找结果超过安全范围", 1},
        {"items", [](SearchLimits& l) { l.items = 2; }, {"a", "b"}, "图纸查找锚点超过安全范围", 2},
        // Each record takes its text, its detail "单行文字" (4 units) and its label.
        {"result text",
         [](SearchLimits& l) { l.result_text_units = 13; },
         {"a", "b"},
         "查找文字数据超过安全范围",
         2},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        add(document, text("a", 0, 0));
        add(document, text("b", 0, 0));
        add(document, text("cc", 0, 0));
        SearchLimits limits;
        c.set(limits);
        const SearchIndexBuild built = build(std::move(document), limits);
        const SearchState& state = *built.state;
        EXPECT_EQ(record_texts(state), c.texts) << c.name;
        EXPECT_EQ(failure_messages(built.document), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(state.load_summary.flags & 2u, 2u) << c.name;
        EXPECT_EQ(state.results.size(), c.texts.size()) << c.name;
        EXPECT_EQ(state.items.size(), c.items) << c.name;
        EXPECT_EQ(state.item_text_anchors.size(), c.items) << c.name;
        EXPECT_EQ(state.index.record_index.size(), c.texts.size()) << c.name;
        EXPECT_EQ(state.result_ids.size(), c.texts.size()) << c.name;
        EXPECT_LE(state.result_text.size(), limits.result_text_units) << c.name;
    }
}

// Once the placed texts reach their cap, a blank text places nothing and a failing one is noted and
// skipped; only the next text that would be placed stops the walk.
TEST(SearchBuild, PlacedTextCapAfterBlanksAndFailures) {
    struct Case {
        const char* name;
        std::size_t cap;
        std::vector<std::string> texts;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"cap 2", 2, {"a", "b"}, {"Invalid CAD text placement at handle 77", "图纸可查找文字超过安全范围"}},
        {"cap 1", 1, {"a"}, {"图纸可查找文字超过安全范围"}},
        {"cap 3", 3, {"a", "b", "cc"}, {"Invalid CAD text placement at handle 77"}},
        {"cap 0", 0, {}, {"图纸可查找文字超过安全范围"}},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        add(document, text("a", 0, 0));
        add(document, text("b", 0, 0));
        add(document, text("  ", 0, 0));
        Text flat = text("x", 0, 0, 0.0);
        flat.common.handle = 77;
        add_entity(document, Entity{flat});
        add(document, text("cc", 0, 0));
        SearchLimits limits;
        limits.placed_texts = c.cap;
        const SearchIndexBuild built = build(std::move(document), limits);
        EXPECT_EQ(record_texts(*built.state), c.texts) << c.name;
        EXPECT_EQ(failure_messages(built.document), c.messages) << c.name;
    }
}

// Phase 5 with hand-made wire, sheath and clip records.
WireTerminal terminal(Handle handle, std::string caption = {},
                      SearchRecordKind kind = SearchRecordKind::Wire) {
    WireTerminal t;
    t.name = "W" + std::to_string(handle);
    t.caption = std::move(caption);
    t.handle = handle;
    t.position = {static_cast<double>(handle), 0.0, 0.0};
    t.kind = kind;
    return t;
}

SearchRecord object_record(SearchRecordKind kind, std::string key, std::vector<WireTerminal> terminals,
                           std::optional<WireTerminal> own = std::nullopt) {
    SearchRecord record;
    record.kind = kind;
    record.key = std::move(key);
    record.text = "R";
    record.wire_part_to_fill().terminals = std::move(terminals);
    record.wire_part_to_fill().anchor_terminal = std::move(own);
    return record;
}

TEST(SearchBuild, ObjectAnchorsAndWireTextLinks) {
    WireTerminal sourced = terminal(10, "孔 1");
    sourced.source.emplace(WireNumberSource{std::string("线号"), std::string("TB"), "attrib", 100, 10});
    WireTerminal twice = terminal(11);
    twice.source.emplace(WireNumberSource{std::string("线号"), std::string("TB"), "attrib", 101, 11});
    SearchState state;
    state.index.records = {
        object_record(SearchRecordKind::Wire, "wire:1:W:10-10-11", {sourced, terminal(10), twice}),
        object_record(SearchRecordKind::Sheath, "sheath:1:20", {terminal(21), terminal(22)},
                      terminal(20, "", SearchRecordKind::Sheath)),
        object_record(SearchRecordKind::Clip, "clip:1:30", {terminal(30)},
                      terminal(30, "卡点 A", SearchRecordKind::Clip)),
    };
    // Attribute 100 placed once, attribute 101 in two cells.
    SearchPlacedTexts placed(3);
    placed[0].kind_name = "attrib";
    placed[0].handle = 100;
    placed[0].root_handle = 10;
    placed[0].origin = {3, 4, 0};
    placed[1].kind_name = "attrib";
    placed[1].handle = 101;
    placed[1].root_handle = 11;
    placed[2] = placed[1];
    NotificationList notifications;
    bool skipped = false;
    assemble_search_results(state, placed, SearchLimits{}, notifications, skipped);
    EXPECT_FALSE(skipped);
    // The wire: handle 10 once ("object:" keys), then 11.
    ASSERT_EQ(state.results.size(), 3u);
    EXPECT_EQ(state.results[0].item_count, 2u);
    ASSERT_EQ(state.result_anchors[0].size(), 2u);
    EXPECT_EQ(anchor_key(state, 0, 0), "object:10");
    EXPECT_EQ(state.result_anchors[0][0].kind, 4u);
    EXPECT_EQ(anchor_key(state, 0, 1), "object:11");
    // Its text anchors: present for the attribute placed once, absent for the one placed twice.
    EXPECT_TRUE(state.item_text_anchors[0].present);
    EXPECT_EQ(state.item_text_anchors[0].x, 3.0);
    EXPECT_EQ(state.item_text_anchors[0].handle, 100u);
    EXPECT_EQ(state.item_text_anchors[0].root_handle, 10u);
    EXPECT_FALSE(state.item_text_anchors[1].present);
    // The label joins name and caption.
    const SearchItem& first = state.items[0];
    EXPECT_EQ(std::u16string(state.result_text.begin() + first.text_start,
                             state.result_text.begin() + first.text_start + first.text_length),
              u"W10 · 孔 1");
    // The sheath gives only its own terminal; the clip's terminal and own terminal share a handle.
    EXPECT_EQ(state.results[1].first_item, 2u);
    EXPECT_EQ(state.results[1].item_count, 1u);
    EXPECT_EQ(state.items[2].handle, 20u);
    EXPECT_EQ(state.results[1].first_handle, 20u);
    EXPECT_EQ(state.results[1].second_handle, 20u);
    EXPECT_EQ(state.result_anchors[1][0].kind, 7u);
    EXPECT_EQ(state.results[2].item_count, 1u);
    EXPECT_EQ(state.results[0].first_handle, 0u);
    // An empty detail is an empty slice at the pool's length then.
    EXPECT_EQ(state.results[0].detail_length, 0u);
    EXPECT_EQ(state.results[0].detail_start, 1u);
}

// A wire record keeps one anchor per terminal handle, in the order the handles first come, whether it
// has a few terminals or many: each handle repeats (every third one a third time).
TEST(SearchBuild, WireAnchorsKeepEachHandleOnce) {
    for (const std::size_t handles : {std::size_t{3}, std::size_t{40}}) {
        std::vector<WireTerminal> terminals;
        for (std::size_t round = 0; round < 3; ++round) {
            for (std::size_t h = 0; h < handles; ++h) {
                if (round < 2 || h % 3 == 0) terminals.push_back(terminal(100 + h));
            }
        }
        SearchState state;
        state.index.records = {object_record(SearchRecordKind::Wire, "wire:1:W:1", terminals)};
        NotificationList notifications;
        bool skipped = false;
        assemble_search_results(state, {}, SearchLimits{}, notifications, skipped);
        ASSERT_EQ(state.results.size(), 1u) << handles;
        ASSERT_EQ(state.results[0].item_count, handles);
        ASSERT_EQ(state.items.size(), handles);
        for (std::size_t h = 0; h < handles; ++h) {
            EXPECT_EQ(state.items[h].handle, 100 + h) << handles;
            EXPECT_EQ(anchor_key(state, 0, h), "object:" + std::to_string(100 + h));
        }
    }
}

// A copied record owns its copies of the wire part and of its terminals' sources: changing the copy
// leaves the first record as it was, and a record without a wire part reads as one with an empty
// part.
TEST(SearchBuild, RecordCopiesOwnTheirParts) {
    WireTerminal sourced = terminal(10, "孔 1");
    sourced.source.emplace(WireNumberSource{std::string("线号"), std::string("TB"), "attrib", 100, 10});
    const SearchRecord first = object_record(SearchRecordKind::Wire, "wire:1:W:10", {sourced}, sourced);
    SearchRecord copy = first;
    copy.wire_part_to_fill().terminals[0].source->attribute_handle = 200;
    copy.wire_part_to_fill().note = "changed";
    copy.wire_part_to_fill().anchor_terminal->source.reset();
    ASSERT_TRUE(first.wire.has_value());
    EXPECT_EQ(first.wire_part().terminals[0].source->attribute_handle, 100u);
    EXPECT_EQ(first.wire_part().note, "");
    ASSERT_TRUE(first.wire_part().anchor_terminal->source.has_value());
    EXPECT_EQ(first.wire_part().anchor_terminal->source->attribute_handle, 100u);
    EXPECT_EQ(copy.wire_part().terminals[0].source->attribute_handle, 200u);
    // Assignment copies as well.
    copy = first;
    EXPECT_EQ(copy.wire_part().terminals[0].source->attribute_handle, 100u);
    EXPECT_NE(&copy.wire_part(), &first.wire_part());
    const SearchRecord text;
    EXPECT_FALSE(text.wire.has_value());
    EXPECT_TRUE(text.wire_part().terminals.empty());
    EXPECT_FALSE(text.wire_part().has_route);
    EXPECT_FALSE(text.anchor_box().has_value());
    EXPECT_EQ(first.anchor_box(), sourced.bounds);
}

// The text records come out in one stable order: kind, lower-cased text, key. The placed texts are
// shuffled so that the order is several cycles of different lengths, and a kept object record sits
// among them.
TEST(SearchBuild, TextRecordsTakeTheirOrderWhateverTheCycles) {
    struct Placed {
        const char* kind;
        const char* text;
    };
    const std::vector<Placed> table = {
        {"text", "b"},    {"attrib", "A2"}, {"text", "a"},  {"mtext", "Z"},   {"text", "B"},
        {"attrib", "a1"}, {"text", "c"},    {"mtext", "y"}, {"text", "A"},    {"attdef", "a1"},
        {"text", "b"},    {"text", "0"},    {"mtext", "x"}, {"attrib", "a0"},
    };
    const auto make_placed = [&] {
        SearchPlacedTexts placed(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            placed[i].kind_name = table[i].kind;
            placed[i].display_text = table[i].text;
            placed[i].handle = 100 + i;
            placed[i].root_handle = 100 + i;
        }
        return placed;
    };
    DrawingSearchIndex index;
    index.records.push_back(object_record(SearchRecordKind::Wire, "wire:1:W:1", {terminal(1)}));
    SearchPlacedTexts placed = make_placed();
    NotificationList notifications;
    bool skipped = false;
    collect_text_entities(index, placed, notifications, skipped);
    EXPECT_FALSE(skipped);
    // The placed texts are used up and their room given back before the sort: on a large drawing
    // they were the build's largest array.
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(placed.capacity(), 0u);
    ASSERT_EQ(index.records.size(), table.size() + 1);
    // Each record is whole (its key still names its own text's handle) and the order holds.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < index.records.size(); ++i) {
        const SearchRecord& record = index.records[i];
        if (record.kind == SearchRecordKind::Wire) {
            EXPECT_EQ(record.key, "wire:1:W:1");
            // The wire part moved with its record.
            ASSERT_TRUE(record.wire.has_value());
            ASSERT_EQ(record.wire->terminals.size(), 1u);
            EXPECT_EQ(record.wire->terminals[0].handle, 1u);
            continue;
        }
        // Text records carry no wire part.
        EXPECT_FALSE(record.wire.has_value()) << record.key;
        const SearchRecordSource* source = index.source_of(i);
        ASSERT_NE(source, nullptr) << record.key;
        EXPECT_EQ(record.text, table[source->attribute_handle - 100].text);
        texts.push_back(std::string(search_record_kind_name(record.kind)) + "|" + record.text);
        if (i + 1 < index.records.size()) {
            const SearchRecord& next = index.records[i + 1];
            if (next.kind == record.kind) {
                const std::string a = platform::to_lower(record.text);
                const std::string b = platform::to_lower(next.text);
                EXPECT_TRUE(a < b || (a == b && record.key < next.key))
                    << record.key << " before " << next.key;
            } else {
                EXPECT_LT(record.kind, next.kind);
            }
        }
    }
    EXPECT_EQ(texts.size(), table.size());
    EXPECT_EQ(index.record_index.size(), index.records.size());
    for (std::size_t i = 0; i < index.records.size(); ++i)
        EXPECT_EQ(index.record_index.at(index.records[i].key), i);
    // The lower-cased texts handed on to the queries follow their records into the new order, and
    // give the query texts a fresh pass over the records gives.
    DrawingSearchIndex again;
    again.records.push_back(object_record(SearchRecordKind::Wire, "wire:1:W:1", {terminal(1)}));
    again.records[0].text = "Wire";
    SearchPlacedTexts placed_again = make_placed();
    SearchQueryTexts lowered;
    collect_text_records(again, placed_again, notifications, skipped, lowered);
    ASSERT_EQ(lowered.lowered.size(), again.records.size());
    for (std::size_t i = 0; i < again.records.size(); ++i)
        EXPECT_EQ(lowered.text(lowered.lowered[i]), platform::to_lower(again.records[i].text)) << i;
    const SearchQueryTexts handed = search_query_texts(again, std::move(lowered));
    const SearchQueryTexts fresh = search_query_texts(again);
    const auto pieces = [](const SearchQueryTexts& texts, const std::vector<QueryTextSlice>& slices) {
        std::vector<std::string> out;
        for (const QueryTextSlice slice : slices)
            out.emplace_back(texts.text(slice));
        return out;
    };
    EXPECT_EQ(pieces(handed, handed.lowered), pieces(fresh, fresh.lowered));
    EXPECT_EQ(pieces(handed, handed.normalised), pieces(fresh, fresh.normalised));
    EXPECT_EQ(pieces(handed, handed.alias_texts), pieces(fresh, fresh.alias_texts));
    EXPECT_EQ(handed.alias_ends, fresh.alias_ends);
}

// The records one placed text of `kind` with `text` (and `tag` and `block` when given) gives.
std::vector<SearchRecord> records_of_one_text(const char* kind, const std::string& text,
                                              const std::optional<std::string>& tag = std::nullopt,
                                              const std::optional<std::string>& block = std::nullopt) {
    SearchPlacedTexts placed(1);
    placed[0].kind_name = kind;
    placed[0].display_text = text;
    placed[0].tag = tag;
    placed[0].block_name = block;
    placed[0].handle = 7;
    placed[0].root_handle = 7;
    DrawingSearchIndex index;
    NotificationList notifications;
    bool skipped = false;
    collect_text_entities(index, placed, notifications, skipped);
    EXPECT_FALSE(skipped);
    return std::move(index.records);
}

// A text record's detail: its kind's label, then " · " and the tag and " · " and the block name where
// each is present and not empty, however long they are.
TEST(SearchBuild, TextRecordDetailsJoinLabelTagAndBlock) {
    // "块属性" is 9 bytes and " · " 4: a tag of 243 bytes makes a detail of 256 bytes.
    const std::string fill_256(243, 't');
    const std::string fill_257(244, 't');
    const std::string long_block(1000, 'b');
    struct Case {
        const char* kind;
        std::optional<std::string> tag;
        std::optional<std::string> block;
        std::string detail;
    };
    const std::vector<Case> cases{
        {"text", std::nullopt, std::nullopt, "单行文字"},
        {"mtext", std::nullopt, std::string("B"), "多行文字 · B"},
        {"attrib", std::string("T"), std::string("B"), "块属性 · T · B"},
        {"attrib", std::string(""), std::string("B"), "块属性 · B"},
        {"attrib", std::string("T"), std::string(""), "块属性 · T"},
        {"attdef", std::string("T"), std::nullopt, "常量属性 · T"},
        {"attrib", fill_256, std::nullopt, "块属性 · " + fill_256},
        {"attrib", fill_257, std::nullopt, "块属性 · " + fill_257},
        {"attrib", fill_257, long_block, "块属性 · " + fill_257 + " · " + long_block},
    };
    for (const Case& c : cases) {
        const std::vector<SearchRecord> records = records_of_one_text(c.kind, "x", c.tag, c.block);
        ASSERT_EQ(records.size(), 1u) << c.detail;
        EXPECT_EQ(records[0].detail(), c.detail);
    }
}

// Text records of one label, tag and block name share one block of texts on one thread, also with
// tags that come once between them; on one thread and on a pool each record's detail and alias stay
// its own, also past as many tags as the build remembers.
TEST(SearchBuild, TextRecordsOfOneTagAndBlockShareTheirTexts) {
    SearchPlacedTexts placed;
    for (std::size_t i = 0; i < 400; ++i) {
        SearchPlacedText& text = placed.emplace_back();
        text.kind_name = i % 5 == 4 ? "text" : "attrib";
        text.display_text = "T" + std::to_string(i);
        // Two tags in turn, and every seventh text one of twenty more.
        if (text.kind_name[0] == 'a')
            text.tag = i % 7 == 0 ? "EXTRA" + std::to_string(i / 7 % 20) : (i % 2 == 0 ? "WIRE" : "TERM");
        text.block_name = i % 3 == 0 ? "X1" : "X2";
        text.handle = 1000 + i;
        text.root_handle = 1000 + i;
    }
    for (platform::WorkPool* pool :
         {static_cast<platform::WorkPool*>(nullptr), &platform::shared_work_pool()}) {
        DrawingSearchIndex index;
        SearchPlacedTexts copy = placed;
        NotificationList notifications;
        bool skipped = false;
        SearchQueryTexts lowered;
        collect_text_records(index, copy, notifications, skipped, lowered, pool, 1);
        ASSERT_EQ(index.records.size(), placed.size());
        std::map<std::string, const char*> block_of_detail;
        for (const SearchRecord& record : index.records) {
            const std::size_t i = std::stoul(record.text.substr(1));
            const SearchPlacedText& text = placed[i];
            const std::string label = text.kind_name[0] == 't' ? "单行文字" : "块属性";
            const std::string detail = label + (text.tag ? " · " + *text.tag : "") + " · " + *text.block_name;
            EXPECT_EQ(record.detail(), detail) << i;
            EXPECT_EQ(record.more.aliases(),
                      text.tag ? std::vector<std::string>{*text.tag} : std::vector<std::string>{})
                << i;
            const auto [found, added] = block_of_detail.try_emplace(detail, record.detail().data());
            // The two tags of every block, met again and again, are made once on one thread.
            if (!added && pool == nullptr && !(text.tag && text.tag->starts_with("EXTRA"))) {
                EXPECT_EQ(found->second, record.detail().data()) << detail;
            }
        }
    }
}

// Which placed texts give records: the four text kinds only, and only with more than white space,
// ASCII or beyond it.
TEST(SearchBuild, PlacedTextsGiveRecordsByKindAndText) {
    struct Case {
        const char* kind;
        std::string text;
        bool record;
    };
    const std::vector<Case> cases{
        {"text", "a", true},
        {"mtext", "a", true},
        {"attrib", "a", true},
        {"attdef", "a", true},
        {"textx", "a", false},
        {"tex", "a", false},
        {"attri", "a", false},
        {"insert", "a", false},
        {"", "a", false},
        {"text", "", false},
        {"text", " \t\r\n", false},
        {"text", "\u3000", false},         // ideographic space
        {"text", "\u00A0 \u2003", false},  // no-break and em spaces
        {"text", " a ", true},
        {"text", "\u3000字", true},
        {"text", "\x7F", true},
        {"text", "~", true},
        {"text", "!", true},
        {"text", "字", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(records_of_one_text(c.kind, c.text).size(), c.record ? 1u : 0u)
            << c.kind << " '" << c.text << "'";
}

// The order of many text records whose texts share their first bytes: runs of texts alike in their
// first seven or eight bytes, long and short, texts alike but for case, and every kind, on the
// calling thread and on a pool. Each comes out in the order of kind, lower-cased text and key.
TEST(SearchBuild, TextRecordOrderAmongTextsOfOneBeginning) {
    const std::vector<const char*> kinds{"text", "mtext", "attrib", "attdef"};
    const std::vector<std::string> beginnings{"",         "A",      "Abcdefg", "abcdefg",
                                              "abcdefgh", "端子排", "Abcdefgh"};
    SearchPlacedTexts placed;
    for (std::size_t i = 0; i < 600; ++i) {
        SearchPlacedText& text = placed.emplace_back();
        text.kind_name = kinds[i * 7 % kinds.size()];
        // Beginnings in turn, then an ending of a few letters or digits that repeat.
        text.display_text = beginnings[i % beginnings.size()] + std::string(1 + i % 3, "xYz9"[i / 7 % 4]);
        if (i % 11 == 0) text.display_text = beginnings[i % beginnings.size()] + "x";
        text.handle = 1000 - i;
        text.root_handle = 5 + i % 9;
    }
    const auto records_of = [&](platform::WorkPool* pool) {
        DrawingSearchIndex index;
        index.records.push_back(object_record(SearchRecordKind::Wire, "wire:1:W:1", {terminal(1)}));
        SearchPlacedTexts copy = placed;
        NotificationList notifications;
        bool skipped = false;
        SearchQueryTexts lowered;
        collect_text_records(index, copy, notifications, skipped, lowered, pool, 1);
        EXPECT_EQ(copy.capacity(), 0u);
        return index.records;
    };
    const std::vector<SearchRecord> records = records_of(nullptr);
    ASSERT_EQ(records.size(), placed.size() + 1);
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const SearchRecord& a = records[i];
        const SearchRecord& b = records[i + 1];
        const std::string lower_a = platform::to_lower(a.text);
        const std::string lower_b = platform::to_lower(b.text);
        EXPECT_TRUE(a.kind < b.kind || (a.kind == b.kind && lower_a < lower_b) ||
                    (a.kind == b.kind && lower_a == lower_b && a.key < b.key))
            << a.key << " '" << a.text << "' before " << b.key << " '" << b.text << "'";
    }
    platform::WorkPool four(4);
    const std::vector<SearchRecord> pooled = records_of(&four);
    ASSERT_EQ(pooled.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(pooled[i].key, records[i].key) << i;
}

// The query texts of records: the lower-cased text, the trimmed one (a piece of the lower-cased text
// where white space surrounds it), and the aliases after the text without those equal to it.
TEST(SearchBuild, QueryTextsOfRecords) {
    DrawingSearchIndex index;
    const auto add_record = [&](std::string text, std::vector<std::string> more_aliases) {
        SearchRecord& record = index.records.emplace_back();
        record.text = std::move(text);
        record.more = RecordTexts({}, more_aliases);
    };
    add_record("AbC", {"TAG"});
    add_record("  ΟΔΟΣ  ", {"  ΟΔΟΣ  ", "Ä"});
    add_record("x", {});
    const SearchQueryTexts texts = search_query_texts(index);
    ASSERT_EQ(texts.lowered.size(), 3u);
    EXPECT_EQ(texts.text(texts.lowered[0]), "abc");
    EXPECT_EQ(texts.text(texts.normalised[0]), "abc");
    EXPECT_EQ(texts.text(texts.lowered[1]), "  οδος  ");
    EXPECT_EQ(texts.text(texts.normalised[1]), "οδος");
    EXPECT_EQ(texts.text(texts.normalised[2]), "x");
    ASSERT_EQ(texts.alias_ends, (std::vector<std::size_t>{1, 2, 2}));
    EXPECT_EQ(texts.text(texts.alias_texts[0]), "tag");
    EXPECT_EQ(texts.text(texts.alias_texts[1]), "ä");
    // Mode 0 finds a record by its text though no later alias repeats it.
    EXPECT_EQ(search_query(index, texts, SEARCH_FILTER_ALL, "x", 0), (std::vector<std::size_t>{2}));
}

TEST(SearchBuild, TextRecordKeysSpellHandlesOfEveryLength) {
    // Each count of digits, at both of its ends.
    std::vector<Handle> handles{1, 4660, 1234567890123, std::numeric_limits<Handle>::max()};
    for (Handle power = 10; power <= 10'000'000'000'000'000'000u; power *= 10) {
        handles.push_back(power - 1);
        handles.push_back(power);
        if (power > std::numeric_limits<Handle>::max() / 10) break;
    }
    for (const Handle handle : handles) {
        Document document = new_document();
        Text placed = text("a", 0, 0);
        placed.common.handle = handle;
        add(document, std::move(placed));
        const SearchIndexBuild built = build(std::move(document));
        ASSERT_EQ(built.state->index.records.size(), 1u) << handle;
        const std::string number = std::to_string(handle);
        EXPECT_EQ(built.state->index.records[0].key, "text:" + number + ":" + number + ":0");
    }
}

// A record's texts join the pool together: a cap that stops any one of them leaves the pool as it was
// after the record before, and the slices of the records kept point at their own texts.
TEST(SearchBuild, ResultTextCapStopsARecordAtEachOfItsTexts) {
    const auto units_of = [](std::string_view text) {
        std::vector<std::uint16_t> units;
        platform::utf16_append(units, text);
        return units;
    };
    const auto slice = [](const SearchState& state, std::uint32_t start, std::uint32_t length) {
        return std::vector<std::uint16_t>(state.result_text.begin() + start,
                                          state.result_text.begin() + start + length);
    };
    // "a" and "b" take 6 units each (text, the detail "单行文字", label); "cc" 8.
    for (std::size_t limit = 11; limit <= 21; ++limit) {
        SCOPED_TRACE(limit);
        Document document = new_document();
        add(document, text("b", 0, 0));
        add(document, text("cc", 0, 0));
        add(document, text("a", 0, 0));
        SearchLimits limits;
        limits.result_text_units = limit;
        const SearchIndexBuild built = build(std::move(document), limits);
        const SearchState& state = *built.state;
        const std::size_t kept = limit < 12 ? 1 : limit < 20 ? 2 : 3;
        ASSERT_EQ(state.results.size(), kept);
        EXPECT_EQ(state.result_text.size(), kept == 1 ? 6u : kept == 2 ? 12u : 20u);
        EXPECT_EQ(failure_messages(built.document),
                  kept == 3 ? std::vector<std::string>{} : std::vector<std::string>{POOL_LIMIT_TEXT});
        ASSERT_EQ(state.items.size(), kept);
        for (std::size_t id = 0; id < kept; ++id) {
            const SearchResult& result = state.results[id];
            const std::string& record_text = state.index.records[id].text;
            EXPECT_EQ(slice(state, result.text_start, result.text_length), units_of(record_text));
            EXPECT_EQ(slice(state, result.detail_start, result.detail_length), units_of("单行文字"));
            const SearchItem& item = state.items[result.first_item];
            EXPECT_EQ(slice(state, item.text_start, item.text_length), units_of(record_text));
        }
    }
}

TEST(SearchBuild, RecordsSharingAnAliasEachGetItLowerCased) {
    DrawingSearchIndex index;
    for (const auto& [text, aliases] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"a", {"TAG", "TAG", "Tag"}}, {"b", {"TAG"}}, {"c", {"ΟΔΟΣ"}}, {"d", {"ΟΔΟΣ"}}}) {
        SearchRecord& record = index.records.emplace_back();
        record.text = text;
        record.more = RecordTexts({}, aliases);
    }
    const SearchQueryTexts texts = search_query_texts(index);
    std::vector<std::string> lowered;
    for (const QueryTextSlice& slice : texts.alias_texts)
        lowered.emplace_back(texts.text(slice));
    EXPECT_EQ(lowered, (std::vector<std::string>{"tag", "tag", "tag", "tag", "οδος", "οδος"}));
}

// The result texts are converted to UTF-16 with shortcuts for the common sequences: whatever the
// bytes, the units must be those of decoding one code point at a time, and the pool cap must hold.
TEST(SearchBuild, ResultTextsAreTheUnitsOfTheirCodePoints) {
    const std::vector<std::string> cases = {
        "",
        "Wire 1-301 / X1:2",
        "\xC2\xB7 \xC3\x84\xC3\xB6 \xDF\xBF",                   // two-byte sequences
        "\xE5\x9D\x97\xE5\xB1\x9E\xE6\x80\xA7 A",               // three-byte sequences
        "\xE0\xA0\x80 \xED\x9F\xBF \xEF\xBF\xBF \xEE\x80\x80",  // edges of the ranges
        "\xE0\x80\x80 \xE0\x9F\xBF",                            // overlong
        "\xED\xA0\x80 \xED\xBF\xBF",                            // surrogates
        "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xF4\x90\x80\x80",   // four-byte sequences
        "\xC0\xAF \xC1\xBF \xF5\x80 \xFF \x80 \xBF",            // bytes that start nothing
        "\xC2"
        "A \xE5\x9DZ \xE5Z \xF0\x9F\x98Z",  // sequences cut short
        "\xC2",
        "\xE5\x9D",
        "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3",  // capital sigmas
        std::string(511, 'x') + "\xE5\x9D\x97",       // longer than the stack buffer
        std::string(512, 'Y'),
        std::string(513, 'y') + "\xC2",
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& text = cases[i];
        // The units decoded one code point at a time.
        std::vector<std::uint16_t> expected{7, 7};
        for (std::size_t at = 0; at < text.size();) {
            const char32_t cp = platform::utf8_next(text, at);
            if (cp >= 0x10000) {
                expected.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                expected.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                expected.push_back(static_cast<std::uint16_t>(cp));
            }
        }
        std::vector<std::uint16_t> pool{7, 7};
        std::string error;
        const auto slice = append_search_text(pool, text, 1u << 20, error);
        ASSERT_TRUE(slice.has_value());
        EXPECT_EQ(pool, expected);
        EXPECT_EQ(slice->first, 2u);
        EXPECT_EQ(slice->second, expected.size() - 2);
        if (!text.empty()) {
            // One unit short of the limit: nothing appended.
            pool = {7, 7};
            EXPECT_FALSE(append_search_text(pool, text, expected.size() - 1, error).has_value());
            EXPECT_EQ(pool, (std::vector<std::uint16_t>{7, 7}));
            EXPECT_EQ(error, POOL_LIMIT_TEXT);
        }
    }
}

}  // namespace
}  // namespace cad
