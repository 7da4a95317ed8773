#pragma once
// The link between search items and the scene texts that show them.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/search/item_text_anchor.h"
#include "core/search/scene_text_anchor.h"

namespace cad {

inline constexpr const char* TEXT_LINK_LIMIT_TEXT = "图纸查找文字关联超过安全范围";
inline constexpr std::size_t TEXT_LINK_LIMIT = 2'000'000;

// The scene texts of every search item in one list: item i's texts follow item i-1's. A drawing has
// a hundred thousand items, most with one text or none, so they cost no array each.
class ItemSceneTexts {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The texts of `item`, ascending.
    std::span<const std::uint32_t> operator[](std::size_t item) const;
    // Adds the next item with `texts`.
    void push_back(std::span<const std::uint32_t> texts) {
        if (texts.size() > std::numeric_limits<std::uint32_t>::max() - texts_.size())
            throw std::length_error("too many item scene texts");
        // Most items have one text or none.
        for (const std::uint32_t text : texts)
            texts_.push_back(text);
        ends_.push_back(static_cast<std::uint32_t>(texts_.size()));
    }
    // Room for `items` items.
    void reserve(std::size_t items) { ends_.reserve(items); }
    // Keeps the first `items` items, or adds items without texts up to `items`.
    void resize(std::size_t items);
    void clear();
    void shrink_to_fit();

    friend bool operator==(const ItemSceneTexts&, const ItemSceneTexts&) = default;

private:
    std::vector<std::uint32_t> texts_;
    std::vector<std::uint32_t> ends_;
};

// Links each search item to the scene texts that show it: `item_texts` receives one list per item
// anchor, item i's the indices of the texts that show item i. Links stop at `link_limit` in all (and
// at 2^32 - 1): the item that would pass it and every later item keep empty lists, and the link
// limit text is returned.
std::optional<std::string> finish_preview_snapshot(std::span<const ItemTextAnchor> item_anchors,
                                                   ItemSceneTexts& item_texts,
                                                   std::span<const SceneTextAnchor> text_anchors,
                                                   std::size_t link_limit = TEXT_LINK_LIMIT);

}  // namespace cad
