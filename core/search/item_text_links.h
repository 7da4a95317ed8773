#pragma once
// The link between search items and the scene texts that show them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/search/flat_lists.h"
#include "core/search/item_text_anchor.h"
#include "core/search/scene_text_anchor.h"

namespace cad {

inline constexpr const char* TEXT_LINK_LIMIT_TEXT = "图纸查找文字关联超过安全范围";
inline constexpr std::size_t TEXT_LINK_LIMIT = 2'000'000;

// The scene texts of every search item in one list: item i's texts follow item i-1's.
using ItemSceneTexts = FlatLists<std::uint32_t>;

// Links each search item to the scene texts that show it: `item_texts` receives one list per item
// anchor, item i's the indices of the texts that show item i. Links stop at `link_limit` in all (and
// at 2^32 - 1): the item that would pass it and every later item keep empty lists, and the link
// limit text is returned.
std::optional<std::string> finish_preview_snapshot(std::span<const ItemTextAnchor> item_anchors,
                                                   ItemSceneTexts& item_texts,
                                                   std::span<const SceneTextAnchor> text_anchors,
                                                   std::size_t link_limit = TEXT_LINK_LIMIT);

}  // namespace cad
