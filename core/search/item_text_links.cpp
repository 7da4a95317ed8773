#include "core/search/item_text_links.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "core/platform/handle_hash.h"

namespace cad {

namespace {

struct TextCandidate {
    std::uint32_t text;
    double x;
    double y;
    std::uint64_t ordinal;
};

struct HandlePairHash {
    std::size_t operator()(const std::pair<Handle, Handle>& key) const noexcept {
        const platform::HandleHash hash;
        return hash(key.first) ^ (hash(key.second) * 0x9E3779B97F4A7C15ULL);
    }
};

bool within_tolerance(double a, double b) {
    const double tolerance =
        std::max(1e-7, 32.0 * 2.220446049250313e-16 * std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= tolerance;
}

}  // namespace

std::optional<std::string> finish_preview_snapshot(std::span<const ItemTextAnchor> item_anchors,
                                                   std::vector<std::vector<std::uint32_t>>& item_texts,
                                                   std::span<const SceneTextAnchor> text_anchors,
                                                   std::size_t link_limit) {
    // 1. Candidates by (entity, owner).
    std::unordered_map<std::pair<Handle, Handle>, std::vector<TextCandidate>, HandlePairHash> candidates;
    for (std::size_t i = 0; i < text_anchors.size() && i <= 0xFFFFFFFFu; ++i) {
        const SceneTextAnchor& anchor = text_anchors[i];
        if (anchor.entity_handle == 0 || anchor.owner_handle == 0 || anchor.ordinal == 0) continue;
        candidates[{anchor.entity_handle, anchor.owner_handle}].push_back(
            TextCandidate{static_cast<std::uint32_t>(i), anchor.anchor_x, anchor.anchor_y, anchor.ordinal});
    }
    // 2.-4. Each item.
    const std::size_t count = std::min(item_anchors.size(), item_texts.size());
    std::uint64_t total = 0;
    bool spent = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint32_t>& list = item_texts[i];
        list.clear();
        const ItemTextAnchor& item = item_anchors[i];
        if (!spent && item.present && !candidates.empty() && std::isfinite(item.x) && std::isfinite(item.y)) {
            const auto found = candidates.find({item.handle, item.root_handle});
            if (found != candidates.end()) {
                std::optional<std::uint64_t> matched_ordinal;
                for (const TextCandidate& candidate : found->second) {
                    if (!std::isfinite(candidate.x) || !std::isfinite(candidate.y)) continue;
                    if (!within_tolerance(candidate.x, item.x) || !within_tolerance(candidate.y, item.y))
                        continue;
                    if (!matched_ordinal || *matched_ordinal == candidate.ordinal) {
                        matched_ordinal = candidate.ordinal;
                        list.push_back(candidate.text);
                    } else {
                        list.clear();
                        break;
                    }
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
