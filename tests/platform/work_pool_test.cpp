/*
 * Checks a thread pool by comparing what its parallel calls return or record with results worked
 * out serially or by formula. Each test builds its own pools, mostly with several thread counts,
 * since the outcome must not depend on how many threads share the work. Jobs report through return
 * values, atomics or slots of their own, and the test reads these only after the parallel call has
 * returned, so the calls must block until their jobs are done. Further tests cover exceptions,
 * calls made from inside a job and several threads calling one pool at once.
 */
#include "core/platform/work_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cad::platform {
namespace {

// A job whose result depends only on its index.
std::string job_text(std::size_t i) {
    // Unsigned arithmetic wraps modulo 2^64, so the overflow is well defined and gives the same
    // text on any thread. Index 0 starts from 1.
    std::uint64_t x = i * 0x9E3779B97F4A7C15ULL + 1;
    for (int k = 0; k < 50; ++k)
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return std::to_string(i) + ":" + std::to_string(x);
}

TEST(WorkPoolTest, ThreadCount) {
    struct Case {
        std::size_t requested;
        std::size_t expected;
    };
    // A request for no threads still gives a pool of one.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {8, 8}};
    for (const auto& c : cases) {
        WorkPool pool(c.requested);
        EXPECT_EQ(pool.thread_count(), c.expected) << "requested " << c.requested;
    }
    EXPECT_GE(WorkPool().thread_count(), 1u);
    EXPECT_EQ(default_thread_count(), shared_work_pool().thread_count());
    // Comparing addresses shows that both calls return the same pool and not two equal ones.
    EXPECT_EQ(&shared_work_pool(), &shared_work_pool());
}

TEST(WorkPoolTest, MapGivesResultsInIndexOrderWhateverTheThreadCount) {
    // The counts include no jobs at all, fewer jobs than threads (2 and 7 against 8), and both
    // sides of 512.
    const std::size_t counts[] = {0, 1, 2, 7, 512, 513, 10000};
    for (const std::size_t count : counts) {
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < count; ++i)
            expected.push_back(job_text(i));
        for (const std::size_t threads : {1u, 2u, 8u}) {
            WorkPool pool(threads);
            EXPECT_EQ(pool.parallel_map(count, job_text), expected)
                << count << " jobs, " << threads << " threads";
        }
    }
}

TEST(WorkPoolTest, EveryIndexRunsExactlyOnce) {
    for (const std::size_t threads : {1u, 2u, 8u}) {
        WorkPool pool(threads);
        // Atomics can be neither copied nor moved, so the vector is made at its full size and must
        // not grow. The counters begin at zero, and an index run twice shows as 2 instead of being
        // lost in a race.
        std::vector<std::atomic<int>> runs(5000);
        pool.parallel_for(runs.size(), [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(runs[i].load(), 1) << "index " << i << ", " << threads << " threads";
    }
}

TEST(WorkPoolTest, MapOverItemsKeepsListOrderAndMoveOnlyResults) {
    const std::vector<int> items = {5, 3, 9, 1, 7, 2, 8};
    WorkPool pool(4);
    // A unique_ptr cannot be copied, so this compiles only if the pool moves results into place or
    // builds them there. The list is unsorted, so results in order of value would be noticed.
    const auto results = pool.parallel_map(items, [](int v) { return std::make_unique<int>(v * 10); });
    ASSERT_EQ(results.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(*results[i], items[i] * 10);
}

// Ranges cover [0, count) in order, without gap or overlap, with the bounds count * k / n of
// n = min(count, 4 x threads) ranges; the for form runs the same ranges. Counts near the top of
// size_t check the bounds are found without overflow.
TEST(WorkPoolTest, RangesCoverEveryIndexOnceInOrder) {
    struct Case {
        std::size_t threads;
        std::size_t count;
        std::size_t ranges;
    };
    constexpr std::size_t TOP = static_cast<std::size_t>(-1);
    // With 3 threads and 13 indices the limit is 4 x 3 = 12 ranges; with 8 threads and 31 indices
    // the count itself is smaller, so each range holds one index.
    const Case cases[] = {{1, 0, 0},   {1, 1, 1},    {1, 3, 3},        {1, 4, 4},       {1, 5, 4},
                          {2, 7, 7},   {2, 9, 8},    {8, 31, 31},      {8, 32, 32},     {8, 48101, 32},
                          {3, 13, 12}, {8, TOP, 32}, {5, TOP - 1, 20}, {8, TOP / 3, 32}};
    for (const Case& c : cases) {
        WorkPool pool(c.threads);
        const std::string where = std::to_string(c.threads) + " threads, " + std::to_string(c.count);
        EXPECT_EQ(pool.range_count(c.count), c.ranges) << where;
        using Range = std::pair<std::size_t, std::size_t>;
        const std::vector<Range> ranges =
            pool.parallel_map_ranges(c.count, [](std::size_t begin, std::size_t end) {
                return Range{begin, end};
            });
        ASSERT_EQ(ranges.size(), c.ranges) << where;
        // next carries the end of one range to the start of the following one: a gap or an overlap
        // breaks the equality, and the check after the loop shows that the last range reaches
        // count.
        std::size_t next = 0;
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            EXPECT_EQ(ranges[k].first, next) << where << " range " << k;
            EXPECT_LT(ranges[k].first, ranges[k].second) << where << " range " << k;
            // The bound count * k / n, worked in 128 bits.
            __extension__ using Wide = unsigned __int128;
            // For 9 indices in 8 ranges the ends are 1, 2, 3, 4, 5, 6, 7 and 9, so the last range
            // takes two. With TOP the product passes 64 bits, hence the wide type. A count of zero
            // never gets here, so there is no division by zero.
            const Wide wide = static_cast<Wide>(c.count) * (k + 1) / c.ranges;
            EXPECT_EQ(ranges[k].second, static_cast<std::size_t>(wide)) << where << " range " << k;
            next = ranges[k].second;
        }
        EXPECT_EQ(next, c.count) << where;

        // Each range writes to its own slot, found by its bounds, so no lock is needed. The number
        // of calls and the filled slots are needed together: one range run twice and another left
        // out would give the right number but leave a slot at {0, 0}.
        std::vector<Range> seen(c.ranges);
        std::atomic<std::size_t> calls{0};
        pool.parallel_for_ranges(c.count, [&](std::size_t begin, std::size_t end) {
            const auto found = std::find(ranges.begin(), ranges.end(), Range{begin, end});
            if (found != ranges.end()) seen[static_cast<std::size_t>(found - ranges.begin())] = {begin, end};
            ++calls;
        });
        EXPECT_EQ(calls.load(), c.ranges) << where;
        EXPECT_EQ(seen, ranges) << where;
    }
}

TEST(WorkPoolTest, LowestThrowingIndexIsRethrownAfterAllJobsEnd) {
    struct Case {
        std::size_t threads;
        std::size_t count;
        std::vector<std::size_t> throwing;
        std::string expected;
    };
    const Case cases[] = {
        {1, 10, {3}, "3"},   {2, 10, {7, 3}, "3"}, {8, 1000, {999, 500, 2}, "2"},
        {8, 1000, {0}, "0"}, {8, 1, {0}, "0"},     {8, 64, {63}, "63"},
    };
    for (const auto& c : cases) {
        WorkPool pool(c.threads);
        std::atomic<std::size_t> finished{0};
        std::string caught;
        try {
            pool.parallel_for(c.count, [&](std::size_t i) {
                // Counted before the throw, so that throwing jobs are included and the total can
                // equal count.
                finished.fetch_add(1);
                for (const std::size_t t : c.throwing)
                    if (t == i) throw std::runtime_error(std::to_string(i));
            });
        } catch (const std::runtime_error& e) {
            // The text of the exception is its index. With 7 and 3 both throwing, "3" is expected
            // even if 7 threw first in time; if nothing were thrown, caught would stay empty and
            // the check fail.
            caught = e.what();
        }
        EXPECT_EQ(caught, c.expected) << c.threads << " threads, " << c.count << " jobs";
        EXPECT_EQ(finished.load(), c.count) << "every job ran";
    }
}

TEST(WorkPoolTest, CallFromInsideAJobRunsInline) {
    WorkPool outer(4);
    WorkPool other(4);
    struct Case {
        const char* name;
        WorkPool* inner;
    };
    const Case cases[] = {
        {"same pool", &outer}, {"another pool", &other}, {"shared pool", &shared_work_pool()}};
    for (const auto& c : cases) {
        const auto results = outer.parallel_map(16, [&](std::size_t i) {
            const auto caller = std::this_thread::get_id();
            const auto inner = c.inner->parallel_map(100, [&](std::size_t j) {
                // Inline means that the inner job runs on the very thread that made the inner
                // call. If it waited for other threads instead, outer jobs occupying the whole
                // pool could wait on each other for ever.
                const bool inline_run = WorkPool::in_job() && std::this_thread::get_id() == caller;
                // A job that ran elsewhere returns the largest size_t, which spoils the sum
                // checked below.
                return inline_run ? i * 1000 + j : ~std::size_t{0};
            });
            std::size_t sum = 0;
            for (const auto v : inner)
                sum += v;
            return sum;
        });
        // The inner values i * 1000 + j for j from 0 to 99 add up to i * 100000 + 4950, so job 2
        // gives 204950.
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], i * 100000 + 4950) << c.name << ", job " << i;
    }
    // The calling thread must not remain marked as being in a job once the outer calls have
    // returned.
    EXPECT_FALSE(WorkPool::in_job());
}

TEST(WorkPoolTest, SeveralCallersShareOnePool) {
    WorkPool pool(4);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 300; ++i)
        expected.push_back(job_text(i));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        // The lambda holds references to locals of the test, which stay valid because the threads
        // are joined before the test ends. The four callers make 80 overlapping calls in total.
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                if (pool.parallel_map(expected.size(), job_text) != expected) mismatches.fetch_add(1);
        });
    }
    // Joining comes before the count is read, and before the vector goes away: destroying a thread
    // that is still joinable ends the program.
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace cad::platform
