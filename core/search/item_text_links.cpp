#include "core/search/item_text_links.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace cad {

namespace {

// An (entity, owner) pair of handles.
using HandlePair = std::pair<Handle, Handle>;

bool within_tolerance(double a, double b) {
    const double tolerance =
        std::max(1e-7, 32.0 * 2.220446049250313e-16 * std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= tolerance;
}

bool links_texts(const SceneTextAnchor& anchor) {
    return anchor.entity_handle != 0 && anchor.owner_handle != 0 && anchor.ordinal != 0;
}

// The scene texts of each pair that an item may ask for, in text order. A drawing has hundreds of
// thousands of scene texts at the end of its open, when everything else is alive too, so they are
// grouped in three flat arrays rather than in a map of lists.
class CandidateTexts {
public:
    CandidateTexts(std::span<const ItemTextAnchor> items, std::span<const SceneTextAnchor> texts) {
        for (const ItemTextAnchor& item : items) {
            if (item.present && std::isfinite(item.x) && std::isfinite(item.y))
                pairs_.emplace_back(item.handle, item.root_handle);
        }
        std::sort(pairs_.begin(), pairs_.end());
        pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
        // Counted first, then placed: each pair's texts stay in ascending order.
        starts_.assign(pairs_.size() + 1, 0);
        const std::size_t count = std::min<std::size_t>(texts.size(), std::size_t{0xFFFFFFFFu} + 1);
        for (std::size_t i = 0; i < count; ++i) {
            if (const std::optional<std::size_t> pair = pair_of(texts[i]); pair) ++starts_[*pair + 1];
        }
        for (std::size_t p = 0; p < pairs_.size(); ++p)
            starts_[p + 1] += starts_[p];
        texts_.resize(starts_.back());
        std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            if (const std::optional<std::size_t> pair = pair_of(texts[i]); pair)
                texts_[next[*pair]++] = static_cast<std::uint32_t>(i);
        }
    }

    // The texts of (entity, owner), ascending.
    std::span<const std::uint32_t> of(Handle entity, Handle owner) const {
        const std::optional<std::size_t> pair = find(HandlePair{entity, owner});
        if (!pair) return {};
        return std::span<const std::uint32_t>(texts_).subspan(starts_[*pair],
                                                              starts_[*pair + 1] - starts_[*pair]);
    }

private:
    std::optional<std::size_t> find(const HandlePair& key) const {
        const auto found = std::lower_bound(pairs_.begin(), pairs_.end(), key);
        if (found == pairs_.end() || *found != key) return std::nullopt;
        return static_cast<std::size_t>(found - pairs_.begin());
    }
    std::optional<std::size_t> pair_of(const SceneTextAnchor& anchor) const {
        if (!links_texts(anchor)) return std::nullopt;
        return find(HandlePair{anchor.entity_handle, anchor.owner_handle});
    }

    std::vector<HandlePair> pairs_;
    std::vector<std::size_t> starts_;
    std::vector<std::uint32_t> texts_;
};

}  // namespace

std::optional<std::string> finish_preview_snapshot(std::span<const ItemTextAnchor> item_anchors,
                                                   std::vector<std::vector<std::uint32_t>>& item_texts,
                                                   std::span<const SceneTextAnchor> text_anchors,
                                                   std::size_t link_limit) {
    const std::size_t count = std::min(item_anchors.size(), item_texts.size());
    // 1. Candidates by (entity, owner).
    const CandidateTexts candidates(item_anchors.first(count), text_anchors);
    // 2.-4. Each item.
    std::uint64_t total = 0;
    bool spent = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint32_t>& list = item_texts[i];
        list.clear();
        const ItemTextAnchor& item = item_anchors[i];
        if (!spent && item.present && std::isfinite(item.x) && std::isfinite(item.y)) {
            std::optional<std::uint64_t> matched_ordinal;
            for (const std::uint32_t text : candidates.of(item.handle, item.root_handle)) {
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
        if (!spent && total + list.size() > link_limit) {
            spent = true;
            list.clear();
        }
        total += list.size();
    }
    if (spent) return std::string(TEXT_LINK_LIMIT_TEXT);
    return std::nullopt;
}

}  // namespace cad
