#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/search/item_text_links.h"

namespace cad {
namespace {

TEST(ItemTextLinks, LinkedTexts) {
    const auto anchor = [](double x, double y, Handle entity, Handle owner, std::uint64_t ordinal) {
        return SceneTextAnchor{x, y, entity, owner, ordinal};
    };
    struct Case {
        const char* name;
        std::vector<SceneTextAnchor> texts;
        ItemTextAnchor item;
        std::vector<std::uint32_t> linked;
    };
    const double NaN = std::numeric_limits<double>::quiet_NaN();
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
        std::vector<std::vector<std::uint32_t>> lists(1, std::vector<std::uint32_t>{99});
        const std::vector<ItemTextAnchor> items{c.item};
        EXPECT_FALSE(finish_preview_snapshot(items, lists, c.texts).has_value()) << c.name;
        EXPECT_EQ(lists[0], c.linked) << c.name;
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
    std::vector<ItemTextAnchor> items;
    for (const Case& c : cases)
        items.push_back(c.item);
    std::vector<std::vector<std::uint32_t>> lists(items.size(), std::vector<std::uint32_t>{99});
    EXPECT_FALSE(finish_preview_snapshot(items, lists, texts).has_value());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lists[i], cases[i].linked) << cases[i].name;
}

TEST(ItemTextLinks, LinkLimit) {
    std::vector<SceneTextAnchor> texts(1'000'001, SceneTextAnchor{0, 0, 5, 6, 1});
    std::vector<ItemTextAnchor> items(2, ItemTextAnchor{true, 0, 0, 5, 6});
    std::vector<std::vector<std::uint32_t>> lists(2);
    // The second item would pass the limit: it keeps an empty list, the first keeps its links.
    EXPECT_EQ(finish_preview_snapshot(items, lists, texts), std::optional<std::string>(TEXT_LINK_LIMIT_TEXT));
    EXPECT_EQ(lists[0].size(), 1'000'001u);
    EXPECT_TRUE(lists[1].empty());
    texts.resize(1'000'000);
    EXPECT_FALSE(finish_preview_snapshot(items, lists, texts).has_value());
    EXPECT_EQ(lists[1].size(), 1'000'000u);
}

TEST(ItemTextLinks, SmallLinkLimitEmptiesEveryLaterItem) {
    // Three items of two links each under a limit of 3: the second passes it, the third follows.
    const std::vector<SceneTextAnchor> texts{
        {0, 0, 5, 6, 1}, {0, 0, 5, 6, 1}, {1, 0, 7, 6, 2}, {1, 0, 7, 6, 2}};
    const std::vector<ItemTextAnchor> items{{true, 0, 0, 5, 6}, {true, 1, 0, 7, 6}, {true, 0, 0, 5, 6}};
    std::vector<std::vector<std::uint32_t>> lists(3);
    EXPECT_EQ(finish_preview_snapshot(items, lists, texts, 3),
              std::optional<std::string>(TEXT_LINK_LIMIT_TEXT));
    EXPECT_EQ(lists[0], (std::vector<std::uint32_t>{0, 1}));
    EXPECT_TRUE(lists[1].empty());
    EXPECT_TRUE(lists[2].empty());
}

}  // namespace
}  // namespace cad
