// The flat key map of search records: lookups after inserts, reassignments and erasures, keys of
// any bytes, and copies that share their keys yet change apart.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/search/key_position_map.h"

namespace cad {
namespace {

std::string record_key(std::size_t i) {
    return "text:" + std::to_string(i * 7919 % 100003) + ":" + std::to_string(i) + ":" +
           std::to_string(i % 13);
}

TEST(KeyPositionMap, EveryKeyStaysReachableThroughErasures) {
    // Enough keys for long runs of neighbouring slots; erasing from the runs moves later keys back.
    struct Case {
        const char* name;
        std::size_t keys;
        std::size_t erase_every;  // erase keys i with i % erase_every == 0
    };
    const std::vector<Case> cases{
        {"every key", 3000, 1},     {"every second", 3000, 2}, {"every third", 3000, 3},
        {"every seventh", 3000, 7}, {"a handful", 5, 2},
    };
    for (const Case& c : cases) {
        KeyPositionMap map;
        for (std::size_t i = 0; i < c.keys; ++i)
            map.insert_or_assign(record_key(i), static_cast<std::uint32_t>(i));
        ASSERT_EQ(map.size(), c.keys) << c.name;
        std::size_t erased = 0;
        for (std::size_t i = 0; i < c.keys; i += c.erase_every) {
            EXPECT_EQ(map.erase(record_key(i)), 1u) << c.name << " " << i;
            EXPECT_EQ(map.erase(record_key(i)), 0u) << c.name << " " << i;
            ++erased;
        }
        EXPECT_EQ(map.size(), c.keys - erased) << c.name;
        for (std::size_t i = 0; i < c.keys; ++i) {
            const auto found = map.find(record_key(i));
            if (i % c.erase_every == 0) {
                EXPECT_EQ(found, map.end()) << c.name << " " << i;
                EXPECT_THROW(map.at(record_key(i)), std::out_of_range) << c.name << " " << i;
            } else {
                ASSERT_NE(found, map.end()) << c.name << " " << i;
                EXPECT_EQ(found->first, record_key(i)) << c.name;
                EXPECT_EQ(found->second, i) << c.name;
            }
        }
        // Erased keys come back with new positions.
        for (std::size_t i = 0; i < c.keys; i += c.erase_every)
            map.insert_or_assign(record_key(i), static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(map.size(), c.keys) << c.name;
        for (std::size_t i = 0; i < c.keys; ++i)
            EXPECT_EQ(map.at(record_key(i)), i % c.erase_every == 0 ? i + 1 : i) << c.name << " " << i;
    }
}

TEST(KeyPositionMap, KeysCompareByEveryByte) {
    // Lengths around the hash's four-, eight- and sixteen-byte steps, keys that differ only in their
    // first or last byte, inner zero bytes, a key that is a prefix of
    // another, and the empty key.
    const std::vector<std::string> keys{
        "",
        "a",
        std::string("a\0b", 3),
        std::string("a\0c", 3),
        "1234567",
        "12345678",
        "123456789",
        "1234567812345678",
        "12345678123456789",
        "abc",
        "abcd",
        "abcde",
        "abcdefghijklmno",
        "abcdefghijklmnopq",
        "abcdefghijklmnopqrstuvwxyz01234",
        "abcdefghijklmnopqrstuvwxyz012345",
        "abcdefghijklmnopqrstuvwxyz0123456",
        "abcdefghijklmnopqrstuvwxyz0123457",
        "bbcdefghijklmnopqrstuvwxyz0123456",
        "wire:1:9:5",
        "wire:1:9:5-6",
        "单行文字",
    };
    KeyPositionMap map;
    for (std::size_t i = 0; i < keys.size(); ++i)
        map.insert_or_assign(keys[i], static_cast<std::uint32_t>(i));
    // A key set again keeps one entry and takes the last position.
    map.insert_or_assign("a", 40);
    map.insert_or_assign("a", 41);
    EXPECT_EQ(map.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(map.at(keys[i]), keys[i] == "a" ? 41u : i) << i;
    EXPECT_FALSE(map.contains(std::string("a\0", 2)));
    EXPECT_FALSE(map.contains("12345678123456780"));
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_FALSE(map.contains("a"));
}

TEST(KeyPositionMap, CopiesChangeApart) {
    struct Case {
        const char* name;
        std::function<void(KeyPositionMap&)> change;
        std::vector<std::pair<std::string, std::uint32_t>> changed;  // absent keys: position 99
    };
    const std::vector<Case> cases{
        {"erase", [](KeyPositionMap& m) { m.erase("k1"); }, {{"k0", 0}, {"k1", 99}, {"k2", 2}}},
        {"set again",
         [](KeyPositionMap& m) { m.insert_or_assign("k1", 7); },
         {{"k0", 0}, {"k1", 7}, {"k2", 2}}},
        {"add", [](KeyPositionMap& m) { m.insert_or_assign("k3", 3); }, {{"k0", 0}, {"k1", 1}, {"k3", 3}}},
        {"clear", [](KeyPositionMap& m) { m.clear(); }, {{"k0", 99}, {"k1", 99}, {"k2", 99}}},
    };
    auto position = [](const KeyPositionMap& m, const std::string& key) {
        const auto found = m.find(key);
        return found == m.end() ? 99u : found->second;
    };
    for (const Case& c : cases) {
        for (const bool change_the_copy : {true, false}) {
            KeyPositionMap original;
            for (std::uint32_t i = 0; i < 3; ++i)
                original.insert_or_assign("k" + std::to_string(i), i);
            KeyPositionMap copy = original;
            KeyPositionMap& changed = change_the_copy ? copy : original;
            const KeyPositionMap& kept = change_the_copy ? original : copy;
            c.change(changed);
            for (const auto& [key, expected] : c.changed)
                EXPECT_EQ(position(changed, key), expected) << c.name << " " << key;
            for (std::uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(position(kept, "k" + std::to_string(i)), i) << c.name << " " << change_the_copy;
            EXPECT_EQ(kept.size(), 3u) << c.name;
        }
    }
}

}  // namespace
}  // namespace cad
