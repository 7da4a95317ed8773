// The wire index of every corpus drawing, DXF and DWG, in each link mode, built on pools of several
// sizes with every step on the pool: the same records, plan and notifications as on one thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model/read_error.h"
#include "core/platform/work_pool.h"
#include "core/preview/build.h"
#include "core/search/drawing_search.h"
#include "tests/search/wire_index_pool_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Each drawing is read once; in each mode an index built without a pool is the reference that the
// build on either pool must match.
TEST(WireIndexPoolCorpus, SameIndexOnEveryPool) {
    CAD_REQUIRE_CORPUS(root);
    const std::vector<std::string> paths = test::corpus_drawing_paths(root);
    ASSERT_FALSE(paths.empty());
    // Declared outside the loops, so later builds run on pools that earlier drawings and modes
    // have already used.
    platform::WorkPool two(2);
    platform::WorkPool eight(8);
    std::size_t built = 0;
    for (const std::string& path : paths) {
        Result<DrawingReadResult> read =
            test::is_dwg_path(path) ? read_dwg_drawing(path, DwgProgress{}, 0) : read_dxf_drawing(path);
        if (!read) {
            // A failed read fails the test but does not end it: the remaining drawings are still
            // compared.
            ADD_FAILURE() << path << ": " << display_read_error(read.error());
            continue;
        }
        const Document& document = read->document;
        for (const DrawingStyle mode : {DrawingStyle{0}, DrawingStyle{1}, DrawingStyle{2}}) {
            // A fresh list for each mode, so the notes compared below come from one build alone.
            NotificationList expected_notes;
            const DrawingSearchIndex expected = build_wire_index(document, mode, expected_notes);
            for (platform::WorkPool* pool : {&two, &eight}) {
                NotificationList notes;
                // The closing 1 lowers the size from which a step takes the pool, so small
                // drawings exercise it too.
                const DrawingSearchIndex actual = build_wire_index(document, mode, notes, nullptr, pool, 1);
                const std::string where =
                    path + " mode " + std::to_string(mode) + " on " + std::to_string(pool->thread_count());
                EXPECT_EQ(test::describe_wire_index(expected), test::describe_wire_index(actual)) << where;
                EXPECT_EQ(test::describe_plan(expected.plan), test::describe_plan(actual.plan)) << where;
                EXPECT_EQ(expected_notes.entries, notes.entries) << where;
                // Equal entries alone would not reveal a difference in this count.
                EXPECT_EQ(expected_notes.dropped, notes.dropped) << where;
            }
        }
        ++built;
    }
    // Integer division: of 5 paths, 5 / 2 is 2, so at least 3 must have been built.
    EXPECT_GT(built, paths.size() / 2);
}

}  // namespace
}  // namespace cad
