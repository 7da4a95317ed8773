// The search index of every corpus drawing and of the wiring drawings of the test writer, built on
// work pools of several sizes with the threshold lowered so that every phase takes the pool: the
// state and the notifications are those of the build on the calling thread alone; and the build of
// the records alone keeps the records of the whole build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/model/read_error.h"
#include "core/platform/work_pool.h"
#include "core/preview/build.h"
#include "core/search/free_search.h"
#include "tests/search/search_state_difference.h"
#include "tests/support/electrical_drawing.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using namespace testing_search;

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Builds the index of `read` alone and on each pool; the first difference named by `where`.
void expect_same_on_every_pool(const DrawingReadResult& read, const std::string& where) {
    static platform::WorkPool two(2);
    static platform::WorkPool eight(8);
    const DrawingReadCounters counters = drawing_read_counters(read);
    NotificationList expected_notifications = read.document.notifications;
    const auto expected = build_search_state(read.document, expected_notifications, counters);
    for (platform::WorkPool* pool : {&two, &eight}) {
        NotificationList notifications = read.document.notifications;
        const auto actual =
            build_search_state(read.document, notifications, counters, SearchLimits{}, pool, 1);
        EXPECT_EQ(search_state_difference(*expected, *actual), "") << where << " on " << pool->thread_count();
        EXPECT_EQ(notifications_difference(expected_notifications, notifications), "")
            << where << " on " << pool->thread_count();
    }
    // The build of the records alone, as the project search opens a drawing, keeps the same records.
    for (platform::WorkPool* pool : {static_cast<platform::WorkPool*>(nullptr), &eight}) {
        NotificationList notifications = read.document.notifications;
        const auto records = build_search_state(read.document, notifications, counters, SearchLimits{}, pool,
                                                SEARCH_POOL_MIN_ITEMS, SearchStateScope::Records);
        EXPECT_EQ(records_scope_difference(*expected, *records), "") << where << ", records alone";
        EXPECT_EQ(notifications_difference(expected_notifications, notifications), "")
            << where << ", records alone";
    }
}

TEST(SearchBuild, CorpusIndexIsTheSameOnEveryPool) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t built = 0;
    for (const std::string& path : test::corpus_drawing_paths(root)) {
        const Result<DrawingReadResult> read =
            test::is_dwg_path(path) ? read_dwg_drawing(path, DwgProgress{}, 0) : read_dxf_drawing(path);
        if (!read) {
            ADD_FAILURE() << path << ": " << display_read_error(read.error());
            continue;
        }
        expect_same_on_every_pool(*read, path);
        ++built;
    }
    EXPECT_GT(built, 0u);
}

TEST(SearchBuild, WiringDrawingIndexIsTheSameOnEveryPool) {
    const test::WiringDrawing drawings[] = {
        test::wiring_mode0_drawing(true), test::wiring_mode1_drawing(true),
        test::wiring_mode2_drawing(true, true), test::wiring_mode3_drawing()};
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("search_pool_test_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < std::size(drawings); ++i) {
        std::string error;
        const std::vector<std::uint8_t> bytes =
            test::write_wiring_drawing(drawings[i], test::ElectricalForm::AsciiUtf8, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        const std::filesystem::path path = folder / ("wiring_" + std::to_string(i) + ".dxf");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        const Result<DrawingReadResult> read = read_dxf_drawing(utf8_path(path));
        ASSERT_TRUE(read) << i;
        expect_same_on_every_pool(*read, "wiring drawing " + std::to_string(i));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace cad
