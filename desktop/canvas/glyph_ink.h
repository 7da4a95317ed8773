// The ink boxes of text runs already drawn off-screen, one cache per font: a run drawn again with the
// same characters, start point, matrix and sub-pixel position takes its box from here. Window-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>

namespace cad::desktop {

// Limits of the picture a run is measured in.
constexpr std::int32_t INK_PICTURE_MAX_SIDE = 4096;
constexpr std::int64_t INK_PICTURE_MAX_PIXELS = 4194304;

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

// The ink of one character of a font, drawn alone with its pen at a whole pixel and an identity matrix:
// its columns [min_x, max_x) and rows [min_y, max_y) relative to the pen (y down from the baseline) and
// its advance. A run of such characters leaves the union of their boxes, each at its pen position.
struct GlyphInk {
    std::int32_t advance = 0;
    bool inked = false;   // the character leaves ink
    bool usable = false;  // its ink lay wholly inside the measuring picture
    std::int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The per-character ink of one font, with the font's metrics the run picture is sized by.
class GlyphInkMap {
public:
    static constexpr std::size_t ENTRY_LIMIT = 4096;

    const GlyphInk* find(char16_t c) const;
    // Stores a character's ink; a full map is emptied first.
    void insert(char16_t c, const GlyphInk& ink);
    std::size_t size() const { return entries_.size(); }
    // Advanced each time the map is emptied (entries found before are gone then).
    std::uint64_t generation() const { return generation_; }

    bool metrics_known = false;
    std::int32_t text_height = 0, ascent = 0, descent = 0;

private:
    std::unordered_map<char16_t, GlyphInk> entries_;
    std::uint64_t generation_ = 0;
};

// Characters that GDI draws one glyph each, side by side, without reordering or joining: the run's ink
// is then the union of its characters' ink.
bool glyph_union_character(char16_t c);

// The picture the whole-run measurement would draw into: origin (x0, y0) and size, from the run's
// rectangle after the fractional translation (identity matrix). False when it is too large or not finite.
struct InkPictureFrame {
    double x0 = 0.0, y0 = 0.0;
    std::int32_t width = 0, height = 0;
};
bool ink_picture_frame(double left, double top, double right, double bottom, InkPictureFrame& out);

enum class GlyphRunInk {
    Ink,         // the box is the run's ink
    NoInk,       // no character leaves ink
    NotDecided,  // a character's ink would reach the picture's border: draw the whole run instead
};
// The union of the glyphs' boxes with the pen starting at picture pixel (pen_x, pen_y) of a picture
// of the given size; the box is in picture pixels. Ink on or beyond the outermost rows and columns
// leaves the run undecided.
GlyphRunInk glyph_run_ink(std::span<const GlyphInk* const> glyphs, std::int32_t pen_x, std::int32_t pen_y,
                          std::int32_t width, std::int32_t height, InkBox& out);

}  // namespace cad::desktop
