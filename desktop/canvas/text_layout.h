// Laying one scene text out for GDI: a cached font sized by cap height, the run's extent and the world
// transform of width factor, oblique angle, rotation and anchor.
#pragma once

#include <windows.h>

#include <cstdint>

#include "desktop/canvas/glyph_ink.h"
#include "desktop/canvas/scene_source.h"

namespace cad::desktop {

// One font of the cache. Entries stay at their address until they are evicted.
struct CanvasFont {
    HFONT font = nullptr;
    std::int32_t cap_height = 0;  // black-box height of "H" in pixels; 0 when measuring failed
    bool cap_measured = false;
    std::uint64_t last_use = 0;
    GlyphInkCache ink;   // the ink boxes of runs drawn with this font
    GlyphInkMap glyphs;  // the ink of single characters of this font
};

struct TextRunLayout {
    CanvasFont* font = nullptr;
    const std::uint16_t* chars = nullptr;
    std::uint32_t unit_count = 0;
    std::int32_t start_x = 0;
    std::int32_t start_y = 0;
    SIZE extent{0, 0};
    XFORM transform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    double small_text_factor = 1.0;
};

constexpr std::size_t CANVAS_FONT_CACHE_LIMIT = 192;
constexpr double MAX_FONT_PIXELS = 512.0;
constexpr std::uint32_t MAX_TEXT_UNITS = 1000000;

// The cached font of an em height (at least 3), Song flag, DPI and quality; null when none can be made.
// The cache belongs to the calling thread.
CanvasFont* get_canvas_font(std::uint32_t em_height, bool song, std::uint32_t dpi, std::uint8_t quality);
// Entries in the calling thread's cache.
std::size_t canvas_font_count();
// Deletes the calling thread's fonts.
void clear_canvas_fonts();

// Lays a text out with the font selected into dc (the caller saves and restores the DC state). The
// angle is subtracted from the text's rotation.
bool layout_canvas_text(HDC dc, const SceneSource& source, std::uint32_t index, const SceneText& text,
                        double anchor_x, double anchor_y, double pixel_height, double angle,
                        TextRunLayout& out, std::uint8_t quality, bool reserved = false);

}  // namespace cad::desktop
