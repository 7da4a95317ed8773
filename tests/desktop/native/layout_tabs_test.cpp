#include "desktop/layout_tabs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace cad::desktop {
namespace {

std::vector<std::uint16_t> utf16(const std::wstring& text) {
    std::vector<std::uint16_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

TEST(LayoutTabs, NamesAndLabels) {
    const std::vector<std::vector<std::uint16_t>> file = {utf16(L"Model"), utf16(L"Layout1"), utf16(L""),
                                                          utf16(L"图框 A1")};
    const auto names = layout_names_of(static_cast<std::uint32_t>(file.size()),
                                       [&](std::uint32_t i) { return file[i].data(); });
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Model", L"Layout1", L"", L"图框 A1"}));
    EXPECT_EQ(layout_tab_labels(names),
              (std::vector<std::wstring>{L"模型", L"Layout1", L"布局 2", L"图框 A1"}));
    EXPECT_TRUE(layout_tab_labels({}).empty());

    // A null name reads as empty; a name of any length is cut; a count of any size is cut.
    EXPECT_EQ(bounded_name(nullptr), L"");
    const std::vector<std::uint16_t> long_name(100000, u'x');  // no NUL within the limit
    EXPECT_EQ(bounded_name(long_name.data()).size(), LAYOUT_NAME_LIMIT);
    std::uint32_t asked = 0;
    const auto many = layout_names_of(0xffffffffu, [&](std::uint32_t) {
        ++asked;
        return static_cast<const std::uint16_t*>(nullptr);
    });
    EXPECT_EQ(many.size(), LAYOUT_TAB_LIMIT);
    EXPECT_EQ(asked, LAYOUT_TAB_LIMIT);
    EXPECT_FALSE(layout_tabs_shown(0));
    EXPECT_FALSE(layout_tabs_shown(1));
    EXPECT_TRUE(layout_tabs_shown(2));
}

TEST(LayoutTabs, Stepping) {
    const struct {
        std::uint32_t shown;
        std::size_t count;
        int step;
        std::optional<std::uint32_t> target;
    } cases[] = {
        {0, 3, +1, 1},
        {1, 3, +1, 2},
        {2, 3, +1, std::nullopt},
        {2, 3, -1, 1},
        {0, 3, -1, std::nullopt},
        {0, 1, +1, {}},
        {0, 0, +1, {}},
        {5, 3, -1, std::nullopt},
        {1, 3, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepped_layout(c.shown, c.count, c.step), c.target)
            << c.shown << " " << c.count << " " << c.step;
}

TEST(LayoutTabs, FindByName) {
    const std::vector<std::wstring> names = {L"Model", L"layout1", L"Layout1", L"布局2", L"PLAN"};
    const struct {
        const wchar_t* name;
        std::optional<std::uint32_t> index;
    } cases[] = {
        {L"Model", 0},       {L"模型", 0},
        {L"Layout1", 2},     {L"layout1", 1},
        {L"LAYOUT1", 1},     {L"plan", 4},
        {L"布局2", 3},       {L"Layout", std::nullopt},
        {L"", std::nullopt}, {L"PLAN ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_layout(names, c.name), c.index) << "case " << (&c - cases);
    EXPECT_EQ(find_layout({}, L"Model"), std::nullopt);
    EXPECT_EQ(find_layout({}, L"模型"), std::nullopt);
}

TEST(LayoutTabs, StripKeepsTheShownTabInside) {
    const std::vector<std::int32_t> widths = {60, 100, 100, 100, 100};
    // Everything fits: all tabs from the first, side by side.
    TabStripLayout all = layout_tab_strip(widths, 8, 1000, 28, 3, 0);
    EXPECT_EQ(all.first, 0u);
    ASSERT_EQ(all.tabs.size(), 5u);
    EXPECT_EQ(all.tabs[0], (PixelRect{8, 0, 60, 28}));
    EXPECT_EQ(all.tabs[4], (PixelRect{368, 0, 100, 28}));
    EXPECT_FALSE(all.more_before);
    EXPECT_FALSE(all.more_after);
    EXPECT_EQ(tab_at(all, 8, 0), 0u);
    EXPECT_EQ(tab_at(all, 67, 27), 0u);
    EXPECT_EQ(tab_at(all, 68, 10), 1u);
    EXPECT_EQ(tab_at(all, 7, 10), std::nullopt);
    EXPECT_EQ(tab_at(all, 100, 28), std::nullopt);
    EXPECT_EQ(tab_at(all, 500, 10), std::nullopt);

    // A narrow strip: the last tab shown moves the first on just far enough.
    TabStripLayout narrow = layout_tab_strip(widths, 8, 250, 28, 4, 0);
    EXPECT_EQ(narrow.first, 3u);
    EXPECT_TRUE(narrow.more_before);
    EXPECT_EQ(tab_at(narrow, 120, 5), 4u);
    // Going back to tab 1 brings the strip back to it; a hint that still shows the tab stays.
    EXPECT_EQ(layout_tab_strip(widths, 8, 250, 28, 1, 3).first, 1u);
    EXPECT_EQ(layout_tab_strip(widths, 8, 250, 28, 2, 1).first, 1u);
    EXPECT_TRUE(layout_tab_strip(widths, 8, 250, 28, 2, 1).more_after);
    // A tab wider than the strip is still placed when shown; an index beyond the list is the last.
    EXPECT_EQ(layout_tab_strip(std::vector<std::int32_t>{500, 500}, 0, 100, 28, 1, 0).first, 1u);
    EXPECT_EQ(layout_tab_strip(widths, 8, 250, 28, 99, 0).first, 3u);
    EXPECT_TRUE(layout_tab_strip({}, 0, 100, 28, 0, 0).tabs.empty());
}

TEST(LayoutTabs, MainLayoutMakesRoomForTheStrip) {
    const MainLayout plain = compute_main_layout(1280, 860, 96, true, false);
    const MainLayout tabs = compute_main_layout(1280, 860, 96, true, false, true);
    EXPECT_FALSE(plain.tab_strip_visible);
    EXPECT_EQ(plain.canvas, (PixelRect{0, 0, 1280, 828}));
    EXPECT_TRUE(tabs.tab_strip_visible);
    EXPECT_EQ(tabs.canvas, (PixelRect{0, 0, 1280, 800}));
    EXPECT_EQ(tabs.tab_strip, (PixelRect{0, 800, 1280, 28}));
    EXPECT_EQ(compute_main_layout(1280, 860, 144, true, false, true).tab_strip,
              (PixelRect{0, 770, 1280, 42}));
    // No drawing, no strip; a window too low for it keeps a canvas of one pixel.
    EXPECT_FALSE(compute_main_layout(1280, 860, 96, false, false, true).tab_strip_visible);
    const MainLayout low = compute_main_layout(300, 40, 96, true, false, true);
    EXPECT_EQ(low.canvas.height, 1);
    EXPECT_GE(low.tab_strip.height, 1);
}

TEST(LayoutTabs, CameraPerLayout) {
    Camera camera;
    camera.width = 800;
    camera.height = 600;
    camera.centre_x = 10.0;
    camera.centre_y = 20.0;
    camera.scale = 3.0;
    double fit = 1.5;
    LayoutView view;
    // Never viewed: the camera stays (the caller fits it).
    restore_layout_camera(camera, fit, view);
    EXPECT_EQ(camera.centre_x, 10.0);
    EXPECT_EQ(fit, 1.5);
    remember_layout_camera(view, camera, fit);
    camera = Camera{};
    camera.width = 1000;
    camera.height = 700;
    fit = 9.0;
    restore_layout_camera(camera, fit, view);
    EXPECT_EQ(camera.centre_x, 10.0);
    EXPECT_EQ(camera.centre_y, 20.0);
    EXPECT_EQ(camera.scale, 3.0);
    EXPECT_EQ(fit, 1.5);
    // The canvas keeps its present size.
    EXPECT_EQ(camera.width, 1000);
    EXPECT_EQ(camera.height, 700);
}

TEST(LayoutTabs, SessionHoldsAndReleasesSnapshots) {
    auto* a = reinterpret_cast<PreviewSnapshot*>(std::uintptr_t{0x1000});
    auto* b = reinterpret_cast<PreviewSnapshot*>(std::uintptr_t{0x2000});
    std::vector<PreviewSnapshot*> released;
    const auto release = [&](PreviewSnapshot* s) { released.push_back(s); };

    LayoutSession session;
    session.begin({L"Model", L"Layout1", L"Layout2"}, 7);  // an index beyond the list is the last
    EXPECT_EQ(session.shown(), 2u);
    EXPECT_EQ(session.primary(), 2u);
    session.begin({L"Model", L"Layout1", L"Layout2"}, 1);
    const std::uint64_t generation = session.generation();
    EXPECT_EQ(session.labels()[0], L"模型");
    EXPECT_EQ(session.shown(), 1u);
    EXPECT_EQ(session.primary(), 1u);
    EXPECT_TRUE(session.cached(1));
    EXPECT_FALSE(session.cached(0));
    EXPECT_FALSE(session.cached(9));

    // Layout 1 is parked, layout 0 built and shown: the session holds 1's snapshot, the caller 0's.
    session.view(1).snapshot = a;
    session.set_shown(0);
    EXPECT_TRUE(session.cached(1));
    EXPECT_TRUE(session.cached(0));
    session.view(2).snapshot = b;
    session.set_shown(9);  // ignored
    EXPECT_EQ(session.shown(), 0u);
    session.building = 2;
    session.end(release);
    EXPECT_EQ(released, (std::vector<PreviewSnapshot*>{a, b}));
    EXPECT_EQ(session.count(), 0u);
    EXPECT_FALSE(session.building.has_value());
    EXPECT_NE(session.generation(), generation);

    // A picture: no layouts, nothing to release.
    released.clear();
    session.begin({}, 0);
    EXPECT_EQ(session.shown(), 0u);
    session.end(release);
    EXPECT_TRUE(released.empty());
}

// The status line's word on the read is the same on every tab: a drawing whose read lost records
// says so in model space and in its layouts, its sound source in none.
TEST(LayoutTabs, ReadDamageNoticeOnEveryLayout) {
    const std::filesystem::path fixtures = cad::test::fixtures_root();
    struct Case {
        const char* file;
        bool damaged;
    };
    for (const Case& c :
         {Case{"kinds/layout.dxf", false}, Case{"hostile/dxf_layout_zeroed_quiet.dxf", true}}) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = fixtures / c.file;
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "fixture absent: " << file;
        const std::string text = file.generic_string();
        std::vector<std::uint16_t> path(text.begin(), text.end());  // the fixtures' paths are ASCII
        path.push_back(0);
        PreviewSnapshot* model = nullptr;
        ASSERT_EQ(preview_open_drawing(path.data(), &model, nullptr), 0);
        ASSERT_EQ(preview_count_layouts(model), 2u);
        PreviewSnapshot* layout = nullptr;
        EXPECT_EQ(preview_open_layout(model, 1, &layout, nullptr), 0);
        const std::wstring expected = c.damaged ? READ_DAMAGE_TEXT : L"";
        EXPECT_EQ(read_damage_notice(model), expected);
        EXPECT_EQ(read_damage_notice(layout), expected);
        preview_release_snapshot(layout);
        preview_release_snapshot(model);
    }
    EXPECT_EQ(read_damage_notice(nullptr), L"");
}

}  // namespace
}  // namespace cad::desktop
