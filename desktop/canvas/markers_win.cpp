/*
 * Draws route lines and result flags with GDI and GDI+, and finds the flag under a point. For a
 * frame, draw_result_markers culls and places the markers, then either copies back the pixels kept
 * from an equal frame or has draw_marker draw each flag. A flag is drawn opaque over a copy of the
 * scene in app.marker_buffer and then blended onto the canvas. Hit tests use the same place_marker
 * boxes as the drawing. GDI+ and the frame cache work directly on pixel memory, so GdiFlush has to
 * separate them from GDI's queued drawing.
 */
#include "desktop/canvas/markers.h"

#include <objidl.h>
// objidl.h first: the lean windows.h leaves out what the GDI+ headers need.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/item_boxes.h"
#include "desktop/canvas/marker_targets.h"
#include "desktop/canvas/renderer.h"
#include "desktop/diagnostics.h"
#include "desktop/icons.h"

namespace cad::desktop {

namespace {

// Borrowed, not copied: the caller's SelectionSource must live until another pointer or null is
// set.
const SelectionSource* test_selection = nullptr;

constexpr COLORREF MARKER_INACTIVE = RGB(255, 215, 90);
constexpr COLORREF MARKER_ACTIVE = RGB(61, 212, 224);
constexpr COLORREF GLYPH_INK = RGB(9, 19, 33);
// Compared with the 1-based rows of row_of_result, so row 10000 is still accepted.
constexpr std::uint32_t LISTED_ROW_LIMIT = 10000;

std::int32_t m(std::int32_t v) {
    return marker_measure(v, app.display_settings.marker_size_percent, app.current_dpi);
}

// The result id of the selected list row, when the list has one.
std::optional<std::uint32_t> selected_result_id() {
    if (app.search_results == nullptr) return std::nullopt;
    const LRESULT row = SendMessageW(app.search_results, LB_GETCURSEL, 0, 0);
    // The list control and result_rows are separate, so a row past the end of the vector counts as
    // no selection, and then no flag is active.
    if (row == LB_ERR || row < 0 || static_cast<std::size_t>(row) >= search_run.result_rows.size())
        return std::nullopt;
    return search_run.result_rows[static_cast<std::size_t>(row)];
}

// The count of place_markers_on_screen with the view and selection it was made for.
struct PlacementCount {
    bool valid = false;
    std::uint32_t count = 0;
    std::uint64_t generation = 0;
    const void* identity = nullptr;
    // Only the address and count of the markers are compared, not their contents.
    const SearchMarker* markers = nullptr;
    std::size_t marker_count = 0;
    Camera camera;
    std::uint32_t dpi = 0;
    bool texts_visible = true;
};
PlacementCount placement_count;

// Compares exactly, so the slightest pan or zoom forces a new count; a NaN equals nothing and also
// forces one.
bool same_camera(const Camera& a, const Camera& b) {
    return a.centre_x == b.centre_x && a.centre_y == b.centre_y && a.scale == b.scale && a.width == b.width &&
           a.height == b.height;
}

}  // namespace

SelectionSource current_selection() {
    if (test_selection != nullptr) return *test_selection;
    // Text indices from the snapshot are looked up in app.current_scene, so a snapshot whose scene
    // is not installed must yield an empty selection.
    if (app.current_snapshot != nullptr && app.current_scene.context == app.current_snapshot)
        return selection_source_of(app.current_snapshot);
    return SelectionSource{};
}

void set_test_selection(const SelectionSource* selection) {
    test_selection = selection;
    // A test may refill the same arrays, which the stored pointers and counts would not reveal.
    placement_count.valid = false;
}

void draw_route_highlights(HDC dc, std::span<const HighlightLine> lines, const Camera& camera,
                           std::uint32_t dpi, float route_width) {
    if (lines.empty()) return;
    const float last_width = lines.back().width;
    // The last line at 96 dpi comes out about route_width wide, so this rejects an unusable width
    // pair once, before any GDI+ object is made.
    if (route_line_pixels(route_width, last_width, last_width, 96) <= 0.0f) return;
    if (gdiplus_token() == 0) return;
    Gdiplus::Graphics graphics(dc);
    if (graphics.GetLastStatus() != Gdiplus::Ok) return;
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetClip(Gdiplus::Rect(0, 0, camera.width, camera.height));
    // Colour and width are placeholders here; both are set for each line before it is drawn.
    Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0), 1.0f);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    const double w = camera.width;
    const double h = camera.height;
    for (const HighlightLine& line : lines) {
        const float k = route_line_pixels(route_width, last_width, line.width, dpi);
        if (!(k > 0.0f)) continue;
        double x1 = screen_x_of(camera, line.x1);
        double y1 = screen_y_of(camera, line.y1);
        double x2 = screen_x_of(camera, line.x2);
        double y2 = screen_y_of(camera, line.y2);
        if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) continue;
        // Half the pen plus two pixels for smoothing: a 3 pixel line gives 3.5, so a line just
        // outside the view still shows its edge.
        const double q = k / 2.0 + 2.0;
        if (std::max(x1, x2) < -q || std::min(x1, x2) > w + q || std::max(y1, y2) < -q ||
            std::min(y1, y2) > h + q)
            continue;
        // Zoomed in, ends can lie millions of pixels away, where a float no longer holds fractions
        // of a pixel. A cut end lies q outside the view, farther than its round cap of k / 2
        // reaches, so the cut stays invisible.
        if (!clip_segment_to_rect(x1, y1, x2, y2, -q, -q, w + q, h + q)) continue;
        pen.SetColor(Gdiplus::Color(static_cast<Gdiplus::ARGB>(route_pen_argb(line))));
        pen.SetWidth(k);
        graphics.DrawLine(&pen, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                          static_cast<float>(y2));
    }
}

void draw_route_highlights(HDC dc) {
    const SelectionSource selection = current_selection();
    draw_route_highlights(dc, selection.highlight_lines, app.camera, app.current_dpi,
                          static_cast<float>(app.display_settings.route_line_width));
}

namespace {

// What one drawn flag depends on besides the pixels under it.
struct DrawnFlag {
    std::int32_t anchor_x = 0, anchor_y = 0;
    // Position in selection.markers. It changes no pixel but is written into the alpha samples, so
    // kept samples are valid only for the same index.
    std::int32_t index = 0;
    SearchMarker marker{};
    bool active = false;
    // Kept for the comparison: the label comes from search_run and can change while the marker
    // stays the same.
    std::wstring label;
    bool operator==(const DrawnFlag& o) const {
        return anchor_x == o.anchor_x && anchor_y == o.anchor_y && index == o.index &&
               marker.item == o.marker.item && marker.first_result == o.marker.first_result &&
               marker.kind_code == o.marker.kind_code && marker.first_link == o.marker.first_link &&
               marker.link_count == o.marker.link_count && active == o.active && label == o.label;
    }
};

// The settings every flag is drawn with.
struct FlagFrameSettings {
    std::int32_t width = 0, height = 0;
    std::int32_t percent = 0;
    std::uint32_t dpi = 0;
    bool light = false;
    // Digits of the search total, from which draw_marker derives the least width of its buffer.
    std::uint32_t digits = 0;
    HFONT label_font = nullptr;
    HFONT ui_font = nullptr;
    std::size_t samples_before = 0;  // alpha samples taken before the flags (at most 16 are kept)
    bool operator==(const FlagFrameSettings&) const = default;
};

// The scene buffer before and after the flags of the last frame, with the flags and settings they were
// drawn with. Flags are drawn from the pixels under them and these inputs alone, so a frame whose
// pixels before the flags and inputs are equal gets the same pixels after them.
struct MarkerFrameCache {
    // True only when all the members below come from one completed frame.
    bool valid = false;
    FlagFrameSettings settings;
    std::vector<DrawnFlag> flags;
    std::vector<std::uint32_t> before;
    std::vector<std::uint32_t> after;
    std::vector<MarkerAlphaSample> samples;
};
MarkerFrameCache marker_frame_cache;

// Frames above this many pixels draw their flags without keeping them.
constexpr std::int64_t MARKER_FRAME_CACHE_MAX_PIXELS = 16777216;

// The GDI+ context over marker_buffer's pixels while a frame draws its flags (null outside one).
std::unique_ptr<PixelGraphics>* frame_glow = nullptr;

// Makes frame_glow available for the flags of one frame, and drops it after them.
class FrameGlowScope {
public:
    // The pointer leads to this object's own member, hence no copying. Scopes must not nest, since
    // the end of the inner one would leave frame_glow null for the rest of the outer one.
    FrameGlowScope() { frame_glow = &graphics_; }
    ~FrameGlowScope() { frame_glow = nullptr; }
    FrameGlowScope(const FrameGlowScope&) = delete;
    FrameGlowScope& operator=(const FrameGlowScope&) = delete;

private:
    std::unique_ptr<PixelGraphics> graphics_;
};

// The frame's GDI+ context over the buffer's pixels, made on first use and again when the buffer changed;
// null outside a frame or when GDI+ cannot wrap them.
Gdiplus::Graphics* frame_glow_graphics(const FrameBuffer& buffer) {
    if (frame_glow == nullptr || buffer.pixels == nullptr) return nullptr;
    std::unique_ptr<PixelGraphics>& g = *frame_glow;
    // draw_marker may enlarge its buffer in the middle of a frame, and a context over the former
    // pixels would then draw into memory the buffer no longer uses. A wrap that failed is kept
    // too, so it is not retried for the same buffer.
    if (g == nullptr || !g->wraps(buffer.pixels, buffer.width, buffer.height))
        g = std::make_unique<PixelGraphics>(buffer.pixels, buffer.width, buffer.height);
    return g->graphics();
}

// The glow of a flag depends on its anchor only by a whole-pixel shift: for one colour, dpi and size it is
// stroked once into a transparent picture, which each flag lays over its pixels with one blend. Under Wine
// the strokes cost about 0.55 ms of CPU per flag, the blend about 0.07 ms.
struct GlowSprite {
    COLORREF colour = 0;
    std::uint32_t dpi = 0;
    float size_factor = 0.0f;
    std::int32_t origin_x = 0, origin_y = 0;  // the anchor's pixel in the picture
    std::unique_ptr<Gdiplus::Bitmap> bitmap;  // null when GDI+ could not make it
};

// The pictures of the inactive and the active colour. Never destroyed: GDI+ shuts down in an exit handler
// that runs before the destructors of static objects would.
GlowSprite& glow_sprite_slot(bool active) {
    static auto* const slots = new GlowSprite[2];
    return slots[active ? 1 : 0];
}

// Returns the slot's picture, stroking it anew when colour, dpi or size differ. The pointer leads
// into the slot, whose contents the next rebuild for that colour replaces.
const GlowSprite* glow_sprite(COLORREF colour, std::uint32_t dpi, float size_factor) {
    GlowSprite& sprite = glow_sprite_slot(colour == MARKER_ACTIVE);
    // A slot without a bitmap never matches, so a failed attempt is made again on the next call.
    if (sprite.bitmap != nullptr && sprite.colour == colour && sprite.dpi == dpi &&
        sprite.size_factor == size_factor)
        return &sprite;
    // Emptied before the work starts, so that an early return cannot leave an old picture under
    // the new key.
    sprite = GlowSprite{colour, dpi, size_factor, 0, 0, nullptr};
    const double f = static_cast<double>(dpi) / 96.0 * static_cast<double>(size_factor);
    double widest = 0.0;
    // Runs through the same passes as stroke_marker_glow; a change to one loop must be made in
    // both, or the widest stroke could be cut off at the picture's edge.
    for (std::uint32_t pass = 0; pass < 8; ++pass) {
        float width = 0.0f;
        float alpha = 0.0f;
        if (preview_get_halo_pass(pass, &width, &alpha) != 0) break;
        if (std::isfinite(width)) widest = std::max(widest, static_cast<double>(width));
    }
    // Round joins and caps reach half the pen (4 f × width) past the path; two more pixels of smoothing.
    const double margin = std::ceil(2.0 * f * widest) + 2.0;
    // The path reaches 3 left of, 36 above, 24 right of and 3 below the anchor. With f = 1 and a
    // widest pass of 3, margin is 8, left 11, top 44, and the picture is 44 by 56 pixels.
    const double left = std::ceil(3.0 * f) + margin;
    const double top = std::ceil(36.0 * f) + margin;
    const double width = left + std::ceil(24.0 * f) + margin + 1.0;
    const double height = top + std::ceil(3.0 * f) + margin + 1.0;
    // A larger glow (only at sizes no setting reaches) is stroked per flag.
    constexpr double max_side = 1024.0;
    // Written as a negated range so that NaN and infinity are rejected too, before the casts to
    // INT.
    if (!(width >= 1.0 && height >= 1.0 && width <= max_side && height <= max_side) || gdiplus_token() == 0)
        return nullptr;
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(width), static_cast<INT>(height),
                                                    PixelFormat32bppARGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
    {
        // The block ends this context before the bitmap goes into the slot, so no drawing on it is
        // pending when it is used as an image.
        Gdiplus::Graphics graphics(bitmap.get());
        if (graphics.GetLastStatus() != Gdiplus::Ok) return nullptr;
        // Pixels the strokes don't reach stay fully transparent and leave the scene unchanged in
        // the blend.
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        graphics.SetPageUnit(Gdiplus::UnitPixel);
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        stroke_marker_glow(graphics, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), dpi,
                           colour, size_factor);
    }
    sprite.origin_x = static_cast<std::int32_t>(left);
    sprite.origin_y = static_cast<std::int32_t>(top);
    sprite.bitmap = std::move(bitmap);
    return &sprite;
}

// Lays the glow picture over the graphics' pixels with its anchor at (ax, ay), pixel for pixel; false when
// there is no picture or GDI+ refused the blend.
bool blend_glow_sprite(Gdiplus::Graphics& graphics, std::int32_t ax, std::int32_t ay, std::uint32_t dpi,
                       COLORREF colour, float size_factor) {
    const GlowSprite* sprite = glow_sprite(colour, dpi, size_factor);
    if (sprite == nullptr) return false;
    const auto w = static_cast<INT>(sprite->bitmap->GetWidth());
    const auto h = static_cast<INT>(sprite->bitmap->GetHeight());
    // The context serves every flag of the frame, so the modes set for this image must not leak
    // into later strokes.
    const Gdiplus::GraphicsState state = graphics.Save();
    // With source and target of equal size, nearest neighbour and the half-pixel offset map each
    // picture pixel to exactly one target pixel, without filtering that would blur the glow.
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    const Gdiplus::Status status = graphics.DrawImage(
        sprite->bitmap.get(), Gdiplus::Rect(ax - sprite->origin_x, ay - sprite->origin_y, w, h), 0, 0, w, h,
        Gdiplus::UnitPixel);
    graphics.Restore(state);
    return status == Gdiplus::Ok;
}

}  // namespace

// Borrows the pixels, which must outlive the object. On failure both members stay null, and
// callers learn of it through graphics().
PixelGraphics::PixelGraphics(void* pixels, std::int32_t width, std::int32_t height)
    : pixels_(pixels), width_(width), height_(height) {
    // The side limit also bounds the row length of width * 4 bytes passed to the bitmap.
    if (pixels == nullptr || width < 1 || height < 1 || width > FRAME_BUFFER_MAX_SIDE ||
        height > FRAME_BUFFER_MAX_SIDE || gdiplus_token() == 0)
        return;
    // 32bppRGB: the fourth byte is not alpha, every pixel is opaque to the blend.
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, width * 4, PixelFormat32bppRGB,
                                                    static_cast<BYTE*>(pixels));
    if (bitmap->GetLastStatus() != Gdiplus::Ok) return;
    auto graphics = std::make_unique<Gdiplus::Graphics>(bitmap.get());
    if (graphics->GetLastStatus() != Gdiplus::Ok) return;
    graphics->SetPageUnit(Gdiplus::UnitPixel);
    graphics->SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // Handed over together at the end, so the object has both the bitmap and its context or
    // neither.
    bitmap_ = std::move(bitmap);
    graphics_ = std::move(graphics);
}

PixelGraphics::~PixelGraphics() {
    graphics_.reset();  // before the bitmap it draws on
}

// Assigning an empty cache also releases its two pixel copies, which at the size limit take 64 MiB
// each.
void clear_marker_frame_cache() {
    marker_frame_cache = MarkerFrameCache{};
}

void draw_result_markers(HDC dc) {
    const SelectionSource selection = current_selection();
    if (selection.identity == nullptr || selection.markers.empty()) return;
    const std::optional<std::uint32_t> selected = selected_result_id();
    const Camera& c = app.camera;
    std::vector<DrawnFlag> flags;
    for (std::size_t i = 0; i < selection.markers.size(); ++i) {
        const SearchMarker& marker = selection.markers[i];
        const SearchItem* item = marker_item(selection, marker);
        if (item == nullptr) continue;
        // A target not measured for this view is measured only when its flag may show.
        if (!marker_target_cached(selection.identity, marker.item) &&
            !marker_flag_may_touch_view(selection, marker))
            continue;
        const MarkerPlacement p = place_marker(*item, marker);
        // Boxes that merely touch the edge of the view are kept.
        if (!p.visible || p.flag_max_x < 0.0 || p.flag_min_x > c.width || p.flag_max_y < 0.0 ||
            p.flag_min_y > c.height)
            continue;
        // A flag is active when any of its links is the selected result, not just the first, which
        // gives the label.
        const bool active = selected.has_value() && marker_links_result(selection, marker, *selected);
        // place_marker has already rounded the anchor, so truncating drops no fraction. The label
        // is stored for the cache comparison; draw_marker works it out again.
        flags.push_back(DrawnFlag{truncate_to_device_coord(p.anchor_x), truncate_to_device_coord(p.anchor_y),
                                  static_cast<std::int32_t>(i), marker, active, layout_marker_label(marker)});
    }
    // All flags of the frame share one glow context. They are drawn in selection order, so where
    // flags overlap, a later one is blended over an earlier one.
    const auto draw_all = [&] {
        const FrameGlowScope glow;
        for (const DrawnFlag& f : flags)
            draw_marker(dc, f.anchor_x, f.anchor_y, f.marker, f.active, f.index);
    };

    // Only the scene buffer's own pixels can be compared and kept.
    const FrameBuffer& scene = app.scene_buffer;
    const std::int64_t pixels = std::int64_t{scene.width} * scene.height;
    if (flags.empty()) clear_marker_frame_cache();
    // On any other device context the pixels can't be read directly, so the flags are drawn
    // without the cache. With no flags, draw_all does nothing.
    if (flags.empty() || dc != scene.dc || scene.pixels == nullptr ||
        pixels > MARKER_FRAME_CACHE_MAX_PIXELS) {
        draw_all();
        return;
    }
    const FlagFrameSettings settings{
        scene.width,
        scene.height,
        app.display_settings.marker_size_percent,
        app.current_dpi,
        app.display_settings.light_canvas,
        decimal_digits(std::max<std::uint32_t>(1, search_run.search_total)),
        app.marker_label_font,
        app.ui_font,
        marker_alpha_samples.size(),
    };
    // GDI queues its drawing; without the flush, the comparison below could read pixels from
    // before the scene was finished.
    GdiFlush();
    const auto* bits = static_cast<const std::uint32_t*>(scene.pixels);
    const std::span<const std::uint32_t> now(bits, static_cast<std::size_t>(pixels));
    MarkerFrameCache& cache = marker_frame_cache;
    // The cheap comparisons come first; the pixels are compared only when everything else matches.
    if (cache.valid && cache.settings == settings && cache.flags == flags &&
        cache.before.size() == now.size() && std::equal(now.begin(), now.end(), cache.before.begin())) {
        // Equal settings mean equal width and height, so the kept pixels fit the buffer exactly.
        std::copy(cache.after.begin(), cache.after.end(), static_cast<std::uint32_t*>(scene.pixels));
        // A reused frame must report the same samples as a drawn one, so the kept ones are
        // appended.
        marker_alpha_samples.insert(marker_alpha_samples.end(), cache.samples.begin(), cache.samples.end());
        ++marker_frame_reuses;
        return;
    }
    // Stays false until everything is stored, so a frame broken off by an exception is never
    // reused.
    cache.valid = false;
    // Must come before draw_all, because the span is a view of the very memory the flags are drawn
    // into.
    cache.before.assign(now.begin(), now.end());
    const std::size_t first_sample = marker_alpha_samples.size();
    draw_all();
    GdiFlush();
    cache.after.assign(bits, bits + pixels);
    cache.samples.assign(marker_alpha_samples.begin() + static_cast<std::ptrdiff_t>(first_sample),
                         marker_alpha_samples.end());
    cache.settings = settings;
    // Moved only now, as draw_all reads the flags through a reference.
    cache.flags = std::move(flags);
    cache.valid = true;
}

void draw_marker(HDC dc, std::int32_t ax, std::int32_t ay, const SearchMarker& marker, bool active,
                 std::int32_t index) {
    // The same limit of 64 units as for the chip in draw_marker_flag, so the area copied and the
    // chip drawn agree.
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(layout_marker_label(marker).size(), 64));
    std::int32_t left = ax - m(10);
    std::int32_t top = ay - m(44);
    if (left < 1) left = 0;
    if (top < 1) top = 0;
    const std::int32_t right = std::min(ax + m(8 * n + 49), app.camera.width);
    const std::int32_t bottom = std::min(ay + m(10), app.camera.height);
    const std::int32_t w = right - left;
    const std::int32_t h = bottom - top;
    // The area is cut to the view, because AlphaBlend fails when its source reaches beyond the
    // bitmap. Nothing is left of a flag wholly outside.
    if (w <= 0 || h <= 0) return;
    const auto d =
        static_cast<std::int32_t>(decimal_digits(std::max<std::uint32_t>(1, search_run.search_total)));
    FrameBuffer& buffer = app.marker_buffer;
    // A flag with n label units is 8n + 59 wide, so 8d + 67 fits d digits and a "+". Sizing for
    // the largest row number spares the buffer from growing flag by flag: a total of 250 gives 91
    // units.
    const std::int32_t need_w = std::max(w, m(8 * d + 67));
    const std::int32_t need_h = std::max(h, m(54));
    if (buffer.dc == nullptr || buffer.width < need_w || buffer.height < need_h) {
        // Each side is at least its present size, so a wider flag never makes the buffer lower, or
        // a taller one narrower.
        if (!ensure_frame_buffer(buffer, dc, std::max(need_w, buffer.width), std::max(need_h, buffer.height)))
            return;
    }
    // The flag is drawn over a copy of the scene because the whole rectangle is blended back:
    // where the flag paints nothing, the scene is mixed with itself and looks unchanged.
    if (!BitBlt(buffer.dc, 0, 0, w, h, dc, left, top, SRCCOPY)) return;
    // draw_marker_flag leaves a font, text colour and background mode set; restoring undoes these
    // along with the clip.
    const int saved = SaveDC(buffer.dc);
    IntersectClipRect(buffer.dc, 0, 0, w, h);
    const std::size_t first_sample = marker_alpha_samples.size();
    for (const MarkerSamplePoint& s :
         marker_sample_points(ax, ay, app.display_settings.marker_size_percent, app.current_dpi)) {
        // Points outside the cut area have no pixel in the buffer, whose coordinates start at left
        // and top.
        if (s.x < left || s.x >= right || s.y < top || s.y >= bottom) continue;
        if (marker_alpha_samples.size() >= MARKER_ALPHA_SAMPLE_LIMIT) break;
        MarkerAlphaSample sample;
        sample.marker_index = static_cast<std::uint32_t>(index);
        sample.active = active;
        sample.part = s.part;
        sample.x = s.x;
        sample.y = s.y;
        // Read before the blend, so it already includes earlier flags of the frame that overlap
        // this one.
        sample.scene_colour = GetPixel(dc, s.x, s.y);
        marker_alpha_samples.push_back(sample);
    }
    Gdiplus::Graphics* glow = frame_glow_graphics(buffer);
    if (glow != nullptr) {
        GdiFlush();  // the copied scene pixels in memory before GDI+ reads them
        // GDI+ writes straight into the memory and ignores the clip region of the device context,
        // so the same limit is set again here.
        glow->SetClip(Gdiplus::Rect(0, 0, w, h));
    }
    draw_marker_flag(buffer.dc, ax - left, ay - top, marker, active, glow);
    RestoreDC(buffer.dc, saved);
    GdiFlush();
    // Starts at first_sample so that the samples of earlier flags keep their colours.
    for (std::size_t k = first_sample; k < marker_alpha_samples.size(); ++k) {
        MarkerAlphaSample& s = marker_alpha_samples[k];
        s.source_colour = GetPixel(buffer.dc, s.x - left, s.y - top);
    }
    // 179 of 255 is about 70 % flag: a scene value of 100 under a flag value of 200 becomes about
    // 170. The last 0 turns per-pixel alpha off, so the fourth byte of the buffer has no effect.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 179, 0};
    AlphaBlend(dc, left, top, w, h, buffer.dc, 0, 0, w, h, blend);
    // The next flag may overlap this one, and the frame cache reads these pixels from memory.
    GdiFlush();
    for (std::size_t k = first_sample; k < marker_alpha_samples.size(); ++k) {
        MarkerAlphaSample& s = marker_alpha_samples[k];
        s.blended_colour = GetPixel(dc, s.x, s.y);
    }
}

void draw_marker_flag(HDC dc, std::int32_t ax, std::int32_t ay, const SearchMarker& marker, bool active,
                      Gdiplus::Graphics* glow) {
    const std::int32_t percent = app.display_settings.marker_size_percent;
    const bool light = app.display_settings.light_canvas;
    const COLORREF c = active ? MARKER_ACTIVE : MARKER_INACTIVE;
    const std::int32_t t = ay - m(36);
    const float size_factor = static_cast<float>(percent) / 100.0f;
    // The glow goes first, so that dot, pole, pennant and chip cover its inner part. If the ready
    // picture can't be used, the same glow is stroked directly.
    if (glow != nullptr) {
        if (!blend_glow_sprite(*glow, ax, ay, app.current_dpi, c, size_factor))
            stroke_marker_glow(*glow, ax, ay, app.current_dpi, c, size_factor);
    } else {
        stroke_marker_glow(dc, ax, ay, app.current_dpi, c, size_factor);
    }

    HPEN pen = CreatePen(PS_SOLID, m(2), c);
    HBRUSH brush = CreateSolidBrush(c);
    HPEN glyph_pen = CreatePen(PS_SOLID, std::max(1, m(1)), GLYPH_INK);
    const HGDIOBJ old_pen = SelectObject(dc, pen);
    const HGDIOBJ old_brush = SelectObject(dc, brush);
    Ellipse(dc, ax - m(3), ay - m(3), ax + m(3), ay + m(3));
    MoveToEx(dc, ax, ay, nullptr);
    LineTo(dc, ax, t);
    // The right side is notched: its middle point lies at 17 instead of 24, halfway down the
    // pennant's height of 18.
    const POINT pennant[5] = {
        {ax, t}, {ax + m(24), t}, {ax + m(17), t + m(18) / 2}, {ax + m(24), t + m(18)}, {ax, t + m(18)}};
    Polygon(dc, pennant, 5);
    SelectObject(dc, glyph_pen);
    // Kind 3 has a ring from 4 to 9, so its line starts at 10 instead of 5.
    const std::int32_t from = ax + (marker.kind_code == 3 ? m(10) : m(5));
    const std::int32_t to = ax + m(15);
    const auto glyph_line = [&](std::int32_t y) {
        MoveToEx(dc, from, y, nullptr);
        LineTo(dc, to, y);
    };
    // Kind 2 gets three lines, 4 apart around the middle at 9; the other kinds get only the middle
    // one.
    if (marker.kind_code == 2) {
        glyph_line(t + m(5));
        glyph_line(t + m(9));
        glyph_line(t + m(13));
    } else {
        glyph_line(t + m(9));
    }
    if (marker.kind_code == 3) {
        // The empty brush lets the pennant's colour show inside the ring. It is a stock object and
        // needs no deleting.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, ax + m(4), t + m(6), ax + m(9), t + m(11));
    }
    // GDI can't delete a pen or brush that is still selected, so the old objects go back first.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(glyph_pen);

    const std::wstring label = layout_marker_label(marker);
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(label.size(), 64));
    // 8 units per character plus 18 of padding: "12+" gives a chip 42 wide, from 29 to 71 right of
    // the anchor.
    RECT chip{ax + m(29), t - m(2), ax + m(29) + m(8 * n + 18), t + m(21)};
    const COLORREF fill = light ? RGB(249, 250, 252) : RGB(21, 40, 62);
    const COLORREF outline = active ? RGB(61, 212, 224) : RGB(98, 102, 69);
    fill_rounded_button(dc, chip, fill, outline, 6, percent);
    if (app.marker_label_font != nullptr) SelectObject(dc, app.marker_label_font);
    SetTextColor(dc, light ? (active ? RGB(0, 101, 122) : RGB(109, 79, 14)) : c);
    SetBkMode(dc, TRANSPARENT);
    // DrawTextW clips to the chip, so a label longer than the 64 units it was sized for is cut
    // off.
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &chip,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    if (app.ui_font != nullptr) SelectObject(dc, app.ui_font);
}

// Makes a context for this one call, with the same unit, blend and smoothing modes as
// PixelGraphics, and draws nothing when GDI+ is unavailable.
void stroke_marker_glow(HDC dc, std::int32_t ax, std::int32_t ay, std::uint32_t dpi, COLORREF colour,
                        float size_factor) {
    if (gdiplus_token() == 0) return;
    Gdiplus::Graphics graphics(dc);
    if (graphics.GetLastStatus() != Gdiplus::Ok) return;
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    stroke_marker_glow(graphics, ax, ay, dpi, colour, size_factor);
}

void stroke_marker_glow(Gdiplus::Graphics& graphics, std::int32_t ax, std::int32_t ay, std::uint32_t dpi,
                        COLORREF colour, float size_factor) {
    const float f = static_cast<float>(dpi) / 96.0f * size_factor;
    const auto x = static_cast<float>(ax);
    const auto y = static_cast<float>(ay);
    // Top of the pennant, like t in draw_marker_flag, but unrounded; a change to the flag's shape
    // must be made in both places and in the extents glow_sprite allows for.
    const float g = y - 36.0f * f;
    Gdiplus::GraphicsPath path;
    const Gdiplus::PointF pennant[5] = {{x, g},
                                        {x + 24.0f * f, g},
                                        {x + 17.0f * f, g + 9.0f * f},
                                        {x + 24.0f * f, g + 18.0f * f},
                                        {x, g + 18.0f * f}};
    path.AddPolygon(pennant, 5);
    // Starts a separate figure, so no line joins the pennant to the pole or the pole to the dot.
    path.StartFigure();
    path.AddLine(x, y, x, g);
    path.StartFigure();
    path.AddEllipse(x - 3.0f * f, y - 3.0f * f, 6.0f * f, 6.0f * f);
    for (std::uint32_t pass = 0; pass < 8; ++pass) {
        float width = 0.0f;
        float alpha = 0.0f;
        if (preview_get_halo_pass(pass, &width, &alpha) != 0) break;
        // A pass whose alpha is not finite is drawn fully transparent instead of passing NaN to
        // the rounding.
        const double a = std::isfinite(alpha) ? std::clamp(static_cast<double>(alpha), 0.0, 1.0) : 0.0;
        // The passes lie over each other and build up the glow: at f = 1, a pass of width 2 has an
        // 8 pixel pen, reaching 4 pixels to each side of the path.
        Gdiplus::Pen pen(Gdiplus::Color(static_cast<BYTE>(std::lround(a * 255.0)), GetRValue(colour),
                                        GetGValue(colour), GetBValue(colour)),
                         4.0f * f * width);
        pen.SetLineJoin(Gdiplus::LineJoinRound);
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        graphics.DrawPath(&pen, &path);
    }
}

bool marker_flag_may_touch_view(const SelectionSource& selection, const SearchMarker& marker) {
    if (marker.kind_code < 1 || marker.kind_code > 4 || selection.result_texts == nullptr) return true;
    const std::span<const std::uint32_t> texts = selection.result_texts(selection.context, marker.item);
    const SceneSource& scene = app.current_scene;
    const Camera& c = app.camera;
    if (texts.empty()) return true;
    // Begins as an empty range that the first box replaces; texts is not empty here, so no
    // infinity is left after the loop.
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    for (const std::uint32_t index : texts) {
        // A single text that can't be judged makes the answer true: a needless measurement costs
        // time, while a wrong false would hide a flag.
        if (index >= scene.texts.size()) return true;
        SceneTextStyle style;
        read_text_style(scene, index, style);
        const ItemBox box = text_item_box(scene.texts[index], style);
        const double x0 = screen_x_of(c, box.min_x);
        const double x1 = screen_x_of(c, box.max_x);
        const double y0 = screen_y_of(c, box.min_y);
        const double y1 = screen_y_of(c, box.max_y);
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return true;
        // Either corner may have the smaller screen coordinate, so both go into the minimum and
        // the maximum.
        min_x = std::min({min_x, x0, x1});
        max_x = std::max({max_x, x0, x1});
        min_y = std::min({min_y, y0, y1});
        max_y = std::max({max_y, y0, y1});
    }
    // The anchor is the centre of the texts' ink, rounded to a whole pixel: within the boxes and two pixels
    // of slack. The flag's box moves with its anchor.
    const std::size_t units = layout_marker_label(marker).size();
    const std::int32_t percent = app.display_settings.marker_size_percent;
    // The boxes at the two extreme anchors enclose the flag at any anchor between them. If the
    // texts end at x = -100 and the label has one character, at 100 % and 96 dpi the flag reaches
    // at most -98 + 57 = -41, so it can't show.
    const FlagBox low = marker_flag_box(min_x - 2.0, min_y - 2.0, units, percent, app.current_dpi);
    const FlagBox high = marker_flag_box(max_x + 2.0, max_y + 2.0, units, percent, app.current_dpi);
    return !(high.max_x < 0.0 || low.min_x > c.width || high.max_y < 0.0 || low.min_y > c.height);
}

MarkerPlacement place_marker(const SearchItem& item, const SearchMarker& marker) {
    MarkerPlacement p;
    const Camera& c = app.camera;
    const double x0 = screen_x_of(c, item.min_x);
    const double x1 = screen_x_of(c, item.max_x);
    const double y0 = screen_y_of(c, item.min_y);
    const double y1 = screen_y_of(c, item.max_y);
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return p;
    const MarkerTarget& target = resolve_marker_target(item, marker);
    // Filled in before the target is checked, so the item's screen area is there even when no
    // anchor was found.
    p.focus_min_x = std::min(x0, x1);
    p.focus_max_x = std::max(x0, x1);
    p.focus_min_y = std::min(y0, y1);
    p.focus_max_y = std::max(y0, y1);
    if (!target.resolved) return p;
    // Whole pixels, because flags are drawn at integer coordinates and the glow picture is shifted
    // by whole pixels.
    p.anchor_x = std::round(target.screen_x);
    p.anchor_y = std::round(target.screen_y);
    const FlagBox box = marker_flag_box(p.anchor_x, p.anchor_y, layout_marker_label(marker).size(),
                                        app.display_settings.marker_size_percent, app.current_dpi);
    p.flag_min_x = box.min_x;
    p.flag_min_y = box.min_y;
    p.flag_max_x = box.max_x;
    p.flag_max_y = box.max_y;
    // Says only that the place is finite, not that it lies in the view; draw_result_markers tests
    // that itself.
    p.visible = std::isfinite(p.anchor_x) && std::isfinite(p.anchor_y) && std::isfinite(p.flag_max_x);
    return p;
}

std::uint32_t place_markers_on_screen() {
    const SelectionSource selection = current_selection();
    if (selection.identity == nullptr) return 0;
    PlacementCount& cached = placement_count;
    // Everything compared here must match, otherwise every marker is placed again.
    if (cached.valid && cached.generation == marker_target_cache.generation &&
        cached.identity == selection.identity && cached.markers == selection.markers.data() &&
        cached.marker_count == selection.markers.size() && same_camera(cached.camera, app.camera) &&
        cached.dpi == app.current_dpi && cached.texts_visible == texts_visible)
        return cached.count;
    std::uint32_t count = 0;
    for (const SearchMarker& marker : selection.markers) {
        const SearchItem* item = marker_item(selection, marker);
        // A marker without an item counts as not placed; one that is merely off screen does not
        // count.
        if (item == nullptr || !place_marker(*item, marker).visible) ++count;
    }
    // The generation is read after the loop, so if placing the markers advanced it, the new value
    // is the one stored.
    cached = PlacementCount{true,
                            count,
                            marker_target_cache.generation,
                            selection.identity,
                            selection.markers.data(),
                            selection.markers.size(),
                            app.camera,
                            app.current_dpi,
                            texts_visible};
    return count;
}

namespace {

// The visible marker whose flag holds the point, with its placement; null when none does.
const SearchMarker* marker_flag_at(const SelectionSource& selection, std::int32_t x, std::int32_t y,
                                   MarkerPlacement& placement) {
    // Flags can reach under the header band, but points there never hit one.
    if (y < header_band_height(app.current_dpi)) return nullptr;
    for (const SearchMarker& marker : selection.markers) {
        const SearchItem* item = marker_item(selection, marker);
        if (item == nullptr) continue;
        const MarkerPlacement p = place_marker(*item, marker);
        if (!p.visible) continue;
        // The whole box counts, edges and the gaps between pole and chip included, not just the
        // painted shape.
        if (x < p.flag_min_x || x > p.flag_max_x || y < p.flag_min_y || y > p.flag_max_y) continue;
        placement = p;
        return &marker;
    }
    return nullptr;
}

}  // namespace

std::int32_t marker_row_at(std::int32_t x, std::int32_t y) {
    const SelectionSource selection = current_selection();
    MarkerPlacement placement;
    const SearchMarker* marker = marker_flag_at(selection, x, y, placement);
    if (marker == nullptr) return -2;
    const auto row = search_run.row_of_result.find(marker->first_result);
    // Row 0 is ruled out because the subtraction below would wrap it to a huge index; listed row
    // 12 returns 11.
    if (row == search_run.row_of_result.end() || row->second == 0 || row->second > LISTED_ROW_LIMIT)
        return -1;
    return static_cast<std::int32_t>(row->second - 1);
}

bool marker_anchor_at(std::int32_t x, std::int32_t y, double& world_x, double& world_y) {
    const SelectionSource selection = current_selection();
    MarkerPlacement placement;
    if (marker_flag_at(selection, x, y, placement) == nullptr) return false;
    // Converted back from the rounded anchor, so the point may be up to half a pixel away from the
    // measured target.
    world_x = world_x_of(app.camera, placement.anchor_x);
    world_y = world_y_of(app.camera, placement.anchor_y);
    return true;
}

bool click_marker_at(std::int32_t x, std::int32_t y) {
    const std::int32_t row = marker_row_at(x, y);
    // An unlisted flag (-1) still uses up the click without selecting anything; with no flag (-2)
    // the canvas may handle it.
    if (row < 0) return row == -1;
    if (select_result_row_hook != nullptr) {
        select_result_row_hook(static_cast<std::uint32_t>(row));
        return true;
    }
    // LB_SETCURSEL sends no selection notification, so the focusing has to be called separately.
    if (app.search_results != nullptr) SendMessageW(app.search_results, LB_SETCURSEL, row, 0);
    focus_result_candidate();
    return true;
}

}  // namespace cad::desktop
