/*
 * Checks finish_preview_snapshot, which gives each item the ascending indices of the scene texts
 * that match its handle pair and position. The tests hand it items and texts and read the lists
 * back through texts_of, where list i belongs to item i and an item without links still has an
 * empty list. Hand-written cases pin the position tolerance, the ordinal rule and the link limit.
 * Seeded random drawings are compared with links_by_scan, a plain quadratic model of the same
 * rules, and the flat list container is compared with a vector of vectors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/search/item_text_links.h"

namespace cad {
namespace {

// Copies the list out because std::span has no equality operator, while EXPECT_EQ can compare and
// print vectors.
std::vector<std::uint32_t> texts_of(const ItemSceneTexts& lists, std::size_t item) {
    const std::span<const std::uint32_t> texts = lists[item];
    return std::vector<std::uint32_t>(texts.begin(), texts.end());
}

TEST(ItemTextLinks, LinkedTexts) {
    const auto anchor = [](double x, double y, Handle entity, Handle owner, std::uint64_t ordinal) {
        return SceneTextAnchor{x, y, entity, owner, ordinal};
    };
    struct Case {
        const char* name;
        std::vector<SceneTextAnchor> texts;
        ItemTextAnchor item;
        // Indices into `texts`. They hold in the second pass too, because the copies are appended
        // behind the case's own texts.
        std::vector<std::uint32_t> linked;
    };
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // The tolerance per coordinate is the larger of 1e-7 and 32 double epsilons times the larger
    // magnitude. At 1e9 that is 32 x 2.22e-16 x 1e9, about 7.1e-6, so an offset of 7.0e-6 links
    // and 7.2e-6 does not. Doubles near 1e9 lie about 1.2e-7 apart, so offsets much closer to the
    // limit could round across it.
    const std::vector<Case> cases = {
        {"same ordinal: both", {anchor(1, 1, 5, 6, 1), anchor(1, 1, 5, 6, 1)}, {true, 1, 1, 5, 6}, {0, 1}},
        {"two ordinals: none", {anchor(1, 1, 5, 6, 1), anchor(1, 1, 5, 6, 2)}, {true, 1, 1, 5, 6}, {}},
        {"other owner", {anchor(1, 1, 5, 7, 1)}, {true, 1, 1, 5, 6}, {}},
        {"absent item", {anchor(1, 1, 5, 6, 1)}, {false, 1, 1, 5, 6}, {}},
        {"tolerance at the origin", {anchor(1e-7, 0, 5, 6, 1)}, {true, 0, 0, 5, 6}, {0}},
        {"beyond it", {anchor(1.1e-7, 0, 5, 6, 1)}, {true, 0, 0, 5, 6}, {}},
        {"tolerance at 1e9", {anchor(1e9 + 7.0e-6, 0, 5, 6, 1)}, {true, 1e9, 0, 5, 6}, {0}},
        {"beyond it at 1e9", {anchor(1e9 + 7.2e-6, 0, 5, 6, 1)}, {true, 1e9, 0, 5, 6}, {}},
        {"non-finite text skipped",
         {anchor(NaN, 0, 5, 6, 1), anchor(0, 0, 5, 6, 2)},
         {true, 0, 0, 5, 6},
         {1}},
        {"non-finite item", {anchor(0, 0, 5, 6, 1)}, {true, NaN, 0, 5, 6}, {}},
        {"zero ordinal is no anchor", {anchor(0, 0, 5, 6, 0)}, {true, 0, 0, 5, 6}, {}},
    };
    for (const Case& c : cases) {
        // Alone, and among the texts of many copies of the pair elsewhere (the pair is then looked
        // through by position).
        for (const bool copies : {false, true}) {
            std::vector<SceneTextAnchor> texts = c.texts;
            if (copies) {
                // The copies share the handle pair 5/6 but lie far from every case's item, and
                // their ordinal 3 occurs in no case. One wrongly taken as near would show as an
                // extra index, or as a list emptied by two ordinals.
                for (int k = 0; k < 200; ++k)
                    texts.push_back(anchor(k % 2 == 0 ? 1000 + k : -1000 - k, 7, 5, 6, 3));
            }
            // Lists from before are replaced.
            ItemSceneTexts lists;
            // Two stale lists for a single item: a call that appended, or that overwrote only the
            // first, would fail the size check below.
            lists.push_back(std::vector<std::uint32_t>{99});
            lists.push_back(std::vector<std::uint32_t>{98});
            const std::vector<ItemTextAnchor> items{c.item};
            EXPECT_FALSE(finish_preview_snapshot(items, lists, texts).has_value()) << c.name;
            ASSERT_EQ(lists.size(), 1u) << c.name;
            EXPECT_EQ(texts_of(lists, 0), c.linked) << c.name << (copies ? ", among copies" : "");
        }
    }
}

TEST(ItemTextLinks, EachItemFindsItsOwnTextsAmongMany) {
    // Texts of several entities interleaved, items asking for them in another order, repeats and
    // pairs with no text: each list holds exactly the texts of its own pair, ascending.
    const std::vector<SceneTextAnchor> texts{
        {0, 0, 5, 6, 1},  // 0
        {0, 0, 7, 8, 1},  // 1
        {0, 0, 5, 6, 1},  // 2
        {0, 0, 0, 6, 1},  // 3: no entity
        {0, 0, 7, 8, 1},  // 4
        {0, 0, 9, 9, 1},  // 5
        {0, 0, 6, 5, 1},  // 6: the pair the other way round
        {0, 0, 5, 6, 1},  // 7
    };
    struct Case {
        const char* name;
        ItemTextAnchor item;
        std::vector<std::uint32_t> linked;
    };
    // The item 0/6 equals text 3 in both handles and in place and still gets nothing, because a
    // zero handle never links. The absent item matches text 5 and is held back by its flag alone.
    const std::vector<Case> cases{
        {"second entity", {true, 0, 0, 7, 8}, {1, 4}},
        {"first entity", {true, 0, 0, 5, 6}, {0, 2, 7}},
        {"no such pair", {true, 0, 0, 1, 1}, {}},
        {"reversed pair", {true, 0, 0, 6, 5}, {6}},
        {"first entity again", {true, 0, 0, 5, 6}, {0, 2, 7}},
        {"absent", {false, 0, 0, 9, 9}, {}},
        {"last entity", {true, 0, 0, 9, 9}, {5}},
        {"owner alone", {true, 0, 0, 0, 6}, {}},
    };
    // Built in the order of `cases`, so that list i can be checked against case i.
    std::vector<ItemTextAnchor> items;
    for (const Case& c : cases)
        items.push_back(c.item);
    ItemSceneTexts lists;
    EXPECT_FALSE(finish_preview_snapshot(items, lists, texts).has_value());
    ASSERT_EQ(lists.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(texts_of(lists, i), cases[i].linked) << cases[i].name;
}

TEST(ItemTextLinks, LinkLimit) {
    // One text too many for two items: 2 x 1,000,001 makes 2,000,002 links, which the default
    // limit refuses.
    std::vector<SceneTextAnchor> texts(1'000'001, SceneTextAnchor{0, 0, 5, 6, 1});
    std::vector<ItemTextAnchor> items(2, ItemTextAnchor{true, 0, 0, 5, 6});
    ItemSceneTexts lists;
    // The second item would pass the limit: it keeps an empty list, the first keeps its links.
    EXPECT_EQ(finish_preview_snapshot(items, lists, texts), std::optional<std::string>(TEXT_LINK_LIMIT_TEXT));
    EXPECT_EQ(lists[0].size(), 1'000'001u);
    EXPECT_TRUE(lists[1].empty());
    // Now 2 x 1,000,000 links are accepted. The same `lists` is passed again, so the second item's
    // list must be filled after having been left empty.
    texts.resize(1'000'000);
    EXPECT_FALSE(finish_preview_snapshot(items, lists, texts).has_value());
    EXPECT_EQ(lists[1].size(), 1'000'000u);
}

TEST(ItemTextLinks, SmallLinkLimitEmptiesEveryLaterItem) {
    // Three items of two links each under a limit of 3: the second passes it, the third follows.
    const std::vector<SceneTextAnchor> texts{
        {0, 0, 5, 6, 1}, {0, 0, 5, 6, 1}, {1, 0, 7, 6, 2}, {1, 0, 7, 6, 2}};
    // The first item takes 2 links; the second would bring the total to 4, over 3. The middle item
    // sits at x = 1 and matches texts 2 and 3 only.
    const std::vector<ItemTextAnchor> items{{true, 0, 0, 5, 6}, {true, 1, 0, 7, 6}, {true, 0, 0, 5, 6}};
    ItemSceneTexts lists;
    EXPECT_EQ(finish_preview_snapshot(items, lists, texts, 3),
              std::optional<std::string>(TEXT_LINK_LIMIT_TEXT));
    EXPECT_EQ(texts_of(lists, 0), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_TRUE(lists[1].empty());
    EXPECT_TRUE(lists[2].empty());
}

TEST(ItemTextLinks, FlatListsAreListsOfLists) {
    // Each step applied to the flat lists and to plain lists of lists: the same lists after each.
    struct Step {
        const char* name;
        std::vector<std::uint32_t> push;  // pushed unless `resize` is set
        std::optional<std::size_t> resize;
    };
    // The lists run [], [3 1], [7], then two empty ones and [9 9]. The cut to 2 leaves [] and [3
    // 1], so texts of dropped lists must go too, or the later push of 4 would start in the wrong
    // place.
    const std::vector<Step> steps{
        {"empty first", {}, std::nullopt},
        {"two texts", {3, 1}, std::nullopt},
        {"one text", {7}, std::nullopt},
        {"grown by empty items", {}, 5},
        {"a text after empty items", {9, 9}, std::nullopt},
        {"cut inside the texts", {}, 2},
        {"cut to nothing", {}, 0},
        {"pushed after the cut", {4}, std::nullopt},
        {"same size", {}, 1},
    };
    ItemSceneTexts flat;
    std::vector<std::vector<std::uint32_t>> plain;
    for (const Step& step : steps) {
        if (step.resize) {
            flat.resize(*step.resize);
            plain.resize(*step.resize);
        } else {
            flat.push_back(step.push);
            plain.push_back(step.push);
        }
        // empty() asks whether there are lists, not texts: after the first step there is one empty
        // list, and both forms must say they are not empty.
        ASSERT_EQ(flat.size(), plain.size()) << step.name;
        EXPECT_EQ(flat.empty(), plain.empty()) << step.name;
        for (std::size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(texts_of(flat, i), plain[i]) << step.name << " item " << i;
    }
    // Equal lists compare equal however they were made.
    ItemSceneTexts made;
    made.push_back(std::vector<std::uint32_t>{4});
    EXPECT_EQ(flat, made);
    made.push_back(std::vector<std::uint32_t>{});
    EXPECT_NE(flat, made);
    // Growing by resize must give the same state as pushing an empty list: both sides are now [4]
    // and [].
    flat.resize(2);
    EXPECT_EQ(flat, made);
}

// The links the plain way: every text looked at for every item.
std::vector<std::vector<std::uint32_t>> links_by_scan(const std::vector<ItemTextAnchor>& items,
                                                      const std::vector<SceneTextAnchor>& texts) {
    // Callers must rule out non-finite values first: with an infinite coordinate both the
    // difference and the tolerance are infinite, and the test would pass.
    const auto near = [](double a, double b) {
        return std::fabs(a - b) <=
               std::max(1e-7, 32.0 * 2.220446049250313e-16 * std::max(std::fabs(a), std::fabs(b)));
    };
    std::vector<std::vector<std::uint32_t>> lists;
    for (const ItemTextAnchor& item : items) {
        // Added before any check, so a skipped item keeps its empty list and the indices stay in
        // step. The reference is used only until the next emplace_back, which may move the lists.
        std::vector<std::uint32_t>& list = lists.emplace_back();
        if (!item.present || !std::isfinite(item.x) || !std::isfinite(item.y)) continue;
        std::optional<std::uint64_t> ordinal;
        for (std::uint32_t t = 0; t < texts.size(); ++t) {
            const SceneTextAnchor& text = texts[t];
            if (text.entity_handle == 0 || text.owner_handle == 0 || text.ordinal == 0) continue;
            if (text.entity_handle != item.handle || text.owner_handle != item.root_handle) continue;
            if (!std::isfinite(text.anchor_x) || !std::isfinite(text.anchor_y)) continue;
            if (!near(text.anchor_x, item.x) || !near(text.anchor_y, item.y)) continue;
            // A second ordinal makes the link ambiguous and drops what was gathered: ordinals 1,
            // 1, 2 collect two indices, then end with none.
            if (ordinal && *ordinal != text.ordinal) {
                list.clear();
                break;
            }
            ordinal = text.ordinal;
            list.push_back(t);
        }
    }
    return lists;
}

TEST(ItemTextLinks, SameLinksAsLookingAtEveryText) {
    // Drawings of few handles, so that pairs repeat, pairs turn round, handles and ordinals are
    // zero and positions meet, miss and are not finite.
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // 1e-8 lies within the 1e-7 tolerance of 0.0, so these two different values still meet.
    const std::vector<double> positions{0.0, 1.0, 1e-8, 2.0, NaN};
    struct Case {
        const char* name;
        std::size_t texts;
        std::size_t items;
        std::uint64_t handles;
        std::uint64_t ordinals;
        std::size_t places;  // how many of `positions` are used
    };
    const std::vector<Case> cases{
        {"no texts", 0, 20, 4, 2, 2},
        {"no items", 20, 0, 4, 2, 2},
        {"one pair", 50, 40, 1, 1, 1},
        {"few pairs, one ordinal", 400, 200, 3, 1, 2},
        {"few pairs, two ordinals", 400, 200, 3, 2, 2},
        {"many pairs", 2000, 3000, 40, 2, 4},
        {"non-finite positions", 500, 500, 5, 2, 5},
    };
    // A fixed seed makes each run draw the same data. The state runs on from case to case, so
    // adding or reordering cases changes what the later ones draw.
    std::uint64_t state = 12345;
    const auto next = [&](std::uint64_t bound) {
        // Unsigned overflow wraps and serves as the modulus 2^64. The low bits of such a generator
        // repeat quickly, so the result is taken from the high ones.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return bound == 0 ? 0 : (state >> 33) % bound;
    };
    for (const Case& c : cases) {
        std::vector<SceneTextAnchor> texts;
        // Braced initializers are evaluated left to right, which fixes the order of the draws. The
        // bounds of handles + 1 and ordinals + 1 let zero come up as well.
        for (std::size_t i = 0; i < c.texts; ++i)
            texts.push_back(SceneTextAnchor{positions[next(c.places)], positions[next(c.places)],
                                            next(c.handles + 1), next(c.handles + 1), next(c.ordinals + 1)});
        std::vector<ItemTextAnchor> items;
        for (std::size_t i = 0; i < c.items; ++i)
            items.push_back(ItemTextAnchor{next(8) != 0, positions[next(c.places)], positions[next(c.places)],
                                           next(c.handles + 1), next(c.handles + 1)});
        ItemSceneTexts lists;
        EXPECT_FALSE(finish_preview_snapshot(items, lists, texts).has_value()) << c.name;
        const std::vector<std::vector<std::uint32_t>> expected = links_by_scan(items, texts);
        ASSERT_EQ(lists.size(), expected.size()) << c.name;
        std::size_t linked = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(texts_of(lists, i), expected[i]) << c.name << " item " << i;
            linked += expected[i].size();
        }
        // Guards against a comparison that passes because both sides are empty throughout.
        if (c.texts != 0 && c.items != 0) {
            EXPECT_NE(linked, 0u) << c.name;
        }
    }
}

}  // namespace
}  // namespace cad
