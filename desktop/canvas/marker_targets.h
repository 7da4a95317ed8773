// Where a marker points: the centre of the ink its item's texts leave on screen, measured by drawing each
// text exactly as the renderer does into a small off-screen picture, or the item's insertion point.
// Targets are cached per marker item for the view they were computed for (marker_target_cache).
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/preview/preview.h"

#include "desktop/canvas/glyph_ink.h"
#include "desktop/canvas/scene_source.h"
#include "desktop/canvas/text_layout.h"
#include "desktop/diagnostics.h"

namespace cad::desktop {

struct TextExtent {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    bool ink_measured = false;
    bool tall_enough = false;
};

// The cached target of a marker's item; the reference stays valid until the cache is emptied.
const MarkerTarget& resolve_marker_target(const SearchItem& item, const SearchMarker& marker);
// True when the cache holds the item's target for the current view of the selection `identity`.
bool marker_target_cached(const void* identity, std::uint32_t item);

bool measure_text_extent(HDC dc, const SceneSource& source, std::uint32_t index, const SceneText& text,
                         double anchor_x, double anchor_y, double pixel_height, double angle, TextExtent& out,
                         std::uint8_t quality = 4, bool reserved = false);
// The ink of a laid-out run (font selected into dc), relative to the whole-pixel part of its translation:
// from the font's run cache, else from its characters' ink, else by drawing the whole run.
bool measure_glyph_ink(HDC dc, const TextRunLayout& layout, InkBox& out);
// The run drawn whole into the thread's ink picture and scanned: what the other two ways must equal.
bool measure_run_ink_raster(HDC dc, const TextRunLayout& layout, InkBox& out);
// The run's ink as the union of its characters' ink (measured once per font and character), for
// unrotated, unscaled runs of characters drawn side by side; NotDecided when that cannot stand for the
// whole run.
GlyphRunInk measure_run_ink_by_glyphs(HDC dc, const TextRunLayout& layout, InkBox& out);
// One character drawn alone with the font (its metrics already read into font.glyphs).
bool measure_character_ink(HDC dc, CanvasFont& font, char16_t c, GlyphInk& out);

// Longer runs are drawn whole (their picture would pass INK_PICTURE_MAX_SIDE anyway).
constexpr std::uint32_t GLYPH_RUN_UNIT_LIMIT = 4096;

}  // namespace cad::desktop
