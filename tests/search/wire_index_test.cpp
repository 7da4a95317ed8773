// The wire index: the drawing-wide plan, the terminal passes and the records of wire numbers and
// groups with their notes, details, aliases and boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/search/drawing_search.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

XDataItem wire_index_text(std::string value) {
    return XDataItem::text(XDataItemKind::Text, std::move(value));
}

// Attributes keep the order of the list. That matters to tests that repeat a tag, such as a blank
// wire number followed by a filled one.
Insert wire_index_insert(std::vector<std::pair<std::string, std::string>> attributes, double x = 0,
                         double y = 0, std::string block = "T") {
    Insert insert = reference(std::move(block), x, y);
    for (auto& [tag, value] : attributes)
        insert.attributes.push_back(attribute(tag, value));
    return insert;
}

// The name is the same for every terminal, so only the handle, caption and bounds can make a
// difference between cases.
WireTerminal wire_index_terminal(Handle handle, std::string caption, BoundingBox bounds) {
    WireTerminal terminal;
    terminal.name = "1";
    terminal.caption = std::move(caption);
    terminal.handle = handle;
    terminal.bounds = bounds;
    return terminal;
}

TEST(WireIndexRecords, AssociationNotes) {
    const BoundingBox unit{{0, 0, 0}, {1, 1, 0}};
    // A route item counts as a path through its wire handles, its first field. This one names wire
    // 5 with no geometry of its own, and the wire map passed below is empty, yet its cases are
    // treated as routed.
    const RouteItem routed{{5}, {}};
    const RouteItem empty{};
    struct Case {
        const char* name;
        SearchRecordKind kind;
        std::size_t terminals;
        std::vector<const RouteItem*> items;
        AssociationCounts counts;
        const char* note;
    };
    // These three texts are chosen before any counting. For a wire, the number of terminals
    // decides first: three give the first text even when routed, and none gives the second, the
    // same text as for one end. The third needs items that hold no path.
    const char* many = "该线号包含多个真实端点，已显示全部关联标记；无法确认唯一两端组合。";
    const char* single = "图纸仅提供一个真实端点，已定位该端点；没有复制或猜测另一端。";
    const char* located = "已定位关联标记；图纸未提供可确认的连接路径。";
    // For groups, the missing path comes before the counts: the baseline with {3, 0, 0} but an
    // empty item is still noted as located only. With a path, the counts choose the text: {2, 0,
    // 1} names two numbers, {1, 1, 0} has an incomplete one and names all three, and {3, 0, 0}
    // leaves nothing to say, so the note is empty.
    const Case cases[] = {
        {"three terminals, routed", SearchRecordKind::Wire, 3, {&routed}, {1, 0, 0}, many},
        {"no terminal", SearchRecordKind::Wire, 0, {&routed}, {1, 0, 0}, single},
        {"two terminals, no path", SearchRecordKind::Wire, 2, {&empty}, {0, 0, 1}, located},
        {"baseline without wires", SearchRecordKind::Baseline, 4, {&empty}, {3, 0, 0}, located},
        {"2, 0, 1", SearchRecordKind::Baseline, 2, {&routed}, {2, 0, 1}, "2 条已亮显，1 条仅定位。"},
        {"1, 1, 0",
         SearchRecordKind::Circuit,
         2,
         {&routed},
         {1, 1, 0},
         "1 条已完整亮显，1 条路径不完整，0 条仅定位。"},
        {"3, 0, 0", SearchRecordKind::Clip, 1, {&routed}, {3, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WireTerminal> terminals;
        for (std::size_t i = 0; i < c.terminals; ++i)
            terminals.push_back(wire_index_terminal(i + 1, "", unit));
        // The counts are passed in, not worked out from the items, so a case can pair counts and
        // items freely.
        const SearchRecord record = associate_wire_endpoints({}, "k", "t", c.kind, "", {"t"}, terminals,
                                                             c.items, std::nullopt, c.counts);
        EXPECT_EQ(record.wire_part().note, c.note);
        EXPECT_EQ(record.wire_part().terminal_count, c.terminals);
    }
}

// Captions are trimmed, blank ones dropped, repeats merged and the rest sorted before they are
// joined. At most three are spelled out in the detail; four give the first three and the total.
TEST(WireIndexRecords, DetailsAndAliases) {
    const BoundingBox unit{{0, 0, 0}, {1, 1, 0}};
    struct Case {
        const char* name;
        SearchRecordKind kind;
        std::vector<std::string> captions;
        std::string number;
        std::string detail;
        std::vector<std::string> aliases;
    };
    // The aliases run in a fixed order: the text, the detail, the member numbers, then each
    // caption. In the first case four captions shrink to two, and the joined detail is an alias
    // beside its parts. A given number takes the place of the joined captions in the detail, but
    // the captions stay searchable. The sheath is the exception: neither its member number nor its
    // caption becomes an alias.
    const Case cases[] = {
        {"repeated captions",
         SearchRecordKind::Wire,
         {"孔 2", " 孔 1 ", "孔 2", ""},
         "",
         "孔 1 / 孔 2",
         {"W", "孔 1 / 孔 2", "M", "孔 1", "孔 2"}},
        {"number replaces the detail",
         SearchRecordKind::Baseline,
         {"孔 1"},
         "N-1",
         "N-1",
         {"W", "N-1", "M", "孔 1"}},
        {"four captions",
         SearchRecordKind::Circuit,
         {"D", "C", "B", "A"},
         "",
         "A / B / C 等 4 处",
         {"W", "A / B / C 等 4 处", "M", "A", "B", "C", "D"}},
        {"sheath", SearchRecordKind::Sheath, {"A"}, "H", "H", {"W", "H"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WireTerminal> terminals;
        for (const std::string& caption : c.captions)
            terminals.push_back(wire_index_terminal(terminals.size() + 1, caption, unit));
        const SearchRecord record =
            associate_wire_endpoints({}, "k", "W", c.kind, c.number, {"M"}, terminals, {}, std::nullopt, {});
        EXPECT_EQ(record.detail(), c.detail);
        EXPECT_EQ(record.alias_list(), c.aliases);
    }
}

// Checks how the focus box grows from terminals, wire points and route points, and that wires
// named by several items are listed once.
TEST(WireIndexRecords, FocusBoxAndHandles) {
    HandleMap<CircuitWire> wires;
    // The third vertex is not finite and has to stay out of the box; if it were measured, the
    // expected maximum of 100 could not come out.
    wires[7] = CircuitWire{{{0, 0, 0}, {100, 0, 0}, {NOT_A_NUMBER, 0, 0}}, 7};
    const RouteItem first{{7, 9}, {{{0, 30, 0}}}};
    const RouteItem second{{9, 7}, {}};
    // Routes only: the box still holds the cube of -8 to 8; wire 9 is highlighted but not measured.
    const SearchRecord record =
        associate_wire_endpoints(wires, "k", "t", SearchRecordKind::Baseline, "", {"t"}, {},
                                 {&first, &second}, std::nullopt, {1, 0, 0});
    EXPECT_EQ(record.wire_part().entity_handles, (std::vector<Handle>{7, 9}));
    EXPECT_EQ(record.wire_part().routes.size(), 1u);
    EXPECT_TRUE(record.wire_part().has_route);
    EXPECT_TRUE(record.wire_part().fully_routed);
    // The margin is 5% of the longest side. The x side runs from -8 to 100, so it is 108 long and
    // the margin is 5.4. It is added in x and y only: x becomes -13.4 to 105.4, y becomes -13.4 to
    // 35.4, and z stays -8 to 8.
    const double margin = 0.05 * 108;
    EXPECT_EQ(record.wire_part().focus_box,
              (BoundingBox{{-8 - margin, -8 - margin, -8}, {100 + margin, 30 + margin, 8}}));
    // The own terminal anchors the box; a small box widens by 2.
    WireTerminal own = wire_index_terminal(3, "", BoundingBox{{10, 10, 0}, {12, 11, 0}});
    // With an own terminal the cube around the origin is not added. The longest side is 2, so 5%
    // would be only 0.1 and the minimum of 2 applies: x 10 to 12 becomes 8 to 14, and y 10 to 11
    // becomes 8 to 13. All counts are zero, so the record is not fully routed.
    const SearchRecord clip =
        associate_wire_endpoints(wires, "k", "t", SearchRecordKind::Clip, "", {}, {}, {}, own, {});
    EXPECT_EQ(clip.wire_part().focus_box, (BoundingBox{{8, 8, 0}, {14, 13, 0}}));
    EXPECT_EQ(clip.anchor_box(), own.bounds);
    EXPECT_FALSE(clip.wire_part().fully_routed);
}

// A model-space drawing for the plan and the passes.
struct WireIndexDrawing {
    Document document = new_document();
    // Read once from the document, which must therefore be declared first. A test that later
    // points the header at another block still finds the first model-space block here.
    Handle model = document.header.model_space_block_handle;

    // The block stays empty, so a reference to it has no geometry to measure. Tests then expect a
    // box of 8 to each side of the insertion point.
    WireIndexDrawing() { new_block(document, "T"); }

    // Overwrites the owner of the record with model space, so tests that need another owner call
    // add themselves. The XDATA applications are added in list order, and a name may be repeated.
    Handle insert(Insert record, std::vector<std::pair<std::string, std::vector<XDataItem>>> xdata = {}) {
        record.common.owner = model;
        for (auto& [application, items] : xdata)
            add_xdata(record.common, application, std::move(items));
        return add(document, std::move(record));
    }
    // The application name decides in which link mode the polyline is a wire: 路径 in mode 0,
    // llentxtid in mode 1. An owner of 0 stands for model space.
    Handle wire(std::vector<LwVertex> vertices, const char* application, Handle owner = 0) {
        LwPolyline polyline = default_lwpolyline();
        polyline.vertices = std::move(vertices);
        polyline.common.owner = owner == 0 ? model : owner;
        add_xdata(polyline.common, application);
        return add(document, std::move(polyline));
    }
    // The notifications are dropped; a test that counts them calls build_linked_entity_map with
    // its own list.
    CircuitPlan plan(DrawingStyle mode) {
        NotificationList notes;
        return build_linked_entity_map(document, mode, notes);
    }
    // The notifications go into the document itself, where failure_messages can read them after
    // the build.
    DrawingSearchIndex index(DrawingStyle mode) {
        return build_wire_index(document, mode, document.notifications);
    }
};

// Checks which references become endpoints in each link mode and which attribute supplies the wire
// number.
TEST(WireIndexPlan, EndpointFields) {
    struct Case {
        const char* name;
        DrawingStyle mode;
        std::vector<std::pair<std::string, std::string>> attributes;
        bool link;
        std::optional<std::string> wire_number;  // none: not an endpoint
    };
    // In mode 0 the loop number is preferred, then the base wire, then the wire number, and a
    // blank value is passed over. Within one tag, though, the first attribute counts even when it
    // is blank, so the 5 after it is not used. Mode 1 needs the link application, mode 2 a
    // location. Mode 2 also cuts the number at the point: 12.3 gives 12, while .5 stays whole
    // because the cut would leave nothing.
    const Case cases[] = {
        {"loop number first", 0, {{"线号", "5"}, {"回路号", "L"}, {"基线号", "B"}}, false, "L"},
        {"blank loop, base", 0, {{"线号", "5"}, {"回路号", " "}, {"基线号", "B"}}, false, "B"},
        {"name alone", 0, {{"线号", "5"}}, false, "5"},
        {"blank first wire number", 0, {{"线号", ""}, {"线号", "5"}}, false, std::nullopt},
        {"mode 1 without link", 1, {{"线号", "5"}}, false, std::nullopt},
        {"mode 1 with link", 1, {{"线号", "5"}}, true, "5"},
        {"mode 2 needs a location", 2, {{"线号", "12.3"}}, false, std::nullopt},
        {"mode 2 before the point", 2, {{"线号", "12.3"}, {"位置", "P"}}, false, "12"},
        {"mode 2 leading point", 2, {{"线号", ".5"}, {"位置", "P"}}, false, ".5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireIndexDrawing d;
        std::vector<std::pair<std::string, std::vector<XDataItem>>> xdata;
        // The application has no items and is written in capitals: its presence alone makes the
        // reference an endpoint, whatever the case of the name.
        if (c.link) xdata.push_back({"LINELINKBLK", {}});
        d.insert(wire_index_insert(c.attributes), xdata);
        const CircuitPlan plan = d.plan(c.mode);
        // The mode is recorded even when the plan has no endpoints.
        EXPECT_EQ(plan.link_mode, c.mode);
        if (!c.wire_number) {
            EXPECT_TRUE(plan.endpoints.empty());
            continue;
        }
        ASSERT_EQ(plan.endpoints.size(), 1u);
        EXPECT_EQ(plan.endpoints[0].wire_number, *c.wire_number);
    }
}

TEST(WireIndexPlan, LinkedLabelsAndSpecifications) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> attributes;
        std::optional<std::string> label;
        std::optional<std::string> spec;
    };
    // A blank label tag is passed over for the next one, so B2 is taken. The sheath prefix is
    // removed from a specification with either the full-width or the ASCII colon. A specification
    // that is only the prefix becomes an empty string, which is not the same as none; text without
    // the prefix is kept as it is.
    const Case cases[] = {
        {{{"标号", " "}, {"编号", "B2"}, {"规格", "护套：RVV 3x1"}}, "B2", "RVV 3x1"},
        {{{"客户代号", "C"}, {"型号", "护套:"}}, "C", ""},
        {{{"spec", "端子"}}, std::nullopt, "端子"},
        {{{"其他", "x"}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        WireIndexDrawing d;
        const Handle linked = d.insert(wire_index_insert(c.attributes));
        // The link id is the second integer of the application and holds the handle of the linked
        // reference. The linked reference has no link application itself, so the plan has one
        // endpoint.
        d.insert(
            wire_index_insert({{"线号", "5"}}),
            {{"linelinkblk", {XDataItem::int32(1), XDataItem::int32(static_cast<std::int32_t>(linked))}}});
        const CircuitPlan plan = d.plan(1);
        ASSERT_EQ(plan.endpoints.size(), 1u);
        EXPECT_EQ(plan.endpoints[0].link_id, static_cast<std::int32_t>(linked));
        EXPECT_EQ(plan.endpoints[0].label, c.label);
        EXPECT_EQ(plan.endpoints[0].spec_text, c.spec);
    }
}

TEST(WireIndexPlan, WiresAndOwners) {
    WireIndexDrawing d;
    // The third value of the first vertex leaves no trace in the plan: the points below have z 0,
    // and none is added between the two.
    const Handle w0 = d.wire({{0, 0, 0.5}, {10, 0}}, "路径");
    d.wire({{0, 0}}, "路径");                     // one vertex
    d.wire({{0, 0}, {NOT_A_NUMBER, 0}}, "路径");  // skipped, noted
    d.wire({{0, 0}, {5, 5}}, "llentxtid");        // a wire in mode 1 only
    const Handle paper = d.document.header.paper_space_block_handle;
    const Handle w_paper = d.wire({{0, 0}, {5, 5}}, "路径", paper);  // paper space, Layout1's block
    const Handle block = new_block(d.document, "HOLDER");
    d.wire({{0, 0}, {5, 5}}, "路径", block);  // inside a block definition
    // collect_layout_block_handles accepts such a block by its name alone, as the next test shows,
    // yet the plan leaves this wire out. The two rules must not be taken for one.
    const Handle unshown = new_block(d.document, "*Paper_Space3");
    d.wire({{0, 0}, {5, 5}}, "路径", unshown);  // a paper-space block that no layout shows
    NotificationList notes;
    const CircuitPlan plan = build_linked_entity_map(d.document, 0, notes);
    ASSERT_EQ(plan.wires.size(), 2u);
    EXPECT_EQ(plan.wires[0].handle, w0);
    EXPECT_EQ(plan.wires[0].points, (std::vector<Point3>{{0, 0, 0}, {10, 0, 0}}));
    EXPECT_EQ(plan.wires[1].handle, w_paper);
    // Only the wire with the non-finite vertex is noted. The polylines with one vertex, another
    // application or an unsuitable owner are passed over silently.
    EXPECT_EQ(notes.entries.size(), 1u);
    EXPECT_EQ(d.plan(1).wires.size(), 1u);
    // Mode 2 takes no polylines as wires, whichever of the two applications they carry.
    EXPECT_TRUE(d.plan(2).wires.empty());
}

TEST(WireIndexPlan, LayoutAndModelSpaceOwners) {
    Document document = new_document();
    // Adds a bare block record with a handle of its own and a chosen layout handle, so that the
    // name and the layout link can be tested apart.
    const auto record = [&](const std::string& name, Handle layout) {
        BlockRecord block;
        block.name = name;
        block.handle = take_handles(document, 1);
        block.layout_handle = layout;
        document.block_records.insert_new(block);
        return block.handle;
    };
    const Handle numbered_paper = record("*Paper_Space7", 0);
    // The name says nothing here; the nonzero layout handle alone makes the block count. This test
    // adds no layout under that handle.
    const Handle linked = record("SHEET", 0x999);
    const Handle plain = record("TERM", 0);
    const Handle lower = record("*paper_space9", 0);
    const Handle model = document.header.model_space_block_handle;
    // The header and the *Model_Space record name the same block here, so the set has one member.
    // RoutesPerModelSpaceOwner makes them differ and gets two.
    const HandleSet model_owners = collect_model_space_owners(document);
    EXPECT_EQ(model_owners, (HandleSet{model}));
    const HandleSet layouts = collect_layout_block_handles(document);
    EXPECT_TRUE(layouts.contains(model));
    EXPECT_TRUE(layouts.contains(document.header.paper_space_block_handle));
    EXPECT_TRUE(layouts.contains(numbered_paper));
    EXPECT_TRUE(layouts.contains(linked));
    EXPECT_FALSE(layouts.contains(plain));
    EXPECT_FALSE(layouts.contains(lower));  // the name test is case-sensitive
}

// A reference without a wire tag or a link application gives no records, but the plan inside the
// index still carries the link mode.
TEST(WireIndexPasses, NothingToIndex) {
    WireIndexDrawing d;
    d.insert(wire_index_insert({{"备注", "5"}}));
    const DrawingSearchIndex index = d.index(1);
    EXPECT_TRUE(index.records.empty());
    EXPECT_EQ(index.plan.link_mode, 1);
}

TEST(WireIndexPasses, SheathsAndClips) {
    WireIndexDrawing d;
    // The blank sheath number and label are passed over, so the specification becomes the text of
    // the record.
    const Handle s1 =
        d.insert(wire_index_insert({{"护套号", " "}, {"护套规格", "RVV"}, {"标号", ""}}), {{"blkisht", {}}});
    // Without attributes the record falls back to the general word for a sheath. Its box reaches 8
    // to each side of (50, 50), hence 42 to 58.
    const Handle s2 = d.insert(wire_index_insert({}, 50, 50), {{"BLKISHT", {}}});
    // The sheath pass skips this one and notes it, because its insertion point is not finite. Its
    // record exists only through the endpoint linked to it below, which is also its one member.
    Insert bad = wire_index_insert({{"标号", "S9"}}, NOT_A_NUMBER, 0);
    const Handle s3 = d.insert(bad, {{"blkisht", {}}});
    // Linked to the skipped sheath: its group is made in the endpoint pass.
    d.insert(wire_index_insert({{"线号", "7"}}),
             {{"linelinkblk", {XDataItem::int32(1), XDataItem::int32(static_cast<std::int32_t>(s3))}}});
    // The wire number 8 appears under two tags but gives one wire record with one terminal. The
    // XDATA application named after that number, 8, supplies its base wire B8, and the one named
    // 回路号 supplies the loop L, which replaces the attribute's A.
    const Handle clip =
        d.insert(wire_index_insert({{"标号", "K"}, {"线号", "8"}, {"左线号", "8"}, {"回路号", "A"}}),
                 {{"nodeblk", {}}, {"回路号", {wire_index_text("L")}}, {"8", {wire_index_text("B8")}}});
    const Handle bare = d.insert(wire_index_insert({}, 9, 9), {{"nodeblk", {}}});
    const DrawingSearchIndex index = d.index(1);
    // Returns null for a missing key, so each use is asserted first. The pointer leads into the
    // records of the index and is good only while the index stays unchanged.
    const auto record = [&](const std::string& key) -> const SearchRecord* {
        const auto found = index.record_index.find(key);
        return found == index.record_index.end() ? nullptr : &index.records[found->second];
    };
    const std::string owner = std::to_string(d.model);
    const SearchRecord* sheath1 = record("sheath:" + owner + ":" + std::to_string(s1));
    ASSERT_NE(sheath1, nullptr);
    EXPECT_EQ(sheath1->text, "RVV");
    EXPECT_EQ(sheath1->detail(), "RVV");
    const SearchRecord* sheath2 = record("sheath:" + owner + ":" + std::to_string(s2));
    ASSERT_NE(sheath2, nullptr);
    EXPECT_EQ(sheath2->text, "护套");
    EXPECT_EQ(sheath2->wire_part().anchor_terminal->bounds, (BoundingBox{{42, 42, -8}, {58, 58, 8}}));
    const SearchRecord* sheath3 = record("sheath:" + owner + ":" + std::to_string(s3));
    ASSERT_NE(sheath3, nullptr);
    EXPECT_EQ(sheath3->wire_part().member_count, 1u);
    const SearchRecord* clip_record = record("clip:" + owner + ":" + std::to_string(clip));
    ASSERT_NE(clip_record, nullptr);
    EXPECT_EQ(clip_record->detail(), "L");  // the XDATA loop number wins over the attribute
    const SearchRecord* wire8 = record("wire:" + owner + ":8:" + std::to_string(clip));
    ASSERT_NE(wire8, nullptr);
    ASSERT_EQ(wire8->wire_part().terminals.size(), 1u);
    EXPECT_EQ(wire8->wire_part().terminals[0].caption, "卡点 K");
    // The terminal belongs to a wire record and has that kind, although the reference it comes
    // from is a clip.
    EXPECT_EQ(wire8->wire_part().terminals[0].kind, SearchRecordKind::Wire);
    EXPECT_NE(record("baseline:" + owner + ":B8"), nullptr);
    EXPECT_NE(record("circuit:" + owner + ":L"), nullptr);
    EXPECT_EQ(record("circuit:" + owner + ":A"), nullptr);
    const SearchRecord* bare_record = record("clip:" + owner + ":" + std::to_string(bare));
    ASSERT_NE(bare_record, nullptr);
    EXPECT_EQ(bare_record->text, "卡点");
    // One notification for the sheath with a non-finite insertion point.
    EXPECT_EQ(failure_messages(d.document).size(), 1u);
    // Records come sorted by kind.
    for (std::size_t i = 1; i < index.records.size(); ++i)
        EXPECT_LE(index.records[i - 1].kind, index.records[i].kind);
}

TEST(WireIndexPasses, EndpointCaptionsAndGroups) {
    WireIndexDrawing d;
    // This reference has no link application, so in mode 1 it is no endpoint; it only lends its
    // label to the endpoint linked to it.
    const Handle linked = d.insert(wire_index_insert({{"标号", "A1"}}));
    const auto endpoint = [&](std::vector<std::pair<std::string, std::string>> attributes,
                              std::int32_t link) {
        std::vector<std::pair<std::string, std::vector<XDataItem>>> xdata = {
            {"linelinkblk", {XDataItem::int32(1), XDataItem::int32(link)}}};
        return d.insert(wire_index_insert(std::move(attributes)), xdata);
    };
    // The caption joins the label of the linked reference and the hole. The base wire 9B does not
    // move the endpoint out of wire 9: it joins the next endpoint there and gets a baseline record
    // besides.
    const Handle e1 =
        endpoint({{"线号", "9"}, {"孔位", "3"}, {"基线号", "9B"}}, static_cast<std::int32_t>(linked));
    // With neither a linked label nor a hole the caption is empty, so the detail of the wire shows
    // only the caption of the other end.
    const Handle e2 = endpoint({{"线号", "9"}}, 0);
    endpoint({{"线号", " \xE3\x80\x80"}, {"基线号", "NONE"}}, 0);  // a blank name adds nothing
    // A sheath of another owner (paper space): no membership, and the endpoint keeps its own box.
    Insert foreign = wire_index_insert({{"标号", "P"}}, 500, 500);
    // The owner is set by hand and the sheath added directly, because the insert helper would put
    // it back into model space.
    foreign.common.owner = d.document.header.paper_space_block_handle;
    add_xdata(foreign.common, "blkisht");
    const Handle foreign_sheath = add(d.document, foreign);
    const Handle e3 = endpoint({{"线号", "10"}}, static_cast<std::int32_t>(foreign_sheath));
    const DrawingSearchIndex index = d.index(1);
    const std::string owner = std::to_string(d.model);
    const auto found =
        index.record_index.find("wire:" + owner + ":9:" + std::to_string(e1) + "-" + std::to_string(e2));
    ASSERT_NE(found, index.record_index.end());
    const SearchRecord& wire = index.records[found->second];
    EXPECT_EQ(wire.wire_part().terminals[0].caption, "A1 · 孔 3");
    EXPECT_EQ(wire.wire_part().terminals[1].caption, "");
    EXPECT_EQ(wire.detail(), "A1 · 孔 3");
    EXPECT_FALSE(index.record_index.contains("sheath:" + owner + ":" + std::to_string(foreign_sheath)));
    // A wire with one end has one handle in its key, without the dash that joins two. Its box lies
    // around its own insertion point at the origin, not around the sheath at (500, 500).
    const auto single = index.record_index.find("wire:" + owner + ":10:" + std::to_string(e3));
    ASSERT_NE(single, index.record_index.end());
    EXPECT_EQ(index.records[single->second].wire_part().terminals[0].bounds,
              (BoundingBox{{-8, -8, -8}, {8, 8, 8}}));
    EXPECT_TRUE(index.record_index.contains("baseline:" + owner + ":9B"));
    EXPECT_FALSE(index.record_index.contains("baseline:" + owner + ":NONE"));
}

// Two wire-number references under one handle: the pass reads the base wire, loop and source of the
// reference the handle names (the one added last), not of the reference the plan met first.
TEST(WireIndexPasses, ReferencesSharingAHandle) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> first;
        std::vector<std::pair<std::string, std::string>> second;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // In each key the @ stands for the owner's handle. The third case shows that the two
    // references are not merged: the later one has no base wire, so B3 is absent although the
    // first one names it.
    const Case cases[] = {
        {"base wires differ",
         {{"线号", "5"}, {"基线号", "B1"}},
         {{"线号", "5"}, {"基线号", "B2"}},
         {"baseline:@:B2"},
         {"baseline:@:B1"}},
        {"loops differ",
         {{"线号", "6"}, {"回路号", "L1"}},
         {{"线号", "6"}, {"回路号", "L2"}},
         {"circuit:@:L2"},
         {"circuit:@:L1"}},
        {"only the first has a base wire",
         {{"线号", "7"}, {"基线号", "B3"}},
         {{"线号", "7"}},
         {},
         {"baseline:@:B3"}},
        {"only the second has a loop",
         {{"线号", "8"}},
         {{"线号", "8"}, {"回路号", "L4"}},
         {"circuit:@:L4"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireIndexDrawing d;
        const Handle shared = d.insert(wire_index_insert(c.first));
        Insert second = wire_index_insert(c.second, 10, 0);
        // The handle is set before the add, so the drawing holds two references that answer to the
        // same one.
        second.common.handle = shared;
        d.insert(std::move(second));
        const DrawingSearchIndex index = d.index(0);
        // Replaces the @ by the owner's handle. Every listed key must contain one, since replace
        // throws when find returns no position.
        const auto key = [&](std::string text) {
            return text.replace(text.find('@'), 1, std::to_string(d.model));
        };
        for (const std::string& present : c.present)
            EXPECT_TRUE(index.record_index.contains(key(present))) << present;
        for (const std::string& absent : c.absent)
            EXPECT_FALSE(index.record_index.contains(key(absent))) << absent;
    }
}

// Link mode 1: a reference links through the first of its "linelinkblk" applications (any case) and
// a link point through the first of its "LinkPoint" applications (this case only), each by the
// application's second 32-bit integer; later applications of the name do not count.
TEST(WireIndexPasses, LinkIdsOfTheFirstApplication) {
    using Applications = std::vector<std::pair<std::string, std::vector<XDataItem>>>;
    const auto ids = [](std::vector<std::int32_t> values) {
        std::vector<XDataItem> items;
        for (const std::int32_t value : values)
            items.push_back(XDataItem::int32(value));
        return items;
    };
    struct Case {
        const char* name;
        Applications reference;
        Applications link_point;
        bool routed;
    };
    // The far end is routed when the first matching application on each side gives the same second
    // integer, here 6. An application that matches by name but has only one integer still counts
    // as the first, so the end gets no id and the later application with 6 is not tried. Names are
    // matched in any case on the reference but exactly on the link point, which is why the
    // lower-case one with 99 is ignored.
    const Case cases[] = {
        {"plain", {{"linelinkblk", ids({1, 6})}}, {{"LinkPoint", ids({0, 6})}}, true},
        {"reference: the first name in any case",
         {{"LineLinkBlk", ids({1, 6})}, {"linelinkblk", ids({1, 7})}},
         {{"LinkPoint", ids({0, 6})}},
         true},
        {"reference: the first has no id",
         {{"LINELINKBLK", ids({1})}, {"linelinkblk", ids({1, 6})}},
         {{"LinkPoint", ids({0, 6})}},
         false},
        {"link point: the first one's id",
         {{"linelinkblk", ids({1, 6})}},
         {{"LinkPoint", ids({0, 99})}, {"LinkPoint", ids({0, 6})}},
         false},
        {"link point: another case does not count",
         {{"linelinkblk", ids({1, 6})}},
         {{"linkpoint", ids({0, 99})}, {"LinkPoint", ids({0, 6})}},
         true},
        {"link point: the first has no id",
         {{"linelinkblk", ids({1, 6})}},
         {{"LinkPoint", ids({0})}, {"LinkPoint", ids({0, 6})}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireIndexDrawing d;
        const Handle wire = d.wire({{0, 0}, {10, 0}}, "llentxtid");
        // The applications are added in the order of the case, which is what decides the first
        // one.
        const auto link_point = [&](Point3 at, const Applications& applications) {
            Point point;
            point.location = at;
            point.common.owner = d.model;
            for (const auto& [application, items] : applications)
                add_xdata(point.common, application, items);
            add(d.document, point);
        };
        // The near end is the same in every case: id 5 on the link point and on the reference.
        // Only the far end at (10, 0) can therefore break the route.
        link_point({0, 0, 0}, {{"LinkPoint", ids({0, 5})}});
        link_point({10, 0, 0}, c.link_point);
        const Handle from = d.insert(wire_index_insert({{"线号", "1"}}), {{"linelinkblk", ids({1, 5})}});
        const Handle to = d.insert(wire_index_insert({{"线号", "1"}}, 10, 0), c.reference);
        const DrawingSearchIndex index = d.index(1);
        // The record is expected in every case, since both references carry wire number 1. A
        // failed link shows only as an empty list of wires.
        const auto found = index.record_index.find("wire:" + std::to_string(d.model) +
                                                   ":1:" + std::to_string(from) + "-" + std::to_string(to));
        ASSERT_NE(found, index.record_index.end());
        EXPECT_EQ(index.records[found->second].wire_part().entity_handles,
                  c.routed ? std::vector<Handle>{wire} : std::vector<Handle>{});
    }
}

// Two model-space owners, each with its wires: each owner's routes run over its own wires only,
// while one owner of every wire plans over the drawing's wires themselves.
TEST(WireIndexPasses, RoutesPerModelSpaceOwner) {
    // The branch attribute names its wire by the handle as hexadecimal text in capitals, without a
    // prefix.
    const auto hex = [](Handle handle) {
        char text[32];
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(handle));
        return std::string(text);
    };
    for (const bool second_owner : {false, true}) {
        SCOPED_TRACE(second_owner ? "two owners" : "one owner");
        WireIndexDrawing d;
        Handle other = d.model;
        if (second_owner) {
            // The header names another block than the "*Model_Space" record: both are model space.
            other = new_block(d.document, "SECOND");
            // The model field of the drawing was read before this change, so it still names the
            // first block, and the two owners stay apart in the keys below.
            d.document.header.model_space_block_handle = other;
        }
        // Wires a and b of the first owner meet only through c, of the other owner.
        const Handle a = d.wire({{0, 0}, {10, 0}}, "路径", d.model);
        const Handle c = d.wire({{10, 0}, {20, 0}}, "路径", other);
        const Handle b = d.wire({{20, 0}, {30, 0}}, "路径", d.model);
        // All terminals stand at the origin, so they reach their wires through the branch handle
        // and the START or END mark, not by position.
        const auto terminal = [&](const char* number, Handle wire, const char* end, Handle owner) {
            Insert insert =
                wire_index_insert({{"线号", number}, {"分支handle", hex(wire)}, {"分支起始序号", end}});
            insert.common.owner = owner;
            return add(d.document, std::move(insert));
        };
        struct Route {
            const char* number;
            Handle owner;
            Handle from;
            Handle to;
            std::vector<Handle> wires;
        };
        // The calls in a braced list run from left to right, so the from terminal is added before
        // the to terminal, as the key expects. With one owner, route 1 runs from x 0 to 30 over a,
        // c and b. With two, c belongs to the other owner, the chain breaks at x 10 and no wire is
        // listed. Route 2 has both ends on c and needs no other wire either way.
        const Route routes[] = {
            {"1", d.model, terminal("1", a, "START", d.model), terminal("1", b, "END", d.model),
             second_owner ? std::vector<Handle>{} : std::vector<Handle>{a, c, b}},
            {"2", other, terminal("2", c, "START", other), terminal("2", c, "END", other), {c}},
        };
        const DrawingSearchIndex index = d.index(0);
        for (const Route& route : routes) {
            SCOPED_TRACE(route.number);
            const auto found =
                index.record_index.find("wire:" + std::to_string(route.owner) + ":" + route.number + ":" +
                                        std::to_string(route.from) + "-" + std::to_string(route.to));
            // The record must exist even when its route is broken; the owners decide only which
            // wires it lists.
            ASSERT_NE(found, index.record_index.end());
            EXPECT_EQ(index.records[found->second].wire_part().entity_handles, route.wires);
        }
    }
}

}  // namespace
}  // namespace cad
