/*
 * Paints the drawing canvas with GDI, and its images with GDI+. paint_canvas renders the scene
 * into one buffer when it is dirty, has compose_frame copy that into a second buffer and add the
 * overlays, then copies the result to the window. render_scene asks the viewport indexes for the
 * visible records and draw_scene_in_order passes them, phase by phase, to one drawing function per
 * kind. Those functions take their device context, camera and options as arguments, but share the
 * scratch arrays and frame_stats below, so two drawings must not overlap in time.
 */
#include "desktop/canvas/renderer.h"

#include <objidl.h>
// objidl.h first: the lean windows.h leaves out what the GDI+ headers need.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "desktop/app_state.h"
#include "desktop/canvas/draw_order.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/line_patterns.h"
#include "desktop/canvas/markers.h"
#include "desktop/canvas/text_layout.h"
#include "desktop/diagnostics.h"
#include "desktop/icons.h"
#include "desktop/layout.h"
#include "desktop/load_progress.h"
#include "desktop/measure_view.h"
#include "desktop/properties_panel.h"

namespace cad::desktop {

// Some counters run on for the life of the program, such as frame_count and index_query_count; the
// drawn and visible counts belong to the latest render_scene, which sets them anew before drawing.
FrameStats frame_stats;
// These two switches are read in draw_scene_in_order alone. Masks are still painted while fills
// are hidden.
bool texts_visible = true;
bool fills_visible = true;

namespace {

// Scratch arrays of the filled-area drawing and of the dashes of a segment, kept across frames.
std::vector<POINT> fill_points;
// Point counts of the rings lying one after another in fill_points, the layout PolyPolygon reads.
// After close_ring their sum equals the size of fill_points.
std::vector<INT> ring_sizes;
// The rings of the filled curve being drawn, at the zoom shown.
std::vector<SceneFillVertex> fill_curve_rings;
// Filled again by visible_pieces for each patterned segment and each infinite line, so its
// contents last for one record only.
std::vector<DashPiece> dash_pieces;
// The pieces of the curves of one phase, their pattern phases and their order, kept across frames.
std::vector<SceneSegment> curve_segments;
// Parallel to curve_segments: entry i is the pattern phase of piece i, since draw_scene_segments
// looks phases up by segment index.
std::vector<float> curve_phases;
// Holds 0, 1, 2 and so on, one per gathered piece, because draw_scene_segments takes a list of
// indexes to draw.
std::vector<std::uint32_t> curve_order;

// A double beyond this has no defined conversion to the float coordinates GDI+ takes.
constexpr float FLOAT_LIMIT = std::numeric_limits<float>::max();

// Turns a length laid out for 96 dpi into pixels at the current dpi, rounded to nearest: at 144
// dpi, 24 becomes 24 * 144 / 96 = 36.
int scaled(int v) {
    return MulDiv(v, static_cast<int>(app.current_dpi), 96);
}

bool finite_point(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Counts one record of a drawing that may be stopped; false once it is.
bool next_record(const RenderOptions& options, std::uint64_t count = 1) {
    // Without a progress object a drawing cannot be stopped. A count above 1 charges a whole batch
    // in one call, as draw_scene_curves does.
    return options.progress == nullptr || options.progress->advance(count);
}

RenderOptions current_options() {
    // The options of the on-screen canvas. Neither ink nor progress is set here; a caller that
    // wants its own pens or a drawing that can be stopped fills those in itself.
    RenderOptions options;
    options.light_canvas = app.display_settings.light_canvas;
    options.layer_visibility = app.layer_visibility;
    options.pattern_phases = app.segment_pattern_phases;
    options.line_weights = line_weights_shown(app.display_settings.line_weights, app.current_scene);
    options.dpi = app.current_dpi;
    return options;
}

// Closes the current ring: kept with at least 3 points, else its points are removed.
void close_ring(std::size_t& ring_start) {
    // ring_start is the position in fill_points where the open ring began. With 5 points kept and
    // 2 added since, n is 2, the array goes back to 5 points and the next ring starts at 5.
    const std::size_t n = fill_points.size() - ring_start;
    if (n >= 3) {
        ring_sizes.push_back(static_cast<INT>(n));
    } else {
        // Points left behind without an entry in ring_sizes would shift every later ring, as
        // PolyPolygon tells rings apart by their counts alone.
        fill_points.resize(ring_start);
    }
    ring_start = fill_points.size();
}

// Uses whatever font and background mode the caller has selected. DT_NOPREFIX keeps an ampersand
// in a file name from turning into an underline, and a text too long for the rectangle ends in an
// ellipsis.
void draw_text_line(HDC dc, const std::wstring& text, RECT rect, COLORREF colour) {
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// The image placements first .. end - 1 (those past the list left out).
void draw_images(HDC dc, const RECT& target, const Camera& camera, const SceneSource& scene,
                 const ItemBox& view, const RenderOptions& options, std::size_t first, std::size_t end) {
    // The end may come from a mask's count, which need not fit the list. When first is already at
    // or past the end, nothing is drawn.
    end = std::min(end, scene.images.size());
    for (std::size_t i = first; i < end; ++i) {
        if (!next_record(options)) break;
        const SceneImagePlacement& p = scene.images[i];
        if (layer_hidden(options, p.layer)) continue;
        // The fourth corner of the parallelogram. With origin (0, 0), u (4, 0) and v (1, 3) it is
        // (5, 3). All four corners go into the bounding box because a placement may be turned or
        // sheared.
        const double x3 = p.u_x + p.v_x - p.origin_x;
        const double y3 = p.u_y + p.v_y - p.origin_y;
        const double min_x = std::min({p.origin_x, p.u_x, p.v_x, x3});
        const double max_x = std::max({p.origin_x, p.u_x, p.v_x, x3});
        const double min_y = std::min({p.origin_y, p.u_y, p.v_y, y3});
        const double max_y = std::max({p.origin_y, p.u_y, p.v_y, y3});
        // Written as a negated test so that a bound that is not a number, for which every
        // comparison is false, is passed over too.
        if (!(max_x >= view.min_x && min_x <= view.max_x && max_y >= view.min_y && min_y <= view.max_y))
            continue;
        const ScreenPoint p0{screen_x_of(camera, p.origin_x), screen_y_of(camera, p.origin_y)};
        const ScreenPoint p1{screen_x_of(camera, p.u_x), screen_y_of(camera, p.u_y)};
        const ScreenPoint p2{screen_x_of(camera, p.v_x), screen_y_of(camera, p.v_y)};
        // Pixels are asked for only once a placement is known to touch the view. A scene without
        // the callback gives null, which draw_image_placement refuses.
        const std::uint8_t* pixels = scene.image_pixels != nullptr
                                         ? scene.image_pixels(scene.context, static_cast<std::uint32_t>(i))
                                         : nullptr;
        // True also comes back for a placement that falls in the view's margin but outside the
        // target, so the count can include images that put no pixel on the canvas.
        if (draw_image_placement(gdiplus_token(), dc, pixels, p.pixel_width, p.pixel_height, p.row_stride, p0,
                                 p1, p2, target)) {
            ++frame_stats.drawn_images;
        }
    }
}

}  // namespace

// Raw ticks of the performance counter, meaningful only as a difference passed through
// elapsed_ms_since.
std::int64_t counter_now() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double elapsed_ms_since(std::int64_t stamp) {
    // A frequency of zero would mean a division by zero. With 10,000,000 ticks a second, a
    // difference of 25,000 ticks gives 2.5 ms.
    if (app.counter_frequency == 0) return 0.0;
    return static_cast<double>(counter_now() - stamp) * 1000.0 / static_cast<double>(app.counter_frequency);
}

bool line_weights_shown(bool user_choice, const SceneSource& scene) {
    // Either side can switch the weights on; a user choice of false does not switch off weights
    // that the drawing itself asks for.
    return user_choice || (scene.display_flags & PREVIEW_DISPLAY_LINEWEIGHTS) != 0;
}

std::uint32_t drawn_colour(const RenderOptions& options, const InkRecord& record, std::uint32_t colour) {
    // For fills and texts, which pass no line weight of their own: the ink callback gets the
    // default one and only the colour of its answer is used.
    return options.ink ? options.ink(record, colour, DEFAULT_LINE_WEIGHT).colour
                       : canvas_colour(colour, options.light_canvas);
}

bool layer_hidden(const RenderOptions& options, std::uint32_t layer) {
    // A layer past the end of the table counts as visible, so an empty table hides nothing.
    return layer < options.layer_visibility.size() && options.layer_visibility[layer] == 0;
}

namespace {

// The colour and pen width in pixels of a line of a scene colour, line weight and width (drawing
// units) at a scale. The printed page takes both from its ink (the PDF's rule: the plot style's
// line weight, or the line's own when the page prints line weights), never thinner than the line's
// width; the canvas draws the width, else the line weight when weights are shown, else a hairline.
struct LineLook {
    COLORREF colour;
    std::int32_t width;
};

LineLook line_look(const RenderOptions& options, const InkRecord& record, std::uint32_t colour,
                   std::int32_t line_weight, double width, double scale) {
    if (options.ink) {
        const InkPen pen = options.ink(record, colour, line_weight);
        return {pen.colour,
                std::max(segment_pen_width(width, scale), millimetre_pixels(pen.width_mm, options.dpi))};
    }
    return {canvas_colour(colour, options.light_canvas), width > 0.0 || !options.line_weights
                                                             ? segment_pen_width(width, scale)
                                                             : line_weight_pixels(line_weight, options.dpi)};
}

// The rings of one filled area (or mask), in a brush of `colour` with no outline; true when drawn.
bool draw_fill_rings(HDC dc, const Camera& camera, const SceneFillVertex* vertices,
                     std::uint32_t vertex_count, std::uint32_t fill_rule, COLORREF colour) {
    // A vertex that is not finite separates two rings. Three good vertices, a separator and two
    // more give ring_sizes {3}: the first ring is kept and the second, too short to enclose an
    // area, is dropped by close_ring.
    fill_points.clear();
    ring_sizes.clear();
    std::size_t ring_start = 0;
    for (std::uint32_t v = 0; v < vertex_count; ++v) {
        const SceneFillVertex& p = vertices[v];
        if (!finite_point(p.x, p.y)) {
            close_ring(ring_start);
            continue;
        }
        const double sx = screen_x_of(camera, p.x);
        const double sy = screen_y_of(camera, p.y);
        // A finite vertex can still overflow when scaled to the screen. The whole area is given
        // up, since leaving out one corner would draw a different shape. No GDI object exists yet
        // at this point, so nothing needs releasing.
        if (!finite_point(sx, sy)) return false;
        fill_points.push_back(POINT{truncate_to_device_coord(sx), truncate_to_device_coord(sy)});
    }
    close_ring(ring_start);
    if (ring_sizes.empty()) return false;
    // Rule 1 fills by winding number; any other value fills even-odd, where a ring inside another
    // cuts a hole.
    SetPolyFillMode(dc, fill_rule == 1 ? WINDING : ALTERNATE);
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    // PolyPolygon outlines with the selected pen, so the stock null pen is needed for a bare fill.
    // Stock objects are not deleted afterwards.
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    const bool drawn =
        PolyPolygon(dc, fill_points.data(), ring_sizes.data(), static_cast<int>(ring_sizes.size())) != 0;
    // The old pen and brush go back first, because GDI does not delete a brush that is still
    // selected into a device context.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(brush);
    return drawn;
}

}  // namespace

std::uint32_t draw_scene_fills(HDC dc, const Camera& camera, const SceneSource& source,
                               std::span<const std::uint32_t> visible, const RenderOptions& options) {
    std::uint32_t drawn = 0;
    for (const std::uint32_t index : visible) {
        // Counted before the checks below, so hidden and unusable records move the progress on as
        // well and its total can be the plain number of records.
        if (!next_record(options)) break;
        if (index >= source.fills.size()) continue;
        const SceneFill& fill = source.fills[index];
        if (layer_hidden(options, fill.layer) || fill.vertex_count < 3) continue;
        const SceneFillVertex* vertices = fill_vertices_of(source, fill);
        if (vertices == nullptr) continue;
        const COLORREF colour = drawn_colour(options, {InkArray::Fill, index, fill.layer}, fill.colour);
        // A filled curve is cut for the zoom shown, as curves are.
        SceneFillCurve curve{};
        // When the fill describes a curve, its rings are generated for camera.scale and drawn in
        // place of the stored vertices. They are passed with rule 0, so they fill even-odd
        // whatever fill_rule says.
        if (preview_get_fill_curve(&fill, &vertices->x, &curve)) {
            fill_curve_rings.clear();
            append_fill_curve_rings_at(curve, camera.scale, fill_curve_rings);
            if (draw_fill_rings(dc, camera, fill_curve_rings.data(),
                                static_cast<std::uint32_t>(fill_curve_rings.size()), 0, colour))
                ++drawn;
            continue;
        }
        if (draw_fill_rings(dc, camera, vertices, fill.vertex_count, fill.fill_rule, colour)) ++drawn;
    }
    return drawn;
}

bool draw_scene_mask(HDC dc, const Camera& camera, const SceneSource& source, const SceneMask& mask,
                     const RenderOptions& options) {
    // A mask covers earlier drawing by painting the canvas background colour over it. It is not
    // counted as a record; it only looks whether the drawing has been stopped. A mask on a hidden
    // layer covers nothing.
    if (layer_hidden(options, mask.layer) || mask.vertex_count < 3) return false;
    if (options.progress != nullptr && options.progress->stopped()) return false;
    // A temporary fill record carries the mask's vertex range, so that its vertices are found in
    // the same way as those of a fill.
    const SceneFillVertex* vertices =
        fill_vertices_of(source, SceneFill{mask.first_vertex, mask.vertex_count, 0, mask.layer, 0});
    if (vertices == nullptr) return false;
    return draw_fill_rings(dc, camera, vertices, mask.vertex_count, 0,
                           options.light_canvas ? CANVAS_LIGHT : CANVAS_DARK);
}

namespace {

// The pen of the segment drawing, made again when its colour, width or caps change. Dashes and widths wider
// than a pixel end flat, so that their caps do not fill the gaps or reach past the vertices.
class SegmentPen {
public:
    // The device context is borrowed and must outlive this object, whose destructor selects the
    // original pen back into it.
    explicit SegmentPen(HDC dc) : dc_(dc) {}
    ~SegmentPen() {
        // Without a successful select there is nothing to put back. Otherwise the original pen is
        // selected before the deletion, as a pen still in use cannot be deleted.
        if (pen_ == nullptr) return;
        SelectObject(dc_, original_);
        DeleteObject(pen_);
    }
    SegmentPen(const SegmentPen&) = delete;
    SegmentPen& operator=(const SegmentPen&) = delete;

    bool select(COLORREF colour, std::int32_t width, bool flat) {
        // Caps do not matter at one pixel, so the flag is dropped there. Thin dashed and thin
        // solid lines of one colour then compare equal below and share a pen.
        flat = flat && width > 1;
        if (pen_ != nullptr && colour == colour_ && width == width_ && flat == flat_) return true;
        HPEN next = nullptr;
        if (flat) {
            const LOGBRUSH brush{BS_SOLID, colour, 0};
            next = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                                static_cast<DWORD>(width), &brush, 0, nullptr);
        } else {
            // A pen from CreatePen has round caps and joins once it is wider than a pixel, which
            // is why flat ends need ExtCreatePen above.
            next = CreatePen(PS_SOLID, width, colour);
        }
        // On failure the earlier pen stays selected and remembered, and the caller leaves out its
        // line rather than drawing it in the wrong look.
        if (next == nullptr) return false;
        // The new pen is selected before the old one is deleted. Only the first selection returns
        // the context's own pen, which is kept for the destructor; later ones return the pen made
        // here before.
        HGDIOBJ previous = SelectObject(dc_, next);
        if (pen_ == nullptr) {
            original_ = previous;
        } else {
            DeleteObject(pen_);
        }
        pen_ = next;
        colour_ = colour;
        width_ = width;
        flat_ = flat;
        return true;
    }

private:
    HDC dc_;
    HPEN pen_ = nullptr;
    HGDIOBJ original_ = nullptr;
    COLORREF colour_ = 0;
    std::int32_t width_ = 0;
    bool flat_ = false;
};

// One line from a to b; a point when both ends fall on one pixel.
bool draw_line(HDC dc, POINT a, POINT b, std::int32_t width, COLORREF colour) {
    // LineTo leaves out its end point, so a line of no length would draw nothing. A thin one sets
    // the pixel itself; a wide one runs one pixel to the right so that the pen's width makes a
    // dot.
    if (a.x == b.x && a.y == b.y) {
        if (width == 1) return SetPixelV(dc, a.x, a.y, colour) != 0;
        return MoveToEx(dc, a.x, a.y, nullptr) && LineTo(dc, a.x + 1, a.y);
    }
    return MoveToEx(dc, a.x, a.y, nullptr) && LineTo(dc, b.x, b.y);
}

// The device context's clip box; not valid when it is empty or the context has none.
ClipBox clip_box_of(HDC dc) {
    RECT box{};
    // An empty region and an error both give a box that is not valid, and draw_scene_segments then
    // draws nothing.
    const int region = GetClipBox(dc, &box);
    return ClipBox{
        box.left, box.top, box.right, box.bottom,
        (region == SIMPLEREGION || region == COMPLEXREGION) && box.right > box.left && box.bottom > box.top};
}

// The visible pieces of one segment or line; true when every piece was drawn.
bool draw_dash_pieces(HDC dc, std::span<const DashPiece> pieces, std::int32_t width, COLORREF colour) {
    bool ok = true;
    for (const DashPiece& piece : pieces) {
        const POINT a{to_device_coord(piece.x1), to_device_coord(piece.y1)};
        const POINT b{to_device_coord(piece.x2), to_device_coord(piece.y2)};
        // draw_line stands before the && so that it still runs after an earlier piece has failed.
        ok = draw_line(dc, a, b, width, colour) && ok;
    }
    return ok;
}

}  // namespace

std::uint32_t draw_scene_segments(HDC dc, const Camera& camera, const SceneSource& source,
                                  std::span<const std::uint32_t> visible, const RenderOptions& options) {
    // Read once, so the clip region must be set before the call and stay unchanged during it. Each
    // record then goes through the same steps: checks, screen coordinates, look, clipping, pen,
    // lines.
    const ClipBox clip = clip_box_of(dc);
    const LinePatternTable patterns{source.line_patterns, source.line_pattern_elements};
    std::uint32_t drawn = 0;
    SegmentPen pen(dc);
    for (const std::uint32_t index : visible) {
        if (!next_record(options)) break;
        if (index >= source.segments.size()) continue;
        const SceneSegment& s = source.segments[index];
        if (layer_hidden(options, s.layer) || !finite_point(s.x1, s.y1) || !finite_point(s.x2, s.y2) ||
            !std::isfinite(s.width)) {
            continue;
        }
        double x1 = screen_x_of(camera, s.x1);
        double y1 = screen_y_of(camera, s.y1);
        double x2 = screen_x_of(camera, s.x2);
        double y2 = screen_y_of(camera, s.y2);
        // Checked again after the transform, as finite drawing coordinates can overflow at a large
        // scale.
        if (!finite_point(x1, y1) || !finite_point(x2, y2)) continue;
        const auto [colour, width] = line_look(options, {InkArray::Segment, index, s.layer}, s.colour,
                                               s.line_weight, s.width, camera.scale);
        // Only a segment of no length in the drawing is left out; one that merely shrinks to a
        // single pixel on the screen is still drawn as a dot. The look was taken before this, so
        // an ink callback is also asked about segments skipped here.
        if ((s.x1 == s.x2 && s.y1 == s.y2) || !clip.valid) continue;
        // Pattern 0 means a continuous line, and a number for which pattern_of finds no pattern is
        // drawn the same way.
        const SceneLinePattern* pattern = s.pattern != 0 ? pattern_of(patterns, s.pattern) : nullptr;
        if (pattern == nullptr) {
            // Clipping comes before the pen, so a segment out of sight does not cause a pen to be
            // made.
            if (!clip_segment(clip, x1, y1, x2, y2, width)) continue;
            // A polyline's width ends square at its vertices.
            if (!pen.select(colour, width, s.width > 0.0)) continue;
            const POINT a{to_device_coord(x1), to_device_coord(y1)};
            const POINT b{to_device_coord(x2), to_device_coord(y2)};
            if (draw_line(dc, a, b, width, colour)) ++drawn;
            continue;
        }
        // All patterns share one element array, from which each takes its own range. A segment
        // without an entry in pattern_phases starts its pattern at phase 0.
        const PatternAtZoom at_zoom{
            patterns.elements.subspan(pattern->first_element, pattern->element_count), pattern->period,
            index < options.pattern_phases.size() ? options.pattern_phases[index] : 0.0, camera.scale};
        if (!visible_pieces(clip, width, x1, y1, x2, y2, &at_zoom, dash_pieces)) continue;
        // The period on the screen decides about flat caps: a period of 0.5 units at scale 10 is 5
        // pixels, which is compared with the minimum. Below it, only a segment with a width of its
        // own gets flat ends.
        if (!pen.select(colour, width,
                        s.width > 0.0 || at_zoom.period * at_zoom.scale >= MIN_PATTERN_PERIOD_PIXELS)) {
            continue;
        }
        if (draw_dash_pieces(dc, dash_pieces, width, colour)) ++drawn;
    }
    return drawn;
}

namespace {
// The curves drawn as the segments of their pieces at the camera's zoom.
std::uint32_t draw_curve_pieces(HDC dc, const Camera& camera, const SceneSource& source,
                                CurvePieceCache& cache, std::span<const std::uint32_t> visible,
                                const RenderOptions& options);
}  // namespace

std::uint32_t draw_scene_curves(HDC dc, const Camera& camera, const SceneSource& source,
                                CurvePieceCache& cache, std::span<const std::uint32_t> visible,
                                const RenderOptions& options) {
    // The whole batch is charged at once: 12 visible curves advance the progress by 12. If that
    // call reports a stop, none of the 12 is drawn.
    if (visible.empty() || !next_record(options, visible.size())) return 0;
    if (options.ink) {
        // A printed page asks the pen of each curve, not of its pieces: one curve at a time.
        RenderOptions own = options;
        // The curves were counted above; counting their pieces as well would push the progress
        // past the number of records.
        own.progress = nullptr;
        std::uint32_t drawn = 0;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            // The index in the piece's record is a position in curve_segments and means nothing to
            // the caller's ink, so the curve's own index and array are handed on instead. Holding
            // options by reference is fine because the callback is used only inside this loop.
            own.ink = [&options, curve = visible[i]](const InkRecord& piece, std::uint32_t colour,
                                                     std::int32_t line_weight) {
                return options.ink({InkArray::Curve, curve, piece.layer}, colour, line_weight);
            };
            drawn += draw_curve_pieces(dc, camera, source, cache, visible.subspan(i, 1), own);
        }
        return drawn;
    }
    return draw_curve_pieces(dc, camera, source, cache, visible, options);
}

namespace {

std::uint32_t draw_curve_pieces(HDC dc, const Camera& camera, const SceneSource& source,
                                CurvePieceCache& cache, std::span<const std::uint32_t> visible,
                                const RenderOptions& options) {
    // The cache must already be set to the camera's zoom, as render_scene does with set_zoom. The
    // arrays are emptied first so that pieces of an earlier phase or curve are not drawn again.
    curve_segments.clear();
    curve_phases.clear();
    cache.gather(visible, LinePatternTable{source.line_patterns, source.line_pattern_elements},
                 curve_segments, curve_phases);
    curve_order.resize(curve_segments.size());
    for (std::size_t i = 0; i < curve_order.size(); ++i)
        curve_order[i] = static_cast<std::uint32_t>(i);
    // A copy of the source with the pieces as its segments. The line pattern tables stay those of
    // the scene, so the pattern numbers of the pieces still resolve.
    SceneSource pieces = source;
    pieces.segments = curve_segments;
    RenderOptions own = options;
    // The caller's phases belong to the scene's segments; here index i means piece i, so the
    // gathered phases must take their place.
    own.pattern_phases = curve_phases;
    own.progress = nullptr;  // counted above, a curve each
    return draw_scene_segments(dc, camera, pieces, curve_order, own);
}

}  // namespace

std::uint32_t draw_scene_infinite_lines(HDC dc, const Camera& camera, const SceneSource& source,
                                        std::size_t first, std::size_t end, const RenderOptions& options) {
    // Infinite lines have no list of visible indexes: each one in the range is tested against the
    // clip box. Two neighbouring ranges, such as 0 to 3 and 3 to 7, draw no line twice, as end is
    // exclusive.
    const ClipBox clip = clip_box_of(dc);
    const LinePatternTable patterns{source.line_patterns, source.line_pattern_elements};
    std::uint32_t drawn = 0;
    SegmentPen pen(dc);
    end = std::min(end, source.infinite_lines.size());
    for (std::size_t index = first; index < end; ++index) {
        if (!next_record(options)) break;
        const SceneInfiniteLine& line = source.infinite_lines[index];
        if (layer_hidden(options, line.layer)) continue;
        // As a segment of no width.
        const auto [colour, width] =
            line_look(options, {InkArray::Other, static_cast<std::uint32_t>(index), line.layer}, line.colour,
                      line.line_weight, 0.0, camera.scale);
        InfiniteLineOnScreen piece;
        if (!infinite_line_on_screen(camera, line, clip, width, piece)) continue;
        const SceneLinePattern* pattern = line.pattern != 0 ? pattern_of(patterns, line.pattern) : nullptr;
        PatternAtZoom at_zoom;
        // The phase is worked out from where the visible stretch starts on the line, so that the
        // dashes keep their place on it while the view moves.
        if (pattern != nullptr) {
            at_zoom =
                PatternAtZoom{patterns.elements.subspan(pattern->first_element, pattern->element_count),
                              pattern->period, pattern_phase_at(piece.start, pattern->period), camera.scale};
        }
        // Solid lines take this way too: without a pattern the null pointer is passed and the
        // pieces are drawn by the same code.
        if (!visible_pieces(clip, width, piece.x1, piece.y1, piece.x2, piece.y2,
                            pattern != nullptr ? &at_zoom : nullptr, dash_pieces))
            continue;
        const bool dashed = pattern != nullptr && at_zoom.period * at_zoom.scale >= MIN_PATTERN_PERIOD_PIXELS;
        if (!pen.select(colour, width, dashed)) continue;
        if (draw_dash_pieces(dc, dash_pieces, width, colour)) ++drawn;
    }
    return drawn;
}

std::uint32_t draw_scene_texts(HDC dc, const Camera& camera, const SceneSource& source,
                               std::span<const ItemBox> text_boxes, std::span<const std::uint32_t> visible,
                               const RenderOptions& options) {
    std::uint32_t drawn = 0;
    for (const std::uint32_t index : visible) {
        if (!next_record(options)) break;
        if (index >= source.texts.size()) continue;
        const SceneText& t = source.texts[index];
        if (layer_hidden(options, t.layer) || !finite_point(t.x, t.y) || !std::isfinite(t.height) ||
            !std::isfinite(t.rotation)) {
            continue;
        }
        // Height on the screen: 2.5 units at scale 4 are 10 pixels. Texts below MIN_TEXT_PIXELS
        // are left out before any layout work is done.
        const double pixels = t.height * camera.scale;
        if (!std::isfinite(pixels) || pixels < MIN_TEXT_PIXELS) continue;
        // text_boxes runs parallel to source.texts; a text without a usable box is not drawn.
        if (index >= text_boxes.size() || !box_is_indexable(text_boxes[index])) continue;
        const double ax = screen_x_of(camera, t.x);
        const double ay = screen_y_of(camera, t.y);
        if (!finite_point(ax, ay)) continue;
        // Set before SaveDC, so the restore below keeps this colour and the next text replaces it.
        SetTextColor(dc, drawn_colour(options, {InkArray::Text, index, t.layer}, t.colour));
        // Counts the texts that passed the checks, whether or not the layout then yields something
        // to output.
        ++drawn;
        const int saved = SaveDC(dc);
        TextRunLayout layout;
        if (layout_canvas_text(dc, source, index, t, ax, ay, pixels, 0.0, layout, ANTIALIASED_QUALITY)) {
            // SetWorldTransform works only in the advanced graphics mode. The transform would also
            // move everything drawn later, so RestoreDC takes back both after each text.
            SetGraphicsMode(dc, GM_ADVANCED);
            SetWorldTransform(dc, &layout.transform);
            SetTextAlign(dc, TA_LEFT | TA_BASELINE);
            SetBkMode(dc, TRANSPARENT);
            ExtTextOutW(dc, layout.start_x, layout.start_y, 0, nullptr,
                        reinterpret_cast<const wchar_t*>(layout.chars), static_cast<UINT>(layout.unit_count),
                        nullptr);
        }
        RestoreDC(dc, saved);
    }
    return drawn;
}

bool draw_image_placement(ULONG_PTR gdiplus, HDC dc, const std::uint8_t* pixels, std::uint32_t width,
                          std::uint32_t height, std::uint32_t stride, ScreenPoint p0, ScreenPoint p1,
                          ScreenPoint p2, const RECT& clip) {
    // The products are formed in 64 bits so that they cannot wrap before being compared. 32768 by
    // 1024 is exactly 33,554,432 pixels and passes; one more row does not. A row needs 4 bytes a
    // pixel, so a width of 100 asks for a stride of at least 400, and GDI+ wants it to be a
    // multiple of 4.
    if (pixels == nullptr || width == 0 || height == 0 || width > 32768 || height > 32768 ||
        std::uint64_t{width} * height > 33554432u || std::uint64_t{stride} < std::uint64_t{width} * 4 ||
        stride % 4 != 0 || stride > 0x7fffffffu || std::uint64_t{height} * stride > 268435456u ||
        clip.right <= clip.left || clip.bottom <= clip.top) {
        return false;
    }
    for (const ScreenPoint& p : {p0, p1, p2}) {
        if (!finite_point(p.x, p.y) || std::fabs(p.x) > FLOAT_LIMIT || std::fabs(p.y) > FLOAT_LIMIT)
            return false;
    }
    // The signed area spanned by the two edges: (0, 0), (10, 0) and (0, 5) give 5 * 10 - 0 * 0 =
    // 50. A mirrored image has a negative area, hence the absolute value. Near zero the corners
    // lie on one line and no image can be mapped onto them.
    const double area = (p2.y - p0.y) * (p1.x - p0.x) - (p1.y - p0.y) * (p2.x - p0.x);
    if (!std::isfinite(area) || std::fabs(area) <= 1e-12) return false;
    const ScreenPoint p3{p1.x + p2.x - p0.x, p1.y + p2.y - p0.y};
    if (!finite_point(p3.x, p3.y) || std::fabs(p3.x) > FLOAT_LIMIT || std::fabs(p3.y) > FLOAT_LIMIT)
        return false;
    const double min_x = std::min({p0.x, p1.x, p2.x, p3.x});
    const double max_x = std::max({p0.x, p1.x, p2.x, p3.x});
    const double min_y = std::min({p0.y, p1.y, p2.y, p3.y});
    const double max_y = std::max({p0.y, p1.y, p2.y, p3.y});
    // Nothing to draw counts as success. As this comes before the token is looked at, an image out
    // of sight succeeds even without GDI+.
    if (max_x <= clip.left || min_x >= clip.right || max_y <= clip.top || min_y >= clip.bottom) return true;
    if (gdiplus == 0) return false;

    const int saved = SaveDC(dc);
    bool ok = false;
    {
        // The bitmap uses the caller's pixels in place, without a copy, so they must stay valid
        // until this block ends. The cast is there because the constructor takes a non-const
        // pointer; drawing only reads them. The block also destroys the Graphics object before
        // RestoreDC touches the context under it.
        Gdiplus::Bitmap bitmap(static_cast<INT>(width), static_cast<INT>(height), static_cast<INT>(stride),
                               PixelFormat32bppARGB, const_cast<BYTE*>(pixels));
        Gdiplus::Graphics graphics(dc);
        if (bitmap.GetLastStatus() == Gdiplus::Ok && graphics.GetLastStatus() == Gdiplus::Ok) {
            graphics.SetPageUnit(Gdiplus::UnitPixel);
            graphics.SetClip(
                Gdiplus::Rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
            graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeBilinear);
            graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
            Gdiplus::ImageAttributes attributes;
            // Bilinear sampling at the border reads past the image. Mirrored tiles give it the
            // image's own edge colours there, where it would otherwise blend in transparency and
            // leave faded edges.
            attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY, Gdiplus::Color(255, 0, 0, 0));
            // GDI+ takes the upper left, upper right and lower left corners, in this order, and
            // derives the fourth itself. So p0 to p1 is the direction of a pixel row and p0 to p2
            // that of the columns.
            const Gdiplus::PointF corners[3] = {
                Gdiplus::PointF(static_cast<float>(p0.x), static_cast<float>(p0.y)),
                Gdiplus::PointF(static_cast<float>(p1.x), static_cast<float>(p1.y)),
                Gdiplus::PointF(static_cast<float>(p2.x), static_cast<float>(p2.y))};
            ok = graphics.DrawImage(&bitmap, corners, 3, 0.0f, 0.0f, static_cast<float>(width),
                                    static_cast<float>(height), Gdiplus::UnitPixel,
                                    &attributes) == Gdiplus::Ok;
        }
    }
    RestoreDC(dc, saved);
    return ok;
}

void draw_scene_in_order(HDC dc, const RECT& r, const Camera& c, const SceneSource& scene,
                         const ItemBox& view, const RenderOptions& options,
                         std::span<const std::uint32_t> segments, std::span<const std::uint32_t> fills,
                         std::span<const std::uint32_t> texts, std::span<const ItemBox> text_boxes,
                         std::span<const std::uint32_t> curves, CurvePieceCache& curve_pieces) {
    // In phases between the wipeouts' masks: each mask hides what the phases before it drew. Without
    // a mask, one phase draws everything.
    std::size_t next_fill = 0;
    // Each position carries over from one phase to the next, so a record is drawn in one phase
    // only.
    std::size_t next_segment = 0;
    std::size_t next_curve = 0;
    std::size_t next_text = 0;
    std::size_t next_image = 0;
    std::size_t next_line = 0;
    // Within a phase the order is images, fills, segments, curves, infinite lines, texts, so texts
    // lie on top. A null bound means no upper limit and takes all that is left.
    const auto draw_phase = [&](const SceneMask* bound) {
        constexpr std::uint64_t ALL = std::numeric_limits<std::uint64_t>::max();
        // A mask stores how many records of each kind come before it. With image_count 3 and
        // nothing drawn yet, images 0 to 2 are drawn and the next phase starts at 3. Were the
        // position already at 5, the larger value keeps it from going back and drawing images
        // twice.
        const std::size_t image_end =
            bound != nullptr ? std::max<std::size_t>(next_image, bound->image_count) : scene.images.size();
        draw_images(dc, r, c, scene, view, options, next_image, image_end);
        next_image = image_end;
        const std::span<const std::uint32_t> phase_fills =
            phase_indexes(fills, next_fill, bound != nullptr ? bound->fill_count : ALL);
        // The phase's fills are taken from the list even when they are hidden, so the position
        // keeps step with the masks.
        if (fills_visible) frame_stats.drawn_fills += draw_scene_fills(dc, c, scene, phase_fills, options);
        // Segments, curves and infinite lines are added up in the one counter drawn_segments.
        frame_stats.drawn_segments += draw_scene_segments(
            dc, c, scene,
            phase_indexes(segments, next_segment, bound != nullptr ? bound->segment_count : ALL), options);
        frame_stats.drawn_segments += draw_scene_curves(
            dc, c, scene, curve_pieces,
            phase_indexes(curves, next_curve, bound != nullptr ? bound->curve_count : ALL), options);
        const std::size_t line_end = bound != nullptr
                                         ? std::max<std::size_t>(next_line, bound->infinite_line_count)
                                         : scene.infinite_lines.size();
        frame_stats.drawn_segments += draw_scene_infinite_lines(dc, c, scene, next_line, line_end, options);
        next_line = line_end;
        const std::span<const std::uint32_t> phase_texts =
            phase_indexes(texts, next_text, bound != nullptr ? bound->text_count : ALL);
        if (texts_visible)
            frame_stats.drawn_texts += draw_scene_texts(dc, c, scene, text_boxes, phase_texts, options);
    };
    for (const SceneMask& mask : scene.masks) {
        draw_phase(&mask);
        draw_scene_mask(dc, c, scene, mask, options);
    }
    // Draws what follows the last mask, which no mask covers.
    draw_phase(nullptr);
}

void render_scene(HDC dc, const RECT& r) {
    const int saved = SaveDC(dc);
    marker_alpha_samples.clear();
    const RenderOptions options = current_options();
    fill_rect_solid(dc, r, options.light_canvas ? RGB(244, 247, 251) : RGB(9, 19, 33));
    if (app.ui_font != nullptr) SelectObject(dc, app.ui_font);
    SetBkMode(dc, TRANSPARENT);
    // With no drawing shown the canvas is dark even if the light one is chosen, so this paints
    // over the fill above.
    if (!drawing_shown()) {
        fill_rect_solid(dc, r, RGB(9, 19, 33));
        RestoreDC(dc, saved);
        return;
    }
    // The drawing functions read their clip box from the context, so this must come before them.
    IntersectClipRect(dc, 0, 0, r.right, r.bottom);
    const Camera& c = app.camera;
    // The visible part of the drawing with 8 pixels added on each side, so that records just past
    // the edge are found too. With a width of 800, scale 2 and centre 100, x runs from 100 - 408 /
    // 2 = -104 to 304.
    const ItemBox view{
        c.centre_x - (c.width / 2.0 + 8.0) / c.scale, c.centre_y - (c.height / 2.0 + 8.0) / c.scale,
        c.centre_x + (c.width / 2.0 + 8.0) / c.scale, c.centre_y + (c.height / 2.0 + 8.0) / c.scale};
    const SceneSource& scene = app.current_scene;

    const std::vector<std::uint32_t> segments =
        query_viewport_index(app.segment_index, view, app.segment_boxes, &frame_stats.segment_query);
    const std::vector<std::uint32_t> fills =
        query_viewport_index(app.fill_index, view, app.fill_boxes, &frame_stats.fill_query);
    const std::vector<std::uint32_t> texts =
        query_viewport_index(app.text_index, view, app.text_boxes, &frame_stats.text_query);
    const std::vector<std::uint32_t> curves = query_viewport_index(app.curve_index, view, app.curve_boxes);
    // Must come before the drawing below, which gathers the curve pieces from this cache.
    app.curve_pieces.set_zoom(scene.curves, c.scale);
    frame_stats.index_query_count += 4;
    frame_stats.visible_segments = static_cast<std::uint32_t>(segments.size());
    frame_stats.visible_fills = static_cast<std::uint32_t>(fills.size());
    frame_stats.visible_texts = static_cast<std::uint32_t>(texts.size());
    // draw_scene_in_order adds to these counters phase by phase, so they have to start from zero.
    frame_stats.drawn_segments = frame_stats.drawn_fills = frame_stats.drawn_texts = 0;
    frame_stats.drawn_images = 0;

    draw_scene_in_order(dc, r, c, scene, view, options, segments, fills, texts, app.text_boxes, curves,
                        app.curve_pieces);
    // Drawn after the last phase, so no mask can cover the highlights and markers, and before
    // RestoreDC, so they stay clipped to the canvas.
    draw_route_highlights(dc);
    draw_result_markers(dc);
    RestoreDC(dc, saved);

    // Part of the scene picture, not of the overlays: with buffers in use, a moved zoom box shows
    // only once scene_dirty is set and the scene is rendered again.
    if (app.input.zoom_box_dragging) {
        const CanvasPoint& a = app.input.zoom_box_start;
        const CanvasPoint& b = app.input.zoom_box_end;
        HPEN pen = CreatePen(PS_DOT, 1, RGB(61, 212, 224));
        HGDIOBJ old_pen = SelectObject(dc, pen);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // The box may be dragged in any direction, so the smaller and larger coordinates are
        // picked here. The null brush leaves the drawing inside it visible.
        Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }
}

RECT progress_card_rect() {
    const int width = app.camera.width;
    const int height = app.camera.height;
    // The camera's width less a margin of 48, held between 200 and 410. At 96 dpi a width of 800
    // gives 752, cut to 410, so the card runs from 195 to 605; a width of 300 gives 252.
    const int c = std::min(std::max(scaled(200), width - scaled(48)), scaled(410));
    const int e = scaled(158);
    return RECT{(width - c) / 2, (height - e) / 2, (c + width) / 2, (e + height) / 2};
}

void draw_load_progress(HDC dc) {
    if (!app.loading) return;
    // Brings load_progress_copy up to date before its fields are read below.
    refresh_progress_copy();
    const RECT card = progress_card_rect();
    const LONG l = card.left;
    const LONG t = card.top;
    const LONG r = card.right;
    fill_rounded_button(dc, card, RGB(15, 30, 49), RGB(44, 65, 86), 14, 100);
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, app.ui_font);
    draw_text_line(dc, L"正在打开图纸", RECT{l + scaled(24), t + scaled(17), r - scaled(24), t + scaled(42)},
                   RGB(229, 240, 249));
    draw_text_line(dc, file_name_of(app.loading_drawing_path),
                   RECT{l + scaled(24), t + scaled(46), r - scaled(24), t + scaled(73)}, RGB(156, 178, 200));
    const LoadProgressCopy& p = load_progress_copy;
    SelectObject(dc, app.status_font);
    draw_text_line(dc, progress_stage_line(p.shown_stage, p.shown_value),
                   RECT{l + scaled(24), t + scaled(80), r - scaled(24), t + scaled(102)}, RGB(61, 212, 224));
    RestoreDC(dc, saved);

    const RECT track{l + scaled(24), t + scaled(114), r - scaled(24), t + scaled(122)};
    fill_rounded_button(dc, track, RGB(21, 40, 62), RGB(21, 40, 62), 8, 100);
    const LONG left = track.left;
    const LONG right = track.right;
    const LONG span = right - left;
    // Only stages 1 and 2 with a value of zero or more show a measured bar; otherwise a piece
    // travels along the track.
    const bool determinate = p.shown_value >= 0 && (p.shown_stage == 1 || p.shown_stage == 2);
    if (determinate) {
        // The value is in thousandths: on a track of 362 pixels, 350 fills 127. The clamp keeps a
        // value above 1000 from running past the end.
        const int fill = MulDiv(span, std::clamp(p.shown_value, 0, 1000), 1000);
        if (fill > 0)
            fill_rounded_button(dc, RECT{left, track.top, left + fill, track.bottom}, RGB(61, 212, 224),
                                RGB(61, 212, 224), 8, 100);
    } else {
        const LONG piece = std::max<LONG>(scaled(30), span / 4);
        // The piece's right end moves from 0 to span + piece in 40 ticks, and both ends are cut at
        // the track. With a span of 362 the piece is 90 wide: tick 0 shows nothing, tick 20 gives
        // q = 231 and covers 141 to 231, and tick 39 has left on the right.
        const LONG q = static_cast<LONG>((p.timer_ticks % 40) * (span + piece) / 39);
        const LONG from = std::max(left, left + q - piece);
        const LONG to = std::min(left + q, right);
        if (to > from)
            fill_rounded_button(dc, RECT{from, track.top, to, track.bottom}, RGB(61, 212, 224),
                                RGB(61, 212, 224), 8, 100);
    }
}

void compose_frame() {
    FrameBuffer& scene = app.scene_buffer;
    FrameBuffer& composed = app.composed_buffer;
    // The overlays go onto a copy, so the scene buffer stays as rendered and can be used again
    // when only an overlay changes.
    BitBlt(composed.dc, 0, 0, scene.width, scene.height, scene.dc, 0, 0, SRCCOPY);
    draw_measure_overlay(composed.dc);
    draw_selection_highlight(composed.dc);
    const int saved = SaveDC(composed.dc);
    if (drawing_shown()) {
        fill_rect_blended(composed.dc, RECT{0, 0, scene.width, scaled(56)}, RGB(15, 30, 49), 102);
        SelectObject(composed.dc, app.heading_font);
        SetBkMode(composed.dc, TRANSPARENT);
        draw_text_line(composed.dc, L"Quarnel", RECT{scaled(20), scaled(10), scaled(150), scaled(46)},
                       RGB(229, 240, 249));
    }
    draw_load_progress(composed.dc);
    RestoreDC(composed.dc, saved);
    app.frame_dirty = false;
    if (app.main_window != nullptr) {
        // The buttons are child windows with their own painting, so they are asked to repaint over
        // the new frame. An id without a window is passed over.
        for (const std::uint16_t id : TOOLBAR_BUTTON_IDS) {
            if (HWND button = GetDlgItem(app.main_window, id)) InvalidateRect(button, nullptr, FALSE);
        }
    }
}

void paint_canvas(HDC dc, const RECT& client) {
    const std::int64_t start = counter_now();
    // An empty client area still gets buffers of 1 by 1, as a bitmap needs a size.
    const std::int32_t w = client.right > 1 ? client.right : 1;
    const std::int32_t h = client.bottom > 1 ? client.bottom : 1;
    // Has to be compared before ensure_frame_buffer below gives the buffers their new size.
    const bool size_changed = w != app.scene_buffer.width || h != app.scene_buffer.height ||
                              w != app.composed_buffer.width || h != app.composed_buffer.height;
    const bool buffered = ensure_frame_buffer(app.scene_buffer, dc, w, h) &&
                          ensure_frame_buffer(app.composed_buffer, dc, w, h) &&
                          ensure_frame_buffer(app.scratch_buffer, dc, 1, 1);
    // Posted once per pending load, and only when the indexes are ready; until then the flag stays
    // set for a later paint. Being posted, the message is handled after this paint has returned.
    const auto announce_first_frame = [] {
        if (app.first_frame_pending && app.indexes_ready) {
            app.first_frame_pending = false;
            if (app.main_window != nullptr) PostMessageW(app.main_window, WM_APP + 7, 0, 0);
        }
    };
    // The dirty flags are left alone here, so the first paint that has its buffers again still
    // renders the scene.
    if (!buffered) {
        // Unbuffered: straight into the window. The first frame still ends the load.
        render_scene(dc, client);
        draw_selection_highlight(dc);
        draw_load_progress(dc);
        announce_first_frame();
        return;
    }
    // Buffers of a new size hold no picture yet, so both the scene and the composed frame have to
    // be made again.
    if (size_changed) {
        ++frame_stats.buffer_reallocations;
        app.scene_dirty = true;
        app.frame_dirty = true;
    }
    // A new scene always leads to a new composed frame. If only frame_dirty is set, the kept scene
    // is composed again with the current overlays; with neither set, the last frame is simply
    // copied.
    if (app.scene_dirty) {
        const std::int64_t draw_start = counter_now();
        render_scene(app.scene_buffer.dc, client);
        frame_stats.draw_ms = elapsed_ms_since(draw_start);
        ++frame_stats.frame_count;
        app.scene_dirty = false;
        app.frame_dirty = true;
        compose_frame();
    } else {
        ++frame_stats.scene_buffer_reuses;
        if (app.frame_dirty) compose_frame();
    }
    const BOOL copied = BitBlt(dc, 0, 0, client.right, client.bottom, app.composed_buffer.dc, 0, 0, SRCCOPY);
    // Covers rendering, composing and the copy to the window, but not the report below, which is
    // written last so that it can include this time.
    frame_stats.frame_paint_ms = elapsed_ms_since(start);
    // A hidden render has no screen to copy to; its frame is complete all the same.
    if (copied || app.headless_mode) announce_first_frame();
    if (!app.diagnostics_report_path.empty()) write_ui_diagnostics();
}

}  // namespace cad::desktop
