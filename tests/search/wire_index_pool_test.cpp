// The wire index and the block boxes built on pools of several sizes, with every step small enough
// to take the pool: the same records, plan, boxes and notifications in the same order as the build
// on the calling thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/unicode.h"
#include "core/platform/work_pool.h"
#include "core/search/render_model.h"
#include "tests/search/search_support.h"
#include "tests/search/wire_index_pool_support.h"

namespace cad {
namespace {

using namespace testing_search;

std::string pool_hex(Handle handle) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(handle));
    return hex;
}

// The terminal block: an outline and a nested screw, so that its box takes several steps.
void pool_terminal_blocks(Document& document) {
    const Handle screw = new_block(document, "SCREW");
    Circle circle = default_circle();
    circle.radius = 0.5;
    add_to(document, screw, circle);
    const Handle terminal = new_block(document, "T");
    LwPolyline outline = default_lwpolyline();
    outline.vertices = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    outline.closed = true;
    add_to(document, terminal, outline);
    add_to(document, terminal, reference("SCREW", 0.5, 0));
}

Insert pool_terminal(double x, double y, const std::string& number, int row) {
    Insert insert = reference("T", x, y);
    insert.attributes.push_back(attribute("线号", number));
    insert.attributes.push_back(attribute("编号", "X" + std::to_string(row % 7) + ":" + std::to_string(row)));
    if (row % 5 == 0) insert.attributes.push_back(attribute("回路号", "L" + std::to_string(row % 3)));
    if (row % 6 == 0) insert.attributes.push_back(attribute("基线号", "B" + std::to_string(row % 4)));
    if (row % 4 == 0) insert.attributes.push_back(attribute("孔位", std::to_string(row % 9)));
    return insert;
}

// Rows of a wire between two terminals, the wire numbers shared by many rows, with wires and
// terminals of non-finite coordinates, sheaths, a terminal whose array spends the block-box budget
// half-way, and (link mode 1) link points, some ids met twice.
Document pool_wiring_drawing(DrawingStyle mode, int rows) {
    Document document = new_document();
    pool_terminal_blocks(document);
    std::vector<Handle> sheaths;
    for (int s = 0; s < 3; ++s) {
        Insert sheath = reference("T", -100.0, 10.0 * s);
        sheath.attributes.push_back(attribute("标号", "S" + std::to_string(s)));
        sheath.attributes.push_back(attribute("护套规格", "护套: H" + std::to_string(s)));
        add_xdata(sheath.common, "blkisht");
        sheaths.push_back(add(document, std::move(sheath)));
    }
    for (int row = 0; row < rows; ++row) {
        const double y = 10.0 * row;
        const std::string number = "W" + std::to_string(row % 37);
        LwPolyline wire = default_lwpolyline();
        wire.vertices = {{0, y}, {25, y + 1}, {50, y}};
        if (row % 41 == 7) wire.vertices[1].x = NOT_A_NUMBER;
        add_xdata(wire.common, mode == 0 ? "路径" : "llentxtid");
        const Handle wire_handle = add(document, std::move(wire));
        for (int end = 0; end < 2; ++end) {
            Insert terminal = pool_terminal(end == 0 ? 0.0 : 50.0, y, number, row);
            if (row % 53 == 11 && end == 1) terminal.insertion.y = NOT_A_NUMBER;
            if (row == rows / 2 && end == 0) {
                terminal.row_count = 60000;
                terminal.column_count = 60000;
                terminal.row_spacing = terminal.column_spacing = 1;
            }
            if (mode == 0) {
                terminal.attributes.push_back(attribute("分支handle", pool_hex(wire_handle)));
                terminal.attributes.push_back(attribute("分支起始序号", end == 0 ? "START" : "END"));
            } else {
                const std::int32_t id =
                    row % 10 == 3 ? static_cast<std::int32_t>(sheaths[row % 3]) : 100000 + 2 * row + end;
                add_xdata(terminal.common, "linelinkblk", {XDataItem::int32(1), XDataItem::int32(id)});
                add_xdata(terminal.common, "LinkPoint", {XDataItem::int32(0), XDataItem::int32(id)});
            }
            add(document, std::move(terminal));
        }
        if (mode == 1 && row % 29 == 5) {
            // A second link point of an id met before, at another wire's end: the first one wins.
            Point again;
            again.location = {50.0, 10.0 * (row / 2), 0.0};
            add_xdata(again.common, "LinkPoint", {XDataItem::int32(0), XDataItem::int32(100000 + row)});
            add(document, again);
        }
    }
    return document;
}

// Link mode 2: location blocks joined by node-length blocks, and terminals at the locations.
Document pool_location_drawing(int rows) {
    Document document = new_document();
    pool_terminal_blocks(document);
    for (int row = 0; row < rows; ++row) {
        Insert location = reference("T", 100.0, 10.0 * row);
        location.attributes.push_back(attribute("位置", "P" + std::to_string(row)));
        add(document, std::move(location));
        if (row + 1 < rows && row % 17 != 16) {
            Insert link = reference("节点长度");
            link.attributes.push_back(attribute("e1", "P" + std::to_string(row)));
            link.attributes.push_back(attribute("e2", "p" + std::to_string(row + 1)));
            add(document, std::move(link));
        }
        Insert terminal =
            pool_terminal(0.0, 10.0 * row, "N" + std::to_string(row % 23) + "." + std::to_string(row), row);
        terminal.attributes.push_back(attribute("位置", "P" + std::to_string((row * 7) % rows)));
        add(document, std::move(terminal));
    }
    return document;
}

std::vector<platform::WorkPool*> pool_sizes() {
    static platform::WorkPool one(1);
    static platform::WorkPool two(2);
    static platform::WorkPool three(3);
    static platform::WorkPool eight(8);
    return {&one, &two, &three, &eight};
}

struct PoolCase {
    const char* name;
    DrawingStyle mode;
    std::function<Document()> make;
};

// An unordered build makes the records of the sorted one: sorted stably as the search state's build
// sorts all its records (kind, lower-cased text, key), the same records in the same places.
TEST(WireIndexPool, UnorderedRecordsSortToTheSortedIndex) {
    const PoolCase cases[] = {
        {"mode 0", 0, [] { return pool_wiring_drawing(0, 400); }},
        {"mode 1", 1, [] { return pool_wiring_drawing(1, 400); }},
        {"mode 2", 2, [] { return pool_location_drawing(300); }},
    };
    static platform::WorkPool eight(8);
    for (const PoolCase& c : cases) {
        const Document document = c.make();
        for (platform::WorkPool* pool : {static_cast<platform::WorkPool*>(nullptr), &eight}) {
            SCOPED_TRACE(std::string(c.name) + (pool != nullptr ? " on a pool" : ""));
            NotificationList sorted_notes;
            NotificationList unordered_notes;
            const DrawingSearchIndex sorted =
                build_wire_index(document, c.mode, sorted_notes, nullptr, pool, 1);
            DrawingSearchIndex unordered = build_wire_index(document, c.mode, unordered_notes, nullptr, pool,
                                                            1, WireRecordOrder::Unordered);
            ASSERT_FALSE(sorted.records.empty());
            EXPECT_TRUE(unordered.record_index.empty());
            std::stable_sort(
                unordered.records.begin(), unordered.records.end(),
                [](const SearchRecord& a, const SearchRecord& b) {
                    if (a.kind != b.kind) return a.kind < b.kind;
                    if (const int t = platform::to_lower(a.text).compare(platform::to_lower(b.text)))
                        return t < 0;
                    return a.key < b.key;
                });
            rebuild_record_index(unordered);
            EXPECT_EQ(test::describe_wire_index(sorted), test::describe_wire_index(unordered));
            EXPECT_EQ(sorted_notes.entries, unordered_notes.entries);
        }
    }
}

TEST(WireIndexPool, SameIndexOnEveryPool) {
    const PoolCase cases[] = {
        {"mode 0", 0, [] { return pool_wiring_drawing(0, 400); }},
        {"mode 1", 1, [] { return pool_wiring_drawing(1, 400); }},
        {"mode 2", 2, [] { return pool_location_drawing(300); }},
        {"mode 1 small", 1, [] { return pool_wiring_drawing(1, 3); }},
    };
    for (const PoolCase& c : cases) {
        const Document document = c.make();
        NotificationList expected_notes;
        const DrawingSearchIndex expected = build_wire_index(document, c.mode, expected_notes);
        ASSERT_FALSE(expected.records.empty()) << c.name;
        for (platform::WorkPool* pool : pool_sizes()) {
            NotificationList notes;
            const DrawingSearchIndex actual = build_wire_index(document, c.mode, notes, nullptr, pool, 1);
            const std::string where = std::string(c.name) + " on " + std::to_string(pool->thread_count());
            EXPECT_EQ(test::describe_wire_index(expected), test::describe_wire_index(actual)) << where;
            EXPECT_EQ(test::describe_plan(expected.plan), test::describe_plan(actual.plan)) << where;
            EXPECT_EQ(expected_notes.entries, notes.entries) << where;
            EXPECT_EQ(expected_notes.dropped, notes.dropped) << where;
        }
    }
    // The drawings do what they are meant to: notes for the skipped items and the spent budget.
    NotificationList notes;
    build_wire_index(pool_wiring_drawing(1, 400), 1, notes);
    const auto count = [&](const std::string& text) {
        return std::count_if(notes.entries.begin(), notes.entries.end(), [&](const Notification& n) {
            return n.message.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(count(BLOCK_BOX_LIMIT_TEXT), 1);
    EXPECT_GT(count("CAD wire with"), 1);
    EXPECT_GT(count("CAD wire endpoint with"), 1);
}

std::vector<std::pair<Handle, BoundingBox>> pool_sorted_boxes(const HandleMap<BoundingBox>& boxes) {
    std::vector<std::pair<Handle, BoundingBox>> sorted(boxes.begin(), boxes.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return sorted;
}

// A budget that runs out in any range stops the build where the build on one thread stops.
TEST(WireIndexPool, BlockBoxesSpendTheBudgetInDocumentOrder) {
    Document document = new_document();
    pool_terminal_blocks(document);
    HandleSet handles;
    for (int i = 0; i < 300; ++i) {
        Insert insert = reference("T", i, 0);
        if (i % 50 == 20) {
            insert.row_count = 2;
            insert.column_count = 3;
            insert.row_spacing = insert.column_spacing = 5;
        }
        if (i % 7 != 3)
            handles.insert(add(document, std::move(insert)));
        else
            add(document, std::move(insert));
    }
    Line line;
    line.end = {3, 4, 0};
    handles.insert(add(document, line));
    // Every budget from none to more than the build takes: each entity's last step is someone's
    // limit.
    std::vector<std::uint64_t> budgets;
    for (std::uint64_t budget = 0; budget <= 2000; ++budget)
        budgets.push_back(budget);
    budgets.push_back(BLOCK_BOX_STEP_BUDGET);
    for (const std::uint64_t budget : budgets) {
        NotificationList expected_notes;
        const HandleMap<BoundingBox> expected =
            entity_geometry_to_render(document, handles, expected_notes, budget);
        for (platform::WorkPool* pool : pool_sizes()) {
            NotificationList notes;
            const HandleMap<BoundingBox> actual =
                entity_geometry_to_render(document, handles, notes, budget, pool);
            ASSERT_EQ(pool_sorted_boxes(expected), pool_sorted_boxes(actual))
                << "budget " << budget << " on " << pool->thread_count();
            ASSERT_EQ(expected_notes.entries, notes.entries) << "budget " << budget;
        }
    }
}

}  // namespace
}  // namespace cad
