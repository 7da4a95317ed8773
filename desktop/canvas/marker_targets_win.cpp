/*
 * Finds the screen and world point a marker aims at, from the ink of its item's texts or from the
 * item's anchor, and keeps it for as long as the view stays the same. resolve_marker_target passes
 * the texts to measure_text_extent, which lays each one out, asks measure_glyph_ink for its box
 * and maps that box to the screen. A box comes from the font's run cache, from the union of its
 * characters' ink, or from drawing the whole run. Both drawing ways write into one picture per
 * thread, so a drawing must be scanned before the next one starts.
 */
#include "desktop/canvas/marker_targets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/markers.h"
#include "desktop/canvas/renderer.h"

namespace cad::desktop {

namespace {

// The ink picture of the calling thread, released when the thread ends.
struct InkPicture {
    FrameBuffer buffer;
    ~InkPicture() { release_frame_buffer(buffer); }
};

FrameBuffer& ink_picture() {
    // Each thread has its own picture, so measuring needs no lock on it. Callers get the same
    // buffer every time, with the last drawing still in it.
    thread_local InkPicture picture;
    return picture.buffer;
}

// Whitens the top-left width × height of the picture and writes a run on it in black.
bool draw_ink_run(FrameBuffer& picture, HFONT font, const XFORM& transform, std::int32_t x, std::int32_t y,
                  const std::uint16_t* chars, std::uint32_t count, std::int32_t width, std::int32_t height) {
    // GDI may hold drawing calls back in a batch. They must be finished before the pixels are
    // written directly, or earlier text could land on the fresh white.
    GdiFlush();
    auto* pixels = static_cast<std::uint32_t*>(picture.pixels);
    // Rows are as far apart as the picture is wide, which may be more than the width of this run.
    const auto stride = static_cast<std::size_t>(picture.width);
    for (std::int32_t row = 0; row < height; ++row)
        std::memset(pixels + row * stride, 0xFF, static_cast<std::size_t>(width) * 4);
    HDC ink_dc = picture.dc;
    const int saved = SaveDC(ink_dc);
    SelectObject(ink_dc, font);
    // SetWorldTransform works only in the advanced graphics mode, so the mode is set first.
    SetGraphicsMode(ink_dc, GM_ADVANCED);
    // The clip is set before the transform, so its bounds are picture pixels. It keeps the run
    // inside the whitened part, the only part that is scanned afterwards.
    IntersectClipRect(ink_dc, 0, 0, width, height);
    bool drawn = SetWorldTransform(ink_dc, &transform) != FALSE;
    if (drawn) {
        SetTextAlign(ink_dc, TA_LEFT | TA_BASELINE);
        SetBkMode(ink_dc, TRANSPARENT);
        SetTextColor(ink_dc, RGB(0, 0, 0));
        drawn = ExtTextOutW(ink_dc, x, y, 0, nullptr, reinterpret_cast<const wchar_t*>(chars),
                            static_cast<UINT>(count), nullptr) != FALSE;
    }
    RestoreDC(ink_dc, saved);
    // The text has to be in the pixel memory before scan_ink reads it.
    GdiFlush();
    return drawn;
}

// Both ends are inclusive, and a last value of -1 stands for no ink.
struct InkColumns {
    std::int32_t first_col = 0, last_col = -1, first_row = 0, last_row = -1;
    bool touches_border = false;
};

// The bounds of the non-white pixels of the picture's top-left width × height; false without any.
bool scan_ink(const FrameBuffer& picture, std::int32_t width, std::int32_t height, InkColumns& out) {
    const auto* pixels = static_cast<const std::uint32_t*>(picture.pixels);
    const auto stride = static_cast<std::size_t>(picture.width);
    std::int32_t first_col = width, last_col = -1, first_row = height, last_row = -1;
    for (std::int32_t row = 0; row < height; ++row) {
        const std::uint32_t* line = pixels + row * stride;
        for (std::int32_t col = 0; col < width; ++col) {
            // The top byte is ignored because it carries no colour. A pixel counts as ink as soon
            // as one colour channel is below 255, so the pale edges of smoothed glyphs belong to
            // the box.
            if ((line[col] & 0x00FFFFFFu) == 0x00FFFFFFu) continue;
            first_col = std::min(first_col, col);
            last_col = std::max(last_col, col);
            first_row = std::min(first_row, row);
            last_row = std::max(last_row, row);
        }
    }
    if (last_col < 0) return false;
    // Ink in an outermost row or column may have been cut off by the clip, so the bounds could be
    // too small. The callers do not use such a box.
    out = InkColumns{first_col, last_col, first_row, last_row,
                     first_col == 0 || first_row == 0 || last_col == width - 1 || last_row == height - 1};
    return true;
}

double fraction_of(double v) {
    // Rounding down keeps the fraction from being negative: -2.25 gives -2.25 - (-3) = 0.75.
    return v - std::floor(v);
}

bool same_view(const MarkerTargetCache& cache, const void* identity) {
    const Camera& c = app.camera;
    // The values are compared exactly, since the targets hold screen positions and even a small
    // pan or zoom moves them. A field compared here must also be written by store_view, or the
    // cache would be emptied on every call.
    return cache.snapshot == static_cast<const PreviewSnapshot*>(identity) && cache.width == c.width &&
           cache.height == c.height && cache.scale == c.scale && cache.centre_x == c.centre_x &&
           cache.centre_y == c.centre_y && cache.dpi == app.current_dpi &&
           cache.texts_visible == texts_visible;
}

void store_view(MarkerTargetCache& cache, const void* identity) {
    const Camera& c = app.camera;
    cache.snapshot = static_cast<const PreviewSnapshot*>(identity);
    cache.width = c.width;
    cache.height = c.height;
    cache.scale = c.scale;
    cache.centre_x = c.centre_x;
    cache.centre_y = c.centre_y;
    cache.dpi = app.current_dpi;
    cache.texts_visible = texts_visible;
}

bool layer_row_shown(std::uint32_t layer) {
    // A layer beyond the end of the visibility table counts as shown.
    return layer >= app.layer_visibility.size() || app.layer_visibility[layer] != 0;
}

// Measures the item's texts into the target; the first text that fails leaves it unresolved.
void resolve_from_texts(MarkerTarget& target, const SelectionSource& selection, const SearchMarker& marker,
                        HDC dc) {
    if (selection.result_texts == nullptr || selection.text_handle == nullptr ||
        selection.text_owner_handle == nullptr)
        return;
    const std::span<const std::uint32_t> texts = selection.result_texts(selection.context, marker.item);
    if (texts.empty()) return;
    const SceneSource& scene = app.current_scene;
    const Camera& camera = app.camera;
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    for (const std::uint32_t index : texts) {
        // An early return keeps the indices and handles already added to the target, so they mean
        // something only when resolved is set at the end.
        if (index >= scene.texts.size()) return;
        const std::uint64_t handle = selection.text_handle(selection.context, index);
        const std::uint64_t root = selection.text_owner_handle(selection.context, index);
        if (handle == 0 || root == 0) return;
        const SceneText& text = scene.texts[index];
        const double ax = screen_x_of(camera, text.x);
        const double ay = screen_y_of(camera, text.y);
        TextExtent extent;
        if (!measure_text_extent(dc, scene, index, text, ax, ay, text.height * camera.scale, 0.0, extent, 4))
            return;
        min_x = std::min(min_x, extent.min_x);
        min_y = std::min(min_y, extent.min_y);
        max_x = std::max(max_x, extent.max_x);
        max_y = std::max(max_y, extent.max_y);
        // Both flags can only be cleared here: one text placed by font metrics, or one that is too
        // small or hidden, decides for the whole item.
        target.glyph_ink = target.glyph_ink && extent.ink_measured;
        target.rendered =
            target.rendered && extent.tall_enough && texts_visible && layer_row_shown(text.layer);
        target.text_indices.push_back(index);
        target.text_handles.push_back(handle);
        target.text_root_handles.push_back(root);
    }
    if (!std::isfinite(min_x) || !std::isfinite(min_y) || !std::isfinite(max_x) || !std::isfinite(max_y))
        return;
    target.text_min_x = min_x;
    target.text_min_y = min_y;
    target.text_max_x = max_x;
    target.text_max_y = max_y;
    // The target is the centre of the box around all texts, not the mean of their centres: texts
    // at 100 to 140 and 150 to 200 give 150. The world point is worked back from it, so both name
    // the same place.
    target.screen_x = (min_x + max_x) / 2.0;
    target.screen_y = (min_y + max_y) / 2.0;
    target.world_x = world_x_of(camera, target.screen_x);
    target.world_y = world_y_of(camera, target.screen_y);
    // The list cannot be empty here, as there was at least one text and each pass of the loop
    // added its handle.
    target.target_handle = target.text_handles.front();
    target.resolved = std::isfinite(target.screen_x) && std::isfinite(target.screen_y);
}

}  // namespace

bool marker_target_cached(const void* identity, std::uint32_t item) {
    const MarkerTargetCache& cache = marker_target_cache;
    // An item whose measurement failed counts as cached too, because resolve_marker_target stores
    // its unresolved target.
    return same_view(cache, identity) && cache.targets.find(item) != cache.targets.end();
}

const MarkerTarget& resolve_marker_target(const SearchItem& item, const SearchMarker& marker) {
    const SelectionSource selection = current_selection();
    MarkerTargetCache& cache = marker_target_cache;
    // The view is checked before the lookup, so a target measured for another camera, DPI or
    // selection is not returned.
    if (!same_view(cache, selection.identity)) {
        cache.targets.clear();
        store_view(cache, selection.identity);
    }
    if (const auto found = cache.targets.find(marker.item); found != cache.targets.end())
        return found->second;
    // The entry is made before measuring, so a failure is remembered as well and is not tried
    // again until the view changes.
    MarkerTarget& target = cache.targets[marker.item];
    target = MarkerTarget{};
    ++marker_target_measurements;
    if (selection.identity == nullptr) return target;

    switch (marker.kind_code) {
        case 1:
        case 2:
        case 3:
        case 4: {
            HDC dc = app.scene_buffer.dc;
            HDC window_dc = nullptr;
            // The window's DC is borrowed only when the scene buffer has none. window_dc records
            // the loan, so that only a borrowed DC is released.
            if (dc == nullptr && app.canvas != nullptr) dc = window_dc = GetDC(app.canvas);
            if (dc == nullptr) break;
            resolve_from_texts(target, selection, marker, dc);
            if (window_dc != nullptr) ReleaseDC(app.canvas, window_dc);
            break;
        }
        case 7:
        case 8:
            if (item.handle != 0 && std::isfinite(item.anchor_x) && std::isfinite(item.anchor_y)) {
                target.insertion_anchor = true;
                target.glyph_ink = false;
                target.rendered = false;
                target.target_handle = item.handle;
                // The anchor is already a world point, so here the screen position follows from
                // it, the reverse of the text case.
                target.world_x = item.anchor_x;
                target.world_y = item.anchor_y;
                target.screen_x = screen_x_of(app.camera, item.anchor_x);
                target.screen_y = screen_y_of(app.camera, item.anchor_y);
                target.resolved = std::isfinite(target.screen_x) && std::isfinite(target.screen_y);
            }
            break;
        default:
            break;
    }
    return target;
}

bool measure_text_extent(HDC dc, const SceneSource& source, std::uint32_t index, const SceneText& text,
                         double anchor_x, double anchor_y, double pixel_height, double angle, TextExtent& out,
                         std::uint8_t quality, bool reserved) {
    // The layout leaves its font selected in dc for the measuring below, so each return from here
    // until the final RestoreDC has to restore dc itself.
    const int saved = SaveDC(dc);
    if (saved == 0) return false;
    TextRunLayout layout;
    if (!layout_canvas_text(dc, source, index, text, anchor_x, anchor_y, pixel_height, angle, layout, quality,
                            reserved)) {
        RestoreDC(dc, saved);
        return false;
    }
    const double s = layout.small_text_factor;
    const double dx = layout.transform.eDx;
    const double dy = layout.transform.eDy;
    TextExtent extent;
    InkBox ink;
    if (measure_glyph_ink(dc, layout, ink)) {
        // The ink already contains the fraction of the translation, so that is taken off before
        // scaling and the full translation is added after. With d = 100.25 and s = 0.5, ink at 8
        // lands at (8 - 0.25) · 0.5 + 100.25 = 104.125; with s = 1 it lands at 108.
        const auto place = [s](double v, double d) { return (v - fraction_of(d)) * s + d; };
        extent.min_x = place(ink.min_x, dx);
        extent.max_x = place(ink.max_x, dx);
        extent.min_y = place(ink.min_y, dy);
        extent.max_y = place(ink.max_y, dy);
        // Below 3 pixels the box is still used for the position, but it is not reported as
        // measured ink.
        extent.ink_measured = pixel_height >= 3.0;
    } else {
        // Without ink, as for a blank or too large run, the box comes from the font's ascent and
        // descent and the width of the layout.
        TEXTMETRICW metrics{};
        if (!GetTextMetricsW(dc, &metrics)) {
            RestoreDC(dc, saved);
            return false;
        }
        const XFORM& m = layout.transform;
        const double x0 = layout.start_x;
        const double x1 = x0 + layout.extent.cx;
        const double y0 = static_cast<double>(layout.start_y) - metrics.tmAscent;
        const double y1 = static_cast<double>(layout.start_y) + metrics.tmDescent;
        extent.min_x = extent.min_y = std::numeric_limits<double>::infinity();
        extent.max_x = extent.max_y = -std::numeric_limits<double>::infinity();
        // All four corners are mapped, since under a rotation or slant any of them can be the
        // outermost.
        for (const auto& [x, y] :
             {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
            const double sx = m.eM11 * x * s + m.eM21 * y * s + dx;
            const double sy = m.eM12 * x * s + m.eM22 * y * s + dy;
            extent.min_x = std::min(extent.min_x, sx);
            extent.max_x = std::max(extent.max_x, sx);
            extent.min_y = std::min(extent.min_y, sy);
            extent.max_y = std::max(extent.max_y, sy);
        }
        extent.ink_measured = false;
    }
    RestoreDC(dc, saved);
    extent.tall_enough = pixel_height >= 3.0;
    // The caller's extent is written only on success.
    if (!std::isfinite(extent.min_x) || !std::isfinite(extent.min_y) || !std::isfinite(extent.max_x) ||
        !std::isfinite(extent.max_y))
        return false;
    out = extent;
    return true;
}

bool measure_glyph_ink(HDC dc, const TextRunLayout& layout, InkBox& out) {
    if (layout.font == nullptr || layout.chars == nullptr || layout.unit_count == 0) return false;
    const XFORM& m = layout.transform;
    GlyphInkKey key;
    key.chars.assign(reinterpret_cast<const char16_t*>(layout.chars), layout.unit_count);
    key.start_x = layout.start_x;
    key.start_y = layout.start_y;
    key.m11 = m.eM11;
    key.m12 = m.eM12;
    key.m21 = m.eM21;
    key.m22 = m.eM22;
    // Only the fraction of the translation enters the key, so a run moved by whole pixels finds
    // its box again: 100.25 and 37.25 both give 0.25.
    key.fraction_x = static_cast<float>(fraction_of(m.eDx));
    key.fraction_y = static_cast<float>(fraction_of(m.eDy));
    if (const InkBox* cached = layout.font->ink.find(key)) {
        // The box is copied at once, because a later insert may drop the entry the pointer refers
        // to.
        out = *cached;
        return true;
    }
    InkBox box;
    switch (measure_run_ink_by_glyphs(dc, layout, box)) {
        case GlyphRunInk::Ink:
            break;
        case GlyphRunInk::NoInk:
            // A blank run is not stored in the run cache. It is worked out again on the next call,
            // from the characters already measured.
            return false;
        case GlyphRunInk::NotDecided:
            // A box that comes from drawing the whole run is cached below like one built from
            // characters.
            if (!measure_run_ink_raster(dc, layout, box)) return false;
            break;
    }
    out = box;
    layout.font->ink.insert(std::move(key), out);
    return true;
}

GlyphRunInk measure_run_ink_by_glyphs(HDC dc, const TextRunLayout& layout, InkBox& out) {
    if (layout.font == nullptr || layout.chars == nullptr || layout.unit_count == 0 ||
        layout.unit_count > GLYPH_RUN_UNIT_LIMIT)
        return GlyphRunInk::NotDecided;
    const XFORM& m = layout.transform;
    // The characters are measured with the identity matrix, so their boxes say nothing about
    // scaled, slanted or rotated glyphs. The comparison is exact for that reason.
    if (m.eM11 != 1.0f || m.eM12 != 0.0f || m.eM21 != 0.0f || m.eM22 != 1.0f) return GlyphRunInk::NotDecided;
    const auto* chars = reinterpret_cast<const char16_t*>(layout.chars);
    for (std::uint32_t i = 0; i < layout.unit_count; ++i) {
        if (!glyph_union_character(chars[i])) return GlyphRunInk::NotDecided;
    }
    GlyphInkMap& map = layout.font->glyphs;
    // The metrics are read once per font, from the font selected in dc. This must come before the
    // first measure_character_ink, which refuses to work without them.
    if (!map.metrics_known) {
        TEXTMETRICW metrics{};
        if (!GetTextMetricsW(dc, &metrics)) return GlyphRunInk::NotDecided;
        map.text_height = metrics.tmHeight;
        map.ascent = metrics.tmAscent;
        map.descent = metrics.tmDescent;
        map.metrics_known = true;
    }
    // The picture the whole run would be drawn into, and where its pen would start there.
    const double margin = std::max<double>(1.0, map.text_height) * 2.0 + 16.0;
    const double fx = fraction_of(m.eDx);
    const double fy = fraction_of(m.eDy);
    InkPictureFrame frame;
    if (!ink_picture_frame(layout.start_x - margin + fx,
                           static_cast<double>(layout.start_y) - map.ascent - margin + fy,
                           static_cast<double>(layout.start_x) + layout.extent.cx + margin + fx,
                           static_cast<double>(layout.start_y) + map.descent + margin + fy, frame))
        return GlyphRunInk::NotDecided;
    // The frame's origin lies at picture pixel 2, hence the 2.0. The shift passes through float
    // because the transform of the drawn run does too, and the pen must round the same way.
    const auto tx = static_cast<float>(fx - (frame.x0 - 2.0));
    const auto ty = static_cast<float>(fy - (frame.y0 - 2.0));
    // The pen goes to the nearest whole pixel, halves upward. With start 0, x0 = -56 and fx = 0.25
    // the shift is 58.25 and the pen stands at 58; with fx = 0.5 it stands at 59.
    const double pen_x = std::floor(layout.start_x + static_cast<double>(tx) + 0.5);
    const double pen_y = std::floor(layout.start_y + static_cast<double>(ty) + 0.5);

    std::vector<const GlyphInk*> glyphs(layout.unit_count);
    // The loop collects pointers into the map. Inserting into an unordered_map does not move its
    // elements, so only an emptying can invalidate them; the generation shows this before
    // glyph_run_ink reads them.
    const std::uint64_t generation = map.generation();
    std::int64_t advance = 0;
    for (std::uint32_t i = 0; i < layout.unit_count; ++i) {
        const GlyphInk* g = map.find(chars[i]);
        if (g == nullptr) {
            GlyphInk measured;
            // One character that cannot be measured sends the whole run to the drawing path.
            if (!measure_character_ink(dc, *layout.font, chars[i], measured)) return GlyphRunInk::NotDecided;
            map.insert(chars[i], measured);
            g = map.find(chars[i]);
        }
        glyphs[i] = g;
        advance += g->advance;
    }
    // A map emptied while it was filled has dropped the earlier characters' entries.
    if (map.generation() != generation) return GlyphRunInk::NotDecided;
    // Side by side without kerning: the run's own extent is the sum of the advances.
    if (advance != layout.extent.cx) return GlyphRunInk::NotDecided;
    InkBox box;
    const GlyphRunInk result =
        glyph_run_ink(glyphs, static_cast<std::int32_t>(pen_x), static_cast<std::int32_t>(pen_y), frame.width,
                      frame.height, box);
    if (result == GlyphRunInk::Ink) {
        // This goes from picture pixels back to the whole-pixel part of the translation: with x0 =
        // -56, column 60 becomes 60 - 56 - 2 = 2.
        out = InkBox{box.min_x + frame.x0 - 2.0, box.min_y + frame.y0 - 2.0, box.max_x + frame.x0 - 2.0,
                     box.max_y + frame.y0 - 2.0};
    }
    return result;
}

bool measure_character_ink(HDC dc, CanvasFont& font, char16_t c, GlyphInk& out) {
    const GlyphInkMap& map = font.glyphs;
    if (dc == nullptr || !map.metrics_known) return false;
    FrameBuffer& picture = ink_picture();
    HDC ink_dc = picture.dc;
    SIZE size{0, 0};
    if (ink_dc == nullptr) {
        // Measuring the advance needs a DC, so a small picture is made first; it is enlarged below
        // if the character needs more.
        if (!ensure_frame_buffer(picture, dc, 64, 64)) return false;
        ink_dc = picture.dc;
    }
    {
        const int saved = SaveDC(ink_dc);
        SelectObject(ink_dc, font.font);
        const wchar_t unit = static_cast<wchar_t>(c);
        const bool measured = GetTextExtentPoint32W(ink_dc, &unit, 1, &size) != FALSE;
        RestoreDC(ink_dc, saved);
        if (!measured) return false;
    }
    GlyphInk ink;
    ink.advance = size.cx;
    const double margin = std::max<double>(1.0, map.text_height) * 2.0 + 16.0;
    InkPictureFrame frame;
    // A frame that is refused still counts as a result. The advance is kept and usable stays
    // false, so the caller can store it and does not measure the character again.
    if (!ink_picture_frame(-margin, -map.ascent - margin, size.cx + margin, map.descent + margin, frame)) {
        out = ink;  // too large to measure alone: runs with it are drawn whole
        return true;
    }
    if (picture.width < frame.width || picture.height < frame.height) {
        std::int32_t pw = std::max(frame.width, picture.width);
        std::int32_t ph = std::max(frame.height, picture.height);
        // Each side grows to the larger of old and new, which saves remaking the picture when wide
        // and tall runs alternate. If that passes the pixel limit, only the needed size is taken:
        // 4000 × 100 and 200 × 2000 would make 8,000,000 pixels, so the picture becomes 200 ×
        // 2000.
        if (std::int64_t{pw} * ph > INK_PICTURE_MAX_PIXELS) {
            pw = frame.width;
            ph = frame.height;
        }
        if (!ensure_frame_buffer(picture, dc, pw, ph)) return false;
        ink_dc = picture.dc;
    }
    // The character is drawn at (0, 0) and the translation alone carries the pen to this pixel, so
    // taking the pen off the scanned columns and rows gives a box that fits any pen position.
    const auto pen_x = static_cast<std::int32_t>(2.0 - frame.x0);
    const auto pen_y = static_cast<std::int32_t>(2.0 - frame.y0);
    const XFORM transform{1.0f, 0.0f, 0.0f, 1.0f, static_cast<float>(pen_x), static_cast<float>(pen_y)};
    if (!draw_ink_run(picture, font.font, transform, 0, 0, reinterpret_cast<const std::uint16_t*>(&c), 1,
                      frame.width, frame.height))
        return false;
    InkColumns cols;
    if (scan_ink(picture, frame.width, frame.height, cols)) {
        ink.inked = true;
        ink.usable = !cols.touches_border;
        ink.min_x = cols.first_col - pen_x;
        // Adding 1 turns the last inked column into an exclusive end: columns 59 to 65 with the
        // pen at 58 give 1 to 8.
        ink.max_x = cols.last_col + 1 - pen_x;
        ink.min_y = cols.first_row - pen_y;
        ink.max_y = cols.last_row + 1 - pen_y;
    } else {
        // A character without ink, such as a space, is usable: it adds no box but still moves the
        // pen by its advance.
        ink.usable = true;
    }
    out = ink;
    return true;
}

bool measure_run_ink_raster(HDC dc, const TextRunLayout& layout, InkBox& out) {
    if (layout.font == nullptr || layout.chars == nullptr || layout.unit_count == 0) return false;
    const XFORM& m = layout.transform;
    TEXTMETRICW metrics{};
    // The metrics come from dc and not from the font's glyph map, which may not have been filled
    // yet: a rotated run gets here before they are read.
    if (!GetTextMetricsW(dc, &metrics)) return false;
    const double margin = std::max<double>(1.0, metrics.tmHeight) * 2.0 + 16.0;
    const double left = layout.start_x - margin;
    const double right = static_cast<double>(layout.start_x) + layout.extent.cx + margin;
    const double top = static_cast<double>(layout.start_y) - metrics.tmAscent - margin;
    const double bottom = static_cast<double>(layout.start_y) + metrics.tmDescent + margin;
    const double fx = fraction_of(m.eDx);
    const double fy = fraction_of(m.eDy);
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    // The frame must hold the run after rotation or scaling, so it is taken around all four mapped
    // corners. Only the fraction of the translation is added, which keeps the box independent of
    // the whole-pixel position.
    for (const auto& [x, y] :
         {std::pair{left, top}, std::pair{right, top}, std::pair{left, bottom}, std::pair{right, bottom}}) {
        const double sx = m.eM11 * x + m.eM21 * y + fx;
        const double sy = m.eM12 * x + m.eM22 * y + fy;
        min_x = std::min(min_x, sx);
        max_x = std::max(max_x, sx);
        min_y = std::min(min_y, sy);
        max_y = std::max(max_y, sy);
    }
    InkPictureFrame frame;
    if (!ink_picture_frame(min_x, min_y, max_x, max_y, frame)) return false;
    const double x0 = frame.x0;
    const double y0 = frame.y0;
    const std::int32_t width = frame.width;
    const std::int32_t height = frame.height;

    // The picture is kept across runs and remade only when a run needs more than it has.
    FrameBuffer& picture = ink_picture();
    if (picture.dc == nullptr || picture.width < width || picture.height < height) {
        std::int32_t pw = std::max(width, picture.width);
        std::int32_t ph = std::max(height, picture.height);
        // The picture grows by the same rule as in measure_character_ink, since both share it.
        if (std::int64_t{pw} * ph > INK_PICTURE_MAX_PIXELS) {
            pw = width;
            ph = height;
        }
        if (!ensure_frame_buffer(picture, dc, pw, ph)) return false;
    }
    // The matrix is kept and only the translation is replaced, so the glyphs have the same shape
    // and sub-pixel position as on screen while the frame's corner falls on picture pixel 2.
    XFORM transform = m;
    transform.eDx = static_cast<float>(fx - (x0 - 2.0));
    transform.eDy = static_cast<float>(fy - (y0 - 2.0));
    if (!draw_ink_run(picture, layout.font->font, transform, layout.start_x, layout.start_y, layout.chars,
                      layout.unit_count, width, height))
        return false;
    InkColumns cols;
    // Ink at the border makes the measurement fail, as part of the run may be missing;
    // measure_text_extent then falls back to the font metrics.
    if (!scan_ink(picture, width, height, cols) || cols.touches_border) return false;
    // The maximum is exclusive: with x0 = -56, inked columns 60 to 70 give 2 to 13.
    out = InkBox{cols.first_col + x0 - 2.0, cols.first_row + y0 - 2.0, cols.last_col + 1 + x0 - 2.0,
                 cols.last_row + 1 + y0 - 2.0};
    return true;
}

}  // namespace cad::desktop
