#include "core/platform/handle_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace cad::platform {
namespace {

TEST(HandleHashTest, CraftedHandlesKeepBucketsSmall) {
    struct Case {
        const char* name;
        std::uint64_t first;
        std::uint64_t stride;
    };
    const Case cases[] = {
        {"multiples of 2^32", std::uint64_t{1} << 32, std::uint64_t{1} << 32},
        {"multiples of 2^40", std::uint64_t{1} << 40, std::uint64_t{1} << 40},
        {"consecutive", 1, 1},
        {"multiples of 4096", 4096, 4096},
        {"multiples of a prime bucket count", 126271, 126271},
    };
    for (const auto& c : cases) {
        HandleSet set;
        for (std::uint64_t i = 0; i < 100000; ++i)
            set.insert(c.first + i * c.stride);
        ASSERT_EQ(set.size(), 100000u) << c.name;
        std::size_t largest = 0;
        for (std::size_t b = 0; b < set.bucket_count(); ++b)
            largest = std::max(largest, set.bucket_size(b));
        EXPECT_LE(largest, 16u) << c.name;
    }
}

TEST(HandleHashTest, OneSeedPerProcessAndNotTheIdentity) {
    const HandleHash a;
    const HandleHash b;
    EXPECT_EQ(a.seed, handle_hash_seed());
    EXPECT_EQ(b.seed, a.seed);
    std::size_t identical = 0;
    for (std::uint64_t h = 0; h < 1000; ++h) {
        EXPECT_EQ(a(h), b(h));
        if (a(h) == static_cast<std::size_t>(h)) ++identical;
    }
    EXPECT_LE(identical, 1u);
}

TEST(HandleHashTest, MapFindsWhatItHolds) {
    HandleMap<std::string> map;
    const std::uint64_t keys[] = {0, 1, 0x1F, std::uint64_t{1} << 32, ~std::uint64_t{0}, 0xFFFFFFFFull};
    for (const std::uint64_t k : keys)
        map[k] = std::to_string(k);
    EXPECT_EQ(map.size(), std::size(keys));
    for (const std::uint64_t k : keys) {
        ASSERT_TRUE(map.contains(k)) << k;
        EXPECT_EQ(map.at(k), std::to_string(k));
    }
    EXPECT_FALSE(map.contains(2));
}

}  // namespace
}  // namespace cad::platform
