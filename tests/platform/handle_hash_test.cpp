/*
 * Checks that the handle hash spreads regular handle patterns well enough for both node-based and
 * flat tables, and that the map and set built on it store, find and give up values correctly. The
 * hash depends on a seed shared by the whole process, so exact hash values are not expected
 * anywhere. The tests bound bucket sizes and compare hash objects with each other instead.
 */
#include "core/platform/handle_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace cad::platform {
namespace {

TEST(HandleHashTest, CraftedHandlesKeepBucketsSmall) {
    struct Case {
        const char* name;
        std::uint64_t first;
        std::uint64_t stride;
    };
    // Each pattern defeats a simple hash: multiples of 2^32 and 2^40 have equal low bits,
    // consecutive handles have equal high bits, and multiples of 126271 would all land in bucket 0
    // of an identity-hashed table with that many buckets.
    const Case cases[] = {
        {"multiples of 2^32", std::uint64_t{1} << 32, std::uint64_t{1} << 32},
        {"multiples of 2^40", std::uint64_t{1} << 40, std::uint64_t{1} << 40},
        {"consecutive", 1, 1},
        {"multiples of 4096", 4096, 4096},
        {"multiples of a prime bucket count", 126271, 126271},
    };
    // A node table picks a bucket by the hash modulo its bucket count; the flat tables of
    // HandleSet and HandleMap pick a group of slots by the hash's highest bits.
    constexpr int HANDLE_HASH_GROUP_BITS = 13;
    const HandleHash hash;
    for (const auto& c : cases) {
        std::unordered_set<std::uint64_t, HandleHash> nodes;
        HandleSet flat;
        std::vector<std::uint32_t> groups(std::size_t{1} << HANDLE_HASH_GROUP_BITS);
        for (std::uint64_t i = 0; i < 100000; ++i) {
            const std::uint64_t handle = c.first + i * c.stride;
            nodes.insert(handle);
            flat.insert(handle);
            // Shifting right by 64 - 13 = 51 leaves the top 13 bits, an index from 0 to 8191 into
            // the counters.
            ++groups[static_cast<std::uint64_t>(hash(handle)) >> (64 - HANDLE_HASH_GROUP_BITS)];
        }
        ASSERT_EQ(nodes.size(), 100000u) << c.name;
        ASSERT_EQ(flat.size(), 100000u) << c.name;
        std::size_t largest = 0;
        for (std::size_t b = 0; b < nodes.bucket_count(); ++b)
            largest = std::max(largest, nodes.bucket_size(b));
        // The default maximum load factor of 1 keeps the average bucket at one handle or fewer, so
        // 16 leaves room for chance but not for clustering.
        EXPECT_LE(largest, 16u) << c.name;
        // About 12 handles per group on average.
        EXPECT_LE(*std::max_element(groups.begin(), groups.end()), 40u) << c.name;
        EXPECT_TRUE(flat.contains(c.first + 99999 * c.stride)) << c.name;
        // The loop ended at index 99999, so index 100000 is the first handle of the pattern that
        // was not inserted.
        EXPECT_FALSE(flat.contains(c.first + 100000 * c.stride)) << c.name;
    }
}

TEST(HandleHashTest, OneSeedPerProcessAndNotTheIdentity) {
    const HandleHash a;
    const HandleHash b;
    EXPECT_EQ(a.seed, handle_hash_seed());
    // Hash objects must agree, since a table and its copy may each use their own.
    EXPECT_EQ(b.seed, a.seed);
    std::size_t identical = 0;
    for (std::uint64_t h = 0; h < 1000; ++h) {
        EXPECT_EQ(a(h), b(h));
        if (a(h) == static_cast<std::size_t>(h)) ++identical;
    }
    // One match in a thousand is allowed as chance, because the seed may happen to map a handle to
    // itself.
    EXPECT_LE(identical, 1u);
}

TEST(HandleHashTest, MapFindsWhatItHolds) {
    HandleMap<std::string> map;
    // Zero and all ones would fail in a table that reserved either as its mark for an empty slot;
    // 2^32 and 0xFFFFFFFF check that both halves of the key count.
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

TEST(HandleHashTest, TakeMappedMovesTheValueOut) {
    struct Case {
        const char* name;
        std::uint64_t key;
        std::optional<std::string> taken;
        std::size_t size_after;
    };
    const Case cases[] = {
        {"present", 0x20, "twenty", 1},
        {"absent", 0x30, std::nullopt, 2},
        {"zero handle", 0, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        // Built anew for each case, since taking a value removes its entry.
        HandleMap<std::string> map{{0x10, "sixteen"}, {0x20, "twenty"}};
        EXPECT_EQ(take_mapped(map, c.key), c.taken) << c.name;
        EXPECT_EQ(map.size(), c.size_after) << c.name;
        // Holds for absent keys too: a lookup through operator[] would have inserted them.
        EXPECT_FALSE(map.contains(c.key)) << c.name;
        EXPECT_EQ(map.at(0x10), "sixteen") << c.name;
    }
}

}  // namespace
}  // namespace cad::platform
