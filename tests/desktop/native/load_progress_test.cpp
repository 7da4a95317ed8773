/*
 * Tests the text shown while a drawing loads and the shared progress record behind it. A stage and
 * its value travel in one 64-bit word: the tests pack it, publish it through record_load_progress,
 * and split it with stage_of and value_of. The record also keeps an event count and a peak value,
 * checked from a single thread and under concurrent writers.
 */
#include "desktop/load_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace cad::desktop {
namespace {

TEST(LoadProgress, TitleAndFileName) {
    struct Case {
        std::wstring path;
        std::wstring name;
    };
    // A path that ends in a separator has an empty file name, so its title is only the fixed
    // suffix.
    const Case cases[] = {
        {L"D:\\a\\plan.dwg", L"plan.dwg"},
        {L"D:/a/plan.dwg", L"plan.dwg"},
        {L"plan.dwg", L"plan.dwg"},
        {L"D:\\a/b\\", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_name_of(c.path), c.name);
        EXPECT_EQ(drawing_window_title(c.path), c.name + L" \u2014 CAD查看器桌面端");
    }
}

TEST(LoadProgress, StageLine) {
    struct Case {
        std::int32_t stage;
        std::int32_t value;
        std::wstring line;
    };
    // Values are thousandths and the percentage is cut, not rounded: 375 is 37.5 % and shows as
    // 37%. Only stages 1 and 2 show a percentage, and only when the value is not -1. Stages 0 and
    // 9 fall back to the preparing text.
    const Case cases[] = {
        {1, 375, L"读取图纸 · 37%"}, {1, -1, L"读取图纸…"},      {2, 1000, L"恢复读取 · 100%"},
        {2, 0, L"恢复读取 · 0%"},    {3, 500, L"建立查找索引…"}, {4, -1, L"生成图纸预览…"},
        {5, 1000, L"准备显示…"},     {6, -1, L"建立显示索引…"},  {7, -1, L"绘制图纸…"},
        {8, 1000, L"显示完成…"},     {0, -1, L"准备读取…"},      {9, 5, L"准备读取…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progress_stage_line(c.stage, c.value), c.line) << c.stage << " " << c.value;
}

TEST(LoadProgress, PackedWordKeepsSignedValues) {
    // Negative numbers are the hard case, because a sign-extended half would overwrite the other
    // half of the word.
    for (const auto& [stage, value] :
         std::vector<std::pair<int, int>>{{1, -1}, {5, 1000}, {8, 0}, {-3, -7}}) {
        const std::uint64_t word = pack_stage_value(stage, value);
        EXPECT_EQ(stage_of(word), stage);
        EXPECT_EQ(value_of(word), value);
    }
}

// Four threads report at once: every event counts, the peak is the maximum, and a reader never sees a
// stage with another stage's value.
TEST(LoadProgress, ConcurrentReports) {
    LoadProgress progress;
    constexpr int PER_THREAD = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The word is loaded once and both halves come from that copy; two separate loads
            // could mix two reports and count a false tear.
            const std::uint64_t word = progress.stage_value.load();
            const std::int32_t stage = stage_of(word);
            const std::int32_t value = value_of(word);
            // Thread t reports stage t + 1 with values t * 100000 + i, or −1.
            if (stage != 0 && value != -1 && value / 100000 != stage - 1) torn.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&progress, t] {
            for (int i = 0; i < PER_THREAD; ++i)
                record_load_progress(progress, t + 1, i % 7 == 0 ? -1 : t * 100000 + i);
        });
    }
    for (std::thread& w : writers)
        w.join();
    // Set only after the writers are joined, so the reader runs alongside them to the end; its
    // loop has no other exit.
    done.store(true);
    reader.join();
    EXPECT_EQ(progress.events.load(), 4u * PER_THREAD);
    // The highest range belongs to t = 3. Its last i is 19999 = 7 × 2857, which was reported as
    // -1, so the loop steps down to 19998 and the expected peak is 319998.
    int last_measured = PER_THREAD - 1;
    while (last_measured % 7 == 0)
        --last_measured;
    EXPECT_EQ(progress.peak_value.load(), 3 * 100000 + last_measured);
    EXPECT_EQ(torn.load(), 0);
}

TEST(LoadProgress, PeakIgnoresUnmeasuredStages) {
    LoadProgress progress;
    record_load_progress(progress, 1, -1);
    record_load_progress(progress, 2, 400);
    record_load_progress(progress, 3, 100);
    record_load_progress(progress, 6, -1);
    // The peak survives the later, smaller 100 and the final -1, while the stage word below holds
    // the latest report.
    EXPECT_EQ(progress.peak_value.load(), 400);
    EXPECT_EQ(progress.events.load(), 4u);
    EXPECT_EQ(stage_of(progress.stage_value.load()), 6);
    EXPECT_EQ(value_of(progress.stage_value.load()), -1);
}

}  // namespace
}  // namespace cad::desktop
