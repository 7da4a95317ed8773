// The scene renderer: the drawing into the scene buffer, the composed frame with header band and
// progress card, and the paint of the canvas. The record-level steps take records and arrays.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "desktop/canvas/camera.h"
#include "desktop/canvas/curve_pieces.h"
#include "desktop/canvas/render_rules.h"
#include "desktop/canvas/scene_source.h"
#include "desktop/canvas/viewport_index.h"

namespace cad::desktop {

struct FrameStats {
    std::uint64_t index_query_count = 0;
    std::uint64_t frame_count = 0;
    std::uint64_t scene_buffer_reuses = 0;
    std::uint64_t buffer_reallocations = 0;
    double draw_ms = 0.0;
    double frame_paint_ms = 0.0;
    std::uint32_t visible_segments = 0;
    std::uint32_t visible_fills = 0;
    std::uint32_t visible_texts = 0;
    std::uint32_t drawn_segments = 0;
    std::uint32_t drawn_fills = 0;
    std::uint32_t drawn_texts = 0;
    std::uint32_t drawn_images = 0;
    ViewportQueryStats segment_query;
    ViewportQueryStats fill_query;
    ViewportQueryStats text_query;
};

extern FrameStats frame_stats;
// Texts and filled areas are drawn while set.
extern bool texts_visible;
extern bool fills_visible;

// How a line prints: its colour and its width in millimetres (0 for the thinnest line).
struct InkPen {
    std::uint32_t colour = 0;
    double width_mm = 0.0;
};

// The record a printed pen is asked for: its array, its index there and its layer row.
enum class InkArray : std::uint8_t { Segment, Curve, Fill, Text, Other };
struct InkRecord {
    InkArray array = InkArray::Other;
    std::uint32_t index = 0;
    std::uint32_t layer = 0;
};

// What the record-level steps need besides the records.
struct RenderOptions {
    bool light_canvas = false;
    std::span<const std::uint8_t> layer_visibility;  // a row beyond the list is shown
    std::span<const float> pattern_phases;           // of the segments (pattern_phases); none: 0
    bool line_weights = false;                       // segments drawn at their line weights
    std::uint32_t dpi = 96;                          // of the line weights and printed widths
    // The printed page's ink: the colour and the width a record of a scene colour and line weight
    // (1/100 mm) prints with, by the PDF's rules (its plot style may be the record's own). None:
    // canvas_colour on the canvas's background, and the line weights when shown.
    std::function<InkPen(const InkRecord& record, std::uint32_t colour, std::int32_t line_weight)> ink;
    // Counts the records drawn and stops the drawing when asked (the printed page); none: all drawn.
    DrawProgress* progress = nullptr;
};

// The colour a record of that scene colour is drawn in.
std::uint32_t drawn_colour(const RenderOptions& options, const InkRecord& record, std::uint32_t colour);

// Line weights are drawn when the user turned them on or the drawing shows them.
bool line_weights_shown(bool user_choice, const SceneSource& scene);

bool layer_hidden(const RenderOptions& options, std::uint32_t layer);

// Each draws the listed items (ascending indexes) and returns how many it drew.
std::uint32_t draw_scene_fills(HDC dc, const Camera& camera, const SceneSource& source,
                               std::span<const std::uint32_t> visible, const RenderOptions& options);
std::uint32_t draw_scene_segments(HDC dc, const Camera& camera, const SceneSource& source,
                                  std::span<const std::uint32_t> visible, const RenderOptions& options);
// Draws the listed curves in the pieces `cache` keeps for the camera's zoom (set_zoom called with the
// source's curves and the camera's scale); returns the pieces drawn.
std::uint32_t draw_scene_curves(HDC dc, const Camera& camera, const SceneSource& source,
                                CurvePieceCache& cache, std::span<const std::uint32_t> visible,
                                const RenderOptions& options);
// Draws the infinite lines first .. end - 1 across the view, in their patterns from their base points.
std::uint32_t draw_scene_infinite_lines(HDC dc, const Camera& camera, const SceneSource& source,
                                        std::size_t first, std::size_t end, const RenderOptions& options);
// Paints a wipeout's mask in the canvas's background colour; false when its layer is hidden or it
// draws nothing.
bool draw_scene_mask(HDC dc, const Camera& camera, const SceneSource& source, const SceneMask& mask,
                     const RenderOptions& options);
std::uint32_t draw_scene_texts(HDC dc, const Camera& camera, const SceneSource& source,
                               std::span<const ItemBox> text_boxes, std::span<const std::uint32_t> visible,
                               const RenderOptions& options);

struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
};

// Draws a 32-bit BGRA picture onto the parallelogram of its top-left, top-right and bottom-left
// corners; true when drawn or wholly outside the clip rectangle.
bool draw_image_placement(ULONG_PTR gdiplus, HDC dc, const std::uint8_t* pixels, std::uint32_t width,
                          std::uint32_t height, std::uint32_t stride, ScreenPoint p0, ScreenPoint p1,
                          ScreenPoint p2, const RECT& clip);

// Draws the listed records of a scene (ascending indexes) as camera `c` sees them, in the scene's
// draw order: pictures, fills, segments, curves (cut by `curve_pieces`, set to the camera's zoom),
// infinite lines and texts in phases between the wipeouts' masks. `view` is the drawing-unit box the pictures
// are drawn within. The canvas and the printed page both draw through it.
void draw_scene_in_order(HDC dc, const RECT& target, const Camera& c, const SceneSource& scene,
                         const ItemBox& view, const RenderOptions& options,
                         std::span<const std::uint32_t> segments, std::span<const std::uint32_t> fills,
                         std::span<const std::uint32_t> texts, std::span<const ItemBox> text_boxes,
                         std::span<const std::uint32_t> curves, CurvePieceCache& curve_pieces);

// The whole scene of the current drawing into a device context over a target rectangle.
void render_scene(HDC dc, const RECT& target);
void compose_frame();
void draw_load_progress(HDC dc);
RECT progress_card_rect();
double elapsed_ms_since(std::int64_t stamp);
std::int64_t counter_now();

}  // namespace cad::desktop
