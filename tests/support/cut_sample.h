#pragma once
// Which cuts a cut-at-every-byte test makes. A cut test decodes a record once for every byte it
// could end at; natively that is cheap and every cut is made. Under the sanitizers each decode costs
// many times more (a long record's arrays are mapped, faulted in and unmapped at each cut), so
// there a test makes the first and last cuts of each record and a seeded share of the rest. The
// native tree still cuts at every byte.
//
// CAD_CUT_SEED=N repeats a sample (the seed of a failed run is in each failure's trace);
// CAD_CUT_ALL=1 makes every cut in any build.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace cad::test {

// True when the program was built with AddressSanitizer.
constexpr bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

class CutSample {
public:
    // Cuts within this many bytes of either end of a record are always made.
    static constexpr std::size_t EDGE = 48;
    // Of the cuts between, one in this many is made in a sampled run.
    static constexpr std::uint64_t SHARE = 8;

    // Every cut natively (or with CAD_CUT_ALL=1), a sample under the sanitizers.
    CutSample();
    // A sample of the given seed, or every cut.
    CutSample(bool every, std::uint64_t seed);
    CutSample(const CutSample&) = delete;
    CutSample& operator=(const CutSample&) = delete;

    // Whether to make the cut after `cut` bytes of a record whose cuts run from `first` to `last`
    // (both included). `record` tells records apart, so that each gets cut points of its own.
    bool take(std::uint64_t record, std::size_t cut, std::size_t first, std::size_t last) const;

    bool every_cut() const { return every_; }
    std::uint64_t seed() const { return seed_; }

private:
    std::uint64_t seed_ = 0;
    bool every_ = true;
    // The seed in the trace of each failure while the sample lives (sampled runs only).
    std::optional<::testing::ScopedTrace> trace_;
};

}  // namespace cad::test
