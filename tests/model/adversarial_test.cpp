// Crafted inputs: handles that defeat an identity hash, owners that match no block record.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"

namespace cad {
namespace {

// The fullest bucket of a node table, or for a flat table the fullest of its groups of slots,
// which it picks by the highest bits of the hash, counted as if it had one group per eight keys
// (about eight per group on average, the load a flat table keeps).
template <class Map>
std::size_t largest_bucket(const Map& map) {
    std::size_t largest = 0;
    if constexpr (requires { map.bucket_size(0); }) {
        for (std::size_t b = 0; b < map.bucket_count(); ++b)
            largest = std::max(largest, map.bucket_size(b));
    } else {
        const int bits = std::bit_width(std::max<std::size_t>(map.size() / 8, 1)) - 1;
        std::vector<std::size_t> groups(std::size_t{1} << bits);
        const auto hash = map.hash_function();
        for (const auto& entry : map) {
            const auto h = static_cast<std::uint64_t>(hash(entry.first));
            largest = std::max(largest, ++groups[bits == 0 ? 0 : h >> (64 - bits)]);
        }
    }
    return largest;
}

TEST(Adversarial, HandlesThatAreMultiplesOfTwoToThe32KeepBucketsSmall) {
    constexpr std::size_t COUNT = 100000;
    Document d = new_document();
    for (std::size_t i = 1; i <= COUNT; ++i) {
        const Handle h = static_cast<Handle>(i) << 32;
        Line line = default_line();
        line.common.handle = h;
        add_entity(d, Entity(std::move(line)));
        Dictionary dictionary;
        dictionary.common.handle = h | 1;
        dictionary.common.owner = h;
        d.objects.insert(dictionary.common.handle, std::move(dictionary));
    }
    EXPECT_EQ(d.entity_index.size(), COUNT);
    // About 12 keys per group on average; the hash is seeded per process, so the fullest of the 8,192
    // groups varies from run to run (beyond 32 about once in 200 runs, beyond 48 practically never),
    // while a hash that ignored the low 32 bits would put thousands in one.
    EXPECT_LE(largest_bucket(d.entity_index), 48u);
    EXPECT_LE(largest_bucket(d.objects.map()), 16u);
    EXPECT_EQ(extension_dictionary_of(d, Handle{7} << 32), (Handle{7} << 32) | 1);
    EXPECT_EQ(d.next_handle, (static_cast<Handle>(COUNT) << 32) + 1);
}

TEST(Adversarial, OwnersMatchingNoBlockRecordLinkToModelSpace) {
    Document d = new_document();
    for (Handle i = 0; i < 10000; ++i) {
        BlockRecord record;
        record.name = "B" + std::to_string(i);
        record.handle = 0x100000 + i;
        ASSERT_EQ(insert_block_record(d.block_records, std::move(record)), std::nullopt);
    }
    for (Handle i = 0; i < 100000; ++i) {
        Line line = default_line();
        line.common.owner = 0x900000 + i;
        add_entity(d, Entity(std::move(line)));
    }
    const BlockRecord* model_space = block_record_by_name(d.block_records, "*Model_Space");
    ASSERT_NE(model_space, nullptr);
    EXPECT_EQ(model_space->entity_handles.size(), 100000u);
    EXPECT_EQ(entity_common_of(*d.entities.back()).owner, 0x15u);
    // An owner that does match is still found after the many misses.
    Line line = default_line();
    line.common.owner = 0x100000 + 9999;
    const Handle h = add_entity(d, Entity(std::move(line)));
    EXPECT_EQ(block_record_by_name(d.block_records, "B9999")->entity_handles, std::vector<Handle>{h});
}

}  // namespace
}  // namespace cad
