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
// scene texts at the end of its open, when everything else is alive too, so the pairs are not kept
// as keys: an open-addressing table holds for each pair its chain's number and a part of its hash,
// and the pair itself is read from the chain's first text when the hash parts match.
class CandidateTexts {
public:
    explicit CandidateTexts(std::span<const SceneTextAnchor> texts) : texts_(texts) {
        // The last index is NO_TEXT's.
        const std::size_t count = std::min<std::size_t>(texts.size(), NO_TEXT);
        next_.assign(count, NO_TEXT);
        std::size_t linking = 0;
        for (std::size_t i = 0; i < count; ++i)
            linking += links_texts(texts[i]) ? 1 : 0;
        // At most half the slots are taken.
        std::size_t capacity = 16;
        while (capacity < 2 * linking)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        chains_.reserve(linking);
        for (std::size_t i = 0; i < count; ++i) {
            const SceneTextAnchor& text = texts[i];
            if (!links_texts(text)) continue;
            const auto text_index = static_cast<std::uint32_t>(i);
            Slot& slot = slots_[slot_of(text.entity_handle, text.owner_handle)];
            if (slot.chain == 0) {
                chains_.push_back(Chain{text_index, text_index, 1});
                slot = Slot{static_cast<std::uint32_t>(chains_.size()),
                            hash_tag(text.entity_handle, text.owner_handle)};
            } else {
                Chain& chain = chains_[slot.chain - 1];
                next_[chain.last] = text_index;
                chain.last = text_index;
                ++chain.size;
            }
        }
    }

    struct Chain {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t size;
    };

    // The texts of (entity, owner), or none.
    const Chain* chain(Handle entity, Handle owner) const {
        const Slot& slot = slots_[slot_of(entity, owner)];
        return slot.chain == 0 ? nullptr : &chains_[slot.chain - 1];
    }
    // The text after `text` of the same pair, or NO_TEXT.
    std::uint32_t next(std::uint32_t text) const { return next_[text]; }

private:
    // A chain's number (its place in `chains_` plus one; 0 for an empty slot) and the high half of
    // its pair's hash.
    struct Slot {
        std::uint32_t chain = 0;
        std::uint32_t tag = 0;
    };

    std::uint64_t hash_of(Handle entity, Handle owner) const { return hash_(HandlePair{entity, owner}); }
    std::uint32_t hash_tag(Handle entity, Handle owner) const {
        return static_cast<std::uint32_t>(hash_of(entity, owner) >> 32);
    }

    // The slot of the pair, or the empty slot where it would go.
    std::size_t slot_of(Handle entity, Handle owner) const {
        const std::uint64_t hash = hash_of(entity, owner);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t at = static_cast<std::size_t>(hash) & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.chain == 0) return at;
            if (slot.tag != tag) continue;
            const SceneTextAnchor& first = texts_[chains_[slot.chain - 1].first];
            if (first.entity_handle == entity && first.owner_handle == owner) return at;
        }
    }

    std::span<const SceneTextAnchor> texts_;
    HandlePairHash hash_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<Chain> chains_;
    std::vector<std::uint32_t> next_;
};

// Pairs of more texts than this are looked through by position rather than text by text: every copy
// of a block holding a text gives one more text of the same pair, and an item of each copy would
// otherwise look at every copy's text.
constexpr std::uint32_t CHAIN_SCAN_MOST = 64;

// How far from `b` a value within tolerance of it can lie (twice `within_tolerance`'s bound, whose
// relative part is at most twice |b|'s there, so that rounding never narrows the window).
double tolerance_reach(double b) {
    return 2.0 * std::max(1e-7, 2.0 * 32.0 * 2.220446049250313e-16 * std::fabs(b));
}

// The texts of the long pairs met, with finite anchors, by their anchor's x: made once per pair.
class SortedChains {
public:
    SortedChains(std::span<const SceneTextAnchor> texts, const CandidateTexts& candidates)
        : texts_(texts), candidates_(candidates) {}

    const std::vector<std::uint32_t>& of(const CandidateTexts::Chain& chain) {
        const auto [found, added] = sorted_.try_emplace(chain.first);
        std::vector<std::uint32_t>& sorted = found->second;
        if (!added) return sorted;
        sorted.reserve(chain.size);
        for (std::uint32_t text = chain.first; text != NO_TEXT; text = candidates_.next(text)) {
            if (std::isfinite(texts_[text].anchor_x) && std::isfinite(texts_[text].anchor_y))
                sorted.push_back(text);
        }
        // Texts of one x stay in text order, so that the texts at one place come out in it.
        std::stable_sort(sorted.begin(), sorted.end(), [this](std::uint32_t a, std::uint32_t b) {
            return texts_[a].anchor_x < texts_[b].anchor_x;
        });
        return sorted;
    }

private:
    std::span<const SceneTextAnchor> texts_;
    const CandidateTexts& candidates_;
    boost::unordered_flat_map<std::uint32_t, std::vector<std::uint32_t>> sorted_;
};

// The texts of `chain` at the item's anchor, in text order, when they all show one ordinal;
// otherwise none (the item cannot tell which copy shows it).
void texts_at(const ItemTextAnchor& item, const CandidateTexts::Chain& chain,
              const CandidateTexts& candidates, SortedChains& sorted_chains,
              std::span<const SceneTextAnchor> text_anchors, std::vector<std::uint32_t>& list) {
    const auto at_item = [&](const SceneTextAnchor& candidate) {
        return std::isfinite(candidate.anchor_x) && std::isfinite(candidate.anchor_y) &&
               within_tolerance(candidate.anchor_x, item.x) && within_tolerance(candidate.anchor_y, item.y);
    };
    if (chain.size <= CHAIN_SCAN_MOST) {
        for (std::uint32_t text = chain.first; text != NO_TEXT; text = candidates.next(text)) {
            if (at_item(text_anchors[text])) list.push_back(text);
        }
    } else {
        const std::vector<std::uint32_t>& sorted = sorted_chains.of(chain);
        const double reach = tolerance_reach(item.x);
        auto at =
            std::lower_bound(sorted.begin(), sorted.end(), item.x - reach,
                             [&](std::uint32_t text, double x) { return text_anchors[text].anchor_x < x; });
        for (; at != sorted.end() && text_anchors[*at].anchor_x <= item.x + reach; ++at) {
            if (at_item(text_anchors[*at])) list.push_back(*at);
        }
        if (!std::is_sorted(list.begin(), list.end())) std::sort(list.begin(), list.end());
    }
    for (const std::uint32_t text : list) {
        if (text_anchors[text].ordinal != text_anchors[list.front()].ordinal) {
            list.clear();
            return;
        }
    }
}

}  // namespace

std::optional<std::string> finish_preview_snapshot(std::span<const ItemTextAnchor> item_anchors,
                                                   ItemSceneTexts& item_texts,
                                                   std::span<const SceneTextAnchor> text_anchors,
                                                   std::size_t link_limit) {
    // The list's ends hold 32 bits.
    const std::size_t limit = std::min<std::size_t>(link_limit, std::numeric_limits<std::uint32_t>::max());
    // 1. Candidates by (entity, owner).
    const CandidateTexts candidates(text_anchors);
    SortedChains sorted_chains(text_anchors, candidates);
    // 2.-4. Each item.
    item_texts.clear();
    item_texts.reserve(item_anchors.size());
    std::vector<std::uint32_t> list;
    std::size_t total = 0;
    bool spent = false;
    for (const ItemTextAnchor& item : item_anchors) {
        list.clear();
        if (!spent && item.present && std::isfinite(item.x) && std::isfinite(item.y)) {
            if (const CandidateTexts::Chain* chain = candidates.chain(item.handle, item.root_handle))
                texts_at(item, *chain, candidates, sorted_chains, text_anchors, list);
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
