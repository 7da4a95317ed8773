// Route highlights and result markers of the search selection: the flag of a marker on its pole with
// glow, kind glyph and label chip, blended over the drawing, and the anti-aliased route lines. The
// selection is read through SelectionSource (the snapshot's arrays, or arrays a test fills); the
// arithmetic is window-free, the drawing is in markers_win.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "core/preview/preview.h"

#include "desktop/diagnostics.h"
#include "desktop/search_run.h"

namespace cad::desktop {

// Sets the per-item text lookups of a selection read from `snapshot`.
void add_snapshot_text_lookups(SelectionSource& source, const PreviewSnapshot* snapshot);

// The item a marker stands on; null when its index lies outside an item array of known size.
const SearchItem* marker_item(const SelectionSource& selection, const SearchMarker& marker);
// True when the marker's links include a result id (links outside a pool of known size count as none).
bool marker_links_result(const SelectionSource& selection, const SearchMarker& marker, std::uint32_t id);

// Liang–Barsky: narrows the segment to the rectangle; false when nothing of it is inside.
bool clip_segment_to_rect(double& x1, double& y1, double& x2, double& y2, double min_x, double min_y,
                          double max_x, double max_y);

// A marker measure: v pixels at 100 % and 96 dpi, scaled by the size percent and the DPI.
std::int32_t marker_measure(std::int32_t v, std::int32_t percent, std::uint32_t dpi);

// The screen area that a flag and its label may cover, from its whole-pixel anchor.
struct FlagBox {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
};
FlagBox marker_flag_box(double anchor_x, double anchor_y, std::size_t label_units, std::int32_t percent,
                        std::uint32_t dpi);

// The flag's label: the 1-based list row of its first result ("" when not listed), "+" when it links
// more than one result.
std::wstring marker_label_of(const SearchMarker& marker,
                             const std::unordered_map<std::uint32_t, std::uint32_t>& row_of_result);
std::wstring layout_marker_label(const SearchMarker& marker);

// Decimal digits of a value (1 for 0).
std::uint32_t decimal_digits(std::uint32_t value);

// A route line's pen colour as GDI+ ARGB: each channel limited to 0..1, times 255, rounded.
std::uint32_t route_pen_argb(const HighlightLine& line);

// The pixel width of highlight line i: route width / the last line's width × width_i × dpi / 96;
// 0 when the widths give no usable line.
float route_line_pixels(float route_width, float last_width, float width, std::uint32_t dpi);

// The place of each sample of a flag, in the order the samples are taken.
struct MarkerSamplePoint {
    const char* part;
    std::int32_t x, y;
};
std::array<MarkerSamplePoint, 5> marker_sample_points(std::int32_t anchor_x, std::int32_t anchor_y,
                                                      std::int32_t percent, std::uint32_t dpi);

}  // namespace cad::desktop

#ifdef _WIN32

#include <windows.h>

#include <memory>

#include "desktop/canvas/camera.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

namespace cad::desktop {

// The selection the canvas draws: a test's arrays when set, else the current snapshot's (only while its
// scene is the one installed).
SelectionSource current_selection();
void set_test_selection(const SelectionSource* selection);

// Route lines of the selection, anti-aliased, RouteLineWidth pixels wide at 96 dpi for the last line.
void draw_route_highlights(HDC dc, std::span<const HighlightLine> lines, const Camera& camera,
                           std::uint32_t dpi, float route_width);
// The renderer's steps: route lines and every visible marker of the current selection.
void draw_route_highlights(HDC dc);
// A frame whose scene pixels, flags and settings equal the last one's takes the flags' pixels and alpha
// samples it kept (marker_frame_reuses counts those frames).
void draw_result_markers(HDC dc);
void clear_marker_frame_cache();
inline std::uint64_t marker_frame_reuses = 0;

// One marker blended over the canvas through marker_buffer; its samples go to marker_alpha_samples.
void draw_marker(HDC dc, std::int32_t anchor_x, std::int32_t anchor_y, const SearchMarker& marker,
                 bool active, std::int32_t index);
// GDI+ drawing straight into the pixels of a top-down 32-bit picture (a DIB section's memory), opaque
// whatever its fourth byte holds. GDI+ on a device context draws each fill through a temporary picture
// of its own (Wine's does, and it dominated frames of thousands of flags); one of these per frame does not.
class PixelGraphics {
public:
    PixelGraphics(void* pixels, std::int32_t width, std::int32_t height);
    ~PixelGraphics();
    PixelGraphics(const PixelGraphics&) = delete;
    PixelGraphics& operator=(const PixelGraphics&) = delete;
    // Null when GDI+ could not wrap the pixels.
    Gdiplus::Graphics* graphics() const { return graphics_.get(); }
    bool wraps(const void* pixels, std::int32_t width, std::int32_t height) const {
        return pixels_ == pixels && width_ == width && height_ == height;
    }

private:
    const void* pixels_;
    std::int32_t width_, height_;
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    std::unique_ptr<Gdiplus::Graphics> graphics_;
};

// The opaque flag: glow, anchor dot, pole, pennant, kind glyph and label chip. With `glow` (a
// PixelGraphics over the pixels of dc's picture, GDI's drawing on dc flushed) the glow is drawn through
// it, else through a GDI+ context on dc (Wine's rounds its blend apart from the other by up to two levels).
void draw_marker_flag(HDC dc, std::int32_t anchor_x, std::int32_t anchor_y, const SearchMarker& marker,
                      bool active, Gdiplus::Graphics* glow = nullptr);
void stroke_marker_glow(HDC dc, std::int32_t anchor_x, std::int32_t anchor_y, std::uint32_t dpi,
                        COLORREF colour, float size_factor);
void stroke_marker_glow(Gdiplus::Graphics& graphics, std::int32_t anchor_x, std::int32_t anchor_y,
                        std::uint32_t dpi, COLORREF colour, float size_factor);

// Whether the flag of a text-anchored marker (kinds 1 to 4) can touch the view, decided from boxes that
// hold each of its texts at any rotation and alignment, so without measuring their ink; true for other
// kinds and whenever the boxes cannot decide.
bool marker_flag_may_touch_view(const SelectionSource& selection, const SearchMarker& marker);

MarkerPlacement place_marker(const SearchItem& item, const SearchMarker& marker);
// Markers of the selection that cannot be placed; the count is kept for the view it was made for.
std::uint32_t place_markers_on_screen();

// The row (0-based) of the flag under a canvas point, when a flag below the header band is hit and its
// result is listed within the first 10000 rows; -1 for a flag without such a row, -2 for no flag.
std::int32_t marker_row_at(std::int32_t x, std::int32_t y);
// Set by the search window: selects and focuses a row of the result list. Without it the canvas selects
// the row in the list control itself.
inline void (*select_result_row_hook)(std::uint32_t row) = nullptr;
// The marker click of the canvas: picks the result of the flag under the point; true when a flag is
// there (listed or not), so that the click is the marker's.
bool click_marker_at(std::int32_t x, std::int32_t y);
// The drawing point a marker under the client point (x, y) points at; false when no marker is there.
bool marker_anchor_at(std::int32_t x, std::int32_t y, double& world_x, double& world_y);

}  // namespace cad::desktop

#endif
