// A job run on a thread of its own: its results are there once it is finished, what it throws is
// rethrown by finish, and an object left unfinished still waits for its thread.

#include "core/platform/native_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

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

}  // namespace
}  // namespace cad::platform
