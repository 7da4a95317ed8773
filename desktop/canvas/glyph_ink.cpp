/*
 * Remembers where text leaves ink and works out the ink box of a run from its single glyphs. One
 * cache holds the boxes of whole runs and drops the least recently used; the other holds single
 * glyphs and is emptied when full. glyph_run_ink joins the glyph boxes along the pen's path, and
 * answers NotDecided when they are not enough to tell.
 */
#include "desktop/canvas/glyph_ink.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

namespace cad::desktop {

namespace {

// Comparing bits instead of values gives a strict order even for NaN, which a sorted container
// needs; 0.0 and -0.0 count as different keys.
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

// A hit renews the stamp, which protects the entry from being dropped next. The pointer leads into
// the cache, so it must not be kept past an insert.
const InkBox* GlyphInkCache::find(const GlyphInkKey& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    found->second.stamp = ++counter_;
    return &found->second.box;
}

void GlyphInkCache::insert(GlyphInkKey key, const InkBox& box) {
    const std::size_t bytes = key.chars.size() * sizeof(char16_t);
    const std::uint64_t stamp = ++counter_;
    // A text larger than the whole limit is never stored; without this test the loop below would
    // empty the cache for nothing.
    if (bytes > CHAR_BYTE_LIMIT) return;
    if (const auto same = entries_.find(key); same != entries_.end()) {
        // The key is already counted in `char_bytes_`, so only the box and the stamp change.
        same->second = Entry{box, true, stamp};
        return;
    }
    // Drops the entry with the lowest stamp until both the number of entries and the character
    // bytes leave room. The search goes through all entries for each one dropped.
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

const GlyphInk* GlyphInkMap::find(char16_t c) const {
    const auto found = entries_.find(c);
    return found == entries_.end() ? nullptr : &found->second;
}

// A new character in a full map clears all entries, which ends every pointer that find has given
// out; `generation_` counts these clearings. Replacing a known character never clears.
void GlyphInkMap::insert(char16_t c, const GlyphInk& ink) {
    if (entries_.size() >= ENTRY_LIMIT && entries_.find(c) == entries_.end()) {
        entries_.clear();
        ++generation_;
    }
    entries_[c] = ink;
}

// The gaps leave out the soft hyphen, combining marks such as U+0300 to U+036F and U+3099 to
// U+309A, and the zero-width and direction controls from U+200B. Surrogates lie in no range, so
// half a pair is refused.
bool glyph_union_character(char16_t c) {
    const auto in = [c](char16_t lo, char16_t hi) { return c >= lo && c <= hi; };
    return in(0x0020, 0x007E) || (in(0x00A0, 0x02FF) && c != 0x00AD) || in(0x0370, 0x0482) ||
           in(0x2010, 0x2027) || in(0x2030, 0x205E) || in(0x2100, 0x2BFF) || in(0x3000, 0x3029) ||
           in(0x3030, 0x303F) || in(0x3041, 0x3098) || in(0x309B, 0x30FF) || in(0x3400, 0x4DBF) ||
           in(0x4E00, 0x9FFF) || in(0xFF01, 0xFF60) || in(0xFFE0, 0xFFEE);
}

bool ink_picture_frame(double left, double top, double right, double bottom, InkPictureFrame& out) {
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return false;
    // The corners may come in either order. From 10.3 to 20.6 the origin is 10 and the width 21 -
    // 10 + 4 = 15.
    const double x0 = std::floor(std::min(left, right));
    const double y0 = std::floor(std::min(top, bottom));
    const double w = std::ceil(std::max(left, right)) - x0 + 4.0;
    const double h = std::ceil(std::max(top, bottom)) - y0 + 4.0;
    // Checked while still double, so the casts below cannot overflow; `out` is untouched on
    // failure.
    if (!(w > 0.0) || !(h > 0.0) || w > INK_PICTURE_MAX_SIDE || h > INK_PICTURE_MAX_SIDE ||
        w * h > static_cast<double>(INK_PICTURE_MAX_PIXELS))
        return false;
    out = InkPictureFrame{x0, y0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    return true;
}

GlyphRunInk glyph_run_ink(std::span<const GlyphInk* const> glyphs, std::int32_t pen_x, std::int32_t pen_y,
                          std::int32_t width, std::int32_t height, InkBox& out) {
    // 64-bit sums keep long runs and large advances from overflowing.
    std::int64_t pen = pen_x;
    std::int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool inked = false;
    for (const GlyphInk* g : glyphs) {
        if (g == nullptr || !g->usable) return GlyphRunInk::NotDecided;
        if (g->inked) {
            // With the pen at 5, a glyph inked from 1 to 6 covers 6 to 11. After an advance of 7
            // the same glyph covers 13 to 18, and the run 6 to 18.
            const std::int64_t x0 = pen + g->min_x, x1 = pen + g->max_x;
            const std::int64_t y0 = std::int64_t{pen_y} + g->min_y, y1 = std::int64_t{pen_y} + g->max_y;
            // Inside the picture, off its outermost rows and columns, as the whole-run scan demands.
            if (x0 < 1 || y0 < 1 || x1 > std::int64_t{width} - 1 || y1 > std::int64_t{height} - 1)
                return GlyphRunInk::NotDecided;
            min_x = inked ? std::min(min_x, x0) : x0;
            min_y = inked ? std::min(min_y, y0) : y0;
            max_x = inked ? std::max(max_x, x1) : x1;
            max_y = inked ? std::max(max_y, y1) : y1;
            inked = true;
        }
        // A glyph without ink, such as a space, still moves the pen.
        pen += g->advance;
    }
    // An empty run ends here too, and `out` is written only for Ink.
    if (!inked) return GlyphRunInk::NoInk;
    out = InkBox{static_cast<double>(min_x), static_cast<double>(min_y), static_cast<double>(max_x),
                 static_cast<double>(max_y)};
    return GlyphRunInk::Ink;
}

}  // namespace cad::desktop
