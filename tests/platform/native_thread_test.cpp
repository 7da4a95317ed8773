// A job run on a thread of its own: its results are there once it is finished, what it throws is
// rethrown by finish, and an object left unfinished still waits for its thread. An object of each
// thread's own: one per thread, ended whole when its thread ends.

#include "core/platform/native_thread.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cad::platform {
namespace {

constexpr std::uint64_t STACK_BYTES = std::uint64_t{1} << 20;

TEST(ThreadBeside, FinishGivesTheJobsResultsAndRethrowsItsFailure) {
    int result = 0;
    ThreadBeside beside;
    ASSERT_TRUE(beside.start([&] { result = 42; }, STACK_BYTES));
    EXPECT_TRUE(beside.started());
    beside.finish();
    EXPECT_EQ(result, 42);

    ThreadBeside failing;
    ASSERT_TRUE(failing.start([] { throw std::runtime_error("job failed"); }, STACK_BYTES));
    EXPECT_THROW(failing.finish(), std::runtime_error);
    // Once told, the failure is not told again.
    EXPECT_NO_THROW(failing.finish());
}

TEST(ThreadBeside, AnUnfinishedJobIsWaitedForWhenTheObjectEnds) {
    std::atomic<bool> ended{false};
    {
        ThreadBeside beside;
        ASSERT_TRUE(beside.start(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ended = true;
            },
            STACK_BYTES));
    }
    EXPECT_TRUE(ended);
    ThreadBeside never;
    EXPECT_FALSE(never.started());
    EXPECT_NO_THROW(never.finish());
}

// Counts the ends of thread objects, and those that found their own fields changed.
struct ThreadObjectEnds {
    std::atomic<int> ended{0};
    std::atomic<int> found_changed{0};
};

ThreadObjectEnds& thread_object_ends() {
    static ThreadObjectEnds ends;
    return ends;
}

struct ThreadObject {
    static constexpr std::uint32_t MARK = 0x5EA1ED01;
    std::uint32_t mark = MARK;
    std::vector<int> values;
    ~ThreadObject() {
        bool whole = mark == MARK && values.size() == 300;
        for (std::size_t i = 0; whole && i < values.size(); ++i)
            whole = values[i] == static_cast<int>(i);
        ThreadObjectEnds& ends = thread_object_ends();
        ++ends.ended;
        if (!whole) ++ends.found_changed;
    }
};

TEST(PerThread, EachThreadGetsItsOwnObjectEndedWholeWhenTheThreadEnds) {
    static PerThread<ThreadObject> objects;
    ThreadObjectEnds& ends = thread_object_ends();
    constexpr int ROUNDS = 4;
    constexpr int THREADS = 8;
    for (int round = 0; round < ROUNDS; ++round) {
        std::mutex lock;
        std::condition_variable all_made;
        int made = 0;
        std::set<const ThreadObject*> seen;
        int same_on_second_get = 0;
        int none_before_first_get = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&] {
                const bool none_before = objects.find() == nullptr;
                ThreadObject& object = objects.get();
                for (int i = 0; i < 300; ++i)
                    object.values.push_back(i);
                std::unique_lock guard(lock);
                seen.insert(&object);
                if (&objects.get() == &object && objects.find() == &object) ++same_on_second_get;
                if (none_before) ++none_before_first_get;
                // Every thread holds its object until all have one, so that none is made in the
                // place of one already ended.
                if (++made == THREADS) all_made.notify_all();
                all_made.wait(guard, [&] { return made == THREADS; });
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(THREADS));
        EXPECT_EQ(same_on_second_get, THREADS);
        EXPECT_EQ(none_before_first_get, THREADS);
        EXPECT_EQ(ends.ended.load(), (round + 1) * THREADS);
    }
    EXPECT_EQ(ends.found_changed.load(), 0) << "an object's fields changed before it ended";
}

#if defined(_WIN32)
// The slot is read inside allocations and text conversions, between a failed system call and the
// caller's GetLastError: making and finding a thread's object leave the last error as it was.
TEST(PerThread, KeepsTheThreadsLastError) {
    static PerThread<std::vector<int>> objects;
    for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_DIRECTORY}, DWORD{0}}) {
        SetLastError(code);
        objects.get().push_back(1);
        EXPECT_NE(objects.find(), nullptr);
        EXPECT_EQ(GetLastError(), code);
    }
}
#endif

}  // namespace
}  // namespace cad::platform
