// The ink boxes of text runs already drawn off-screen, one cache per font: a run drawn again with the
// same characters, start point, matrix and sub-pixel position takes its box from here. Window-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace cad::desktop {

// The ink box of a run, relative to the whole-pixel part of its anchor.
struct InkBox {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
};

struct GlyphInkKey {
    std::u16string chars;
    std::int32_t start_x = 0, start_y = 0;
    float m11 = 0.0f, m12 = 0.0f, m21 = 0.0f, m22 = 0.0f;
    float fraction_x = 0.0f, fraction_y = 0.0f;  // value − floor(value) of the translation
};
// Orders keys by characters, start point and the bit patterns of the six floats.
bool operator<(const GlyphInkKey& a, const GlyphInkKey& b);

class GlyphInkCache {
public:
    static constexpr std::size_t ENTRY_LIMIT = 64;
    static constexpr std::size_t CHAR_BYTE_LIMIT = 131072;

    // The stored box, its stamp renewed; null when the run is not cached.
    const InkBox* find(const GlyphInkKey& key);
    // Stores a found box, dropping the least recently used entries first; a run whose characters take
    // more than CHAR_BYTE_LIMIT bytes is not stored.
    void insert(GlyphInkKey key, const InkBox& box);
    std::size_t size() const { return entries_.size(); }
    std::size_t char_bytes() const { return char_bytes_; }

private:
    struct Entry {
        InkBox box;
        bool found = true;
        std::uint64_t stamp = 0;
    };
    std::map<GlyphInkKey, Entry> entries_;
    std::size_t char_bytes_ = 0;
    std::uint64_t counter_ = 0;
};

}  // namespace cad::desktop
