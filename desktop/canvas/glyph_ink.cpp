#include "desktop/canvas/glyph_ink.h"

#include <bit>
#include <tuple>

namespace cad::desktop {

namespace {

auto float_bits(const GlyphInkKey& k) {
    return std::make_tuple(std::bit_cast<std::uint32_t>(k.m11), std::bit_cast<std::uint32_t>(k.m12),
                           std::bit_cast<std::uint32_t>(k.m21), std::bit_cast<std::uint32_t>(k.m22),
                           std::bit_cast<std::uint32_t>(k.fraction_x),
                           std::bit_cast<std::uint32_t>(k.fraction_y));
}

}  // namespace

bool operator<(const GlyphInkKey& a, const GlyphInkKey& b) {
    if (a.chars != b.chars) return a.chars < b.chars;
    if (a.start_x != b.start_x) return a.start_x < b.start_x;
    if (a.start_y != b.start_y) return a.start_y < b.start_y;
    return float_bits(a) < float_bits(b);
}

const InkBox* GlyphInkCache::find(const GlyphInkKey& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    found->second.stamp = ++counter_;
    return &found->second.box;
}

void GlyphInkCache::insert(GlyphInkKey key, const InkBox& box) {
    const std::size_t bytes = key.chars.size() * sizeof(char16_t);
    const std::uint64_t stamp = ++counter_;
    if (bytes > CHAR_BYTE_LIMIT) return;
    if (const auto same = entries_.find(key); same != entries_.end()) {
        same->second = Entry{box, true, stamp};
        return;
    }
    while (!entries_.empty() && (entries_.size() >= ENTRY_LIMIT || char_bytes_ + bytes > CHAR_BYTE_LIMIT)) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.stamp < oldest->second.stamp) oldest = it;
        }
        char_bytes_ -= oldest->first.chars.size() * sizeof(char16_t);
        entries_.erase(oldest);
    }
    char_bytes_ += bytes;
    entries_.emplace(std::move(key), Entry{box, true, stamp});
}

}  // namespace cad::desktop
