/*
 * Checks the layer list's texts and visibility rules on a small table built in memory. Table
 * stores names and layers, and its view is what the tested functions read. Visibility lives apart
 * from the table, in a byte vector that commands and resets rewrite. The tests compare that vector
 * as well as the returned text, so a refused command must also leave it alone.
 */
#include "desktop/layers_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace cad::desktop {
namespace {

// Five layers as a drawing may have them: normal, off, frozen, off and frozen, locked.
struct Table {
    std::vector<std::uint16_t> pool;
    std::vector<SceneLayer> layers;
    // The view holds a raw pointer into pool, so the Table must outlive it, and a later add may
    // reallocate the pool under it.
    LayerTable view() const { return {layers, pool.data()}; }
    void add(const char* name, std::uint32_t flags) {
        // Names lie end to end without a terminator, found by offset and length: after "0" and
        // "Off", "Frozen" starts at 4 with length 6.
        const auto start = static_cast<std::uint32_t>(pool.size());
        std::uint32_t n = 0;
        // The cast through uint8_t keeps bytes above 0x7f from being sign-extended into the 16-bit
        // pool.
        for (const char* p = name; *p != 0; ++p, ++n)
            pool.push_back(static_cast<std::uint8_t>(*p));
        layers.push_back(SceneLayer{start, n, 0x0000ff, flags});
    }
};

Table five_layers() {
    Table t;
    t.add("0", 0);
    t.add("Off", LAYER_OFF);
    t.add("Frozen", LAYER_FROZEN);
    t.add("Both", LAYER_OFF | LAYER_FROZEN);
    t.add("Locked", LAYER_LOCKED);
    return t;
}

TEST(LayersWindow, StateTexts) {
    const struct {
        std::uint32_t flags;
        const wchar_t* text;
    } cases[] = {
        {0, L"正常"},
        {LAYER_OFF, L"原图关闭"},
        {LAYER_FROZEN, L"原图冻结"},
        {LAYER_OFF | LAYER_FROZEN, L"原图关闭 · 冻结"},
        {LAYER_LOCKED, L"锁定"},
        {LAYER_FROZEN | LAYER_LOCKED, L"原图冻结 · 锁定"},
        {LAYER_OFF | LAYER_FROZEN | LAYER_LOCKED, L"原图关闭 · 冻结 · 锁定"},
        {LAYER_OFF | 8, L"原图关闭"},
    };
    // Off and frozen share one prefix when both are set, and the extra bit 8 in the last row adds
    // nothing to the text.
    for (const auto& c : cases)
        EXPECT_EQ(layer_state_text(c.flags), c.text) << c.flags;
}

TEST(LayersWindow, BarredAndNames) {
    const Table t = five_layers();
    const LayerTable v = t.view();
    const bool barred[] = {false, true, true, true, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(layer_barred(v, i), barred[i]) << i;
    // An index outside the table counts as barred, so callers need no range check before asking.
    EXPECT_TRUE(layer_barred(v, -1));
    EXPECT_TRUE(layer_barred(v, 5));
    EXPECT_EQ(layer_display_name(v, 2), L"Frozen");
    EXPECT_EQ(layer_display_name(v, 5), L"");
    // A missing name pool gives a placeholder name, while an index past the end gives an empty
    // one.
    EXPECT_EQ(layer_display_name(LayerTable{t.layers, nullptr}, 0), L"未命名图层");
}

TEST(LayersWindow, ResetShowsWhatTheDrawingShows) {
    const Table t = five_layers();
    std::vector<std::uint8_t> bits(9, 1);  // a longer list of the previous drawing
    // The vector shrinks from nine entries to five, and only layers neither off nor frozen get 1.
    reset_layer_bits(t.view(), bits);
    EXPECT_EQ(bits, (std::vector<std::uint8_t>{1, 0, 0, 0, 1}));
}

TEST(LayersWindow, Commands) {
    const Table t = five_layers();
    const struct {
        int command;
        std::int64_t selected;
        bool applied;
        std::vector<std::uint8_t> bits;
        const wchar_t* status;
    } cases[] = {
        {221, -1, true, {1, 0, 0, 0, 1}, L"已显示所有可显示图层"},
        {222, -1, true, {0, 0, 0, 0, 0}, L"已隐藏所有图层"},
        {223, 0, true, {1, 0, 0, 0, 0}, L"已隔离：0"},
        {223, 4, true, {0, 0, 0, 0, 1}, L"已隔离：Locked"},
        {223, -1, false, {0, 1, 0, 1, 0}, L"先选择一个图层，再点击隔离"},
        {223, 5, false, {0, 1, 0, 1, 0}, L"先选择一个图层，再点击隔离"},
        {223, 2, false, {0, 1, 0, 1, 0}, L"该图层在原图中关闭或冻结，无法隔离显示"},
        {224, -1, true, {1, 0, 0, 0, 1}, L"已恢复原图显隐状态"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.selected);
        std::vector<std::uint8_t> bits{0, 1, 0, 1, 0};  // a state no command gives, to see untouched bits
        const LayerCommandResult r = apply_layer_bits(t.view(), bits, c.command, c.selected);
        EXPECT_EQ(r.applied, c.applied);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(r.status, c.status);
        if (r.applied) {
            // Only layers 0 and 4 can be shown, so an applied command never leaves more than two
            // visible.
            EXPECT_LE(count_visible_layers(bits), 2u);
        }
    }
}

TEST(LayersWindow, CountLine) {
    EXPECT_EQ(layer_count_line(1, 5, 5), L"显示 1 / 5 个图层");
    // The filter part appears only when the filtered count differs from the total.
    EXPECT_EQ(layer_count_line(4, 5, 2), L"显示 4 / 5 个图层    ·    筛选 2 个");
    EXPECT_EQ(layer_count_line(0, 0, 0), L"显示 0 / 0 个图层");
    // Any non-zero byte counts as visible, here the 2.
    EXPECT_EQ(count_visible_layers(std::vector<std::uint8_t>{1, 0, 2, 1}), 3u);
}

TEST(LayersWindow, FilterIgnoresCase) {
    const struct {
        const wchar_t* name;
        const wchar_t* filter;
        bool listed;
    } cases[] = {
        {L"R-DOOR-OTLN", L"", true}, {L"R-DOOR-OTLN", L"door", true}, {L"r-door", L"DOOR", true},
        {L"Wall", L"l", true},       {L"Wall", L"wallx", false},      {L"ab", L"abc", false},
        {L"图层A", L"a", true},      {L"ÄUSSERE", L"äu", true},       {L"0", L"l", false},
    };
    for (const auto& c : cases) {
        // The filter is lowered by the caller and the name by the match itself; it is a substring
        // test, and an empty filter lists the name.
        EXPECT_EQ(layer_name_matches(c.name, lower_case_text(c.filter)), c.listed)
            << testing::PrintToString(std::wstring(c.name)) << " / "
            << testing::PrintToString(std::wstring(c.filter));
    }
}

TEST(LayersWindow, CheckStatus) {
    const Table t = five_layers();
    // Only switching a barred layer on is refused; hiding it gives the ordinary text.
    EXPECT_EQ(layer_check_status(t.view(), 1, true), L"原图关闭或冻结的图层无法开启；原图状态保持不变");
    EXPECT_EQ(layer_check_status(t.view(), 1, false), L"已隐藏：Off");
    EXPECT_EQ(layer_check_status(t.view(), 0, true), L"已显示：0");
    EXPECT_EQ(layer_check_status(t.view(), 4, false), L"已隐藏：Locked");
}

}  // namespace
}  // namespace cad::desktop
