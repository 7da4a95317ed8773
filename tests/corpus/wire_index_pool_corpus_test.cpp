// The wire index of every corpus drawing, DXF and DWG, in each link mode, built on pools of several
// sizes with every step on the pool: the same records, plan and notifications as on one thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/work_pool.h"
#include "core/preview/build.h"
#include "core/search/drawing_search.h"
#include "tests/search/wire_index_pool_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

TEST(WireIndexPoolCorpus, SameIndexOnEveryPool) {
    CAD_REQUIRE_CORPUS(root);
    std::vector<std::string> paths;
    for (const std::filesystem::path& path : test::corpus_dxf_files(root)) {
        const std::u8string u8 = path.u8string();
        paths.emplace_back(u8.begin(), u8.end());
    }
    const std::size_t dxf_count = paths.size();
    ASSERT_GT(dxf_count, 0u);
    for (const std::string& path : test::supported_corpus_dwgs(root)) {
        const std::u8string u8 = (root / path).u8string();
        paths.emplace_back(u8.begin(), u8.end());
    }
    platform::WorkPool two(2);
    platform::WorkPool eight(8);
    std::size_t built = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Result<DrawingReadResult> read =
            i < dxf_count ? read_dxf_drawing(paths[i]) : read_dwg_drawing(paths[i], DwgProgress{}, 0);
        if (!read) continue;
        const Document& document = read->document;
        for (const DrawingStyle mode : {DrawingStyle{0}, DrawingStyle{1}, DrawingStyle{2}}) {
            NotificationList expected_notes;
            const DrawingSearchIndex expected = build_wire_index(document, mode, expected_notes);
            for (platform::WorkPool* pool : {&two, &eight}) {
                NotificationList notes;
                const DrawingSearchIndex actual = build_wire_index(document, mode, notes, nullptr, pool, 1);
                const std::string where = paths[i] + " mode " + std::to_string(mode) + " on " +
                                          std::to_string(pool->thread_count());
                EXPECT_EQ(test::describe_wire_index(expected), test::describe_wire_index(actual)) << where;
                EXPECT_EQ(test::describe_plan(expected.plan), test::describe_plan(actual.plan)) << where;
                EXPECT_EQ(expected_notes.entries, notes.entries) << where;
                EXPECT_EQ(expected_notes.dropped, notes.dropped) << where;
            }
        }
        ++built;
    }
    EXPECT_GT(built, dxf_count / 2);
}

}  // namespace
}  // namespace cad
