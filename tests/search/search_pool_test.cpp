// The search index build shared out over work pools of several sizes, with the threshold lowered so
// that small drawings take the pool too: the state and the notifications are those of the build on
// the calling thread alone, also where a cap or a block cycle keeps a phase on the calling thread.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/platform/work_pool.h"
#include "core/search/free_search.h"
#include "tests/search/search_state_difference.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

// A wiring drawing of `rows` rows: a wire-number text, a terminal-block reference with its wire
// number and position attributes, a plain text every seventh row, a 2 x 3 array of a labelled block
// every twentieth, and a few malformed items (a text with a NaN insertion point, an attribute owned by
// another reference, a reference to a missing block) whose notifications come out in walk order.
Document wiring_rows_document(int rows) {
    Document document = new_document();
    AttributeDefinition constant = new_attribute_definition("KIND", "", "terminal");
    constant.constant = true;
    const Handle terminal = new_block(document, "TB");
    add_to(document, terminal, text("TB", 0, 0, 0.5));
    add_to(document, terminal, constant);
    const Handle label = new_block(document, "LABEL");
    add_to(document, label, text("Label", 0, 0));
    for (int row = 0; row < rows; ++row) {
        const double y = row * 10.0;
        const std::string wire = "W" + std::to_string(100 + row % 97);
        add(document, text(wire, 0, y));
        Insert insert = reference("TB", 40, y);
        insert.attributes.push_back(attribute("线号", wire, 40, y));
        insert.attributes.push_back(
            attribute("位置", "X" + std::to_string(row % 13) + ":" + std::to_string(row % 5), 42, y));
        const Handle reference_handle = add(document, insert);
        if (row % 7 == 3) add(document, text("  Note " + std::to_string(row) + " ", 80, y));
        if (row % 20 == 5) {
            Insert array = reference("LABEL", 100, y);
            array.row_count = 2;
            array.column_count = 3;
            array.row_spacing = 2;
            array.column_spacing = 5;
            add(document, array);
        }
        if (row % 50 == 17) add(document, text("bad", std::numeric_limits<double>::quiet_NaN(), y));
        if (row % 60 == 31) {
            Insert& stored = std::get<Insert>(*entity_by_handle_mut(document, reference_handle));
            stored.attributes[1].common.owner = 0x999;
        }
        if (row % 70 == 41) add(document, reference("MISSING", 0, y));
    }
    return document;
}

struct PooledBuild {
    std::shared_ptr<SearchState> state;
    NotificationList notifications;
};

PooledBuild build_on(const Document& document, const SearchLimits& limits, platform::WorkPool* pool,
                     std::size_t min_items) {
    PooledBuild built;
    built.state =
        build_search_state(document, built.notifications, DrawingReadCounters{}, limits, pool, min_items);
    return built;
}

TEST(SearchBuild, PooledBuildIsTheSameOnEveryPool) {
    struct Case {
        const char* name;
        std::function<Document()> make;
        std::function<void(SearchLimits&)> limit;
    };
    const Case cases[] = {
        {"wiring rows", [] { return wiring_rows_document(300); }, [](SearchLimits&) {}},
        // A cap that the walk can reach keeps it in one piece, stopping where it stops alone.
        {"placed-text cap", [] { return wiring_rows_document(300); },
         [](SearchLimits& l) { l.placed_texts = 500; }},
        {"instance budget", [] { return wiring_rows_document(300); },
         [](SearchLimits& l) { l.instance_budget = 900; }},
        {"walk cap", [] { return wiring_rows_document(300); }, [](SearchLimits& l) { l.walk_visits = 1200; }},
        // Caps that the assembly can reach keep it on the calling thread.
        {"item cap", [] { return wiring_rows_document(300); }, [](SearchLimits& l) { l.items = 700; }},
        {"text cap", [] { return wiring_rows_document(300); },
         [](SearchLimits& l) { l.result_text_units = 9000; }},
        {"result cap", [] { return wiring_rows_document(300); }, [](SearchLimits& l) { l.results = 400; }},
        {"block cycle",
         [] {
             Document document = wiring_rows_document(100);
             const Handle self = new_block(document, "SELF");
             add_to(document, self, text("inside", 0, 0));
             add_to(document, self, reference("SELF", 1, 0));
             add(document, reference("SELF"));
             return document;
         },
         [](SearchLimits&) {}},
        {"nesting past the depth cap",
         [] {
             Document document = wiring_rows_document(100);
             for (int level = 0; level < 4; ++level) {
                 const Handle block = new_block(document, "N" + std::to_string(level));
                 add_to(document, block, text("level " + std::to_string(level), 0, 0));
                 if (level < 3) add_to(document, block, reference("N" + std::to_string(level + 1)));
             }
             add(document, reference("N0"));
             return document;
         },
         [](SearchLimits& l) { l.block_depth = 2; }},
    };
    platform::WorkPool two(2);
    platform::WorkPool three(3);
    platform::WorkPool eight(8);
    for (const Case& c : cases) {
        const Document document = c.make();
        SearchLimits limits;
        c.limit(limits);
        const PooledBuild expected = build_on(document, limits, nullptr, SEARCH_POOL_MIN_ITEMS);
        ASSERT_FALSE(expected.state->index.records.empty()) << c.name;
        for (platform::WorkPool* pool : {&two, &three, &eight}) {
            for (const std::size_t min_items : {std::size_t{1}, std::size_t{64}, SEARCH_POOL_MIN_ITEMS}) {
                const PooledBuild actual = build_on(document, limits, pool, min_items);
                const std::string where = std::string(c.name) + " on " +
                                          std::to_string(pool->thread_count()) + " threads from " +
                                          std::to_string(min_items);
                EXPECT_EQ(search_state_difference(*expected.state, *actual.state), "") << where;
                EXPECT_EQ(notifications_difference(expected.notifications, actual.notifications), "")
                    << where;
            }
        }
    }
}

// A build of the records alone keeps the records of the whole build, each with its result's own
// fields (kind, flags, handles, focus box, layout, source) at the place the whole build's key maps
// give its key, and the same notifications and summary, on one thread and on a pool, also where a
// cap of the assembly stops records, and the lower-cased texts its reader's query starts from; where
// no cap can be reached it makes no result texts, items, anchors or key maps.
TEST(SearchBuild, RecordsScopeKeepsTheRecordsOfTheWholeBuild) {
    struct Case {
        const char* name;
        std::function<void(SearchLimits&)> limit;
        bool lean;  // the assembly's caps cannot be reached: nothing but the results is made
    };
    const Case cases[] = {
        {"no cap reached", [](SearchLimits&) {}, true},
        {"item cap", [](SearchLimits& l) { l.items = 700; }, false},
        {"text cap", [](SearchLimits& l) { l.result_text_units = 9000; }, false},
        {"result cap", [](SearchLimits& l) { l.results = 400; }, true},
        {"placed-text cap", [](SearchLimits& l) { l.placed_texts = 500; }, true},
    };
    const Document document = wiring_rows_document(300);
    platform::WorkPool eight(8);
    for (const Case& c : cases) {
        SearchLimits limits;
        c.limit(limits);
        for (platform::WorkPool* pool : {static_cast<platform::WorkPool*>(nullptr), &eight}) {
            const std::string where = std::string(c.name) + (pool != nullptr ? " on a pool" : " alone");
            NotificationList whole_notes;
            NotificationList records_notes;
            const auto whole =
                build_search_state(document, whole_notes, DrawingReadCounters{}, limits, pool, 1);
            const auto records = build_search_state(document, records_notes, DrawingReadCounters{}, limits,
                                                    pool, 1, SearchStateScope::Records);
            ASSERT_FALSE(whole->index.records.empty()) << where;
            EXPECT_EQ(records_scope_difference(*whole, *records), "") << where;
            EXPECT_EQ(notifications_difference(whole_notes, records_notes), "") << where;
            // What it keeps of the query texts gives the whole build's without lower-casing again.
            EXPECT_TRUE(same_query_texts(whole->query_texts,
                                         search_query_texts(records->index, records->query_texts)))
                << where;
            if (c.lean) {
                EXPECT_TRUE(records->items.empty() && records->result_text.empty()) << where;
                EXPECT_TRUE(records->result_ids.empty() && records->index.record_index.empty()) << where;
            } else {
                // The caps decide which records stay, so the whole results are made.
                EXPECT_EQ(search_state_difference(*whole, *records), "query texts") << where;
            }
        }
    }
}

// The notifications of the walk follow those of the wire index when the two run at the same time,
// and a full list drops what the build on the calling thread drops.
TEST(SearchBuild, PooledNotificationsKeepTheirOrderAndDrops) {
    const Document document = wiring_rows_document(400);
    platform::WorkPool eight(8);
    for (const std::size_t before : {std::size_t{0}, NOTIFICATION_LIMIT - 3, NOTIFICATION_LIMIT}) {
        NotificationList expected_list;
        NotificationList actual_list;
        for (std::size_t i = 0; i < before; ++i) {
            push_notification(expected_list, NOTIFICATION_FAILURE, "earlier " + std::to_string(i));
            push_notification(actual_list, NOTIFICATION_FAILURE, "earlier " + std::to_string(i));
        }
        const auto expected = build_search_state(document, expected_list, DrawingReadCounters{});
        const auto actual =
            build_search_state(document, actual_list, DrawingReadCounters{}, SearchLimits{}, &eight, 1);
        EXPECT_EQ(search_state_difference(*expected, *actual), "") << before;
        EXPECT_EQ(notifications_difference(expected_list, actual_list), "") << before;
        EXPECT_GT(expected_list.entries.size() + expected_list.dropped, before) << before;
    }
}

}  // namespace
}  // namespace cad
