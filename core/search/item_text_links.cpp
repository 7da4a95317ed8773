#include "core/search/item_text_links.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/platform/handle_hash.h"

namespace cad {

namespace {

// An (entity, owner) pair of handles.
using HandlePair = std::pair<Handle, Handle>;

// The pair mixed with the process's seed, as `platform::HandleHash` mixes one handle, so that pairs
// from a crafted file cannot pile into one bucket.
struct HandlePairHash {
    using is_avalanching = void;

    std::uint64_t seed = platform::handle_hash_seed();

    std::size_t operator()(const HandlePair& pair) const noexcept {
        return static_cast<std::size_t>(platform::mix64(platform::mix64(pair.first ^ seed) + pair.second));
    }
};

bool within_tolerance(double a, double b) {
    const double tolerance =
        std::max(1e-7, 32.0 * 2.220446049250313e-16 * std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= tolerance;
}

bool links_texts(const SceneTextAnchor& anchor) {
    return anchor.entity_handle != 0 && anchor.owner_handle != 0 && anchor.ordinal != 0;
}

constexpr std::uint32_t NO_TEXT = std::numeric_limits<std::uint32_t>::max();

// The scene texts of each (entity, owner) pair, in text order: the first and last text of each pair
// by the pair, and after each text the next one of its pair. A drawing has hundreds of thousands of
// scene texts at the end of its open, when everything else is alive too, so they take one flat
// table and one array rather than a list each.
class CandidateTexts {
public:
    explicit CandidateTexts(std::span<const SceneTextAnchor> texts) {
        // The last index is NO_TEXT's.
        const std::size_t count = std::min<std::size_t>(texts.size(), NO_TEXT);
        next_.assign(count, NO_TEXT);
        std::size_t linking = 0;
        for (std::size_t i = 0; i < count; ++i)
            linking += links_texts(texts[i]) ? 1 : 0;
        chains_.reserve(linking);
        for (std::size_t i = 0; i < count; ++i) {
            const SceneTextAnchor& text = texts[i];
            if (!links_texts(text)) continue;
            const auto text_index = static_cast<std::uint32_t>(i);
            const auto [found, added] = chains_.try_emplace(HandlePair{text.entity_handle, text.owner_handle},
                                                            Chain{text_index, text_index});
            if (!added) {
                next_[found->second.last] = text_index;
                found->second.last = text_index;
            }
        }
    }

    // The first text of (entity, owner), or NO_TEXT.
    std::uint32_t first(Handle entity, Handle owner) const {
        const auto found = chains_.find(HandlePair{entity, owner});
        return found == chains_.end() ? NO_TEXT : found->second.first;
    }
    // The text after `text` of the same pair, or NO_TEXT.
    std::uint32_t next(std::uint32_t text) const { return next_[text]; }

private:
    struct Chain {
        std::uint32_t first;
        std::uint32_t last;
    };
    boost::unordered_flat_map<HandlePair, Chain, HandlePairHash> chains_;
    std::vector<std::uint32_t> next_;
};

}  // namespace

std::optional<std::string> finish_preview_snapshot(std::span<const ItemTextAnchor> item_anchors,
                                                   ItemSceneTexts& item_texts,
                                                   std::span<const SceneTextAnchor> text_anchors,
                                                   std::size_t link_limit) {
    // The list's ends hold 32 bits.
    const std::size_t limit = std::min<std::size_t>(link_limit, std::numeric_limits<std::uint32_t>::max());
    // 1. Candidates by (entity, owner).
    const CandidateTexts candidates(text_anchors);
    // 2.-4. Each item.
    item_texts.clear();
    item_texts.reserve(item_anchors.size());
    std::vector<std::uint32_t> list;
    std::size_t total = 0;
    bool spent = false;
    for (const ItemTextAnchor& item : item_anchors) {
        list.clear();
        if (!spent && item.present && std::isfinite(item.x) && std::isfinite(item.y)) {
            std::optional<std::uint64_t> matched_ordinal;
            for (std::uint32_t text = candidates.first(item.handle, item.root_handle); text != NO_TEXT;
                 text = candidates.next(text)) {
                const SceneTextAnchor& candidate = text_anchors[text];
                if (!std::isfinite(candidate.anchor_x) || !std::isfinite(candidate.anchor_y)) continue;
                if (!within_tolerance(candidate.anchor_x, item.x) ||
                    !within_tolerance(candidate.anchor_y, item.y))
                    continue;
                if (!matched_ordinal || *matched_ordinal == candidate.ordinal) {
                    matched_ordinal = candidate.ordinal;
                    list.push_back(text);
                } else {
                    list.clear();
                    break;
                }
            }
        }
        if (!spent && total + list.size() > limit) {
            spent = true;
            list.clear();
        }
        total += list.size();
        item_texts.push_back(list);
    }
    if (spent) return std::string(TEXT_LINK_LIMIT_TEXT);
    return std::nullopt;
}

}  // namespace cad
