// Sort-entities tables and the sort orderings.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/model/sort_entities_table.h"
#include "core/model/sort_orderings.h"

namespace cad {
namespace {

// An insert under a new entity handle answers nullopt; one under a handle already present
// overwrites its sort handle and returns the old one. So 0x10 goes from 0x20 to 0x30, the call
// yields 0x20, and the pair keeps its place ahead of 0x11.
TEST(SortEntitiesTable, InsertAndLookup) {
    SortEntitiesTable table = new_sort_entities_table();
    EXPECT_EQ(table.drawing_version, 255);
    EXPECT_FALSE(table.raw_pairs.has_value());
    EXPECT_EQ(sort_handle_of(table, 0x10), std::nullopt);
    EXPECT_EQ(sort_entities_insert(table, 0x10, 0x20), std::nullopt);
    EXPECT_EQ(sort_entities_insert(table, 0x11, 0x21), std::nullopt);
    EXPECT_EQ(sort_entities_insert(table, 0x10, 0x30), 0x20u);
    EXPECT_EQ(table.entries, (std::vector<std::pair<Handle, Handle>>{{0x10, 0x30}, {0x11, 0x21}}));
    EXPECT_EQ(sort_handle_of(table, 0x10), 0x30u);
    EXPECT_EQ(sort_handle_of(table, 0x12), std::nullopt);
}

// Code 5 has two meanings, told apart by the state carried from pair to pair: it is the table's
// own handle until a non-zero one was read, and after a 331 it is the sort handle that completes
// that entry.
TEST(SortEntitiesTable, DxfPairs) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::string>> pairs;
        Handle handle;
        Handle block;
        std::vector<std::pair<Handle, Handle>> entries;
    };
    // Handles are bare hex of at most 16 digits, with a leading plus allowed. In the bad-texts
    // case only "+1f" parses and gives 0x1F; "zz" leaves no entity handle pending, so the final B0
    // has nothing to pair with.
    const std::vector<Case> cases = {
        {"331 A, 5 X, 331 B, 5 Y",
         {{5, "1F"}, {330, "15"}, {331, "A"}, {5, "B0"}, {331, "B"}, {5, "C0"}},
         0x1F,
         0x15,
         {{0xA, 0xB0}, {0xB, 0xC0}}},
        {"a code 5 without a new 331 inserts nothing",
         {{5, "1F"}, {331, "A"}, {5, "B0"}, {5, "C0"}},
         0x1F,
         0,
         {{0xA, 0xB0}}},
        {"own handle 0 takes the next non-zero one",
         {{5, "0"}, {5, "2A"}, {331, "A"}, {5, "B0"}},
         0x2A,
         0,
         {{0xA, 0xB0}}},
        {"the last 330 counts", {{330, "1"}, {330, "2"}}, 0, 2, {}},
        {"bad handle texts change nothing",
         {{5, "+"},
          {5, "-1"},
          {5, "1G"},
          {5, "12345678901234567"},
          {5, " 1"},
          {5, "+1f"},
          {331, "zz"},
          {5, "B0"}},
         0x1F,
         0,
         {}},
        {"16 digits fit", {{5, "FFFFFFFFFFFFFFFF"}}, ~Handle{0}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortEntitiesTable table = new_sort_entities_table();
        // The state belongs to one table; a pending 331 left from another case would pair with the
        // wrong code 5.
        SortEntitiesDxfState state;
        for (const auto& [code, text] : c.pairs)
            sort_entities_dxf_pair(table, state, code, text);
        EXPECT_EQ(table.common.handle, c.handle);
        EXPECT_EQ(table.block_handle, c.block);
        EXPECT_EQ(table.entries, c.entries);
        ASSERT_TRUE(table.raw_pairs.has_value());
        // The pairs are kept with their texts as read, including those whose handle could not be
        // parsed.
        EXPECT_EQ(*table.raw_pairs, c.pairs);
    }
}

TEST(SortOrderings, ByHandlePosition) {
    HandleMap<std::size_t> positions;
    positions[10] = 0;
    positions[20] = 1;
    const auto sorted = [&](std::vector<Handle> handles) {
        std::stable_sort(handles.begin(), handles.end(),
                         [&](Handle a, Handle b) { return compare_by_handle_position(positions, a, b); });
        return handles;
    };
    // By position: 10 (0) before 20 (1); the missing 30 last.
    EXPECT_EQ(sorted({30, 20, 10}), (std::vector<Handle>{10, 20, 30}));
    // Two handles without a position are equal to the comparison, so the order they came in
    // survives only because the sort is stable.
    EXPECT_EQ(sorted({30, 40}), (std::vector<Handle>{30, 40}));
    EXPECT_EQ(sorted({40, 10, 30, 20}), (std::vector<Handle>{10, 20, 40, 30}));
}

// The handle decides first and the name only breaks ties, with a prefix before the longer name.
// The lead byte 0xC3 has to count as larger than 'Z' (0x5A), which a signed char comparison would
// reverse.
TEST(SortOrderings, HandleThenName) {
    using P = std::pair<Handle, std::string>;
    const std::vector<std::pair<P, P>> less = {
        {{5, "B"}, {6, "A"}}, {{5, "A"}, {5, "AB"}}, {{5, ""}, {5, "A"}}, {{5, "Z"}, {5, "\xC3\xA4"}}};
    for (const auto& [a, b] : less) {
        EXPECT_TRUE(compare_handle_then_name(a, b)) << a.second << " " << b.second;
        EXPECT_FALSE(compare_handle_then_name(b, a));
    }
    // Equal elements must not be less than each other, as the standard sorts require a strict weak
    // ordering.
    EXPECT_FALSE(compare_handle_then_name({5, "A"}, {5, "A"}));
}

TEST(SortOrderings, CompoundFileNames) {
    const std::vector<std::string> names = {"Zeta", "abc", "ABD", "\xF0\x9F\x98\x80", "z", "ab"};
    // The comparison takes positions in the list, not the names: 0 is "Zeta", 3 is U+1F600 and 5
    // is "ab".
    const auto less = [&](std::size_t i, std::size_t j) { return compare_compound_file_names(names, i, j); };
    EXPECT_TRUE(less(1, 0));  // abc before Zeta: three code units against four
    EXPECT_TRUE(less(1, 2));  // ABC against ABD
    EXPECT_FALSE(less(2, 1));
    EXPECT_TRUE(less(4, 3));   // one unit before the two of U+1F600
    EXPECT_FALSE(less(3, 5));  // equal length: U+1F600 upper-cased sorts after "AB"
    EXPECT_TRUE(less(5, 3));
    EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);
    // The count is of the text as written: sharp s is one unit here, though its upper case "SS"
    // has two. The literal is split because the "e" would otherwise be read as a further hex digit
    // of the escape.
    EXPECT_EQ(utf16_length("stra\xC3\x9F"
                           "e"),
              6u);
}

}  // namespace
}  // namespace cad
