/*
 * Checks the code that runs a text search over a drawing: choosing a mode, asking the core,
 * recording hits, changing the selection, wording status lines and finding the world rectangle to
 * zoom to. The query and selection tests put two fake functions in the core's place, which share
 * one global record of canned answers and calls. Bounds and link tests build a selection in memory
 * and pass a borrowed view of it. The remaining tests drive functions from tables of inputs and
 * expected values.
 */
#include "desktop/search_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "desktop/canvas/camera.h"
#include "desktop/diagnostics.h"

namespace cad::desktop {
namespace {

// Categories 2 and 3 give mode 1 without the fuzzy flag and mode 2 with it; for the others in the
// table the flag changes nothing.
TEST(SearchRun, ModeOfCategory) {
    const struct {
        std::uint32_t category;
        bool fuzzy;
        std::uint32_t mode;
    } cases[] = {
        {0, false, 0}, {0, true, 0}, {1, true, 0}, {2, false, 1}, {2, true, 2},
        {3, false, 1}, {3, true, 2}, {4, true, 0}, {6, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_mode_of(c.category, c.fuzzy), c.mode) << c.category << " " << c.fuzzy;
    const struct {
        std::int64_t selected;
        std::uint32_t category;
    } selections[] = {{-1, 0}, {0, 0}, {3, 3}, {6, 6}, {7, 0}, {1000, 0}};
    for (const auto& c : selections)
        EXPECT_EQ(category_of_selection(c.selected), c.category) << c.selected;
}

// With 5 rows, row 4 plus 1 gives 0 and row 0 minus 1 gives 4. A selection of -1 enters at row 0
// going forward and at row 4 going back. A stale selection, 9 of 3 rows, restarts at row 0, where
// a plain modulo would give 1. An empty list has no row to give.
TEST(SearchRun, StepWrapsRound) {
    const struct {
        std::uint32_t rows;
        std::int64_t selected;
        int step;
        std::optional<std::uint32_t> row;
    } cases[] = {
        {5, 4, 1, 0},  {5, 0, -1, 4}, {5, 2, 1, 3},
        {5, 2, -1, 1}, {5, -1, 1, 0}, {5, -1, -1, 4},
        {1, 0, 1, 0},  {1, 0, -1, 0}, {0, -1, 1, std::nullopt},
        {3, 9, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepped_row(c.rows, c.selected, c.step), c.row)
            << c.rows << " " << c.selected << " " << c.step;
}

// The initialisers are positional, so reordering the fields of SearchStatusFacts would silently
// change what these rows mean. The flag count is the fifth value minus the sixth, stopped at zero:
// 3 and 1 give 2 flags, 1 and 5 give 0. The note on a shortened list needs more than 10000 hits,
// so exactly 10000 goes without it.
TEST(SearchRun, SearchStatusTexts) {
    const struct {
        SearchStatusFacts facts;
        const wchar_t* text;
    } cases[] = {
        // Texts: three hits, three flags, no route part.
        {{3, 2, 1, 0, 3, 0, 0, 3}, L"查找到 3 项 · 已定位 3 个旗标"},
        // One marker could not be placed.
        {{3, 2, 1, 0, 3, 1, 0, 3}, L"查找到 3 项 · 已定位 2 个旗标 · 1 个文字位置未解析，结果与路径已保留"},
        // No hit: no route part even under wire numbers.
        {{0, 0, 2, 1, 0, 0, 0, 0}, L"查找到 0 项 · 已定位 0 个旗标"},
        // Fuzzy wire numbers: two exact of three, two ends found.
        {{3, 2, 2, 2, 2, 0, 2, 2},
         L"查找到 3 项 · 已定位 2 个旗标 · 优先亮显 2 组完全匹配 · 真实两端（2 组候选） · 2 段对应线路"
         L" · 点击候选切换，定位全部为批量亮显"},
        // The same query without an exact hit: neither note.
        {{3, 0, 2, 2, 6, 0, 0, 3},
         L"查找到 3 项 · 已定位 6 个旗标 · 6 个真实端点（3 组候选） · 当前亮显组未找到完整线路"},
        // Exact mode: one group, the two ends under base-wire numbers are counted.
        {{1, 1, 3, 1, 2, 0, 4, 1},
         L"查找到 1 项 · 已定位 2 个旗标 · 优先亮显 1 组完全匹配 · 2 个真实端点 · 4 段对应线路"},
        // All exact in fuzzy mode: no candidate note.
        {{2, 2, 2, 2, 2, 0, 1, 2},
         L"查找到 2 项 · 已定位 2 个旗标 · 优先亮显 2 组完全匹配 · 真实两端（2 组候选） · 1 段对应线路"},
        // More hits than rows; more unresolved than markers never goes negative.
        {{12000, 0, 1, 0, 12000, 0, 0, 12000},
         L"查找到 12000 项 · 已定位 12000 个旗标 · 列表显示前 10000 项"},
        {{10000, 0, 1, 0, 0, 0, 0, 0}, L"查找到 10000 项 · 已定位 0 个旗标"},
        {{1, 0, 0, 0, 1, 5, 0, 1}, L"查找到 1 项 · 已定位 0 个旗标 · 5 个文字位置未解析，结果与路径已保留"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_status_text(c.facts), c.text);
}

// The third value is the row counted from zero and the fourth the number of rows, so 1 and 3 read
// as 2 / 3. In the rows that highlight objects, a zero in the eighth value, the route segments,
// adds a note that no complete route was found. The first two rows speak of the kept text markers
// instead.
TEST(SearchRun, FocusStatusTexts) {
    const struct {
        FocusStatusFacts facts;
        const wchar_t* text;
    } cases[] = {
        {{1, 0, 1, 3, 1, 3, 0, 0, 3}, L"已聚焦 2 / 3 · 全部文字标记保留"},
        {{3, 0, 0, 1, 0, 1, 1, 0, 1},
         L"已聚焦 1 / 1 · 全部文字标记保留 · 1 个文字位置未解析，结果与路径已保留"},
        {{4, 1, 0, 5, 0, 2, 0, 3, 1}, L"已亮显并聚焦 1 / 5 · 当前对象及真实关联范围"},
        {{4, 0, 0, 5, 0, 2, 0, 0, 1},
         L"已亮显并聚焦 1 / 5 · 当前对象及真实关联范围 · 当前记录没有完整可高亮路径"},
        {{9, 2, 4, 5, 1, 1, 0, 0, 1},
         L"已亮显并聚焦 5 / 5 · 当前对象及真实关联范围 · 当前记录没有完整可高亮路径"},
        {{4, 1, 0, 3, 2, 2, 0, 2, 1}, L"已亮显并聚焦 1 / 3 · 真实两端 · 2 段对应线路"},
        {{4, 1, 2, 3, 3, 2, 0, 0, 1}, L"已亮显并聚焦 3 / 3 · 2 个真实端点 · 当前亮显组未找到完整线路"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(focus_status_text(c.facts), c.text);
}

// Without results the line becomes the prompt to type and press Enter, but unresolved positions
// are still appended to it.
TEST(SearchRun, WindowStatusLine) {
    const struct {
        std::uint32_t results, flags, unresolved;
        const wchar_t* text;
    } cases[] = {
        {3, 2, 1, L"3 项结果 · 2 个旗标 · 1 个位置未解析"},
        {3, 3, 0, L"3 项结果 · 3 个旗标"},
        {0, 0, 0, L"切换类型或输入内容后按 Enter 查找"},
        {0, 0, 2, L"切换类型或输入内容后按 Enter 查找 · 2 个位置未解析"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_window_status_line(c.results, c.flags, c.unresolved), c.text);
}

// A label is cut from a shared pool of UTF-16 units by start and length, not by a terminator.
// Start 4 with length 0 lies just past the four units and is a valid empty label; a null pool
// gives an empty one even for length 2.
TEST(SearchRun, ResultLabels) {
    const std::uint16_t pool[] = {u'K', u'1', u'线', u'号'};
    EXPECT_EQ(format_result_label(pool, 0, 2), L"K1");
    EXPECT_EQ(format_result_label(pool, 2, 2), L"线号");
    EXPECT_EQ(format_result_label(pool, 4, 0), L"");
    EXPECT_EQ(format_result_label(nullptr, 0, 2), L"");
}

// A core whose search answers are set per case.
struct SearchRunFakeAnswers {
    std::int32_t count_status = 0;
    std::uint32_t total = 0, exact = 0;
    // The call for the ids has its own totals, so a case can make the two calls disagree, such as
    // 3 hits counted and 2 delivered.
    std::int32_t id_status = 0;
    std::uint32_t id_total = 0, id_exact = 0;
};
// Both fake functions ignore their snapshot pointer and work on one global object of this type, so
// a test must reset it or it sees values left by another.
struct SearchRunFakeCore {
    SearchRunFakeAnswers answers;
    std::int32_t select_status = 0;
    std::uint32_t calls = 0;
    std::uint32_t last_mode = 9;
    std::vector<std::uint32_t> selected;
};
SearchRunFakeCore search_run_fake;

// Tells the counting call from the id call by capacity 0 together with the call number. The number
// matters when there are no hits: the id call then also has capacity 0 and must still answer with
// the id totals and status. Ids run from 1000 up to the capacity given, not up to id_total.
std::int32_t search_run_fake_search(PreviewSnapshot*, const std::uint16_t*, std::uint32_t, std::uint32_t mode,
                                    std::uint32_t* ids, std::uint32_t capacity, std::uint32_t* total,
                                    std::uint32_t* exact) {
    ++search_run_fake.calls;
    search_run_fake.last_mode = mode;
    const SearchRunFakeAnswers& a = search_run_fake.answers;
    if (capacity == 0 && search_run_fake.calls == 1) {
        *total = a.total;
        *exact = a.exact;
        return a.count_status;
    }
    for (std::uint32_t i = 0; i < capacity; ++i)
        ids[i] = 1000 + i;
    *total = a.id_total;
    *exact = a.id_exact;
    return a.id_status;
}

std::int32_t search_run_fake_select(PreviewSnapshot*, const std::uint32_t* ids, std::uint32_t count) {
    if (search_run_fake.select_status < 0) return search_run_fake.select_status;
    search_run_fake.selected.assign(ids, ids + count);
    return 0;
}

SearchCoreFunctions search_run_fake_functions() {
    SearchCoreFunctions f;
    f.search_texts = search_run_fake_search;
    f.select_results = search_run_fake_select;
    return f;
}

// A query counts first and then fetches the ids. A failed count or more than 200000 hits stops it
// after one call, so 200000 goes through and 200001 does not. The second answer must agree with
// the first: 2 or 4 ids against 3 counted, or 4 exact among 3, fails the query. In modes 1 and 2 a
// nonzero exact count narrows the highlight to those hits, 2 of 3 here, while mode 0 highlights
// all 3.
TEST(SearchRun, QueryOutcomes) {
    const wchar_t* const count_failed = L"查找未完成，请调整查找内容";
    const wchar_t* const too_many = L"匹配超过 200000 项，请缩小查找范围 · 原有标记保留";
    const wchar_t* const ids_failed = L"查询结果未完成 · 原标记保留";
    const struct {
        SearchRunFakeAnswers core;
        std::uint32_t mode;
        const wchar_t* failure;
        std::uint32_t calls;
        std::size_t highlight;
        const char* reason;
    } cases[] = {
        {{0, 3, 2, 0, 3, 2}, 2, nullptr, 2, 2, "query-exact"},
        {{0, 3, 2, 0, 3, 2}, 0, nullptr, 2, 3, "query-all"},
        {{0, 3, 0, 0, 3, 0}, 2, nullptr, 2, 3, "query-all"},
        {{0, 3, 2, 0, 3, 2}, 1, nullptr, 2, 2, "query-exact"},
        {{0, 0, 0, 0, 0, 0}, 1, nullptr, 2, 0, "query-all"},
        {{0, 200000, 0, 0, 200000, 0}, 0, nullptr, 2, 200000, "query-all"},
        {{0, 200001, 0, 0, 200001, 0}, 0, too_many, 1, 0, "query-all"},
        {{-1, 3, 0, 0, 3, 0}, 0, count_failed, 1, 0, "query-all"},
        {{0, 3, 0, -2, 3, 0}, 0, ids_failed, 2, 0, "query-all"},
        {{0, 3, 0, 0, 2, 0}, 0, ids_failed, 2, 0, "query-all"},  // the counts disagree
        {{0, 3, 0, 0, 4, 0}, 0, ids_failed, 2, 0, "query-all"},
        {{0, 3, 1, 0, 3, 4}, 2, ids_failed, 2, 0, "query-all"},  // more exact than hits
    };
    const std::uint16_t keyword[] = {u'1', 0};
    for (const auto& c : cases) {
        search_run_fake = {};
        search_run_fake.answers = c.core;
        const SearchQueryOutcome out =
            query_search_hits(search_run_fake_functions(), nullptr, keyword, 2, c.mode);
        SCOPED_TRACE(c.core.total);
        EXPECT_EQ(search_run_fake.calls, c.calls);
        EXPECT_EQ(search_run_fake.last_mode, c.mode);
        // A failed outcome carries no ids. The highlight and reason columns of such rows are not
        // compared, because the loop moves on here.
        if (c.failure != nullptr) {
            ASSERT_NE(out.failure, nullptr);
            EXPECT_STREQ(out.failure, c.failure);
            EXPECT_TRUE(out.ids.empty());
            continue;
        }
        EXPECT_EQ(out.failure, nullptr);
        EXPECT_EQ(out.ids.size(), c.core.id_total);
        EXPECT_EQ(out.highlight.size(), c.highlight);
        EXPECT_STREQ(out.reason, c.reason);
        // The exact-term hits are the first ids the core gave.
        for (std::size_t i = 0; i < out.highlight.size(); ++i)
            ASSERT_EQ(out.highlight[i], out.ids[i]);
    }
}

// A refused selection must leave results, reason and cached marker targets as they were; otherwise
// the state would claim a selection the core did not take.
TEST(SearchRun, SelectionChangesStateOnlyWhenAccepted) {
    SearchRunState state;
    state.active_results = {7};
    state.active_selection_reason = "query-all";
    state.selection_active = true;
    marker_target_cache.targets[5] = MarkerTarget{};
    search_run_fake = {};
    search_run_fake.select_status = -1;
    EXPECT_FALSE(select_results_with(search_run_fake_functions(), nullptr, state, {1, 2}, "candidate"));
    EXPECT_EQ(state.active_results, std::vector<std::uint32_t>{7});
    EXPECT_STREQ(state.active_selection_reason, "query-all");
    EXPECT_EQ(marker_target_cache.targets.size(), 1u);

    search_run_fake.select_status = 0;
    EXPECT_TRUE(select_results_with(search_run_fake_functions(), nullptr, state, {1, 2}, "candidate"));
    EXPECT_EQ(state.active_results, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(search_run_fake.selected, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_STREQ(state.active_selection_reason, "candidate");
    EXPECT_TRUE(state.selection_active);
    EXPECT_TRUE(marker_target_cache.targets.empty());

    // An empty list is accepted as a change too, and turns selection_active off.
    EXPECT_TRUE(select_results_with(search_run_fake_functions(), nullptr, state, {}, "all-results"));
    EXPECT_FALSE(state.selection_active);
}

TEST(SearchRun, RowsOfResults) {
    SearchRunState state;
    // Descending ids keep id and row apart: row i holds 50000 - i. The map covers the 12000 hits,
    // but a lookup answers for the first 10000 rows, so id 40001 is row 9999 and id 40000 has
    // none. Id 1 was not among the hits.
    std::vector<std::uint32_t> ids(12000);
    for (std::uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = 50000 - i;
    install_search_hits(state, ids, 12000, 0, 1, 0);
    EXPECT_EQ(state.row_of_result.size(), 12000u);
    const struct {
        std::uint32_t result;
        std::optional<std::uint32_t> row;
    } cases[] = {
        {50000, 0}, {49999, 1}, {50000 - 9999, 9999}, {50000 - 10000, std::nullopt}, {1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed_row_of_result(state, c.result), c.row) << c.result;
    clear_search_results(state, 3, 1);
    EXPECT_TRUE(state.result_rows.empty());
    EXPECT_TRUE(state.row_of_result.empty());
    EXPECT_EQ(state.query_category, 3u);
    EXPECT_EQ(state.query_mode, 1u);
    EXPECT_STREQ(state.active_selection_reason, "none");
}

// A selection made in memory: results by id, items, markers with their links and route segments.
struct SearchRunSelection {
    std::vector<SearchResult> results;
    std::vector<SearchItem> items;
    std::vector<SearchMarker> markers;
    std::vector<std::uint32_t> links;
    std::vector<RouteSegment> routes;
    // The result, item and link pointers point into the vectors, so this object must outlive the
    // source, and growing a vector afterwards can leave them dangling.
    SelectionSource source() const {
        SelectionSource s;
        s.results = results.data();
        s.items = items.data();
        s.markers = markers;
        s.marker_links = links.data();
        s.route_segments = routes;
        return s;
    }
};

SearchResult search_run_result(std::uint32_t kind, double x0, double y0, double x1, double y1,
                               std::uint32_t first_item = 0, std::uint32_t item_count = 0,
                               std::uint64_t second_handle = 0) {
    SearchResult r{};
    r.kind_code = kind;
    r.first_item = first_item;
    r.item_count = item_count;
    r.second_handle = second_handle;
    r.min_x = x0;
    r.min_y = y0;
    r.max_x = x1;
    r.max_y = y1;
    return r;
}

SearchItem search_run_item(std::uint64_t handle, double x0, double y0, double x1, double y1) {
    SearchItem i{};
    i.handle = handle;
    i.anchor_x = x0;
    i.anchor_y = y0;
    i.min_x = x0;
    i.min_y = y0;
    i.max_x = x1;
    i.max_y = y1;
    return i;
}

// A chosen result of another layout asks for its layout's tab; one of the layout shown, or of a layout
// the drawing does not list, asks for none. The list names each result's layout when there are tabs,
// and the zoom takes the results of the layout shown only.
TEST(SearchRun, ResultsOfOtherLayouts) {
    const auto result_in = [](std::uint32_t layout) {
        SearchResult result{};
        result.layout_index = layout;
        return result;
    };
    const struct {
        std::uint32_t layout;
        std::uint32_t shown;
        std::size_t count;
        std::optional<std::uint32_t> show;
    } cases[] = {
        {0, 0, 1, std::nullopt},  // model space alone
        {1, 0, 3, 1u},            // a paper-space result seen from model space
        {0, 2, 3, 0u},            // a model-space result shows Model
        {2, 2, 3, std::nullopt},  // the layout shown
        {3, 0, 3, std::nullopt},  // a layout the drawing does not list
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout_to_show(result_in(c.layout), c.shown, c.count), c.show)
            << c.layout << " on " << c.shown;
    const std::vector<std::wstring> tabs = {L"模型", L"Layout1"};
    EXPECT_EQ(result_layout_label(0, tabs), L"模型");
    EXPECT_EQ(result_layout_label(1, tabs), L"Layout1");
    // Index 2 is past the two tabs and gives an empty label. With a single tab even the valid
    // index 0 gives one, as there is nothing to tell apart.
    EXPECT_EQ(result_layout_label(2, tabs), L"");
    EXPECT_EQ(result_layout_label(0, std::vector<std::wstring>{L"模型"}), L"");
    const SearchResult results[] = {result_in(0), result_in(1), result_in(0), result_in(2)};
    // The ids run backwards to show that filtering keeps the caller's order: layout 0 gives 2, 0
    // and not 0, 2.
    const std::vector<std::uint32_t> ids = {3, 2, 1, 0};
    EXPECT_EQ(results_in_layout(results, ids, 0), (std::vector<std::uint32_t>{2, 0}));
    EXPECT_EQ(results_in_layout(results, ids, 2), (std::vector<std::uint32_t>{3}));
    EXPECT_TRUE(results_in_layout(nullptr, ids, 0).empty());
}

TEST(SearchRun, MarkerLinksInverted) {
    SearchRunSelection sel;
    // The last two values of a marker are the start and length of its run in links. Marker 0 reads
    // {0, 2}, marker 1 reads {1} and marker 2 reads {0, 1, 2}. Turned round, result 0 lists
    // markers 0 and 2, result 1 lists 1 and 2, and result 2 lists 0 and 2.
    sel.markers = {{0, 0, 1, 0, 2}, {1, 1, 1, 2, 1}, {2, 0, 1, 3, 3}};
    sel.links = {0, 2, 1, 0, 1, 2};
    const MarkerLinkIndex index(sel.source());
    EXPECT_EQ(index.markers_of(0), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(index.markers_of(1), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(index.markers_of(2), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_TRUE(index.markers_of(3).empty());
    SelectionSource no_links = sel.source();
    no_links.marker_links = nullptr;
    EXPECT_TRUE(MarkerLinkIndex(no_links).markers_of(0).empty());
}

// A text with a resolved marker is measured by its text box on screen, a sheath by the item that
// carries its second handle, and a wire by its box joined with marker item, target and routes.
// Without such a source the result's own box is used.
TEST(SearchRun, BoundsOfResults) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SearchRunSelection sel;
    sel.results = {
        search_run_result(1, 0, 0, 10, 5),                 // 0: a text with a marker
        search_run_result(1, 100, 100, 110, 105),          // 1: a text without marker
        search_run_result(7, -50, -50, 50, 50, 2, 2, 77),  // 2: a sheath whose item 3 carries the handle
        search_run_result(4, 200, 0, 210, 10),             // 3: a wire, with route segments
        search_run_result(1, nan, 0, 1, 1),                // 4: a text with a non-finite box
        search_run_result(7, -5, -5, 5, 5, 2, 1, 99),      // 5: a sheath without a matching item
    };
    sel.items = {search_run_item(1, 0, 0, 10, 5), search_run_item(2, 300, 300, 301, 301),
                 search_run_item(3, 20, 20, 30, 30), search_run_item(77, 40, 40, 45, 46)};
    sel.markers = {{0, 0, 1, 0, 1}, {1, 3, 4, 1, 1}};
    sel.links = {0, 3};
    // The second segment starts at NaN and must be dropped whole: its finite end at (1000, 1000)
    // would otherwise push the wire's maxima of 500 and 301 to 1000.
    sel.routes = {{200, 0, 400, -20}, {nan, 0, 1000, 1000}};
    // The middle of the screen is pixel (100, 50), so the 10 pixels from there to each side of the
    // text box, divided by scale 2, become 5 world units.
    Camera camera;
    camera.width = 200;
    camera.height = 100;
    camera.scale = 2.0;
    // A resolved text target whose box on screen is (90, 40)-(110, 60): world (-5, -5)-(5, 5).
    MarkerTarget text_target;
    text_target.resolved = true;
    text_target.text_min_x = 90;
    text_target.text_min_y = 40;
    text_target.text_max_x = 110;
    text_target.text_max_y = 60;
    MarkerTarget wire_target;
    wire_target.resolved = true;
    wire_target.world_x = 500;
    wire_target.world_y = -30;
    // The lambda holds the targets by reference, so clearing text_target.resolved further down
    // changes its later answers.
    const MarkerTargetLookup lookup = [&](const SearchItem&,
                                          const SearchMarker& marker) -> const MarkerTarget* {
        return marker.item == 0 ? &text_target : (marker.item == 1 ? &wire_target : nullptr);
    };
    // For id 3, x runs from the wire's box at 200 to the target at 500, and y from the target at
    // -30 to the marker item at 301; the route ends at 400 and -20 fall inside. For id 2, handle
    // 77 picks item 3 out of items 2 and 3, while result 5 looks for 99 in item 2 alone.
    const struct {
        std::vector<std::uint32_t> ids;
        bool widened;
        double x0, y0, x1, y1;
    } cases[] = {
        {{0}, true, -5, -5, 5, 5},        // through the marker's measured text, not the result box
        {{1}, true, 100, 100, 110, 105},  // no marker: the result's box
        {{2}, true, 40, 40, 45, 46},      // the item with the second handle
        {{5}, true, -5, -5, 5, 5},        // no item matched: the result's box
        {{3}, true, 200, -30, 500, 301},  // box, marker item, target point, finite route ends
        {{4}, false, 0, 0, 0, 0},         // nothing finite
        {{0, 1}, true, -5, -5, 110, 105},
    };
    for (const auto& c : cases) {
        const WorldBounds b = results_bounds(sel.source(), c.ids, lookup, camera);
        SCOPED_TRACE(c.ids.front());
        ASSERT_EQ(b.widened(), c.widened);
        if (!c.widened) continue;
        EXPECT_DOUBLE_EQ(b.min_x, c.x0);
        EXPECT_DOUBLE_EQ(b.min_y, c.y0);
        EXPECT_DOUBLE_EQ(b.max_x, c.x1);
        EXPECT_DOUBLE_EQ(b.max_y, c.y1);
    }
    // An unresolved target of a text adds nothing: the result's box stands in.
    text_target.resolved = false;
    const std::uint32_t first[] = {0};
    const WorldBounds b = results_bounds(sel.source(), first, lookup, camera);
    EXPECT_DOUBLE_EQ(b.max_x, 10);
    EXPECT_DOUBLE_EQ(b.max_y, 5);
    // Every marker: items and resolved targets widen given bounds.
    WorldBounds all{0, 0, 1, 1};
    // The wire target at (500, -30) sets the maximum x and minimum y, and item 1 sets the maximum
    // y.
    extend_bounds_by_all_markers(all, sel.source(), lookup);
    EXPECT_DOUBLE_EQ(all.max_x, 500);
    EXPECT_DOUBLE_EQ(all.min_y, -30);
    EXPECT_DOUBLE_EQ(all.max_y, 301);
}

// The part of the source after its last slash or backslash is shown, so both path styles are
// understood. An empty source leaves the detail as it is, and an empty detail drops the separator
// too.
TEST(SearchRun, AHitInAReferencedDrawingNamesItsFile) {
    const struct {
        const wchar_t* detail;
        const wchar_t* source;
        const wchar_t* shown;
    } cases[] = {
        {L"单行文字", L"", L"单行文字"},
        {L"单行文字", L"C:\\plans\\底图.dwg", L"单行文字 · 参照 底图.dwg"},
        {L"块属性 · 标记 TAG", L"/srv/plans/plan.dxf", L"块属性 · 标记 TAG · 参照 plan.dxf"},
        {L"", L"plan.dxf", L"参照 plan.dxf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(result_detail_with_source(c.detail, c.source), c.shown)
            << static_cast<const void*>(c.source);
}

}  // namespace
}  // namespace cad::desktop
