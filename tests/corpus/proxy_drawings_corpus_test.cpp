// A real floor plan of a Chinese architectural add-on (Tianzheng, TArch), whose building is proxy
// graphics: its walls, windows, columns, axis bubbles "1" and "2" and the window label "C1815" are
// ACAD_PROXY_ENTITY records. Opened through the preview interface from its DXF and from its DWG,
// both draw them on their layers, show and find the texts, and say nothing is left out.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "tests/support/fixtures.h"
#include "tests/support/snapshot_strings.h"

namespace cad {
namespace proxy_drawings_test {

std::u16string utf16_path(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::u16string(u8.begin(), u8.end());  // the fixture paths are ASCII
}

struct Opened {
    explicit Opened(const std::filesystem::path& path) {
        const std::u16string units = utf16_path(path);
        status =
            preview_open_drawing(reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot, nullptr);
    }
    ~Opened() { preview_release_snapshot(snapshot); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
};

// The handles of the records a search for `keyword` finds (every category, exact and partial).
std::set<std::uint64_t> found_handles(PreviewSnapshot* s, const std::u16string& keyword) {
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    const auto* units = reinterpret_cast<const std::uint16_t*>(keyword.c_str());
    EXPECT_EQ(preview_search_texts(s, units, 0, 0, nullptr, 0, &total, &exact), 0);
    std::vector<std::uint32_t> ids(total);
    EXPECT_EQ(preview_search_texts(s, units, 0, 0, ids.data(), total, &total, &exact), 0);
    std::set<std::uint64_t> handles;
    const SearchResult* results = preview_get_search_results(s);
    for (const std::uint32_t id : ids)
        handles.insert(results[id].first_handle);
    return handles;
}

TEST(ProxyDrawingsCorpus, TarchFloorPlanDrawsItsBuildingFromDxfAndDwg) {
    const std::filesystem::path folder = test::fixtures_root() / "other_writers";
    if (!std::filesystem::exists(folder / "tarch_gh109_1.dxf")) GTEST_SKIP() << "absent: " << folder;
    // The proxies: the window C1815, the axes with their bubbles, and some of the walls, windows and
    // columns.
    constexpr std::uint64_t WINDOW = 0x33C;
    constexpr std::uint64_t AXES = 0x36C;
    for (const char* file : {"tarch_gh109_1.dxf", "tarch_gh109_1.dwg"}) {
        SCOPED_TRACE(file);
        const Opened opened(folder / file);
        ASSERT_EQ(opened.status, 0);
        PreviewSnapshot* s = opened.snapshot;
        // The building on its layers, drawn by the proxies alone but for the axis lines (DOTE): the
        // segments and the curves of each.
        std::map<std::u16string, std::pair<std::uint32_t, std::uint32_t>> by_layer;
        for (std::uint32_t i = 0; i < preview_count_segments(s); ++i)
            ++by_layer[test::layer_name(s, preview_get_segments(s)[i].layer)].first;
        for (std::uint32_t i = 0; i < preview_count_curves(s); ++i)
            ++by_layer[test::layer_name(s, preview_get_curves(s)[i].layer)].second;
        using Counts = std::pair<std::uint32_t, std::uint32_t>;
        EXPECT_EQ(preview_count_segments(s), 514u);
        EXPECT_EQ(preview_count_curves(s), 3u);
        EXPECT_EQ(by_layer[u"WALL"], Counts(47, 0));
        EXPECT_EQ(by_layer[u"WINDOW"], Counts(36, 3));  // three of its pieces are arcs
        EXPECT_EQ(by_layer[u"COLUMN"], Counts(12, 0));
        EXPECT_EQ(by_layer[u"AXIS"], Counts(224, 0));  // the bubbles and the axis dimensions
        // The texts of the proxies, each by its proxy.
        std::multiset<std::pair<std::u16string, std::uint64_t>> texts;
        for (std::uint32_t i = 0; i < preview_count_texts(s); ++i)
            texts.emplace(test::text_at(s, i), preview_get_text_owner_handle(s, i));
        EXPECT_EQ(texts.count({u"C1815", WINDOW}), 1u);
        EXPECT_EQ(texts.count({u"1", AXES}), 2u);
        EXPECT_EQ(texts.count({u"2", AXES}), 2u);
        // ... which the search finds.
        EXPECT_TRUE(found_handles(s, u"C1815").contains(WINDOW));
        EXPECT_TRUE(found_handles(s, u"1").contains(AXES));
        EXPECT_TRUE(found_handles(s, u"2").contains(AXES));
        // Nothing of the proxies is left out or damaged, so nothing is told of them.
        for (const Notification& n : s->notifications.entries)
            EXPECT_EQ(n.message.find("proxy"), std::string::npos) << n.message;
        ReadSummary summary{};
        ASSERT_EQ(preview_get_read_summary(s, &summary), 0);
        EXPECT_EQ(summary.flags & 2u, 0u) << "damage reported";
    }
}

}  // namespace proxy_drawings_test
}  // namespace cad
