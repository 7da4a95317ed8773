/*
 * Decides for each possible cut of a record whether a test makes it. The default constructor takes
 * its mode and seed from the environment, and a sampled run puts the seed in the failure trace.
 * take hashes seed, record and cut without changing state, so its answers don't depend on the
 * order of calls.
 */
#include "tests/support/cut_sample.h"

#include <chrono>
#include <cstdlib>
#include <random>

namespace cad::test {
namespace {

bool every_cut_wanted() {
    const char* all = std::getenv("CAD_CUT_ALL");
    return !sanitized_build() || (all != nullptr && std::string(all) == "1");
}

std::uint64_t chosen_seed() {
    if (const char* text = std::getenv("CAD_CUT_SEED")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // Only text that is a number to its end counts; "12x" falls through to a random seed.
        if (end != text && *end == '\0') return value;
    }
    std::random_device device;
    const std::uint64_t now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ now;
}

std::string trace_of(std::uint64_t seed) {
    return "a sample of the cuts: CAD_CUT_SEED=" + std::to_string(seed) +
           " repeats it, CAD_CUT_ALL=1 makes all";
}

// splitmix64's finaliser: neighbouring inputs give unrelated outputs.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

CutSample::CutSample() : CutSample(every_cut_wanted(), chosen_seed()) {}

CutSample::CutSample(bool every, std::uint64_t seed) : seed_(seed), every_(every) {
    if (!every_) trace_.emplace(__FILE__, __LINE__, trace_of(seed_));
}

bool CutSample::take(std::uint64_t record, std::size_t cut, std::size_t first, std::size_t last) const {
    // Adding EDGE rather than subtracting it from `last` avoids unsigned wraparound in short
    // records.
    if (every_ || cut < first + EDGE || cut + EDGE > last) return true;
    return mix(seed_ ^ mix(record ^ mix(cut))) % SHARE == 0;
}

}  // namespace cad::test
