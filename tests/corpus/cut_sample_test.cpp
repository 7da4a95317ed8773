// The cut points that the cut-at-every-byte tests make under the sanitizers.
#include "tests/support/cut_sample.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace cad::test {
namespace {

std::vector<std::size_t> taken_cuts(const CutSample& sample, std::uint64_t record, std::size_t first,
                                    std::size_t last) {
    std::vector<std::size_t> taken;
    for (std::size_t cut = first; cut <= last; ++cut)
        if (sample.take(record, cut, first, last)) taken.push_back(cut);
    return taken;
}

TEST(CutSample, EveryCutWhenAsked) {
    const CutSample every(true, 7);
    EXPECT_EQ(taken_cuts(every, 1, 1, 5000).size(), 5000u);
}

TEST(CutSample, SampleKeepsTheEdgesAndAShareOfTheMiddle) {
    const std::size_t first = 1;
    const std::size_t last = 20000;
    const CutSample sample(false, 20261215);
    const std::vector<std::size_t> taken = taken_cuts(sample, 0x2A, first, last);
    // The cuts nearest either end of the record are all made.
    for (std::size_t cut = first; cut < first + CutSample::EDGE; ++cut)
        EXPECT_TRUE(sample.take(0x2A, cut, first, last)) << cut;
    for (std::size_t cut = last + 1 - CutSample::EDGE; cut <= last; ++cut)
        EXPECT_TRUE(sample.take(0x2A, cut, first, last)) << cut;
    // About one in SHARE of the others.
    const std::size_t middle = (last - first + 1) - 2 * CutSample::EDGE;
    const std::size_t middle_taken = taken.size() - 2 * CutSample::EDGE;
    EXPECT_GT(middle_taken, middle / (2 * CutSample::SHARE));
    EXPECT_LT(middle_taken, middle * 2 / CutSample::SHARE);
    // A short record is cut everywhere.
    EXPECT_EQ(taken_cuts(sample, 0x2A, 1, 2 * CutSample::EDGE).size(), 2 * CutSample::EDGE);
}

TEST(CutSample, SeedRepeatsASampleAndRecordsDiffer) {
    const CutSample a(false, 99);
    const CutSample b(false, 99);
    const CutSample c(false, 100);
    EXPECT_EQ(taken_cuts(a, 5, 1, 4000), taken_cuts(b, 5, 1, 4000));
    EXPECT_NE(taken_cuts(a, 5, 1, 4000), taken_cuts(c, 5, 1, 4000));
    EXPECT_NE(taken_cuts(a, 5, 1, 4000), taken_cuts(a, 6, 1, 4000));
}

}  // namespace
}  // namespace cad::test
